// The Linux build's text tests draw with the files of Debian's font packages, which the
// library finds through fontconfig's folders there. Under Wine the same files are on drive
// Z:; their folders are added after the system's before any test resolves a font, as a
// user adds the folder of fonts they keep apart from the system's.
#include <gtest/gtest.h>

#include <string>

#include "text/QuickFont.h"
// The system's headers after ours: they make macros of names our headers declare.
#include <windows.h>

namespace {

struct TLinuxFontFolders : ::testing::Environment {
  void SetUp() override {
    for (const char* package : {"open-sans", "liberation2", "dejavu"}) {
      const std::string folder = std::string("Z:/usr/share/fonts/truetype/") + package;
      const DWORD attributes = GetFileAttributesA(folder.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) AddFontFolder(folder);
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kFolders = ::testing::AddGlobalTestEnvironment(new TLinuxFontFolders);

}  // namespace
