// Every request is answered with "nothing here": no main window, no path manager, no menu
// items. The module is built to work with such a host.
#include "lv2/Lv2Host.h"

TLv2Host::TLv2Host() {
  static const TKelvoHostSlots slots = {
      .Message = Message,
      .ParamChanged = ParamChanged,
      .ShowHint = ShowHint,
  };
  FObject.Slots = &slots;
}

intptr_t TLv2Host::Message(TKelvoHost*, TKelvoHostTag, int32_t ID, int32_t, intptr_t) {
  // The text is static, so it outlives the module's copy of it.
  return ID == hmHostInfo ? reinterpret_cast<intptr_t>(InfoText) : 0;
}

// Only the editor changes the parameter or shows hints, and no editor is shown.
void TLv2Host::ParamChanged(TKelvoHost*, TKelvoHostTag, int32_t, int32_t) {}

void TLv2Host::ShowHint(TKelvoHost*, TKelvoHostTag, const char*) {}
