// Classic faces and borders on tiny surfaces, pixel by pixel.
#include "graphics/BtnFrames.h"

#include <gtest/gtest.h>

#include "graphics/DIBPrimitives.h"

namespace {

// The colour is opaque and equals none of the expected face or border tones, so a pixel that still
// holds it was not painted.
constexpr uint32_t kBack = 0xFF123456;

struct Surface {
  // The fill weight 256 leaves exactly kBack in each pixel, and the checks for untouched pixels
  // compare against that value.
  explicit Surface(int W, int H) : Dib(W, H, 32, false) { FillRectAlpha(Dib, Dib.BoundsRect(), kBack, 256); }
  uint32_t At(int X, int Y) const { return *Dib.Pixel32(X, Y); }
  TDIB Dib;
};

// The default base has three different channels (blue 0x80, green 0x90, red 0xA0), so a painter
// that swapped two of them would miss the expected pixels.
TShadeColors Shades(TColor C = 0x8090A0) {
  TShadeColors s;
  MakeShades(s, C, 86);
  return s;
}

// Turns a TColor, which has red in its low byte, into the opaque 0xAARRGGBB form that At returns.
uint32_t P(TColor C) { return ColorToPixel(C, 255); }

TEST(BtnFrames, RaisedBevelsAroundTheBase) {
  const TShadeColors s = Shades();
  for (uint8_t state : {0, 1}) {
    Surface d(4, 4);
    PaintBtnFrame(FS_Raised, d.Dib, Rect(0, 0, 4, 4), s, state);
    // State 1 exchanges the two bevel colours and leaves the geometry alone, so the same pixel
    // checks serve both states.
    const uint32_t light = P(state == 1 ? s.Dark : s.Light), dark = P(state == 1 ? s.Light : s.Dark);
    // The light line stops at x = 2. The top right and bottom left corners belong to the dark
    // line, which is checked over its full length below.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.At(i, 0), light) << i;
    for (int i = 1; i < 3; ++i) EXPECT_EQ(d.At(0, i), light) << i;
    EXPECT_EQ(d.At(3, 0), dark);
    EXPECT_EQ(d.At(0, 3), dark);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.At(i, 3), dark) << i;
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 3; ++x) EXPECT_EQ(d.At(x, y), P(s.Base));
  }
}

// The pixel form of the Gol3D body; the device-context form is checked against it below.
TEST(BtnFrames, Gol3DBodyBandsAndBevels) {
  const TShadeColors s = Shades();
  Surface d(20, 10);
  PaintBtnFrame(FS_GolFlat2, d.Dib, Rect(0, 0, 20, 10), s, 0);
  // The corner where the two light lines meet has a stronger tone of its own. The opposite inner
  // corner, (18, 8), likewise differs from the inner lines that lead to it.
  EXPECT_EQ(d.At(0, 0), P(Shade(s, 1.65f)));
  EXPECT_EQ(d.At(5, 0), P(s.Light));
  EXPECT_EQ(d.At(0, 5), P(s.Light));
  EXPECT_EQ(d.At(5, 9), P(s.Dark));
  EXPECT_EQ(d.At(19, 5), P(s.Dark));
  EXPECT_EQ(d.At(5, 8), P(Shade(s, 0.25f)));
  EXPECT_EQ(d.At(18, 5), P(Shade(s, 0.25f)));
  EXPECT_EQ(d.At(18, 8), P(Shade(s, 0.55f)));
  // The inside is banded. Rows 1 to 4 are the base raised by 5 and rows 6 and 7 the base lowered
  // by 4, with a step of -2 seen at (17, 5).
  for (int y = 1; y <= 4; ++y) EXPECT_EQ(d.At(1, y), P(AddToColor(s.Base, 5))) << y;
  EXPECT_EQ(d.At(17, 5), P(AddToColor(s.Base, -2)));
  for (int y = 6; y <= 7; ++y) EXPECT_EQ(d.At(9, y), P(AddToColor(s.Base, -4))) << y;
}

