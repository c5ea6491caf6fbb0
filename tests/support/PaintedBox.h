// A windowless test control that fills (or frames) its bounds with one pixel value and
// counts its paints, so pictures of composited trees read as letters per pixel.
#pragma once

#include <cstdint>

#include "controls/QuickControls.h"
#include "graphics/DIBPrimitives.h"

// Opaque pixel of a colour given as 0xRRGGBB.
constexpr uint32_t Px(uint32_t rgb) { return 0xFF000000u | rgb; }

class TBox : public TQuickGraphicControl {
 public:
  TBox(TWinControl* AParent, TRect R, uint32_t Pixel) : TQuickGraphicControl(nullptr), Pixel(Pixel) {
    SetBoundsRect(R);
    SetParent(AParent);
  }
  uint32_t Pixel;
  bool FrameOnly = false;
  int Paints = 0;

 protected:
  void Paint() override {
    ++Paints;
    TDIB* d = QuickCanvas()->DIB();
    if (!d) return;
    if (FrameOnly)
      FrameRectAlpha(*d, Bounds(0, 0, Width(), Height()), Pixel, 256, 1);
    else
      FillRectAlpha(*d, Bounds(0, 0, Width(), Height()), Pixel, 256);
  }
};
