// The X11 presenter with plain windows of the window system, on a display of the test's own:
// where and how each top-level window shows, which pixels go to the server, and what the
// server's input becomes. The test's thread is the windows' user-interface thread.
#include "platform/win/X11Presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Windows.h"
#include "tests/support/XvfbDisplay.h"

namespace {

using namespace win;

// Global because the window procedure has no way to the fixture. It is cleared in SetUp and grows
// through the test, so a search covers everything since the start. Messages run on the test's
// thread, hence no lock.
std::vector<MSG> gSeen;

// Paints its client area in the colour kept in its user data, and records its messages.
LRESULT Proc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(MSG{Wnd, Msg, wParam, lParam, 0, {}});
  if (Msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also marks the update region as painted; without it the same WM_PAINT would keep
    // coming back.
    HDC dc = BeginPaint(Wnd, ps);
    TRect r;
    GetClientRect(Wnd, r);
    FillSolidRect(dc, r, static_cast<TColor>(GetWindowLongPtr(Wnd, GWLP_USERDATA)));
    EndPaint(Wnd, ps);
    return 0;
  }
  // The default handling of WM_CLOSE destroys the window. Keeping it alive lets a test ask for a
  // close merely as a marker and go on using the window.
  if (Msg == WM_CLOSE) return 0;
  return DefWindowProc(Wnd, Msg, wParam, lParam);
}

// Its address serves as the module handle; registering, creating and unregistering have to use the
// same one.
const int kModule = 0;

// Each test gets its own X server and a presenter connected to it. FDisplay looks at the server
// over a separate connection, so a test calls SyncX11Presenter before it reads back what the
// presenter sent.
class X11PresenterTest : public ::testing::Test {
 protected:
  // Extra holds further arguments for the server, such as those that switch an extension off.
  explicit X11PresenterTest(const std::vector<std::string>& Extra = {}) : FDisplay(640, 480, Extra) {}
  void SetUp() override {
    ASSERT_FALSE(FDisplay.Name().empty()) << "Xvfb did not start";
    WNDCLASS c;
    c.lpszClassName = "PresenterTestWindow";
    // Without this style the second of two quick presses would arrive as another WM_LBUTTONDOWN.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = Proc;
    c.hInstance = &kModule;
    RegisterClass(c);
    std::string why;
    ASSERT_TRUE(StartX11Presenter(FDisplay.Name().c_str(), why)) << why;
    gSeen.clear();
  }
  // The windows go first: the presenter is still there to take their X windows down, and a class
  // can be unregistered only when no window uses it.
  void TearDown() override {
    for (HWND w : FWindows) DestroyWindow(w);
    StopX11Presenter();
    UnregisterClass("PresenterTestWindow", &kModule);
    ResetInputState();
  }

  HWND Make(uint32_t Style, TRect R, TColor Color) {
    // The window is created hidden even when Style asks for WS_VISIBLE, so that its colour is in
    // the user data before the first paint.
    HWND w = CreateWindowEx(0, "PresenterTestWindow", "", Style & ~WS_VISIBLE, R.Left, R.Top, R.Width(), R.Height(),
                            nullptr, &kModule);
    SetWindowLongPtr(w, GWLP_USERDATA, Color);
    if (Style & WS_VISIBLE) ShowWindow(w, SW_SHOWNA);
    FWindows.push_back(w);
    return w;
  }

  // Runs the messages until Done, or for longer than anything here could take.
  template <class F>
  bool PumpUntil(F Done) {
    // Up to 1000 turns with 5 ms of sleep each, about five seconds or more. The queue is emptied
    // before Done is asked, so Done sees the effect of every message handled so far.
    for (int i = 0; i < 1000; ++i) {
      MSG m;
      while (PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(m);
      if (Done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Looks through all messages since SetUp and leaves wParam out of the comparison.
  bool Saw(HWND W, UINT Msg, LPARAM L) {
    for (const MSG& m : gSeen)
      if (m.hwnd == W && m.message == Msg && m.lParam == L) return true;
    return false;
  }

  // Geometry of the X window in root coordinates, and whether it is mapped and unmanaged.
  struct TShape {
    TRect Rect;
    bool Mapped = false, OverrideRedirect = false;
  };
  // For a window that no longer exists both replies are null, and the result is an empty rectangle
  // that counts as not mapped.
  TShape Shape(xcb_window_t X) {
    xcb_connection_t* c = FDisplay.Connection();
    TShape s;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, X), nullptr);
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, X), nullptr);
    if (g) s.Rect = Bounds(g->x, g->y, g->width, g->height);
    // A window that is mapped under an unmapped parent counts as mapped too.
    if (a) s.Mapped = a->map_state != XCB_MAP_STATE_UNMAPPED, s.OverrideRedirect = a->override_redirect;
    free(g);
    free(a);
    return s;
  }
  // A failed ASSERT leaves this function only, and the calling test runs on. When xdotool has
  // ended, its input is at the server; it turns into messages once the test pumps.
  void Xdotool(const std::string& Arguments) {
    ASSERT_EQ(std::system(("DISPLAY=" + FDisplay.Name() + " xdotool " + Arguments).c_str()), 0) << Arguments;
  }

