// The counters are thread-local in the executable (static TLS: reading them allocates
// nothing), and a wrapper only adds to them when armed, so the cost elsewhere is one test.
#include "tools/poise-host/AllocationCounter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define POISE_COUNTS_ALLOCATIONS 0
#else
#define POISE_COUNTS_ALLOCATIONS 1
#endif

namespace {

// A depth rather than a flag: nested TAllocationCount objects each add one, so counting goes on
// until the last of them ends.
thread_local int sArmed = 0;
// Runs on without a reset; each TAllocationCount subtracts the value it found at its start, so
// nested ones can share it.
thread_local int64_t sCount = 0;

inline void Counted() {
  if (sArmed != 0) ++sCount;
}

}  // namespace

#if POISE_COUNTS_ALLOCATIONS

#include <cerrno>

extern "C" {
// The C library's own entry points: calling malloc from within its wrapper would recurse. Blocks
// still come from that library's heap, so free needs no wrapper.
void* __libc_malloc(size_t Size);
void* __libc_calloc(size_t Count, size_t Size);
void* __libc_realloc(void* Block, size_t Size);
void* __libc_memalign(size_t Alignment, size_t Size);
void* __libc_valloc(size_t Size);
void* __libc_pvalloc(size_t Size);

__attribute__((visibility("default"))) void* malloc(size_t Size) {
  Counted();
  return __libc_malloc(Size);
}
__attribute__((visibility("default"))) void* calloc(size_t Count, size_t Size) {
  Counted();
  return __libc_calloc(Count, Size);
}
__attribute__((visibility("default"))) void* realloc(void* Block, size_t Size) {
  Counted();
  return __libc_realloc(Block, Size);
}
__attribute__((visibility("default"))) void* memalign(size_t Alignment, size_t Size) {
  Counted();
  return __libc_memalign(Alignment, Size);
}
__attribute__((visibility("default"))) void* aligned_alloc(size_t Alignment, size_t Size) {
  Counted();
  return __libc_memalign(Alignment, Size);
}
__attribute__((visibility("default"))) void* valloc(size_t Size) {
  Counted();
  return __libc_valloc(Size);
}
__attribute__((visibility("default"))) void* pvalloc(size_t Size) {
  Counted();
  return __libc_pvalloc(Size);
}
__attribute__((visibility("default"))) int posix_memalign(void** Block, size_t Alignment, size_t Size) {
  Counted();
  // A power of two shares no bit with its predecessor: 24 & 23 is 16 and is refused, 32 & 31 is 0
  // and passes.
  if (Alignment < sizeof(void*) || (Alignment & (Alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(Alignment, Size);
  if (p == nullptr && Size != 0) return ENOMEM;
  *Block = p;
  return 0;
}
}

#endif

bool AllocationCountingAvailable() { return POISE_COUNTS_ALLOCATIONS != 0; }

bool CountAllocationsOf(const void*, std::string&) { return true; }

TAllocationCount::TAllocationCount() : FStart(sCount) { ++sArmed; }

// Must run on the thread that constructed the object, since sArmed is thread-local.
TAllocationCount::~TAllocationCount() { --sArmed; }

int64_t TAllocationCount::Count() const { return sCount - FStart; }
