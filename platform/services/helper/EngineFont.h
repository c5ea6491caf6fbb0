// One rasterised font of the engine: a face at one descriptor (height, aspect, weight,
// slant, sharpness, filter, hinting), with its cache of glyph coverage bitmaps at four
// horizontal sub-pixel phases, text layout and anti-aliased drawing into premultiplied
// 32-bit pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/services/HelperAbi.h"
#include "platform/services/helper/GlyphSource.h"

class TEngineFontImpl {
 public:
  // A null source gives a font that draws and measures nothing.
  TEngineFontImpl(std::unique_ptr<TGlyphSource> Source, const FontDescriptor& Descriptor);
  ~TEngineFontImpl();
  TEngineFontImpl(const TEngineFontImpl&) = delete;
  TEngineFontImpl& operator=(const TEngineFontImpl&) = delete;

  TEngineFont* Abi() { return &FAbi; }
  static TEngineFontImpl* From(TEngineFont* Font);

  void AddRef() { ++FRefs; }
  int ReleaseRef() { return --FRefs; }
  int Refs() const { return FRefs; }

  void RenderText(TextRequest& Request);
  void GetMetrics(TEngineFontMetrics& Metrics) const;

  int64_t CachedGlyphs() const { return static_cast<int64_t>(FGlyphs.size()); }
  int64_t Hits() const { return FHits; }
  int64_t Misses() const { return FMisses; }

 private:
  struct TCharInfo {
    uint32_t Index;
    float Advance;
  };
  struct TGlyph {
    int32_t Left, Top;  // bitmap offset from the pen: right, and up from the baseline
    int32_t Width, Height;
    uint32_t Offset;  // into FCoverage
  };

  const TCharInfo& CharInfo(char32_t Code);
  const TGlyph& Glyph(uint32_t Index, int Phase);
  void BuildCoverageCurve();

  TEngineFont FAbi;  // first member: the ABI pointer is the object's address
  int FRefs = 0;
  std::unique_ptr<TGlyphSource> FSource;
  FontDescriptor FDescriptor;
  double FAscent = 0, FDescent = 0, FLineHeight = 0;
  uint8_t FCurve[256];
  TCharInfo FLatin[256];  // the first 256 code points; Index ~0 = not looked up yet
  std::unordered_map<char32_t, TCharInfo> FChars;
  std::unordered_map<uint32_t, TGlyph> FGlyphs;  // key: glyph index * 4 + phase
  std::vector<uint8_t> FCoverage;
  int64_t FHits = 0, FMisses = 0;
};
