// The scroller's value model: clamping with wrapping and rounding, the elastic zone and its
// spring back, smoothing on the stepped clock, fling velocity by release timing, the arrow
// repeat timing, and page snapping with a page of zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "controls/Numb.h"
#include "controls/PaintGuards.h"
#include "controls/QuickBorderedControl.h"
#include "controls/QuickScroller.h"
#include "controls/QuickTimers.h"
#include "graphics/DIBPrimitives.h"
#include "platform/services/AnimationClock.h"
#include "platform/win/CursorState.h"
#include "platform/win/Input.h"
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

TEST_F(ScrollerTest, SelectionLengthsKeepToTheirBounds) {
  struct {
    TNumBarOptions Options;
    double SelMin, Length;
    double ExpectedMin, ExpectedLength, ExpectedPosition;
  } cases[] = {
      {nbCanSelect, 10, 30, 10, 30, 70},   // the start moves back so the selection fits
      {nbCanSelect, 40, 30, 40, 40, 60},   // widened to SelMin
      {nbCanSelect, 500, 0, 100, 100, 0},  // SelMin at most the range
      {0, 10, 30, 0, 0, 90},               // no selection without nbCanSelect
  };
  for (const auto& c : cases) {
    S->SetOptions(c.Options);
    S->SetRange(0, 100, 0);
    S->SetSelLength(0);
    S->SetPosition(90);
    S->SetSelMin(c.SelMin);
    S->SetSelLength(c.Length);
    EXPECT_EQ(S->SelMin(), c.ExpectedMin) << c.SelMin;
    EXPECT_EQ(S->SelLength(), c.ExpectedLength) << c.SelMin;
    EXPECT_EQ(S->Position(), c.ExpectedPosition) << c.SelMin;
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
  // Pages far smaller than the range: the page count stays bounded.
  S->SetOptions(nbPages);
  S->SetRange(0, 1e12, 0);
  S->SetPageSize(1e-6);
  EXPECT_EQ(S->TrackLength(), 65537 * 17);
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

TEST_F(ScrollerTest, AKnobWithoutAFrameKeepsABorderWidthFromTheArrows) {
  // 200 pixels, arrows of 20; five pages of 17 leave arrows of 57.
  struct {
    TBtnFrameStyle Btn;
    TNumBarOptions Options;
    int Start, Length;
  } cases[] = {
      {FS_GolFlat2, 0, 20, 160},           {FS_VectorTransparent, 0, 21, 158},
      {FS_Sober, nbHideArrows, 0, 200},    {FS_VectorTransparent, nbHideArrows, 1, 198},
      {FS_GolFlat2, nbPages, 57, 85},      {FS_VectorTransparent, nbPages, 58, 83},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Btn) << " " << c.Options);
    S->SetOptions(c.Options);
    S->SetPageSize(1);
    S->SetRange(0, 4, 0);
    S->SetBtnStyle(c.Btn);
    S->SetPosition(0);
    EXPECT_EQ(S->TrackStart(), c.Start);
    EXPECT_EQ(S->TrackLength(), c.Length);
    EXPECT_EQ(S->Knob()->Left(), c.Start);
  }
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

// A scroller away from the screen's edges, where the pointer lock does not wrap: its track
// runs from pixel 20 to 180.
class DragTest : public ScrollerTest {
 protected:
  void SetUp() override {
    ScrollerTest::SetUp();
    S->SetBounds(50, 50, 200, 17);
  }
  void TearDown() override {
    EndPointerLock();
    ScrollerTest::TearDown();
  }
  void Press(int X) {
    const TPoint p = S->ClientToScreen(TPoint{X, 8});
    win::SetCursorPos(p.X, p.Y);
    S->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MakeLParam(X, 8));
  }
  // Moves the cursor by (DX, DY) on the screen and tells the scroller where it went.
  void MoveBy(int DX, int DY) {
    TPoint p;
    win::GetCursorPos(p);
    win::SetCursorPos(p.X + DX, p.Y + DY);
    const TPoint c = S->ScreenToClient(TPoint{p.X + DX, p.Y + DY});
    S->Perform(win::WM_MOUSEMOVE, win::MK_LBUTTON, win::MakeLParam(c.X, c.Y));
  }
  void Release() {
    TPoint p;
    win::GetCursorPos(p);
    const TPoint c = S->ScreenToClient(p);
    S->Perform(win::WM_LBUTTONUP, 0, win::MakeLParam(c.X, c.Y));
  }
};