TEST(BtnFrames, Gol3DDrawsTheBodyInsideABlackFrame) {
  const TShadeColors s = Shades();
  for (uint8_t state : {0, 1}) {
    // FS_Gol3D gets a surface one pixel larger each way because its black frame takes the last
    // column and row. Of 21 x 11 that leaves the 20 x 10 body which FS_GolFlat2 paints alone.
    Surface pixels(20, 10), dc(21, 11);
    // Pressed, Gol3D moves the body's top left in by one: compare the same body rectangle.
    const TRect body = state == 1 ? Rect(1, 1, 20, 10) : Rect(0, 0, 20, 10);
    PaintBtnFrame(FS_GolFlat2, pixels.Dib, body, s, state);
    PaintBtnFrame(FS_Gol3D, dc.Dib, Rect(0, 0, 21, 11), s, state);
    for (int y = body.Top; y < body.Bottom; ++y)
      for (int x = body.Left; x < body.Right; ++x) {
        ASSERT_EQ(dc.At(x, y), pixels.At(x, y)) << x << "," << y;
      }
    EXPECT_EQ(dc.At(20, 10), 0xFF000000u);
    EXPECT_EQ(dc.At(5, 10), 0xFF000000u);
    // Pressed, the body starts at (1, 1), so column 0 shows the frame. In the up state that column
    // belongs to the body and was compared above.
    if (state == 1) {
      EXPECT_EQ(dc.At(0, 5), 0xFF000000u);
    }
  }
}

// The gradient rows of the up face run from the top colour to the bottom one; a single row
// has nothing to run between and stays as it was.
TEST(BtnFrames, GradientFaceRows) {
  const TShadeColors s = Shades();
  // At height 7 the gradient covers rows 2 and 3, so each shows one end colour exactly. At height
  // 6 only row 2 is left to it and keeps kBack, while row 3 already has the tone of the part
  // below.
  struct Case {
    int Height;
    uint32_t Row2, Row3;
  } cases[] = {{7, P(Shade(s, 0.55f)), P(Shade(s, -0.1f))}, {6, kBack, P(Shade(s, 0.25f))}};
  for (const Case& c : cases) {
    Surface d(12, c.Height);
    PaintBtnFrame(FS_GolGradient, d.Dib, Rect(0, 0, 12, c.Height), s, 0);
    EXPECT_EQ(d.At(4, 2), c.Row2) << c.Height;
    EXPECT_EQ(d.At(4, 3), c.Row3) << c.Height;
    EXPECT_EQ(d.At(4, c.Height - 1), 0xFF000000u) << c.Height;  // the shadow
  }
}

