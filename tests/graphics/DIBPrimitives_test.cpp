// Raster primitives: exact pixels per mode on tiny surfaces, the blend fast paths each on
// their own, and seeded invariants (gradients drawn in pieces, fractional coverage sums).
#include "graphics/DIBPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A surface filled with one pixel value before any pixel operation is set. The fill is itself a
// FillRectAlpha at 256, so these tests rest on that call storing exactly.
struct Surface : TDIB {
  Surface(int w, int h, int bc = 32, uint32_t fill = 0) : TDIB(w, h, bc, true) {
    FillRectAlpha(*this, BoundsRect(), fill, 256);
  }
  // A 24-bit pixel has only three bytes, so it cannot be read through the 32-bit pointer.
  uint32_t At(int x, int y) const { return BitCount() == 24 ? ReadPixel(x, y) : *Pixel32(x, y); }
};

}  // namespace

TEST(FillRectAlpha, ModesAndOpacities) {
  struct Case {
    int bc;
    TPixelOp op;
    // t is the pixel already on the surface, p the one filled over it at opacity a. Only 256
    // stores exactly: at 255, white over black gives (255 x 255) >> 8 = 254.
    uint32_t t, p;
    int a;
    uint32_t want;
  } cases[] = {
      {32, pxCopy, 0x00000000, 0xFFFFFFFF, 128, 0x7F7F7F7F},  // 50% white over black
      {32, pxCopy, 0x10203040, 0xFFFFFFFF, 256, 0xFFFFFFFF},  // exact store
      {32, pxCopy, 0x00000000, 0xFFFFFFFF, 255, 0xFEFEFEFE},  // (p x 255 + t) >> 8
      {32, pxCopy, 0x10203040, 0xFFFFFFFF, 0, 0x10203040},
      {32, pxCopy, 0x10203040, 0xFFFFFFFF, -5, 0x10203040},
      {32, pxAdd, 0xC8C8C8C8, 0x64646464, 256, 0xFFFFFFFF},   // 200 + 100 saturates
      {32, pxAdd, 0x10101010, 0x80808080, 128, 0x50505050},   // + (128 x 128) >> 8
      {32, pxSubtract, 0x50505050, 0x64646464, 256, 0x00000000},
      {32, pxSubtract, 0x50505050, 0x40404040, 128, 0x30303030},
      {24, pxCopy, 0x000000, 0xFFFFFF, 128, 0x7F7F7F},
      {24, pxCopy, 0x102030, 0x00ABCDEF, 256, 0xABCDEF},
      {24, pxAdd, 0xC8C8C8, 0x646464, 256, 0xFFFFFF},
      {24, pxSubtract, 0x505050, 0x404040, 128, 0x303030},
  };
  for (const Case& c : cases)
    for (int w : {1, 5, 13, 21}) {  // tails and full vector steps (16 pixels for 24 bits)
      // The operation is set after construction, because the constructor's fill has to be a plain
      // copy. Checking row 1 of two also proves the step from row to row.
      Surface d(w, 2, c.bc, c.t);
      d.SetPixelOp(c.op);
      FillRectAlpha(d, Rect(0, 0, w, 2), c.p, c.a);
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(d.At(x, 1), c.want) << c.bc << " bits, op " << int(c.op) << ", a " << c.a << ", w " << w;
    }
}

TEST(FillRectAlpha, ChannelModeTouchesOneByte) {
  for (int bc : {24, 32}) {
    Surface d(3, 1, bc, 0x00102030);
    // The second argument picks the byte, counted from the lowest: 1 is bits 8 to 15, so 0x10 and
    // 0x30 must survive.
    d.SetPixelOp(pxChannel, 1);
    FillRectAlpha(d, d.BoundsRect(), 0x0000FF00, 128);
    EXPECT_EQ(d.At(2, 0) & 0xFFFFFF, 0x108F30u);  // (255 x 128 + 0x20 x 128) >> 8 = 0x8F
  }
}

