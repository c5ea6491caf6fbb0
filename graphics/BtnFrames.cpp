// Classic face and border painters. The rectangle each step works on shrinks as the face is
// built from the outside in; a rectangle that collapses ends the drawing (or clips away).
#include "graphics/BtnFrames.h"

#include <cmath>

#include "graphics/DIBPrimitives.h"
#include "graphics/QuickDispMetrics.h"

namespace {

void Shrink(TRect& R) { R = TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}; }


// Border and glass pixels take the colour's top byte as their alpha. An ordinary colour
// (top byte 0) is opaque: alpha 0 with colour channels is no premultiplied pixel at all, and
// would add light wherever the surface is blended.
uint32_t SwappedPixel(TColor C) {
  const uint32_t a = static_cast<uint32_t>(C) >> 24;
  if (a == 0) return ColorToPixel(C & 0xFFFFFF, 255);
  auto pre = [a](uint32_t V) { return (V * a + 127) / 255; };
  return (a << 24) | (pre(C & 0xFF) << 16) | (pre((C >> 8) & 0xFF) << 8) | pre((C >> 16) & 0xFF);
}

uint32_t P(TColor C) { return ColorToPixel(C & 0xFFFFFF, 255); }

// The opaque fill of an empty text output and the two-tone bevel on a device context. Their
// pixels' fourth byte is left 0 as the system leaves it; the callers make what they drew
// opaque once at the end (the surface is blended later).
void FillDC(win::HDC DC, const TRect& R, TColor C) {
  if (!R.IsEmpty()) win::FillSolidRect(DC, R, C);
}
void BevelDC(win::HDC DC, const TRect& R, TColor A, TColor B) {
  if (R.IsEmpty()) return;
  FillDC(DC, TRect{R.Left, R.Top, R.Right, R.Top + 1}, A);
  FillDC(DC, TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, A);
  FillDC(DC, TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, B);
  FillDC(DC, TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, B);
}

// Stands for the transparent black of the pixel form of the Gol3D body (opaque black in the
// device-context form).
constexpr TColor kBodyBlack = static_cast<TColor>(0xFFFFFFFF);

// Where the device-context and pixel forms of a face differ: how a rectangle is filled and
// a pixel set. Both take platform colours.
class TFacePen {
 public:
  // The device-context form needs the surface's canvas made and its image unshared first.
  TFacePen(TDIB& Surface, bool Pixels) : FSurface(Surface), FPixels(Pixels), FDC(Pixels ? nullptr : Surface.DC()) {}

  void Fill(const TRect& R, TColor C) {
    if (R.IsEmpty()) return;
    if (FPixels)
      FillRectAlpha(FSurface, R, Pixel(C), 256);
    else
      FillDC(FDC, R, Plain(C));
  }
  void Bevel(const TRect& R, TColor A, TColor B) {
    if (R.IsEmpty()) return;
    if (FPixels)
      BevelRectAlpha(FSurface, R, Pixel(A), Pixel(B), 256);
    else
      BevelDC(FDC, R, Plain(A), Plain(B));
  }
  void Dot(int X, int Y, TColor C) {
    if (FPixels)
      SetPixel(FSurface, X, Y, Pixel(C));
    else
      win::SetPixel(FDC, X, Y, Plain(C));
  }
  // One pixel-wide frame in F, the inside in C.
  void FrameFill(TRect R, TColor F, TColor C) {
    if (R.IsEmpty()) return;
    BevelDC(FDC, R, Plain(F), Plain(F));
    Shrink(R);
    Fill(R, C);
  }
  // Rows from Top at the first to Bottom at the last.
  void GradientLines(const TRect& R, TColor Bottom, TColor Top) {
    const int n = R.Height() - 1;
    if (n <= 0 || R.IsEmpty()) return;
    for (int i = 0; i <= n; ++i) Fill(TRect{R.Left, R.Top + i, R.Right, R.Top + i + 1}, MixColors(Bottom, Top, i * 256 / n));
  }

 private:
  static TColor Plain(TColor C) { return C == kBodyBlack ? 0 : (C & 0xFFFFFF); }
  static uint32_t Pixel(TColor C) { return C == kBodyBlack ? 0 : P(C); }

  TDIB& FSurface;
  bool FPixels;
  win::HDC FDC;
};

