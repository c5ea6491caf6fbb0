// The touch list keeps the records of one control next to each other, in the order their
// touches began; a record lives from its down (or hover) until its up. Between messages every
// record is marked delivered, and a down becomes a move after its first delivery.
#include "touch/TouchTools.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// System flags fill the low 16 bits of a record's Flags and the engine's own tf flags sit in bits
// 29 to 31, so masking with this separates the two.
constexpr uint32_t kSystemFlags = 0xFFFF;
constexpr uint32_t kHoverOnly = win::TOUCHEVENTF_INRANGE;

// The low four bits are MOVE, DOWN, UP and INRANGE, so a contact that is in range and also moving,
// going down or lifting is no hover.
bool HoverOnly(uint32_t Flags) { return (Flags & 0xF) == kHoverOnly; }

TTouchSupport gSupport;
bool gGesturesOff = false;
TGestureFilter gGestureFilter;
TTouchSizes gSizes;
TTouchModeHook gModeHook;

}  // namespace

TTouchEngine::TTouchEngine(TComponent* AOwner) : TComponent(AOwner) {}

TTouchEngine::~TTouchEngine() { MarkDestroying(); }

// Index counts from the start of the group Deliver is handing out. Outside a delivery FGroupCount
// is 0, so every index yields the shared empty record.
const TTouchRecord& TTouchEngine::TouchAt(int Index) const {
  static const TTouchRecord none;
  const int i = FGroupStart + Index;
  if (Index < 0 || Index >= FGroupCount || i >= static_cast<int>(FRecords.size())) return none;
  return FRecords[i];
}

// Where no child is hit, the window itself is asked. A null result still gets a record, which
// Deliver drops at the end of its pass.
TControl* TTouchEngine::TargetAt(TWinControl* Window, TPoint Client) {
  TControl* c = Window->ControlAtPos(Client, false, false);
  if (!c) c = Window;
  return c->Perform(CM_TOUCH, TouchQuery, 0) ? c : nullptr;
}

void TTouchEngine::Update(TWinControl* Window, const TLifeToken& WindowLife, const win::TOUCHINPUT& Input) {
  auto find = [&] {
    for (size_t i = 0; i < FRecords.size(); ++i)
      if (FRecords[i].ID == Input.dwID) return static_cast<int>(i);
    return -1;
  };
  int at = find();
  // The same touch twice in one message: what came first is delivered first.
  if (at >= 0 && !(FRecords[at].Flags & tfDelivered)) {
    // Deliver runs control code that may free the engine or the window, and it erases records, so
    // both lives are checked and the index is looked up afresh.
    const TLifeToken self = LifeToken();
    Deliver();
    if (!self.Alive() || !WindowLife.Alive()) return;
    at = find();
  }
  // Input is in hundredths of a pixel. Floor keeps the fraction positive left of or above the
  // primary monitor: -150 becomes pixel -2 plus 0.5, where truncation would give -1 and -0.5.
  const double x = Input.x * 0.01, y = Input.y * 0.01;
  const TPoint screen{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))};
  const float fx = static_cast<float>(x - std::floor(x)), fy = static_cast<float>(y - std::floor(y));
  // Only a down or a hover picks a target. Moves and ups stay with the control that took the
  // touch, even after the finger has slid off it.
  if (Input.dwFlags & win::TOUCHEVENTF_DOWN || HoverOnly(Input.dwFlags)) {
    TPoint client = screen;
    win::PhysicalToLogicalPoint(Window->Handle(), client);
    client = Window->ScreenToClient(client);
    TControl* target = TargetAt(Window, client);
    if (at < 0) {
      // A new record goes behind the last one of the same control: with A, A, B in the list, a
      // touch on A is inserted at index 2. The life check keeps a dead control's records from
      // matching a new control at the same address.
      int after = -1;
      for (size_t i = 0; i < FRecords.size(); ++i)
        if (FRecords[i].Control == target && (!target || FRecords[i].Life.Alive())) after = static_cast<int>(i);
      TTouchRecord r;
      r.ID = Input.dwID;
      if ((Input.dwFlags & win::TOUCHEVENTF_DOWN) && after < 0 && target) r.Flags = tfCaptured;
      at = after < 0 ? static_cast<int>(FRecords.size()) : after + 1;
      FRecords.insert(FRecords.begin() + at, r);
    }
    FRecords[at].Control = target;
    FRecords[at].Life = target ? target->LifeToken() : TLifeToken();
  }
  // A move or up whose ID has no record, such as one on a spot where no control took the down,
  // ends here.
  if (at < 0) return;
  TTouchRecord& r = FRecords[at];
  float px = static_cast<float>(screen.X) + fx, py = static_cast<float>(screen.Y) + fy;
  if (r.Control && r.Life.Alive()) {
    const TPoint local = r.Control->ScreenToClient(screen);
    px = static_cast<float>(local.X) + fx, py = static_cast<float>(local.Y) + fy;
  }
  const bool area = Input.dwMask & win::TOUCHINPUTMASKF_CONTACTAREA;
  const float w = area ? static_cast<float>(Input.cxContact * 0.01) : -1;
  const float h = area ? static_cast<float>(Input.cyContact * 0.01) : -1;
  const uint32_t flags = Input.dwFlags & kSystemFlags;
  // Compared before the fields are overwritten. As Deliver has turned a delivered DOWN into MOVE,
  // a finger resting since its down already counts as unchanged on the next message.
  const bool same = (r.Flags & kSystemFlags) == flags && r.X == px && r.Y == py && r.Width == w && r.Height == h;
  r.X = px, r.Y = py, r.Width = w, r.Height = h;
  r.Time = Input.dwTime ? Input.dwTime : 1;
  // Assigning rather than adding clears tfDelivered, which is how Update notices a second input
  // for the same touch before the first was delivered.
  r.Flags = flags | (r.Flags & tfCaptured) | (same ? tfUnchanged : 0);
}

