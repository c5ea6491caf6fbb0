// PNG pictures on Windows through the library's picture class, whose codec is the system's
// imaging component: the rows fill a 24-bit surface, which the class writes as 8-bit RGB.
#include "tools/poise-host/PngFile.h"

#include <vector>

#include "graphics/DIBmp.h"
#include "platform/vcl/Streams.h"
#include "platform/win/PlatformError.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/TemporaryFile.h"

void WriteRgbPng(const std::string& Path, int Width, int Height, const std::function<void(int Y, uint8_t* RGB)>& Row) {
  TTemporaryFile temporary(Path);
  TMemoryStream encoded;
  try {
    TDIB picture(Width, Height, 24, true);
    std::vector<uint8_t> rgb(static_cast<size_t>(Width) * 3);
    for (int y = 0; y < Height; ++y) {
      Row(y, rgb.data());
      uint8_t* bgr = picture.ScanLine(y);
      for (int x = 0; x < Width; ++x) {
        bgr[3 * x] = rgb[3 * x + 2];
        bgr[3 * x + 1] = rgb[3 * x + 1];
        bgr[3 * x + 2] = rgb[3 * x];
      }
    }
    picture.SaveToPngStream(encoded);
  } catch (const EPlatformError& e) {
    throw EHostError("cannot write " + Path + ": " + e.what());
  }
  temporary.WriteAll(encoded.Memory(), static_cast<size_t>(encoded.Size()));
  temporary.Commit();
}
