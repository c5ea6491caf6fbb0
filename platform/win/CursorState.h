// The cursor's visibility and the rectangle it is confined to, as the window-system
// stand-in keeps them: a display counter (the cursor shows while it is 0 or more) and a clip
// rectangle in screen coordinates (the whole desktop unless a caller set one).
#pragma once

#include "platform/win/WinTypes.h"

namespace win {

// Answers the new display count.
int ShowCursor(bool Show);
bool CursorShown();
// Null frees the cursor; a rectangle is cut to the desktop.
bool ClipCursor(const TRect* Rect);
// The confining rectangle: the desktop when none is set.
bool GetClipCursor(TRect& Rect);
bool CursorClipped();
// Shown, not confined.
void ResetCursorState();

}  // namespace win
