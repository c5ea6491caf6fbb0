// The panel embedded in a host window (tiling, frame, key and wheel routing), the form
// bases (hit test, size grid, snapping, focus of an embedded editor form) and a picture of
// a composited root with every kind of child.
#include <gtest/gtest.h>

#include <vector>

#include "controls/WPControl.h"
#include "graphics/DIBPrimitives.h"
#include "platform/win/ScreenMetrics.h"
#include "tests/support/PaintedBox.h"
#include "tests/support/GoldenImage.h"

namespace {

// The address serves as the module handle of the host window, in registration as in creation; the
// value itself is not used.
const int kHostModule = 0;
// A window procedure is a plain function without access to the fixture, so the keys it sees are
// collected here. SetUp empties the list.
std::vector<win::MSG> gHostMessages;

// Records key messages alone, then passes everything on to the default handling, so the host
// behaves like an ordinary window.
win::LRESULT HostProc(win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) {
  if (m == win::WM_KEYDOWN || m == win::WM_KEYUP) gHostMessages.push_back(win::MSG{w, m, wp, lp, 0, {}});
  return win::DefWindowProc(w, m, wp, lp);
}

// Plays the part of a foreign program that embeds a panel: FHost is a bare 24 x 12 window and
// FPanel a control parented into it. The panel paints into the host's image, which At and Picture
// read. With both at the screen's origin, screen, host and panel coordinates coincide, apart from
// a window border.
class WPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetInputState();
    gHostMessages.clear();
    // A window class lasts as long as the process, and registering the same name twice fails, so
    // this happens once for all the tests of the fixture.
    static bool registered = false;
    if (!registered) {
      win::WNDCLASS c;
      c.lpszClassName = "WPHost";
      c.lpfnWndProc = HostProc;
      c.hInstance = &kHostModule;
      win::RegisterClass(c);
      registered = true;
    }
    FHost = win::CreateWindowEx(0, "WPHost", "", win::WS_VISIBLE, 0, 0, 24, 12, nullptr, &kHostModule);
    win::SetActiveWindow(FHost);
  }
  // The panel goes first, because destroying the host would take the panel's window with it while
  // the control still existed. Tests that never made a panel delete a null pointer, which does
  // nothing.
  void TearDown() override {
    delete FPanel;
    win::DestroyWindow(FHost);
    Application()->ProcessMessages();
  }
  // Call it once per test: FPanel remembers a single panel, and TearDown deletes that one. Size
  // and colour are set before parenting, so the window is created with them.
  TWPControlForm* MakePanel(int W, int H, TColor Color) {
    FPanel = new TWPControlForm(nullptr);
    FPanel->SetBounds(0, 0, W, H);
    FPanel->SetColor(Color);
    ParentToWindow(FPanel, FHost);
    return FPanel;
  }
  // Returns all 32 bits, unlike a plain colour, so a pixel that nobody has painted reads as 0 and
  // differs from opaque black.
  uint32_t At(int x, int y) {
    win::BackingImage img;
    win::GetBackingImage(FHost, img);
    return img.Bits[y * img.Width + x];
  }
  golden::TPicture Picture() {
    win::BackingImage img;
    win::GetBackingImage(FHost, img);
    golden::TPicture p;
    p.Width = img.Width;
    p.Height = img.Height;
    p.Pixels.assign(img.Bits, img.Bits + img.Width * img.Height);
    return p;
  }

  win::HWND FHost = nullptr;
  TWPControlForm* FPanel = nullptr;
};

