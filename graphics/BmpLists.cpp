// The glyph-strip component: its default cell size follows every change of the glyph.
#include "graphics/BmpLists.h"

TDIBmpList::TDIBmpList(TComponent* AOwner) : TComponent(AOwner) {
  FGlyph.OnChange = [this](TObject*) { GlyphChanged(); };
}

void TDIBmpList::SetGlyph(TDIBmp* Value) { FGlyph.Assign(Value); }

void TDIBmpList::GlyphChanged() {
  if (FGlyph.Empty()) return;
  FDefaultWidth = FGlyph.CellWidth();
  FDefaultHeight = FGlyph.Height();
}

void TDIBmpList::Scale(int DPI, int Flags) { FGlyph.SetDPI(DPI, Flags); }
