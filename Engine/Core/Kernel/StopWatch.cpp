/*
 * Keeps an interval as two raw performance-counter readings and a running flag, and turns tick
 * differences into seconds only when a caller asks for a time.
 */
#include "Kernel/StopWatch.h"

#include <windows.h>

StopWatch::StopWatch(const char*, const char*, int)
    : start_(currentSystemTicks()), stop_(0), running_(true), reserved_(0) {}

StopWatch::~StopWatch() {
    if (running_) {
        stop();
    }
}

void StopWatch::start(const char*) {
    running_ = true;
    stop_ = 0;
    start_ = currentSystemTicks();
}

// On a watch already stopped this moves the end to now, so the destructor and getTimeAndStop test
// running_ first.
void StopWatch::stop() {
    stop_ = currentSystemTicks();
    running_ = false;
}

float StopWatch::getTime() const {
    const int64_t end = running_ ? currentSystemTicks() : stop_;
    return ticksToSeconds(end - start_);
}

float StopWatch::getTimeAndStop() {
    if (running_) {
        stop();
    }
    return ticksToSeconds(stop_ - start_);
}

float StopWatch::getTimeAndRestart() {
    if (!running_) {
        return 0.0f;
    }
    const int64_t now = currentSystemTicks();
    const float elapsed = ticksToSeconds(now - start_);
    start_ = now;
    return elapsed;
}

int64_t StopWatch::currentSystemTicks() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

int64_t StopWatch::currentSystemFrequence() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

float StopWatch::convertTicksToTime(int64_t ticks) { return ticksToSeconds(ticks); }

float StopWatch::currentSystemTime() { return ticksToSeconds(currentSystemTicks()); }

std::string StopWatch::generateTimingStats(TimingRecord*) { return "StopWatch Stats \n"; }

// Dividing as doubles keeps the fraction: 15,000,000 ticks at 10,000,000 per second give 1.5,
// where integer division would give 1. Narrowing to float comes last, as a large raw count would
// lose its low digits in a float.
float StopWatch::ticksToSeconds(int64_t ticks) {
    return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(currentSystemFrequence()));
}
