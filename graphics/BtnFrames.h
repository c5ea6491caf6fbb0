// The classic faces of buttons and the bevelled borders of controls. Every tone comes from
// one shade record, so one colour restyles a whole control. Some faces draw through the
// surface's device context (which the paint pipeline keeps at the surface's origin and
// clip), others with the pixel primitives; the modern faces are in graphics/VectorShapes.h.
#pragma once

#include <cstdint>

#include "graphics/DIBColors.h"
#include "graphics/DIBmp.h"

enum TBtnFrameStyle : uint8_t {
  FS_Bitmap, FS_Transparent, FS_Gol3D, FS_Gol3D2, FS_GolFlat, FS_GolFlat2, FS_GolGradient, FS_Raised,
  FS_Engraved, FS_Plain, FS_FlatBorder, FS_Glass, FS_Glass2, FS_GolFlatOld, FS_VectorTransparent, FS_Sober,
  FS_SoberCombo, FS_SoberDarkBottom, FS_SoberFlat, FS_SoberLight, FS_SoberLightFill, FS_SoberGlass,
  FS_SoberPlain, FS_Pad, FS_TitleBar, FS_DigiWheel, FS_SoberSunken, FS_SoberOutline, FS_SoberOutlineColor,
  FS_SoberOutlineTransparent, FS_SoberOutlineSwitch, FS_SoberOutlineFill, FS_SoberPlainFadeIn, FS_Channel,
  FS_PanelTab, FS_DistinctArrow, FS_ColorBtn, FS_Pad2Color
};
constexpr int FrameStyleCount = FS_Pad2Color + 1;

enum TQuickBorderStyle : uint8_t {
  bsNone, bsUnknown, bsRaised, bsRounded, bsBlack, bsSingle, bsFlatSingle, bsOpaqueSingle, bsMiterSingle,
  bsOpaqueMiterSingle, bsColorSingle, bsColorMiterSingle, bsRoomSingle, bsDouble, bsFlatDouble, bsOpaqueDouble,
  bsMiterDouble, bsColorDouble, bsOutlineDouble, bsOpaqueDoubleAlt
};
constexpr int BorderStyleCount = bsOpaqueDoubleAlt + 1;

// The width of the frame a border style takes on every side (0, 1 or 2 pixels).
int QuickBorderWidth(TQuickBorderStyle Style);

// State 1 is pressed; any other value is up. Styles without a classic face draw nothing.
void PaintBtnFrame(TBtnFrameStyle Style, TDIB& Surface, const TRect& Rect, const TShadeColors& Shades,
                   uint8_t State);
// The border through the surface's pixels, or through a platform canvas bound to a context.
void PaintQuickBorder(TQuickBorderStyle Style, TDIB& Surface, const TRect& Rect, const TShadeColors& Shades);
void PaintQuickBorder(TQuickBorderStyle Style, TCanvas& Canvas, const TRect& Rect, const TShadeColors& Shades);
