// The vector form: its grab zones, drags from the mouse and from gestures, the system
// gesture query, the glass rules and the frame it draws while a drag grabs it.
#include <gtest/gtest.h>

#include <memory>

#include "controls/VectorForm.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Touch.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PaintedBox.h"

namespace {

// A sizeable form at (100, 100), 200 x 100, with a 6-pixel frame.
class TTestVectorForm : public TVectorForm {
 public:
  // The limits leave room below and above 200 x 100 in both directions, so the edges can be
  // dragged. MinMax holds the minimum size in Left and Top and the maximum in Right and Bottom.
  explicit TTestVectorForm(TComponent* AOwner) : TVectorForm(AOwner) {
    SetColor(0x404040);
    SetBounds(100, 100, 200, 100);
    SetWindowBorder(TRect{6, 6, 6, 6});
    SetMinMax(TRect{40, 40, 1000, 1000});
  }
  using TVectorForm::FActiveLevel;
  using TVectorForm::FDragState;
  using TVectorForm::FHighlightLevel;
  using TVectorForm::FSizingZone;
};

// Gives each test a fresh form that stays hidden until ShowForm, so options and borders can be set
// before or after it appears. Input is injected in screen coordinates; with the form at (100,
// 100), client (7, 50) is screen (107, 150). Injected mouse and touch input takes effect once
// ProcessMessages has run, hence the call after each step.
class VectorFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    Form = std::make_unique<TTestVectorForm>(nullptr);
  }
  // The form goes before the queue is drained, so late messages find no form to act on. The glass
  // setting is global and would otherwise carry over into the next test.
  void TearDown() override {
    Form.reset();
    VectorFormGlassAllowed() = false;
    Application()->ProcessMessages();
  }
  // Taking the form off the clock keeps a tick from overwriting FActiveLevel or FHighlightLevel
  // after a test has set them. A test that wants animation has to trigger it after this call.
  void ShowForm() {
    Form->Show();
    Application()->ProcessMessages();
    // The levels are the test's from here on.
    if (TAnimationClock* clock = AnimationClock()) clock->RemoveObject(Form.get());
  }
  // Fills in the structure that Windows hands over with a gesture. The location is in screen
  // coordinates and narrowed to 16 bits; for a two-finger tap, Arguments is the distance between
  // the fingers.
  win::LRESULT Gesture(uint32_t ID, uint32_t Flags, TPoint Screen, uint64_t Arguments = 0) {
    win::GESTUREINFO g{};
    g.dwID = ID;
    g.dwFlags = Flags;
    g.ptsLocation = win::POINTS{static_cast<int16_t>(Screen.X), static_cast<int16_t>(Screen.Y)};
    g.ullArguments = Arguments;
    return win::InjectGesture(Form->Handle(), g);
  }
  // Reads one pixel of the painted window, counted from its top-left corner, and drops the alpha
  // byte so that colours compare equal whatever their opacity. Without an image the result is 0,
  // the same as black.
  uint32_t At(int X, int Y) {
    win::BackingImage img;
    if (!win::GetBackingImage(Form->Handle(), img)) return 0;
    return img.Bits[Y * img.Width + X] & 0xFFFFFF;
  }
  std::unique_ptr<TTestVectorForm> Form;
};

TEST_F(VectorFormTest, HitCaptionGivesTheZonesOfTheFrame) {
  // Zones are min(quarter of the inner size, 12) deep, measured from inside WindowBorder.
  struct Case {
    // The codes count like the WMSZ_ edges of Windows: 1 left, 2 right, 3 top, 4 top-left, 5
    // top-right, 6 bottom, 7 bottom-left. Inside the frame the form measures 188 x 88, a quarter
    // of which is 47 and 22, so the depth is 12: x from 6 to 17 is the left zone and 18 is already
    // outside it.
    int X, Y, Code;
  } cases[] = {
      {7, 50, 1},   {17, 50, 1},  {18, 50, 0},   {193, 50, 2}, {100, 7, 3},   {100, 93, 6},
      {7, 7, 4},    {193, 7, 5},  {7, 93, 7},    {193, 93, vdSizeGrip},      {100, 50, 0},
      {2, 50, 0},   // in WindowBorder itself: moves
  };
  for (const Case& c : cases) EXPECT_EQ(Form->HitCaption(c.X, c.Y), c.Code) << c.X << "," << c.Y;
  // With this option the border answers -2, a place where a press grabs nothing, instead of 0,
  // which moves the form. The middle of this sizeable form keeps answering 0.
  Form->SetOptions(Form->Options() | wpNoMoveFromClient);
  EXPECT_EQ(Form->HitCaption(2, 50), -2);
  EXPECT_EQ(Form->HitCaption(100, 50), 0);
  Form->SetBorderStyle(TFormBorderStyle::bsNone);  // not resizable: no zones, and no moving from inside
  EXPECT_EQ(Form->HitCaption(7, 7), -2);
  // Without the option the same corner of the borderless form is a place to move it by, no longer
  // a sizing corner.
  Form->SetOptions(Form->Options() & ~wpNoMoveFromClient);
  EXPECT_EQ(Form->HitCaption(7, 7), 0);
}

