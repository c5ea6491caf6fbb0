// The modal loop of a quick popup menu and what it does with each message.
//
// Invariant of the loop: FWindows holds the open windows, root first, each owned by the menu
// and freed by CloseWindow; FRunning is true exactly while the loop runs and at least one
// window is open. Every call that may run outside code (OnPopup, OnSelectItem, OnOpenWindow,
// OnCloseWindow, OnCloseMenu, an item's Click, idle handlers, dispatched messages) may free
// the menu, its items or the popup component: the menu's token is taken before and checked
// after each of them, and items are reached only through their window records' tokens.
#include "menus/QuickPopup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "controls/Numb.h"
#include "graphics/DIBmp.h"
#include "controls/QuickBorderedControl.h"
#include "menus/GlassForm.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Input.h"
#include "platform/win/Touch.h"
#include "touch/TouchTools.h"

namespace {

constexpr uint32_t kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkF3 = 0x72,
                   kVkNumpad0 = 0x60, kVkNumpad9 = 0x69;
// Remote codes at or above this carry a virtual key in their low 16 bits.
constexpr int32_t kRemoteKey = 0x10000;

// This pointer may be used only while gRunningLife reads true. RunningQuickMenu tests the token
// first, so a menu freed in the middle of its loop is reported as no menu at all and not as a
// stale address.
TQuickPopupMenu* gRunning = nullptr;
TLifeToken gRunningLife;
win::HHOOK gCallHook = nullptr;
win::HHOOK gMouseHook = nullptr;

// WM_ACTIVATEAPP is sent, not posted, so it goes straight to a window procedure and RunLoop's
// PeekMessage does not hand it over; the hook is what lets the menu see it. Losing and gaining
// activation both close the menu. The message goes on down the hook chain in either case.
win::LRESULT CallWndHook(int Code, win::WPARAM wParam, win::LPARAM lParam) {
  auto* cwp = reinterpret_cast<const win::CWPSTRUCT*>(lParam);
  if (Code == win::HC_ACTION && cwp && cwp->message == win::WM_ACTIVATEAPP) CloseRunningQuickMenu();
  return win::CallNextHookEx(gCallHook, Code, wParam, lParam);
}

// RunLoop treats the same three presses itself. The hook covers those fetched by some other
// message loop, such as one a handler runs while the menu is open.
win::LRESULT MouseHook(int Code, win::WPARAM wParam, win::LPARAM lParam) {
  if (Code == win::HC_ACTION && (wParam == win::WM_NCLBUTTONDOWN || wParam == win::WM_NCRBUTTONDOWN ||
                                 wParam == win::WM_NCMBUTTONDOWN))
    CloseRunningQuickMenu();
  return win::CallNextHookEx(gMouseHook, Code, wParam, lParam);
}

// Clearing both handles makes a repeated call harmless, which matters because StartPopup,
// CloseWindow and the destructor can each call it for the same popup.
void RemoveHooks() {
  if (gCallHook) win::UnhookWindowsHookEx(gCallHook);
  if (gMouseHook) win::UnhookWindowsHookEx(gMouseHook);
  gCallHook = gMouseHook = nullptr;
}

// A private message of the dispatch window: free the windows waiting for it.
constexpr win::UINT kReleaseWindows = win::WM_USER + 1;
// Each window waits with its token, since it may be deleted by other means before the message
// arrives; a dead entry is then skipped.
std::vector<std::pair<TQuickPopupMenuWindow*, TLifeToken>> gToRelease;

win::LRESULT DispatchProc(win::HWND Wnd, win::UINT Msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (Msg == kReleaseWindows) {
    // The list is moved out before the first delete. A window queued while these are being freed
    // lands in the emptied global list and waits for its own message, and does not disturb this
    // iteration.
    auto windows = std::move(gToRelease);
    gToRelease.clear();
    for (auto& [window, life] : windows)
      if (life) delete window;
    return 0;
  }
  // ExecuteItem posts the command number as the whole wParam, so an item's number must fit in 16
  // bits: with anything in the high word the message falls through to DefWindowProc and no item is
  // clicked.
  if (Msg == win::WM_COMMAND && win::HiWord(static_cast<intptr_t>(wParam)) == 0) {
    // Found by number: an item freed since the command was posted is simply not found.
    if (TMenuItem* item = FindItemByCommand(win::LoWord(static_cast<intptr_t>(wParam)))) item->Click();
    return 0;
  }
  return win::DefWindowProc(Wnd, Msg, wParam, lParam);
}

// The "&" accelerator of a caption, lower-cased; 0 when none.
char16_t Accelerator(const std::string& Caption) {
  // A doubled mark is stepped over as a pair: "Save && E&xit" passes the "&&" and yields 'x'. A
  // lone "&" at the very end has no character after it and gives 0, as does an empty caption.
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char16_t>(std::tolower(static_cast<unsigned char>(Caption[i + 1])));
  }
  return 0;
}

// A button's popup of one of our menus: the side and the minimum width hold for this popup.
bool PopupFromButton(TCustomQuickBtn* Button, TPopupMenu* Menu, TPoint Screen, TPopupAlign Align, int MinWidth) {
  auto* menu = dynamic_cast<TQuickPopupMenu*>(Menu);
  if (!menu) return false;
  const TLifeToken life = menu->LifeToken();
  menu->SetPopupSide(Align);
  menu->SetPopupComponent(Button);
  // Windows copy the default look as they open, so the width has to be in place before Popup.
  // Popup returns only after the menu has closed, and the old width is then put back even if the
  // menu was freed meanwhile, because the default look is not part of it.
  const int minWidth = DefaultMenuLook().MinWidth;
  if (MinWidth > 0) DefaultMenuLook().MinWidth = MinWidth;
  menu->Popup(Screen.X, Screen.Y);
  DefaultMenuLook().MinWidth = minWidth;
  if (life) menu->SetPopupComponent(nullptr);
  return true;
}

// Without "&" marks ("&&" stays one "&").
std::string PlainCaption(const std::string& Caption) {
  std::string s;
  for (size_t i = 0; i < Caption.size(); ++i) {
    // The mark is skipped and the character after it is taken unread, so "&Open" becomes "Open"
    // and "R&&D" becomes "R&D". A single "&" at the end is dropped.
    if (Caption[i] == '&' && ++i >= Caption.size()) break;
    s += Caption[i];
  }
  return s;
}

