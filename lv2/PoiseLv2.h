// One LV2 instance of the effect: the module loaded from the bundle, one plug-in object
// made through its CreatePlugInstance, the ports the host connects, and the buffers that
// turn the host's separate channels into the module's interleaved frames.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/KelvoPlugin.h"
#include "lv2/Lv2Host.h"
#include "tools/poise-host/PlugModule.h"

class TPoiseLv2 {
 public:
  // The port indexes of poise.ttl.
  enum TPort : uint32_t { InLeft, InRight, OutLeft, OutRight, StatusPort, EnabledPort, PortCount };
  static constexpr const char* URI = "urn:kelvo:poise";
  static constexpr const char* StateKeyURI = "urn:kelvo:poise:state";
  static constexpr const char* ModuleFile = "KelvoPlug_x64.so";
  // The most frames the module gets in one call; longer blocks run in pieces of this size.
  static constexpr uint32_t PieceFrames = 1024;

  // Non-real-time thread. BundlePath and Features are the host's, read during the call.
  // Raises EHostError when the bundle's module cannot be loaded or the rate is unusable;
  // the module's own construction errors propagate.
  TPoiseLv2(const char* BundlePath, double SampleRate, const LV2_Feature* const* Features);
  ~TPoiseLv2();
  TPoiseLv2(const TPoiseLv2&) = delete;
  TPoiseLv2& operator=(const TPoiseLv2&) = delete;

  // Audio or instantiation thread. Data stays the host's; it must stay valid while run() may
  // read or write it, and may be the same buffer as another port's.
  void ConnectPort(uint32_t Port, void* Data);
  // Instantiation thread: clears the filter, as after a pause in the audio.
  void Activate();
  // Audio thread. Never allocates, locks or waits.
  void Run(uint32_t Frames);
  // Audio thread: what the outputs hold when the module failed during Run.
  void Silence(uint32_t Frames);

  // Any non-real-time thread, also during run(): the module's own state bytes.
  std::vector<uint8_t> SaveState() const;
  // Instantiation thread. Bytes stay the caller's. Only bytes of the length and version
  // this module saves are handed over; answers whether they were.
  bool RestoreState(const uint8_t* Bytes, size_t Size);

  // The state extension's slots; failures go to the log and come back as its status codes.
  // Save: any non-real-time thread, also during run(); the bytes handed to Store are ours
  // and valid during that call only.
  static LV2_State_Status Save(LV2_Handle Instance, LV2_State_Store_Function Store, LV2_State_Handle Handle,
                               uint32_t Flags, const LV2_Feature* const* Features);
  // Restore: instantiation thread; what Retrieve answers is the host's, read during the call.
  static LV2_State_Status Restore(LV2_Handle Instance, LV2_State_Retrieve_Function Retrieve,
                                  LV2_State_Handle Handle, uint32_t Flags, const LV2_Feature* const* Features);

 private:
  TPlugModule FModule;
  TLv2Host FHost;
  TKelvoPlugObject* FPlug = nullptr;
  LV2_Log_Logger FLog{};
  LV2_URID FStateKey = 0;  // 0 without the host's URID map: then state is not offered
  LV2_URID FChunkType = 0;
  // Chosen for the processor once, so that run() only calls them.
  void (*FInterleave)(const float* Left, const float* Right, float* Frames, uint32_t Count);
  void (*FDeinterleave)(const float* Frames, float* Left, float* Right, uint32_t Count);

  const float* FIn[2] = {};
  float* FOut[2] = {};
  const float* FStatus = nullptr;
  const float* FEnabled = nullptr;
  // The Status value last handed to the module; the module starts at 1, the port's default.
  // Only a change of the port reaches the module, so a restored state holds until then.
  int32_t FSentStatus = 1;

  // The frames of one piece, rendered in place; bypassed, the module renders them into
  // FUnheard instead and they go out as they came in.
  alignas(64) float FFrames[2 * PieceFrames];
  alignas(64) float FUnheard[2 * PieceFrames];
};