// TColor stores blue in the high byte and Px takes red there, so 0x3B3731 shows up as 0x31373B.
// The panel covers x from 0 to 9, which leaves pixel 10 to the untouched host.
TEST_F(WPTest, APanelParentedIntoAHostWindowPaintsThere) {
  MakePanel(10, 6, 0x3B3731);
  ASSERT_TRUE(FPanel->HandleAllocated());
  EXPECT_EQ(win::GetParent(FPanel->Handle()), FHost);
  Application()->ProcessMessages();
  EXPECT_EQ(At(0, 0), Px(0x31373B));
  EXPECT_EQ(At(9, 5), Px(0x31373B));
  EXPECT_EQ(At(10, 5), 0u);
  // Parenting to no window is the way out of a host: it hides the panel and gives up its window
  // handle.
  ParentToWindow(FPanel, nullptr);
  EXPECT_FALSE(FPanel->Visible());
  EXPECT_FALSE(FPanel->HandleAllocated());
}

TEST_F(WPTest, TheWallpaperMiddleBandRepeatsAndTheFarBandsAreDrawnOnce) {
  MakePanel(9, 1, clBlack);
  // A 4 x 1 wallpaper: fixed left column A, repeating B C, fixed right column D.
  TDIBmp wp(4, 1, 32);
  const uint32_t a = Px(0xAA0000), b = Px(0x00BB00), c = Px(0x0000CC), d = Px(0xDDDDDD);
  *wp.Pixel32(0, 0) = a, *wp.Pixel32(1, 0) = b, *wp.Pixel32(2, 0) = c, *wp.Pixel32(3, 0) = d;
  FPanel->SetWallPaper(&wp);
  // Left and Right of the border are the widths of the fixed columns, which leaves two of the four
  // columns to repeat. The nine pixels are one of A, seven for the middle and one of D; seven is
  // odd, so the last repeat is cut after B.
  FPanel->SetBorder(TRect{1, 0, 1, 0});
  Application()->ProcessMessages();
  std::vector<uint32_t> row;
  for (int x = 0; x < 9; ++x) row.push_back(At(x, 0));
  EXPECT_EQ(row, (std::vector<uint32_t>{a, b, c, b, c, b, c, b, d}));
}

TEST_F(WPTest, ScalingTheWallpaperBandsByAZeroDivisorKeepsThem) {
  MakePanel(9, 1, clBlack);
  TDIBmp wp(4, 1, 32);
  FPanel->SetWallPaper(&wp);
  FPanel->SetBorder(TRect{1, 0, 1, 0});
  FPanel->ScaleBy(2, 0);  // no division by zero: a scale with no divisor changes nothing
  EXPECT_EQ(FPanel->Border(), (TRect{1, 0, 1, 0}));
  // With a real divisor the bands scale as usual: 1 * 2 / 1 = 2, and a band of 0 stays 0.
  FPanel->ScaleBy(2, 1);
  EXPECT_EQ(FPanel->Border(), (TRect{2, 0, 2, 0}));
}

// An empty wallpaper leaves the plain colour as the sole thing to draw, weighted by FillAlpha from
// 0 to 256. At 0 the earlier content must survive; at 256 the colour replaces it.
TEST_F(WPTest, AnEmptyWallpaperWithFillAlphaZeroDrawsNothingOnASurface) {
  TWallpaperTiling t;
  TDIBmp wp;
  t.WallPaper = &wp;
  t.Color = clRed;
  t.FillAlpha = 0;
  TDIB s(3, 2, 32, true);
  FillRectAlpha(s, s.BoundsRect(), Px(0x123456), 256);
  t.TileOnto(s, 3, 2);
  EXPECT_EQ(*s.Pixel32(1, 1), Px(0x123456));
  t.FillAlpha = 256;
  t.TileOnto(s, 3, 2);
  EXPECT_EQ(*s.Pixel32(1, 1), Px(0xFF0000));
}