// High visibility: items read their own captions out as hints where they have none.
void GiveCaptionHints(TMenuItem* Item) {
  for (int i = 0; i < Item->Count(); ++i) {
    TMenuItem* child = Item->Items(i);
    const std::string& caption = child->Caption();
    // A hint that is already set is kept. Captions of one character and those starting with a dash
    // give none, but the children of such an item are still visited.
    if (child->Enabled() && child->Visible() && child->Hint().empty() && caption.size() > 1 && caption[0] != '-')
      child->SetHint(PlainCaption(caption));
    GiveCaptionHints(child);
  }
}

// Each axis is measured alone and the limit itself is not far: with a distance of 8, a move of (8,
// 8) stays near while (9, 0) is far.
bool Far(TPoint A, TPoint B, int Distance) { return std::abs(A.X - B.X) > Distance || std::abs(A.Y - B.Y) > Distance; }

}  // namespace

// ---- Items ------------------------------------------------------------------------------------

bool TQuickMenuItem::IsEffectivelyVisible() const {
  return (FFlags & qmfClickIfInvisible) || TMenuItem::IsEffectivelyVisible();
}

// A radio item that is already checked has nothing to change, so its handler does not run a second
// time.
void TQuickMenuItem::Click() {
  if (RadioItem() && Checked()) return;
  TMenuItem::Click();
}

// With qmfNormalCaption a caption that would otherwise make a separator is ordinary text.
// SelectByAccelerator follows the same flag and does not look for "&" marks in such a caption.
bool TQuickMenuItem::IsLine() const { return !(FFlags & qmfNormalCaption) && TMenuItem::IsLine(); }

// Plain menu items, and null, count as having no flags, so callers need not know which kind of
// item they hold.
TQuickMenuItemFlags MenuItemFlags(const TMenuItem* Item) {
  auto* q = dynamic_cast<const TQuickMenuItem*>(Item);
  return q ? q->Flags() : 0;
}

// Only the children's own Visible state counts: a disabled child or a separator is enough. An item
// whose children are all hidden is therefore run as a command and not opened as a sub-menu. Item
// must not be null.
bool HasVisibleChild(const TMenuItem* Item) {
  for (int i = 0; i < Item->Count(); ++i)
    if (Item->Items(i)->Visible()) return true;
  return false;
}

bool IsSelectable(const TMenuItem* Item) { return Item && Item->Visible() && Item->Enabled() && !Item->IsLine(); }

// ---- Library-wide -----------------------------------------------------------------------------

TQuickPopupMenu* RunningQuickMenu() { return gRunningLife ? gRunning : nullptr; }
bool QuickMenuRunning() { return RunningQuickMenu() != nullptr; }

void CloseRunningQuickMenu() {
  if (TQuickPopupMenu* m = RunningQuickMenu()) m->CloseMenu();
}

// The window is made on first use and made again if it has been destroyed; the class check keeps
// the second creation from registering the class twice. It is a message-only window, so it never
// shows, and whichever message loop is running delivers what is posted to it.
win::HWND MenuDispatchWindow() {
  static const int kInstance = 0;
  static win::HWND window = nullptr;
  if (window && win::IsWindow(window)) return window;
  win::WNDCLASS c;
  c.lpszClassName = "TQuickMenuDispatch";
  c.lpfnWndProc = DispatchProc;
  c.hInstance = &kInstance;
  win::WNDCLASS existing;
  if (!win::GetClassInfo(&kInstance, c.lpszClassName, existing)) win::RegisterClass(c);
  window = win::CreateWindowEx(0, c.lpszClassName, "", 0, 0, 0, 0, 0, win::HWND_MESSAGE, &kInstance);
  return window;
}

// Puts the delete off until the posted message is dispatched, so a window can be given up while
// its own methods are still on the call stack. Null is ignored.
void ReleaseMenuWindowLater(TQuickPopupMenuWindow* Window) {
  if (!Window) return;
  gToRelease.emplace_back(Window, Window->LifeToken());
  win::PostMessage(MenuDispatchWindow(), kReleaseWindows, 0, 0);
}

// ---- The menu ---------------------------------------------------------------------------------

TQuickPopupMenu::TQuickPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) {
  SetQuickBtnPopupHook(PopupFromButton);
  // Menu windows read their touches themselves (a drag pans their columns).
  SetGestureFilter([](TControl* Window) { return dynamic_cast<TQuickPopupMenuWindow*>(Window) != nullptr; });
}

TQuickPopupMenu::~TQuickPopupMenu() {
  MarkDestroying();
  StopSubmenuTimer();
  // Closed without events: the menu is going, nothing may be told about it any more.
  while (!FWindows.empty()) {
    // The window leaves the list before it is deleted, so code reached from its destructor cannot
    // find it through FWindows. The deepest goes first, the root last.
    TQuickPopupMenuWindow* w = FWindows.back();
    FWindows.pop_back();
    delete w;
  }
  // Reached when the menu is freed during its own popup. StartPopup and RunLoop then return on the
  // dead token without touching a member, so the hooks, the global pointer and the cursor have to
  // be put right here.
  if (gRunning == this) {
    gRunning = nullptr;
    gRunningLife = TLifeToken();
    RemoveHooks();
    Screen()->SetCursor(crDefault);
  }
}

void TQuickPopupMenu::SetOptions(TQuickPopupOptions Value) {
  FOptions = Value;
  ApplyOpacity();
}

// What an earlier popup left of a drag is dropped before the popup event runs, so handlers start
// with no dragged item and no picture.
void TQuickPopupMenu::DoPopup() {
  FDragged = false;
  FDragPicture.reset();
  TPopupMenu::DoPopup();
}

void TQuickPopupMenu::Popup(int X, int Y) {
  FFromPopup = true;
  StartPopup(X, Y, nullptr, nullptr);
}

