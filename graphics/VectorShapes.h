// The modern button faces: a shape record (fractional bounds, one corner style per corner,
// colours, a state level, outline options) turned into one closed path of lines and cubic
// curves, an outline stroked around it and brightness gradients derived from the face
// colour, all through the surface's vector renderer. The same path answers hit tests.
#pragma once

#include <cstdint>
#include <utility>

#include "graphics/BtnFrames.h"
#include "graphics/QuickDispMetrics.h"

enum TBtnCornerStyle : uint8_t {
  BC_Square, BC_Rounded_Light, BC_Rounded_Medium, BC_Rounded_Full, BC_Rounded_Full_MoreRoom, BC_Rounded_Full_H,
  BC_Rounded_Full_V, BC_Rounded_Rel_Light, BC_Balloon_Light, BC_Balloon_Medium, BC_Balloon_Full, BC_CRT,
  BC_Pad_Soft, BC_Pad_Light, BC_Pad_Medium, BC_Pad_Full, BC_Pad_Cut, BC_Bulge_H, BC_Bulge_V, BC_Drop_H, BC_Drop_V,
  BC_Bean, BC_Bean_H, BC_Bean_V, BC_Bean_Alt_H, BC_Cushion_Light_H, BC_Cushion_Medium_H, BC_Drop_In_H,
  BC_Arrow_In_H, BC_Arrow_In_V, BC_Arrow_Out_H, BC_Arrow_Out_V, BC_Skew_H, BC_Skew_V, BC_AltSkew_H, BC_AltSkew_V,
  BC_SharpSkew_H, BC_SharpSkew_V
};
constexpr int CornerStyleCount = BC_SharpSkew_V + 1;

// Corner order: top-left, top-right, bottom-right, bottom-left. All four 0xFF: no path.
constexpr uint8_t NoCorner = 0xFF;

#pragma pack(push, 1)
struct TVectorShape {
  TColor Color = 0;       // face
  TColor Color2 = 0;      // outline base (second colour of some styles)
  uint32_t Color3 = 0;    // mix partner of FS_Pad, second half of FS_Pad2Color
  float Level = 0;        // 0 at rest, rising with hover, press or selection
  float Level2 = 0;       // FS_DigiWheel
  float Lift = 0;         // brightness lift of FS_Pad's third colour
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint8_t Corners[4] = {BC_Square, BC_Square, BC_Square, BC_Square};
  uint8_t Style = FS_Sober;  // TBtnFrameStyle
  uint16_t Options = 0;      // outline options
  const TDispMetrics* Metrics = nullptr;  // not owned; null: the default metrics
};
#pragma pack(pop)

struct TShapeCorner {
  float RX = 0, RY = 0;  // horizontal and vertical extent (negative: indented)
  float S = 1;           // shape factor
  uint8_t Kind = 0;      // 0 straight, 1 elliptical quarter, 2..13 two-curve shapes
};

struct TCornerPath {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  TShapeCorner Corner[4];
  bool Empty = false;  // the record asked for no path
};

TCornerPath ShapeCorners(const TVectorShape& Shape);
// Builds the closed path in the surface's renderer (nothing without one).
void AddShapePath(TDIB& Surface, const TCornerPath& Path);
void DrawShapePath(TDIB& Surface, const TVectorShape& Shape);
// (X, Y) in surface coordinates; false without a renderer or a path.
bool ShapeHitTest(TDIB& Surface, const TVectorShape& Shape, float X, float Y);
// Shrinks the bounds by how far each corner reaches in.
void ShapeContentRect(TVectorShape& Shape);
// The span along one side that the corners leave free: vertical from the top-right to the
// bottom-right corner, horizontal from the bottom-left to the bottom-right one.
std::pair<float, float> ShapeTextLimits(const TVectorShape& Shape, bool Vertical);
// Paints the face; the bounds come back as the content rectangle.
void PaintShape(TVectorShape& Shape, TDIB& Surface);
