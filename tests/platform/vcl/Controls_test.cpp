// Controls: windows made for windowed controls, mouse routing to windowless children with
// capture, context menus, painting of windowless children, inheritance, forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win/PlatformError.h"

namespace {

// Drives controls with window messages: a test injects mouse or key input, ProcessMessages or a
// local pump delivers it, and the probes' handlers append text to the shared gEvents, which the
// test then compares. The fixture puts one panel into a bare host window at fixed places, so that
// screen coordinates can be worked out by hand. Placing a probe can log a resize, so a test that
// compares the whole log clears it after its own set-up. The menu test at the end needs no window
// and stands outside the fixture.
std::vector<std::string> gEvents;

// A windowless control that logs its events under its Id, with the mouse position in its own
// coordinates. The handlers are public fields, so a test can replace one and keep the others
// logging.
class TProbe : public TGraphicControl {
 public:
  explicit TProbe(TComponent* AOwner, const std::string& Id) : TGraphicControl(AOwner), FId(Id) {
    OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
      gEvents.push_back(FId + ".down" + std::to_string(static_cast<int>(b)) + "@" + std::to_string(x) + "," +
                        std::to_string(y));
    };
    OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
      gEvents.push_back(FId + ".up@" + std::to_string(x) + "," + std::to_string(y));
    };
    OnClick = [this](TObject*) { gEvents.push_back(FId + ".click"); };
    OnResize = [this](TObject*) { gEvents.push_back(FId + ".resize"); };
  }
  TColor Fill = clRed;

 protected:
  // Fills in local coordinates from (0, 0), so the result lands in the right place only if the
  // parent has moved the origin and clip to this child.
  void Paint() override { Canvas()->Brush()->SetColor(Fill), Canvas()->FillRect(Bounds(0, 0, Width(), Height())); }

 private:
  std::string FId;
};

class TMenuProbe : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  // Logs before calling the base, so the entry is there whatever the base does with the menu.
  void Popup(int X, int Y) override {
    gEvents.push_back("popup@" + std::to_string(X) + "," + std::to_string(Y));
    TPopupMenu::Popup(X, Y);
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Input state outlives a single test, so buttons, keys or capture left by an earlier one are
    // dropped first.
    win::ResetInputState();
    gEvents.clear();
    // The host's client area starts at screen (100, 100), and the panel at (10, 10) in it, so
    // panel point (x, y) is screen (110 + x, 110 + y).
    FHost = win::CreateWindowEx(0, HostClass(), "", win::WS_VISIBLE | win::WS_CLIPCHILDREN, 100, 100, 200, 100,
                                nullptr, &kHostModule);
    win::SetActiveWindow(FHost);
    FPanel = new TCustomControl(nullptr);
    FPanel->SetControlStyle(FPanel->ControlStyle() | csAcceptsControls);
    FPanel->SetBounds(10, 10, 100, 50);
    FPanel->SetParentWindow(FHost);
    // Drains what creating the windows has queued, so that a test's first pump handles its own
    // messages.
    Application()->ProcessMessages();
  }
  void TearDown() override {
    // The panel goes while its parent window still exists; the pump at the end keeps leftover
    // messages from reaching the next test.
    delete FPanel;
    win::DestroyWindow(FHost);
    Application()->ProcessMessages();
  }
  static const char* HostClass() {
    // The window class stays registered for the whole process while the fixture is built anew for
    // each test, so it is registered only the first time.
    static bool done = false;
    if (!done) {
      win::WNDCLASS c;
      c.lpszClassName = "Host";
      c.lpfnWndProc = win::DefWindowProc;
      c.hInstance = &kHostModule;
      win::RegisterClass(c);
      done = true;
    }
    return "Host";
  }
  // Only the address is used, as a module handle that nothing else in the process shares.
  static inline const int kHostModule = 0;
  win::HWND FHost = nullptr;
  TCustomControl* FPanel = nullptr;
};

TEST_F(ControlsTest, APanelParentedIntoAHostWindowGetsAChildWindowThere) {
  ASSERT_TRUE(FPanel->HandleAllocated());
  EXPECT_EQ(win::GetParent(FPanel->Handle()), FHost);
  EXPECT_TRUE(FPanel->Showing());
  TRect r;
  win::GetWindowRect(FPanel->Handle(), r);
  EXPECT_EQ(r, Bounds(110, 110, 100, 50));
  EXPECT_EQ(FindControl(FPanel->Handle()), FPanel);
  // The host is a plain window with no control behind it, so the lookup gives null instead of a
  // nearby control.
  EXPECT_EQ(FindControl(FHost), nullptr);
}

