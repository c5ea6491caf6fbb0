// Colour helpers of the painters: luminance, tones of one base colour, mixing, hue-lightness-
// saturation, and the conversion of platform colours (0x00BBGGRR) into pixels (0xAARRGGBB).
// They treat the low three bytes as channels and keep the top byte.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// A base colour and the tones around it; Shade(F) = AddToColor(Base, round(Amount x F)).
struct TShadeColors {
  TColor Base = 0;
  TColor Dark = 0;
  TColor Light = 0;
  float Amount = 0;
};

constexpr uint32_t ColorToPixel(TColor C, uint32_t A = 255) {
  uint32_t c = static_cast<uint32_t>(C);
  return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu) | (A << 24);
}

int Luminance(TColor C);
// K is a signed 16-bit amount added to R, G and B.
TColor AddToColor(TColor C, int K);
// K in 0..65535, 256 = unchanged.
TColor ScaleColor(TColor C, int K);
TColor ScaleColorAlpha(TColor C, int K);
// T = 0 gives B, 256 gives A.
TColor MixColors(TColor A, TColor B, int T);
void MakeShades(TShadeColors& R, TColor C, float Amount);
TColor Shade(const TShadeColors& R, float F);
void MakeShadePair(TColor C, float DarkAmount, float LightAmount, TColor& Dark, TColor& Light);
void RGBToHLS(TColor C, double& H, double& L, double& S);
TColor HLSToRGB(double H, double L, double S);
