// One process-wide record under a mutex; the thread that opened it is the only one that
// may change or read it until it closes it.
#include "platform/win/Clipboard.h"

#include <map>
#include <mutex>
#include <thread>

#include "platform/win/Windows.h"

namespace win {

namespace {

// Keeps the clipboard's blocks by format, along with the thread that has it open. Changes and
// reads of the data go through OpenHere under the lock, while the two format queries need no
// opening. Closing leaves the data in place, so another thread can open the clipboard and read it.
struct TClipboardState {
  std::mutex Lock;
  bool Open = false;
  std::thread::id Opener;
  HWND Owner = nullptr;
  std::map<UINT, HGLOBAL> Data;
};

TClipboardState& State() {
  // Never deleted, so calls made while the program's statics are being destroyed still find it.
  static TClipboardState* s = new TClipboardState;
  return *s;
}

// The caller must hold the lock.
bool OpenHere(const TClipboardState& s) {
  if (s.Open && s.Opener == std::this_thread::get_id()) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

}  // namespace

bool OpenClipboard(HWND Owner) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Open && s.Opener != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  s.Open = true;
  s.Opener = std::this_thread::get_id();
  s.Owner = Owner;
  return true;
}

bool CloseClipboard() {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (!OpenHere(s)) return false;
  s.Open = false;
  s.Opener = {};
  return true;
}

bool EmptyClipboard() {
  // Blocks are taken out under the lock and freed after it is released.
  std::map<UINT, HGLOBAL> old;
  {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (!OpenHere(s)) return false;
    old.swap(s.Data);
  }
  for (auto& [format, mem] : old) GlobalFree(mem);
  return true;
}

HGLOBAL SetClipboardData(UINT Format, HGLOBAL Mem) {
  HGLOBAL previous = nullptr;
  {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (!OpenHere(s)) return nullptr;
    if (GlobalFlags(Mem) == GMEM_INVALID_HANDLE) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    auto it = s.Data.find(Format);
    if (it != s.Data.end()) previous = it->second;
    // Setting the same block again must not free it, since it stays in the map.
    if (previous == Mem) previous = nullptr;
    s.Data[Format] = Mem;
  }
  if (previous) GlobalFree(previous);
  return Mem;
}

HGLOBAL GetClipboardData(UINT Format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (!OpenHere(s)) return nullptr;
  auto it = s.Data.find(Format);
  return it == s.Data.end() ? nullptr : it->second;
}

bool IsClipboardFormatAvailable(UINT Format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Data.count(Format) != 0;
}

int CountClipboardFormats() {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return static_cast<int>(s.Data.size());
}

}  // namespace win
