// The touch hooks of the control bases: which windows take touch input, and the gestures a
// window chooses when a first contact comes down on it.
#include "controls/QuickTouch.h"

#include <gtest/gtest.h>

#include "controls/QuickControls.h"
#include "tests/support/ControlHost.h"

namespace {

class QuickTouchTest : public ControlHostTest {
 protected:
  void TearDown() override {
    SetGesturesOff(false);
    SetGestureFilter(nullptr);
    win::SetDigitizer({});
    InitTouchSupport();
    ControlHostTest::TearDown();
  }
  void UseDigitizer(bool On) {
    win::SetDigitizer(On ? win::TDigitizer{win::NID_INTEGRATED_TOUCH | win::NID_READY, 10, false, 0, false}
                         : win::TDigitizer{});
    InitTouchSupport();
  }
  std::unique_ptr<TQuickCustomControl> Panel() {
    auto p = std::make_unique<TQuickCustomControl>(nullptr);
    p->SetControlStyle(p->ControlStyle() | csAcceptsControls);
    p->SetBounds(20, 20, 100, 60);
    p->SetParent(FPanel.get());
    p->HandleNeeded();
    return p;
  }
  // What the window chose for all gestures after a tap on it.
  uint32_t GesturesAfterATap(TWinControl& W) {
    win::UnregisterTouchWindow(W.Handle());  // gestures are for windows without touch input
    win::InjectTouch(1, win::TouchAction::Down, 50, 40);
    win::InjectTouch(1, win::TouchAction::Up, 50, 40);
    PaintPending();
    win::GESTURECONFIG c{0, 0, 0};
    win::UINT count = 1;
    EXPECT_TRUE(win::GetGestureConfig(W.Handle(), 0, 0, &count, &c, sizeof c));
    return c.dwWant;
  }
};

TEST_F(QuickTouchTest, WindowsTakeTouchInputOnlyWithADigitizer) {
  UseDigitizer(false);
  auto without = Panel();
  EXPECT_FALSE(win::IsTouchWindow(without->Handle(), nullptr));
  UseDigitizer(true);
  auto with = Panel();
  EXPECT_TRUE(win::IsTouchWindow(with->Handle(), nullptr));
}

TEST_F(QuickTouchTest, AWindowWantsEveryGestureUnlessTheyAreOffForIt) {
  UseDigitizer(true);
  auto p = Panel();
  EXPECT_EQ(GesturesAfterATap(*p), win::GC_ALLGESTURES);
  SetGesturesOff(true);
  auto off = Panel();
  EXPECT_EQ(GesturesAfterATap(*off), 0u);
  SetGesturesOff(false);
  auto filtered = Panel();  // as the menus filter out their popup windows
  SetGestureFilter([&](TControl* W) { return W == filtered.get(); });
  EXPECT_EQ(GesturesAfterATap(*filtered), 0u);
  SetGestureFilter(nullptr);
  UseDigitizer(false);  // touch inactive
  auto inactive = Panel();
  EXPECT_EQ(GesturesAfterATap(*inactive), 0u);
}

}  // namespace
