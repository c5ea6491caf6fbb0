// The temporary name is hidden and carries the process ID, so two runs writing the same
// target never share it.
#include "tools/poise-host/TemporaryFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/poise-host/PlugModule.h"

TTemporaryFile::TTemporaryFile(const std::string& Target) : FTarget(Target) {
  std::filesystem::path target(Target);
  std::string name = target.filename().string();
  name.insert(0, 1, '.');
  name += ".partial-";
  name += std::to_string(getpid());
  FPath = (target.parent_path() / name).string();
}

TTemporaryFile::~TTemporaryFile() {
  if (!FCommitted) std::remove(FPath.c_str());
}

void TTemporaryFile::Commit() {
  if (std::rename(FPath.c_str(), FTarget.c_str()) != 0)
    throw EHostError("cannot write " + FTarget + ": " + std::strerror(errno));
  FCommitted = true;
}