TEST_F(WPTest, AWindowBorderMakesAFrameAroundTheClientArea) {
  MakePanel(8, 6, clLime);
  TRect c;
  win::GetClientRect(FPanel->Handle(), c);
  EXPECT_EQ(c, Bounds(0, 0, 8, 6));
  // The border takes 1 + 1 from the width and 2 + 1 from the height, so 8 x 6 leaves 6 x 3. The
  // client rectangle still starts at (0, 0), since client coordinates count from inside the frame.
  FPanel->SetWindowBorder(TRect{1, 2, 1, 1});
  win::GetClientRect(FPanel->Handle(), c);
  EXPECT_EQ(c, Bounds(0, 0, 6, 3));
  auto* inner = new TBox(FPanel, Bounds(0, 0, 6, 3), Px(0x0000FF));
  (void)inner;
  Application()->ProcessMessages();
  EXPECT_EQ(At(0, 0), Px(0x00FF00));  // the frame in the panel's colour
  EXPECT_EQ(At(7, 5), Px(0x00FF00));
  EXPECT_EQ(At(1, 2), Px(0x0000FF));  // the client area starts inside the frame
  // Last client pixel: 1 + 6 - 1 = 6 across and 2 + 3 - 1 = 4 down.
  EXPECT_EQ(At(6, 4), Px(0x0000FF));
}

// The panel has the focus, so the system sends the keys to its window; the host sees them because
// the panel passes them on. Both the press and the release must arrive, in that order and with the
// key code unchanged.
TEST_F(WPTest, KeysInTheEmbeddedPanelReachTheHostWindow) {
  MakePanel(8, 6, clLime);
  FPanel->SetFocus();
  win::InjectKey('K', true);
  win::InjectKey('K', false);
  Application()->ProcessMessages();
  ASSERT_EQ(gHostMessages.size(), 2u);
  EXPECT_EQ(gHostMessages[0].message, win::WM_KEYDOWN);
  EXPECT_EQ(gHostMessages[0].wParam, static_cast<win::WPARAM>('K'));
  EXPECT_EQ(gHostMessages[1].message, win::WM_KEYUP);
}

// The system delivers wheel messages to the focused window, wherever the pointer is. The panel has
// to redirect them to the box under the point (15, 5), and the delta must arrive with its sign and
// size intact.
TEST_F(WPTest, TheWheelGoesToTheControlUnderTheMouse) {
  MakePanel(20, 10, clLime);
  auto* under = new TBox(FPanel, Bounds(10, 0, 10, 10), Px(0xFF0000));
  auto* focused = new TWPControl(nullptr);
  focused->SetBounds(0, 0, 5, 5);
  focused->SetParent(FPanel);
  std::vector<TObject*> got;
  under->OnMouseWheel = [&](TObject* s, TShiftState, int d, TPoint, bool& h) {
    got.push_back(s);
    EXPECT_EQ(d, -win::WHEEL_DELTA);
    // Marks the message as handled, so it is not offered further.
    h = true;
  };
  focused->SetFocus();
  // If the focus were elsewhere, the injected wheel would not test the redirection.
  ASSERT_EQ(win::GetFocus(), focused->Handle());
  win::InjectMouseWheel(-win::WHEEL_DELTA, TPoint{15, 5});
  Application()->ProcessMessages();
  EXPECT_EQ(got, (std::vector<TObject*>{under}));
  FPanel->SetFocus();  // the panel itself: its raw wheel handler routes the same way
  win::InjectMouseWheel(-win::WHEEL_DELTA, TPoint{15, 5});
  Application()->ProcessMessages();
  EXPECT_EQ(got, (std::vector<TObject*>{under, under}));
}

// ---- Forms ----

class TTestForm : public TCustomWPForm {
 public:
  using TCustomWPForm::TCustomWPForm;
};

