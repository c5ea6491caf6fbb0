// Layout works in content coordinates (before the sideways scroll); a window's items keep a
// token of their menu item, so an item freed while the window shows just stops painting
// and answering.
#include "menus/GlassForm.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/Numb.h"
#include "controls/QuickTouch.h"
#include "graphics/DIBColors.h"
#include "graphics/DIBPrimitives.h"
#include "graphics/DIBShapes.h"
#include "menus/QuickPopup.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "touch/TouchTools.h"

namespace {

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int Round(double V) { return static_cast<int>(std::lround(V)); }
// The share of a distance still left after Frame ms, when 1% is to be left after T ms. Factors of
// successive frames multiply, so uneven frames end at the same place as even ones. With T = 300 a
// 16 ms frame leaves about 0.78.
float Ease(double Frame, double T) { return static_cast<float>(std::exp(std::log(0.01) * Frame / T)); }

// The marks of the gutter and the glyph column, as characters of the glyph font's face.
constexpr const char* kCheckMark = "\xE2\x9C\x93";    // check
constexpr const char* kEmptyBox = "\xE2\x98\x90";     // ballot box
constexpr const char* kRadioDot = "\xE2\x97\x8F";     // black circle
constexpr const char* kEmptyCircle = "\xE2\x97\x8B";  // white circle
constexpr const char* kDragHandle = "\xE2\x89\xA1";   // identical to

constexpr uint32_t kTextVCentre = textflags::VertCentre;

// Encodes up to 0xFFFF in at most three bytes, which is enough because callers pass one 16-bit
// half of an image index. 0x2713, for example, becomes E2 9C 93.
std::string Utf8(uint32_t Code) {
  std::string s;
  if (Code < 0x80) {
    s += static_cast<char>(Code);
  } else if (Code < 0x800) {
    s += static_cast<char>(0xC0 | (Code >> 6));
    s += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (Code >> 12));
    s += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (Code & 0x3F));
  }
  return s;
}

// A menu row: a line and a quarter of its font. SpacedLineHeight spaces by 2.5 times its
// factor (0.4 gives one line), so a quarter more than a line is a factor of 0.5.
int RowHeight(TQuickFont& Font) { return Font.SpacedLineHeight(1.25f / 2.5f); }

// Rounded up, so that a fraction of a pixel never makes the space too narrow for the text.
int TextWidth(TQuickFont& Font, const std::string& Text, uint32_t Flags) {
  double w = 0, h = 0;
  Font.MeasureText(Text, w, h, Flags);
  return static_cast<int>(std::ceil(w));
}

}  // namespace

// ---- TBaseGlassForm ---------------------------------------------------------------------------

TBaseGlassForm::TBaseGlassForm(TComponent* AOwner) : TChildVectorForm(AOwner) {}

// A layered window is blended by the window system and needs no repaint. Any other window has to
// paint again, and ApplyPaintOpacity then applies FOpacityFactor, which is why the factor is
// updated before the branch.
void TBaseGlassForm::SetOpacity(uint8_t Value) {
  if (Value == FOpacity) return;
  FOpacity = Value;
  FOpacityFactor = Value / 255.0f;
  if (Layered())
    win::SetLayeredWindowAttributes(Handle(), 0, FOpacity, win::LWA_ALPHA);
  else
    Invalidate();
}

// Asks the live window for its style rather than remembering what CreateParams requested. Before
// the handle exists the answer is false.
bool TBaseGlassForm::Layered() {
  return HandleAllocated() && (win::GetWindowLongPtr(Handle(), win::GWL_EXSTYLE) & win::WS_EX_LAYERED);
}

// Child windows are left unlayered and get their opacity while painting.
void TBaseGlassForm::CreateParams(TCreateParams& Params) {
  TChildVectorForm::CreateParams(Params);
  if (!(Params.Style & win::WS_CHILD)) Params.ExStyle |= win::WS_EX_LAYERED;
}

// FOpacity may have been set before the handle existed, or the handle may be made anew, so the
// stored value is applied to each new window.
void TBaseGlassForm::CreateWnd() {
  TChildVectorForm::CreateWnd();
  // A layered window shows nothing until it has an opacity.
  if (Layered()) win::SetLayeredWindowAttributes(Handle(), 0, FOpacity, win::LWA_ALPHA);
}

// Has to come after all other painting, since it fades what is already on the surface. A layered
// window is skipped, or its opacity would count twice.
void TBaseGlassForm::ApplyPaintOpacity(TDIB& Surface) {
  if (FOpacity < 255 && !Layered()) FadeRect(Surface, GetClientRect(), FOpacityFactor);
}

void TBaseGlassForm::Paint() {
  TDIB* d = QuickCanvas()->DIB();
  if (!d) return;
  FillRectAlpha(*d, GetClientRect(), ColorToPixel(GetBackColor()), 256);
  if (OnPaint) OnPaint(this);
  ApplyPaintOpacity(*d);
}

// ---- TQuickMenuProp ---------------------------------------------------------------------------

TQuickMenuProp::TQuickMenuProp() = default;

// The order matters: the copies are taken once ItemFont has its face, so they share it, and
// SetScale comes last because it measures rows with these fonts. Calling this again discards any
// changes made to the look's fonts, colours and sizes.
void TQuickMenuProp::InitLook() {
  const float scale = PopupDispMetrics().Scale();
  ItemFont.SetName(scale >= 2 ? "P_NormalLight" : "P_Normal");
  DefaultItemFont.CopyFrom(ItemFont);
  DefaultItemFont.SetWeight(0.5f);
  SmallFont.CopyFrom(ItemFont);
  SmallFont.SetWeight(0.2f);
  SmallFont.SetXSpacing(0.2 + 0.3);
  ShortcutFont.CopyFrom(ItemFont);
  ShortcutFont.SetItalic(0.75f);
  ShortcutFont.SetAspect(0.97f);
  ShortcutFont.SetWeight(0.25f);
  GlyphFont.SetName("P_CVGlyphs");
  SmallGlyphFont.SetName("P_CVGlyphs");
  NormalText = 0;
  SetColors(0xC7C2B9, 0x756C5E, 1);
  Opacity = DisplaySettings().FancyAnimations >= 1 ? 251 : 255;
  OpacityStep = 40;
  MinWidth = 0;
  TextIndent = 0;
  SetScale(scale);
}

// Derives the other colours from the two given ones. For a Mode other than 1, NormalText must
// already be set, because the disabled text is mixed from it.
void TQuickMenuProp::SetColors(TColor Background_, TColor SelectionBackground_, int Mode) {
  Background = Background_;
  SelectionBackground = SelectionBackground_;
  SelectionText = AddToColor(SelectionBackground, 136);
  FrameColor = AddToColor(Background, -168);
  MixColor = MixColors(SelectionBackground, Background, 32);
  if (Mode == 1) {
    const TColor d = MixColors(SelectionBackground, Background, 110);
    DisabledText = d;
    SeparatorColor = d;
    TitledSeparatorText = AddToColor(d, 68);
  } else {
    DisabledText = MixColors(NormalText, Background, 58);
    SeparatorColor = 0;
    TitledSeparatorText = MixColors(Background, 0, 192);
  }
}

