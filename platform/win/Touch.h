// Multi-touch input of the window-system stand-in: windows registered for touch get
// WM_TOUCH with a handle to the frame's touch inputs (records laid out as the real system
// lays them out); other windows get the primary contact as mouse input. The digitizer is a
// setting of the stand-in, like the screen metrics: none unless a test or host sets one.
// Touch points are injected by id (down, move, up) in screen pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/Windows.h"

namespace win {

constexpr UINT WM_GESTURE = 0x0119;
constexpr UINT WM_TOUCHHITTESTING = 0x024D;

// Every input of one WM_TOUCH message: wParam's low word is the count, lParam the handle.
// The handle stays valid until CloseTouchInputHandle (DefWindowProc closes it).
using HTOUCHINPUT = uintptr_t;

#pragma pack(push, 8)
struct TOUCHINPUT {
  int32_t x;  // hundredths of a physical screen pixel
  int32_t y;
  void* hSource;
  uint32_t dwID;
  uint32_t dwFlags;
  uint32_t dwMask;
  uint32_t dwTime;  // milliseconds
  uintptr_t dwExtraInfo;
  uint32_t cxContact;  // hundredths of a pixel, with TOUCHINPUTMASKF_CONTACTAREA
  uint32_t cyContact;
};
#pragma pack(pop)
static_assert(sizeof(TOUCHINPUT) == 48);

constexpr uint32_t TOUCHEVENTF_MOVE = 0x0001;
constexpr uint32_t TOUCHEVENTF_DOWN = 0x0002;
constexpr uint32_t TOUCHEVENTF_UP = 0x0004;
constexpr uint32_t TOUCHEVENTF_INRANGE = 0x0008;
constexpr uint32_t TOUCHEVENTF_PRIMARY = 0x0010;
constexpr uint32_t TOUCHEVENTF_NOCOALESCE = 0x0020;
constexpr uint32_t TOUCHEVENTF_PEN = 0x0040;
constexpr uint32_t TOUCHEVENTF_PALM = 0x0080;
constexpr uint32_t TOUCHINPUTMASKF_TIMEFROMSYSTEM = 0x0001;
constexpr uint32_t TOUCHINPUTMASKF_EXTRAINFO = 0x0002;
constexpr uint32_t TOUCHINPUTMASKF_CONTACTAREA = 0x0004;

constexpr uint32_t TWF_FINETOUCH = 0x0001;
constexpr uint32_t TWF_WANTPALM = 0x0002;

bool RegisterTouchWindow(HWND Wnd, uint32_t Flags);
bool UnregisterTouchWindow(HWND Wnd);
bool IsTouchWindow(HWND Wnd, uint32_t* Flags);
// Copies up to Count inputs; Size must be sizeof(TOUCHINPUT). False for a closed or bad handle.
bool GetTouchInputInfo(HTOUCHINPUT Input, UINT Count, TOUCHINPUT* Inputs, int Size);
bool CloseTouchInputHandle(HTOUCHINPUT Input);
// The stand-in has one scale for logical and physical pixels.
bool PhysicalToLogicalPoint(HWND Wnd, TPoint& Point);

// --- Touch hit testing ------------------------------------------------------------------
// A window registered for it is asked, on a touch down with a contact area, which point of
// its client area the contact means: WM_TOUCHHITTESTING with the input (screen coordinates)
// in lParam; the answer is a packed proximity evaluation or TOUCH_HIT_TESTING_DEFAULT.
struct TOUCH_HIT_TESTING_INPUT {
  uint32_t pointerId;
  TPoint point;
  TRect boundingBox;  // the contact area
  TRect nonOccludedBoundingBox;
  uint32_t orientation;
};
struct TOUCH_HIT_TESTING_PROXIMITY_EVALUATION {
  uint16_t score;  // 0 the closest, up to TOUCH_HIT_TESTING_PROXIMITY_FARTHEST
  TPoint adjustedPoint;
};
constexpr uint16_t TOUCH_HIT_TESTING_PROXIMITY_CLOSEST = 0x0;
constexpr uint16_t TOUCH_HIT_TESTING_PROXIMITY_FARTHEST = 0xFFF;
constexpr LRESULT TOUCH_HIT_TESTING_DEFAULT = 0;
constexpr uint32_t TOUCH_HIT_TESTING_CLIENT = 0x1;

bool RegisterTouchHitTestingWindow(HWND Wnd, uint32_t Value);
// How close the contact comes to a control's box (screen coordinates): score 0 with the point
// itself when it lies inside, else by distance over the contact's size with the nearest point
// inside the box; false when the contact does not reach the box at all.
bool EvaluateProximityToRect(const TRect* ControlBoundingBox, const TOUCH_HIT_TESTING_INPUT* Input,
                             TOUCH_HIT_TESTING_PROXIMITY_EVALUATION* Evaluation);
LRESULT PackTouchHitTestingProximityEvaluation(const TOUCH_HIT_TESTING_INPUT* Input,
                                               const TOUCH_HIT_TESTING_PROXIMITY_EVALUATION* Evaluation);

// --- Gestures ---------------------------------------------------------------------------
// A window that takes no touch input is told, by WM_GESTURENOTIFY (lParam: the record below)
// when a first contact comes down on it, that it may now choose which gestures it wants.
// A point in 16-bit coordinates, as the system packs them.
struct POINTS {
  int16_t x;
  int16_t y;
};

struct GESTURENOTIFYSTRUCT {
  uint32_t cbSize;
  uint32_t dwFlags;
  HWND hwndTarget;
  POINTS ptsLocation;  // screen coordinates
  uint32_t dwInstanceID;
};
struct GESTURECONFIG {
  uint32_t dwID;  // GID_ value; 0 for all gestures at once
  uint32_t dwWant;
  uint32_t dwBlock;
};
constexpr uint32_t GID_ZOOM = 3;
constexpr uint32_t GID_PAN = 4;
constexpr uint32_t GID_ROTATE = 5;
constexpr uint32_t GID_TWOFINGERTAP = 6;
constexpr uint32_t GID_PRESSANDTAP = 7;
constexpr uint32_t GC_ALLGESTURES = 0x1;

// Size must be sizeof(GESTURECONFIG). The window keeps the last configuration of each id.
bool SetGestureConfig(HWND Wnd, uint32_t Reserved, UINT Count, const GESTURECONFIG* Configs, UINT Size);
// The configuration for Configs[i].dwID of each of the Count entries (0 want and block when
// the window set none).
bool GetGestureConfig(HWND Wnd, uint32_t Reserved, uint32_t Flags, UINT* Count, GESTURECONFIG* Configs, UINT Size);

// A window gets WM_GESTURE (lParam: the handle of a GESTUREINFO, closed by DefWindowProc)
// for the gestures it wants.
using HGESTUREINFO = uintptr_t;
struct GESTUREINFO {
  uint32_t cbSize;
  uint32_t dwFlags;  // GF_ bits
  uint32_t dwID;     // GID_ value
  HWND hwndTarget;
  POINTS ptsLocation;  // screen coordinates
  uint32_t dwInstanceID;
  uint32_t dwSequenceID;
  uint64_t ullArguments;  // pan and two-finger tap: the distance between the two contacts
  uint32_t cbExtraArgs;
};
constexpr uint32_t GID_BEGIN = 1;
constexpr uint32_t GID_END = 2;
constexpr uint32_t GF_BEGIN = 0x1;
constexpr uint32_t GF_INERTIA = 0x2;
constexpr uint32_t GF_END = 0x4;
bool GetGestureInfo(HGESTUREINFO Info, GESTUREINFO* Out);
bool CloseGestureInfoHandle(HGESTUREINFO Info);

// Asked of a window before a press of a pen or finger on it (lParam: the screen point, x in
// the low word): the TABLET_DISABLE_ bits of the system gestures it does not want there.
constexpr UINT WM_TABLET_QUERYSYSTEMGESTURESTATUS = 0x02CC;
constexpr uint32_t TABLET_DISABLE_PRESSANDHOLD = 0x00000001;
constexpr uint32_t TABLET_DISABLE_PENTAPFEEDBACK = 0x00000008;
constexpr uint32_t TABLET_DISABLE_PENBARRELFEEDBACK = 0x00000010;
constexpr uint32_t TABLET_DISABLE_FLICKS = 0x00010000;

// Mouse input the system makes from a touch carries this signature in its extra information
// (GetMessageExtraInfo), with bit 0x80 set for touch rather than pen.
constexpr uintptr_t MI_WP_SIGNATURE = 0xFF515700;
constexpr uintptr_t SIGNATURE_MASK = 0xFFFFFF00;
// The extra information of the mouse input being handled: in the stand-in, the signature
// (with 0x80) from a touch promoted to the mouse until the mouse itself is used again.
uintptr_t GetMessageExtraInfo();
// True when the current mouse input was made from touch.
inline bool MouseInputFromTouch() {
  const uintptr_t e = GetMessageExtraInfo();
  return (e & SIGNATURE_MASK) == MI_WP_SIGNATURE && (e & 0x80);
}

// --- The digitizer ---------------------------------------------------------------------
constexpr int SM_TABLETPC = 86;
constexpr int SM_DIGITIZER = 94;
constexpr int SM_MAXIMUMTOUCHES = 95;
constexpr int SM_CONVERTIBLESLATEMODE = 0x2003;
constexpr int SM_SYSTEMDOCKED = 0x2004;
constexpr int NID_INTEGRATED_TOUCH = 0x01;
constexpr int NID_EXTERNAL_TOUCH = 0x02;
constexpr int NID_INTEGRATED_PEN = 0x04;
constexpr int NID_EXTERNAL_PEN = 0x08;
constexpr int NID_MULTI_INPUT = 0x40;
constexpr int NID_READY = 0x80;

struct TDigitizer {
  int Digitizer = 0;      // NID_ bits; 0: no digitizer
  int MaximumTouches = 0;
  bool TabletPC = false;
  int ConvertibleSlateMode = 1;  // 0: in slate mode
  bool Docked = false;
};
void SetDigitizer(const TDigitizer& Value);
TDigitizer Digitizer();
// The digitizer metrics above; 0 for every other index.
int GetSystemMetrics(int Index);

// --- Injection ---------------------------------------------------------------------------
enum class TouchAction { Down, Move, Up };

struct TTouchPoint {
  uint32_t ID = 0;
  TouchAction Action = TouchAction::Down;
  double X = 0, Y = 0;  // screen pixels
  double ContactWidth = -1, ContactHeight = -1;  // pixels; negative: no contact area
};

// One frame of touch input: a contact goes to the window it went down on; each window gets
// one WM_TOUCH with its inputs. A move or up of an unknown contact, and a second down of a
// known one, are dropped.
void InjectTouchFrame(const std::vector<TTouchPoint>& Points);
void InjectTouch(uint32_t ID, TouchAction Action, double X, double Y);
// Sends Window a recognised gesture (WM_GESTURE) as the system's recogniser would.
LRESULT InjectGesture(HWND Window, const GESTUREINFO& Info);
// Forgets the contacts (ResetInputState calls it too) and the unclosed handles.
void ResetTouchState();

namespace detail {
// The window's touch registration and contacts go with it.
void ForgetTouchWindow(HWND Wnd);
// Mouse input of the mouse itself: what follows is no longer the finger's.
void ForgetPromotedMouse();
}  // namespace detail

}  // namespace win
