// Telling whether two names lead to the same file, for the checks that keep a command from
// overwriting its own input: by the file itself when it exists (so links and other
// spellings count), by the cleaned-up absolute name when it does not yet.
#pragma once

#include <string>

// Equal for two names of the same file, or of the same place when nothing is there yet.
std::string FileKey(const std::string& Path);

inline bool SameFile(const std::string& A, const std::string& B) { return FileKey(A) == FileKey(B); }
