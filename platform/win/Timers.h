// The timer queue of the window-system stand-in: timers with a due time and a period whose
// callbacks run on one worker thread, the system timer period (resolution) requests, the
// performance counter, and the compositor timing query (no compositor here: it fails).
#pragma once

#include <cstdint>

namespace win {

struct TimerRecord;
using HANDLE = TimerRecord*;
using WAITORTIMERCALLBACK = void (*)(void* Parameter, bool TimerOrWaitFired);

constexpr uint32_t WT_EXECUTEDEFAULT = 0x00;
constexpr uint32_t WT_EXECUTEINTIMERTHREAD = 0x20;

// Due and Period in milliseconds; Period 0 fires once. Queue must be nullptr (the default
// queue). Answers false and leaves Timer null when the timer cannot be made.
bool CreateTimerQueueTimer(HANDLE& Timer, void* Queue, WAITORTIMERCALLBACK Callback, void* Parameter,
                           uint32_t Due, uint32_t Period, uint32_t Flags);
bool ChangeTimerQueueTimer(void* Queue, HANDLE Timer, uint32_t Due, uint32_t Period);
// With WaitForCallbacks the call returns only after a running callback of the timer has
// finished (unless called from that callback). The handle is invalid afterwards.
bool DeleteTimerQueueTimer(void* Queue, HANDLE Timer, bool WaitForCallbacks = true);

struct TIMECAPS {
  uint32_t wPeriodMin = 0;
  uint32_t wPeriodMax = 0;
};
constexpr uint32_t TIMERR_NOERROR = 0;
constexpr uint32_t TIMERR_NOCANDO = 97;
uint32_t timeGetDevCaps(TIMECAPS& Caps);
uint32_t timeBeginPeriod(uint32_t Period);
uint32_t timeEndPeriod(uint32_t Period);
// The smallest period currently requested (0 = none); tests read it.
uint32_t CurrentTimerPeriod();

bool QueryPerformanceFrequency(int64_t& Frequency);
bool QueryPerformanceCounter(int64_t& Counter);

struct DWM_TIMING_INFO {
  uint64_t qpcRefreshPeriod = 0;
  uint64_t qpcVBlank = 0;
  uint32_t rateRefreshNumerator = 0;
  uint32_t rateRefreshDenominator = 0;
};
// There is no desktop compositor: always fails, so video-timed timers fall back to their
// plain interval.
bool DwmGetCompositionTimingInfo(DWM_TIMING_INFO& Info);

}  // namespace win
