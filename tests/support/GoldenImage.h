// Picture tests: a 32-bit premultiplied picture against tests/golden/NAME.png. With
// POISE_UPDATE_GOLDENS=1 the golden is written instead (look at it before committing);
// a mismatch writes NAME.actual.png into the build folder.
#pragma once

#ifdef _WIN32
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#else
#include <png.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace golden {

// Turns a surface into a picture and checks it against a stored PNG, or stores it as the new
// golden. PictureOf copies the pixels, and Compare loads the golden with ReadPng and returns a
// text that is empty on success. Pixels are premultiplied in memory but straight in the files, so
// writing passes through StraightRows and reading through SetFromStraightRows. Both platform
// versions of ReadPng and WritePng report failure as false, which lets Compare stay the same for
// each. Pixels has to hold Width * Height entries, row by row from the top.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, premultiplied
};

// The pixels of any 32-bit surface (anything with Width, Height and Pixel32).
template <class Surface>
TPicture PictureOf(const Surface& S) {
  TPicture p{S.Width(), S.Height(), {}};
  // Widened before multiplying, so the product is not formed in int.
  p.Pixels.reserve(size_t(p.Width) * p.Height);
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) p.Pixels.push_back(*S.Pixel32(x, y));
  return p;
}

// Straight RGBA rows, top-down, and back: the files hold straight alpha.
inline std::vector<uint8_t> StraightRows(const TPicture& P) {
  std::vector<uint8_t> rgba(size_t(P.Width) * P.Height * 4);
  for (size_t i = 0; i < P.Pixels.size(); ++i) {
    uint32_t p = P.Pixels[i];
    uint32_t a = p >> 24;
    auto straight = [a](uint32_t c) {
      // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. Alpha 0
      // would divide by zero and gives 0 instead, and a channel larger than its alpha is held at
      // 255.
      return static_cast<uint8_t>(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0);
    };
    rgba[i * 4 + 0] = straight((p >> 16) & 0xFF);
    rgba[i * 4 + 1] = straight((p >> 8) & 0xFF);
    rgba[i * 4 + 2] = straight(p & 0xFF);
    rgba[i * 4 + 3] = static_cast<uint8_t>(a);
  }
  return rgba;
}
// Replaces whatever P held. Rgba must have four bytes for each of the Width * Height pixels, as
// its length is not checked.
inline void SetFromStraightRows(TPicture& P, int Width, int Height, const std::vector<uint8_t>& Rgba) {
  P.Width = Width;
  P.Height = Height;
  P.Pixels.resize(size_t(P.Width) * P.Height);
  for (size_t i = 0; i < P.Pixels.size(); ++i) {
    uint32_t r = Rgba[i * 4], g = Rgba[i * 4 + 1], b = Rgba[i * 4 + 2], a = Rgba[i * 4 + 3];
    // The inverse of the rounding above: 128 at a = 128 gives (16384 + 127) / 255 = 64, the value
    // that went in.
    auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
    P.Pixels[i] = (a << 24) | (pre(r) << 16) | (pre(g) << 8) | pre(b);
  }
}

