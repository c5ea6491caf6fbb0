// A picture of the Windows build against the Linux build's golden but for the text
// rasteriser: glyph outlines come from the system there and from FreeType here, and their
// hinting puts stems and edges a pixel apart at small sizes. Everything else both builds
// draw with the same code.
//
// Limits. Outside the text boxes nothing may differ by more than the 1 that a golden may be
// off elsewhere. Inside, a stem or edge that the hinting puts a pixel apart turns full
// coverage into none: any pixel may then take any colour between the darkest and the
// lightest of the box in the Linux picture (channel by channel; an embossed text has two
// inks), or a few levels beyond where one rasteriser's stems reach the full ink that the
// other's stop just short of, but no other. Such moves leave the amount of ink alike; a missing,
// doubled, bolder or other text does not, so each box's ink (its brightness above the
// background, summed) stays within 15 % of the Linux build's. And at most half of the
// boxes' area may differ, so at least half of their pixels agree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

namespace texttolerance {

// Pixels 0x00RRGGBB, row by row; empty when the file cannot be read.
struct TPixels {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
};

inline TPixels ReadPicture(const std::string& Path) {
  TPixels p;
  try {
    TFileStream file(Path, TFileMode::fmOpenRead);
    TPngImage png;
    png.LoadFromStream(file);
    const int channels = png.HasAlpha() ? 4 : 3;
    p.Width = png.Width(), p.Height = png.Height();
    for (int y = 0; y < p.Height; ++y) {
      const uint8_t* row = png.Scanline(y);
      for (int x = 0; x < p.Width; ++x, row += channels)
        p.Pixels.push_back(uint32_t{row[2]} << 16 | uint32_t{row[1]} << 8 | row[0]);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << Path << ": " << e.what();
  }
  return p;
}

// The largest difference of a colour channel.
inline int Difference(uint32_t A, uint32_t B) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)));
  return d;
}

inline int Brightness(uint32_t P) { return static_cast<int>((P >> 16 & 0xFF) + (P >> 8 & 0xFF) + (P & 0xFF)); }

// A text with some pixels of its background around the ink both builds draw. Left, top,
// right, bottom; right and bottom exclusive.
struct TTextBox {
  std::string Text;
  int Left, Top, Right, Bottom;
  bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
};

// The boxes around the text Windows draws on a picture: where it differs from the same
// picture painted without the helper module (so without text), two pixels around, one box
// per piece that these margins join. Pixels that differ from the golden outside these boxes
// are no text rasteriser's.
inline std::vector<TTextBox> InkBoxes(const std::string& Sheet, const TPixels& Text, const TPixels& NoText) {
  const int w = Text.Width, h = Text.Height, margin = 2;
  std::vector<uint8_t> ink(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (Text.At(x, y) != NoText.At(x, y))
        for (int v = std::max(0, y - margin); v <= std::min(h - 1, y + margin); ++v)
          for (int u = std::max(0, x - margin); u <= std::min(w - 1, x + margin); ++u) ink[static_cast<size_t>(v) * w + u] = 1;
  std::vector<TTextBox> boxes;
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (ink[start] != 1) continue;
    TTextBox box{Sheet + " text " + std::to_string(boxes.size() + 1), w, h, 0, 0};
    ink[start] = 2;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back(), x = i % w, y = i / w;
      stack.pop_back();
      box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
      box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      for (const int n : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1, y + 1 < h ? i + w : -1})
        if (n >= 0 && ink[n] == 1) ink[n] = 2, stack.push_back(n);
    }
    boxes.push_back(box);
  }
  return boxes;
}

constexpr double kInkTolerance = 0.15;
constexpr int kRangeSlack = 6;

// Compares Windows with Linux inside and outside Boxes, prints the figures under Name (the
// share of differing pixels, the largest difference and where they lie; each box's largest
// difference, the range of its colours and its ink) and fails the test where a limit is
// passed. A box's background is the Linux pixel at its top left corner.
inline void ExpectTextRasteriserOnly(const std::string& Name, const TPixels& Windows, const TPixels& Linux,
                                     const std::vector<TTextBox>& Boxes) {
  ASSERT_FALSE(Linux.Pixels.empty()) << Name;
  ASSERT_EQ(Windows.Width, Linux.Width) << Name;
  ASSERT_EQ(Windows.Height, Linux.Height) << Name;
  int differing = 0, largest = 0, outside = 0, largestOutside = 0;
  int left = Windows.Width, top = Windows.Height, right = 0, bottom = 0;
  for (int y = 0; y < Windows.Height; ++y)
    for (int x = 0; x < Windows.Width; ++x) {
      const int d = Difference(Windows.At(x, y), Linux.At(x, y));
      if (d == 0) continue;
      ++differing;
      largest = std::max(largest, d);
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
      const bool inText = std::any_of(Boxes.begin(), Boxes.end(), [&](const TTextBox& b) { return b.Contains(x, y); });
      if (!inText && d > 1) ++outside, largestOutside = std::max(largestOutside, d);
    }
  long boxArea = 0;
  for (const TTextBox& b : Boxes) boxArea += static_cast<long>(b.Right - b.Left) * (b.Bottom - b.Top);
  const int pixels = Windows.Width * Windows.Height;
  std::printf("%s: %d of %d pixels differ (%.2f %%), the largest by %d, within %d,%d-%d,%d; %zu text boxes of %ld "
              "pixels; outside them %d differ by more than 1, the largest by %d\n",
              Name.c_str(), differing, pixels, 100.0 * differing / pixels, largest, left, top, right, bottom,
              Boxes.size(), boxArea, outside, largestOutside);
  EXPECT_EQ(outside, 0) << Name;
  EXPECT_LE(differing, boxArea / 2) << Name;

  for (const TTextBox& b : Boxes) {
    const uint32_t background = Linux.At(b.Left, b.Top);
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int y = b.Top; y < b.Bottom; ++y)
      for (int x = b.Left; x < b.Right; ++x)
        for (int c = 0; c < 3; ++c) {
          const int v = static_cast<int>(Linux.At(x, y) >> (8 * c) & 0xFF);
          low[c] = std::min(low[c], v), high[c] = std::max(high[c], v);
        }
    int worst = 0, outOfRange = 0;
    long inkWindows = 0, inkLinux = 0;
    for (int y = b.Top; y < b.Bottom; ++y)
      for (int x = b.Left; x < b.Right; ++x) {
        worst = std::max(worst, Difference(Windows.At(x, y), Linux.At(x, y)));
        for (int c = 0; c < 3; ++c) {
          const int v = static_cast<int>(Windows.At(x, y) >> (8 * c) & 0xFF);
          outOfRange = std::max({outOfRange, low[c] - v, v - high[c]});
        }
        inkWindows += Brightness(Windows.At(x, y)) - Brightness(background);
        inkLinux += Brightness(Linux.At(x, y)) - Brightness(background);
      }
    const double ink = inkLinux == 0 ? (inkWindows == 0 ? 1.0 : 0.0) : static_cast<double>(inkWindows) / inkLinux;
    std::printf("  \"%s\" at %d,%d: largest difference %d, the Linux colours' range %d (passed by %d), ink %.3f of "
                "the Linux build's\n",
                b.Text.c_str(), b.Left, b.Top, worst, std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}),
                outOfRange, ink);
    EXPECT_LE(outOfRange, kRangeSlack) << Name << " " << b.Text << ": a colour the Linux text does not hold";
    EXPECT_NEAR(ink, 1.0, kInkTolerance) << Name << " " << b.Text;
  }
  std::fflush(stdout);
}

}  // namespace texttolerance
