// Construction talks to the host in a fixed order that hosts rely on (13, 46, 71, 29);
// destruction unregisters the instance before anything it owns goes away.
#include "plugin/KP_NativePlug.h"

#include <algorithm>

#include "platform/vcl/Forms.h"
#include "menus/QuickPopup.h"
#include "platform/vcl/Menus.h"
#include "plugin/KP_EditorSupport.h"
#include "plugin/KP_PlugHelper.h"

// Takes a plug-in instance from its host handshake to its removal from the module's shared helper,
// and answers the messages and hint requests the family handles alike. Construction lists the
// instance in the helper and makes it the thread's current plug, which is where the static
// progress reporter finds its target. Teardown undoes both, for the destructor and for a
// constructor that failed. The free functions at the end fill a parameter menu by querying the
// host item by item, and strip formatting codes from hints.
TRegisteredSideIOList::TRegisteredSideIOList(TNativeKelvoPlug* Owner, uint8_t Kind)
    : FOwner(Owner), FKind(Kind), FHostCode(Kind == 0 ? hmSideInputs : Kind == 1 ? hmSideOutputs : -1) {}

TNativeKelvoPlug::TNativeKelvoPlug(TKelvoHost* Host, TKelvoHostTag Tag, const TKelvoPlugSlots* Slots)
    : TKelvoPlug(Host, Tag, Slots) {
  TPlugHelper* helper = PlugHelper();
  try {
    SendHostMessage(hmHello, 0, 0);
    helper->Instances.push_back(this);
    TApplication* application = Application();
    application->SetMainFormOnTaskBar(true);
    helper->MainWindow = reinterpret_cast<win::HWND>(SendHostMessage(hmMainWindow, 0, 0));
    application->OnGetMainFormHandle = [](TObject*, win::HWND& Handle) {
      if (PlugHelper() != nullptr) Handle = PlugHelper()->MainWindow;
    };
    application->OnHint = RouteApplicationHint;
    application->SetHandle(Host != nullptr ? static_cast<win::HWND>(Host->AppWindow) : nullptr);
    // The editor tracks the control under the mouse itself.
    application->SetUpdateHintAtIdle(false);
    FRenderer = std::make_unique<TAudioRenderer>();
    CurrentPlug() = {this, ReportToHost};
    FPathManager = std::make_unique<TPathManagerWrapper>(reinterpret_cast<void*>(SendHostMessage(hmPathManager, 0, 0)));
    // The text is copied at once, so the member does not depend on how long the host keeps its
    // buffer.
    const char* info = reinterpret_cast<const char*>(SendHostMessage(hmHostInfo, 0, 0));
    FHostInfoText = info != nullptr ? info : "";
    FSideInputs = std::make_unique<TRegisteredSideIOList>(this, 0);
    FSideOutputs = std::make_unique<TRegisteredSideIOList>(this, 1);
    FReady = true;
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the raw pointers to this in
    // the helper and the current plug must be cleared here.
    Teardown();
    throw;
  }
}

TNativeKelvoPlug::~TNativeKelvoPlug() { Teardown(); }

void TNativeKelvoPlug::Teardown() {
  // Stops the clock callbacks that call into this instance while its members still exist.
  ForgetEditor(*this);
  if (TPlugHelper* helper = PlugHelper()) {
    std::erase(helper->Instances, this);
    std::erase(helper->ShownEditors, this);
    // The longest-listed survivor takes over progress reports: with A and B listed, destroying A
    // leaves B current.
    if (helper->Instances.empty())
      CurrentPlug() = {};
    else
      CurrentPlug() = {helper->Instances.front(), ReportToHost};
  }
  // Resetting an empty pointer does nothing, so this also suits an instance that was only partly
  // built.
  FRenderer.reset();
  FEditorForm.reset();
  FPathManager.reset();
  FSideInputs.reset();
  FSideOutputs.reset();
}

