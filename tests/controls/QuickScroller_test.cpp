// The scroller's value model: clamping with wrapping and rounding, the elastic zone and its
// spring back, smoothing on the stepped clock, fling velocity by release timing, the arrow
// repeat timing, and page snapping with a page of zero.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/Numb.h"
#include "controls/QuickScroller.h"
#include "controls/QuickTimers.h"
#include "platform/services/AnimationClock.h"
#include "tests/support/ControlHost.h"
#include "tests/support/GoldenImage.h"

namespace {

// A scroller whose clock the test sets.
class TTimedScroller : public TQuickScroller {
 public:
  using TQuickScroller::TQuickScroller;
  double Time = 0;

 protected:
  double Now() const override { return Time; }
};

class ScrollerTest : public ControlHostTest {
 protected:
  void SetUp() override {
    ControlHostTest::SetUp();
    Clock = AnimationClock();
    if (Clock) Clock->SetFixedInterval(16);
    S = new TTimedScroller(nullptr);
    S->SetBounds(0, 0, 200, 17);
    S->SetArrowsWidth(20);
    S->SetParent(FPanel.get());
  }
  void TearDown() override {
    delete S;
    if (Clock) Clock->SetFixedInterval(0);
    ControlHostTest::TearDown();
  }
  void Steps(int N) {
    for (int i = 0; i < N && Clock; ++i) Clock->Step();
  }
  TAnimationClock* Clock = nullptr;
  TTimedScroller* S = nullptr;
};

TEST_F(ScrollerTest, PositionsClampWrapAndRound) {
  struct {
    TNumBarOptions Options;
    double Value, Expected;
  } cases[] = {
      {0, -5, 0},        {0, 150, 90},       {0, 42.25, 42.25},   {nbEndless, -1, 90},
      {nbEndless, 91, 0}, {nbInteger, 42.5, 42}, {nbInteger, 43.5, 44}, {nbInteger | nbEndless, -0.6, 90},
  };
  for (const auto& c : cases) {
    S->SetOptions(c.Options | nbCanSelect);
    S->SetRange(0, 100, 10);
    S->SetSelection(0, 10, false, 0);
    double v = c.Value;
    S->ClampPosition(v);
    EXPECT_EQ(v, c.Expected) << c.Options << " " << c.Value;
  }
}

TEST_F(ScrollerTest, TheElasticZoneIsShownCompressedAndSpringsBack) {
  S->SetOptions(nbElastic);
  S->SetRange(-300, 100, 0);
  S->SetMoveRange(0, 100);
  S->MoveTo(-300, 0, false, 0);
  EXPECT_NEAR(S->DisplayedValue(), -std::atan(4.0) * 0.125 * 300, 1e-9);
  EXPECT_NEAR(S->DisplayedValue(), -49.72, 0.01);
  S->ReleaseDrag();
  EXPECT_EQ(S->Position(), 0);
}

TEST_F(ScrollerTest, IntegerSmoothingSettlesWithinHalfAUnit) {
  if (!Clock) GTEST_SKIP() << "no animation clock (PoiseHelper.so)";
  S->SetOptions(nbInteger);
  S->SetRange(0, 1000, 0);
  S->SetSmoothingTime(350);
  int changes = 0;
  S->OnChange = [&](TObject*) { ++changes; };
  S->MoveTo(500, 0, true, mtSmooth);
  EXPECT_EQ(S->Position(), 500);
  EXPECT_EQ(changes, 0);  // the steps bring the change
  double last = S->DisplayedValue();
  EXPECT_EQ(last, 0);
  int frames = 0;
  for (; frames < 200 && S->DisplayedValue() != 500; ++frames) {
    Steps(1);
    EXPECT_GE(S->DisplayedValue(), last);
    last = S->DisplayedValue();
  }
  EXPECT_EQ(S->DisplayedValue(), 500);
  EXPECT_GT(frames, 3);
  EXPECT_LT(frames, 200);
  EXPECT_GT(changes, 3);
}

TEST_F(ScrollerTest, AFlingKeepsItsVelocityByReleaseTiming) {
  if (!Clock) GTEST_SKIP() << "no animation clock (PoiseHelper.so)";
  struct {
    double ReleaseAt, Velocity;
  } cases[] = {
      // 10 ms after the last sample: the running estimate, 10 units in 30 ms.
      {40, 10.0 / 30 * 16},
      // 70 ms after it: the pause of 20 ms beyond 50 stretched to 80, over 130 ms.
      {100, 10.0 / 130 * 16},
  };
  for (const auto& c : cases) {
    S->SetRange(0, 10000, 0);
    S->MoveTo(0, 0, false, 0);
    S->SetInertiaTime(1500);
    S->Time = 1000;
    S->MoveTo(10, 0, false, mtSampleVelocity);
    S->Time = 1030;
    S->MoveTo(20, 0, false, mtSampleVelocity);
    S->Time = 1030 + (c.ReleaseAt - 30);
    const double before = S->Position();
    S->ReleaseDrag();
    // The glide's first step runs at once with the velocity eased by one frame.
    EXPECT_NEAR(S->Velocity(), c.Velocity * std::exp(std::log(0.01) * 16 / 1500), 1e-9) << c.ReleaseAt;
    EXPECT_TRUE(S->Gliding());
    EXPECT_GT(S->Position(), before);
    S->StopGlide();
  }
}

TEST_F(ScrollerTest, AnArrowHeldRepeatsAfter240MsThenEvery30) {
  S->SetRange(0, 100, 0);
  S->SetLineSize(-5);  // the size counts, not its sign
  S->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MakeLParam(195, 8));
  EXPECT_EQ(S->Position(), 5);
  EXPECT_TRUE(RepeatTimer()->Enabled());
  EXPECT_EQ(RepeatTimer()->Interval(), 240);
  RepeatTimer()->OnTimer(RepeatTimer());
  EXPECT_EQ(RepeatTimer()->Interval(), 30);
  EXPECT_EQ(S->Position(), 10);
  S->Perform(win::WM_LBUTTONUP, 0, win::MakeLParam(195, 8));
  EXPECT_FALSE(RepeatTimer()->Enabled());
  // The first arrow goes down; nbReversed turns both round.
  S->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MakeLParam(5, 8));
  S->Perform(win::WM_LBUTTONUP, 0, win::MakeLParam(5, 8));
  EXPECT_EQ(S->Position(), 5);
  S->SetOptions(nbReversed);
  S->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MakeLParam(5, 8));
  S->Perform(win::WM_LBUTTONUP, 0, win::MakeLParam(5, 8));
  EXPECT_EQ(S->Position(), 10);
}

