// Device contexts over tiny pixel buffers: origins, clips and every drawing call, checked
// pixel by pixel.
#include "platform/win/DeviceContext.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

#include "platform/win/Regions.h"

using namespace win;

namespace {

// Draws into small pixel buffers and compares the memory with values or maps worked out by hand.
// Pixels owns a buffer and a context over it; Map turns the buffer into rows of text, so a wrong
// edge shows at once. Colours go in with red in the lowest byte and come out in the buffer with
// blue there, so 0x0000FF is stored as 0x00FF0000. Brushes, pens, regions and bitmaps made by a
// test are freed by that test.
struct Pixels {
  int W, H;
  std::vector<uint32_t> P;
  HDC DC;
  Pixels(int w, int h, uint32_t fill = 0) : W(w), H(h), P(size_t(w) * h, fill) {
    // The context writes straight into P, so P must not be resized while DC lives. The row stride
    // is given in bytes, 4 for each pixel.
    DC = CreatePixelDC(P.data(), w, h, int64_t{w} * 4);
  }
  ~Pixels() { DeleteDC(DC); }
  uint32_t At(int x, int y) const { return P[size_t(y) * W + x]; }
  // '#' where the pixel equals v, '.' elsewhere, rows separated by '|'.
  std::string Map(uint32_t v) const {
    std::string s;
    for (int y = 0; y < H; ++y) {
      if (y) s += '|';
      for (int x = 0; x < W; ++x) s += At(x, y) == v ? '#' : '.';
    }
    return s;
  }
};

// The pixel of TColor 0x0000FF as fills write it: the fourth byte 0, as the system leaves it.
constexpr uint32_t Red = 0x00FF0000;

}  // namespace

TEST(DeviceContext, FillHonoursOriginsAndClip) {
  Pixels px(6, 4);
  SetViewportOrgEx(px.DC, 2, 1, nullptr);
  SetWindowOrgEx(px.DC, 1, 0, nullptr);  // logical (1, 0) is device (2, 1)
  // Device is logical minus window origin plus viewport origin: (1, 0) goes to (2, 1) and (3, 2)
  // to (4, 3), which fills columns 2 to 3 and rows 1 to 2.
  FillSolidRect(px.DC, Rect(1, 0, 3, 2), 0x0000FF);
  EXPECT_EQ(px.Map(Red), "......|..##..|..##..|......");
  TRect box;
  EXPECT_EQ(GetClipBox(px.DC, &box), SIMPLEREGION);
  // The clip box comes back in logical units: the device's corners (0, 0) and (6, 4) turn into
  // (-1, -1) and (5, 3).
  EXPECT_EQ(box, Rect(-1, -1, 5, 3));

  Pixels q(6, 4);
  HRGN sys = CreateRectRgn(1, 0, 6, 4);
  SetSystemClipRgn(q.DC, sys);
  HRGN app = CreateRectRgn(0, 1, 4, 3);
  SelectClipRgn(q.DC, app);
  ExcludeClipRect(q.DC, 2, 2, 3, 3);
  FillSolidRect(q.DC, Rect(0, 0, 6, 4), 0x0000FF);
  // The system clip allows columns 1 to 5 and the application's columns 0 to 3 in rows 1 and 2;
  // together that is columns 1 to 3, less the excluded pixel (2, 2).
  EXPECT_EQ(q.Map(Red), "......|.###..|.#.#..|......");
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(q.DC, got), 1);
  SelectClipRgn(q.DC, nullptr);
  // The system clip is still set but does not count: the answer is about the application's clip
  // alone.
  EXPECT_EQ(GetClipRgn(q.DC, got), 0);
  DeleteRgn(sys);
  DeleteRgn(app);
  DeleteRgn(got);
}

TEST(DeviceContext, SaveAndRestoreState) {
  Pixels px(4, 4);
  int s = SaveDC(px.DC);
  SetViewportOrgEx(px.DC, 1, 1, nullptr);
  IntersectClipRect(px.DC, 0, 0, 1, 1);
  ASSERT_TRUE(RestoreDC(px.DC, s));
  TPoint org;
  GetViewportOrgEx(px.DC, &org);
  EXPECT_EQ(org, TPoint{});
  FillSolidRect(px.DC, Rect(0, 0, 4, 4), 0x0000FF);
  EXPECT_EQ(px.Map(Red), "####|####|####|####");
  // The only saved state was used up above, so there is none left to go back to.
  EXPECT_FALSE(RestoreDC(px.DC, -1));
}

