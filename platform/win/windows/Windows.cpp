// The window system's calls on Windows: the system's own, with our handles being its
// handles. So far the thread's last error; the windows themselves follow.
#include "platform/win/Windows.h"

#include "platform/win/windows/System.h"

namespace win {

uint32_t GetLastError() { return ::GetLastError(); }
void SetLastError(uint32_t Code) { ::SetLastError(Code); }

}  // namespace win
