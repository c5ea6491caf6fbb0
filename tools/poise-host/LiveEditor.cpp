// Closing the host window ends the loop instead of destroying the window, so that the
// plug-in hides and frees its editor before the window it lives in goes, as with any host.
#include "tools/poise-host/LiveEditor.h"

#include <cstdio>
#include <string>

#include "platform/win/Windows.h"
#include "tools/poise-host/PlugModule.h"
#if POISE_X11
#include "platform/win/X11Presenter.h"
#endif

#if POISE_X11

namespace {

win::LRESULT ClosingEndsTheLoop(win::HWND Wnd, win::UINT Msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (Msg != win::WM_CLOSE) return win::DefWindowProc(Wnd, Msg, wParam, lParam);
  win::PostQuitMessage(0);
  return 0;
}

}  // namespace

TLiveDisplay::TLiveDisplay() {
  std::string why;
  if (!win::StartX11Presenter(nullptr, why)) throw EHostError("--window cannot show the editor: " + why);
}

TLiveDisplay::~TLiveDisplay() { win::StopX11Presenter(); }

void RunLiveEditor(win::HWND HostWindow, const std::function<void()>& AfterMessage) {
  const auto before = win::SetWindowLongPtr(HostWindow, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ClosingEndsTheLoop));
  win::SetWindowText(HostWindow, "Kelvo Poise");
  // The presenter hears of the new title with the window's next change.
  win::SetWindowPos(HostWindow, nullptr, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  win::UpdateWindow(HostWindow);
  win::SyncX11Presenter();
  TRect r;
  win::GetWindowRect(HostWindow, r);
  std::printf("Window x11=0x%x width=%d height=%d\n", win::X11WindowOf(HostWindow), r.Width(), r.Height());
  std::fflush(stdout);
  win::MSG msg;
  while (win::GetMessage(msg, nullptr, 0, 0)) {
    win::TranslateMessage(msg);
    win::DispatchMessage(msg);
    AfterMessage();
  }
  if (win::IsWindow(HostWindow)) win::SetWindowLongPtr(HostWindow, win::GWLP_WNDPROC, before);
  const std::string error = win::X11PresenterError();
  if (!error.empty()) throw EHostError(error);
}

#else

TLiveDisplay::TLiveDisplay() {
  throw EHostError("--window is not available: poise-host was built without the X11 libraries (libxcb1-dev, libxcb-shm0-dev)");
}

TLiveDisplay::~TLiveDisplay() = default;

void RunLiveEditor(win::HWND, const std::function<void()>&) {}

#endif