TEST(FillRectAlpha, ClipsToClipRectAndOrigin) {
  Surface d(4, 4);
  d.MoveOrigin(1, 1);
  // The clip rectangle is relative to the moved origin: (0, 0, 2, 1) becomes device columns 1 and
  // 2 of row 1. The origin is moved back before reading, so the loop can use device coordinates.
  d.SetClipRect(Rect(0, 0, 2, 1));
  FillRectAlpha(d, Rect(-5, -5, 5, 5), 0xFFFFFFFF, 256);
  d.MoveOrigin(-1, -1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.At(x, y), (y == 1 && (x == 1 || x == 2)) ? 0xFFFFFFFFu : 0u);
}

TEST(Primitives, BevelFrameAndFramedFill) {
  Surface d(4, 4);
  const uint32_t L = 0xFF0000FF, D = 0xFFFF0000;
  BevelRectAlpha(d, Rect(0, 0, 4, 4), L, D, 256);
  // The dark edge owns both shared corners, top right and bottom left; the light one keeps only
  // the top left.
  const char* want[4] = {"LLLD", "L..D", "L..D", "DDDD"};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      char c = want[y][x];
      EXPECT_EQ(d.At(x, y), c == 'L' ? L : c == 'D' ? D : 0u) << x << "," << y;
    }
  Surface f(5, 5);
  // A frame of 2 on each side of a 5 x 5 rectangle leaves one inner pixel, (2, 2).
  FramedFillRect(f, Rect(0, 0, 5, 5), L, D, 256, 2);
  EXPECT_EQ(f.At(1, 1), L);
  EXPECT_EQ(f.At(2, 2), D);
  EXPECT_EQ(f.At(3, 1), L);
  Surface g(3, 3);
  FrameRectAlpha(g, Rect(0, 0, 3, 3), L, 256, 5);  // thicker than the rectangle: all frame
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(g.At(x, y), L);
}

TEST(Primitives, SetPixelHonoursModeAndClip) {
  Surface d(2, 1, 32, 0x80808080);
  d.SetPixelOp(pxAdd);
  SetPixel(d, 0, 0, 0x90909090);
  SetPixel(d, 5, 0, 0x90909090);  // outside: nothing
  EXPECT_EQ(d.At(0, 0), 0xFFFFFFFFu);
  d.SetPixelOp(pxCopy);
  d.WritePixelWeighted(1, 0, 0xFFFFFFFF, 128);
  EXPECT_EQ(d.At(1, 0), 0xBFBFBFBFu);  // 128 + (127 x 128 >> 8)
}

