// Glyphs on Windows: the font file is handed to the system as a private font, the system
// gives each glyph's unhinted outline at the face's design size, and AGG's scanline
// rasteriser turns it into coverage. Metrics and advances come from the face's own tables
// and are scaled as FreeType scales them, so text lays out as it does on Linux; only the
// rasterised edges differ. A file that cannot be read gets the system's "Arial".
#include "platform/services/helper/GlyphSource.h"

#include <windows.h>

#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>

#include <cstdio>
#include <map>

#include "platform/win/windows/WideText.h"

namespace {

// Big-endian reads inside a table; zero past its end.
struct TTable {
  std::vector<uint8_t> Bytes;
  uint32_t U16(size_t At) const { return At + 2 <= Bytes.size() ? (Bytes[At] << 8) | Bytes[At + 1] : 0; }
  int32_t S16(size_t At) const { return static_cast<int16_t>(U16(At)); }
  uint32_t U32(size_t At) const { return (U16(At) << 16) | U16(At + 2); }
};

std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::vector<uint8_t> data;
  FILE* file = _wfopen(win::WideFromUtf8(Path).c_str(), L"rb");
  if (!file) return data;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) data.insert(data.end(), chunk, chunk + n);
  std::fclose(file);
  return data;
}

// A table of the font (the first of a collection) in File, empty when absent.
TTable FileTable(const TTable& File, const char* Tag) {
  size_t font = File.U32(0) == 0x74746366 ? File.U32(12) : 0;  // 'ttcf'
  const uint32_t tag = (uint32_t(uint8_t(Tag[0])) << 24) | (uint8_t(Tag[1]) << 16) | (uint8_t(Tag[2]) << 8) | uint8_t(Tag[3]);
  for (uint32_t i = 0, n = File.U16(font + 4); i < n; ++i) {
    const size_t entry = font + 12 + 16 * size_t(i);
    if (File.U32(entry) != tag) continue;
    const size_t offset = File.U32(entry + 8), length = File.U32(entry + 12);
    if (offset > File.Bytes.size() || length > File.Bytes.size() - offset) break;
    return {std::vector<uint8_t>(File.Bytes.begin() + offset, File.Bytes.begin() + offset + length)};
  }
  return {};
}

// The family name the system files the face under (name 1, Windows platform, preferring US English).
std::wstring FamilyName(const TTable& Names) {
  std::wstring best;
  int bestScore = 0;
  const size_t strings = Names.U16(4);
  for (uint32_t i = 0, n = Names.U16(2); i < n; ++i) {
    const size_t record = 6 + 12 * size_t(i);
    if (Names.U16(record) != 3 || Names.U16(record + 6) != 1) continue;
    const int score = Names.U16(record + 4) == 0x409 ? 2 : 1;
    if (score <= bestScore) continue;
    const size_t length = Names.U16(record + 8), at = strings + Names.U16(record + 10);
    std::wstring name;
    for (size_t c = 0; c + 1 < length; c += 2) name.push_back(static_cast<wchar_t>(Names.U16(at + c)));
    best = name;
    bestScore = score;
  }
  return best;
}

TTable FontTable(HDC DC, const char* Tag) {
  const DWORD tag = uint8_t(Tag[0]) | (uint8_t(Tag[1]) << 8) | (uint8_t(Tag[2]) << 16) | (DWORD(uint8_t(Tag[3])) << 24);
  const DWORD size = GetFontData(DC, tag, 0, nullptr, 0);
  TTable table;
  if (size == GDI_ERROR || size == 0) return table;
  table.Bytes.resize(size);
  if (GetFontData(DC, tag, 0, table.Bytes.data(), size) != size) table.Bytes.clear();
  return table;
}

// A face the system knows: a private font made from the file, or a system family.
struct TFace {
  HANDLE Resource = nullptr;  // the private font, null for a system family
  LOGFONTW Font{};
};

std::map<std::string, TFace*>* gFaces = nullptr;  // by file; null when unreadable

