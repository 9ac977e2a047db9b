// Waits for a condition that another thread makes true, polling it, and
// gives up after a bound so a broken test fails instead of hanging.
#pragma once

#include <chrono>
#include <thread>

// Long enough for a loaded sanitizer build; a passing test never waits it out.
inline constexpr std::chrono::milliseconds kEventuallyBound{10000};

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound = kEventuallyBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}
