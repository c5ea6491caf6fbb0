// The touch hooks shared by the control bases and forms of the library: the engine's
// questions and deliveries to a control, the window system's touch messages handed to the
// engine, and the registration of windows for touch input.
#pragma once

#include <functional>

#include "platform/vcl/Controls.h"
#include "touch/TouchTools.h"

// The messages HandleTouchMessage deals with, so that window procedures ask it only then.
inline bool IsTouchMessage(win::UINT Msg) {
  return Msg == CM_TOUCH || Msg == win::WM_TOUCH || Msg == win::WM_TOUCHHITTESTING || Msg == win::WM_GESTURENOTIFY;
}

// Answers the touch engine's CM_TOUCH for Control (DoTouch runs for a delivery), answers
// WM_TOUCHHITTESTING of a windowed control with the best proximity of itself and its children
// that take touches, configures every gesture on WM_GESTURENOTIFY unless gestures are off for
// it or touch is inactive, and hands its WM_TOUCH to the engine. True when the message is done; WM_TOUCH
// answers false so that the default handling closes the input handle as well, unless the
// control did not live through its touches.
bool HandleTouchMessage(TControl* Control, TMessage& Message, const std::function<void()>& DoTouch);
// Registers the control's window for touch hit testing when Wanted, and for touch input too
// when a digitizer is there.
void RegisterForTouch(TWinControl* Control, bool Wanted);
