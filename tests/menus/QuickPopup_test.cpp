// The quick popup menu driven through its modal loop (tests/support/MenuDriver.h): the
// keyboard table, accelerators, radio items, remote commands, the right-press release rule,
// clicks outside, sub-menu delays, and menus, items or components freed from their events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/MyTransBtn.h"
#include "controls/QuickBorderedControl.h"
#include "menus/GlassForm.h"
#include "menus/QuickPopup.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Input.h"
#include "platform/win/Registry.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Touch.h"
#include "touch/TouchTools.h"
#include "tests/support/MenuDriver.h"
#include "tools/poise-host/HostWindow.h"

namespace {

// Steps handed to Open run inside the menu's modal loop, one per turn. Anything about an open
// window has to be read in a step and kept in a local, since the menu has closed by the time Open
// returns.
class QuickPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    Clock = AnimationClock();
    // With a fixed interval each Step counts as 16 ms, so delays are measured in steps and not in
    // real time. The clock can be null, and tests that depend on it skip themselves then.
    if (Clock) Clock->SetFixedInterval(16);
    Host = CreateHostWindow(0, 0, 400, 300);
    win::SetActiveWindow(Host);
    win::SetFocus(Host);
    Menu = std::make_unique<TQuickPopupMenu>(nullptr);
    Driver = std::make_unique<TMenuDriver>(Host);
  }
  void TearDown() override {
    Driver.reset();
    Menu.reset();
    // A chosen item's fading window can outlive its menu, so the fades are ended after the menu is
    // gone and while the clock still has the test's interval.
    FinishMenuFades(Clock);
    win::DestroyWindow(Host);
    if (Clock) Clock->SetFixedInterval(0);
    Application()->ProcessMessages();
  }
  TQuickMenuItem* Add(const std::string& Caption, TMenuItem* Parent = nullptr) {
    auto* item = new TQuickMenuItem(nullptr);
    item->SetCaption(Caption);
    // The handler logs the caption, ampersand included, so Clicks shows which items ran and in
    // what order. A test that assigns its own OnClick replaces this and has to log for itself.
    item->OnClick = [this, Caption](TObject*) { Clicks.push_back(Caption); };
    (Parent ? Parent : Menu->Items())->Add(item);
    return item;
  }
  // Opens the menu at (X, Y), plays the steps inside its loop and dispatches what it posted.
  void Open(std::vector<std::function<void()>> Steps, int X = 50, int Y = 50) {
    // The queue is filled first because Popup does not return until the menu has closed.
    Driver->Queue(std::move(Steps));
    Menu->Popup(X, Y);
    Application()->ProcessMessages();
  }
  // The key goes straight to the running menu's handler, so this may be called only from a step,
  // while a menu is open.
  static void Key(uint32_t VirtualKey) { RunningQuickMenu()->HandleKey(win::MSG{nullptr, win::WM_KEYDOWN, VirtualKey, 0, 0, {}}); }
  TQuickPopupMenuWindow* Top() { return Menu->TopWindow(); }
  // The caption of the top window's highlighted item ("" for none).
  std::string Hot() {
    TQuickPopupMenuWindow* w = Top();
    // No window and no highlight both give "", so a test that reads this after the menu closed
    // would see an empty caption.
    if (!w || w->Highlighted() == NoItem) return "";
    return w->ItemRecord(w->Highlighted()).Item->Caption();
  }
  // The centre of an item of the root window, in screen pixels.
  TPoint Centre(int Index) {
    // The rectangle comes from the open root window, so this belongs inside a step too.
    const TRect r = Menu->Windows(0)->ItemScreenRect(Index);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  TAnimationClock* Clock = nullptr;
  win::HWND Host = nullptr;
  std::unique_ptr<TQuickPopupMenu> Menu;
  std::vector<std::string> Clicks;
  std::unique_ptr<TMenuDriver> Driver;
};

