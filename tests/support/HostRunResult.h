// What a run of poise-host left: its exit status and what it printed. Shared by the Linux
// and the Windows tests that run it as a user does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TRun {
  int Status;
  std::string Out, Err;
};

inline std::string Slurp(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A refusal as poise-host gives it: status 1, nothing on standard output and one line on
// standard error that names the program. Call it inside ASSERT_NO_FATAL_FAILURE.
inline void ExpectOneLineFailure(const TRun& Run, const std::string& What) {
  EXPECT_EQ(Run.Status, 1) << What;
  EXPECT_EQ(Run.Out, "") << What;
  ASSERT_FALSE(Run.Err.empty()) << What;
  EXPECT_EQ(Run.Err.find('\n'), Run.Err.size() - 1) << What << ": " << Run.Err;
  EXPECT_EQ(Run.Err.rfind("poise-host: ", 0), 0u) << Run.Err;
}