TEST_F(VectorFormTest, AMousePressMovesPastTheThresholdAndSizingGlowsFromTheGrabbedEdge) {
  ShowForm();
  // Screen (200, 150) is the middle of the form, outside the sizing zones. The mouse button merely
  // arms the move, so a click with a slight tremor leaves the form where it is.
  win::InjectMouseButton(win::MouseButton::Left, true, TPoint{200, 150});
  Application()->ProcessMessages();
  EXPECT_EQ(Form->DragState(), vdMovePending);
  win::InjectMouseMove(TPoint{202, 151});
  Application()->ProcessMessages();
  EXPECT_EQ(Form->Left(), 100);  // inside the drag threshold
  // The distance counts from the press at (200, 150), not from where the threshold was crossed: 30
  // right and 10 down take the form to (130, 110).
  win::InjectMouseMove(TPoint{230, 160});
  Application()->ProcessMessages();
  EXPECT_EQ(Form->DragState(), vdMoving);
  EXPECT_EQ(Form->Left(), 130);
  EXPECT_EQ(Form->Top(), 110);
  win::InjectMouseButton(win::MouseButton::Left, false, TPoint{230, 160});
  Application()->ProcessMessages();
  EXPECT_EQ(Form->DragState(), vdIdle);
  EXPECT_EQ(win::GetCapture(), nullptr);

  // The right edge: sizing, with the frame lit from there.
  win::InjectMouseButton(win::MouseButton::Left, true, TPoint{130 + 190, 160});
  // The form now starts at x = 130, so the press is at client x = 190, inside the right zone that
  // runs from 182 to 193. While sizing, the drag state is the zone's own code.
  Application()->ProcessMessages();
  EXPECT_EQ(Form->DragState(), 2);
  EXPECT_EQ(Form->SizingZone(), 2);
  // Twenty pixels further right make the width 200 + 20 = 220.
  win::InjectMouseMove(TPoint{130 + 210, 160});
  Application()->ProcessMessages();
  EXPECT_EQ(Form->Width(), 220);
  win::InjectMouseButton(win::MouseButton::Left, false, TPoint{130 + 210, 160});
  Application()->ProcessMessages();
  EXPECT_EQ(Form->DragState(), vdIdle);
}

TEST_F(VectorFormTest, AFingerMovesTheFormAtOnce) {
  ShowForm();
  // Without a digitizer the form takes no touch input: the finger arrives as the mouse.
  win::InjectTouch(1, win::TouchAction::Down, 200, 150);
  Application()->ProcessMessages();
  EXPECT_EQ(Form->DragState(), vdMoving);
  // The same two pixels that the mouse test above sees ignored move the form here.
  win::InjectTouch(1, win::TouchAction::Move, 202, 151);
  Application()->ProcessMessages();
  EXPECT_EQ(Form->Left(), 102);  // no threshold for a finger
  win::InjectTouch(1, win::TouchAction::Up, 202, 151);
  Application()->ProcessMessages();
  EXPECT_EQ(Form->DragState(), vdIdle);
}

// The press on the grip is used up by expanding the form, so no drag starts even though the button
// is still down.
TEST_F(VectorFormTest, APressOnTheSizeGripOfACollapsedFormExpandsIt) {
  Form->SetCaptionSize(TPoint{200, 20});
  ShowForm();
  Form->SetCaptionized(true, false);
  Application()->ProcessMessages();
  ASSERT_TRUE(Form->Captionized());
  // Read after collapsing, because the grip sits in the corner of the collapsed form. Seven pixels
  // in from the right and bottom is just inside the six-pixel border.
  const TRect b = Form->BoundsRect();
  win::InjectMouseButton(win::MouseButton::Left, true, TPoint{b.Right - 7, b.Bottom - 7});
  Application()->ProcessMessages();
  EXPECT_FALSE(Form->Captionized());
  EXPECT_EQ(Form->DragState(), vdIdle);
  win::InjectMouseButton(win::MouseButton::Left, false, TPoint{b.Right - 7, b.Bottom - 7});
}