// Runs a whole popup: it ends another running menu, fires the events that may change the items,
// opens the root window and stays in RunLoop until the last window has closed. With ParentItem its
// children are shown and OnSelectItem is fired; without it the menu's own items are shown and
// DoPopup runs. Only one of these two events occurs.
void TQuickPopupMenu::StartPopup(int X, int Y, TComponent* MenuBar, TMenuItem* ParentItem) {
  TLifeToken life = LifeToken();
  if (TQuickPopupMenu* other = RunningQuickMenu()) {
    // Asking a running menu to pop up again does nothing. A different running menu is closed
    // first, and since its handlers may free this one, the token is tested before any member is
    // used.
    if (other == this) return;
    other->CloseMenu();
    if (!life) return;
  }
  FReleasePending = false;
  if (!FWindows.empty()) return;
  // The mark is taken into a local and cleared while events run, then set again just around
  // OpenWindow, the one place that reads it. Menus started with a bar or a parent item thus do not
  // pick up Alignment.
  const bool fromPopup = FFromPopup;
  FFromPopup = false;
  if (MenuBar) {
    FMenuBar = MenuBar;
    FMenuBarLife = MenuBar->LifeToken();
  }
  FPopupPoint = TPoint{X, Y};
  TMenuItem* root = Items();
  if (ParentItem) {
    TLifeToken parentLife = ParentItem->LifeToken();
    if (!ParentItem->Enabled()) return;
    if (OnSelectItem) OnSelectItem(this, ParentItem);
    if (!life || !parentLife) return;
    root = ParentItem;
  } else {
    DoPopup();
    if (!life) return;
  }
  FRootItem = root;
  if (HighVisibilityDefault()) GiveCaptionHints(root);
  Screen()->SetCursor(crArrow);
  // The menu counts as running before its first window opens, so handlers fired by OpenWindow
  // already find it through RunningQuickMenu. If nothing could be opened, the loop is skipped and
  // the code at the end takes this back.
  gRunning = this;
  gRunningLife = life;
  FFromPopup = fromPopup;
  TQuickPopupMenuWindow* w = OpenWindow(root, X, Y, 0);
  FFromPopup = false;
  if (!life) return;
  if (w && !FWindows.empty()) {
    // When some window holds the mouse capture, the root window takes it over, so the release of a
    // button still held down reaches the menu. A popup from a menu bar leaves the capture alone
    // here, and CloseWindow releases it at the end.
    if (!FMenuBar && win::GetCapture()) win::SetCapture(w->Handle());
    FButtonState = mbsNone;
    FDragStarting = false;
    RemoveHooks();  // an earlier menu's, should its loop not have ended them
    gCallHook = win::SetWindowsHookEx(win::WH_CALLWNDPROC, CallWndHook, nullptr, 0);
    gMouseHook = win::SetWindowsHookEx(win::WH_MOUSE, MouseHook, nullptr, 0);
    FRunning = true;
    RunLoop();
    if (!life) return;
  }
  StopSubmenuTimer();
  FSubmenuTimer.reset();
  FRootItem = nullptr;
  FMenuBar = nullptr;
  FMenuBarLife = TLifeToken();
  // A handler may have started another menu during this one's loop. Clearing only our own entry
  // leaves that one registered.
  if (gRunning == this) {
    gRunning = nullptr;
    gRunningLife = TLifeToken();
  }
  Screen()->SetCursor(crDefault);
}

void TQuickPopupMenu::RunLoop() {
  TLifeToken life = LifeToken();
  while (life && FRunning) {
    win::MSG m;
    if (!win::PeekMessage(m, nullptr, 0, 0, win::PM_REMOVE)) {
      // Idle handlers run each time the queue is found empty. They may post messages themselves,
      // hence the second look that leaves the message in place: WaitMessage is entered only when
      // there is still nothing to read, as otherwise the loop could sleep with work waiting.
      win::RunIdleHandlers();
      if (!life || !FRunning) break;
      if (!win::PeekMessage(m, nullptr, 0, 0, win::PM_NOREMOVE)) win::WaitMessage();
      continue;
    }
    switch (m.message) {
      case win::WM_QUIT:
        CloseMenu();
        // The outer loop ends the program; it must still see the request.
        win::PostQuitMessage(static_cast<int>(m.wParam));
        continue;
      case win::WM_KEYF1:
        if (win::GetKeyState(win::VK_SHIFT) >= 0 && win::GetKeyState(win::VK_CONTROL) >= 0 &&
            win::GetKeyState(win::VK_MENU) >= 0)
          ShowHelp();
        continue;
      case win::WM_CLOSE:
      case win::WM_NCLBUTTONDOWN:
      case win::WM_NCRBUTTONDOWN:
      case win::WM_NCMBUTTONDOWN:
        // The menu is closed before the message is dispatched, so the window that was clicked or
        // asked to close handles it without an open menu. The dispatch is skipped if closing freed
        // the menu.
        CloseMenu();
        if (!life) return;
        win::DispatchMessage(m);
        continue;
      default:
        break;
    }
    // Keys are neither translated nor dispatched. The menu windows open without activation, so the
    // focus stays with the program's own control, and this is what keeps typed keys from reaching
    // it.
    if (m.message >= win::WM_KEYDOWN && m.message <= win::WM_KEYLAST) {
      HandleKey(m);
    } else if (m.message >= win::WM_MOUSEFIRST && m.message <= win::WM_MOUSELAST) {
      // Mouse input the system made from a touch or a pen counts as that.
      const uintptr_t extra = win::GetMessageExtraInfo();
      const TShiftState source =
          (extra & win::SIGNATURE_MASK) != win::MI_WP_SIGNATURE ? 0 : (extra & 0x80) ? ssTouch : ssPen;
      HandleMouse(m, source);
    } else {
      win::TranslateMessage(m);
      win::DispatchMessage(m);
    }
  }
}

// The highlighted item's help topic, else its parents', else the menu's own. The handler
// may free the menu; nothing of it is touched afterwards.
void TQuickPopupMenu::ShowHelp() {
  int context = 0;
  // The search climbs from the highlighted item and stops at the first context that is not 0: an
  // item with 0 under a parent with 12 asks for 12. If the menu has none either, 0 is passed on.
  TQuickPopupMenuWindow* window = ActiveWindow() ? ActiveWindow() : TopWindow();
  if (window && window->Highlighted() >= 0 && window->Highlighted() < static_cast<int>(window->Items().size()))
    for (TMenuItem* item = window->Items()[static_cast<size_t>(window->Highlighted())].Live(); item && !context;
         item = item->Parent())
      context = item->HelpContext();
  if (!context) context = HelpContext();
  Application()->HelpContext(context);
}

