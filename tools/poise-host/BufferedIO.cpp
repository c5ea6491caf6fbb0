// The buffer holds either bytes read from the file or bytes still to be written, never
// both: a read first writes what is pending, a write first forgets what was read. Writes
// are gathered only while they follow each other; a seek elsewhere flushes them.
#include "tools/poise-host/BufferedIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBufferBytes = 1 << 20;

}  // namespace

TBufferedIO::TBufferedIO(int Descriptor) : FDescriptor(Descriptor), FBuffer(kBufferBytes) {}

// One table serves every instance; User picks the object, which must therefore outlive the SNDFILE
// opened on it.
SF_VIRTUAL_IO* TBufferedIO::Slots() {
  static SF_VIRTUAL_IO slots = {
      .get_filelen = [](void* User) { return Of(User).Length(); },
      .seek = [](sf_count_t Offset, int Whence, void* User) { return Of(User).Seek(Offset, Whence); },
      .read = [](void* Data, sf_count_t Count, void* User) { return Of(User).Read(Data, Count); },
      .write = [](const void* Data, sf_count_t Count, void* User) { return Of(User).Write(Data, Count); },
      .tell = [](void* User) { return Of(User).FPosition; },
  };
  return &slots;
}

// pwrite may take only part: if 4 of 10 bytes go out, the loop sends the other 6 at Offset + 4.
bool TBufferedIO::WriteAt(const char* Data, size_t Count, sf_count_t Offset) {
  while (Count > 0) {
    const ssize_t n = pwrite(FDescriptor, Data, Count, Offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The first error is kept; a write of zero bytes sets no errno, so it is recorded as EIO.
      if (FError == 0) FError = n < 0 ? errno : EIO;
      return false;
    }
    Data += n;
    Count -= static_cast<size_t>(n);
    Offset += n;
  }
  return true;
}

bool TBufferedIO::Flush() {
  const size_t pending = FPending;
  // Cleared before the write, so bytes that fail are dropped, a later Flush can succeed, and only
  // FError still tells of the loss.
  FPending = 0;
  return WriteAt(FBuffer.data(), pending, FBase);
}

sf_count_t TBufferedIO::Length() {
  struct stat st;
  if (fstat(FDescriptor, &st) != 0) return -1;
  // Pending bytes may reach past the end on disk: 1000 bytes there and 200 pending from 1000 make
  // 1200.
  return std::max<sf_count_t>(st.st_size, FBase + static_cast<sf_count_t>(FPending));
}

// Moves FPosition alone; the buffer stays, so a read that lands inside it needs no system call.
sf_count_t TBufferedIO::Seek(sf_count_t Offset, int Whence) {
  sf_count_t to = Offset;
  if (Whence == SEEK_CUR) to += FPosition;
  else if (Whence == SEEK_END) to += Length();
  if (to < 0) return -1;
  FPosition = to;
  return to;
}

sf_count_t TBufferedIO::Read(void* Data, sf_count_t Count) {
  if (FPending != 0 && !Flush()) return 0;
  char* out = static_cast<char*>(Data);
  sf_count_t done = 0;
  while (done < Count) {
    const sf_count_t end = FBase + static_cast<sf_count_t>(FFilled);
    // With 100 bytes held from offset 0, a read of 30 at 90 copies 10 here, then refills from 100.
    if (FPosition >= FBase && FPosition < end) {
      const auto n = static_cast<size_t>(std::min(Count - done, end - FPosition));
      std::memcpy(out + done, FBuffer.data() + (FPosition - FBase), n);
      done += static_cast<sf_count_t>(n);
      FPosition += static_cast<sf_count_t>(n);
      continue;
    }
    FBase = FPosition;
    FFilled = 0;
    const ssize_t n = pread(FDescriptor, FBuffer.data(), FBuffer.size(), FPosition);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && FError == 0) FError = errno;
      break;
    }
    FFilled = static_cast<size_t>(n);
  }
  return done;
}

sf_count_t TBufferedIO::Write(const void* Data, sf_count_t Count) {
  FFilled = 0;
  const char* in = static_cast<const char*>(Data);
  const auto count = static_cast<size_t>(Count);
  // With 50 bytes pending from 100, a write at 150 joins them, while one at 120 flushes them
  // first.
  if (FPending != 0 && (FPosition != FBase + static_cast<sf_count_t>(FPending) || FPending + count > FBuffer.size()))
    if (!Flush()) return 0;
  if (FPending == 0) FBase = FPosition;
  // Nothing is pending here, as any pending bytes plus count would have exceeded the buffer and
  // been flushed above.
  if (count >= FBuffer.size()) {
    if (!WriteAt(in, count, FPosition)) return 0;
  } else {
    std::memcpy(FBuffer.data() + FPending, in, count);
    FPending += count;
  }
  FPosition += Count;
  return Count;
}
