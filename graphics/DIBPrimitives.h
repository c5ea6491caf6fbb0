// Raster primitives on 24- and 32-bit surfaces: partly opaque rectangles, frames and bevels,
// rectangles with fractional edges, dithered vertical gradients, patterns, fades and the
// premultiply, unpremultiply and box-filter passes. Each honours the surface's pixel-
// operation mode and clips to its ClipRect (except Premultiply, Unpremultiply and BoxBlur,
// which trust the caller's rectangle). Opacities are 0..256, 256 opaque.
#pragma once

#include <cstdint>

#include "graphics/DIBmp.h"

// round(256 x (j / 256)^p), p = 1, 5/6, 2/3, 1/2 for curves 0..3.
const int (&CoverageCurves())[4][257];

void SetPixel(TDIB& Dib, int X, int Y, uint32_t P);
void FillRectAlpha(TDIB& Dib, const TRect& R, uint32_t P, int Alpha);
void FrameRectAlpha(TDIB& Dib, const TRect& R, uint32_t P, int Alpha, int Thickness);
// Light on the top and left, dark on the bottom and right (the top-right and bottom-left
// pixels are dark).
void BevelRectAlpha(TDIB& Dib, const TRect& R, uint32_t Light, uint32_t Dark, int Alpha);
void FramedFillRect(TDIB& Dib, const TRect& R, uint32_t Frame, uint32_t Fill, int Alpha, int Thickness);
// Curve 0..3 lifts partial edge coverage.
void FillRectF(TDIB& Dib, float Left, float Top, float Right, float Bottom, uint32_t P, int Alpha, int Curve);

// FillGradientV flags.
constexpr int GF_Outside = 1;       // the end colours lie just outside the rectangle
constexpr int GF_Square = 2;        // t := t x t
constexpr int GF_KeepDither = 4;    // use the surface's dither origin as it is
void FillGradientV(TDIB& Dib, const TRect& R, uint32_t Top, uint32_t Bottom, int Alpha, int Flags);
// The colour a GF_Outside gradient over R gives row Y.
uint32_t GradientPixelAt(const TRect& R, uint32_t Top, uint32_t Bottom, int Y);

// Patterns phased by the surface's dither origin: 0 checkerboard of P1 and P2; 1 hatching
// (P1, P3, P2, P3) moving right by one pixel per row; 2 a grid of P1 lines on every other
// row and column over P2, P3 where lines cross; 3 dots on a 4 x 4 lattice, P1 and P3 at
// alternate lattice points over P2; 4 hatching as 1 moving left.
void FillPattern(TDIB& Dib, const TRect& R, uint32_t P1, uint32_t P2, uint32_t P3, int Kind);
void FadeRect(TDIB& Dib, const TRect& R, float Factor);
void MakeOpaque(TDIB& Dib, const TRect& R);
void Premultiply(TDIB& Dib, const TRect& R);
void Unpremultiply(TDIB& Dib, const TRect& R);
void BoxBlur(TDIB& Dib, const TRect& R, int MaskWidth, int MaskHeight, int AnchorX, int AnchorY);
