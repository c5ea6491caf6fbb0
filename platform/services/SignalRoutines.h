// The signal-processing library's vector routines that the effect uses: a 64-bit element
// copy and a byte zeroing. They answer a status like the library they stand for.
#pragma once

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
