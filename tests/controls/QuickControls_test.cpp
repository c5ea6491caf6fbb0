// The quick control bases and the composited pipeline, painted into the virtual screen of a
// host window and checked pixel by pixel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "controls/QuickControls.h"
#include "graphics/DIBPrimitives.h"
#include "platform/services/AnimationClock.h"
#include "platform/vcl/Forms.h"
#include "tests/support/PaintedBox.h"
#include "tools/poise-host/HostWindow.h"

namespace {

// A windowed control that covers itself with one pixel value and counts its paints. The tests use
// it as the root and as a child window, where a TBox would be a child without a window of its own.
class TPanel : public TQuickCustomControl {
 public:
  explicit TPanel(uint32_t Pixel) : TQuickCustomControl(nullptr), Pixel(Pixel) {
    SetControlStyle(ControlStyle() | csAcceptsControls);
  }
  uint32_t Pixel;
  int Paints = 0;

 protected:
  void Paint() override {
    // The count goes up before the surface is looked up, so a call that finds no DIB and draws
    // nothing is counted too.
    ++Paints;
    if (TDIB* d = Canvas()->DIB()) FillRectAlpha(*d, Bounds(0, 0, Width(), Height()), Pixel, 256);
  }
};

// Host and root both start at (0, 0) and measure 12 by 6, so screen points, root coordinates and
// positions in the host's image are the same numbers throughout the tests. The tests add controls
// to FRoot, run Paint to handle the waiting messages, then read pixels with At or Row, or ask
// Pending what is still to be painted.
class QuickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    FHost = CreateHostWindow(0, 0, 12, 6);
    win::SetActiveWindow(FHost);
    FRoot = new TPanel(Px(0x000080));
    FRoot->SetBounds(0, 0, 12, 6);
    SetComposited(FRoot, true);
    FRoot->SetParentWindow(FHost);
  }
  // The root's window is a child of the host's, so the root is deleted first. The final message
  // run keeps whatever the destruction queued from reaching the next test.
  void TearDown() override {
    delete FRoot;
    win::DestroyWindow(FHost);
    Application()->ProcessMessages();
  }
  // Fetches the image on each call, so the answer reflects the latest paint or scroll. Coordinates
  // are not checked and must lie inside the image: in an image 12 wide, (3, 2) reads index 2 * 12
  // + 3 = 27.
  uint32_t At(int x, int y) {
    win::BackingImage img;
    win::GetBackingImage(FHost, img);
    return img.Bits[y * img.Width + x];
  }
  // One letter per pixel of the row: the legend maps pixels to letters.
  std::string Row(int y, const std::vector<std::pair<uint32_t, char>>& legend) {
    // A pixel that matches no legend entry shows as '?', so an unexpected colour fails the string
    // comparison. If two entries hold the same pixel, the later one wins.
    std::string s;
    for (int x = 0; x < 12; ++x) {
      char c = '?';
      for (auto& [p, l] : legend)
        if (At(x, y) == p) c = l;
      s += c;
    }
    return s;
  }
  // Painting happens only while messages are handled, so a change shows up in the image after this
  // call and not before.
  void Paint() { Application()->ProcessMessages(); }
  // Reads the root's update rectangle without validating it, so the same area is still pending for
  // a second call or the next Paint. The rectangle is handed out even when the answer is false, so
  // callers assert the answer first.
  bool Pending(TRect* r = nullptr) {
    TRect u;
    bool any = win::GetUpdateRect(FRoot->Handle(), &u, false);
    if (r) *r = u;
    return any;
  }

  win::HWND FHost = nullptr;
  TPanel* FRoot = nullptr;
};

