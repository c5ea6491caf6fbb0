// The seam a presenter of the virtual screen plugs into: the window system tells it when
// pixels of a top-level window's backing image changed and when a top-level window was
// shown, hidden, moved, sized, re-parented or destroyed. With no presenter set (the
// headless default) each notice costs the test of one pointer.
#pragma once

#include "platform/win/WinTypes.h"

namespace win {

class TScreenBackend {
 public:
  virtual ~TScreenBackend() = default;
  // The window's own user-interface thread calls these, inside the window system's call
  // that caused them; Window stays the window system's. Rects are in the top-level
  // window's coordinates and may reach outside its backing image.
  virtual void BackingChanged(HWND TopLevel, const TRect* Rects, int Count) = 0;
  // Window may have become a child, a top-level window, visible or hidden.
  virtual void WindowChanged(HWND Window) = 0;
  // Called before Window goes; it is still live during the call.
  virtual void WindowDestroyed(HWND Window) = 0;
};

// Backend stays the caller's and must outlive its registration; null removes it. Called on
// the user-interface thread while no window-system call runs.
void SetScreenBackend(TScreenBackend* Backend);
TScreenBackend* ScreenBackend();

}  // namespace win