// A corner zone is a third of the side long, but at most 13 pixels. At a height of 100 a third is
// 33, so the limit applies and rows 0 to 12 on the left border are corner; at a height of 30 it is
// 10, so row 9 is corner and row 10 is not.
TEST(WPForm, HitTestZonesFollowTheFrameAndTheFixedSizes) {
  TTestForm f(nullptr);
  f.SetBounds(0, 0, 100, 100);
  f.SetWindowBorder(TRect{4, 4, 4, 4});
  f.SetMinMax(TRect{10, 10, 500, 500});
  EXPECT_EQ(f.HitTest(50, 50), win::HTCLIENT);
  EXPECT_EQ(f.HitTest(1, 50), win::HTLEFT);
  EXPECT_EQ(f.HitTest(1, 12), win::HTTOPLEFT);  // corner zone: at most 13 pixels
  EXPECT_EQ(f.HitTest(1, 13), win::HTLEFT);
  EXPECT_EQ(f.HitTest(98, 99), win::HTBOTTOMRIGHT);
  EXPECT_EQ(f.HitTest(50, 1), win::HTTOP);
  EXPECT_EQ(f.HitTest(12, 1), win::HTTOPLEFT);
  f.SetBounds(0, 0, 100, 30);  // a third of 30: ten-pixel corners
  EXPECT_EQ(f.HitTest(1, 9), win::HTTOPLEFT);
  EXPECT_EQ(f.HitTest(1, 10), win::HTLEFT);
  // An equal minimum and maximum width switches off horizontal sizing. The left border then counts
  // as client, and the top-left corner falls back to the top edge alone.
  f.SetDirectMinMax(TRect{100, 10, 100, 500});  // fixed width: no left or right edges
  EXPECT_EQ(f.HitTest(1, 20), win::HTCLIENT);
  EXPECT_EQ(f.HitTest(1, 1), win::HTTOP);
}

TEST(WPForm, SizingSnapsTheClientHeightToTheGrid) {
  TTestForm f(nullptr);
  f.SetMinMax(TRect{0, 50, 1000, 1000});
  f.SetSizingSnap(TPoint{10, 10});
  // The form has no window border, so its height is its client height. Halves round up: 54 goes to
  // 50 but 55 to 60. The minimum holds as well, so 20 becomes 50.
  for (auto [proposed, want] : std::vector<std::pair<int, int>>{{50, 50}, {54, 50}, {55, 60}, {64, 60}, {66, 70}, {20, 50}}) {
    TRect r = Bounds(0, 0, 100, proposed);
    f.SnapRect(WMSZ_BOTTOM, r);
    EXPECT_EQ(r.Height(), want) << proposed;
    // The bottom edge is the one being dragged, so the correction must not shift the top.
    EXPECT_EQ(r.Top, 0);
  }
  f.SetSizingSnap(TPoint{0, 0});  // a grid below 1 counts as 1
  TRect r = Bounds(0, 0, 100, 77);
  f.SnapRect(WMSZ_BOTTOMRIGHT, r);
  EXPECT_EQ(r, Bounds(0, 0, 100, 77));
}

TEST(WPForm, MovingNearASiblingSnapsOntoItsEdgeUnlessAltIsHeld) {
  win::ResetInputState();
  TTestForm a(nullptr), b(nullptr);
  a.SetScreenSnap(true);
  b.SetScreenSnap(true);
  b.SetBounds(300, 300, 100, 100);
  b.Show();
  TRect r = Bounds(405, 320, 50, 50);  // 5 pixels right of b
  // Mode 0 stands for moving, where the rectangle as a whole shifts. Its left edge is 5 pixels
  // from b's right edge at 400 and snaps; its top is 20 pixels from b's top and stays.
  a.SnapRect(0, r);
  EXPECT_EQ(r.Left, 400);
  EXPECT_EQ(r.Top, 320);
  // SnapRect reads Alt from the key state, so the key is injected rather than passed. It must be
  // released before the last case, which would otherwise pass for the wrong reason.
  win::InjectKey(win::VK_MENU, true);
  r = Bounds(405, 320, 50, 50);
  a.SnapRect(0, r);
  EXPECT_EQ(r.Left, 405);
  win::InjectKey(win::VK_MENU, false);
  r = Bounds(410, 320, 50, 50);  // 10 pixels away: beyond the snap distance
  a.SnapRect(0, r);
  EXPECT_EQ(r.Left, 410);
}

