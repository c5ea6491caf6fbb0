// The windowed base of the library's scroll and number-bar controls: a bevelled border in
// the non-client area, toned from the parent's background. The same unit holds the pointer
// lock used while such controls are dragged (the cursor hidden, its movement read as steps
// and wrapped inside the screen, put back where the drag began) and the library's shared
// "High Visibility" setting.
#pragma once

#include <functional>

#include "controls/QuickControls.h"
#include "graphics/BtnFrames.h"

class TQuickBorderedControl : public TExtraQuickCustomControl {
 public:
  explicit TQuickBorderedControl(TComponent* AOwner);

  TQuickBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TQuickBorderStyle Value);
  int32_t BevelDepth() const { return FBevelDepth; }
  void SetBevelDepth(int32_t Value);
  const TShadeColors& Shades() const { return FShades; }
  // The frame on every side (0 while composited into a root, which draws no frame).
  int BorderWidth();
  // The rectangle the control's content uses (the client rectangle).
  virtual TRect GetContentRect() { return GetClientRect(); }

  void WndProc(TMessage& Message) override;

 protected:
  // Painted into a paint root's surface: no window frame then.
  bool CompositedIntoRoot();
  void PaintBorder();

  TQuickBorderStyle FBorderStyle = bsNone;
  int32_t FBevelDepth = 86;
  TShadeColors FShades;
};

// --- Pointer lock (one at a time, user-interface thread) ---
// Optional hooks a host installs: told when a lock begins (the control's top-level window and
// the point), and reading or moving the cursor in place of the window system.
using TPointerLockHook = std::function<void(win::HWND TopLevel, TPoint Screen)>;
using TGetCursorPosHook = std::function<bool(TPoint& Screen)>;
using TSetCursorPosHook = std::function<bool(TPoint Screen)>;
void SetPointerLockHooks(TPointerLockHook Lock, TGetCursorPosHook Get, TSetCursorPosHook Set);

// Hides the cursor and starts reading relative steps from Screen. False (nothing changed)
// when a lock is held already or the cursor cannot be read. Touch or pen input (ssTouch,
// ssPen in Shift) triples the steps and never moves the cursor.
bool BeginPointerLock(TControl* Control, TPoint Screen, TShiftState Shift);
// How far the pointer went since the last step, as previous minus current position times
// the speed factor; with the mouse the cursor wraps inside the bounds. (0, 0) when unlocked
// or the cursor cannot be read.
TPoint PointerLockStep();
// Puts a mouse cursor back where the lock began and shows it. False when nothing was locked.
bool EndPointerLock();
bool PointerLocked();
// The monitor (within the cursor clip) shrunk by 32 pixels: where the cursor wraps.
TRect PointerLockBounds();

// The library's high-visibility default for buttons: "High Visibility" of the shared
// settings, read on first use (ReadHighVisibilitySetting reads it again); false unless set.
bool HighVisibilityDefault();
void ReadHighVisibilitySetting();
