// The module's one export.
extern "C" __attribute__((visibility("default"))) void* CreatePlugInstance(void*, void*) { return nullptr; }
