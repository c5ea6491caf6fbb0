// Test helpers for windowless controls: a shown panel to put them in, and painting one
// straight onto a surface through its paint handler.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "controls/QuickControls.h"
#include "platform/vcl/Forms.h"
#include "tools/poise-host/Gallery.h"
#include "tools/poise-host/HostWindow.h"

// A plain windowed panel in a visible top-level window at the screen's origin.
class ControlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    FHost = CreateHostWindow(0, 0, 300, 200);
    FPanel = std::make_unique<TCustomControl>(nullptr);
    FPanel->SetControlStyle(FPanel->ControlStyle() | csAcceptsControls);
    FPanel->SetBounds(0, 0, 300, 200);
    FPanel->SetParentWindow(FHost);
    Application()->ProcessMessages();
  }
  void TearDown() override {
    FPanel.reset();
    win::DestroyWindow(FHost);
    Application()->ProcessMessages();
  }
  // What is waiting to be repainted in the panel (after the pending paints ran).
  TRect PendingUpdate() {
    TRect r;
    win::GetUpdateRect(FPanel->Handle(), &r, false);
    return r;
  }
  void PaintPending() { Application()->ProcessMessages(); }

  win::HWND FHost = nullptr;
  std::unique_ptr<TCustomControl> FPanel;
};

// Paints C at its own position on Dib (a device-backed surface).
inline void PaintInto(TQuickGraphicControl& C, TDIB& Dib) { PaintControlOnto(C, Dib); }
