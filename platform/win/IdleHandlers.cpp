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

thread_local std::vector<Entry> tHandlers;
thread_local int tNextId = 1;

}  // namespace

int AddIdleHandler(IdleHandler Handler) {
  int id = tNextId++;
  tHandlers.push_back({id, std::move(Handler)});
  return id;
}

void RemoveIdleHandler(int Id) {
  std::erase_if(tHandlers, [Id](const Entry& e) { return e.Id == Id; });
}

void RunIdleHandlers() {
  std::vector<int> ids;
  for (const Entry& e : tHandlers) ids.push_back(e.Id);
  for (int id : ids) {
    for (const Entry& e : tHandlers) {
      if (e.Id != id) continue;
      IdleHandler h = e.Handler;  // the handler may remove itself
      h();
      break;
    }
  }
}

}  // namespace win