TEST_F(ControlsTest, ClicksGoToTheWindowlessChildAndCaptureKeepsThem) {
  auto* a = new TProbe(nullptr, "a");
  a->SetBounds(5, 5, 20, 20);
  a->SetParent(FPanel);
  auto* b = new TProbe(nullptr, "b");
  b->SetBounds(50, 5, 20, 20);
  b->SetParent(FPanel);
  gEvents.clear();
  // Screen (117, 118) is panel (7, 8), and less the child's corner (5, 5) that is (2, 3) in a.
  win::InjectMouseButton(win::MouseButton::Left, true, TPoint{110 + 7, 110 + 8});
  Application()->ProcessMessages();
  EXPECT_EQ(GetCaptureControl(), a);
  // Released over b: a still gets it, and no click since the release is outside a.
  win::InjectMouseButton(win::MouseButton::Left, false, TPoint{110 + 55, 110 + 8});
  Application()->ProcessMessages();
  // The release at panel (55, 8) is reported relative to a, 55 - 5 = 50, although b lies there:
  // capture, not position, picks the receiver.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.down0@2,3", "a.up@50,3"}));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  gEvents.clear();
  win::InjectClick(win::MouseButton::Left, TPoint{110 + 55, 110 + 8});
  Application()->ProcessMessages();
  // The click comes before the release event, an order that handlers can depend on.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"b.down0@5,3", "b.click", "b.up@5,3"}));
  gEvents.clear();
  b->SetEnabled(false);
  win::InjectClick(win::MouseButton::Left, TPoint{110 + 55, 110 + 8});
  Application()->ProcessMessages();
  EXPECT_TRUE(gEvents.empty());
}

// A windowed control whose handler of one message throws.
class TThrowingPanel : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  win::UINT Throws = 0;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == Throws) throw EPlatformError("handler fails");
    TCustomControl::WndProc(Message);
  }
};

TEST_F(ControlsTest, AHandlerThatThrowsGetsTheDefaultAnswerAndTheHostsPumpGoesOn) {
  auto* a = new TProbe(nullptr, "a");
  a->SetBounds(5, 5, 20, 20);
  a->SetParent(FPanel);
  bool fail = true;
  // Replaces the probe's own logging handler, so a press shows in the log only once fail is false.
  a->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    if (fail) throw EPlatformError("handler fails");
    gEvents.push_back("a.down");
  };
  gEvents.clear();
  // The host pumps its own queue, as a host's message loop does.
  auto pump = [] {
    win::MSG m;
    while (win::PeekMessage(m, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(m);
  };
  win::InjectClick(win::MouseButton::Left, TPoint{110 + 7, 110 + 8});
  EXPECT_NO_THROW(pump());
  // The press handler threw, yet click and release still arrive: the exception ends that one
  // handler and not the press as a whole.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.click", "a.up@2,3"}));
  fail = false;
  gEvents.clear();
  win::InjectClick(win::MouseButton::Left, TPoint{110 + 7, 110 + 8});
  EXPECT_NO_THROW(pump());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a.down", "a.click", "a.up@2,3"}));

  auto* p = new TThrowingPanel(nullptr);
  p->SetBounds(0, 0, 30, 30);
  p->SetParentWindow(FHost);
  // Set only after the window exists, so that the messages of its creation go through undisturbed.
  p->Throws = win::WM_NCHITTEST;
  // The message carries the screen position with y in the high word and x in the low one; (101,
  // 101) is inside the panel, which starts at (100, 100).
  win::LPARAM at = static_cast<win::LPARAM>((101 << 16) | 101);
  win::LRESULT answer = 0;
  EXPECT_NO_THROW(answer = win::SendMessage(p->Handle(), win::WM_NCHITTEST, 0, at));
  EXPECT_EQ(answer, win::DefWindowProc(p->Handle(), win::WM_NCHITTEST, 0, at));
  EXPECT_EQ(answer, win::HTCLIENT);
  delete p;
}

TEST_F(ControlsTest, EveryButtonMessageNamesItsButtonAndDoubleClicks) {
  auto* a = new TProbe(nullptr, "a");
  a->SetBounds(5, 5, 20, 20);
  a->SetParent(FPanel);
  std::vector<std::string> seen;
  // Writes the event, the button's number and a "d" for a double click, so "down1d" is the second
  // press of the right button.
  auto note = [&](const char* what, TMouseButton b, TShiftState s) {
    seen.push_back(what + std::to_string(static_cast<int>(b)) + ((s & ssDouble) ? "d" : ""));
  };
  a->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int, int) { note("down", b, s); };
  a->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState s, int, int) { note("up", b, s); };
  for (win::UINT m : {win::WM_RBUTTONDOWN, win::WM_RBUTTONDBLCLK, win::WM_RBUTTONUP, win::WM_MBUTTONDOWN,
                      win::WM_MBUTTONDBLCLK, win::WM_MBUTTONUP})
    a->Perform(m, 0, 0);
  // A double click arrives as a press with ssDouble set, not as an event of its own, and the
  // release does not carry the flag.
  EXPECT_EQ(seen, (std::vector<std::string>{"down1", "down1d", "up1", "down2", "down2d", "up2"}));
}

