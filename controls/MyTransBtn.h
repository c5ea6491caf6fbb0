// The library's push, toggle and menu button: a windowless selector (Value 0 up, 1 down)
// that paints a classic or vector face, a glyph from its own picture or an image list and a
// caption in the vector font, animates press and hover on the animation clock, clicks on
// accelerator keys, turns touches into presses, and opens a popup menu beside itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/CommonQuickControls.h"
#include "graphics/BmpLists.h"
#include "graphics/VectorShapes.h"

class TPopupMenu;

// TTransBtnOptions bits.
using TTransBtnOptions = uint32_t;
constexpr TTransBtnOptions tbDirectClick = 0x1;       // clicks on the press, not the release
constexpr TTransBtnOptions tbNoRelease = 0x2;         // a press on a down button does nothing
constexpr TTransBtnOptions tbNoLostFocus = 0x4;       // moving out while pressed keeps it down
constexpr TTransBtnOptions tbShowPressed = 0x8;
constexpr TTransBtnOptions tbShowDisabled = 0x10;
constexpr TTransBtnOptions tbOnOver = 0x20;           // hovering lights the face
constexpr TTransBtnOptions tbHasDownGlyph = 0x40;
constexpr TTransBtnOptions tbHasDisabledGlyph = 0x80;
constexpr TTransBtnOptions tbHasOnOverGlyph = 0x100;
constexpr TTransBtnOptions tbAutoOnOverGlyph = 0x200;
constexpr TTransBtnOptions tbAutoDisabledGlyph = 0x400;
constexpr TTransBtnOptions tbAutoSize = 0x800;        // a bitmap button takes its glyph's size
constexpr TTransBtnOptions tbBorder = 0x1000;         // classic: BorderStyleEx; vector: outline
constexpr TTransBtnOptions tbFocusParent = 0x2000;
constexpr TTransBtnOptions tbTransparent = 0x4000;
constexpr TTransBtnOptions tbOwnPopupProp = 0x8000;
constexpr TTransBtnOptions tbFlatCornersOnPopup = 0x10000;
constexpr TTransBtnOptions tbHiddenAnim = 0x20000;
constexpr TTransBtnOptions tbDownArrow = 0x40000;
constexpr TTransBtnOptions tbHighlight = 0x80000;
constexpr TTransBtnOptions tbCanEdit = 0x100000;
constexpr TTransBtnOptions tbSplitList = 0x200000;
constexpr TTransBtnOptions tbGlyphFromValue = 0x400000;
constexpr TTransBtnOptions tbNoText = 0x800000;
constexpr TTransBtnOptions tbLeftPopupAlign = 0x1000000;
constexpr TTransBtnOptions tbTextFillWidth = 0x2000000;
constexpr TTransBtnOptions tbTextCenterUpper = 0x4000000;
constexpr TTransBtnOptions tbTextCenterGlyph = 0x8000000;
constexpr TTransBtnOptions tbTextMidEllipsis = 0x10000000;
constexpr TTransBtnOptions tbNoAutoMargins = 0x20000000;
constexpr TTransBtnOptions tbTrashGlyph = 0x40000000;
constexpr TTransBtnOptions tbLightenCaption = 0x80000000;

using TTransBtnOptions2 = uint8_t;
constexpr TTransBtnOptions2 tbStayDown = 0x1;  // each click toggles Down
constexpr TTransBtnOptions2 tbSorted = 0x2;
constexpr TTransBtnOptions2 tbNoTree = 0x4;
constexpr TTransBtnOptions2 tbKeepStateOnPopup = 0x8;

enum TPopupAlign : uint8_t { Popup_Right, Popup_Bottom, Popup_Normal, Popup_Left, Popup_Top };
enum TTextAlign : uint8_t {
  ttaTopLeft, ttaTop, ttaTopRight, ttaRight, ttaBottomRight, ttaBottom, ttaBottomLeft, ttaLeft, ttaCenter,
  ttaBitmapLeft, ttaBitmapRight, ttaBitmapTop, ttaBitmapBottom
};
enum TFXType : uint8_t { FX_None, FX_Blend, FX_Color, FX_HRasterBlend };
enum TFXWhen : uint8_t { FX_OnPress, FX_OnOver, FX_OnDemand };
enum TFXBlink : uint8_t { FX_NoBlink, FX_BlinkOnPress, FX_BlinkOnOver };
using TFXSpeed = uint8_t;

// A set of border styles, bit n for TQuickBorderStyle n; the button draws the first.
using TQuickBorderStyleEx = uint32_t;
constexpr TQuickBorderStyleEx BorderStyleBit(TQuickBorderStyle S) { return 1u << S; }
constexpr TQuickBorderStyleEx bsxDouble = BorderStyleBit(bsDouble);

