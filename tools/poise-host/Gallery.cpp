// Gallery sheets. Each sheet lays its samples out on a grid of cells scaled with the PPI;
// the controls get display metrics of that PPI of their own, so nothing global changes.
#include "tools/poise-host/Gallery.h"

#include <algorithm>
#include <functional>
#include <map>

#include "controls/CommonQuickControls.h"
#include "controls/MyTransBtn.h"
#include "controls/PaintGuards.h"
#include "graphics/BtnFrames.h"
#include "graphics/DIBShapes.h"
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

// A 16 x 16 design-pixel glyph: a ring with a dot, at the sheet's scale.
std::unique_ptr<TDIBmp> SampleGlyph(const TSheet& S) {
  const int n = S.Scale(16);
  auto g = std::make_unique<TDIBmp>(n, n, 32, true);
  FillRectAlpha(*g, g->BoundsRect(), 0, 256);
  const float c = (n - 1) / 2.0f;
  FillDisc(*g, c, c, n * 0.30f, n * 0.46f, 0xFF2E6FD8, 1);
  FillDisc(*g, c, c, 0, n * 0.16f, 0xFFE8A030, 1);
  g->SetDrawMode(TDIBmpDrawMode::dmAlphaBlend);
  return g;
}

// Buttons of a classic, a vector and a pad face: glyph only, caption only, the glyph left and
// right of the caption, a drop-down button and one held down; enabled, then disabled below.
std::unique_ptr<TDIB> ButtonsSheet(int PPI) {
  constexpr int kCellW = 76, kCellH = 34;
  const TBtnFrameStyle styles[] = {FS_GolFlat2, FS_Sober, FS_Pad};
  TSheet s = NewSheet(PPI, kCellW * 6, kCellH * 6);
  std::unique_ptr<TDIBmp> glyph = SampleGlyph(s);
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 6; ++col) {
      TQuickBtn b(nullptr);
      b.BeginLoading();
      b.SetBounds(s.Scale(col * kCellW + 4), s.Scale(row * kCellH + 4), s.Scale(kCellW - 8), s.Scale(kCellH - 8));
      b.SetStyle(styles[row / 2]);
      b.SetColor(row / 2 == 2 ? 0x3C64B4 : 0xB8A894);
      b.SetExtraColor(row / 2 == 2 ? 0x3C64B4 : 0x2A2218);
      b.SetOptions((b.Options() & ~tbAutoSize) | tbBorder);
      b.SetEnabled(row % 2 == 0);
      TQuickFont* f = b.QuickFont();
      f->SetName("P_SmallBold");
      f->SetHeight(f->Height() * PPI / 96.0f);
      f->SetColor(row / 2 == 2 ? 0xFFFFFF : 0x201810);
      if (col != 1) b.SetGlyph(glyph.get());
      if (col != 0) b.SetCaption(col == 4 ? "Menu" : "Caption");
      if (col == 3) b.SetTextAlign(ttaBitmapRight);
      if (col == 4) b.SetOptions(b.Options() | tbDownArrow);
      b.Loaded();
      SetDisplayMetrics(&b, &s.Metrics);
      if (col == 5) b.SetDown(true);
      PaintControlOnto(b, *s.Dib);
    }
  return std::move(s.Dib);
}

// One label per background style, the last embossed (shown disabled).
std::unique_ptr<TDIB> LabelsSheet(int PPI) {
  TSheet s = NewSheet(PPI, 300, 24, ColorToPixel(0x3B3731));
  const TQuickLabelStyle styles[] = {QL_Square, QL_Rounded, QL_RoundedTop, QL_RoundedBottom, QL_RoundedSubtle};
  for (int i = 0; i < 6; ++i) {
    TQuickLabel l(nullptr);
    l.BeginLoading();
    l.SetBounds(s.Scale(4 + 49 * i), s.Scale(4), s.Scale(46), s.Scale(16));
    l.SetStyle(styles[i % 5]);
    l.SetColor(i == 5 ? 0x9A9690 : 0x534D44);
    l.SetOptions(loVCenter | loHCenter | loNoMoveUp | (i == 5 ? loShowDisabled : 0));
    l.SetCaption(i == 5 ? "Off" : "Label");
    l.QuickFont()->SetName("P_SmallBold");
    l.QuickFont()->SetHeight(l.QuickFont()->Height() * PPI / 96.0f);
    l.QuickFont()->SetColor(0xE0DCD6);
    l.Loaded();
    SetDisplayMetrics(&l, &s.Metrics);
    PaintControlOnto(l, *s.Dib);
  }
  return std::move(s.Dib);
}

