// Periodic callbacks on the GUI clock, served by the window manager's update.
#pragma once

#include "rodadu/core/Signal.h"

namespace Rodad {

class Timer {
public:
    explicit Timer(float interval) : interval_(interval) {}
    virtual ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    float interval() const { return interval_; }
    void setInterval(float seconds) { interval_ = seconds; }
    bool isRunning() const { return running_; }
    // Throws when the interval is not above 0, also for a running timer.
    void start();
    void stop();
    // True, once per poll, when the clock is strictly past the last start plus the interval.
    bool isTimeout();

    Signal0 timeout;

private:
    float interval_;
    bool running_ = false;
    double startTime_ = 0.0;
};

}  // namespace Rodad
