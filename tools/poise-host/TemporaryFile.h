// A file written beside its destination under a temporary name and renamed into place once
// it is complete, so that a failed run never leaves a partial file where the user asked for
// one (nor clobbers what was there).
#pragma once

#include <string>

class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::string& Target);
  ~TTemporaryFile();  // removes the temporary file unless it was committed
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Where to write; in the target's directory, so the rename never crosses file systems.
  const std::string& Path() const { return FPath; }
  // Renames the written file into place; raises EHostError when that fails.
  void Commit();

 private:
  std::string FTarget, FPath;
  bool FCommitted = false;
};