TEST_F(ScrollerTest, SnappingToAPageOfZeroLeavesThePosition) {
  S->SetOptions(nbSnapToPage);
  S->SetRange(0, 100, 0);
  S->MoveTo(37, 0, false, 0);
  S->SnapToPage();
  EXPECT_EQ(S->Position(), 37);
  S->SetPageSize(25);
  S->SnapToPage();
  EXPECT_EQ(S->Position(), 25);
}

TEST_F(ScrollerTest, ScalingScalesTheArrowsBeyondTheBorder) {
  S->SetArrowsWidth(21);
  S->ChangeScale(2, 1);
  EXPECT_EQ(S->ArrowsWidth(), 41);  // 2 x (21 - 1) + 1
  S->ChangeScale(1, 0);             // no divisor: nothing changes
  EXPECT_EQ(S->ArrowsWidth(), 41);
  S->SetOptions(nbArrowsOnly);
  S->ChangeScale(1, 2);
  EXPECT_EQ(S->ArrowsWidth(), 21);
  EXPECT_EQ(S->Width(), 41);
}

TEST_F(ScrollerTest, TheNumberBarIsAlwaysInteger) {
  TNumBar bar(nullptr);
  bar.SetOptions(nbCanSelect);
  EXPECT_EQ(bar.Options() & (nbInteger | nbCanSelect), nbInteger);
  bar.SetMax(100);
  bar.SetPosition(41);
  bar.TQuickScroller::SetPosition(41.6);
  EXPECT_EQ(bar.Position(), 42);
}

TEST_F(ScrollerTest, ScrollBarsInTheirStates) {
  // One bar a row: default, simple opaque with a vector knob, sober, an arrow held, a number
  // shown, and a vertical bar at the right.
  golden::TPicture sheet{230, 120, std::vector<uint32_t>(230 * 120, 0xFF202020)};
  auto paint = [&](TQuickScroller& bar, int X, int Y) {
    TDIB* d = AcquireScratch(bar.Width(), bar.Height(), false);
    d->SetClipRect(TRect{0, 0, bar.Width(), bar.Height()});
    QuickCanvasOf(&bar)->SetDIB(d);
    bar.PaintWithCanvas();
    QuickCanvasOf(&bar)->SetDIB(nullptr);
    for (int y = 0; y < bar.Height(); ++y)
      for (int x = 0; x < bar.Width(); ++x) sheet.Pixels[size_t(Y + y) * 230 + X + x] = *d->Pixel32(x, y) | 0xFF000000;
    ReleaseScratch(d);
  };
  struct {
    TQuickScrollerStyle Style;
    TBtnFrameStyle Btn;
    TNumBarOptions Options;
    bool Held;
  } rows[] = {{TQuickScrollerStyle::ssDefault, FS_GolFlat2, 0, false},
              {TQuickScrollerStyle::ssSimpleOpaque, FS_VectorTransparent, 0, false},
              {TQuickScrollerStyle::ssSoberOpaque, FS_Sober, 0, false},
              {TQuickScrollerStyle::ssDefault, FS_GolFlat2, 0, true},
              {TQuickScrollerStyle::ssDefault, FS_GolFlat2, nbShowNumber, false}};
  int y = 4;
  for (const auto& r : rows) {
    TQuickScroller bar(nullptr);
    bar.SetBounds(0, 0, 200, 17);
    bar.SetColor(0x9A948C);
    bar.SetStyle(r.Style);
    bar.SetBtnStyle(r.Btn);
    bar.SetArrowsWidth(17);
    bar.SetOptions(r.Options);
    bar.SetParent(FPanel.get());
    bar.SetRange(0, 100, 0);
    bar.SetLineSize(10);
    bar.MoveTo(30, 0, false, 0);
    if (r.Held) bar.Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MakeLParam(195, 8));
    paint(bar, 4, y);
    if (r.Held) bar.Perform(win::WM_LBUTTONUP, 0, win::MakeLParam(195, 8));
    y += 23;
  }
  TQuickScroller vertical(nullptr);
  vertical.SetOrientation(TTrackBarOrientation::trVertical);
  vertical.SetBounds(0, 0, 17, 112);
  vertical.SetColor(0x9A948C);
  vertical.SetArrowsWidth(17);
  vertical.SetParent(FPanel.get());
  vertical.SetRange(0, 10, 0);
  vertical.MoveTo(7, 0, false, 0);
  paint(vertical, 210, 4);
  EXPECT_EQ(golden::Compare("controls_scrollers", sheet), "");
}

}  // namespace
