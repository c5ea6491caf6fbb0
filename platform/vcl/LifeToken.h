// Weak references for objects that a callback may free: controls, forms, menus, items and
// timers. The object owns a token and clears it when it starts going away; whoever calls
// out takes a copy first and asks it afterwards, so a new object at the old address can
// never pass for the old one. User-interface thread only.
#pragma once

#include <memory>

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

 private:
  std::shared_ptr<bool> FAlive;
};
