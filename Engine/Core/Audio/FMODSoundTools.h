// The global audio lock: held around every group of calls into the sound
// library from the main thread while sound jobs run elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

    // Event names the sound layer could not find, kept for the invalid-events file.
    static void recordInvalidEvent(const std::string& name);
    static std::vector<std::string> getInvalidEvents();
    static void clearInvalidEvents();
    // Saves the recorded names under the keys 0, 1, 2 ... as a settings file at
    // "media:/sound/invalid_events.file"; false (logged) when it cannot be written.
    static bool writeInvalidEventsFile();

private:
    static std::mutex mutex_;
    static std::atomic<uint32_t> owner_;
    static int count_;
};
}  // namespace sound