// Opens one level and returns null when there is nothing to show or a handler freed the menu, the
// item or the window. The order matters: children are filled in first, the window joins FWindows
// before OnOpenWindow fires, its look is applied after that handler may have changed it, and only
// then is it measured, placed and shown.
TQuickPopupMenuWindow* TQuickPopupMenu::OpenWindow(TMenuItem* Item, int X, int Y, int Level) {
  if (!Item) return nullptr;
  TLifeToken life = LifeToken();
  TLifeToken itemLife = Item->LifeToken();
  if (Item != Items()) {
    // A sub-menu parent's OnClick may fill in its children now.
    Item->Click();
    if (!life || !itemLife) return nullptr;
  }
  if (!HasVisibleChild(Item)) return nullptr;
  // Taken before the new window is pushed, while the top of the list is still the window that
  // holds Item. ExecuteItem ensures this by closing everything above that window first.
  TQuickPopupMenuWindow* parent = TopWindow();
  auto* w = new TQuickPopupMenuWindow(this);
  FWindows.push_back(w);
  w->Menu = this;
  w->ShownItem = Item;
  w->ShownLife = itemLife;
  w->Level = Level;
  w->Look.CopyLook(Level > 0 && parent ? parent->Look : DefaultMenuLook());
  if (OnOpenWindow) {
    TLifeToken windowLife = w->LifeToken();
    OnOpenWindow(this, w);
    if (!life) return nullptr;
    // The handler may have closed the new window or freed the item it shows. The entry is removed
    // from the list in both cases, and the window is deleted only if it is still alive.
    if (!windowLife || !itemLife) {
      std::erase(FWindows, w);
      if (windowLife) delete w;
      return nullptr;
    }
  }
  w->SetColor(w->Look.Background);
  int alignment = 0;
  if (Level == 0 && FFromPopup) alignment = static_cast<int>(Alignment());
  // Deeper levels keep opening to the side their parent took: right-aligned on its left edge.
  if (Level > 0 && parent && parent->Look.SubmenusLeft) {
    X = parent->Left() + w->Look.BorderWidth;
    alignment = 1;
  }
  w->LayoutAndPlace(X, Y, alignment);
  if (Level > 0 && parent) {
    // A window that would cover its parent item goes to the other side of the parent.
    int index = NoItem;
    for (int i = 0; i < static_cast<int>(parent->Items().size()); ++i)
      if (parent->Items()[static_cast<size_t>(i)].Live() == Item) index = i;
    if (index != NoItem) {
      TRect mine = w->BoundsRect();
      const int b = w->Look.BorderWidth;
      // The border is taken off first, so windows whose edges merely overlap are not moved; only a
      // window whose inner area reaches the parent item switches sides.
      mine = TRect{mine.Left + b, mine.Top + b, mine.Right - b, mine.Bottom - b};
      const TRect item = parent->ItemScreenRect(index);
      if (!IntersectRect(mine, item).IsEmpty()) {
        const bool left = !parent->Look.SubmenusLeft;
        // The borders overlap by one width on either side. With a parent at 400 that is 200 wide,
        // a sub-menu 150 wide and a border of 2, the left position is 252, ending at 402, and the
        // right one is 598.
        const int x = left ? parent->Left() - w->Width() + b : parent->Left() + parent->Width() - b;
        w->SetBounds(x, w->Top(), w->Width(), w->Height());
        w->Look.SubmenusLeft = left;
      }
      parent->SetSubmenuItem(index);
    }
  }
  w->SetOpacity(static_cast<uint8_t>(std::clamp(w->Look.Opacity, 0, 255)));
  ApplyOpacity();
  w->ShowNoActivate();
  TPoint cursor;
  win::GetCursorPos(cursor);
  FOpenCursor = cursor;
  // The system reports a move when a window appears under a pointer that stays; it is no
  // move of the user's and must not take the highlight the keyboard sets.
  if (Level == 0) FLastCursor = cursor;
  const bool inside = w->BoundsRect().Contains(cursor);
  // A button held down while the window appears will still send its release, which belongs to the
  // press that opened the menu. HandleMouse swallows that one release so it does not pick an item.
  // The right button counts wherever the pointer is, the left one only inside the new window.
  FReleasePending = FReleasePending || win::GetAsyncKeyState(win::VK_RBUTTON) < 0 ||
                    (win::GetAsyncKeyState(win::VK_LBUTTON) < 0 && inside);
  if (!FActiveWindow || Level == 0) FActiveWindow = w;
  const int h = w->Highlighted();
  // A window that opens with a sub-menu item already highlighted opens the next level at once.
  // ExecuteItem calls back into this method, so several levels can appear from one call.
  if (h != NoItem) {
    TMenuItem* hi = w->ItemRecord(h).Live();
    if (hi && IsSelectable(hi) && HasVisibleChild(hi)) ExecuteItem(w, h, true, 0);
  }
  return life ? w : nullptr;
}

TWinControl* TQuickPopupMenu::MenuBarControl() const {
  return FMenuBar && FMenuBarLife ? dynamic_cast<TWinControl*>(FMenuBar) : nullptr;
}

// Compares addresses only and never looks into the window, so it may be given the pointer of a
// window already freed. Callers use -1 as the sign that a remembered window is no longer open.
int TQuickPopupMenu::IndexOfWindow(const TQuickPopupMenuWindow* Window) const {
  for (size_t i = 0; i < FWindows.size(); ++i)
    if (FWindows[i] == Window) return static_cast<int>(i);
  return -1;
}

// Closes a window together with all those above it; null means the root and so the whole menu. A
// window that is not in the list is ignored. The close event of the given window fires before
// those of the windows above it.
void TQuickPopupMenu::CloseWindow(TQuickPopupMenuWindow* Window) {
  if (FWindows.empty()) return;
  const int index = Window ? IndexOfWindow(Window) : 0;
  if (index < 0) return;
  TLifeToken life = LifeToken();
  TQuickPopupMenuWindow* w = FWindows[static_cast<size_t>(index)];
  TLifeToken windowLife = w->LifeToken();
  if (OnCloseWindow) {
    OnCloseWindow(this, w);
    if (!life) return;
  }
  while (static_cast<int>(FWindows.size()) > index + 1) {
    const size_t before = FWindows.size();
    CloseWindow(FWindows.back());
    if (!life) return;
    if (FWindows.size() >= before) FWindows.pop_back();  // an event kept it: never loop for ever
  }
  // Looked up again because the events above may have closed windows, this one included, and moved
  // the positions. Everything after this relies on the new index and on windowLife, not on the
  // index found at the start.
  const int at = IndexOfWindow(w);
  if (at >= 0) FWindows.erase(FWindows.begin() + at);
  if (FPendingWindow == w) StopSubmenuTimer();
  if (at > 0 && at - 1 < static_cast<int>(FWindows.size())) FWindows[static_cast<size_t>(at - 1)]->SetSubmenuItem(NoItem);
  if (windowLife) {
    if (w->HandleAllocated() && win::GetCapture() == w->Handle()) win::ReleaseCapture();
    // A window that fades outlives its place in the menu: it is told to leave and is not deleted
    // here. Any other window is freed at once.
    if (w->Fading())
      w->LeaveMenu();
    else
      delete w;
  }
  if (FActiveWindow == w) FActiveWindow = TopWindow();
  if (!FWindows.empty() || !FRunning) return;
  // Set before the last events fire, so a handler that calls CloseWindow again cannot end the menu
  // twice. If the last window closes before the loop has begun, the return above is taken and
  // neither of these events is sent.
  FRunning = false;
  StopSubmenuTimer();
  RemoveHooks();
  if (OnSelectItem) {
    OnSelectItem(this, nullptr);
    if (!life) return;
  }
  if (FMenuBar) win::ReleaseCapture();
  // This has to stay the last step, because the handler may free the menu.
  if (OnCloseMenu) OnCloseMenu(this);
}