// Sizing next to an edge the form snaps to: only the dragged edges snap, the others stay,
// and the size keeps to the form's limits.
TEST(WPForm, SizingNearAScreenEdgeSnapsOnlyTheDraggedEdges) {
  win::ResetInputState();
  TTestForm f(nullptr);
  f.SetScreenSnap(true);
  f.SetMinMax(TRect{20, 20, 300, 1000});
  // The right edge is taken from the monitor, so the cases do not depend on the resolution. The
  // top and left cases use plain numbers and count on the work area beginning at (0, 0).
  TRect screen = win::GetMonitorInfo(win::MonitorFromRect(Bounds(0, 0, 1, 1))).WorkArea;
  struct Case {
    int Mode;
    TRect Proposed, Want;
  };
  for (const Case& c : std::vector<Case>{
           // The right edge dragged to 5 pixels short of the screen's right: it snaps there.
           {WMSZ_RIGHT, TRect{screen.Right - 205, 100, screen.Right - 5, 200}, TRect{screen.Right - 205, 100, screen.Right, 200}},
           // The bottom edge dragged while the fixed left edge lies 3 pixels off the screen's left.
           {WMSZ_BOTTOM, TRect{3, 100, 203, 250}, TRect{3, 100, 203, 250}},
           // The top edge dragged near the top; the fixed bottom stays.
           {WMSZ_TOP, TRect{50, 4, 250, 300}, TRect{50, 0, 250, 300}},
           // Snapping would make it wider than its maximum of 300: the limit holds.
           {WMSZ_LEFT, TRect{6, 100, screen.Left + 306, 200}, TRect{6, 100, 306, 200}},
       }) {
    // SnapRect corrects the rectangle in place, so it works on a copy and the case keeps the
    // proposal.
    TRect r = c.Proposed;
    f.SnapRect(c.Mode, r);
    EXPECT_EQ(r, c.Want) << c.Mode;
  }
}

// The caption size is never set here; it follows the minimum size of 100 x 50. Scaling by two must
// give 200 x 100: doubling it both directly and through the minimum would give 400 x 200.
TEST(WPForm, ScalingScalesTheCaptionSizeOnce) {
  TTestForm f(nullptr);
  f.SetMinMax(TRect{100, 50, 1000, 1000});
  f.ScaleBy(2, 1);
  EXPECT_EQ(f.CaptionSize(), (TPoint{200, 100}));
  EXPECT_EQ(f.MinMax().Left, 200);
}

TEST_F(WPTest, AnEmbeddedEditorFormPassesFocusToTheHostWindow) {
  TPluginSupportForm form(nullptr);
  EXPECT_EQ(form.BorderStyle(), TFormBorderStyle::bsNone);
  EXPECT_FALSE(form.Scaled());
  form.SetParentWindow(FHost);
  // Takes the focus away first, so the host can only have it through the form's SetFocus.
  win::SetFocus(nullptr);
  form.SetFocus();
  EXPECT_EQ(win::GetFocus(), FHost);
  int left = -5000, top = -5000;
  // An embedded form is placed by its host, so even a position far off the screen comes back
  // unchanged through the two references.
  form.KeepOnScreen(left, top, 170, 55);
  EXPECT_EQ(left, -5000);
  EXPECT_EQ(top, -5000);
}