  TXvfbDisplay FDisplay;
  std::vector<HWND> FWindows;
};

TEST_F(X11PresenterTest, EachVisibleTopLevelWindowShowsAtItsPlaceAndSize) {
  // Colours are 0x00BBGGRR and pixels 0xRRGGBB, so 0x0000FF is red and reads back as 0xFF0000.
  HWND plain = Make(WS_VISIBLE, Bounds(30, 40, 120, 80), 0x0000FF);
  HWND popup = Make(WS_VISIBLE | WS_POPUP, Bounds(300, 200, 50, 20), 0x00FF00);
  HWND hidden = Make(0, Bounds(0, 0, 10, 10), 0);
  // A child is drawn as part of its top-level window and gets no X window. It is not put into
  // FWindows since it is destroyed with its parent.
  HWND child = CreateWindowEx(0, "PresenterTestWindow", "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, plain, &kModule);
  ASSERT_TRUE(PumpUntil([&] { return FDisplay.Pixels(X11WindowOf(plain), 120, 80).size() == 120 * 80; }));
  SyncX11Presenter();
  EXPECT_EQ(FDisplay.Pixels(X11WindowOf(plain), 120, 80)[0], 0xFF0000u);
  EXPECT_EQ(FDisplay.Pixels(X11WindowOf(popup), 50, 20)[0], 0x00FF00u);
  EXPECT_EQ(X11WindowOf(hidden), 0u);
  EXPECT_EQ(X11WindowOf(child), 0u);
  TShape p = Shape(X11WindowOf(plain)), q = Shape(X11WindowOf(popup));
  EXPECT_EQ(p.Rect, Bounds(30, 40, 120, 80));
  EXPECT_FALSE(p.OverrideRedirect);
  EXPECT_EQ(q.Rect, Bounds(300, 200, 50, 20));
  EXPECT_TRUE(q.OverrideRedirect) << "a popup is not the window manager's";

  // The id is kept because X11WindowOf answers 0 once the window is hidden, while the X window's
  // state is still to be asked for.
  const xcb_window_t x = X11WindowOf(plain);
  SetWindowPos(plain, nullptr, 60, 70, 90, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  SyncX11Presenter();
  EXPECT_EQ(Shape(x).Rect, Bounds(60, 70, 90, 30));
  // Sized by someone else (a tiling window manager), the window follows.
  const uint32_t size[] = {80, 50};
  // The mask names width and height only, so the place stays 60, 70.
  xcb_configure_window(FDisplay.Connection(), x, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(FDisplay.Connection());
  TRect r;
  EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(plain, r) && r == Bounds(60, 70, 80, 50); }));
  // Another client's word for a size is not taken: it could ask for gigabytes.
  xcb_configure_notify_event_t fake{};
  // The server sets the top bit of the type in an event that a client sends, which tells this one
  // from the server's own notice.
  fake.response_type = XCB_CONFIGURE_NOTIFY;
  fake.event = fake.window = x;
  fake.width = fake.height = 60000;
  xcb_send_event(FDisplay.Connection(), 0, x, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&fake));
  FDisplay.RequestClose(x);  // a message that comes after it, to know it was handled
  EXPECT_TRUE(PumpUntil([&] { return Saw(plain, WM_CLOSE, 0); }));
  EXPECT_TRUE(GetWindowRect(plain, r));
  EXPECT_EQ(r, Bounds(60, 70, 80, 50));
  ShowWindow(plain, SW_HIDE);
  SyncX11Presenter();
  EXPECT_EQ(X11WindowOf(plain), 0u);
  EXPECT_FALSE(Shape(x).Mapped);
  // Taken before DestroyWindow, as the window cannot be asked for it afterwards.
  const xcb_window_t gone = X11WindowOf(popup);
  DestroyWindow(popup);
  SyncX11Presenter();
  EXPECT_EQ(X11WindowOf(popup), 0u);
  xcb_generic_error_t* error = nullptr;
  free(xcb_get_geometry_reply(FDisplay.Connection(), xcb_get_geometry(FDisplay.Connection(), gone), &error));
  EXPECT_NE(error, nullptr) << "the X window outlived its window";
  free(error);
}

