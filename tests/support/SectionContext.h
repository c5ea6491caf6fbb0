// A memory context over a top-down DIB section of its own: what the stand-in and the system
// both offer, so a test over it runs on either.
#pragma once

#include <cstdint>

#include "platform/win/DeviceContext.h"

struct TSectionContext {
  win::HDC DC = win::CreateCompatibleDC(nullptr);
  win::HBITMAP Bitmap = nullptr, Old = nullptr;
  uint8_t* Bits = nullptr;  // null when the section could not be made

  TSectionContext(int Width, int Height, int BitCount = 32) {
    win::BITMAPINFO info{};
    info.bmiHeader = win::BITMAPINFOHEADER{40, Width, -Height, 1, static_cast<uint16_t>(BitCount), win::BI_RGB, 0, 0, 0,
                                           0, 0};
    void* bits = nullptr;
    Bitmap = win::CreateDIBSection(DC, &info, win::DIB_RGB_COLORS, &bits);
    Bits = static_cast<uint8_t*>(bits);
    if (Bitmap) Old = win::SelectBitmap(DC, Bitmap);
  }
  ~TSectionContext() {
    if (Bitmap) {
      win::SelectBitmap(DC, Old);
      win::DeleteBitmap(Bitmap);
    }
    win::DeleteDC(DC);
  }
  TSectionContext(const TSectionContext&) = delete;
  TSectionContext& operator=(const TSectionContext&) = delete;
  uint32_t* Pixels() const { return reinterpret_cast<uint32_t*>(Bits); }
};
