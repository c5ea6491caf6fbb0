// Glyphs are outlines shaped in this order: emboldened by the weight (the horizontal growth
// kept right of the pen), slanted, moved to their sub-pixel phase, then rendered to 8-bit
// coverage and passed through the font's coverage curve. Filters:
//   QFF_None      raw coverage, sharpness ignored;
//   QFF_Default   coverage contrast by Sharpness around one half;
//   QFF_Sharper   as Default with Sharpness x 1.25;  QFF_Smoother  Sharpness x 0.8;
//   QFF_Greyscale as Default (all text is greyscale here);
//   the shadow, glow and blur filters draw as Default: no effect pass in this engine.
// Hinting is the glyph source's. Engine flags (0x20, 0x100: the symbol fonts' glyph
// numbering) have no effect on TrueType faces.
#include "platform/services/helper/EngineFont.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/services/helper/FontCache.h"
#include "platform/services/helper/HelperEdge.h"
#include "platform/services/helper/TextLayout.h"

namespace {

// Turns a text request into pixels, a measured box or both. RenderText decodes the text, strips
// its prefix marks, has LayoutText place the lines using advances from CharInfo, then walks each
// line with a pen and blends the coverage that Glyph supplies. CharInfo and Glyph ask the glyph
// source on first use and answer from their caches afterwards. The cached bitmaps share one
// growing buffer and already carry the curve built in the constructor. The slot table leads from
// the plain C interface to these methods.
constexpr int kPhases = 4;
constexpr char32_t kNoIndex = ~0u;

TEngineFontImpl* Impl(TEngineFont* f) { return TEngineFontImpl::From(f); }

// RenderText allocates and so may throw, hence its catch wrapper; GetMetrics only copies stored
// numbers.
const TEngineFontSlots kSlots = {
    .Release = [](TEngineFont* f) { ReleaseCachedFont(Impl(f)); },
    .Unused1 = nullptr,
    .Unused2 = nullptr,
    .RenderText = [](TEngineFont* f, TextRequest* r) { CatchAtHelperEdge([&] { Impl(f)->RenderText(*r); }); },
    .GetMetrics = [](TEngineFont* f, TEngineFontMetrics* m) { Impl(f)->GetMetrics(*m); },
};

struct TClip {
  int Left, Top, Right, Bottom;
};

// Coverage-weighted blend of an opaque colour over premultiplied pixels.
inline void BlendPixel(uint32_t* p, uint32_t colour, uint32_t w) {
  // A weight of 256 means full cover, so the blend can be skipped and the colour stored exactly.
  if (w >= 256) {
    *p = colour;
    return;
  }
  uint32_t t = *p;
  // Two channels are blended per multiplication. A channel times 256 is at most 65280, which fits
  // the 16 bits each has, so neighbours cannot spill into each other. Alpha goes through the same
  // blend towards 255, which keeps the pixel premultiplied.
  uint32_t rb = t & 0x00FF00FF, ag = (t >> 8) & 0x00FF00FF;
  uint32_t crb = colour & 0x00FF00FF, cag = (colour >> 8) & 0x00FF00FF;
  rb = (rb * (256 - w) + crb * w) >> 8;
  ag = (ag * (256 - w) + cag * w) >> 8;
  *p = (rb & 0x00FF00FF) | ((ag & 0x00FF00FF) << 8);
}

}  // namespace

TEngineFontImpl::TEngineFontImpl(std::unique_ptr<TGlyphSource> Source, const FontDescriptor& Descriptor)
    : FAbi{&kSlots}, FSource(std::move(Source)), FDescriptor(Descriptor) {
  // Marks the direct table as not looked up; zero would not do, as it is a valid glyph index.
  for (TCharInfo& c : FLatin) c = {kNoIndex, 0};
  BuildCoverageCurve();
  // Without a source the three metrics stay zero, and RenderText lays out no lines.
  if (!FSource) return;
  const TFaceMetrics metrics = FSource->Metrics();
  FAscent = metrics.Ascent;
  FDescent = metrics.Descent;
  FLineHeight = metrics.LineHeight;
}

