/*
 * Keeps the one process-wide clock pointer in an atomic; frame() loads it once, so test and call
 * agree.
 */
#include "Scene/FrameClock.h"

#include <atomic>

namespace {
std::atomic<FrameClock*> g_clock{nullptr};
}

FrameClock* FrameClock::installed() { return g_clock.load(); }

void FrameClock::install(FrameClock* clock) { g_clock.store(clock); }

FrameContext FrameClock::frame() {
    const FrameClock* clock = g_clock.load();
    return clock ? clock->currentFrame() : FrameContext();
}
