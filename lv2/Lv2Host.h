// The host object the bundle hands to the module: the answers of a host without windows,
// menus or a status bar. Each plug-in instance has its own, so that whatever the editor
// will report later can reach the instance it belongs to.
#pragma once

#include "host/KelvoHost.h"

class TLv2Host {
 public:
  TLv2Host();
  TLv2Host(const TLv2Host&) = delete;
  TLv2Host& operator=(const TLv2Host&) = delete;

  // What to pass to CreatePlugInstance; lives as long as this object, which must outlive
  // the instance made with it.
  TKelvoHost* Host() { return &FObject; }

  // The text of message 29.
  static constexpr const char* InfoText = "LV2";

 private:
  // The module calls these on whatever thread called into it; they touch no state.
  static intptr_t Message(TKelvoHost* Self, TKelvoHostTag Tag, int32_t ID, int32_t Index, intptr_t Value);
  static void ParamChanged(TKelvoHost* Self, TKelvoHostTag Tag, int32_t Index, int32_t Value);
  static void ShowHint(TKelvoHost* Self, TKelvoHostTag Tag, const char* Text);

  TKelvoHost FObject{};
};
