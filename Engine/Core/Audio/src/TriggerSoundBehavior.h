// The base of every sound behaviour: an object that drives an event from the
// state of one game object, frame by frame. Sound logics register one
// prototype per description; every sound effect receives a clone.
#pragma once

#include <map>
#include <string>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

namespace FMOD {
class Event;
}

namespace sound {
class TriggerSoundBehavior : public Referenced {
public:
    static constexpr float kFadeMax = 1000.0f;

    explicit TriggerSoundBehavior(const std::string& name);
    TriggerSoundBehavior(const TriggerSoundBehavior& other);
    TriggerSoundBehavior& operator=(const TriggerSoundBehavior& other);
    ~TriggerSoundBehavior() override = default;

    virtual ref_ptr<TriggerSoundBehavior> clone() = 0;
    virtual void stopSound(FMOD::Event* event) = 0;
    virtual void triggerSound(void* object, FMOD::Event* event) = 0;
    virtual void registerRider(void*) {}
    virtual void setEventMode(unsigned int) {}
    virtual void setEventProperties(std::map<int, float>&) {}

    std::string getName() const { return behavior_name_; }
    float getFadeValue() const { return fade_value_; }
    float getFadeInStep() const { return fade_in_step_; }
    float getFadeOutStep() const { return fade_out_step_; }
    float getFadeMax() const { return fade_max_; }
    // From min to max, both ends included; min when the range is empty.
    static float randomRange(float min, float max);

protected:
    void setFadeInStep(float step) { fade_in_step_ = step; }
    void setFadeOutStep(float step) { fade_out_step_ = step; }
    void setFadeValue(float value) { fade_value_ = value; }
    // Fades over the frame time the sound tools were given, in milliseconds.
    void fadeInSoundEvent(FMOD::Event* event);
    void fadeOutSoundEvent(FMOD::Event* event);
    float getFadeInVolume();
    float getFadeOutVolume();

private:
    static float frameTime();
    bool fadeInStep();

    std::string behavior_name_;
    float fade_max_ = kFadeMax;
    float fade_value_ = 0.0f;
    float fade_in_step_ = 1.0f;
    float fade_out_step_ = 1.0f;
};

// Handed out where no behaviour is registered for an event: it does nothing.
class DefaultTriggerSoundBehavior : public TriggerSoundBehavior {
public:
    DefaultTriggerSoundBehavior() : TriggerSoundBehavior("DefaultTriggerSoundBehavior") {}
    ref_ptr<TriggerSoundBehavior> clone() override { return new DefaultTriggerSoundBehavior(); }
    void stopSound(FMOD::Event*) override {}
    void triggerSound(void*, FMOD::Event*) override {}
};

// One prototype per event path. Sound logics of human and AI players register
// their own prototypes for one path, so the controller type is part of the key
// when given.
class TriggerSoundBehaviorFactory {
public:
    static constexpr int kAnyController = -1;

    void buildSoundEventPath(const std::string& groupPath, const std::string& eventName, const std::string& suffix,
                             ref_ptr<TriggerSoundBehavior> prototype, int controllerType = kAnyController);
    ref_ptr<TriggerSoundBehavior> createSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                                      const std::string& suffix,
                                                      int controllerType = kAnyController) const;
    void clearPrototypes() { prototypes_.clear(); }
    const std::map<std::string, ref_ptr<TriggerSoundBehavior>>& getPrototypes() const { return prototypes_; }

private:
    static std::string withController(const std::string& key, int controllerType);

    std::map<std::string, ref_ptr<TriggerSoundBehavior>> prototypes_;
};
}  // namespace sound
