// One plug-in instance of a loaded module, driven the way a host drives it: created with
// a recording host, told the sample rate, fed the audio in blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

class THostSession {
 public:
  // Raises EHostError when the module cannot be loaded; construction errors of the
  // plug-in propagate.
  explicit THostSession(const std::string& ModulePath);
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

  // Renders Frames interleaved stereo frames from In to Out in blocks of Block frames,
  // reporting progress; answers the seconds it took.
  double Render(int Rate, const float* In, float* Out, int64_t Frames, int Block);

 private:
  TPlugModule FModule;
  TRecordingHost FHost;
  TKelvoPlugObject* FPlug = nullptr;
  std::vector<THostCall> FConstructionCalls;
};
