// Surfaces: formats, sharing and copy on write, origin and clip, transfers between every
// pair of formats, image strips, resampling and the scratch pool, on tiny surfaces.
#include "graphics/DIBmp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "graphics/DIBPrimitives.h"
#include "platform/win/PlatformError.h"

namespace {

// A 24-bit pixel has no 32-bit word to point at, so it is read as a colour and the top byte masked
// off; expected values for it are six hex digits. At 32 bits the raw word comes back, alpha
// included. Lower depths need win::ReadDIBRow instead.
uint32_t Px(const TDIB& d, int x, int y) {
  return d.BitCount() == 24 ? d.ReadPixel(x, y) & 0xFFFFFF : *d.Pixel32(x, y);
}

// Weight 256 stores the value as it is, alpha included, so Fill(d, 0) really clears pixels instead
// of blending nothing over them.
void Fill(TDIB& d, uint32_t v) { FillRectAlpha(d, d.BoundsRect(), v, 256); }

}  // namespace

TEST(DIBmp, StridesAndEmptySurfaces) {
  // Rows are padded to whole 4-byte units: 33 pixels of 1 bit need 5 bytes and take 8, 3 pixels of
  // 16 bits need 6 and take 8, while 5 pixels of 32 bits already fill 20.
  struct Case { int w, bc; int64_t stride; } cases[] = {{1, 24, 4}, {10, 1, 4}, {33, 1, 8}, {3, 4, 4}, {3, 16, 8}, {5, 32, 20}};
  for (const Case& c : cases) {
    TDIB d(c.w, 1, c.bc, true);
    EXPECT_EQ(d.Stride(), c.stride) << c.w << "x" << c.bc;
    EXPECT_EQ(d.ImageSize(), c.stride);
    EXPECT_EQ(d.PaletteCount(), c.bc <= 8 ? 1 << c.bc : 0);
  }
  TDIB e;
  EXPECT_TRUE(e.Empty());
  EXPECT_EQ(e.Bits(), nullptr);
  TDIB z(0, -4, 32);  // raised to 1 x 1
  EXPECT_EQ(z.Width(), 1);
  EXPECT_EQ(z.Height(), 1);
  // Unlike the constructor, which raises a zero side to 1, setting the width to 0 empties the
  // surface.
  z.SetWidth(0);
  EXPECT_TRUE(z.Empty());
  e.SetHeight(5);  // empty: 8 bits, the other side at least 1
  EXPECT_EQ(e.Width(), 1);
  EXPECT_EQ(e.BitCount(), 8);
}

TEST(DIBmp, FormatTooBigRaisesInsteadOfOverflowing) {
  // 2^31 - 1 squared pixels of 4 bytes do not fit any memory; the size is computed in 64 bits.
  TDIB d(2, 2, 32, true);
  Fill(d, 0xFF112233);
  // Both kinds of storage have to fail with the same exception and text, so callers need not know
  // which one was asked for.
  for (bool memoryOnly : {true, false}) {
    try {
      TDIB big(INT_MAX, INT_MAX, 32, memoryOnly);
      FAIL() << "made a surface of " << big.ImageSize() << " bytes";
    } catch (const EOutOfResources& e) {
      EXPECT_STREQ(e.what(), "DIB cannot be made");
    }
  }
  // A failed change of format must leave the surface usable, so the old image cannot be given up
  // before the new one exists.
  EXPECT_THROW(d.SetFormat(INT_MAX, INT_MAX, 32), EOutOfResources);
  EXPECT_EQ(d.Width(), 2);  // the surface keeps its previous image
  EXPECT_EQ(Px(d, 1, 1), 0xFF112233u);
}

TEST(DIBmp, SetFormatKeepsOrResetsClip) {
  TDIB d(4, 4, 32);
  Fill(d, 0xFF0000FF);
  d.SetClipRect(Rect(1, 1, 2, 2));
  // Asking for the format the surface already has changes nothing: pixels and clip both survive.
  // One more column below makes it a new image, and the clip returns to the whole surface.
  d.SetFormat(4, 4, 32);
  EXPECT_EQ(d.ClipRect(), Rect(1, 1, 2, 2));
  EXPECT_EQ(Px(d, 0, 0), 0xFF0000FFu);
  d.SetFormat(5, 4, 32);
  EXPECT_EQ(d.ClipRect(), Rect(0, 0, 5, 4));
  // A clip beyond the pixels is cut to them, so no primitive can write outside.
  d.SetClipRect(Rect(-10, -10, 100, 100));
  EXPECT_EQ(d.ClipRect(), Rect(0, 0, 5, 4));
}

