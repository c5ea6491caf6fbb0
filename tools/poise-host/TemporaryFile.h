// An output file that never replaces what it should not. A regular target (or none yet) is
// written beside itself under an unpredictable name, made exclusively so that no planted
// link can redirect it, and renamed into place once complete with the permissions of the
// file it replaces: a failed run leaves the old file as it was. A target that is a link is
// followed and the file it names is replaced, not the link. A target that is not a regular
// file (a device, a pipe) is written directly, since nothing can be renamed over it. A
// target the user may not write is refused before anything is made. On Windows a device or
// a folder is refused, and the file is moved into place by the system's replacing move.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>

class TTemporaryFile {
 public:
  // Raises EHostError, naming Target, when it may not be written.
  explicit TTemporaryFile(const std::string& Target);
  ~TTemporaryFile();  // removes the temporary file unless it was committed
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Writes all of Data after what WriteAll wrote before; raises EHostError when that fails.
  void WriteAll(const void* Data, size_t Size);
  // Writes all of Data at Offset; raises EHostError when that fails. Not for a target
  // written directly, nor mixed with WriteAll.
  void WriteAt(const void* Data, size_t Size, uint64_t Offset);
  // Puts the written file in place (flushed to the disk first); raises EHostError when
  // that fails, and then the target keeps what it held.
  void Commit();

#ifndef _WIN32
  // Where to write, open for writing until Commit; owned by this object.
  int Descriptor() const { return FDescriptor; }
  // Whether the target is written directly rather than renamed into place.
  bool Direct() const { return FDirect; }
#endif

 private:
  [[noreturn]] void Fail(const std::string& Why) const;

  std::string FTarget;  // as the user named it, for messages
#ifdef _WIN32
  std::wstring FPlace;      // the file replaced: the target with its links followed
  std::wstring FTemporary;  // the file written
  void* FHandle;            // the temporary file's until Commit
#else
  std::string FPlace;      // the file replaced: the target with its links followed
  std::string FTemporary;  // empty when written directly
  int FDescriptor = -1;
  bool FDirect = false;
  mode_t FMode = 0;        // the replaced file's, or what the umask gives a new one
  uid_t FOwner = 0;
  gid_t FGroup = 0;
#endif
  bool FReplaces = false;  // a file was at FPlace: its owner and mode are kept
  bool FCommitted = false;
};
