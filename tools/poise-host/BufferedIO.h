// libsndfile's file access through a buffer of a megabyte: left to itself it reads and
// writes 8 KiB per system call, which costs more than the filter. Positioned reads and
// writes (pread, pwrite) keep the buffer's idea of where it is independent of the
// descriptor's own offset.
#pragma once

#include <sndfile.h>

#include <vector>

class TBufferedIO {
 public:
  // Descriptor: a regular file open for reading or for writing, which stays the caller's.
  explicit TBufferedIO(int Descriptor);
  TBufferedIO(const TBufferedIO&) = delete;
  TBufferedIO& operator=(const TBufferedIO&) = delete;

  // What to pass to sf_open_virtual with this object as its user data.
  static SF_VIRTUAL_IO* Slots();
  // Writes what is still buffered; false (and Error set) when that fails.
  bool Flush();
  // The errno of the first failed read or write, or 0.
  int Error() const { return FError; }

 private:
  static TBufferedIO& Of(void* User) { return *static_cast<TBufferedIO*>(User); }
  sf_count_t Length();
  sf_count_t Seek(sf_count_t Offset, int Whence);
  sf_count_t Read(void* Data, sf_count_t Count);
  sf_count_t Write(const void* Data, sf_count_t Count);
  bool WriteAt(const char* Data, size_t Count, sf_count_t Offset);

  int FDescriptor;
  std::vector<char> FBuffer;
  sf_count_t FPosition = 0;  // where libsndfile reads or writes next
  sf_count_t FBase = 0;      // the file offset of FBuffer[0]
  size_t FFilled = 0;        // bytes read into the buffer from FBase on
  size_t FPending = 0;       // bytes written into the buffer from FBase on, not yet in the file
  int FError = 0;
};
