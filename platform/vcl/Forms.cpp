// The idle hook lives in the user-interface thread's handler list. It must leave that list
// before the module's code goes away (the application is freed at unload) and before the
// list itself goes (at thread exit, which comes before static destruction when the
// process ends without unloading us), whichever is first.
#include "platform/vcl/Forms.h"

#include <vector>

#include "platform/win/IdleHandlers.h"

namespace {

// The idle hooks of the applications made on this thread. Made after the thread's handler
// list (the first hook is added before it is touched), so destroyed before that list.
struct TIdleHooks {
  std::vector<int> Ids;
  ~TIdleHooks();
};
thread_local TIdleHooks tIdleHooks;
// Trivial, so still readable after tIdleHooks is gone at thread exit.
thread_local bool tIdleHooksGone = false;

TIdleHooks::~TIdleHooks() {
  for (int id : Ids) win::RemoveIdleHandler(id);
  tIdleHooksGone = true;
}

}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  FIdleHandler = win::AddIdleHandler([this] { Idle(); });
  tIdleHooks.Ids.push_back(FIdleHandler);
}

TApplication::~TApplication() {
  if (tIdleHooksGone) return;  // the thread's hooks went with its handler list
  std::erase(tIdleHooks.Ids, FIdleHandler);
  win::RemoveIdleHandler(FIdleHandler);
}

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