// Sets all sizes from one factor, overwriting sizes changed by hand except MinWidth and
// TextIndent. Text follows S, which is at least 0.8181818 and so gives an item font of 9; glyphs,
// borders and lines follow x, which never falls below 1. Font heights are set before the rows
// measured from them.
void TQuickMenuProp::SetScale(float S) {
  S = std::max(S, 0.8181818f);
  const float x = std::max(S, 1.0f);
  Scale = S;
  ItemFont.SetHeight(S * 11);
  DefaultItemFont.SetHeight(S * 11);
  SmallFont.SetHeight(S * 9);
  GlyphFont.SetHeight(x * 16);
  SmallGlyphFont.SetHeight(x * 9);
  ItemHeight = RowHeight(ItemFont);
  // Needs ItemHeight from the line above. The row height counts up to 14, but large scales outgrow
  // that limit: at scale 2 the result is 22 * 0.8 = 17.6.
  ShortcutFont.SetHeight(std::max(std::min(static_cast<float>(ItemHeight), 14.0f), S * 11 * 0.8f));
  GutterWidth = ArrowWidth = Round(GlyphFont.Height());
  TitledSeparatorHeight = RowHeight(SmallFont);
  MarginLeft = MarginTop = MarginRight = MarginBottom = Round(S * 2);
  // The lower limits matter at scale 1, where 1.4 would round to a border of 1 and the 0.45 of
  // LineThickness to no line at all.
  BorderWidth = std::max(2, Round(x * 1.4));
  ColumnGap = Round(x * 0.6);
  SeparatorIndent = Round(x * 3);
  LineThickness = std::max(1, Round(x * 0.45));
  LineOffset = Round(x * 3);
  ShortcutGap = Round(x * 22);
  GutterWidthHidden = Round(x * 3);
  ArrowWidthHidden = Round(x * 8);
  // Zero until a window measures its items; MeasureItem widens it in that window's own look.
  GlyphColumnWidth = 0;
  GlyphPadding = Round(x * 8);
}

// Sizes are copied one by one instead of being derived again with SetScale, so values changed by
// hand survive. A field added to the look has to be added here too, or windows would keep their
// old value for it.
void TQuickMenuProp::CopyLook(const TQuickMenuProp& Source) {
  if (&Source == this) return;
  TQuickFont* mine[] = {&ItemFont, &DefaultItemFont, &SmallFont, &ShortcutFont, &GlyphFont, &SmallGlyphFont};
  const TQuickFont* theirs[] = {&Source.ItemFont,     &Source.DefaultItemFont, &Source.SmallFont,
                                &Source.ShortcutFont, &Source.GlyphFont,       &Source.SmallGlyphFont};
  // Pairs the two lists by position, so both must keep the same order and the count must match
  // their length.
  for (int i = 0; i < 6; ++i) mine[i]->CopyFrom(*theirs[i]);
  FrameColor = Source.FrameColor;
  Background = Source.Background;
  NormalText = Source.NormalText;
  SelectionBackground = Source.SelectionBackground;
  SelectionText = Source.SelectionText;
  DisabledText = Source.DisabledText;
  SeparatorColor = Source.SeparatorColor;
  TitledSeparatorText = Source.TitledSeparatorText;
  MixColor = Source.MixColor;
  Opacity = Source.Opacity;
  OpacityStep = Source.OpacityStep;
  SubmenusLeft = Source.SubmenusLeft;
  Scale = Source.Scale;
  MarginLeft = Source.MarginLeft;
  MarginTop = Source.MarginTop;
  MarginRight = Source.MarginRight;
  MarginBottom = Source.MarginBottom;
  MinWidth = Source.MinWidth;
  ItemHeight = Source.ItemHeight;
  TextIndent = Source.TextIndent;
  BorderWidth = Source.BorderWidth;
  ColumnGap = Source.ColumnGap;
  GutterWidth = Source.GutterWidth;
  GutterWidthHidden = Source.GutterWidthHidden;
  ArrowWidth = Source.ArrowWidth;
  ArrowWidthHidden = Source.ArrowWidthHidden;
  GlyphColumnWidth = Source.GlyphColumnWidth;
  GlyphPadding = Source.GlyphPadding;
  SeparatorIndent = Source.SeparatorIndent;
  TitledSeparatorHeight = Source.TitledSeparatorHeight;
  LineThickness = Source.LineThickness;
  LineOffset = Source.LineOffset;
  ShortcutGap = Source.ShortcutGap;
}

// One shared look, made on first use and never freed, so it stays usable while other statics are
// destroyed. Changes made through the reference last until the popup scale changes, when InitLook
// sets everything again.
TQuickMenuProp& DefaultMenuLook() {
  static TQuickMenuProp* look = [] {
    auto* l = new TQuickMenuProp;
    l->InitLook();
    return l;
  }();
  // The popup scale may change while the library runs (tests switch PPI).
  const float scale = std::max(PopupDispMetrics().Scale(), 0.8181818f);
  // The scale is compared after the same lower limit that SetScale applies. A raw 0.75 would never
  // equal the stored 0.8181818, and the look would be rebuilt on every call.
  if (look->Scale != scale) look->InitLook();
  return *look;
}

// ---- TQuickPopupMenuWindow --------------------------------------------------------------------

TQuickPopupMenuWindow::TQuickPopupMenuWindow(TComponent* AOwner) : TBaseGlassForm(AOwner) {
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetFormStyle(TFormStyle::fsStayOnTop);
  SetColor(static_cast<TColor>(0xFF000004));  // clMenu
  SetScaled(false);
  // A provisional size; LayoutAndPlace sets the real bounds for the items shown.
  SetClientWidth(186);
  SetClientHeight(330);
  // The window reads its own touches: taps choose, sideways drags pan the columns.
  SetQuickFlags(FQuickFlags | qfNoChildFocus | qfTouchTarget);
  FBordered = false;
  ScrollBar = new TNumBar(this);
  ScrollBar->BeginLoading();
  ScrollBar->SetName("ScrollBar");
  // Stays hidden until LayoutAndPlace finds columns that do not fit.
  ScrollBar->SetVisible(false);
  ScrollBar->SetOrientation(TTrackBarOrientation::trHorizontal);
  ScrollBar->SetOptions(nbInteger | nbElastic | nbAutoElastic | nbSlideKnob | nbUpdateOnChange | nbPaint_Arrows |
                        nbPaint_Handle);
  ScrollBar->SetStyle(TQuickScrollerStyle::ssSimpleOpaque);
  ScrollBar->SetBtnStyle(FS_VectorTransparent);
  // Line size, page size and both ranges are provisional as well: LayoutAndPlace replaces them
  // when the columns scroll.
  ScrollBar->SetLineSize(50);
  ScrollBar->SetPageSize(100);
  ScrollBar->SetRange(0, 100, 0);
  ScrollBar->SetMoveRange(0, 5);
  ScrollBar->SetMoveSpeed(32.0f);
  ScrollBar->SetSmoothingTime(350);
  ScrollBar->SetInertiaTime(1500);
  ScrollBar->SetArrowsWidth(23);
  ScrollBar->QuickFont()->SetName("P_Normal");
  // This is how bar movement reaches the columns: the handler turns the displayed value into
  // FScrollOffset and repaints.
  ScrollBar->OnChange = [this](TObject* Sender) { ScrollBarChange(Sender); };
  ScrollBar->OnSetKnobWidth = [this](TObject* Sender, int& Length) { ScrollBarSetKnobWidth(Sender, Length); };
  ScrollBar->SetParent(this);
  ScrollBar->Loaded();
}