void TQuickPopupMenu::CloseAbove(TQuickPopupMenuWindow* Window) {
  const int index = IndexOfWindow(Window);
  if (index >= 0 && index + 1 < static_cast<int>(FWindows.size()))
    CloseWindow(FWindows[static_cast<size_t>(index + 1)]);
}

// Works from the deepest window down to the root. The active window and those above it use their
// own opacity; with poMultiAlphaBlend each one below is a step fainter, but not under 40. With an
// active window at 230 and steps of 30, the two below it get 200 and 170. Without the option they
// take the active window's value.
void TQuickPopupMenu::ApplyOpacity() {
  const auto active = std::find(FWindows.begin(), FWindows.end(), FActiveWindow);
  int a = 255;
  for (size_t i = FWindows.size(); i-- > 0;) {
    TQuickPopupMenuWindow* w = FWindows[i];
    if (active == FWindows.end() || static_cast<ptrdiff_t>(i) >= active - FWindows.begin())
      a = w->Look.Opacity;
    else if (FOptions & poMultiAlphaBlend)
      a = std::max(a - w->Look.OpacityStep, 40);
    w->SetOpacity(static_cast<uint8_t>(std::clamp(a, 0, 255)));
  }
}

// ---- Sub-menu delay ---------------------------------------------------------------------------

void TQuickPopupMenu::ArmSubmenuTimer(TQuickPopupMenuWindow* Window, int Index) {
  // Stopping first matters, since it resets FPendingMs and takes the step off the clock; a new
  // highlight thus restarts the delay in full. The wait is 300 ms when the item has a sub-menu to
  // open and 450 ms when the end of the delay only closes one. The shared animation clock is used
  // if there is one, else a timer owned by the menu.
  StopSubmenuTimer();
  FPendingWindow = Window;
  FPendingItem = Index;
  TMenuItem* item = Index != NoItem ? Window->ItemRecord(Index).Live() : nullptr;
  const int interval = item && HasVisibleChild(item) ? 300 : 450;
  if (TAnimationClock* clock = AnimationClock()) {
    FPendingMs = interval;
    clock->Add<&TQuickPopupMenu::SubmenuStep>(this, false);
    return;
  }
  if (!FSubmenuTimer) {
    FSubmenuTimer = std::make_unique<TQuickTimer>(nullptr);
    FSubmenuTimer->OnTimer = [this](TObject*) { SubmenuTimer(); };
  }
  FSubmenuTimer->SetInterval(interval);
  FSubmenuTimer->SetEnabled(true);
}

void TQuickPopupMenu::StopSubmenuTimer() {
  // Taken off whatever the count says: the destructor relies on it.
  if (TAnimationClock* clock = AnimationClock()) clock->Remove<&TQuickPopupMenu::SubmenuStep>(this);
  FPendingMs = -1;
  if (FSubmenuTimer) FSubmenuTimer->SetEnabled(false);
}

void TQuickPopupMenu::SubmenuStep() {
  TAnimationClock* clock = AnimationClock();
  // With frames of 16 ms a delay of 300 runs out on the nineteenth step: eighteen leave 12, and
  // the next gives -4.
  FPendingMs -= clock ? clock->FrameInterval() : 16;
  if (FPendingMs > 0) return;
  // A frame rarely ends the delay exactly: kept below zero the step would read as not
  // armed and stay on the clock, which then steps the menu after it is freed.
  FPendingMs = 0;
  SubmenuTimer();
}

void TQuickPopupMenu::SubmenuTimer() {
  // Both values are copied before the reset. The window may have been closed during the delay, so
  // it is looked up in the list before it is used. An item that has gone or has no visible child
  // leads to closing whatever is open above the window.
  TQuickPopupMenuWindow* w = FPendingWindow;
  const int index = FPendingItem;
  StopSubmenuTimer();
  FPendingWindow = nullptr;
  if (IndexOfWindow(w) < 0) return;
  TMenuItem* item = index != NoItem ? w->ItemRecord(index).Live() : nullptr;
  if (item && HasVisibleChild(item))
    ExecuteItem(w, index, true, 0);
  else
    CloseAbove(w);
}

// ---- Execution --------------------------------------------------------------------------------

void TQuickPopupMenu::ExecuteItem(TQuickPopupMenuWindow* Window, int Index, bool ByKey, TShiftState Shift) {
  (void)ByKey;
  if (IndexOfWindow(Window) < 0 || Index < 0 || Index >= static_cast<int>(Window->Items().size())) return;
  const TMenuWindowItem& record = Window->ItemRecord(Index);
  TMenuItem* item = record.Live();
  // The record holds what was decided for the window, while the item may have been disabled,
  // hidden or freed since, so both are asked. Separators and dead items end here too.
  if (!item || !record.Selectable || !IsSelectable(item)) return;
  TLifeToken life = LifeToken();
  if (!HasVisibleChild(item)) {
    // qmfNoClose keeps the menu open only for a right click, a touch or a pen. A left mouse click
    // or the Enter key on the same item still closes it.
    const bool closing = !((MenuItemFlags(item) & qmfNoClose) && (Shift & (ssRight | ssTouch | ssPen)));
    if (Shift & ssDouble) {
      // The first click of the pair ran it already.
      if (!closing) CloseMenu();
      return;
    }
    if (closing && !FDragged) Window->Flash(Index);
    // The command is posted, not run here, so for an item that closes the menu the handler runs
    // after the windows are gone. The number is read before CloseMenu because the handlers that
    // fires may free the item.
    win::PostMessage(MenuDispatchWindow(), win::WM_COMMAND, item->Command(), 0);
    if (!closing) {
      Window->RepaintItem(Index);
      return;
    }
    CloseMenu();
    return;
  }
  // A double click on a sub-menu parent runs its first selectable default child and closes the
  // menu. If there is none, nothing happens and the sub-menu opened by the first click stays.
  if (Shift & ssDouble) {
    for (int i = 0; i < item->Count(); ++i) {
      TMenuItem* child = item->Items(i);
      if (child->Default() && IsSelectable(child)) {
        if (TQuickPopupMenuWindow* sub = TopWindow(); sub && sub != Window && !FDragged)
          for (int k = 0; k < static_cast<int>(sub->Items().size()); ++k)
            if (sub->ItemRecord(k).Live() == child) sub->Flash(k);
        win::PostMessage(MenuDispatchWindow(), win::WM_COMMAND, child->Command(), 0);
        CloseMenu();
        return;
      }
    }
    return;
  }
  // Nothing is done when this item's sub-menu is already open, so a click after the hover delay
  // does not close and reopen it.
  if (Window->SubmenuItem() != Index || IndexOfWindow(Window) + 1 >= static_cast<int>(FWindows.size())) {
    CloseAbove(Window);
    if (!life) return;
    const TRect r = Window->ItemClientRect(Index);
    // Raised by the border and the top margin so that the first entry lines up with its parent
    // item. An item with right edge 120 and top 40, margins of 2 and a border of 1 gives (122,
    // 37).
    TPoint p{r.Right + Window->Look.MarginRight, r.Top - Window->Look.BorderWidth - Window->Look.MarginTop};
    p = Window->ClientToScreen(p);
    TLifeToken windowLife = Window->LifeToken();
    Window->SetSubmenuItem(Index);
    OpenWindow(item, p.X, p.Y, Window->Level + 1);
    if (!life || !windowLife) return;
    Window->ItemRecord(Index).Arrow = 1;
  }
}

