/*
 * Holds the shared ground under the sound logics: building behaviours and effects under the audio
 * lock, counting active frames, and rewriting behaviour descriptions by name. Free helpers work on
 * FMOD events, caching an event's index, testing whether an instance is still usable, and logging
 * each start made through them. The last part keeps user counts by project name and group path, so
 * that several logics can share a loaded resource and the last one to let go frees it. Those
 * counts live in two static maps, touched only under the audio lock.
 */
#include "Tarvisk/sound/SoundLogic.h"

#include <fmod_event.hpp>

#include <cstdio>

#include "Audio/SoundTools.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"

void SoundLogic::init(void*, int) {
    sound::SoundToolsLockScope lock;
    activeFrames_ = 0;
    createSoundBehaviors();
    loadSoundEffects();
}

// Counts up only while active and stops at kMaxActiveFrames, so the counter cannot overflow; init
// sets it back to 0.
void SoundLogic::update(void*) {
    if (active_ && activeFrames_ < kMaxActiveFrames) ++activeFrames_;
}

// Changes every match in every list but returns a copy of the last one changed. If no name
// matches, the result is a default-constructed description.
sound::SoundBehavior SoundLogic::renameSoundBehaviors(const std::string& name, const std::string& groupPath,
                                                      const std::string& newName, const std::string& paramFileName) {
    sound::SoundBehavior renamed;
    for (std::vector<sound::SoundBehavior>& list : soundBehaviors_) {
        for (sound::SoundBehavior& d : list) {
            if (d.name != name) continue;
            d.name = newName;
            d.event_path = groupPath;
            d.param_filename = paramFileName;
            renamed = d;
        }
    }
    return renamed;
}

namespace sound {
DefaultSoundBehavior::DefaultSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                           int32_t controllerType, bool prototype)
    : TriggerSoundBehavior("DefaultSoundBehavior"),
      isPrototype_(prototype),
      controllerType_(controllerType),
      eventGroupPath_(groupPath),
      eventName_(eventName) {}

ref_ptr<TriggerSoundBehavior> DefaultSoundBehavior::clone() {
    return new DefaultSoundBehavior(eventGroupPath_, eventName_, controllerType_, false);
}

void DefaultSoundBehavior::triggerSound(void* rider, FMOD::Event* event) {
    if (rider && event) event->start();
}

int eventIndexIn(FMOD_EventDefinition& d, FMOD::EventGroup* group, const std::string& event) {
    // Must be worked out before the group is overwritten below. A failed lookup leaves -1, so the
    // next call searches again instead of trusting the cache.
    const bool known = group && group == d.group_ && d.event_index_ >= 0 && event == d.event_name_;
    d.group_ = group;
    if (known) return d.event_index_;
    d.event_index_ =
        group && SoundTools::hasInstance() ? SoundTools::instance().getEventIndexByGroupHandle(group, event) : -1;
    if (d.event_index_ >= 0) d.event_name_ = event;
    return d.event_index_;
}

// The mute value is ignored: getMute serves as a probe, since FMOD returns an error for a handle
// that is no longer valid.
bool holdsInstance(const FMOD_EventDefinition& d, const std::string& group, const std::string& event) {
    bool muted = false;
    return d.event_ && d.group_ && d.event_index_ >= 0 && d.event_name_ == event && d.group_name_ == group &&
           d.event_->getMute(&muted) == FMOD_OK;
}

bool isSounding(FMOD::Event* event) {
    FMOD_EVENT_STATE state = 0;
    // The state is a set of bits, so PLAYING is masked out rather than compared.
    return event && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING);
}

void logSoundStart(const char* object, int32_t controllerType, const std::string& name) {
    if (!GameEngine::getGameEngine()) return;
    static const char* const kPlayers[] = {"human", "ai", "network"};
    const char* player = controllerType >= 0 && controllerType <= 2 ? kPlayers[controllerType] : "other";
    char line[200];
    // Where the voice begins in the mix, not the frame's time: the mix has not yet reached the frame.
    const double at = SoundTools::soundSeconds();
    std::snprintf(line, sizeof line, "sound start at %.3f s: %s %s %s", at, player, object, name.c_str());
    LOG_INFO(Log::GAMEPLAY, line);
}

void startLogged(FMOD::Event* event, const char* object, int32_t controllerType, const std::string& name) {
    if (!event) return;
    event->start();
    logSoundStart(object, controllerType, name);
}

namespace {
std::map<std::string, int>& projects() {
    static std::map<std::string, int> users;
    return users;
}
std::map<std::string, int>& groups() {
    static std::map<std::string, int> users;
    return users;
}
}  // namespace

// Returns true when the caller now holds a count and owes one releaseProject. Two loads of one
// project give 1, then 2; the first release leaves 1 and returns false, the second unloads it and
// returns true.
bool VehicleSoundResources::loadProject(std::string path, std::string name) {
    SoundToolsLockScope lock;
    if (!SoundTools::hasInstance()) return false;
    const std::string key = name;
    const int result = SoundTools::instance().loadFMODEventProject(path, name, true);
    auto it = projects().find(key);
    if (result == FMOD_OK) {
        projects()[key] = 1;
        return true;
    }
    // Loaded before by someone who does not count (the game's own project list): never ours to release.
    if (it == projects().end()) return false;
    ++it->second;
    return true;
}

bool VehicleSoundResources::releaseProject(const std::string& name) {
    SoundToolsLockScope lock;
    auto it = projects().find(name);
    if (it == projects().end()) return false;
    if (--it->second > 0) return false;
    projects().erase(it);
    std::string n = name;
    if (SoundTools::hasInstance()) SoundTools::instance().releaseFMODEventProject(n);
    return true;
}

// Only counts a user; nothing is loaded here.
void VehicleSoundResources::useGroup(const std::string& path) {
    SoundToolsLockScope lock;
    ++groups()[path];
}

bool VehicleSoundResources::releaseGroup(const std::string& path) {
    SoundToolsLockScope lock;
    auto it = groups().find(path);
    if (it == groups().end()) return false;
    if (--it->second > 0) return false;
    groups().erase(it);
    if (SoundTools::hasInstance()) SoundTools::instance().freeSoundGroup(path, true);
    return true;
}

int VehicleSoundResources::projectUsers(const std::string& name) {
    SoundToolsLockScope lock;
    // Uses find because operator[] would insert a zero entry, which loadProject would then take
    // for a counted project.
    const auto it = projects().find(name);
    return it == projects().end() ? 0 : it->second;
}

int VehicleSoundResources::groupUsers(const std::string& path) {
    SoundToolsLockScope lock;
    const auto it = groups().find(path);
    return it == groups().end() ? 0 : it->second;
}

// Forgets the counts without unloading anything; a later release of an old name finds no entry and
// returns false.
void VehicleSoundResources::clear() {
    SoundToolsLockScope lock;
    projects().clear();
    groups().clear();
}
}  // namespace sound
