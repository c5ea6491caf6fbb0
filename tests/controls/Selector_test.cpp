// Selectors: the value model (clamping, wrapping, notification), the cell grid and its hit
// test, clicks, resets, the wheel and the cell hints, driven through real mouse messages
// inside a shown panel.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "controls/CommonQuickControls.h"
#include "tests/support/ControlHost.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace {

// Places selectors in the panel that ControlHostTest provides and logs their callbacks as strings
// in call order, so one comparison with Events checks what fired, with which value and in what
// sequence. Mouse messages go straight to the control through Perform, so their positions count
// from the selector's corner, not the panel's.
class SelectorTest : public ControlHostTest {
 protected:
  // The handlers are attached after the bounds and the parent are set, so that setup cannot reach
  // Events. OnChange holds a bare pointer to the selector, which the selector itself outlives as
  // the owner of the handler.
  template <class T>
  std::unique_ptr<T> Make(int Width, int Height) {
    auto s = std::make_unique<T>(nullptr);
    s->SetBounds(10, 10, Width, Height);
    s->SetParent(FPanel.get());
    s->OnChange = [this, p = s.get()](TObject*) { Events.push_back("change " + std::to_string(p->Value())); };
    s->OnUserChange = [this](TObject*) { Events.push_back("user"); };
    return s;
  }

  // The release passes 0 for the keys because Windows reports the buttons still held after the
  // event.
  static void Press(TControl& C, win::UINT Down, win::UINT Up, win::WPARAM Keys, int X, int Y) {
    C.Perform(Down, Keys, win::MakeLParam(X, Y));
    C.Perform(Up, 0, win::MakeLParam(X, Y));
  }
  static void Click(TControl& C, int X, int Y) { Press(C, win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::MK_LBUTTON, X, Y); }
  static void MiddleClick(TControl& C, int X, int Y) {
    Press(C, win::WM_MBUTTONDOWN, win::WM_MBUTTONUP, win::MK_MBUTTON, X, Y);
  }
  // The low word carries a TShiftState rather than MK_ flags, the high word the signed delta; a
  // nonzero result means the selector took the message.
  static bool Wheel(TControl& C, int Delta, TShiftState Shift) {
    return C.Perform(CM_MOUSEWHEEL, win::MakeWParam(Shift, Delta), 0) != 0;
  }

  std::vector<std::string> Events;
};

TEST_F(SelectorTest, SettingTheValueClampsAndNotifiesOnlyWhenAskedAndChanged) {
  auto s = Make<TNoPaintSelector>(40, 40);
  s->SetNumCols(2), s->SetNumRows(2);
  ASSERT_EQ(s->Max(), 3);
  s->SetValue(10);
  EXPECT_EQ(s->Value(), 3);
  EXPECT_TRUE(Events.empty());
  // The value is already 3 after the clamp above, so asking for notification gives none.
  s->SetValueEx(3, true);
  EXPECT_TRUE(Events.empty());
  s->SetValueEx(-5, true);
  EXPECT_EQ(Events, std::vector<std::string>{"change 0"});
}

TEST_F(SelectorTest, EndlessValuesWrapByRemainder) {
  auto s = Make<TNoPaintSelector>(40, 40);
  s->SetNumCols(2), s->SetNumRows(2);
  s->SetOptions(seEndless);
  struct Case {
    int32_t Set, Want;
  };
  // Four values, 0 to 3: 5 - 4 = 1, -1 + 4 = 3, -9 + 12 = 3. The two int32_t extremes must wrap
  // without overflowing on the way: INT32_MAX leaves 3 and INT32_MIN, a multiple of 4, leaves 0.
  for (Case c : {Case{5, 1}, Case{-1, 3}, Case{4, 0}, Case{INT32_MAX, 3}, Case{INT32_MIN, 0}, Case{-9, 3}}) {
    s->SetValue(c.Set);
    EXPECT_EQ(s->Value(), c.Want) << c.Set;
  }
}

