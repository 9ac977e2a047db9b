// Waiting for a sound that opens in the background (FMOD_NONBLOCKING). The wait ends on an
// error state and after a time limit, so a bank that never opens cannot hang the caller.
#pragma once

#include <fmod.hpp>

#include <chrono>
#include <thread>

namespace sound {
inline constexpr std::chrono::milliseconds kSoundOpenWait{5000};

// True once the sound is ready (or playing); false on error or when the limit passes.
inline bool waitUntilSoundOpen(FMOD::Sound* sound, std::chrono::milliseconds limit = kSoundOpenWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
        if (sound->getOpenState(&state, nullptr, nullptr) != FMOD_OK || state == FMOD_OPENSTATE_ERROR) return false;
        if (state == FMOD_OPENSTATE_READY || state == FMOD_OPENSTATE_PLAYING) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
}  // namespace sound