TEST_F(QuickPopupTest, TheWindowListsItsVisibleItems) {
  Add("&Alpha");
  Add("-");
  Add("Beta")->SetEnabled(false);
  Add("Hidden")->SetVisible(false);
  std::string text;
  Open({[&] { text = win::GetWindowText(Top()->Handle()); }});
  // The first of the two numbers is 1 for the enabled Alpha and 0 for the disabled Beta below. The
  // caption keeps its ampersand.
  EXPECT_NE(text.find(" 1 0 &Alpha\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 0 0 Beta\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
  EXPECT_FALSE(Menu->Running());
  EXPECT_EQ(RunningQuickMenu(), nullptr);
}

// Items a..f with a separator after b and d disabled: the keyboard table.
class QuickPopupKeysTest : public QuickPopupTest {
 protected:
  void SetUp() override {
    QuickPopupTest::SetUp();
    // The separator takes index 2, which puts b at 1, c at 3 and d at 4. With d disabled, ten
    // items can be chosen: a, b, c, e, f, g, h, i, j and k.
    for (const char* c : {"a", "b", "-", "c", "d", "e", "f", "g", "h", "i", "j", "k"}) Add(c);
    Menu->Items()->Items(4)->SetEnabled(false);  // d
  }
};

TEST_F(QuickPopupKeysTest, ArrowsPagesHomeAndEndSkipWhatCannotBeChosen) {
  struct {
    std::vector<uint32_t> Keys;
    const char* Lands;
  } cases[] = {
      {{win::VK_DOWN}, "a"},
      {{win::VK_UP}, "k"},                              // from nothing, backwards: the last
      {{win::VK_DOWN, win::VK_DOWN, win::VK_DOWN}, "c"},  // over the separator
      {{win::VK_DOWN, win::VK_DOWN, win::VK_DOWN, win::VK_DOWN}, "e"},  // over the disabled d
      {{win::VK_UP, win::VK_DOWN}, "a"},                // wraps
      {{0x24}, "a"},                                    // Home
      {{win::VK_DOWN, win::VK_DOWN, 0x23}, "k"},        // End
      {{0x22}, "i"},                                    // Page Down: 8 choosable steps
      {{0x22, 0x21}, "k"},                              // Page Up from i: 8 back wraps to k
  };
  // Each case opens the menu anew with nothing highlighted. Page Down then counts a, b, c, e, f,
  // g, h, i, and i is the eighth. Page Up from there counts h, g, f, e, c, b, a, and its eighth
  // step wraps to k.
  for (const auto& c : cases) {
    std::string hot;
    std::vector<std::function<void()>> steps;
    for (uint32_t k : c.Keys) steps.push_back([k] { Key(k); });
    // The highlight is read as the last step, while the window still exists.
    steps.push_back([&] { hot = Hot(); });
    Open(steps);
    EXPECT_EQ(hot, c.Lands) << c.Keys.size() << " keys ending in " << c.Keys.back();
  }
  EXPECT_TRUE(Clicks.empty());
}

TEST_F(QuickPopupKeysTest, ReturnRunsTheItemAfterTheMenuClosedAndEscapeRunsNothing) {
  // It starts as true so that the check below fails if the handler never runs.
  bool runningInClick = true;
  // This replaces the logging handler from Add, so it logs "b" itself. It notes whether a menu
  // still counts as running at the moment of the click.
  Menu->Items()->Items(1)->OnClick = [&](TObject*) { runningInClick = QuickMenuRunning(); Clicks.push_back("b"); };
  Open({[] { Key(win::VK_DOWN); }, [] { Key(win::VK_DOWN); }, [] { Key(win::VK_RETURN); }});
  EXPECT_EQ(Clicks, std::vector<std::string>{"b"});
  EXPECT_FALSE(runningInClick);
  Clicks.clear();
  Open({[] { Key(win::VK_DOWN); }, [] { Key(win::VK_ESCAPE); }});
  EXPECT_TRUE(Clicks.empty());
  EXPECT_EQ(Menu->WindowCount(), 0);
}

TEST_F(QuickPopupTest, AcceleratorsRunAOneMatchAndStepThroughSeveral) {
  Add("&Apple");
  Add("B&anana");
  Add("&Cherry");
  Add("date");
  std::vector<std::string> hot;
  Open({[] { Key('A'); }, [&] { hot.push_back(Hot()); }, [] { Key('A'); }, [&] { hot.push_back(Hot()); }});
  EXPECT_EQ(hot, (std::vector<std::string>{"&Apple", "B&anana"}));
  // With two items sharing the letter A, the key only moves the highlight; running one would take
  // Return.
  EXPECT_TRUE(Clicks.empty());
  // C has a single match, so the key runs the item at once without Return.
  Open({[] { Key('C'); }});
  EXPECT_EQ(Clicks, std::vector<std::string>{"&Cherry"});
  // Without any accelerator the first letter of the caption counts.
  Clicks.clear();
  Open({[] { Key('D'); }});
  EXPECT_EQ(Clicks, std::vector<std::string>{"date"});
}

TEST_F(QuickPopupTest, ACheckedRadioItemRaisesNoClick) {
  TQuickMenuItem* one = Add("one");
  TQuickMenuItem* two = Add("two");
  for (TQuickMenuItem* i : {one, two}) {
    i->SetRadioItem(true);
    i->SetAutoCheck(true);
  }
  // One of the two has to be checked beforehand, because the opening highlight and the missing
  // click both depend on it.
  one->SetChecked(true);
  std::string hot;
  // Only radio items: the checked one is highlighted at opening.
  Open({[&] { hot = Hot(); }, [] { Key(win::VK_RETURN); }});
  EXPECT_EQ(hot, "one");
  EXPECT_TRUE(Clicks.empty());
  // The highlight starts on the checked "one", so a single Down reaches "two". Choosing it moves
  // the check across and does raise a click.
  Open({[] { Key(win::VK_DOWN); }, [] { Key(win::VK_RETURN); }});
  EXPECT_EQ(Clicks, std::vector<std::string>{"two"});
  EXPECT_TRUE(two->Checked());
  EXPECT_FALSE(one->Checked());
}

TEST_F(QuickPopupTest, RemoteCommandsDriveTheOpenMenuOnly) {
  Add("a");
  Add("b");
  EXPECT_FALSE(Menu->RemoteCommand(14, 1));  // not running
  // Code 0 is tried with a state of 1, -1 and 0 and has to be accepted each time, while 99 and 12
  // have to be refused.
  struct {
    int32_t Code;
    intptr_t State;
    bool Handled;
  } cases[] = {{0, 1, true}, {0, -1, true}, {0, 0, true}, {14, 1, true}, {41, 1, true}, {13, 1, true},
               {42, 1, true}, {43, 1, true}, {99, 1, false}, {12, 1, false}};
  for (const auto& c : cases) {
    // Starting from the opposite of the expected answer makes the case fail if its step never
    // runs.
    bool handled = !c.Handled;
    Open({[&] { handled = RunningQuickMenu()->RemoteCommand(c.Code, c.State); }});
    EXPECT_EQ(handled, c.Handled) << c.Code;
  }
  // Down, Down, Up, then Return through the host's codes.
  Open({[] { RunningQuickMenu()->RemoteCommand(1, 1); }, [] { RunningQuickMenu()->RemoteCommand(14, 1); },
        [] { RunningQuickMenu()->RemoteCommand(13, 1); }, [] { RunningQuickMenu()->RemoteCommand(10, 1); }});
  // Codes 1 and 14 both step down, to a and then b; 13 goes back up to a and 10 runs it.
  EXPECT_EQ(Clicks, std::vector<std::string>{"a"});
  Clicks.clear();
  // Code 14 highlights a, but 11 runs nothing, where 10 ran the highlighted item above.
  Open({[] { RunningQuickMenu()->RemoteCommand(14, 1); }, [] { RunningQuickMenu()->RemoteCommand(11, 1); }});
  EXPECT_TRUE(Clicks.empty());
}

TEST_F(QuickPopupTest, TheReleaseOfTheOpeningRightPressRunsNothingUntilThePointerMovesFar) {
  Add("a");
  Add("b");
  // The menu opens under a held right button; its release over an item runs nothing.
  for (int far : {0, 20}) {
    Clicks.clear();
    // Pressed at (65, 65), which lies on item a of a menu opened at (55, 55).
    win::InjectMouseButton(win::MouseButton::Right, true, TPoint{65, 65});
    // The press is dispatched before the menu opens, so it is the opening press and not a click
    // inside the menu.
    Application()->ProcessMessages();
    Open({[&] {
            // In the far case the pointer goes out to x 85 and comes back to 75, so the release
            // falls nearer to the press than the farthest point reached, and still over a. In the
            // other case it stays at 65.
            win::InjectMouseMove(TPoint{65 + far, 65});
            win::InjectMouseMove(TPoint{65 + far / 2, 65});
          },
          [&] { win::InjectMouseButton(win::MouseButton::Right, false, TPoint{65 + far / 2, 65}); }, [] {}},
         55, 55);
    // With no travel the release is ignored; after moving 20 pixels away it counts as choosing a.
    EXPECT_EQ(Clicks, far ? std::vector<std::string>{"a"} : std::vector<std::string>{}) << far;
  }
}

TEST_F(QuickPopupTest, ClicksOutsideCloseTheMenuAndArePassedOnUnlessEaten) {
  Add("a");
  int presses = 0;
  TCustomControl target(nullptr);
  // The host's corner is at the screen origin, so these client bounds are screen positions as
  // well. The click at (320, 220) hits this control and misses the menu opened at (10, 10).
  target.SetBounds(300, 200, 50, 50);
  target.SetParentWindow(Host);
  target.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
  Application()->ProcessMessages();
  for (TQuickPopupOptions eat : {TQuickPopupOptions(0), poEatClicks}) {
    presses = 0;
    // The first pass adds nothing and the second adds poEatClicks, so the same click is tried with
    // and without it.
    Menu->SetOptions(Menu->Options() | eat);
    Open({[] { win::InjectClick(win::MouseButton::Left, TPoint{320, 220}); }, [] {}}, 10, 10);
    EXPECT_EQ(Menu->WindowCount(), 0);
    // The menu closes both times. Without poEatClicks the press also reaches the control below;
    // with it the control sees nothing.
    EXPECT_EQ(presses, eat ? 0 : 1) << eat;
    EXPECT_TRUE(Clicks.empty());
  }
}

TEST_F(QuickPopupTest, HoveringOpensASubMenuAfter300MsAndAPlainItemClosesItAfter450) {
  if (!Clock) GTEST_SKIP() << "no animation clock (PoiseHelper.so)";
  TQuickMenuItem* sub = Add("sub");
  Add("inner", sub);
  Add("plain");
  std::vector<int> counts;
  // N is taken by value because the step runs later, inside the menu's loop, when this call has
  // long returned.
  auto frames = [&](int N) { return [this, N] { for (int i = 0; i < N; ++i) Clock->Step(); }; };
  auto count = [&] { return [&] { counts.push_back(Menu->WindowCount()); }; };
  // The count is taken before the menu opens, so the last check shows whether the menu left a
  // callback behind on the clock.
  const int stepping = Clock->CallbackCount();
  // Counts are taken on both sides of each limit: 18 frames are 288 ms and 19 are 304, around the
  // 300 ms for opening; 28 are 448 ms and 29 are 464, around the 450 ms for closing.
  Open({[&] { win::InjectMouseMove(Centre(0)); }, frames(18), count(), frames(1), count(),
        [&] { win::InjectMouseMove(Centre(1)); }, frames(28), count(), frames(1), count()});
  // 300 ms is 18.75 frames of 16 ms: open after the 19th; 450 ms after the 29th.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 2, 1}));
  // A delay that ran past its time leaves the clock, which would step the menu after it is freed.
  EXPECT_EQ(Clock->CallbackCount(), stepping);
}

TEST_F(QuickPopupTest, AClickThatFreesTheMenuTheItemOrThePopupComponentIsSafe) {
  // OnClick frees the whole menu; OnPopup frees the popup component; both while the loop runs.
  TQuickMenuItem* a = Add("a");
  // The handler destroys the menu whose Popup call is still on the stack. Open can go through this
  // because it does not use Menu again after Popup returns.
  a->OnClick = [this](TObject*) { Menu.reset(); };
  Open({[] { Key(win::VK_DOWN); }, [] { Key(win::VK_RETURN); }});
  EXPECT_EQ(Menu, nullptr);
  EXPECT_EQ(RunningQuickMenu(), nullptr);

  // The driver was built on the host window and not on the menu, so it goes on working with this
  // new one.
  Menu = std::make_unique<TQuickPopupMenu>(nullptr);
  Add("b");
  auto* component = new TComponent(nullptr);
  Menu->SetPopupComponent(component);
  Menu->OnPopup = [&](TObject*) { delete component; };
  Open({[] { Key(win::VK_DOWN); }, [] { Key(win::VK_RETURN); }});
  // The menu has to drop its pointer when the component dies, or it would be left pointing at
  // freed memory.
  EXPECT_EQ(Menu->PopupComponent(), nullptr);
  EXPECT_EQ(Clicks, std::vector<std::string>{"b"});
  // The component is already deleted, so the next opening must not run this handler a second time.
  Menu->OnPopup = nullptr;

  // An item freed while its window shows is neither painted nor chosen.
  Clicks.clear();
  // Down highlights the menu's one item and the next step frees it, so Return arrives with the
  // highlight's item gone.
  Open({[] { Key(win::VK_DOWN); }, [&] { Menu->Items()->Delete(0); }, [] { Key(win::VK_RETURN); }});
  EXPECT_TRUE(Clicks.empty());
}

TEST_F(QuickPopupTest, OnlyOneMenuRunsInTheWholeLibrary) {
  Add("a");
  TQuickPopupMenu other(nullptr);
  auto* o = new TQuickMenuItem(nullptr);
  o->SetCaption("o");
  other.Items()->Add(o);
  bool otherRan = false, firstClosed = false;
  Open({[&] {
    // A second popup of the same menu does nothing; another menu closes this one first.
    Menu->Popup(10, 10);
    EXPECT_EQ(Menu->WindowCount(), 1);
    // The other menu's OnPopup notes whether the first had stopped running by then, which proves
    // the order of closing and opening.
    other.OnPopup = [&](TObject*) { firstClosed = !Menu->Running(); };
    other.Popup(20, 20);
    // Popup blocks, so this line is reached after the second menu's own loop has ended, nested
    // inside the first menu's step.
    otherRan = true;
  }});
  EXPECT_TRUE(otherRan);
  EXPECT_TRUE(firstClosed);
  EXPECT_FALSE(other.Running());
}

TEST_F(QuickPopupTest, ANoCloseItemStaysOpenForTheRightButtonOnly) {
  TQuickMenuItem* keep = Add("keep");
  keep->SetFlags(qmfNoClose);
  int openAfterRight = -1;
  Open({[&] { win::InjectClick(win::MouseButton::Right, Centre(0)); }, [&] { openAfterRight = Menu->WindowCount(); },
        [&] { win::InjectClick(win::MouseButton::Left, Centre(0)); }},
       10, 10);
  EXPECT_EQ(openAfterRight, 1);
  EXPECT_EQ(Driver->Played(), 3);  // the left click closed the menu: no turn was left over
  // Both clicks ran the item: the right one while the menu stayed open, the left one as it closed.
  EXPECT_EQ(Clicks, (std::vector<std::string>{"keep", "keep"}));
}

TEST_F(QuickPopupTest, AClosingClickOnThePopupComponentIsDroppedUnlessAnyOutsideCounts) {
  Add("a");
  int presses = 0;
  TCustomControl component(nullptr);
  component.SetBounds(300, 200, 50, 50);
  component.SetParentWindow(Host);
  component.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
  Application()->ProcessMessages();
  Menu->SetPopupComponent(&component);
  for (TQuickPopupOptions any : {TQuickPopupOptions(0), poClickAnyOutside}) {
    presses = 0;
    // The bit is cleared before being set, so each pass starts without poClickAnyOutside whatever
    // the menu had before.
    Menu->SetOptions((Menu->Options() & ~poClickAnyOutside) | any);
    Open({[] { win::InjectClick(win::MouseButton::Left, TPoint{320, 220}); }, [] {}}, 10, 10);
    // By default the click on the popup component closes the menu and goes no further. With the
    // option it is passed on like a click elsewhere outside.
    EXPECT_EQ(presses, any ? 1 : 0) << any;
  }
}

TEST_F(QuickPopupTest, ASubMenuAtTheRightEdgeOpensLeftAndItsOwnSubMenusToo) {
  TQuickMenuItem* one = Add("one");
  TQuickMenuItem* two = Add("two", one);
  Add("three", two);
  std::vector<bool> left;
  Open({[] { Key(win::VK_DOWN); }, [] { Key(win::VK_RIGHT); }, [] { Key(win::VK_RIGHT); },
        [&] {
          // Each sub-menu is compared with the window that opened it: its right edge may reach at
          // most 8 pixels past the parent's left edge, which allows a small overlap.
          for (int i = 1; i < Menu->WindowCount(); ++i)
            left.push_back(Menu->Windows(i)->Left() + Menu->Windows(i)->Width() <= Menu->Windows(i - 1)->Left() + 8);
        }},
       1900, 100);
  // Two entries also prove that three windows were open, as the loop adds one for each window
  // after the root.
  EXPECT_EQ(left, (std::vector<bool>{true, true}));
}

TEST_F(QuickPopupTest, APopupSideFromAButtonPutsTheRootLeftOfOrAboveItsPoint) {
  Add("a");
  struct {
    TPopupAlign Side;
    bool LeftOf, Above;
  } cases[] = {{Popup_Normal, false, false}, {Popup_Left, true, false}, {Popup_Top, false, true}};
  // Popup_Normal is the control case: its window has to extend past the point both to the right
  // and downwards.
  for (const auto& c : cases) {
    Menu->SetPopupSide(c.Side);
    TRect r;
    // The bounds are copied while the window is open. The point (500, 500) is what the window's
    // right and bottom edges are measured against.
    Open({[&] { r = Menu->Windows(0)->BoundsRect(); }}, 500, 500);
    EXPECT_EQ(r.Right <= 500, c.LeftOf) << static_cast<int>(c.Side);
    EXPECT_EQ(r.Bottom <= 500, c.Above) << static_cast<int>(c.Side);
  }
}

TEST_F(QuickPopupTest, AButtonsPopupOpensOnItsSideAtLeastAsWideAsItsFace) {
  Add("a");
  TCustomControl panel(nullptr);
  panel.SetControlStyle(panel.ControlStyle() | csAcceptsControls);
  panel.SetBounds(0, 0, 400, 300);
  panel.SetParentWindow(Host);
  // The panel is the button's owner and frees it, so nothing here deletes it.
  auto* button = new TQuickBtn(&panel);
  button->SetBounds(200, 150, 150, 24);
  button->SetParent(&panel);
  Application()->ProcessMessages();
  const TPoint origin = button->ClientToScreen(TPoint{0, 0});
  // The button's face in screen pixels, the same coordinates as the menu window's bounds.
  const TRect face{origin.X, origin.Y, origin.X + 150, origin.Y + 24};
  struct {
    TPopupAlign Align;
    int Flags;
    bool LeftOfFace, AboveFace, Wide;
  } cases[] = {{Popup_Bottom, 0, false, false, false}, {Popup_Left, 0, true, false, false},
               {Popup_Top, 0, false, true, false}, {Popup_Bottom, 1, false, false, true}};
  for (const auto& c : cases) {
    TRect r;
    bool component = false;
    // ShowPopup opens the menu in place of Popup, so the step is queued directly and not through
    // Open.
    Driver->Queue({[&] {
      r = Menu->Windows(0)->BoundsRect();
      component = Menu->PopupComponent() == button;
    }});
    button->ShowPopup(Menu.get(), c.Align, c.Flags);
    Application()->ProcessMessages();
    // The case number for the messages comes from the element's address, which works because c is
    // a reference into the array and not a copy.
    const int i = static_cast<int>(&c - cases);
    EXPECT_TRUE(component) << i;
    EXPECT_EQ(Menu->PopupSide(), c.Align) << i;
    EXPECT_EQ(r.Right <= face.Left, c.LeftOfFace) << i;
    // One pixel of overlap with the face's top edge is allowed.
    EXPECT_EQ(r.Bottom <= face.Top + 1, c.AboveFace) << i;
    // The menu's one-letter item is narrower than the face, so the width reaches 150 just in the
    // case with flag 1.
    EXPECT_EQ(r.Width() >= 150, c.Wide) << i;
  }
  EXPECT_EQ(DefaultMenuLook().MinWidth, 0);  // the width held for that popup only
  EXPECT_EQ(Menu->PopupComponent(), nullptr);
}

TEST_F(QuickPopupTest, WithHighVisibilityItemsWithoutHintsReadTheirCaptions) {
  win::UseMemorySettingsStore();
  auto highVisibility = [](int On) {
    win::RegWriteInteger(win::TRegRoot::CurrentUser, "Software\\Corvina\\Shared\\General", "High Visibility", On);
    // The stored value takes effect when it is read again, so each write is followed by a read.
    ReadHighVisibilitySetting();
  };
  TMenuItem* reset = Add("&Reset");
  TMenuItem* own = Add("Keep");
  own->SetHint("Mine");
  TMenuItem* line = Add("-");
  TMenuItem* titled = Add("-Title");
  TMenuItem* single = Add("x");
  TMenuItem* off = Add("Off");
  off->SetEnabled(false);
  TMenuItem* parent = Add("More");
  TMenuItem* deep = Add("D&eep && wide", parent);
  // Opening the menu is what fills in the hints, so one opening is done before the setting is on
  // and one after.
  Open({});
  EXPECT_EQ(reset->Hint(), "");  // not without the setting
  highVisibility(1);
  Open({});
  // The setting is turned off again before the checks. Hints already given to the items stay, so
  // they can still be compared.
  highVisibility(0);
  // A single ampersand is dropped and a doubled one becomes one, so "D&eep && wide" reads "Deep &
  // wide". An own hint is kept, while separators, disabled items and a one-character caption get
  // none. The nested item gets its hint although its sub-menu was never opened.
  const std::pair<TMenuItem*, std::string> expected[] = {{reset, "Reset"}, {own, "Mine"}, {line, ""},
                                                         {titled, ""},     {single, ""},  {off, ""},
                                                         {parent, "More"}, {deep, "Deep & wide"}};
  for (const auto& [item, hint] : expected) EXPECT_EQ(item->Hint(), hint) << item->Caption();
}

TEST_F(QuickPopupTest, TheHintFollowsTheHighlight) {
  Add("a")->SetHint("First|The first item");
  Add("b");
  Add("c")->SetHint("Third");
  std::vector<std::string> hints;
  auto note = [&] { hints.push_back(Application()->Hint()); };
  Open({[&] { win::InjectMouseMove(Centre(0)); }, note, [] { Key(win::VK_DOWN); }, note,
        [] { Key(win::VK_DOWN); }, note});
  // Of "First|The first item" the part after the bar is shown. Moving to b clears the hint, and
  // "Third", which has no bar, is shown whole.
  EXPECT_EQ(hints, (std::vector<std::string>{"The first item", "", "Third"}));
}

TEST_F(QuickPopupTest, ADraggableItemDraggedOutRunsWithItsPictureAndAClickStaysAClick) {
  // Moves of 12 and -9 pixels count as a drag and 5 or 0 do not, so the limit lies above 5 and at
  // most at 9, in both directions.
  struct {
    int Move;
    bool Dragged;
  } cases[] = {{12, true}, {-9, true}, {5, false}, {0, false}};
  for (const auto& c : cases) {
    while (Menu->Items()->Count() > 0) Menu->Items()->Delete(0);
    // Cases share the fixture's menu, so the old items were removed first and Drag me is index 0
    // again.
    TQuickMenuItem* item = Add("Drag me");
    item->SetFlags(qmfDraggable);
    Add("other");
    bool dragged = false, ran = false;
    TPoint hot, size;
    item->OnClick = [&](TObject*) {
      // The drag's details are read inside the handler. For a plain click there may be no picture,
      // hence the null check.
      ran = true;
      dragged = Menu->Dragged();
      hot = Menu->DragHotSpot();
      if (const TDIB* p = Menu->DragPicture()) size = TPoint{p->Width(), p->Height()};
    };
    TPoint at;
    TRect r;
    Open({[&] {
            at = Centre(0);
            r = Menu->Windows(0)->ItemScreenRect(0);
            win::InjectMouseMove(at);
          },
          [&] { win::InjectMouseButton(win::MouseButton::Left, true, at); },
          [&] { win::InjectMouseMove(TPoint{at.X + c.Move, at.Y}); },
          [&] { win::InjectMouseButton(win::MouseButton::Left, false, TPoint{at.X + c.Move, at.Y}); }},
         200, 100);
    // A drag ends the menu with the button still down; its release lands outside.
    win::ResetInputState();
    const int i = static_cast<int>(&c - cases);
    EXPECT_TRUE(ran) << i;  // by the drag or, released in place, by the click
    EXPECT_EQ(dragged, c.Dragged) << i;
    EXPECT_FALSE(Menu->Running()) << i;
    if (c.Dragged) {
      EXPECT_EQ(size, (TPoint{r.Width(), r.Height()})) << i;
      // The hot spot is where the pointer had got to, measured from the item's corner: with a move
      // of 12 it lies 12 pixels right of the item's centre.
      EXPECT_EQ(hot, (TPoint{at.X + c.Move - r.Left, at.Y - r.Top})) << i;
      EXPECT_TRUE(MenuWindows().empty()) << i;  // no flash for what was dragged away
    }
  }
}

TEST_F(QuickPopupTest, AChosenItemFadesOutWhereItWasLettingClicksThroughThenGoes) {
  if (!Clock) GTEST_SKIP() << "no animation clock";
  Add("a");
  Add("b");
  // This item is not meant to fade, so the check further down can expect no window after it is
  // chosen.
  Add("quiet")->SetFlags(qmfNoAnim);
  TPoint at, probe;
  uint32_t item = 0;
  Open({[&] {
    at = Centre(1);
    probe = TPoint{at.X + 20, at.Y};
    win::InjectMouseMove(at);
  },
        [&] {
          // The colour is read before the click, with the pointer on b, so it is the highlighted
          // look that the fade has to start from.
          item = win::GetScreenPixel(probe);
          win::InjectClick(win::MouseButton::Left, at);
        }},
       200, 200);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"b"}));
  // The menu has closed, so the one window left is the fading item. This is an ASSERT because the
  // next line takes the first element.
  ASSERT_EQ(MenuWindows().size(), 1u);
  const win::HWND fading = MenuWindows()[0];
  TRect r;
  win::GetWindowRect(fading, r);
  EXPECT_TRUE(r.Contains(at));
  EXPECT_LT(r.Height(), 40);  // the item alone
  EXPECT_EQ(win::WindowFromPoint(at), Host);  // clicks reach what lies below
  win::BackingImage host;
  ASSERT_TRUE(win::GetBackingImage(Host, host));
  // The host's corner is at the screen origin, so the screen position indexes its image directly.
  // This is the colour that has to remain once the fade is over.
  const uint32_t desktop = host.Bits[probe.Y * host.Width + probe.X];
  std::vector<uint32_t> seen;
  for (int frame = 0; frame < 80; ++frame) {
    // Samples are taken at frames 0, 20, 40 and 60, before the step. The third, seen[2], is after
    // 40 frames or 640 ms and has to lie between the item's colour and the desktop's.
    if (frame % 20 == 0) seen.push_back(win::GetScreenPixel(probe));
    Clock->Step();
    Application()->ProcessMessages();
  }
  EXPECT_EQ(seen.front(), item);
  EXPECT_NE(seen[2], item);
  EXPECT_NE(seen[2], desktop);
  EXPECT_EQ(win::GetScreenPixel(probe), desktop);
  EXPECT_TRUE(MenuWindows().empty());

  // A qmfNoAnim item, and a menu freed while its item fades, leave nothing behind.
  Open({[&] { win::InjectClick(win::MouseButton::Left, Centre(2)); }}, 200, 200);
  EXPECT_TRUE(MenuWindows().empty());
  Open({[&] { win::InjectClick(win::MouseButton::Left, Centre(0)); }}, 200, 200);
  EXPECT_EQ(MenuWindows().size(), 1u);
  // The menu goes while its item is still fading, so the fade has to finish without it and then
  // remove its own window.
  Menu.reset();
  for (int frame = 0; frame < 80; ++frame) {
    Clock->Step();
    Application()->ProcessMessages();
  }
  EXPECT_TRUE(MenuWindows().empty());
  EXPECT_EQ(Clicks, (std::vector<std::string>{"b", "quiet", "a"}));
}

