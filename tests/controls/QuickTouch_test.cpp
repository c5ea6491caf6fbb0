// The touch hooks of the control bases: which windows take touch input, the gestures a
// window chooses when a first contact comes down on it (from the options of the control under
// it), and right presses made by touch.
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

// What the plain panel (the platform's own handling) chose for each gesture after a tap.
struct TChosen {
  uint32_t Zoom, Pan, PressAndTap;
};
TChosen ChosenAfterATap(TWinControl& W, TPoint At) {
  win::InjectTouch(1, win::TouchAction::Down, At.X, At.Y);
  win::InjectTouch(1, win::TouchAction::Up, At.X, At.Y);
  Application()->ProcessMessages();
  win::GESTURECONFIG c[3] = {{win::GID_ZOOM, 0, 0}, {win::GID_PAN, 0, 0}, {win::GID_PRESSANDTAP, 0, 0}};
  win::UINT count = 3;
  EXPECT_TRUE(win::GetGestureConfig(W.Handle(), 0, 0, &count, c, sizeof c[0]));
  return TChosen{c[0].dwWant & 1, c[1].dwWant & 1, c[2].dwWant & 1};
}

TEST_F(QuickTouchTest, AWindowlessControlThatTakesFlicksAsKeysWantsNoGesturesForItselfOrItsParent) {
  TQuickGraphicControl c(nullptr);
  c.SetBounds(10, 10, 80, 40);
  c.SetParent(FPanel.get());
  struct Case {
    TInteractiveGestures Gestures;
    TTabletOptions Tablet;  // 0: the parent's
    TInteractiveGestures ParentGestures;
    TChosen Want;
  } cases[] = {
      {igPan | igPressAndTap, 0, 0, {0, 1, 1}},              // the platform's defaults
      {igZoom, 0, 0, {1, 0, 0}},
      {0, 0, igZoom, {1, 0, 0}},                             // none of its own: the parent's pass through
      {igPan, toFlickFallbackKeys, igZoom, {0, 0, 0}},       // flicks as keys: nothing, parent not asked
  };
  for (const Case& k : cases) {
    c.Touch().SetInteractiveGestures(k.Gestures);
    if (k.Tablet) c.Touch().SetTabletOptions(k.Tablet);
    else c.Touch().SetParentTabletOptions(true);
    FPanel->Touch().SetInteractiveGestures(k.ParentGestures);
    const TChosen got = ChosenAfterATap(*FPanel, TPoint{30, 20});
    EXPECT_EQ(got.Zoom, k.Want.Zoom) << int(k.Gestures) << " " << k.Tablet;
    EXPECT_EQ(got.Pan, k.Want.Pan) << int(k.Gestures) << " " << k.Tablet;
    EXPECT_EQ(got.PressAndTap, k.Want.PressAndTap) << int(k.Gestures) << " " << k.Tablet;
  }
}

TEST_F(QuickTouchTest, TheSystemGesturesFollowTheTabletOptionsOfTheParent) {
  TQuickGraphicControl c(nullptr);
  c.SetBounds(10, 10, 80, 40);
  c.SetParent(FPanel.get());
  auto status = [&] {
    return win::SendMessage(FPanel->Handle(), win::WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, win::MakeLParam(30, 20));
  };
  EXPECT_EQ(status(), 0);
  FPanel->Touch().SetTabletOptions(toPressAndHold);
  EXPECT_EQ(status(), static_cast<win::LRESULT>(win::TABLET_DISABLE_PENTAPFEEDBACK |
                                                 win::TABLET_DISABLE_PENBARRELFEEDBACK | win::TABLET_DISABLE_FLICKS));
  c.Touch().SetTabletOptions(toPressAndHold | toPenTapFeedback | toPenBarrelFeedback | toFlicks);
  EXPECT_EQ(status(), 0);
}

TEST_F(QuickTouchTest, ARightPressMadeByTouchLeavesATouchAwareControlToItsOwnGestures) {
  struct Case {
    bool TouchAware, FromTouch, Owner;
  } cases[] = {{false, false, true}, {false, true, true}, {true, false, true}, {true, true, false}};
  for (const Case& k : cases) {
    win::ResetInputState();
    TQuickGraphicControl other(nullptr);
    other.SetBounds(200, 10, 20, 20);
    other.SetParent(FPanel.get());
    win::InjectClick(win::MouseButton::Right, TPoint{205, 15});
    Application()->ProcessMessages();
    ASSERT_EQ(RightClickOwner(), &other);
    TQuickGraphicControl c(nullptr);
    c.SetBounds(10, 10, 80, 40);
    c.SetParent(FPanel.get());
    if (k.TouchAware) c.SetControlStyle(c.ControlStyle() | csGestures);
    if (k.FromTouch) {
      // The panel takes no touch input, so a tap arrives as the mouse.
      win::InjectTouch(1, win::TouchAction::Down, 30, 20);
      win::InjectTouch(1, win::TouchAction::Up, 30, 20);
    } else {
      win::InjectMouseMove(TPoint{30, 20});
    }
    Application()->ProcessMessages();
    EXPECT_EQ(win::MouseInputFromTouch(), k.FromTouch);
    // The right press the system makes of a finger held down (or the mouse's own).
    win::SendMessage(FPanel->Handle(), win::WM_RBUTTONDOWN, win::MK_RBUTTON, win::MakeLParam(30, 20));
    win::SendMessage(FPanel->Handle(), win::WM_RBUTTONUP, 0, win::MakeLParam(30, 20));
    EXPECT_EQ(RightClickOwner() == &c, k.Owner) << k.TouchAware << k.FromTouch;
  }
}

}  // namespace
