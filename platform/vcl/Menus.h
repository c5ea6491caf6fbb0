// The platform's menu items and popup menu as far as the library needs them: an item tree
// that popup menus show, and what a control shows on a context-menu request. The library's
// menu classes derive from these and draw the menu.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

enum class TMenuBreak { mbNone, mbBreak, mbBarBreak };

class TMenuItem : public TComponent {
 public:
  // Every item gets a command number of its own, unique among the live items.
  explicit TMenuItem(TComponent* AOwner);
  // Frees the sub-items it holds.
  ~TMenuItem() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  // A caption starting with "-" makes the item a separator line.
  virtual bool IsLine() const { return !FCaption.empty() && FCaption[0] == '-'; }
  bool Checked() const { return FChecked; }
  // Checking a radio item unchecks the other radio items of its group under the same parent.
  void SetChecked(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value) { FRadioItem = Value; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  uint8_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(uint8_t Value) { FGroupIndex = Value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  TMenuBreak Break() const { return FBreak; }
  void SetBreak(TMenuBreak Value) { FBreak = Value; }
  // The shortcut as the text shown beside the caption ("Ctrl+Z"); empty for none.
  const std::string& ShortCutText() const { return FShortCutText; }
  void SetShortCutText(const std::string& Value) { FShortCutText = Value; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { FImageIndex = Value; }
  // The help topic F1 asks for while the item is highlighted; 0 for none.
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  uint32_t Command() const { return FCommand; }
  // Visible with all its parents visible.
  virtual bool IsEffectivelyVisible() const;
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

  // Raises OnClick (an auto-check item toggles first).
  virtual void Click();
  TNotifyEvent OnClick;

 private:
  std::string FCaption;
  std::string FShortCutText;
  std::string FHint;
  bool FChecked = false;
  bool FRadioItem = false;
  bool FAutoCheck = false;
  bool FDefault = false;
  uint8_t FGroupIndex = 0;
  TMenuBreak FBreak = TMenuBreak::mbNone;
  int FImageIndex = -1;
  int FHelpContext = 0;
  uint32_t FCommand = 0;
  bool FEnabled = true;
  bool FVisible = true;
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
};

// The live item with a command number, or null (the menu's command dispatch finds the item
// it posted for this way, so an item freed meanwhile is never reached).
TMenuItem* FindItemByCommand(uint32_t Command);

enum class TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}
  ~TPopupMenu() override;

  // The root item whose sub-items the menu shows; owned by the menu.
  TMenuItem* Items() const { return FItems; }

  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  bool AutoHotkeys() const { return FAutoHotkeys; }
  void SetAutoHotkeys(bool Value) { FAutoHotkeys = Value; }
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  // The help topic of the whole menu, for items without one of their own; 0 for none.
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  // The control that asked for the menu; cleared when that control goes away.
  TComponent* PopupComponent() const { return FPopupLife ? FPopupComponent : nullptr; }
  void SetPopupComponent(TComponent* Value);
  // Shows the menu at a screen position; the base only raises OnPopup.
  virtual void Popup(int X, int Y);

  TNotifyEvent OnPopup;

 protected:
  // The popup notification: raises OnPopup.
  virtual void DoPopup();

 private:
  TMenuItem* FItems;
  bool FAutoPopup = true;
  bool FAutoHotkeys = true;
  TPopupAlignment FAlignment = TPopupAlignment::paLeft;
  int FHelpContext = 0;
  TComponent* FPopupComponent = nullptr;
  TLifeToken FPopupLife;
};
