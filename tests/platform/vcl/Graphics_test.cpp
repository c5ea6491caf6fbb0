// Fonts, brushes and pens announce changes; the canvas draws through its context and does
// nothing without one.
#include "platform/vcl/Graphics.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/SectionContext.h"

TEST(Graphics, FontSizeHeightAndChanges) {
  TFont f;
  EXPECT_EQ(f.Name(), "Tahoma");
  f.SetPixelsPerInch(96);
  f.SetSize(8);
  EXPECT_EQ(f.Height(), -11);
  int changes = 0;
  f.OnChange = [&](TObject* s) { EXPECT_EQ(s, &f); ++changes; };
  f.SetSize(12);
  EXPECT_EQ(f.Height(), -16);
  EXPECT_EQ(f.Size(), 12);
  f.SetHeight(-16);  // unchanged: no event
  f.SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
  EXPECT_TRUE(f.Style().Contains(TFontStyle::fsItalic));
  EXPECT_FALSE(f.Style().Contains(TFontStyle::fsUnderline));
  EXPECT_EQ(f.Style().Bits(), 3);
  f.SetColor(clRed);
  f.SetName("Arial");
  EXPECT_EQ(changes, 4);
  TFont g;
  g.Assign(&f);
  EXPECT_EQ(g.Name(), "Arial");
  EXPECT_EQ(g.Height(), -16);
  EXPECT_EQ(g.Color(), clRed);
  f.SetPixelsPerInch(144);  // keeps the height
  EXPECT_EQ(f.Height(), -16);
  EXPECT_EQ(f.Size(), 8);
}

TEST(Graphics, SystemColours) {
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
}

TEST(Graphics, CanvasDrawsThroughItsContext) {
  TSectionContext section(4, 4);
  ASSERT_NE(section.Bits, nullptr);
  win::HDC dc = section.DC;
  const uint32_t* px = section.Pixels();
  TCanvas c;
  c.FillRect(Rect(0, 0, 4, 4));  // no handle: nothing, no crash
  c.SetHandle(dc);
  int changing = 0, changed = 0;
  c.OnChanging = [&](TObject*) { ++changing; };
  c.OnChange = [&](TObject*) { ++changed; };
  c.Brush()->SetColor(clBlue);
  c.FillRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(px[5], 0xFF0000FFu);
  EXPECT_EQ(px[10], 0u);
  c.Brush()->SetStyle(TBrushStyle::bsClear);
  c.FillRect(Rect(2, 2, 4, 4));
  EXPECT_EQ(px[10], 0u);
  c.Pen()->SetColor(clLime);
  c.MoveTo(0, 3);
  c.LineTo(4, 3);
  EXPECT_EQ(px[12], 0xFF00FF00u);
  EXPECT_EQ(px[15], 0xFF00FF00u);
  EXPECT_EQ(c.PenPos(), (TPoint{4, 3}));
  c.SetPixel(3, 0, clWindow);
  EXPECT_EQ(c.Pixel(3, 0), 0xFFFFFF);
  EXPECT_EQ(changing, 4);
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(c.ClipRect(), Rect(0, 0, 4, 4));
  c.SetHandle(nullptr);
}

TEST(Graphics, CanvasToolsFollowTheContextAndAreGivenBack) {
  TSectionContext sa(2, 2), sb(3, 3);
  ASSERT_TRUE(sa.Bits && sb.Bits);
  win::HDC da = sa.DC, db = sb.DC;
  const uint32_t *a = sa.Pixels(), *b = sb.Pixels();
  win::HBRUSH ownBrush = win::SelectBrush(da, win::GetNullBrush());
  win::SelectBrush(da, ownBrush);
  TCanvas c;
  c.Brush()->SetColor(clBlue);
  c.SetHandle(da);
  c.FillRect(Rect(0, 0, 1, 1));
  c.Brush()->SetColor(clRed);  // changed while bound: the next fill uses it
  c.FillRect(Rect(1, 0, 2, 1));
  EXPECT_EQ(a[0], 0xFF0000FFu);
  EXPECT_EQ(a[1], 0xFFFF0000u);
  c.SetHandle(db);  // the first context gets its own brush back
  EXPECT_EQ(win::SelectBrush(da, ownBrush), ownBrush);
  c.Pen()->SetColor(clLime);
  int saved = win::SaveDC(db);
  c.FillRect(Rect(0, 0, 1, 1));
  win::RestoreDC(db, saved);  // takes the context's own tools back; the canvas still draws with its own
  c.Rectangle(Rect(0, 0, 3, 3));
  EXPECT_EQ(b[0], 0xFF00FF00u);  // the pen's outline
  EXPECT_EQ(b[4], 0xFFFF0000u);  // the brush inside
  c.SetHandle(nullptr);
}
