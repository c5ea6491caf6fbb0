// poise-host run as a user runs it, for the tests of its commands: in a fresh directory of
// the test's own, judged by its exit status, its output and the files it leaves behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/HostRunResult.h"

// A shell command for Run's Before: files may grow to 1 KiB at the most, and a write past
// that fails (instead of ending the program).
constexpr const char* kSmallFileLimit = "trap '' XFSZ; ulimit -f 2";

class PoiseHostRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::path(::testing::TempDir()) /
           ("poise-host-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  std::filesystem::path At(const std::string& Name) const { return FDir / Name; }

  // Runs poise-host with Arguments (shell words) in the test's directory, after the shell
  // command Before (such as a ulimit) when one is given, and through the command Wrapper
  // (such as one that drops root's rights) when one is given.
  TRun Run(const std::string& Arguments, const std::string& Before = "", const std::string& Wrapper = "") const {
    const char* bin = std::getenv("POISE_BIN");
    std::string host = std::string(bin != nullptr ? bin : POISE_BINARY_DIR "/bin") + "/poise-host";
    // A sanitizer build's list of the leak suppressions it used is not poise-host's output.
    std::string command = "cd '" + FDir.string() + "' && " + (Before.empty() ? "" : Before + "; ") +
                          "LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\" " + Wrapper + " '" + host + "' " + Arguments +
                          " >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    TRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(At("out.txt")), Slurp(At("err.txt"))};
    std::filesystem::remove(At("out.txt"));
    std::filesystem::remove(At("err.txt"));
    return run;
  }

  // The names in the test's directory, sorted, hidden ones included.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path FDir;
};
