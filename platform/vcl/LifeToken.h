// Weak references for objects that a callback may free: controls, forms, menus, items and
// timers. The object owns a token and clears it when it starts going away; whoever calls
// out takes a copy first and asks it afterwards, so a new object at the old address can
// never pass for the old one. User-interface thread only.
#pragma once

#include <memory>
#include <utility>

class TLifeToken {
 public:
  // A live token of its own; copies share it.
  TLifeToken() : FAlive(std::make_shared<bool>(true)) {}

  // False once the owner has cleared the token; a default-made copy of a cleared one stays false.
  bool Alive() const { return FAlive && *FAlive; }
  explicit operator bool() const { return Alive(); }

  // The owner's call, from its destructor: every copy answers false from now on.
  void Clear() {
    if (FAlive) *FAlive = false;
  }

  // Copies of one token are equal, alive or not; tokens of two objects never are.
  friend bool operator==(const TLifeToken& A, const TLifeToken& B) { return A.FAlive == B.FAlive; }

 private:
  std::shared_ptr<bool> FAlive;
};

// A pointer kept with its object's token: it reads as null once the object is going away,
// so a global or long-lived reference can never reach a new object at the old address.
// T is anything with LifeToken().
template <class T>
class TWeakRef {
 public:
  TWeakRef() = default;
  TWeakRef(T* Object) : FObject(Object) {
    if (Object) FLife = Object->LifeToken();
  }

  T* Get() const { return FObject && FLife.Alive() ? FObject : nullptr; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  // Whether this refers to Object, also while Object is going away (its token cleared).
  bool Refers(const T* Object) const { return Object && FObject == Object && FLife == Object->LifeToken(); }

 private:
  T* FObject = nullptr;
  TLifeToken FLife;
};

// Calls an event through a copy of it: a handler that frees the event's owner frees the
// event too, and must still be able to run to its end.
template <class F, class... A>
void CallEvent(const F& Event, A&&... Args) {
  if (!Event) return;
  F call = Event;
  call(std::forward<A>(Args)...);
}
