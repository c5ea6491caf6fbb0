// The bordered control's frame and the pointer lock over the stand-in's cursor.
#include "controls/QuickBorderedControl.h"

#include <gtest/gtest.h>

#include "platform/win/CursorState.h"
#include "platform/win/Registry.h"
#include "platform/win/ScreenMetrics.h"
#include "tests/support/ControlHost.h"

namespace {

class BorderedControlTest : public ControlHostTest {
 protected:
  // The bounds are the outer size, 40 x 30, from which a frame takes its share. The handle is
  // created and pending painting is done before returning, so a test sees a settled window.
  std::unique_ptr<TQuickBorderedControl> Make(TQuickBorderStyle Style, TWinControl* Parent = nullptr) {
    auto c = std::make_unique<TQuickBorderedControl>(nullptr);
    c->SetBounds(10, 10, 40, 30);
    c->SetBorderStyle(Style);
    c->SetParent(Parent ? Parent : FPanel.get());
    c->HandleNeeded();
    PaintPending();
    return c;
  }
  uint32_t Screen(int X, int Y) { return win::GetScreenPixel(TPoint{X, Y}); }
};

TEST_F(BorderedControlTest, FrameWidthFollowsTheStyle) {
  FPanel->SetColor(0x808080);
  const std::pair<TQuickBorderStyle, int> cases[] = {{bsNone, 0}, {bsRaised, 0}, {bsSingle, 1}, {bsFlatSingle, 1},
                                                     {bsDouble, 2}, {bsOpaqueDoubleAlt, 2}};
  for (auto [style, width] : cases) {
    auto c = Make(style);
    EXPECT_EQ(c->ClientRect(), (TRect{0, 0, 40 - 2 * width, 30 - 2 * width})) << int(style);
    EXPECT_EQ(c->BorderWidth(), width);
  }
}

TEST_F(BorderedControlTest, ChangingTheStyleRecomputesTheFrame) {
  auto c = Make(bsNone);
  // The window already exists here, so the client area shrinks from 40 x 30 to 36 x 26 only if the
  // setter has the frame worked out again.
  c->SetBorderStyle(bsDouble);
  PaintPending();
  EXPECT_EQ(c->ClientRect(), (TRect{0, 0, 36, 26}));
}

TEST_F(BorderedControlTest, PaintsASunkenBevelInItsFrame) {
  FPanel->SetColor(0x808080);
  auto c = Make(bsSingle);
  c->SetBevelDepth(86);
  const TShadeColors& s = c->Shades();
  EXPECT_EQ(s.Base, 0x808080);
  win::InvalidateRect(c->Handle(), nullptr, true);
  // The frame lies outside the client area, so invalidating the client rectangle does not repaint
  // it; RDW_FRAME asks for that.
  win::RedrawWindow(c->Handle(), nullptr, nullptr, win::RDW_FRAME | win::RDW_INVALIDATE | win::RDW_UPDATENOW);
  PaintPending();
  // The control covers rows 10 to 39, so these are its first and last. The mask leaves the top
  // byte out of the comparison.
  EXPECT_EQ(Screen(20, 10) & 0xFFFFFF, ColorToPixel(s.Dark) & 0xFFFFFF);   // top: dark
  EXPECT_EQ(Screen(20, 39) & 0xFFFFFF, ColorToPixel(s.Light) & 0xFFFFFF);  // bottom: light
}

TEST_F(BorderedControlTest, CompositedIntoARootHasNoFrame) {
  TQuickCustomControl root(nullptr);
  root.SetBounds(0, 0, 200, 100);
  root.SetControlStyle(root.ControlStyle() | csAcceptsControls);
  root.SetParent(FPanel.get());
  SetComposited(&root, true);
  // The root is composited before the control joins it, and is declared first so that it outlives
  // the control.
  auto c = Make(bsDouble, &root);
  EXPECT_EQ(c->BorderWidth(), 0);
  EXPECT_EQ(c->ClientRect(), (TRect{0, 0, 40, 30}));
}

class PointerLockTest : public ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    win::ResetCursorState();
    FControl = std::make_unique<TQuickBorderedControl>(nullptr);
    FControl->SetBounds(10, 10, 40, 30);
    FControl->SetParent(FPanel.get());
  }
  // The lock and the cursor state outlive a test. The lock ends first, while its control still
  // exists, and the control goes before the host that holds its parent.
  void TearDown() override {
    EndPointerLock();
    FControl.reset();
    win::ResetCursorState();
    ControlHostTest::TearDown();
  }
  TPoint Cursor() {
    TPoint p;
    win::GetCursorPos(p);
    return p;
  }
  std::unique_ptr<TQuickBorderedControl> FControl;
};