intptr_t TNativeKelvoPlug::HostMessage(int32_t ID, int32_t Index, intptr_t Value) {
  // The host forwards its keys while one of the library's menus is open.
  if (ID == pmMenuKey) {
    TQuickPopupMenu* menu = RunningQuickMenu();
    return menu != nullptr && menu->RemoteCommand(Index, Value) ? 1 : 0;
  }
  return EditorHostMessage(*this, ID, Value);
}

int32_t TNativeKelvoPlug::HostEvent(int32_t, int32_t) { return 0; }

void TNativeKelvoPlug::ShowHintText(const std::string& Text, const std::string& Prefix) {
  TKelvoHost* host = Host();
  if (host == nullptr || host->Slots == nullptr || host->Slots->ShowHint == nullptr) return;
  host->Slots->ShowHint(host, HostTag(), (Prefix + Text).c_str());
}

std::string TNativeKelvoPlug::GetStorageName() {
  return std::string(Info() != nullptr && Info()->LongName != nullptr ? Info()->LongName : "") + "\\";
}

int32_t TNativeKelvoPlug::ParamIndexOf(TComponent* Control) {
  return Control != nullptr ? static_cast<int32_t>(Control->Tag()) : -1;
}

void TNativeKelvoPlug::ReportToHost(int Position, int Total) {
  TNativeKelvoPlug* plug = CurrentPlug().Plug;
  if (plug == nullptr) return;
  std::string text = ProgressCaption();
  // Progress becomes a letter from 'a' to 'u' in front of the caption: 50 of 100 gives 50 * 20 /
  // 100 = 10, hence "^.k". The 64-bit product cannot overflow, and a Total of 0 or below sends the
  // bare caption.
  if (Total > 0) {
    int64_t p = std::clamp<int64_t>(Position, 0, Total);
    text = std::string("^.") + static_cast<char>('a' + p * 20 / Total) + text;
  }
  plug->SendHostMessage(hmStatusText, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

void AddParamMenuItems(TNativeKelvoPlug& Plug, TMenuItem* Root, int32_t Param, int FixedCount,
                       const TNotifyEvent& OnClick) {
  if (!Root) return;
  if (FixedCount > 0 && FixedCount <= Root->Count() && Root->Items(FixedCount - 1)->IsLine())
    Root->Items(FixedCount - 1)->SetVisible(false);
  while (Root->Count() > std::max(FixedCount, 0)) Root->Delete(Root->Count() - 1);
  // A host may dispose of the instance while it answers; its editor form goes first then, so
  // the form's token tells that Plug must not be touched again.
  TLifeToken alive = Plug.EditorForm() ? Plug.EditorForm()->LifeToken() : TLifeToken();
  for (intptr_t id = 0;; ++id) {
    auto* r = reinterpret_cast<const TKelvoHostMenuItem*>(Plug.SendHostMessage(hmParamMenuItem, Param, id));
    // The token is tested after every answer, before the record is read or Plug is asked again; a
    // null record ends the list.
    if (!alive || !r) break;
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(r->Caption ? r->Caption : "");
    item->SetTag(id);
    // Bit 2 checks the item and bit 1 disables it, so Flags of 3 gives a checked, disabled item.
    item->SetChecked((r->Flags & 2) != 0);
    item->SetEnabled((r->Flags & 1) == 0);
    item->OnClick = OnClick;
    Root->Add(item);
  }
}

std::string StripHintCodes(std::string Text) {
  while (Text.size() > 1 && Text[0] == '^') {
    char code = Text[1];
    Text.erase(0, 2);
    // These three codes carry an argument up to the next '^', which goes too: "^_12^Text" gives
    // "Text". Without a closing '^' the remainder is kept.
    if (code == '^' || code == '_' || code == '`') {
      size_t next = Text.find('^');
      if (next != std::string::npos) Text.erase(0, next + 1);
    }
  }
  return Text;
}