TEST_F(DragTest, AKnobWithAMoveSpeedIsDraggedUnderThePointerLock) {
  struct {
    const char* Name;
    TNumBarOptions Options;
    bool Linked;
    int DX, DY;
    double Own, Other;  // positions after the move (both start at 50)
  } cases[] = {
      {"down moves the value up", 0, false, 7, 10, 55, 50},
      {"up moves it down", 0, false, 0, -4, 48, 50},
      {"the linked bar takes the vertical", 0, true, 6, 10, 53, 60},
      {"integer keeps the fractions", nbInteger, false, 0, 3, 52, 50},  // 1.5 rounds to 2
      {"nbSlideKnob slides instead", nbSlideKnob, false, 10, 0, -1, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TQuickScroller other(nullptr);
    other.SetRange(0, 100, 0);
    other.SetMoveSpeed(1);
    other.SetPosition(50);
    S->SetOptions(c.Options);
    S->SetRange(0, 100, 0);
    S->SetMoveSpeed(0.5f);
    S->SetPosition(50);
    S->SetLinkedScroller(c.Linked ? &other : nullptr);
    const int knob = S->KnobPos() + S->KnobLength() / 2;
    const TPoint start = S->ClientToScreen(TPoint{knob, 8});
    Press(knob);
    const bool locked = !(c.Options & nbSlideKnob);
    EXPECT_EQ(S->DragMode(), locked ? 2 : 1);
    EXPECT_EQ(win::CursorShown(), !locked);
    MoveBy(c.DX, c.DY);
    // A slid knob follows the pointer: 10 pixels of the 138 the knob travels.
    const double own = c.Own >= 0 ? c.Own : 50 + 10 * 100.0 / 138;
    EXPECT_NEAR(S->Position(), own, 0.5);
    EXPECT_EQ(other.Position(), c.Other);
    Release();
    EXPECT_EQ(S->DragMode(), 0);
    EXPECT_TRUE(win::CursorShown());
    EXPECT_FALSE(PointerLocked());
    TPoint now;
    win::GetCursorPos(now);
    // The cursor comes back where the drag began.
    if (locked) {
      EXPECT_EQ(now, start);
    }
    S->SetLinkedScroller(nullptr);
  }
}

TEST_F(DragTest, ALockedSelectionZoomsAcrossAndMovesAlong) {
  S->SetOptions(nbCanSelect);
  S->SetRange(0, 1000, 10);
  S->SetMoveSpeed(0.1f);
  S->SetSelection(400, 500, false, 0);
  Press(S->KnobPos() + S->KnobLength() / 2);
  ASSERT_EQ(S->DragMode(), 2);
  MoveBy(10, 0);  // 2^(10 x 0.1f): twice as long round the same centre
  EXPECT_NEAR(S->Position(), 350, 1e-4);
  EXPECT_NEAR(S->SelLength(), 200, 1e-4);
  MoveBy(0, 4);  // 4 x 0.1 x the length (less than a quarter of the range)
  EXPECT_NEAR(S->Position(), 430, 1e-4);
  MoveBy(-200, 0);  // shrinking stops at SelMin
  EXPECT_NEAR(S->SelLength(), 10, 1e-4);
  Release();
  EXPECT_FALSE(PointerLocked());
}

TEST_F(DragTest, SelectionEdgesAndNewSelections) {
  // Range 0..160 over the 160-pixel track: one unit a pixel, the track starting at 20.
  struct {
    const char* Name;
    int PressAt, MoveTo;
    int Mode;
    double From, To;
  } cases[] = {
      {"the start edge", 20 + 40, 20 + 10, 4, 10, 80},
      {"the start edge stops short of the end", 20 + 40, 20 + 150, 4, 75, 80},
      {"the end edge", 20 + 80, 20 + 120, 5, 40, 120},
      {"the end edge stops short of the start", 20 + 80, 20 + 5, 5, 40, 45},
      {"the track draws a new selection", 20 + 130, 20 + 100, 3, 100, 130},
      {"a new selection is at least SelMin", 20 + 130, 20 + 131, 3, 128, 133},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    S->SetOptions(nbCanSelect);
    S->SetRange(0, 160, 5);
    S->SetSelection(40, 80, false, 0);
    ASSERT_EQ(S->KnobPos(), 60);
    ASSERT_EQ(S->KnobLength(), 40);
    Press(c.PressAt);
    EXPECT_EQ(S->DragMode(), c.Mode);
    MoveBy(c.MoveTo - c.PressAt, 0);
    EXPECT_NEAR(S->Position(), c.From, 1e-9);
    EXPECT_NEAR(S->Position() + S->SelLength(), c.To, 1e-9);
    Release();
    EXPECT_EQ(S->DragMode(), 0);
  }
}

TEST_F(DragTest, TheKnobSpansTheSelectionAtEitherEnd) {
  S->SetOptions(nbCanSelect);
  S->SetRange(0, 100, 0);
  S->SetSelection(50, 100, false, 0);
  EXPECT_EQ(S->KnobPos(), 100);
  EXPECT_EQ(S->KnobPos() + S->KnobLength(), 180);
  EXPECT_EQ(S->PixelToValue(100), 50);
}

TEST_F(DragTest, ALockedDragEndsWhenTheScrollerGoesOrLosesThePointer) {
  S->SetRange(0, 100, 0);
  S->SetMoveSpeed(1);
  int released = 0;
  S->OnRelease = [&](TObject*) { ++released; };
  Press(S->KnobPos() + 2);
  ASSERT_TRUE(PointerLocked());
  S->Perform(win::WM_CAPTURECHANGED, 0, 0);
  EXPECT_FALSE(PointerLocked());
  EXPECT_TRUE(win::CursorShown());
  EXPECT_EQ(released, 1);
  Release();
  EXPECT_EQ(released, 1);
  // A scroller freed from its own OnChange in the middle of the drag.
  Press(S->KnobPos() + 2);
  ASSERT_TRUE(PointerLocked());
  // S goes first: the handler is freed with the scroller.
  S->OnChange = [this](TObject*) { delete std::exchange(S, nullptr); };
  S->OnRelease = nullptr;
  MoveBy(0, 5);
  EXPECT_EQ(S, nullptr);
  EXPECT_FALSE(PointerLocked());
  EXPECT_TRUE(win::CursorShown());
  S = new TTimedScroller(nullptr);  // for TearDown
}

TEST_F(DragTest, ALinkedScrollerThatGoesIsForgotten) {
  auto* other = new TQuickScroller(nullptr);
  S->SetLinkedScroller(other);
  S->SetLinkedScroller(S);  // not itself
  EXPECT_EQ(S->LinkedScroller(), other);
  delete other;
  EXPECT_EQ(S->LinkedScroller(), nullptr);
  TNumBar a(nullptr), b(nullptr);
  a.SetLinkedNumBar(&b);
  EXPECT_EQ(a.LinkedNumBar(), &b);
}

TEST_F(ScrollerTest, TheButtonsTakeTheirLookFromTheStyles) {
  struct {
    TBtnFrameStyle Btn;
    TQuickScrollerStyle Style;
    bool Bordered;
    TQuickBorderStyle Border;
    TFXType FX;
    bool ShowPressed, Transparent;
  } cases[] = {
      {FS_GolFlat2, TQuickScrollerStyle::ssDefault, true, bsBlack, FX_None, true, false},
      {FS_Transparent, TQuickScrollerStyle::ssSimple, false, bsBlack, FX_Color, true, true},
      {FS_SoberGlass, TQuickScrollerStyle::ssSimple, true, bsRoomSingle, FX_Color, true, true},
      {FS_Sober, TQuickScrollerStyle::ssSimple, true, bsMiterSingle, FX_Color, true, true},
      {FS_Sober, TQuickScrollerStyle::ssSoberOpaque, true, bsRoomSingle, FX_Color, true, true},
      {FS_SoberLight, TQuickScrollerStyle::ssDefault, true, bsRoomSingle, FX_Color, false, true},
  };
  S->SetColor(0x808080);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Btn));
    S->SetStyle(c.Style);
    S->SetBtnStyle(c.Btn);
    TShadeColors shades;
    MakeShades(shades, 0x808080, 86);
    const TColor colour = c.Style == TQuickScrollerStyle::ssDefault ? 0x808080 : Shade(shades, 1.35f);
    for (TQuickBtn* b : {static_cast<TQuickBtn*>(S->FirstArrow()), static_cast<TQuickBtn*>(S->SecondArrow()),
                         static_cast<TQuickBtn*>(S->Knob())}) {
      EXPECT_EQ(b->Style(), c.Btn == FS_Transparent ? FS_VectorTransparent : c.Btn);
      EXPECT_EQ((b->Options() & tbBorder) != 0, c.Bordered);
      if (c.Bordered) {
        EXPECT_EQ(b->BorderStyle(), c.Border);
      }
      EXPECT_EQ(b->FXType(), c.FX);
      EXPECT_EQ((b->Options() & tbShowPressed) != 0, c.ShowPressed);
      EXPECT_EQ(b->Transparent(), c.Transparent);
      EXPECT_EQ(b->Color(), colour);
      EXPECT_FALSE(b->StayDown());
    }
  }
  // The outer corners of the arrows end the bar.
  S->SetStyle(TQuickScrollerStyle::ssArrowEnds);
  EXPECT_EQ(S->FirstArrow()->TopLeftCorner(), BC_Arrow_Out_H);
  EXPECT_EQ(S->FirstArrow()->BottomLeftCorner(), BC_Arrow_Out_H);
  EXPECT_EQ(S->FirstArrow()->TopRightCorner(), BC_Square);
  S->SetOrientation(TTrackBarOrientation::trVertical);
  S->SetStyle(TQuickScrollerStyle::ssRoundedEnds);
  EXPECT_EQ(S->SecondArrow()->BottomRightCorner(), BC_Rounded_Full_V);
  EXPECT_EQ(S->SecondArrow()->BottomLeftCorner(), BC_Rounded_Full_V);
  EXPECT_EQ(S->SecondArrow()->TopLeftCorner(), BC_Square);
}

