// A typeface as the font engine draws it: scaled metrics, the glyph of each character, its
// advance, and the coverage of a shaped glyph. The engine's layout, glyph cache and
// drawing are the same on every platform; the source differs: FreeType on Linux, the
// system's glyph outlines rasterised with AGG on Windows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/HelperAbi.h"

struct TFaceMetrics {
  double Ascent = 0;      // pixels above the baseline
  double Descent = 0;     // pixels below it, positive
  double LineHeight = 0;  // baseline to baseline
};

// How a glyph is shaped, in this order: emboldened by Weight pixels (WeightAspect of it
// vertically; the horizontal growth kept right of the pen), slanted by Italic, moved right
// by Phase / Phases of a pixel.
struct TGlyphShape {
  float Weight = 0;
  float WeightAspect = 0;
  float Italic = 0;
  int Phase = 0;
  int Phases = 1;
};

// Where a glyph's coverage lies: Left right of the pen, Top up from the baseline.
struct TGlyphBox {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class TGlyphSource {
 public:
  virtual ~TGlyphSource() = default;
  virtual TFaceMetrics Metrics() const = 0;
  virtual uint32_t GlyphIndex(char32_t Code) = 0;
  // Pixels the pen moves after the glyph.
  virtual double Advance(uint32_t Index) = 0;
  // Appends the glyph's raw 8-bit coverage, Box.Width x Box.Height row by row, to
  // Coverage; false (and nothing appended) when the glyph has no outline.
  virtual bool Render(uint32_t Index, const TGlyphShape& Shape, std::vector<uint8_t>& Coverage, TGlyphBox& Box) = 0;
};

// The pixel height and width-to-height proportion a descriptor asks for, made sane.
inline float DescriptorHeight(const FontDescriptor& Descriptor) {
  const float h = Descriptor.Height;  // packed field: by value
  return std::clamp(std::isnan(h) ? 16.f : h, 1.f, 1000.f);
}
inline float DescriptorAspect(const FontDescriptor& Descriptor) {
  const float a = Descriptor.Aspect;
  return std::isfinite(a) && a > 0.01f ? a : 1.f;
}

// The platform's part (GlyphSource.cpp here, windows/GlyphSource.cpp there): a source for the font file at Path (a file that
// cannot be read gets the platform's default face), or null when there is no face at all.
// Faces are kept until FreeGlyphSources, which runs when the module goes, after every
// source is gone.
std::unique_ptr<TGlyphSource> MakeGlyphSource(const std::string& Path, const FontDescriptor& Descriptor);
void FreeGlyphSources();
