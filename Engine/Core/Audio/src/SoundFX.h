// A sound effect: one event with the behaviour that drives it. Effects are
// reference counted and registered under every prefix of their group path, so
// all effects of a group, a project or a sub-tree can be reached together.
#pragma once

#include <map>
#include <set>
#include <string>

#include "Audio/TriggerSoundBehavior.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

namespace sound {
// The operations behind a SoundFX, declared without an FMOD type so that a caller can pass in an
// implementation of its own. All are pure virtual, so a new implementation must supply the whole
// set.
class SoundFXImpl : public Referenced {
public:
    virtual void trigger(void* object) = 0;
    virtual void stopSound() = 0;
    virtual void registerRider(void* rider) = 0;
    virtual void setEventMode(unsigned int mode) = 0;
    // The map is taken by non-const reference: an implementation may change it, and a caller
    // cannot pass a temporary.
    virtual void setEventProperties(std::map<int, float>& properties) = 0;
    virtual void playEvent(float volume) = 0;
    virtual void playEvent3D(float volume, const Point3D& position) = 0;
    virtual void stopBehaviourEvent() = 0;
    virtual void stopEvent() = 0;
};

class FMODSoundFXImpl : public SoundFXImpl {
public:
    // The behaviour is the clone of the prototype registered for the path and the controller type (any
    // controller when none is given or none is registered for it).
    FMODSoundFXImpl(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
                    bool triggerWithoutEvent, bool noBehaviour, FMOD::Event* event,
                    int controllerType = TriggerSoundBehaviorFactory::kAnyController);
    ~FMODSoundFXImpl() override;

    void trigger(void* object) override;
    void stopSound() override;
    void registerRider(void* rider) override;
    void setEventMode(unsigned int mode) override;
    void setEventProperties(std::map<int, float>& properties) override;
    void playEvent(float volume) override;
    void playEvent3D(float volume, const Point3D& position) override;
    void stopBehaviourEvent() override;
    void stopEvent() override;

    // Returns the plain pointer, which may be null and gives the caller no hold on the event.
    FMOD::Event* getEvent() const { return event_; }
    // The pointer is borrowed from behaviour_; a caller that keeps it beyond this object's life
    // needs a ref_ptr of its own.
    TriggerSoundBehavior* getBehaviour() const { return behaviour_.get(); }

private:
    bool trigger_without_event_ = false;
    FMOD::Event* event_ = nullptr;
    ref_ptr<TriggerSoundBehavior> behaviour_;
};

// A counted handle with the same operations as SoundFXImpl, whose implementation it holds in
// impl_. The lookup by group hands out plain addresses of these objects, so an effect is
// identified there by its address.
class SoundFX : public Referenced {
public:
    SoundFX(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
            ref_ptr<SoundFXImpl> impl, bool noBehaviour);
    SoundFX(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
            bool triggerWithoutEvent);
    // A copy has a new address, which the address-based lookup does not learn from a plain copy of
    // group_keys_.
    SoundFX(const SoundFX& other);
    // Without assignment, an effect cannot have its implementation and keys replaced as a whole
    // while it is registered.
    SoundFX& operator=(const SoundFX&) = delete;
    ~SoundFX() override;

    void trigger(void* object);
    void stopSound();
    void registerRider(void* rider);
    void setEventMode(unsigned int mode);
    void setEventProperties(std::map<int, float>& properties);
    void playEvent(float volume);
    void playEvent3D(float volume, const Point3D& position);
    void stopBehaviourEvent();
    void stopEvent();
    std::string getGroupPath() const;
    SoundFXImpl* getImpl() const { return impl_.get(); }

    // The effects registered under a group path prefix, for tests and tools.
    static std::set<SoundFX*> registeredUnder(const std::string& key);

private:
    void registerKeys(const std::string& groupPath);

    ref_ptr<SoundFXImpl> impl_;
    // Being a set, it holds a prefix once even if it is added twice.
    std::set<std::string> group_keys_;
};

// An entry owns a counted reference, so an effect stays alive while it is in the map; erasing the
// entry gives up that hold.
typedef std::map<std::string, ref_ptr<SoundFX>> SoundFXMap;

SoundFXMap loadGroupSoundEffects(const std::string& groupPath, bool triggerWithoutEvent);
void addGroupSoundEffects(const std::string& groupPath, SoundFXMap& effects, bool triggerWithoutEvent);
ref_ptr<SoundFX> loadSoundEffect(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
                                 bool triggerWithoutEvent, bool mode);
// groupPath is a non-const reference, so the call may rewrite the caller's string; pass a copy if
// the original path is still needed.
void loadSoundEffectsForLogic(std::string& groupPath, const std::string& eventName, const std::string& suffix,
                              SoundFXMap& effects, bool triggerWithoutEvent, unsigned int mode, bool noBehaviour,
                              int controllerType = TriggerSoundBehaviorFactory::kAnyController);
void reloadSoundEffectForLogic(const std::string& name, std::string& groupPath, const std::string& eventName,
                               const std::string& suffix, SoundFXMap& effects, bool triggerWithoutEvent,
                               int controllerType = TriggerSoundBehaviorFactory::kAnyController);
void stopGroupBehaviourEvents(const std::string& key);
void triggerGroupSoundEffects(const std::string& key, void* object);
void stopGroupSounds(const std::string& key);
}  // namespace sound
