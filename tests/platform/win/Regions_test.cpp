// Regions: combination modes against a pixel-mask oracle, and the queries.
#include "platform/win/Regions.h"

#include <gtest/gtest.h>

#include <random>

using namespace win;

namespace {

// The random tests draw edges from 0 to N inclusive. Right and bottom edges are exclusive, so an
// edge of 24 still touches nothing beyond index 23 of a mask.
constexpr int N = 24;
using Mask = std::array<std::array<bool, N>, N>;

// Marks each pixel of the region's rectangles, taking right and bottom as exclusive. The indices
// are not checked, so the region must lie within 0..N on both axes.
Mask MaskOf(HRGN r) {
  Mask m{};
  for (const TRect& b : GetRegionRects(r))
    for (int y = b.Top; y < b.Bottom; ++y)
      for (int x = b.Left; x < b.Right; ++x) m[y][x] = true;
  return m;
}

}  // namespace

// The fixed seed makes every run use the same 200 rounds, so a failing mode and pixel can be
// reproduced.
TEST(Regions, CombineMatchesPixelOracle) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> c(0, N);
  for (int round = 0; round < 200; ++round) {
    std::vector<TRect> ra, rb;
    for (int i = 0; i < 3; ++i) {
      // The corners are drawn without ordering them, so some rectangles come out inverted or of
      // zero width.
      ra.push_back(Rect(c(rng), c(rng), c(rng), c(rng)));
      rb.push_back(Rect(c(rng), c(rng), c(rng), c(rng)));
    }
    HRGN a = CreateRegionFromRects(ra), b = CreateRegionFromRects(rb), d = CreateRectRgn(0, 0, 0, 0);
    // The oracle starts from the regions as built, not from ra and rb, so only the combining is
    // judged here and not how inverted input was taken.
    Mask ma = MaskOf(a), mb = MaskOf(b);
    for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
      CombineRgn(d, a, b, mode);
      Mask md = MaskOf(d);
      for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
          bool pa = ma[y][x], pb = mb[y][x];
          bool want = mode == RGN_AND ? pa && pb : mode == RGN_OR ? pa || pb : mode == RGN_XOR ? pa != pb
                      : mode == RGN_DIFF ? pa && !pb : pa;
          ASSERT_EQ(md[y][x], want) << "mode " << mode << " at " << x << "," << y;
          // Asks the region itself about the same pixel, which checks the point query apart from
          // the rectangle list that MaskOf reads.
          ASSERT_EQ(PtInRegion(d, x, y), want);
        }
    }
    DeleteRgn(a);
    DeleteRgn(b);
    DeleteRgn(d);
  }
}

TEST(Regions, QueriesAndKinds) {
  HRGN r = CreateRectRgn(2, 3, 10, 8);
  TRect box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box, Rect(2, 3, 10, 8));
  HRGN s = CreateRectRgn(20, 20, 25, 25);
  // r is both the target and the first operand, so its old content has to be read before it is
  // replaced.
  EXPECT_EQ(CombineRgn(r, r, s, RGN_OR), COMPLEXREGION);
  // This rectangle shares pixel (9,7) with the first part and (20,20) with the second. The next
  // one starts past the first part's edges and ends at 19, before the second.
  EXPECT_TRUE(RectInRegion(r, Rect(9, 7, 21, 21)));
  EXPECT_FALSE(RectInRegion(r, Rect(11, 9, 19, 19)));
  EXPECT_TRUE(r->Covers(Rect(3, 4, 10, 8)));
  EXPECT_FALSE(r->Covers(Rect(3, 4, 11, 8)));  // one column outside
  EXPECT_FALSE(r->Covers(Rect(9, 7, 21, 21)));  // touches both parts, covered by neither
  EXPECT_TRUE(r->Covers(TRect{}));
  // The first part moves from (2,3)-(10,8) to (0,0)-(8,5), so (0,0) is now inside and (8,5) is
  // just past its exclusive corner.
  EXPECT_EQ(OffsetRgn(r, -2, -3), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  EXPECT_FALSE(PtInRegion(r, 8, 5));
  EXPECT_EQ(CombineRgn(r, r, r, RGN_DIFF), NULLREGION);
  EXPECT_TRUE(RgnIsEmpty(r));
  // box still holds the earlier bounds, so the next check shows that an empty region overwrites it
  // with zeros.
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  EXPECT_EQ(box, TRect{});
  HRGN e = CreateRectRgn(5, 5, 1, 1);  // inverted: empty
  EXPECT_TRUE(RgnIsEmpty(e));
  EXPECT_TRUE(EqualRgn(e, r));
  DeleteRgn(r);
  DeleteRgn(s);
  DeleteRgn(e);
}

// The bounds of a region's part in a rectangle, found without building the part, equal the
// bounds of the part built.
TEST(Regions, BoundsInMatchesBuiltPart) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> c(0, N);
  for (int round = 0; round < 300; ++round) {
    std::vector<TRect> rs;
    for (int i = 0; i < 4; ++i) rs.push_back(Rect(c(rng), c(rng), c(rng), c(rng)));
    TRegion region;
    for (const TRect& r : rs) region.Union(r);
    // The box may be inverted too, and both ways of finding the bounds have to agree on that as
    // well.
    TRect box = Rect(c(rng), c(rng), c(rng), c(rng));
    TRegion part = region;
    part.Intersect(box);
    EXPECT_EQ(region.BoundsIn(box), part.Bounds()) << round;
  }
  EXPECT_EQ(TRegion().BoundsIn(Rect(0, 0, 5, 5)), TRect{});
}
