// The base of the per-object sound logics of cars and turrets: the object's
// live sound effects with their behaviour descriptions, the order in which
// they are made (behaviours, then effects, under the audio lock), the
// activity switch and a warm-up counter that holds the sounds back for a few
// frames after a start or a reset. Also the simplest behaviour, which starts
// its event on every trigger, and the shared counts of the FMOD projects and
// event groups the logics and their behaviours use.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/SoundFX.h"
#include "Audio/SoundXMLResourceManager.h"
#include "Audio/TriggerSoundBehavior.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

struct PhysicContact;

class SoundLogic : public Referenced {
public:
    static constexpr int32_t kMaxActiveFrames = 200;

    SoundLogic() = default;
    ~SoundLogic() override = default;

    virtual void init(void* rider, int flag);
    virtual void reset() { activeFrames_ = 0; }
    virtual void update(void* rider);
    virtual void replaceSoundBehavior(const std::string&, const std::string&, const std::string&, const std::string&) {}
    virtual void setActive(bool active) {
        active_ = active;
        reset();
    }
    virtual void setEventMode(unsigned int) {}
    virtual void applyEventProperties() {}
    virtual void onChassisContact(void*, PhysicContact&) {}
    virtual void createSoundBehaviors() {}
    virtual void loadSoundEffects() {}

    int32_t getActiveFrames() const { return activeFrames_; }
    // Past the warm-up at once (or back into it), as a logic switched on mid-race is measured.
    void setActiveFrames(int32_t frames) { activeFrames_ = frames; }
    bool getActive() const { return active_; }
    const std::vector<std::string>& getSoundXmlFiles() const { return soundXmlFiles_; }
    const std::vector<std::vector<sound::SoundBehavior>>& getSoundBehaviors() const { return soundBehaviors_; }
    const std::vector<std::string>& getLoadedProjects() const { return loadedProjects_; }
    const sound::SoundFXMap& getSoundEffects() const { return soundEffects_; }

protected:
    // Gives every description called `name` the new name, event group and settings file; returns the last one
    // renamed (an empty description when none is called so).
    sound::SoundBehavior renameSoundBehaviors(const std::string& name, const std::string& groupPath,
                                              const std::string& newName, const std::string& paramFileName);

    int32_t activeFrames_ = 0;
    std::vector<std::string> soundXmlFiles_;
    std::vector<std::vector<sound::SoundBehavior>> soundBehaviors_;
    std::vector<std::string> loadedProjects_;
    sound::SoundFXMap soundEffects_;
    bool active_ = true;
};

namespace sound {
// Starts its event on every trigger with a rider.
class DefaultSoundBehavior : public TriggerSoundBehavior {
public:
    DefaultSoundBehavior(const std::string& groupPath, const std::string& eventName, int32_t controllerType,
                         bool prototype);
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override {}
    void triggerSound(void* rider, FMOD::Event* event) override;
    bool isPrototype() const { return isPrototype_; }

private:
    bool isPrototype_;
    int32_t controllerType_;
    std::string eventGroupPath_;
    std::string eventName_;
    FMOD_EventDefinition definition_;
};

// The index of an event in a group, kept in the definition with the group it was found in. Looking an index up
// walks the group's events by name, and the sounds look theirs up every frame: while the group found for the
// definition's path stays the same, so do its events and the index. Sets the definition's group, and its event
// name to the one an index was found for.
int eventIndexIn(FMOD_EventDefinition& d, FMOD::EventGroup* group, const std::string& event);

// Whether the definition holds a live instance of the event it found in the group of that path. The instance
// lives only while its project is loaded, and with the project the group and the event's index found with it
// stay: a sound holding one need not look its group up by path (a walk of the group cache's names) every frame.
bool holdsInstance(const FMOD_EventDefinition& d, const std::string& group, const std::string& event);

// Whether an event is playing. One that is not is not heard: its place, properties and parameters matter from
// its start on, and a sound's call that starts an event sets them too, before anything is mixed, so the sounds
// leave their idle events alone.
bool isSounding(FMOD::Event* event);

// A body or seat sound's start, logged with the time its voice begins in the mix, on the performance counter's
// seconds ("sound start at 12.345 s: human car front"), so that a check of the recorded mix can find each start in
// it: the mix begins at the time the sound tools logged for it. The object is "car" or "turret"; the controller type names the player.
void logSoundStart(const char* object, int32_t controllerType, const std::string& name);
// Starts the event and logs the start.
void startLogged(FMOD::Event* event, const char* object, int32_t controllerType, const std::string& name);

// Who uses which FMOD project and event group: each load counts a user, and only the last user's release
// frees it, so one car leaving the race does not silence the others.
class VehicleSoundResources {
public:
    // Loads the project; true when the load was counted (this call loaded it, or a counted user had).
    static bool loadProject(std::string path, std::string name);
    // True when this was the last user and the project was released.
    static bool releaseProject(const std::string& name);
    static void useGroup(const std::string& path);
    // Frees the group with its last user.
    static bool releaseGroup(const std::string& path);
    static int projectUsers(const std::string& name);
    static int groupUsers(const std::string& path);
    static void clear();
};
}  // namespace sound
