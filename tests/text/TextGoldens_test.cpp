// Pictures of text as the engine draws it: the editor's caption, and a pangram in every
// preset at 96 and 192 pixels per inch.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/TextGolden.h"
#include "text/QuickFont.h"

namespace {

// Renders text with TQuickFont into pictures in memory and compares them with goldens. Filled
// makes a one-colour picture, and Draw wraps its pixels in a TextRequest, so the font writes
// straight into them. The caption test draws a single label, while PresetSheet measures all
// presets first, to size the picture, and then draws a line in each.
golden::TPicture Filled(int W, int H, uint32_t P) {
  golden::TPicture p;
  p.Width = W;
  p.Height = H;
  p.Pixels.assign(size_t(W) * H, P);
  return p;
}

void Draw(golden::TPicture& P, TQuickFont& Font, const std::u16string& Text, double L, double T, double R, double B,
          uint32_t Flags, uint32_t Colour, int Opacity) {
  TextRequest r{};
  r.Bits = reinterpret_cast<uint8_t*>(P.Pixels.data());
  // The stride is in bytes and a pixel is a uint32_t, so a picture 106 wide has rows of 424 bytes.
  r.Stride = P.Width * 4;
  r.ClipWidth = P.Width;
  r.ClipHeight = P.Height;
  r.Left = L;
  // The font's offset goes onto the top and the bottom alike, which moves the box without changing
  // its height.
  r.Top = T + Font.YOffset();
  r.Right = R;
  r.Bottom = B + Font.YOffset();
  r.Text = Text.c_str();
  r.Colour = Colour;
  r.Opacity = Opacity;
  r.Flags = Flags;
  Font.RenderText(r);
}

TEST(TextGoldens, EditorCaption) {
  TQuickFont font;
  font.SetName("Arial");
  font.SetHeight(9);
  font.SetWeight(0.5f);
  font.SetXSpacing(0.65);
  font.SetColor(0xB7B0A2);
  const golden::TPicture background = Filled(106, 16, 0xFF444D53);
  // The text goes onto a copy, so that InkBoxes can be given the picture both with and without it.
  golden::TPicture p = background;
  Draw(p, font, u"STATUS", 0, 0, 106, 16, textflags::AlignCentre | textflags::VertCentre | textflags::NoPrefix,
       font.ColorARGB(), 272);
  EXPECT_EQ(golden::CompareText("text_status_label", p, golden::InkBoxes("STATUS", p, background)), "");
}

const char* const kPresets[] = {"P_SmallBold", "P_Small", "P_Tiny", "P_Tiny2", "P_Normal", "P_NormalLight",
                                "P_NormalBold", "P_Large", "P_LargeBold", "P_TitleBar", "P_LargeTitleBar",
                                "P_DigitWheel", "P_Monospaced", "P_CVGlyphs", "P_WebSymbols"};

void PresetSheet(const char* Name, double Scale) {
  const std::u16string pangram = u"The quick brown fox jumps over the lazy dog 0123456789";
  const int width = static_cast<int>(480 * Scale);
  // This pass only adds up line heights. The 4 covers the 2 rows above the first line, where
  // drawing starts, and 2 more at the bottom.
  int height = 4;
  for (const char* preset : kPresets) {
    TQuickFont f;
    f.SetName(preset);
    // The height being scaled is read after SetName, so it is that preset's own; swapping the two
    // calls would scale another height.
    f.SetHeight(f.Height() * static_cast<float>(Scale));
    height += static_cast<int>(std::ceil(f.LineHeight())) + 2;
  }
  golden::TPicture p = Filled(width, height, 0xFFF4F4F4);
  double y = 2;
  for (const char* preset : kPresets) {
    TQuickFont f;
    f.SetName(preset);
    // The font must be set up just as in the measuring pass, or the lines would no longer fit the
    // height computed there.
    f.SetHeight(f.Height() * static_cast<float>(Scale));
    Draw(p, f, pangram, 4 * Scale, y, width, height, 0, 0xFF202020, 256);
    y += std::ceil(f.LineHeight()) + 2;
  }
  EXPECT_EQ(golden::Compare(Name, p), "");
}

TEST(TextGoldens, PresetsAt96PPI) { PresetSheet("text_presets_96", 1); }
// Scale 2 gives a sheet 960 wide with a left margin of 8, against 480 and 4 at scale 1.
TEST(TextGoldens, PresetsAt192PPI) { PresetSheet("text_presets_192", 2); }

}  // namespace
