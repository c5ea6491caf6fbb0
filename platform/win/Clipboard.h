// The clipboard of the window-system stand-in: one per desktop, opened by one thread at a
// time, holding at most one block of global memory per format. Data given to it belongs
// to it (freed by EmptyClipboard or when replaced); data read from it stays its own.
// Thread-safe.
#pragma once

#include <cstdint>

#include "platform/win/GlobalMemory.h"
#include "platform/win/WinTypes.h"

namespace win {

constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_PALETTE = 9;
constexpr uint32_t ERROR_CLIPBOARD_NOT_OPEN = 1418;

// False while another thread has it open. Owner may be null.
bool OpenClipboard(HWND Owner);
// False when this thread does not have it open.
bool CloseClipboard();
// Frees every block; the clipboard must be open on this thread.
bool EmptyClipboard();
// Stores Mem for Format and takes ownership of it; null (and Mem still the caller's) when
// the clipboard is not open on this thread or Mem is not a live handle.
HGLOBAL SetClipboardData(UINT Format, HGLOBAL Mem);
// The block for Format, owned by the clipboard; null when absent or not open here.
HGLOBAL GetClipboardData(UINT Format);
bool IsClipboardFormatAvailable(UINT Format);
int CountClipboardFormats();

}  // namespace win
