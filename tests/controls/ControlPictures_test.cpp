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
// whose cells paint through OnPaintCell: the gallery's sheet of switches.
TEST(ControlPictures, SwitchLayouts) {
  std::unique_ptr<TDIB> dib = PaintGallery("switches", 96);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(golden::Compare("controls_switch_layouts", golden::PictureOf(*dib)), "");
}

}  // namespace

namespace {

// One label per background style, the last embossed (shown disabled): the gallery's sheet
// of labels.
TEST(ControlPictures, LabelStyles) {
  std::unique_ptr<TDIB> dib = PaintGallery("labels", 96);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(golden::Compare("controls_label_styles", golden::PictureOf(*dib)), "");
}

}  // namespace