// The horizontal start of the pan picks the drag: a third of the width is about 66, so 30 takes
// the top-left corner, 180 the top-right one and 100 moves the form. Sizing leaves the opposite
// corner in place: from 30 the pan brings left and top to 120 and 110, while right and bottom stay
// at 300 and 200.
TEST_F(VectorFormTest, PanGesturesMoveOrSizeFromTheTopCorners) {
  ShowForm();
  struct Case {
    int X;      // where the pan begins, in client coordinates (y 50)
    int State;  // the drag it starts
    TRect After;
  } cases[] = {
      {100, vdMoving, TRect{120, 110, 320, 210}},  // the middle moves at once
      {30, 4, TRect{120, 110, 300, 200}},          // within a third of the width of the left edge
      {180, 5, TRect{100, 110, 320, 200}},         // ... of the right edge
  };
  for (const Case& c : cases) {
    // The previous pan has changed the bounds, and both the start points and the expected
    // rectangles assume the original ones.
    Form->SetBounds(100, 100, 200, 100);
    const TPoint start{100 + c.X, 150};
    Gesture(win::GID_PAN, win::GF_BEGIN, start);
    EXPECT_EQ(Form->DragState(), c.State) << c.X;
    Gesture(win::GID_PAN, 0, TPoint{start.X + 20, start.Y + 10});
    Gesture(win::GID_PAN, win::GF_END, TPoint{start.X + 20, start.Y + 10});
    EXPECT_EQ(Form->DragState(), vdIdle);
    EXPECT_EQ(Form->BoundsRect(), c.After) << c.X;
  }
}

TEST_F(VectorFormTest, ATwoFingerTapMaximisesAFormWithAMaximumAndClosesOthers) {
  ShowForm();
  Form->SetMinMax(TRect{40, 40, 800, 600});
  // The same tap works both ways: with the fingers 40 apart it maximises the form, and repeated it
  // restores it without closing it.
  Gesture(win::GID_TWOFINGERTAP, 0, TPoint{200, 150}, 40);
  EXPECT_TRUE(Form->Maximized());
  Gesture(win::GID_TWOFINGERTAP, 0, TPoint{200, 150}, 40);
  EXPECT_FALSE(Form->Maximized());
  EXPECT_TRUE(Form->Visible());
  Gesture(win::GID_TWOFINGERTAP, 0, TPoint{200, 150}, 400);  // fingers far apart: close
  // Closing hides the form but does not delete it; the fixture still owns it and can ask for
  // Visible.
  Application()->ProcessMessages();
  EXPECT_FALSE(Form->Visible());
}

// Windows asks with a screen position whether pen and touch gestures should apply there. Where a
// press grabs the form they are turned off, because waiting for a press-and-hold or a flick would
// delay the drag.
TEST_F(VectorFormTest, TheSystemGestureQueryTurnsGesturesOffWhereAPressGrabs) {
  ShowForm();
  TBox box(Form.get(), TRect{20, 20, 60, 60}, Px(0));
  const uint32_t off = win::TABLET_DISABLE_PRESSANDHOLD | win::TABLET_DISABLE_PENTAPFEEDBACK |
                       win::TABLET_DISABLE_PENBARRELFEEDBACK | win::TABLET_DISABLE_FLICKS;
  auto query = [&](int X, int Y) {
    return static_cast<uint32_t>(
        win::SendMessage(Form->Handle(), win::WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, win::MakeLParam(X, Y)));
  };
  EXPECT_EQ(query(200, 150), off);
  // Screen (130, 130) is client (30, 30), inside the box.
  EXPECT_EQ(query(130, 130), 0u);  // over a child: its own tablet options (the platform's defaults)
  Form->SetOptions(Form->Options() | wpNoMoveFromClient);
  EXPECT_EQ(query(102, 150), 0u);  // in WindowBorder, where nothing grabs
}

// Glass needs the global setting, no wpNoGlass and a form that is not maximised; each of the last
// three cases breaks one of these conditions. When glass is on, its margins equal WindowBorder.
TEST_F(VectorFormTest, GlassIsForNormalTopLevelFormsTheSettingAllows) {
  struct Case {
    bool Allowed;
    TWPControlOptions Options;
    bool Maximise;
    bool Extended;
  } cases[] = {
      {true, 0, false, true},
      {false, 0, false, false},
      {true, wpNoGlass, false, false},
      {true, 0, true, false},
  };
  ShowForm();
  for (const Case& c : cases) {
    VectorFormGlassAllowed() = c.Allowed;
    Form->SetOptions(wpMovable | c.Options);
    Form->SetMaximized(c.Maximise);
    Form->SetBordered(!c.Maximise);
    EXPECT_EQ(Form->GlassExtended(), c.Extended) << c.Allowed << " " << c.Options << " " << c.Maximise;
    if (c.Extended) {
      EXPECT_EQ(Form->GlassFrame().Margins, (TRect{6, 6, 6, 6}));
    }
    Form->SetMaximized(false);
  }
  // A child form never has glass.
  VectorFormGlassAllowed() = true;
  // The setting is on and the child is bordered, so having a parent is what rules glass out.
  TTestVectorForm host(nullptr);
  TTestVectorForm child(nullptr);
  child.SetParent(&host);
  child.SetBordered(true);
  EXPECT_FALSE(child.GlassExtended());
}

