// What the drawing calls leave in the fourth byte of a 32-bit pixel, and what they make of
// inverted rectangles: the same tables run against the stand-in and, under Wine, against the system,
// so the two cannot drift apart unnoticed. Each case starts from a row of 0x7F123456 pixels
// and draws into its first four.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/DeviceContext.h"
#include "platform/win/Regions.h"
#include "tests/support/SectionContext.h"

namespace {

using namespace win;

constexpr uint32_t kBefore = 0x7F123456;
constexpr TColor kBrush = 0x302010, kPen = 0x605040;  // pixels 0x102030 and 0x405060

struct TCase {
  const char* Name;
  std::function<void(HDC Dest, HDC Source32, HDC Source24)> Draw;
  uint32_t Expected;  // pixels 0..3
  int Count = 4;      // how many of them it draws, from the left
};

BITMAPINFO Header(int Width, int BitCount) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, Width, -1, 1, static_cast<uint16_t>(BitCount), BI_RGB, 0, 0, 0, 0, 0};
  return info;
}

void WithBrushAndPen(HDC DC, const std::function<void()>& Draw) {
  HBRUSH brush = CreateSolidBrush(kBrush);
  HPEN pen = CreatePen(PS_SOLID, 1, kPen);
  HBRUSH oldBrush = SelectBrush(DC, brush);
  HPEN oldPen = SelectPen(DC, pen);
  Draw();
  SelectBrush(DC, oldBrush);
  SelectPen(DC, oldPen);
  DeleteBrush(brush);
  DeletePen(pen);
}

