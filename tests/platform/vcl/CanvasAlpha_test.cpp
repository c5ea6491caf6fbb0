// What the canvas draws into a transparent 32-bit section is opaque, exactly where it draws:
// the system's calls leave the fourth byte 0, and the canvas sets it through the context's
// origin and clip. Runs against the stand-in and, under Wine, against the system.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/vcl/Graphics.h"
#include "platform/win/Regions.h"
#include "tests/support/SectionContext.h"

namespace {

constexpr int kW = 6, kH = 4;
constexpr TColor kRed = 0x0000FF;

// A canvas over a top-down kW x kH section of transparent pixels.
class CanvasAlpha : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(FSection.Bits, nullptr); }
  void TearDown() override { FCanvas.SetHandle(nullptr); }
  // '#' opaque red, 'r' red with the fourth byte 0, '.' untouched, '?' anything else.
  std::string Map() const {
    win::GdiFlush();
    std::string s;
    for (int y = 0; y < kH; ++y) {
      if (y) s += '|';
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = FPixels[y * kW + x];
        s += p == 0xFFFF0000u ? '#' : p == 0x00FF0000u ? 'r' : p == 0 ? '.' : '?';
      }
    }
    return s;
  }
  TSectionContext FSection{kW, kH};
  win::HDC FDC = FSection.DC;
  uint32_t* FPixels = FSection.Pixels();
  TCanvas FCanvas;
};

TEST_F(CanvasAlpha, WhatTheCanvasDrawsIsOpaqueExactlyWhereItDraws) {
  struct TCase {
    const char* Name;
    std::function<void(TCanvas&, win::HDC)> Draw;
    const char* Expected;
  };
  const TCase cases[] = {
      {"fill", [](TCanvas& c, win::HDC) { c.FillRect(Rect(1, 1, 3, 3)); }, "......|.##...|.##...|......"},
      {"frame", [](TCanvas& c, win::HDC) { c.FrameRect(Rect(0, 0, 4, 4)); }, "####..|#..#..|#..#..|####.."},
      {"outline", [](TCanvas& c, win::HDC) {
         c.Brush()->SetStyle(TBrushStyle::bsClear);
         c.Rectangle(Rect(2, 0, 6, 3));
       }, "..####|..#..#|..####|......"},
      {"level line", [](TCanvas& c, win::HDC) {
         c.MoveTo(0, 1);
         c.LineTo(4, 1);
       }, "......|####..|......|......"},
      {"line upwards", [](TCanvas& c, win::HDC) {
         c.MoveTo(5, 3);
         c.LineTo(5, 0);
       }, "......|.....#|.....#|.....#"},
      {"line leftwards, origin moved", [](TCanvas& c, win::HDC DC) {
         win::SetWindowOrgEx(DC, 1, 0, nullptr);  // logical 1 is device 0
         c.MoveTo(4, 2);
         c.LineTo(1, 2);
       }, "......|......|.###..|......"},
      // The system gives no way to mark the pixels of a sloped line: they stay as it leaves them.
      {"sloped line", [](TCanvas& c, win::HDC) {
         c.MoveTo(0, 0);
         c.LineTo(3, 3);
       }, "r.....|.r....|..r...|......"},
      {"pixel", [](TCanvas& c, win::HDC) { c.SetPixel(4, 3, kRed); }, "......|......|......|....#."},
      {"fill clipped", [](TCanvas& c, win::HDC DC) {
         win::HRGN clip = win::CreateRectRgn(0, 0, 2, 2);
         win::HRGN other = win::CreateRectRgn(3, 2, 6, 4);
         win::CombineRgn(clip, clip, other, win::RGN_OR);
         win::SelectClipRgn(DC, clip);
         win::DeleteRgn(clip);
         win::DeleteRgn(other);
         c.FillRect(Rect(1, 1, 5, 4));
       }, "......|.#....|...##.|...##."},
      {"plain fill of a raw context", [](TCanvas&, win::HDC DC) { FillOpaque(DC, Rect(4, 0, 6, 2), kRed); },
       "....##|....##|......|......"},
  };
  for (const TCase& c : cases) {
    std::fill_n(FPixels, kW * kH, 0u);
    const int level = win::SaveDC(FDC);
    FCanvas.SetHandle(FDC);
    FCanvas.Brush()->SetStyle(TBrushStyle::bsSolid);
    FCanvas.Brush()->SetColor(kRed);
    FCanvas.Pen()->SetColor(kRed);
    c.Draw(FCanvas, FDC);
    FCanvas.SetHandle(nullptr);
    win::RestoreDC(FDC, level);
    EXPECT_EQ(Map(), c.Expected) << c.Name;
  }
}

}  // namespace
