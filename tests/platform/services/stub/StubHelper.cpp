// A helper module with only the first export: the loader must run without it.
extern "C" __attribute__((visibility("default"))) void* FontCache_AcquireFont(const char*, const void*) {
  return nullptr;
}
