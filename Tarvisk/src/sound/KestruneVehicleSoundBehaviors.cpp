/*
 * Drives a car's sounds for boost, barrel roll, dampers, electric shield, healing, landing and
 * missile lock. Instances resolve their events when they are made, while prototypes only hold the
 * names for clone(). On a trigger, the base class turns the car into a VehicleSoundState, and the
 * behaviour compares it with the flags it keeps to decide whether to start, let go or merely place
 * its event. The usual order is to find the event's group and index, fetch an instance, change its
 * playback and then set properties and position. An instance can pass to another car between
 * triggers, so fetch may replace the pointer and earlier copies of it must not be reused.
 */
#include "Tarvisk/sound/KestruneVehicleSoundBehaviors.h"

#include <fmod_event.hpp>

#include <algorithm>

#include "Audio/AudioEngine.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/SoundTools.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/sound/SoundLogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace sound {
namespace {
// Tested before an event is touched in a destructor, because event handles do not outlive the FMOD
// system they came from.
bool vehicleSoundBehaviorsRunning() {
    return SoundTools::hasInstance() && SoundTools::instance().getFMODIsInitialized();
}

SoundTools* vehicleSoundBehaviorsTools() { return SoundTools::hasInstance() ? &SoundTools::instance() : nullptr; }

// Without sound tools the definition stays as it was, and findEvent looks for the event later on.
void vehicleSoundBehaviorsResolve(FMOD_EventDefinition& d, const std::string& group, const std::string& event,
                                  const std::string& tag) {
    if (SoundTools* t = vehicleSoundBehaviorsTools())
        t->getFMODEventDefinition(d, group, event, true, tag, "default", 0);
}

// Null when the engine, its audio or a valid device is missing, so callers test the pointer before
// each use.
FMODDSPEffectManager* dspManager() {
    GameEngine* engine = GameEngine::getGameEngine();
    AudioEngine* audio = engine ? engine->getAudioEngine() : nullptr;
    return audio && audio->isValidDevice() ? audio->getFMODDSPEffectManager() : nullptr;
}

// The information of an event as the sound tools read it, read again only when the group found for its path is
// another one: a group's events and their information stay while the group stays, and reading them walks the
// group's events by name every frame.
void readInfo(FMOD_EventDefinition& d, const std::string& group, const std::string& event, bool parameters) {
    SoundTools* t = vehicleSoundBehaviorsTools();
    if (!t || holdsInstance(d, group, event)) return;
    static const std::string kTag("sound::SoundTools::getFMODEventDefinitionInfoOnly");
    FMOD::EventGroup* found = t->getSingleEventGroup(group, false, kTag);
    // The group pointer is the test for a reload: a group loaded again is found at another
    // address, and the index is then read anew. The names are compared too, so that a definition
    // holding a different event of the same group is not taken for this one.
    if (found && found == d.group_ && d.event_index_ >= 0 && d.event_name_ == event && d.group_name_ == group) return;
    t->getFMODEventDefinitionInfoOnly(group, event, parameters, d, "default");
}

// Stops without a fade, for owners about to disappear. A handle FMOD has already taken back fails
// getMute and is left alone.
void vehicleSoundBehaviorsStopNow(FMOD::Event* event) {
    bool muted = false;
    if (event && vehicleSoundBehaviorsRunning() && event->getMute(&muted) == FMOD_OK) event->stop(true);
}
}  // namespace

KestruneVehicleSoundBehavior::KestruneVehicleSoundBehavior(const std::string& name, const std::string& groupPath,
                                                           int32_t controllerType, bool prototype)
    : TriggerSoundBehavior(name), is_prototype_(prototype), controller_type_(controllerType), group_path_(groupPath) {}

// The event passed in is ignored, as the behaviours play the ones in their own definitions. If a
// state is already current for this car it is used, which spares each behaviour a reading of its
// own; otherwise the car is read here.
void KestruneVehicleSoundBehavior::triggerSound(void* car, FMOD::Event*) {
    if (!car || !vehicleSoundBehaviorsRunning()) return;
    KestruneCar* kestrune = static_cast<KestruneCar*>(car);
    if (const VehicleSoundState* state = VehicleSoundState::current(kestrune))
        trigger(*state);
    else
        trigger(VehicleSoundState::read(*kestrune));
}

