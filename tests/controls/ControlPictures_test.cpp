// Pictures of the switch, the label and the bevel as the editor uses them, painted straight
// onto a surface: the switch Off and On, at 96 and 192 pixels per inch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/CommonQuickControls.h"
#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "tests/support/ControlHost.h"
#include "tests/support/GoldenImage.h"

namespace {

void EditorSheet(const std::string& Name, int Scale, int32_t Value) {
  TDispMetrics metrics;
  metrics.SetPPI(96 * Scale, 96 * Scale);
  TDIB dib(170 * Scale, 55 * Scale, 32, false);
  FillRectAlpha(dib, dib.BoundsRect(), ColorToPixel(0x3B3731), 256);
  auto s = [Scale](int v) { return v * Scale; };
  TVectorBevel bevel(nullptr);
  bevel.SetBounds(s(5), s(5), s(160), s(45));
  bevel.SetStyle(VB_PlainRounded);
  bevel.SetColor(0x46433C);
  TQuickLabel label(nullptr);
  label.BeginLoading();
  label.SetBounds(s(59), s(5), s(106), s(16));
  label.SetStyle(QL_RoundedSubtle);
  label.SetAlignment(taCenter);
  label.SetColor(0x534D44);
  TQuickFont* f = label.QuickFont();
  f->SetName("Arial");
  f->SetHeight(9.0f * Scale);
  f->SetAspect(1.0f), f->SetWeight(0.5f), f->SetSharpness(1.0f);
  f->SetXSpacing(0.65), f->SetYSpacing(1.0), f->SetMaxXSpacing(8.0);
  f->SetColor(0xB7B0A2);
  label.SetOptions(loVCenter | loNoFlicker | loNoClicks | loNoMoveUp | loHCenter);
  label.SetCaption("STATUS");
  label.Loaded();
  TSwitchSelector sw(nullptr);
  sw.SetBounds(s(11), s(14), s(41), s(28));
  sw.SetNumCols(1), sw.SetNumRows(2);
  sw.SetValue(Value);
  sw.SetCaptions({"Off", "On"});
  sw.SetTransparent(true);
  sw.SetBorderColor(0x161616);
  sw.SetColor(0x3B3731);
  sw.QuickFont()->SetName("P_SmallBold");
  sw.QuickFont()->SetHeight(sw.QuickFont()->Height() * Scale);
  sw.QuickFont()->SetColor(0xC3BFB9);
  for (TQuickGraphicControl* c : std::initializer_list<TQuickGraphicControl*>{&bevel, &label, &sw}) {
    SetDisplayMetrics(c, &metrics);
    PaintInto(*c, dib);
  }
  EXPECT_EQ(golden::Compare(Name, golden::PictureOf(dib)), "");
}

TEST(ControlPictures, EditorControlsOnAt96PPI) { EditorSheet("controls_editor_on_96", 1, 1); }
TEST(ControlPictures, EditorControlsOffAt96PPI) { EditorSheet("controls_editor_off_96", 1, 0); }
TEST(ControlPictures, EditorControlsOnAt192PPI) { EditorSheet("controls_editor_on_192", 2, 1); }

}  // namespace

namespace {

// Horizontal switches Off and On, a vertical one with its captions on the left, and one
// whose cells paint through OnPaintCell.
TEST(ControlPictures, SwitchLayouts) {
  TDIB dib(200, 64, 32, false);
  FillRectAlpha(dib, dib.BoundsRect(), ColorToPixel(0x3B3731), 256);
  auto make = [](int X, int Y, int W, int H) {
    auto s = std::make_unique<TSwitchSelector>(nullptr);
    s->SetBounds(X, Y, W, H);
    s->SetColor(0x3B3731);
    s->SetBorderColor(0x161616);
    s->SetCaptions({"Off", "On"});
    s->QuickFont()->SetName("P_SmallBold");
    s->QuickFont()->SetColor(0xC3BFB9);
    return s;
  };
  auto off = make(4, 4, 60, 20), on = make(4, 36, 60, 20), left = make(80, 4, 41, 28), custom = make(140, 4, 41, 28);
  off->SetNumCols(2);
  on->SetNumCols(2);
  on->SetValue(1);
  left->SetNumRows(2);
  left->SetCaptionAlign(tlaLeft);
  custom->SetNumRows(2);
  custom->SetValue(1);
  custom->OnPaintCell = [&](TObject*, int32_t, float Level, const TRect& Cell) {
    TRect r{Cell.Left + 2, Cell.Top + 2, Cell.Right - 2, Cell.Bottom - 2};
    FillRectAlpha(dib, r, Level > 0 ? 0xFFC3BFB9 : 0xFF161616, 256);
  };
  for (TSwitchSelector* s : {off.get(), on.get(), left.get(), custom.get()}) PaintInto(*s, dib);
  EXPECT_EQ(golden::Compare("controls_switch_layouts", golden::PictureOf(dib)), "");
}

}  // namespace

namespace {

// One label per background style, the last embossed (shown disabled).
TEST(ControlPictures, LabelStyles) {
  TDIB dib(300, 24, 32, false);
  FillRectAlpha(dib, dib.BoundsRect(), ColorToPixel(0x3B3731), 256);
  const TQuickLabelStyle styles[] = {QL_Square, QL_Rounded, QL_RoundedTop, QL_RoundedBottom, QL_RoundedSubtle};
  std::vector<std::unique_ptr<TQuickLabel>> labels;
  for (int i = 0; i < 6; ++i) {
    auto l = std::make_unique<TQuickLabel>(nullptr);
    l->BeginLoading();
    l->SetBounds(4 + 49 * i, 4, 46, 16);
    l->SetStyle(styles[i % 5]);
    l->SetColor(i == 5 ? 0x9A9690 : 0x534D44);
    l->SetOptions(loVCenter | loHCenter | loNoMoveUp | (i == 5 ? loShowDisabled : 0));
    l->SetCaption(i == 5 ? "Off" : "Label");
    l->QuickFont()->SetName("P_SmallBold");
    l->QuickFont()->SetColor(0xE0DCD6);
    l->Loaded();
    PaintInto(*l, dib);
    labels.push_back(std::move(l));
  }
  EXPECT_EQ(golden::Compare("controls_label_styles", golden::PictureOf(dib)), "");
}

}  // namespace
