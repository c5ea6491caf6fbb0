// Touch input of the stand-in. Handles are serial numbers that are never reused, so a stale
// handle can only fail; frames no window closed are dropped once too many are waiting.
#include "platform/win/Touch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/win/Input.h"
#include "platform/win/WindowRecord.h"

namespace win {

namespace {

// Counts the open frames of all windows together. InjectTouchFrame drops the lowest handle, which
// is the oldest, before storing a frame that would exceed it.
constexpr size_t kMaxOpenFrames = 256;

// A contact from its Down to its Up. Wnd is fixed at the Down, so later moves go to the same
// window even when the point has left it.
struct TContact {
  HWND Wnd = nullptr;
  bool Primary = false;
};

// Lock guards all the other fields. It is released before a message is sent or mouse input is
// injected, because a handler may call back into functions here that take it.
struct TTouchState {
  std::mutex Lock;
  std::map<HWND, uint32_t> Windows;  // registered for touch, with their flags
  std::map<HWND, uint32_t> HitTesting;  // registered for touch hit testing
  std::map<HWND, std::map<uint32_t, GESTURECONFIG>> Gestures;
  std::map<uint32_t, TContact> Contacts;
  std::map<HTOUCHINPUT, std::vector<TOUCHINPUT>> Frames;
  std::map<HGESTUREINFO, GESTUREINFO> GestureInfos;
  // Shared by touch frames and gesture infos, so no number serves both; starting at 1 means 0 is
  // never issued.
  HTOUCHINPUT Next = 1;
  bool Promoted = false;  // the last mouse input came from a touch
  TDigitizer Digitizer;
};

TTouchState& State() {
  static TTouchState* state = new TTouchState;  // outlives every window's teardown
  return *state;
}

// 10.5 becomes 1050. NaN and infinities become 0, and the clamp keeps the rounded value within
// what int32_t can hold before the cast.
int32_t Hundredths(double V) {
  return std::isfinite(V) ? static_cast<int32_t>(std::clamp(std::nearbyint(V * 100), -2e9, 2e9)) : 0;
}

// Going through hundredths first makes the pixel agree with the coordinates reported in
// TOUCHINPUT: 10.999 rounds to 1100 and lands on pixel 11. floor keeps negatives consistent, so
// -0.5 lands on -1.
TPoint PixelOf(double X, double Y) {
  return TPoint{static_cast<int32_t>(std::floor(Hundredths(X) / 100.0)),
                static_cast<int32_t>(std::floor(Hundredths(Y) / 100.0))};
}

// The primary contact of a window that takes no touch input arrives as the mouse.
void PromoteToMouse(const TTouchPoint& P) {
  const TPoint at = PixelOf(P.X, P.Y);
  switch (P.Action) {
    case TouchAction::Down: InjectMouseButton(MouseButton::Left, true, at); break;
    case TouchAction::Move: InjectMouseMove(at); break;
    case TouchAction::Up: InjectMouseButton(MouseButton::Left, false, at); break;
  }
  // Marked after the injection, so a ForgetPromotedMouse call made during it cannot wipe the mark.
  // The lock is also taken only now, leaving it free while the input is injected.
  std::lock_guard<std::mutex> g(State().Lock);
  State().Promoted = true;
}

// Packed answers: the score in bits 32..47 (one more than the score, so 0 stays the default),
// the adjusted point in the low 32 bits.
bool Unpack(LRESULT Answer, TOUCH_HIT_TESTING_PROXIMITY_EVALUATION& E) {
  const uint64_t a = static_cast<uint64_t>(Answer);
  const uint32_t score = static_cast<uint32_t>((a >> 32) & 0xFFFF);
  // A zero answer, as from a window that does not handle the message, is refused here and the
  // contact stays where it was.
  if (score == 0 || score - 1 > TOUCH_HIT_TESTING_PROXIMITY_FARTHEST) return false;
  E.score = static_cast<uint16_t>(score - 1);
  // The casts to int16_t bring the sign back: 0xFFFB reads as -5.
  E.adjustedPoint = TPoint{static_cast<int16_t>(a & 0xFFFF), static_cast<int16_t>((a >> 16) & 0xFFFF)};
  return true;
}

// Asks a window registered for hit testing where a new contact with an area lands.
void AdjustByHitTesting(HWND Wnd, TTouchPoint& P) {
  if (!Wnd || P.ContactWidth <= 0 || P.ContactHeight <= 0) return;
  {
    // The lock covers only the lookup and is gone before SendMessage below.
    std::lock_guard<std::mutex> g(State().Lock);
    if (!State().HitTesting.count(Wnd)) return;
  }
  TOUCH_HIT_TESTING_INPUT in{};
  in.pointerId = P.ID;
  in.point = PixelOf(P.X, P.Y);
  // Half sizes round up, and the + 1 below allows for the exclusive right and bottom edges: width
  // 4 around X 100 gives 98..103, five pixels centred on the point.
  const int hw = static_cast<int>(std::ceil(P.ContactWidth / 2)), hh = static_cast<int>(std::ceil(P.ContactHeight / 2));
  in.boundingBox = TRect{in.point.X - hw, in.point.Y - hh, in.point.X + hw + 1, in.point.Y + hh + 1};
  in.nonOccludedBoundingBox = in.boundingBox;
  TOUCH_HIT_TESTING_PROXIMITY_EVALUATION e{};
  if (!Unpack(SendMessage(Wnd, WM_TOUCHHITTESTING, 0, reinterpret_cast<LPARAM>(&in)), e)) return;
  // Adding the difference in whole pixels keeps the fraction: 100.25 adjusted from pixel 100 to
  // 104 becomes 104.25.
  P.X += e.adjustedPoint.X - in.point.X;
  P.Y += e.adjustedPoint.Y - in.point.Y;
}

// The first contact on a window that takes no touch input lets it choose its gestures.
void NotifyGestures(HWND Wnd, const TTouchPoint& P) {
  if (!Wnd) return;
  {
    std::lock_guard<std::mutex> g(State().Lock);
    // Nothing is sent while another contact is down, or when the window is registered for touch.
    if (!State().Contacts.empty() || State().Windows.count(Wnd)) return;
  }
  const TPoint at = PixelOf(P.X, P.Y);
  GESTURENOTIFYSTRUCT n{sizeof(GESTURENOTIFYSTRUCT), 0, Wnd,
                        POINTS{static_cast<int16_t>(at.X), static_cast<int16_t>(at.Y)}, P.ID};
  SendMessage(Wnd, WM_GESTURENOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

}  // namespace

bool SetGestureConfig(HWND Wnd, uint32_t, UINT Count, const GESTURECONFIG* Configs, UINT Size) {
  if (!IsWindow(Wnd) || !Configs || Size != sizeof(GESTURECONFIG)) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  // Entries are merged by dwID: a later one with the same id replaces the earlier, and ids not
  // listed keep their settings.
  for (UINT i = 0; i < Count; ++i) State().Gestures[Wnd][Configs[i].dwID] = Configs[i];
  return true;
}

bool GetGestureConfig(HWND Wnd, uint32_t, uint32_t, UINT* Count, GESTURECONFIG* Configs, UINT Size) {
  if (!IsWindow(Wnd) || !Count || !Configs || Size != sizeof(GESTURECONFIG)) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  const auto& set = State().Gestures[Wnd];
  // The caller fills in each dwID as the question; an id that was never configured answers 0 for
  // both dwWant and dwBlock.
  for (UINT i = 0; i < *Count; ++i) {
    auto it = set.find(Configs[i].dwID);
    Configs[i].dwWant = it != set.end() ? it->second.dwWant : 0;
    Configs[i].dwBlock = it != set.end() ? it->second.dwBlock : 0;
  }
  return true;
}

uintptr_t GetMessageExtraInfo() {
  std::lock_guard<std::mutex> g(State().Lock);
  // PromoteToMouse raises the flag; ForgetPromotedMouse and ResetTouchState lower it.
  return State().Promoted ? MI_WP_SIGNATURE | 0x80 : 0;
}

bool GetGestureInfo(HGESTUREINFO Info, GESTUREINFO* Out) {
  if (!Out) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  auto it = State().GestureInfos.find(Info);
  if (it == State().GestureInfos.end()) return false;
  *Out = it->second;
  return true;
}

bool CloseGestureInfoHandle(HGESTUREINFO Info) {
  std::lock_guard<std::mutex> g(State().Lock);
  return State().GestureInfos.erase(Info) > 0;
}

LRESULT InjectGesture(HWND Window, const GESTUREINFO& Info) {
  if (!IsWindow(Window)) return 0;
  HGESTUREINFO h = 0;
  {
    std::lock_guard<std::mutex> g(State().Lock);
    h = State().Next++;
    GESTUREINFO& i = State().GestureInfos[h];
    // The caller's copy is taken first, then the size and target are overwritten, so those two
    // need not be filled in.
    i = Info;
    i.cbSize = sizeof(GESTUREINFO);
    i.hwndTarget = Window;
  }
  const LRESULT r = SendMessage(Window, WM_GESTURE, 0, static_cast<LPARAM>(h));
  // The handle lives only as long as the send. If the handler has closed it already, this second
  // close finds nothing and does no harm.
  CloseGestureInfoHandle(h);
  return r;
}

bool RegisterTouchHitTestingWindow(HWND Wnd, uint32_t Value) {
  if (!IsWindow(Wnd)) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  // A Value without this bit removes the registration, and that also counts as success.
  if (Value & TOUCH_HIT_TESTING_CLIENT)
    State().HitTesting[Wnd] = Value;
  else
    State().HitTesting.erase(Wnd);
  return true;
}

bool EvaluateProximityToRect(const TRect* Box, const TOUCH_HIT_TESTING_INPUT* Input,
                             TOUCH_HIT_TESTING_PROXIMITY_EVALUATION* E) {
  // The empty-box test also protects the clamps below, which need a lower bound no greater than
  // the upper one.
  if (!Box || !Input || !E || Box->IsEmpty()) return false;
  const TPoint p = Input->point;
  const TPoint nearest{std::clamp(p.X, Box->Left, Box->Right - 1), std::clamp(p.Y, Box->Top, Box->Bottom - 1)};
  if (IntersectRect(*Box, Input->boundingBox).IsEmpty() && !Box->Contains(p)) return false;
  // Half the diagonal of the contact's box, at least 1 so the division below is defined. A 6 x 8
  // box gives 5, so a distance of 1 scores a fifth of the farthest value, rounded up; a point
  // inside Box scores 0.
  const double reach = std::max(1.0, std::hypot(Input->boundingBox.Width() / 2.0, Input->boundingBox.Height() / 2.0));
  const double d = std::hypot(double(nearest.X) - p.X, double(nearest.Y) - p.Y);
  E->score = static_cast<uint16_t>(std::min<double>(TOUCH_HIT_TESTING_PROXIMITY_FARTHEST,
                                                    std::ceil(d / reach * TOUCH_HIT_TESTING_PROXIMITY_FARTHEST)));
  E->adjustedPoint = nearest;
  return true;
}

LRESULT PackTouchHitTestingProximityEvaluation(const TOUCH_HIT_TESTING_INPUT*,
                                               const TOUCH_HIT_TESTING_PROXIMITY_EVALUATION* E) {
  if (!E) return TOUCH_HIT_TESTING_DEFAULT;
  // Passing through uint16_t stops a negative coordinate from spreading its sign bits into the
  // score.
  const uint64_t point = (static_cast<uint64_t>(static_cast<uint16_t>(E->adjustedPoint.Y)) << 16) |
                         static_cast<uint16_t>(E->adjustedPoint.X);
  // The inverse of Unpack: score 0 at point (10, 20) packs to 0x10014000A.
  return static_cast<LRESULT>((static_cast<uint64_t>(std::min<uint16_t>(E->score, TOUCH_HIT_TESTING_PROXIMITY_FARTHEST) + 1) << 32) | point);
}

bool RegisterTouchWindow(HWND Wnd, uint32_t Flags) {
  if (!IsWindow(Wnd)) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  // Registering again just replaces the flags.
  State().Windows[Wnd] = Flags;
  return true;
}

bool UnregisterTouchWindow(HWND Wnd) {
  if (!IsWindow(Wnd)) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  return State().Windows.erase(Wnd) > 0;
}

bool IsTouchWindow(HWND Wnd, uint32_t* Flags) {
  if (!IsWindow(Wnd)) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  auto it = State().Windows.find(Wnd);
  if (it == State().Windows.end()) return false;
  if (Flags) *Flags = it->second;
  return true;
}

bool GetTouchInputInfo(HTOUCHINPUT Input, UINT Count, TOUCHINPUT* Inputs, int Size) {
  if (!Inputs || Size != static_cast<int>(sizeof(TOUCHINPUT)) || Count == 0) return false;
  std::lock_guard<std::mutex> g(State().Lock);
  auto it = State().Frames.find(Input);
  if (it == State().Frames.end()) return false;
  // A Count below the frame's size gets the first entries and still succeeds. Reading does not
  // close the handle.
  const size_t n = std::min<size_t>(Count, it->second.size());
  std::copy_n(it->second.begin(), n, Inputs);
  return true;
}

bool CloseTouchInputHandle(HTOUCHINPUT Input) {
  std::lock_guard<std::mutex> g(State().Lock);
  return State().Frames.erase(Input) > 0;
}

// Both coordinate systems are the same here, so the point is left as it is and only the window is
// checked.
bool PhysicalToLogicalPoint(HWND Wnd, TPoint&) { return IsWindow(Wnd); }

void SetDigitizer(const TDigitizer& Value) {
  std::lock_guard<std::mutex> g(State().Lock);
  State().Digitizer = Value;
}

TDigitizer Digitizer() {
  std::lock_guard<std::mutex> g(State().Lock);
  return State().Digitizer;
}

int GetSystemMetrics(int Index) {
  // Works on a copy, so the lock is not held here.
  const TDigitizer d = Digitizer();
  switch (Index) {
    case SM_DIGITIZER: return d.Digitizer;
    case SM_MAXIMUMTOUCHES: return d.MaximumTouches;
    case SM_TABLETPC: return d.TabletPC ? 1 : 0;
    case SM_CONVERTIBLESLATEMODE: return d.ConvertibleSlateMode;
    case SM_SYSTEMDOCKED: return d.Docked ? 1 : 0;
    default: return 0;
  }
}

void InjectTouchFrame(const std::vector<TTouchPoint>& Points) {
  // Collects the frame's contacts per window, so each window gets one WM_TOUCH carrying all of its
  // own.
  std::map<HWND, std::vector<TOUCHINPUT>> byWindow;
  std::vector<TTouchPoint> promoted;
  const uint32_t now = GetTickCount();
  // Hit testing sends messages, so the windows under new contacts are found before locking.
  std::vector<TTouchPoint> points = Points;
  // Runs parallel to points; only entries for a Down are filled.
  std::vector<HWND> under(points.size(), nullptr);
  bool first = true;
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].Action != TouchAction::Down) continue;
    under[i] = WindowFromPoint(PixelOf(points[i].X, points[i].Y));
    AdjustByHitTesting(under[i], points[i]);
    // Contacts are recorded only further down, so a second Down in this frame would still find
    // none; the flag limits the notice to the first.
    if (first) NotifyGestures(under[i], points[i]);
    first = false;
  }
  {
    std::lock_guard<std::mutex> g(State().Lock);
    TTouchState& s = State();
    for (size_t i = 0; i < points.size(); ++i) {
      const TTouchPoint& p = points[i];
      auto known = s.Contacts.find(p.ID);
      // Skips a Down whose ID is already touching, and a Move or Up whose ID is not.
      if ((p.Action == TouchAction::Down) == (known != s.Contacts.end())) continue;
      TContact c;
      if (p.Action == TouchAction::Down) {
        c.Wnd = under[i];
        // A Down outside every window is not recorded, so its later Move and Up are skipped as
        // well.
        if (!c.Wnd) continue;
        // Only a contact that starts while no other is down is primary. When it lifts before the
        // others, none of them takes over.
        c.Primary = s.Contacts.empty();
        s.Contacts[p.ID] = c;
      } else {
        // Copied before the erase below, which invalidates the iterator.
        c = known->second;
        if (p.Action == TouchAction::Up) s.Contacts.erase(known);
      }
      if (!IsWindow(c.Wnd)) continue;
      // Looked up for every event, so a window that unregisters during a contact gets the rest as
      // mouse input if the contact is primary, and otherwise nothing.
      if (!s.Windows.count(c.Wnd)) {
        if (c.Primary) promoted.push_back(p);
        continue;
      }
      TOUCHINPUT t{};
      t.x = Hundredths(p.X);
      t.y = Hundredths(p.Y);
      t.dwID = p.ID;
      t.dwFlags = p.Action == TouchAction::Down   ? TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE
                  : p.Action == TouchAction::Move ? TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE
                                                  : TOUCHEVENTF_UP;
      if (c.Primary) t.dwFlags |= TOUCHEVENTF_PRIMARY;
      t.dwTime = now;
      // A negative size leaves the contact area unreported, while zero is reported.
      if (p.ContactWidth >= 0 && p.ContactHeight >= 0) {
        t.dwMask |= TOUCHINPUTMASKF_CONTACTAREA;
        t.cxContact = static_cast<uint32_t>(Hundredths(p.ContactWidth));
        t.cyContact = static_cast<uint32_t>(Hundredths(p.ContactHeight));
      }
      byWindow[c.Wnd].push_back(t);
    }
    for (auto& [wnd, inputs] : byWindow) {
      while (s.Frames.size() >= kMaxOpenFrames) s.Frames.erase(s.Frames.begin());
      const HTOUCHINPUT h = s.Next++;
      // Read before the vector is moved away on the next line.
      const UINT count = static_cast<UINT>(inputs.size());
      s.Frames[h] = std::move(inputs);
      // Posted rather than sent, so the call does not wait for the handler while the lock is held.
      PostMessage(wnd, WM_TOUCH, count, static_cast<LPARAM>(h));
    }
  }
  // Left until the lock is released, because PromoteToMouse takes it itself.
  for (const TTouchPoint& p : promoted) PromoteToMouse(p);
}

void InjectTouch(uint32_t ID, TouchAction Action, double X, double Y) {
  InjectTouchFrame({TTouchPoint{ID, Action, X, Y}});
}

// Window registrations, gesture settings, the digitizer and the handle counter survive, so handles
// issued earlier stay invalid.
void ResetTouchState() {
  std::lock_guard<std::mutex> g(State().Lock);
  State().Contacts.clear();
  State().Frames.clear();
  State().GestureInfos.clear();
  State().Promoted = false;
}

namespace detail {

void ForgetPromotedMouse() {
  std::lock_guard<std::mutex> g(State().Lock);
  State().Promoted = false;
}

// Drops what is keyed by the window, so a later window with the same handle value does not inherit
// it. Its contacts go too, and their remaining Move and Up events are then skipped.
void ForgetTouchWindow(HWND Wnd) {
  std::lock_guard<std::mutex> g(State().Lock);
  TTouchState& s = State();
  s.Windows.erase(Wnd);
  s.HitTesting.erase(Wnd);
  s.Gestures.erase(Wnd);
  std::erase_if(s.Contacts, [Wnd](const auto& c) { return c.second.Wnd == Wnd; });
}

}  // namespace detail

}  // namespace win
