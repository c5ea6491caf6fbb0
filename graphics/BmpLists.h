// A component carrying one glyph strip, so forms can hold glyphs as components; its default
// cell size follows the glyph.
#pragma once

#include "graphics/DIBmp.h"
#include "platform/vcl/Classes.h"

class TDIBmpList : public TComponent {
 public:
  explicit TDIBmpList(TComponent* AOwner);

  TDIBmp* Glyph() { return &FGlyph; }
  // Copies Value into the owned glyph.
  void SetGlyph(TDIBmp* Value);
  int DefaultWidth() const { return FDefaultWidth; }
  void SetDefaultWidth(int Value) { FDefaultWidth = Value; }
  int DefaultHeight() const { return FDefaultHeight; }
  void SetDefaultHeight(int Value) { FDefaultHeight = Value; }
  // Forwards to the glyph's SetDPI.
  void Scale(int DPI, int Flags);

 private:
  void GlyphChanged();

  TDIBmp FGlyph;
  int FDefaultWidth = 0;
  int FDefaultHeight = 0;
};
