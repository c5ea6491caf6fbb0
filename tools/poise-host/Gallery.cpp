// Gallery sheets. Each sheet lays its samples out on a grid of cells scaled with the PPI;
// the controls get display metrics of that PPI of their own, so nothing global changes.
#include "tools/poise-host/Gallery.h"

#include <algorithm>
#include <functional>
#include <map>

#include "graphics/BtnFrames.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/QuickDispMetrics.h"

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

using TSheetPainter = std::function<std::unique_ptr<TDIB>(int PPI)>;

const std::vector<std::pair<std::string, TSheetPainter>>& Sheets() {
  static const std::vector<std::pair<std::string, TSheetPainter>> sheets = {
      {"faces", FacesSheet},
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
