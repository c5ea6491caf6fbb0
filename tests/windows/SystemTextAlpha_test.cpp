// The system's text output into a 32-bit section: glyph pixels, their smoothed edges and the
// opaque background all leave the fourth byte 0, as its fills do. The library draws text with
// its own engine into surfaces; this records why it must not use the system's text there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SystemTextAlpha, GlyphsAndTheirBackgroundLeaveTheFourthByte0) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 32, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  auto* px = static_cast<uint32_t*>(bits);
  for (bool opaque : {false, true}) {
    for (int i = 0; i < 32 * 16; ++i) px[i] = 0x7F123456;
    SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
    SetBkColor(dc, RGB(0x30, 0x20, 0x10));
    SetTextColor(dc, RGB(0, 0, 0xFF));
    ExtTextOutW(dc, 0, 0, 0, nullptr, L"\x2588W", 2, nullptr);
    GdiFlush();
    int drawn = 0;
    for (int i = 0; i < 32 * 16; ++i)
      if (px[i] != 0x7F123456) {
        ++drawn;
        EXPECT_EQ(px[i] >> 24, 0u) << (opaque ? "opaque" : "transparent") << " background, pixel " << i;
      }
    EXPECT_GT(drawn, 0);
  }
  SelectObject(dc, old);
  DeleteObject(section);
  DeleteDC(dc);
}

}  // namespace