// Tells whether d can be fetched from. A definition that already holds an instance skips the
// lookup by name, so the cost falls only on cars without one.
bool KestruneVehicleSoundBehavior::findEvent(FMOD_EventDefinition& d, const std::string& group,
                                             const std::string& event, const std::string& tag) {
    SoundTools* t = vehicleSoundBehaviorsTools();
    if (!t) return false;
    if (holdsInstance(d, group, event)) return true;
    return eventIndexIn(d, t->getSingleEventGroup(group, false, tag, true), event) >= 0;
}

bool KestruneVehicleSoundBehavior::fetch(FMOD_EventDefinition& d, const Point3D& position) {
    SoundTools* t = vehicleSoundBehaviorsTools();
    StealEvent result;
    if (t && d.group_ && d.event_index_ >= 0)
        t->getEventByIndexStealEventIfQuietest(d.group_, d.event_index_, position, d.event_, result, d.streamed_);
    if (result.invalid_ || !result.event_) {
        // The pointer is cleared on failure, so a later isValid or isSounding test does not look
        // at an instance that now belongs to someone else.
        d.event_ = nullptr;
        return false;
    }
    d.event_ = result.event_;
    return true;
}

// A non-null pointer proves nothing, since FMOD reuses its instances. getMute is called only for
// its result code, which is an error for a stale handle; the muted value is not used.
bool KestruneVehicleSoundBehavior::isValid(FMOD::Event* event) {
    bool muted = false;
    return event && event->getMute(&muted) == FMOD_OK;
}

// The indices belong to the definition and not to an instance, so they still hold after fetch has
// swapped the event. Null means the event has no such parameter, and callers then fall back to
// another way of stopping.
FMOD::EventParameter* KestruneVehicleSoundBehavior::parameter(const FMOD_EventDefinition& d, const std::string& name) {
    const auto it = d.parameter_indices_.find(name);
    if (it == d.parameter_indices_.end() || !vehicleSoundBehaviorsTools()) return nullptr;
    return vehicleSoundBehaviorsTools()->getSingleParameterByIndex(d.event_, it->second, true);
}

void KestruneVehicleSoundBehavior::applyProperties(FMOD::Event* event) const {
    if (!vehicleSoundBehaviorsTools()) return;
    for (const auto& [key, value] : event_properties_)
        vehicleSoundBehaviorsTools()->setEventPropertyForSingleEvent(event, key, value);
}

// The flag makes a second call do nothing, so an object holds at most one claim on its group.
// Prototypes and controller type 2 make none.
void KestruneVehicleSoundBehavior::useGroup() {
    if (is_prototype_ || controller_type_ == 2 || uses_group_) return;
    uses_group_ = true;
    VehicleSoundResources::useGroup(group_path_);
}

// Can be called without a claim, as the destructors do for prototypes. It releases group_path_ as
// it reads now, so the path must not change after useGroup.
void KestruneVehicleSoundBehavior::releaseGroup() {
    if (!uses_group_) return;
    uses_group_ = false;
    VehicleSoundResources::releaseGroup(group_path_);
}

// Boost.

KestruneVehicleBoostSoundBehavior::KestruneVehicleBoostSoundBehavior(const std::string& groupPath,
                                                                     const std::string& eventName,
                                                                     int32_t controllerType, bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleBoostSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName) {
    if (prototype) return;
    // The keys are fixed: 0 is the effect the trigger switches with the boost, and stopSound
    // bypasses both 0 and 1.
    dsp_effect_names_ = {{0, "DSP_EFFECT_VEHICLE_BOOST"}, {1, "DSP_EFFECT_VEHICLE_SHIELD"}};
    vehicleSoundBehaviorsResolve(definition_, group_path_, event_name_,
                                 "sound::KestruneVehicleBoostSoundBehavior::KestruneVehicleBoostSoundBehavior");
    useGroup();
}