TEST_F(SelectorTest, AnInvertedRangeLeavesTheValueAsClampingWould) {
  // With the minimum 5 above the maximum 2, the upper bound has the last word: 7 passes the
  // minimum and is then cut to 2. Wrapping has no range to work with here, so seEndless must give
  // the same result.
  for (TSelectorOptions options : {TSelectorOptions(seNoAutoMax), TSelectorOptions(seNoAutoMax | seEndless)}) {
    auto s = Make<TNoPaintSelector>(40, 40);
    s->SetOptions(options);
    s->SetMin(5);
    s->SetMax(2);
    s->SetValue(7);
    EXPECT_EQ(s->Value(), 2);
    EXPECT_EQ(s->InverseRange(), 0.0f);
  }
}

// A width of 0 still gives cells one pixel wide, and both ways of hit testing, with seMustFit and
// without, must cope with the empty control and answer cell 0.
TEST_F(SelectorTest, GridSizesBelowOneCountAsOne) {
  auto s = Make<TNoPaintSelector>(0, 30);
  s->SetNumCols(0);
  s->SetNumRows(0);
  EXPECT_EQ(s->NumCols(), 1u);
  EXPECT_EQ(s->NumRows(), 1u);
  EXPECT_EQ(s->Max(), 0);
  EXPECT_EQ(s->CellWidth(), 1);
  EXPECT_EQ(s->CellHeight(), 30);
  EXPECT_EQ(s->HitTest(5, 5), 0);
  s->SetOptions(seMustFit);
  EXPECT_EQ(s->HitTest(5, 5), 0);
}

// Cells are 10 x 10 and the value is column * rows + row: (15, 5) lies in column 1, row 0, so 1 *
// 2 + 0 = 2, and (25, 15) gives 2 * 2 + 1 = 5.
TEST_F(SelectorTest, AltOrderNumbersValuesDownTheColumns) {
  auto s = Make<TNoPaintSelector>(30, 20);
  s->SetNumCols(3), s->SetNumRows(2);
  s->SetOptions(seAltOrder);
  EXPECT_EQ(s->HitTest(15, 5), 2);
  EXPECT_EQ(s->CellRect(2), (TRect{10, 0, 20, 10}));
  EXPECT_EQ(s->HitTest(15, 15), 3);
  EXPECT_EQ(s->HitTest(25, 15), 5);
  // Outside the control the nearest cell counts.
  EXPECT_EQ(s->HitTest(-50, 100), 1);
}

// Ten pixels over three columns put the edges at 3.33 and 6.67, rounded to 3 and 7, so the widths
// are 3, 4 and 3 with neither gap nor overlap.
TEST_F(SelectorTest, MustFitCellsDivideTheControlWithRoundedEdges) {
  auto s = Make<TNoPaintSelector>(10, 10);
  s->SetNumCols(3), s->SetNumRows(1);
  s->SetOptions(seMustFit | seCacheCellRect);
  ASSERT_EQ(s->CellCache().size(), 3u);
  EXPECT_EQ(s->CellRect(0), (TRect{0, 0, 3, 10}));
  EXPECT_EQ(s->CellRect(1), (TRect{3, 0, 7, 10}));
  EXPECT_EQ(s->CellRect(2), (TRect{7, 0, 10, 10}));
  // The cache is searched after clamping the point into the control.
  EXPECT_EQ(s->HitTest(6, 50), 1);
  EXPECT_EQ(s->HitTest(99, 0), 2);
  // Dropping the cache flag empties the cache, and the hit test then computes the column by
  // rounding down. Pixel 3 thus counts as cell 0, although the rectangle of cell 1 starts there.
  s->SetOptions(seMustFit);
  EXPECT_TRUE(s->CellCache().empty());
  EXPECT_EQ(s->HitTest(3, 0), 0);  // 3 x 3 / 10 = 0.9 rounds down
  EXPECT_EQ(s->HitTest(7, 0), 2);
}

TEST_F(SelectorTest, ClickSelectsTheCellAndATwoValueSelectorToggles) {
  auto grid = Make<TNoPaintSelector>(30, 30);
  // The grid is 3 x 3 unless set otherwise: column 2, row 1 is 1 * 3 + 2 = 5.
  Click(*grid, 25, 15);
  EXPECT_EQ(grid->Value(), 5);
  auto two = Make<TNoPaintSelector>(20, 20);
  two->SetNumCols(1), two->SetNumRows(2);
  // Both selectors log into the same list, so the first one's event has to go.
  Events.clear();
  Click(*two, 5, 2);  // on cell 0, yet the click toggles
  Click(*two, 5, 2);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 1", "change 0"}));
}

