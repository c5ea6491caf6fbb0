// The quick button driven by injected mouse, key and touch input: presses, moving out,
// staying down, direct clicks, accelerators, the popup beside the button, touches, the
// effect ramp, and a button freed by its own click.
#include "controls/MyTransBtn.h"

#include <gtest/gtest.h>

#include "graphics/DIBPrimitives.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Menus.h"
#include "platform/win/Touch.h"
#include "tests/support/ControlHost.h"
#include "touch/TouchTools.h"

namespace {

// Notes where it was asked to show and how the button looked then.
struct TRecordingMenu : TPopupMenu {
  explicit TRecordingMenu(TComponent* AOwner) : TPopupMenu(AOwner) {}
  void Popup(int X, int Y) override {
    Shown.push_back(TPoint{X, Y});
    auto* b = dynamic_cast<TCustomQuickBtn*>(PopupComponent());
    DownMeanwhile = b && b->Down();
  }
  std::vector<TPoint> Shown;
  bool DownMeanwhile = false;
};

class QuickBtnTest : public ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    FButton = new TQuickBtn(nullptr);
    FButton->SetBounds(10, 10, 60, 24);
    FButton->SetStyle(FS_Sober);
    FButton->SetCaption("&Reset");
    FButton->SetParent(FPanel.get());
    FButton->OnClick = [this](TObject*) { ++FClicks; };
    PaintPending();
  }
  void TearDown() override {
    delete FButton;
    ControlHostTest::TearDown();
  }
  void Press(int X, int Y) {
    win::InjectMouseButton(win::MouseButton::Left, true, TPoint{X, Y});
    PaintPending();
  }
  void Release(int X, int Y) {
    win::InjectMouseButton(win::MouseButton::Left, false, TPoint{X, Y});
    PaintPending();
  }
  void MoveTo(int X, int Y) {
    win::InjectMouseMove(TPoint{X, Y});
    PaintPending();
  }
  int DialogKey(uint32_t Key) { return static_cast<int>(FButton->Perform(CM_DIALOGKEY, Key, 0)); }

  TQuickBtn* FButton = nullptr;
  int FClicks = 0;
};

TEST_F(QuickBtnTest, AMomentaryButtonIsDownOnlyWhilePressed) {
  FButton->SetStayDown(false);
  Press(20, 20);
  EXPECT_TRUE(FButton->Down());
  EXPECT_EQ(FClicks, 0);
  Release(20, 20);
  EXPECT_FALSE(FButton->Down());
  EXPECT_EQ(FClicks, 1);
  EXPECT_EQ(FButton->PressState(), 2);
}

TEST_F(QuickBtnTest, MovingOutBeforeTheReleaseClicksNothing) {
  FButton->SetStayDown(false);
  Press(20, 20);
  MoveTo(150, 100);
  EXPECT_FALSE(FButton->Down());
  MoveTo(30, 20);  // back in: shown pressed again
  EXPECT_TRUE(FButton->Down());
  MoveTo(150, 100);
  Release(150, 100);
  EXPECT_FALSE(FButton->Down());
  EXPECT_EQ(FClicks, 0);
}

TEST_F(QuickBtnTest, StayDownTogglesOnEachClick) {
  ASSERT_TRUE(FButton->StayDown());  // the default
  for (bool expected : {true, false, true}) {
    win::InjectClick(win::MouseButton::Left, TPoint{20, 20});
    PaintPending();
    EXPECT_EQ(FButton->Down(), expected);
  }
  EXPECT_EQ(FClicks, 3);
  // A press that moves out leaves it as it was.
  Press(20, 20);
  EXPECT_FALSE(FButton->Down());
  MoveTo(150, 100);
  EXPECT_TRUE(FButton->Down());
  Release(150, 100);
  EXPECT_TRUE(FButton->Down());
  EXPECT_EQ(FClicks, 3);
}

TEST_F(QuickBtnTest, ADirectClickFiresOnThePressOnly) {
  FButton->SetStayDown(false);
  FButton->SetOptions(FButton->Options() | tbDirectClick);
  Press(20, 20);
  EXPECT_EQ(FClicks, 1);
  Release(20, 20);
  EXPECT_EQ(FClicks, 1);
}

TEST_F(QuickBtnTest, NoReleaseIgnoresPressesOnADownButton) {
  FButton->SetOptions(FButton->Options() | tbNoRelease);
  win::InjectClick(win::MouseButton::Left, TPoint{20, 20});
  PaintPending();
  ASSERT_TRUE(FButton->Down());
  win::InjectClick(win::MouseButton::Left, TPoint{20, 20});
  PaintPending();
  EXPECT_TRUE(FButton->Down());
  EXPECT_EQ(FClicks, 1);
}