TEST(DIBmp, AssignSharesUntilCanvasWrites) {
  TDIB a(2, 2, 32), b;
  Fill(a, 0xFF102030);
  b.Assign(&a);
  EXPECT_EQ(a.SharedImage(), b.SharedImage());
  EXPECT_EQ(Px(b, 1, 1), 0xFF102030u);
  // A direct write does not unshare.
  *a.Pixel32(0, 0) = 0xFF000001;
  // Both surfaces look at the same pixels, so whoever writes through Pixel32 changes every sharer.
  EXPECT_EQ(Px(b, 0, 0), 0xFF000001u);
  // The canvas does.
  b.Canvas()->Brush()->SetColor(0x0000FF);
  b.Canvas()->FillRect(Rect(0, 0, 2, 2));
  EXPECT_NE(a.SharedImage(), b.SharedImage());
  // Canvas colours keep red in the low byte, so the brush's 0x0000FF is stored as red, 0xFFFF0000.
  // The alpha byte must come out opaque as well.
  EXPECT_EQ(Px(b, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(Px(a, 1, 1), 0xFF102030u);
}

TEST(DIBmp, StorageMovesKeepPixels) {
  TDIB d(3, 2, 24, true);
  EXPECT_TRUE(d.MemoryOnly());
  EXPECT_EQ(d.DC(), nullptr);
  Fill(d, 0x00ABCDEF);
  d.MakeDeviceBacked();
  EXPECT_FALSE(d.MemoryOnly());
  ASSERT_NE(d.DC(), nullptr);
  // GetPixel answers with blue in the high byte and red in the low one, so 0xABCDEF reads as
  // 0xEFCDAB. Taking the last pixel of the second row also shows that rows and padding survived
  // the move.
  EXPECT_EQ(win::GetPixel(d.DC(), 2, 1), 0xEFCDAB);
  d.MakeMemoryOnly();
  EXPECT_TRUE(d.MemoryOnly());
  EXPECT_EQ(Px(d, 2, 1), 0xABCDEFu);
  // Unique device-backed images are kept as they are.
  TDIB e(1, 1, 32);
  TDIBSharedImage* img = e.SharedImage();
  e.MakeUnique(true);
  EXPECT_EQ(e.SharedImage(), img);
}

TEST(DIBmp, SurfaceOverCallerMemory) {
  uint32_t mem[2 * 3] = {};
  auto d = TDIB::CreateOnMemory(mem, 2, 2, 12, 32);  // stride with a spare pixel
  ASSERT_TRUE(d->IsExternal());
  FillRectAlpha(*d, Rect(1, 1, 2, 2), 0xFF445566, 256);
  // The stride of 12 bytes is three pixels, so pixel (1, 1) is element 1 x 3 + 1 = 4; a stride
  // taken from the width would hit element 3.
  EXPECT_EQ(mem[4], 0xFF445566u);
#if defined(_WIN32)
  // The system cannot draw into memory it did not make: there such a surface has no context.
  EXPECT_EQ(d->DC(), nullptr);
#else
  // The canvas draws there too, without moving the pixels.
  d->Canvas()->SetPixel(0, 0, 0x0000FF);
  EXPECT_EQ(mem[0], 0xFFFF0000u);
#endif
  EXPECT_EQ(d->Bits(), reinterpret_cast<uint8_t*>(mem));
  d->MakeMemoryOnly();  // storage over caller memory never moves
  EXPECT_EQ(d->Bits(), reinterpret_cast<uint8_t*>(mem));
}

TEST(DIBmp, OriginMovesClipAndBits) {
  TDIB d(4, 4, 32, true);
  Fill(d, 0);
  d.MoveOrigin(1, 2);
  // The clip is expressed relative to the origin: the same 4 x 4 pixels now run from -1 to 3
  // across and from -2 to 2 down.
  EXPECT_EQ(d.ClipRect(), Rect(-1, -2, 3, 2));
  EXPECT_EQ(d.Bits(), d.ScanLine(0));
  // Cuts the clip to (0, 0, 3, 2), so the oversized fill below can reach only the pixels right of
  // and below the moved origin.
  d.IntersectClipRect(Rect(0, 0, 10, 10));
  FillRectAlpha(d, Rect(0, 0, 10, 10), 0xFFFFFFFF, 256);
  d.MoveOrigin(-1, -2);
  // Moving the origin back shifts the clip by (1, 2) but does not widen it: (0, 0, 3, 2) becomes
  // (1, 2, 4, 4).
  EXPECT_EQ(d.ClipRect(), Rect(1, 2, 4, 4));
  EXPECT_EQ(Px(d, 0, 1), 0u);
  EXPECT_EQ(Px(d, 1, 2), 0xFFFFFFFFu);
  EXPECT_EQ(Px(d, 3, 3), 0xFFFFFFFFu);
  d.ResetClipRect();
  EXPECT_EQ(d.ClipRect(), Rect(0, 0, 4, 4));
}

TEST(DIBmp, CopyToEveryPairOfBitCounts) {
  const int counts[] = {1, 4, 8, 16, 24, 32};
  for (int s : counts)
    for (int t : counts) {
      // The target is one pixel larger each way, so a copy placed at (1, 1) leaves row 0 and
      // column 0 as a guard that must stay black.
      TDIB src(3, 2, s, true), dst(4, 3, t, true);
      TColorTable table{};  // black at 0, white everywhere else
      for (size_t i = 1; i < table.size(); ++i) table[i] = win::RGBQUAD{255, 255, 255, 0};
      if (s <= 8) src.SetColorTable(table);
      if (t <= 8) dst.SetColorTable(table);
      // Bytes of 0xFF mean index 1, 15 or 255 in the palette formats and full channels in the
      // others. With white at every index but 0, one fill serves all six depths.
      std::memset(src.Bits(), 0xFF, static_cast<size_t>(src.ImageSize()));  // white everywhere
      std::memset(dst.Bits(), 0, static_cast<size_t>(dst.ImageSize()));
      src.CopyTo(dst, 1, 1, Rect(0, 0, 3, 2));
      uint32_t row[4];
      for (int y = 0; y < 3; ++y) {
        win::ReadDIBRow(dst.Header(), dst.Bits(), y, 0, 4, row);
        for (int x = 0; x < 4; ++x) {
          bool inside = x >= 1 && y >= 1;
          // Only the colour is compared here; what happens to the alpha byte is the subject of
          // CopyToAlphaRules.
          uint32_t rgb = row[x] & 0xFFFFFF;
          EXPECT_EQ(rgb, inside ? 0xFFFFFFu : 0u) << s << "->" << t << " at " << x << "," << y;
        }
      }
    }
}

TEST(DIBmp, CopyToAlphaRules) {
  TDIB s24(2, 1, 24, true), s32(2, 1, 32, true), t32(2, 1, 32, true), t24(2, 1, 24, true);
  Fill(s24, 0x00112233);
  Fill(s32, 0x80102030);
  Fill(t32, 0);
  s24.CopyTo(t32, 0, 0, s24.BoundsRect());
  EXPECT_EQ(Px(t32, 1, 0), 0xFF112233u);  // 24 -> 32 makes opaque pixels
  s32.CopyTo(t32, 0, 0, s32.BoundsRect());
  EXPECT_EQ(Px(t32, 1, 0), 0x80102030u);
  s32.CopyTo(t24, 0, 0, s32.BoundsRect());
  EXPECT_EQ(Px(t24, 1, 0), 0x102030u);
  // Source rectangles outside the source are cut to it.
  Fill(t32, 0);
  // Cutting the source on the left moves the landing point too: source pixel 0 lands at target 1,
  // source pixel 1 falls off the right side, and target 0 is untouched.
  s32.CopyTo(t32, 0, 0, Rect(-1, 0, 5, 1));
  EXPECT_EQ(Px(t32, 0, 0), 0u);
  EXPECT_EQ(Px(t32, 1, 0), 0x80102030u);
}

TEST(DIBmp, TransfersClipToTargetClip) {
  TDIB src(4, 4, 32, true), dst(4, 4, 32, true);
  // Each pixel holds its own position as y x 16 + x, so a wrong offset shows which source pixel
  // was taken.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) *src.Pixel32(x, y) = 0xFF000000u | (y * 16 + x);
  Fill(dst, 0);
  dst.SetClipRect(Rect(1, 1, 3, 3));
  // Placed at -1, target (x, y) takes source (x + 1, y); the clip then lets through only columns
  // and rows 1 and 2.
  src.CopyTo(dst, -1, 0, src.BoundsRect());
  EXPECT_EQ(Px(dst, 1, 1), 0xFF000012u);  // source (2, 1)
  EXPECT_EQ(Px(dst, 2, 2), 0xFF000023u);
  EXPECT_EQ(Px(dst, 0, 0), 0u);
  EXPECT_EQ(Px(dst, 3, 3), 0u);
}

TEST(DIBmp, DrawAlphaToModes) {
  // The sign of alpha picks the rule and its size is a weight out of 256. Negative values mix all
  // four channels by that weight and ignore the source's own alpha; positive ones scale the source
  // first and then lay it over the target.
  struct Case { uint32_t s, t; int alpha; uint32_t want; } cases[] = {
      {0xFFFFFFFF, 0xFF000000, -128, 0xFF7F7F7F},  // mix: 127 in every channel
      {0xFFFFFFFF, 0x00000000, -128, 0x7F7F7F7F},
      {0xFF336699, 0x80102030, 256, 0xFF336699},   // opaque source replaces
      {0x00000000, 0xC8C8C8C8, 256, 0xC8C8C8C8},   // transparent source leaves 200 at 200
      {0x80404040, 0xFFFFFFFF, 256, 0xFFBFBFBF},   // 64 + ((256 x 127) >> 8)
      {0xFFFFFFFF, 0xFF000000, 128, 0xFF7F7F7F},   // scaled to 127, then over
      {0xFFFFFFFF, 0xFF000000, 0, 0xFF000000},     // nothing
      {0xFF123456, 0xFF000000, -256, 0xFF123456},  // full mix is a copy
  };
  for (const Case& c : cases)
    for (int w : {1, 7, 13}) {  // scalar tail, four- and eight-pixel steps
      TDIB s(w, 1, 32, true), t(w, 1, 32, true);
      Fill(s, c.s);
      Fill(t, c.t);
      s.DrawAlphaTo(t, 0, 0, s.BoundsRect(), c.alpha);
      // Every pixel is checked because its position decides which step writes it: 13 pixels can
      // split into 8 + 4 + 1, and all of these must round alike.
      for (int x = 0; x < w; ++x) EXPECT_EQ(Px(t, x, 0), c.want) << std::hex << c.s << " a=" << std::dec << c.alpha;
    }
}

TEST(DIBmp, BlendToConstantAlpha) {
  for (int bc : {24, 32}) {
    TDIB s(5, 1, bc, true), t(5, 1, bc, true);
    Fill(s, 0xFFFFFFFF);
    Fill(t, 0xFF000000);
    // The target is not refilled between the three blends, so each one starts from the result
    // before it.
    s.BlendTo(t, 0, 0, s.BoundsRect(), 0);
    EXPECT_EQ(Px(t, 0, 0) & 0xFFFFFF, 0u);  // alpha 0 leaves the target
    s.BlendTo(t, 0, 0, s.BoundsRect(), 51);
    // White over black at 51 gives 255 x 51 / 255 = 51, which is 0x33.
    EXPECT_EQ(Px(t, 4, 0) & 0xFFFFFF, 0x333333u);
    s.BlendTo(t, 0, 0, s.BoundsRect(), 1000);  // limited to 255: a plain copy
    EXPECT_EQ(Px(t, 4, 0) & 0xFFFFFF, 0xFFFFFFu);
  }
  // Different bit counts go through the platform blend.
  TDIB s(1, 1, 24, true), t(1, 1, 32, true);
  Fill(s, 0x00FFFFFF);
  Fill(t, 0xFF000000);
  s.BlendTo(t, 0, 0, s.BoundsRect(), 51);
  // The whole word is compared here: the colour is mixed, yet the opaque target must stay opaque
  // although the source has no alpha.
  EXPECT_EQ(Px(t, 0, 0), 0xFF333333u);
}

TEST(DIBmp, ComposeOperators) {
  // a: half-transparent red (premultiplied), b: opaque blue.
  struct Case { TComposeOp op; uint32_t want; } cases[] = {
      {coOver, 0xFF80007F}, {coIn, 0x80800000}, {coOut, 0x00000000},
      {coAtop, 0xFF80007F}, {coXor, 0x7F00007F}, {coPlus, 0xFF8000FF},
  };
  for (const Case& c : cases) {
    TDIB a(1, 1, 32, true), b(1, 1, 32, true), t(1, 1, 32, true);
    *a.Pixel32(0, 0) = 0x80800000;
    *b.Pixel32(0, 0) = 0xFF0000FF;
    *t.Pixel32(0, 0) = 0x12345678;
    // The operands are a and b; t only receives the result, so its earlier 0x12345678 must not
    // show in any case.
    a.ComposeTo(t, 0, 0, a.BoundsRect(), b, 0, 0, c.op, 255, 255);
    EXPECT_EQ(Px(t, 0, 0), c.want) << "operator " << c.op;
  }
}

TEST(DIBmp, CopyWithBorderReplicatesOrZeroes) {
  TDIB s(2, 1, 32, true);
  *s.Pixel32(0, 0) = 0xFF000001;
  *s.Pixel32(1, 0) = 0xFF000002;
  for (bool replicate : {true, false}) {
    TDIB t(4, 3, 32, true);
    // A value that is neither an edge colour nor 0 exposes border pixels that were never written.
    Fill(t, 0x11111111);
    // A border of 1 on each side turns the 2 x 1 source into 4 x 3, so source (0, 0) lands at (1,
    // 1). Corners take the nearest source pixel, or 0 without replication.
    s.CopyWithBorder(t, 0, 0, s.BoundsRect(), Rect(1, 1, 1, 1), replicate);
    uint32_t edge0 = replicate ? 0xFF000001 : 0, edge1 = replicate ? 0xFF000002 : 0;
    EXPECT_EQ(Px(t, 0, 0), edge0);
    EXPECT_EQ(Px(t, 1, 1), 0xFF000001u);
    EXPECT_EQ(Px(t, 2, 1), 0xFF000002u);
    EXPECT_EQ(Px(t, 3, 2), edge1);
  }
}

TEST(DIBmp, DrawIsNeverScaled) {
  TDIB pic(2, 2, 32), screen(4, 4, 32);
  Fill(pic, 0xFF0000FF);
  Fill(screen, 0xFF000000);
  TCanvas* c = screen.Canvas();
  pic.Draw(c, Rect(1, 1, 4, 4));
  EXPECT_EQ(Px(screen, 1, 1), 0xFF0000FFu);
  EXPECT_EQ(Px(screen, 2, 2), 0xFF0000FFu);
  // Inside the asked rectangle but beyond the 2 x 2 picture: the background stays.
  EXPECT_EQ(Px(screen, 3, 3), 0xFF000000u);
  EXPECT_EQ(Px(screen, 0, 0), 0xFF000000u);
}

TEST(DIBmp, CellRects) {
  TDIBmp strip(100, 10, 32, true);
  strip.SetCVCount(3);
  // 100 pixels do not divide by 3, so the spare pixel goes to the first cell: widths 34, 33 and
  // 33, starting at 0, 34 and 67.
  EXPECT_EQ(strip.CellRect(0), Rect(0, 0, 34, 10));
  EXPECT_EQ(strip.CellRect(1).Left, 34);
  EXPECT_EQ(strip.CellRect(2).Left, 67);
  // A negative index counts pixels, not cells: -5 starts at column 5.
  EXPECT_EQ(strip.CellRect(-5).Left, 5);
  // A negative count gives the cell width instead, so 100 / 20 makes five cells and cell 2 starts
  // at 40.
  strip.SetCVCount(-20);
  EXPECT_EQ(strip.CellCount(), 5);
  EXPECT_EQ(strip.CellRect(2), Rect(40, 0, 60, 10));
}

TEST(DIBmp, SetDPIResamplesEachCell) {
  TDIBmp strip(48, 16, 32, true);
  strip.SetCVCount(3);
  // Three cells of distinct solid colours: no cell may bleed into the next.
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 3; ++i) FillRectAlpha(strip, strip.CellRect(i), colours[i], 256);
  // The factor is 144 / 96 = 1.5, taking each 16-pixel cell to 24.
  strip.SetDPI(144);
  EXPECT_EQ(strip.DPI(), 144);
  EXPECT_EQ(strip.Width(), 72);
  EXPECT_EQ(strip.Height(), 24);
  EXPECT_EQ(strip.CellWidth(), 24);
  for (int i = 0; i < 3; ++i) {
    TRect r = strip.CellRect(i);
    for (int y = 0; y < 24; ++y)
      for (int x = r.Left; x < r.Right; ++x) ASSERT_EQ(Px(strip, x, y), colours[i]) << "cell " << i << " at " << x << "," << y;
  }
  strip.SetDPI(144);  // unchanged: nothing happens
  EXPECT_EQ(strip.Width(), 72);
}

TEST(DIBmp, RescaleInterpolations) {
  struct Case { int flags; double factor; } cases[] = {{RF_Nearest, 2}, {0, 0.5}, {0, 2}, {RF_Lanczos, 0.5}};
  for (const Case& c : cases) {
    TDIBmp d(8, 8, 32, true);
    // On a solid colour the filter weights must add up to exactly one, at the edges too, or the
    // grey would drift.
    Fill(d, 0xFF808080);
    d.RescaleBy(c.factor, c.flags);
    int n = static_cast<int>(8 * c.factor);
    ASSERT_EQ(d.Width(), n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) ASSERT_EQ(Px(d, x, y), 0xFF808080u) << "flags " << c.flags;
  }
  // Nearest neighbour doubles pixels exactly.
  TDIBmp d(2, 1, 32, true);
  *d.Pixel32(0, 0) = 0xFF000000;
  *d.Pixel32(1, 0) = 0xFFFFFFFF;
  d.Rescale(2, 1, RF_Nearest);
  EXPECT_EQ(Px(d, 1, 0), 0xFF000000u);
  EXPECT_EQ(Px(d, 2, 0), 0xFFFFFFFFu);
  // Super-sampling averages.
  d.Rescale(0.25, 1, 0);
  ASSERT_EQ(d.Width(), 1);
  // Two black and two white pixels average to 127.5, rounded up to 0x80.
  EXPECT_EQ(Px(d, 0, 0), 0xFF808080u);
}

TEST(DIBmp, ResampleWithReplicatedBorderKeepsEdges) {
  TDIB s(4, 4, 32, true), t(8, 8, 32, true);
  Fill(s, 0xFF204060);
  Fill(t, 0);
  // Samples beyond the source repeat its edge pixels, so even the corners keep the exact colour.
  s.ResampleTo(t, s.BoundsRect(), t.BoundsRect(), 2, 2, 0, 0, RS_Lanczos | RS_ReplicateBorder);
  EXPECT_EQ(Px(t, 0, 0), 0xFF204060u);
  EXPECT_EQ(Px(t, 7, 7), 0xFF204060u);
  // With a zero border the edges fade towards transparent.
  s.ResampleTo(t, s.BoundsRect(), t.BoundsRect(), 2, 2, 0, 0, RS_SuperSampling | RS_ZeroBorder);
  // Transparent samples from outside now enter the corner's average and lower its alpha, while the
  // middle is too far from the edge to be affected.
  EXPECT_LT(Px(t, 0, 0) >> 24, 0xFFu);
  EXPECT_EQ(Px(t, 4, 4), 0xFF204060u);
}

TEST(DIBmp, ScratchPoolReusesAndGrows) {
  // The pool outlives a single test, so it is emptied first to make the reuse and the counts below
  // predictable.
  ClearScratchPool();
  TDIB* a = AcquireScratch(100, 100, false);
  ReleaseScratch(a);
  TDIB* b = AcquireScratch(10, 10, false);
  EXPECT_EQ(a, b);
  // A larger surface is lent as it is, with only the clip narrowed to the request. Borrowers must
  // go by the clip, since Width() still says 100.
  EXPECT_EQ(b->ClipRect(), Rect(0, 0, 10, 10));
  EXPECT_EQ(b->Width(), 100);
  TDIB* c = AcquireScratch(5, 5, false);  // a is lent: a new one
  EXPECT_NE(c, b);
  ReleaseScratch(b);
  ReleaseScratch(c);
  // No free surface is 200 wide, so one is given a new size: exactly the one asked for, which
  // lowers its height from 100 to 50.
  TDIB* d = AcquireScratch(200, 50, false);
  EXPECT_EQ(d, a);
  EXPECT_EQ(d->Width(), 200);
  EXPECT_EQ(d->Height(), 50);
  ReleaseScratch(d);
  // Memory-only surfaces give their memory back and are skipped for device requests.
  TDIB* m = AcquireScratch(4, 4, true);
  EXPECT_EQ(m, a);  // any free surface serves a memory-only request
  ReleaseScratch(m);
  // Without this, a free device-backed surface would serve the next request and no memory-only one
  // would be made.
  ClearScratchPool();
  m = AcquireScratch(4, 4, true);
  ReleaseScratch(m);
  // The released object still belongs to the pool and can be looked at; only its pixels are gone
  // until it is lent again.
  EXPECT_EQ(m->Bits(), nullptr);
  TDIB* n = AcquireScratch(4, 4, false);
  EXPECT_NE(n, m);
  EXPECT_FALSE(n->MemoryOnly());
  TDIB* o = AcquireScratch(3, 3, true);
  EXPECT_EQ(o, m);
  EXPECT_NE(o->Bits(), nullptr);
  // Both surfaces are lent at this point, so the count covers lent ones as well as free ones.
  EXPECT_EQ(ScratchPoolSize(), 2);
  ClearScratchPool();
  EXPECT_EQ(ScratchPoolSize(), 0);
}

TEST(DIBmp, ChannelMasks) {
  TChannelMasks m = TChannelMasks::FromBits(5, 5, 5);
  EXPECT_EQ(m.RedMask, 0x7C00);
  EXPECT_EQ(m.GreenMask, 0x03E0);
  EXPECT_EQ(m.BlueMask, 0x001F);
  uint8_t r, g, b;
  // Five set bits must widen to the full 255, not to 31 x 8 = 248, or white would turn grey on the
  // way through 16 bits.
  m.Unpack(0x7FFF, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(m.Pack(255, 0, 255), 0x7C1Fu);
  TChannelMasks n = TChannelMasks::FromMasks(0xF800, 0x07E0, 0x001F);
  // The width is counted from the mask itself: 0x07E0 has six bits set, one more than the 5-5-5
  // layout gives green.
  EXPECT_EQ(n.GreenBits, 6);
  EXPECT_EQ(n.Pack(0, 255, 0), 0x07E0u);
}

TEST(DIBmp, SharedPalettes) {
  TDIB a(1, 1, 8, true), b(1, 1, 8, true);
  TColorTable t{};
  t[3] = win::RGBQUAD{1, 2, 3, 0};
  a.SetColorTable(t);
  b.SetColorTable(t);
  EXPECT_NE(a.Palette(), nullptr);
  // Surfaces with equal colour tables hold one and the same palette object.
  EXPECT_EQ(a.Palette(), b.Palette());
  int shared = PaletteManager().Count();
  t[4] = win::RGBQUAD{9, 9, 9, 0};
  b.SetColorTable(t);
  EXPECT_NE(a.Palette(), b.Palette());
  // Changing b must not alter the palette a still uses, so a second one appears. The count is
  // compared with the earlier one because other palettes may exist.
  EXPECT_EQ(PaletteManager().Count(), shared + 1);
}

TEST(DIBmp, ConvertBitCount) {
  TDIB d(2, 1, 32, true);
  *d.Pixel32(0, 0) = 0xFFFF0000;
  *d.Pixel32(1, 0) = 0xFFFFFFFF;
  d.SetBitCount(8);
  EXPECT_EQ(d.BitCount(), 8);
  uint32_t row[2];
  // Reading through the header resolves the indices, so the test does not depend on where the
  // conversion put red and white in the table.
  win::ReadDIBRow(d.Header(), d.Bits(), 0, 0, 2, row);
  EXPECT_EQ(row[0], 0xFFFF0000u);
  EXPECT_EQ(row[1], 0xFFFFFFFFu);
  // Each conversion starts from the previous result, so red and white must survive the whole chain
  // from 32 through 8 and 16 to 24 bits.
  d.SetBitCount(16);
  win::ReadDIBRow(d.Header(), d.Bits(), 0, 0, 2, row);
  EXPECT_EQ(row[0], 0xFFFF0000u);
  d.SetBitCount(24);
  EXPECT_EQ(Px(d, 1, 0), 0xFFFFFFu);
}
