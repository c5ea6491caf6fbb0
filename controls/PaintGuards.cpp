#include "controls/PaintGuards.h"

TPaintStateGuard::TPaintStateGuard(win::HDC DC, TDIB* Surface) : FDC(DC), FSurface(Surface) {
  // The context's level holds its clip and window origin: restoring the level restores both.
  if (FDC) FLevel = win::SaveDC(FDC);
  if (FSurface) {
    FOriginX = FSurface->OriginX();
    FOriginY = FSurface->OriginY();
    FClip = FSurface->ClipRect();
  }
}

TPaintStateGuard::~TPaintStateGuard() {
  if (FDC) win::RestoreDC(FDC, FLevel);
  if (FSurface) {
    // Also puts the renderer's transform and clip box back.
    FSurface->RestoreOriginAndClip(FOriginX, FOriginY, FClip);
  }
}
