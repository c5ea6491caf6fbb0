// Inside of the window-system stand-in only: the pixman region behind a region value, for
// the units that hand regions to pixman directly (the device context's clip walk).
#pragma once

#include <pixman.h>

#include "platform/win/Regions.h"

namespace win {

struct TRegionAccess {
  static pixman_region32_t* Pix(TRegion& R) { return reinterpret_cast<pixman_region32_t*>(R.FData); }
  static const pixman_region32_t* Pix(const TRegion& R) { return reinterpret_cast<const pixman_region32_t*>(R.FData); }
};

inline pixman_region32_t* Pix(TRegion& R) { return TRegionAccess::Pix(R); }
inline const pixman_region32_t* Pix(const TRegion& R) { return TRegionAccess::Pix(R); }

}  // namespace win