// Red covers columns 1 to 4 and green columns 3 to 6 of rows 2 and 3. Columns 3 and 4 therefore
// blend green over red, while 5 and 6 blend it over the navy root. The two white boxes would
// appear as '?' if either were painted.
TEST_F(QuickTest, RootPaintsChildrenBackToFrontWithOpacity) {
  new TBox(FRoot, Bounds(1, 1, 4, 4), Px(0xFF0000));     // opaque red
  auto* t = new TBox(FRoot, Bounds(3, 2, 4, 2), Px(0x00FF00));  // green at opacity 128
  t->SetPaintAlpha(128);
  auto* hidden = new TBox(FRoot, Bounds(0, 0, 12, 6), Px(0xFFFFFF));
  hidden->SetVisible(false);
  auto* gone = new TBox(FRoot, Bounds(8, 1, 2, 2), Px(0xFFFFFF));
  gone->SetPaintAlpha(0);
  Paint();
  // Opacity counts to 256, so 128 halves each channel: 255 * 128 / 256 is 127.5, kept as 127 or
  // 0x7F.
  const uint32_t mix = 0xFF7F7F00;  // red and green half and half
  // The root's blue of 0x80 halves to 0x40, and the green comes to 0x7F as above.
  const uint32_t mixBlue = 0xFF007F40;  // navy and green half and half
  std::vector<std::pair<uint32_t, char>> legend{{Px(0x000080), '.'}, {Px(0xFF0000), 'R'}, {mix, 'm'}, {mixBlue, 'b'}};
  EXPECT_EQ(Row(0, legend), "............");
  EXPECT_EQ(Row(1, legend), ".RRRR.......");
  EXPECT_EQ(Row(2, legend), ".RRmmbb.....");
  EXPECT_EQ(Row(3, legend), ".RRmmbb.....");
  EXPECT_EQ(Row(4, legend), ".RRRR.......");
  EXPECT_EQ(hidden->Paints, 0);
  EXPECT_EQ(gone->Paints, 0);
}

TEST_F(QuickTest, ACoveredControlInvalidatesNothing) {
  auto* under = new TBox(FRoot, Bounds(2, 2, 3, 3), Px(0xFF0000));
  new TBox(FRoot, Bounds(1, 1, 5, 5), Px(0x00FF00));
  Paint();
  // Shows that the paint left nothing behind, so the next check speaks for the Invalidate call
  // alone.
  EXPECT_FALSE(Pending());
  under->Invalidate();
  EXPECT_FALSE(Pending());
  // Half covered: only the part that shows is invalidated.
  auto* half = new TBox(FRoot, Bounds(4, 0, 4, 2), Px(0x0000FF));
  // Covers columns 6 to 9, hiding the right half of the box at columns 4 to 7. Columns 4 and 5
  // remain, which is the rectangle expected below.
  auto* front = new TBox(FRoot, Bounds(6, 0, 4, 2), Px(0xFFFF00));
  (void)front;
  // Adding the two boxes may leave areas pending; they must be painted first or they would widen
  // the rectangle measured next.
  Paint();
  half->Invalidate();
  TRect r;
  ASSERT_TRUE(Pending(&r));
  EXPECT_EQ(r, Bounds(4, 0, 2, 2));
}

TEST_F(QuickTest, TransparentControlsHideNothingBehindThem) {
  auto* back = new TBox(FRoot, Bounds(1, 1, 4, 4), Px(0xFF0000));
  // Lies in front of the whole scene. Without the transparent setting it would cover the red box
  // completely, and invalidating that box would leave nothing pending, as in the test before.
  auto* glass = new TBox(FRoot, Bounds(0, 0, 12, 6), Px(0x00FF00));
  glass->SetTransparent(true);
  Paint();
  back->Paints = 0;
  back->Invalidate();
  TRect r;
  ASSERT_TRUE(Pending(&r));
  EXPECT_EQ(r, Bounds(1, 1, 4, 4));
  Paint();
  EXPECT_EQ(back->Paints, 1);
}

