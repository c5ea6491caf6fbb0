// Vector faces. A corner is described once, for the top-left, in a frame whose x runs along
// the top side and y down the left side; the other corners are the same shape turned
// clockwise by 90, 180 and 270 degrees, so their horizontal and vertical extents trade
// places in that frame for the top-right and bottom-left corners.
#include "graphics/VectorShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"

namespace {

// A control point lies this fraction of the corner's extent away from the corner, multiplied by
// the shape's S. S = 1 gives the usual quarter-ellipse approximation, and S = 0 puts both control
// points on the corner itself, which makes a squarer curve.
constexpr double kKappa = 0.44771525016920655;  // 1 - (sqrt 2 - 1) x 4/3
constexpr double kNear = 1.0 / 65536;
// Styles that need an exact width subtract it beforehand. FS_SoberOutline with option 0x2 stores
// 1.6 scaled minus 0.707, so at level 0 and scale 1 the renderer receives 1.6.
constexpr double kStrokeExtent = 0.70710678118;  // what every stroke width is widened by

// Rows serve corner kinds 2 to 13, so the index is Kind - 2. Entries 0 and 1 pull the inner
// control points back from the corner's ends, 2 and 3 push them out past the two sides, and 4 and
// 5 place the outer control points. All are multiples of the length h in AddCorner.
constexpr float kCornerTable[12][6] = {
    {1, 0.5f, 0, 0, 1, 0.5f}, {0.5f, 1, 0, 0, 0.5f, 1}, {0, 1, 0, -1, 0, 1}, {1, 0, -1, 0, 1, 0},
    {0, 0, 1, -1, 0, 0},      {0, 0, -1, 1, 0, 0},      {1, 0.5f, 0, 0, 1, 0.5f}, {0.5f, 1, 0, 0, 0.5f, 1},
    {1, 0, 0, 0, 1, 0},       {0, 1, 0, 0, 0, 1},       {1, 1, 0, 0, 1, 1},       {1, 1, 0, 0, 0, 0}};

// A shape without metrics is measured at the default 96 PPI. Otherwise the record's pointer is
// used directly, so its target must outlive the call.
const TDispMetrics& MetricsOf(const TVectorShape& S) { return S.Metrics ? *S.Metrics : DefaultDispMetrics(); }

// All four corners must be NoCorner. A shape with only some of them still gets a path, on which
// those corners come out square.
bool NoPath(const TVectorShape& S) {
  return S.Corners[0] == NoCorner && S.Corners[1] == NoCorner && S.Corners[2] == NoCorner && S.Corners[3] == NoCorner;
}

// The bound of 1e6 applies as well as finiteness, so later sums, roundings to int and renderer
// coordinates stay in range. Neither the order of the sides nor the level is checked here.
bool Finite(const TVectorShape& S) {
  return std::isfinite(S.Left) && std::isfinite(S.Top) && std::isfinite(S.Right) && std::isfinite(S.Bottom) &&
         std::abs(S.Left) < 1e6f && std::abs(S.Top) < 1e6f && std::abs(S.Right) < 1e6f && std::abs(S.Bottom) < 1e6f;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
// clamp keeps the cast to int defined, and NaN or infinity becomes 0.
int Round(double V) { return std::isfinite(V) ? static_cast<int>(std::nearbyint(std::clamp(V, -1e9, 1e9))) : 0; }

// RX and RY are returned as horizontal and vertical extents whichever corner is asked for;
// AddCorner trades them for the turned corners. For a 60 by 30 shape a = 30, d = 15, m = 15, g =
// 10 and o = 15. Styles without a case get a square corner with no extent.
TShapeCorner CornerOf(uint8_t Style, const TVectorShape& S, const TDispMetrics& M) {
  const float w = S.Right - S.Left, h = S.Bottom - S.Top;
  const float a = w / 2, d = h / 2, m = std::min(a, d);
  const float g = std::min(a, 2 * d / 3), o = std::min(d, 2 * a / 3);
  const float h4 = std::min(a, 0.4f * d), h5 = std::min(a, 0.5f * d);
  const float pad = m - M.Scaled(1);
  auto c = [](float rx, float ry, uint8_t kind, float s) { return TShapeCorner{rx, ry, s, kind}; };
  switch (Style) {
    case BC_Rounded_Light: return c(M.Scale() / 3, M.Scale() / 3, 1, 1);
    case BC_Rounded_Medium: return c(M.Scale() * 3.5f, M.Scale() * 3.5f, 1, 1);
    // Both styles share one outline. They differ only in InwardDepth, where the second gives up a
    // tenth of m instead of a quarter.
    case BC_Rounded_Full:
    case BC_Rounded_Full_MoreRoom: return c(m, m, 1, 1);
    case BC_Rounded_Full_H: return c(d, d, 1, 1);
    case BC_Rounded_Full_V: return c(a, a, 1, 1);
    case BC_Rounded_Rel_Light: return c(m * 0.0625f, m * 0.0625f, 1, 1);
    case BC_Balloon_Light: return c(m / 3, m / 3, 1, 0);
    case BC_Balloon_Medium: return c(2 * m / 3, 2 * m / 3, 1, 0);
    case BC_Balloon_Full: return c(a, d, 1, 0.5f);
    case BC_CRT: return c(a, d, 1, 0);
    case BC_Pad_Soft: return c(pad, pad, 12, 0.92f);
    case BC_Pad_Light: return c(pad, pad, 13, 0.92f);
    case BC_Pad_Medium: return c(pad, pad, 13, 0.84f);
    case BC_Pad_Full: return c(pad, pad, 13, 0.76f);
    case BC_Pad_Cut: return c(0.4f * m, 0.4f * m, 12, 1.0f / 3);
    case BC_Bulge_H: return c(M.Scaled(4), m, 1, 2.0f / 3);
    case BC_Bulge_V: return c(m, M.Scaled(4), 1, 2.0f / 3);
    case BC_Drop_H: return c(g, d, 1, 1);
    case BC_Drop_V: return c(a, o, 1, 1);
    case BC_Bean: return c(a, d, 1, 0.15f);
    case BC_Bean_H: return c(g, d, 1, 0.15f);
    case BC_Bean_V: return c(a, o, 1, 0.15f);
    case BC_Bean_Alt_H: return c(std::min(m, M.ScaledF(11)), std::min(d, M.ScaledF(11)), 1, 0.15f);
    case BC_Cushion_Light_H: return c(h4, d, 1, 0);
    case BC_Cushion_Medium_H: return c(h5, d, 1, 0.1f);
    // A negative extent marks a side that bends inwards. ShapeCorners relies on the sign to move
    // that side into the rectangle.
    case BC_Drop_In_H: return c(-g, d, 1, 1);
    // The depth is rounded to whole pixels before 0.15 is added, so the notch sits alike at
    // neighbouring sizes. With d = 15 the product is -5.56, which rounds to -6 and gives -5.85.
    // InwardDepth rounds the same product to 6 for the content.
    case BC_Arrow_In_H: return c(static_cast<float>(Round(-0.37091717720031736 * d) + 0.15), d, 4, 0.45f);
    case BC_Arrow_In_V: return c(a, static_cast<float>(Round(-0.37091717720031736 * a) + 0.15), 5, 0.45f);
    case BC_Arrow_Out_H: return c(static_cast<float>(Round(0.824260393778483 * d)), d, 2, 0.225f);
    case BC_Arrow_Out_V: return c(a, static_cast<float>(Round(0.824260393778483 * a)), 3, 0.225f);
    // This extent covers the full height, so the straight piece of that side shrinks to nothing
    // when the neighbouring corner has no vertical extent, and the pen drops it.
    case BC_Skew_H: return c(0.6590990320875273f * h, h, 8, 0.3f);
    case BC_Skew_V: return c(w, 0.6590990320875273f * w, 9, 0.3f);
    case BC_AltSkew_H: return c(0.7121320427833697f * h, h, 10, 0.3f);
    case BC_AltSkew_V: return c(w, 0.7121320427833697f * w, 11, 0.3f);
    case BC_SharpSkew_H: return c(h / 2, h, 0, 1);
    case BC_SharpSkew_V: return c(w, w / 2, 0, 1);
    default: return c(0, 0, 0, 1);
  }
}

// Adds path points, skipping those that would not move the pen.
class TPathPen {
 public:
  // The pen starts with no position of its own, so Move must come before Line or Curve; otherwise
  // their first comparison is made against (0, 0).
  explicit TPathPen(TVectorRenderer& R) : FR(R) {}
  void Move(double X, double Y) {
    FR.MoveTo(X, Y);
    FX = X, FY = Y;
  }
  // The comparison is with the last point really sent, not the last one asked for. A run of tiny
  // steps therefore adds up until it is long enough to be drawn.
  void Line(double X, double Y) {
    if (Same(X, Y)) return;
    FR.LineTo(X, Y);
    FX = X, FY = Y;
  }
  // Equal end points alone are not enough to skip a curve, because its control points may still
  // make it leave and return.
  void Curve(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) {
    if (Same(X, Y) && Same(C1X, C1Y) && Same(C2X, C2Y)) return;
    FR.CurveTo(C1X, C1Y, C2X, C2Y, X, Y);
    FX = X, FY = Y;
  }

 private:
  bool Same(double X, double Y) const { return std::abs(X - FX) < kNear && std::abs(Y - FY) < kNear; }
  TVectorRenderer& FR;
  double FX = 0, FY = 0;
};

// One corner from its start to its end. (CX, CY) is the rectangle's corner; (EX, EY) the
// direction of the frame's x, (FX, FY) of its y.
void AddCorner(TPathPen& Pen, const TShapeCorner& C, int Index, double CX, double CY, double EndY) {
  // Corner 1 has x pointing down and y pointing left. With its corner at (100, 0), RX = 10 and RY
  // = 20, the swap gives rx = 20 and ry = 10, so the curve runs from (90, 0) to (100, 20).
  static constexpr int kX[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  static constexpr int kY[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  const bool turned = Index == 1 || Index == 3;
  const double rx = turned ? C.RY : C.RX, ry = turned ? C.RX : C.RY;
  auto at = [&](double x, double y) {
    return std::pair{CX + x * kX[Index][0] + y * kY[Index][0], CY + x * kX[Index][1] + y * kY[Index][1]};
  };
  auto [ex, ey] = at(rx, 0);
  // The last corner ends where the caller says, so that the contour can meet its starting point
  // exactly, free of rounding differences.
  if (Index == 3) ey = EndY;
  // For a square corner without extent this is the point the pen is already at, so nothing is
  // added. With an extent it cuts the corner straight.
  if (C.Kind == 0) return Pen.Line(ex, ey);
  if (C.Kind == 1) {
    auto [c1x, c1y] = at(0, ry * C.S * kKappa);
    auto [c2x, c2y] = at(rx * C.S * kKappa, 0);
    return Pen.Curve(c1x, c1y, c2x, c2y, ex, ey);
  }
  // Kinds 0 and 1 have returned by now, so the index starts at 0; the upper limit keeps larger
  // kinds on the last row.
  const float* t = kCornerTable[std::min<int>(C.Kind, 13) - 2];
  // Inward corners have negative extents, hence the absolute values. The shorter one governs,
  // which keeps the bend in proportion on long shapes.
  const double h = std::min(std::abs(rx), std::abs(ry)) * C.S;
  // The meeting point of the two curves is halfway between their inner control points, a2 and b1,
  // so the tangent carries on without a kink. For kind 12 with rx = ry = 10 and S = 0.92, h is
  // 9.2, a2 is (0, 0.8), b1 is (0.8, 0) and the curves meet at (0.4, 0.4).
  auto [mx, my] = at(((-h * t[2]) + (rx - h * t[0])) / 2, ((-h * t[3]) + (ry - h * t[1])) / 2);
  auto [a1x, a1y] = at(-h * t[2], ry - h * t[5]);
  auto [a2x, a2y] = at(-h * t[2], ry - h * t[1]);
  Pen.Curve(a1x, a1y, a2x, a2y, mx, my);
  auto [b1x, b1y] = at(rx - h * t[0], -h * t[3]);
  auto [b2x, b2y] = at(rx - h * t[4], -h * t[3]);
  Pen.Curve(b1x, b1y, b2x, b2y, ex, ey);
}

// The inward depth of a corner style, horizontal and vertical.
std::pair<float, float> InwardDepth(uint8_t Style, float A, float D) {
  const float m = std::min(A, D), e = 2 * m / 3;
  const float h = 2 * D, w = 2 * A;
  switch (Style) {
    case BC_Rounded_Full: return {m * 0.25f, m * 0.25f};
    case BC_Rounded_Full_MoreRoom: return {m * 0.1f, m * 0.1f};
    case BC_Rounded_Full_H:
    case BC_Arrow_Out_H: return {D * 0.25f, 0};
    case BC_Rounded_Full_V:
    case BC_Arrow_Out_V: return {0, A / 3};
    case BC_Drop_H: return {e * 0.25f, 0};
    case BC_Drop_V: return {0, e * 0.25f};
    case BC_Drop_In_H: return {e, 0};
    case BC_Arrow_In_H: return {static_cast<float>(Round(D * 0.37091717720031736)), 0};
    case BC_Arrow_In_V: return {0, static_cast<float>(Round(A * 0.37091717720031736))};
    case BC_Skew_H:
    case BC_AltSkew_H:
    case BC_SharpSkew_H: return {h * 0.3f, 0};
    case BC_Skew_V:
    case BC_AltSkew_V:
    case BC_SharpSkew_V: return {0, w * 0.3f};
    default: return {0, 0};
  }
}

// Luminance with weights summing to 2^14, not shifted down.
int64_t LumaSum(TColor C) { return 4899 * (C & 255) + 9617 * ((C >> 8) & 255) + 1868 * ((C >> 16) & 255); }

uint32_t Pixel(TColor C, int Alpha = 255) { return ColorToPixel(C & 0xFFFFFF, static_cast<uint32_t>(std::clamp(Alpha, 0, 255))); }

// Only the top byte changes; the colour bytes are neither scaled nor cleared.
uint32_t WithAlpha(uint32_t P, int Alpha) { return (P & 0xFFFFFFu) | (static_cast<uint32_t>(std::clamp(Alpha, 0, 255)) << 24); }

// The renderer's drawing state as the painter leaves it for everyone else.
void ResetRenderer(TDIB& Surface, TVectorRenderer& R) {
  R.ResetTransform();
  R.Translate(Surface.OriginX(), Surface.OriginY());
  R.SetLineWidth(1);
  R.SetFillColor(0xFF000000u);
  R.SetLineColor(0xFF000000u);
}

// Widths below about -0.707 end up as 0, which matters to the outline styles because they subtract
// a share of the level.
void SetStrokeWidth(TVectorRenderer& R, double Width) { R.SetLineWidth(std::max(0.0, Width + kStrokeExtent)); }

}  // namespace

// Corners are worked out even when Empty is set, since ShapeTextLimits needs only their extents.
TCornerPath ShapeCorners(const TVectorShape& Shape) {
  TCornerPath p{Shape.Left, Shape.Top, Shape.Right, Shape.Bottom, {}, NoPath(Shape)};
  const TDispMetrics& m = MetricsOf(Shape);
  for (int i = 0; i < 4; ++i) {
    const uint8_t style = Shape.Corners[i];
    TShapeCorner& c = p.Corner[i];
    c = CornerOf(style, Shape, m);
    const bool left = i == 0 || i == 3, top = i < 2;
    // RX is negative here, so the side moves inwards and the corner's far end falls back on the
    // original edge. With Left = 0 and RX = -5.85 the side moves to 5.85 and the bottom side still
    // starts at 0. Taking the larger shift lets the deeper of two inward corners decide.
    if (style == BC_Drop_In_H || style == BC_Arrow_In_H) {
      if (left)
        p.Left = std::max(p.Left, Shape.Left - c.RX);
      else
        p.Right = std::min(p.Right, Shape.Right + c.RX);
    } else if (style == BC_Arrow_In_V) {
      if (top)
        p.Top = std::max(p.Top, Shape.Top - c.RY);
      else
        p.Bottom = std::min(p.Bottom, Shape.Bottom + c.RY);
    }
  }
  return p;
}

void AddShapePath(TDIB& Surface, const TCornerPath& Path) {
  TVectorRenderer* r = Surface.Renderer();
  if (!r) return;
  // The old path is dropped even for an empty shape, so a later draw or hit test cannot pick up
  // the previous outline.
  r->BeginPath();
  if (Path.Empty) return;
  const double L = Path.Left, T = Path.Top, R = Path.Right, B = Path.Bottom;
  const TShapeCorner* c = Path.Corner;
  TPathPen pen(*r);
  // The contour starts on the left side just below the top-left corner and runs clockwise;
  // ClosePath supplies whatever is left of the left side.
  pen.Move(L, T + c[0].RY);
  AddCorner(pen, c[0], 0, L, T, 0);
  pen.Line(R - c[1].RX, T);
  AddCorner(pen, c[1], 1, R, T, 0);
  pen.Line(R, B - c[2].RY);
  AddCorner(pen, c[2], 2, R, B, 0);
  pen.Line(L + c[3].RX, B);
  double end = B - c[3].RY;
  // When the two left corners meet, as with fully rounded ends, both heights come from separate
  // sums and may differ in the last digits. Snapping them together avoids a minute closing segment
  // that a stroke would have to join.
  if (std::abs(end - (T + c[0].RY)) <= kNear) end = T + c[0].RY;
  AddCorner(pen, c[3], 3, L, B, end);
  r->ClosePath();
}

// Unusable coordinates leave an empty path rather than the one from the previous shape.
void DrawShapePath(TDIB& Surface, const TVectorShape& Shape) {
  if (!Finite(Shape)) {
    if (TVectorRenderer* r = Surface.Renderer()) r->BeginPath();
    return;
  }
  AddShapePath(Surface, ShapeCorners(Shape));
}

// The test replaces the surface's current path. It uses the rectangle as given, without the insets
// PaintShape applies for strokes, so the record must still hold the outer rectangle.
bool ShapeHitTest(TDIB& Surface, const TVectorShape& Shape, float X, float Y) {
  TVectorRenderer* r = Surface.Renderer();
  if (!r || NoPath(Shape) || !Finite(Shape) || !std::isfinite(X) || !std::isfinite(Y)) return false;
  DrawShapePath(Surface, Shape);
  return r->PointInPath(X, Y);
}

// Shrinks the record in place. The deeper of the two corners on a side decides: a 100 by 32 shape
// with BC_Rounded_Full has m = 16 and loses 4 on each side.
void ShapeContentRect(TVectorShape& Shape) {
  const float a = (Shape.Right - Shape.Left) / 2, d = (Shape.Bottom - Shape.Top) / 2;
  std::pair<float, float> depth[4];
  for (int i = 0; i < 4; ++i) depth[i] = InwardDepth(Shape.Corners[i], a, d);
  // The extra 1/65536 makes a side lying on an exact half round inwards at small coordinates: a
  // left side at 4.5 becomes 5, where rounding to even would give 4.
  const float nudge = static_cast<float>(kNear);
  Shape.Left += std::max(depth[0].first, depth[3].first) + nudge;
  Shape.Right -= std::max(depth[1].first, depth[2].first) + nudge;
  Shape.Top += std::max(depth[0].second, depth[1].second) + nudge;
  Shape.Bottom -= std::max(depth[2].second, depth[3].second) + nudge;
}

// The vertical limits come from the right-hand corners and the horizontal ones from the bottom
// corners, so the other corners have no influence.
std::pair<float, float> ShapeTextLimits(const TVectorShape& Shape, bool Vertical) {
  const TCornerPath p = ShapeCorners(Shape);
  auto extent = [&](int i, bool vertical) {
    const uint8_t style = Shape.Corners[i];
    const float e = vertical ? p.Corner[i].RY : p.Corner[i].RX;
    // The range test depends on the order of the enumeration: a style inserted between these two
    // would also count as having no extent.
    if (style >= BC_Bean && style <= BC_Bean_Alt_H) return 0.0f;
    return style == BC_Arrow_Out_H ? e * 0.85f : e;
  };
  if (Vertical) return {Shape.Top + extent(1, true), Shape.Bottom - extent(2, true)};
  return {Shape.Left + extent(3, false), Shape.Right - extent(2, false)};
}

namespace {

// What the painter works out from the record before it draws.
struct TFace {
  TColor Colour = 0;
  int Alpha = 255;
  // Brightness of the face, by which most shading offsets are multiplied. It is 0 for black and
  // about 3.84 for white, so dark faces receive gentler gradients.
  double F = 0;
  double W = 0, LW = 0, J = 0, M = 0, I = 0, K = 60, L = 60;
  bool HasOutline = false;
  uint32_t Outline = 0, Outline2 = 0;  // pixels
  bool TwoOutlines = false;
  TColor C1 = 0;  // outline base after the swap
  // Set when the face is wholly faded out: nothing is painted, but the content rectangle is still
  // computed.
  bool ContentOnly = false;
  double Spread = 0, ShadowY = 0;
};

double Brightness(TColor C) {
  return 3.85 * (0.299 * (C & 255) + 0.587 * ((C >> 8) & 255) + 0.114 * ((C >> 16) & 255)) / 256;
}

// Step one and two: the face colour and the style's parameters. Answers false when the
// style draws nothing at all.
bool StyleParameters(const TVectorShape& S, const TDispMetrics& Metrics, TFace& F) {
  const double sw = Metrics.StrokeWidth();
  const float level = S.Level;
  const bool rest = level == 0;
  const uint8_t style = S.Style;
  F.Colour = S.Color;
  // A Color3 of 0 means there is no second colour. Otherwise the lift lightens Color3, or the
  // level blends from it to Color: channels 200 and 100 at level 0.25 give 50 + 75 = 125.
  if (style == FS_Pad && S.Color3 != 0) {
    const TColor c3 = static_cast<TColor>(S.Color3);
    if (S.Lift > 0) {
      F.Colour = AddToColor(c3, Round(S.Lift * 96));
    } else {
      auto mix = [&](int shift) {
        return std::clamp(Round(((S.Color >> shift) & 255) * level + ((c3 >> shift) & 255) * (1 - level)), 0, 255)
               << shift;
      };
      F.Colour = mix(0) | mix(8) | mix(16);
    }
  } else if (style == FS_Pad2Color) {
    F.Colour = 0x0047423A;
  }
  // The constant is the luminance of the fixed colour above, (0.299 x 58 + 0.587 x 66 + 0.114 x
  // 71) / 256, so the two must change together.
  F.F = style == FS_Pad2Color ? 0.25069531457847916 * 3.85 : Brightness(F.Colour);
  F.W = sw;
  F.LW = Metrics.LineWidth();
  F.J = -18 * F.F;
  F.M = 14.4 * F.F;
  // A copy of the brightness taken before the styles adjust it. FS_SoberLight raises F.F
  // afterwards and therefore computes M from the field, not from this copy.
  const double f = F.F;
  const bool bit9 = S.Options & 0x200;
  switch (style) {
    case FS_SoberCombo:
    case FS_DistinctArrow:
      F.I = 16 * level;
      F.K = F.L = 50;
      F.J = (F.I + 43.44) * f;
      F.M = (F.I + 19.7) * f;
      break;
    case FS_SoberDarkBottom:
      F.L = bit9 ? 85 : 35;
      if (rest) {
        F.W = std::max(F.W, 1.1);
        F.J = 18.4 * f, F.I = -5, F.M = -22 * f;
      } else {
        F.W += sw * 0.2, F.K = 60, F.I = 0, F.M = -26 * f;
      }
      break;
    case FS_SoberFlat:
      F.J = 0;
      if (!rest) F.Colour = AddToColor(F.Colour, -Round(5 * f)), F.L = 35, F.M = -14 * f;
      break;
    case FS_SoberLight:
      if (level > 0) {
        F.Colour = AddToColor(F.Colour, Round(10 * f * level));
        F.F *= 1 + level / 2;
      }
      F.J = 0, F.M = 14.4 * F.F;
      break;
    case FS_SoberLightFill:
      F.Colour = ScaleColorAlpha(F.Colour, Round(level * 128) + 256);
      F.W = 0, F.J = F.M = 0;
      break;
    case FS_SoberGlass:
      // With the fixed widening added back, the stroke comes out 0.1 wider than sw.
      F.W = sw - 0.60710678118;
      F.Colour = AddToColor(F.Colour, Round(20 * level));
      F.J = 0, F.M = 14.4 * f;
      break;
    case FS_SoberPlain:
      F.Colour = AddToColor(F.Colour, Round(-5 * f * level));
      F.W = 0, F.J = F.M = 0;
      break;
    case FS_Pad: {
      const double size = std::max(S.Right - S.Left, S.Bottom - S.Top);
      if (S.Options & 0xE) {
        // The rim grows with the longer side: size 51 and sw 1 give 1 + Round(2) = 3. The plain
        // rim below gives 1.15 at sw 1 and, at sw 5 and level 1, 5 + 1 + 0.15 = 6.15.
        F.W = sw + Round((size - sw) * 0.04);
        F.Outline = Pixel(AddToColor(F.Colour, -Round(f * (18 * level + 6))));
      } else {
        F.W = sw + Round(sw - Round(0.8 * sw)) * level + 0.15;
        F.Outline = Pixel(AddToColor(F.Colour, -Round(f * (4 * level + 20))));
      }
      F.HasOutline = true;
      break;
    }
    case FS_TitleBar:
      F.W = 0;
      break;
    case FS_DigiWheel:
    case FS_SoberSunken:
      F.J = 0, F.M = -20 * f;
      break;
    case FS_SoberOutline:
    case FS_SoberOutlineColor:
    case FS_SoberOutlineTransparent:
    case FS_SoberOutlineSwitch:
    case FS_SoberOutlineFill:
      if (S.Options == 0) return false;
      if (style == FS_SoberOutline) {
        // This style only fades, from 255 at rest to 95 at level 1. The other fading ones start
        // fully transparent, so they skip painting at rest.
        F.Alpha = 255 - Round(160 * level);
      } else if (style != FS_SoberOutlineColor) {
        if (rest) F.ContentOnly = true;
        F.Alpha = Round(255 * level);
      }
      F.W = (S.Options & 0x2) ? Metrics.ScaledF(1.6f) - 0.70710678118 : sw - 0.40710678118;
      F.J = F.M = 0;
      break;
    case FS_SoberPlainFadeIn:
      if (rest) F.ContentOnly = true;
      F.Alpha = Round(255 * level);
      F.W = 0, F.J = F.M = 0;
      break;
    case FS_Channel:
      F.K = 70;
      if (rest)
        F.J = 11.2 * f, F.I = -5, F.M = -19.4 * f;
      else
        F.W += sw * 0.2, F.J = -20.4 * f, F.M = -23.6 * f;
      break;
    case FS_PanelTab:
      F.W = 0, F.J = F.M = 0;
      if (rest) F.L = 43;
      break;
    case FS_ColorBtn:
      F.J = 0;
      break;
    case FS_Pad2Color:
      F.W = std::max(F.W, 1.1);
      F.L = bit9 ? 85 : 35;
      F.J = 18.4 * f, F.I = -5, F.M = -22 * f;
      break;
    default:  // FS_Sober and every style it stands for
      if (rest) {
        F.J = 18.4 * f, F.I = -5, F.M = -6 * f;
      } else {
        F.W += sw * 0.1, F.L = 35, F.M = -22 * f;
      }
      break;
  }
  return true;
}

// These styles either chose their outline in StyleParameters or go without one, so the common
// outline options are not applied to them. The second half depends on the order of the
// enumeration.
bool SetsOwnOutline(uint8_t Style) {
  return Style == FS_Pad || Style == FS_TitleBar || (Style >= FS_SoberOutline && Style <= FS_SoberOutlineFill);
}

// Step three: the outline colour, its spread and the shadow under it.
void OutlineParameters(const TVectorShape& S, const TDispMetrics& Metrics, TFace& F) {
  const double sw = Metrics.StrokeWidth();
  const uint16_t o = S.Options;
  F.Spread = sw;
  if (SetsOwnOutline(S.Style) || o == 0) return;
  if (o & 0x110) {
    F.Spread = sw * ((o & 1) ? 1 : (o & 0xE) ? 2 : 0);
    return;
  }
  // The outline is judged against the shade at the foot of the face's stroke, so StyleParameters
  // must have set Colour and M first. Option 0x40 makes that shade the base instead of Color2.
  TColor c1 = S.Color2, c2 = AddToColor(F.Colour, Round(F.M));
  if (o & 0x40) std::swap(c1, c2);
  F.C1 = c1;
  const int64_t v = LumaSum(c1);
  auto excess = [&](TColor Other) {
    const int64_t w = LumaSum(Other);
    // The result is the larger of K x v and 256 x v - (256 - L) x w: how far the base must darken
    // to lose K/256 of its luminance and also lie L/256 below the other colour. With K = L = 60,
    // grey 128 against grey 128 asks for 60 x 128 / 256 = 30 steps; against grey 100 it asks for
    // 51.
    return 256 * v - std::min<int64_t>(256 * w - static_cast<int64_t>(F.L * w), 256 * v - static_cast<int64_t>(F.K * v));
  };
  const int64_t x = excess(c2);
  if (o & 0x60) {
    // The shift by 22 removes the 14 bits of the luminance weights and the 8 bits of the 256ths,
    // leaving steps of a colour channel.
    F.Outline = Pixel(AddToColor(c1, -static_cast<int>(x >> 22)));
    if (o & 0x200) {
      F.Outline2 = Pixel(AddToColor(c1, -static_cast<int>(excess(AddToColor(F.Colour, Round(F.J))) >> 22)));
      F.TwoOutlines = true;
    }
  } else {
    // Here the same darkening is expressed as the opacity of black, so whatever lies beneath shows
    // through. The divisor is kept at 1 or more for a black base, whose opacity comes out as 0,
    // and PaintShape then skips the outline.
    F.Outline = 256 * v < x ? 0xFF000000u : WithAlpha(0, static_cast<int>(x / std::max<int64_t>(v, 1)));
  }
  F.HasOutline = true;
  // This doubles the inset PaintShape applies afterwards, so both the face and the content shrink
  // to make room for the thicker outline.
  if (o & 0xE) F.LW = 2 * Metrics.LineWidth();
  // Other styles lose their shadow as soon as the level leaves 0, while these three keep it
  // throughout.
  const bool shadowed = S.Level == 0 || S.Style == FS_SoberCombo || S.Style == FS_DistinctArrow ||
                        S.Style == FS_Pad2Color;
  if (o & 0x8) {
    F.Spread = 2 * sw;
  } else if (shadowed) {
    F.ShadowY = sw * ((o & 0x4) ? 0.8 : 0.25);
    F.Spread = sw * ((o & 0x4) ? 1.2 : 1.75);
  }
}

struct TGeometry {
  double Top, Bottom;           // of the linear gradients
  double CX, CY, Radius, Ratio;  // of the radial ones
};

void Linear(TVectorRenderer& R, const TGeometry& G, int Which) { R.SetLinearGradient(0, G.Top, 0, G.Bottom, Which); }
// The renderer's circle is stretched vertically by its ratio; ours is a width-to-height
// ratio on the vertical radius, so the circle is made wide and then flattened.
void Radial(TVectorRenderer& R, const TGeometry& G, int Which) {
  // Radius 20 with ratio 3 becomes a circle of 60 flattened to a third: 60 across and 20 down.
  R.SetRadialGradient(G.CX, G.CY, G.Radius * G.Ratio, 1 / G.Ratio, Which);
}

// Step six: the shadow and the outline around the path.
void PaintOutline(TDIB& D, TVectorRenderer& R, const TVectorShape& S, const TFace& F, const TGeometry& G,
                  const TDispMetrics& Metrics) {
  const double sw = Metrics.StrokeWidth();
  if ((S.Options & 0x8) && !SetsOwnOutline(S.Style)) {
    SetStrokeWidth(R, F.Spread + F.W);
    // The base is lightened in proportion to its own luminance, by 29 steps at most, which is what
    // white receives.
    R.SetLineColor(Pixel(AddToColor(F.C1, static_cast<int>(LumaSum(F.C1) * 120 >> 24))));
    R.DrawPath(1);
    return;
  }
  uint32_t outline = F.Outline, outline2 = F.Outline2;
  if (F.ShadowY > 0) {
    // The shadow takes three eighths of the outline's opacity, 255 giving 95. It is derived before
    // a translucent outline is cut to three quarters, because the two overlap and would otherwise
    // add up too dark.
    auto shadow = [](uint32_t P) { return WithAlpha(P, static_cast<int>((P >> 24) * 3 / 8)); };
    const uint32_t s1 = shadow(outline), s2 = shadow(outline2);
    if ((outline >> 24) < 255) outline = WithAlpha(outline, static_cast<int>((outline >> 24) * 3 / 4));
    R.Translate(0, F.ShadowY);
    SetStrokeWidth(R, F.Spread + F.W);
    if (F.TwoOutlines) {
      Linear(R, G, 0);
      GradientTable2(D, s2, s1, 0, 0, 0);
    } else {
      R.SetLineColor(s1);
    }
    R.DrawPath(1);
    // The shift must be undone before the outline proper is drawn. The path itself survives
    // DrawPath and is used again by the strokes and the face that follow.
    R.ResetTransform();
    R.Translate(D.OriginX(), D.OriginY());
  }
  // The stroke is sw wider than the face's own. Once the face is painted over it, a rim of about
  // half of sw remains outside.
  SetStrokeWidth(R, sw + F.W);
  if ((S.Style == FS_SoberCombo || S.Style == FS_DistinctArrow) && S.Level != 0) {
    Linear(R, G, 0);
    GradientTable2(D, outline, Pixel(AddToColor(F.Colour, Round(-48 * F.F))), 1, 2, 0);
  } else if (F.TwoOutlines) {
    Linear(R, G, 0);
    GradientTable2(D, outline2, outline, 0, 0, 0);
  } else {
    R.SetLineColor(outline);
  }
  R.DrawPath(1);
}

// Step seven: the face itself. Fill and stroke together unless a style says otherwise.
void PaintFace(TDIB& D, TVectorRenderer& R, TVectorShape& S, const TFace& F, const TGeometry& G,
               const TDispMetrics& Metrics, const TRect& Content) {
  const double f = F.F, sw = Metrics.StrokeWidth();
  const float level = S.Level;
  const uint32_t face = Pixel(F.Colour, F.Alpha);
  // Mode 5 fills and strokes in one call; without a stroke width only the fill, mode 0, is used.
  const int both = F.W != 0 ? 5 : 0;
  if (F.W != 0) SetStrokeWidth(R, F.W);
  auto shade = [&](double From, double To, float Curve, int Flags, int Which) {
    GradientTableShade(D, face, static_cast<float>(From), static_cast<float>(To), Curve, Flags, Which);
  };
  // Each gradient's line is set just before its table. Slot 1 takes the fill's shading and slot 0
  // the stroke's, from J at the top to M at the bottom.
  auto linearPair = [&](double FillFrom, double FillTo, float FillCurve, float LineCurve) {
    Linear(R, G, 1);
    shade(FillFrom, FillTo, FillCurve, 0, 1);
    Linear(R, G, 0);
    shade(F.J, F.M, LineCurve, 0, 0);
    R.DrawPath(both);
  };
  auto solid = [&](uint32_t Fill, uint32_t Line) {
    R.SetFillColor(Fill);
    R.SetLineColor(Line);
    R.DrawPath(both);
  };
  switch (S.Style) {
    case FS_SoberCombo:
    case FS_DistinctArrow:
      linearPair((F.I + 9) * f, (F.I - 9) * f, 0, 0);
      if (S.Style == FS_DistinctArrow) {
        const int in = Metrics.IntScale();
        // The inner field leaves the right-hand 13 scaled pixels free: at scale 1 a content from 0
        // to 100 gives 1 to 86.
        const TRect r{Content.Left + in, Content.Top + in, Content.Right - in - Metrics.Scaled(13), Content.Bottom - in};
        const uint32_t c = Pixel(AddToColor(S.Color, -16));
        FillRoundRectGradient(D, r, Metrics.Scaled(2), c, c, 256);
      }
      return;
    case FS_Channel:
      if (level == 0)
        linearPair((F.I + 5.4) * f, (F.I - 5.4) * f, 0, 0);
      else
        linearPair(-6.4 * f, -13.6 * f, 0.2f, -0.1f);
      return;
    case FS_Pad2Color: {
      linearPair((F.I + 9) * f, (F.I - 9) * f, 0.1f, -0.2f);
      const int in = Metrics.IntScale();
      const int y = Round((Content.Top + Content.Bottom) / 2.0);
      FillRectAlpha(D, TRect{Content.Left + in, y, Content.Right - 2 * in, y + 1}, Pixel(AddToColor(F.Colour, -8)), 256);
      FillRectAlpha(D, TRect{Content.Left + in, y + 1, Content.Right - 2 * in, y + 2}, Pixel(F.Colour), 256);
      // Each half is a pad of its own colour.
      const float mid = (S.Top + S.Bottom) / 2;
      // The copy matters because PaintShape writes the content rectangle back into its argument.
      // FS_Pad ends the recursion, and Color3 = 0 keeps the half in its own colour. The corners at
      // the dividing line are squared so the halves meet flat.
      auto half = [&](TColor Colour, float Top, float Bottom, int Upper) {
        TVectorShape h = S;
        h.Style = FS_Pad;
        h.Color = Colour, h.Color3 = 0, h.Options = 0;
        h.Top = Top, h.Bottom = Bottom;
        h.Corners[Upper ? 2 : 0] = h.Corners[Upper ? 3 : 1] = BC_Square;
        PaintShape(h, D);
      };
      // Between 0 and 1 both halves are painted; at either end only one remains.
      if (level > 0) half(S.Color, S.Top, mid, 1);
      if (level < 1) half(static_cast<TColor>(S.Color3), mid, S.Bottom, 0);
      ResetRenderer(D, R);
      return;
    }
    case FS_SoberFlat:
    case FS_SoberLight:
    case FS_ColorBtn:
      return solid(face, Pixel(AddToColor(F.Colour, Round(F.M)), F.Alpha));
    case FS_SoberGlass:
      return solid(WithAlpha(face, 0xC0), Pixel(AddToColor(F.Colour, Round(F.M * (level / 2 + 1.0 / 3))), F.Alpha));
    case FS_Pad: {
      Radial(R, G, 1);
      shade((24 * level + 24) * f, -6 * f, 1.0f / 3, 0, 1);
      Radial(R, G, 0);
      if (S.Options & 0x2)
        shade((132 * level + 56) * f, (level - 1) * -26 * f, 0, 1, 0);
      else
        shade((level * ((S.Options & 1) ? 172 : 32) + 32) * f, (11 * level - 14) * f, 0, 1, 0);
      R.DrawPath(both);
      return;
    }
    case FS_TitleBar:
      Radial(R, G, 1);
      // At level 0 both ends are -24 x f, a flat shade; at level 1 the centre is 40 x f lighter
      // and falls off to 0.
      shade((64 * level - 24) * f, (level - 1) * 24 * f, 0.4f, 0, 1);
      R.DrawPath(0);
      return;
    case FS_SoberSunken: {
      const double k = -4 * f * level;
      Radial(R, G, 1);
      shade(k + 6 * f, k, 0, 1, 1);
      R.SetLineColor(Pixel(AddToColor(F.Colour, Round(k + F.M)), F.Alpha));
      R.DrawPath(both);
      return;
    }
    case FS_DigiWheel: {
      // The light falls in from the left edge; a lit wheel fills with it too.
      const TGeometry wheel{G.Top, G.Bottom, S.Left, (S.Top + S.Bottom) / 2.0, G.Radius, G.Ratio * 2};
      const double from = 12 * S.Level2 + 18;
      if (S.Level2 != 0) {
        Radial(R, wheel, 0);
        shade(from, 0, 0, 1, 0);
        Radial(R, wheel, 1);
        shade(from, 0, 0, 1, 1);
      } else {
        R.SetLineColor(Pixel(AddToColor(F.Colour, Round(F.M)), F.Alpha));
        R.SetFillColor(face);
      }
      R.DrawPath(both);
      return;
    }
    case FS_SoberOutline:
    case FS_SoberOutlineColor:
    case FS_SoberOutlineTransparent:
    case FS_SoberOutlineSwitch:
    case FS_SoberOutlineFill:
      // The Color2 stroke goes down first, so the face-coloured stroke drawn next lies over its
      // middle.
      if (S.Style == FS_SoberOutlineFill && level != 0) {
        SetStrokeWidth(R, std::abs(level * sw));
        R.SetLineColor(Pixel(S.Color2, F.Alpha));
        R.DrawPath(1);
      }
      // The line thins as the level rises: with sw = 1 and the 0.593 base, level 0.5 gives 0.093 +
      // 0.707 = 0.8. The inside is never filled.
      SetStrokeWidth(R, F.W - level * sw);
      R.SetLineColor(face);
      R.DrawPath(1);
      return;
    case FS_SoberLightFill:
    case FS_SoberPlain:
    case FS_PanelTab:
    case FS_SoberPlainFadeIn:
      R.SetFillColor(face);
      R.DrawPath(0);
      return;
    default:
      if (level == 0)
        linearPair((F.I + 9) * f, (F.I - 9) * f, 0.1f, -0.2f);
      else
        linearPair(-4 * f, -16 * f, 0.2f, -0.1f);
      return;
  }
}

}  // namespace

// On return the record holds the content rectangle instead of the outer one, so painting the same
// record twice would draw a smaller shape. The early exits leave the rectangle unchanged.
void PaintShape(TVectorShape& Shape, TDIB& Surface) {
  if (!Finite(Shape) || Shape.Style == FS_VectorTransparent) return;
  const TDispMetrics& metrics = MetricsOf(Shape);
  TFace face;
  if (!StyleParameters(Shape, metrics, face)) return;
  // Must run after StyleParameters, whose colour and contrast it reads, and before the insets
  // below, because it may double LW.
  OutlineParameters(Shape, metrics, face);
  const double sw = metrics.StrokeWidth();

  TVectorShape path = Shape;
  // The path runs along the middle of the strokes, so it is pulled in to keep them inside the
  // rectangle. A default face at rest with sw = 1 and LW = 1 moves in by 2.
  const float inset = static_cast<float>(face.W + face.LW);
  path.Left += inset, path.Top += inset, path.Right -= inset, path.Bottom -= inset;

  TVectorShape content = Shape;
  const float contentInset = static_cast<float>(sw + face.LW);
  content.Left += contentInset, content.Top += contentInset, content.Right -= contentInset,
      content.Bottom -= contentInset;
  // The corner depths are measured on the rectangle already reduced by sw + LW. Giving sw back
  // afterwards leaves LW plus the corner depth as the final inset.
  ShapeContentRect(content);
  content.Left -= static_cast<float>(sw), content.Top -= static_cast<float>(sw);
  content.Right += static_cast<float>(sw), content.Bottom += static_cast<float>(sw);

  TVectorRenderer* r = Surface.Renderer();
  const bool draw = r && !face.ContentOnly && !NoPath(Shape) && path.Right > path.Left && path.Bottom > path.Top;
  if (draw) {
    // The black ground is rounded outwards, so pixels only partly covered by the shape are filled
    // as well.
    if ((Shape.Options & 0x100) && !SetsOwnOutline(Shape.Style))
      FillRectAlpha(Surface,
                    TRect{Round(std::floor(Shape.Left)), Round(std::floor(Shape.Top)), Round(std::ceil(Shape.Right)),
                          Round(std::ceil(Shape.Bottom))},
                    0xFF000000u, 256);
    AddShapePath(Surface, ShapeCorners(path));
    const double halfW = (path.Right - path.Left) / 2 - face.W / 2, halfH = (path.Bottom - path.Top) / 2 - face.W / 2;
    // The linear gradient extends by half the stroke, to its outer edge. The factor sqrt 2 makes
    // the radial ellipse pass through the corners of its half-extent rectangle, where each axis
    // contributes one half. The floor of 1e-3 avoids dividing by zero on very flat faces.
    const TGeometry g{path.Top - face.W / 2,
                      path.Bottom + face.W / 2,
                      (content.Left + content.Right) / 2.0,
                      (content.Top + content.Bottom) / 2.0,
                      std::max(halfH, 1e-3) * std::numbers::sqrt2,
                      halfH > 1e-3 ? std::max(halfW, 1e-3) / halfH : 1};
    // The outline has to come first because the face is painted over its inner part.
    if (face.HasOutline && (face.Outline >> 24) != 0) PaintOutline(Surface, *r, Shape, face, g, metrics);
    const TRect contentRect{Round(content.Left), Round(content.Top), Round(content.Right), Round(content.Bottom)};
    PaintFace(Surface, *r, Shape, face, g, metrics, contentRect);
    ResetRenderer(Surface, *r);
  }
  // The rectangle is written back even when nothing was drawn, so layout gets the same content
  // area with or without a renderer.
  Shape.Left = content.Left, Shape.Top = content.Top, Shape.Right = content.Right, Shape.Bottom = content.Bottom;
}
