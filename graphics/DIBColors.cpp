// Colour helpers. Rounding is to nearest with halves to even throughout.
#include "graphics/DIBColors.h"

#include <algorithm>
#include <cmath>

namespace {

inline int R(TColor c) { return c & 255; }
inline int G(TColor c) { return (c >> 8) & 255; }
inline int B(TColor c) { return (c >> 16) & 255; }
inline int Top(TColor c) { return static_cast<int>(static_cast<uint32_t>(c) & 0xFF000000u); }
inline int Clamp(int v) { return std::clamp(v, 0, 255); }
// Each channel must already lie in 0..255; a larger one would spill into its neighbour, a negative
// one into the bits above.
inline TColor Make(int top, int r, int g, int b) { return static_cast<TColor>(static_cast<uint32_t>(top) | r | (g << 8) | (b << 16)); }
// Saturates far outside any channel value; not a number counts as 0.
inline int Round(double v) { return std::isnan(v) ? 0 : static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9))); }
// The weights add up to 65536, so the sum is the luminance in 16.16 fixed point: white gives 255 x
// 65536.
inline int WeightedSum(TColor c) { return R(c) * 19595 + G(c) * 38470 + B(c) * 7471; }

}  // namespace

int Luminance(TColor C) { return WeightedSum(C) >> 16; }

TColor AddToColor(TColor C, int K) {
  // Only the low 16 bits of K count, so 65535 acts as -1.
  int k = static_cast<int16_t>(K);
  return Make(Top(C), Clamp(R(C) + k), Clamp(G(C) + k), Clamp(B(C) + k));
}

TColor ScaleColor(TColor C, int K) {
  // The clamp also keeps x * K within an int. K = 384 scales by 1.5: 100 becomes 150, and 200
  // stops at 255.
  K = std::clamp(K, 0, 65535);
  auto s = [K](int x) { return std::min(255, (x * K) >> 8); };
  return Make(Top(C), s(R(C)), s(G(C)), s(B(C)));
}

TColor ScaleColorAlpha(TColor C, int K) {
  K = std::clamp(K, 0, 65535);
  int a = static_cast<int>(static_cast<uint32_t>(C) >> 24);
  auto s = [K](int x) { return std::min(255, (x * K) >> 8); };
  return Make(s(a) << 24, s(R(C)), s(G(C)), s(B(C)));
}

TColor MixColors(TColor A, TColor B_, int T) {
  // The shift rounds down, also for negative differences: halfway from 255 to 0 gives 127. The top
  // byte comes from B_ even at T = 256.
  auto m = [T](int a, int b) { return Clamp(b + (((a - b) * T) >> 8)); };
  return Make(Top(B_), m(R(A), R(B_)), m(G(A), G(B_)), m(B(A), B(B_)));
}

void MakeShades(TShadeColors& S, TColor C, float Amount) {
  // The divisor is 65536 x 256, so the step is Amount x luminance / 256: white with 64 gives
  // 63.75, black gives 0 and three equal tones.
  float v = Amount * static_cast<float>(WeightedSum(C)) / 16777216.0f;
  S.Base = C;
  S.Dark = AddToColor(C, -Round(v));
  S.Light = AddToColor(C, Round(v));
  // Kept unrounded so that Shade rounds only once; its factors -1 and 1 reproduce Dark and Light.
  S.Amount = v;
}

TColor Shade(const TShadeColors& S, float F) { return AddToColor(S.Base, Round(S.Amount * F)); }

void MakeShadePair(TColor C, float DarkAmount, float LightAmount, TColor& Dark, TColor& Light) {
  float x = static_cast<float>(WeightedSum(C)) / 16777216.0f;
  Dark = AddToColor(C, -Round(x * DarkAmount));
  Light = AddToColor(C, Round(x * LightAmount));
}

void RGBToHLS(TColor C, double& H, double& L, double& S) {
  double r = R(C) / 255.0, g = G(C) / 255.0, b = B(C) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  L = (mx + mn) / 2;
  // Greys have no hue, and the divisions by d below need a nonzero spread.
  if (mx == mn) {
    H = S = 0;
    return;
  }
  double d = mx - mn;
  S = L < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  auto delta = [&](double x) { return ((mx - x) / 6 + d / 2) / d; };
  double rd = delta(r), gd = delta(g), bd = delta(b);
  if (r == mx)
    H = bd - gd;
  else if (g == mx)
    H = 1.0 / 3 + rd - bd;
  else
    H = 2.0 / 3 + gd - rd;
  // Hue is a fraction of a turn. Red 255, green 0, blue 128 first comes out near -0.08 and wraps
  // to about 0.92.
  if (H < 0) H += 1;
  if (H > 1) H -= 1;
}

TColor HLSToRGB(double H, double L, double S) {
  if (S <= 0) {
    int v = Clamp(Round(L * 255));
    return Make(0, v, v, v);
  }
  // m2 is the highest channel and m1 the lowest; the hue places each channel between them.
  double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
  double m1 = 2 * L - m2;
  auto channel = [&](double h) {
    // Wraps the shifted hues into one turn: for H = 0, blue's -1/3 becomes 2/3.
    h -= std::floor(h);
    double v;
    if (h < 1.0 / 6)
      v = m1 + (m2 - m1) * 6 * h;
    else if (h < 0.5)
      v = m2;
    else if (h < 2.0 / 3)
      v = m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    else
      v = m1;
    return Clamp(Round(v * 255));
  };
  return Make(0, channel(H + 1.0 / 3), channel(H), channel(H - 1.0 / 3));
}