TEST_F(QuickTest, CompositedChildWindowsArePaintedByTheRoot) {
  auto* kid = new TPanel(Px(0x00FF00));
  kid->SetBounds(2, 1, 4, 3);
  kid->SetParent(FRoot);
  // Placed relative to the child window at (2, 1), so it lands at (3, 2) in the root: columns 3
  // and 4 of row 2.
  auto* inner = new TBox(kid, Bounds(1, 1, 2, 1), Px(0xFF0000));
  (void)inner;
  Paint();
  std::vector<std::pair<uint32_t, char>> legend{{Px(0x000080), '.'}, {Px(0x00FF00), 'G'}, {Px(0xFF0000), 'R'}};
  EXPECT_EQ(Row(1, legend), "..GGGG......");
  EXPECT_EQ(Row(2, legend), "..GRRG......");
  EXPECT_EQ(Row(3, legend), "..GGGG......");
  // The child's own window only validates when the system asks it to paint.
  kid->Paints = 0;
  win::InvalidateRect(kid->Handle(), nullptr, false);
  Paint();
  EXPECT_EQ(kid->Paints, 0);
  TRect u;
  EXPECT_FALSE(win::GetUpdateRect(kid->Handle(), &u, false));
}

// What the root shows after a change must be what a fresh paint of the same scene shows.
TEST_F(QuickTest, AfterAMoveOrAScrollTheRootShowsWhatAFreshPaintShows) {
  auto* kid = new TPanel(Px(0x00FF00));
  kid->SetBounds(1, 1, 4, 3);
  kid->SetParent(FRoot);
  new TBox(kid, Bounds(1, 1, 2, 1), Px(0xFF0000));
  new TBox(FRoot, Bounds(8, 0, 2, 2), Px(0x0000FF));
  // Copies the pixels out, since later painting changes the image the pointer refers to.
  auto picture = [&] {
    win::BackingImage img;
    win::GetBackingImage(FHost, img);
    return std::vector<uint32_t>(img.Bits, img.Bits + img.Width * img.Height);
  };
  // Invalidates the root with all its child windows and paints, which gives the reference picture
  // for the current layout.
  auto fresh = [&] {
    win::RedrawWindow(FRoot->Handle(), nullptr, nullptr, win::RDW_INVALIDATE | win::RDW_ALLCHILDREN);
    Paint();
    return picture();
  };
  Paint();
  // The steps build on each other. The panel jumps from (1, 1) to (6, 2), then grows one column to
  // the left while its right edge stays at 10, then everything scrolls two columns left.
  for (auto step : std::vector<std::function<void()>>{
           [&] { kid->SetBounds(6, 2, 4, 3); },
           [&] { kid->SetBounds(5, 2, 5, 3); },
           [&] {
             // The scroll shifts the pixels already shown and ScrollChildren then shifts the
             // controls by the same amount. Both are needed for picture and layout to agree.
             ScrollControlArea(FRoot, Bounds(0, 0, 12, 6), -2, 0, scUsePending);
             ScrollChildren(FRoot, -2, 0);
           },
       }) {
    step();
    Paint();
    // Taken before fresh() runs, because that repaints the same image and would wipe out any
    // difference.
    std::vector<uint32_t> shown = picture();
    EXPECT_EQ(shown, fresh());
  }
}

// A panel whose window keeps a one-pixel frame on its left and top.
class TFramedPanel : public TPanel {
 public:
  using TPanel::TPanel;

 protected:
  void WndProc(TMessage& Message) override {
    // Only when WParam is set does LParam point to NCCALCSIZE_PARAMS; otherwise it points to a
    // plain rectangle, and the message goes on to the base class.
    if (Message.Msg == win::WM_NCCALCSIZE && Message.WParam) {
      auto* p = reinterpret_cast<win::NCCALCSIZE_PARAMS*>(Message.LParam);
      // On entry the first rectangle is the proposed window rectangle, and on return it is the
      // client area. Moving left and top in by one leaves a frame of one pixel on those sides.
      p->rgrc[0].Left += 1;
      p->rgrc[0].Top += 1;
      Message.Result = 0;
      return;
    }
    TPanel::WndProc(Message);
  }
};

