// The plug-in object behind the binary interface: TKelvoPlug holds the 176-byte object the
// host sees and turns every slot call into a call of its virtual operation, so that the
// plug-in classes override operations rather than table entries.
#pragma once

#include <cstdint>
#include <string>

#include "host/KelvoPlugin.h"
#include "platform/vcl/Classes.h"

class TKelvoPlug : public TObject {
 public:
  // Host stays the host's and must outlive the instance.
  TKelvoPlug(TKelvoHost* Host, TKelvoHostTag Tag);
  ~TKelvoPlug() override = default;
  TKelvoPlug(const TKelvoPlug&) = delete;
  TKelvoPlug& operator=(const TKelvoPlug&) = delete;

  // What the host holds; valid until Dispose.
  TKelvoPlugObject* Object() { return &FBinary.Object; }
  // The instance behind an object that Object() gave out.
  static TKelvoPlug* FromObject(TKelvoPlugObject* Object);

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
