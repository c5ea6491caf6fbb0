// The platform's popup menu as far as the controls need it: what a control shows on a
// context-menu request. The library's menu classes derive from it and draw the menu.
#pragma once

#include "platform/vcl/Classes.h"

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  // The control that asked for the menu; valid while the menu shows.
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  // Shows the menu at a screen position; the base only raises OnPopup.
  virtual void Popup(int X, int Y);

  TNotifyEvent OnPopup;

 private:
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
};
