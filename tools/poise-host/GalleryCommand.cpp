// poise-host gallery [--ppi N] [--out DIR].
#include "tools/poise-host/GalleryCommand.h"

#include <cstdio>
#include <filesystem>

#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/FilePaths.h"
#include "tools/poise-host/Gallery.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/PngFile.h"

namespace {

// Accepts the same range that PaintGallery clamps to, so the PPI in the file name is the one
// painted.
int ParsePPI(const std::string& Text) {
  long long value = 0;
  if (!ParseWholeNumber(Text, 96, 384, value))
    throw EHostError("--ppi takes a whole number from 96 to 384, not \"" + Text + "\"");
  return static_cast<int>(value);
}

}  // namespace

int RunGalleryCommand(const std::vector<std::string>& Args, const std::string&) {
  int ppi = 96;
  std::string out = "poise-gallery";
  // All options are read before the folder is made, so a bad one leaves nothing on disk. A
  // repeated option overrides the earlier one.
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    if (a == "--ppi")
      ppi = ParsePPI(OptionValue(Args, i));
    else if (a == "--out")
      out = OptionValue(Args, i);
    else
      throw EHostError("unknown option " + a + " for gallery; try poise-host --help");
  }
  std::error_code error;
  const std::filesystem::path folder = PathFromUtf8(out);
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(folder, error);
  if (error) throw EHostError("cannot make " + out + ": " + error.message());
  for (const std::string& family : GalleryFamilies()) {
    std::unique_ptr<TDIB> sheet = PaintGallery(family, ppi);
    if (!sheet) continue;
    const std::string path = Utf8FromPath(folder / (family + "-" + std::to_string(ppi) + ".png"));
    // The sheets are opaque: their premultiplied pixels are the colours themselves.
    WriteRgbPng(path, sheet->Width(), sheet->Height(), [&](int Y, uint8_t* RGB) {
      // Pixels lie in memory as blue, green, red, alpha, while the PNG row wants red first:
      // 0xFF2E6FD8 is stored D8 6F 2E FF and written 2E 6F D8.
      const uint8_t* p = sheet->ScanLine(Y);
      for (int x = 0; x < sheet->Width(); ++x, p += 4, RGB += 3) RGB[0] = p[2], RGB[1] = p[1], RGB[2] = p[0];
    });
    // Printed after the write, so a file whose writing raised is not listed.
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
