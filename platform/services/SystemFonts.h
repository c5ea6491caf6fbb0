// The system's font table and font folders, as fontconfig lists them: every TrueType or
// OpenType face with its file and style bits, and the folders it scans. Faces that a metric-compatible
// package stands in for ("Arial" by "Liberation Sans" and its siblings) are listed under
// both names.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

struct TSystemFontFile {
  std::string Face;  // the face's full family name ("Open Sans Light", "DejaVu Sans Condensed")
  std::string File;  // full path
  uint8_t Style = 0;  // bit 0 bold, bit 1 italic
};

// The TrueType and OpenType files (see IsTableFontFile) in fontconfig's order, then the
// stand-in names. Empty when fontconfig is not available.
std::vector<TSystemFontFile> SystemFontFiles();
// True for the files the table holds: ".ttf", ".ttc" and ".otf", in any case. Shared by
// the font tables of every platform.
inline bool IsTableFontFile(const std::string& File) {
  size_t dot = File.find_last_of("./");
  if (dot == std::string::npos || File[dot] != '.') return false;
  std::string ext = File.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}
// Existing folders, without a trailing separator, in fontconfig's order.
std::vector<std::string> SystemFontDirectories();
