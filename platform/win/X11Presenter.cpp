// xcb rather than Xlib: it is safe to use from two threads without a global lock (the
// reader thread waits for events while the user-interface thread sends images), it never
// ends the process on a lost connection, and its shared-memory extension passes memory by
// file descriptor, so no System V segment can outlive a crash.
//
// Invariants: every entry of Shown names a live window of the window system; its XWindow is
// 0 or a window this connection made; Image, when it has pixels, is exactly Width x Height.
// Only the user-interface thread touches Shown; the reader thread touches only the event
// list, under its lock.
#include "platform/win/X11Presenter.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/ScreenBackend.h"
#include "platform/win/ScreenMetrics.h"
#include "platform/win/Windows.h"

namespace win {
namespace {

constexpr UINT kEventsMessage = WM_APP + 0x58;
constexpr const char* kClassName = "PoiseX11Presenter";
// The desktop system's defaults: a second press this soon and this near makes a double click.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickReach = 2;
constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
                                XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// A copy of a window's backing image in memory the server reads directly.
struct TSharedImage {
  uint32_t* Pixels = nullptr;
  size_t Bytes = 0;
  xcb_shm_seg_t Segment = 0;
};

struct TShown {
  xcb_window_t XWindow = 0;
  xcb_window_t Foreign = 0;  // the host's window it lives in; 0 for a window of its own
  int32_t Width = 0, Height = 0;
  TPoint Place;  // where the X window was put or found, in root coordinates
  bool Mapped = false;
  bool Popup = false;  // a menu or the like: not managed, and it holds the pointer while shown
  int Opacity = 255;   // a layered window's, as told to a compositing window manager
  std::string Title;
  TSharedImage Image;
};

LRESULT PresenterProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// The registered class belongs to this code, so its instance is the procedure's address.
HINSTANCE ClassInstance() { return reinterpret_cast<HINSTANCE>(&PresenterProc); }

// X sizes and places are 16-bit; a larger window shows its top-left part.
int32_t XSize(int32_t Size) { return std::clamp(Size, 1, 32767); }
TPoint XPlace(TPoint P) { return TPoint{std::clamp(P.X, -32768, 32767), std::clamp(P.Y, -32768, 32767)}; }

uint32_t VirtualKeyOf(xcb_keysym_t Sym) {
  if (Sym >= 'a' && Sym <= 'z') return Sym - 'a' + 'A';
  if ((Sym >= 'A' && Sym <= 'Z') || (Sym >= '0' && Sym <= '9') || Sym == ' ') return Sym;
  if (Sym >= 0xFF51 && Sym <= 0xFF54) return VK_LEFT + (Sym - 0xFF51);  // left, up, right, down
  if (Sym >= 0xFFBE && Sym <= 0xFFC9) return VK_F1 + (Sym - 0xFFBE);
  switch (Sym) {
    case 0xFF0D: case 0xFF8D: return VK_RETURN;
    case 0xFF1B: return VK_ESCAPE;
    case 0xFF09: case 0xFE20: return VK_TAB;
    case 0xFF08: return VK_BACK;
    case 0xFFE1: case 0xFFE2: return VK_SHIFT;
    case 0xFFE3: case 0xFFE4: return VK_CONTROL;
    case 0xFFE7: case 0xFFE8: case 0xFFE9: case 0xFFEA: return VK_MENU;
    case 0xFF50: return 0x24;  // home
    case 0xFF57: return 0x23;  // end
    case 0xFF55: return 0x21;  // page up
    case 0xFF56: return 0x22;  // page down
    case 0xFF63: return 0x2D;  // insert
    case 0xFFFF: return 0x2E;  // delete
    default: return 0;
  }
}

class TPresenter final : public TScreenBackend {
 public:
  // Only a process that ends while presenting gets here with the reader still running.
  ~TPresenter() override {
    if (ScreenBackend() == this) SetScreenBackend(nullptr);
    if (FReader.joinable()) FReader.detach();
  }
  bool Start(const char* Display, std::string& Why);
  void Stop();

  bool PresentIn(HWND TopLevel, xcb_window_t Parent);
  uint32_t WindowOf(HWND TopLevel) const {
    auto it = FShown.find(TopLevel);
    return it != FShown.end() && it->second.Mapped ? it->second.XWindow : 0;
  }
  void Sync() {
    free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
  }
  void HandleEvents();

