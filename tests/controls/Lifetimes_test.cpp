// Controls freed from inside their own callbacks and replaced at once by one of the same
// kind, which usually takes the freed one's memory: nothing meant for the freed control may
// reach the new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "controls/QuickControls.h"
#include "controls/QuickTimers.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ControlHost.h"
#include "tests/support/PaintedBox.h"

namespace {

using LifetimesTest = ControlHostTest;

// Counts every message that reaches its default handling.
class TLoggedPanel : public TQuickCustomControl {
 public:
  TLoggedPanel(TWinControl* AParent, std::vector<win::UINT>* Log) : TQuickCustomControl(nullptr), FLog(Log) {
    SetBounds(0, 0, 20, 20);
    SetParent(AParent);
  }

 protected:
  void DefaultHandler(TMessage& Message) override {
    FLog->push_back(Message.Msg);
    TQuickCustomControl::DefaultHandler(Message);
  }

 private:
  std::vector<win::UINT>* FLog;
};

TEST_F(LifetimesTest, AControlFreedAndReplacedFromItsClickGivesTheNewOneNoMouseUp) {
  auto* box = new TBox(FPanel.get(), Bounds(0, 0, 10, 10), Px(0xFF0000));
  TBox* next = nullptr;
  int nextUps = 0;
  box->OnClick = [&](TObject*) {
    delete box;
    next = new TBox(FPanel.get(), Bounds(0, 0, 10, 10), Px(0x00FF00));
    next->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++nextUps; };
  };
  win::InjectClick(win::MouseButton::Left, TPoint{2, 2});
  Application()->ProcessMessages();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(nextUps, 0);
  // The new control is a full one: its own click reaches it.
  win::InjectClick(win::MouseButton::Left, TPoint{2, 2});
  Application()->ProcessMessages();
  EXPECT_EQ(nextUps, 1);
}

TEST_F(LifetimesTest, AControlFreedAndReplacedFromItsKeyPressGivesTheNewOneNothing) {
  std::vector<win::UINT> oldLog, newLog;
  auto* panel = new TLoggedPanel(FPanel.get(), &oldLog);
  TLoggedPanel* next = nullptr;
  panel->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) {
    delete panel;
    next = new TLoggedPanel(FPanel.get(), &newLog);
  };
  Application()->ProcessMessages();
  win::SetFocus(panel->Handle());
  win::InjectKey('A', true);
  Application()->ProcessMessages();
  win::InjectKey('A', false);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(std::count(newLog.begin(), newLog.end(), win::WM_KEYDOWN), 0);
  Application()->ProcessMessages();
  delete next;
}

// The control owns its timer, so the timer whose tick is being delivered goes with it.
class TTickingBox : public TBox {
 public:
  TTickingBox(TWinControl* AParent, int Interval) : TBox(AParent, Bounds(0, 0, 10, 10), Px(0xFF0000)) {
    Timer = new TQuickTimer(this);
    Timer->SetInterval(Interval);
    Timer->SetNoOverflow(true);
    Timer->SetEnabled(true);
  }
  TQuickTimer* Timer;
};

TEST_F(LifetimesTest, AControlFreedAndReplacedFromItsTimerGivesTheNewOneNoTick) {
  auto* box = new TTickingBox(FPanel.get(), 1);
  TTickingBox* next = nullptr;
  int nextTicks = 0;
  box->Timer->OnTimer = [&](TObject*) {
    delete box;
    next = new TTickingBox(FPanel.get(), 100000);
    next->Timer->OnTimer = [&](TObject*) { ++nextTicks; };
  };
  win::MSG m;
  while (!next && win::GetMessage(m, nullptr, 0, 0)) win::DispatchMessage(m);
  Application()->ProcessMessages();
  EXPECT_EQ(nextTicks, 0);
  // The new timer did not inherit the old one's pending state: it still runs.
  EXPECT_TRUE(next->Timer->Enabled());
  delete next;
}

}  // namespace
