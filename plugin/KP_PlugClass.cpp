// The way back from the host's object to the instance, and the slots no class fills.
#include "plugin/KP_PlugClass.h"

#include <type_traits>

#include "platform/win/PlatformError.h"

TKelvoPlug::TKelvoPlug(TKelvoHost* Host, TKelvoHostTag Tag, const TKelvoPlugSlots* Slots) {
  static_assert(std::is_standard_layout_v<TBinary>, "the object converts to and from TBinary");
  FBinary.Object.Slots = Slots;
  FBinary.Object.HostTag = Tag;
  FBinary.Object.Host = Host;
  FBinary.Self = this;
}

intptr_t TKelvoPlug::SendHostMessage(int32_t ID, int32_t Index, intptr_t Value) {
  TKelvoHost* host = Host();
  if (host == nullptr || host->Slots == nullptr || host->Slots->Message == nullptr) return 0;
  return host->Slots->Message(host, HostTag(), ID, Index, Value);
}

void KelvoUnusedSlot(TKelvoPlugObject*) { throw EAbstractError(); }
