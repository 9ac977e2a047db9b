// How a fetch waits for a step still running on the physic thread.
#pragma once

#include <chrono>

struct FetchWait {
    // Slept on the hand-over's condition first (woken at once if the step ends).
    std::chrono::nanoseconds sleep{0};
    // Then spun for, until the step ends or this has passed; then slept on the condition.
    std::chrono::nanoseconds spin{0};
};

// The wait for a step whose last one ran `lastRun`, asked `sinceAsked` ago.
// A step about as long as the last short one is spun for throughout: a
// wake-up on the condition costs tens of microseconds. A longer one is slept
// through until shortly before it is due and spun for after, so its end is
// still seen at once while the spin stays a fraction of the step.
FetchWait fetchWaitFor(std::chrono::nanoseconds lastRun, std::chrono::nanoseconds sinceAsked);
