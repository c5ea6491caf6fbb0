// The module's one export. A construction that fails answers null; what was built of the
// instance is freed again, and no exception reaches the host.
#include "host/KelvoPlugin.h"
#include "plugin/TestPlug.h"

// On Windows an export must be named, or the linker would export every function of the module.
#ifdef _WIN32
#define KELVO_EXPORT extern "C" __declspec(dllexport)
#else
#define KELVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// User-interface thread. Host stays the host's; the answer (null when the instance could not
// be made) lives until its Dispose slot.
KELVO_EXPORT TKelvoPlugObject* CreatePlugInstance(TKelvoHost* Host, TKelvoHostTag Tag) {
  return CatchAtEdge([&] { return (new TTestPlug(Host, Tag))->Object(); });
}
