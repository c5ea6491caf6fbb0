// The temporary name comes from mkostemp: random, and opened with O_CREAT | O_EXCL, which
// fails on any existing name, a link included, so nothing planted at it is ever followed.
#include "tools/poise-host/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/poise-host/PlugModule.h"

namespace {

// The permissions a new file gets from the process's umask, read once.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Path with its last component's links followed, however many lead on; a link to nothing
// yet gives the place it names.
std::string FollowLinks(std::string Path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Path;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1);
    const ssize_t n = readlink(Path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return Path;  // changed under us: open will tell
    std::filesystem::path next(std::string(target.data(), static_cast<size_t>(n)));
    Path = (next.is_absolute() ? next : std::filesystem::path(Path).parent_path() / next).string();
  }
  return Path;
}

// Calls Write(Bytes, Count, Done) until all Size bytes of Data are written, Done of them
// already; answers why it failed, or nothing.
template <class TWrite>
std::string WriteLoop(const void* Data, size_t Size, TWrite Write) {
  const char* bytes = static_cast<const char*>(Data);
  for (size_t done = 0; done < Size;) {
    const ssize_t n = Write(bytes + done, Size - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? std::strerror(errno) : "nothing could be written";
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

TTemporaryFile::TTemporaryFile(const std::string& Target) : FTarget(Target), FPlace(FollowLinks(Target)) {
  struct stat st;
  if (stat(FPlace.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail("it is a folder");
    if (!S_ISREG(st.st_mode)) {
      FDirect = true;
      FDescriptor = open(FPlace.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (FDescriptor < 0) Fail(std::strerror(errno));
      return;
    }
    // rename() needs only the folder's permission; the file's own is what the user set.
    if (faccessat(AT_FDCWD, FPlace.c_str(), W_OK, AT_EACCESS) != 0) Fail(std::strerror(errno));
    FReplaces = true;
    FMode = st.st_mode & 07777;
    FOwner = st.st_uid;
    FGroup = st.st_gid;
  } else if (errno != ENOENT) {
    Fail(std::strerror(errno));
  } else {
    // Read here, where outputs are made, rather than at Commit on a worker thread: reading
    // the umask sets it for the whole process for a moment.
    FMode = NewFileMode();
  }
  std::filesystem::path place(FPlace);
  std::filesystem::path folder = place.parent_path();
  std::string name(1, '.');
  name += place.filename().string();
  name += ".XXXXXX";
  FTemporary = ((folder.empty() ? std::filesystem::path(".") : folder) / name).string();
  FDescriptor = mkostemp(FTemporary.data(), O_CLOEXEC);
  if (FDescriptor < 0) {
    FTemporary.clear();
    Fail(std::strerror(errno));
  }
}

TTemporaryFile::~TTemporaryFile() {
  if (FDescriptor >= 0) close(FDescriptor);
  if (!FCommitted && !FTemporary.empty()) unlink(FTemporary.c_str());
}

void TTemporaryFile::Fail(const std::string& Why) const { throw EHostError("cannot write " + FTarget + ": " + Why); }

void TTemporaryFile::WriteAll(const void* Data, size_t Size) {
  const std::string why =
      WriteLoop(Data, Size, [&](const char* Bytes, size_t Count, size_t) { return write(FDescriptor, Bytes, Count); });
  if (!why.empty()) Fail(why);
}

void TTemporaryFile::WriteAt(const void* Data, size_t Size, uint64_t Offset) {
  const std::string why = WriteLoop(Data, Size, [&](const char* Bytes, size_t Count, size_t Done) {
    return pwrite(FDescriptor, Bytes, Count, static_cast<off_t>(Offset + Done));
  });
  if (!why.empty()) Fail(why);
}

void TTemporaryFile::Commit() {
  const int descriptor = FDescriptor;
  FDescriptor = -1;
  if (FDirect) {
    if (close(descriptor) != 0 && errno != EINTR) Fail(std::strerror(errno));
    FCommitted = true;
    return;
  }
  if (FReplaces) {
    // The owner first: changing it clears the set-user and set-group bits the mode restores.
    // Only root may give a file away, so for others this keeps at most what it can.
    if (fchown(descriptor, FOwner, FGroup) != 0 && fchown(descriptor, static_cast<uid_t>(-1), FGroup) != 0) {
      // Neither: the new file stays the user's own, with the old one's mode.
    }
  }
  // A file that replaces another reaches the disk before its name does, or a crash could
  // leave neither; a new file loses nothing, and goes at the speed of the page cache.
  if (fchmod(descriptor, FMode) != 0 || (FReplaces && fsync(descriptor) != 0)) {
    const int error = errno;
    close(descriptor);
    Fail(std::strerror(error));
  }
  if (close(descriptor) != 0 && errno != EINTR) Fail(std::strerror(errno));
  if (rename(FTemporary.c_str(), FPlace.c_str()) != 0) Fail(std::strerror(errno));
  FCommitted = true;
  if (FReplaces) {
    std::filesystem::path folder = std::filesystem::path(FPlace).parent_path();
    const int directory = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      fsync(directory);
      close(directory);
    }
  }
}