TEST(DeviceContext, BrushFrameLinesAndPixels) {
  Pixels px(5, 5);
  HBRUSH b = CreateSolidBrush(0x0000FF);
  FrameRect(px.DC, Rect(0, 0, 4, 4), b);
  EXPECT_EQ(px.Map(Red), "####.|#..#.|#..#.|####.|.....");
  HPEN pen = CreatePen(PS_SOLID, 1, 0xFF0000);
  SelectPen(px.DC, pen);
  MoveToEx(px.DC, 0, 4, nullptr);
  LineTo(px.DC, 4, 0);  // end point excluded
  // The pen's 0xFF0000 is blue, stored as 0x000000FF.
  EXPECT_EQ(px.Map(0x000000FF), ".....|...#.|..#..|.#...|#....");
  EXPECT_EQ(px.At(4, 0), 0u);
  EXPECT_EQ(SetPixel(px.DC, 4, 4, 0x00FF00), 0x00FF00);
  EXPECT_EQ(GetPixel(px.DC, 4, 4), 0x00FF00);
  EXPECT_EQ(GetPixel(px.DC, 9, 9), CLR_INVALID);
  SelectBrush(px.DC, b);
  HPEN none = CreatePen(PS_NULL, 1, 0);
  SelectPen(px.DC, none);
  Rectangle(px.DC, 1, 1, 3, 3);
  // With a null pen the brush reaches the corner, which a visible pen would have covered with its
  // outline.
  EXPECT_EQ(px.At(1, 1), Red);
  DeleteBrush(b);
  DeletePen(pen);
  DeletePen(none);
}

TEST(DeviceContext, BlitsConvertAndBlend) {
  // An 8-bit, bottom-up, 2 x 2 picture: indices 0 1 / 2 3 from the top.
  std::vector<uint8_t> block(40 + 256 * 4);
  // The block is the 40-byte header followed by 256 colours of 4 bytes, the full table of an 8-bit
  // picture.
  auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
  info->bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  RGBQUAD* colors = info->bmiColors;
  // Blue, green, red, unused: this entry is red and comes out as 0x00FF0000.
  colors[0] = {0, 0, 255, 0};
  colors[1] = {0, 255, 0, 0};
  colors[2] = {255, 0, 0, 0};
  colors[3] = {9, 9, 9, 0};
  uint8_t bits[8] = {2, 3, 0, 0, 0, 1, 0, 0};  // bottom row first, rows padded to 4
  Pixels px(3, 3);
  EXPECT_EQ(SetDIBitsToDevice(px.DC, 1, 1, 2, 2, 0, 0, bits, info), 2);
  EXPECT_EQ(px.At(1, 1), 0x00FF0000u);  // from other depths than 32 bits the fourth byte is 0
  EXPECT_EQ(px.At(2, 1), 0x0000FF00u);
  EXPECT_EQ(px.At(1, 2), 0x000000FFu);
  EXPECT_EQ(px.At(2, 2), 0x00090909u);

  Pixels dst(3, 3);
  BitBlt(dst.DC, -1, -1, 3, 3, px.DC, 0, 0, SRCCOPY);
  // Shifted by -1, the target's (0, 0) takes the source's (1, 1), while row and column 2 get
  // nothing and stay 0.
  EXPECT_EQ(dst.At(0, 0), 0x00FF0000u);
  EXPECT_EQ(dst.At(2, 2), 0u);

  // Per-pixel alpha: a half-transparent premultiplied grey over white.
  Pixels src(1, 1, 0x80404040), white(1, 1, 0xFFFFFFFF);
  BLENDFUNCTION f{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(white.DC, 0, 0, 1, 1, src.DC, 0, 0, 1, 1, f));
  // The alpha byte follows the same sum, 128 + 127 = 255, so the white stays opaque.
  EXPECT_EQ(white.At(0, 0), 0xFFBFBFBFu);  // 64 + 255 x 127/255
  // Constant alpha alone mixes every channel.
  Pixels black(1, 1, 0xFF000000), w2(1, 1, 0xFFFFFFFF);
  f = BLENDFUNCTION{AC_SRC_OVER, 0, 51, 0};
  AlphaBlend(black.DC, 0, 0, 1, 1, w2.DC, 0, 0, 1, 1, f);
  // 255 x 51/255 = 51, which is 0x33; alpha mixes 255 with 255 and stays.
  EXPECT_EQ(black.At(0, 0), 0xFF333333u);
  // The source rectangle of 2 x 2 reaches beyond the 1 x 1 source, which is refused rather than
  // cut down.
  EXPECT_FALSE(AlphaBlend(black.DC, 0, 0, 1, 1, w2.DC, 0, 0, 2, 2, f));
}

