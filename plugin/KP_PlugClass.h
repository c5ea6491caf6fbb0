// The plug-in object behind the binary interface: TKelvoPlug holds the 176-byte object the
// host sees; the slot table of the concrete class turns every slot call into a call of
// that class's operation, so the plug-in classes override operations, not table entries.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "host/KelvoPlugin.h"
#include "platform/vcl/Classes.h"
#include "platform/win/HostEdge.h"

class TKelvoPlug : public TObject {
 public:
  // Host stays the host's and must outlive the instance. Slots: the table of the concrete
  // class (TKelvoPlugSlotsOf), static.
  TKelvoPlug(TKelvoHost* Host, TKelvoHostTag Tag, const TKelvoPlugSlots* Slots);
  ~TKelvoPlug() override = default;
  TKelvoPlug(const TKelvoPlug&) = delete;
  TKelvoPlug& operator=(const TKelvoPlug&) = delete;

  // What the host holds; valid until Dispose.
  TKelvoPlugObject* Object() { return &FBinary.Object; }
  // The instance behind an object that Object() gave out.
  static TKelvoPlug* FromObject(TKelvoPlugObject* Object) { return reinterpret_cast<TBinary*>(Object)->Self; }

  TKelvoHostTag HostTag() const { return FBinary.Object.HostTag; }
  TKelvoHost* Host() const { return FBinary.Object.Host; }
  const TPlugInfo* Info() const { return FBinary.Object.Info; }
  void* EditorHandle() const { return FBinary.Object.EditorHandle; }
  void SetEditorHandle(void* Value) { FBinary.Object.EditorHandle = Value; }

  // The host's Message slot with this instance's tag; 0 without a host.
  intptr_t SendHostMessage(int32_t ID, int32_t Index, intptr_t Value);

  // The host-visible slots 1-7 (slot 0 frees the instance); see host/KelvoPlugin.h for
  // threads and ownership.
  virtual intptr_t HostMessage(int32_t ID, int32_t Index, intptr_t Value) = 0;
  virtual void IdleHook() = 0;
  virtual void StreamState(TKelvoStream* Stream, bool Save) = 0;
  virtual void DescribeText(int32_t Section, int32_t Index, intptr_t Value, char* Buffer) = 0;
  virtual int32_t HostEvent(int32_t EventID, int32_t EventValue) = 0;
  virtual int32_t ParamAccess(int32_t Index, int32_t Value, int32_t Flags) = 0;
  virtual void RenderEffect(const float* Source, float* Dest, int32_t Length) = 0;

  // Slots 20-23, used only inside the plug-in (user-interface thread).
  virtual void ShowHintText(const std::string& Text, const std::string& Prefix) = 0;
  virtual std::string GetStorageName() = 0;
  virtual int32_t ParamIndexOf(TComponent* Control) = 0;
  virtual void EditorTick() = 0;

 protected:
  void SetInfo(const TPlugInfo* Value) { FBinary.Object.Info = Value; }

 private:
  // The host's object first, then the way back to this instance: the host never reads
  // past byte 176.
  struct TBinary {
    TKelvoPlugObject Object;
    TKelvoPlug* Self;
  };
  TBinary FBinary{};
};

// Runs Body at the edge of the binary interface: whatever it throws stops here, and the slot
// answers as for a failure (0, null, or nothing done), since no exception may reach a host.
template <class TBody>
auto CatchAtEdge(TBody&& Body) -> decltype(Body()) {
  using TResult = decltype(Body());
  return win::CatchAtEdge(Body, [] {
    if constexpr (!std::is_void_v<TResult>) return TResult{};
  });
}

// Slots 8-19: raises the platform's abstract-call error (caught by the slot's edge).
[[noreturn]] void KelvoUnusedSlot(TKelvoPlugObject* Self);

// The slot table of plug-in class T. Each slot runs T's operation on the instance behind
// the object inside CatchAtEdge. Dispose lets nothing out either: destructors do not throw.
template <class T>
struct TKelvoPlugSlotsOf {
  static T& Plug(TKelvoPlugObject* Self) { return static_cast<T&>(*TKelvoPlug::FromObject(Self)); }

  // The slot of an operation with the operation's own arguments after the object.
  template <auto Operation>
  struct TSlot;
  template <class TClass, class TResult, class... TArgs, TResult (TClass::*Operation)(TArgs...)>
  struct TSlot<Operation> {
    static TResult Call(TKelvoPlugObject* Self, TArgs... Args) {
      return CatchAtEdge([&] { return (Plug(Self).*Operation)(Args...); });
    }
  };

  static void Dispose(TKelvoPlugObject* Self) {
    CatchAtEdge([&] { delete &Plug(Self); });
  }
  static void UnusedSlot(TKelvoPlugObject* Self) {
    CatchAtEdge([&] { KelvoUnusedSlot(Self); });
  }

  static constexpr TKelvoPlugSlots Table = {
      .Dispose = Dispose,
      .HostMessage = TSlot<&T::HostMessage>::Call,
      .IdleHook = TSlot<&T::IdleHook>::Call,
      .StreamState = TSlot<&T::StreamState>::Call,
      .DescribeText = TSlot<&T::DescribeText>::Call,
      .HostEvent = TSlot<&T::HostEvent>::Call,
      .ParamAccess = TSlot<&T::ParamAccess>::Call,
      .RenderEffect = TSlot<&T::RenderEffect>::Call,
      .Unused = {UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot,
                 UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot},
  };
};