// ---- Keys -------------------------------------------------------------------------------------

void TQuickPopupMenu::StepHighlight(TQuickPopupMenuWindow* Window, int Steps, bool Backwards, int Start) {
  const int n = static_cast<int>(Window->Items().size());
  if (n == 0) return;
  int current = Start;
  for (int s = 0; s < Steps; ++s) {
    int next = current;
    bool found = false;
    // At most one full round is tried for each step. If no item can be selected the highlight is
    // left as it was; if only the current one can, the round ends on it again. Home and End use
    // this too: one step forward from NoItem, one step back from 0.
    for (int tries = 0; tries < n && !found; ++tries) {
      next = Backwards ? (next <= 0 ? n - 1 : next - 1) : (next + 1) % n;
      const TMenuWindowItem& r = Window->ItemRecord(next);
      found = r.Selectable && r.Visible() && r.Live();
    }
    if (!found) return;
    current = next;
  }
  Window->Highlight(current, true, true);
}

bool TQuickPopupMenu::MoveColumn(TQuickPopupMenuWindow* Window, bool Right) {
  const int h = Window->Highlighted();
  const int columns = Window->ColumnCount();
  if (h == NoItem || columns <= 1) return false;
  const TMenuWindowItem& current = Window->ItemRecord(h);
  // Adding columns - 1 steps left without going negative: from column 0 of 3, (0 + 2) % 3 gives 2,
  // so both directions wrap round.
  const int column = (current.Column + (Right ? 1 : columns - 1)) % columns;
  const int centre = (current.Rect.Top + current.Rect.Bottom) / 2;
  int target = NoItem, lastAbove = NoItem;
  for (int i = 0; i < static_cast<int>(Window->Items().size()); ++i) {
    const TMenuWindowItem& r = Window->ItemRecord(i);
    if (!r.Visible() || r.Column != column) continue;
    // Picks the first item in the column that reaches down to the middle of the current one: with
    // a centre of 50 and rows at 0-20, 20-40 and 40-60, it is the third. A shorter column falls
    // back to its last visible item.
    if (r.Rect.Bottom >= centre) {
      target = i;
      break;
    }
    if (r.Rect.Top <= centre) lastAbove = i;
  }
  if (target == NoItem) target = lastAbove;
  if (target == NoItem || target == h || !Window->ItemRecord(target).Selectable) return false;
  Window->Highlight(target, true, true);
  return true;
}

void TQuickPopupMenu::HandleKey(const win::MSG& Message) {
  TQuickPopupMenuWindow* w = TopWindow();
  if (!w) return;
  // Any key cancels a waiting hover delay, which could otherwise open or close a sub-menu under
  // the keyboard's highlight.
  StopSubmenuTimer();
  if (Message.message == win::WM_SYSKEYUP && Message.wParam == win::VK_MENU) {
    CloseMenu();
    return;
  }
  if (Message.message != win::WM_KEYDOWN) return;
  const auto key = static_cast<uint32_t>(Message.wParam);
  const int h = w->Highlighted();
  switch (key) {
    case win::VK_RETURN:
      if (h != NoItem && !(w->ItemRecord(h).Flags & qmfNoClick)) ExecuteItem(w, h, true, KeyboardShiftState());
      return;
    case win::VK_ESCAPE:
    case kVkF3:
      // Only the deepest window closes, so each press goes back one level and a press at the root
      // ends the menu.
      CloseWindow(w);
      return;
    case win::VK_UP:
      StepHighlight(w, 1, true, h);
      return;
    case win::VK_DOWN:
      StepHighlight(w, 1, false, h);
      return;
    case kVkPrior:
      StepHighlight(w, 8, true, h);
      return;
    case kVkNext:
      StepHighlight(w, 8, false, h);
      return;
    case kVkHome:
      StepHighlight(w, 1, false, NoItem);
      return;
    case kVkEnd:
      StepHighlight(w, 1, true, 0);
      return;
    case win::VK_LEFT:
      if (w->Level > 0 && w->ColumnCount() <= 1) {
        CloseWindow(w);
        return;
      }
      if (!MoveColumn(w, false)) {
        if (w->Level > 0 && h == NoItem) CloseWindow(w);
        else if (TWinControl* bar = MenuBarControl(); bar && w->Level == 0) bar->Perform(win::WM_KEYDOWN, key, 0);
      }
      return;
    case win::VK_RIGHT: {
      TMenuItem* item = h != NoItem ? w->ItemRecord(h).Live() : nullptr;
      if (item && IsSelectable(item) && HasVisibleChild(item)) {
        ExecuteItem(w, h, true, KeyboardShiftState());
        // A sub-menu opened by key gets its first selectable entry highlighted, unless it opened
        // with a highlight of its own.
        if (TQuickPopupMenuWindow* sub = TopWindow(); sub && sub != w && sub->Highlighted() == NoItem)
          StepHighlight(sub, 1, false, NoItem);
        return;
      }
      if (!MoveColumn(w, true))
        if (TWinControl* bar = MenuBarControl()) bar->Perform(win::WM_KEYDOWN, key, 0);
      return;
    }
    default:
      break;
  }
  if (key >= kVkNumpad0 && key <= kVkNumpad9) {
    SelectByAccelerator(w, static_cast<char16_t>('0' + (key - kVkNumpad0)));
  } else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    SelectByAccelerator(w, static_cast<char16_t>(std::tolower(static_cast<int>(key))));
  }
}