class QuickPopupTouchTest : public QuickPopupTest {
 protected:
  void SetUp() override {
    // The digitizer has to be in place before InitTouchSupport runs, and both come before the base
    // SetUp builds the host and the menu.
    win::SetDigitizer(win::TDigitizer{win::NID_INTEGRATED_TOUCH | win::NID_READY, 10, false, 0, false});
    InitTouchSupport();
    QuickPopupTest::SetUp();
  }
  void TearDown() override {
    // The menu and host go first, while touch is still set up. The metrics are reset as well
    // because one of these tests installs a small monitor.
    QuickPopupTest::TearDown();
    win::SetDigitizer({});
    InitTouchSupport();
    win::ResetScreenMetrics();
  }
  // Down and up use the same contact number, so they form one touch, aimed at the middle of the
  // pixel.
  static void Tap(TPoint At) {
    win::InjectTouch(7, win::TouchAction::Down, At.X + 0.5, At.Y + 0.5);
    win::InjectTouch(7, win::TouchAction::Up, At.X + 0.5, At.Y + 0.5);
  }
};

TEST_F(QuickPopupTouchTest, ATapChoosesAsAClickDoesAndANoCloseItemKeepsTheMenuForIt) {
  Add("stay")->SetFlags(qmfNoClose);
  Add("go");
  int openAfterStay = -1;
  Open({[&] { Tap(Centre(0)); }, [] {}, [&] { openAfterStay = Menu->WindowCount(); }, [&] { Tap(Centre(1)); }, [] {}},
       200, 100);
  // A tap leaves a qmfNoClose item's menu open, as a right click does, where a left click would
  // close it.
  EXPECT_EQ(openAfterStay, 1);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"stay", "go"}));
  EXPECT_FALSE(Menu->Running());
}

