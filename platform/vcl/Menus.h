// The platform's menu items and popup menu as far as the library needs them: an item tree
// that popup menus show, and what a control shows on a context-menu request. The library's
// menu classes derive from these and draw the menu.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}
  // Frees the sub-items it holds.
  ~TMenuItem() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  // A caption of "-" makes the item a separator line.
  bool IsLine() const { return FCaption == "-"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value) { FChecked = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }

  TMenuItem* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems[Index]; }
  // Appends Item, which this item then holds and frees; it leaves any earlier parent. This
  // item itself and the items holding it are refused.
  void Add(TMenuItem* Item);
  // Takes the item out of this one without freeing it; the caller owns it then.
  void Remove(TMenuItem* Item);
  // Takes out and frees the item at Index; out-of-range indexes do nothing.
  void Delete(int Index);

  // Raises OnClick.
  virtual void Click();
  TNotifyEvent OnClick;

 private:
  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}
  ~TPopupMenu() override {
    MarkDestroying();
    delete FItems;
  }

  // The root item whose sub-items the menu shows; owned by the menu.
  TMenuItem* Items() const { return FItems; }

  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  // The control that asked for the menu; valid while the menu shows.
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  // Shows the menu at a screen position; the base only raises OnPopup.
  virtual void Popup(int X, int Y);

  TNotifyEvent OnPopup;

 private:
  TMenuItem* FItems;
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
};
