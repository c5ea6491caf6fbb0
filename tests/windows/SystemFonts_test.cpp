// The font table on Windows: the system's font lists, faces named without their kind and
// style words, only TrueType and OpenType files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/services/SystemFonts.h"

namespace {

// Writes test entries into the current user's font key, lets SystemFontFiles read the table, and
// compares its answer with what was written. The entries are removed before the first check of the
// list, since a failed ASSERT returns at once and would leave them in the user's registry. The
// last part compares the first font folder with the one under the Windows directory.
const wchar_t kUserTable[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

TEST(SystemFonts, ReadsTheSystemsFontTable) {
  HKEY key = nullptr;
  // Opens the key if it exists and makes it otherwise, so a user without fonts of their own will
  // do.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUserTable, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t file[] = L"C:\\Poise test\\face.ttf";
  const wchar_t raster[] = L"poisetest.fon";
  // The size is in bytes and counts the closing zero, which belongs to REG_SZ data.
  RegSetValueExW(key, L"Poise Test Face Bold Italic (TrueType)", 0, REG_SZ, reinterpret_cast<const BYTE*>(file),
                 sizeof file);
  RegSetValueExW(key, L"Poise Test Raster", 0, REG_SZ, reinterpret_cast<const BYTE*>(raster), sizeof raster);
  // One file of several families, as the system lists its collections.
  const wchar_t collection[] = L"C:\\Poise test\\faces.ttc";
  const wchar_t shared[] = L"Poise Test One & Poise Test Two Bold (TrueType)";
  RegSetValueExW(key, shared, 0, REG_SZ, reinterpret_cast<const BYTE*>(collection), sizeof collection);
  const std::vector<TSystemFontFile> files = SystemFontFiles();
  RegDeleteValueW(key, shared);
  RegDeleteValueW(key, L"Poise Test Face Bold Italic (TrueType)");
  RegDeleteValueW(key, L"Poise Test Raster");
  RegCloseKey(key);

  auto ours = std::find_if(files.begin(), files.end(), [](const TSystemFontFile& f) { return f.Face == "Poise Test Face"; });
  ASSERT_NE(ours, files.end());
  EXPECT_EQ(ours->File, "C:\\Poise test\\face.ttf");
  // Bold counts 1, as the collection's second face shows below, and Italic adds 2.
  EXPECT_EQ(ours->Style, 3);
  EXPECT_TRUE(std::none_of(files.begin(), files.end(), [](const TSystemFontFile& f) { return f.Face == "Poise Test Raster"; }));
  // One value gives two entries with the same file. The name is split at the ampersand, and Bold
  // belongs to the second face alone, so the styles are 0 and 1.
  for (auto [face, style] : {std::pair{"Poise Test One", 0}, std::pair{"Poise Test Two", 1}}) {
    auto found = std::find_if(files.begin(), files.end(), [&](const TSystemFontFile& f) { return f.Face == face; });
    ASSERT_NE(found, files.end()) << face;
    EXPECT_EQ(found->File, "C:\\Poise test\\faces.ttc") << face;
    EXPECT_EQ(found->Style, style) << face;
  }
  // The list also holds the machine's own fonts, and the rules apply to them too.
  for (const TSystemFontFile& f : files) {
    EXPECT_EQ(f.Face.find("(TrueType)"), std::string::npos) << f.Face;
    EXPECT_TRUE(IsTableFontFile(f.File)) << f.File;
  }

  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::vector<std::string> dirs = SystemFontDirectories();
  ASSERT_FALSE(dirs.empty());
  EXPECT_EQ(dirs.front(), std::string(windows) + "\\Fonts");
}

}  // namespace