// The window starts at (2, 1) and its client area at (3, 2). A box at the client's (0, 0) must
// therefore paint and invalidate at (3, 2) in the root, one pixel further in each way than without
// the frame.
TEST_F(QuickTest, ACompositedChildWindowPlacesItsChildrenInsideItsFrame) {
  auto* kid = new TFramedPanel(Px(0x00FF00));
  kid->SetBounds(2, 1, 5, 4);
  kid->SetParent(FRoot);
  auto* inner = new TBox(kid, Bounds(0, 0, 2, 1), Px(0xFF0000));
  Paint();
  std::vector<std::pair<uint32_t, char>> legend{{Px(0x000080), '.'}, {Px(0x00FF00), 'G'}, {Px(0xFF0000), 'R'}};
  EXPECT_EQ(Row(1, legend), "..GGGGG.....");
  EXPECT_EQ(Row(2, legend), "..GRRGG.....");
  EXPECT_EQ(Row(3, legend), "..GGGGG.....");
  inner->Invalidate();
  TRect r;
  ASSERT_TRUE(Pending(&r));
  EXPECT_EQ(r, Bounds(3, 2, 2, 1));
}

TEST_F(QuickTest, ATranslucentChildWindowDoesNotHideItsSiblings) {
  // Exactly as large as the panel in front of it, so any of it that gets invalidated is due to the
  // panel's opacity of 128.
  auto* back = new TBox(FRoot, Bounds(0, 0, 6, 6), Px(0xFF0000));
  auto* kid = new TPanel(Px(0x00FF00));
  kid->SetBounds(0, 0, 6, 6);
  kid->SetParent(FRoot);
  kid->SetPaintAlpha(128);
  Paint();
  EXPECT_EQ(At(1, 1), 0xFF7F7F00u);
  Paint();
  back->Invalidate();
  TRect r;
  ASSERT_TRUE(Pending(&r));
  EXPECT_EQ(r, Bounds(0, 0, 6, 6));
}

TEST_F(QuickTest, RebuildingAHiddenControlLeavesItsChildListsEmptyAndValid) {
  auto* mid = new TPanel(Px(0x00FF00));
  mid->SetBounds(0, 0, 6, 6);
  mid->SetParent(FRoot);
  auto* kid = new TPanel(Px(0xFF0000));
  kid->SetBounds(1, 1, 2, 2);
  kid->SetParent(mid);
  // Paints once while the middle panel still shows, so the check below follows a change from shown
  // to hidden.
  Paint();
  mid->SetVisible(false);
  RebuildPaintList(FRoot);
  // The inner panel is itself still set visible; only its parent is hidden. The rebuild starts at
  // the root and must reach this list too.
  TQuickPaintList* l = kid->Canvas()->PaintList();
  EXPECT_EQ(l->Count(), 0);
  EXPECT_EQ(l->State, 1);
}

TEST_F(QuickTest, RightClickOwnershipDecidesWhoseMenuShows) {
  auto* a = new TBox(FRoot, Bounds(0, 0, 4, 4), Px(0xFF0000));
  auto* b = new TBox(FRoot, Bounds(6, 0, 4, 4), Px(0x00FF00));
  std::vector<std::string> popups;
  // Sets the handled flag as well as noting the name, so a request answered here counts as dealt
  // with.
  a->OnContextPopup = [&](TObject*, TPoint, bool& h) { popups.push_back("a"), h = true; };
  b->OnContextPopup = [&](TObject*, TPoint, bool& h) { popups.push_back("b"), h = true; };
  Paint();
  win::InjectClick(win::MouseButton::Right, TPoint{1, 1});
  Paint();
  EXPECT_EQ(popups, (std::vector<std::string>{"a"}));
  EXPECT_EQ(RightClickOwner(), a);
  // A menu request for b without a right press on b shows nothing but counts as handled.
  TPoint s = b->ClientToScreen(TPoint{1, 1});
  // WM_CONTEXTMENU carries screen coordinates, hence the conversion. The result 1 reports it as
  // handled although b's handler is not run, and the list below still holds only the entry from a.
  EXPECT_EQ(b->Perform(win::WM_CONTEXTMENU, 0, win::MakeLParam(s.X, s.Y)), 1);
  EXPECT_EQ(popups.size(), 1u);
}