  void BackingChanged(HWND TopLevel, const TRect* Rects, int Count) override;
  void WindowChanged(HWND Window) override;
  void WindowDestroyed(HWND Window) override;

  int Users = 0;
  std::thread::id Thread;
  std::string Error;

 private:
  bool OnOwnThread() const { return std::this_thread::get_id() == Thread; }
  xcb_atom_t Atom(const char* Name);
  bool CheckVisual(std::string& Why);
  void TakeScreenMetrics();
  void LoadKeymap();
  void ReadEvents();

  bool Wanted(HWND Window) const;
  void Update(HWND Window, TShown& S);
  void Create(HWND Window, TShown& S);
  void Forget(TShown& S);
  void SetTitle(TShown& S, const std::string& Title);
  void SetFixedSize(const TShown& S);
  bool MakeImage(TShown& S);
  void FreeImage(TSharedImage& Image);
  void Push(HWND Window, TShown& S, const TRect* Rects, int Count);
  void UpdateGrab();
  void PushAll(HWND Window, TShown& S) {
    TRect all = Bounds(0, 0, S.Width, S.Height);
    Push(Window, S, &all, 1);
  }

  HWND Find(xcb_window_t XWindow);
  TPoint ScreenPoint(HWND Window, int16_t RootX, int16_t RootY, int16_t X, int16_t Y);
  void HandleEvent(const xcb_generic_event_t* Event, bool MoreMotionFollows);
  void LoseConnection();

  xcb_connection_t* FConnection = nullptr;
  xcb_screen_t* FScreen = nullptr;
  xcb_gcontext_t FGC = 0;
  xcb_window_t FWakeWindow = 0;  // where Stop sends the reader its last event
  xcb_atom_t FProtocols = 0, FDeleteWindow = 0, FNetName = 0, FUtf8 = 0, FWake = 0, FNetOpacity = 0;
  bool FShm = false;
  bool FSwap = false;  // the server wants its pixels in the other byte order
  uint32_t FMaxRequestBytes = 0;
  xcb_keycode_t FMinKeycode = 0;
  uint8_t FSymsPerCode = 0;
  std::vector<xcb_keysym_t> FKeysyms;
  bool FPlacing = false;  // moving or sizing a window as the display has it: no configure back
  xcb_window_t FGrab = 0;  // the popup holding the pointer and keyboard
  // The last press of a button, so that the next one can make a double click with it.
  struct {
    uint8_t Button = 0;
    xcb_timestamp_t Time = 0;
    int16_t X = 0, Y = 0;
    bool Double = false;
  } FLastPress;

  HWND FWindow = nullptr;
  std::map<HWND, TShown> FShown;

  std::thread FReader;
  std::mutex FLock;
  std::deque<xcb_generic_event_t*> FEvents;
  bool FLost = false;
};

TPresenter& Presenter() {
  static TPresenter p;
  return p;
}

LRESULT PresenterProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg != kEventsMessage) return DefWindowProc(Wnd, Msg, wParam, lParam);
  Presenter().HandleEvents();
  return 0;
}

xcb_atom_t TPresenter::Atom(const char* Name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      FConnection, xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
  xcb_atom_t a = r ? r->atom : 0;
  free(r);
  return a;
}

bool TPresenter::CheckVisual(std::string& Why) {
  const xcb_setup_t* setup = xcb_get_setup(FConnection);
  int bits = 0;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == FScreen->root_depth) bits = f.data->bits_per_pixel;
  const xcb_visualtype_t* visual = nullptr;
  for (auto d = xcb_screen_allowed_depths_iterator(FScreen); d.rem && !visual; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == FScreen->root_visual) visual = v.data;
  if (bits != 32 || !visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    Why = "the X screen does not show 24-bit true colour in 32-bit pixels (depth " +
          std::to_string(FScreen->root_depth) + ", " + std::to_string(bits) + " bits per pixel)";
    return false;
  }
  FSwap = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  return true;
}

