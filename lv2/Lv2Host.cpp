// Every request is answered with "nothing here": no main window, no path manager, no menu
// items. The module is built to work with such a host. The slots find their host through
// the pointer stored behind the object the module sees.
#include "lv2/Lv2Host.h"

TLv2Host::TLv2Host() {
  static const TKelvoHostSlots slots = {
      .Message = Message,
      .ParamChanged = ParamChanged,
      .ShowHint = ShowHint,
  };
  FBinary.Object.Slots = &slots;
  FBinary.Self = this;
}

intptr_t TLv2Host::Message(TKelvoHost*, TKelvoHostTag, int32_t ID, int32_t, intptr_t) {
  // The text is static, so it outlives the module's copy of it.
  return ID == hmHostInfo ? reinterpret_cast<intptr_t>(InfoText) : 0;
}

void TLv2Host::ParamChanged(TKelvoHost* Self, TKelvoHostTag, int32_t Index, int32_t Value) {
  TLv2Host& host = *reinterpret_cast<TBinary*>(Self)->Self;
  try {
    if (host.OnParamChanged) host.OnParamChanged(Index, Value);
  } catch (...) {
    // Nothing may unwind into the module; the change is lost, the editor goes on.
  }
}

// An LV2 host has no hint bar to show the text in.
void TLv2Host::ShowHint(TKelvoHost*, TKelvoHostTag, const char*) {}