TFace* OpenFace(const std::string& Path) {
  if (!gFaces) gFaces = new std::map<std::string, TFace*>;
  auto [it, added] = gFaces->emplace(Path, nullptr);
  if (!added) return it->second;
  TTable file{ReadFile(Path)};
  TTable names = FileTable(file, "name"), os2 = FileTable(file, "OS/2");
  const std::wstring family = FamilyName(names);
  if (family.empty() || family.size() >= LF_FACESIZE) return nullptr;
  DWORD count = 0;
  HANDLE resource = AddFontMemResourceEx(file.Bytes.data(), static_cast<DWORD>(file.Bytes.size()), nullptr, &count);
  if (!resource) return nullptr;
  auto* face = new TFace{resource, {}};
  face->Font.lfWeight = os2.Bytes.empty() ? FW_NORMAL : static_cast<LONG>(os2.U16(4));
  face->Font.lfItalic = (os2.U16(62) & 1) != 0;
  wcscpy(face->Font.lfFaceName, family.c_str());
  return it->second = face;
}

TFace* DefaultFace() {
  static TFace face = [] {
    TFace f;
    f.Font.lfWeight = FW_NORMAL;
    wcscpy(f.Font.lfFaceName, L"Arial");
    return f;
  }();
  return &face;
}

struct TOutlinePoint {
  double X, Y;  // pixels, y up
  bool On;      // on the curve; off it, a quadratic control point
};
using TContour = std::vector<TOutlinePoint>;

// FreeType's 26.6 rounding, half up.
double PixRound(double V) { return std::floor(V + 0.5); }

class TGdiGlyphs : public TGlyphSource {
 public:
  TGdiGlyphs(HDC DC, HFONT Font, const FontDescriptor& Descriptor) : FDC(DC), FFont(Font) {
    FHinted = Descriptor.Hinting == 3;
    TTable head = FontTable(FDC, "head"), hhea = FontTable(FDC, "hhea");
    FHmtx = FontTable(FDC, "hmtx");
    FMetricCount = hhea.U16(34);
    const double units = std::max<uint32_t>(16, head.U16(18));
    const float height = DescriptorHeight(Descriptor), aspect = DescriptorAspect(Descriptor);
    // The size in 26.6, as FreeType is asked for it.
    FScaleX = std::lround(height * aspect * 64) / 64.0 / units;
    FScaleY = std::lround(height * 64) / 64.0 / units;
    // FreeType's scaled metrics: the ascender rounded up, the descender down, the line height to nearest.
    const double ascender = hhea.S16(4) * FScaleY, descender = hhea.S16(6) * FScaleY;
    const double gap = hhea.S16(8) * FScaleY;
    FMetrics = {std::ceil(ascender), -std::floor(descender), PixRound(ascender - descender + gap)};
  }
  ~TGdiGlyphs() override {
    DeleteDC(FDC);
    DeleteObject(FFont);
  }

  TFaceMetrics Metrics() const override { return FMetrics; }

