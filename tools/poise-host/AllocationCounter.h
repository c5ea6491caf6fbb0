// Counts the heap allocations the calling thread makes while the counter is armed, so a
// host can prove that a plug-in's audio slot never allocates. On Linux poise-host replaces
// malloc and its relatives with counting wrappers over the C library's own allocator;
// modules opened later bind to them, operator new included. Under AddressSanitizer the
// allocator is the sanitizer's and cannot be replaced: then counting is unavailable. On
// Windows the wrappers go into a module's import table (windows/AllocationCounter.cpp).
#pragma once

#include <cstdint>
#include <string>

bool AllocationCountingAvailable();

// Makes the allocations of the module that holds Address count. Where the process's
// allocator is replaced they count already; on Windows this rewrites the module's import
// table once. False, with the reason in Why, when the module cannot be watched.
bool CountAllocationsOf(const void* Address, std::string& Why);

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