// Follows the value the bar displays, so a smooth move repaints the columns step by step. The
// clamp stops a negative value from pushing the columns right and keeps the conversion to int in
// range. A change too small to alter the whole-pixel offset paints nothing, though it still stops
// the submenu timer.
void TQuickPopupMenuWindow::ScrollBarChange(TObject*) {
  if (Menu) Menu->StopSubmenuTimer();
  const int offset = static_cast<int>(std::nearbyint(std::clamp(ScrollBar->DisplayedValue(), 0.0, 1e9)));
  if (offset == FScrollOffset) return;
  FScrollOffset = offset;
  Invalidate();
}

// A quarter of the track plus 2, at most 128: a track of 200 gives 52, one of 600 gives 128.
void TQuickPopupMenuWindow::ScrollBarSetKnobWidth(TObject*, int& Length) {
  Length = std::min(ScrollBar->TrackLength() / 4 + 2, 128);
}

// The clock holds this object as a callback target while it animates, so it must be taken off, or
// the next frame would step a freed window. The clock itself may already be gone.
TQuickPopupMenuWindow::~TQuickPopupMenuWindow() {
  MarkDestroying();
  if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(this);
}

// Style is replaced outright, dropping what the base classes chose, while the extended bits are
// added to theirs. The tool window style keeps menus off the taskbar.
void TQuickPopupMenuWindow::CreateParams(TCreateParams& Params) {
  TBaseGlassForm::CreateParams(Params);
  Params.Style = win::WS_POPUP | win::WS_CLIPCHILDREN;
  Params.ExStyle |= win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW | win::WS_EX_WINDOWEDGE | win::WS_EX_LAYERED;
  Params.WinClassName = "TQuickPopupMenuWindow";
}

void TQuickPopupMenuWindow::WndProc(TMessage& Message) {
  if (IsTouchMessage(Message.Msg) && HandleTouchMessage(this, Message, [this] { DoTouch(); })) return;
  switch (Message.Msg) {
    // A click in the menu must not take the activation away from the window that opened it.
    case win::WM_MOUSEACTIVATE:
      Message.Result = win::MA_NOACTIVATE;
      return;
    // The whole window counts as client area, including its painted border, so no part of it acts
    // as a frame to drag or size.
    case win::WM_NCHITTEST:
      Message.Result = win::HTCLIENT;
      return;
    case win::WM_LBUTTONDOWN:
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONUP:
      // The menu's loop reads the mouse; a menu window never moves itself.
      return;
    default:
      TBaseGlassForm::WndProc(Message);
  }
}

// Turns the first touch into the mouse messages that the menu's loop understands; further fingers
// are ignored. Positions are kept in screen pixels, as HandleMouse gets them. Once LeaveMenu has
// cleared Menu, touches do nothing.
void TQuickPopupMenuWindow::DoTouch() {
  TTouchEngine* engine = TouchEngine();
  if (!Menu || engine->TouchCount() <= 0) return;
  const TTouchRecord& touch = engine->TouchAt(0);
  // An unchanged touch would otherwise repeat a mouse move although the finger rests.
  if (touch.Flags & tfUnchanged) return;
  const TPoint at = ClientToScreen(TPoint{static_cast<int>(std::floor(touch.X)), static_cast<int>(std::floor(touch.Y))});
  const TShiftState source = (touch.Flags & win::TOUCHEVENTF_PEN) ? ssPen : ssTouch;
  if (touch.IsDown()) {
    FTouchDown = at;
    FPanning = false;
  }
  // A sideways drag over scrolling columns pans them and chooses nothing.
  if (ScrollBar->Visible() && !touch.IsDown()) {
    if (!FPanning && std::abs(at.X - FTouchDown.X) > 8) {
      // Starts at 9 pixels, since 8 still counts as a tap. The gesture begins at the point first
      // touched, not the present one, so the move that follows makes up the pixels already
      // travelled.
      FPanning = true;
      FormGesture(true, false, FTouchDown.X);
    }
    // Stays true until the next touch goes down, so the release that ends a pan goes to the bar
    // and is not taken as a choice.
    if (FPanning) {
      FormGesture(false, touch.IsUp(), at.X);
      return;
    }
  }
  win::MSG m;
  m.hwnd = Handle();
  m.message = touch.IsDown() ? win::WM_LBUTTONDOWN : touch.IsUp() ? win::WM_LBUTTONUP : win::WM_MOUSEMOVE;
  // The left button is reported as held during moves and as up on release, as in real mouse
  // messages.
  m.wParam = touch.IsUp() ? 0 : win::MK_LBUTTON;
  m.pt = at;
  // The mouse follows the touch, as the desktop moves it, so that hit tests agree.
  win::SetCursorPos(at.X, at.Y);
  Menu->HandleMouse(m, source);
}

// FPanFrom is the bar position plus the finger's X, so subtracting a later X keeps the content
// under the finger. Starting at position 40 with X = 500 stores 540; at X = 470 the bar goes to
// 70. A glide is stopped first, so that the position read is a resting one.
void TQuickPopupMenuWindow::FormGesture(bool Begin, bool End, int X) {
  if (Menu) Menu->StopSubmenuTimer();
  if (Begin) {
    ScrollBar->StopGlide();
    FPanFrom = ScrollBar->Position() + X;
    return;
  }
  ScrollBar->MoveTo(FPanFrom - X, 0, true, mtSampleVelocity);
  // Comes after the last move, so that the velocity sampled there counts in the release.
  if (End) ScrollBar->ReleaseDrag();
}

// Converts from content to client coordinates; only X differs, as columns scroll sideways. An
// index out of range gives an empty rectangle, which lets callers pass one without checking.
TRect TQuickPopupMenuWindow::ItemClientRect(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(FItems.size())) return {};
  TRect r = FItems[static_cast<size_t>(Index)].Rect;
  return TRect{r.Left - FScrollOffset, r.Top, r.Right - FScrollOffset, r.Bottom};
}

TRect TQuickPopupMenuWindow::ItemScreenRect(int Index) {
  const TRect r = ItemClientRect(Index);
  const TPoint o = ClientToScreen(TPoint{0, 0});
  return TRect{r.Left + o.X, r.Top + o.Y, r.Right + o.X, r.Bottom + o.Y};
}