TEST_F(ControlsTest, RightClickShowsThePopupMenuOfTheControlUnderTheMouse) {
  auto* menu = new TMenuProbe(nullptr);
  auto* a = new TProbe(nullptr, "a");
  a->SetBounds(5, 5, 20, 20);
  a->SetParent(FPanel);
  a->SetPopupMenu(menu);
  bool asked = false;
  // True only if PopupComponent is set before OnPopup runs, which lets one menu serve several
  // controls.
  menu->OnPopup = [&](TObject*) { asked = menu->PopupComponent() == a; };
  win::InjectClick(win::MouseButton::Right, TPoint{120, 120});
  Application()->ProcessMessages();
  EXPECT_TRUE(asked);
  // The menu gets screen coordinates, not those of the control that was clicked.
  EXPECT_EQ(gEvents.back(), "popup@120,120");
  delete menu;
  // The control must drop its pointer when the menu is freed, or the next right click would use a
  // dead object.
  EXPECT_EQ(a->PopupMenu(), nullptr);
}

TEST_F(ControlsTest, SameBoundsAgainChangeNothing) {
  auto* a = new TProbe(nullptr, "a");
  a->SetParent(FPanel);
  a->SetBounds(1, 2, 3, 4);
  gEvents.clear();
  // Paints what the first SetBounds invalidated; otherwise the update rectangle below would still
  // hold that area.
  Application()->ProcessMessages();
  a->SetBounds(1, 2, 3, 4);
  EXPECT_TRUE(gEvents.empty());
  TRect u;
  EXPECT_FALSE(win::GetUpdateRect(FPanel->Handle(), &u, false));
}

TEST_F(ControlsTest, WindowlessChildrenPaintAfterTheirParentClippedToTheirBounds) {
  auto* a = new TProbe(nullptr, "a");
  a->SetBounds(2, 1, 3, 2);
  a->SetParent(FPanel);
  a->Fill = clLime;
  FPanel->SetColor(clBlue);
  FPanel->Invalidate();
  Application()->ProcessMessages();
  win::BackingImage img;
  ASSERT_TRUE(win::GetBackingImage(FHost, img));
  // Reads the host's image at a point of the panel, hence the offset of 10 both ways.
  auto at = [&](int x, int y) { return img.Bits[(10 + y) * img.Width + 10 + x]; };
  EXPECT_EQ(at(0, 0), 0xFF0000FFu);  // the panel's background erase in blue
  EXPECT_EQ(at(2, 1), 0xFF00FF00u);
  // The child covers columns 2 to 4 and rows 1 to 2, so (4, 2) is its last pixel, and the next two
  // checks look just right of it and just below.
  EXPECT_EQ(at(4, 2), 0xFF00FF00u);
  EXPECT_EQ(at(5, 2), 0xFF0000FFu);
  EXPECT_EQ(at(4, 3), 0xFF0000FFu);
}

TEST_F(ControlsTest, ColourAndFontFollowTheParentUntilSet) {
  auto* a = new TProbe(nullptr, "a");
  a->SetParent(FPanel);
  FPanel->SetColor(0x123456);
  EXPECT_EQ(a->Color(), 0x123456);
  FPanel->Font()->SetHeight(-20);
  EXPECT_EQ(a->Font()->Height(), -20);
  EXPECT_TRUE(a->ParentFont());
  // Setting a value of its own ends the following, so the parent's later -30 no longer arrives.
  a->Font()->SetHeight(-9);
  EXPECT_FALSE(a->ParentFont());
  FPanel->Font()->SetHeight(-30);
  EXPECT_EQ(a->Font()->Height(), -9);
  a->SetColor(0x111111);
  FPanel->SetColor(0x222222);
  EXPECT_EQ(a->Color(), 0x111111);
}