TEST_F(QuickTest, ControlsThatAreNotSolidLetTheMouseThrough) {
  auto* a = new TBox(FRoot, Bounds(0, 0, 4, 4), Px(0xFF0000));
  int downs = 0;
  a->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
  a->SetSolid(false);
  EXPECT_EQ(a->Perform(CM_HITTEST, 0, 0), win::HTNOWHERE);
  win::InjectClick(win::MouseButton::Left, TPoint{1, 1});
  Paint();
  EXPECT_EQ(downs, 0);
  FRoot->SetSolid(false);
  // HTTRANSPARENT tells the system to go on looking beneath this window, which is why the lookup
  // at the same point finds the host.
  EXPECT_EQ(win::SendMessage(FRoot->Handle(), win::WM_NCHITTEST, 0, win::MakeLParam(1, 1)), win::HTTRANSPARENT);
  EXPECT_EQ(win::WindowFromPoint(TPoint{1, 1}), FHost);
}

TEST_F(QuickTest, LosingTheCaptureReleasesTheLeftButtonUnlessTaken) {
  std::vector<TPoint> ups;
  FRoot->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) { ups.push_back({x, y}); };
  win::SetCapture(FRoot->Handle());
  // Giving the capture to another window takes it from the root, which must then report one button
  // release at (-1, -1), a point outside its client area.
  win::SetCapture(FHost);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0], (TPoint{-1, -1}));
  // With the capture claimed through CaptureMouse, losing it to the host brings no further
  // release: the count stays at 1.
  CaptureMouse(FRoot);
  EXPECT_EQ(CaptureOwner(), FRoot);
  win::SetCapture(FHost);
  EXPECT_EQ(ups.size(), 1u);
  ReleaseMouse(FRoot);
  EXPECT_EQ(CaptureOwner(), nullptr);
}

TEST_F(QuickTest, HotMarginsWidenTheClientRectangle) {
  auto* a = new TBox(FRoot, Bounds(4, 2, 4, 2), Px(0xFF0000));
  EXPECT_EQ(a->ClientRect(), Bounds(0, 0, 4, 2));
  a->Margins() = TMargins{1, 2, 3, 4};
  a->SetHotMargins(true);
  // The margins push each edge outwards: left 0 - 1, top 0 - 2, right 4 + 3 and bottom 2 + 4.
  EXPECT_EQ(a->ClientRect(), (TRect{-1, -2, 7, 6}));
  a->ScaleBy(2, 0);  // no divisor: nothing scales, nothing divides by zero
  EXPECT_EQ(a->ClientRect(), (TRect{-1, -2, 7, 6}));
}

TEST_F(QuickTest, SameBoundsCauseNoInvalidationAndNoResize) {
  auto* a = new TBox(FRoot, Bounds(4, 2, 4, 2), Px(0xFF0000));
  int resizes = 0;
  a->OnResize = [&](TObject*) { ++resizes; };
  Paint();
  a->SetBounds(4, 2, 4, 2);
  EXPECT_FALSE(Pending());
  EXPECT_EQ(resizes, 0);
  a->SetBounds(5, 2, 4, 2);
  TRect r;
  ASSERT_TRUE(Pending(&r));
  // Old columns 4 to 7 and new columns 5 to 8 together make one rectangle five wide.
  EXPECT_EQ(r, Bounds(4, 2, 5, 2));
  // The size is still 4 by 2, so OnResize answers a plain move as well.
  EXPECT_EQ(resizes, 1);
}

TEST_F(QuickTest, FadeOfADisabledControlOffScreenIsImmediate) {
  // Without a parent there is nowhere to show the box, so both fades reach their end values with
  // no clock step. It also has no parent to free it, hence the delete at the end.
  auto* a = new TBox(nullptr, Bounds(0, 0, 2, 2), Px(0xFF0000));
  a->StartFade(true);
  EXPECT_EQ(a->FadeLevel(), 1.0f);
  EXPECT_EQ(a->PaintAlpha(), 100);
  a->StartFade(false);
  EXPECT_EQ(a->FadeLevel(), 0.0f);
  EXPECT_EQ(a->PaintAlpha(), 256);
  delete a;
}

