// Inside the Windows units only: the system's region behind a region value, for the calls
// that hand regions to the system (clips of device contexts). Owned by the value.
#pragma once

#include "platform/win/Regions.h"

struct HRGN__;

namespace win {

// Null for a null handle; a value a move emptied gets an empty region first.
HRGN__* SystemRegion(HRGN Rgn);

}  // namespace win