void TTouchEngine::Deliver() {
  // Records of freed controls belong to no control from here on.
  for (TTouchRecord& r : FRecords)
    if (r.Control && !r.Life.Alive()) r.Control = nullptr;
  // The controls to ask, in list order; each one's group is looked up again when its turn
  // comes, since an earlier control's handling may have changed the list.
  std::vector<std::pair<TControl*, TLifeToken>> due;
  for (size_t i = 0; i < FRecords.size(); ++i) {
    const TTouchRecord& r = FRecords[i];
    // An unchanged record does not make its control due, but if another touch of that control
    // changed, the control sees its whole group, resting touches included.
    if (!r.Control || (r.Flags & tfUnchanged)) continue;
    bool known = false;
    for (const auto& d : due) known |= d.first == r.Control;
    if (!known) due.emplace_back(r.Control, r.Life);
  }
  for (const auto& [control, life] : due) {
    if (!life.Alive()) continue;
    int start = -1, count = 0;
    for (size_t i = 0; i < FRecords.size(); ++i)
      if (FRecords[i].Control == control) {
        if (start < 0) start = static_cast<int>(i);
        ++count;
      }
    if (start < 0) continue;
    FGroupStart = start, FGroupCount = count;
    const TLifeToken self = LifeToken();
    control->Perform(CM_TOUCH, TouchDeliver, 0);
    // The handler freed the engine, so no member may be touched from here on.
    if (!self.Alive()) return;
    FGroupStart = FGroupCount = 0;
  }
  // Runs backwards so that erasing leaves the indices still to visit valid. Ups and hovers go
  // after their one delivery.
  for (int i = static_cast<int>(FRecords.size()) - 1; i >= 0; --i) {
    TTouchRecord& r = FRecords[i];
    if (!r.Control || !r.Life.Alive() || r.IsUp() || HoverOnly(r.Flags)) {
      FRecords.erase(FRecords.begin() + i);
      continue;
    }
    // Marking every survivor unchanged keeps touches that the next message does not mention from
    // triggering another delivery.
    r.Flags |= tfDelivered | tfUnchanged;
    if (r.IsDown()) r.Flags = (r.Flags & ~win::TOUCHEVENTF_DOWN) | win::TOUCHEVENTF_MOVE;
  }
}

