// Streams. Every count is 64-bit and checked before it moves a pointer, so a caller's huge
// or negative count reads or writes nothing it should not. File streams are the system's
// files, in posix/Streams.cpp and windows/Streams.cpp.
#include "platform/vcl/Streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// --- TStream ---

int64_t TStream::Size() {
  const int64_t here = Seek(0, TSeekOrigin::soCurrent);
  if (here < 0) return -1;
  const int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

int64_t TStream::Remaining() {
  const int64_t here = Position(), size = Size();
  return here < 0 || size < 0 ? -1 : std::max<int64_t>(0, size - here);
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// --- Memory streams ---

void TCustomMemoryStream::SetPointer(void* Memory, int64_t Size) {
  FMemory = static_cast<uint8_t*>(Memory);
  FSize = Memory ? std::max<int64_t>(0, Size) : 0;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPosition : FSize;
  if ((Offset > 0 && base > INT64_MAX - Offset) || base + Offset < 0) return -1;
  FPosition = base + Offset;  // beyond the end is allowed; reads there answer 0
  return FPosition;
}

TMemoryStream::~TMemoryStream() {
  if (!FBorrowed) std::free(Memory());
}

void TMemoryStream::Borrow(void* Memory, int64_t Size) {
  Clear();
  FBorrowed = true;
  SetPointer(Memory, Size);
}

void TMemoryStream::Detach() {
  FBorrowed = false;
  SetPointer(nullptr, 0);
  FCapacity = 0;
  FPosition = 0;
}

void TMemoryStream::SetSize(int64_t Value) {
  if (FBorrowed) return;
  Value = std::max<int64_t>(0, Value);
  if (Value > FCapacity) {
    // Grow geometrically so a stream written piece by piece stays linear.
    int64_t capacity = std::max<int64_t>(Value, FCapacity < INT64_MAX / 2 ? FCapacity * 2 : Value);
    capacity = std::max<int64_t>(capacity, 256);
    // No block can span more than half the address space.
    if (capacity > PTRDIFF_MAX / 2) throw EOutOfMemory();
    void* p = std::realloc(Memory(), static_cast<size_t>(capacity));
    if (!p) throw EOutOfMemory();
    FCapacity = capacity;
    SetPointer(p, Value);
  } else {
    SetPointer(Memory(), Value);
  }
  if (FPosition > Value) FPosition = Value;
}

void TMemoryStream::Clear() {
  if (!FBorrowed) std::free(Memory());
  FBorrowed = false;
  SetPointer(nullptr, 0);
  FCapacity = 0;
  FPosition = 0;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (FBorrowed) return TCustomMemoryStream::Write(Buffer, Count);
  if (FPosition > INT64_MAX - Count) return 0;
  const int64_t end = FPosition + Count;
  if (end > Size()) SetSize(end);
  std::memcpy(Memory() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}
