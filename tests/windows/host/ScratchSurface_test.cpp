// The editor's picture (host message 35) is painted into a borrowed scratch surface through
// the surface's device context. The system offers no context over a caller's memory, so on
// Windows a borrowed surface that is not memory-only must be a DIB section of its own with
// a memory context over it, drawing where the surface's pixels lie.
#include <gtest/gtest.h>

#include "controls/PaintGuards.h"
#include "graphics/DIBmp.h"
#include "platform/win/DeviceContext.h"

namespace {

TEST(ScratchSurface, ABorrowedSurfaceDrawsThroughAContextOverItsOwnPixels) {
  TScratchSurface scratch(8, 4, false);
  ASSERT_NE(scratch->DC(), nullptr);
  const win::TDeviceTarget target = win::GetDeviceTarget(scratch->DC());
  EXPECT_EQ(target.Bits, scratch->Bits());
  EXPECT_EQ(target.Stride, scratch->Stride());
  EXPECT_EQ(target.BitCount, 32);
  *scratch->Pixel32(0, 0) = 0xFF445566;
  ASSERT_TRUE(win::FillSolidRect(scratch->DC(), TRect{1, 1, 3, 2}, 0x00112233));
  win::GdiFlush();
  // The colour is 0x00BBGGRR, the pixel 0xAARRGGBB; the fourth byte is the system's to leave.
  EXPECT_EQ(*scratch->Pixel32(1, 1) & 0xFFFFFF, 0x332211u);
  EXPECT_EQ(*scratch->Pixel32(2, 1) & 0xFFFFFF, 0x332211u);
  EXPECT_EQ(*scratch->Pixel32(0, 0), 0xFF445566u);
  EXPECT_EQ(*scratch->Pixel32(3, 1) & 0xFFFFFF, *scratch->Pixel32(0, 1) & 0xFFFFFF);
}

}  // namespace
