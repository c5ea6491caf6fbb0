// The anti-aliasing vector renderer a surface draws its paths with: one per surface,
// attached to the surface's premultiplied 32-bit pixels. AggCreateInstance makes the
// AGG-backed one; surfaces reach it only through VectorRendererFactory(), which is null
// when the renderer is unavailable (then path operations do nothing).
#pragma once

#include <cstdint>

class TVectorRenderer {
 public:
  virtual ~TVectorRenderer() = default;

  // Bits is the first byte of the top row; Stride is in bytes. Called again whenever the
  // surface attaches another image. Does not take ownership.
  virtual void Attach(uint8_t* Bits, int Width, int Height, int Stride) = 0;
  // Device pixels, right and bottom exclusive.
  virtual void SetClipBox(int Left, int Top, int Right, int Bottom) = 0;
  virtual void ResetTransform() = 0;
  virtual void Translate(double X, double Y) = 0;
  virtual void SetScaleHint(double Factor) = 0;

  virtual void BeginPath() = 0;
  virtual void MoveTo(double X, double Y) = 0;
  virtual void LineTo(double X, double Y) = 0;
  virtual void QuadTo(double CX, double CY, double X, double Y) = 0;
  virtual void CurveTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) = 0;
  virtual void ClosePath() = 0;

  // Colours are 0xAARRGGBB, not premultiplied.
  virtual void SetFillColor(uint32_t Colour) = 0;
  virtual void SetLineColor(uint32_t Colour) = 0;
  virtual void SetLineWidth(double Width) = 0;
  virtual void SetStroke(double Width, double Extent) = 0;

  // Which: 0 = the stroke's gradient, 1 = the fill's.
  virtual void SetLinearGradient(double X1, double Y1, double X2, double Y2, int Which) = 0;
  virtual void SetRadialGradient(double CX, double CY, double R, double Ratio, int Which) = 0;
  // 256 entries of B, G, R, A, each channel value x 128; the caller fills it after
  // choosing the gradient. Owned by the renderer.
  virtual int16_t (*GradientTable(int Which))[4] = 0;

  // Mode: 0 fill, 1 stroke, 5 fill and stroke.
  virtual void DrawPath(int Mode) = 0;
  virtual bool PointInPath(double X, double Y) = 0;
};

using TVectorRendererFactory = TVectorRenderer* (*)();

// A new renderer, owned by the caller.
TVectorRenderer* AggCreateInstance();

// What surfaces call to make their renderer; AggCreateInstance unless replaced (tests
// replace it with null to run without a renderer).
TVectorRendererFactory VectorRendererFactory();
void SetVectorRendererFactory(TVectorRendererFactory Factory);
