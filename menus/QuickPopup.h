// The library's own popup menu: the platform's item model drawn in vector menu windows,
// with its own modal loop that follows the mouse, keys, wheel and remote commands, opens
// sub-menus after a delay and delivers the chosen item through the platform's command
// dispatch, so the item's OnClick runs after the menu has closed. One menu runs at a time
// in the whole library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/MyTransBtn.h"
#include "controls/QuickTimers.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"
#include "platform/win/Windows.h"

class TQuickPopupMenuWindow;
class TControl;
class TDIB;

// TQuickMenuItemFlags bits.
using TQuickMenuItemFlags = uint32_t;
constexpr TQuickMenuItemFlags qmfNormalCaption = 0x001;
constexpr TQuickMenuItemFlags qmfStartEllipsis = 0x002;
constexpr TQuickMenuItemFlags qmfEndEllipsis = 0x004;
constexpr TQuickMenuItemFlags qmfClickIfInvisible = 0x008;
constexpr TQuickMenuItemFlags qmfNoAnim = 0x010;
constexpr TQuickMenuItemFlags qmfHideIfChild = 0x020;
constexpr TQuickMenuItemFlags qmfDraggable = 0x040;
constexpr TQuickMenuItemFlags qmfNoClick = 0x080;
constexpr TQuickMenuItemFlags qmfNoClose = 0x100;

// TQuickPopupOptions bits.
using TQuickPopupOptions = uint32_t;
constexpr TQuickPopupOptions poHideGutter = 0x01;
constexpr TQuickPopupOptions poHideSubArrows = 0x02;
constexpr TQuickPopupOptions poMultiAlphaBlend = 0x04;
constexpr TQuickPopupOptions poSingleColumn = 0x08;
constexpr TQuickPopupOptions poScrollOnMouseWheel = 0x10;
constexpr TQuickPopupOptions poClickAnyOutside = 0x20;
constexpr TQuickPopupOptions poEatClicks = 0x40;

class TQuickMenuItem : public TMenuItem {
 public:
  explicit TQuickMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}

  TQuickMenuItemFlags Flags() const { return FFlags; }
  void SetFlags(TQuickMenuItemFlags Value) { FFlags = Value; }

  bool IsEffectivelyVisible() const override;
  // A checked radio item does nothing; others click as platform items do.
  void Click() override;
  bool IsLine() const override;

 private:
  TQuickMenuItemFlags FFlags = 0;
};

// The flags of any item (empty for platform items).
TQuickMenuItemFlags MenuItemFlags(const TMenuItem* Item);
// Whether the item opens a sub-menu.
bool HasVisibleChild(const TMenuItem* Item);
// Visible, enabled and not a separator.
bool IsSelectable(const TMenuItem* Item);

class TQuickPopupMenu;
using TOnOpenWindow = std::function<void(TQuickPopupMenu* Sender, TQuickPopupMenuWindow* Window)>;
using TOnSelectItem = std::function<void(TQuickPopupMenu* Sender, TMenuItem* Item)>;
using TOnCloseMenu = std::function<void(TQuickPopupMenu* Sender)>;

// Mouse-button state inside the loop.
constexpr int mbsNone = 0, mbsLeft = 1, mbsRight = 2;

class TQuickPopupMenu : public TPopupMenu {
 public:
  explicit TQuickPopupMenu(TComponent* AOwner);
  // Closes its windows first; a running loop ends.
  ~TQuickPopupMenu() override;

  TQuickPopupOptions Options() const { return FOptions; }
  void SetOptions(TQuickPopupOptions Value);
  // poSingleColumn's column width (0 none).
  int ColumnWidth() const { return FColumnWidth; }
  void SetColumnWidth(int Value) { FColumnWidth = Value; }
  // The side of its point the root window opens on, stored by a button that opens the menu:
  // Popup_Left puts it left of X, Popup_Top above Y; other sides change nothing.
  TPopupAlign PopupSide() const { return FPopupSide; }
  void SetPopupSide(TPopupAlign Value) { FPopupSide = Value; }

  // Opens the menu at a screen position and runs its loop until it closes; a second call
  // while this menu runs does nothing, and another running menu is closed first.
  void Popup(int X, int Y) override;
  // Parent is the item whose children the root window lists (null: Items()).
  void StartPopup(int X, int Y, TComponent* MenuBar, TMenuItem* ParentItem);
  TQuickPopupMenuWindow* OpenWindow(TMenuItem* Item, int X, int Y, int Level);
  // Null means the root window.
  void CloseWindow(TQuickPopupMenuWindow* Window);
  void CloseMenu() { CloseWindow(nullptr); }
  void ExecuteItem(TQuickPopupMenuWindow* Window, int Index, bool ByKey, TShiftState Shift);
  void HandleKey(const win::MSG& Message);
  // Source is ssTouch or ssPen for what a touch or a pen did on a menu window, 0 for the mouse.
  void HandleMouse(const win::MSG& Message, TShiftState Source = 0);
  void SelectByAccelerator(TQuickPopupMenuWindow* Window, char16_t Key);
  // Drives the running menu with a host's command code; answers whether it was handled.
  bool RemoteCommand(int32_t Code, intptr_t State);