TEST(DeviceContext, DibSectionsAndStretch) {
  BITMAPINFO info{};
  // The negative height makes the rows run from the top, so pixel (1, 0) is element 1 of the bits.
  info.bmiHeader = BITMAPINFOHEADER{40, 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
  ASSERT_TRUE(bmp && bits);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectBitmap(dc, bmp), nullptr);
  SetPixel(dc, 1, 0, 0x0000FF);
  EXPECT_EQ(static_cast<uint32_t*>(bits)[1], Red);
  Pixels big(4, 4);
  StretchBlt(big.DC, 0, 0, 4, 4, dc, 0, 0, 2, 2, SRCCOPY);
  // Each source pixel grows to 2 x 2, so (1, 0) covers columns 2 to 3 and rows 0 to 1.
  EXPECT_EQ(big.Map(Red), "..##|..##|....|....");
  // The bitmap is taken out of the context before either of them is deleted.
  SelectBitmap(dc, nullptr);
  DeleteDC(dc);
  DeleteBitmap(bmp);

  info.bmiHeader.biWidth = 0x7FFFFFFF;
  info.bmiHeader.biHeight = -0x7FFFFFFF;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits), nullptr);
  // bits still held the first section's address, so a failed call has to clear it.
  EXPECT_EQ(bits, nullptr);
  // Rows are rounded up to whole 4-byte units: 24 bits and 10 bits both take 4 bytes, 33 bits take
  // 8.
  EXPECT_EQ(DIBStride(1, 24), 4);
  EXPECT_EQ(DIBStride(10, 1), 4);
  EXPECT_EQ(DIBStride(33, 1), 8);
}

TEST(DeviceContext, HeadersOfNoUsableSizeGiveNoContextAndReadAsZeros) {
  uint32_t px[4] = {1, 2, 3, 4};
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  uint32_t out[2] = {9, 9};
  ReadDIBRow(&info, px, 0, 0, 2, out);  // bottom-up: the top row is stored last
  EXPECT_EQ(out[0], 3u);
  for (auto [row, x, count] : {std::tuple{2, 0, 2}, {-1, 0, 2}, {0, 1, 2}, {0, -1, 1}}) {
    // Filled with 9 again each time, so that a call that writes nothing is noticed.
    out[0] = out[1] = 9;
    ReadDIBRow(&info, px, row, x, count, out);
    // For row 0, x 1, count 2 the first pixel exists and still reads as 0: a span that leaves the
    // row is refused as a whole, not cut.
    EXPECT_EQ(out[0], 0u) << row << "," << x << "," << count;
  }
  // INT32_MIN has no positive counterpart in 32 bits, so it can't be turned into a row count by
  // negating it.
  for (auto [w, h] : {std::pair{0, 2}, {-2, 2}, {2, 0}, {2, INT32_MIN}}) {
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    EXPECT_EQ(CreateDIBDC(&info, px), nullptr) << w << "x" << h;
  }
}

TEST(DeviceContext, OverlappingBlitWithinOneTarget) {
  // Moving a picture down and right inside its own pixels must read before it writes.
  for (int shift : {1, -1}) {
    Pixels px(4, 4);
    // Each pixel holds its own index, so a value that was overwritten before being read can be
    // traced to its place.
    for (int i = 0; i < 16; ++i) px.P[size_t(i)] = 0xFF000000u | uint32_t(i);
    std::vector<uint32_t> before = px.P;
    BitBlt(px.DC, shift, shift, 4, 4, px.DC, 0, 0, SRCCOPY);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        int sx = x - shift, sy = y - shift;
        // With shift 1, pixel (1, 1) gets old pixel 0, while row 0 and column 0 have no source and
        // keep their values. Shift -1 needs the opposite copying order, so both are tried.
        uint32_t want = (sx >= 0 && sy >= 0 && sx < 4 && sy < 4) ? before[size_t(sy * 4 + sx)] : before[size_t(y * 4 + x)];
        EXPECT_EQ(px.At(x, y), want) << shift << " at " << x << "," << y;
      }
  }
}