// Later children lie above earlier ones, so the order of creation is part of the picture. The host
// is exactly as large as the panel, and the image therefore shows the panel and nothing else.
TEST_F(WPTest, ACompositedRootWithEveryKindOfChild) {
  MakePanel(24, 12, 0x402010);
  new TBox(FPanel, Bounds(2, 2, 8, 8), Px(0xC03030));                 // opaque
  auto* half = new TBox(FPanel, Bounds(6, 4, 8, 6), Px(0x30C030));     // translucent
  // Half opacity, since 256 is full: where this box overlaps the red one, the two colours mix.
  half->SetPaintAlpha(128);
  auto* glass = new TBox(FPanel, Bounds(1, 1, 22, 10), Px(0xF0F0F0));  // transparent frame
  glass->SetTransparent(true);
  glass->FrameOnly = true;
  auto* hidden = new TBox(FPanel, Bounds(0, 0, 24, 12), Px(0xFFFF00));
  // It lies on top and covers the whole panel, so if it were drawn by mistake the picture would be
  // yellow throughout.
  hidden->SetVisible(false);
  auto* win = new TWPControl(nullptr);                                   // windowed, composited
  win->SetBounds(15, 3, 6, 6);
  win->SetColor(0xC03030);  // blue (colours are 0x00BBGGRR)
  win->SetParent(FPanel);
  new TBox(win, Bounds(1, 1, 2, 2), Px(0xFFFFFF));
  Application()->ProcessMessages();
  EXPECT_EQ(golden::Compare("controls_composited_root", Picture(), 0), "");
}

// Showing a child form makes it the active control of its parent and the current form; hiding it
// leaves no current form.
TEST(WPForm, AChildFormShownTakesTheFocusAndTheCaptionControlFollowsItsText) {
  win::ResetInputState();
  TForm outer(nullptr);
  outer.SetBounds(0, 0, 200, 100);
  outer.Show();
  auto* child = new TUnpaintedWPForm(&outer);
  child->SetBounds(10, 10, 50, 50);
  child->SetParent(&outer);
  auto* label = new TBox(child, Bounds(0, 0, 10, 10), Px(0));
  child->SetCaptionControl(label);
  child->SetCaption("Mixer");
  // The label was assigned before the caption changed, so the new text must be passed on to it.
  EXPECT_EQ(label->Caption(), "Mixer");
  child->Show();
  EXPECT_EQ(outer.ActiveControl(), child);
  EXPECT_EQ(CurrentWPForm(), child);
  child->Hide();
  EXPECT_EQ(CurrentWPForm(), nullptr);
  // The form holds a pointer to a control it does not own, so it has to notice the deletion and
  // forget it; otherwise the next caption change would write to freed memory.
  delete label;
  EXPECT_EQ(child->CaptionControl(), nullptr);
}

// The three-pixel border is read from the outside in: pixel 0 is the black line, pixel 1 the bevel
// and pixel 2 the fill. The grey has equal channels, so the order of red and blue does not matter
// when comparing.
TEST(WPForm, AFormWithoutBitmapDrawsALineABevelAndItsColourAsFrame) {
  win::ResetInputState();
  TWPForm f(nullptr);
  f.SetBounds(50, 50, 20, 20);
  f.SetColor(0x808080);
  f.SetWindowBorder(TRect{3, 3, 3, 3});
  f.Show();
  Application()->ProcessMessages();
  win::BackingImage img;
  ASSERT_TRUE(win::GetBackingImage(f.Handle(), img));
  auto at = [&](int x, int y) { return img.Bits[y * img.Width + x] & 0xFFFFFF; };
  EXPECT_EQ(at(0, 0), 0u);  // the black line
  EXPECT_GT(at(1, 1), at(2, 2));  // light bevel above the fill
  EXPECT_EQ(at(2, 2), 0x808080u);
  EXPECT_EQ(at(10, 10), 0x808080u);  // the client area in the form's colour
}