// Sender, the anchor in the button's coordinates (may be moved).
using TBeforePopup = std::function<void(TObject* Sender, TPoint& Point)>;
// Sender, the value shown, the text to show for it (may be changed).
using TOnVectorDigiGetText = std::function<void(TObject* Sender, int32_t Value, std::string& Text)>;
// Sender, the surface, the caption rectangle; Handled skips the button's own caption.
using TOnPaintCaption = std::function<void(TObject* Sender, TDIB& Surface, const TRect& Rect, bool& Handled)>;

// Effect levels run from 0 (off) to this (fully on).
constexpr int32_t EffectFull = 0x3000;

class TCustomQuickBtn;
// Shows Menu for Button at Screen on the Align side, at least MinWidth wide (0: any), when
// Menu is one of the library's own popup menus, and answers true (false: the button shows it
// as a platform menu). The menus' unit installs it, so that buttons need not know about
// them; the hook may free the button, whose life token the caller checks after it.
using TQuickBtnPopupHook = bool (*)(TCustomQuickBtn* Button, TPopupMenu* Menu, TPoint Screen, TPopupAlign Align,
                                    int MinWidth);
void SetQuickBtnPopupHook(TQuickBtnPopupHook Hook);

class TCustomQuickBtn : public TCustomSelector {
 public:
  explicit TCustomQuickBtn(TComponent* AOwner);
  ~TCustomQuickBtn() override;

  TBtnFrameStyle Style() const { return FStyle; }
  void SetStyle(TBtnFrameStyle Value);
  TTransBtnOptions Options() const { return FOptions; }
  void SetOptions(TTransBtnOptions Value);
  TTransBtnOptions2 Options2() const { return FOptions2; }
  void SetOptions2(TTransBtnOptions2 Value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  TTextAlign TextAlign() const { return FTextAlign; }
  void SetTextAlign(TTextAlign Value);
  // 255: none.
  uint8_t AccelKey() const { return FAccelKey; }
  void SetAccelKey(uint8_t Value) { FAccelKey = Value; }
  // The first style of BorderStyleEx; setting bsUnknown does nothing.
  TQuickBorderStyle BorderStyle() const;
  void SetBorderStyle(TQuickBorderStyle Value);
  TQuickBorderStyleEx BorderStyleEx() const { return FBorderStyleEx; }
  void SetBorderStyleEx(TQuickBorderStyleEx Value);
  TFXType FXType() const { return FFXType; }
  void SetFXType(TFXType Value);
  TFXWhen FXWhen() const { return FFXWhen; }
  void SetFXWhen(TFXWhen Value) { FFXWhen = Value; }
  TFXBlink FXBlink() const { return FFXBlink; }
  void SetFXBlink(TFXBlink Value) { FFXBlink = Value; }
  TFXSpeed FXAttack() const { return FFXAttack; }
  void SetFXAttack(TFXSpeed Value) { FFXAttack = Value; }
  TFXSpeed FXRelease() const { return FFXRelease; }
  void SetFXRelease(TFXSpeed Value) { FFXRelease = Value; }
  // Corner order: top-left, top-right, bottom-right, bottom-left.
  TBtnCornerStyle Corner(int Index) const { return FCorners[Index & 3]; }
  void SetCorner(int Index, TBtnCornerStyle Value);
  TBtnCornerStyle TopLeftCorner() const { return FCorners[0]; }
  void SetTopLeftCorner(TBtnCornerStyle Value) { SetCorner(0, Value); }
  TBtnCornerStyle TopRightCorner() const { return FCorners[1]; }
  void SetTopRightCorner(TBtnCornerStyle Value) { SetCorner(1, Value); }
  TBtnCornerStyle BottomRightCorner() const { return FCorners[2]; }
  void SetBottomRightCorner(TBtnCornerStyle Value) { SetCorner(2, Value); }
  TBtnCornerStyle BottomLeftCorner() const { return FCorners[3]; }
  void SetBottomLeftCorner(TBtnCornerStyle Value) { SetCorner(3, Value); }
  void SetAllCorners(TBtnCornerStyle Value);
  // The button's own picture (owned; copied from Value).
  TDIBmp* Glyph() { return &FGlyph; }
  void SetGlyph(TDIBmp* Value);
  // A picture list to take the glyph from instead (not owned; the button is told when it
  // goes); CVIndex picks its cell.
  TDIBmpList* BmpList() const { return FBmpList; }
  void SetBmpList(TDIBmpList* Value);
  int CVIndex() const { return FCVIndex; }
  void SetCVIndex(int Value);
  // Cells of the glyph strip: up, then down, disabled and hovered as the options say.
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int Value);
  TCustomQuickBtn* SourceButton() const { return FSourceButton; }
  void SetSourceButton(TCustomQuickBtn* Value);
  TColor ExtraColor() const { return FExtraColor; }
  void SetExtraColor(TColor Value);