TEST_F(QuickTest, ScalingClampsTheQuickFontHeight) {
  auto* a = new TBox(FRoot, Bounds(0, 0, 4, 4), Px(0xFF0000));
  a->SetParentFont(false);
  // Each row is height, multiplier, divisor and expected height. The first two scale by 1 and show
  // the limits 1 and 1000; 9 * 2 / 1 gives 18; -8 * 1 / 2 gives -4, which comes out as 4 without
  // its sign.
  for (auto [height, m, d, want] : std::vector<std::tuple<float, int, int, float>>{
           {0.5f, 1, 1, 1.0f}, {5000.0f, 1, 1, 1000.0f}, {9.0f, 2, 1, 18.0f}, {-8.0f, 1, 2, 4.0f}}) {
    a->QuickFont()->SetHeight(height);
    a->SetParentFont(false);
    a->ChangeScale(m, d);
    EXPECT_EQ(a->QuickFont()->Height(), want) << height << " " << m << "/" << d;
  }
}

TEST_F(QuickTest, TheShowDisabledFadeStopsExactlyAtItsEnds) {
  TAnimationClock* clock = AnimationClock();
  if (!clock) GTEST_SKIP() << "no helper module";
  // A fixed 16 ms per step makes the fade independent of how fast the test runs.
  clock->SetFixedInterval(16);
  auto* a = new TBox(FRoot, Bounds(0, 0, 4, 4), Px(0xFF0000));
  a->StartFade(true);
  // No step has been made yet, so a level above 0 means StartFade already takes the first one.
  EXPECT_GT(a->FadeLevel(), 0.0f);
  EXPECT_LT(a->FadeLevel(), 1.0f);
  // Shared by both loops as a cap, so a fade that never reaches its end fails the test instead of
  // hanging it.
  int frames = 0;
  while (a->FadeLevel() < 1.0f && frames < 1000) clock->Step(), ++frames;
  EXPECT_EQ(a->FadeLevel(), 1.0f);
  EXPECT_EQ(a->PaintAlpha(), 100);
  a->StartFade(false);
  while (a->FadeLevel() != 0.0f && frames < 2000) clock->Step(), ++frames;
  EXPECT_EQ(a->PaintAlpha(), 256);
  // Once the fade is over, a further step must leave the clock's callback count as it was.
  int before = clock->CallbackCount();
  clock->Step();
  EXPECT_EQ(clock->CallbackCount(), before);
}

TEST_F(QuickTest, SurfaceOnlyControlsPaintTheRectanglesOfTheirVisiblePart) {
  auto* back = new TBox(FRoot, Bounds(0, 0, 6, 4), Px(0xFF0000));
  back->SetQuickFlags(back->QuickFlags() | qfDIBOnly | qfRegionRects);
  auto* front = new TBox(FRoot, Bounds(2, 1, 2, 2), Px(0x00FF00));
  (void)front;
  Paint();
  // The front box cuts a hole into the back box's visible part: four rectangles around it.
  EXPECT_EQ(back->Paints, 4);
  std::vector<std::pair<uint32_t, char>> legend{{Px(0x000080), '.'}, {Px(0xFF0000), 'R'}, {Px(0x00FF00), 'G'}};
  EXPECT_EQ(Row(0, legend), "RRRRRR......");
  EXPECT_EQ(Row(1, legend), "RRGGRR......");
  EXPECT_EQ(Row(3, legend), "RRRRRR......");
}

// Fills a pixel more than its bounds all round through the raw context its canvas hands out,
// as controls that draw with the platform's calls do: the context must come clipped to the
// visible part and moved to the control's corner. The opaque fill, as the system's fill leaves
// the fourth byte 0 and the surface is blended afterwards.
class TContextBox : public TQuickGraphicControl {
 public:
  TContextBox(TWinControl* AParent, TRect R, TColor Color) : TQuickGraphicControl(nullptr), Color(Color) {
    SetBoundsRect(R);
    SetParent(AParent);
  }
  TColor Color;

 protected:
  void Paint() override {
    // For the 7 by 4 box used below this fills 9 by 6 from (-1, -1). If the context were not
    // clipped, the extra pixel would spill onto the root and the front box, and the comparison
    // would fail.
    if (win::HDC dc = QuickCanvas()->Handle()) FillOpaque(dc, Bounds(-1, -1, Width() + 2, Height() + 2), Color);
  }
};

