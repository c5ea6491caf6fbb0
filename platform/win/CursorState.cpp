// Cursor visibility and confinement of the stand-in (user-interface thread only).
#include "platform/win/CursorState.h"

#include <optional>

#include "platform/win/ScreenMetrics.h"

namespace win {

namespace {

// Holds the display count and the optional clip rectangle that the functions below read and change
// without a lock.
int gShowCount = 0;
std::optional<TRect> gClip;

}  // namespace

int ShowCursor(bool Show) { return Show ? ++gShowCount : --gShowCount; }

bool CursorShown() { return gShowCount >= 0; }

bool ClipCursor(const TRect* Rect) {
  if (!Rect) {
    gClip.reset();
    return true;
  }
  // A rectangle wholly off the desktop is refused and the earlier confinement stays; one partly
  // outside is kept as its visible part.
  TRect r = IntersectRect(*Rect, DesktopRect());
  if (r.IsEmpty()) return false;
  gClip = r;
  return true;
}

bool GetClipCursor(TRect& Rect) {
  Rect = gClip ? *gClip : DesktopRect();
  return true;
}

bool CursorClipped() { return gClip.has_value(); }

void ResetCursorState() {
  gShowCount = 0;
  gClip.reset();
}

}  // namespace win