// Child positions count from the form's outer corner, so an aligned child starts at the border:
// 200 - 6 = 194 and 100 - 6 = 94. Changing the border from (6, 6) to (8, 10) shifts the free box
// by (2, 4) and keeps its size.
TEST_F(VectorFormTest, ChildrenSitInsideTheFrame) {
  TBox fill(Form.get(), TRect{0, 0, 10, 10}, Px(0));
  fill.SetAlign(TAlign::alClient);
  EXPECT_EQ(fill.BoundsRect(), (TRect{6, 6, 194, 94}));
  TBox free(Form.get(), TRect{20, 20, 30, 30}, Px(0));
  Form->SetWindowBorder(TRect{8, 10, 8, 8});
  EXPECT_EQ(fill.BoundsRect(), (TRect{8, 10, 192, 92}));
  EXPECT_EQ(free.BoundsRect(), (TRect{22, 24, 32, 34}));  // moved with the inner origin
}

TEST_F(VectorFormTest, ActivationSweepsABandOverTheFrameOnTheClock) {
  TAnimationClock* clock = AnimationClock();
  if (!clock) GTEST_SKIP() << "no helper module";
  ShowForm();
  clock->SetFixedInterval(16);
  // The activation message restarts the sweep from 0 and brings the form back onto the clock, from
  // which ShowForm had removed it.
  Form->Perform(win::WM_NCACTIVATE, 1, 0);
  EXPECT_EQ(Form->AppearLevel(), 0.0f);
  Application()->ProcessMessages();
  // The colour of the right edge before the first step; the band has passed there if some later
  // frame shows another one.
  const uint32_t rest = At(199, 50);
  int frames = 0;
  bool swept = false;
  while (Form->AppearLevel() < 1 && frames < 100) {
    // The messages must run after each step, or the pixel would still show the previous frame. The
    // loop gives up at 100 frames, and 900 / 16 = 56.25 rounds up to the 57 expected.
    clock->Step(), ++frames;
    Application()->ProcessMessages();
    swept |= At(199, 50) != rest;
  }
  clock->SetFixedInterval(0);
  EXPECT_EQ(frames, 57);  // 900 ms in 16 ms frames
  EXPECT_TRUE(swept);
}

TEST_F(VectorFormTest, WithGlassTheBackgroundLetsSomeThrough) {
  VectorFormGlassAllowed() = true;
  Form->SetBordered(true);
  ShowForm();
  ASSERT_TRUE(Form->GlassExtended());
  for (float active : {1.0f, 0.0f}) {
    Form->FActiveLevel = active;
    Form->Invalidate();
    Application()->ProcessMessages();
    win::BackingImage img;
    ASSERT_TRUE(win::GetBackingImage(Form->Handle(), img));
    // 250 of 256 active, 242 inactive.
    const uint32_t alpha = img.Bits[50 * img.Width + 100] >> 24;
    // A full alpha of 255 is scaled by the level over 256: 255 * 250 / 256 = 249.02 and 255 * 242
    // / 256 = 241.05, both rounded down. The image is read directly because At drops the alpha.
    EXPECT_EQ(alpha, active > 0 ? 249u : 241u) << active;
  }
}

