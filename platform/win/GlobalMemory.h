// Global memory handles of the window-system stand-in: blocks handed between programs (the
// clipboard's data). A handle is a number that is never given out twice, so a stale or
// made-up handle is refused (ERROR_INVALID_HANDLE) instead of reaching freed memory.
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

struct GlobalRecord;
using HGLOBAL = GlobalRecord*;

constexpr uint32_t GMEM_FIXED = 0x0000;
constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;

// Null (ERROR_NOT_ENOUGH_MEMORY) when the memory cannot be had. Owned by the caller until
// it is freed or given to the clipboard.
HGLOBAL GlobalAlloc(uint32_t Flags, size_t Bytes);
// The block's memory, valid until the matching GlobalUnlock; null for a bad handle.
void* GlobalLock(HGLOBAL Mem);
// False once the lock count is back at zero (or for a bad handle).
bool GlobalUnlock(HGLOBAL Mem);
// 0 for a bad handle.
size_t GlobalSize(HGLOBAL Mem);
// The lock count, or GMEM_INVALID_HANDLE for a bad handle.
constexpr uint32_t GMEM_INVALID_HANDLE = 0x8000;
uint32_t GlobalFlags(HGLOBAL Mem);
// Null when freed; the handle itself when it was bad.
HGLOBAL GlobalFree(HGLOBAL Mem);

}  // namespace win
