// Blocks live in a table keyed by a counter, so handles are validated by lookup and no
// freed block's handle ever names a new one.
#include "platform/win/GlobalMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win/Windows.h"

namespace win {

namespace {

struct TBlock {
  void* Memory;
  size_t Size;
  int Locks;
};

struct TTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, TBlock> Blocks;
  uintptr_t Next = 0x10000;
};

TTable& Table() {
  static TTable* t = new TTable;  // handles may be freed from static destructors of hosts
  return *t;
}

// The live block of Mem (the table locked by the caller), or null with ERROR_INVALID_HANDLE.
TBlock* Find(TTable& T, HGLOBAL Mem) {
  auto it = T.Blocks.find(reinterpret_cast<uintptr_t>(Mem));
  if (it != T.Blocks.end()) return &it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t Flags, size_t Bytes) {
  // Zero-byte blocks exist on the desktop too; they still need an address of their own.
  // No block can span more than half the address space.
  void* p = Bytes > PTRDIFF_MAX ? nullptr
            : (Flags & GMEM_ZEROINIT) ? std::calloc(Bytes ? Bytes : 1, 1) : std::malloc(Bytes ? Bytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  TTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  const uintptr_t key = t.Next;
  t.Next += 8;
  t.Blocks.emplace(key, TBlock{p, Bytes, 0});
  return reinterpret_cast<HGLOBAL>(key);
}

void* GlobalLock(HGLOBAL Mem) {
  TTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  TBlock* b = Find(t, Mem);
  if (!b) return nullptr;
  ++b->Locks;
  return b->Memory;
}

bool GlobalUnlock(HGLOBAL Mem) {
  TTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  TBlock* b = Find(t, Mem);
  if (!b) return false;
  if (b->Locks > 0) --b->Locks;
  return b->Locks > 0;
}

size_t GlobalSize(HGLOBAL Mem) {
  TTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  TBlock* b = Find(t, Mem);
  return b ? b->Size : 0;
}

uint32_t GlobalFlags(HGLOBAL Mem) {
  TTable& t = Table();
  std::lock_guard<std::mutex> guard(t.Lock);
  TBlock* b = Find(t, Mem);
  return b ? static_cast<uint32_t>(b->Locks & 0xFF) : GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalFree(HGLOBAL Mem) {
  void* memory = nullptr;
  {
    TTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    TBlock* b = Find(t, Mem);
    if (!b) return Mem;
    memory = b->Memory;
    t.Blocks.erase(reinterpret_cast<uintptr_t>(Mem));
  }
  std::free(memory);
  return nullptr;
}

}  // namespace win