TEST(FillRectF, EdgesCornersAndInterior) {
  Surface d(4, 4);
  // Pixel x spans x to x + 1, so these edges cover half of columns 0 and 2 and all of column 1,
  // and the same for rows. Half is a weight of 128; the left and top edges come out one lower, at
  // 127.
  FillRectF(d, 0.5f, 0.5f, 2.5f, 2.5f, 0xFFFFFFFF, 256, 0);
  // White over black at weight w gives (255 x w) >> 8.
  auto weight = [](int w) { return static_cast<uint32_t>((255 * w) >> 8); };
  EXPECT_EQ(d.At(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(d.At(0, 1) & 255, weight(127));  // left
  EXPECT_EQ(d.At(1, 0) & 255, weight(127));  // top
  EXPECT_EQ(d.At(2, 1) & 255, weight(128));  // right
  EXPECT_EQ(d.At(1, 2) & 255, weight(128));  // bottom
  // A corner is covered by a quarter, and the product of two edge weights may truncate: (127 x
  // 128) >> 8 = 63, (128 x 128) >> 8 = 64.
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) {
    uint32_t v = d.At(x, y) & 255;
    EXPECT_TRUE(v == weight(63) || v == weight(64)) << x << "," << y << " = " << v;
  }
  EXPECT_EQ(d.At(3, 3), 0u);
}

TEST(FillRectF, HugeEdgesSaturateAndNonFiniteOnesDrawNothing) {
  Surface s(8, 4);
  // 3e12 does not fit an int, and converting such a float is undefined in C++, so the edge has to
  // be limited before it becomes a pixel column.
  FillRectF(s, 2, 1, 3e12f, 3, 0xFFFFFFFF, 256, 0);
  EXPECT_EQ(s.At(7, 2), 0xFFFFFFFFu);
  EXPECT_EQ(s.At(1, 2), 0u);
  Surface n(8, 4);
  for (float v : {std::nanf(""), INFINITY}) FillRectF(n, 1, 1, v, 3, 0xFFFFFFFF, 256, 0);
  EXPECT_EQ(n.At(4, 2), 0u);
}

TEST(FillRectF, CoverageCurvesLiftPartialEdges) {
  // Each curve maps a weight of 0 to 256 to another weight. Curve 0 leaves 128 as it is, and the
  // higher the curve number, the more a partial weight is raised.
  const auto& c = CoverageCurves();
  EXPECT_EQ(c[0][128], 128);
  EXPECT_EQ(c[3][64], 128);  // sqrt(1/4) = 1/2
  EXPECT_EQ(c[2][256], 256);
  for (int k = 1; k < 4; ++k) EXPECT_GT(c[k][100], c[k - 1][100]);
  Surface a(3, 1), b(3, 1);
  FillRectF(a, 0.75f, 0, 3, 1, 0xFFFFFFFF, 256, 0);
  FillRectF(b, 0.75f, 0, 3, 1, 0xFFFFFFFF, 256, 3);
  EXPECT_GT(b.At(0, 0) & 255, a.At(0, 0) & 255);
}

TEST(FillRectF, CoverageSumsMatchArea) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> u(0.0f, 12.0f);
  for (int round = 0; round < 300; ++round) {
    float l = u(rng), r = u(rng), t = u(rng), b = u(rng);
    // The corners are random, so they are put in order first. With coordinates below 12 on a
    // surface of 14, no part is clipped and the sum of the bytes can stand for the area.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    Surface d(14, 14);
    FillRectF(d, l, t, r, b, 0xFFFFFFFF, 256, 0);
    double sum = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 14; ++x) sum += d.At(x, y) & 255;
    // Each edge pixel may be off by a little from its true share of 255.
    double area = (r - l) * (b - t) * 255.0;
    // Perimeter plus four corners estimates the number of edge pixels, each allowed an error of 3.
    // A 10 x 5 rectangle has 34 of them, so 106 is tolerated on a sum of 12750.
    double edges = 2 * ((r - l) + (b - t)) + 4;
    ASSERT_NEAR(sum, area, edges * 3 + 4) << l << "," << t << "," << r << "," << b;
  }
}

TEST(FillGradientV, EndRowsAndOutsideFlag) {
  // One column, so the dither only offsets by the row phase.
  Surface d(1, 3);
  FillGradientV(d, Rect(0, 0, 1, 3), 0xFF000000, 0xFFFFFFFF, 256, 0);
  EXPECT_EQ(d.At(0, 0) & 255, 0u);
  EXPECT_NEAR(static_cast<int>((d.At(0, 1) >> 8) & 255), 128, 1);
  EXPECT_EQ(d.At(0, 2) & 0xFFFFFF, 0xFFFFFFu);
  Surface o(1, 3);
  // With GF_Outside the end colours lie one step beyond the first and last row, so three rows
  // stand at 1/4, 1/2 and 3/4: about 64, 128 and 192. Without it the rows hit 0 and 255 exactly.
  FillGradientV(o, Rect(0, 0, 1, 3), 0xFF000000, 0xFFFFFFFF, 256, GF_Outside);
  for (int y = 0; y < 3; ++y) EXPECT_NEAR(static_cast<int>((o.At(0, y) >> 16) & 255), 64 * (y + 1), 1);
  EXPECT_EQ(o.DitherX(), 0);  // reset after drawing
  EXPECT_EQ(GradientPixelAt(Rect(0, 0, 1, 3), 0xFF000000, 0xFFFFFFFF, 1), 0xFF808080u);
}