// Index must be valid and its item alive, as it is right after LayoutAndPlace fills the record.
// Width leaves out the gutter, arrow and glyph columns, which are added once all items are known.
// The glyph column is gathered in Look as the widest glyph so far, so it must be zeroed before a
// new round.
void TQuickPopupMenuWindow::MeasureItem(int Index, int& Width, int& Height) {
  TMenuWindowItem& rec = FItems[static_cast<size_t>(Index)];
  TMenuItem* item = rec.Item;
  const TQuickMenuProp& l = Look;
  Width = 0;
  Height = l.ItemHeight;
  // Kind 1 is a plain line: at scale 1 its height is 2 * 3 + 1 = 7, and its zero width never
  // widens a column.
  if (rec.SeparatorKind == 1) {
    Height = 2 * l.LineOffset + l.LineThickness;
    return;
  }
  if (rec.SeparatorKind == 2) {
    Height = l.TitledSeparatorHeight;
    // A title that may be shortened does not widen the column; it is cut to fit whatever the other
    // items need.
    if (rec.Flags & (qmfStartEllipsis | qmfEndEllipsis)) return;
    // Titles run across the gutter and arrow columns, so both widths are taken off here and cancel
    // out when LayoutAndPlace adds them. With both shown, the text, its indents, two separator
    // indents and 1 pixel remain. The first character marks the line and is not drawn.
    Width = 2 * l.TextIndent + TextWidth(Look.SmallFont, item->Caption().substr(1), textflags::NoPrefix) + 1 -
            l.ArrowWidth + (l.SeparatorIndent <= 0 ? l.TextIndent : 2 * l.SeparatorIndent - l.GutterWidth);
    return;
  }
  // Must match the prefix flag PaintItem draws with, or captions containing an ampersand would be
  // measured at the wrong width.
  const uint32_t flags = (rec.Flags & qmfNormalCaption) ? textflags::NoPrefix : 0;
  TQuickFont& font = item->Default() ? Look.DefaultItemFont : Look.ItemFont;
  Width = 2 * l.TextIndent + TextWidth(font, item->Caption(), flags) + 1;
  if (!item->ShortCutText().empty())
    Width += TextWidth(Look.ShortcutFont, item->ShortCutText(), textflags::NoPrefix) + l.ShortcutGap;
  // The upper half of the image index is a character for the glyph column and the lower half one
  // for the gutter; 0xFFFF means none. So 0x2713FFFF has a glyph beside its caption and none in
  // the gutter, and -1 has neither.
  const uint32_t glyph = static_cast<uint32_t>(item->ImageIndex()) >> 16;
  if (glyph != 0xFFFF)
    Look.GlyphColumnWidth =
        std::max(Look.GlyphColumnWidth, TextWidth(Look.GlyphFont, Utf8(glyph), textflags::NoPrefix) + l.GlyphPadding);
}

