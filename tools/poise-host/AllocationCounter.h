// Counts the heap allocations the calling thread makes while the counter is armed, so a
// host can prove that a plug-in's audio slot never allocates. poise-host replaces malloc and
// its relatives with counting wrappers over the C library's own allocator; modules opened
// later bind to them, operator new included. Under AddressSanitizer the allocator is the
// sanitizer's and cannot be replaced: then counting is unavailable.
#pragma once

#include <cstdint>

bool AllocationCountingAvailable();

// Arms the calling thread's counter for its lifetime; Count() is what it saw so far.
class TAllocationCount {
 public:
  TAllocationCount();
  ~TAllocationCount();
  TAllocationCount(const TAllocationCount&) = delete;
  TAllocationCount& operator=(const TAllocationCount&) = delete;

  int64_t Count() const;

 private:
  int64_t FStart;
};
