// The bundle's editor: an X11 UI that shows the module's editor inside the window the host
// gives it. It has a plug-in instance of its own, used only for the editor: a change made in
// the editor is written to the Status port through the host, and a Status port event moves
// the switch. The window system's windows reach the display through the X11 presenter.
#pragma once

#include <lv2/ui/ui.h>

#include <cstdint>

#include "host/KelvoPlugin.h"
#include "lv2/Lv2Host.h"
#include "platform/win/WinTypes.h"
#include "tools/poise-host/PlugModule.h"

class TPoiseLv2Ui {
 public:
  static constexpr const char* URI = "urn:kelvo:poise#ui";

  // The host's user-interface thread, which then owns the editor's windows. BundlePath and
  // Features are the host's, read during the call; Write and Controller stay valid until
  // the destructor. Raises EHostError without a display or a parent window; the module's
  // own construction errors propagate.
  TPoiseLv2Ui(const char* BundlePath, LV2UI_Write_Function Write, LV2UI_Controller Controller,
              const LV2_Feature* const* Features);
  ~TPoiseLv2Ui();
  TPoiseLv2Ui(const TPoiseLv2Ui&) = delete;
  TPoiseLv2Ui& operator=(const TPoiseLv2Ui&) = delete;

  // The X window holding the editor: the widget the host embeds.
  uint32_t Widget() const { return FWidget; }

  // User-interface thread. Buffer is the host's, read during the call.
  void PortEvent(uint32_t Port, uint32_t Size, uint32_t Format, const void* Buffer);
  // User-interface thread: runs the editor's messages (input, paints, animation frames).
  // Answers false once the display has gone.
  bool Idle();

 private:
  class TPresenterUse {
   public:
    TPresenterUse();
    ~TPresenterUse();
  };
  TPresenterUse FPresenter;  // first: the display outlives every window below
  TPlugModule FModule;
  TLv2Host FHost;
  TKelvoPlugObject* FPlug = nullptr;
  win::HWND FWindow = nullptr;
  uint32_t FWidget = 0;
  LV2UI_Write_Function FWrite;
  LV2UI_Controller FController;
};