TEST_F(DragTest, TheButtonsSitWhereTheLayoutSaysAndShowTheirState) {
  S->SetRange(0, 100, 0);
  S->SetLineSize(10);
  S->SetPosition(50);
  EXPECT_EQ(S->FirstArrow()->BoundsRect(), (TRect{0, 0, 20, 17}));
  EXPECT_EQ(S->SecondArrow()->BoundsRect(), (TRect{180, 0, 200, 17}));
  EXPECT_EQ(S->Knob()->BoundsRect(), (TRect{S->KnobPos(), 0, S->KnobPos() + S->KnobLength(), 17}));
  // A press beside the knob with incremental scrolling holds the nearer arrow.
  S->SetOptions(nbIncrementalScroll);
  Press(170);
  EXPECT_TRUE(S->SecondArrow()->Down());
  EXPECT_EQ(S->Position(), 60);
  Release();
  EXPECT_FALSE(S->SecondArrow()->Down());
  // A held arrow waits while the pointer is off it.
  Press(5);
  EXPECT_EQ(S->Position(), 50);
  MoveBy(60, 0);
  EXPECT_FALSE(S->FirstArrow()->Down());
  RepeatTimer()->OnTimer(RepeatTimer());
  EXPECT_EQ(S->Position(), 50);
  MoveBy(-60, 0);
  RepeatTimer()->OnTimer(RepeatTimer());
  EXPECT_EQ(S->Position(), 40);
  Release();
  EXPECT_FALSE(RepeatTimer()->Enabled());
  // A dragged knob is shown down, unless nbNotPressed.
  for (TNumBarOptions o : {TNumBarOptions(0), nbNotPressed}) {
    S->SetOptions(o);
    Press(S->KnobPos() + 3);
    EXPECT_EQ(S->DragMode(), 1);
    EXPECT_EQ(S->Knob()->Down(), o == 0);
    Release();
    EXPECT_FALSE(S->Knob()->Down());
  }
  // Hidden arrows give their room to the track.
  S->SetOptions(nbHideArrows);
  EXPECT_FALSE(S->FirstArrow()->Visible());
  EXPECT_EQ(S->TrackStart(), 0);
}