// Works in passes, each needing the one before: measure items and break them into columns, widen
// the columns, give items their left and right edges, then size and place the window. X and Y are
// the anchor; Alignment 1 puts the right edge there, and 2 the centre, for the first level only.
void TQuickPopupMenuWindow::LayoutAndPlace(int X, int Y, int Alignment) {
  const TQuickPopupOptions options = Menu ? Menu->Options() : 0;
  TQuickMenuProp& l = Look;
  const int b = l.BorderWidth;
  // The options hide these columns only while no visible item needs them; the loop below turns
  // them on again for a mark, an image or a submenu.
  FGutterShown = !(options & poHideGutter);
  FArrowsShown = !(options & poHideSubArrows);
  l.GlyphColumnWidth = 0;
  // The lowest bit makes the height odd, so the bar has a middle row: 34 at scale 2 becomes 35.
  const int barHeight = Round(l.Scale * 17) | 1;
  ScrollBar->SetVisible(false);
  ScrollBar->SetArrowsWidth(Round(l.Scale * 23) | 1);
  // The monitor is found from the menu's popup point rather than X and Y, so submenus are kept in
  // the same work area as the menu that opened them.
  const TPoint at = Menu ? Menu->PopupPoint() : TPoint{X, Y};
  const TRect work = Screen()->MonitorFromPoint(TPoint{at.X + b, at.Y + b}).WorkareaRect;
  const int availableWidth = work.Width() - 2;
  const int availableHeight = work.Height() - 13 - 2 * b;

  FItems.clear();
  FColumns.clear();
  FHighlighted = NoItem;
  FSubmenuItem = NoItem;
  FScrollOffset = 0;
  // If the parent item has been freed, the window is laid out empty instead of reading it.
  TMenuItem* shown = ShownLife ? ShownItem : nullptr;
  const int count = shown ? shown->Count() : 0;
  FItems.resize(static_cast<size_t>(count));
  int checkedRadio = NoItem, radios = 0, plain = 0;
  int columnHeight = l.MarginTop + l.MarginBottom;
  std::vector<int> columnHeights;
  for (int i = 0; i < count; ++i) {
    TMenuItem* item = shown->Items(i);
    TMenuWindowItem& rec = FItems[static_cast<size_t>(i)];
    rec.Item = item;
    // The raw pointer may dangle later; after layout the item is reached through the token.
    rec.Life = item->LifeToken();
    rec.Flags = MenuItemFlags(item);
    // Writes to the menu item itself, showing it at the first level and hiding it in submenus, so
    // it must come before visibility is tested.
    if (rec.Flags & qmfHideIfChild) item->SetVisible(Level == 0);
    rec.SeparatorKind = item->IsLine() ? (item->Caption().size() > 1 ? 2 : 1) : 0;
    rec.Selectable = IsSelectable(item);
    // A hidden item keeps its record, with an empty rectangle, so that indexes into FItems and
    // into the menu's items stay the same.
    if (!item->Visible()) continue;
    if (item->Checked() || item->RadioItem() || item->AutoCheck() || item->ImageIndex() != -1) FGutterShown = true;
    if (HasVisibleChild(item)) FArrowsShown = true;
    // With several selectable default items, the last one is highlighted.
    if (rec.Selectable && item->Default()) FHighlighted = i;
    if (rec.SeparatorKind == 0) {
      if (item->RadioItem()) {
        ++radios;
        if (item->Checked()) checkedRadio = i;
      } else {
        ++plain;
      }
    }
    int w = 0, h = 0;
    MeasureItem(i, w, h);
    const bool broken = item->Break() != TMenuBreak::mbNone;
    // Both margins are already in columnHeight. A full column breaks only if it holds something,
    // so an item taller than the screen gets a column instead of leaving an empty one before it.
    const bool full = columnHeight + h > availableHeight + 1;
    if (FColumns.empty()) {
      FColumns.push_back({i, 0, 0});
    } else if ((full && columnHeight > l.MarginTop + l.MarginBottom) || broken) {
      // The gap includes the margins on both sides of the dividing strip. An mbBreak makes the
      // strip as wide as the border; other breaks, including a full column, use ColumnGap.
      FColumns.back().Gap = (item->Break() == TMenuBreak::mbBreak ? b : l.ColumnGap) + l.MarginLeft + l.MarginRight;
      columnHeights.push_back(columnHeight);
      columnHeight = l.MarginTop + l.MarginBottom;
      FColumns.push_back({i, 0, 0});
    }
    FColumns.back().Width = std::max(FColumns.back().Width, w);
    rec.Column = static_cast<int>(FColumns.size()) - 1;
    // The bottom margin in columnHeight belongs below the last item. At scale 1 the first item
    // starts at 2 + 4 - 2 = 4, just under the border and top margin.
    const int top = b + columnHeight - l.MarginBottom;
    rec.Rect = TRect{0, top, 0, top + h};
    columnHeight += h;
  }
  if (!FColumns.empty()) columnHeights.push_back(columnHeight);

  // Known only now, since any item in the loop may have turned on the gutter or arrows or widened
  // the glyph column.
  const int extra = (FGutterShown ? l.GutterWidth : l.GutterWidthHidden) +
                    (FArrowsShown ? l.ArrowWidth : l.ArrowWidthHidden) + l.GlyphColumnWidth;
  int widest = 0;
  for (TMenuWindowColumn& c : FColumns) {
    c.Width += extra;
    widest = std::max(widest, c.Width);
  }
  if ((options & poSingleColumn) && Level == 0 && Menu && Menu->ColumnWidth() > 0)
    for (TMenuWindowColumn& c : FColumns) c.Width = std::max(Menu->ColumnWidth(), widest);
  FTotalWidth = l.MarginLeft + 2 * b + l.MarginRight;
  for (size_t c = 0; c < FColumns.size(); ++c)
    FTotalWidth += FColumns[c].Width + (c + 1 < FColumns.size() ? FColumns[c].Gap : 0);
  // The missing width goes to the last column, so the columns before it do not move.
  if (FTotalWidth < l.MinWidth && !FColumns.empty()) {
    FColumns.back().Width += l.MinWidth - FTotalWidth;
    FTotalWidth = l.MinWidth;
  }
  std::vector<int> lefts;
  for (int x = b + l.MarginLeft; const TMenuWindowColumn& c : FColumns) {
    lefts.push_back(x);
    x += c.Width + c.Gap;
  }
  // Hidden items have no height and are passed over, keeping their rectangles empty.
  for (TMenuWindowItem& rec : FItems)
    if (rec.Rect.Bottom > rec.Rect.Top) {
      const TMenuWindowColumn& c = FColumns[static_cast<size_t>(rec.Column)];
      rec.Rect.Left = lefts[static_cast<size_t>(rec.Column)];
      rec.Rect.Right = rec.Rect.Left + c.Width;
    }

  int width = (options & poSingleColumn) ? widest + 2 * b + l.MarginLeft + l.MarginRight
                                         : std::min(availableWidth, FTotalWidth);
  int height = 2 * b;
  for (int h : columnHeights) height = std::max(height, h + 2 * b);
  // One column never scrolls, even when it is wider than the window.
  const bool scrolls = FColumns.size() > 1 && (width < FTotalWidth || (options & poSingleColumn));
  if (scrolls) {
    const int line = Menu && Menu->ColumnWidth() > 0 ? widest + l.ColumnGap : 50;
    ScrollBar->SetLineSize(line);
    ScrollBar->SetPageSize(4 * line);
    ScrollBar->SetRange(0, std::max(0, FTotalWidth - width), 0);
    ScrollBar->SetMoveRange(0, std::max(0, FTotalWidth - width));
    ScrollBar->MoveTo(0, 0, false, 0);
    // One pixel less than the bar, whose top row therefore lies over the last row of the bottom
    // margin.
    height += barHeight - 1;
  }
  // These shifts need the final size, so they follow the scroll bar's share of the height.
  if (Level == 0 && Menu && Menu->PopupSide() == Popup_Left) X -= width;
  if (Level == 0 && Menu && Menu->PopupSide() == Popup_Top) Y -= height;
  // X is the last pixel to cover: 500 with a width of 187 gives 314, and the window spans 314 to
  // 500.
  if (Level == 0 && Alignment == 1) X = X + 1 - width;
  if (Level == 0 && Alignment == 2) X -= width / 2;
  if (Level > 0 && Alignment == 1) X = X + 1 - width;
  // The upper limit is raised to the lower one when the window is larger than the space, since
  // std::clamp needs them in order; the window then starts at the left or top edge.
  X = std::clamp(X, work.Left + 1, std::max(work.Left + 1, work.Left + 1 + availableWidth - width));
  Y = std::clamp(Y, work.Top + 1, std::max(work.Top + 1, work.Top + 1 + availableHeight - height));
  SetBounds(X, Y, width, height);
  // The bar has to be in place before the first highlight, because ScrollBy moves through it when
  // it is visible.
  if (scrolls) {
    ScrollBar->SetBounds(b, height - barHeight - b, width - 2 * b, barHeight);
    ScrollBar->SetColor(MixColors(l.SeparatorColor, l.Background, 128));
    ScrollBar->QuickFont()->SetColor(l.NormalText);
    ScrollBar->SetVisible(true);
  }

  // A menu made up of radio items alone opens on its checked one; a single ordinary item prevents
  // this.
  if (FHighlighted == NoItem && plain == 0 && radios > 0) FHighlighted = checkedRadio;
  const int highlight = FHighlighted;
  // Cleared first, because Highlight returns at once for an index that is already highlighted. The
  // call reports nothing to the menu.
  FHighlighted = NoItem;
  if (highlight != NoItem) Highlight(highlight, true, false);
  // Without a clock nothing would ever finish the slide.
  FSlideLevel = DisplaySettings().FancyAnimations > 2 && AnimationClock() ? 1.0f : 0.0f;
  StartAnimation();

  // The window's text lists its visible items, one a line ("left,top,right,bottom enabled
  // checked caption" in screen pixels), for tools that read or drive menus from outside.
  std::string text;
  // Needs the window's final position, so it runs after SetBounds.
  for (int i = 0; i < count; ++i) {
    const TMenuWindowItem& rec = FItems[static_cast<size_t>(i)];
    if (rec.Rect.IsEmpty()) continue;
    const TRect r = ItemScreenRect(i);
    std::string caption = rec.Item->Caption();
    // A line break inside a caption would look like the start of another item.
    std::replace(caption.begin(), caption.end(), '\n', ' ');
    text += std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
            std::to_string(r.Bottom) + " " + (rec.Item->Enabled() ? "1" : "0") + " " +
            (rec.Item->Checked() ? "1" : "0") + " " + caption + "\n";
  }
  SetCaption(text);
}

