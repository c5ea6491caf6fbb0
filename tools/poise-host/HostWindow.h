// The host's side of the window system: a plain top-level window of the kind a host embeds
// a plug-in's editor in, and the host's message pump. Shared by poise-host, the tests and
// the benchmarks that show an editor or controls in a host window.
#pragma once

#include "platform/win/WinTypes.h"

// A top-level window of a plain class (registered on first use) at screen position (X, Y),
// visible unless asked otherwise; null when the window system cannot make it. The caller
// destroys it with win::DestroyWindow.
win::HWND CreateHostWindow(int X, int Y, int Width, int Height, bool Visible = true);

// Translates and dispatches every message waiting in the calling thread's queue.
void PumpHostMessages();