TEST_F(DragTest, AScrollerFreedByItsArrowIsNotTouchedAgain) {
  S->SetRange(0, 100, 0);
  S->SetLineSize(10);
  // S goes first: the handler is freed with the scroller.
  S->OnChange = [this](TObject*) { delete std::exchange(S, nullptr); };
  Press(195);
  EXPECT_EQ(S, nullptr);
  EXPECT_FALSE(RepeatTimer()->Enabled());
  S = new TTimedScroller(nullptr);  // for TearDown
}

TEST_F(ScrollerTest, OpaqueBarsShowTheirBackgroundWhereTheTrackLeavesRoom) {
  // The panel and the bar in colours of their own; the surface starts green so that a pixel
  // left unpainted shows.
  FPanel->SetColor(0x336699);
  S->SetColor(0x9A948C);
  S->SetRange(0, 100, 0);
  S->SetPosition(50);
  const uint32_t panel = ColorToPixel(0x336699) | 0xFF000000, own = ColorToPixel(0x9A948C) | 0xFF000000;
  struct {
    TQuickScrollerStyle Style;
    uint32_t Back;  // under the knob and the arrows
  } cases[] = {{TQuickScrollerStyle::ssDefault, panel}, {TQuickScrollerStyle::ssSoberOpaque, own}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Style));
    S->SetStyle(c.Style);
    S->SetBtnStyle(FS_VectorTransparent);
    TScratchSurface scratch(S->Width(), S->Height(), false);
    TDIB* d = scratch.Get();
    d->SetClipRect(TRect{0, 0, S->Width(), S->Height()});
    FillRectAlpha(*d, TRect{0, 0, S->Width(), S->Height()}, 0xFF00FF00, 256);
    QuickCanvasOf(S)->SetDIB(d);
    S->PaintWithCanvas();
    QuickCanvasOf(S)->SetDIB(nullptr);
    auto at = [&](int X, int Y) { return *d->Pixel32(X, Y) | 0xFF000000; };
    // The gradient is dithered: the same row matches within a step or two.
    auto close = [](uint32_t A, uint32_t B) {
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)) > 2) return false;
      return true;
    };
    const int before = S->KnobPos() - 3, after = S->KnobPos() + S->KnobLength() + 3, y = 8;
    EXPECT_EQ(at(S->KnobPos() + S->KnobLength() / 2, y), c.Back);
    EXPECT_TRUE(close(at(before, y), at(after, y)));  // one track on either side
    EXPECT_FALSE(close(at(before, y), 0xFF00FF00u));
    if (c.Style == TQuickScrollerStyle::ssDefault) {
      EXPECT_FALSE(close(at(before, y), c.Back));
      EXPECT_EQ(at(10, y), c.Back);   // under the first arrow
      EXPECT_EQ(at(195, y), c.Back);  // and the second
    }
  }
}