TEST_F(QuickPopupTest, ATouchMadeIntoTheMouseCountsAsATouch) {
  // No digitizer: the window system promotes the touch to marked mouse input.
  Add("stay")->SetFlags(qmfNoClose);
  Add("go");
  int openAfterStay = -1;
  // The tap is repeated here because Tap belongs to the touch fixture, which would install a
  // digitizer and so avoid the path under test.
  auto tap = [](TPoint At) {
    win::InjectTouch(7, win::TouchAction::Down, At.X + 0.5, At.Y + 0.5);
    win::InjectTouch(7, win::TouchAction::Up, At.X + 0.5, At.Y + 0.5);
  };
  Open({[&] { tap(Centre(0)); }, [] {}, [&] { openAfterStay = Menu->WindowCount(); }, [&] { tap(Centre(1)); }, [] {}},
       200, 100);
  EXPECT_EQ(openAfterStay, 1);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"stay", "go"}));
}

TEST_F(QuickPopupTouchTest, ASidewaysDragPansScrollingColumnsAndChoosesNothing) {
  win::TMonitorInfo small;
  small.Bounds = small.WorkArea = TRect{0, 0, 240, 160};
  win::SetMonitors({small});
  for (int i = 1; i <= 30; ++i) Add("Entry number " + std::to_string(i));
  int offset = -1, windows = 0;
  Open({[&] {
          const TPoint from = Centre(3);
          win::InjectTouch(7, win::TouchAction::Down, from.X, from.Y);
          // Six moves of 10 pixels take the finger 60 to the left without leaving the contact,
          // like a real drag and not a single jump.
          for (int dx = 10; dx <= 60; dx += 10) win::InjectTouch(7, win::TouchAction::Move, from.X - dx, from.Y);
          win::InjectTouch(7, win::TouchAction::Up, from.X - 60, from.Y);
        },
        [] {},
        [&] {
          if (Clock)
            for (int i = 0; i < 200; ++i) Clock->Step();
          offset = Menu->Windows(0)->ScrollOffset();
          windows = Menu->WindowCount();
        }},
       5, 5);
  // The columns have to follow the finger for at least its 60 pixels; they may end up further once
  // the clock has run.
  EXPECT_GE(offset, 60);
  // The menu is still open after the finger lifts, so the release did not count as a tap on the
  // item beneath.
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(Clicks.empty());
}

}  // namespace

