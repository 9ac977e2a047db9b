#include "Audio/TriggerSoundBehavior.h"

#include <fmod_event.hpp>

#include <algorithm>

#include "Audio/fmodex/FMODSoundTools.h"
#include "Kernel/FrameTime.h"

namespace sound {

TriggerSoundBehavior::TriggerSoundBehavior(const std::string& name) : behavior_name_(name) {}

TriggerSoundBehavior::TriggerSoundBehavior(const TriggerSoundBehavior& other)
    : Referenced(other),
      behavior_name_(other.behavior_name_),
      fade_max_(other.fade_max_),
      fade_value_(other.fade_value_),
      fade_in_step_(other.fade_in_step_),
      fade_out_step_(other.fade_out_step_) {}

TriggerSoundBehavior& TriggerSoundBehavior::operator=(const TriggerSoundBehavior& other) {
    behavior_name_ = other.behavior_name_;
    fade_max_ = other.fade_max_;
    fade_value_ = other.fade_value_;
    fade_in_step_ = other.fade_in_step_;
    fade_out_step_ = other.fade_out_step_;
    return *this;
}

float TriggerSoundBehavior::randomRange(float min, float max) { return FMODSoundTools::randomRange(min, max); }

float TriggerSoundBehavior::frameTime() {
    if (!FMODSoundTools::hasInstance()) return 0.0f;
    return clampFrameTimeMs(FMODSoundTools::instance().getFrameTimeMs());
}

// Advances a fade-in; true while the maximum is not reached.
bool TriggerSoundBehavior::fadeInStep() {
    if (fade_value_ < fade_max_) fade_value_ += fade_in_step_ * frameTime();
    if (fade_value_ > fade_max_) fade_value_ = fade_max_;
    return fade_value_ < fade_max_;
}

void TriggerSoundBehavior::fadeInSoundEvent(FMOD::Event* event) {
    if (!event) return;
    // The step that reaches the maximum sets full volume too: a fade left at its last step's share would keep
    // the sound under full for good (0.81 where the steps land on the maximum).
    const bool rising = fade_value_ < fade_max_;
    fadeInStep();
    if (rising) {
        const float ratio = fade_value_ / fade_max_;
        event->setVolume(ratio * ratio);
    }
    event->start();
}

void TriggerSoundBehavior::fadeOutSoundEvent(FMOD::Event* event) {
    if (!event) return;
    if (fade_value_ > 0.0f) {
        // A fade-out ends in silence: a step past zero must not make the last frame louder.
        fade_value_ = std::max(0.0f, fade_value_ - fade_out_step_ * frameTime());
        const float ratio = fade_value_ / fade_max_;
        event->setVolume(ratio * ratio);
    } else {
        event->stop(false);
    }
}

float TriggerSoundBehavior::getFadeInVolume() {
    fadeInStep();
    const float ratio = fade_value_ / fade_max_;
    return ratio * ratio;
}

float TriggerSoundBehavior::getFadeOutVolume() {
    if (fade_value_ > 0.0f) {
        fade_value_ -= fade_out_step_ * frameTime();
        // Past zero the fade is over: silence, not the square of a negative value.
        if (fade_value_ <= 0.0f) {
            fade_value_ = 0.0f;
            return 0.0f;
        }
        const float ratio = fade_value_ / fade_max_;
        return ratio * ratio;
    }
    fade_value_ = 0.0f;
    return 0.0f;
}

std::string TriggerSoundBehaviorFactory::withController(const std::string& key, int controllerType) {
    return controllerType == kAnyController ? key : key + "#" + std::to_string(controllerType);
}

void TriggerSoundBehaviorFactory::buildSoundEventPath(const std::string& groupPath, const std::string& eventName,
                                                      const std::string& suffix,
                                                      ref_ptr<TriggerSoundBehavior> prototype, int controllerType) {
    const std::string key = FMODSoundTools::checkLastStringPosition(groupPath, '/')
                                ? groupPath + eventName + "/" + suffix
                                : groupPath + "/" + eventName + "/" + suffix;
    prototypes_.emplace(withController(key, controllerType), prototype);
}

ref_ptr<TriggerSoundBehavior> TriggerSoundBehaviorFactory::createSoundBehavior(const std::string& groupPath,
                                                                               const std::string& eventName,
                                                                               const std::string& suffix,
                                                                               int controllerType) const {
    const std::string key = groupPath.empty() ? eventName : groupPath + "/" + eventName + "/" + suffix;
    auto it = prototypes_.find(withController(key, controllerType));
    // A prototype registered for every controller serves the controllers without one of their own.
    if (it == prototypes_.end()) it = prototypes_.find(key);
    if (it != prototypes_.end() && it->second) return it->second->clone();
    return new DefaultTriggerSoundBehavior();
}
}  // namespace sound