// With shared memory, and on a server without it, through plain image requests.
class X11PresenterPixelsTest : public X11PresenterTest, public ::testing::WithParamInterface<bool> {
 protected:
  X11PresenterPixelsTest()
      : X11PresenterTest(GetParam() ? std::vector<std::string>{}
                                    : std::vector<std::string>{"-extension", "MIT-SHM"}) {}
};

TEST_P(X11PresenterPixelsTest, OnlyWhatThePaintCycleChangedGoesToTheServer) {
  constexpr int kW = 600, kH = 400;
  HWND w = Make(WS_VISIBLE, Bounds(0, 0, kW, kH), 0x0000FF);
  // The whole first paint has to be on the screen before the image is tampered with, or a late
  // transfer could carry the changed pixels along.
  ASSERT_TRUE(PumpUntil([&] { return FDisplay.Pixels(X11WindowOf(w), kW, kH) == std::vector<uint32_t>(kW * kH, 0xFF0000); }));
  // Pixels changed behind the window system's back stay off the screen...
  BackingImage image;
  ASSERT_TRUE(GetBackingImage(w, image));
  // Blue, which is neither the old red nor the coming green, so a pixel sent without a paint would
  // be recognised.
  std::fill(image.Bits, image.Bits + kW * kH, 0xFF0000FFu);
  SetWindowLongPtr(w, GWLP_USERDATA, 0x00FF00);
  // ...until a paint covers them: then exactly the update region goes.
  const TRect part = Bounds(10, 5, 8, 300);
  InvalidateRect(w, &part, false);
  // Paints at once, without waiting for the message loop.
  UpdateWindow(w);
  SyncX11Presenter();
  const std::vector<uint32_t> shown = FDisplay.Pixels(X11WindowOf(w), kW, kH);
  ASSERT_EQ(shown.size(), size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(shown[y * kW + x], part.Contains(TPoint{x, y}) ? 0x00FF00u : 0xFF0000u) << x << "," << y;
}

// The generator gives the two runs readable names in place of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Images, X11PresenterPixelsTest, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "SharedMemory" : "PlainRequests"; });

TEST_F(X11PresenterTest, ALayeredWindowsOpacityGoesToTheCompositor) {
  HWND w = CreateWindowEx(WS_EX_LAYERED, "PresenterTestWindow", "", WS_POPUP, 20, 20, 40, 30, nullptr, &kModule);
  FWindows.push_back(w);
  ShowWindow(w, SW_SHOWNA);
  ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA));
  ASSERT_TRUE(PumpUntil([&] { return X11WindowOf(w) != 0; }));
  SyncX11Presenter();
  xcb_connection_t* c = FDisplay.Connection();
  const char name[] = "_NET_WM_WINDOW_OPACITY";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  ASSERT_NE(atom, nullptr);
  // Answers -1 when there is no property. The 64-bit type keeps that apart from every 32-bit
  // opacity, 0xFFFFFFFF included.
  auto opacity = [&]() -> int64_t {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, X11WindowOf(w), atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    int64_t v = -1;
    if (r && xcb_get_property_value_length(r) == 4) v = *static_cast<uint32_t*>(xcb_get_property_value(r));
    free(r);
    return v;
  };
  // The 8-bit opacity is repeated in all four bytes: 128 is 0x80 and becomes 0x80808080, so that
  // 255 would be 0xFFFFFFFF.
  EXPECT_EQ(opacity(), 128 * 0x01010101LL);
  SetLayeredWindowAttributes(w, 0, 255, LWA_ALPHA);
  SyncX11Presenter();
  EXPECT_EQ(opacity(), -1);  // opaque: no property at all
  free(atom);
}

