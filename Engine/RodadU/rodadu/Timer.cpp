/*
 * Keeps a timer's running state and registers it with the window manager, whose update polls
 * isTimeout and emits the timeout signal. Without a manager a timer can be started but does not
 * fire.
 */
#include "rodadu/Timer.h"

#include "rodadu/WindowManager.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kTimerUnit[] = "Engine/GUI/RodadU/libs/rodadu/Timer";

}  // namespace

void Timer::start() {
    RODAD_ASSERT_IN(kTimerUnit, interval() > 0);
    // A running timer keeps its start time, so repeated starts do not postpone the timeout.
    if (running_) return;
    WindowManager* manager = WindowManager::getInstance();
    running_ = true;
    startTime_ = manager ? manager->now() : 0.0;
    if (manager) manager->addTimer(this);
}

void Timer::stop() {
    if (!running_) return;
    running_ = false;
    if (WindowManager* manager = WindowManager::getInstance()) manager->removeTimer(this);
}

bool Timer::isTimeout() {
    if (!running_) return false;
    WindowManager* manager = WindowManager::getInstance();
    if (!manager) return false;
    const double now = manager->now();
    if (now > startTime_ + static_cast<double>(interval_)) {
        // The next period counts from this poll, so missed periods do not pile up: with interval 1
        // and start 0, a poll at 2.5 fires once and the next can fire only after 3.5.
        startTime_ = now;
        return true;
    }
    return false;
}

}  // namespace Rodad
