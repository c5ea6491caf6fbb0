// The base menu shows nothing; a derived menu draws itself and then calls this.
#include "platform/vcl/Menus.h"

void TPopupMenu::Popup(int X, int Y) {
  (void)X;
  (void)Y;
  if (OnPopup) OnPopup(this);
}
