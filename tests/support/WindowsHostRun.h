// poise-host.exe run as a user runs it on Windows, for the tests of its commands: in a fresh
// folder of the test's own, judged by its exit status, its output and the files it leaves.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/windows/WideText.h"
#include "tests/support/HostRunResult.h"

// The folder this test program is in, where poise-host.exe and the modules are too.
inline std::filesystem::path ProgramFolder() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, n)).parent_path();
}

class TWindowsHostTest : public ::testing::Test {
 protected:
  // Folder: the start of the test folder's name (the test's own name follows), which holds
  // a blank so that every command is run on such a path.
  explicit TWindowsHostTest(std::string Folder) : FFolderName(std::move(Folder)) {}

  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() /
           (FFolderName + " " + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // Name is UTF-8.
  std::filesystem::path At(const std::string& Name) const {
    return FDir / std::filesystem::path(std::u8string(Name.begin(), Name.end()));
  }

  // poise-host.exe (beside this program) with Arguments, each quoted, in the test's folder.
  TRun Run(const std::vector<std::string>& Arguments) const {
    const std::wstring host = (ProgramFolder() / L"poise-host.exe").wstring();
    std::wstring line = L"\"" + host + L"\"";
    for (const std::string& a : Arguments) line += L" \"" + win::WideFromUtf8(a) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::filesystem::path outPath = FDir / "out.txt", errPath = FDir / "err.txt";
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    TRun run{-1, "", ""};
    // Detached: no console of its own, whose host process would inherit the output files.
    if (CreateProcessW(host.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, FDir.c_str(),
                       &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD status = 0;
      GetExitCodeProcess(process.hProcess, &status);
      run.Status = static_cast<int>(status);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    // Text written in the system's text mode ends its lines with CR LF.
    for (auto [text, path] : {std::pair{&run.Out, outPath}, std::pair{&run.Err, errPath}}) {
      *text = Slurp(path);
      std::erase(*text, '\r');
      std::filesystem::remove(path);
    }
    return run;
  }

  // The names in the test's folder or in Folder inside it, sorted, as UTF-8.
  std::vector<std::string> Files(const std::string& Folder = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.empty() ? FDir : At(Folder))) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path FDir;

 private:
  std::string FFolderName;
};