TEST(WPForm, DraggingTheFrameSizesOnTheGridAndMovingSnapsToTheScreenEdge) {
  win::ResetInputState();
  TTestForm f(nullptr);
  f.SetBounds(100, 100, 108, 68);
  f.SetWindowBorder(TRect{4, 4, 4, 4});
  f.SetMinMax(TRect{20, 20, 1000, 1000});
  f.SetSizingSnap(TPoint{10, 10});
  f.Show();
  Application()->ProcessMessages();
  // The form spans x from 100 to 208 with a border of 4, so 206 lies in the right border.
  win::InjectMouseMove(TPoint{206, 130});  // the right border
  EXPECT_EQ(win::GetCursor(), win::IDC_SIZEWE);
  win::InjectMouseButton(win::MouseButton::Left, true, TPoint{206, 130});
  Application()->ProcessMessages();
  // The move and the release are queued together and handled in one go, so the size must follow
  // the last position, 37 pixels to the right.
  win::InjectMouseMove(TPoint{243, 130});
  win::InjectMouseButton(win::MouseButton::Left, false, TPoint{243, 130});
  Application()->ProcessMessages();
  // Client width 100 + 37 = 137 beyond the minimum 20 rounds to 140.
  EXPECT_EQ(f.ClientWidth(), 140);
  // Dragging the right border leaves the height alone, even though the grid is set for both
  // directions.
  EXPECT_EQ(f.Height(), 68);
  EXPECT_EQ(win::GetCapture(), nullptr);
  // Moving by the caption: the client is not a caption here, so drag through the message.
  f.SetScreenSnap(true);
  // The button has to be down already when the caption message starts the drag, because a move
  // ends when the button is up.
  win::InjectMouseButton(win::MouseButton::Left, true, TPoint{150, 130});
  win::SendMessage(f.Handle(), win::WM_NCLBUTTONDOWN, win::HTCAPTION, win::MakeLParam(150, 130));
  win::InjectMouseMove(TPoint{150 - 95, 130 - 95});  // left edge to 5: within 8 of the screen's left
  win::InjectMouseButton(win::MouseButton::Left, false, TPoint{55, 35});
  Application()->ProcessMessages();
  // Moving by (-95, -95) would put the form at (5, 5); both edges are close enough to the screen's
  // to snap to 0.
  EXPECT_EQ(f.Left(), 0);
  EXPECT_EQ(f.Top(), 0);
}

TEST(WPForm, ShowingWithoutActivationLeavesTheActiveWindow) {
  win::ResetInputState();
  TTestForm a(nullptr), b(nullptr);
  // Shown in the usual way, a becomes the active window; without that the comparison at the end
  // would prove nothing.
  a.Show();
  ASSERT_EQ(win::GetActiveWindow(), a.Handle());
  b.ShowNoActivate();
  EXPECT_TRUE(win::IsWindowVisible(b.Handle()));
  EXPECT_EQ(win::GetActiveWindow(), a.Handle());
}

// The window accepts files exactly while a handler is assigned: the extended style appears with
// SetOnDropFiles and goes when the handler is set to null.
TEST_F(WPTest, DroppedFilesReachTheEventWhileItIsAssigned) {
  MakePanel(10, 10, clLime);
  EXPECT_FALSE(win::GetWindowLongPtr(FPanel->Handle(), win::GWL_EXSTYLE) & win::WS_EX_ACCEPTFILES);
  std::vector<std::string> got;
  TPoint at;
  FPanel->SetOnDropFiles([&](const std::vector<std::string>& files, TPoint p) { got = files, at = p; });
  EXPECT_TRUE(win::GetWindowLongPtr(FPanel->Handle(), win::GWL_EXSTYLE) & win::WS_EX_ACCEPTFILES);
  TDropFiles drop{{"a.wav", std::string(300, 'x')}, TPoint{3, 4}};
  // The message carries a pointer to the local drop, so it is sent, not posted: SendMessage
  // returns after the handler has run, while the data still exists.
  win::SendMessage(FPanel->Handle(), win::WM_DROPFILES, reinterpret_cast<win::WPARAM>(&drop), 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "a.wav");
  // A name is cut to 260 characters, so the one of 300 arrives shortened rather than being
  // dropped.
  EXPECT_EQ(got[1].size(), 260u);
  EXPECT_EQ(at, (TPoint{3, 4}));
  FPanel->SetOnDropFiles(nullptr);
  EXPECT_FALSE(win::GetWindowLongPtr(FPanel->Handle(), win::GWL_EXSTYLE) & win::WS_EX_ACCEPTFILES);
}

