// The idle hook lives in the user-interface thread's handler list. It must leave that list
// before the module's code goes away (the application is freed at unload) and before the
// list itself goes (at thread exit, which comes before static destruction when the
// process ends without unloading us), whichever is first.
#include "platform/vcl/Forms.h"

#include "platform/win/IdleHandlers.h"

namespace {

// The handler id on this thread; a trivial thread-local stays readable until the thread ends.
thread_local int tIdleHandler = 0;

void RemoveIdleHook() {
  if (tIdleHandler == 0) return;
  win::RemoveIdleHandler(tIdleHandler);
  tIdleHandler = 0;
}

// Made after the handler list on this thread, so destroyed before it.
struct TIdleHookGuard {
  ~TIdleHookGuard() { RemoveIdleHook(); }
};
thread_local TIdleHookGuard tIdleHookGuard;

}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  RemoveIdleHook();
  tIdleHandler = win::AddIdleHandler([this] { Idle(); });
  (void)&tIdleHookGuard;  // odr-use: constructs the guard now, after the handler list
}

TApplication::~TApplication() { RemoveIdleHook(); }

win::HWND TApplication::MainFormHandle() {
  win::HWND handle = nullptr;
  if (OnGetMainFormHandle) OnGetMainFormHandle(this, handle);
  return handle;
}

void TApplication::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  if (OnHint) OnHint(this);
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
}

TApplication* Application() {
  static TApplication application(nullptr);
  return &application;
}

std::string GetShortHint(const std::string& Hint) {
  return Hint.substr(0, Hint.find('|'));
}

std::string GetLongHint(const std::string& Hint) {
  size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}