  bool Down() const { return FDown; }
  virtual void SetDown(bool Value);
  bool Hot() const { return FHot; }
  // 0 up, 1 down when the press began, 2 no press.
  int PressState() const { return FPressState; }
  int32_t EffectLevel() const { return FEffectLevel; }
  // The drop-down arrow's flashes (1 when the button goes down, decaying to 0).
  float Flash() const { return FFlash; }
  float Flash2() const { return FFlash2; }
  const TShadeColors& Shades() const { return FShades; }

  // The popup beside the button (nothing without a menu and BeforePopup). Flags bit 0: the
  // menu is at least as wide as the button's content.
  void ShowPopup(TPopupMenu* Menu, TPopupAlign Align, int Flags);
  void SetHot(bool On);
  void StartEffect(bool On);
  // One frame of the effect (the animation clock calls it).
  void EffectStep();

  void SetValueEx(int32_t Value, bool Notify) override;
  void DoTouch() override;
  void Click() override;
  void WndProc(TMessage& Message) override;

  TNotifyEvent OnPaint;
  TOnPaintCaption OnPaintCaption;
  TOnVectorDigiGetText OnGetText;

 protected:
  void Paint() override;
  // Glyph and caption inside Rect (the content rectangle, pressed offset added).
  virtual void PaintContent(const TRect& Rect);
  // Shows Menu at Screen (ShowPopup's Flags passed on); the quick popup menu takes over here
  // for its own menus. The menu may free the button: callers check its life token after.
  virtual void PopupMenuAt(TPopupMenu* Menu, TPoint Screen, TPopupAlign Align, int Flags);
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WMContextMenu(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The picture and the cell that show now (null when there is none).
  TDIBmp* GlyphSource(TRect& Cell);
  // The face's content rectangle as the last paint left it.
  TRect FaceContent();
  bool Inside(int X, int Y);
  int BorderInset();

  TBtnFrameStyle FStyle = FS_Bitmap;
  TTransBtnOptions FOptions = tbHasDownGlyph | tbAutoSize;
  TTransBtnOptions2 FOptions2 = tbStayDown;
  int FSpacing = 2;
  TTextAlign FTextAlign = ttaCenter;
  uint8_t FAccelKey = 255;
  TQuickBorderStyleEx FBorderStyleEx = bsxDouble;
  TFXType FFXType = FX_None;
  TFXWhen FFXWhen = FX_OnPress;
  TFXBlink FFXBlink = FX_NoBlink;
  TFXSpeed FFXAttack = 85, FFXRelease = 64;
  TBtnCornerStyle FCorners[4] = {BC_Rounded_Medium, BC_Rounded_Medium, BC_Rounded_Medium, BC_Rounded_Medium};
  TDIBmp FGlyph;
  TDIBmpList* FBmpList = nullptr;
  int FCVIndex = 0;
  int FNumGlyphs = 1;
  TCustomQuickBtn* FSourceButton = nullptr;
  TColor FExtraColor = 0;

  TPopupAlign FPopupAlign = Popup_Right;
  TMouseButton FPopupButton = TMouseButton::mbRight;
  TBeforePopup FBeforePopup;

  bool FDown = false;
  int32_t FEffectLevel = 0;
  bool FEffectTarget = false;
  bool FEffectRunning = false;
  float FFlash = 0, FFlash2 = 0;
  int FPressState = 2;
  bool FHot = false;
  bool FSavedDown = false;
  bool FMouseEnabled = true;
  TShadeColors FShades;
  TRect FContent;

 private:
  // The vector face as last painted, with everything that shaped it: repaints of an unchanged
  // face are one blend of this picture.
  struct TFaceKey {
    int Width = 0, Height = 0, PPI = 0, TruePPI = 0;
    TVectorShape Shape;
    bool operator==(const TFaceKey& Other) const;
  };
  TRect PaintVectorFace(TDIB& Surface);
  TFaceKey FFaceKey;
  std::unique_ptr<TDIB> FFace;
  TRect FFaceContent;
};

class TQuickBtn : public TCustomQuickBtn {
 public:
  explicit TQuickBtn(TComponent* AOwner) : TCustomQuickBtn(AOwner) {}

  bool StayDown() const { return FOptions2 & tbStayDown; }
  void SetStayDown(bool Value) { SetOptions2(Value ? FOptions2 | tbStayDown : FOptions2 & ~tbStayDown); }
  TPopupAlign PopupAlign() const { return FPopupAlign; }
  void SetPopupAlign(TPopupAlign Value) { FPopupAlign = Value; }
  TMouseButton PopupButton() const { return FPopupButton; }
  void SetPopupButton(TMouseButton Value) { FPopupButton = Value; }
  const TBeforePopup& BeforePopup() const { return FBeforePopup; }
  void SetBeforePopup(TBeforePopup Value) { FBeforePopup = std::move(Value); }
};