TEST_F(PointerLockTest, AMouseDragWrapsAcrossTheRightBoundAndComesBack) {
  win::SetCursorPos(1850, 500);
  ASSERT_TRUE(BeginPointerLock(FControl.get(), TPoint{1850, 500}, ssLeft));
  EXPECT_FALSE(win::CursorShown());
  EXPECT_EQ(PointerLockBounds(), (TRect{32, 32, 1888, 1048}));
  win::SetCursorPos(1880, 500);
  // A step is the previous position minus the current one, so moving right by 30 gives -30.
  EXPECT_EQ(PointerLockStep(), (TPoint{-30, 0}));
  win::SetCursorPos(1895, 500);  // past the bound: the cursor goes to the left side
  // The step is measured before the wrap: 1880 - 1895 = -15. The cursor then moves back by the
  // width of the bounds, 1888 - 32 = 1856, to 39, and the next step counts from there.
  EXPECT_EQ(PointerLockStep(), (TPoint{-15, 0}));
  EXPECT_EQ(Cursor(), (TPoint{39, 500}));
  win::SetCursorPos(49, 500);  // and the steps run on without a jump
  EXPECT_EQ(PointerLockStep(), (TPoint{-10, 0}));
  EXPECT_TRUE(EndPointerLock());
  EXPECT_TRUE(win::CursorShown());
  EXPECT_EQ(Cursor(), (TPoint{1850, 500}));
  EXPECT_FALSE(EndPointerLock());
}

TEST_F(PointerLockTest, TouchStepsAreTripledAndTheCursorNeverMoves) {
  win::SetCursorPos(1850, 500);
  ASSERT_TRUE(BeginPointerLock(FControl.get(), TPoint{1850, 500}, ssLeft | ssTouch));
  win::SetCursorPos(1895, 490);
  // Three times (1850 - 1895, 500 - 490). X is past the right bound of 1888, yet nothing wraps,
  // and ending the lock does not put the cursor back either.
  EXPECT_EQ(PointerLockStep(), (TPoint{-135, 30}));
  EXPECT_EQ(Cursor(), (TPoint{1895, 490}));
  EndPointerLock();
  EXPECT_EQ(Cursor(), (TPoint{1895, 490}));
}

TEST_F(PointerLockTest, OneLockAtATime) {
  ASSERT_TRUE(BeginPointerLock(FControl.get(), TPoint{100, 100}, ssLeft));
  EXPECT_FALSE(BeginPointerLock(FControl.get(), TPoint{500, 500}, ssLeft | ssTouch));
  win::SetCursorPos(110, 100);
  // Had the refused call taken effect, the step would start from 500 or be tripled to -30.
  EXPECT_EQ(PointerLockStep(), (TPoint{-10, 0}));  // speed and start unchanged
  // ShowCursor returns the new display count, so 0 means it stood at -1. The call after it takes
  // the count back down, which keeps the lock's own hide and show in balance.
  EXPECT_EQ(win::ShowCursor(true), 0);            // hidden once only
  win::ShowCursor(false);
}

TEST_F(PointerLockTest, HooksReadAndMoveTheCursorAndHearOfTheLock) {
  TPoint hooked{200, 300};
  win::HWND told = nullptr;
  // The first hook hears of the lock with the top window, not the control's own; the second
  // supplies the cursor position and the third receives moves.
  SetPointerLockHooks([&](win::HWND Top, TPoint) { told = Top; },
                      [&](TPoint& P) {
                        P = hooked;
                        return true;
                      },
                      [&](TPoint P) {
                        hooked = P;
                        return true;
                      });
  ASSERT_TRUE(BeginPointerLock(FControl.get(), TPoint{200, 300}, ssLeft));
  EXPECT_EQ(told, FHost);
  hooked = TPoint{2000, 300};
  EXPECT_EQ(PointerLockStep(), (TPoint{-1800, 0}));
  // The wrap goes through the move hook: 2000 - 1856 = 144.
  EXPECT_EQ(hooked.X, 2000 + 32 - 1888);
  EndPointerLock();
  EXPECT_EQ(hooked, (TPoint{200, 300}));
  // The hooks hold references to this test's locals, so they are removed before it returns, and
  // after the lock has ended, since ending it still moves the cursor through them.
  SetPointerLockHooks(nullptr, nullptr, nullptr);
}

TEST_F(PointerLockTest, UnlockedStepsAreZero) { EXPECT_EQ(PointerLockStep(), (TPoint{})); }

TEST_F(PointerLockTest, WrapBoundsFollowTheCursorClip) {
  const TRect clip{100, 100, 900, 700};
  win::ClipCursor(&clip);
  ASSERT_TRUE(BeginPointerLock(FControl.get(), TPoint{400, 400}, ssLeft));
  // Each side of the clip moves in by 32: 100 becomes 132, 900 becomes 868 and 700 becomes 668.
  EXPECT_EQ(PointerLockBounds(), (TRect{132, 132, 868, 668}));
}

TEST(HighVisibility, ReadFromTheSharedSettings) {
  // The store is chosen before the first read. Each later change to it is followed by a new read
  // before the default is checked.
  win::UseMemorySettingsStore();
  ReadHighVisibilitySetting();
  EXPECT_FALSE(HighVisibilityDefault());
  win::RegWriteInteger(win::TRegRoot::CurrentUser, "Software\\Corvina\\Shared\\General", "High Visibility", 1);
  ReadHighVisibilitySetting();
  EXPECT_TRUE(HighVisibilityDefault());
  win::RegDeleteValue(win::TRegRoot::CurrentUser, "Software\\Corvina\\Shared\\General", "High Visibility");
  ReadHighVisibilitySetting();  // the value it had stays when the setting is gone
  EXPECT_TRUE(HighVisibilityDefault());
}

}  // namespace
