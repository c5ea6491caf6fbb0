// Telling whether two names lead to the same file, for the checks that keep a command from
// overwriting its own input: by the file itself when it exists (so links and other
// spellings count), by the cleaned-up absolute name when it does not yet. And names as the
// library's paths: poise-host's names are UTF-8 on every system, which Windows's narrow
// paths are not.
#pragma once

#include <filesystem>
#include <string>

// Equal for two names of the same file, or of the same place when nothing is there yet.
std::string FileKey(const std::string& Path);

inline bool SameFile(const std::string& A, const std::string& B) { return FileKey(A) == FileKey(B); }

inline std::filesystem::path PathFromUtf8(const std::string& Name) {
  return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& Path) {
  const std::u8string name = Path.u8string();
  return std::string(name.begin(), name.end());
}
