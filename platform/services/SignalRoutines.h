// The signal-processing library's vector routines that the effect uses: a 64-bit element
// copy and a byte zeroing. They answer a status like the library they stand for.
#pragma once

#include <cstddef>
#include <cstdint>

enum TSignalStatus : int {
  ippStsNoErr = 0,
  ippStsSizeErr = -6,     // a length of 0 or less; nothing is touched
  ippStsNullPtrErr = -8,  // a null pointer; nothing is touched
};

// Copies Length 64-bit elements; Source and Dest may overlap. As fast as the platform's
// memory copy at its best for every placement of the two buffers.
int ippsCopy_64s(const int64_t* Source, int64_t* Dest, int Length);
// Sets Length bytes to zero.
int ippsZero_8u(uint8_t* Dest, int Length);

// The ways the copy can go, for tests: Short takes at most 512 bytes, Forward and Backward
// at least 64, Joined (forwards where the processor cannot join) at least 128; all whole
// 8-byte elements, buffers apart.
enum class TCopyWay { Short, Forward, Backward, String, Joined };
void CopyBytesBy(TCopyWay Way, uint8_t* Dest, const uint8_t* Source, size_t Bytes);
// Overrides the way ippsCopy_64s takes for buffers whose alignments within a line differ
// (Forward, Backward or Joined), which is otherwise measured at load, so that tests can
// try each. Not while another thread copies.
void SetSkewedCopyWay(TCopyWay Way);
