// Colour helpers: exact values of the painters' tones and the HLS round trip.
#include "graphics/DIBColors.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(DIBColors, Helpers) {
  // TColor keeps red in the low byte and a pixel keeps blue there, so 0x11 and 0x33 change places.
  EXPECT_EQ(ColorToPixel(0x00332211), 0xFF112233u);
  EXPECT_EQ(ColorToPixel(0x00332211, 0x80), 0x80112233u);
  EXPECT_EQ(Luminance(0xFFFFFF), 255);
  EXPECT_EQ(Luminance(0x0000FF), 76);
  // The channels 16, 32 and 48 less 64 stop at 0 instead of wrapping.
  EXPECT_EQ(AddToColor(0x00102030, -0x40), 0x00000000);
  EXPECT_EQ(AddToColor(0x7F102030, 0x10), 0x7F203040);
  // 0xF0 + 0x20 stops at 0xFF, and no carry reaches the top byte.
  EXPECT_EQ(AddToColor(0x00F01020, 0x20), 0x00FF3040);
  // The scale is in 256ths, so 512 doubles. 0x80 saturates to 0xFF and the top byte stays as it
  // was, whereas ScaleColorAlpha scales that byte too.
  EXPECT_EQ(ScaleColor(0x11804020, 512), 0x11FF8040);
  EXPECT_EQ(static_cast<uint32_t>(ScaleColorAlpha(static_cast<TColor>(0x80804020), 128)), 0x40402010u);
  EXPECT_EQ(MixColors(0x00FFFFFF, 0x00000000, 0), 0x00000000);
  EXPECT_EQ(MixColors(0x00FFFFFF, 0x00000000, 256), 0x00FFFFFF);
  // The weight counts 256ths of the first colour. 255 x 128 / 256 is 127.5, cut to 0x7F, and the
  // top byte comes from the second colour.
  EXPECT_EQ(MixColors(0x00FFFFFF, 0x05000000, 128), 0x057F7F7F);
}

TEST(DIBColors, Shades) {
  TShadeColors s;
  MakeShades(s, 0xFFFFFF, 86);
  EXPECT_NEAR(s.Amount, 85.66, 0.01);
  // 255 less 85.66 is 169.34, which gives 169 or 0xA9. Light has no room above white and stays
  // there.
  EXPECT_EQ(s.Dark, 0xA9A9A9);
  EXPECT_EQ(s.Light, 0xFFFFFF);
  EXPECT_EQ(Shade(s, -1), s.Dark);
  EXPECT_EQ(Shade(s, 0), 0xFFFFFF);
  TColor dark, light;
  MakeShadePair(0x808080, 100, 50, dark, light);
  // 128 - 50 = 78, which is 0x4E, and on the light side 128 + 25 = 153, which is 0x99.
  EXPECT_EQ(dark, 0x4E4E4E);   // x = 0.502, round(50.2) = 50
  EXPECT_EQ(light, 0x999999);  // round(25.1) = 25
}

TEST(DIBColors, HLSRoundTrip) {
  double h, l, s;
  RGBToHLS(0x0000FF, h, l, s);  // pure red
  EXPECT_NEAR(h, 0, 1e-9);
  EXPECT_NEAR(l, 0.5, 1e-9);
  EXPECT_NEAR(s, 1, 1e-9);
  RGBToHLS(0xFF0000, h, l, s);  // pure blue
  // Hue is a fraction of the full circle, not degrees.
  EXPECT_NEAR(h, 2.0 / 3, 1e-9);
  EXPECT_EQ(HLSToRGB(0, 0.5, 0), 0x808080);
  EXPECT_EQ(HLSToRGB(0, 1e30, 0), 0xFFFFFF);  // out-of-range lightness saturates
  // NaN needs its own handling, because converting it to an integer is undefined.
  EXPECT_EQ(HLSToRGB(0, std::nan(""), 0), 0);
  for (TColor c : {0x123456, 0xFEDCBA, 0x00FF80, 0x808000, 0x010203}) {
    RGBToHLS(c, h, l, s);
    EXPECT_EQ(HLSToRGB(h, l, s), c) << std::hex << c;
  }
}
