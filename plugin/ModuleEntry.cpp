// The module's one export. Construction errors propagate to the host; the object is never
// returned half-built.
#include "host/KelvoPlugin.h"
#include "plugin/TestPlug.h"

// User-interface thread. Host stays the host's; the answer lives until its Dispose slot.
extern "C" __attribute__((visibility("default"))) TKelvoPlugObject* CreatePlugInstance(TKelvoHost* Host, TKelvoHostTag Tag) {
  return (new TTestPlug(Host, Tag))->Object();
}