TEST_F(QuickBtnTest, AcceleratorKeys) {
  FButton->SetStayDown(false);
  EXPECT_EQ(DialogKey('R'), 0);  // AccelKey 255: never
  EXPECT_EQ(FClicks, 0);
  FButton->SetAccelKey('K');
  EXPECT_EQ(DialogKey('K'), 1);
  EXPECT_EQ(DialogKey('R'), 1);  // the caption's "&" letter too
  EXPECT_EQ(DialogKey('X'), 0);
  EXPECT_EQ(FClicks, 2);
  FButton->SetStayDown(true);
  DialogKey('K');
  EXPECT_TRUE(FButton->Down());
  EXPECT_EQ(FClicks, 2);  // toggled, not clicked
  FButton->SetEnabled(false);
  EXPECT_EQ(DialogKey('K'), 1);  // consumed, nothing done
  EXPECT_TRUE(FButton->Down());
}

TEST_F(QuickBtnTest, ALeftPopupOpensBelowWithTheButtonShownDown) {
  TRecordingMenu menu(nullptr);
  FButton->SetPopupMenu(&menu);
  FButton->SetPopupButton(TMouseButton::mbLeft);
  FButton->SetPopupAlign(Popup_Bottom);
  FButton->SetStayDown(false);
  Press(20, 20);
  ASSERT_EQ(menu.Shown.size(), 1u);
  EXPECT_TRUE(menu.DownMeanwhile);
  const TPoint below = FButton->ClientToScreen(TPoint{0, 24});
  EXPECT_EQ(menu.Shown[0].Y, below.Y);
  EXPECT_GE(menu.Shown[0].X, below.X);
  EXPECT_LT(menu.Shown[0].X, below.X + 10);
  EXPECT_FALSE(FButton->Down());
  Release(20, 20);
  EXPECT_EQ(FClicks, 0);
  FButton->SetPopupMenu(nullptr);
}

TEST_F(QuickBtnTest, BeforePopupMovesTheAnchor) {
  TRecordingMenu menu(nullptr);
  FButton->SetPopupMenu(&menu);
  FButton->SetBeforePopup([](TObject*, TPoint& P) { P = TPoint{5, 6}; });
  win::InjectMouseButton(win::MouseButton::Right, true, TPoint{20, 20});
  PaintPending();
  win::InjectMouseButton(win::MouseButton::Right, false, TPoint{20, 20});
  PaintPending();
  ASSERT_EQ(menu.Shown.size(), 1u);  // the press opened it; the context-menu message did not again
  EXPECT_EQ(menu.Shown[0], FButton->ClientToScreen(TPoint{5, 6}));
  FButton->SetPopupMenu(nullptr);
}

TEST_F(QuickBtnTest, AButtonFreedByItsClickIsNotTouchedAgain) {
  FButton->SetStayDown(false);
  // The handler goes with the button, so it reads nothing of itself after the delete.
  FButton->OnClick = [this](TObject*) {
    ++FClicks;
    TQuickBtn* button = FButton;
    FButton = nullptr;
    delete button;
  };
  Press(20, 20);
  Release(20, 20);
  EXPECT_EQ(FClicks, 1);
  EXPECT_EQ(FButton, nullptr);
}

TEST_F(QuickBtnTest, TheEffectRampsUpAndDownOnTheClock) {
  TAnimationClock* clock = AnimationClock();
  if (!clock) GTEST_SKIP() << "no helper module";
  clock->SetFixedInterval(16);
  FButton->SetFXType(FX_Blend);
  FButton->SetDown(true);
  int frames = 0;
  while (FButton->EffectLevel() < EffectFull && frames < 100) clock->Step(), ++frames;
  EXPECT_EQ(frames, 10);  // 0x3000 / (16 x 85), about 145 ms
  FButton->SetDown(false);
  frames = 0;
  while (FButton->EffectLevel() > 0 && frames < 100) clock->Step(), ++frames;
  EXPECT_EQ(frames, 12);  // 0x3000 / (16 x 64), about 192 ms
  const int callbacks = clock->CallbackCount();
  clock->Step();
  EXPECT_EQ(clock->CallbackCount(), callbacks);
}

