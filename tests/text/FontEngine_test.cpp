// The font engine of the helper module as the library reaches it: through TQuickFont and
// the text request, drawing into plain premultiplied pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/services/HelperModule.h"
#include "text/QuickFont.h"

namespace {

// The canvas owns the pixels and a request only points into them, so it must outlive every request
// made from it, and Pixels must not be resized in between. Rows run top down without padding.
struct TCanvas32 {
  int Width, Height;
  std::vector<uint32_t> Pixels;
  TCanvas32(int W, int H) : Width(W), Height(H), Pixels(size_t(W) * H, 0) {}

  TextRequest Request(const char16_t* Text, uint32_t Flags, uint32_t Colour = 0xFFFFFFFF, int Opacity = 256) {
    // Zeroing first leaves Left and Top at 0, so the layout box is the whole canvas. RenderText
    // writes measurements back into these same fields, which is why the tests build a new request
    // for each call.
    TextRequest r{};
    r.Bits = reinterpret_cast<uint8_t*>(Pixels.data());
    r.Stride = Width * 4;
    r.ClipWidth = Width;
    r.ClipHeight = Height;
    r.Right = Width;
    r.Bottom = Height;
    r.Text = Text;
    r.Colour = Colour;
    r.Opacity = Opacity;
    r.Flags = Flags;
    return r;
  }
  int Inked() const {
    return static_cast<int>(std::count_if(Pixels.begin(), Pixels.end(), [](uint32_t p) { return p != 0; }));
  }
  int MaxAlpha() const {
    uint32_t m = 0;
    for (uint32_t p : Pixels) m = std::max(m, p >> 24);
    return static_cast<int>(m);
  }
  // In premultiplied pixels no colour channel can exceed alpha: 0x80808080 passes, 0x80FFFFFF does
  // not, as 0xFF is more than 0x80.
  bool Premultiplied() const {
    for (uint32_t p : Pixels) {
      uint32_t a = p >> 24;
      if ((p & 0xFF) > a || ((p >> 8) & 0xFF) > a || ((p >> 16) & 0xFF) > a) return false;
    }
    return true;
  }
};

const char16_t* const kStatus = u"STATUS";

TEST(FontEngine, DrawsAntiAliasedTextInTheColour) {
  TQuickFont f;
  f.SetName("P_NormalBold");  // stems wide enough to cover whole pixels
  TCanvas32 c(60, 20);
  TextRequest r = c.Request(kStatus, 0, 0xFF2080FF);
  f.RenderText(r);
  EXPECT_GT(c.Inked(), 40);
  EXPECT_EQ(c.MaxAlpha(), 255);
  EXPECT_TRUE(c.Premultiplied());
  int partial = 0, full = 0;
  for (uint32_t p : c.Pixels) {
    // At full coverage and alpha 255 premultiplying changes nothing, so the pixel equals the
    // colour asked for. Its red, green and blue all differ, so a swapped channel order would leave
    // no full pixel.
    if (p == 0xFF2080FF) {
      ++full;
    } else if (p) {
      ++partial;
    }
  }
  EXPECT_GT(full, 5);
  EXPECT_GT(partial, 5);  // anti-aliased edges
}

TEST(FontEngine, OpacityScalesAndZeroDrawsNothing) {
  TQuickFont f;
  f.SetName("P_NormalBold");
  TCanvas32 half(60, 20), none(60, 20), translucent(60, 20);
  TextRequest r = half.Request(kStatus, 0, 0xFFFFFFFF, 128);
  f.RenderText(r);
  EXPECT_EQ(half.MaxAlpha(), 127);  // 255 x 128 / 256, as every weighted write of the library
  r = none.Request(kStatus, 0, 0xFFFFFFFF, 0);
  f.RenderText(r);
  EXPECT_EQ(none.Inked(), 0);
  // Full opacity leaves the colour's alpha of 0x80, that is 128, as the ceiling for a fully
  // covered pixel.
  r = translucent.Request(kStatus, 0, 0x80FFFFFF, 256);  // the colour's own alpha counts too
  f.RenderText(r);
  EXPECT_EQ(translucent.MaxAlpha(), 128);
  EXPECT_TRUE(translucent.Premultiplied());
}

TEST(FontEngine, MeasureOnlyDrawsNothingAndInkBoxHoldsEveryDrawnPixel) {
  TQuickFont f;
  f.SetName("P_Normal");
  TCanvas32 c(60, 20);
  TextRequest m = c.Request(kStatus, textflags::MeasureOnly | textflags::ReturnInk);
  f.RenderText(m);
  EXPECT_EQ(c.Inked(), 0);
  // A second request draws, so that m keeps the measured box for the comparison below.
  TextRequest d = c.Request(kStatus, 0);
  f.RenderText(d);
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x)
      if (c.Pixels[size_t(y) * c.Width + x]) {
        // Right and Bottom of the ink box are exclusive, hence the strict comparisons.
        EXPECT_TRUE(x >= m.Left && x < m.Right && y >= m.Top && y < m.Bottom) << x << "," << y;
      }
  TextRequest layout = c.Request(kStatus, textflags::MeasureOnly | textflags::ReturnLayout);
  f.RenderText(layout);
  EXPECT_EQ(layout.Left, 0);
  EXPECT_EQ(layout.Top, 0);
  EXPECT_NEAR(layout.Bottom, f.LineHeight(), 2);  // ascent + descent of one line
}

