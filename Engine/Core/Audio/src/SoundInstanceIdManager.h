// Bookkeeping of sound instances: integer ids handed out per text key and limited per
// named entry, with given-back ids reused first in, first out; a list of sounds that
// are released together; and a counter cycling through 1, 2 and 3.
#pragma once

#include <fmod.hpp>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace sound {
class SoundInstanceIdManager {
public:
    struct InstanceLimit {
        std::string first_name;
        std::string second_name;
        int max_instances = 0;
        int instance_count = 0;
    };
    struct InstanceGroup {
        std::vector<InstanceLimit> limits;
        int last_id = 0;
    };

    // How long releaseAllSounds waits for one sound to finish opening.
    static constexpr std::chrono::milliseconds kDefaultOpenWait{5000};

    int allocateInstanceId(InstanceLimit& limit, const std::string& key);
    void releaseInstanceId(const std::string& key, int id, const std::string& firstName, const std::string& secondName);
    int popFreeId(const std::string& key);
    void clearInstances() { instances_.clear(); }
    void clearFreeIds() { free_ids_.clear(); }
    int nextCycleIndex();
    void addSound(FMOD::Sound* sound);
    void releaseAllSounds();

    size_t getSoundCount() const { return sounds_.size(); }
    const std::map<int, FMOD::Sound*>& getSounds() const { return sounds_; }
    void setOpenWait(std::chrono::milliseconds wait) { open_wait_ = wait; }

private:
    std::map<std::string, InstanceGroup> instances_;
    int cycle_index_ = 1;
    std::map<std::string, std::vector<int>> free_ids_;
    std::map<int, FMOD::Sound*> sounds_;
    std::chrono::milliseconds open_wait_ = kDefaultOpenWait;
};
}  // namespace sound