TEST_F(X11PresenterTest, TheScreenMetricsAreTheDisplays) {
  // SetUp has already started the presenter, before the property below existed, so it is stopped
  // here and started again afterwards.
  StopX11Presenter();
  // The desktop's scale, as a desktop session publishes it.
  xcb_connection_t* c = FDisplay.Connection();
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t144\n";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, FDisplay.Root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(resources.size()), resources.data());
  xcb_flush(c);
  // A round trip: the reply comes after the server has handled the requests before it, so the
  // property is in place when the presenter connects.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::string why;
  ASSERT_TRUE(StartX11Presenter(FDisplay.Name().c_str(), why)) << why;
  // 144 is one and a half times the usual 96, so it cannot be mistaken for the default; the line
  // before it in the resources has to be skipped.
  EXPECT_EQ(ScreenPPI(), 144);
  EXPECT_EQ(DesktopRect(), Bounds(0, 0, 640, 480));
  EXPECT_EQ(GetMonitorInfo(0).EffectiveDpiX, 144);
  ResetScreenMetrics();
}

TEST_F(X11PresenterTest, TheServersInputComesBackAsInjectedInputAtTheSameCoordinates) {
  HWND w = Make(WS_VISIBLE, Bounds(50, 60, 100, 80), 0x808080);
  ASSERT_TRUE(PumpUntil([&] { return X11WindowOf(w) != 0; }));
  SyncX11Presenter();
  const std::string window = std::to_string(X11WindowOf(w));
  // X reports the wheel as buttons: 4 is a notch up and 5 a notch down. The point 15, 25 is
  // relative to the window, so it should come back unchanged as client coordinates.
  Xdotool("mousemove --window " + window + " 15 25 click 1 click 4 click 5");
  EXPECT_TRUE(PumpUntil([&] { return Saw(w, WM_LBUTTONUP, MakeLParam(15, 25)); }));
  EXPECT_TRUE(Saw(w, WM_MOUSEMOVE, MakeLParam(15, 25)));
  EXPECT_TRUE(Saw(w, WM_LBUTTONDOWN, MakeLParam(15, 25)));
  EXPECT_TRUE(PumpUntil([&] {
    int up = 0, down = 0;
    for (const MSG& m : gSeen)
      if (m.message == WM_MOUSEWHEEL) (HiWordSigned(static_cast<intptr_t>(m.wParam)) > 0 ? up : down)++;
    return up == 1 && down == 1;
  })) << "one notch each way";
  // Two quick presses are a double click, as on the desktop system.
  Xdotool("click --repeat 2 --delay 40 1");
  // The pointer still rests at 15, 25 from the move above.
  EXPECT_TRUE(PumpUntil([&] {
    int doubles = 0;
    for (const MSG& m : gSeen) doubles += m.message == WM_LBUTTONDBLCLK && m.lParam == MakeLParam(15, 25);
    return doubles == 1;
  }));
  Xdotool("key a Escape");  // to the window under the pointer: there is no window manager
  EXPECT_TRUE(PumpUntil([&] {
    bool a = false, escape = false;
    for (const MSG& m : gSeen) {
      // Key messages carry the key and not the character, so a lower-case a arrives as 'A'.
      if (m.message == WM_KEYDOWN && m.wParam == 'A') a = true;
      if (m.message == WM_KEYUP && m.wParam == VK_ESCAPE) escape = true;
    }
    return a && escape;
  }));
  FDisplay.RequestClose(X11WindowOf(w));
  EXPECT_TRUE(PumpUntil([&] { return Saw(w, WM_CLOSE, 0); })) << "closing the X window is the close request";
}

TEST_F(X11PresenterTest, AShownPopupHearsAClickAnywhereOnTheDisplay) {
  HWND popup = Make(WS_VISIBLE | WS_POPUP, Bounds(200, 200, 60, 40), 0xFFFFFF);
  ASSERT_TRUE(PumpUntil([&] { return X11WindowOf(popup) != 0; }));
  SyncX11Presenter();
  SetCapture(popup);  // as a menu does
  Xdotool("mousemove 5 7 click 1");
  // The click lies outside the popup, so its client coordinates are negative: 5 - 200 is -195 and
  // 7 - 200 is -193.
  EXPECT_TRUE(PumpUntil([&] { return Saw(popup, WM_LBUTTONDOWN, MakeLParam(5 - 200, 7 - 200)); }));
  ReleaseCapture();
}

}  // namespace