#ifdef _WIN32
// The Windows build has no libpng: the picture class's codec (the system's there) reads and writes.
inline bool WritePng(const std::string& Path, const TPicture& P) {
  try {
    const std::vector<uint8_t> rgba = StraightRows(P);
    TPngImage png;
    png.SetFormat(P.Width, P.Height, true);
    for (int y = 0; y < P.Height; ++y) {
      uint8_t* row = png.Scanline(y);
      for (int x = 0; x < P.Width; ++x) {
        const uint8_t* s = &rgba[(size_t(y) * P.Width + x) * 4];
        // Scanlines hold blue first and the straight rows red first, so bytes 0 and 2 change
        // places.
        row[x * 4 + 0] = s[2], row[x * 4 + 1] = s[1], row[x * 4 + 2] = s[0], row[x * 4 + 3] = s[3];
      }
    }
    TFileStream file(Path, TFileMode::fmCreate);
    png.SaveToStream(file);
    // Inside the try, so a failure here also ends in false.
    file.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

inline bool ReadPng(const std::string& Path, TPicture& P) {
  try {
    TFileStream file(Path, TFileMode::fmOpenRead);
    TPngImage png;
    png.LoadFromStream(file);
    // Without alpha a pixel takes three bytes, which sets the step along the row; its alpha is
    // then filled in as 255.
    const int channels = png.HasAlpha() ? 4 : 3;
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(png.Width()) * png.Height() * 4);
    for (int y = 0; y < png.Height(); ++y) {
      const uint8_t* row = png.Scanline(y);
      for (int x = 0; x < png.Width(); ++x, row += channels)
        rgba.insert(rgba.end(), {row[2], row[1], row[0], channels == 4 ? row[3] : uint8_t{255}});
    }
    // P is first touched here, after every row has been read, so a file that fails to load leaves
    // it as it was.
    SetFromStraightRows(P, png.Width(), png.Height(), rgba);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
#else
inline bool WritePng(const std::string& Path, const TPicture& P) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so a failure in any later png call frees
  // the structures, closes the file and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, P.Width, P.Height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::vector<uint8_t> rgba = StraightRows(P);
  for (int y = 0; y < P.Height; ++y) png_write_row(png, const_cast<uint8_t*>(&rgba[size_t(y) * P.Width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

inline bool ReadPng(const std::string& Path, TPicture& P) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, Path.c_str())) return false;
  // Must be set before the buffer is sized, because PNG_IMAGE_SIZE works from the format: four
  // bytes a pixel here.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, as SetFromStraightRows expects them.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
  SetFromStraightRows(P, static_cast<int>(image.width), static_cast<int>(image.height), rgba);
  return true;
}
#endif

// Empty when the picture matches within Tolerance per channel; otherwise what went wrong.
inline std::string Compare(const std::string& Name, const TPicture& Actual, int Tolerance = 1) {
  const std::string goldenPath = std::string(POISE_SOURCE_DIR) + "/tests/golden/" + Name + ".png";
  const char* update = std::getenv("POISE_UPDATE_GOLDENS");
  // Only the exact value "1" switches to writing. Nothing is compared then, so a successful write
  // counts as a match.
  if (update && std::string(update) == "1") {
    return WritePng(goldenPath, Actual) ? "" : "cannot write " + goldenPath;
  }
  const std::string actualPath = std::string(POISE_BINARY_DIR) + "/" + Name + ".actual.png";
  TPicture expected;
  // A missing or unreadable golden is a failure, not a pass; the picture is saved so that it can
  // be looked at.
  if (!ReadPng(goldenPath, expected)) {
    WritePng(actualPath, Actual);
    return "no golden " + goldenPath + "; the picture made is " + actualPath;
  }
  // Has to come before the loop, which uses one index for both pixel arrays.
  if (expected.Width != Actual.Width || expected.Height != Actual.Height) {
    WritePng(actualPath, Actual);
    return "size differs from " + goldenPath + "; see " + actualPath;
  }
  int worst = 0, count = 0;
  for (size_t i = 0; i < Actual.Pixels.size(); ++i) {
    // The shifts 0, 8, 16 and 24 pick blue, green, red and alpha, all in premultiplied form.
    for (int c = 0; c < 32; c += 8) {
      int d = std::abs(static_cast<int>((Actual.Pixels[i] >> c) & 0xFF) -
                       static_cast<int>((expected.Pixels[i] >> c) & 0xFF));
      // With a tolerance of 1, 127 against 128 passes and 126 against 128 counts. One pixel can
      // add up to four.
      if (d > Tolerance) ++count;
      worst = std::max(worst, d);
    }
  }
  if (count == 0) return "";
  WritePng(actualPath, Actual);
  return std::to_string(count) + " channels differ (worst by " + std::to_string(worst) + ") from " + goldenPath +
         "; see " + actualPath;
}

}  // namespace golden
