// The cursor's visibility and confinement on Windows are the system's.
#include "platform/win/CursorState.h"

#include "platform/win/windows/System.h"

namespace win {

namespace {

RECT VirtualScreen() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

int ShowCursor(bool Show) { return ::ShowCursor(Show); }

bool CursorShown() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return ::GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING);
}

bool ClipCursor(const TRect* Rect) { return ::ClipCursor(reinterpret_cast<const RECT*>(Rect)); }

bool GetClipCursor(TRect& Rect) { return ::GetClipCursor(reinterpret_cast<RECT*>(&Rect)); }

bool CursorClipped() {
  RECT clip{}, all = VirtualScreen();
  return ::GetClipCursor(&clip) && !EqualRect(&clip, &all);
}

void ResetCursorState() {
  ::ClipCursor(nullptr);
  // Back to a display count of exactly 0: shown.
  for (int count = ::ShowCursor(TRUE); count != 0;) count = ::ShowCursor(count > 0 ? FALSE : TRUE);
}

}  // namespace win
