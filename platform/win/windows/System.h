// The system's headers for the units that map platform/win onto Windows, included after
// our own headers (the system's make macros of constants our headers declare). Those
// headers also turn the generic names of many calls into macros for their ANSI or wide
// forms; the portable declarations use the generic names, so those macros go (the units
// call the wide forms by name).
#pragma once

#include <windows.h>

#undef RegCreateKey
#undef RegDeleteKey
#undef RegDeleteValue
#undef GetMonitorInfo
#undef LoadLibrary
#undef LoadCursor