TEST(FillGradientV, DitherAveragesToTheColour) {
  // A flat colour between two levels dithers into both, averaging to it over 4 x 4.
  Surface d(4, 4);
  FillGradientV(d, Rect(0, 0, 4, 4), 0xFF404040, 0xFF404040, 256, 0);
  Surface h(4, 4);
  // Four rows with the ends outside give levels 64.2, 64.4, 64.6 and 64.8, which average 64.5.
  // Equal end colours, as in d, must show no dither at all.
  FillGradientV(h, Rect(0, 0, 4, 4), 0xFF404040, 0xFF414141, 256, GF_Outside);
  int sum = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(d.At(x, y), 0xFF404040u);
      sum += h.At(x, y) & 255;
    }
  EXPECT_NEAR(sum / 16.0, 64.5, 0.26);
}

TEST(FillGradientV, PiecesEqualWhole) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    uint32_t p0 = rng() | 0xFF000000, p1 = rng();
    int a = 1 + static_cast<int>(rng() % 256), flags = static_cast<int>(rng() % 4);
    TRect r = Rect(1, 2, 11, 2 + 2 + static_cast<int>(rng() % 14));
    Surface whole(12, 20, 32, 0x40404040), parts(12, 20, 32, 0x40404040);
    FillGradientV(whole, r, p0, p1, a, flags);
    // The pieces match the whole only if the dither has the same phase in all of them. The phase
    // is set once at the rectangle's corner, and GF_KeepDither carries it through the three calls.
    parts.SetDitherOrigin(r.Left, r.Top);
    int split = r.Top + static_cast<int>(rng() % r.Height());
    int splitX = r.Left + static_cast<int>(rng() % r.Width());
    // The clips cover the surface without overlapping; at partial opacity an overlap would be
    // blended twice. The row colours must follow r and not the clip.
    for (TRect clip : {Rect(0, 0, 12, split), Rect(0, split, splitX, 20), Rect(splitX, split, 12, 20)}) {
      parts.SetClipRect(clip);
      FillGradientV(parts, r, p0, p1, a, flags | GF_KeepDither);
    }
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 12; ++x) ASSERT_EQ(parts.At(x, y), whole.At(x, y)) << round << " at " << x << "," << y;
  }
}

TEST(FillPattern, CheckerAndHatchFollowTheDitherOrigin) {
  const uint32_t A = 0xFF0000FF, B = 0xFF00FF00, C = 0xFFFF0000;
  Surface d(4, 2);
  FillPattern(d, d.BoundsRect(), A, B, C, 0);
  EXPECT_EQ(d.At(0, 0), A);
  EXPECT_EQ(d.At(1, 0), B);
  EXPECT_EQ(d.At(0, 1), B);
  Surface h(4, 2);
  FillPattern(h, h.BoundsRect(), A, B, C, 1);
  const uint32_t seq[4] = {A, C, B, C};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(h.At(x, 0), seq[x]);
    // Pixel x + 1 of row 1 repeats pixel x of row 0, with the last one wrapping to column 0, so
    // row 1 reads C, A, C, B.
    EXPECT_EQ(h.At((x + 1) % 4 == 0 ? 0 : x + 1, 1), seq[x] ) << x;  // moved right by one per row
  }
  // Every kind is phased by the dither origin: shifting both shifts the picture.
  for (int kind = 0; kind <= 4; ++kind) {
    Surface p(8, 8), q(8, 8);
    FillPattern(p, p.BoundsRect(), A, B, C, kind);
    // An origin of (1, 1) moves the pattern by one pixel each way; the loops stop at 7 so that x +
    // 1 and y + 1 stay on the surface.
    q.SetDitherOrigin(1, 1);
    FillPattern(q, q.BoundsRect(), A, B, C, kind);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(q.At(x + 1, y + 1), p.At(x, y)) << "kind " << kind;
  }
  Surface add(4, 1, 32, 0x01010101);
  add.SetPixelOp(pxAdd);
  FillPattern(add, add.BoundsRect(), 0x01010101, 0x02020202, 0, 0);
  EXPECT_EQ(add.At(0, 0), 0x02020202u);
  EXPECT_EQ(add.At(1, 0), 0x03030303u);
}

