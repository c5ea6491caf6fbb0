// The class is registered once per process and never unregistered: host windows come and
// go, the class stays for the next one.
#include "tools/poise-host/HostWindow.h"

#include "platform/win/Windows.h"

namespace {

const int kHostModule = 0;
constexpr const char* kClassName = "PoiseHostWindow";

}  // namespace

win::HWND CreateHostWindow(int X, int Y, int Width, int Height, bool Visible) {
  static const bool registered = [] {
    win::WNDCLASS c;
    c.lpszClassName = kClassName;
    c.lpfnWndProc = win::DefWindowProc;
    c.hInstance = &kHostModule;
    return win::RegisterClass(c);
  }();
  if (!registered) return nullptr;
  return win::CreateWindowEx(0, kClassName, "", Visible ? win::WS_VISIBLE : 0, X, Y, Width, Height, nullptr,
                             &kHostModule);
}

void PumpHostMessages() {
  win::MSG msg;
  while (win::PeekMessage(msg, nullptr, 0, 0, win::PM_REMOVE)) {
    win::TranslateMessage(msg);
    win::DispatchMessage(msg);
  }
}
