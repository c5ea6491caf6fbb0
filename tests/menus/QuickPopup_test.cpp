// The quick popup menu driven through its modal loop: a test queues steps that run from the
// window system's idle notification, one each time the menu's loop finds its queue empty;
// when the steps run out the menu is closed, so no test can hang in the loop.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "menus/GlassForm.h"
#include "menus/QuickPopup.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/IdleHandlers.h"
#include "platform/win/Input.h"
#include "tools/poise-host/HostWindow.h"

namespace {

class QuickPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    Clock = AnimationClock();
    if (Clock) Clock->SetFixedInterval(16);
    Host = CreateHostWindow(0, 0, 400, 300);
    win::SetActiveWindow(Host);
    win::SetFocus(Host);
    Menu = std::make_unique<TQuickPopupMenu>(nullptr);
    FIdle = win::AddIdleHandler([this] { Drive(); });
  }
  void TearDown() override {
    win::RemoveIdleHandler(FIdle);
    Menu.reset();
    win::DestroyWindow(Host);
    if (Clock) Clock->SetFixedInterval(0);
    Application()->ProcessMessages();
  }
  TQuickMenuItem* Add(const std::string& Caption, TMenuItem* Parent = nullptr) {
    auto* item = new TQuickMenuItem(nullptr);
    item->SetCaption(Caption);
    item->OnClick = [this, Caption](TObject*) { Clicks.push_back(Caption); };
    (Parent ? Parent : Menu->Items())->Add(item);
    return item;
  }
  // Opens the menu at (X, Y), plays the steps inside its loop and dispatches what it posted.
  void Open(std::vector<std::function<void()>> Steps, int X = 50, int Y = 50) {
    FSteps.assign(Steps.begin(), Steps.end());
    Menu->Popup(X, Y);
    Application()->ProcessMessages();
  }
  void Drive() {
    TQuickPopupMenu* running = RunningQuickMenu();
    if (!running) return;
    if (FSteps.empty()) {
      running->CloseMenu();
      return;
    }
    auto step = FSteps.front();
    FSteps.pop_front();
    step();
    win::PostMessage(Host, win::WM_NULL, 0, 0);
  }
  static void Key(uint32_t VirtualKey) { RunningQuickMenu()->HandleKey(win::MSG{nullptr, win::WM_KEYDOWN, VirtualKey, 0, 0, {}}); }
  TQuickPopupMenuWindow* Top() { return Menu->TopWindow(); }
  // The caption of the top window's highlighted item ("" for none).
  std::string Hot() {
    TQuickPopupMenuWindow* w = Top();
    if (!w || w->Highlighted() == NoItem) return "";
    return w->ItemRecord(w->Highlighted()).Item->Caption();
  }
  TPoint Centre(int Index) {
    const TRect r = Top()->ItemScreenRect(Index);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  TAnimationClock* Clock = nullptr;
  win::HWND Host = nullptr;
  std::unique_ptr<TQuickPopupMenu> Menu;
  std::vector<std::string> Clicks;

 private:
  int FIdle = 0;
  std::deque<std::function<void()>> FSteps;
};

TEST_F(QuickPopupTest, TheWindowListsItsVisibleItems) {
  Add("&Alpha");
  Add("-");
  Add("Beta")->SetEnabled(false);
  Add("Hidden")->SetVisible(false);
  std::string text;
  Open({[&] { text = win::GetWindowText(Top()->Handle()); }});
  EXPECT_NE(text.find(" 1 0 &Alpha\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 0 0 Beta\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
  EXPECT_FALSE(Menu->Running());
  EXPECT_EQ(RunningQuickMenu(), nullptr);
}

}  // namespace