void Gol3DBody(TFacePen& Pen, TRect R, const TShadeColors& S, bool Down) {
  int h = static_cast<int>(std::nearbyint((R.Bottom - R.Top - 3) * 0.5));
  if (Down) {
    Pen.Fill(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, S.Dark);
    Pen.Fill(TRect{R.Left, R.Top, R.Right, R.Top + 1}, S.Dark);
    ++R.Left, ++R.Top;
    const TColor edge = Shade(S, -0.72f);
    Pen.Fill(TRect{R.Right - 1, R.Top, R.Right, R.Bottom - 1}, edge);
    Pen.Fill(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, edge);
    --R.Right, --R.Bottom;
    ++h;
  } else {
    Pen.Bevel(R, S.Light, S.Dark);
    Pen.Dot(R.Left, R.Top, Shade(S, 1.65f));
    Shrink(R);
    if (R.Left >= R.Right) return;
    Pen.Bevel(R, kBodyBlack, Shade(S, 0.25f));
    Shrink(R);
    Pen.Dot(R.Right, R.Bottom, Shade(S, 0.55f));
    --R.Left;
    if (R.Left >= R.Right) return;
    --R.Top;
  }
  const int mid = R.Top + h;
  Pen.Fill(TRect{R.Left, R.Top, R.Right, std::min(mid, R.Bottom)}, AddToColor(S.Base, Down ? 4 : 5));
  Pen.Fill(TRect{R.Left, mid, R.Right, std::min(mid + 1, R.Bottom)}, AddToColor(S.Base, -2));
  Pen.Fill(TRect{R.Left, mid + 1, R.Right, R.Bottom}, AddToColor(S.Base, -4));
}

void PaintGol3D(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  TFacePen pen(D, false);
  pen.Bevel(R, clBlack, clBlack);  // the frame
  if (Down) ++R.Left, ++R.Top;
  --R.Right, --R.Bottom;
  Gol3DBody(pen, R, S, Down);
}

void PaintGolFlat2(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  TFacePen pen(D, true);
  Gol3DBody(pen, R, S, Down);
}

// The up state shared by the flat styles.
void GolFlatUp(TFacePen& Pen, TRect R, const TShadeColors& S) {
  Pen.Bevel(R, S.Light, S.Dark);
  Pen.Dot(R.Left, R.Top, Shade(S, 1.75f));
  Shrink(R);
  Pen.Bevel(R, Shade(S, -0.3f), Shade(S, 0.25f));
  Shrink(R);
  Pen.Fill(R, S.Base);
  Pen.Dot(R.Right, R.Bottom, Shade(S, 0.55f));
}

void PaintGolFlat(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  TFacePen pen(D, false);
  if (!Down) return GolFlatUp(pen, R, S);
  pen.Fill(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, clBlack);
  pen.Fill(TRect{R.Left, R.Top, R.Right, R.Top + 1}, clBlack);
  ++R.Left, ++R.Top;
  pen.FrameFill(R, S.Dark, S.Base);
}

void PaintGolFlatOld(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  TFacePen pen(D, false);
  if (!Down) return GolFlatUp(pen, R, S);
  pen.Fill(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, S.Dark);
  pen.Fill(TRect{R.Left, R.Top, R.Right, R.Top + 1}, S.Dark);
  ++R.Left, ++R.Top;
  pen.Fill(R, S.Base);
}

void PaintGolGradient(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  TCanvas* c = D.Canvas();
  TFacePen pen(D, false);
  if (Down) {
    pen.Bevel(R, clBlack, clBlack);  // the frame
    c->Pen()->SetColor(S.Dark & 0xFFFFFF);
    c->MoveTo(R.Left + 1, R.Bottom - 2);
    c->LineTo(R.Left + 1, R.Top + 1);
    c->LineTo(R.Right - 1, R.Top + 1);
    pen.GradientLines(TRect{R.Left + 2, R.Top + 2, R.Right - 1, R.Bottom - 1}, Shade(S, -0.5f), Shade(S, 0.5f));
    return;
  }
  c->Pen()->SetColor(clBlack);
  c->MoveTo(R.Left, R.Bottom - 1);
  c->LineTo(R.Right - 1, R.Bottom - 1);
  c->LineTo(R.Right - 1, R.Top - 1);
  --R.Right, --R.Bottom;
  pen.Bevel(R, S.Light, S.Dark);
  Shrink(R);
  pen.Bevel(R, Shade(S, -0.3f), Shade(S, 0.25f));
  Shrink(R);
  pen.GradientLines(R, Shade(S, -0.1f), Shade(S, 0.55f));
  c->SetPixel(R.Right, R.Bottom, Shade(S, 0.5f) & 0xFFFFFF);
}

