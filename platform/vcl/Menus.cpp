// Menu items hold their sub-items; the base popup menu shows nothing, a derived menu draws
// itself and then calls the base.
#include "platform/vcl/Menus.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Command numbers of the live items; user-interface thread only.
std::unordered_map<uint32_t, TMenuItem*>& CommandTable() {
  static auto* table = new std::unordered_map<uint32_t, TMenuItem*>;
  return *table;
}

uint32_t NextCommand() {
  static uint32_t next = 0;
  // Numbers stay within the command word of WM_COMMAND and skip those still in use.
  do next = next % 0xFFFF + 1;
  while (CommandTable().count(next) != 0);
  return next;
}

}  // namespace

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(NextCommand()) {
  CommandTable()[FCommand] = this;
}

TMenuItem::~TMenuItem() {
  MarkDestroying();
  CommandTable().erase(FCommand);
  while (!FItems.empty()) Delete(Count() - 1);
  if (FParent) FParent->Remove(this);
}

TMenuItem* FindItemByCommand(uint32_t Command) {
  auto it = CommandTable().find(Command);
  return it == CommandTable().end() ? nullptr : it->second;
}

void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  if (!Value || !FRadioItem || !FParent) return;
  for (TMenuItem* other : FParent->FItems)
    if (other != this && other->FRadioItem && other->FGroupIndex == FGroupIndex) other->FChecked = false;
}

bool TMenuItem::IsEffectivelyVisible() const {
  for (const TMenuItem* a = this; a; a = a->FParent)
    if (!a->FVisible) return false;
  return true;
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
  if (!FEnabled) return;
  if (FAutoCheck) SetChecked(!FChecked || FRadioItem);
  if (OnClick) OnClick(this);
}

TPopupMenu::~TPopupMenu() {
  MarkDestroying();
  delete FItems;
}

void TPopupMenu::SetPopupComponent(TComponent* Value) {
  FPopupComponent = Value;
  FPopupLife = Value ? Value->LifeToken() : TLifeToken();
}

void TPopupMenu::DoPopup() {
  if (OnPopup) OnPopup(this);
}

void TPopupMenu::Popup(int X, int Y) {
  (void)X;
  (void)Y;
  DoPopup();
}
