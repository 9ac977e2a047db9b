/*
 * Plays the FMOD sounds of a car's contact with the world: knocks and crashes, rolling on listed
 * surfaces, bullet sparks, the plasma shield and the chassis on the ground. A behaviour starts as
 * a prototype, and clone() makes the working copy whose constructor resolves the event
 * definitions. trigger() then gets the car's state again and again, takes an FMOD instance,
 * starts, fades or releases it, and moves it with the car. Latches and quiet flags carried from
 * one trigger to the next keep a lasting contact from starting its sound twice and let a silent
 * behaviour return early.
 */
#include "Tarvisk/sound/KestruneVehicleContactSoundBehaviors.h"

#include <fmod_event.hpp>

#include <algorithm>
#include <cmath>

#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundMaterialManager.h"
#include "Audio/SoundTools.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/sound/SoundContact.h"
#include "Tarvisk/sound/SoundLogic.h"

namespace sound {
namespace {
constexpr int kVehicleContactSoundBehaviorsPropertyMode = 14;
constexpr int kPropertyMinDistance = 17;
constexpr int kPropertyMaxDistance = 18;
constexpr int kPropertyPriority = 11;

// Null while no SoundTools exists. The helpers below and the trigger() methods test for that and
// do nothing, but the functions trigger() calls use the pointer without a test, so they must be
// reached only through it.
SoundTools* vehicleContactSoundBehaviorsTools() {
    return SoundTools::hasInstance() ? &SoundTools::instance() : nullptr;
}

void vehicleContactSoundBehaviorsResolve(FMOD_EventDefinition& d, const std::string& group, const std::string& event,
                                         bool parameters, const std::string& tag) {
    if (SoundTools* t = vehicleContactSoundBehaviorsTools())
        t->getFMODEventDefinition(d, group, event, parameters, tag, "default", 0);
}

// FMOD is asked for the mute flag only to see its result code: anything but FMOD_OK means the
// event cannot be used. The flag itself is thrown away, so a muted event still counts as valid.
bool isValid(FMOD::Event* event) {
    bool muted = false;
    return event && vehicleContactSoundBehaviorsTools() &&
           vehicleContactSoundBehaviorsTools()->getFMODIsInitialized() && event->getMute(&muted) == FMOD_OK;
}

void vehicleContactSoundBehaviorsStopNow(FMOD::Event* event) {
    if (isValid(event)) event->stop(true);
}

// The parameter by the index the definition read, or null.
FMOD::EventParameter* indexedParameter(const FMOD_EventDefinition& d, const std::string& name) {
    const auto it = d.parameter_indices_.find(name);
    if (it == d.parameter_indices_.end() || !vehicleContactSoundBehaviorsTools()) return nullptr;
    return vehicleContactSoundBehaviorsTools()->getSingleParameterByIndex(d.event_, it->second, true);
}

// The contact slots' names in the logged starts.
const char* keyName(int key) {
    switch (key) {
    case KestruneVehicleOnContactSoundBehavior::GROUND: return "ground";
    case KestruneVehicleOnContactSoundBehavior::CHASSIS: return "chassis";
    case KestruneVehicleOnContactSoundBehavior::OTHER_VEHICLE: return "other_car";
    case KestruneVehicleOnContactSoundBehavior::ROOF: return "roof";
    case KestruneVehicleOnContactSoundBehavior::FRONT: return "front";
    case KestruneVehicleOnContactSoundBehavior::REAR: return "rear";
    case KestruneVehicleOnContactSoundBehavior::SIDE: return "side";
    case KestruneVehicleOnContactSoundBehavior::CRASH: return "crash";
    default: return "underbody";
    }
}

// Returns a shared default entry when the car has no contact data, so callers can read the result
// without a null test.
const SoundContactEntry& entryOf(const VehicleSoundState& car, int32_t kind) {
    static const SoundContactEntry none;
    return car.sound_contact ? car.sound_contact->getEntry(kind) : none;
}
}  // namespace

// On contact.

KestruneVehicleOnContactSoundBehavior::KestruneVehicleOnContactSoundBehavior(
    const std::string& groupPath, const std::map<int, std::string>& eventNames, int32_t controllerType, bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleOnContactSoundBehavior", groupPath, controllerType, prototype),
      event_names_(eventNames) {
    // A prototype stops here: it keeps only the names and the type for clone() and resolves no
    // event.
    if (prototype) return;
    const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
    // The setting is read separately for human and other controllers, and it has to be known
    // before initAssetImpactDef() runs, which returns at once when it is false.
    use_asset_impact_ = env.materials && env.materials->getUseVehicleAssetImpact(controller_type_ != 0);
    // Key by name index, in the order of the names.
    static const std::pair<int, int> kKeys[] = {{CHASSIS, 0}, {CRASH, 1}, {GROUND, 2}, {ROOF, 3},  {OTHER_VEHICLE, 4},
                                                {FRONT, 5},   {SIDE, 6},  {REAR, 7},   {UNUSED, 8}};
    // The pairs map each slot to its place in event_names_, so CRASH is resolved with name 1 and
    // ROOF with name 3. A place the names lack yields an empty string through operator[], and the
    // slot still comes into being.
    for (const auto& [key, index] : kKeys) {
        ContactEventSlot& slot = contact_events_[key];
        vehicleContactSoundBehaviorsResolve(
            slot.definition_, group_path_, event_names_[index], key != CRASH,
            "sound::KestruneVehicleOnContactSoundBehavior::KestruneVehicleOnContactSoundBehavior");
    }
    initAssetImpactDef();
    useGroup();
}

KestruneVehicleOnContactSoundBehavior::~KestruneVehicleOnContactSoundBehavior() {
    SoundToolsLockScope lock;
    for (auto& [id, d] : asset_impact_events_) vehicleContactSoundBehaviorsStopNow(d.event_);
    releaseGroup();
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleOnContactSoundBehavior::clone() {
    return new KestruneVehicleOnContactSoundBehavior(group_path_, event_names_, controller_type_, false);
}

// Fills asset_impact_events_, keyed by contact material id. Events are looked up by material name
// in each group; a material with no event gets no entry here, and triggerAssetSound() then stays
// silent for it. When two groups have an event for the same material, the later group's replaces
// the earlier one.
void KestruneVehicleOnContactSoundBehavior::initAssetImpactDef() {
    const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
    if (!env.deviceValid || !env.materials || !use_asset_impact_) return;
    const std::vector<std::string> groups = env.materials->getContactSoundMaterialGroups();
    const std::map<std::string, int> materials = env.materials->getContactSoundMaterials();
    const int undefined = env.materials->getContactSoundMaterialIDFromName("not_defined");
    const char* tag = "sound::KestruneVehicleOnContactSoundBehavior::initAssetImpactDef";
    for (const std::string& group : groups) {
        for (const auto& [name, id] : materials) {
            FMOD_EventDefinition d;
            vehicleContactSoundBehaviorsResolve(d, group, name, true, tag);
            if (d.event_index_ >= 0) asset_impact_events_[id] = d;
        }
        FMOD_EventDefinition fallback;
        vehicleContactSoundBehaviorsResolve(fallback, group, "default", true, tag);
        // Each pass stores its group's default event under the not_defined id, replacing what was
        // there, so after the loop the last group's default stands. It is stored even if its index
        // is negative; triggerAssetSound() has its own test of the index.
        asset_impact_events_[undefined] = fallback;
    }
}

// One step of the sound for the car's current state. The start methods run first and add what they
// start to live_slots_ and live_impacts_; the loops after them then set properties and position,
// so a new sound is placed in the same trigger that starts it.
void KestruneVehicleOnContactSoundBehavior::trigger(const VehicleSoundState& car) {
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    if (!car.sound_enabled || !t) return;
    static const std::string kTag("sound::KestruneVehicleOnContactSoundBehavior::triggerSound");
    if (!t->getSingleEventGroup(group_path_, false, kTag, true)) return;
    // Must come before the start methods: triggerCrash(), the ground contact and the dead chassis
    // contact read killed_by_human_shooter_, which is true for a single trigger.
    updateKilledByHumanShooter(car);
    triggerCrash(car);
    if (car.health > 0.0f) {
        triggerChassisContact(car);
        triggerChassisContactRoof(car);
        triggerChassisContactGround(car);
        triggerChassisContactOtherVehicle(car);
    } else {
        triggerChassisContactGround(car);
        triggerChassisContactOnVehicleDied(car);
    }
    for (size_t i = 0; i < live_slots_.size();) {
        const int key = live_slots_[i];
        FMOD::Event* event = contact_events_[key].definition_.event_;
        if (!isSounding(event)) {
            // After an erase the next element has moved to i, so i stays put; stepping on would
            // skip it.
            live_slots_.erase(live_slots_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The crash keeps the distances and priority triggerCrash() gave it. In the trigger of a
        // human shooter's kill the other slots are spared too, or the preset could overwrite the
        // minimum distance just set for that kill.
        if (key != CRASH && !killed_by_human_shooter_) applyAllProperties(event);
        t->setEvent3DPositionAndVelocityZero(event, car.actor_position);
        ++i;
    }
    for (size_t i = 0; i < live_impacts_.size();) {
        FMOD::Event* event = asset_impact_events_[live_impacts_[i]].event_;
        if (!isSounding(event)) {
            live_impacts_.erase(live_impacts_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        applyAllProperties(event);
        t->setEvent3DPositionAndVelocityZero(event, car.actor_position);
        ++i;
    }
}

namespace {
void markLive(std::vector<int>& live, int id) {
    if (std::find(live.begin(), live.end(), id) == live.end()) live.push_back(id);
}
}  // namespace

// Every property the logic handed in, in index order: a car's contact sounds carry the whole preset of its
// category, not only its first entry.
void KestruneVehicleOnContactSoundBehavior::applyAllProperties(FMOD::Event* event) {
    if (!isValid(event)) return;
    for (auto& [property, value] : event_properties_) event->setPropertyByIndex(property, &value, true);
}

// Finds the one trigger in which the car is first seen dead. Health going from 50 to 0 latches
// death_handled_ and sets the flag if a human shooter's bullet did it; the next trigger clears the
// flag and returns. Health above 0 lifts the latch, so a car that lives again can report another
// death.
void KestruneVehicleOnContactSoundBehavior::updateKilledByHumanShooter(const VehicleSoundState& car) {
    killed_by_human_shooter_ = false;
    if (car.health > 0.0f) {
        death_handled_ = false;
        return;
    }
    if (death_handled_) return;
    death_handled_ = true;
    killed_by_human_shooter_ = car.killed_by_bullet && car.killer_is_human_shooter;
}

// Compares by asset only: with A and B remembered, a set of B and C is new because of C, and the
// same set next time is not. A change of material alone does not count. An asset that left and
// came back does count, as only the previous set is kept.
bool KestruneVehicleOnContactSoundBehavior::hasNewAssetContact(const VehicleSoundState& car) {
    if (!car.sound_contact) return false;
    bool fresh = false;
    for (const auto& [asset, material] : car.sound_contact->assetContacts)
        if (!last_asset_contacts_.count(asset)) fresh = true;
    // The memory is overwritten even when nothing was new, so a second call in the same trigger
    // would answer false.
    last_asset_contacts_ = car.sound_contact->assetContacts;
    return fresh;
}

// Latches the slot and gets it an FMOD instance, returning false if there is none. The caller
// still has to set parameters and start it. The latch is set before anything can fail, so a failed
// attempt is not repeated on each trigger but waits until the latch is opened again.
bool KestruneVehicleOnContactSoundBehavior::acquire(ContactEventSlot& slot, const char* trigger,
                                                    const VehicleSoundState& car) {
    slot.triggered_ = true;
    rearm_pending_ = true;
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    FMOD_EventDefinition& d = slot.definition_;
    if (eventIndexIn(
            d,
            t->getSingleEventGroup(d.group_name_, false,
                                   std::string("sound::KestruneVehicleOnContactSoundBehavior::") + trigger, true),
            d.event_name_) < 0)
        return false;
    // A human's car asks for an instance outright. Other cars go through the stealing call with
    // their position, which can refuse them.
    if (controller_type_ == 0) {
        d.event_ = t->getSingleEventByIndex(d.group_, d.event_index_, 0, "", true);
        if (!d.event_) return false;
    } else {
        StealEvent result;
        t->getEventByIndexStealEventIfQuietest(d.group_, d.event_index_, car.actor_position, d.event_, result,
                                               d.streamed_);
        if (result.invalid_ || !result.event_) return false;
        d.event_ = result.event_;
    }
    // The slot does not know its own key, so it is found by address. It therefore has to be an
    // element of contact_events_, not a copy, or the sound would not be followed by trigger().
    for (auto& [key, s] : contact_events_)
        if (&s == &slot) markLive(live_slots_, key);
    return true;
}

void KestruneVehicleOnContactSoundBehavior::setIntensity(const FMOD_EventDefinition& d, float value) {
    if (FMOD::EventParameter* p = indexedParameter(d, "intensity")) p->setValue(value);
}

float KestruneVehicleOnContactSoundBehavior::humanShooterRolloff(const FMOD_EventDefinition& d) const {
    const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
    if (env.deviceValid && env.properties) return env.properties->getCustomPropertyValue(kHumanShooterRolloff);
    return d.min_distance_;
}

// Plays once per death: any trigger with health above 0 opens the latch, and the first one without
// it closes it through acquire().
void KestruneVehicleOnContactSoundBehavior::triggerCrash(const VehicleSoundState& car) {
    auto it = contact_events_.find(CRASH);
    if (it == contact_events_.end()) return;
    ContactEventSlot& slot = it->second;
    if (car.health > 0.0f) {
        slot.triggered_ = false;
        return;
    }
    if (slot.triggered_) return;
    if (!acquire(slot, "triggerCrash", car)) return;
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    FMOD_EventDefinition& d = slot.definition_;
    if (killed_by_human_shooter_) {
        t->setEventPropertyForSingleEvent(d.event_, kPropertyMinDistance, humanShooterRolloff(d));
        t->setEventPropertyForSingleEvent(d.event_, kPropertyMaxDistance, d.max_distance_);
        t->setEventPropertyForSingleEvent(d.event_, kPropertyPriority, 0.0f);
        crash_priority_ = 0;
    } else {
        // The instance may be the one an earlier death gave the human shooter's rolloff: back to its own first.
        t->setEventPropertyForSingleEvent(d.event_, kPropertyMinDistance, d.min_distance_);
        t->setEventPropertyForSingleEvent(d.event_, kPropertyMaxDistance, d.max_distance_);
        t->setEventPropertyForSingleEvent(d.event_, kPropertyPriority, static_cast<float>(d.priority_));
        crash_priority_ = d.priority_;
        const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
        if (env.properties) {
            FMOD_EventDefinition unused;
            env.properties->setCustomPropertiesForFMODEvent(kCrashCategory, d.event_, true, unused);
        }
    }
    d.event_->stop(true);
    startLogged(d.event_, "car", controller_type_, "crash");
}

void KestruneVehicleOnContactSoundBehavior::triggerChassisContact(const VehicleSoundState& car) {
    const bool fresh = hasNewAssetContact(car);
    if (!car.sound_contact) return;
    const SoundContactEntry& entry = entryOf(car, SoundContact::CHASSIS);
    int key = CHASSIS;
    // Human cars tell front, side and rear knocks apart; with a region that is none of the three,
    // and for all other cars, the CHASSIS slot is used.
    if (controller_type_ == 0) {
        if (entry.horizontalRegion == SoundContactEntry::VCR_FRONT) key = FRONT;
        if (entry.horizontalRegion == SoundContactEntry::VCR_SIDE) key = SIDE;
        if (entry.horizontalRegion == SoundContactEntry::VCR_REAR) key = REAR;
    }
    auto it = contact_events_.find(key);
    if (it == contact_events_.end()) return;
    // The contact is over. The slots are re-armed together, because the region may have changed
    // since the start: a knock latched as FRONT may end with the entry reading REAR, and re-arming
    // only the current key would leave FRONT silent.
    if (!entry.active && !fresh) {
        // Only a slot latched since the last re-arm has anything to re-arm.
        if (rearm_pending_)
            for (int rearm : {FRONT, REAR, SIDE, UNUSED, CHASSIS}) contact_events_[rearm].triggered_ = false;
        rearm_pending_ = false;
        return;
    }
    ContactEventSlot& slot = it->second;
    if (slot.triggered_) return;
    // Comes before acquire(), so the material's impact can be heard even when the chassis event
    // gets no instance. The latch tested above keeps it to one start per contact.
    triggerAssetSound(entry.soundMaterialId, car.actor_position);
    if (!acquire(slot, "triggerChassisContact", car)) return;
    if (FMOD::EventParameter* p =
            vehicleContactSoundBehaviorsTools()->getSingleParameter(slot.definition_.event_, "intensity", true))
        p->setValue(entry.intensity * 2.0f);
    startLogged(slot.definition_.event_, "car", controller_type_, keyName(key));
}

void KestruneVehicleOnContactSoundBehavior::triggerChassisContactRoof(const VehicleSoundState& car) {
    auto it = contact_events_.find(ROOF);
    if (it == contact_events_.end() || !car.sound_contact) return;
    ContactEventSlot& slot = it->second;
    const SoundContactEntry& roof = entryOf(car, SoundContact::ROOF);
    if (!roof.active) {
        slot.triggered_ = false;
        return;
    }
    if (slot.triggered_) return;
    if (!acquire(slot, "triggerChassisContactRoof", car)) return;
    setIntensity(slot.definition_, roof.intensity);
    slot.definition_.event_->stop(true);
    startLogged(slot.definition_.event_, "car", controller_type_, "roof");
}

void KestruneVehicleOnContactSoundBehavior::triggerChassisContactGround(const VehicleSoundState& car) {
    auto it = contact_events_.find(GROUND);
    if (it == contact_events_.end() || !car.sound_contact) return;
    // Only while all four wheels are off the ground: a wheel that touched lately means the car drives.
    if (!(car.air_time[7] > 100.0f)) return;
    ContactEventSlot& slot = it->second;
    if (!entryOf(car, SoundContact::GROUND).active) {
        slot.triggered_ = false;
        return;
    }
    if (slot.triggered_) return;
    const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
    // Terrain and contact materials are numbered separately, so the terrain id is turned into a
    // name and that name into a contact id. -1 stands for none at both ends.
    if (env.materials && car.first_wheel_terrain_sound_material != -1) {
        const int id = env.materials->getContactSoundMaterialIDFromName(
            env.materials->getSoundMaterialNameFromID(car.first_wheel_terrain_sound_material));
        if (id != -1) triggerAssetSound(id, car.pose_position);
    }
    slot.triggered_ = true;
    // Remainders from 0 to 14999 give 15.0 up to 29.999: 7000 becomes 22000 and then 22.0. The
    // contact entry's own intensity is not used here.
    last_ground_intensity_ = static_cast<float>(random_.next() % 15000 + 15000) * 0.001f;
    if (!acquire(slot, "triggerChassisContactGround", car)) return;
    setIntensity(slot.definition_, last_ground_intensity_);
    // The death flag holds for one trigger, so the rolloff is applied only if the ground sound
    // starts in the very trigger that reports the death.
    if (killed_by_human_shooter_ && car.health <= 0.0f && env.deviceValid && env.properties)
        vehicleContactSoundBehaviorsTools()->setEventPropertyForSingleEvent(
            slot.definition_.event_, kPropertyMinDistance,
            env.properties->getCustomPropertyValue(kHumanShooterRolloff));
    slot.definition_.event_->stop(true);
    startLogged(slot.definition_.event_, "car", controller_type_, "ground");
}

void KestruneVehicleOnContactSoundBehavior::triggerChassisContactOtherVehicle(const VehicleSoundState& car) {
    auto it = contact_events_.find(OTHER_VEHICLE);
    if (it == contact_events_.end() || !car.sound_contact) return;
    ContactEventSlot& slot = it->second;
    if (!entryOf(car, SoundContact::OTHER_VEHICLE).active) {
        slot.triggered_ = false;
        return;
    }
    if (slot.triggered_) return;
    if (!acquire(slot, "triggerChassisContactOtherVehicle", car)) return;
    startLogged(slot.definition_.event_, "car", controller_type_, "other_car");
}

// Dead counterpart of triggerChassisContact(). It uses the CHASSIS slot for all controller types
// and shares that slot's latch, so a contact already sounded through it before death stays silent
// until there is no chassis or ground contact and no new asset.
void KestruneVehicleOnContactSoundBehavior::triggerChassisContactOnVehicleDied(const VehicleSoundState& car) {
    auto it = contact_events_.find(CHASSIS);
    if (it == contact_events_.end() || !car.sound_contact) return;
    const bool fresh = hasNewAssetContact(car);
    ContactEventSlot& slot = it->second;
    const SoundContactEntry& chassis = entryOf(car, SoundContact::CHASSIS);
    const SoundContactEntry& ground = entryOf(car, SoundContact::GROUND);
    if (!chassis.active && !fresh && !ground.active) {
        slot.triggered_ = false;
        return;
    }
    if (slot.triggered_) return;
    if (!acquire(slot, "triggerChassisContactOnVehicleDied", car)) return;
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    FMOD_EventDefinition& d = slot.definition_;
    if (killed_by_human_shooter_) {
        t->setEventPropertyForSingleEvent(d.event_, kPropertyMinDistance, humanShooterRolloff(d));
        t->setEventPropertyForSingleEvent(d.event_, kPropertyMaxDistance, d.max_distance_);
    } else {
        applyAllProperties(d.event_);
    }
    float value = 1.0f;
    // The ground has the last word: chassis 0.3 with ground 0.7 sends 0.7. The early return above
    // leaves at least one of the conditions true, so the 1.0 is always replaced.
    if (chassis.active || fresh) value = chassis.intensity;
    if (ground.active) value = ground.intensity;
    if (FMOD::EventParameter* p = t->getSingleParameter(d.event_, "intensity", true)) p->setValue(value);
    startLogged(d.event_, "car", controller_type_, "chassis");
}

// Has no latch of its own and relies on the callers' latches; called on every frame of a contact
// it would start the impact again and again. A material without an entry is silent, and the
// not_defined event is not used in its place.
void KestruneVehicleOnContactSoundBehavior::triggerAssetSound(int32_t materialId, const Point3D& position) {
    if (!use_asset_impact_) return;
    auto it = asset_impact_events_.find(materialId);
    if (it == asset_impact_events_.end()) return;
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    FMOD_EventDefinition& d = it->second;
    static const std::string kTag("sound::KestruneVehicleOnContactSoundBehavior::triggerAssetSound");
    if (eventIndexIn(d, t->getSingleEventGroup(d.group_name_, false, kTag, true), d.event_name_) < 0) return;
    if (controller_type_ == 0) {
        d.event_ = t->getSingleEventByIndex(d.group_, d.event_index_, 0, "", true);
        if (!d.event_) return;
    } else {
        StealEvent result;
        t->getEventByIndexStealEventIfQuietest(d.group_, d.event_index_, position, d.event_, result, 0);
        if (result.invalid_ || !result.event_) return;
        d.event_ = result.event_;
    }
    markLive(live_impacts_, materialId);
    startLogged(d.event_, "car", controller_type_, "impact " + d.event_name_);
}

// On ground.

KestruneVehicleOnGroundSoundBehavior::KestruneVehicleOnGroundSoundBehavior(const std::string& groupPath,
                                                                           const std::string& eventName,
                                                                           int32_t controllerType,
                                                                           const std::map<int, bool>& materials,
                                                                           bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleOnGroundSoundBehavior", groupPath, controllerType, prototype),
      materials_(materials.begin(), materials.end()),
      eventName_(eventName) {
    if (prototype) return;
    for (int wheel = 0; wheel < 4; ++wheel) wheelStates_[wheel] = WheelGroundState();
    const char* tag = "sound::KestruneVehicleOnGroundSoundBehavior::KestruneVehicleOnGroundSoundBehavior";
    vehicleContactSoundBehaviorsResolve(mainDefinition_, group_path_, eventName_, true, tag);
    // -1 marks a parameter the event does not have; trigger() then leaves out that parameter's
    // update altogether.
    for (auto [name, index] : {std::pair{"drift", &driftIndex_}, std::pair{"speed", &speedIndex_}}) {
        const auto it = mainDefinition_.parameter_indices_.find(name);
        *index = it == mainDefinition_.parameter_indices_.end() ? -1 : it->second;
    }
    if (SoundTools* t = vehicleContactSoundBehaviorsTools())
        eventGroup_ = t->getSingleEventGroup(group_path_, false, "", true);
    if (controller_type_ == 0) {
        // A human car hears each wheel come down onto a listed surface and roll off it again.
        vehicleContactSoundBehaviorsResolve(enterDefinition_, group_path_, eventName_ + "_enter", true, tag);
        // There is at least one slot even when max_playbacks_ is 0 or less, so the cursor's modulo
        // in startPooled() has a non-zero divisor. All slots begin with the definition's event and
        // get their own when the cursor reaches them.
        enterEvents_.assign(static_cast<size_t>(std::max(1, enterDefinition_.max_playbacks_)), enterDefinition_.event_);
        enterEventIndex_ = enterDefinition_.event_index_;
        enterCursor_ = 0;
        vehicleContactSoundBehaviorsResolve(leaveDefinition_, group_path_, eventName_ + "_leave", true, tag);
        leaveEvents_.assign(static_cast<size_t>(std::max(1, leaveDefinition_.max_playbacks_)), leaveDefinition_.event_);
        leaveEventIndex_ = leaveDefinition_.event_index_;
        leaveCursor_ = 0;
    }
    useGroup();
}

KestruneVehicleOnGroundSoundBehavior::~KestruneVehicleOnGroundSoundBehavior() {
    SoundToolsLockScope lock;
    vehicleContactSoundBehaviorsStopNow(mainDefinition_.event_);
    releaseGroup();
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleOnGroundSoundBehavior::clone() {
    return new KestruneVehicleOnGroundSoundBehavior(group_path_, eventName_, controller_type_,
                                                    std::map<int, bool>(materials_.begin(), materials_.end()), false);
}

void KestruneVehicleOnGroundSoundBehavior::setEventMode(unsigned int mode) {
    // Only human cars take a mode. It is kept until trigger() has a main instance to write it to,
    // while the pooled sounds read eventMode_ at each start.
    if (controller_type_ != 0) return;
    eventMode_ = static_cast<int32_t>(mode);
    modePending_ = true;
}

void KestruneVehicleOnGroundSoundBehavior::stopSound(FMOD::Event*) {
    // A zero position means no previous position, so the next trigger computes no velocity from a
    // place the car was before the stop. The smoothed values restart from 0 too.
    lastPosition_ = Point3D(0.0f, 0.0f, 0.0f);
    smoothedSpeed_ = 0.0f;
    smoothedDrift_ = 0.0f;
    if (isValid(mainDefinition_.event_)) {
        mainDefinition_.event_->stop(false);
        mainDefinition_.active_ = false;
    }
}

// A listed sound material matches only a sound material id, a listed physic material only a physic one.
bool KestruneVehicleOnGroundSoundBehavior::onMaterial(int32_t soundId, int32_t physicId) const {
    // Example: entries 5 marked true and 9 marked false match sound id 5 or physic id 9, but not
    // physic id 5.
    for (const auto& [id, sound] : materials_)
        if (id == (sound ? soundId : physicId)) return true;
    return false;
}

// The next slot of a pool gets a fresh instance, started with the car's share of its top speed; an instance that
// cannot be had leaves the cursor where it is.
bool KestruneVehicleOnGroundSoundBehavior::startPooled(const FMOD_EventDefinition& definition,
                                                       std::vector<FMOD::Event*>& events, int eventIndex, int& cursor,
                                                       std::vector<int>& live, float ratio) {
    if (events.empty() || eventIndex < 0) return false;
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    FMOD::Event* event = t->getSingleEventByIndex(eventGroup_, eventIndex, 0,
                                                  "KestruneVehicleOnGroundSoundBehavior::triggerSound", true);
    if (!event) return false;
    events[static_cast<size_t>(cursor)] = event;
    float mode = static_cast<float>(eventMode_);
    event->setPropertyByIndex(kVehicleContactSoundBehaviorsPropertyMode, &mode, false);
    // Half the top speed, a ratio of 0.5, is sent as 1.0.
    if (FMOD::EventParameter* speed = t->getSingleParameter(event, "speed", true)) speed->setValue(ratio * 2.0f);
    startLogged(event, "car", controller_type_, definition.event_name_);
    // The live list takes the slot just filled, so this has to come before the cursor moves on.
    // With three slots the cursor runs 0, 1, 2, 0.
    markLive(live, cursor);
    cursor = (cursor + 1) % static_cast<int>(events.size());
    return true;
}

// Updates the four wheels and starts leave and enter sounds for them. knocked_ms_ is shared by
// both kinds, so a wheel that has just made one has to wait kKnockHoldMs before the next of
// either. entered_ remembers that a landing was dealt with, and is cleared when the wheel lifts or
// leaves the surface.
void KestruneVehicleOnGroundSoundBehavior::touchdown(const VehicleSoundState& car) {
    const float ratio = car.max_speed > 0.0f ? car.linear_velocity.mag() / car.max_speed : 0.0f;
    for (int wheel = 0; wheel < 4; ++wheel) {
        WheelGroundState& w = wheelStates_[wheel];
        // Read before the next two lines overwrite both flags; it is the previous trigger's state.
        const bool wasRolling = w.grounded_ && w.onMaterial_;
        w.grounded_ = !(car.air_time[wheel] > 200.0f);
        w.onMaterial_ = onMaterial(car.sound_material[wheel], car.physic_material[wheel]);
        // Rolled off the listed surface onto another: the leave sound. A wheel that only leaves the ground plays
        // none; its landing has the enter sound.
        if (wasRolling && w.grounded_ && !w.onMaterial_ && car.now_ms - w.knocked_ms_ >= kKnockHoldMs &&
            startPooled(leaveDefinition_, leaveEvents_, leaveEventIndex_, leaveCursor_, liveLeave_, ratio)) {
            ++leaveStarts_;
            w.knocked_ms_ = car.now_ms;
        }
        if (!w.grounded_ || !w.onMaterial_) w.entered_ = false;
    }
    for (auto& [wheel, w] : wheelStates_) {
        if (w.entered_ || !w.grounded_ || !w.onMaterial_) continue;
        if (car.now_ms - w.knocked_ms_ >= kKnockHoldMs &&
            startPooled(enterDefinition_, enterEvents_, enterEventIndex_, enterCursor_, liveEnter_, ratio)) {
            ++enterStarts_;
            w.knocked_ms_ = car.now_ms;
        }
        // Set whether or not a sound started, so a landing inside the hold time or without an
        // available instance is dropped, not played late.
        w.entered_ = true;
    }
}

// Only the slots started since they were last found silent can sound: they follow the car.
void KestruneVehicleOnGroundSoundBehavior::placeLive(const std::vector<FMOD::Event*>& events, std::vector<int>& live,
                                                     const Point3D& position) {
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    for (size_t i = 0; i < live.size();) {
        FMOD::Event* e = events[static_cast<size_t>(live[i])];
        if (!isSounding(e)) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        t->setEvent3DPositionAndVelocityZero(e, position);
        ++i;
    }
}

// Keeps one rolling loop per car and fades it with the surface under wheels 0 and 1. The loop's
// instance is kept from trigger to trigger and only asked for again once it is no longer valid;
// without one the method returns before wheels and modes are handled.
void KestruneVehicleOnGroundSoundBehavior::trigger(const VehicleSoundState& car) {
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    if (!car.sound_enabled || !t) return;
    if (!holdsInstance(mainDefinition_, group_path_, eventName_)) {
        eventGroup_ = t->getSingleEventGroup(group_path_, false, "", true);
        if (eventIndexIn(mainDefinition_, eventGroup_, eventName_) < 0) return;
    }
    if (!isValid(mainDefinition_.event_)) {
        StealEvent result;
        t->getEventByIndexStealEventIfQuietest(eventGroup_, mainDefinition_.event_index_, car.pose_position,
                                               mainDefinition_.event_, result, 0);
        if (result.invalid_ || !result.event_) return;
        mainDefinition_.event_ = result.event_;
    }
    FMOD::Event* main = mainDefinition_.event_;
    const bool anyWheelGrounded = car.ground_time[8] > 0.0f;
    const bool material = onMaterial(car.sound_material[1], car.physic_material[1]) ||
                          onMaterial(car.sound_material[0], car.physic_material[0]);
    if (controller_type_ == 0) touchdown(car);
    placeLive(enterEvents_, liveEnter_, car.pose_position);
    placeLive(leaveEvents_, liveLeave_, car.pose_position);
    if (modePending_) {
        float mode = static_cast<float>(eventMode_);
        main->setPropertyByIndex(kVehicleContactSoundBehaviorsPropertyMode, &mode, false);
        modePending_ = false;
    }
    if (anyWheelGrounded && material) {
        const bool was = isSounding(main);
        setFadeInStep(kFadeStep);
        fadeInSoundEvent(main);
        rollingStopped_ = false;
        if (!was && isSounding(main)) logSoundStart("car", controller_type_, mainDefinition_.event_name_);
    } else {
        setFadeOutStep(kFadeStep);
        fadeOutSoundEvent(main);
        rollingStopped_ = true;
    }
    // The smoothed values follow the car every frame; a rolling loop that is not playing is not told them.
    const bool heard = isSounding(main);
    // The parameters by the indices the definition read when it was made: the event was checked above.
    const auto parameter = [main](int index) {
        FMOD::EventParameter* p = nullptr;
        return main->getParameterByIndex(index, &p) == FMOD_OK ? p : nullptr;
    };
    if (driftIndex_ >= 0) {
        FMOD::EventParameter* p = heard ? parameter(driftIndex_) : nullptr;
        // An unheard loop still updates the smoothed value, so it does not start from a stale one.
        // A heard loop without the parameter leaves it alone.
        if (p || !heard) {
            float d = std::fabs(car.drift);
            // Hard braking adds half: drift -0.3 with brake 1.0 gives 0.8, and from 0 the smoothed
            // value goes to 0.08, then 0.152. A dead car or a stopped loop aims at 0, so the value
            // sinks gradually.
            if (car.brake > 0.9f) d += 0.5f;
            d = car.health <= 0.0f ? 0.0f : std::clamp(d, 0.0f, 1.0f);
            if (rollingStopped_) d = 0.0f;
            smoothedDrift_ += (d - smoothedDrift_) * 0.1f;
            if (p) p->setValue(smoothedDrift_);
        }
    }
    if (speedIndex_ >= 0) {
        FMOD::EventParameter* p = heard ? parameter(speedIndex_) : nullptr;
        if (p || !heard) {
            const float s = car.linear_velocity.mag();
            // The reference never drops here: it is at least kMinSpeedReference and rises to the
            // highest speed seen. With a reference of 40, a speed of 10 gives 0.25, and the
            // smoothed value moves from 0 to 0.0275.
            speedReference_ = std::max({speedReference_, s, kMinSpeedReference});
            const float r = std::min(s / speedReference_, 1.0f);
            smoothedSpeed_ += (r - smoothedSpeed_) * 0.11f;
            if (p) p->setValue(smoothedSpeed_);
        }
    }
    Point3D velocity(0.0f, 0.0f, 0.0f);
    if (controller_type_ == 1 && lastPosition_.magsquared() != 0.0f)
        velocity = t->calculateVelocity(car.actor_position, lastPosition_);
    lastVelocity_ = velocity;
    if (heard) {
        applyProperties(main);
        t->setEvent3DPositionAndVelocity(main, car.actor_position, velocity);
    }
    lastPosition_ = car.pose_position;
}

// Impact sparks.

KestruneVehicleImpactSparksSoundBehavior::KestruneVehicleImpactSparksSoundBehavior(const std::string& groupPath,
                                                                                   const std::string& eventName,
                                                                                   int32_t controllerType,
                                                                                   bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleImpactSparksSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName) {
    if (prototype) return;
    vehicleContactSoundBehaviorsResolve(
        definition_, group_path_, event_name_, true,
        "sound::KestruneVehicleImpactSparksSoundBehavior::KestruneVehicleImpactSparksSoundBehavior");
}

KestruneVehicleImpactSparksSoundBehavior::~KestruneVehicleImpactSparksSoundBehavior() {
    SoundToolsLockScope lock;
    vehicleContactSoundBehaviorsStopNow(definition_.event_);
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleImpactSparksSoundBehavior::clone() {
    return new KestruneVehicleImpactSparksSoundBehavior(group_path_, event_name_, controller_type_, false);
}

void KestruneVehicleImpactSparksSoundBehavior::stopSound(FMOD::Event*) {
    if (!isValid(definition_.event_)) return;
    definition_.event_->stop(false);
    definition_.active_ = false;
}

// The hits since the last trigger enter the window at this trigger's time; the first trigger only learns the
// count, so hits taken before the sound existed do not burst out at once.
void KestruneVehicleImpactSparksSoundBehavior::countImpacts(const VehicleSoundState& car) {
    // A count going from 10 to 13 adds three entries with the present time. If the count falls
    // nothing is added, and seen_impacts_ follows it down.
    if (counting_ && car.bullet_impacts > seen_impacts_)
        impact_times_.insert(impact_times_.end(), car.bullet_impacts - seen_impacts_, car.now_ms);
    seen_impacts_ = car.bullet_impacts;
    counting_ = true;
    while (!impact_times_.empty() && car.now_ms - impact_times_.front() > kWindowMs) impact_times_.pop_front();
}

// Plays one loop while more than kThreshold hits lie in the window, with num_impacts following
// their number. At or below that the density goes to 0 and the loop is let out; once it is silent,
// quiet_ makes later triggers return early.
void KestruneVehicleImpactSparksSoundBehavior::trigger(const VehicleSoundState& car) {
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    if (!car.sound_enabled || !t) return;
    // Has to run before the quiet test: it is what brings in the hits that end the quiet, and what
    // lets old ones drop out.
    countImpacts(car);
    if (quiet_ && static_cast<int>(impact_times_.size()) <= kThreshold) return;
    static const std::string kTag("sound::KestruneVehicleImpactSparksSoundBehavior::triggerSound");
    if (eventIndexIn(definition_, t->getSingleEventGroup(group_path_, false, kTag, true), event_name_) < 0) return;
    StealEvent result;
    t->getEventByIndexStealEventIfQuietest(definition_.group_, definition_.event_index_, car.pose_position,
                                           definition_.event_, result, definition_.streamed_);
    if (result.invalid_ || !result.event_) return;
    definition_.event_ = result.event_;
    const int n = static_cast<int>(impact_times_.size());
    FMOD::EventParameter* density = indexedParameter(definition_, "num_impacts");
    if (n > kThreshold) {
        quiet_ = false;
        if (!definition_.active_) {
            definition_.active_ = true;
            startLogged(definition_.event_, "car", controller_type_, event_name_);
        }
        if (density) {
            density->setValue(static_cast<float>(n) / kFullDensity);
            density->setSeekSpeed(0.2f);
        }
    } else {
        if (density) {
            density->setValue(0.0f);
            density->setSeekSpeed(0.5f);
        }
        definition_.active_ = false;
        // A silent loop has nothing to let out; the next start clears a key-off anyway.
        if (!isSounding(definition_.event_)) {
            quiet_ = true;
            return;
        }
        // keyOff() lets the event run on past its sustain point to its end. An event without a
        // cycle parameter is stopped with its own fade instead. This repeats on each trigger until
        // the event is silent or the hits rise again.
        if (FMOD::EventParameter* cycle = indexedParameter(definition_, "cycle"))
            cycle->keyOff();
        else
            definition_.event_->stop(false);
    }
    t->setEvent3DPositionAndVelocity(definition_.event_, car.pose_position, Point3D(0.0f, 0.0f, 0.0f));
}

// Plasma shield.

KestruneVehiclePlasmaShieldSoundBehavior::KestruneVehiclePlasmaShieldSoundBehavior(
    const std::string& groupPath, const std::map<int, std::string>& eventNames, int32_t controllerType, bool prototype)
    : KestruneVehicleSoundBehavior("DefaultSoundBehavior", groupPath, controllerType, prototype),
      event_names_(eventNames) {
    // The map is sorted, so its first key is the lowest. Only a name under 0 is used; if the
    // lowest key is another number, the definition is resolved with an empty name.
    if (prototype || event_names_.empty()) return;
    vehicleContactSoundBehaviorsResolve(
        definition_, group_path_, event_names_.begin()->first == 0 ? event_names_.begin()->second : "", true,
        "sound::KestruneVehiclePlasmaShieldSoundBehavior::KestruneVehiclePlasmaShieldSoundBehavior");
}

KestruneVehiclePlasmaShieldSoundBehavior::~KestruneVehiclePlasmaShieldSoundBehavior() {
    SoundToolsLockScope lock;
    vehicleContactSoundBehaviorsStopNow(definition_.event_);
}

ref_ptr<TriggerSoundBehavior> KestruneVehiclePlasmaShieldSoundBehavior::clone() {
    return new KestruneVehiclePlasmaShieldSoundBehavior(group_path_, event_names_, controller_type_, false);
}

// active_ holds the shield state that was last acted on, and comparing it with car.plasma_shield
// finds the changes: up starts the event, down releases it. With both alike only properties and
// position are refreshed.
void KestruneVehiclePlasmaShieldSoundBehavior::trigger(const VehicleSoundState& car) {
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    if (!t || (quiet_ && !car.plasma_shield && !definition_.active_)) return;
    static const std::string kTag("sound::KestruneVehiclePlasmaShieldSoundBehavior::triggerSound");
    FMOD::EventGroup* group = t->getSingleEventGroup(group_path_, false, kTag, true);
    if (definition_.event_name_.empty()) {
        definition_.group_ = group;
        definition_.event_index_ = -1;
        return;
    }
    if (eventIndexIn(definition_, group, definition_.event_name_) < 0) return;
    StealEvent result;
    t->getEventByIndexStealEventIfQuietest(definition_.group_, definition_.event_index_, car.actor_position,
                                           definition_.event_, result, definition_.streamed_);
    // Clearing active_ means a shield that is still up starts its sound afresh as soon as an
    // instance can be had again.
    if (result.invalid_ || !result.event_) {
        definition_.event_ = nullptr;
        definition_.active_ = false;
        return;
    }
    definition_.event_ = result.event_;
    if (car.plasma_shield && !definition_.active_) {
        definition_.active_ = true;
        definition_.event_->stop(true);
        startLogged(definition_.event_, "car", controller_type_, definition_.event_name_);
        ++starts_;
    } else if (!car.plasma_shield && definition_.active_) {
        definition_.active_ = false;
        // The release lets the event play its ending past the sustain point, so it is not stopped
        // here.
        if (FMOD::EventParameter* shield = t->getSingleParameter(definition_.event_, "shield", true)) shield->keyOff();
    }
    applyProperties(definition_.event_);
    t->setEvent3DPositionAndVelocity(definition_.event_, car.pose_position, car.fmod_velocity);
    // Quiet waits for the ending too: while it sounds the event is still moved with the car, and
    // only afterwards can trigger() return early.
    quiet_ = !definition_.active_ && !isSounding(definition_.event_);
}

// Chassis on ground.

KestruneVehicleChassisOnGroundSoundBehavior::KestruneVehicleChassisOnGroundSoundBehavior(
    const std::string& groupPath, const std::map<int, std::string>& eventNames, int32_t controllerType,
    const std::map<int, bool>& materials, bool prototype)
    : KestruneVehicleSoundBehavior("KestruneVehicleChassisOnGroundSoundBehavior", groupPath, controllerType, prototype),
      event_names_(eventNames),
      material_table_(materials) {
    if (prototype) return;
    for (const auto& [id, name] : event_names_) {
        // The names choose which contact is watched. One holding both words counts as terrain, and
        // with several names the last match decides for all events, as there is one contact_kind_.
        if (name.find("asset") != std::string::npos) contact_kind_ = SoundContact::WHEELS_ON_ASSET;
        if (name.find("terrain") != std::string::npos) contact_kind_ = SoundContact::WHEELS_ON_TERRAIN;
        vehicleContactSoundBehaviorsResolve(
            event_definitions_[id], group_path_, name, true,
            "sound::KestruneVehicleChassisOnGroundSoundBehavior::KestruneVehicleChassisOnGroundSoundBehavior");
    }
}

KestruneVehicleChassisOnGroundSoundBehavior::~KestruneVehicleChassisOnGroundSoundBehavior() {
    // The events are stopped under the audio lock like every other behaviour's.
    SoundToolsLockScope lock;
    for (auto& [id, d] : event_definitions_) vehicleContactSoundBehaviorsStopNow(d.event_);
}

ref_ptr<TriggerSoundBehavior> KestruneVehicleChassisOnGroundSoundBehavior::clone() {
    return new KestruneVehicleChassisOnGroundSoundBehavior(group_path_, event_names_, controller_type_, material_table_,
                                                           false);
}

void KestruneVehicleChassisOnGroundSoundBehavior::stopSound(FMOD::Event*) {
    last_position_ = Point3D(0.0f, 0.0f, 0.0f);
    const int count = static_cast<int>(event_definitions_.size());
    for (int id = 0; id < count; ++id) {
        FMOD::Event* event = event_definitions_[id].event_;
        if (isValid(event)) event->stop(false);
    }
}

// Fades the behaviour's events in while the watched contact lies on a listed material and out once
// it does not. touching_ is worked out anew on each trigger, while quiet_ carries over and saves
// the work when the fade is done.
void KestruneVehicleChassisOnGroundSoundBehavior::trigger(const VehicleSoundState& car) {
    SoundTools* t = vehicleContactSoundBehaviorsTools();
    const KestruneVehicleSoundlogic::Environment env = KestruneVehicleSoundlogic::environment();
    if (!t || !env.deviceValid || !env.materials) return;
    touching_ = false;
    // Both are needed: an active contact of the watched kind and a terrain material in the table.
    // Only the key is looked up; the bool stored with it is not read.
    if (car.sound_contact && car.sound_contact->getEntry(contact_kind_).active)
        touching_ = material_table_.count(car.terrain_sound_material) != 0;
    // Faded out and over: nothing to fade, stop or place until the chassis touches again.
    if (!touching_ && quiet_) return;
    quiet_ = false;
    const Point3D here = car.actor_position;
    Point3D velocity(0.0f, 0.0f, 0.0f);
    if (controller_type_ == 1 && last_position_.x != 0.0f && last_position_.y != 0.0f && last_position_.z != 0.0f)
        velocity = t->calculateVelocity(here, last_position_);
    for (auto& [id, d] : event_definitions_) {
        if (!touching_) {
            setFadeOutStep(kFadeStep);
            fadeOutSoundEvent(d.event_);
            t->setEvent3DPositionAndVelocity(d.event_, here, velocity);
            continue;
        }
        static const std::string kTag("sound::KestruneVehicleChassisOnGroundSoundBehavior::triggerSound");
        eventIndexIn(d, t->getSingleEventGroup(d.group_name_, false, kTag, true), d.event_name_);
        StealEvent result;
        if (d.group_ && d.event_index_ >= 0)
            t->getEventByIndexStealEventIfQuietest(d.group_, d.event_index_, here, d.event_, result, d.streamed_);
        if (result.invalid_ || !result.event_) continue;
        d.event_ = result.event_;
        for (auto& [property, value] : event_properties_) d.event_->setPropertyByIndex(property, &value, true);
        t->setEvent3DPositionAndVelocity(d.event_, here, velocity);
        const Point3D step = here - last_position_;
        const float distance = step.x == 0.0f || step.y == 0.0f || step.z == 0.0f ? 0.0f : step.mag();
        smoothed_speed_ += (distance - smoothed_speed_) * kSmoothing;
        last_position_ = here;
        if (FMOD::EventParameter* speed = t->getSingleParameter(d.event_, "speed", true))
            speed->setValue(smoothed_speed_);
        const bool was = isSounding(d.event_);
        setFadeInStep(kFadeStep);
        fadeInSoundEvent(d.event_);
        if (!was && isSounding(d.event_)) logSoundStart("car", controller_type_, d.event_name_);
    }
    // The fade value alone is not enough: if an event still sounded when it reached 0, an early
    // return would end its fade-out calls and leave it behind while the car moves on.
    if (!touching_ && getFadeValue() <= 0.0f) {
        quiet_ = true;
        for (auto& [id, d] : event_definitions_)
            if (isSounding(d.event_)) quiet_ = false;
    }
}
}  // namespace sound
