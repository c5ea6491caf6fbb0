// Each operation opens the clipboard around itself, so callers need not.
#include "platform/vcl/Clipbrd.h"

// Shares the window system's clipboard between nested callers by counting the openings in
// FOpenCount, so an inner Close leaves it open for the outer one. TOpened pairs Open with Close,
// also when an exception leaves the scope. Assign holds one opening across the emptying and the
// nested SetAsHandle, so nobody else can write in between.
void TClipboard::Open() {
  if (FOpenCount == 0 && !win::OpenClipboard(nullptr)) throw EPlatformError("Cannot open clipboard");
  ++FOpenCount;
}

void TClipboard::Close() {
  if (FOpenCount == 0) return;
  if (--FOpenCount == 0) win::CloseClipboard();
}

namespace {

struct TOpened {
  TClipboard& C;
  explicit TOpened(TClipboard& c) : C(c) { C.Open(); }
  ~TOpened() { C.Close(); }
  TOpened(const TOpened&) = delete;
  TOpened& operator=(const TOpened&) = delete;
};

}  // namespace

void TClipboard::Clear() {
  TOpened open(*this);
  win::EmptyClipboard();
}

win::HGLOBAL TClipboard::GetAsHandle(win::UINT Format) {
  TOpened open(*this);
  return win::GetClipboardData(Format);
}

void TClipboard::SetAsHandle(win::UINT Format, win::HGLOBAL Data) {
  TOpened open(*this);
  // On success the system owns the memory and it must not be freed here; only a refused handle is
  // still ours.
  if (!win::SetClipboardData(Format, Data)) win::GlobalFree(Data);
}

void TClipboard::Assign(TPersistent* Source) {
  auto* g = dynamic_cast<TGraphic*>(Source);
  if (!g) {
    TPersistent::Assign(Source);
    return;
  }
  win::UINT format = 0;
  win::HGLOBAL data = nullptr;
  win::HPALETTE palette = nullptr;
  g->SaveToClipboardFormat(format, data, palette);
  TOpened open(*this);
  win::EmptyClipboard();
  SetAsHandle(format, data);
  if (palette) win::DeletePalette(palette);  // this clipboard keeps global memory only
}

TClipboard* Clipboard() {
  static TClipboard* clipboard = new TClipboard;
  return clipboard;
}