void TQuickPopupMenu::SelectByAccelerator(TQuickPopupMenuWindow* Window, char16_t Key) {
  const int n = static_cast<int>(Window->Items().size());
  const int start = Window->Highlighted();
  std::vector<int> matches;
  // The marked letters are searched first; the second pass runs only if none fits and compares the
  // first character of captions that have no mark.
  for (int pass = 0; pass < 2 && matches.empty(); ++pass) {
    for (int k = 1; k <= n; ++k) {
      // Starts after the highlighted item and comes to it last: with 5 items and the highlight on
      // 2 the order is 3, 4, 0, 1, 2. With no highlight it starts at 0. Since several matches only
      // move the highlight, pressing the key again walks through them.
      const int i = ((start < 0 ? -1 : start) + k + n) % n;
      const TMenuWindowItem& r = Window->ItemRecord(i);
      TMenuItem* item = r.Live();
      if (!item || !r.Visible() || !item->Enabled() || r.SeparatorKind != 0) continue;
      const bool literal = (r.Flags & qmfNormalCaption) != 0;
      const char16_t acc = literal ? 0 : Accelerator(item->Caption());
      if (pass == 0) {
        if (acc != 0 && acc == Key) matches.push_back(i);
      } else if (acc == 0 && !item->Caption().empty() &&
                 std::tolower(static_cast<unsigned char>(item->Caption()[0])) == Key) {
        matches.push_back(i);
      }
    }
  }
  if (matches.empty()) return;
  TLifeToken life = LifeToken();
  TLifeToken windowLife = Window->LifeToken();
  Window->Highlight(matches.front(), true, true);
  if (!life || !windowLife) return;
  if (matches.size() == 1) ExecuteItem(Window, matches.front(), true, KeyboardShiftState());
}

// Turns a remote code into a key press and hands it straight to HandleKey, not through the message
// queue. False means the menu is not running or does not know the code; true means the code is
// used up, even if nothing was done.
bool TQuickPopupMenu::RemoteCommand(int32_t Code, intptr_t State) {
  if (!FRunning || FWindows.empty()) return false;
  uint32_t key = 0;
  switch (Code) {
    case 0:
    case 1:
    case 3:
    case 7:
      key = State > 0 ? win::VK_DOWN : State < 0 ? win::VK_UP : 0;
      break;
    case 10: key = win::VK_RETURN; break;
    case 11: key = win::VK_ESCAPE; break;
    case 13:
    case 40: key = win::VK_UP; break;
    case 14:
    case 41: key = win::VK_DOWN; break;
    case 42: key = win::VK_LEFT; break;
    case 43: key = win::VK_RIGHT; break;
    default:
      if (Code < kRemoteKey || Code > kRemoteKey + 0xFF) return false;
      key = static_cast<uint32_t>(Code - kRemoteKey);
      break;
  }
  const bool signedCode = Code == 0 || Code == 1 || Code == 3 || Code == 7;
  // For the codes whose sign gives the direction, only a State of 0 does nothing. The others act
  // on a positive State alone, and the rest is swallowed.
  if (key == 0 || (!signedCode && State <= 0)) return true;
  win::MSG m;
  m.hwnd = TopWindow()->Handle();
  m.message = win::WM_KEYDOWN;
  m.wParam = key;
  HandleKey(m);
  return true;
}

// ---- Mouse ------------------------------------------------------------------------------------

TQuickPopupMenuWindow* TQuickPopupMenu::WindowAt(TPoint Screen) {
  // Searched from the deepest level because a sub-menu can overlap its parent, and the window on
  // top is the one under the pointer.
  for (size_t i = FWindows.size(); i-- > 0;)
    if (FWindows[i]->BoundsRect().Contains(Screen)) return FWindows[i];
  return nullptr;
}