  uint32_t GlyphIndex(char32_t Code) override {
    wchar_t text[2];
    int length = 1;
    if (Code > 0xFFFF) {
      if (Code > 0x10FFFF) return 0;
      text[0] = static_cast<wchar_t>(0xD800 + ((Code - 0x10000) >> 10));
      text[1] = static_cast<wchar_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
      length = 2;
    } else {
      text[0] = static_cast<wchar_t>(Code);
    }
    WORD index[2] = {0, 0};
    if (GetGlyphIndicesW(FDC, text, length, index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || index[0] == 0xFFFF)
      return 0;
    return index[0];
  }

  double Advance(uint32_t Index) override {
    if (FMetricCount == 0) return 0;
    const uint32_t entry = std::min(Index, FMetricCount - 1);
    const double advance = FHmtx.U16(4 * size_t(entry)) * FScaleX;
    // Hinted glyphs advance by whole pixels; the others keep the linear advance.
    return static_cast<float>(FHinted ? PixRound(advance) : advance);
  }

  bool Render(uint32_t Index, const TGlyphShape& Shape, std::vector<uint8_t>& Coverage, TGlyphBox& Box) override;

 private:
  std::vector<TContour> Outline(uint32_t Index) const;

  HDC FDC;
  HFONT FFont;
  bool FHinted = false;
  TTable FHmtx;
  uint32_t FMetricCount = 0;
  double FScaleX = 0, FScaleY = 0;
  TFaceMetrics FMetrics;
};

double Fixed(FIXED F) { return F.value + F.fract / 65536.0; }

// The glyph's contours in pixels, quadratic control points marked off the curve.
std::vector<TContour> TGdiGlyphs::Outline(uint32_t Index) const {
  std::vector<TContour> contours;
  GLYPHMETRICS metrics;
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const UINT format = GGO_NATIVE | GGO_GLYPH_INDEX | GGO_UNHINTED;
  const DWORD size = GetGlyphOutlineW(FDC, Index, format, &metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR || size == 0) return contours;
  std::vector<uint8_t> buffer(size);
  if (GetGlyphOutlineW(FDC, Index, format, &metrics, size, buffer.data(), &identity) == GDI_ERROR) return contours;
  auto point = [&](const POINTFX& p, bool on) { return TOutlinePoint{Fixed(p.x) * FScaleX, Fixed(p.y) * FScaleY, on}; };
  for (size_t at = 0; at + sizeof(TTPOLYGONHEADER) <= size;) {
    const auto* header = reinterpret_cast<const TTPOLYGONHEADER*>(buffer.data() + at);
    const size_t end = at + header->cb;
    if (header->cb < sizeof(TTPOLYGONHEADER) || end > size) break;
    TContour contour{point(header->pfxStart, true)};
    for (size_t c = at + sizeof(TTPOLYGONHEADER); c + sizeof(TTPOLYCURVE) - sizeof(POINTFX) <= end;) {
      const auto* curve = reinterpret_cast<const TTPOLYCURVE*>(buffer.data() + c);
      const size_t next = c + sizeof(TTPOLYCURVE) + (curve->cpfx - 1) * sizeof(POINTFX);
      if (curve->cpfx == 0 || next > end) break;
      for (WORD i = 0; i < curve->cpfx; ++i) {
        // In a quadratic spline every point but the last is a control point.
        const bool on = curve->wType == TT_PRIM_LINE || i + 1 == curve->cpfx;
        contour.push_back(point(curve->apfx[i], on));
      }
      c = next;
    }
    contours.push_back(std::move(contour));
    at = end;
  }
  return contours;
}

// Grows every contour outwards by Strength (x and y apart), moving each point along the
// bisector of its two edges' normals as far as keeps both edges Strength away.
void Embolden(std::vector<TContour>& Contours, double StrengthX, double StrengthY) {
  double area = 0;
  for (const auto& c : Contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const auto& a = c[i];
      const auto& b = c[(i + 1) % c.size()];
      area += a.X * b.Y - b.X * a.Y;
    }
  const double outward = area < 0 ? 1 : -1;  // outer contours run clockwise in TrueType faces
  for (auto& c : Contours) {
    const size_t n = c.size();
    if (n < 3) continue;
    std::vector<TOutlinePoint> moved = c;
    for (size_t i = 0; i < n; ++i) {
      const auto& prev = c[(i + n - 1) % n];
      const auto& here = c[i];
      const auto& next = c[(i + 1) % n];
      double ix = here.X - prev.X, iy = here.Y - prev.Y, ox = next.X - here.X, oy = next.Y - here.Y;
      const double li = std::hypot(ix, iy), lo = std::hypot(ox, oy);
      if (li == 0 || lo == 0) continue;
      ix /= li, iy /= li, ox /= lo, oy /= lo;
      const double d = 1 + ix * ox + iy * oy;
      if (d < 0.0625) continue;  // a spike: leave it
      // The sum of the two left-hand normals, scaled to the miter length.
      const double nx = -(iy + oy) * outward, ny = (ix + ox) * outward;
      moved[i].X += nx * StrengthX / d;
      moved[i].Y += ny * StrengthY / d;
    }
    c = std::move(moved);
  }
}

bool TGdiGlyphs::Render(uint32_t Index, const TGlyphShape& Shape, std::vector<uint8_t>& Coverage, TGlyphBox& Box) {
  std::vector<TContour> contours = Outline(Index);
  if (contours.empty()) return false;
  double shift = 0;
  if (Shape.Weight != 0) {
    const long x = std::lround(Shape.Weight * 64), y = std::lround(Shape.Weight * Shape.WeightAspect * 64);
    Embolden(contours, x / 128.0, y / 128.0);
    shift = (x / 2) / 64.0;
  }
  const double shear = std::lround(Shape.Italic * 0.425 * 0x10000) / 65536.0;
  shift += (Shape.Phase * 64 / Shape.Phases) / 64.0;
  double left = 1e300, bottom = 1e300, right = -1e300, top = -1e300;
  for (auto& c : contours)
    for (TOutlinePoint& p : c) {
      p.X += shear * p.Y + shift;
      left = std::min(left, p.X), right = std::max(right, p.X);
      bottom = std::min(bottom, p.Y), top = std::max(top, p.Y);
    }
  // The control box grid-fitted, as FreeType sizes its bitmaps.
  const int x0 = static_cast<int>(std::floor(left)), y1 = static_cast<int>(std::ceil(top));
  Box = {x0, y1, static_cast<int32_t>(std::ceil(right)) - x0, y1 - static_cast<int32_t>(std::floor(bottom))};
  if (Box.Width <= 0 || Box.Height <= 0 || Box.Width > 4096 || Box.Height > 4096) {
    Box = {};
    return false;
  }
  agg::rasterizer_scanline_aa<> rasterizer;
  rasterizer.filling_rule(agg::fill_non_zero);
  auto to = [&](double x, double y) { return std::pair{x - x0, y1 - y}; };
  auto line = [&](double x, double y) {
    auto [px, py] = to(x, y);
    rasterizer.line_to_d(px, py);
  };
  for (const TContour& c : contours) {
    auto [sx, sy] = to(c[0].X, c[0].Y);
    rasterizer.move_to_d(sx, sy);
    TOutlinePoint from = c[0];
    for (size_t i = 1; i <= c.size(); ++i) {
      const TOutlinePoint& p = i < c.size() ? c[i] : c[0];
      if (p.On) {
        line(p.X, p.Y);
        from = p;
        continue;
      }
      // A control point: the curve ends on the next point, or midway to the next control point.
      const TOutlinePoint& q = i + 1 < c.size() ? c[i + 1] : c[0];
      const TOutlinePoint end = q.On ? q : TOutlinePoint{(p.X + q.X) / 2, (p.Y + q.Y) / 2, true};
      const double dx = from.X - 2 * p.X + end.X, dy = from.Y - 2 * p.Y + end.Y;
      // Flat within a fiftieth of a pixel.
      const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(std::hypot(dx, dy) / (8 * 0.02)))), 1, 64);
      for (int s = 1; s <= steps; ++s) {
        const double t = double(s) / steps, u = 1 - t;
        line(u * u * from.X + 2 * u * t * p.X + t * t * end.X, u * u * from.Y + 2 * u * t * p.Y + t * t * end.Y);
      }
      from = end;
      if (q.On) ++i;
    }
    rasterizer.close_polygon();
  }
  const size_t base = Coverage.size();
  Coverage.resize(base + size_t(Box.Width) * Box.Height, 0);
  agg::scanline_u8 scanline;
  if (rasterizer.rewind_scanlines()) {
    scanline.reset(0, Box.Width);
    while (rasterizer.sweep_scanline(scanline)) {
      const int y = scanline.y();
      if (y < 0 || y >= Box.Height) continue;
      uint8_t* row = Coverage.data() + base + size_t(y) * Box.Width;
      unsigned spans = scanline.num_spans();
      for (auto span = scanline.begin(); spans--; ++span)
        for (int i = 0; i < span->len; ++i) {
          const int x = span->x + i;
          if (x >= 0 && x < Box.Width) row[x] = span->covers[i];
        }
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<TGlyphSource> MakeGlyphSource(const std::string& Path, const FontDescriptor& Descriptor) {
  TFace* face = Path.empty() ? nullptr : OpenFace(Path);
  if (!face) face = DefaultFace();
  // The face at its design size: outlines in font units, scaled here to the pixel size.
  LOGFONTW font = face->Font;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  HFONT probe = CreateFontIndirectW(&font);
  SelectObject(dc, probe);
  TTable head = FontTable(dc, "head");
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(probe);
  font.lfHeight = -static_cast<LONG>(std::max<uint32_t>(16, head.U16(18)));
  HFONT handle = CreateFontIndirectW(&font);
  if (!handle || head.Bytes.empty()) {
    if (handle) DeleteObject(handle);
    DeleteDC(dc);
    return nullptr;
  }
  SelectObject(dc, handle);
  return std::make_unique<TGdiGlyphs>(dc, handle, Descriptor);
}

void FreeGlyphSources() {
  if (!gFaces) return;
  for (auto& [path, face] : *gFaces)
    if (face) {
      RemoveFontMemResourceEx(face->Resource);
      delete face;
    }
  delete gFaces;
  gFaces = nullptr;
}
