// What a run of poise-host left: its exit status and what it printed. Shared by the Linux
// and the Windows tests that run it as a user does.
#pragma once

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
