// Menu items hold their sub-items; the base popup menu shows nothing, a derived menu draws
// itself and then calls the base.
#include "platform/vcl/Menus.h"

#include <algorithm>

TMenuItem::~TMenuItem() {
  MarkDestroying();
  while (!FItems.empty()) Delete(Count() - 1);
  if (FParent) FParent->Remove(this);
}

void TMenuItem::Add(TMenuItem* Item) {
  // An item cannot hold itself or one of the items that hold it: the tree would free itself
  // for ever.
  for (TMenuItem* a = this; a; a = a->FParent)
    if (a == Item) return;
  if (!Item) return;
  if (Item->FParent) Item->FParent->Remove(Item);
  FItems.push_back(Item);
  Item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FParent = nullptr;
}

void TMenuItem::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  TMenuItem* item = FItems[Index];
  Remove(item);
  delete item;
}

void TMenuItem::Click() {
  if (FEnabled && OnClick) OnClick(this);
}

void TPopupMenu::Popup(int X, int Y) {
  (void)X;
  (void)Y;
  if (OnPopup) OnPopup(this);
}
