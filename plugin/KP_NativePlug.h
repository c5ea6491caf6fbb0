// The generic plug-in base: what every plug-in of the family does the same way. It talks
// to the host through the construction handshake, owns the sample-rate state, the editor
// form, the host's path manager and the side input/output lists, sends hint texts to the
// host's hint bar and reports progress text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundProcs.h"
#include "plugin/KP_PathManager.h"
#include "plugin/KP_PlugClass.h"

class TMenuItem;
class TNativeKelvoPlug;

struct TRegisteredSideIO {
  intptr_t Value = 0;
  int32_t Code = 0;
};

// Side inputs or outputs registered with the host; this plug-in registers none.
class TRegisteredSideIOList {
 public:
  // Kind: 0 inputs, 1 outputs. Owner is not owned.
  TRegisteredSideIOList(TNativeKelvoPlug* Owner, uint8_t Kind);

  TNativeKelvoPlug* Owner() const { return FOwner; }
  uint8_t Kind() const { return FKind; }
  const std::vector<TRegisteredSideIO>& Items() const { return FItems; }
  // The host message that registers this kind: 72 inputs, 73 outputs, -1 otherwise.
  int32_t HostCode() const { return FHostCode; }

 private:
  TNativeKelvoPlug* FOwner;
  uint8_t FKind;
  std::vector<TRegisteredSideIO> FItems;
  int32_t FHostCode;
};

class TNativeKelvoPlug : public TKelvoPlug {
 public:
  // Runs the host handshake; on an error everything built so far is freed again before
  // the error propagates. Slots: the concrete class's table.
  TNativeKelvoPlug(TKelvoHost* Host, TKelvoHostTag Tag, const TKelvoPlugSlots* Slots);
  ~TNativeKelvoPlug() override;

  intptr_t HostMessage(int32_t ID, int32_t Index, intptr_t Value) override;
  void IdleHook() override {}
  int32_t HostEvent(int32_t EventID, int32_t EventValue) override;
  void ShowHintText(const std::string& Text, const std::string& Prefix) override;
  std::string GetStorageName() override;
  int32_t ParamIndexOf(TComponent* Control) override;
  void EditorTick() override {}

  TComponent* EditorForm() const { return FEditorForm.get(); }
  TAudioRenderer* Renderer() const { return FRenderer.get(); }
  const std::string& HostInfoText() const { return FHostInfoText; }
  TPathManagerWrapper* PathManager() const { return FPathManager.get(); }
  TRegisteredSideIOList* SideInputs() const { return FSideInputs.get(); }
  TRegisteredSideIOList* SideOutputs() const { return FSideOutputs.get(); }
  bool Ready() const { return FReady; }

 protected:
  // Takes ownership.
  void SetEditorForm(TComponent* Form) { FEditorForm.reset(Form); }

 private:
  void Teardown();
  static void ReportToHost(int Position, int Total);

  std::unique_ptr<TComponent> FEditorForm;
  std::unique_ptr<TAudioRenderer> FRenderer;
  std::string FHostInfoText;
  std::unique_ptr<TPathManagerWrapper> FPathManager;
  std::unique_ptr<TRegisteredSideIOList> FSideInputs;
  std::unique_ptr<TRegisteredSideIOList> FSideOutputs;
  bool FReady = false;
};

// Rebuilds the tail of Root after its first FixedCount items with the host's items for
// parameter Param (a separator closing the fixed items is hidden); each new item gets
// OnClick, its item number as Tag, and the host's checked and disabled flags.
void AddParamMenuItems(TNativeKelvoPlug& Plug, TMenuItem* Root, int32_t Param, int FixedCount,
                       const TNotifyEvent& OnClick);

// Removes the host's leading hint formatting codes: "^b^aStatus" gives "Status".
std::string StripHintCodes(std::string Text);