// The same scene with the middle control drawing through the context or into the surface
// gives the same picture: in full, after invalidating parts of it, and painted into a surface.
TEST_F(QuickTest, ControlsDrawingThroughTheContextGetItClippedAndMoved) {
  struct TCase {
    const char* Name;
    int Alpha;
    std::vector<TRect> Invalid;  // empty: the whole root
    bool IntoSurface;
    TRect Front = Bounds(3, 2, 2, 4);  // cuts a notch: the visible part is not one rectangle
  };
  // The middle box spans columns 1 to 7 and rows 1 to 4. The default front box cuts into it at
  // columns 3 and 4 from row 2 down; the one at column 9 misses it. The two invalid parts leave
  // those same columns 3 and 4 out.
  const TCase cases[] = {
      {"full", 256, {}, false},
      {"one rectangle visible", 256, {}, false, Bounds(9, 0, 2, 2)},
      {"translucent", 128, {}, false},
      {"two parts invalid", 256, {Bounds(0, 0, 3, 6), Bounds(5, 0, 3, 6)}, false},
      {"translucent, two parts invalid", 128, {Bounds(0, 0, 3, 6), Bounds(5, 0, 3, 6)}, false},
      {"into a surface", 256, {}, true},
  };
  // Builds the scene, paints it, repaints the chosen parts and reads the result. Both boxes are
  // deleted at the end so that the next call starts from the bare root.
  auto picture = [&](const TCase& c, bool ThroughContext) {
    // Both variants are red: a TColor keeps red in its lowest byte, while the pixel value has it
    // in the third.
    TControl* middle = ThroughContext ? static_cast<TControl*>(new TContextBox(FRoot, Bounds(1, 1, 7, 4), 0x0000FF))
                                      : new TBox(FRoot, Bounds(1, 1, 7, 4), Px(0xFF0000));
    middle->SetPaintAlpha(c.Alpha);
    auto* front = new TBox(FRoot, c.Front, Px(0x00FF00));
    Paint();
    for (TRect r : c.Invalid) win::InvalidateRect(FRoot->Handle(), &r, false);
    if (c.Invalid.empty()) win::InvalidateRect(FRoot->Handle(), nullptr, false);
    Paint();
    std::vector<uint32_t> out;
    if (c.IntoSurface) {
      TDIB surface(12, 6, 32, true);
      PaintRootInto(FRoot, &surface, 0, 0);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) out.push_back(*surface.Pixel32(x, y));
    } else {
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) out.push_back(At(x, y));
    }
    delete front;
    delete middle;
    return out;
  };
  for (const TCase& c : cases) EXPECT_EQ(picture(c, true), picture(c, false)) << c.Name;
}

TEST_F(QuickTest, PaintRootIntoCapturesWhatTheRootShowsUnderAControl) {
  auto* kid = new TPanel(Px(0x00FF00));
  kid->SetBounds(2, 1, 4, 3);
  kid->SetParent(FRoot);
  new TBox(kid, Bounds(1, 1, 2, 1), Px(0xFF0000));
  TDIB surface(4, 3, 32, true);
  // The panel's own corner lands at the surface's (0, 0), not its place in the root, so its inner
  // box appears at (1, 1).
  PaintRootInto(kid, &surface, 0, 0);
  EXPECT_EQ(*surface.Pixel32(0, 0), Px(0x00FF00));
  EXPECT_EQ(*surface.Pixel32(1, 1), Px(0xFF0000));
  EXPECT_EQ(*surface.Pixel32(3, 2), Px(0x00FF00));
  // The origin must read 0 after the call, or the caller's later drawing would be shifted.
  EXPECT_EQ(surface.OriginX(), 0);
}

