// Paint state restored by scope: what a painting step moves (a device context's level,
// clip and window origin; a surface's origin and clip) and what it borrows (a scratch
// surface) goes back when the guard ends, whichever way the step leaves.
#pragma once

#include "graphics/DIBmp.h"
#include "platform/win/DeviceContext.h"

// Saves DC's level (its clip and window origin) and Surface's origin and clip; either may
// be null.
class TPaintStateGuard {
 public:
  TPaintStateGuard(win::HDC DC, TDIB* Surface);
  ~TPaintStateGuard();
  TPaintStateGuard(const TPaintStateGuard&) = delete;
  TPaintStateGuard& operator=(const TPaintStateGuard&) = delete;

 private:
  win::HDC FDC;
  int FLevel = 0;
  TDIB* FSurface;
  int FOriginX = 0, FOriginY = 0;
  TRect FClip;
};

// A scratch surface borrowed from the pool for the guard's lifetime.
class TScratchSurface {
 public:
  TScratchSurface(int Width, int Height, bool MemoryOnly) : FSurface(AcquireScratch(Width, Height, MemoryOnly)) {}
  ~TScratchSurface() { ReleaseScratch(FSurface); }
  TScratchSurface(const TScratchSurface&) = delete;
  TScratchSurface& operator=(const TScratchSurface&) = delete;

  TDIB* Get() const { return FSurface; }
  TDIB* operator->() const { return FSurface; }

 private:
  TDIB* FSurface;
};