TEST_F(ScrollerTest, ScrollBarsInTheirStates) {
  // One bar a row: default, simple opaque with a vector knob, sober, an arrow held, a number
  // shown, rounded ends, a selection from 30 to 70, and a vertical bar at the right.
  golden::TPicture sheet{230, 166, std::vector<uint32_t>(230 * 166, 0xFF202020)};
  auto paint = [&](TQuickScroller& bar, int X, int Y) {
    TDIB* d = AcquireScratch(bar.Width(), bar.Height(), false);
    d->SetClipRect(TRect{0, 0, bar.Width(), bar.Height()});
    QuickCanvasOf(&bar)->SetDIB(d);
    bar.PaintWithCanvas();
    QuickCanvasOf(&bar)->SetDIB(nullptr);
    // The arrows and the knob are buttons on top.
    for (TControl* k : bar.GraphicChildren())
      if (k->Visible()) PaintControlOnto(*static_cast<TQuickGraphicControl*>(k), *d);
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
              {TQuickScrollerStyle::ssDefault, FS_GolFlat2, nbShowNumber, false},
              {TQuickScrollerStyle::ssRoundedEnds, FS_Sober, 0, false},
              {TQuickScrollerStyle::ssSoberOpaque, FS_Sober, nbCanSelect, false}};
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
    bar.MoveTo(30, (r.Options & nbCanSelect) ? 40 : 0, false, 0);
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
