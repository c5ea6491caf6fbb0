// Loading the module makes the helper and hooks the application's idle notification so
// that the host hears of every idle moment while an instance exists; unloading undoes it.
#include "plugin/KP_PlugHelper.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/KelvoHost.h"
#include "platform/services/HelperModule.h"
#include "platform/vcl/Forms.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Modules.h"
#include "plugin/KP_NativePlug.h"
#include "plugin/SynthRes.h"
#include "text/QuickFont.h"

namespace {

std::unique_ptr<TPlugHelper> gPlugHelper;
std::string gModuleDirectory;
thread_local TCurrentPlug tCurrentPlug;
// In the thread's own storage, so a thread that reuses an ended thread's id starts empty and
// nothing of an ended thread is kept. A plain array, since a thread-local with a destructor
// would tie the module to every thread that ever set a caption.
thread_local char tProgressCaption[kProgressCaptionCapacity + 1];

std::string FindModuleDirectory() { return win::ModuleDirectory(reinterpret_cast<const void*>(&FindModuleDirectory)); }

// Called from the host's own idle loop, so it is an edge of the module like a slot.
void SendIdle(TObject*, bool&) {
  CatchAtEdge([] {
    if (gPlugHelper && !gPlugHelper->Instances.empty())
      gPlugHelper->Instances.front()->SendHostMessage(hmIdle, 0, 0);
  });
}

// The module formats numbers only through locale-free conversions (std::to_chars and
// integer formatting), so its decimal separator is "." whatever locale the host has set;
// the host's process-wide locale is the host's own and is left alone.
struct TModuleLifetime {
  TModuleLifetime() {
    gModuleDirectory = FindModuleDirectory();
    gPlugHelper = std::make_unique<TPlugHelper>();
    Application()->OnIdle = SendIdle;
    // The host's message loop is the one that runs; its idle moments are the application's.
    win::StartIdleWatch();
  }
  ~TModuleLifetime() {
    FreeSynthResModule();
    win::StopIdleWatch();
    TApplication* application = Application();
    application->OnIdle = nullptr;
    application->OnGetMainFormHandle = nullptr;
    application->OnHint = nullptr;
    application->SetHandle(nullptr);
    gPlugHelper.reset();
    gModuleDirectory.clear();
    // The presets hold engine fonts, which must go back before the helper module that
    // made them is unloaded.
    FreePresets();
    UnloadHelperModule();
  }
};

const TModuleLifetime gModuleLifetime;

}  // namespace

TPlugHelper* PlugHelper() { return gPlugHelper.get(); }

const std::string& ModuleDirectory() { return gModuleDirectory; }

TCurrentPlug& CurrentPlug() { return tCurrentPlug; }

std::string ProgressCaption() { return tProgressCaption; }

void SetProgressCaption(std::string_view Text) {
  size_t length = std::min(Text.size(), kProgressCaptionCapacity);
  // Cut before a character's continuation bytes, never inside a character.
  if (length < Text.size())
    while (length > 0 && (static_cast<unsigned char>(Text[length]) & 0xC0) == 0x80) --length;
  std::memcpy(tProgressCaption, Text.data(), length);
  tProgressCaption[length] = '\0';
}

void ReportProgress(int Position, int Total) {
  if (tCurrentPlug.Plug != nullptr && tCurrentPlug.Progress != nullptr) tCurrentPlug.Progress(Position, Total);
}
