// Fonts, pens and brushes, the canvas and the graphic base.
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/win/ScreenMetrics.h"

// Turns colours, fonts, pens and brushes into drawing on a device context, and gives graphics
// their change tracking and file access. A canvas holds a borrowed context; changes to its pen or
// brush only mark the system object stale, and RequirePen or RequireBrush rebuilds and selects it
// at the next drawing call. Since system drawing can leave the fourth byte of 32-bit pixels at
// zero, the drawing calls follow up with MakeOpaque over the area they painted. Most drawing is
// bracketed by Changing and Changed, so an owner can react before and after.
TColor ColorToRGB(TColor Color) {
  // A top byte of 0xFF marks a system colour whose index is the low byte: 0xFF00000F is index 15,
  // the button face, and gives 0xF0F0F0. Other values pass through unchanged. Results hold blue,
  // green, red from high to low, so the highlight 0xD77800 is red 0, green 0x78, blue 0xD7.
  if ((static_cast<uint32_t>(Color) & 0xFF000000u) != 0xFF000000u) return Color;
  // The light standard scheme.
  switch (Color & 0xFF) {
    case 0: return 0xC8C8C8;    // scroll bar
    case 1: return 0x000000;    // desktop
    case 5: return 0xFFFFFF;    // window
    case 8: return 0x000000;    // window text
    case 13: return 0xD77800;   // highlight
    case 14: return 0xFFFFFF;   // highlight text
    case 15: return 0xF0F0F0;   // button face
    case 16: return 0xA0A0A0;   // button shadow
    case 17: return 0x6D6D6D;   // grey text
    case 18: return 0x000000;   // button text
    case 20: return 0xFFFFFF;   // button highlight
    case 23: return 0x000000;   // info text
    case 24: return 0xE1FFFF;   // info background
    default: return 0x000000;
  }
}

