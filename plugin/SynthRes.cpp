// The module's resource, written out as the code that builds it. Every editor's switch
// points at the same menu, so each handler works out the plug-in from the clicked control.
#include "plugin/SynthRes.h"

#include "controls/CommonQuickControls.h"
#include "plugin/KP_NativePlug.h"
#include "plugin/SynthForm.h"

namespace {

// A plain pointer: freed by the module's own detach step, whatever order the units' statics
// go in.
TSynthResModule* gModule = nullptr;

// The instance whose editor holds Control; null when none (a control of no editor).
TNativeKelvoPlug* PlugOf(TComponent* Control) {
  auto* form = Control ? dynamic_cast<TSynthEditorForm*>(Control->Owner()) : nullptr;
  return form ? form->PlugLink : nullptr;
}

}  // namespace

TSynthResModule::TSynthResModule(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("SynthRes");
  WheelMenu = new TQuickPopupMenu(this);
  WheelMenu->SetName("WheelMenu");
  WheelMenu->SetAutoHotkeys(false);
  WheelMenu->OnPopup = [this](TObject* Sender) { WheelMenuPopup(Sender); };
  ResetMenu = new TQuickMenuItem(this);
  ResetMenu->SetName("ResetMenu");
  ResetMenu->SetCaption("&Reset");
  ResetMenu->OnClick = [this](TObject* Sender) { ResetMenuClick(Sender); };
  N19 = new TQuickMenuItem(this);
  N19->SetName("N19");
  N19->SetCaption("-");
  WheelMenu->Items()->Add(ResetMenu);
  WheelMenu->Items()->Add(N19);
  AfterConstruction();
}

void TSynthResModule::WheelMenuPopup(TObject*) {
  TComponent* c = WheelMenu->PopupComponent();
  TMenuItem* root = WheelMenu->Items();
  ResetMenu->SetVisible(dynamic_cast<TCustomSelector*>(c) != nullptr);
  root->SetTag(c ? c->Tag() : 0);
  if (TNativeKelvoPlug* plug = PlugOf(c)) {
    AddParamMenuItems(*plug, root, static_cast<int32_t>(root->Tag()), 2,
                      [this](TObject* Sender) { EditEventsMenuClick(Sender); });
    return;
  }
  // No plug-in behind the control: no host items, and none left from an earlier opening.
  N19->SetVisible(false);
  while (root->Count() > 2) root->Delete(root->Count() - 1);
}

void TSynthResModule::ResetMenuClick(TObject*) {
  if (auto* selector = dynamic_cast<TCustomSelector*>(WheelMenu->PopupComponent())) selector->ResetToDefault();
}

void TSynthResModule::EditEventsMenuClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  TComponent* c = WheelMenu->PopupComponent();
  TNativeKelvoPlug* plug = PlugOf(c);
  if (!item || !plug) return;
  plug->SendHostMessage(hmEditorItemChosen, static_cast<int32_t>(c->Tag()), item->Tag());
}

TSynthResModule* SynthResModule() { return gModule; }

TSynthResModule* EnsureSynthResModule() {
  if (!gModule) gModule = new TSynthResModule(nullptr);
  return gModule;
}

void FreeSynthResModule() {
  TSynthResModule* module = gModule;
  gModule = nullptr;
  delete module;
}
