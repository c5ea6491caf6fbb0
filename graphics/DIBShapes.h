// Round shapes the controls draw on a surface: anti-aliased discs and rings, rounded
// rectangles (filled, framed, gradient-filled) and soft glows, computed row by row from
// distances; and, through the surface's vector renderer, gradient colour tables, arrow heads
// and text. All take the surface first, work in its origin-relative coordinates, clip to its
// ClipRect and write with its pixel-operation mode. Opacities: Alpha 0..256 (256 opaque);
// F is a factor (1 opaque). Pixels are 0xAARRGGBB, premultiplied.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/DIBmp.h"
#include "platform/services/TextSource.h"

// Pixel centres lie at integer coordinates. Inner 0 gives a full disc. Full discs and thin
// rings (Inner x 1.25 > Outer) fill their interiors with spans; other rings go pixel by
// pixel. Both methods share one coverage model and may be called directly.
void FillDisc(TDIB& Dib, float CX, float CY, float Inner, float Outer, uint32_t P, float F);
void FillDiscSpans(TDIB& Dib, float CX, float CY, float Inner, float Outer, uint32_t P, float F);
void FillDiscPixels(TDIB& Dib, float CX, float CY, float Inner, float Outer, uint32_t P, float F);

// Radius is limited to half the smaller side; a corner that is not rounded is square.
void FillRoundRect(TDIB& Dib, const TRect& R, int Radius, uint32_t P, int Alpha, bool RoundTL = true,
                   bool RoundTR = true, bool RoundBL = true, bool RoundBR = true);
void FrameRoundRect(TDIB& Dib, const TRect& R, int Radius, int Thickness, uint32_t P, int Alpha, bool RoundTL = true,
                    bool RoundTR = true, bool RoundBL = true, bool RoundBR = true);
// A vertical gradient from Top to Bottom whose end colours lie just outside R.
void FillRoundRectGradient(TDIB& Dib, const TRect& R, int Radius, uint32_t Top, uint32_t Bottom, int Alpha,
                           bool RoundTL = true, bool RoundTR = true, bool RoundBL = true, bool RoundBR = true);

// A light spot falling from the centre to Radius (vertically Radius x Aspect); Falloff 0 is
// linear, larger values keep it bright longer. In pxAdd mode a grey P is added directly.
void DrawGlow(TDIB& Dib, float CX, float CY, float Radius, float Aspect, uint32_t P, float F, float Falloff);

// Gradient colour tables: 256 entries of B, G, R, A, each channel x 128.
// Curve 0 is linear; q > 0 bends the ramp towards the end, q < 0 towards the start.
// Flags bit 0: an S-shaped ease ((t - 2)^2 t^2); bit 1: exponential ramp (for q != 0).
using TGradientEntries = int16_t[256][4];
// Entries First .. First + Count - 1 of Table from S to S + Delta (channels x 128); the
// ramp keeps its Count steps, but only entries inside the table's 256 are written.
void FillGradientRamp(int16_t (*Table)[4], int First, int Count, const float S[4], const float Delta[4], float Curve,
                      int Flags);
void BuildGradientTable2(int16_t (*Table)[4], uint32_t A, uint32_t B, float Curve, int Flags);
// Split d (0..256): entries 0..d - 1 from A to B, the rest from B to C.
void BuildGradientTable3(int16_t (*Table)[4], uint32_t A, uint32_t B, uint32_t C, int Split, float CurveAB,
                         float CurveBC, int Flags);
// One colour shaded by an offset (in channel units) that runs from From to To; alpha kept.
void BuildGradientTableShade(int16_t (*Table)[4], uint32_t Colour, float From, float To, float Curve, int Flags);
// The shade ramp (exponential) over entries Start..255, entries before Start as entry Start.
void BuildGradientTableShadeFrom(int16_t (*Table)[4], uint32_t Colour, float From, float To, int Start, float Curve);
// The same into the table of the surface renderer's gradient Which (0 stroke, 1 fill);
// nothing without a renderer.
void GradientTable2(TDIB& Dib, uint32_t A, uint32_t B, float Curve, int Flags, int Which);
void GradientTable3(TDIB& Dib, uint32_t A, uint32_t B, uint32_t C, int Split, float CurveAB, float CurveBC, int Flags,
                    int Which);
void GradientTableShade(TDIB& Dib, uint32_t Colour, float From, float To, float Curve, int Flags, int Which);
void GradientTableShadeFrom(TDIB& Dib, uint32_t Colour, float From, float To, int Start, float Curve, int Which);

// DrawArrowHead flags.
constexpr int AH_Outline = 1;    // stroke the two sides with width Bend instead of filling
constexpr int AH_Exact = 2;      // no whole-pixel alignment of size and base
constexpr int AH_KeepPaint = 4;  // use the renderer's current colour or gradient
// A triangle with slightly curved sides, its tip towards Angle (3 pi / 2 points down).
// Width is the half-width of the base relative to the half size; Bend bends the base
// towards the tip (0 straight, 1 deeply). Colour is a pixel value with alpha.
void DrawArrowHead(TDIB& Dib, float CX, float CY, float Size, float Width, float Bend, float Angle, uint32_t Colour,
                   int Flags);

// Text through the font's engine (TQuickFont is a TTextSource), straight into the surface's 32-bit pixels. Flags are
// the text layout flags (textflags in platform/services/HelperAbi.h); with ReturnLayout or ReturnInk the extent is
// written back into Rect (rounded, in surface coordinates) and the call proceeds even when Opacity <= 0. Colour is a
// pixel value; Opacity 256 = its alpha.
void DrawTextInRect(TDIB& Dib, TTextSource& Font, std::u16string_view Text, TRect& Rect, uint32_t Flags,
                    uint32_t Colour, int Opacity);
void DrawTextInRect(TDIB& Dib, TTextSource& Font, std::string_view Text, TRect& Rect, uint32_t Flags, uint32_t Colour,
                    int Opacity);
// The same in a box with fractional edges (an embossed copy a fraction of a pixel aside);
// no extent is written back.
void DrawTextInBox(TDIB& Dib, TTextSource& Font, std::string_view Text, double Left, double Top, double Right,
                   double Bottom, uint32_t Flags, uint32_t Colour, int Opacity);
// Flags bits 0..1 anchor X (0 left, 1 right, 2 centre), bits 3..5 anchor Y (0 or 8 top,
// 16 bottom, 24 centre).
void DrawTextAt(TDIB& Dib, TTextSource& Font, std::u16string_view Text, double X, double Y, uint32_t Flags,
                uint32_t Colour, int Opacity);
void DrawTextAt(TDIB& Dib, TTextSource& Font, std::string_view Text, double X, double Y, uint32_t Flags,
                uint32_t Colour, int Opacity);
