/*
 * Answers the Windows clock, tick, timer-period and sleep calls from POSIX and C++ clocks, with
 * hooks that let the caller replace what some of them read. A counter query tries an installed
 * source first, then the stepped counter, then the monotonic clock; the tick count skips the
 * source but shares the other two. The stepped counter stands still until stepPerformanceCounter
 * moves it, so elapsed time then follows the number of steps and not the machine's speed.
 */
#include <windows.h>

#include <platform_settings.h>
#include <win32/win32_faults.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {
std::mutex g_counterMutex;
std::function<LONGLONG()> g_counterSource;
// Lets a query skip g_counterMutex while no source is set. The source is checked again under the
// lock, since it may be cleared in between.
std::atomic<bool> g_counterOverridden{false};

// The stepped counter: ticks in nanoseconds, the step read once from the setting unless a test set it.
constexpr LONGLONG kSteppedCounterStart = 1000000000LL;
std::mutex g_stepMutex;
bool g_stepRead = false;
LONGLONG g_stepTicks = 0;
std::atomic<bool> g_stepping{false};
std::atomic<LONGLONG> g_steppedCounter{kSteppedCounterStart};

// The first caller fixes the step. setPerformanceCounterStep also sets g_stepRead, so a step
// chosen there is not overwritten later; a setting of 500 gives 500000 ticks a step.
void readStepSetting() {
    std::lock_guard<std::mutex> lock(g_stepMutex);
    if (g_stepRead) return;
    g_stepRead = true;
    const int microseconds = platform::settingInt("PERF_COUNTER_STEP_US", 0);
    g_stepTicks = microseconds > 0 ? LONGLONG(microseconds) * 1000LL : 0;
    g_stepping.store(g_stepTicks > 0, std::memory_order_release);
}

std::atomic<int> g_faultAtPeriodEnd{-1};  // -1: the setting is not read yet

std::mutex g_systemTimeMutex;
std::function<ULONGLONG()> g_systemTimeSource;

std::mutex g_periodMutex;
std::vector<UINT> g_periods;

LONGLONG monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (g_counterOverridden.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_counterMutex);
        if (g_counterSource) {
            // Runs with g_counterMutex held, so a source must not query the counter or replace
            // itself: that would lock the same mutex twice.
            count->QuadPart = g_counterSource();
            return TRUE;
        }
    }
    readStepSetting();
    if (g_stepping.load(std::memory_order_acquire)) {
        count->QuadPart = g_steppedCounter.load(std::memory_order_acquire);
        return TRUE;
    }
    count->QuadPart = monotonicNanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* systemTime) {
    if (!systemTime) return;
    ULONGLONG now = 0;
    bool pinned = false;
    {
        std::lock_guard<std::mutex> lock(g_systemTimeMutex);
        if (g_systemTimeSource) {
            now = g_systemTimeSource();
            pinned = true;
        }
    }
    if (!pinned) {
        // The system clock counts from 1970; 369 years of 100 ns steps lie before it.
        constexpr ULONGLONG kUnixEpoch = 116444736000000000ull;
        // One count is 100 ns, so one second after 1970 comes out as 116444736010000000.
        const auto since1970 = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
            std::chrono::system_clock::now().time_since_epoch());
        now = kUnixEpoch + static_cast<ULONGLONG>(since1970.count());
    }
    systemTime->dwLowDateTime = static_cast<DWORD>(now & 0xFFFFFFFFull);
    systemTime->dwHighDateTime = static_cast<DWORD>(now >> 32);
}

ULONGLONG GetTickCount64() {
    // A stepped run keeps one clock: the tick count moves with the stepped performance counter, so that what is
    // timed in ticks (the race clock) comes out the same on every machine.
    readStepSetting();
    if (g_stepping.load(std::memory_order_acquire))
        return static_cast<ULONGLONG>(g_steppedCounter.load(std::memory_order_acquire) / 1000000LL);
    return static_cast<ULONGLONG>(monotonicNanoseconds() / 1000000LL);
}
// Keeps the low 32 bits, so it wraps to zero after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD timeGetTime() { return GetTickCount(); }

UINT timeBeginPeriod(UINT period) {
    if (period == 0) {
        return TIMERR_NOCANDO;
    }
    std::lock_guard<std::mutex> lock(g_periodMutex);
    // Equal periods are stored once per request, so each needs its own timeEndPeriod.
    g_periods.push_back(period);
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT period) {
    if (g_faultAtPeriodEnd.load() < 0)
        g_faultAtPeriodEnd.store(platform::settingInt("FAULT_AT_TIMER_PERIOD_END", 0) != 0);
    // Raised before g_periodMutex is taken, so a handler that leaves this function does not leave
    // it locked.
    if (g_faultAtPeriodEnd.load() > 0) RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    std::lock_guard<std::mutex> lock(g_periodMutex);
    // Searches from the newest request back and removes one match; a period that was not requested
    // gives TIMERR_NOCANDO.
    for (auto it = g_periods.end(); it != g_periods.begin();) {
        --it;
        if (*it == period) {
            g_periods.erase(it);
            return TIMERR_NOERROR;
        }
    }
    return TIMERR_NOCANDO;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace platform {
void setFaultAtTimerPeriodEnd(bool on) { g_faultAtPeriodEnd.store(on ? 1 : 0); }

void setPerformanceCounterStep(LONGLONG microseconds) {
    std::lock_guard<std::mutex> lock(g_stepMutex);
    g_stepRead = true;
    g_stepTicks = microseconds > 0 ? microseconds * 1000LL : 0;
    // Reset before the flag is released, so a reader that sees stepping turned on does not see the
    // old count.
    g_steppedCounter.store(kSteppedCounterStart, std::memory_order_release);
    g_stepping.store(g_stepTicks > 0, std::memory_order_release);
}

void stepPerformanceCounter() {
    readStepSetting();
    if (!g_stepping.load(std::memory_order_acquire)) return;
    // The lock keeps g_stepTicks from changing during the add.
    std::lock_guard<std::mutex> lock(g_stepMutex);
    g_steppedCounter.fetch_add(g_stepTicks, std::memory_order_acq_rel);
}

void setPerformanceCounterSource(std::function<LONGLONG()> source) {
    std::lock_guard<std::mutex> lock(g_counterMutex);
    g_counterSource = std::move(source);
    g_counterOverridden.store(static_cast<bool>(g_counterSource), std::memory_order_release);
}

void setSystemTimeSource(std::function<ULONGLONG()> source) {
    std::lock_guard<std::mutex> lock(g_systemTimeMutex);
    g_systemTimeSource = std::move(source);
}

UINT currentTimerPeriod() {
    std::lock_guard<std::mutex> lock(g_periodMutex);
    // Zero can stand for "no request" because timeBeginPeriod refuses it; requests of 10, 1 and 5
    // give 1.
    UINT best = 0;
    for (UINT p : g_periods) {
        if (best == 0 || p < best) {
            best = p;
        }
    }
    return best;
}
}  // namespace platform
