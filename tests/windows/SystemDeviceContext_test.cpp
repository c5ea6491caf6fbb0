// Device contexts on Windows are the system's: a memory context over a DIB section, its
// origin, clip and saved states, fills, lines, pixels and copies, read back from the pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/DeviceContext.h"
#include "platform/win/Regions.h"

namespace {

using namespace win;

class SystemDeviceContext : public ::testing::Test {
 protected:
  void SetUp() override {
    FDC = CreateCompatibleDC(nullptr);
    ASSERT_NE(FDC, nullptr);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, 8, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits);
    ASSERT_NE(FBitmap, nullptr);
    FPixels = static_cast<uint32_t*>(bits);
    FOld = SelectBitmap(FDC, FBitmap);
  }
  void TearDown() override {
    SelectBitmap(FDC, FOld);
    DeleteBitmap(FBitmap);
    DeleteDC(FDC);
  }
  // The colour at a pixel, without the byte the system leaves alone.
  uint32_t At(int X, int Y) const {
    GdiFlush();
    return FPixels[Y * 8 + X] & 0xFFFFFF;
  }
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr, FOld = nullptr;
  uint32_t* FPixels = nullptr;
};

TEST_F(SystemDeviceContext, DrawsIntoItsSectionThroughOriginAndClip) {
  const TDeviceTarget target = GetDeviceTarget(FDC);
  EXPECT_EQ(target.Bits, reinterpret_cast<uint8_t*>(FPixels));
  EXPECT_EQ(target.Width, 8);
  EXPECT_EQ(target.Height, 4);
  EXPECT_EQ(target.Stride, 32);
  EXPECT_EQ(target.BitCount, 32);

  FillSolidRect(FDC, Rect(0, 0, 8, 4), 0xFFFFFF);
  EXPECT_EQ(At(7, 3), 0xFFFFFFu);
  // The system's drawing calls leave the fourth byte of a 32-bit pixel at 0 (the stand-in
  // does the same): code that needs opaque pixels after them must set the byte.
  EXPECT_EQ(FPixels[7] >> 24, 0u);
  const int saved = SaveDC(FDC);
  EXPECT_EQ(IntersectClipRect(FDC, 0, 0, 4, 2), SIMPLEREGION);
  TRect box;
  EXPECT_EQ(GetClipBox(FDC, &box), SIMPLEREGION);
  EXPECT_EQ(box, Rect(0, 0, 4, 2));
  SetWindowOrgEx(FDC, -1, 0, nullptr);  // logical 0 is device 1
  FillSolidRect(FDC, Rect(0, 0, 8, 4), 0x0000FF);
  EXPECT_EQ(At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(1, 0), 0xFF0000u);  // red in the pixel's red byte
  EXPECT_EQ(At(3, 1), 0xFF0000u);
  EXPECT_EQ(At(4, 0), 0xFFFFFFu);  // clipped
  EXPECT_EQ(At(1, 2), 0xFFFFFFu);
  ASSERT_TRUE(RestoreDC(FDC, saved));
  TPoint origin;
  GetWindowOrgEx(FDC, &origin);
  EXPECT_EQ(origin, (TPoint{0, 0}));

  HRGN clip = CreateRectRgn(6, 0, 8, 1);
  EXPECT_EQ(SelectClipRgn(FDC, clip), SIMPLEREGION);
  DeleteRgn(clip);  // the context keeps its own copy
  FillSolidRect(FDC, Rect(0, 0, 8, 4), 0x00FF00);
  EXPECT_EQ(At(6, 0), 0x00FF00u);
  EXPECT_EQ(At(5, 0), 0xFFFFFFu);
  SelectClipRgn(FDC, nullptr);

  HPEN pen = CreatePen(PS_SOLID, 1, 0xFF0000);
  HPEN oldPen = SelectPen(FDC, pen);
  MoveToEx(FDC, 0, 3, nullptr);
  LineTo(FDC, 8, 3);
  SelectPen(FDC, oldPen);
  DeletePen(pen);
  EXPECT_EQ(At(5, 3), 0x0000FFu);  // blue
  EXPECT_EQ(GetPixel(FDC, 5, 3), 0xFF0000);
  SetPixel(FDC, 2, 2, 0x123456);
  EXPECT_EQ(At(2, 2), 0x563412u);
}

TEST_F(SystemDeviceContext, CopiesPixelsAndBlendsPremultipliedOnes) {
  FillSolidRect(FDC, Rect(0, 0, 8, 4), 0);
  const uint32_t source[4] = {0xFF0000FF, 0xFF00FF00, 0x80000080, 0x00000000};  // 2 x 2, top-down
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetDIBitsToDevice(FDC, 3, 1, 2, 2, 0, 0, source, &info), 2);
  EXPECT_EQ(At(3, 1), 0x0000FFu);
  EXPECT_EQ(At(4, 1), 0x00FF00u);

  // Blend that 2 x 2 picture from a context of its own over white: per-pixel alpha, premultiplied.
  HDC src = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(src, &info, DIB_RGB_COLORS, &bits);
  std::memcpy(bits, source, sizeof source);
  HBITMAP old = SelectBitmap(src, section);
  FillSolidRect(FDC, Rect(0, 0, 8, 4), 0xFFFFFF);
  BLENDFUNCTION blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  ASSERT_TRUE(AlphaBlend(FDC, 0, 0, 2, 2, src, 0, 0, 2, 2, blend));
  EXPECT_EQ(At(0, 0), 0x0000FFu);
  EXPECT_EQ(At(1, 1), 0xFFFFFFu);  // a transparent pixel leaves the white
  const uint32_t half = At(0, 1);  // 128 of blue over white: 128 + 127
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 255, 1);
  EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 127, 1);
  BitBlt(FDC, 6, 2, 2, 2, src, 0, 0, SRCCOPY);
  EXPECT_EQ(At(6, 2), 0x0000FFu);
  SelectBitmap(src, old);
  DeleteBitmap(section);
  DeleteDC(src);
}

}  // namespace