// Replaces MarkActive by a counter, so a test can tell how many times the form was marked.
class TMarkedForm : public TUnpaintedWPForm {
 public:
  using TUnpaintedWPForm::TUnpaintedWPForm;
  void MarkActive() override { ++Marks; }
  int Marks = 0;
};

TEST(WPForm, WhileTheOnlyInstanceIsActiveARightPressOnTheFrameMarksTheForm) {
  win::ResetInputState();
  // A global flag, set before the form is shown and therefore before activation looks at it; the
  // last line of the test puts it back for the tests that follow.
  SingleInstanceActive() = true;
  TMarkedForm f(nullptr);
  f.SetBounds(300, 300, 100, 100);
  f.SetWindowBorder(TRect{4, 4, 4, 4});
  f.Show();
  Application()->ProcessMessages();
  // The form starts at y = 300 with a border of 4, so y = 301 is in the frame, and the press
  // arrives as a non-client message.
  win::InjectClick(win::MouseButton::Right, TPoint{350, 301});  // the top border
  Application()->ProcessMessages();
  EXPECT_EQ(f.Marks, 1);
  win::InjectClick(win::MouseButton::Right, TPoint{350, 350});  // the client area: not marked
  Application()->ProcessMessages();
  EXPECT_EQ(f.Marks, 1);
  win::SetActiveWindow(nullptr);  // deactivated: the hook goes
  // Sends the frame press directly to a form that is no longer active. The count must stay at 1,
  // as the marking ends with the activation.
  win::PostMessage(f.Handle(), win::WM_NCRBUTTONDOWN, win::HTTOP, win::MakeLParam(350, 301));
  Application()->ProcessMessages();
  EXPECT_EQ(f.Marks, 1);
  SingleInstanceActive() = false;
}

// The test drives the loop from inside: OnShow posts the close message, the loop picks it up, and
// OnClose sets the result that ends the loop. Posting matters, because the message must wait until
// the loop is running.
TEST(WPForm, AModalFormRunsUntilItsResultIsSet) {
  win::ResetInputState();
  TUnpaintedWPForm f(nullptr);
  f.SetBounds(10, 10, 50, 50);
  f.SetFormStyle(TFormStyle::fsStayOnTop);
  f.OnShow = [&](TObject*) {
    // A modal form gives up staying on top while it runs, which OnShow can already see.
    EXPECT_EQ(f.FormStyle(), TFormStyle::fsNormal);
    win::PostMessage(f.Handle(), win::WM_CLOSE, 0, 0);
  };
  f.OnClose = [&](TObject*, TCloseAction& a) {
    f.SetModalResult(2);
    // Refuses the close itself, so that the result of 2 is what ends the loop and ShowModal
    // returns it.
    a = TCloseAction::caNone;
  };
  EXPECT_EQ(f.ShowModal(), 2);
  EXPECT_FALSE(f.Visible());
}

TEST(WPForm, ClosingAModalFormEndsItsLoopAsCancelled) {
  win::ResetInputState();
  TUnpaintedWPForm f(nullptr);
  f.SetBounds(10, 10, 50, 50);
  f.OnShow = [&](TObject*) { win::PostMessage(f.Handle(), win::WM_CLOSE, 0, 0); };
  // No handler sets a result here, so closing must supply mrCancel; without a result the loop
  // would never end.
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_FALSE(f.Visible());
  // One that frees itself on closing goes once the loop has ended.
  auto* g = new TUnpaintedWPForm(nullptr);
  g->SetBounds(10, 10, 50, 50);
  bool freed = false;
  g->OnShow = [&](TObject*) { win::PostMessage(g->Handle(), win::WM_CLOSE, 0, 0); };
  g->OnClose = [&](TObject*, TCloseAction& a) { a = TCloseAction::caFree; };
  g->OnDestroy = [&](TObject*) { freed = true; };
  EXPECT_EQ(g->ShowModal(), mrCancel);
  // The flag is a local of the test because g is already gone by now and must not be touched
  // again.
  EXPECT_TRUE(freed);
}

}  // namespace
