// Performance counter, tick counts, timer resolution and Sleep.
#pragma once
#include <functional>
#include "win32_types.h"

#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
void Sleep(DWORD milliseconds);
struct FILETIME;
// The calendar clock in 100-nanosecond units since 1 January 1601, UTC.
void GetSystemTimeAsFileTime(FILETIME* systemTime);

namespace platform {
// Tests replace the performance counter with a clock of their own; an empty
// function restores the real one. The frequency stays 1e9 ticks a second.
void setPerformanceCounterSource(std::function<LONGLONG()> source);
// PLATFORM_PERF_COUNTER_STEP_US: when above 0, the performance counter stops following the real clock and
// advances that many microseconds at each message pump of a thread that owns a window (the frame loop pumps
// once per frame), so every run of the same frames sees the same times. A test may set the step (0 switches
// it off); the counter restarts at one second.
void setPerformanceCounterStep(LONGLONG microseconds);
// One pump of the stepped counter; nothing while no step is set.
void stepPerformanceCounter();
// Tests pin the calendar clock (100-nanosecond units since 1601) with a
// function of their own; an empty function restores the real one.
void setSystemTimeSource(std::function<ULONGLONG()> source);
// The resolution asked for by the last timeBeginPeriod still in force, 0 if none.
UINT currentTimerPeriod();
}  // namespace platform