TEST_F(QuickBtnTest, TheDropDownFlashFadesOnTheClock) {
  TAnimationClock* clock = AnimationClock();
  if (!clock) GTEST_SKIP() << "no helper module";
  clock->SetFixedInterval(16);
  FButton->SetOptions(FButton->Options() | tbDownArrow);
  const int callbacks = clock->CallbackCount();
  FButton->SetDown(true);
  EXPECT_EQ(FButton->Flash(), 1.0f);
  int frames = 0;
  while ((FButton->Flash() > 0 || FButton->Flash2() > 0) && frames < 1000) clock->Step(), ++frames;
  // e^(ln 0.01 x 16 / 650) per frame down to 2^-12: 74 frames; the faster flash is gone first.
  EXPECT_EQ(frames, 74);
  EXPECT_EQ(clock->CallbackCount(), callbacks);
}

// Buttons too small for their faces, borders and arrows paint nothing outside themselves
// and never divide by their size.
TEST(QuickBtnPaint, EveryStyleAtCollapsingSizes) {
  TDIB dib(24, 24, 32, false);
  for (int style = 0; style < FrameStyleCount; ++style)
    for (TPoint size : {TPoint{0, 0}, TPoint{1, 1}, TPoint{3, 2}, TPoint{0, 12}}) {
      FillRectAlpha(dib, dib.BoundsRect(), 0xFF102030, 256);
      TQuickBtn b(nullptr);
      b.SetBounds(10, 10, size.X, size.Y);
      b.SetStyle(static_cast<TBtnFrameStyle>(style));
      b.SetOptions(b.Options() | tbBorder | tbDownArrow);
      b.SetCaption("Caption");
      b.SetDown(true);
      PaintInto(b, dib);
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
          if (x < 10 || y < 10 || x >= 10 + size.X || y >= 10 + size.Y) {
            ASSERT_EQ(*dib.Pixel32(x, y), 0xFF102030u) << style << " " << size.X << "x" << size.Y << " at " << x << ","
                                                       << y;
          }
    }
}

// Touches reach the button through a quick panel registered for touch input.
class QuickBtnTouchTest : public QuickBtnTest {
 protected:
  void SetUp() override {
    QuickBtnTest::SetUp();
    FTouchPanel = std::make_unique<TQuickCustomControl>(nullptr);
    FTouchPanel->SetControlStyle(FTouchPanel->ControlStyle() | csAcceptsControls);
    FTouchPanel->SetBounds(100, 100, 150, 80);
    FTouchPanel->SetParent(FPanel.get());
    FButton->SetParent(FTouchPanel.get());
    FButton->SetStayDown(false);
    ASSERT_TRUE(win::RegisterTouchWindow(FTouchPanel->Handle(), 0));
    PaintPending();
  }
  void TearDown() override {
    FButton->SetParent(FPanel.get());
    FTouchPanel.reset();
    QuickBtnTest::TearDown();
  }
  void Touch(win::TouchAction Action, double X, double Y) {
    win::InjectTouch(7, Action, X, Y);
    PaintPending();
  }
  std::unique_ptr<TQuickCustomControl> FTouchPanel;
};

TEST_F(QuickBtnTouchTest, ATapClicks) {
  Touch(win::TouchAction::Down, 120.5, 120.5);
  EXPECT_TRUE(FButton->Down());
  Touch(win::TouchAction::Up, 120.5, 120.5);
  EXPECT_FALSE(FButton->Down());
  EXPECT_FALSE(FButton->Hot());
  EXPECT_EQ(FClicks, 1);
}

TEST_F(QuickBtnTouchTest, ATouchThatSlidesOffClicksNothing) {
  Touch(win::TouchAction::Down, 120, 120);
  Touch(win::TouchAction::Move, 200, 170);
  EXPECT_FALSE(FButton->Down());
  Touch(win::TouchAction::Up, 200, 170);
  EXPECT_EQ(FClicks, 0);
}

TEST_F(QuickBtnTouchTest, AFingerJustBesideTheButtonStillPressesIt) {
  // The contact's area reaches the button from 4 pixels below it: touch hit testing moves
  // the touch onto the button. A touch there without an area stays on the panel.
  win::InjectTouchFrame({{7, win::TouchAction::Down, 130, 137.5, -1, -1}});
  PaintPending();
  EXPECT_FALSE(FButton->Down());
  win::InjectTouchFrame({{7, win::TouchAction::Up, 130, 137.5, -1, -1}});
  win::InjectTouchFrame({{8, win::TouchAction::Down, 130, 137.5, 12, 12}});
  PaintPending();
  EXPECT_TRUE(FButton->Down());
  Touch(win::TouchAction::Up, 130, 137.5);
}

}  // namespace
