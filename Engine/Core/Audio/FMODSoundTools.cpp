#include "Core/Audio/FMODSoundTools.h"

#include <windows.h>

#include "Core/Kernel/Log.h"

namespace sound {
std::mutex FMODSoundTools::mutex_;
std::atomic<uint32_t> FMODSoundTools::owner_{0};
int FMODSoundTools::count_ = 0;

void FMODSoundTools::lockAudio() {
    const uint32_t self = GetCurrentThreadId();
    if (owner_.load() == self) {
        ++count_;
        return;
    }
    while (!mutex_.try_lock()) {
        Sleep(0);
    }
    owner_.store(self);
    count_ = 1;
}

void FMODSoundTools::unlockAudio() {
    if (owner_.load() != GetCurrentThreadId()) {
        LOG_ERROR(Log::NO_NAME, "the audio lock is released by a thread that does not hold it");
        return;
    }
    if (--count_ == 0) {
        owner_.store(0);
        mutex_.unlock();
    }
}
}  // namespace sound
