// Forms that draw their whole look themselves inside the client area: background, caption
// highlight and frame ring, with a focus and appear effect on the animation clock. They have
// no system frame, so they move and size themselves from drags. TChildVectorForm lives in a
// parent control and behaves like an activatable child window; the popup-menu windows are
// made of it.
#pragma once

#include "controls/WPControl.h"

enum class TVectorFormStyle { fsSober, fsFlat };

// Drag states of a vector form.
constexpr int vdIdle = -2, vdMoving = -1, vdMovePending = 0;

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

  void WndProc(TMessage& Message) override;

  TNotifyEvent OnFocusFX;

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void DoShow() override;
  void DoHide() override;
  void StartFocusStep();
  bool TargetActive();
  void EndDrag();

  bool FHighlight = false;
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
};
