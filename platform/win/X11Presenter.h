// The X11 presenter, a backend of the window system: every visible top-level window (and
// every window placed into a foreign X window) is shown in an X window of the same size;
// its backing image goes to the display only where it changed, through shared memory where
// the server offers it; the display's pointer, button, wheel, key, crossing and focus events
// come back as injected input at the same coordinates; closing the X window is the window's
// close request (WM_CLOSE). Nothing polls: a reader thread waits on the X connection and
// posts to the user-interface thread's queue, which waits for both.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

namespace win {

// Connects to Display (null or empty: $DISPLAY) and presents from now on. The calling thread
// must be the user-interface thread of the windows shown; every call below belongs on it. Takes the screen's size, and its
// pixels per inch where the desktop states them (Xft.dpi), into the screen metrics. Calls
// nest on that thread: each that answers true needs one StopX11Presenter. Answers false,
// with the reason in one line in Why, when there is no display or it cannot show 32-bit
// true-colour pixels.
bool StartX11Presenter(const char* Display, std::string& Why);
void StopX11Presenter();
bool X11PresenterRunning();

// Shows TopLevel inside the foreign X window Parent (a host's window), at its top-left
// corner, instead of in a window of its own, from now until TopLevel goes. False when the
// presenter is not running, TopLevel is not a top-level window or Parent is no window of
// the display.
bool PresentInX11Window(HWND TopLevel, uint32_t Parent);
// The X window showing TopLevel; 0 while it is not shown.
uint32_t X11WindowOf(HWND TopLevel);
// Answers once the server has handled everything sent to it so far.
void SyncX11Presenter();
// One line saying why the display stopped working; empty while it works.
std::string X11PresenterError();

}  // namespace win