// Takes client coordinates. The column is found first, then the first item in it whose bottom lies
// below Y, so the top margin answers the first item and the space under the last one answers none.
// Lines and disabled items are answered too; whether they can be chosen is for the caller to
// check.
int TQuickPopupMenuWindow::ItemAt(int X, int Y) {
  const int b = Look.BorderWidth;
  if (X < b || X >= ClientWidth() - b || Y < b) return NoItem;
  const int x = X + FScrollOffset;
  int column = -1;
  for (int c = 0, right = b + Look.MarginLeft; c < static_cast<int>(FColumns.size()); ++c) {
    right += FColumns[static_cast<size_t>(c)].Width + FColumns[static_cast<size_t>(c)].Gap;
    // The boundary lies one left margin before the next column, so the strip between two columns
    // belongs to the left one.
    if (right - Look.MarginLeft > x) {
      column = c;
      break;
    }
  }
  if (column < 0) return NoItem;
  for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
    const TMenuWindowItem& rec = FItems[static_cast<size_t>(i)];
    // A freed item answers none rather than letting the search fall through to the item below it.
    if (!rec.Rect.IsEmpty() && rec.Column == column && rec.Rect.Bottom > Y) return rec.Live() ? i : NoItem;
  }
  return NoItem;
}

void TQuickPopupMenuWindow::RepaintItem(int Index) {
  if (!HandleAllocated() || Index < 0 || Index >= static_cast<int>(FItems.size())) return;
  const TRect r = ItemClientRect(Index);
  win::InvalidateRect(Handle(), &r, false);
}

// Callers work out Delta from the present FScrollOffset, so the sum is an absolute target even
// during a glide. With 900 pixels of columns in a window of 600, the target stays within 0 to 300.
void TQuickPopupMenuWindow::ScrollBy(int Delta) {
  const int limit = std::max(0, FTotalWidth - Width());
  const int offset = std::clamp(FScrollOffset + Delta, 0, limit);
  if (ScrollBar->Visible()) {
    // The bar brings the offset, smoothly, through its OnChange.
    ScrollBar->MoveTo(offset, 0, true, mtSmooth);
    return;
  }
  if (offset == FScrollOffset) return;
  FScrollOffset = offset;
  Invalidate();
}

// Moves the highlight, scrolls it into view and, with Notify, tells the menu and the hint bar.
// Repeating the same index does nothing, so the menu hears of changes only. Both rows are
// repainted, the one left and the one reached.
void TQuickPopupMenuWindow::Highlight(int Index, bool ScrollIntoView, bool Notify) {
  if (Index == FHighlighted) return;
  if (Menu) Menu->ClearDragStart();
  const int old = FHighlighted;
  FHighlighted = Index;
  RepaintItem(old);
  RepaintItem(Index);
  if (Index != NoItem && ScrollIntoView && FTotalWidth > Width()) {
    const TRect r = FItems[static_cast<size_t>(Index)].Rect;
    const int b = Look.BorderWidth;
    if (r.Left - b - Look.MarginLeft < FScrollOffset)
      ScrollBy(r.Left - b - Look.MarginLeft - FScrollOffset);
    else if (r.Right + Look.MarginRight + b > FScrollOffset + Width())
      ScrollBy(r.Right + Look.MarginRight + b - FScrollOffset - Width());
  }
  StartAnimation();
  if (!Notify || !Menu) return;
  // The menu learns of the active window before opacity is applied, and Update paints now, so the
  // new highlight is visible however long the handler below takes.
  Menu->SetActiveWindow(this);
  Menu->ApplyOpacity();
  Update();
  TMenuItem* item = Index != NoItem ? FItems[static_cast<size_t>(Index)].Live() : nullptr;
  if (Menu->OnSelectItem) {
    // The handler may free this window, in which case no member may be touched again, or move the
    // highlight, so the item is looked up afresh afterwards.
    TLifeToken life = LifeToken();
    Menu->OnSelectItem(Menu, item);
    if (!life) return;
    item = FHighlighted != NoItem ? FItems[static_cast<size_t>(FHighlighted)].Live() : nullptr;
  }
  // The hint bar follows the highlight at once, not only when the pointer next rests.
  SetHint(item ? item->Hint() : std::string());
  TPoint cursor;
  win::GetCursorPos(cursor);
  // The hint is taken over only with the pointer on this window or when it already owns the hint.
  if (BoundsRect().Contains(cursor) || Application()->HintControl() == this) {
    Application()->SetHintControl(this);
    Application()->SetHint(GetLongHint(Hint()));
  }
}

// AnimationStep leaves the clock when nothing moves any more, so whatever starts a new movement
// has to call this.
void TQuickPopupMenuWindow::StartAnimation() {
  if (TAnimationClock* clock = AnimationClock()) clock->Add<&TQuickPopupMenuWindow::AnimationStep>(this, false);
}

// Paints one item alone, shifting the origin so that its client coordinates land at the picture's
// corner. Answers null for an item that is hidden or freed. Offset receives the item's place on
// the screen, so this must run before the window is moved.
std::unique_ptr<TDIB> TQuickPopupMenuWindow::TakePicture(int Index, TPoint& Offset) {
  const TRect r = ItemClientRect(Index);
  if (r.IsEmpty() || !FItems[static_cast<size_t>(Index)].Live()) return nullptr;
  auto picture = std::make_unique<TDIB>(r.Width(), r.Height(), 32, true);
  FillRectAlpha(*picture, picture->BoundsRect(), ColorToPixel(Look.Background), 256);
  picture->MoveOrigin(-r.Left, -r.Top);
  PaintItem(*picture, Index);
  picture->MoveOrigin(r.Left, r.Top);
  Offset = ClientToScreen(TPoint{r.Left, r.Top});
  return picture;
}

// Shrinks the window to a picture of the chosen item and lets that fade out. Without a clock
// nothing would end the fade, so it is not begun; a window already fading is left alone.
void TQuickPopupMenuWindow::Flash(int Index) {
  TAnimationClock* clock = AnimationClock();
  if (!clock || DisplaySettings().FancyAnimations < 1 || !HandleAllocated() || Fading()) return;
  if (Index < 0 || Index >= static_cast<int>(FItems.size()) || (FItems[static_cast<size_t>(Index)].Flags & qmfNoAnim))
    return;
  TPoint at;
  std::unique_ptr<TDIB> picture = TakePicture(Index, at);
  if (!picture) return;
  FFadeStart = FOpacity;
  FFadeElapsed = 0;
  FFadeFrames = 0;
  const TRect size = picture->BoundsRect();
  // From here on Paint and AnimationStep take their fading branch, so a paint caused by the resize
  // below already shows the picture. The size was read before, as the pointer is empty after the
  // move.
  FFadeSnapshot = std::move(picture);
  ScrollBar->SetVisible(false);
  const intptr_t ex = win::GetWindowLongPtr(Handle(), win::GWL_EXSTYLE);
  // Mouse clicks now pass through the fading picture to what lies beneath.
  win::SetWindowLongPtr(Handle(), win::GWL_EXSTYLE, ex | win::WS_EX_TRANSPARENT);
  SetBounds(at.X, at.Y, size.Width(), size.Height());
  Invalidate();
  clock->Add<&TQuickPopupMenuWindow::AnimationStep>(this, false);
}

