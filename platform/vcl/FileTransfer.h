// What the file streams of every platform share: the error they raise, and the loop that
// moves a count of bytes through system calls taking at most a gigabyte each.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win/PlatformError.h"

[[noreturn]] inline void FileError(const std::string& What, const std::string& Path, int Error) {
  throw EInOutError(What + " " + Path + ": " + std::strerror(Error));
}

// Step(Done, Bytes) reads or writes up to Bytes more after the Done already moved, answering
// how many it moved, 0 at the end of a read, or less than 0 with errno set (EINTR: again).
// Answers the bytes moved; a failure raises, naming Path, and a write that moves nothing has
// run out of room.
template <class TStep>
int64_t TransferAll(int64_t Count, bool Writing, const std::string& Path, TStep&& Step) {
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = Step(done, std::min<int64_t>(Count - done, 1 << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (Writing && n == 0)) FileError(Writing ? "cannot write" : "cannot read", Path, n < 0 ? errno : ENOSPC);
    if (n == 0) break;
    done += n;
  }
  return done;
}
