// Global memory on Windows is the system's: our handles are its handles.
#include "platform/win/GlobalMemory.h"

#include "platform/win/windows/System.h"

namespace win {

namespace {

::HGLOBAL System(HGLOBAL Mem) { return reinterpret_cast<::HGLOBAL>(Mem); }

}  // namespace

HGLOBAL GlobalAlloc(uint32_t Flags, size_t Bytes) { return reinterpret_cast<HGLOBAL>(::GlobalAlloc(Flags, Bytes)); }
void* GlobalLock(HGLOBAL Mem) { return ::GlobalLock(System(Mem)); }
bool GlobalUnlock(HGLOBAL Mem) { return ::GlobalUnlock(System(Mem)); }
size_t GlobalSize(HGLOBAL Mem) { return ::GlobalSize(System(Mem)); }
uint32_t GlobalFlags(HGLOBAL Mem) { return ::GlobalFlags(System(Mem)); }
HGLOBAL GlobalFree(HGLOBAL Mem) { return reinterpret_cast<HGLOBAL>(::GlobalFree(System(Mem))); }

}  // namespace win