namespace {

// A 1 x 1 section holding 0xFF000000, ored over a rectangle: the one block operation of the
// system that sets the fourth byte through a context's origin and clip and keeps the colour.
// One for the module, made on first use and freed when the module ends (a per-thread one
// would be freed at thread exit, after a host may have unloaded the module); Lock keeps a
// second thread from using its context at the same time.
struct TAlphaSource {
  std::mutex Lock;
  win::HDC DC = win::CreateCompatibleDC(nullptr);
  win::HBITMAP Bitmap = nullptr, Old = nullptr;
  TAlphaSource() {
    win::BITMAPINFO info{};
    // The negative height makes the section top-down; with a single row it changes nothing in the
    // layout.
    info.bmiHeader = win::BITMAPINFOHEADER{40, 1, -1, 1, 32, win::BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    if (DC) Bitmap = win::CreateDIBSection(DC, &info, win::DIB_RGB_COLORS, &bits);
    // A null Bitmap is how MakeOpaque learns that the source could not be made.
    if (!Bitmap) return;
    *static_cast<uint32_t*>(bits) = 0xFF000000u;
    Old = win::SelectBitmap(DC, Bitmap);
  }
  ~TAlphaSource() {
    if (Bitmap) {
      // A bitmap cannot be deleted while it is selected into a context, so the original one goes
      // back first.
      win::SelectBitmap(DC, Old);
      win::DeleteBitmap(Bitmap);
    }
    if (DC) win::DeleteDC(DC);
  }
  TAlphaSource(const TAlphaSource&) = delete;
  TAlphaSource& operator=(const TAlphaSource&) = delete;
};

// Puts the edges in order: left 10 and right 2 become left 2 and right 10.
TRect Normalized(const TRect& R) {
  return TRect{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
               std::max(R.Top, R.Bottom)};
}

// The ring of width W inside R.
void MakeFrameOpaque(win::HDC DC, const TRect& R, int W) {
  const TRect r = Normalized(R);
  // When the two sides meet or overlap there is no hole left, so the whole rectangle is done at
  // once.
  if (r.Width() <= 2 * W || r.Height() <= 2 * W) return MakeOpaque(DC, r);
  MakeOpaque(DC, TRect{r.Left, r.Top, r.Right, r.Top + W});
  MakeOpaque(DC, TRect{r.Left, r.Bottom - W, r.Right, r.Bottom});
  // The side strips leave out the rows already covered above and below: a 10 by 6 rectangle with W
  // 1 gives two rows of 10 and two columns of 4.
  MakeOpaque(DC, TRect{r.Left, r.Top + W, r.Left + W, r.Bottom - W});
  MakeOpaque(DC, TRect{r.Right - W, r.Top + W, r.Right, r.Bottom - W});
}

}  // namespace

void MakeOpaque(win::HDC DC, const TRect& R) {
  const TRect r = Normalized(R);
  // Only 32-bit targets have a fourth byte to set; on the others this does nothing.
  if (!DC || r.IsEmpty() || win::GetDeviceTarget(DC).BitCount != 32) return;
  // Constructed on the first call that gets this far; the language makes that initialisation
  // happen once even with several threads.
  static TAlphaSource source;
  if (!source.Bitmap) return;
  std::lock_guard<std::mutex> g(source.Lock);
  // SRCPAINT ors the stretched pixel into the target: 0x00123456 becomes 0xFF123456, the colour
  // bits unchanged.
  win::StretchBlt(DC, r.Left, r.Top, r.Width(), r.Height(), source.DC, 0, 0, 1, 1, win::SRCPAINT);
}

void FillOpaque(win::HDC DC, const TRect& R, TColor Color) {
  if (win::FillSolidRect(DC, R, Color)) MakeOpaque(DC, R);
}

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// --- TFont ---

namespace {

// The product is formed as a double, so it cannot overflow an int. Halves round away from zero.
int MulDivRound(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

}  // namespace

// Size 8 at 96 pixels per inch is 8 * 96 / 72 = 10.67, stored as height -11. Negative heights
// measure the characters, positive ones the whole cell, as for system fonts.
TFont::TFont() : FName("Tahoma"), FPixelsPerInch(win::ScreenPPI()) { FHeight = -MulDivRound(8, FPixelsPerInch, 72); }

void TFont::Assign(TPersistent* Source) {
  auto* f = dynamic_cast<TFont*>(Source);
  if (!f) {
    TPersistent::Assign(Source);
    return;
  }
  if (f == this) return;
  // Compared before copying, so that OnChange is raised once, after all fields are in place, and
  // only for a real difference.
  bool same = FName == f->FName && FHeight == f->FHeight && FStyle == f->FStyle && FColor == f->FColor &&
              FPixelsPerInch == f->FPixelsPerInch;
  FName = f->FName;
  FHeight = f->FHeight;
  FStyle = f->FStyle;
  FColor = f->FColor;
  FPixelsPerInch = f->FPixelsPerInch;
  if (!same) Changed();
}

void TFont::SetName(const std::string& Value) {
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

// The inverse of SetSize: -11 at 96 pixels per inch gives 8.25, so 8. A positive height answers a
// negative size.
int TFont::Size() const { return -MulDivRound(FHeight, 72, FPixelsPerInch); }

void TFont::SetSize(int Value) { SetHeight(-MulDivRound(Value, FPixelsPerInch, 72)); }

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetPixelsPerInch(int Value) {
  // Only the scale between Size and Height changes; the height stays and no change is raised.
  // Height -11 reads as size 8 at 96 but as 6 at 144.
  if (Value > 0) FPixelsPerInch = Value;
}

// --- TBrush, TPen ---

void TBrush::Assign(TPersistent* Source) {
  auto* b = dynamic_cast<TBrush*>(Source);
  if (!b) {
    TPersistent::Assign(Source);
    return;
  }
  if (b == this || (b->FColor == FColor && b->FStyle == FStyle)) return;
  FColor = b->FColor;
  FStyle = b->FStyle;
  Changed();
}

void TBrush::SetColor(TColor Value) {
  // The style is tested too, because a clear brush given the colour it already has must still turn
  // solid.
  if (Value == FColor && FStyle == TBrushStyle::bsSolid) return;
  FColor = Value;
  // Giving a clear brush a colour makes it solid again, as users of brushes expect.
  FStyle = TBrushStyle::bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TPen::Assign(TPersistent* Source) {
  auto* p = dynamic_cast<TPen*>(Source);
  if (!p) {
    TPersistent::Assign(Source);
    return;
  }
  if (p == this || (p->FColor == FColor && p->FWidth == FWidth && p->FStyle == FStyle)) return;
  FColor = p->FColor;
  FWidth = p->FWidth;
  FStyle = p->FStyle;
  Changed();
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TPen::SetWidth(int Value) {
  // Zero and negative widths become 1.
  if (Value < 1) Value = 1;
  if (Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

// --- TCanvas ---

TCanvas::TCanvas() {
  // The canvas depends on these two handlers to learn of changes; replacing either would leave it
  // drawing with an outdated system object.
  FBrush.OnChange = [this](TObject*) { FBrushValid = false; };
  FPen.OnChange = [this](TObject*) { FPenValid = false; };
}

TCanvas::~TCanvas() { SetHandle(nullptr); }

void TCanvas::SetHandle(win::HDC Value, TCanvasSetup* Setup) {
  if (Value != FHandle) {
    // Must come before the handle is replaced, since the original tools go back into the old
    // context.
    ReleaseTools();
    FHandle = Value;
  }
  // Also updated when the handle stays the same; a null handle drops the setup.
  FSetup = Value ? Setup : nullptr;
}

// Needs a pending setup, as FSetup is used without a test. Clearing it means each setup given to
// SetHandle is run at most once.
void TCanvas::RunSetup() const {
  // Cleared first: the setup may ask for the handle itself.
  TCanvasSetup* setup = FSetup;
  FSetup = nullptr;
  setup->Prepare(FHandle);
}

void TCanvas::ReleaseTools() {
  // The originals are selected back before our brush and pen are deleted, because the system does
  // not properly delete an object still in use by a context. With the valid flags cleared, the
  // next drawing call builds new ones.
  if (FHandle) {
    if (FOldBrush) win::SelectBrush(FHandle, FOldBrush);
    if (FOldPen) win::SelectPen(FHandle, FOldPen);
  }
  FOldBrush = nullptr;
  FOldPen = nullptr;
  if (FBrushHandle) win::DeleteBrush(FBrushHandle);
  if (FPenHandle) win::DeletePen(FPenHandle);
  FBrushHandle = nullptr;
  FPenHandle = nullptr;
  FBrushValid = false;
  FPenValid = false;
}

// Selecting is a plain store, so it is done on every call: a RestoreDC by whoever draws on
// the same context cannot leave another brush in place of ours.
void TCanvas::RequireBrush() {
  if (!Handle()) return;
  win::HBRUSH stale = nullptr;
  if (!FBrushValid) {
    // The outdated brush may still be selected, so it is only set aside here and deleted once the
    // new one has taken its place.
    stale = FBrushHandle;
    // A clear brush is kept as a null handle, for which the stock null brush is selected; the
    // drawing methods read null as "nothing filled".
    FBrushHandle =
        FBrush.Style() == TBrushStyle::bsClear ? nullptr : win::CreateSolidBrush(ColorToRGB(FBrush.Color()));
    FBrushValid = true;
  }
  win::HBRUSH old = win::SelectBrush(FHandle, FBrushHandle ? FBrushHandle : win::GetNullBrush());
  // Only the first selection yields the context's own brush; later ones would yield ours, which
  // must not be restored.
  if (!FOldBrush) FOldBrush = old;
  if (stale) win::DeleteBrush(stale);
}

void TCanvas::RequirePen() {
  if (!Handle()) return;
  win::HPEN stale = nullptr;
  if (!FPenValid) {
    stale = FPenHandle;
    // A clear pen is still a real pen object, of the null style, so unlike the brush it needs no
    // stock replacement.
    FPenHandle = win::CreatePen(FPen.Style() == TPenStyle::psClear ? win::PS_NULL : win::PS_SOLID, FPen.Width(),
                                ColorToRGB(FPen.Color()));
    FPenValid = true;
  }
  win::HPEN old = win::SelectPen(FHandle, FPenHandle);
  if (!FOldPen) FOldPen = old;
  if (stale) win::DeletePen(stale);
}

void TCanvas::SetPenPos(TPoint Value) { MoveTo(Value.X, Value.Y); }

TRect TCanvas::ClipRect() const {
  TRect r;
  if (win::HDC dc = Handle()) win::GetClipBox(dc, &r);
  return r;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// An inverted rectangle is an empty one here, as for regions: the system would turn it
// round or mirror it.
void TCanvas::FillRect(const TRect& R) {
  if (!FHandle || R.IsEmpty()) return;
  Changing();
  RequireBrush();
  win::FillRect(FHandle, R, FBrushHandle ? FBrushHandle : win::GetNullBrush());
  // A clear brush painted nothing, so the fourth byte is left alone as well.
  if (FBrushHandle) MakeOpaque(FHandle, R);
  Changed();
}

void TCanvas::FrameRect(const TRect& R) {
  if (!FHandle || R.IsEmpty() || FBrush.Style() == TBrushStyle::bsClear) return;
  Changing();
  RequireBrush();
  win::FrameRect(FHandle, R, FBrushHandle);
  MakeFrameOpaque(FHandle, R, 1);
  Changed();
}

void TCanvas::Rectangle(const TRect& R) {
  if (!FHandle || R.IsEmpty()) return;
  Changing();
  RequireBrush();
  RequirePen();
  win::Rectangle(FHandle, R.Left, R.Top, R.Right, R.Bottom);
  // A filled rectangle is opaque throughout. Without a fill only the outline was drawn, so just a
  // ring as wide as the pen is marked and the inside keeps its fourth byte.
  if (FBrushHandle)
    MakeOpaque(FHandle, R);
  else if (FPen.Style() != TPenStyle::psClear)
    MakeFrameOpaque(FHandle, R, std::max(1, FPen.Width()));
  Changed();
}

void TCanvas::MoveTo(int X, int Y) {
  // Remembered even without a context, since LineTo takes its start from here.
  FPenPos = TPoint{X, Y};
  if (win::HDC dc = Handle()) win::MoveToEx(dc, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y) {
  if (!FHandle) return;
  Changing();
  RequirePen();
  // The start is set again from FPenPos, so whatever else moved the context's position does not
  // matter.
  win::MoveToEx(FHandle, FPenPos.X, FPenPos.Y, nullptr);
  win::LineTo(FHandle, X, Y);
  // True when exactly one coordinate is equal, so slanted lines and lines of no length are left
  // out.
  if (FPen.Style() != TPenStyle::psClear && (X == FPenPos.X) != (Y == FPenPos.Y)) {
    // An upright or level line: the pixels from the start up to, not including, the end, as
    // wide as the pen.
    auto along = [](int From, int To, int& Low, int& High) {
      // From 10 to 14 gives 10 up to 14, pixels 10 to 13. From 14 to 10 gives 11 up to 15, pixels
      // 14 down to 11. Equal values give one pixel, the line's own row or column.
      Low = From <= To ? From : To + 1;
      High = From < To ? To : From + 1;
    };
    TRect run;
    along(FPenPos.X, X, run.Left, run.Right);
    along(FPenPos.Y, Y, run.Top, run.Bottom);
    // Spreads the run around the line by the pen width: a level line at Y 5 with width 3 has off 1
    // and covers rows 4 to 6; with width 2, off is 0 and it covers rows 5 and 6. The ends grow by
    // the same amounts.
    const int w = std::max(1, FPen.Width()), off = (w - 1) / 2;
    MakeOpaque(FHandle, TRect{run.Left - off, run.Top - off, run.Right + w - 1 - off, run.Bottom + w - 1 - off});
  }
  FPenPos = TPoint{X, Y};
  Changed();
}

TColor TCanvas::Pixel(int X, int Y) const {
  win::HDC dc = Handle();
  // Without a context the answer is CLR_INVALID, which is not a colour.
  return dc ? win::GetPixel(dc, X, Y) : win::CLR_INVALID;
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  if (!FHandle) return;
  Changing();
  win::SetPixel(Handle(), X, Y, ColorToRGB(Color));
  MakeOpaque(FHandle, TRect{X, Y, X + 1, Y + 1});
  Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  Changing();
  Graphic->Draw(this, TRect{X, Y, X + Graphic->Width(), Y + Graphic->Height()});
  Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Source, const TRect& SourceRect) {
  if (!FHandle || !Source || !Source->FHandle) return;
  Changing();
  // Stretches or shrinks when the two rectangles differ in size.
  win::StretchBlt(Handle(), Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Source->Handle(), SourceRect.Left,
                  SourceRect.Top, SourceRect.Width(), SourceRect.Height(), FCopyMode);
  // A 32-bit source brings its own fourth byte, which a plain copy must keep; from any other depth
  // there is none, so the target is made opaque. Other copy modes leave it as the operation did.
  if (FCopyMode == win::SRCCOPY && win::GetDeviceTarget(Source->FHandle).BitCount != 32) MakeOpaque(FHandle, Dest);
  Changed();
}

// --- TGraphic ---

void TGraphic::SetSize(int AWidth, int AHeight) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

void TGraphic::SetModified(bool Value) {
  if (Value) {
    // Setting true also raises OnChange, while false clears the flag silently.
    Changed(this);
  } else {
    FModified = false;
  }
}

void TGraphic::Changed(TObject*) {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmCreate);
  SaveToStream(stream);
  // Reached only when SaveToStream has not thrown, so a failed save is never committed.
  stream.Commit();
}

// The base class knows no clipboard format, so both directions raise until a derived graphic
// overrides them.
void TGraphic::LoadFromClipboardFormat(win::UINT, win::HGLOBAL, win::HPALETTE) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SaveToClipboardFormat(win::UINT&, win::HGLOBAL&, win::HPALETTE&) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::DefineProperties(TFiler* Filer) {
  if (!Filer) return;
  // The image travels as one binary property; the last argument keeps an empty graphic from
  // writing it.
  Filer->DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !Empty());
}