TEST(BtnFrames, StylesWithoutAClassicFaceDrawNothing) {
  // The list holds ints so that the bare number 200 can stand beside the enumerators. The painter
  // has to ignore such a value just as it ignores the named styles without a face.
  for (int style : {int{FS_Bitmap}, int{FS_Transparent}, int{FS_VectorTransparent}, int{FS_Sober}, int{FS_Pad2Color}, 200}) {
    Surface d(8, 8);
    PaintBtnFrame(static_cast<TBtnFrameStyle>(style), d.Dib, Rect(0, 0, 8, 8), Shades(), 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(d.At(x, y), kBack) << style;
  }
}

TEST(BtnFrames, CollapsedRectanglesStopTheFace) {
  const TShadeColors s = Shades();
  // The loop counts through the enumerators, so it covers a face only if its value lies between
  // these two. The rectangles are zero wide, one pixel, reversed, and two pixels by one.
  for (int style = FS_Gol3D; style <= FS_GolFlatOld; ++style)
    for (uint8_t state : {0, 1})
      for (TRect r : {Rect(2, 2, 2, 6), Rect(2, 2, 3, 3), Rect(5, 5, 2, 2), Rect(2, 2, 4, 3)}) {
        // Each rectangle gets a fresh surface, otherwise pixels left by an earlier one would count
        // as painted outside the box.
        Surface d(8, 8);
        PaintBtnFrame(static_cast<TBtnFrameStyle>(style), d.Dib, r, s, state);
        // Nothing lands outside the (normalised) rectangle.
        const TRect box{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                        std::max(r.Top, r.Bottom)};
        // For the reversed Rect(5, 5, 2, 2) the box is (2, 2, 5, 5), so a face may paint there or
        // do nothing, but may not touch the rest.
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            if (!box.Contains(TPoint{x, y})) {
              ASSERT_EQ(d.At(x, y), kBack) << style << " " << x << "," << y;
            }
      }
}

TEST(BtnFrames, GlassOfOneRowIsAFlatEdgeRow) {
  Surface d(6, 3);
  // With a base of 128, f is 112. The face adds 18, which gives 130 or 0x82.
  PaintBtnFrame(FS_Glass, d.Dib, Rect(0, 1, 6, 2), Shades(0x808080), 0);
  // d = 1, e = 0: f = base - 16; the face adds 34 + 2 - 18, the sides 12 + 16.
  EXPECT_EQ(d.At(2, 1), 0xFF828282u);
  // The end column adds 28 to 112, which gives 140 or 0x8C.
  EXPECT_EQ(d.At(0, 1), 0xFF8C8C8Cu);
  EXPECT_EQ(d.At(2, 0), kBack);
}

TEST(BtnFrames, BorderStyles) {
  const TShadeColors s = Shades();
  const uint32_t black = 0xFF000000u;
  struct Case {
    TQuickBorderStyle Style;
    uint32_t Outer, Inner;  // pixel (2, 0) and (2, 1)
  } cases[] = {{bsBlack, black, kBack},
               {bsDouble, P(s.Dark), black},
               {bsSingle, P(s.Dark), kBack},
               {bsFlatSingle, P(s.Light), kBack},
               {bsRaised, P(s.Light), kBack},
               {bsOpaqueSingle, kBack, kBack},
               {bsNone, kBack, kBack}};
  for (const Case& c : cases) {
    // One surface takes the pixel form and the other the canvas form. The table is checked on the
    // canvas, and the comparison of all pixels then carries the result over to the pixel form.
    Surface pixels(6, 6), canvas(6, 6);
    PaintQuickBorder(c.Style, pixels.Dib, Rect(0, 0, 6, 6), s);
    PaintQuickBorder(c.Style, *canvas.Dib.Canvas(), Rect(0, 0, 6, 6), s);
    EXPECT_EQ(canvas.At(2, 0), c.Outer) << int(c.Style);
    EXPECT_EQ(canvas.At(2, 1), c.Inner) << int(c.Style);
    // Both forms draw the same opaque pixels.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(pixels.At(x, y), canvas.At(x, y)) << int(c.Style) << " " << x << "," << y;
  }
  Surface d(6, 6);
  PaintQuickBorder(bsSingle, d.Dib, Rect(0, 0, 6, 6), s);
  // The bottom right corner of a single border has a tone apart from the dark line at its top.
  EXPECT_EQ(d.At(5, 5), P(Shade(s, 1.75f)));
  // A colour with an alpha of its own keeps it, premultiplied.
  TShadeColors half = s;
  // The value does not fit a positive 32-bit int, hence the cast. The table's shades have a zero
  // top byte and are drawn opaque, but here the top byte 0x80 counts as alpha.
  half.Light = static_cast<TColor>(0x80FFFFFF);
  PaintQuickBorder(bsFlatSingle, d.Dib, Rect(0, 0, 6, 6), half);
  // White at alpha 128 premultiplies to 128 in each channel. The border overwrites the opaque line
  // drawn before, since blending over it would have left alpha 255.
  EXPECT_EQ(d.At(2, 0), 0x80808080u);
}

TEST(BtnFrames, BorderWidths) {
  EXPECT_EQ(QuickBorderWidth(bsNone), 0);
  // A raised border reports no width although it does paint row 0, as the table in BorderStyles
  // shows. The width therefore cannot tell whether a style draws.
  EXPECT_EQ(QuickBorderWidth(bsRaised), 0);
  EXPECT_EQ(QuickBorderWidth(bsSingle), 1);
  EXPECT_EQ(QuickBorderWidth(bsRoomSingle), 1);
  // The two pixels are the dark line and the black one inside it.
  EXPECT_EQ(QuickBorderWidth(bsDouble), 2);
  EXPECT_EQ(QuickBorderWidth(bsOpaqueDoubleAlt), 2);
  // A value that matches no style falls back to 0.
  EXPECT_EQ(QuickBorderWidth(static_cast<TQuickBorderStyle>(77)), 0);
}

}  // namespace