void TQuickPopupMenu::HandleMouse(const win::MSG& Message, TShiftState Source) {
  TLifeToken life = LifeToken();
  const win::UINT msg = Message.message;
  for (TQuickPopupMenuWindow* w : FWindows)
    if (Message.hwnd && w->HandleAllocated() && Message.hwnd != w->Handle() && win::IsChild(w->Handle(), Message.hwnd)) {
      // Controls placed inside a menu window handle their own mouse input. The method returns
      // right after the dispatch, as that may have closed windows and changed the list being
      // walked.
      win::DispatchMessage(Message);
      return;
    }
  const bool up = msg == win::WM_LBUTTONUP || msg == win::WM_RBUTTONUP;
  if (up && FReleasePending) {
    for (TQuickPopupMenuWindow* w : FWindows)
      if (w->HandleAllocated() && win::GetCapture() == w->Handle()) win::ReleaseCapture();
    FReleasePending = false;
    return;
  }
  const TPoint pt = Message.pt;
  TQuickPopupMenuWindow* w = WindowAt(pt);
  // Over the bar that opened the menu: the bar follows the pointer from one entry to the next.
  if (TWinControl* bar = MenuBarControl(); !w && bar && msg == win::WM_MOUSEMOVE && bar->HandleAllocated()) {
    TPoint local = pt;
    win::ScreenToClient(bar->Handle(), local);
    if (TRect{0, 0, bar->Width(), bar->Height()}.Contains(local)) {
      win::SendMessage(bar->Handle(), win::WM_MOUSEMOVE, Message.wParam, win::MakeLParam(local.X, local.Y));
      return;
    }
  }
  switch (msg) {
    case win::WM_MOUSEMOVE: {
      // Once the pointer has moved more than 16 pixels from where the window opened, the release
      // counts as a choice, so pressing, dragging to an item and letting go selects it.
      if (FReleasePending && Far(pt, FOpenCursor, 16)) FReleasePending = false;
      if (FDragStarting) {
        // Dragged more than a little: the item leaves the menu with its picture.
        if (!Far(pt, FDragStart, 8)) return;
        FDragStarting = false;
        TQuickPopupMenuWindow* from = FDragWindow;
        const int h = IndexOfWindow(from) >= 0 ? from->Highlighted() : NoItem;
        if (h == NoItem) return;
        const TMenuWindowItem& record = from->ItemRecord(h);
        if (!(record.Flags & qmfDraggable) || !record.Selectable || !record.Live()) return;
        TPoint at;
        // The picture must be taken before ExecuteItem, which can close and free the window. The
        // hot spot is the pointer's offset from the point TakePicture reports: 210, 105 against
        // 200, 100 gives 10, 5. FDragged then suppresses the flash of the item.
        FDragPicture = from->TakePicture(h, at);
        FDragHotSpot = TPoint{pt.X - at.X, pt.Y - at.Y};
        FDragged = true;
        FLastCursor = pt;
        ExecuteItem(from, h, false, MouseShiftState(Message.wParam) | ssLeft | Source);
        return;
      }
      if (!w || pt == FLastCursor) return;
      FLastCursor = pt;
      FActiveWindow = w;
      const TPoint local = w->ScreenToClient(pt);
      const int index = w->ItemAt(local.X, local.Y);
      if (index == w->Highlighted()) return;
      TLifeToken windowLife = w->LifeToken();
      w->Highlight(index, false, true);
      if (!life || !windowLife) return;
      TMenuItem* item = index != NoItem ? w->ItemRecord(index).Live() : nullptr;
      if (item && item->Enabled() && HasVisibleChild(item))
        ArmSubmenuTimer(w, index);
      else if (w->SubmenuItem() != NoItem || (FPendingMs >= 0 && FPendingWindow == w))
        ArmSubmenuTimer(w, index);
      return;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
      if (w) {
        w->ScrollBar->StopGlide();
        FButtonState = msg == win::WM_LBUTTONDOWN ? mbsLeft : mbsRight;
        const TPoint local = w->ScreenToClient(pt);
        const int index = w->ItemAt(local.X, local.Y);
        if (msg == win::WM_LBUTTONDOWN && index != NoItem && (w->ItemRecord(index).Flags & qmfDraggable)) {
          FDragStarting = true;
          FDragStart = pt;
          FDragWindow = w;
        }
        return;
      }
      CloseMenu();
      if (!life) return;
      AfterClosingClick(Message, Source);
      return;
    case win::WM_LBUTTONUP:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONUP:
    case win::WM_RBUTTONDBLCLK: {
      const bool dbl = msg == win::WM_LBUTTONDBLCLK || msg == win::WM_RBUTTONDBLCLK;
      FDragStarting = false;
      if (w) {
        const TPoint local = w->ScreenToClient(pt);
        const int index = w->ItemAt(local.X, local.Y);
        if (index == NoItem || (w->ItemRecord(index).Flags & qmfNoClick)) return;
        TShiftState shift = MouseShiftState(Message.wParam) | Source;
        shift |= (msg == win::WM_LBUTTONUP || msg == win::WM_LBUTTONDBLCLK) ? ssLeft : ssRight;
        if (dbl) shift |= ssDouble;
        ExecuteItem(w, index, false, shift);
        return;
      }
      // A release outside closes the menu only if a button went down inside it before. The release
      // of a press made before the menu opened leaves it open.
      if (FButtonState != mbsNone || dbl) {
        StopSubmenuTimer();
        CloseMenu();
      }
      return;
    }
    case win::WM_MBUTTONDOWN:
    case win::WM_XBUTTONDOWN:
      if (w) return;
      CloseMenu();
      if (!life) return;
      AfterClosingClick(Message, Source);
      return;
    case win::WM_MOUSEWHEEL: {
      TQuickPopupMenuWindow* top = TopWindow();
      if (!(FOptions & poScrollOnMouseWheel) || !top) return;
      const int delta = win::HiWordSigned(static_cast<intptr_t>(Message.wParam));
      if (top->ScrollBar->Visible()) {
        top->ScrollBy(delta > 0 ? -static_cast<int>(top->ScrollBar->LineSize()) : static_cast<int>(top->ScrollBar->LineSize()));
        return;
      }
      // With no scroll bar the wheel moves the highlight instead, upwards for a positive delta.
      // The handlers this fires may free the window or the menu, so both tokens are tested before
      // the pointer is moved.
      TLifeToken topLife = top->LifeToken();
      StepHighlight(top, 1, delta > 0, top->Highlighted());
      if (!life || !topLife || top->Highlighted() == NoItem) return;
      // The pointer follows the highlight so that the next move does not undo it.
      const TRect r = top->ItemScreenRect(top->Highlighted());
      // The pointer keeps its column if that lies well within the item, else it goes to three
      // quarters of the width: for an item from 100 to 200 and a pointer at 300, x becomes 175.
      // FLastCursor is set before the jump, so the move message it causes is ignored as no change.
      const int x = (pt.X >= r.Left + 4 && pt.X < r.Right - 5) ? pt.X : r.Left + r.Width() * 3 / 4;
      FLastCursor = TPoint{x, (r.Top + r.Bottom) / 2};
      win::SetCursorPos(FLastCursor.X, FLastCursor.Y);
      return;
    }
    default:
      return;
  }
}

// Passes the press that closed the menu on to the window beneath, unless poEatClicks is set. It
// must run after CloseMenu, when the menu's windows no longer count as what lies under the point.
void TQuickPopupMenu::AfterClosingClick(const win::MSG& Message, TShiftState Source) {
  if (FOptions & poEatClicks) return;
  const TPoint pt = Message.pt;
  if (auto* c = dynamic_cast<TControl*>(PopupComponent()); c && !(FOptions & poClickAnyOutside)) {
    const TPoint origin = c->ClientToScreen(TPoint{0, 0});
    // A press on the control the menu belongs to is not repeated unless poClickAnyOutside is set;
    // otherwise a button that pops the menu up would open it again at once.
    if (TRect{origin.X, origin.Y, origin.X + c->Width(), origin.Y + c->Height()}.Contains(pt)) return;
  }
  win::HWND target = win::WindowFromPoint(pt);
  if (!target) return;
  TPoint local = pt;
  win::ScreenToClient(target, local);
  const win::LPARAM where = win::MakeLParam(local.X, local.Y);
  // Marked as the touch or pen it came from, as the desktop marks such clicks.
  const win::WPARAM from = (Source & ssPen) ? 0x8000 : (Source & ssTouch) ? 0x4000 : 0;
  // The move goes first so the target knows where the pointer is before the press arrives. Both
  // are posted and take their turn in the queue, in this order.
  win::PostMessage(target, win::WM_MOUSEMOVE, from, where);
  win::PostMessage(target, Message.message, Message.wParam | from, where);
}