TEST(FontEngine, StaysInsideTheClip) {
  TQuickFont f;
  f.SetName("P_Large");
  TCanvas32 c(60, 30);
  TextRequest r = c.Request(kStatus, 0);
  // Only the clip shrinks. Right and Bottom still span 60 x 30 and the stride stays 240 bytes, so
  // nothing but the clip can keep the text out of the rest.
  r.ClipWidth = 20;  // the clip is the left third
  r.ClipHeight = 10;
  f.RenderText(r);
  EXPECT_GT(c.Inked(), 0);
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x)
      if (x >= 20 || y >= 10) {
        EXPECT_EQ(c.Pixels[size_t(y) * c.Width + x], 0u) << x << "," << y;
      }
}

TEST(FontEngine, ShapingValuesChangeTheInk) {
  // Shape runs after SetName because naming a preset sets aspect and weight as well and would
  // overwrite what Shape chose. Each call has its own font, so no setting carries over.
  auto ink = [](auto Shape) {
    TQuickFont f;
    f.SetName("P_Large");
    Shape(f);
    TCanvas32 c(120, 30);
    TextRequest r = c.Request(kStatus, textflags::MeasureOnly | textflags::ReturnInk);
    f.RenderText(r);
    return std::pair{r.Right - r.Left, c.Inked()};
  };
  auto plain = ink([](TQuickFont&) {});
  auto narrow = ink([](TQuickFont& f) { f.SetAspect(0.5f); });
  auto slanted = ink([](TQuickFont& f) { f.SetItalic(0.5f); });
  // P_Large has an aspect of 0.92, so 0.5 should give about 0.54 of the plain width, well below
  // the 0.7 allowed.
  EXPECT_LT(narrow.first, plain.first * 0.7);
  EXPECT_GT(slanted.first, plain.first);
  // A heavier weight thickens stems without having to widen the box much, so this one adds up
  // alpha. The largest sum, 120 x 30 x 255 = 918000, fits an int.
  auto count = [](auto Shape) {
    TQuickFont f;
    f.SetName("P_Large");
    f.SetAspect(1);
    Shape(f);
    TCanvas32 c(120, 30);
    TextRequest r = c.Request(kStatus, 0);
    f.RenderText(r);
    int sum = 0;
    for (uint32_t p : c.Pixels) sum += static_cast<int>(p >> 24);
    return sum;
  };
  EXPECT_GT(count([](TQuickFont& f) { f.SetWeight(1); }), count([](TQuickFont&) {}) * 1.2);
}

TEST(FontEngine, FontsNoPackageProvidesDrawWithTheDefaultFace) {
  for (const char* preset : {"P_CVGlyphs", "P_WebSymbols", "P_Tiny", "P_Monospaced"}) {
    TQuickFont f;
    f.SetName(preset);
    TCanvas32 c(120, 30);
    TextRequest r = c.Request(kStatus, 0);
    f.RenderText(r);
    EXPECT_GT(c.Inked(), 10) << preset;
  }
}

TEST(FontEngine, GlyphsAreCachedPerFont) {
  const THelperModule* m = HelperModule();
  ASSERT_NE(m, nullptr);
  TQuickFont f;
  f.SetName("P_Normal");
  // The height is set after the name, since the preset brings its own height of 11.
  f.SetHeight(23);  // a size no other test uses
  TCanvas32 c(120, 30);
  TextRequest r = c.Request(u"cache", 0);
  // The first draw fills the cache; only the second, between the two readings of the counters, is
  // judged.
  f.RenderText(r);
  int64_t before[4], after[4];
  m->GetStats(before, 4);
  r = c.Request(u"cache", 0);
  f.RenderText(r);
  m->GetStats(after, 4);
  EXPECT_EQ(after[3], before[3]);  // no new misses
  // One hit for each of the five letters of "cache"; the repeated c counts twice.
  EXPECT_EQ(after[2] - before[2], 5);
}

TEST(FontEngine, SameDescriptorSharesOneEngineFont) {
  TQuickFont a, b;
  a.SetName("P_Normal");
  b.SetName("P_Normal");
  a.Acquire();
  b.Acquire();
  EXPECT_EQ(a.EngineFont(), b.EngineFont());
  // The new weight alters the descriptor, and Acquire has to run again before EngineFont shows the
  // font that belongs to it.
  b.SetWeight(2);
  b.Acquire();
  EXPECT_NE(a.EngineFont(), b.EngineFont());
}

TEST(FontEngine, AcceleratorPrefixIsHiddenUnlessNoPrefix) {
  TQuickFont f;
  f.SetName("P_Normal");
  TCanvas32 c(120, 30);
  TextRequest plain = c.Request(u"&Reset", textflags::MeasureOnly | textflags::ReturnLayout);
  f.RenderText(plain);
  TextRequest literal = c.Request(u"&Reset", textflags::MeasureOnly | textflags::ReturnLayout | textflags::NoPrefix);
  f.RenderText(literal);
  TextRequest bare = c.Request(u"Reset", textflags::MeasureOnly | textflags::ReturnLayout);
  f.RenderText(bare);
  // The ampersand takes no width when it is a prefix. With NoPrefix it is laid out as a sixth
  // character, so that line is wider.
  EXPECT_EQ(plain.Right, bare.Right);
  EXPECT_GT(literal.Right, bare.Right);
}

}  // namespace
