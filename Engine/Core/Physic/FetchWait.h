// How a fetch waits for a step still running on the physic thread.
#pragma once

#include <chrono>

struct FetchWait {
    // Slept on the hand-over's condition first (woken at once if the step ends).
    std::chrono::nanoseconds sleep{0};
    // Then spun for, until the step ends or this has passed; then slept on the condition.
    std::chrono::nanoseconds spin{0};
};

// The wait for a step whose last one ran `lastRun`, asked `sinceAsked` ago,
// by a process that may run on `cores` cores.
// A step about as long as the last short one is spun for throughout: a
// wake-up on the condition costs tens of microseconds. A longer one is slept
// through until shortly before it is due and spun for after, so its end is
// still seen at once while the spin stays a fraction of the step. On a single
// core the step runs only while the fetch gives the core up: it sleeps at once.
FetchWait fetchWaitFor(std::chrono::nanoseconds lastRun, std::chrono::nanoseconds sinceAsked, int cores);

// How long the physic thread spins for the next step after a wait of `idle`
// for the last one, in a process that may run on `cores` cores: about as long
// as that wait, within bounds, and not at all on a single core, where the spin
// would keep the asking thread from its core.
std::chrono::nanoseconds workerSpinFor(std::chrono::nanoseconds idle, int cores);

// The cores the calling thread may run on (its affinity), at least 1.
int coresToRunOn();