void TPresenter::TakeScreenMetrics() {
  const int w = FScreen->width_in_pixels, h = FScreen->height_in_pixels;
  TMonitorInfo m;
  m.Bounds = m.WorkArea = Bounds(0, 0, w, h);
  if (FScreen->width_in_millimeters > 0 && FScreen->height_in_millimeters > 0) {
    m.RawDpiX = static_cast<int>(w * 25.4 / FScreen->width_in_millimeters + 0.5);
    m.RawDpiY = static_cast<int>(h * 25.4 / FScreen->height_in_millimeters + 0.5);
  }
  // The desktop's own scale is its Xft.dpi resource; without it the screen keeps its PPI.
  int ppi = 0;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      FConnection,
      xcb_get_property(FConnection, 0, FScreen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
      nullptr);
  if (r) {
    std::string db(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    for (size_t at = 0; at < db.size();) {
      size_t end = db.find('\n', at);
      if (end == std::string::npos) end = db.size();
      std::string line = db.substr(at, end - at);
      if (line.rfind("Xft.dpi:", 0) == 0) ppi = static_cast<int>(std::strtod(line.c_str() + 8, nullptr) + 0.5);
      at = end + 1;
    }
    free(r);
  }
  if (ppi >= 24 && ppi <= 960) SetScreenPPI(ppi);
  m.EffectiveDpiX = m.EffectiveDpiY = ScreenPPI();
  SetMonitors({m});
}

void TPresenter::LoadKeymap() {
  const xcb_setup_t* setup = xcb_get_setup(FConnection);
  FMinKeycode = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
      FConnection, xcb_get_keyboard_mapping(FConnection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
  FKeysyms.clear();
  FSymsPerCode = 0;
  if (!r) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  FKeysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
  FSymsPerCode = r->keysyms_per_keycode;
  free(r);
}

bool TPresenter::Start(const char* Display, std::string& Why) {
  const char* name = Display && *Display ? Display : std::getenv("DISPLAY");
  if (!name || !*name) {
    Why = "no X display: $DISPLAY is not set";
    return false;
  }
  int screen = 0;
  FConnection = xcb_connect(name, &screen);
  if (xcb_connection_has_error(FConnection)) {
    Why = std::string("cannot open the X display \"") + name + "\"";
    xcb_disconnect(FConnection);
    FConnection = nullptr;
    return false;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  FScreen = it.data;
  if (!FScreen || !CheckVisual(Why)) {
    if (!FScreen) Why = "the X display has no screen " + std::to_string(screen);
    xcb_disconnect(FConnection);
    FConnection = nullptr;
    return false;
  }
  FMaxRequestBytes = xcb_get_maximum_request_length(FConnection) * 4;
  // Nothing of an earlier display carries over: another server may lack what that one had.
  FShm = false;
  FGrab = 0;
  FPlacing = false;
  FProtocols = Atom("WM_PROTOCOLS");
  FDeleteWindow = Atom("WM_DELETE_WINDOW");
  FNetName = Atom("_NET_WM_NAME");
  FNetOpacity = Atom("_NET_WM_WINDOW_OPACITY");
  FUtf8 = Atom("UTF8_STRING");
  FWake = Atom("_POISE_PRESENTER_WAKE");
  // Descriptor passing (version 1.2) is the only shared-memory path taken.
  if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(FConnection, &xcb_shm_id); ext && ext->present) {
    xcb_shm_query_version_reply_t* v =
        xcb_shm_query_version_reply(FConnection, xcb_shm_query_version(FConnection), nullptr);
    FShm = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2));
    free(v);
  }
  FGC = xcb_generate_id(FConnection);
  uint32_t noExposures = 0;
  xcb_create_gc(FConnection, FGC, FScreen->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  FWakeWindow = xcb_generate_id(FConnection);
  xcb_create_window(FConnection, 0, FWakeWindow, FScreen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  LoadKeymap();
  TakeScreenMetrics();

  WNDCLASS c;
  if (!GetClassInfo(ClassInstance(), kClassName, c)) {
    c.lpfnWndProc = PresenterProc;
    c.hInstance = ClassInstance();
    c.lpszClassName = kClassName;
    RegisterClass(c);
  }
  FWindow = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, ClassInstance());
  if (!FWindow) {
    Why = "the window system cannot make the presenter's window";
    xcb_disconnect(FConnection);
    FConnection = nullptr;
    return false;
  }
  Thread = std::this_thread::get_id();
  Error.clear();
  FLost = false;
  xcb_flush(FConnection);
  FReader = std::thread([this] { ReadEvents(); });
  SetScreenBackend(this);
  // Windows shown before the presenter came are shown now.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) WindowChanged(w);
  return true;
}

void TPresenter::Stop() {
  SetScreenBackend(nullptr);
  xcb_client_message_event_t wake{};
  wake.response_type = XCB_CLIENT_MESSAGE;
  wake.format = 32;
  wake.window = FWakeWindow;
  wake.type = FWake;
  xcb_send_event(FConnection, 0, FWakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
  xcb_flush(FConnection);
  if (FReader.joinable()) FReader.join();
  for (xcb_generic_event_t* e : FEvents) free(e);
  FEvents.clear();
  for (auto& [window, shown] : FShown) Forget(shown);
  FShown.clear();
  FGrab = 0;
  xcb_disconnect(FConnection);
  FConnection = nullptr;
  DestroyWindow(FWindow);
  UnregisterClass(kClassName, ClassInstance());
  FWindow = nullptr;
}

// Reader thread: blocks in the connection until an event comes; wakes the user-interface
// thread only when the list was empty, so a burst costs one message.
void TPresenter::ReadEvents() {
  for (;;) {
    xcb_generic_event_t* e = xcb_wait_for_event(FConnection);
    const bool stop = !e || ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
                             reinterpret_cast<xcb_client_message_event_t*>(e)->type == FWake &&
                             reinterpret_cast<xcb_client_message_event_t*>(e)->window == FWakeWindow);
    bool post = false;
    {
      std::lock_guard g(FLock);
      if (!e) {
        FLost = true;
        post = true;
      } else if (!stop) {
        FEvents.push_back(e);
        post = FEvents.size() == 1;
      }
    }
    if (stop && e) free(e);
    if (post) PostMessage(FWindow, kEventsMessage, 0, 0);
    if (stop) return;
  }
}

void TPresenter::HandleEvents() {
  std::deque<xcb_generic_event_t*> events;
  bool lost;
  {
    std::lock_guard g(FLock);
    events.swap(FEvents);
    lost = FLost;
  }
  for (size_t i = 0; i < events.size(); ++i) {
    const uint8_t type = events[i]->response_type & 0x7F;
    // Only the last of a run of moves matters; the ones before it would only cost time.
    const bool moreMotion = type == XCB_MOTION_NOTIFY && i + 1 < events.size() &&
                            (events[i + 1]->response_type & 0x7F) == XCB_MOTION_NOTIFY;
    if (FConnection) HandleEvent(events[i], moreMotion);
    free(events[i]);
  }
  if (lost && Error.empty()) LoseConnection();
}

void TPresenter::LoseConnection() {
  Error = "the X display closed the connection";
  std::vector<HWND> own;
  for (auto& [window, shown] : FShown) {
    shown.XWindow = 0;
    shown.Mapped = false;
    FreeImage(shown.Image);  // detaching on a closed connection does nothing
    if (!shown.Foreign) own.push_back(window);
  }
  for (HWND w : own)
    if (IsWindow(w)) SendMessage(w, WM_CLOSE, 0, 0);
}

HWND TPresenter::Find(xcb_window_t XWindow) {
  for (auto& [window, shown] : FShown)
    if (shown.XWindow == XWindow && XWindow) return window;
  return nullptr;
}

// The window system's screen follows the display: where the X window lies on the root
// window is where its window lies on the screen, so popups open beside it.
TPoint TPresenter::ScreenPoint(HWND Window, int16_t RootX, int16_t RootY, int16_t X, int16_t Y) {
  TShown& s = FShown[Window];
  const TPoint place{RootX - X, RootY - Y};
  TRect r;
  GetWindowRect(Window, r);
  if (place != TPoint{r.Left, r.Top}) {
    s.Place = place;
    FPlacing = true;
    SetWindowPos(Window, nullptr, place.X, place.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FPlacing = false;
    GetWindowRect(Window, r);
  }
  return TPoint{r.Left + X, r.Top + Y};
}

void TPresenter::HandleEvent(const xcb_generic_event_t* Event, bool MoreMotionFollows) {
  switch (Event->response_type & 0x7F) {
    case XCB_EXPOSE: {
      auto* e = reinterpret_cast<const xcb_expose_event_t*>(Event);
      if (HWND w = Find(e->window)) {
        TRect r = Bounds(e->x, e->y, e->width, e->height);
        Push(w, FShown[w], &r, 1);
      }
      break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      auto* e = reinterpret_cast<const xcb_button_press_event_t*>(Event);
      HWND w = Find(e->event);
      if (!w) break;
      const bool down = (Event->response_type & 0x7F) == XCB_BUTTON_PRESS;
      const TPoint p = ScreenPoint(w, e->root_x, e->root_y, e->event_x, e->event_y);
      // The display knows no double clicks; the window system does (a third press is single).
      bool twice = false;
      if (down && e->detail <= 3) {
        twice = e->detail == FLastPress.Button && !FLastPress.Double && e->time - FLastPress.Time <= kDoubleClickMs &&
                std::abs(e->root_x - FLastPress.X) <= kDoubleClickReach &&
                std::abs(e->root_y - FLastPress.Y) <= kDoubleClickReach;
        FLastPress = {e->detail, e->time, e->root_x, e->root_y, twice};
      }
      switch (e->detail) {
        case 1: InjectMouseButton(MouseButton::Left, down, p, twice); break;
        case 2: InjectMouseButton(MouseButton::Middle, down, p, twice); break;
        case 3: InjectMouseButton(MouseButton::Right, down, p, twice); break;
        // Wheel notches come as presses of buttons 4 to 7, each with its release.
        case 4: case 5: if (down) InjectMouseWheel(e->detail == 4 ? WHEEL_DELTA : -WHEEL_DELTA, p); break;
        case 6: case 7: if (down) InjectMouseWheel(e->detail == 7 ? WHEEL_DELTA : -WHEEL_DELTA, p, true); break;
        default: break;
      }
      break;
    }
    case XCB_MOTION_NOTIFY: {
      if (MoreMotionFollows) break;
      auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(Event);
      if (HWND w = Find(e->event)) InjectMouseMove(ScreenPoint(w, e->root_x, e->root_y, e->event_x, e->event_y));
      break;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(Event);
      HWND w = Find(e->event);
      if (!w || e->mode != XCB_NOTIFY_MODE_NORMAL) break;
      const TPoint p = ScreenPoint(w, e->root_x, e->root_y, e->event_x, e->event_y);
      // Leaving, the pointer is outside the window: the window system sees it go there.
      InjectMouseMove(p);
      break;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      auto* e = reinterpret_cast<const xcb_key_press_event_t*>(Event);
      if (!Find(e->event) || FSymsPerCode == 0) break;
      const size_t at = static_cast<size_t>(e->detail - FMinKeycode) * FSymsPerCode;
      if (e->detail < FMinKeycode || at >= FKeysyms.size()) break;
      if (uint32_t vk = VirtualKeyOf(FKeysyms[at])) InjectKey(vk, (Event->response_type & 0x7F) == XCB_KEY_PRESS);
      break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto* e = reinterpret_cast<const xcb_focus_in_event_t*>(Event);
      HWND w = Find(e->event);
      if (!w || e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) break;
      if ((Event->response_type & 0x7F) == XCB_FOCUS_IN)
        SetActiveWindow(w);
      else if (GetActiveWindow() == w)
        SetActiveWindow(nullptr);
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* e = reinterpret_cast<const xcb_client_message_event_t*>(Event);
      HWND w = Find(e->window);
      if (w && e->type == FProtocols && e->format == 32 && e->data.data32[0] == FDeleteWindow)
        SendMessage(w, WM_CLOSE, 0, 0);
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      // Someone else destroyed it (or its foreign parent): the window is closed.
      auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(Event);
      HWND w = Find(e->window);
      if (!w) break;
      TShown& s = FShown[w];
      s.XWindow = 0;
      s.Mapped = false;
      FreeImage(s.Image);
      if (!s.Foreign) SendMessage(w, WM_CLOSE, 0, 0);
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      // A window manager that sizes windows itself (a tiling one) wins: the window follows,
      // though never past the screen. What another client merely sends us is no size at all.
      auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(Event);
      HWND w = Find(e->window);
      if (!w || (Event->response_type & 0x80) || FShown[w].Foreign) break;
      const int width = std::min<int>(e->width, FScreen->width_in_pixels);
      const int height = std::min<int>(e->height, FScreen->height_in_pixels);
      if (width == FShown[w].Width && height == FShown[w].Height) break;
      FPlacing = true;
      SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      FPlacing = false;
      break;
    }
    case XCB_MAPPING_NOTIFY:
      LoadKeymap();
      break;
    default:
      break;
  }
}

bool TPresenter::Wanted(HWND Window) const {
  BackingImage image;
  return IsWindow(Window) && GetBackingImage(Window, image) && IsWindowVisible(Window) && !IsIconic(Window) &&
         image.Width > 0 && image.Height > 0;
}

void TPresenter::WindowChanged(HWND Window) {
  if (!OnOwnThread() || !FConnection || Window == FWindow) return;
  BackingImage image;
  const bool topLevel = IsWindow(Window) && GetBackingImage(Window, image);
  auto it = FShown.find(Window);
  if (!topLevel) {
    // Now a child window: what showed it goes.
    if (it != FShown.end()) {
      Forget(it->second);
      FShown.erase(it);
      UpdateGrab();
    }
    return;
  }
  if (it == FShown.end()) {
    if (!Wanted(Window)) return;
    it = FShown.emplace(Window, TShown{}).first;
  }
  Update(Window, it->second);
}

void TPresenter::WindowDestroyed(HWND Window) {
  if (!OnOwnThread() || !FConnection) return;
  auto it = FShown.find(Window);
  if (it == FShown.end()) return;
  Forget(it->second);
  FShown.erase(it);
  UpdateGrab();
  xcb_flush(FConnection);
}

bool TPresenter::PresentIn(HWND TopLevel, xcb_window_t Parent) {
  BackingImage image;
  if (!FConnection || !IsWindow(TopLevel) || !GetBackingImage(TopLevel, image)) return false;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, Parent), nullptr);
  if (!g) return false;
  free(g);
  TShown& s = FShown[TopLevel];
  if (s.Foreign != Parent) {
    Forget(s);
    s = TShown{};
    s.Foreign = Parent;
  }
  Update(TopLevel, s);
  return true;
}

