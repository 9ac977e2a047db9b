// Whether a sound behaviour's destructor takes the audio lock: it is destroyed while another thread holds the lock.
#pragma once

#include <chrono>
#include <future>
#include <thread>

#include "Audio/TriggerSoundBehavior.h"
#include "Audio/SoundTools.h"

namespace audio_lock_check {

// True when destroying the last reference waited for the lock's holder: a destructor that took no lock would be
// done long before the holder lets go.
inline bool destructionWaitsForTheLock(ref_ptr<sound::TriggerSoundBehavior> behaviour) {
    std::promise<void> held, release;
    std::future<void> releaseSignal = release.get_future();
    std::thread holder([&] {
        sound::SoundToolsLockScope lock;
        held.set_value();
        releaseSignal.wait();
    });
    held.get_future().wait();
    std::future<void> destroyed = std::async(std::launch::async, [&] { behaviour = nullptr; });
    const bool waited = destroyed.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
    release.set_value();
    holder.join();
    destroyed.get();
    return waited;
}

}  // namespace audio_lock_check
