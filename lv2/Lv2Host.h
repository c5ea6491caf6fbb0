// The host object the bundle hands to the module: the answers of a host without a main
// window, menus or a status bar. Each plug-in instance, and each editor's own instance, has
// its own, so that whatever the editor reports reaches the instance it belongs to.
#pragma once

#include <functional>

#include "host/KelvoHost.h"

class TLv2Host {
 public:
  TLv2Host();
  TLv2Host(const TLv2Host&) = delete;
  TLv2Host& operator=(const TLv2Host&) = delete;

  // What to pass to CreatePlugInstance; lives as long as this object, which must outlive
  // the instance made with it.
  TKelvoHost* Host() { return &FBinary.Object; }

  // What the editor's change of a parameter becomes (the editor's thread calls it); without
  // one the change goes nowhere.
  std::function<void(int32_t Index, int32_t Value)> OnParamChanged;

  // The text of message 29.
  static constexpr const char* InfoText = "LV2";

 private:
  // The module calls these on whatever thread called into it.
  static intptr_t Message(TKelvoHost* Self, TKelvoHostTag Tag, int32_t ID, int32_t Index, intptr_t Value);
  static void ParamChanged(TKelvoHost* Self, TKelvoHostTag Tag, int32_t Index, int32_t Value);
  static void ShowHint(TKelvoHost* Self, TKelvoHostTag Tag, const char* Text);

  struct TBinary {
    TKelvoHost Object;
    TLv2Host* Self;
  };
  TBinary FBinary{};
};
