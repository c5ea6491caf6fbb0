// Closing the host window ends the loop instead of destroying the window, so that the
// plug-in hides and frees its editor before the window it lives in goes, as with any host.
// Here the X11 presenter shows the window system's windows on the display; on Windows the
// system shows them itself.
#include "tools/poise-host/LiveEditor.h"

#include <cstdio>
#include <string>

#include "platform/win/Windows.h"
#include "tools/poise-host/PlugModule.h"
#if POISE_X11
#include "platform/win/X11Presenter.h"
#endif

#if POISE_X11 || defined(_WIN32)

namespace {

win::LRESULT ClosingEndsTheLoop(win::HWND Wnd, win::UINT Msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (Msg != win::WM_CLOSE) return win::DefWindowProc(Wnd, Msg, wParam, lParam);
  win::PostQuitMessage(0);
  return 0;
}

}  // namespace

#if POISE_X11

TLiveDisplay::TLiveDisplay() {
  std::string why;
  if (!win::StartX11Presenter(nullptr, why)) throw EHostError("--window cannot show the editor: " + why);
}

TLiveDisplay::~TLiveDisplay() { win::StopX11Presenter(); }

namespace {

// Prints the line that tells a script the display shows the window.
void Presented(win::HWND HostWindow, const TRect& Bounds) {
  win::SyncX11Presenter();
  std::printf("Window x11=0x%x width=%d height=%d\n", win::X11WindowOf(HostWindow), Bounds.Width(), Bounds.Height());
}

std::string DisplayError() { return win::X11PresenterError(); }

}  // namespace

#else

TLiveDisplay::TLiveDisplay() = default;
TLiveDisplay::~TLiveDisplay() = default;

namespace {

void Presented(win::HWND, const TRect& Bounds) {
  std::printf("Window width=%d height=%d\n", Bounds.Width(), Bounds.Height());
}

std::string DisplayError() { return {}; }

}  // namespace

#endif

void RunLiveEditor(win::HWND HostWindow, const std::function<void()>& AfterMessage) {
  const auto before = win::SetWindowLongPtr(HostWindow, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ClosingEndsTheLoop));
  win::SetWindowText(HostWindow, "Kelvo Poise");
  // A window menu gives the frame its close box where the window system draws frames; the
  // display hears of the new title and frame with the window's next change.
  win::SetWindowLongPtr(HostWindow, win::GWL_STYLE, win::GetWindowLongPtr(HostWindow, win::GWL_STYLE) | win::WS_SYSMENU);
  win::SetWindowPos(HostWindow, nullptr, 0, 0, 0, 0,
                    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED);
  win::UpdateWindow(HostWindow);
  TRect r;
  win::GetWindowRect(HostWindow, r);
  Presented(HostWindow, r);
  std::fflush(stdout);
  win::MSG msg;
  while (win::GetMessage(msg, nullptr, 0, 0)) {
    win::TranslateMessage(msg);
    win::DispatchMessage(msg);
    AfterMessage();
  }
  if (win::IsWindow(HostWindow)) win::SetWindowLongPtr(HostWindow, win::GWLP_WNDPROC, before);
  const std::string error = DisplayError();
  if (!error.empty()) throw EHostError(error);
}

#else

TLiveDisplay::TLiveDisplay() {
  throw EHostError("--window is not available: poise-host was built without the X11 libraries (libxcb1-dev, libxcb-shm0-dev)");
}

TLiveDisplay::~TLiveDisplay() = default;

void RunLiveEditor(win::HWND, const std::function<void()>&) {}

#endif