TEST_F(SelectorTest, MiddleClickResetsToTheDefaultOrClicksWithoutOne) {
  auto s = Make<TNoPaintSelector>(30, 30);
  // Without a default value the middle button selects the cell under it, here 8. Once there is
  // one, the position no longer matters and OnUserChange follows OnChange.
  MiddleClick(*s, 25, 25);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 8"}));
  Events.clear();
  s->SetDefaultValue(4);
  MiddleClick(*s, 0, 0);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 4", "user"}));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  // Alt with a left click resets too.
  s->SetValue(0);
  Events.clear();
  // Mouse messages have no flag for Alt, so it must be down in the key state itself; it is
  // released again so that it does not stay held for later tests.
  win::InjectKey(win::VK_MENU, true);
  Click(*s, 0, 0);
  win::InjectKey(win::VK_MENU, false);
  EXPECT_EQ(Events, (std::vector<std::string>{"change 4", "user"}));
}

TEST_F(SelectorTest, RightButtonCapturesForItselfAndSlides) {
  auto s = Make<TNoPaintSelector>(30, 30);
  s->Perform(win::WM_RBUTTONDOWN, win::MK_RBUTTON, win::MakeLParam(5, 5));
  EXPECT_EQ(GetCaptureControl(), s.get());
  // The slide selects the cell under the pointer while the button is held: column 2 of row 0.
  s->Perform(win::WM_MOUSEMOVE, win::MK_RBUTTON, win::MakeLParam(25, 5));
  EXPECT_EQ(s->Value(), 2);
  s->Perform(win::WM_RBUTTONUP, 0, win::MakeLParam(25, 5));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  // A plain move shows hints but changes nothing.
  s->Perform(win::WM_MOUSEMOVE, 0, win::MakeLParam(5, 25));
  EXPECT_EQ(s->Value(), 2);
}

TEST_F(SelectorTest, RightButtonWithAPopupMenuLeavesTheValue) {
  auto s = Make<TNoPaintSelector>(30, 30);
  TPopupMenu menu(nullptr);
  s->SetPopupMenu(&menu);
  s->Perform(win::WM_RBUTTONDOWN, win::MK_RBUTTON, win::MakeLParam(25, 25));
  s->Perform(win::WM_RBUTTONUP, 0, win::MakeLParam(25, 25));
  EXPECT_EQ(s->Value(), 0);
  // The menu is destroyed before the selector, being declared later, so it is detached first.
  s->SetPopupMenu(nullptr);
}

// The sign of the delta gives the direction and its size is ignored: -960 moves by one, just as a
// single notch would. Shift makes the step two, so 5 goes to 3 or 7.
TEST_F(SelectorTest, EveryWheelMessageIsOneStepAwayLowering) {
  auto s = Make<TNoPaintSelector>(30, 30);
  s->SetNumCols(10), s->SetNumRows(1);
  s->SetValue(5);
  EXPECT_TRUE(Wheel(*s, 120, ssShift));
  EXPECT_EQ(s->Value(), 3);
  s->SetValue(5);
  EXPECT_TRUE(Wheel(*s, -1, ssShift));
  EXPECT_EQ(s->Value(), 7);
  Events.clear();
  EXPECT_TRUE(Wheel(*s, -960, 0));
  EXPECT_EQ(Events, (std::vector<std::string>{"change 8", "user"}));
}

TEST_F(SelectorTest, TheWheelChangesNothingWhileTheMouseIsCaptured) {
  auto s = Make<TNoPaintSelector>(30, 30);
  s->SetValue(4);
  // The press lands on cell 4, the current value, so a later change could come from the wheel
  // alone. The message still counts as handled.
  s->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MakeLParam(15, 15));
  ASSERT_NE(win::GetCapture(), nullptr);
  EXPECT_TRUE(Wheel(*s, 120, 0));
  EXPECT_EQ(s->Value(), 4);
  s->Perform(win::WM_LBUTTONUP, 0, win::MakeLParam(15, 15));
}

