// Handlers are per thread; a handler may add or remove handlers while it runs, so the
// list is walked by id rather than by iterator.
#include "platform/win/IdleHandlers.h"

#include <utility>
#include <vector>

namespace win {
namespace {

struct Entry {
  int Id;
  IdleHandler Handler;
};

// The list is reached through a plain pointer so that it can be asked for after the
// thread's destructors ran (a module's static destructors at process exit remove their
// handlers after the main thread's thread-locals are gone); then it is null and removal
// does nothing. Only this library, never a module, holds a thread-local with a
// destructor: one would pin the module in memory until the thread ends.
thread_local std::vector<Entry>* tHandlers = nullptr;
thread_local bool tHandlersGone = false;
thread_local int tNextId = 1;

struct TReaper {
  ~TReaper() {
    delete tHandlers;
    tHandlers = nullptr;
    tHandlersGone = true;
  }
};
thread_local TReaper tReaper;

std::vector<Entry>* List() {
  if (!tHandlers && !tHandlersGone) {
    (void)&tReaper;  // constructs it, so the list is freed at thread exit
    tHandlers = new std::vector<Entry>;
  }
  return tHandlers;
}

}  // namespace

int AddIdleHandler(IdleHandler Handler) {
  std::vector<Entry>* list = List();
  if (!list) return 0;
  int id = tNextId++;
  list->push_back({id, std::move(Handler)});
  return id;
}

void RemoveIdleHandler(int Id) {
  if (tHandlers) std::erase_if(*tHandlers, [Id](const Entry& e) { return e.Id == Id; });
}

void RunIdleHandlers() {
  if (!tHandlers) return;
  std::vector<int> ids;
  for (const Entry& e : *tHandlers) ids.push_back(e.Id);
  for (int id : ids) {
    if (!tHandlers) return;
    for (const Entry& e : *tHandlers) {
      if (e.Id != id) continue;
      IdleHandler h = e.Handler;  // the handler may remove itself
      h();
      break;
    }
  }
}

}  // namespace win