namespace {

// The windows still fading after their menus closed. Made on the first fade, after the
// screen, so that at exit it frees what still fades while the screen's form list is there.
struct TFadingWindows {
  // The token tells whether a window still exists, so one freed after its fade is not deleted
  // again at exit.
  std::vector<std::pair<TQuickPopupMenuWindow*, TLifeToken>> List;
  ~TFadingWindows() {
    for (auto& [window, life] : List)
      if (life) delete window;
  }
};

TFadingWindows& FadingWindows() {
  static TFadingWindows windows;
  return windows;
}

}  // namespace

// Cuts a window loose from a closing menu so it can finish fading. It leaves its owner, which
// would otherwise free it, and joins the list instead. Pointers to the menu and its items are
// dropped because both may be gone before the fade ends; painting needs just the picture by then.
void TQuickPopupMenuWindow::LeaveMenu() {
  if (TComponent* owner = Owner()) owner->RemoveComponent(this);
  auto& list = FadingWindows().List;
  // Drops entries of windows already freed, so that the list does not grow with each menu closed.
  std::erase_if(list, [](const auto& Entry) { return !Entry.second; });
  list.emplace_back(this, LifeToken());
  Menu = nullptr;
  ShownItem = nullptr;
  ShownLife = TLifeToken();
  FItems.clear();
  FColumns.clear();
  FHighlighted = FSubmenuItem = NoItem;
}

// Runs once a frame, either fading the picture or moving the items, never both. Steps are scaled
// by the frame's length, with 16 ms assumed when there is no clock.
void TQuickPopupMenuWindow::AnimationStep() {
  TAnimationClock* clock = AnimationClock();
  const double frame = clock ? clock->FrameInterval() : 16;
  if (FFadeSnapshot) {
    // From the start opacity down to nothing in 1152 ms, slowly at first.
    FFadeElapsed += frame;
    // At 0 ms this is (5001 - 1) * FFadeStart / 5000, the start opacity, and at 1152 ms it is 0.
    // From 251 it has reached about 3.5 halfway and passes below 1 after about 741 ms, which ends
    // the fade.
    const double opacity =
        (std::exp((1 - FFadeElapsed / 1152) * std::log(5001.0)) - 1) * (FFadeStart / 5000.0);
    if (opacity < 1) {
      // The clock is told first, so no further step comes. The window is handed on for release
      // rather than deleted here, as its own method is still running.
      if (clock) clock->Remove<&TQuickPopupMenuWindow::AnimationStep>(this);
      Hide();
      ReleaseMenuWindowLater(this);
    } else if (++FFadeFrames % 2 == 0) {
      // Applied on alternate steps, halving the number of opacity changes. The limit keeps the
      // value within a byte.
      SetOpacity(static_cast<uint8_t>(std::min(255L, std::lround(opacity))));
    }
    return;
  }
  // Highlights grow slowly and fade faster: a 16 ms frame leaves about 0.91 of the way up but 0.78
  // of the way down.
  const float decay = Ease(frame, 750), fall = Ease(frame, 300);
  const float top = 1.75f * Look.Scale;
  bool moving = false;
  for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
    TMenuWindowItem& rec = FItems[static_cast<size_t>(i)];
    const float hover = rec.Hover, arrow = rec.Arrow;
    // An exponential fall would creep on for a long time, so small remainders are set to zero;
    // this is what lets the animation stop.
    if (rec.Arrow > 0) rec.Arrow = rec.Arrow * decay < 1.0f / 1024 ? 0 : rec.Arrow * decay;
    TMenuItem* item = rec.Live();
    if (i == FHighlighted && item && item->Enabled()) {
      // The distance to the top shrinks by the decay factor: at scale 1 the first 16 ms step goes
      // from 0 to about 0.16 of 1.75. A highlighted item that is disabled does not rise.
      rec.Hover = top - (top - rec.Hover) * decay;
      if (top - rec.Hover < 1.0f / 1024) rec.Hover = top;
    } else if (rec.Hover > 0) {
      rec.Hover = rec.Hover * fall < 1.0f / 1024 ? 0 : rec.Hover * fall;
    }
    // The step that reaches the final value still counts as movement and is painted; the next one
    // finds no change and leaves the clock.
    if (rec.Hover != hover || rec.Arrow != arrow) {
      moving = true;
      RepaintItem(i);
    }
  }
  if (FSlideLevel > 0) {
    // Falls from 1 to the cut-off in about 480 ms. All items shift together, so the whole window
    // is repainted.
    FSlideLevel *= Ease(frame, 200);
    if (FSlideLevel < 1.0f / 65536) FSlideLevel = 0;
    moving = true;
    Invalidate();
  }
  if (!moving && clock) clock->Remove<&TQuickPopupMenuWindow::AnimationStep>(this);
}

// A fading window shows its picture alone, as its items have been taken away. Otherwise frame and
// background come first, because PaintItem does not fill an ordinary row.
void TQuickPopupMenuWindow::Paint() {
  TDIB* d = QuickCanvas()->DIB();
  if (!d) return;
  const TRect client{0, 0, Width(), Height()};
  if (FFadeSnapshot) {
    FFadeSnapshot->CopyTo(*d, 0, 0, FFadeSnapshot->BoundsRect());
    ApplyPaintOpacity(*d);
    return;
  }
  const int b = Look.BorderWidth;
  FrameRectAlpha(*d, client, ColorToPixel(Look.FrameColor), 256, b);
  const int bar = ScrollBar->Visible() ? ScrollBar->Height() : 0;
  FillRectAlpha(*d, TRect{b, b, client.Right - b, client.Bottom - b - bar}, ColorToPixel(Look.Background), 256);
  for (size_t c = 1; c < FColumns.size(); ++c) {
    // The gap before column c, across the whole height.
    const int first = FColumns[c].First;
    const TRect next = ItemClientRect(first);
    // Taking the margins off again leaves just the strip that LayoutAndPlace put into the gap.
    const int gap = FColumns[c - 1].Gap - Look.MarginLeft - Look.MarginRight;
    const int right = next.Left - Look.MarginLeft;
    FillRectAlpha(*d, TRect{right - gap, b, right, client.Bottom - b}, ColorToPixel(Look.FrameColor), 256);
  }
  const TRect clip = d->ClipRect();
  for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
    const TMenuWindowItem& rec = FItems[static_cast<size_t>(i)];
    // A freed item leaves plain background in its place until the next layout.
    if (rec.Rect.IsEmpty() || !rec.Live()) continue;
    if (!IntersectRect(ItemClientRect(i), clip).IsEmpty()) PaintItem(*d, i);
  }
  if (OnPaint) OnPaint(this);
  ApplyPaintOpacity(*d);
}

