// A thread timer at the system's shortest period: the system makes its message only when
// nothing else waits in the queue, and any loop of the thread dispatches it to the timer's
// procedure, the plug-in's own loops included. The window layer's idle handlers would not
// do: the plug-in runs those of its own copy, never the host's.
#include "tools/poise-host/HostIdle.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "tools/poise-host/PlugModule.h"

namespace {

std::map<UINT_PTR, std::function<void()>>& Handlers() {
  static std::map<UINT_PTR, std::function<void()>> handlers;
  return handlers;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD) {
  auto it = Handlers().find(Id);
  if (it == Handlers().end()) return;
  std::function<void()> handler = it->second;  // it may end its own THostIdle
  handler();
}

}  // namespace

THostIdle::THostIdle(std::function<void()> Handler) : FId(SetTimer(nullptr, 0, USER_TIMER_MINIMUM, Tick)) {
  // Without it a plug-in's menu would wait for steps that never come.
  if (FId == 0) throw EHostError("cannot start the host's idle timer: error " + std::to_string(GetLastError()));
  Handlers()[FId] = std::move(Handler);
}

THostIdle::~THostIdle() {
  KillTimer(nullptr, FId);
  Handlers().erase(FId);
}
