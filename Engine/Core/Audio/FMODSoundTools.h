// The global audio lock: held around every group of calls into the sound
// library from the main thread while sound jobs run elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace sound {
class FMODSoundTools {
public:
    // Recursive: the owner may take it again; each lock needs one unlock.
    static void lockAudio();
    static void unlockAudio();
    static uint32_t getOwner() { return owner_.load(); }
    static int getLockCount() { return count_; }

    class ScopedLock {
    public:
        ScopedLock() { lockAudio(); }
        ~ScopedLock() { unlockAudio(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
    };

private:
    static std::mutex mutex_;
    static std::atomic<uint32_t> owner_;
    static int count_;
};
}  // namespace sound