TEST_F(SelectorTest, HoveringACellShowsItsHintAfterTheControlsHint) {
  auto s = Make<TNoPaintSelector>(30, 10);
  s->SetNumCols(3), s->SetNumRows(1);
  s->SetHint("Mode|^bMode");
  s->SetHints({"Slow", "Medium", "Fast"});
  // The part of the control's hint after the bar is the prefix, and x = 15 lies in the second
  // ten-pixel cell.
  s->Perform(win::WM_MOUSEMOVE, 0, win::MakeLParam(15, 5));
  EXPECT_EQ(Application()->Hint(), "^bMode: Medium");
  EXPECT_EQ(Application()->HintControl(), s.get());
  s->SetHint("");
  s->Perform(win::WM_MOUSEMOVE, 0, win::MakeLParam(25, 5));
  EXPECT_EQ(Application()->Hint(), "Fast");
  s->SetHints({"Slow"});
  s->Perform(win::WM_MOUSEMOVE, 0, win::MakeLParam(15, 5));
  EXPECT_EQ(Application()->Hint(), "Fast");  // no hint for that cell
  // The application outlives the selector and must not keep pointing at it.
  Application()->SetHintControl(nullptr);
  Application()->SetHint("");
}

// Whichever dimension is set last decides the layout, 2 x 1 or 1 x 2. Both have two cells, so Max
// stays 1.
TEST_F(SelectorTest, TheSwitchKeepsToTwoColumnsOrOneColumn) {
  auto s = Make<TSwitchSelector>(40, 20);
  s->SetNumCols(5);
  EXPECT_EQ(s->NumCols(), 2u);
  EXPECT_EQ(s->NumRows(), 1u);
  s->SetNumRows(2);
  EXPECT_EQ(s->NumCols(), 1u);
  EXPECT_EQ(s->NumRows(), 2u);
  EXPECT_EQ(s->Max(), 1);
  EXPECT_EQ(s->QuickFlags() & 0x7, 0x7u);
}

TEST_F(SelectorTest, CellsInvalidateTheirRectanglesOrTheWholeControl) {
  auto s = Make<TNoPaintSelector>(30, 30);
  // Clears what is already waiting to be painted, so the next update rectangle comes from the
  // value change alone.
  PaintPending();
  s->SetValue(1);
  EXPECT_EQ(PendingUpdate(), (TRect{10, 10, 30, 20}));  // cells 0 and 1, at the control's place
  PaintPending();
  s->SetOptions(seMultiImage);
  PaintPending();
  s->SetValue(0);
  EXPECT_EQ(PendingUpdate(), (TRect{10, 10, 40, 40}));
}

// A value change registers one clock callback, which moves the cell levels until they reach
// exactly 1 and 0 and then goes away. The fixed interval makes the steps independent of real time.
TEST_F(SelectorTest, AnimatedHighlightsFadeToTheirTargetsThenTheStepStops) {
  TAnimationClock* clock = AnimationClock();
  if (clock == nullptr) GTEST_SKIP() << "no helper module";
  clock->SetFixedInterval(16);
  auto s = Make<TNoPaintSelector>(30, 30);
  s->SetOptions(seAnimate);
  ASSERT_TRUE(s->IsShowing());
  int before = clock->CallbackCount();
  s->SetValue(1);
  EXPECT_EQ(clock->CallbackCount(), before + 1);
  float rise = s->CellCache()[1].Level, fall = s->CellCache()[0].Level;
  EXPECT_GT(rise, 0.0f);
  EXPECT_LT(rise, 1.0f);
  EXPECT_GT(fall, rise);  // the old cell fades three times slower
  // The limit of 200 steps, 3.2 seconds of clock time, turns an animation that never settles into
  // a failure instead of a hang.
  for (int i = 0; i < 200 && clock->CallbackCount() > before; ++i) clock->Step();
  EXPECT_EQ(clock->CallbackCount(), before);
  EXPECT_EQ(s->CellCache()[1].Level, 1.0f);
  EXPECT_EQ(s->CellCache()[0].Level, 0.0f);
  clock->SetFixedInterval(0);
}

}  // namespace
