// The resource module every editor of the library shares: the switch's popup menu with
// "&Reset" and the host's commands for the clicked parameter. Made by the first editor form,
// freed when the module unloads. User-interface thread only.
#pragma once

#include "menus/QuickPopup.h"
#include "platform/vcl/Forms.h"

class TSynthResModule : public TDataModule {
 public:
  // Builds the module from its resource values.
  explicit TSynthResModule(TComponent* AOwner);

  // Owned by the module.
  TQuickPopupMenu* WheelMenu = nullptr;
  TQuickMenuItem* ResetMenu = nullptr;
  TQuickMenuItem* N19 = nullptr;

  // Before the menu opens: fits the menu to the clicked control and asks its plug-in's host
  // for the parameter's items.
  void WheelMenuPopup(TObject* Sender);
  void ResetMenuClick(TObject* Sender);
  // A host item was chosen: tells the host of the instance whose control was clicked.
  void EditEventsMenuClick(TObject* Sender);
};

// The shared module (null until the first editor form makes it).
TSynthResModule* SynthResModule();
TSynthResModule* EnsureSynthResModule();
void FreeSynthResModule();
