// poise-host editor --window: the editor handed to a person on a real display. The window
// system's windows are shown there through the X11 presenter, and the message loop runs
// until the person closes the host window.
#pragma once

#include <functional>

#include "platform/win/WinTypes.h"

// The display for as long as it lives; made before the module loads, so that the module
// finds the display's screen metrics. Raises EHostError with one line when there is no
// display or poise-host was built without the X11 libraries.
class TLiveDisplay {
 public:
  TLiveDisplay();
  ~TLiveDisplay();
  TLiveDisplay(const TLiveDisplay&) = delete;
  TLiveDisplay& operator=(const TLiveDisplay&) = delete;
};

// Shows HostWindow (a top-level window of the calling thread) and runs the messages until it
// is closed, calling AfterMessage after each; the window stays, for its owner to take
// apart. Prints "Window x11=ID width=W height=H" once the display shows it. Raises
// EHostError when the display goes away.
void RunLiveEditor(win::HWND HostWindow, const std::function<void()>& AfterMessage);