// Draws into client coordinates over a background the caller has already laid. The colours are
// settled in order, later rules winning: a disabled item keeps its disabled text even when
// highlighted, and a titled separator has colours of its own.
void TQuickPopupMenuWindow::PaintItem(TDIB& Dib, int Index) {
  TMenuWindowItem& rec = FItems[static_cast<size_t>(Index)];
  TMenuItem* item = rec.Live();
  if (!item) return;
  const TQuickMenuProp& l = Look;
  const TRect r = ItemClientRect(Index);
  TColor text = l.NormalText, back = l.Background;
  const bool hot = Index == FHighlighted && rec.Selectable;
  if (hot) {
    text = l.SelectionText;
    back = l.SelectionBackground;
    // Hover runs from 0 to 1.75 * Scale, so the mixing weight runs from 176 to 256: the highlight
    // is clearly visible at once and deepens as it settles.
    if (DisplaySettings().FancyAnimations > 2)
      back = MixColors(l.SelectionBackground, l.Background, Round(rec.Hover * 80 / (l.Scale * 1.75)) + 176);
  }
  if (!item->Enabled()) text = l.DisabledText;
  if (rec.SeparatorKind == 2) {
    text = l.TitledSeparatorText;
    back = l.SeparatorColor;
  }
  if (back != l.Background) FillRectAlpha(Dib, r, ColorToPixel(back), 256);
  const int gutter = FGutterShown ? l.GutterWidth : l.GutterWidthHidden;
  const int arrow = FArrowsShown ? l.ArrowWidth : l.ArrowWidthHidden;
  TRect content{r.Left + gutter, r.Top, r.Right - arrow, r.Bottom};
  const uint32_t colour = ColorToPixel(text);
  if (rec.SeparatorKind == 1) {
    FillRectAlpha(Dib, TRect{content.Left, r.Top + l.LineOffset, content.Right, r.Top + l.LineOffset + l.LineThickness},
                  ColorToPixel(l.SeparatorColor), 256);
    return;
  }
  if (rec.SeparatorKind == 2) {
    uint32_t flags = (rec.Flags & qmfStartEllipsis) ? 216 : 24;
    if (rec.Flags & qmfEndEllipsis) flags |= textflags::EndEllipsis;
    if (rec.Flags & qmfNormalCaption) flags |= textflags::NoPrefix;
    // Uses the separator indent on both sides instead of the gutter and arrow columns, as
    // MeasureItem reckoned.
    TRect t{r.Left + l.SeparatorIndent, r.Top, r.Right - l.SeparatorIndent, r.Bottom};
    DrawTextInRect(Dib, Look.SmallFont, item->Caption().substr(1), t, flags, colour, 272);
    return;
  }
  // Sliding in, lower items lag behind: they start fainter and further left.
  const double depth = 4.0 * rec.Rect.Bottom / std::max(static_cast<double>(Height()), 256.0 * l.Scale);
  // The square makes the lag grow quickly with depth. At level 1 in a window 256 high at scale 1,
  // a bottom at 20 gives about 0.04 and the item is nearly in place; at 128 the value is limited
  // to 1 and the item is not yet visible.
  const double slide = std::clamp(FSlideLevel * 0.4 * depth * depth, 0.0, 1.0);
  // One offset serves both movements: the highlight pushes the caption right, the slide holds it
  // back to the left.
  const double shift = rec.Hover - (slide > 0 ? std::sqrt(slide) * 5 * l.Scale : 0);
  const double fade = (1 - slide) * (1 - slide);
  const uint32_t glyph = static_cast<uint32_t>(item->ImageIndex()) >> 16;
  if (glyph != 0xFFFF && l.GlyphColumnWidth > 0) {
    TRect g{content.Left, r.Top, content.Left + l.GlyphColumnWidth, r.Bottom};
    DrawTextInRect(Dib, Look.GlyphFont, Utf8(glyph), g, 0x10801A, colour, Round(fade * 226));
  }
  // Applies to items without a glyph as well, so that all captions line up.
  content.Left += l.GlyphColumnWidth;
  TRect caption{content.Left + l.TextIndent + Round(shift), r.Top, content.Right, r.Bottom};
  const uint32_t captionFlags = kTextVCentre | ((rec.Flags & qmfNormalCaption) ? textflags::NoPrefix : 0);
  DrawTextInRect(Dib, item->Default() ? Look.DefaultItemFont : Look.ItemFont, item->Caption(), caption, captionFlags,
                 colour, Round(fade * 272));
  if (!item->ShortCutText().empty()) {
    TRect s{content.Left, r.Top, content.Right, r.Bottom};
    DrawTextInRect(Dib, Look.ShortcutFont, item->ShortCutText(), s, 0x8019, colour, 188);
  }
  if (FGutterShown) {
    // The gutter takes part in the slide with a smaller offset of its own and ignores the
    // highlight's shift.
    const int back = FSlideLevel > 0 ? Round(std::sqrt(FSlideLevel) * 1.5 * l.Scale) : 0;
    TRect g{r.Left - back, r.Top, r.Left + gutter - back, r.Bottom};
    const uint32_t low = static_cast<uint32_t>(item->ImageIndex()) & 0xFFFF;
    const uint32_t gutterFlags = textflags::AlignCentre | kTextVCentre | textflags::NoPrefix;
    // One mark at most is drawn, the drag handle before the item's own glyph and that before a
    // check or radio mark.
    if (rec.Flags & qmfDraggable) {
      DrawTextInRect(Dib, Look.GlyphFont, kDragHandle, g, gutterFlags, colour, 256);
    } else if (item->ImageIndex() >= 0 && low != 0xFFFF) {
      const int opacity = item->AutoCheck() && !item->Checked() ? 112 : 256;
      DrawTextInRect(Dib, Look.SmallGlyphFont, Utf8(low), g, gutterFlags, colour, opacity);
    } else if (item->Checked() || item->AutoCheck() || item->RadioItem()) {
      // Unchecked marks are faint, and not drawn at all for a disabled item.
      const bool checked = item->Checked();
      if (checked || item->Enabled()) {
        const char* mark = item->RadioItem() ? (checked ? kRadioDot : kEmptyCircle) : (checked ? kCheckMark : kEmptyBox);
        TQuickFont& font = item->RadioItem() ? Look.SmallGlyphFont : Look.GlyphFont;
        DrawTextInRect(Dib, font, mark, g, gutterFlags, colour, checked ? 256 : 72);
      }
    }
  }
  if (FArrowsShown && HasVisibleChild(item)) {
    const float s = l.Scale;
    // The head swings out and back as Arrow falls from 1 to 0: at both ends the terms cancel and
    // it sits in the middle of its column, while at 0.5 it stands 3 * s further right.
    const float x = r.Right - arrow / 2.0f - std::fabs(rec.Arrow * 6 - 3) * s + 3 * s;
    DrawArrowHead(Dib, x, (r.Top + r.Bottom) / 2.0f, 7 * s, 0.8f, 0.2f, 0, colour, 0);
  }
}
