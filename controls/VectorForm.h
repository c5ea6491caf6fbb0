// Forms that draw their whole look themselves inside the client area: background, caption
// highlight, frame ring and size grip, with a focus and appear effect on the animation clock
// and an optional glass frame. They have no system frame, so they move and size themselves
// from drags and pan gestures. TChildVectorForm lives in a parent control and behaves like an
// activatable child window; the popup-menu windows are made of it.
#pragma once

#include "controls/WPControl.h"

enum class TVectorFormStyle { fsSober, fsFlat };

// Drag states of a vector form.
constexpr int vdIdle = -2, vdMoving = -1, vdMovePending = 0;
// The sizing code of the bottom-right zone, where the size grip is.
constexpr int vdSizeGrip = 8;

// The glass frame the desktop compositor extends into the form: the margins (the NCBorder
// widths) through which the glass shows. The platform forms have none, so the vector form
// keeps it.
struct TGlassFrame {
  bool Enabled = false;
  bool SheetOfGlass = false;
  TRect Margins;
};

// Library-wide: whether vector forms other than the popup-menu windows may use glass. Off by
// default: the stand-in has no compositor to show through it.
bool& VectorFormGlassAllowed();

class TVectorForm : public TUnpaintedWPForm {
 public:
  explicit TVectorForm(TComponent* AOwner);
  ~TVectorForm() override;

  TVectorFormStyle Style() const { return FStyle; }
  void SetStyle(TVectorFormStyle Value);
  float HighlightLevel() const { return FHighlightLevel; }
  float ActiveLevel() const { return FActiveLevel; }
  float AppearLevel() const { return FAppearLevel; }
  int DragState() const { return FDragState; }
  // Raises the frame's glow from the last sizing zone (only with animations of level 2 on).
  void SetHighlight(bool Value);

  // Color, lightened by up to the inactive offset while the form is inactive.
  virtual TColor GetBackColor();
  // The sizing code of a point (1 left, 2 right, +3 top, +6 bottom), 0 to move, -2 nothing.
  virtual int HitCaption(int X, int Y);
  // One step of a running move or size drag; X, Y in the form's client coordinates.
  virtual void DragStep(TControl* Control, TShiftState Shift, int X, int Y);
  // One frame of the focus and appear effect (the animation clock calls it).
  void FocusStep();
  // The form minus NCBorder: the frame is drawn inside the client area.
  TRect GetInnerRect() override;
  // Re-evaluates the glass frame with the frame (see GlassFrame).
  void SetBordered(bool Value) override;
  const TGlassFrame& GlassFrame() const { return FGlassFrame; }
  bool GlassExtended() const { return FGlass & 1; }
  // The zone (1..8) the last sizing drag grabbed; the frame glows from there.
  int SizingZone() const { return FSizingZone; }

  void WndProc(TMessage& Message) override;

  TNotifyEvent OnFocusFX;

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void DoShow() override;
  void DoHide() override;
  void StartFocusStep();
  bool TargetActive();
  // Bordered with a frame style and a size that is not fixed.
  bool Resizable();
  // Starts a move (Code 0) or size drag (1..8) at P (client coordinates); FromTouch moves
  // at once. False when nothing starts.
  bool BeginDrag(int Code, TPoint P, bool FromTouch);
  void EndDrag();
  // The popup-menu windows use glass whatever the library-wide setting says.
  virtual bool IsPopupGlass() { return false; }
  void Gesture(TMessage& Message);

  bool FHighlight = false;
  uint8_t FGlass = 0;  // bit 0: the glass frame is extended; bit 1: a frame refresh is pending
  TGlassFrame FGlassFrame;
  TPoint FInnerOrigin;
  TPoint FDragStart;
  TRect FDragBounds;
  int FDragState = vdIdle;
  int FSizingZone = 0;
  TVectorFormStyle FStyle = TVectorFormStyle::fsSober;
  TColor FFrameColor1 = 0, FFrameColor2 = 0;
  float FHighlightLevel = 0, FActiveLevel = 0, FAppearLevel = 1;
  int FInactiveOffset = 4;
};

class TChildVectorForm : public TVectorForm {
 public:
  explicit TChildVectorForm(TComponent* AOwner);
  void WndProc(TMessage& Message) override;

 protected:
  void Resize() override;
  // Focused inside its parent: the other active child forms there deactivate, this one
  // activates and comes to the front.
  void ActivateAsChild();
};