// Every vector bevel style, six to a row.
std::unique_ptr<TDIB> BevelsSheet(int PPI) {
  TSheet s = NewSheet(PPI, 6 * 60, 2 * 40, ColorToPixel(0x3B3731));
  for (int i = 0; i <= VB_PlainRoundedGradient; ++i) {
    TVectorBevel b(nullptr);
    b.SetBounds(s.Scale(4 + (i % 6) * 60), s.Scale(4 + (i / 6) * 40), s.Scale(52), s.Scale(32));
    b.SetStyle(static_cast<TVectorBevelStyle>(i));
    b.SetColor(0x6A655C);
    SetDisplayMetrics(&b, &s.Metrics);
    PaintControlOnto(b, *s.Dib);
  }
  return std::move(s.Dib);
}

// Horizontal switches Off and On, a vertical one with its captions on the left, and one
// whose cells paint through OnPaintCell.
std::unique_ptr<TDIB> SwitchesSheet(int PPI) {
  TSheet s = NewSheet(PPI, 200, 64, ColorToPixel(0x3B3731));
  TDIB& dib = *s.Dib;
  auto make = [&](int X, int Y, int W, int H) {
    auto w = std::make_unique<TSwitchSelector>(nullptr);
    w->SetBounds(s.Scale(X), s.Scale(Y), s.Scale(W), s.Scale(H));
    w->SetColor(0x3B3731);
    w->SetBorderColor(0x161616);
    w->SetCaptions({"Off", "On"});
    w->QuickFont()->SetName("P_SmallBold");
    w->QuickFont()->SetHeight(w->QuickFont()->Height() * PPI / 96.0f);
    w->QuickFont()->SetColor(0xC3BFB9);
    SetDisplayMetrics(w.get(), &s.Metrics);
    return w;
  };
  auto off = make(4, 4, 60, 20), on = make(4, 36, 60, 20), left = make(80, 4, 41, 28), custom = make(140, 4, 41, 28);
  off->SetNumCols(2);
  on->SetNumCols(2);
  on->SetValue(1);
  left->SetNumRows(2);
  left->SetCaptionAlign(tlaLeft);
  custom->SetNumRows(2);
  custom->SetValue(1);
  custom->OnPaintCell = [&](TObject*, int32_t, float Level, const TRect& Cell) {
    const int in = s.Scale(2);
    TRect r{Cell.Left + in, Cell.Top + in, Cell.Right - in, Cell.Bottom - in};
    FillRectAlpha(dib, r, Level > 0 ? 0xFFC3BFB9 : 0xFF161616, 256);
  };
  for (TSwitchSelector* w : {off.get(), on.get(), left.get(), custom.get()}) PaintControlOnto(*w, dib);
  return std::move(s.Dib);
}

using TSheetPainter = std::function<std::unique_ptr<TDIB>(int PPI)>;

const std::vector<std::pair<std::string, TSheetPainter>>& Sheets() {
  static const std::vector<std::pair<std::string, TSheetPainter>> sheets = {
      {"faces", FacesSheet},
      {"corners", CornersSheet},
      {"frames", FramesSheet},
      {"buttons", ButtonsSheet},
      {"labels", LabelsSheet},
      {"bevels", BevelsSheet},
      {"switches", SwitchesSheet},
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

void PaintControlOnto(TQuickGraphicControl& Control, TDIB& Dib) {
  win::HDC dc = Dib.DC();
  // Puts the context's level (its clip and window origin) and the surface's origin and clip back.
  TPaintStateGuard restore(dc, &Dib);
  TPoint origin;
  win::GetWindowOrgEx(dc, &origin);
  Dib.MoveOrigin(Control.Left(), Control.Top());
  win::SetWindowOrgEx(dc, origin.X - Control.Left(), origin.Y - Control.Top(), nullptr);
  win::IntersectClipRect(dc, 0, 0, Control.Width(), Control.Height());
  if (Dib.IntersectClipRect(TRect{0, 0, Control.Width(), Control.Height()}))
    Control.Perform(win::WM_PAINT, reinterpret_cast<win::WPARAM>(dc), reinterpret_cast<win::LPARAM>(&Dib));
}
