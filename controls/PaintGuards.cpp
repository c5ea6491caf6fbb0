#include "controls/PaintGuards.h"

TPaintStateGuard::TPaintStateGuard(win::HDC DC, TDIB* Surface) : FDC(DC), FSurface(Surface) {
  if (FDC) {
    FLevel = win::SaveDC(FDC);
    win::GetWindowOrgEx(FDC, &FWindowOrg);
  }
  if (FSurface) {
    FOriginX = FSurface->OriginX();
    FOriginY = FSurface->OriginY();
    FClip = FSurface->ClipRect();
  }
}

TPaintStateGuard::~TPaintStateGuard() {
  if (FDC) {
    win::RestoreDC(FDC, FLevel);
    win::SetWindowOrgEx(FDC, FWindowOrg.X, FWindowOrg.Y, nullptr);
  }
  if (FSurface) {
    FSurface->MoveOrigin(FOriginX - FSurface->OriginX(), FOriginY - FSurface->OriginY());
    FSurface->SetClipRect(FClip);
  }
}
