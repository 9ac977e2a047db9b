// Sounds of particle systems. The particle update (on the particle thread or the main
// thread) registers a sound once and then only pushes start, position, stop and free
// requests; the audio module's frame update carries them out under the audio lock, so the
// particle side never calls the sound library and never waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"
#include "Kernel/ThreadSafePointerQueue.h"

class AudioEngine;

namespace sound {
struct ParticleInstanceSoundINFO {
    enum PlayMode : int32_t { RESTART = 2, NEW_INSTANCE = 4 };  // any other value reuses the held event
    FMOD_EventDefinition definition;
    int32_t play_mode = 0;
    Point3D position;
    Point3D last_position;
};

struct SoundStartInfo {
    int32_t id = -1;
    Point3D position;
    bool bullet = false;
};

struct SoundStopInfo {
    int32_t id = -1;
    bool immediate = false;
};

struct SoundFreeInfo {
    int32_t id = -1;
    bool flag = false;
};

struct SoundGroupFreeInfo {
    std::string group_path;
    bool wait_until_ready = false;
};

class ParticleInstanceSoundManager {
public:
    static const char* const kBulletImpactMinRolloff;
    static constexpr float kDebugCircleRadius = 10.0f;
    static constexpr int kDebugCircleSegments = 12;

    // owner may be null (tests without the module): then no property presets or debug display apply.
    explicit ParticleInstanceSoundManager(AudioEngine* owner = nullptr);
    ~ParticleInstanceSoundManager();
    ParticleInstanceSoundManager(const ParticleInstanceSoundManager&) = delete;
    ParticleInstanceSoundManager& operator=(const ParticleInstanceSoundManager&) = delete;

    int addItemToParticleInstanceMap(ParticleInstanceSoundINFO info);
    // Any thread. Requests that arrive while no sound is registered are dropped.
    void startDefereredSoundThreadSafe(int id, const Point3D& position, bool bullet);
    void setDeferredSoundPositionThreadSafe(int id, const Point3D& position, bool bullet);
    void stopDefereredSoundThreadSafe(int id, bool immediate);
    void freeDeferredSoundThreadSafe(int id, bool flag);
    void freeDeferredSoundGroupsThreadSafe(const std::string& groupPath, bool waitUntilReady);

    // Main thread, once a frame.
    void update();
    void executeDeferredSounds();
    void freeParticleInstanceMap();

    // Any thread: the particle side caps its starts per audio frame with these.
    int getSoundCounter(const std::string& key);
    void increaseSoundCounter(const std::string& key);
    void resetSoundCounter();
    void clearSoundCounter();

    void soundDebugRender(const Point3D& position, int id);

    bool isActive() const { return active_.load(); }
    // Main thread, under the audio lock; null for an id that is not registered.
    const ParticleInstanceSoundINFO* getSound(int id) const;
    size_t getSoundCount() const { return sounds_.size(); }

private:
    void startSound(int id, const Point3D& position, bool bullet);
    void setPosition(int id, const Point3D& position, bool bullet);
    void stopSound(int id, bool immediate);
    void freeSound(int id);
    void freeSoundGroups(const std::string& path, bool waitUntilReady);
    // The rolloff distances of a bullet impact, or the category's property presets.
    void applyDistances(ParticleInstanceSoundINFO& info, bool bullet);
    bool propertiesAvailable() const;
    void clearRequestQueues();

    AudioEngine* owner_ = nullptr;
    ThreadSafePointerQueue<SoundStartInfo> start_queue_;
    ThreadSafePointerQueue<SoundStartInfo> position_queue_;
    ThreadSafePointerQueue<SoundStopInfo> stop_queue_;
    ThreadSafePointerQueue<SoundFreeInfo> free_queue_;
    ThreadSafePointerQueue<SoundGroupFreeInfo> group_free_queue_;
    std::map<int32_t, ParticleInstanceSoundINFO> sounds_;
    std::mutex counters_lock_;
    std::map<std::string, int32_t> sound_counters_;
    std::atomic<bool> active_{false};
};
}  // namespace sound
