// One plug-in instance of a loaded module, driven the way a host drives it: created with
// a recording host, told the sample rate, fed the audio in blocks. The session is made,
// set up and ended on the user-interface thread (the main thread); Render may run on
// another one, the audio thread, while nothing else touches the session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

class THostSession {
 public:
  // Raises EHostError when the module cannot be loaded; construction errors of the
  // plug-in propagate.
  explicit THostSession(const std::string& ModulePath);
  // An instance of a module that is already loaded; Module outlives the session.
  explicit THostSession(const TPlugModule& Module);
  ~THostSession();
  THostSession(const THostSession&) = delete;
  THostSession& operator=(const THostSession&) = delete;

  TKelvoPlugObject* Plug() const { return FPlug; }
  TRecordingHost& Host() { return FHost; }
  // The host calls recorded while the instance was made.
  const std::vector<THostCall>& ConstructionCalls() const { return FConstructionCalls; }

  int32_t Param(int32_t Index);
  void SetParam(int32_t Index, int32_t Value);
  // The parameter's name as the plug-in describes it.
  std::string ParamName(int32_t Index);
  // The hint the plug-in shows for the parameter's current value ("Status: On").
  std::string ParamHint(int32_t Index);

  void LoadState(const std::vector<uint8_t>& Bytes);
  std::vector<uint8_t> SaveState();

  void SetSampleRate(int Rate);
  // Renders Frames interleaved stereo frames from In to Out, Block frames per call.
  void Render(const float* In, float* Out, int64_t Frames, int Block);

 private:
  std::unique_ptr<TPlugModule> FOwnModule;  // when the session loaded the module itself
  TRecordingHost FHost;
  TKelvoPlugObject* FPlug = nullptr;
  std::vector<THostCall> FConstructionCalls;
};
