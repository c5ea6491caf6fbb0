// Counting a module's heap allocations on Windows. There is no allocator to replace for the
// whole process: each module calls the C runtime's and the system's heap functions through
// its own import table. The module links its C++ runtime statically, so operator new, the
// containers and the strings reach malloc through that same table; rewriting its entries to
// counting wrappers sees every heap allocation the module's own code makes. Not seen: what a
// system library allocates inside a call the module makes, and functions found through
// GetProcAddress before the table was rewritten (later lookups of a counted name are
// answered with its wrapper).
//
// The counters are the system's thread-local slots: reading them allocates nothing, and the
// wrappers keep the caller's last-error value.
#include "tools/poise-host/AllocationCounter.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/poise-host/windows/SystemError.h"

namespace {

const DWORD sArmed = TlsAlloc();
const DWORD sCount = TlsAlloc();

int64_t Get(DWORD Slot) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(TlsGetValue(Slot))); }
void Put(DWORD Slot, int64_t Value) { TlsSetValue(Slot, reinterpret_cast<void*>(static_cast<intptr_t>(Value))); }

void Counted() {
  const DWORD error = GetLastError();
  if (Get(sArmed) != 0) Put(sCount, Get(sCount) + 1);
  SetLastError(error);
}

using TRtlAllocateHeap = void* (*)(void*, unsigned long, size_t);
using TRtlReAllocateHeap = void* (*)(void*, unsigned long, void*, size_t);
using TAlignedOffsetMalloc = void* (*)(size_t, size_t, size_t);
using TRecalloc = void* (*)(void*, size_t, size_t);

// The functions that put a block on a heap or map fresh pages, by their exported names. One
// original each: a module imports a name from one library.
constexpr size_t kCounted = 19;
void* sOriginals[kCounted] = {};

template <size_t K, typename F>
struct TCounting;
template <size_t K, typename R, typename... A>
struct TCounting<K, R (*)(A...)> {
  static R Call(A... Arguments) {
    Counted();
    return reinterpret_cast<R (*)(A...)>(sOriginals[K])(Arguments...);
  }
};
template <size_t K, typename F>
void* Wrapper() {
  return reinterpret_cast<void*>(&TCounting<K, F>::Call);
}

struct TCountedName {
  const char* Name;
  void* Wrapper;
};

const TCountedName kNames[kCounted] = {
    {"malloc", Wrapper<0, decltype(&malloc)>()},
    {"calloc", Wrapper<1, decltype(&calloc)>()},
    {"realloc", Wrapper<2, decltype(&realloc)>()},
    {"_aligned_malloc", Wrapper<3, decltype(&_aligned_malloc)>()},
    {"_aligned_realloc", Wrapper<4, decltype(&_aligned_realloc)>()},
    {"_aligned_offset_malloc", Wrapper<5, TAlignedOffsetMalloc>()},
    {"_recalloc", Wrapper<6, TRecalloc>()},
    {"_strdup", Wrapper<7, decltype(&_strdup)>()},
    {"strdup", Wrapper<8, decltype(&_strdup)>()},
    {"_wcsdup", Wrapper<9, decltype(&_wcsdup)>()},
    {"HeapAlloc", Wrapper<10, decltype(&HeapAlloc)>()},
    {"HeapReAlloc", Wrapper<11, decltype(&HeapReAlloc)>()},
    {"LocalAlloc", Wrapper<12, decltype(&LocalAlloc)>()},
    {"LocalReAlloc", Wrapper<13, decltype(&LocalReAlloc)>()},
    {"GlobalAlloc", Wrapper<14, decltype(&GlobalAlloc)>()},
    {"GlobalReAlloc", Wrapper<15, decltype(&GlobalReAlloc)>()},
    {"VirtualAlloc", Wrapper<16, decltype(&VirtualAlloc)>()},
    {"RtlAllocateHeap", Wrapper<17, TRtlAllocateHeap>()},
    {"RtlReAllocateHeap", Wrapper<18, TRtlReAllocateHeap>()},
};

int CountedIndex(const char* Name) {
  for (size_t k = 0; k < kCounted; ++k)
    if (std::strcmp(Name, kNames[k].Name) == 0) return static_cast<int>(k);
  return -1;
}

// The wrapper for name K in place of Original; null when K already wraps another function.
void* WrapperFor(int K, void* Original) {
  if (sOriginals[K] == nullptr) sOriginals[K] = Original;
  return sOriginals[K] == Original ? kNames[K].Wrapper : nullptr;
}

void* sGetProcAddress = nullptr;

FARPROC WINAPI CountingGetProcAddress(HMODULE Module, LPCSTR Name) {
  FARPROC found = reinterpret_cast<decltype(&GetProcAddress)>(sGetProcAddress)(Module, Name);
  // A name, not an ordinal.
  if (found == nullptr || reinterpret_cast<uintptr_t>(Name) >> 16 == 0) return found;
  const int k = CountedIndex(Name);
  void* wrapper = k < 0 ? nullptr : WrapperFor(k, reinterpret_cast<void*>(found));
  return wrapper != nullptr ? reinterpret_cast<FARPROC>(wrapper) : found;
}

bool Rewrite(void** Slot, void* Value) {
  DWORD was = 0;
  if (!VirtualProtect(Slot, sizeof *Slot, PAGE_READWRITE, &was)) return false;
  *Slot = Value;
  VirtualProtect(Slot, sizeof *Slot, was, &was);
  return true;
}

std::vector<HMODULE> sWatched;

}  // namespace

bool AllocationCountingAvailable() { return true; }

bool CountAllocationsOf(const void* Address, std::string& Why) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(Address), &module)) {
    Why = "no module holds the address";
    return false;
  }
  for (HMODULE watched : sWatched)
    if (watched == module) return true;
  auto* base = reinterpret_cast<uint8_t*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;
  // Entries bound on first call live in a table of their own that the loader does not fill.
  if (directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size != 0) {
    Why = "the module delay-loads functions, whose entries cannot be watched";
    return false;
  }
  const IMAGE_DATA_DIRECTORY& imports = directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.Size != 0) {
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
      // Without the names the entries cannot be told apart.
      if (d->OriginalFirstThunk == 0) {
        Why = "the module's imports from " + std::string(reinterpret_cast<char*>(base + d->Name)) + " carry no names";
        return false;
      }
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
        void** slot = reinterpret_cast<void**>(&slots->u1.Function);
        void* wrapper = nullptr;
        if (std::strcmp(name, "GetProcAddress") == 0) {
          if (sGetProcAddress == nullptr) sGetProcAddress = *slot;
          if (sGetProcAddress == *slot) wrapper = reinterpret_cast<void*>(&CountingGetProcAddress);
        } else if (const int k = CountedIndex(name); k >= 0) {
          wrapper = WrapperFor(k, *slot);
        } else {
          continue;
        }
        if (wrapper == nullptr) {
          Why = std::string("the module imports ") + name + " from two libraries";
          return false;
        }
        if (!Rewrite(slot, wrapper)) {
          Why = "the module's import table cannot be written: " + SystemErrorText(GetLastError());
          return false;
        }
      }
    }
  }
  sWatched.push_back(module);
  return true;
}

TAllocationCount::TAllocationCount() : FStart(Get(sCount)) { Put(sArmed, Get(sArmed) + 1); }

TAllocationCount::~TAllocationCount() { Put(sArmed, Get(sArmed) - 1); }

int64_t TAllocationCount::Count() const { return Get(sCount) - FStart; }