void TPresenter::Create(HWND Window, TShown& S) {
  TRect r;
  GetWindowRect(Window, r);
  S.XWindow = xcb_generate_id(FConnection);
  S.Width = XSize(r.Width());
  S.Height = XSize(r.Height());
  S.Place = S.Foreign ? TPoint{} : XPlace(TPoint{r.Left, r.Top});
  const bool popup = !S.Foreign && (GetWindowLongPtr(Window, GWL_STYLE) & WS_POPUP);
  S.Popup = popup;
  // No background: the server leaves exposed pixels alone until the image arrives.
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, popup ? 1u : 0u, kEventMask, FScreen->default_colormap};
  xcb_create_window(FConnection, FScreen->root_depth, S.XWindow, S.Foreign ? S.Foreign : FScreen->root,
                    static_cast<int16_t>(S.Place.X), static_cast<int16_t>(S.Place.Y),
                    static_cast<uint16_t>(S.Width), static_cast<uint16_t>(S.Height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK |
                        XCB_CW_COLORMAP,
                    values);
  if (!S.Foreign) {
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, S.XWindow, FProtocols, XCB_ATOM_ATOM, 32, 1,
                        &FDeleteWindow);
    static const char kClass[] = "poise\0Poise";
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, S.XWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    SetFixedSize(S);
    S.Title.clear();
    SetTitle(S, GetWindowText(Window));
  }
  MakeImage(S);
}

