// What the module tests share: the module loaded once per suite, as a host loads it, and
// the instances a test made, freed through their Dispose slot when it ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/KelvoPlugin.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Windows.h"
#include "tools/poise-host/HostWindow.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

#if defined(_WIN32)
constexpr const char* kModuleSuffix = ".dll";
#else
constexpr const char* kModuleSuffix = ".so";
#endif

// A module of the build, by its name without the platform's suffix.
inline std::string BuiltModule(const std::string& Name) {
  const char* bin = std::getenv("POISE_BIN");
  return std::string(bin != nullptr ? bin : POISE_BINARY_DIR "/bin") + "/" + Name + kModuleSuffix;
}
inline std::string ModulePath() { return BuiltModule("KelvoPlug_x64"); }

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

#if defined(_WIN32)
extern "C" __declspec(dllimport) unsigned long __stdcall GetWindowThreadProcessId(void* Window, unsigned long* Process);
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentProcessId();
// The system's desktop holds every program's windows, and the system gives each thread
// that makes windows an input-method window of its own.
inline bool OfThisProgram(win::HWND Window) {
  unsigned long process = 0;
  GetWindowThreadProcessId(Window, &process);
  return process == GetCurrentProcessId() && win::GetClassName(Window) != "IME";
}
#else
inline bool OfThisProgram(win::HWND) { return true; }
#endif

// The host's idle moment: the stand-in's loop runs the idle handlers it shares with the
// module at once; on the system the module watches the host's queue, so the queue is made
// to run empty once, and the module's timer tick that tells it so may come late on a loaded
// machine: where the test expects something of it (Reported), until that has come, for ten
// seconds at most. What must not come is given the 60 ms a tick takes on a quiet machine.
inline void RunHostIdle(const std::function<bool()>& Reported = {}) {
#if defined(_WIN32)
  win::PostMessage(nullptr, win::WM_NULL, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  for (auto now = start; now - start < std::chrono::milliseconds(60) ||
                         (Reported && !Reported() && now - start < std::chrono::seconds(10));
       now = std::chrono::steady_clock::now()) {
    PumpHostMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
#else
  win::RunIdleHandlers();
#endif
}

// Top-level and message-only windows of this program; a window of the plug-in's left behind
// would get the host's messages after its instance is gone.
inline int CountTree(win::HWND First) {
  int n = 0;
  for (win::HWND w = First; w; w = win::GetWindow(w, win::GW_HWNDNEXT))
    if (OfThisProgram(w)) n += 1 + CountTree(win::GetTopWindow(w));
  return n;
}
inline int WindowCount() { return CountTree(win::GetTopWindow(nullptr)); }