void PaintRaised(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  TFacePen pen(D, false);
  pen.Bevel(R, Down ? S.Dark : S.Light, Down ? S.Light : S.Dark);
  Shrink(R);
  pen.Fill(R, S.Base);
}

void PaintEngraved(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  TFacePen pen(D, false);
  pen.Bevel(R, S.Dark, S.Light);
  Shrink(R);
  if (Down) {
    TCanvas* c = D.Canvas();
    c->Pen()->SetColor(clBlack);
    c->MoveTo(R.Left, R.Bottom - 1);
    c->LineTo(R.Left, R.Top);
    c->LineTo(R.Right, R.Top);
    ++R.Left, ++R.Top;
  } else {
    pen.Bevel(R, S.Light, S.Dark);
    Shrink(R);
  }
  pen.Fill(R, S.Base);
}

void PaintPlain(TDIB& D, TRect R, const TShadeColors& S, bool) { FillRectAlpha(D, R, P(S.Base), 256); }

void PaintFlatBorder(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  const int w = MainDispMetrics().LineWidth();
  FrameRectAlpha(D, R, 0xFF000000u, 256, w);
  R = TRect{R.Left + w, R.Top + w, R.Right - w, R.Bottom - w};
  if (!Down) return FramedFillRect(D, R, P(Shade(S, 1.4f)), P(S.Base), 256, w);
  R.Left += w, R.Top += w;
  FillRectAlpha(D, R, P(S.Base), 256);
  FillRectAlpha(D, TRect{R.Left - w, R.Top - w, R.Right, R.Top}, P(S.Dark), 256);
  FillRectAlpha(D, TRect{R.Left - w, R.Top, R.Left, R.Bottom}, P(S.Dark), 256);
}

void PaintGlass(TDIB& D, TRect R, const TShadeColors& S, bool Down) {
  const int H = R.Height();
  if (H <= 0 || R.IsEmpty()) return;
  const TColor g0 = Down ? AddToColor(S.Base, 16) : S.Base;
  // A face one row high is a single edge row drawn flat.
  const double c = H > 1 ? 1.0 / ((H - 1) * 0.8) : 0;
  const int s = Down ? 6 : 0;
  for (int i = 0; i < H; ++i) {
    const double d = 1 - i * c * 0.5;
    const int e = static_cast<int>(std::nearbyint((1 - d * d) * 14));
    const TColor f = AddToColor(g0, -e - 16);
    const int edge = (i == 0 || i == H - 1) ? 1 : 0;
    const int nearEdge = (i == 1 || i == H - 2) ? 1 : 0;
    const uint32_t side = SwappedPixel(AddToColor(f, -s + 12 * edge + 16));
    SetPixel(D, R.Left, R.Top + i, side);
    SetPixel(D, R.Right - 1, R.Top + i, side);
    const TColor face = AddToColor(f, -s + 34 * edge + 10 * nearEdge + 2 * (i < 3 ? 1 : 0) - 18);
    FillRectAlpha(D, TRect{R.Left + 1, R.Top + i, R.Right - 1, R.Top + i + 1}, SwappedPixel(face), 256);
  }
}

void PaintGlass2(TDIB& D, TRect R, const TShadeColors& S, bool) {
  TFacePen pen(D, false);
  TCanvas* c = D.Canvas();
  pen.Bevel(R, Shade(S, 0.7f), clBlack);
  c->SetPixel(R.Left, R.Top, Shade(S, 2) & 0xFFFFFF);
  Shrink(R);
  pen.Bevel(R, clBlack, Shade(S, -0.7f));
  --R.Right, --R.Bottom;
  c->SetPixel(R.Right, R.Bottom, S.Base & 0xFFFFFF);
  ++R.Left, ++R.Top;
  pen.Fill(R, clBlack);
}

struct TFacePainter {
  void (*Paint)(TDIB&, TRect, const TShadeColors&, bool);
  bool DeviceContext;
};
constexpr TFacePainter kFaces[12] = {
    {PaintGol3D, true},      {PaintGol3D, true},       {PaintGolFlat, true},   {PaintGolFlat2, false},
    {PaintGolGradient, true}, {PaintRaised, true},     {PaintEngraved, true},  {PaintPlain, false},
    {PaintFlatBorder, false}, {PaintGlass, false},     {PaintGlass2, true},    {PaintGolFlatOld, true}};