TEngineFontImpl::~TEngineFontImpl() = default;

TEngineFontImpl* TEngineFontImpl::From(TEngineFont* Font) {
  // The cast below is valid only while FAbi sits at offset zero, so moving that member stops the
  // build.
  static_assert(offsetof(TEngineFontImpl, FAbi) == 0);
  return reinterpret_cast<TEngineFontImpl*>(Font);
}

void TEngineFontImpl::BuildCoverageCurve() {
  double s = std::isfinite(FDescriptor.Sharpness) ? FDescriptor.Sharpness : 1.0;
  switch (FDescriptor.Filter) {
    case 0:
      s = 1;
      break;
    case 2:
      s *= 1.25;
      break;
    case 3:
      s *= 0.8;
      break;
    default:
      break;
  }
  for (int c = 0; c < 256; ++c) {
    // Scales the distance from one half by s. With s = 1.25, coverage 200 becomes 218 and coverage
    // 20 falls below zero and is clamped to 0. Zero is kept apart because an s below 1 would lift
    // it (0.8 gives about 25) and tint the empty part of each glyph box.
    double v = c == 0 ? 0 : ((c / 255.0 - 0.5) * s + 0.5) * 255;
    FCurve[c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
  }
}

void TEngineFontImpl::GetMetrics(TEngineFontMetrics& Metrics) const {
  Metrics.Ascent = static_cast<float>(FAscent);
  Metrics.Descent = static_cast<float>(FDescent);
  // The gap is what the line height leaves over: height 17 with ascent 12 and descent 3 gives 2.
  Metrics.LineGap = static_cast<float>(FLineHeight - FAscent - FDescent);
  Metrics.LineHeight = static_cast<float>(FLineHeight);
}

// Needs a source. The returned reference survives later lookups, since the table is a fixed array
// and an unordered_map does not move its elements when it grows.
const TEngineFontImpl::TCharInfo& TEngineFontImpl::CharInfo(char32_t Code) {
  TCharInfo* info;
  if (Code < 256) {
    info = &FLatin[Code];
    if (info->Index != kNoIndex) return *info;
  } else {
    auto it = FChars.find(Code);
    if (it != FChars.end()) return it->second;
    info = &FChars[Code];
  }
  const uint32_t index = FSource->GlyphIndex(Code);
  *info = {index, static_cast<float>(FSource->Advance(index))};
  return *info;
}

const TEngineFontImpl::TGlyph& TEngineFontImpl::Glyph(uint32_t Index, int Phase) {
  // Four consecutive keys per glyph: glyph 10 at phase 3 is key 43.
  uint32_t key = Index * kPhases + static_cast<uint32_t>(Phase);
  auto it = FGlyphs.find(key);
  if (it != FGlyphs.end()) {
    ++FHits;
    return it->second;
  }
  ++FMisses;
  // The offset is taken before Render appends, so it points at the first new byte. An offset is
  // stored, not a pointer, because the buffer may move as it grows.
  TGlyph g{0, 0, 0, 0, static_cast<uint32_t>(FCoverage.size())};
  TGlyphShape shape;
  shape.Weight = std::isfinite(FDescriptor.Weight) ? FDescriptor.Weight : 0.f;
  const float wa = FDescriptor.WeightAspect;
  shape.WeightAspect = std::isfinite(wa) ? std::max(0.f, wa) : 0.f;
  shape.Italic = std::isfinite(FDescriptor.Italic) ? FDescriptor.Italic : 0.f;
  shape.Phase = Phase;
  shape.Phases = kPhases;
  TGlyphBox box;
  if (FSource->Render(Index, shape, FCoverage, box)) {
    g = {box.Left, box.Top, box.Width, box.Height, g.Offset};
    // Only the bytes just appended go through the curve; starting earlier would apply it twice to
    // older glyphs.
    for (size_t i = g.Offset; i < FCoverage.size(); ++i) FCoverage[i] = FCurve[FCoverage[i]];
  }
  // A glyph that failed to render is cached too, with zero width and height, so it is not tried
  // again.
  return FGlyphs.emplace(key, g).first->second;
}

void TEngineFontImpl::RenderText(TextRequest& R) {
  using namespace textflags;
  const uint32_t flags = R.Flags;
  const bool measuring = (flags & MeasureOnly) || !R.Bits;
  std::u32string text =
      R.Text ? DecodeUtf16(std::u16string_view(R.Text, std::char_traits<char16_t>::length(R.Text))) : std::u32string();
  // The underline index counts characters of the stripped text, so stripping must come before
  // layout.
  int underline = (flags & NoPrefix) ? -1 : StripPrefix(text);

  TLayoutMetrics metrics{FAscent, FDescent, FLineHeight};
  // The request is packed: copy its doubles out before taking references to them.
  const double xs = R.XSpacing, ys = R.YSpacing, mx = R.MaxXSpacing;
  double ySpacing = std::isfinite(ys) && ys > 0 ? ys : 1.0;
  // A negative limit counts by its size, and one that is not finite becomes 8 pixels.
  double maxX = std::isfinite(mx) ? std::abs(mx) : 8.0;
  double spacing = std::isfinite(xs) ? std::clamp(xs, -maxX, maxX) : 0.0;
  TLayoutBox box{R.Left, R.Top, R.Right, R.Bottom};
  // A box beyond 2^30 pixels or not a number lays out nothing: pen positions must stay
  // representable as pixel coordinates.
  const bool sane = std::isfinite(box.Left) && std::isfinite(box.Top) && std::isfinite(box.Right) &&
                    std::isfinite(box.Bottom) && std::abs(box.Left) < 1e9 && std::abs(box.Top) < 1e9 &&
                    std::abs(box.Right) < 1e9 && std::abs(box.Bottom) < 1e9;
  std::vector<TLayoutLine> lines;
  if (FSource && sane) {
    // Spacing is added after every character, the last included; the pen step in the drawing loop
    // must use the same sum or the ink drifts from the layout.
    lines = LayoutText(text, underline, flags, box, metrics, ySpacing,
                       [&](char32_t c) { return CharInfo(c).Advance + spacing; });
  }

  const bool wantInk = (flags & ReturnInk) != 0;
  const bool draw = !measuring && R.Opacity > 0 && FSource;
  TClip clip{0, 0, R.ClipWidth, R.ClipHeight};
  if (flags & ClipToRect) {
    clip.Left = std::max(clip.Left, static_cast<int>(std::lround(R.Left)));
    clip.Top = std::max(clip.Top, static_cast<int>(std::lround(R.Top)));
    clip.Right = std::min(clip.Right, static_cast<int>(std::lround(R.Right)));
    clip.Bottom = std::min(clip.Bottom, static_cast<int>(std::lround(R.Bottom)));
  }
  // The colour's own alpha moves into the weights below, so the blend target is opaque.
  uint32_t colour = (R.Colour & 0x00FFFFFF) | 0xFF000000;
  const int32_t opacity = R.Opacity;
  // Opacity 256 is full strength: alpha 255 then gives k = 65280. The upper limit keeps c * k
  // within 32 bits.
  uint32_t k = static_cast<uint32_t>(std::min<int64_t>(int64_t(R.Colour >> 24) * std::max(0, opacity), 255 * 1024));
  // Maps coverage to a blend weight of 0 to 256, rounded. At k = 65280, coverage 255 gives 256 and
  // 128 gives 129.
  uint16_t weight[256];
  for (uint32_t c = 0; c < 256; ++c)
    weight[c] = static_cast<uint16_t>(std::min<uint32_t>(256, (c * k + 127 * 255) / (255 * 255)));

  // The box starts inside out, so inkR > inkL holds only once a glyph with ink has been seen.
  double inkL = 1e300, inkT = 1e300, inkR = -1e300, inkB = -1e300;
  if (draw || wantInk) {
    for (const TLayoutLine& line : lines) {
      // The baseline snaps to a whole pixel, while the pen keeps its fraction for the phase.
      int baseline = static_cast<int>(std::lround(line.Baseline));
      double pen = line.X;
      for (size_t i = 0; i < line.Text.size(); ++i) {
        const TCharInfo& ci = CharInfo(line.Text[i]);
        double fx = std::floor(pen);
        // Pen 10.6 gives column 10 and phase 2; pen -0.25 gives column -1 and phase 3. The minimum
        // catches a tiny negative pen, whose difference from the floor can round up to 1.
        int phase = std::min(kPhases - 1, static_cast<int>((pen - fx) * kPhases));
        const TGlyph& g = Glyph(ci.Index, phase);
        int x0 = static_cast<int>(fx) + g.Left, y0 = baseline - g.Top;
        if (g.Width > 0 && wantInk) {
          inkL = std::min(inkL, double(x0));
          inkT = std::min(inkT, double(y0));
          inkR = std::max(inkR, double(x0 + g.Width));
          inkB = std::max(inkB, double(y0 + g.Height));
        }
        if (draw) {
          int cx0 = std::max(x0, clip.Left), cx1 = std::min(x0 + g.Width, clip.Right);
          int cy0 = std::max(y0, clip.Top), cy1 = std::min(y0 + g.Height, clip.Bottom);
          // Fetched after Glyph, which may have moved the buffer.
          const uint8_t* cov = FCoverage.data() + g.Offset;
          for (int y = cy0; y < cy1; ++y) {
            uint32_t* dst = reinterpret_cast<uint32_t*>(R.Bits + static_cast<ptrdiff_t>(y) * R.Stride);
            // Biased by -x0 so that the bitmap column x indexes the glyph row directly.
            const uint8_t* src = cov + static_cast<ptrdiff_t>(y - y0) * g.Width - x0;
            for (int x = cx0; x < cx1; ++x)
              if (uint8_t c = src[x]) BlendPixel(dst + x, colour, weight[c]);
          }
          if (static_cast<int>(i) == line.Underline) {
            // One pixel row, a third of the descent below the baseline but at least one pixel:
            // descent 6 puts it 2 down.
            int uy = baseline + std::max(1, static_cast<int>(std::lround(FDescent / 3)));
            int ux0 = std::max(static_cast<int>(std::lround(pen)), clip.Left);
            int ux1 = std::min(static_cast<int>(std::lround(pen + ci.Advance)), clip.Right);
            if (uy >= clip.Top && uy < clip.Bottom) {
              uint32_t* dst = reinterpret_cast<uint32_t*>(R.Bits + static_cast<ptrdiff_t>(uy) * R.Stride);
              for (int x = ux0; x < ux1; ++x) BlendPixel(dst + x, colour, weight[255]);
            }
          }
        }
        pen += ci.Advance + spacing;
      }
    }
  }

  if (flags & (ReturnLayout | ReturnInk)) {
    TLayoutBox out{};
    bool any = false;
    if (flags & ReturnLayout) {
      out = LayoutExtent(lines, metrics);
      any = !lines.empty();
    }
    if (wantInk && inkR > inkL) {
      if (any) {
        out = {std::min(out.Left, inkL), std::min(out.Top, inkT), std::max(out.Right, inkR),
               std::max(out.Bottom, inkB)};
      } else {
        out = {inkL, inkT, inkR, inkB};
      }
      any = true;
    }
    // Ink was asked for but none was found, as with spaces: the answer is an empty box at the
    // layout's top left corner.
    if (!any && !lines.empty()) {
      TLayoutBox e = LayoutExtent(lines, metrics);
      out = {e.Left, e.Top, e.Left, e.Top};
    }
    // Overwrites the request's box, so a caller that reuses the request must set it again.
    R.Left = out.Left;
    R.Top = out.Top;
    R.Right = out.Right;
    R.Bottom = out.Bottom;
  }
}
