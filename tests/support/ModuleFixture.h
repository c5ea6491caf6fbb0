// What the module tests share: the module loaded once per suite, as a host loads it, and
// the instances a test made, freed through their Dispose slot when it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/KelvoPlugin.h"
#include "platform/win/Windows.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

inline std::string ModulePath() {
  const char* bin = std::getenv("POISE_BIN");
  return std::string(bin != nullptr ? bin : POISE_BINARY_DIR "/bin") + "/KelvoPlug_x64.so";
}

class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sModule = new TPlugModule(ModulePath()); }
  static void TearDownTestSuite() {
    delete sModule;
    sModule = nullptr;
  }

  void TearDown() override {
    for (TKelvoPlugObject* plug : FPlugs) plug->Slots->Dispose(plug);
  }

  TKelvoPlugObject* Create(TRecordingHost& Host, TKelvoHostTag Tag) {
    TKelvoPlugObject* plug = sModule->CreateInstance(Host.Host(), Tag);
    FPlugs.push_back(plug);
    return plug;
  }
  void Dispose(TKelvoPlugObject* Plug) {
    std::erase(FPlugs, Plug);
    Plug->Slots->Dispose(Plug);
  }

  int32_t Access(TKelvoPlugObject* Plug, int32_t Index, int32_t Value, int32_t Flags) {
    return Plug->Slots->ParamAccess(Plug, Index, Value, Flags);
  }
  intptr_t Send(TKelvoPlugObject* Plug, int32_t ID, intptr_t Value) {
    return Plug->Slots->HostMessage(Plug, ID, 0, Value);
  }

  static inline TPlugModule* sModule = nullptr;
  TRecordingHost FHost;
  std::vector<TKelvoPlugObject*> FPlugs;
};

// Top-level and message-only windows of the desktop; a window of the plug-in's left behind
// would get the host's messages after its instance is gone.
inline int CountTree(win::HWND First) {
  int n = 0;
  for (win::HWND w = First; w; w = win::GetWindow(w, win::GW_HWNDNEXT)) n += 1 + CountTree(win::GetTopWindow(w));
  return n;
}
inline int WindowCount() { return CountTree(win::GetTopWindow(nullptr)); }

