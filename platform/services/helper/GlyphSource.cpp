// Glyphs from FreeType: one library, the faces by file (a file that cannot be read gets
// what fontconfig picks for sans-serif), a size object per source.
// Hinting: QFH_None unhinted; QFH_Internal the face's own hinting; the others light
// (vertical only), which keeps the sub-pixel phases honest.
#include "platform/services/helper/GlyphSource.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <cstddef>
#include <map>

namespace {

// Opens font faces with FreeType and serves sized, shaped glyphs from them. MakeGlyphSource takes
// a face from OpenFace, or from DefaultFace when that fails, and gives the new source a size
// object of its own. Faces are shared between sources and a face has one active size at a time, so
// the size-dependent calls activate their own size first. FreeGlyphSources releases the shared
// faces and must run after the sources have gone.
struct TFaces {
  FT_Library Library = nullptr;
  std::map<std::string, FT_Face> ByFile;  // null when unreadable
  FT_Face Default = nullptr;
  bool DefaultLooked = false;
};

// Not a static object: a font released by a static destructor at exit still finds it.
TFaces* gFaces = nullptr;

TFaces& Faces() {
  if (!gFaces) {
    // If the library cannot be started, OpenFace sees the null handle and answers null.
    gFaces = new TFaces;
    FT_Init_FreeType(&gFaces->Library);
  }
  return *gFaces;
}

// The result is remembered even when null, so a bad file is opened only once. Fonts made only of
// bitmaps are refused, since Render shapes outlines.
FT_Face OpenFace(const std::string& Path) {
  TFaces& f = Faces();
  auto it = f.ByFile.find(Path);
  if (it != f.ByFile.end()) return it->second;
  FT_Face face = nullptr;
  if (!f.Library || FT_New_Face(f.Library, Path.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
    // Reached with a face only when the file opened but is not scalable.
    if (face) FT_Done_Face(face);
    face = nullptr;
  }
  f.ByFile[Path] = face;
  return face;
}

FT_Face DefaultFace() {
  TFaces& f = Faces();
  if (f.DefaultLooked) return f.Default;
  // Set before the search, so a failed search is not repeated either.
  f.DefaultLooked = true;
  std::string file;
  if (FcInit()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:style=Regular"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* name = nullptr;
      // The string belongs to the match pattern, so it is copied before the pattern is destroyed.
      if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) file = reinterpret_cast<char*>(name);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  // Tries fontconfig's answer first, then a fixed path; Default stays null if neither opens.
  for (const std::string& candidate : {file, std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}) {
    if (candidate.empty()) continue;
    if ((f.Default = OpenFace(candidate))) break;
  }
  return f.Default;
}

class TFreeTypeGlyphs : public TGlyphSource {
 public:
  // Face is shared and outlives the source.
  TFreeTypeGlyphs(FT_Face Face, FT_Size Size, const FontDescriptor& Descriptor) : FFace(Face), FSize(Size) {
    switch (Descriptor.Hinting) {
      case 0:
        FLoadFlags = FT_LOAD_NO_HINTING;
        break;
      case 3:
        FLoadFlags = FT_LOAD_TARGET_NORMAL;
        break;
      default:
        FLoadFlags = FT_LOAD_TARGET_LIGHT;
        break;
    }
    // Embedded bitmaps would arrive in a format that Render rejects.
    FLoadFlags |= FT_LOAD_NO_BITMAP;
    const float height = DescriptorHeight(Descriptor), aspect = DescriptorAspect(Descriptor);
    FT_Activate_Size(FSize);
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: height 16 gives 1024. Aspect
    // scales the width alone, so 0.5 makes that 512 across.
    FT_Set_Char_Size(FFace, std::lround(height * aspect * 64), std::lround(height * 64), 72, 72);
  }
  // Frees only this source's size; the face may serve others.
  ~TFreeTypeGlyphs() override { FT_Done_Size(FSize); }

  TFaceMetrics Metrics() const override {
    // FreeType counts in 1/64 pixel and gives the descender as negative below the baseline, hence
    // the sign change.
    return {FSize->metrics.ascender / 64.0, -FSize->metrics.descender / 64.0, FSize->metrics.height / 64.0};
  }

  uint32_t GlyphIndex(char32_t Code) override { return FT_Get_Char_Index(FFace, Code); }

  double Advance(uint32_t Index) override {
    FT_Fixed advance = 0;
    FT_Activate_Size(FSize);
    FT_Get_Advance(FFace, Index, FLoadFlags, &advance);
    // The advance is 16.16 fixed point, and stays 0 if the call fails. Weight and slant do not
    // change it.
    return static_cast<float>(advance / 65536.0);
  }

  bool Render(uint32_t Index, const TGlyphShape& Shape, std::vector<uint8_t>& Coverage, TGlyphBox& Box) override {
    FT_Activate_Size(FSize);
    if (FT_Load_Glyph(FFace, Index, FLoadFlags) != 0 || FFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline* outline = &FFace->glyph->outline;
    if (Shape.Weight != 0) {
      // Pixels become 1/64 units: Weight 0.5 with WeightAspect 0.5 gives 32 across and 16 up.
      FT_Pos x = std::lround(Shape.Weight * 64), y = std::lround(Shape.Weight * Shape.WeightAspect * 64);
      FT_Outline_EmboldenXY(outline, x, y);
      FT_Outline_Translate(outline, x / 2, 0);
    }
    if (Shape.Italic != 0) {
      // Moves each point right by 0.425 x Italic of its height: at Italic 1, a point 10 pixels up
      // shifts by 4.25. Points on the baseline stay put.
      FT_Matrix shear{0x10000, std::lround(Shape.Italic * 0.425 * 0x10000), 0, 0x10000};
      FT_Outline_Transform(outline, &shear);
    }
    // Phase 3 of 4 is 48 units, or 0.75 pixel.
    FT_Outline_Translate(outline, Shape.Phase * 64 / Shape.Phases, 0);
    if (FT_Render_Glyph(FFace->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = FFace->glyph->bitmap;
    Box = {FFace->glyph->bitmap_left, FFace->glyph->bitmap_top, static_cast<int32_t>(bm.width),
           static_cast<int32_t>(bm.rows)};
    for (int y = 0; y < Box.Height; ++y) {
      // Rows in the bitmap may be padded to the pitch; copying them one by one packs them to
      // Box.Width, which the reader of Coverage relies on.
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      Coverage.insert(Coverage.end(), row, row + Box.Width);
    }
    return true;
  }

 private:
  FT_Face FFace;
  FT_Size FSize;
  int32_t FLoadFlags = 0;
};

}  // namespace

std::unique_ptr<TGlyphSource> MakeGlyphSource(const std::string& Path, const FontDescriptor& Descriptor) {
  FT_Face face = Path.empty() ? nullptr : OpenFace(Path);
  if (!face) face = DefaultFace();
  FT_Size size = nullptr;
  // Null when no face opens at all or the size cannot be made.
  if (!face || FT_New_Size(face, &size) != 0) return nullptr;
  return std::make_unique<TFreeTypeGlyphs>(face, size, Descriptor);
}

void FreeGlyphSources() {
  if (!gFaces) return;
  // The default face is one of these entries as well, so it is not released separately.
  for (auto& [path, face] : gFaces->ByFile)
    if (face) FT_Done_Face(face);
  if (gFaces->Library) FT_Done_FreeType(gFaces->Library);
  delete gFaces;
  gFaces = nullptr;
}
