// Touch on Windows is the system's: touch windows and their inputs, touch hit testing (its
// evaluation calls came with Windows 8 and are looked up, so the module still loads where
// they are missing), gesture configuration and records, the mark on mouse input made from
// touch, and the digitizer's metrics. A digitizer set by a test stands in for the system's, as
// on the stand-in. Touch injection needs a touch digitizer the system drives itself; it is not
// offered here, so the injection calls do nothing.
#include "platform/win/Touch.h"

#include <mutex>
#include <optional>

#include "platform/win/windows/System.h"

namespace win {

static_assert(sizeof(TOUCHINPUT) == sizeof(::TOUCHINPUT) && offsetof(TOUCHINPUT, cyContact) == offsetof(::TOUCHINPUT, cyContact));
static_assert(sizeof(TOUCH_HIT_TESTING_INPUT) == sizeof(::TOUCH_HIT_TESTING_INPUT));
static_assert(sizeof(TOUCH_HIT_TESTING_PROXIMITY_EVALUATION) == sizeof(::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION));
static_assert(sizeof(GESTURECONFIG) == sizeof(::GESTURECONFIG) && sizeof(GESTURENOTIFYSTRUCT) == sizeof(::GESTURENOTIFYSTRUCT));
static_assert(sizeof(GESTUREINFO) == sizeof(::GESTUREINFO) && offsetof(GESTUREINFO, ullArguments) == offsetof(::GESTUREINFO, ullArguments));

namespace {

::HWND System(HWND Wnd) { return reinterpret_cast<::HWND>(Wnd); }

template <class TFunction>
TFunction User32(const char* Name) {
  static ::HMODULE user = GetModuleHandleW(L"user32.dll");
  return user ? reinterpret_cast<TFunction>(reinterpret_cast<void*>(::GetProcAddress(user, Name))) : nullptr;
}

std::mutex gDigitizerLock;
std::optional<TDigitizer> gDigitizer;  // set by a test; otherwise the system's

}  // namespace

bool RegisterTouchWindow(HWND Wnd, uint32_t Flags) { return ::RegisterTouchWindow(System(Wnd), Flags); }
bool UnregisterTouchWindow(HWND Wnd) { return ::UnregisterTouchWindow(System(Wnd)); }
bool IsTouchWindow(HWND Wnd, uint32_t* Flags) {
  ULONG flags = 0;
  const bool is = ::IsTouchWindow(System(Wnd), &flags);
  if (Flags) *Flags = flags;
  return is;
}
bool GetTouchInputInfo(HTOUCHINPUT Input, UINT Count, TOUCHINPUT* Inputs, int Size) {
  return ::GetTouchInputInfo(reinterpret_cast<::HTOUCHINPUT>(Input), Count, reinterpret_cast<::TOUCHINPUT*>(Inputs), Size);
}
bool CloseTouchInputHandle(HTOUCHINPUT Input) { return ::CloseTouchInputHandle(reinterpret_cast<::HTOUCHINPUT>(Input)); }
bool PhysicalToLogicalPoint(HWND Wnd, TPoint& Point) {
  return ::PhysicalToLogicalPoint(System(Wnd), reinterpret_cast<POINT*>(&Point));
}

bool RegisterTouchHitTestingWindow(HWND Wnd, uint32_t Value) {
  using TRegister = BOOL(WINAPI*)(::HWND, ULONG);
  static const TRegister call = User32<TRegister>("RegisterTouchHitTestingWindow");
  return call && call(System(Wnd), Value);
}
bool EvaluateProximityToRect(const TRect* ControlBoundingBox, const TOUCH_HIT_TESTING_INPUT* Input,
                             TOUCH_HIT_TESTING_PROXIMITY_EVALUATION* Evaluation) {
  using TEvaluate = BOOL(WINAPI*)(const RECT*, const ::TOUCH_HIT_TESTING_INPUT*, ::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION*);
  static const TEvaluate call = User32<TEvaluate>("EvaluateProximityToRect");
  return call && call(reinterpret_cast<const RECT*>(ControlBoundingBox),
                      reinterpret_cast<const ::TOUCH_HIT_TESTING_INPUT*>(Input),
                      reinterpret_cast<::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION*>(Evaluation));
}
LRESULT PackTouchHitTestingProximityEvaluation(const TOUCH_HIT_TESTING_INPUT* Input,
                                               const TOUCH_HIT_TESTING_PROXIMITY_EVALUATION* Evaluation) {
  using TPack = LRESULT(WINAPI*)(const ::TOUCH_HIT_TESTING_INPUT*, const ::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION*);
  static const TPack call = User32<TPack>("PackTouchHitTestingProximityEvaluation");
  return call ? call(reinterpret_cast<const ::TOUCH_HIT_TESTING_INPUT*>(Input),
                     reinterpret_cast<const ::TOUCH_HIT_TESTING_PROXIMITY_EVALUATION*>(Evaluation))
              : TOUCH_HIT_TESTING_DEFAULT;
}

bool SetGestureConfig(HWND Wnd, uint32_t Reserved, UINT Count, const GESTURECONFIG* Configs, UINT Size) {
  return ::SetGestureConfig(System(Wnd), Reserved, Count,
                            reinterpret_cast<::GESTURECONFIG*>(const_cast<GESTURECONFIG*>(Configs)), Size);
}
bool GetGestureConfig(HWND Wnd, uint32_t Reserved, uint32_t Flags, UINT* Count, GESTURECONFIG* Configs, UINT Size) {
  return ::GetGestureConfig(System(Wnd), Reserved, Flags, Count, reinterpret_cast<::GESTURECONFIG*>(Configs), Size);
}

bool GetGestureInfo(HGESTUREINFO Info, GESTUREINFO* Out) {
  if (!Out) return false;
  Out->cbSize = sizeof(::GESTUREINFO);
  return ::GetGestureInfo(reinterpret_cast<::HGESTUREINFO>(Info), reinterpret_cast<::GESTUREINFO*>(Out));
}
bool CloseGestureInfoHandle(HGESTUREINFO Info) {
  return ::CloseGestureInfoHandle(reinterpret_cast<::HGESTUREINFO>(Info));
}

uintptr_t GetMessageExtraInfo() { return static_cast<uintptr_t>(::GetMessageExtraInfo()); }

void SetDigitizer(const TDigitizer& Value) {
  std::lock_guard g(gDigitizerLock);
  gDigitizer = Value;
}

TDigitizer Digitizer() {
  {
    std::lock_guard g(gDigitizerLock);
    if (gDigitizer) return *gDigitizer;
  }
  TDigitizer d;
  d.Digitizer = ::GetSystemMetrics(SM_DIGITIZER);
  d.MaximumTouches = ::GetSystemMetrics(SM_MAXIMUMTOUCHES);
  d.TabletPC = ::GetSystemMetrics(SM_TABLETPC) != 0;
  d.ConvertibleSlateMode = ::GetSystemMetrics(SM_CONVERTIBLESLATEMODE);
  d.Docked = ::GetSystemMetrics(SM_SYSTEMDOCKED) != 0;
  return d;
}

int GetSystemMetrics(int Index) {
  {
    std::lock_guard g(gDigitizerLock);
    if (!gDigitizer) return ::GetSystemMetrics(Index);
  }
  const TDigitizer d = Digitizer();
  switch (Index) {
    case SM_DIGITIZER: return d.Digitizer;
    case SM_MAXIMUMTOUCHES: return d.MaximumTouches;
    case SM_TABLETPC: return d.TabletPC;
    case SM_CONVERTIBLESLATEMODE: return d.ConvertibleSlateMode;
    case SM_SYSTEMDOCKED: return d.Docked;
    default: return ::GetSystemMetrics(Index);
  }
}

void InjectTouchFrame(const std::vector<TTouchPoint>&) {}
void InjectTouch(uint32_t, TouchAction, double, double) {}
LRESULT InjectGesture(HWND, const GESTUREINFO&) { return 0; }
void ResetTouchState() {
  std::lock_guard g(gDigitizerLock);
  gDigitizer.reset();
}

namespace detail {
// The system forgets a window's touch registration with the window.
void ForgetTouchWindow(HWND) {}
// The system marks the mouse input it makes from touch itself.
void ForgetPromotedMouse() {}
}  // namespace detail

}  // namespace win
