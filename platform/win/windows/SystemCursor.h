// Inside the Windows units only: the system's cursor for a cursor of ours. The library
// names the system's cursors by their resource numbers (IDC_ARROW), as the stand-in takes
// them; the system wants a loaded cursor.
#pragma once

#include "platform/win/Windows.h"

struct HICON__;

namespace win {

HICON__* SystemCursor(HCURSOR Cursor);

}  // namespace win
