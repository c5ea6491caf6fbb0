// Reads past the end deliver what is left (and report it through Count); writes append at
// the position. The operations a plug-in does not use answer "not implemented".
#include "tools/poise-host/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr int32_t kFailed = static_cast<int32_t>(0x80004005u);

// The out pointer is cleared on refusal, so a caller that ignores the result finds null and not a
// stale pointer.
int32_t NoQuery(TKelvoStream*, const void*, void** Object) {
  if (Object != nullptr) *Object = nullptr;
  return kNotImplemented;
}
// Reference counts have no effect: the TMemoryStream owns the object, and Release frees nothing.
uint32_t NoCount(TKelvoStream*) { return 1; }
int32_t NoSeek(TKelvoStream*, int64_t, uint32_t, uint64_t*) { return kNotImplemented; }
int32_t NoSize(TKelvoStream*, uint64_t) { return kNotImplemented; }
int32_t NoCopy(TKelvoStream*, TKelvoStream*, uint64_t, uint64_t*, uint64_t*) { return kNotImplemented; }
int32_t NoCommit(TKelvoStream*, uint32_t) { return kNotImplemented; }
int32_t NoRevert(TKelvoStream*) { return kNotImplemented; }
int32_t NoLock(TKelvoStream*, uint64_t, uint64_t, uint32_t) { return kNotImplemented; }
int32_t NoStat(TKelvoStream*, void*, uint32_t) { return kNotImplemented; }
int32_t NoClone(TKelvoStream*, TKelvoStream** Copy) {
  if (Copy != nullptr) *Copy = nullptr;
  return kNotImplemented;
}

}  // namespace

TMemoryStream::TMemoryStream(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {
  // One table serves all streams, since it holds functions only; what differs per stream is
  // reached through Self.
  static const TKelvoStreamSlots slots = {
      .QueryInterface = NoQuery,
      .AddRef = NoCount,
      .Release = NoCount,
      .Read = Read,
      .Write = Write,
      .Seek = NoSeek,
      .SetSize = NoSize,
      .CopyTo = NoCopy,
      .Commit = NoCommit,
      .Revert = NoRevert,
      .LockRegion = NoLock,
      .UnlockRegion = NoLock,
      .Stat = NoStat,
      .Clone = NoClone,
  };
  FBinary.Object.Slots = &slots;
  FBinary.Self = this;
}

// The cast relies on Object being the first member of TBinary, so that both have the same address.
TMemoryStream& TMemoryStream::Of(TKelvoStream* Stream) { return *reinterpret_cast<TBinary*>(Stream)->Self; }

int32_t TMemoryStream::Read(TKelvoStream* Self, void* Buffer, uint32_t Bytes, uint32_t* Count) {
  TMemoryStream& s = Of(Self);
  // FPosition never passes the end, so the subtraction cannot wrap. With 10 bytes, position 8 and
  // 4 asked for, n is 2 and the result is 1.
  size_t n = std::min<size_t>(Bytes, s.FBytes.size() - s.FPosition);
  // The failure leaves the position and the buffer untouched.
  if (s.FFailShortReads && n != Bytes) {
    if (Count != nullptr) *Count = 0;
    return kFailed;
  }
  if (n != 0) std::memcpy(Buffer, s.FBytes.data() + s.FPosition, n);
  s.FPosition += n;
  if (Count != nullptr) *Count = static_cast<uint32_t>(n);
  return n == Bytes ? 0 : 1;  // 1: fewer bytes than asked
}

int32_t TMemoryStream::Write(TKelvoStream* Self, const void* Buffer, uint32_t Bytes, uint32_t* Count) {
  TMemoryStream& s = Of(Self);
  // Only the part past the end grows the buffer; bytes already there are overwritten. Writing 4
  // bytes at position 8 of 10 gives 12. Reading shares this position, so written bytes are not
  // read back through the same stream.
  if (s.FPosition + Bytes > s.FBytes.size()) s.FBytes.resize(s.FPosition + Bytes);
  if (Bytes != 0) std::memcpy(s.FBytes.data() + s.FPosition, Buffer, Bytes);
  s.FPosition += Bytes;
  if (Count != nullptr) *Count = Bytes;
  return 0;
}
