// The clipboard on Windows is the system's.
#include "platform/win/Clipboard.h"

#include "platform/win/windows/System.h"

namespace win {

// Hands clipboard calls to the system's functions of the same names, changing only the handle
// types. The system's order applies: open, empty, set, close; after a successful SetClipboardData
// the memory belongs to the system, and the caller must not free it.
bool OpenClipboard(HWND Owner) { return ::OpenClipboard(reinterpret_cast<::HWND>(Owner)); }
bool CloseClipboard() { return ::CloseClipboard(); }
bool EmptyClipboard() { return ::EmptyClipboard(); }
HGLOBAL SetClipboardData(UINT Format, HGLOBAL Mem) {
  return reinterpret_cast<HGLOBAL>(::SetClipboardData(Format, reinterpret_cast<::HANDLE>(Mem)));
}
HGLOBAL GetClipboardData(UINT Format) { return reinterpret_cast<HGLOBAL>(::GetClipboardData(Format)); }
bool IsClipboardFormatAvailable(UINT Format) { return ::IsClipboardFormatAvailable(Format); }
int CountClipboardFormats() { return ::CountClipboardFormats(); }

}  // namespace win
