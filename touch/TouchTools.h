// The touch engine: turns the window system's multi-touch messages into per-control touch
// lists. A window hands every WM_TOUCH to the engine; the engine maps each touch point to
// the touch-enabled control under it, keeps the touches of one control together and asks
// that control to handle them once per message (CM_TOUCH), with its touches available by
// index through TouchAt. The library's touch mode comes from the machine's digitizer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/win/Touch.h"

// Sent by the engine to a control. WParam 0 asks whether the control takes touch input
// (Result 1 when it does); WParam 1 delivers its touches (the control's DoTouch).
constexpr win::UINT CM_TOUCH = CM_BASE + 0x100;
constexpr win::WPARAM TouchQuery = 0;
constexpr win::WPARAM TouchDeliver = 1;

// Record flags beside the system's touch-event flags in the low bits.
constexpr uint32_t tfCaptured = 1u << 29;   // the first down on a control that had no touches
constexpr uint32_t tfDelivered = 1u << 30;  // the control has seen the record
constexpr uint32_t tfUnchanged = 1u << 31;  // nothing moved since the last delivery

struct TTouchRecord {
  TControl* Control = nullptr;  // null: no control takes the touch
  TLifeToken Life;              // the control's, checked before it is touched
  uint32_t Reserved[2] = {};
  uint32_t ID = 0;
  uint32_t Time = 0;
  uint32_t Flags = 0;
  float X = 0, Y = 0;            // the control's client pixels with the sub-pixel part
  float Width = -1, Height = -1; // contact size in pixels; -1 when the system gives none
  uint32_t Pointer = 0;

  bool Captured() const { return Flags & tfCaptured; }
  bool IsDown() const { return Flags & win::TOUCHEVENTF_DOWN; }
  bool IsUp() const { return Flags & win::TOUCHEVENTF_UP; }
};

class TTouchEngine : public TComponent {
 public:
  explicit TTouchEngine(TComponent* AOwner);
  ~TTouchEngine() override;

  // Reads the message's touches, delivers them and closes the input handle; every failure
  // on the way is swallowed. Window is the control whose window received the message.
  void ProcessTouchMessage(TWinControl* Window, const TMessage& Message);

  // The touches of the control being delivered to, index 0 .. TouchCount() - 1 (read them in
  // its DoTouch). An index outside gives an empty record.
  int TouchCount() const { return FGroupCount; }
  const TTouchRecord& TouchAt(int Index) const;
  // Every record, grouped by control (for tests).
  const std::vector<TTouchRecord>& Records() const { return FRecords; }

 private:
  void Update(TWinControl* Window, const TLifeToken& WindowLife, const win::TOUCHINPUT& Input);
  void Deliver();
  TControl* TargetAt(TWinControl* Window, TPoint Client);

  std::vector<TTouchRecord> FRecords;
  int FGroupStart = 0;
  int FGroupCount = 0;
};

// The library's engine, made on first use, freed at exit.
TTouchEngine* TouchEngine();

// Library-wide touch state: the system's touch functions were found, the touch mode (0 none,
// 1 pen, external digitizer or tablet, 2 integrated touch screen in slate mode) and the
// number of touches the digitizer takes.
struct TTouchSupport {
  bool Available = false;
  int Mode = 0;
  int MaxTouches = 0;
};
const TTouchSupport& TouchSupport();
// Reads the digitizer again (start-up does it; tests call it after changing the digitizer).
void InitTouchSupport();

// Sizes of the library's touch layout that SetTouchUIMode switches.
struct TTouchSizes {
  int First = 1;
  int Second = 59;
};
const TTouchSizes& TouchSizes();
// Called when the mode changes: the menus rebuild their default look, others listen for the
// change unless Quiet. Installed by the layers above.
using TTouchModeHook = std::function<void(int Mode, bool Quiet)>;
void SetTouchModeHook(TTouchModeHook Hook);
void SetTouchUIMode(int Mode, bool Quiet);

// Gestures of the library's windows: off for all of them, or for the windows a filter (the
// menus install one for their popup windows) answers true for.
bool GesturesOff();
void SetGesturesOff(bool Value);
using TGestureFilter = std::function<bool(TControl* Window)>;
void SetGestureFilter(TGestureFilter Filter);
// Whether a window that is told it may choose its gestures wants them all.
bool WantsGestures(TControl* Window);