// Levels are set by hand to their end values, so the picture does not depend on how far a fade has
// run. The press at screen (107, 107) is client (7, 7), the top-left zone.
TEST_F(VectorFormTest, TheFrameGlowsFromTheGrabbedCornerAndShowsTheSizeGrip) {
  ShowForm();
  Form->FActiveLevel = 1;
  Form->Invalidate();
  Application()->ProcessMessages();
  const uint32_t background = At(100, 50);
  EXPECT_NE(At(197, 97), background);  // the grip in the bottom-right corner
  EXPECT_EQ(At(2, 97), background);    // no grip bottom-left
  // Grab the top-left corner; the glow is brightest there.
  win::InjectMouseButton(win::MouseButton::Left, true, TPoint{107, 107});
  Application()->ProcessMessages();
  ASSERT_EQ(Form->SizingZone(), 4);
  Form->FHighlightLevel = 1;
  Form->Invalidate();
  Application()->ProcessMessages();
  // A plain sum of the three channels; that is enough to compare brightness.
  auto luma = [](uint32_t P) { return (P & 0xFF) + ((P >> 8) & 0xFF) + ((P >> 16) & 0xFF); };
  EXPECT_GT(luma(At(0, 0)), luma(At(199, 99)));
  // The glow also weakens along the sides: near the grabbed corner the left edge is brighter than
  // the right edge near the far corner.
  EXPECT_GT(luma(At(0, 20)), luma(At(199, 80)));
  win::InjectMouseButton(win::MouseButton::Left, false, TPoint{107, 107});
  Application()->ProcessMessages();
}

}  // namespace

namespace {

TEST_F(VectorFormTest, PictureOfAFormSizedByItsGrip) {
  Form->SetColor(0x5A5550);
  Form->SetBounds(100, 100, 120, 60);
  ShowForm();
  Form->FActiveLevel = 1;
  // Puts the form into the middle of a sizing drag without a mouse, so no cursor position or
  // capture can affect the picture. The state goes back to idle at the end, before the form is
  // destroyed.
  Form->FSizingZone = Form->FDragState = vdSizeGrip;
  Form->FHighlightLevel = 1;
  Form->Invalidate();
  Application()->ProcessMessages();
  win::BackingImage img;
  ASSERT_TRUE(win::GetBackingImage(Form->Handle(), img));
  golden::TPicture p;
  p.Width = img.Width, p.Height = img.Height;
  p.Pixels.assign(img.Bits, img.Bits + size_t(img.Width) * img.Height);
  // Compare answers with an empty string when the picture matches; otherwise its text appears in
  // the failure.
  EXPECT_EQ(golden::Compare("vector_form_sizing", p), "");
  Form->FDragState = vdIdle;
}

TEST_F(VectorFormTest, WithoutADragTheMouseOnlyShowsTheSizingCursor) {
  ShowForm();
  struct Case {
    TPoint At;
    win::HCURSOR Cursor;
  } cases[] = {{{107, 150}, win::IDC_SIZEWE}, {{200, 193}, win::IDC_SIZENS}, {{293, 193}, win::IDC_SIZENWSE},
               {{293, 107}, win::IDC_SIZENESW}};
  // Less the form's origin, the points are (7, 50) left, (100, 93) bottom, (193, 93) bottom-right
  // and (193, 7) top-right. No button is down, so the bounds must not change.
  for (const Case& c : cases) {
    win::InjectMouseMove(c.At);
    Application()->ProcessMessages();
    EXPECT_EQ(win::GetCursor(), c.Cursor) << c.At.X << "," << c.At.Y;
  }
  EXPECT_EQ(Form->DragState(), vdIdle);
  EXPECT_EQ(Form->BoundsRect(), (TRect{100, 100, 300, 200}));
}

TEST(ChildVectorForm, FocusedInItsParentItDeactivatesTheOtherChildFormsAndComesToTheFront) {
  win::ResetInputState();
  TForm host(nullptr);
  host.SetBounds(0, 0, 400, 300);
  host.Show();
  TChildVectorForm a(nullptr), b(nullptr);
  int activations = 0, deactivations = 0;
  for (TChildVectorForm* f : {&a, &b}) {
    f->SetBounds(10, 10, 100, 80);
    f->SetParent(&host);
    f->Show();
    // Attached after Show, so showing the forms is not counted.
    f->OnActivate = [&](TObject*) { ++activations; };
    f->OnDeactivate = [&](TObject*) { ++deactivations; };
  }
  Application()->ProcessMessages();
  a.SetFocus();
  Application()->ProcessMessages();
  EXPECT_TRUE(a.Active());
  EXPECT_EQ(host.ActiveControl(), &a);
  // The last windowed child is the frontmost one, so the focused form must move to the end of the
  // list.
  EXPECT_EQ(host.WindowedChildren().back(), &a);
  // Counting starts afresh, so the switch from a to b must give exactly one activation, of b, and
  // one deactivation, of a.
  activations = deactivations = 0;
  b.SetFocus();
  Application()->ProcessMessages();
  EXPECT_TRUE(b.Active());
  EXPECT_FALSE(a.Active());
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(deactivations, 1);
  EXPECT_EQ(host.WindowedChildren().back(), &b);
  EXPECT_EQ(b.Anchors(), akLeft | akTop);
  b.SetParent(nullptr);
  a.SetParent(nullptr);
}

}  // namespace