TEST_F(QuickTest, ScrollingChildrenMovesThoseThatScroll) {
  auto* a = new TBox(FRoot, Bounds(1, 1, 2, 2), Px(0xFF0000));
  auto* pinned = new TBox(FRoot, Bounds(5, 1, 2, 2), Px(0x00FF00));
  pinned->SetNoScroll(true);
  auto* aligned = new TBox(FRoot, Bounds(0, 0, 12, 1), Px(0x0000FF));
  aligned->SetAlign(TAlign::alBottom);
  ScrollChildren(FRoot, 3, 1);
  EXPECT_EQ(a->BoundsRect(), Bounds(4, 2, 2, 2));
  EXPECT_EQ(pinned->BoundsRect(), Bounds(5, 1, 2, 2));
  EXPECT_EQ(aligned->BoundsRect(), Bounds(0, 5, 12, 1));
  // Joins the scrolled box, (4, 2) to (6, 4), with the bottom strip, (0, 5) to (12, 6). The pinned
  // box is left out: its top of 1 would otherwise show in the result.
  EXPECT_EQ(FRoot->ContentExtent(), (TRect{0, 2, 12, 6}));
}

TEST_F(QuickTest, ScrollingAnAreaMovesItsPixelsAndInvalidatesTheRest) {
  new TBox(FRoot, Bounds(0, 0, 2, 6), Px(0xFF0000));
  Paint();
  // Moves only the pixels, and at once, without a paint. The red stripe goes from columns 0 and 1
  // to 3 and 4, and the uncovered columns 0 to 2 become pending. The box itself keeps its bounds.
  ScrollControlArea(FRoot, Bounds(0, 0, 12, 6), 3, 0, 0);
  EXPECT_EQ(At(3, 0), Px(0xFF0000));
  EXPECT_EQ(At(4, 5), Px(0xFF0000));
  EXPECT_EQ(At(5, 0), Px(0x000080));
  TRect r;
  ASSERT_TRUE(Pending(&r));
  EXPECT_EQ(r, Bounds(0, 0, 3, 6));
  Paint();
  // With the pending region honoured, a rectangle that is all pending scrolls nothing.
  FRoot->Invalidate();
  ScrollControlArea(FRoot, Bounds(0, 0, 12, 6), 3, 0, scUsePending);
  // This red is still the stripe the first scroll put here, since the paint after it covered only
  // columns 0 to 2.
  EXPECT_EQ(At(3, 0), Px(0xFF0000));
  ASSERT_TRUE(Pending(&r));
  EXPECT_EQ(r, Bounds(0, 0, 12, 6));
  // Invalidate-only mode leaves the pixels where they are.
  Paint();
  ScrollControlArea(FRoot, Bounds(0, 0, 12, 6), 3, 0, scInvalidateOnly);
  // The full paint just before returned the red to columns 0 and 1, so navy here shows that no
  // pixels moved.
  EXPECT_EQ(At(3, 0), Px(0x000080));
  EXPECT_TRUE(Pending());
}

// Fresh controls are laid out at 96 pixels per inch: adopting the current metrics scales them.
TEST_F(QuickTest, AdoptingOtherDisplayMetricsScalesTheControlOnce) {
  auto* kid = new TPanel(Px(0x00FF00));
  kid->SetBounds(2, 2, 4, 2);
  kid->SetParent(FRoot);
  auto* box = new TBox(kid, Bounds(2, 0, 2, 2), Px(0xFF0000));
  // 144 against 96 is a factor of 1.5: the panel's (2, 2, 4, 2) becomes (3, 3, 6, 3), and the
  // box's (2, 0, 2, 2) becomes (3, 0, 3, 3) within it.
  ConfigureDisplayMetrics(144, 144, 144, 144, 144);
  ApplyDisplayMetrics(kid);
  EXPECT_EQ(kid->BoundsRect(), Bounds(3, 3, 6, 3));
  EXPECT_EQ(box->BoundsRect(), Bounds(3, 0, 3, 3));
  EXPECT_EQ(box->QuickCanvas()->DisplayMetrics, &MainDispMetrics());
  ApplyDisplayMetrics(kid);  // already adopted: nothing changes
  EXPECT_EQ(kid->BoundsRect(), Bounds(3, 3, 6, 3));
  // The metrics are shared by the whole process, so they go back to 96 for the tests that follow.
  ConfigureDisplayMetrics(96, 96, 96, 96, 96);
}

}  // namespace
