// The module's one export. A construction that fails answers null; what was built of the
// instance is freed again, and no exception reaches the host.
#include "host/KelvoPlugin.h"
#include "plugin/TestPlug.h"

// User-interface thread. Host stays the host's; the answer (null when the instance could not
// be made) lives until its Dispose slot.
extern "C" __attribute__((visibility("default"))) TKelvoPlugObject* CreatePlugInstance(TKelvoHost* Host, TKelvoHostTag Tag) {
  return CatchAtEdge([&] { return (new TTestPlug(Host, Tag))->Object(); });
}