void TPresenter::SetTitle(TShown& S, const std::string& Title) {
  if (S.Foreign || Title == S.Title) return;
  S.Title = Title;
  const auto length = static_cast<uint32_t>(Title.size());
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, S.XWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, length,
                      Title.data());
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, S.XWindow, FNetName, FUtf8, 8, length, Title.data());
}

// The window system sizes its windows itself; the window manager is asked to leave them so.
void TPresenter::SetFixedSize(const TShown& S) {
  uint32_t hints[18] = {};
  hints[0] = 1 | 16 | 32;  // user position, minimum and maximum size
  hints[5] = hints[7] = static_cast<uint32_t>(S.Width);
  hints[6] = hints[8] = static_cast<uint32_t>(S.Height);
  xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, S.XWindow, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

void TPresenter::Update(HWND Window, TShown& S) {
  const bool wanted = Wanted(Window);
  if (!wanted) {
    if (S.XWindow && S.Mapped) xcb_unmap_window(FConnection, S.XWindow);
    S.Mapped = false;
    UpdateGrab();
    xcb_flush(FConnection);
    return;
  }
  // A window made, sized or mapped again gets its whole image; otherwise only what changed.
  bool whole = !S.XWindow || !S.Mapped;
  if (!S.XWindow) Create(Window, S);
  TRect r;
  GetWindowRect(Window, r);
  if (XSize(r.Width()) != S.Width || XSize(r.Height()) != S.Height) {
    whole = true;
    S.Width = XSize(r.Width());
    S.Height = XSize(r.Height());
    if (!FPlacing) {
      const uint32_t size[] = {static_cast<uint32_t>(S.Width), static_cast<uint32_t>(S.Height)};
      xcb_configure_window(FConnection, S.XWindow, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
      if (!S.Foreign) SetFixedSize(S);
    }
    FreeImage(S.Image);
    MakeImage(S);
  }
  if (!S.Foreign && !FPlacing && XPlace(TPoint{r.Left, r.Top}) != S.Place) {
    S.Place = XPlace(TPoint{r.Left, r.Top});
    const uint32_t place[] = {static_cast<uint32_t>(S.Place.X), static_cast<uint32_t>(S.Place.Y)};
    xcb_configure_window(FConnection, S.XWindow, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
  }
  SetTitle(S, GetWindowText(Window));
  // A layered window's opacity is the compositor's to apply, as the desktop applies it.
  uint8_t alpha = 255;
  uint32_t flags = 0;
  const int opacity = GetLayeredWindowAttributes(Window, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) ? alpha : 255;
  if (opacity != S.Opacity) {
    S.Opacity = opacity;
    const uint32_t value = static_cast<uint32_t>(opacity) * 0x01010101u;
    if (opacity == 255)
      xcb_delete_property(FConnection, S.XWindow, FNetOpacity);
    else
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, S.XWindow, FNetOpacity, XCB_ATOM_CARDINAL, 32, 1, &value);
  }
  if (!S.Mapped) {
    xcb_map_window(FConnection, S.XWindow);
    S.Mapped = true;
  }
  UpdateGrab();
  if (whole)
    PushAll(Window, S);
  else
    xcb_flush(FConnection);
}

// A shown popup holds the pointer and the keyboard, as menus do, so that a click or a key
// anywhere on the display reaches it and can close it; events over our own windows still go
// to them.
void TPresenter::UpdateGrab() {
  xcb_window_t want = 0;
  for (const auto& [window, shown] : FShown)
    if (shown.Popup && shown.Mapped && shown.XWindow) want = shown.XWindow;
  if (want == FGrab) return;
  if (FGrab) {
    xcb_ungrab_pointer(FConnection, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(FConnection, XCB_CURRENT_TIME);
  }
  FGrab = want;
  if (!want) return;
  const uint16_t pointer = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                           XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
  // Another client holding them already is no reason to wait: the menu then works inside.
  xcb_discard_reply(FConnection, xcb_grab_pointer(FConnection, 1, want, pointer, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME)
                                     .sequence);
  xcb_discard_reply(FConnection, xcb_grab_keyboard(FConnection, 1, want, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC)
                                     .sequence);
}

void TPresenter::Forget(TShown& S) {
  if (!FConnection) return;
  FreeImage(S.Image);
  if (S.XWindow) xcb_destroy_window(FConnection, S.XWindow);
  S.XWindow = 0;
  S.Mapped = false;
}

bool TPresenter::MakeImage(TShown& S) {
  if (!FShm || S.Width <= 0 || S.Height <= 0) return false;
  TSharedImage image;
  image.Bytes = static_cast<size_t>(S.Width) * static_cast<size_t>(S.Height) * 4;
  const int fd = memfd_create("poise-x11-image", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* memory = ftruncate(fd, static_cast<off_t>(image.Bytes)) == 0
                     ? mmap(nullptr, image.Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
  if (memory == MAP_FAILED) {
    close(fd);
    return false;
  }
  image.Pixels = static_cast<uint32_t*>(memory);
  image.Segment = xcb_generate_id(FConnection);
  // The connection sends the descriptor and closes it.
  xcb_generic_error_t* error =
      xcb_request_check(FConnection, xcb_shm_attach_fd_checked(FConnection, image.Segment, fd, 1));
  if (error) {
    // A server on another machine cannot map our memory: plain images from now on.
    free(error);
    munmap(memory, image.Bytes);
    FShm = false;
    return false;
  }
  S.Image = image;
  return true;
}

void TPresenter::FreeImage(TSharedImage& Image) {
  if (!Image.Pixels) return;
  if (FConnection && Image.Segment) xcb_shm_detach(FConnection, Image.Segment);
  munmap(Image.Pixels, Image.Bytes);
  Image = TSharedImage{};
}

void TPresenter::BackingChanged(HWND TopLevel, const TRect* Rects, int Count) {
  if (!OnOwnThread() || !FConnection) return;
  auto it = FShown.find(TopLevel);
  if (it != FShown.end() && it->second.Mapped) Push(TopLevel, it->second, Rects, Count);
}

void TPresenter::Push(HWND Window, TShown& S, const TRect* Rects, int Count) {
  BackingImage backing;
  if (!S.XWindow || !S.Mapped || !GetBackingImage(Window, backing)) return;
  const TRect limit = IntersectRect(Bounds(0, 0, backing.Width, backing.Height), Bounds(0, 0, S.Width, S.Height));
  std::vector<uint32_t> rows;
  for (int i = 0; i < Count; ++i) {
    const TRect r = IntersectRect(Rects[i], limit);
    if (r.IsEmpty()) continue;
    auto copyRow = [&](int32_t Y, uint32_t* To) {
      const uint32_t* from = backing.Bits + static_cast<size_t>(Y) * backing.Width + r.Left;
      if (FSwap)
        for (int32_t x = 0; x < r.Width(); ++x) To[x] = __builtin_bswap32(from[x]);
      else
        std::memcpy(To, from, static_cast<size_t>(r.Width()) * 4);
    };
    if (S.Image.Pixels) {
      for (int32_t y = r.Top; y < r.Bottom; ++y) copyRow(y, S.Image.Pixels + static_cast<size_t>(y) * S.Width + r.Left);
      xcb_shm_put_image(FConnection, S.XWindow, FGC, static_cast<uint16_t>(S.Width), static_cast<uint16_t>(S.Height),
                        static_cast<uint16_t>(r.Left), static_cast<uint16_t>(r.Top), static_cast<uint16_t>(r.Width()),
                        static_cast<uint16_t>(r.Height()), static_cast<int16_t>(r.Left), static_cast<int16_t>(r.Top),
                        FScreen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, S.Image.Segment, 0);
      continue;
    }
    // Without shared memory the rows go in requests no longer than the server takes.
    const size_t rowBytes = static_cast<size_t>(r.Width()) * 4;
    const int32_t perRequest = std::max<int32_t>(1, static_cast<int32_t>((FMaxRequestBytes - 64) / rowBytes));
    for (int32_t top = r.Top; top < r.Bottom; top += perRequest) {
      const int32_t n = std::min(perRequest, r.Bottom - top);
      rows.resize(static_cast<size_t>(n) * r.Width());
      for (int32_t y = 0; y < n; ++y) copyRow(top + y, rows.data() + static_cast<size_t>(y) * r.Width());
      xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, S.XWindow, FGC, static_cast<uint16_t>(r.Width()),
                    static_cast<uint16_t>(n), static_cast<int16_t>(r.Left), static_cast<int16_t>(top), 0,
                    FScreen->root_depth, static_cast<uint32_t>(rows.size() * 4),
                    reinterpret_cast<const uint8_t*>(rows.data()));
    }
  }
  xcb_flush(FConnection);
}

}  // namespace

bool StartX11Presenter(const char* Display, std::string& Why) {
  TPresenter& p = Presenter();
  if (p.Users > 0) {
    if (std::this_thread::get_id() != p.Thread) {
      Why = "the display is already presented by another thread";
      return false;
    }
    ++p.Users;
    return true;
  }
  if (!p.Start(Display, Why)) return false;
  p.Users = 1;
  return true;
}

void StopX11Presenter() {
  TPresenter& p = Presenter();
  if (p.Users == 0 || std::this_thread::get_id() != p.Thread) return;
  if (--p.Users == 0) p.Stop();
}

bool X11PresenterRunning() { return Presenter().Users > 0; }

bool PresentInX11Window(HWND TopLevel, uint32_t Parent) {
  TPresenter& p = Presenter();
  return p.Users > 0 && std::this_thread::get_id() == p.Thread && p.PresentIn(TopLevel, Parent);
}

uint32_t X11WindowOf(HWND TopLevel) {
  TPresenter& p = Presenter();
  return p.Users > 0 ? p.WindowOf(TopLevel) : 0;
}

void SyncX11Presenter() {
  TPresenter& p = Presenter();
  if (p.Users > 0) p.Sync();
}

std::string X11PresenterError() { return Presenter().Users > 0 ? Presenter().Error : std::string(); }

}  // namespace win
