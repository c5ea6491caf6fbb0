/*
 * Turns a file name into a comparable key: device and inode numbers when stat finds something, a
 * cleaned absolute path otherwise, with prefixes keeping the kinds apart.
 */
#include "tools/poise-host/FilePaths.h"

#include <sys/stat.h>

#include <filesystem>

std::string FileKey(const std::string& Path) {
  struct stat st;
  if (stat(Path.c_str(), &st) == 0) return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::error_code error;
  std::filesystem::path place = std::filesystem::weakly_canonical(std::filesystem::absolute(Path, error), error);
  return "name " + (error ? std::filesystem::path(Path).lexically_normal() : place).string();
}