// The event is stopped before the claim on its group is given up. The effects are released only by
// the human car, and only if a trigger or more has set dsp_manager_.
KestruneVehicleBoostSoundBehavior::~KestruneVehicleBoostSoundBehavior() {
    SoundToolsLockScope lock;
    vehicleSoundBehaviorsStopNow(definition_.event_);
    releaseGroup();
    if (controller_type_ == 0 && dsp_manager_ && vehicleSoundBehaviorsRunning())
        for (const auto& [id, name] : dsp_effect_names_) dsp_manager_->releaseFMODDspEffects(name);
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleBoostSoundBehavior::clone() {
    return new KestruneVehicleBoostSoundBehavior(group_path_, event_name_, controller_type_, false);
}

void KestruneVehicleBoostSoundBehavior::stopSound(FMOD::Event*) {
    if (isValid(definition_.event_)) {
        definition_.event_->stop(false);
        definition_.active_ = false;
    }
    if (dsp_manager_) {
        dsp_manager_->setDSPEffectBypass(true, dsp_effect_names_[0]);
        if (dsp_manager_) dsp_manager_->setDSPEffectBypass(true, dsp_effect_names_[1]);
    }
    // Zero stands for "no earlier position", so the first trigger after a stop reports no velocity
    // and not the distance to wherever the car was put.
    last_position_ = Point3D(0.0f, 0.0f, 0.0f);
}

// Starts on the trigger where nitro appears and lets go on the one where it ends. With nitro at
// 0.4, 0.2 and 0 on three triggers, the first starts the event, the second only updates "speed",
// and the third keys off. Later triggers go on placing the event while its tail sounds, and after
// that the early return takes over.
void KestruneVehicleBoostSoundBehavior::trigger(const VehicleSoundState& car) {
    if (!car.sound_enabled) return;
    // The boost effect is switched in play as well, not only while the editor runs.
    dsp_manager_ = dspManager();
    // Outside the editor the definition resolved by the constructor is used as it is.
    if (SoundTools::getIsEditor() && !findEvent(definition_, group_path_, event_name_, "")) return;
    const Point3D position = car.actor_position;
    // No boost, none to let go and nothing left sounding: nothing to fetch, place or set until the next one.
    if (!(car.nitro > 0.0f) && !definition_.active_ && !isSounding(definition_.event_)) {
        // Kept up to date in silence too, so that the first boosted trigger measures one frame of
        // movement and not the whole way since the last boost.
        last_position_ = position;
        return;
    }
    // Clearing the flag on a failed fetch makes the next successful one count as a fresh start, if
    // the car is still boosting.
    if (!fetch(definition_, position)) {
        definition_.active_ = false;
    } else if (car.nitro > 0.0f) {
        if (!definition_.active_) {
            definition_.active_ = true;
            // The instance may still be playing the end of the last boost, so it is cut off at
            // once before it starts from the beginning.
            definition_.event_->stop(true);
            definition_.event_->start();
            if (dsp_manager_) dsp_manager_->setDSPEffectBypass(false, dsp_effect_names_[0]);
        }
        if (FMOD::EventParameter* speed =
                vehicleSoundBehaviorsTools()->getSingleParameter(definition_.event_, "speed", true))
            speed->setValue(car.speed_kmh);
    } else if (definition_.active_) {
        // keyOff releases the parameter's sustain point, so the event runs on into its own ending;
        // a stop here would skip that.
        definition_.active_ = false;
        if (FMOD::EventParameter* boost =
                vehicleSoundBehaviorsTools()->getSingleParameter(definition_.event_, "boost", true))
            boost->keyOff();
        if (dsp_manager_) dsp_manager_->setDSPEffectBypass(true, dsp_effect_names_[0]);
    }
    Point3D velocity(0.0f, 0.0f, 0.0f);
    // Only controller type 1 is given a velocity. For other types the boost is placed as if
    // standing still and gets no Doppler shift of its own.
    if (controller_type_ == 1 && last_position_.mag() != 0.0f)
        velocity = vehicleSoundBehaviorsTools()->calculateVelocity(position, last_position_);
    vehicleSoundBehaviorsTools()->setEvent3DPositionAndVelocity(definition_.event_, position, velocity);
    applyProperties(definition_.event_);
    last_position_ = position;
}

// Barrel roll.

KestruneVehicleBarrelRollSoundBehavior::KestruneVehicleBarrelRollSoundBehavior(
    const std::string& groupPath, const std::map<int, std::string>& eventNames, int32_t controllerType, bool prototype)
    : KestruneVehicleSoundBehavior("DefaultSoundBehavior", groupPath, controllerType, prototype),
      event_names_(eventNames) {
    // The empty map is turned away first, because [] below would insert empty names for the
    // missing keys.
    if (prototype || event_names_.empty()) return;
    const char* tag = "sound::KestruneVehicleBarrelRollSoundBehavior::KestruneVehicleBarrelRollSoundBehavior";
    vehicleSoundBehaviorsResolve(definitions_[0], group_path_, event_names_[0], tag);
    vehicleSoundBehaviorsResolve(definitions_[1], group_path_, event_names_[1], tag);
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleBarrelRollSoundBehavior::clone() {
    return new KestruneVehicleBarrelRollSoundBehavior(group_path_, event_names_, controller_type_, false);
}

void KestruneVehicleBarrelRollSoundBehavior::trigger(const VehicleSoundState& car) {
    // The constructor resolves entries 0 and 1, so side_hop_type has to be one of these. Each
    // entry has its own active_ flag, so the two kinds of hop start independently.
    FMOD_EventDefinition& d = definitions_[car.side_hop_type];
    // No hop under way and none sounding: nothing to look up, fetch or place.
    if (!car.side_hop_started && !d.active_ && !isSounding(d.event_)) return;
    static const std::string kTag("sound::KestruneVehicleBarrelRollSoundBehavior::triggerSound");
    if (!findEvent(d, group_path_, d.event_name_, kTag)) return;
    if (!car.has_player || !car.has_sound_logic) return;
    // The hop plays on the instance the steal hands out, not on one FMOD may have given away since.
    if (!fetch(d, car.actor_position)) {
        d.active_ = false;
    } else if (!car.side_hop_started) {
        // The end of the hop only clears the flag. The event is not stopped but plays out, and the
        // next hop counts as a new one.
        d.active_ = false;
    } else if (!d.active_) {
        d.active_ = true;
        d.event_->stop(false);
        d.event_->start();
    }
    applyProperties(d.event_);
    vehicleSoundBehaviorsTools()->setEvent3DPositionAndVelocity(d.event_, car.pose_position, car.fmod_velocity);
}

// Dampers.

KestruneVehicleDamperSoundBehavior::KestruneVehicleDamperSoundBehavior(const std::string& groupPath,
                                                                       const std::string& eventName,
                                                                       int32_t controllerType,
                                                                       const std::map<int, bool>& materials,
                                                                       bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleDamperSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName),
      material_table_(materials) {
    if (!prototype)
        vehicleSoundBehaviorsResolve(definition_, group_path_, event_name_,
                                     "sound::KestruneVehicleDamperSoundBehavior::KestruneVehicleDamperSoundBehavior");
}

// The lock spans the stop, so that the event cannot be handled by another sound call between the
// probe and the stop.
KestruneVehicleDamperSoundBehavior::~KestruneVehicleDamperSoundBehavior() {
    SoundToolsLockScope lock;
    vehicleSoundBehaviorsStopNow(definition_.event_);
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleDamperSoundBehavior::clone() {
    return new KestruneVehicleDamperSoundBehavior(group_path_, event_name_, controller_type_, material_table_, false);
}

void KestruneVehicleDamperSoundBehavior::stopSound(FMOD::Event*) {
    if (isValid(definition_.event_)) definition_.event_->stop(false);
}

// Has no early return for a silent car, because the event is started, or let go, on every trigger
// according to the ground contact.
void KestruneVehicleDamperSoundBehavior::trigger(const VehicleSoundState& car) {
    if (!car.sound_enabled) return;
    static const std::string kTag("sound::KestruneVehicleDamperSoundBehavior::triggerSound");
    if (!findEvent(definition_, group_path_, event_name_, kTag)) return;
    if (!fetch(definition_, car.pose_position)) return;
    const bool onGround = car.ground_time[7] > 0.0f;
    bool allowed = true;
    for (const auto& [id, isSoundMaterial] : material_table_) {
        const int32_t* under = isSoundMaterial ? car.sound_material : car.physic_material;
        // A material silences the dampers only when both entries of the chosen array carry it. For
        // a table entry of 5 marked as a sound material, {5, 5} under the car blocks the sound and
        // {5, 3} does not. The flag picks which of the two arrays is compared.
        if (under[0] == id && under[1] == id) allowed = false;
    }
    FMOD::Event* event = definition_.event_;
    if (onGround && allowed) {
        event->start();
    } else if (FMOD::EventParameter* cycle = parameter(definition_, "cycle")) {
        // With a "cycle" parameter the event may finish its loop; without one, the stop below ends
        // it.
        cycle->keyOff();
    } else {
        event->stop(false);
    }
    // Set in both cases, so a sound that is fading out still follows the car's speed.
    if (FMOD::EventParameter* speed = parameter(definition_, "speed")) speed->setValue(car.speed_normed);
    vehicleSoundBehaviorsTools()->setEvent3DPositionAndVelocityZero(event, car.pose_position);
}

// Electric shield and healing.

KestruneVehicleStateLoopSoundBehavior::KestruneVehicleStateLoopSoundBehavior(
    Kind kind, const std::string& groupPath, const std::map<int, std::string>& eventNames, int32_t controllerType,
    bool prototype)
    : KestruneVehicleSoundBehavior("DefaultSoundBehavior", groupPath, controllerType, prototype),
      kind_(kind),
      event_names_(eventNames) {
    if (prototype || event_names_.empty()) return;
    vehicleSoundBehaviorsResolve(
        definition_, group_path_, event_names_[0],
        kind_ == ELECTRIC_SHIELD
            ? "sound::KestruneVehicleElectricShieldSoundBehavior::KestruneVehicleElectricShieldSoundBehavior"
            : "sound::KestruneVehicleHealingSoundBehavior::KestruneVehicleHealingSoundBehavior");
}

KestruneVehicleStateLoopSoundBehavior::~KestruneVehicleStateLoopSoundBehavior() {
    if (kind_ != ELECTRIC_SHIELD) return;
    SoundToolsLockScope lock;
    vehicleSoundBehaviorsStopNow(definition_.event_);
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleStateLoopSoundBehavior::clone() {
    return new KestruneVehicleStateLoopSoundBehavior(kind_, group_path_, event_names_, controller_type_, false);
}

void KestruneVehicleStateLoopSoundBehavior::trigger(const VehicleSoundState& car) {
    FMOD_EventDefinition& d = definition_;
    // Healing is on only while there is something to restore. With an initial health of 100,
    // health at 80 and a restore value of 5 it is on; at health 100 it goes off, though the
    // restore value is still 5.
    const bool on =
        kind_ == ELECTRIC_SHIELD ? car.electric_shield : car.health_restore != 0.0f && car.initial_health > car.health;
    // Off, not let go this frame and silent: nothing to look up, fetch, key off or place until it comes on.
    if (!on && !d.active_ && !isSounding(d.event_)) return;
    if (kind_ == ELECTRIC_SHIELD) {
        if (event_names_.empty()) return;
        readInfo(d, group_path_, event_names_[0], true);
        // readInfo returns nothing, so a missing group or event shows up only in these two fields.
        if (!d.group_ || d.event_index_ < 0) return;
        if (fetch(d, car.actor_position)) {
            if (car.electric_shield) {
                // The flag limits start() to the trigger where the shield comes on, so a running
                // loop is not begun again each frame.
                if (!d.active_) {
                    d.active_ = true;
                    d.event_->start();
                }
            } else if (d.active_) {
                d.active_ = false;
                // The key-off lets the loop run into its ending. An event without "cycle" has no
                // such way out and is stopped instead.
                if (FMOD::EventParameter* cycle = parameter(d, "cycle"))
                    cycle->keyOff();
                else if (isValid(d.event_))
                    d.event_->stop(false);
            }
        }
    } else {
        static const std::string kTag("sound::KestruneVehicleHealingSoundBehavior::triggerSound");
        if (!findEvent(d, group_path_, d.event_name_, kTag)) return;
        if (!fetch(d, car.actor_position)) return;
        if (car.health_restore != 0.0f && car.initial_health > car.health) {
            if (!d.active_) {
                d.active_ = true;
                // Cuts off the tail of an earlier healing that may still sound on this instance,
                // so the new one begins at its start.
                d.event_->stop(true);
                d.event_->start();
            }
        } else {
            // Reached not only when healing ends but on each trigger after it, until the tail is
            // silent and the early return above applies.
            d.active_ = false;
            if (FMOD::EventParameter* cycle =
                    vehicleSoundBehaviorsTools()->getSingleParameter(d.event_, "cycle", false))
                cycle->keyOff();
            else
                d.event_->stop(false);
        }
    }
    applyProperties(d.event_);
    vehicleSoundBehaviorsTools()->setEvent3DPositionAndVelocity(d.event_, car.pose_position, car.fmod_velocity);
}

// Landing.

KestruneVehicleLandOnGroundSoundBehavior::KestruneVehicleLandOnGroundSoundBehavior(const std::string& groupPath,
                                                                                   const std::string& eventName,
                                                                                   int32_t controllerType,
                                                                                   bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleLandOnGroundSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName) {
    if (prototype) return;
    // The slash has to go before the path is used: "cars/land/" becomes "cars/land", and
    // resolving, claiming and releasing then all use the same string.
    if (SoundTools::checkLastStringPosition(group_path_, '/')) group_path_.pop_back();
    vehicleSoundBehaviorsResolve(
        definition_, group_path_, event_name_,
        "sound::KestruneVehicleLandOnGroundSoundBehavior::KestruneVehicleLandOnGroundSoundBehavior");
    useGroup();
}

KestruneVehicleLandOnGroundSoundBehavior::~KestruneVehicleLandOnGroundSoundBehavior() {
    SoundToolsLockScope lock;
    releaseGroup();
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleLandOnGroundSoundBehavior::clone() {
    return new KestruneVehicleLandOnGroundSoundBehavior(group_path_, event_name_, controller_type_, false);
}

void KestruneVehicleLandOnGroundSoundBehavior::stopSound(FMOD::Event*) {
    // Without this, the height of a jump broken off by the stop would count towards the next
    // landing.
    max_height_ = 0.0f;
    if (definition_.event_) definition_.event_->stop(false);
}

void KestruneVehicleLandOnGroundSoundBehavior::trigger(const VehicleSoundState& car) {
    if (!car.sound_enabled) return;
    const int32_t n = car.wheels_in_air;
    // Keeps the greatest height above the terrain while all four wheels are off the ground.
    // Heights of 1.0, 2.5 and 1.2 leave 2.5, and that peak sets the strength of the thump.
    if (n == 4) max_height_ = std::max(max_height_, car.actor_position.y - car.terrain_height);
    FMOD_EventDefinition& d = definition_;
    static const std::string kTag("sound::KestruneVehicleLandOnGroundSoundBehavior::triggerSound");
    if (!findEvent(d, group_path_, event_name_, kTag)) return;
    if (n == 0) {
        // A thump needs a full jump, because the flag is cleared only with four wheels in the air.
        // For 4, 2, 0, 1, 0, 4, 0 wheels in the air, it plays at the first 0 and the last one; the
        // 0 in the middle is a mere bounce.
        if (!landed_) {
            // Set before the fetch, so a landing that gets no instance is dropped and not played
            // late.
            landed_ = true;
            if (controller_type_ == 0) {
                // The human car takes its instance directly, while other cars compete for one by
                // position and may go without.
                d.event_ = vehicleSoundBehaviorsTools()->getSingleEventByIndex(d.group_, d.event_index_, 0, "", true);
            } else if (!fetch(d, car.actor_position)) {
                return;
            }
            if (d.event_) {
                // Set before start(), so the thump begins at its proper strength. The clamp holds
                // heights beyond kIntensityScale at full intensity.
                if (FMOD::EventParameter* intensity = parameter(d, "intensity"))
                    intensity->setValue(std::clamp(max_height_ / kIntensityScale, 0.0f, 1.0f));
                d.event_->stop(true);
                d.event_->start();
            }
        }
        // Cleared on each trigger with all wheels down, so the next jump is measured from zero.
        max_height_ = 0.0f;
    }
    if (n == 4) landed_ = false;
    // A thump that is over is not heard: its properties and place matter again when it starts, which sets them.
    if (!isSounding(d.event_)) return;
    for (const auto& [key, value] : event_properties_) {
        float v = value;
        d.event_->setPropertyByIndex(key, &v, true);
    }
    vehicleSoundBehaviorsTools()->setEvent3DPositionAndVelocityZero(d.event_, car.actor_position);
}

// Missile lock.

KestruneVehicleMissileLockSoundBehavior::KestruneVehicleMissileLockSoundBehavior(const std::string& groupPath,
                                                                                 const std::string& eventName,
                                                                                 int32_t controllerType, bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleMissileLockSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName) {
    if (prototype) return;
    const char* tag = "sound::KestruneVehicleMissileLockSoundBehavior::KestruneVehicleMissileLockSoundBehavior";
    vehicleSoundBehaviorsResolve(lock_definition_, group_path_, event_name_, tag);
    // The second event has a fixed name in the same group, while the first takes the name it was
    // given.
    vehicleSoundBehaviorsResolve(homing_definition_, group_path_, kHomingEvent, tag);
}

KestruneVehicleMissileLockSoundBehavior::~KestruneVehicleMissileLockSoundBehavior() {
    SoundToolsLockScope lock;
    vehicleSoundBehaviorsStopNow(lock_definition_.event_);
    vehicleSoundBehaviorsStopNow(homing_definition_.event_);
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleMissileLockSoundBehavior::clone() {
    return new KestruneVehicleMissileLockSoundBehavior(group_path_, event_name_, controller_type_, false);
}

// The flag is set before the fetch, so one warning makes one attempt: after a failure, later calls
// return true without an instance until stop() clears the flag. Callers therefore ask isSounding
// before they place the event.
bool KestruneVehicleMissileLockSoundBehavior::start(FMOD_EventDefinition& d, const Point3D& position) {
    if (d.active_) return true;
    d.active_ = true;
    if (!fetch(d, position)) return false;
    d.event_->start();
    d.oneshot_ = 1;
    return true;
}

void KestruneVehicleMissileLockSoundBehavior::stop(FMOD_EventDefinition& d) {
    if (isSounding(d.event_)) d.event_->stop(false);
    // Cleared even when nothing sounded, as this is what allows the next start().
    d.active_ = false;
}

void KestruneVehicleMissileLockSoundBehavior::trigger(const VehicleSoundState& car) {
    const Point3D& position = car.actor_position;
    FMOD_EventDefinition& homing = homing_definition_;
    FMOD_EventDefinition& lock = lock_definition_;
    // Not locked on, no shot homing, neither tone started nor sounding: nothing to look up, stop or place.
    if (!car.locked_by_missile && !car.homed_shot && !homing.active_ && !lock.active_ && !isSounding(homing.event_) &&
        !isSounding(lock.event_))
        return;
    readInfo(homing, group_path_, kHomingEvent, false);
    if (homing.group_ && homing.event_index_ >= 0) {
        // The two tones take turns. Being locked on without a shot plays the homing event; once a
        // shot is homing in, that one is let go and the lock event starts. When both conditions
        // end, the lock event is let go as well.
        if (car.locked_by_missile && !car.homed_shot) {
            // A failed start ends the whole trigger, so the lock tone is neither stopped nor
            // placed this time.
            if (!start(homing, position)) return;
        } else {
            stop(homing);
        }
        if (isSounding(homing.event_))
            vehicleSoundBehaviorsTools()->setEvent3DPositionAndVelocityZero(homing.event_, position);
    }
    // Handled second, so the homing tone has already been told to stop when the lock tone starts.
    readInfo(lock, group_path_, event_name_, false);
    if (!lock.group_ || lock.event_index_ < 0) return;
    if (car.homed_shot) {
        if (!start(lock, position)) return;
    } else {
        stop(lock);
    }
    if (isSounding(lock.event_)) vehicleSoundBehaviorsTools()->setEvent3DPositionAndVelocityZero(lock.event_, position);
}
}  // namespace sound
