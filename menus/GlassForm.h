// The windows of the library's popup menus. TBaseGlassForm adds a whole-window opacity to
// the child vector form; TQuickPopupMenuWindow shows one level of a quick popup menu: a
// borderless, topmost window that never activates, lays the items out in columns and paints
// them with the vector font, with hover and slide-in animation. Its look (fonts, colours,
// metrics) is a TQuickMenuProp it owns, copied from its parent window or the library default.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/VectorForm.h"
#include "platform/vcl/Menus.h"

class TQuickPopupMenu;
class TNumBar;

class TBaseGlassForm : public TChildVectorForm {
 public:
  explicit TBaseGlassForm(TComponent* AOwner);

  uint8_t Opacity() const { return FOpacity; }
  // A top-level form is a layered window, which the desktop shows at this opacity without a
  // repaint; a child form fades its own pixels when it paints.
  void SetOpacity(uint8_t Value);
  float OpacityFactor() const { return FOpacityFactor; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  // Multiplies the painted surface by the opacity unless the window applies it.
  void ApplyPaintOpacity(TDIB& Surface);
  bool Layered();

  uint8_t FOpacity = 255;
  float FOpacityFactor = 1;
};

// The look of a menu window.
class TQuickMenuProp : public TObject {
 public:
  TQuickMenuProp();

  // Fonts and default colours, then the metrics for the popup display scale.
  void InitLook();
  void SetScale(float Scale);
  // Mode 1 derives the disabled, separator and titled-separator colours from the selection.
  void SetColors(TColor Background, TColor SelectionBackground, int Mode);
  void CopyLook(const TQuickMenuProp& Source);

  TQuickFont ItemFont, DefaultItemFont, SmallFont, ShortcutFont, GlyphFont, SmallGlyphFont;
  TColor FrameColor = 0, Background = 0, NormalText = 0, SelectionBackground = 0, SelectionText = 0,
         DisabledText = 0, SeparatorColor = 0, TitledSeparatorText = 0, MixColor = 0;
  int Opacity = 255;
  int OpacityStep = 40;
  bool SubmenusLeft = false;
  float Scale = 1;
  int MarginLeft = 2, MarginTop = 2, MarginRight = 2, MarginBottom = 2;
  int MinWidth = 0;
  int ItemHeight = 16;
  int TextIndent = 0;
  int BorderWidth = 2;
  int ColumnGap = 1;
  int GutterWidth = 16, GutterWidthHidden = 3;
  int ArrowWidth = 16, ArrowWidthHidden = 8;
  int GlyphColumnWidth = 0;
  int GlyphPadding = 8;
  int SeparatorIndent = 3;
  int TitledSeparatorHeight = 14;
  int LineThickness = 1;
  int LineOffset = 3;
  int ShortcutGap = 22;
};

// The library's default look, built on first use.
TQuickMenuProp& DefaultMenuLook();

// An item of a menu window: the menu item (reached only while its token is alive) and where
// and how it shows.
struct TMenuWindowItem {
  TMenuItem* Item = nullptr;
  TLifeToken Life;
  TRect Rect;  // content coordinates, before scrolling; empty for hidden items
  int Column = 0;
  float Slide = 0, Hover = 0, Arrow = 0;
  uint32_t Flags = 0;
  bool Selectable = false;
  int SeparatorKind = 0;  // 0 item, 1 line, 2 titled
  bool Visible() const { return !Rect.IsEmpty(); }
  TMenuItem* Live() const { return Life ? Item : nullptr; }
};

struct TMenuWindowColumn {
  int First = 0;
  int Width = 0;
  int Gap = 0;
};

constexpr int NoItem = -1;

class TQuickPopupMenuWindow : public TBaseGlassForm {
 public:
  explicit TQuickPopupMenuWindow(TComponent* AOwner);
  ~TQuickPopupMenuWindow() override;

  // Set by the menu before layout; not owned.
  TQuickPopupMenu* Menu = nullptr;
  TMenuItem* ShownItem = nullptr;
  TLifeToken ShownLife;
  int Level = 0;
  TQuickMenuProp Look;

  const std::vector<TMenuWindowItem>& Items() const { return FItems; }
  TMenuWindowItem& ItemRecord(int Index) { return FItems[static_cast<size_t>(Index)]; }
  int Highlighted() const { return FHighlighted; }
  // The item whose sub-menu is open (NoItem when none).
  int SubmenuItem() const { return FSubmenuItem; }
  void SetSubmenuItem(int Value) { FSubmenuItem = Value; }
  int ScrollOffset() const { return FScrollOffset; }
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  bool GutterShown() const { return FGutterShown; }
  // The item's rectangle in client coordinates (scrolled).
  TRect ItemClientRect(int Index) const;
  // The item's rectangle in screen coordinates.
  TRect ItemScreenRect(int Index);

  // Lays out the visible items of ShownItem, sizes the window and places it at (X, Y) of the
  // screen (Alignment 0 left, 1 right, 2 centre), then highlights the default item.
  void LayoutAndPlace(int X, int Y, int Alignment);
  void MeasureItem(int Index, int& Width, int& Height);
  int ItemAt(int X, int Y);
  void Highlight(int Index, bool ScrollIntoView, bool Notify);
  // Scrolls by Delta pixels through the columns.
  void ScrollBy(int Delta);
  // The horizontal column scroller (owned by the window; shown only when the columns do not fit).
  TNumBar* ScrollBar = nullptr;
  void ScrollBarChange(TObject* Sender);
  void ScrollBarSetKnobWidth(TObject* Sender, int& Length);
  void AnimationStep();
  // Repaints one item now.
  void RepaintItem(int Index);
  // The item alone, painted on the window's background; Offset gets its top-left on the
  // screen. Null for a hidden or freed item.
  std::unique_ptr<TDIB> TakePicture(int Index, TPoint& Offset);
  // Shrinks the window to the item, lets clicks through and fades it out on the clock; the
  // menu then hands the window on instead of destroying it (LeaveMenu). Nothing without the
  // clock or animations, or for a qmfNoAnim item.
  void Flash(int Index);
  bool Fading() const { return FFadeSnapshot != nullptr; }
  // A fading window belongs to no menu from here on; it frees itself when the fade ends (or
  // at exit).
  void LeaveMenu();

  void WndProc(TMessage& Message) override;
  // The window's touches: the first one acts as the mouse does, with ssTouch or ssPen, and
  // while the columns scroll a sideways drag pans them.
  void DoTouch();
  // The pan: Begin remembers where the bar and the touch were, later calls move the bar by
  // what the touch moved since (X in screen pixels); End lets it glide on.
  void FormGesture(bool Begin, bool End, int X);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void PaintItem(TDIB& Dib, int Index);
  void StartAnimation();

 private:
  std::vector<TMenuWindowItem> FItems;
  std::vector<TMenuWindowColumn> FColumns;
  int FHighlighted = NoItem;
  int FSubmenuItem = NoItem;
  int FScrollOffset = 0;
  int FTotalWidth = 0;
  bool FGutterShown = true;
  bool FArrowsShown = true;
  float FSlideLevel = 0;
  double FPanFrom = 0;
  bool FPanning = false;
  TPoint FTouchDown;
  std::unique_ptr<TDIB> FFadeSnapshot;
  double FFadeElapsed = 0;
  float FFadeStart = 0;
  int FFadeFrames = 0;
};
