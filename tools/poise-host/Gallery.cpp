// Gallery sheets. Each sheet lays its samples out on a grid of cells scaled with the PPI;
// the controls get display metrics of that PPI of their own, so nothing global changes.
#include "tools/poise-host/Gallery.h"

#include <algorithm>
#include <functional>
#include <map>

#include "graphics/BtnFrames.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/QuickDispMetrics.h"
#include "graphics/VectorShapes.h"

namespace {

constexpr uint32_t kSheetBack = 0xFFE4E2DE;

struct TSheet {
  std::unique_ptr<TDIB> Dib;
  TDispMetrics Metrics;
  int Scale(int V) const { return Metrics.Scaled(static_cast<float>(V)); }
};

TSheet NewSheet(int PPI, int Width, int Height, uint32_t Back = kSheetBack) {
  TSheet s;
  s.Metrics.SetPPI(PPI, PPI);
  s.Dib = std::make_unique<TDIB>(s.Scale(Width), s.Scale(Height), 32, false);
  FillRectAlpha(*s.Dib, s.Dib->BoundsRect(), Back, 256);
  return s;
}

// Every classic face up (odd rows pressed below it), six to a row.
std::unique_ptr<TDIB> FacesSheet(int PPI) {
  constexpr int kCellW = 60, kCellH = 30, kPerRow = 6;
  TSheet s = NewSheet(PPI, kCellW * kPerRow, kCellH * 4);
  TShadeColors shades;
  MakeShades(shades, 0xB09070, 86);
  for (int style = FS_Gol3D; style <= FS_GolFlatOld; ++style) {
    const int i = style - FS_Gol3D;
    for (uint8_t state : {0, 1}) {
      const int x = (i % kPerRow) * kCellW + 4, y = ((i / kPerRow) * 2 + state) * kCellH + 4;
      TRect face{s.Scale(x), s.Scale(y), s.Scale(x + kCellW - 8), s.Scale(y + kCellH - 8)};
      PaintBtnFrame(static_cast<TBtnFrameStyle>(style), *s.Dib, face, shades, state);
    }
  }
  // The glass faces leave their alpha to the layers a button puts over them.
  MakeOpaque(*s.Dib, s.Dib->BoundsRect());
  return std::move(s.Dib);
}

// A vector face of one style filling Cell inset by two design pixels; Corners gives the
// corner styles in the order top-left, top-right, bottom-right, bottom-left.
void PaintVectorFace(TSheet& S, TRect Cell, uint8_t Style, const uint8_t (&Corners)[4], float Level,
                     uint16_t Options) {
  TVectorShape v;
  v.Color = 0x8C7A66;
  v.Color2 = 0x201A14;
  v.Color3 = 0x3C64B4;
  v.Level = Level;
  v.Level2 = Level;
  v.Left = static_cast<float>(Cell.Left + S.Scale(2));
  v.Top = static_cast<float>(Cell.Top + S.Scale(2));
  v.Right = static_cast<float>(Cell.Right - S.Scale(2));
  v.Bottom = static_cast<float>(Cell.Bottom - S.Scale(2));
  std::copy(std::begin(Corners), std::end(Corners), v.Corners);
  v.Style = Style;
  v.Options = Options;
  v.Metrics = &S.Metrics;
  PaintShape(v, *S.Dib);
}

bool VerticalCorner(int C) {
  switch (C) {
    case BC_Rounded_Full_V: case BC_Bulge_V: case BC_Drop_V: case BC_Bean_V: case BC_Arrow_In_V:
    case BC_Arrow_Out_V: case BC_Skew_V: case BC_AltSkew_V: case BC_SharpSkew_V:
      return true;
    default:
      return false;
  }
}

bool SkewCorner(int C) { return C >= BC_Skew_H && C <= BC_SharpSkew_V; }

// Every corner style, eight to a row: on all four corners of an outlined face, wide for the
// horizontal and plain styles and tall for the vertical ones; the skews on the top-left and
// bottom-right corners only, which slants the face.
std::unique_ptr<TDIB> CornersSheet(int PPI) {
  constexpr int kCellW = 60, kCellH = 56, kPerRow = 8;
  TSheet s = NewSheet(PPI, kCellW * kPerRow, kCellH * ((CornerStyleCount + kPerRow - 1) / kPerRow));
  for (int c = 0; c < CornerStyleCount; ++c) {
    const int x = (c % kPerRow) * kCellW + kCellW / 2, y = (c / kPerRow) * kCellH + kCellH / 2;
    const int hw = VerticalCorner(c) ? 14 : 27, hh = VerticalCorner(c) ? 25 : 14;
    const uint8_t corner = static_cast<uint8_t>(c);
    uint8_t corners[4] = {corner, corner, corner, corner};
    if (SkewCorner(c)) corners[1] = corners[3] = BC_Square;
    PaintVectorFace(s, TRect{s.Scale(x - hw), s.Scale(y - hh), s.Scale(x + hw), s.Scale(y + hh)}, FS_Sober, corners,
                    0, 1);
  }
  return std::move(s.Dib);
}

// Every vector frame style at rest, hovered and pressed (levels 0, 0.5 and 1), four styles
// to a row.
std::unique_ptr<TDIB> FramesSheet(int PPI) {
  constexpr int kCellW = 52, kCellH = 30, kPerRow = 4;
  constexpr int kStyles = FS_Pad2Color - FS_Sober + 1;
  constexpr uint8_t kRounded[4] = {BC_Rounded_Medium, BC_Rounded_Medium, BC_Rounded_Medium, BC_Rounded_Medium};
  TSheet s = NewSheet(PPI, kCellW * 3 * kPerRow + 8 * (kPerRow - 1), kCellH * ((kStyles + kPerRow - 1) / kPerRow));
  for (int i = 0; i < kStyles; ++i)
    for (int state = 0; state < 3; ++state) {
      const int x = (i % kPerRow) * (kCellW * 3 + 8) + state * kCellW, y = (i / kPerRow) * kCellH;
      PaintVectorFace(s, TRect{s.Scale(x + 2), s.Scale(y + 2), s.Scale(x + kCellW - 2), s.Scale(y + kCellH - 2)},
                      static_cast<uint8_t>(FS_Sober + i), kRounded, state * 0.5f, 1);
    }
  return std::move(s.Dib);
}

using TSheetPainter = std::function<std::unique_ptr<TDIB>(int PPI)>;

const std::vector<std::pair<std::string, TSheetPainter>>& Sheets() {
  static const std::vector<std::pair<std::string, TSheetPainter>> sheets = {
      {"faces", FacesSheet},
      {"corners", CornersSheet},
      {"frames", FramesSheet},
  };
  return sheets;
}

}  // namespace

const std::vector<std::string>& GalleryFamilies() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& [name, painter] : Sheets()) n.push_back(name);
    return n;
  }();
  return names;
}

std::unique_ptr<TDIB> PaintGallery(const std::string& Family, int PPI) {
  PPI = std::clamp(PPI, 96, 384);
  for (const auto& [name, painter] : Sheets())
    if (name == Family) return painter(PPI);
  return nullptr;
}
