// A vector renderer that draws nothing, for tests that record what a surface tells its
// renderer (they override what they watch), and a guard that swaps the renderer factory for
// the length of a test.
#pragma once

#include "platform/services/VectorRenderer.h"

struct TNullRenderer : TVectorRenderer {
  void Attach(uint8_t*, int, int, int) override {}
  void SetClipBox(int, int, int, int) override {}
  void ResetTransform() override {}
  void Translate(double, double) override {}
  void SetScaleHint(double) override {}
  void BeginPath() override {}
  void MoveTo(double, double) override {}
  void LineTo(double, double) override {}
  void QuadTo(double, double, double, double) override {}
  void CurveTo(double, double, double, double, double, double) override {}
  void ClosePath() override {}
  void SetFillColor(uint32_t) override {}
  void SetLineColor(uint32_t) override {}
  void SetLineWidth(double) override {}
  void SetStroke(double, double) override {}
  void SetLinearGradient(double, double, double, double, int) override {}
  void SetRadialGradient(double, double, double, double, int) override {}
  auto GradientTable(int) -> int16_t (*)[4] override { return FTable; }
  void DrawPath(int) override {}
  bool PointInPath(double, double) override { return false; }
  int16_t FTable[256][4] = {};
};

struct TRendererFactoryGuard {
  TVectorRendererFactory Old = VectorRendererFactory();
  TRendererFactoryGuard() = default;
  explicit TRendererFactoryGuard(TVectorRendererFactory Factory) { SetVectorRendererFactory(Factory); }
  ~TRendererFactoryGuard() { SetVectorRendererFactory(Old); }
  TRendererFactoryGuard(const TRendererFactoryGuard&) = delete;
  TRendererFactoryGuard& operator=(const TRendererFactoryGuard&) = delete;
};
