/*
 * Two independent pieces of shared state live here: a recursive audio lock built from a plain
 * mutex, an owner id and a count, and a list of unknown event names behind a mutex of its own.
 * Recording a name therefore neither needs nor takes the audio lock.
 */
#include "Core/Audio/FMODSoundTools.h"

#include <windows.h>

#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/Settings.h"
#include "Core/Kernel/Log.h"

namespace sound {
std::mutex FMODSoundTools::mutex_;
std::atomic<uint32_t> FMODSoundTools::owner_{0};
int FMODSoundTools::count_ = 0;

void FMODSoundTools::lockAudio() {
    const uint32_t self = GetCurrentThreadId();
    // Only the calling thread ever stores its own id, so a match proves it already holds the mutex
    // and may touch the count.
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
        // The owner is cleared while the mutex is still held; after the unlock this store could
        // wipe the id of the next holder.
        owner_.store(0);
        mutex_.unlock();
    }
}
}  // namespace sound

namespace {
std::mutex invalid_events_lock;
std::vector<std::string>& invalidEvents() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

namespace sound {
void FMODSoundTools::recordInvalidEvent(const std::string& name) {
    std::lock_guard<std::mutex> guard(invalid_events_lock);
    for (const std::string& known : invalidEvents()) {
        if (known == name) return;
    }
    invalidEvents().push_back(name);
}

std::vector<std::string> FMODSoundTools::getInvalidEvents() {
    std::lock_guard<std::mutex> guard(invalid_events_lock);
    return invalidEvents();
}

void FMODSoundTools::clearInvalidEvents() {
    std::lock_guard<std::mutex> guard(invalid_events_lock);
    invalidEvents().clear();
}

bool FMODSoundTools::writeInvalidEventsFile() {
    Settings file;
    // Works on a copy, so the list is not locked during the file write.
    std::vector<std::string> names = getInvalidEvents();
    for (size_t i = 0; i < names.size(); ++i) file.set(std::to_string(i), names[i]);
    const std::string path = IO_MEDIA_PREFIX + std::string("sound/invalid_events.file");
    if (!file.save(path)) {
        LOG_ERROR(Log::NO_NAME, "the invalid sound events cannot be written to " + path);
        return false;
    }
    return true;
}
}  // namespace sound