TEST(Primitives, FadeOpaquePremultiply) {
  Surface d(5, 1, 32, 0x80FF4000);
  FadeRect(d, d.BoundsRect(), 0.5f);
  EXPECT_EQ(d.At(4, 0), 0x407F2000u);
  FadeRect(d, d.BoundsRect(), 3.0f);  // brightening saturates
  EXPECT_EQ(d.At(0, 0), 0xC0FF6000u);
  Surface e(2, 1, 24, 0xFF8040);
  FadeRect(e, e.BoundsRect(), 0.5f);
  // At 24 bits the fade rounds to nearest: 255 / 2 = 127.5 becomes 0x80, where the 32-bit surface
  // above truncates to 0x7F.
  EXPECT_EQ(e.At(1, 0), 0x804020u);
  for (int bits : {32, 24}) {
    Surface h(5, 1, bits, 0x01402000);
    FadeRect(h, h.BoundsRect(), 3e12f);  // every non-zero byte saturates
    EXPECT_EQ(h.At(4, 0) & 0xFFFFFF, 0xFFFF00u) << bits;
    FadeRect(h, h.BoundsRect(), std::nanf(""));
    EXPECT_EQ(h.At(4, 0) & 0xFFFFFF, 0xFFFF00u) << bits;
  }
  MakeOpaque(d, d.BoundsRect());
  EXPECT_EQ(d.At(3, 0) >> 24, 255u);
  Surface p(13, 1, 32, 0x80FF8000);
  Premultiply(p, p.BoundsRect());
  EXPECT_EQ(p.At(12, 0), 0x80804000u);  // 255 x 128 / 255, 128 x 128 / 255 = 64.25
  EXPECT_EQ(p.At(0, 0), 0x80804000u);
  Surface u(5, 1, 32, 0x80404040);
  Unpremultiply(u, u.BoundsRect());
  // 64 x 255 / 128 = 127.5 is cut to 0x7F. With alpha 0 there is nothing to divide by, so the last
  // case expects the pixel unchanged.
  EXPECT_EQ(u.At(2, 0), 0x807F7F7Fu);
  Surface keep(1, 1, 32, 0x00102030);
  Unpremultiply(keep, keep.BoundsRect());
  EXPECT_EQ(keep.At(0, 0), 0x00102030u);
}

TEST(Primitives, BoxBlurAverages) {
  Surface d(5, 1, 32, 0);
  *d.Pixel32(2, 0) = 0xFF909090;
  BoxBlur(d, Rect(0, 0, 5, 1), 3, 1, 1, 0);
  EXPECT_EQ(d.At(0, 0), 0u);  // outside the filtered region
  // The window of three holds the one inked pixel at x 1, 2 and 3: 0x90 / 3 = 0x30 and 0xFF / 3 =
  // 0x55. Columns 0 and 4 lack a neighbour inside the rectangle and are not written.
  EXPECT_EQ(d.At(1, 0), 0x55303030u);
  EXPECT_EQ(d.At(2, 0), 0x55303030u);
  EXPECT_EQ(d.At(3, 0), 0x55303030u);
  EXPECT_EQ(d.At(4, 0), 0u);
  Surface e(3, 3, 32, 0x11111111);
  BoxBlur(e, Rect(0, 0, 3, 3), 3, 3, 1, 1);
  EXPECT_EQ(e.At(1, 1), 0x11111111u);
  BoxBlur(e, Rect(1, 1, 3, 3), 3, 3, 1, 1);  // would read outside: nothing
  EXPECT_EQ(e.At(2, 2), 0x11111111u);
}