void TTouchEngine::ProcessTouchMessage(TWinControl* Window, const TMessage& Message) {
  const auto input = static_cast<win::HTOUCHINPUT>(Message.LParam);
  const TLifeToken self = LifeToken();
  try {
    // The low word of WParam holds the number of touches, and LParam the handle to read them from.
    const int count = static_cast<int>(Message.WParam & 0xFFFF);
    std::vector<win::TOUCHINPUT> inputs(static_cast<size_t>(count));
    if (Window && count > 0 && Window->HandleAllocated() &&
        win::GetTouchInputInfo(input, static_cast<win::UINT>(count), inputs.data(), sizeof(win::TOUCHINPUT))) {
      // A control's handling of an earlier touch may free the window itself.
      const TLifeToken window = Window->LifeToken();
      for (const win::TOUCHINPUT& t : inputs) {
        if (!window.Alive() || !self.Alive()) break;
        Update(Window, window, t);
      }
      if (self.Alive()) Deliver();
    }
  } catch (...) {
    // A touch that cannot be handled is dropped; the handle is closed all the same.
  }
  win::CloseTouchInputHandle(input);
  // A handler that throws skips the reset in Deliver, so the group is cleared here too.
  if (self.Alive()) FGroupStart = FGroupCount = 0;
}

TTouchEngine* TouchEngine() {
  static std::unique_ptr<TTouchEngine> engine = [] {
    TouchSupport();
    return std::make_unique<TTouchEngine>(nullptr);
  }();
  return engine.get();
}

const TTouchSupport& TouchSupport() {
  // The static's initializer reads the digitizer once, on the first call; a later direct call of
  // InitTouchSupport refreshes the same gSupport.
  static const bool read = (InitTouchSupport(), true);
  (void)read;
  return gSupport;
}

void InitTouchSupport() {
  // The stand-in offers every touch function of the system.
  gSupport.Available = true;
  const int digitizer = win::GetSystemMetrics(win::SM_DIGITIZER);
  const bool integrated = digitizer & win::NID_INTEGRATED_TOUCH;
  const bool externalOrPen = digitizer & 0xC;
  const bool tablet = win::GetSystemMetrics(win::SM_TABLETPC) != 0;
  // The system reports 0 for slate mode and non-zero otherwise. An integrated touch screen outside
  // slate mode thus gets mode 1 if a tablet or one of the 0xC bits is reported, else 0.
  const bool slate = win::GetSystemMetrics(win::SM_CONVERTIBLESLATEMODE) == 0;
  gSupport.Mode = integrated && slate ? 2 : (externalOrPen || tablet) ? 1 : 0;
  gSupport.MaxTouches = win::GetSystemMetrics(win::SM_MAXIMUMTOUCHES);
  if (gSupport.Mode == 2) gSupport.MaxTouches = std::max(gSupport.MaxTouches, 2);
}

const TTouchSizes& TouchSizes() { return gSizes; }

void SetTouchModeHook(TTouchModeHook Hook) { gModeHook = std::move(Hook); }

// Mode and sizes are stored before the hook runs, so the hook already reads the new values.
// Setting the current mode again does nothing.
void SetTouchUIMode(int Mode, bool Quiet) {
  if (Mode == gSupport.Mode) return;
  gSupport.Mode = Mode;
  gSizes = Mode == 1 ? TTouchSizes{-1, 79} : TTouchSizes{1, 59};
  if (gModeHook) gModeHook(Mode, Quiet);
}

bool GesturesOff() { return gGesturesOff; }
void SetGesturesOff(bool Value) { gGesturesOff = Value; }
void SetGestureFilter(TGestureFilter Filter) { gGestureFilter = std::move(Filter); }

// The filter names exceptions: true from it means the window gets no gestures. Without a filter
// every window wants them, unless they are off or the touch mode is 0.
bool WantsGestures(TControl* Window) {
  if (gGesturesOff || TouchSupport().Mode == 0) return false;
  return !(gGestureFilter && gGestureFilter(Window));
}