  // An item dragged out of the menu (qmfDraggable) ran with Dragged set: its OnClick finds
  // the item's picture and the point of it the pointer holds (picture coordinates) here.
  bool Dragged() const { return FDragged; }
  const TDIB* DragPicture() const { return FDragPicture.get(); }
  TPoint DragHotSpot() const { return FDragHotSpot; }
  // A press on a draggable item waits to see whether the pointer drags it; this ends that.
  void ClearDragStart() { FDragStarting = false; }

  bool Running() const { return FRunning; }
  int WindowCount() const { return static_cast<int>(FWindows.size()); }
  TQuickPopupMenuWindow* Windows(int Index) const { return FWindows[static_cast<size_t>(Index)]; }
  TQuickPopupMenuWindow* TopWindow() const { return FWindows.empty() ? nullptr : FWindows.back(); }
  TQuickPopupMenuWindow* ActiveWindow() const { return FActiveWindow; }
  void SetActiveWindow(TQuickPopupMenuWindow* Value) { FActiveWindow = Value; }
  TPoint PopupPoint() const { return FPopupPoint; }
  // Arms the sub-menu delay for Index of Window (NoItem: close the open sub-menu of Window).
  void ArmSubmenuTimer(TQuickPopupMenuWindow* Window, int Index);
  void StopSubmenuTimer();
  // One frame of the sub-menu delay on the animation clock.
  void SubmenuStep();
  // The multi-level opacity of the open windows.
  void ApplyOpacity();

  TOnOpenWindow OnOpenWindow;
  TOnOpenWindow OnCloseWindow;
  TOnSelectItem OnSelectItem;
  TOnCloseMenu OnCloseMenu;

 protected:
  void DoPopup() override;

 private:
  void RunLoop();
  void SubmenuTimer();
  void ShowHelp();
  void StepHighlight(TQuickPopupMenuWindow* Window, int Steps, bool Backwards, int Start);
  bool MoveColumn(TQuickPopupMenuWindow* Window, bool Right);
  void CloseAbove(TQuickPopupMenuWindow* Window);
  void AfterClosingClick(const win::MSG& Message, TShiftState Source);
  TQuickPopupMenuWindow* WindowAt(TPoint Screen);
  int IndexOfWindow(const TQuickPopupMenuWindow* Window) const;
  // The menu bar that started the menu, while it lives.
  TWinControl* MenuBarControl() const;

  TQuickPopupOptions FOptions = poMultiAlphaBlend | poScrollOnMouseWheel;
  std::vector<TQuickPopupMenuWindow*> FWindows;
  TComponent* FMenuBar = nullptr;
  TLifeToken FMenuBarLife;
  TQuickPopupMenuWindow* FActiveWindow = nullptr;
  std::unique_ptr<TQuickTimer> FSubmenuTimer;
  TQuickPopupMenuWindow* FPendingWindow = nullptr;
  int FPendingItem = -1;
  double FPendingMs = -1;
  TMenuItem* FRootItem = nullptr;
  int FButtonState = mbsNone;
  int FColumnWidth = 0;
  TPopupAlign FPopupSide = Popup_Normal;
  bool FRunning = false;
  TPoint FPopupPoint;
  TPoint FOpenCursor;
  TPoint FLastCursor{-100000, -100000};
  bool FReleasePending = false;
  bool FDragged = false;
  bool FDragStarting = false;
  TPoint FDragStart;
  TQuickPopupMenuWindow* FDragWindow = nullptr;  // reached only while it is on the stack
  std::unique_ptr<TDIB> FDragPicture;
  TPoint FDragHotSpot;
  bool FFromPopup = false;
};

// The running menu of the library (null when none).
TQuickPopupMenu* RunningQuickMenu();
bool QuickMenuRunning();
void CloseRunningQuickMenu();
// The window WM_COMMAND of a chosen item goes to.
win::HWND MenuDispatchWindow();
// Frees a menu window once the current message is done (a fade ends inside its own step).
void ReleaseMenuWindowLater(TQuickPopupMenuWindow* Window);
