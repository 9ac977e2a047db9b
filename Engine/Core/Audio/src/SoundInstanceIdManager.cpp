/*
 * Hands out instance ids under a text key, takes them back for reuse, and keeps a list of FMOD
 * sounds to release in one go. Ids given to releaseInstanceId are queued, and allocateInstanceId
 * looks in that queue before it raises the key's counter. The sound list is independent of the
 * ids: addSound fills it, and releaseAllSounds waits for its sounds and empties it.
 */
#include "Audio/SoundInstanceIdManager.h"

#include <thread>

#include "Audio/fmodex/FMODSoundTools.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
constexpr int kCycleLength = 3;
constexpr std::chrono::milliseconds kOpenPollInterval{1};

bool sameNames(const SoundInstanceIdManager::InstanceLimit& a, const SoundInstanceIdManager::InstanceLimit& b) {
    return a.first_name == b.first_name && a.second_name == b.second_name;
}
}  // namespace

// Returns -1 when the stored entry with the same two names is full. With max_instances 2, three
// calls in a row on a new key give 1, 2 and -1. The maximum is read from the stored entry, so a
// different one in a later argument has no effect.
int SoundInstanceIdManager::allocateInstanceId(InstanceLimit& limit, const std::string& key) {
    auto group = instances_.find(key);
    if (group == instances_.end()) {
        if (int reused = popFreeId(key); reused != -1) return reused;
        limit.instance_count = 1;
        instances_[key] = InstanceGroup{{limit}, 1};
        return 1;
    }
    bool matched = false;
    int answer = -1;
    for (InstanceLimit& entry : group->second.limits) {
        if (!sameNames(entry, limit)) continue;
        if (entry.instance_count >= entry.max_instances) return -1;
        const int reused = popFreeId(key);
        ++entry.instance_count;
        if (reused != -1) return reused;
        answer = ++group->second.last_id;
        matched = true;
    }
    if (matched) return answer;
    if (int reused = popFreeId(key); reused != -1) return reused;
    limit.instance_count = 1;
    group->second.limits.push_back(limit);
    // The counter belongs to the key, not to a name: if the first name got 1, a second name under
    // the same key gets 2.
    return ++group->second.last_id;
}

void SoundInstanceIdManager::releaseInstanceId(const std::string& key, int id, const std::string& firstName,
                                               const std::string& secondName) {
    if (auto group = instances_.find(key); group != instances_.end()) {
        for (InstanceLimit& entry : group->second.limits) {
            if (entry.first_name == firstName && entry.second_name == secondName) --entry.instance_count;
        }
    }
    free_ids_[key].push_back(id);
}

int SoundInstanceIdManager::popFreeId(const std::string& key) {
    auto it = free_ids_.find(key);
    if (it == free_ids_.end() || it->second.empty()) return -1;
    const int id = it->second.front();
    it->second.erase(it->second.begin());
    return id;
}

int SoundInstanceIdManager::nextCycleIndex() {
    // The index starts at 1, so the calls give 2, 3, 1 and so on: 1 % 3 + 1 is 2, and 3 % 3 + 1 is
    // 1.
    cycle_index_ = cycle_index_ % kCycleLength + 1;
    return cycle_index_;
}

void SoundInstanceIdManager::addSound(FMOD::Sound* sound) {
    if (!sound) return;
    // Size plus one is a free key because entries are removed only all together. Add a sound once,
    // since each entry is released on its own.
    const int key = static_cast<int>(sounds_.size()) + 1;
    sounds_[key] = sound;
}

void SoundInstanceIdManager::releaseAllSounds() {
    const bool tools = FMODSoundTools::hasInstance();
    const int before = tools ? FMODSoundTools::instance().getCurrentlyAllocedSoundMemory() : 0;
    for (const auto& [key, sound] : sounds_) {
        // A sound still opening is waited for, but not for ever, and an error ends the wait at once.
        const auto deadline = std::chrono::steady_clock::now() + open_wait_;
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        for (;;) {
            if (sound->getOpenState(&state, nullptr, nullptr) != FMOD_OK) state = FMOD_OPENSTATE_ERROR;
            if (state != FMOD_OPENSTATE_LOADING) break;
            // The deadline is set per sound: with the default 5000 ms, three stuck sounds can hold
            // the caller for about 15 seconds.
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(kOpenPollInterval);
        }
        if (state == FMOD_OPENSTATE_READY || state == FMOD_OPENSTATE_PLAYING) {
            // The lock covers the release alone; the polling above runs without taking it.
            SoundToolsLockScope lock;
            sound->release();
        } else if (state == FMOD_OPENSTATE_ERROR) {
            LOG_WARNING(Log::NO_NAME, "sound " + std::to_string(key) + " failed to open; it is not released");
        } else {
            LOG_ERROR(Log::NO_NAME, "sound " + std::to_string(key) + " was still opening after " +
                                        std::to_string(open_wait_.count()) + " ms; it is not released");
        }
    }
    const int after = tools ? FMODSoundTools::instance().getCurrentlyAllocedSoundMemory() : 0;
    if (!sounds_.empty()) {
        LOG_DEBUG(Log::NO_NAME, "released sounds: memory " + std::to_string(before) + " -> " + std::to_string(after));
    }
    sounds_.clear();
}
}  // namespace sound
