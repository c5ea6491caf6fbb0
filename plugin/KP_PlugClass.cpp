// One slot table serves every plug-in class: each entry forwards to the virtual operation
// of the instance behind the object. Slots 8-19 belong to other kinds of plug-in.
#include "plugin/KP_PlugClass.h"

#include <type_traits>

#include "platform/win/PlatformError.h"

namespace {

TKelvoPlug& Plug(TKelvoPlugObject* Self) { return *TKelvoPlug::FromObject(Self); }

void Dispose(TKelvoPlugObject* Self) { delete &Plug(Self); }

intptr_t HostMessage(TKelvoPlugObject* Self, int32_t ID, int32_t Index, intptr_t Value) {
  return Plug(Self).HostMessage(ID, Index, Value);
}

void IdleHook(TKelvoPlugObject* Self) { Plug(Self).IdleHook(); }

void StreamState(TKelvoPlugObject* Self, TKelvoStream* Stream, bool Save) {
  Plug(Self).StreamState(Stream, Save);
}

void DescribeText(TKelvoPlugObject* Self, int32_t Section, int32_t Index, intptr_t Value, char* Buffer) {
  Plug(Self).DescribeText(Section, Index, Value, Buffer);
}

int32_t HostEvent(TKelvoPlugObject* Self, int32_t EventID, int32_t EventValue) {
  return Plug(Self).HostEvent(EventID, EventValue);
}

int32_t ParamAccess(TKelvoPlugObject* Self, int32_t Index, int32_t Value, int32_t Flags) {
  return Plug(Self).ParamAccess(Index, Value, Flags);
}

void RenderEffect(TKelvoPlugObject* Self, const float* Source, float* Dest, int32_t Length) {
  Plug(Self).RenderEffect(Source, Dest, Length);
}

void Unused(TKelvoPlugObject*) { throw EAbstractError(); }

constexpr TKelvoPlugSlots kSlots = {
    .Dispose = Dispose,
    .HostMessage = HostMessage,
    .IdleHook = IdleHook,
    .StreamState = StreamState,
    .DescribeText = DescribeText,
    .HostEvent = HostEvent,
    .ParamAccess = ParamAccess,
    .RenderEffect = RenderEffect,
    .Unused = {Unused, Unused, Unused, Unused, Unused, Unused, Unused, Unused, Unused, Unused,
               Unused, Unused},
};

}  // namespace

TKelvoPlug::TKelvoPlug(TKelvoHost* Host, TKelvoHostTag Tag) {
  static_assert(std::is_standard_layout_v<TBinary>, "the object converts to and from TBinary");
  FBinary.Object.Slots = &kSlots;
  FBinary.Object.HostTag = Tag;
  FBinary.Object.Host = Host;
  FBinary.Self = this;
}

TKelvoPlug* TKelvoPlug::FromObject(TKelvoPlugObject* Object) {
  return reinterpret_cast<TBinary*>(Object)->Self;
}

intptr_t TKelvoPlug::SendHostMessage(int32_t ID, int32_t Index, intptr_t Value) {
  TKelvoHost* host = Host();
  if (host == nullptr || host->Slots == nullptr || host->Slots->Message == nullptr) return 0;
  return host->Slots->Message(host, HostTag(), ID, Index, Value);
}