TEST(PixelAlpha, EachCallLeavesTheFourthByteAsTheSystemDoes) {
  const uint32_t source32[4] = {0x80402010, 0x80402010, 0x80402010, 0x80402010};
  const uint8_t source24[12] = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33};
  std::vector<uint8_t> paletted(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
  auto* info8 = reinterpret_cast<BITMAPINFO*>(paletted.data());
  info8->bmiHeader = BITMAPINFOHEADER{40, 4, -1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  info8->bmiColors[0] = RGBQUAD{0x10, 0x20, 0x30, 0x99};  // the colour table's fourth byte is not alpha
  const uint8_t source8[4] = {0, 0, 0, 0};
  const BITMAPINFO info32 = Header(4, 32), info24 = Header(4, 24);
  const TCase cases[] = {
      // Fills, frames, lines and pixels: the fourth byte 0.
      {"opaque fill", [](HDC D, HDC, HDC) { FillSolidRect(D, Rect(0, 0, 4, 1), kBrush); }, 0x00102030},
      {"brush fill", [](HDC D, HDC, HDC) {
         HBRUSH b = CreateSolidBrush(kBrush);
         FillRect(D, Rect(0, 0, 4, 1), b);
         DeleteBrush(b);
       }, 0x00102030},
      {"frame", [](HDC D, HDC, HDC) {
         HBRUSH b = CreateSolidBrush(kBrush);
         FrameRect(D, Rect(0, 0, 4, 1), b);
         DeleteBrush(b);
       }, 0x00102030},
      {"rectangle", [](HDC D, HDC, HDC) { WithBrushAndPen(D, [D] { Rectangle(D, 0, 0, 4, 1); }); }, 0x00405060},
      {"line", [](HDC D, HDC, HDC) {
         WithBrushAndPen(D, [D] {
           MoveToEx(D, 0, 0, nullptr);
           LineTo(D, 4, 0);
         });
       }, 0x00405060},
      {"pixel", [](HDC D, HDC, HDC) { SetPixel(D, 0, 0, kPen); }, 0x00405060, 1},
      // Operations without a source work on all four bytes.
      {"blackness", [](HDC D, HDC, HDC) { BitBlt(D, 0, 0, 4, 1, nullptr, 0, 0, BLACKNESS); }, 0x00000000},
      {"whiteness", [](HDC D, HDC, HDC) { BitBlt(D, 0, 0, 4, 1, nullptr, 0, 0, WHITENESS); }, 0xFFFFFFFF},
      {"pattern copy", [](HDC D, HDC, HDC) {
         WithBrushAndPen(D, [D] { BitBlt(D, 0, 0, 4, 1, nullptr, 0, 0, PATCOPY); });
       }, 0x00102030},
      {"target inverted", [](HDC D, HDC, HDC) { BitBlt(D, 0, 0, 4, 1, nullptr, 0, 0, DSTINVERT); }, ~kBefore},
      // Copies keep the byte of a plain 32-bit source and make it 0 from any other.
      {"copy of 32 bits", [](HDC D, HDC S, HDC) { BitBlt(D, 0, 0, 4, 1, S, 0, 0, SRCCOPY); }, 0x80402010},
      {"stretch of 32 bits", [](HDC D, HDC S, HDC) { StretchBlt(D, 0, 0, 4, 1, S, 0, 0, 2, 1, SRCCOPY); }, 0x80402010},
      {"merge of 32 bits", [](HDC D, HDC S, HDC) { BitBlt(D, 0, 0, 4, 1, S, 0, 0, SRCPAINT); }, kBefore | 0x80402010},
      {"copy of 24 bits", [](HDC D, HDC, HDC S) { BitBlt(D, 0, 0, 4, 1, S, 0, 0, SRCCOPY); }, 0x00333333},
      {"stretch of 24 bits", [](HDC D, HDC, HDC S) { StretchBlt(D, 0, 0, 4, 1, S, 0, 0, 2, 1, SRCCOPY); }, 0x00333333},
      {"32-bit device bits", [&](HDC D, HDC, HDC) { SetDIBitsToDevice(D, 0, 0, 4, 1, 0, 0, source32, &info32); },
       0x80402010},
      {"stretched 32-bit device bits", [&](HDC D, HDC, HDC) {
         StretchDIBits(D, 0, 0, 4, 1, 0, 0, 2, 1, source32, &info32, DIB_RGB_COLORS, SRCCOPY);
       }, 0x80402010},
      {"24-bit device bits", [&](HDC D, HDC, HDC) { SetDIBitsToDevice(D, 0, 0, 4, 1, 0, 0, source24, &info24); },
       0x00333333},
      {"8-bit device bits", [&](HDC D, HDC, HDC) { SetDIBitsToDevice(D, 0, 0, 4, 1, 0, 0, source8, info8); },
       0x00302010},
      // Blends mix the fourth byte like the others; a source without one counts as opaque.
      {"premultiplied blend", [](HDC D, HDC S, HDC) {
         AlphaBlend(D, 0, 0, 4, 1, S, 0, 0, 4, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
       }, 0xBF493A3B},
      {"constant blend of 24 bits", [](HDC D, HDC, HDC S) {
         AlphaBlend(D, 0, 0, 4, 1, S, 0, 0, 4, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0});
       }, 0xBF233344},
      {"premultiplied blend of 24 bits refused", [](HDC D, HDC, HDC S) {
         EXPECT_FALSE(AlphaBlend(D, 0, 0, 4, 1, S, 0, 0, 4, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
       }, kBefore},
  };
  TSectionContext target(8, 1), s32(4, 1), s24(4, 1, 24);
  ASSERT_TRUE(target.Bits && s32.Bits && s24.Bits);
  std::memcpy(s32.Bits, source32, sizeof source32);
  std::memcpy(s24.Bits, source24, sizeof source24);
  for (const TCase& c : cases) {
    std::fill_n(target.Pixels(), 8, kBefore);
    c.Draw(target.DC, s32.DC, s24.DC);
    GdiFlush();
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(target.Pixels()[x], x < c.Count ? c.Expected : kBefore) << c.Name << ", pixel " << x;
  }
}

// A 1 x 1 pixel of 0xFF000000 ored over a rectangle sets the fourth byte and keeps the
// colour, through the context's origin and clip: how the library makes drawn pixels opaque.
TEST(PixelAlpha, AStretchedMergeSetsTheFourthByteThroughOriginAndClip) {
  TSectionContext target(8, 1), one(1, 1);
  ASSERT_TRUE(target.Bits && one.Bits);
  one.Pixels()[0] = 0xFF000000;
  std::fill_n(target.Pixels(), 8, 0x00123456u);
  HRGN clip = CreateRectRgn(2, 0, 5, 1);
  SelectClipRgn(target.DC, clip);
  DeleteRgn(clip);
  SetWindowOrgEx(target.DC, -1, 0, nullptr);  // logical 0 is device 1
  StretchBlt(target.DC, 0, 0, 6, 1, one.DC, 0, 0, 1, 1, SRCPAINT);
  GdiFlush();
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(target.Pixels()[x], x >= 2 && x < 5 ? 0xFF123456u : 0x00123456u) << x;
}

// Inverted rectangles (left 5, right 2) are turned round, except by the brush fill, which
// takes the inverted side as a negative extent, and the frame, which draws nothing.
TEST(PixelAlpha, InvertedRectangles) {
  const TRect inverted = Rect(5, 0, 2, 1);
  const std::pair<const char*, std::function<void(HDC)>> cases[] = {
      {"..###...", [&](HDC D) { FillSolidRect(D, inverted, kBrush); }},
      {"...###..", [&](HDC D) {
         HBRUSH b = CreateSolidBrush(kBrush);
         FillRect(D, inverted, b);
         DeleteBrush(b);
       }},
      {"........", [&](HDC D) {
         HBRUSH b = CreateSolidBrush(kBrush);
         FrameRect(D, inverted, b);
         DeleteBrush(b);
       }},
      {"..###...", [](HDC D) { WithBrushAndPen(D, [D] { Rectangle(D, 5, 0, 2, 1); }); }},
      {"..###...", [](HDC D) {
         IntersectClipRect(D, 5, 0, 2, 1);
         FillSolidRect(D, Rect(0, 0, 8, 1), kBrush);
       }},
      {"##...###", [](HDC D) {
         ExcludeClipRect(D, 5, 0, 2, 1);
         FillSolidRect(D, Rect(0, 0, 8, 1), kBrush);
       }},
  };
  TSectionContext target(8, 1);
  ASSERT_TRUE(target.Bits);
  for (const auto& [expected, draw] : cases) {
    std::fill_n(target.Pixels(), 8, kBefore);
    SelectClipRgn(target.DC, nullptr);
    draw(target.DC);
    GdiFlush();
    std::string map;
    for (int x = 0; x < 8; ++x) map += target.Pixels()[x] == kBefore ? '.' : '#';
    EXPECT_EQ(map, expected);
  }
}

}  // namespace