// The border in either form: Bevel(R, a, b), Dot(x, y, c) and Black(R) as the target draws them.
template <class Bevel, class Dot, class Black>
void BorderSteps(TQuickBorderStyle Style, const TRect& R, const TShadeColors& S, Bevel&& bevel, Dot&& dot,
                 Black&& black) {
  switch (Style) {
    case bsRaised:
      bevel(R, S.Light, S.Dark);
      dot(R.Left, R.Top, Shade(S, 1.75f));
      break;
    case bsSingle:
    case bsDouble:
      bevel(R, S.Dark, S.Light);
      dot(R.Right - 1, R.Bottom - 1, Shade(S, 1.75f));
      break;
    case bsFlatSingle:
    case bsFlatDouble:
      bevel(R, S.Light, S.Light);
      break;
    default:
      break;
  }
  if (Style == bsBlack) black(R);
  if (Style == bsDouble || Style == bsFlatDouble) black(TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1});
}

}  // namespace

int QuickBorderWidth(TQuickBorderStyle Style) {
  if (Style <= bsRaised || Style >= BorderStyleCount) return 0;
  return Style >= bsDouble ? 2 : 1;
}

void PaintBtnFrame(TBtnFrameStyle Style, TDIB& Surface, const TRect& Rect, const TShadeColors& Shades,
                   uint8_t State) {
  if (Style < FS_Gol3D || Style > FS_GolFlatOld || Surface.Empty() || Rect.IsEmpty()) return;
  // The steps of a face that collapses reach past its rectangle; clipping keeps them inside.
  const TFacePainter& face = kFaces[Style - FS_Gol3D];
  const TRect saved = Surface.ClipRect();
  if (Surface.IntersectClipRect(Rect, 0)) {
    if (!face.DeviceContext) {
      face.Paint(Surface, Rect, Shades, State == 1);
    } else {
      Surface.Canvas();
      Surface.MakeUnique(false);
      win::HDC dc = Surface.DC();
      const win::TSavedDC saved(dc);
      win::IntersectClipRect(dc, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
      face.Paint(Surface, Rect, Shades, State == 1);
      // Every face of this kind covers its rectangle.
      MakeOpaque(dc, Rect);
    }
  }
  Surface.SetClipRect(saved, 0);
}

void PaintQuickBorder(TQuickBorderStyle Style, TDIB& Surface, const TRect& Rect, const TShadeColors& Shades) {
  BorderSteps(
      Style, Rect, Shades,
      [&](const TRect& R, TColor A, TColor B) { BevelRectAlpha(Surface, R, SwappedPixel(A), SwappedPixel(B), 256); },
      [&](int X, int Y, TColor C) { SetPixel(Surface, X, Y, SwappedPixel(C)); },
      [&](const TRect& R) { FrameRectAlpha(Surface, R, 0xFF000000u, 256, 1); });
}

void PaintQuickBorder(TQuickBorderStyle Style, TCanvas& Canvas, const TRect& Rect, const TShadeColors& Shades) {
  win::HDC dc = Canvas.Handle();
  if (!dc) return;
  BorderSteps(
      Style, Rect, Shades, [&](const TRect& R, TColor A, TColor B) { BevelDC(dc, R, A & 0xFFFFFF, B & 0xFFFFFF); },
      [&](int X, int Y, TColor C) { win::SetPixel(dc, X, Y, C & 0xFFFFFF); },
      [&](const TRect& R) { BevelDC(dc, R, 0, 0); });
  // The steps draw a ring: one pixel wide, two with a double border's black frame just
  // inside the bevel.
  const bool drawn = Style == bsRaised || Style == bsSingle || Style == bsDouble || Style == bsFlatSingle ||
                     Style == bsFlatDouble || Style == bsBlack;
  if (!drawn) return;
  const int w = Style == bsDouble || Style == bsFlatDouble ? 2 : 1;
  const TRect inner{Rect.Left + w, Rect.Top + w, Rect.Right - w, Rect.Bottom - w};
  if (inner.IsEmpty()) return MakeOpaque(dc, Rect);
  MakeOpaque(dc, TRect{Rect.Left, Rect.Top, Rect.Right, inner.Top});
  MakeOpaque(dc, TRect{Rect.Left, inner.Bottom, Rect.Right, Rect.Bottom});
  MakeOpaque(dc, TRect{Rect.Left, inner.Top, inner.Left, inner.Bottom});
  MakeOpaque(dc, TRect{inner.Right, inner.Top, Rect.Right, inner.Bottom});
}
