// RenderEffect through the module's binary interface, as a host calls it: the module beside
// the program loaded by the system's loader, one instance at 44100 Hz with Status On, blocks
// of 64, 512 and 4096 frames (bench/BlockTimer.h prints the figures). Arguments are ignored,
// so scripts/bench may run it too.
#include <cstdio>
#include <exception>

#include "bench/BlockTimer.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/RecordingHost.h"

int main() {
  try {
    TPlugModule module(TPlugModule::BesideProgram());
    TRecordingHost host;
    TKelvoPlugObject* plug = module.CreateInstance(host.Host(), 1);
    plug->Slots->HostMessage(plug, pmSampleRate, 0, 44100);
    plug->Slots->ParamAccess(plug, 0, 1, paSet);
    PrintFastestPerFrame([&](const float* Source, float* Dest, int Frames) {
      plug->Slots->RenderEffect(plug, Source, Dest, Frames);
    });
    plug->Slots->Dispose(plug);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_filter_module: %s\n", e.what());
    return 1;
  }
  return 0;
}