TEST_F(ControlsTest, AlignmentFillsTheClientAreaInOrder) {
  auto* top = new TProbe(nullptr, "t");
  top->SetHeight(10);
  top->SetAlign(TAlign::alTop);
  top->SetParent(FPanel);
  auto* rest = new TProbe(nullptr, "r");
  rest->SetAlign(TAlign::alClient);
  rest->SetParent(FPanel);
  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 100, 10));
  // The top child takes 10 of the 50 rows first, and the client-aligned one gets the 40 that
  // remain.
  EXPECT_EQ(rest->BoundsRect(), Bounds(0, 10, 100, 40));
  FPanel->SetBounds(10, 10, 80, 30);
  EXPECT_EQ(rest->BoundsRect(), Bounds(0, 10, 80, 20));
}

TEST_F(ControlsTest, ScalingScalesBoundsAndOwnFonts) {
  auto* a = new TProbe(nullptr, "a");
  a->SetParent(FPanel);
  a->SetBounds(10, 10, 20, 20);
  a->SetParentFont(false);
  a->Font()->SetHeight(-10);
  // A factor of 3/2: 10 becomes 15, 20 becomes 30, the font's -10 becomes -15 and the panel's own
  // width 100 becomes 150.
  FPanel->ScaleBy(3, 2);
  EXPECT_EQ(a->BoundsRect(), Bounds(15, 15, 30, 30));
  EXPECT_EQ(a->Font()->Height(), -15);
  EXPECT_EQ(FPanel->Width(), 150);
}

TEST_F(ControlsTest, KeysReachTheFocusedControlAndTheFormPreviewsThem) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 100, 100);
  auto* edit = new TCustomControl(form);
  edit->SetParent(form);
  edit->SetBounds(0, 0, 10, 10);
  std::vector<int> keys;
  edit->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState) { keys.push_back(k); };
  form->SetKeyPreview(true);
  form->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState) {
    // Logged as a negative number, which tells the form's preview from the edit's own event in the
    // same list.
    keys.push_back(-static_cast<int>(k));
    if (k == 'Q') k = 0;
  };
  form->Show();
  edit->SetFocus();
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(Screen()->ActiveForm(), form);
  win::InjectKey('A', true);
  win::InjectKey('Q', true);
  Application()->ProcessMessages();
  // 'A' passes the form and reaches the edit; 'Q' is set to 0 by the form and so never gets there.
  EXPECT_EQ(keys, (std::vector<int>{-'A', 'A', -'Q'}));
  win::InjectKey('A', false);
  win::InjectKey('Q', false);
  delete form;
  // The screen object must forget a form that is freed while active, or it would hand out a
  // dangling pointer.
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
}

TEST_F(ControlsTest, FindDragTargetFindsDisabledControlsOnlyWhenAsked) {
  auto* a = new TProbe(nullptr, "a");
  a->SetBounds(5, 5, 20, 20);
  a->SetParent(FPanel);
  a->SetEnabled(false);
  // A disabled child is passed over and the panel behind it is found, not null.
  EXPECT_EQ(FindDragTarget(TPoint{120, 120}, false), FPanel);
  EXPECT_EQ(FindDragTarget(TPoint{120, 120}, true), a);
  // This point is in the host but outside the panel, which starts at (110, 110).
  EXPECT_EQ(FindDragTarget(TPoint{105, 105}, true), nullptr);
}

TEST_F(ControlsTest, AChildWithoutParentWindowCannotMakeItsWindow) {
  TCustomControl orphan(nullptr);
  EXPECT_THROW(orphan.Handle(), EPlatformError);
}

}  // namespace

TEST(MenuItems, AnItemRefusesToHoldAnItemThatHoldsIt) {
  auto* root = new TMenuItem(nullptr);
  auto* mid = new TMenuItem(nullptr);
  auto* leaf = new TMenuItem(nullptr);
  root->Add(mid);
  mid->Add(leaf);
  leaf->Add(root);  // would make a ring that frees itself for ever
  leaf->Add(leaf);
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_EQ(leaf->Count(), 0);
  EXPECT_EQ(leaf->Parent(), mid);
  // Add takes the item out of its old parent first, so it is never held, and later freed, by two
  // parents.
  root->Add(leaf);  // moving an item down the tree's other branch is fine
  EXPECT_EQ(leaf->Parent(), root);
  EXPECT_EQ(mid->Count(), 0);
  delete root;
}
