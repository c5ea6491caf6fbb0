// The label's text flags, auto size and outside rectangle, and the bevel's styles.
#include <gtest/gtest.h>

#include <memory>

#include "controls/CommonQuickControls.h"
#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "tests/support/ControlHost.h"

namespace {

// The font is set before the caption, so the text is already in Arial 12 when the caption arrives.
// The owner is null, which leaves the returned pointer as the label's one owner.
std::unique_ptr<TQuickLabel> MakeLabel(const char* Caption) {
  auto l = std::make_unique<TQuickLabel>(nullptr);
  l->QuickFont()->SetName("Arial");
  l->QuickFont()->SetHeight(12);
  l->SetCaption(Caption);
  return l;
}

// Acquires a font and looks for an engine behind it. Tests that depend on measured text widths
// skip when there is none.
bool EngineThere() {
  TQuickFont f;
  f.SetName("Arial");
  f.Acquire();
  return f.EngineFont() != nullptr;
}

TEST(QuickLabel, TextFlagsFollowAlignmentAndOptions) {
  TQuickLabel l(nullptr);
  EXPECT_EQ(l.TextFlags(), 0u);  // the stored options do not run the setter
  EXPECT_EQ(l.TextOpacity(), 272);
  l.SetOptions(loKeepInside | loVCenter | loWordWrap);
  EXPECT_EQ(l.TextFlags(), 0x8000u | 0x800 | 0x18 | 0x2000000);
  // Centring alone adds 0x2 and drops 0x2000000; the other bits stay.
  l.SetAlignment(taCenter);
  EXPECT_EQ(l.TextFlags(), 0x8002u | 0x800 | 0x18);
  // The flags are rebuilt from the new options, not added to: 0x800 and 0x18 are gone afterwards.
  l.SetOptions(loVCenter | loVCenterUpper | loEndEllipsis | loPathEllipsis | loHCenter);
  EXPECT_EQ(l.Alignment(), taCenter);
  EXPECT_EQ(l.TextFlags(), 0x8002u | 0x20 | 0x40 | 0x100);
  l.SetOptions(loTransparent | loNoClicks);
  EXPECT_TRUE(l.Transparent());
  EXPECT_FALSE(l.Solid());
}

TEST(QuickLabel, RightJustifiedAutoWidthGrowsToTheLeft) {
  if (!EngineThere()) GTEST_SKIP() << "no font engine";
  auto l = MakeLabel("Hi");
  l->SetOptions(loAutoWidth);
  l->SetBounds(100, 10, 20, 16);
  l->SetAlignment(taRightJustify);
  // Taken after the alignment is set, so only the growth from the new caption is tested. With a
  // right edge of 120 and a new width of 80, Left would have to become 40.
  int right = l->Left() + l->Width();
  EXPECT_EQ(l->Height(), 16);
  l->SetCaption("A much longer caption");
  EXPECT_GT(l->Width(), 60);
  EXPECT_EQ(l->Left() + l->Width(), right);
  EXPECT_EQ(l->Top(), 10);
}

using LabelTest = ControlHostTest;

TEST_F(LabelTest, ATransparentLabelReportsTheTextBeyondItsBoundsAndRepaintsIt) {
  if (!EngineThere()) GTEST_SKIP() << "no font engine";
  auto l = MakeLabel("Overflowing text");
  l->SetOptions(loTransparent | loAutoWidth);
  l->SetBounds(10, 10, 20, 16);  // narrower than its text
  l->SetParent(FPanel.get());
  TRect o = l->GetRect_Outside();
  EXPECT_GT(o.Right, 20);
  // Clears the update left by parenting, so what is pending below comes from the caption change.
  // The outside rectangle is in the label's own coordinates; adding its Left of 10 brings it into
  // the panel's.
  PaintPending();
  l->SetCaption("Overflowing text, longer");
  EXPECT_GT(PendingUpdate().Right, 10 + o.Right);
  l->SetParent(nullptr);
  // An opaque label covers at least its bounds.
  l->SetOptions(0);
  l->SetBounds(0, 0, 200, 40);
  EXPECT_EQ(l->GetRect_Outside(), (TRect{0, 0, 200, 40}));
}

TEST_F(LabelTest, LayoutOnlyInvalidates) {
  auto l = MakeLabel("x");
  l->SetParent(FPanel.get());
  TRect before = l->BoundsRect();
  PaintPending();
  l->SetLayout(tlBottom);
  EXPECT_FALSE(PendingUpdate().IsEmpty());
  EXPECT_EQ(l->BoundsRect(), before);
  l->SetParent(nullptr);
}

// Paints a 40 x 20 bevel over a surface of the same size filled with 0 and returns one pixel, so 0
// means the bevel left that pixel alone.
uint32_t PaintBevel(TVectorBevelStyle Style, int X, int Y) {
  TDIB dib(40, 20, 32, false);
  FillRectAlpha(dib, dib.BoundsRect(), 0, 256);
  TVectorBevel b(nullptr);
  b.SetBounds(0, 0, 40, 20);
  b.SetColor(0x336699);
  b.SetStyle(Style);
  PaintInto(b, dib);
  return *dib.Pixel32(X, Y);
}

TEST(VectorBevel, StylesPaintWhatTheyName) {
  const uint32_t colour = ColorToPixel(0x336699);
  EXPECT_EQ(PaintBevel(VB_Single, 0, 0), 0u);
  // Column 0 takes the colour and column 1 stays 0, so the line is one pixel wide; the double
  // style reaches column 1.
  EXPECT_EQ(PaintBevel(VB_OpaqueSingle, 0, 10), colour);
  EXPECT_EQ(PaintBevel(VB_OpaqueSingle, 1, 10), 0u);
  EXPECT_EQ(PaintBevel(VB_OpaqueDouble, 1, 10), colour);
  EXPECT_EQ(PaintBevel(VB_Plain, 20, 10), colour);
  EXPECT_EQ(PaintBevel(VB_PlainRounded, 20, 10), colour);
  EXPECT_NE(PaintBevel(VB_PlainRounded, 0, 0), colour);  // a rounded corner
  // This is the bottom left corner: square when only the top is rounded, cut when the bottom is.
  EXPECT_EQ(PaintBevel(VB_PlainRoundedTop, 0, 19), colour);
  EXPECT_NE(PaintBevel(VB_PlainRoundedBottom, 0, 19), colour);
  // The split line is the brightest row, the glow fades away from it.
  EXPECT_GT(PaintBevel(VB_ShadowSplit_Up, 20, 19) >> 24, PaintBevel(VB_ShadowSplit_Up, 20, 10) >> 24);
  EXPECT_GT(PaintBevel(VB_ShadowSplit_Down, 20, 0) >> 24, PaintBevel(VB_ShadowSplit_Down, 20, 10) >> 24);
  EXPECT_LT(PaintBevel(VB_ShadowSplit_Down, 20, 19) >> 24, 4u);
  EXPECT_NE(PaintBevel(VB_PlainRoundedGradient, 20, 2), PaintBevel(VB_PlainRoundedGradient, 20, 17));
}

TEST(VectorBevel, OnlyThePlainStyleIsOpaqueAndNoneTakesTheMouse) {
  TVectorBevel b(nullptr);
  EXPECT_EQ(b.Style(), VB_OpaqueSingle);
  EXPECT_TRUE(b.Transparent());
  EXPECT_FALSE(b.Solid());
  b.SetStyle(VB_Plain);
  EXPECT_FALSE(b.Transparent());
  // Its middle is filled, but the rounded corners let the background show.
  b.SetStyle(VB_PlainRounded);
  EXPECT_TRUE(b.Transparent());
}

}  // namespace