// F1 asks the application for the highlighted item's help topic, else its parents', else the
// menu's; with a modifier held it asks for nothing.
TEST_F(QuickPopupTest, F1AsksForTheHelpOfWhatIsHighlighted) {
  Add("a")->SetHelpContext(10);
  TQuickMenuItem* parent = Add("p");
  parent->SetHelpContext(20);
  Add("c", parent);
  Add("b");
  Menu->SetHelpContext(30);
  std::vector<int> asked;
  // The handler belongs to the application and holds a reference to a local, so it has to be
  // cleared before this test ends.
  Application()->OnHelp = [&](TObject*, int Context) {
    asked.push_back(Context);
    return true;
  };
  // The message is posted to the host, not given to the menu's key handler, so it arrives through
  // the running loop and needs a later turn to be dispatched.
  const auto f1 = [this] { win::PostMessage(Host, win::WM_KEYF1, 0, 0); };
  struct {
    std::vector<uint32_t> Keys;
    bool Shift;
    std::vector<int> Asked;
  } cases[] = {
      {{}, false, {30}},                                         // nothing highlighted: the menu's
      {{win::VK_DOWN}, false, {10}},                             // a's own
      {{win::VK_DOWN, win::VK_DOWN, win::VK_DOWN}, false, {30}},  // b has none
      {{win::VK_DOWN, win::VK_DOWN, win::VK_RIGHT}, false, {20}},  // c in p's sub-menu: p's
      {{win::VK_DOWN}, true, {}},                                // Shift+F1 is not help
  };
  for (const auto& c : cases) {
    asked.clear();
    std::vector<std::function<void()>> steps;
    for (uint32_t k : c.Keys) steps.push_back([k] { Key(k); });
    // Shift goes down before F1 is posted and comes up in the step after it, so it is still held
    // when the message is handled.
    if (c.Shift) steps.push_back([] { win::InjectKey(win::VK_SHIFT, true); });
    steps.push_back(f1);
    // This step is there even without Shift, as the turn in which the posted F1 can be dispatched
    // before the menu closes.
    steps.push_back([c] {
      if (c.Shift) win::InjectKey(win::VK_SHIFT, false);
    });
    Open(steps);
    EXPECT_EQ(asked, c.Asked) << c.Keys.size() << " keys, shift " << c.Shift;
  }
  Application()->OnHelp = nullptr;
}
