/*
 * Turns a turret's state into calls on FMOD events for four kinds of turret sound. triggerSound
 * takes the state from the record shared through TurretSoundState::Scope, or reads the turret
 * afresh, and hands it to the behaviour's trigger. The hover, rail and missile-lock behaviours
 * then fetch an event instance before they start, stop or place it, while the weapon switch works
 * on instances kept per weapon id. Prototypes only carry names: clone makes the working object,
 * which resolves its definitions in its constructor. Destructors take the sound lock before they
 * touch events or groups.
 */
#include "Tarvisk/sound/KestruneTurretSoundBehaviors.h"

#include <fmod_event.hpp>

#include <algorithm>

#include <cmath>

#include "Audio/SoundTools.h"
#include "Tarvisk/sound/SoundLogic.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace sound {
namespace {
constexpr int kPropertyMode = 14;
// These two equal FMOD's own FMOD_2D and FMOD_3D mode bits.
constexpr int32_t kMode2D = 8;
constexpr int32_t kMode3D = 16;
constexpr int kHomingGuidance = 2;

// Null while no SoundTools exists, so callers test the result instead of calling instance()
// themselves.
SoundTools* tools() { return SoundTools::hasInstance() ? &SoundTools::instance() : nullptr; }
bool running() { return tools() && tools()->getFMODIsInitialized(); }

void resolve(FMOD_EventDefinition& d, const std::string& group, const std::string& event, const std::string& tag) {
    if (SoundTools* t = tools()) t->getFMODEventDefinition(d, group, event, true, tag, "default", 0);
}

void setMode(FMOD::Event* event, int32_t mode) {
    float value = static_cast<float>(mode);
    if (event) event->setPropertyByIndex(kPropertyMode, &value, true);
}

// The one record behind Scope and current(). A null turret means no scope is open, and read tells
// whether state already belongs to that turret.
struct Published {
    Turret* turret = nullptr;
    bool read = false;
    TurretSoundState state;
};
Published& published() {
    static Published p;
    return p;
}
}  // namespace

// The pointer leads into the shared record, so it is good only while the scope is open. A turret
// other than the scope's gets null, and triggerSound then reads that one for itself.
const TurretSoundState* TurretSoundState::current(const Turret* turret) {
    Published& p = published();
    if (!turret || p.turret != turret) return nullptr;
    // Read when the first behaviour asks: a logic's effects need not read the turret at all.
    if (!p.read) {
        p.state = read(*p.turret);
        p.read = true;
    }
    return &p.state;
}

// Clearing read makes the first current() of the scope read the turret again, so values of an
// earlier update are not handed out.
TurretSoundState::Scope::Scope(Turret& turret) {
    published().turret = &turret;
    published().read = false;
}

// Ends the sharing by clearing the pointer. Scopes do not nest: the end of an inner one also
// leaves the outer one without a record.
TurretSoundState::Scope::~Scope() { published().turret = nullptr; }

// Copies all the behaviours need in one pass, so those sharing the record judge the same moment
// even if the turret changes between their triggers.
TurretSoundState TurretSoundState::read(Turret& turret) {
    TurretSoundState s;
    s.turret_type = static_cast<int32_t>(turret.getTurretType());
    s.controller_type = static_cast<int32_t>(turret.getControllerType());
    s.hover_distance = turret.getHoverDistance();
    s.asset_position = turret.getAssetInstancePose().getTrans();
    s.side_move_speed = turret.getSideMoveSpeed();
    s.way_passed = turret.getCurrentWayPassed();
    s.weapon_id = static_cast<int32_t>(turret.getCurrentWeaponID());
    s.gun_position = turret.getGunPosition();
    const ref_ptr<WeaponInstance> weapon = turret.getCurrentWeaponInstance();
    s.has_weapon = weapon != nullptr;
    // The weapon type may be missing, so it is tested before its bullet is looked at; without a
    // weapon or a type the weapon counts as not homing.
    s.homing_weapon =
        weapon && weapon->getWeaponType() && weapon->getWeaponType()->bullet_.BulletGuidanceType == kHomingGuidance;
    s.fire_homing = turret.getFireHoming();
    s.sound_position = turret.getSoundPos();
    return s;
}

KestruneTurretSoundBehavior::KestruneTurretSoundBehavior(const std::string& name, const std::string& groupPath,
                                                         int32_t controllerType, bool prototype)
    : TriggerSoundBehavior(name), is_prototype_(prototype), controller_type_(controllerType), group_path_(groupPath) {}

// The pointer must really be a Turret, as the cast checks nothing. The event argument is ignored
// because each behaviour keeps its own instances in its definitions.
void KestruneTurretSoundBehavior::triggerSound(void* turret, FMOD::Event*) {
    if (!turret || !running()) return;
    Turret& t = *static_cast<Turret*>(turret);
    if (const TurretSoundState* state = TurretSoundState::current(&t))
        trigger(*state);
    else
        trigger(TurretSoundState::read(t));
}

// The caller must set d.group_name_ first, since the lookup goes by it. NO_EVENT means there are
// no tools or the group has no such event; NO_INSTANCE means the event is known but none could be
// had this time. In both cases d.event_ is not assigned here.
KestruneTurretSoundBehavior::Fetch KestruneTurretSoundBehavior::fetch(FMOD_EventDefinition& d, const std::string& event,
                                                                      const std::string& tag, const Point3D& position,
                                                                      unsigned mode) {
    SoundTools* t = tools();
    if (!t) return NO_EVENT;
    // The search through the group is skipped when the definition already holds an instance of
    // this event, which spares a repeated lookup on later triggers.
    if (!holdsInstance(d, d.group_name_, event) &&
        eventIndexIn(d, t->getSingleEventGroup(d.group_name_, false, tag, true), event) < 0)
        return NO_EVENT;
    StealEvent result;
    t->getEventByIndexStealEventIfQuietest(d.group_, d.event_index_, position, d.event_, result, mode);
    if (result.invalid_ || !result.event_) return NO_INSTANCE;
    d.event_ = result.event_;
    return FETCHED;
}

// getMute serves as a probe: its answer is thrown away and only the result code counts, as FMOD
// reports an error for a handle that is no longer good. The running() test comes first so that no
// event is called while FMOD is down.
bool KestruneTurretSoundBehavior::isValid(FMOD::Event* event) {
    bool muted = false;
    return event && running() && event->getMute(&muted) == FMOD_OK;
}

// Counts this object at most once. Prototypes and controller type 2 are not counted, and
// uses_group_ remembers which case applied.
void KestruneTurretSoundBehavior::useGroup() {
    if (is_prototype_ || controller_type_ == 2 || uses_group_) return;
    uses_group_ = true;
    VehicleSoundResources::useGroup(group_path_);
}

// Gives back only what useGroup counted, so destructors may call it without checking, and a second
// call does nothing.
void KestruneTurretSoundBehavior::releaseGroup() {
    if (!uses_group_) return;
    uses_group_ = false;
    VehicleSoundResources::releaseGroup(group_path_);
}

// Hover.

KestruneTurretHoverSoundBehavior::KestruneTurretHoverSoundBehavior(const std::string& groupPath,
                                                                   const std::string& eventName, int32_t controllerType,
                                                                   bool prototype)
    : KestruneTurretSoundBehavior("KestruneTurretHoverSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName) {
    // A prototype stops here: it resolves nothing and counts as no user of the group.
    if (prototype) return;
    resolve(definition_, group_path_, event_name_,
            "sound::KestruneTurretHoverSoundBehavior::KestruneTurretHoverSoundBehavior");
    definition_.group_name_ = group_path_;
    useGroup();
}

KestruneTurretHoverSoundBehavior::~KestruneTurretHoverSoundBehavior() {
    // Declared first, so the lock is held through both the stop and the release of the group. The
    // stop is immediate because the group may go away right after it.
    SoundToolsLockScope lock;
    if (isValid(definition_.event_)) definition_.event_->stop(true);
    releaseGroup();
}

ref_ptr<TriggerSoundBehavior> KestruneTurretHoverSoundBehavior::clone() {
    return new KestruneTurretHoverSoundBehavior(group_path_, event_name_, controller_type_, false);
}

// Stops without the immediate flag, so FMOD may let the event fade out; the destructor cuts it off
// instead.
void KestruneTurretHoverSoundBehavior::stopSound(FMOD::Event*) {
    if (isValid(definition_.event_)) definition_.event_->stop(false);
}

void KestruneTurretHoverSoundBehavior::trigger(const TurretSoundState& turret) {
    // Turrets of the other types leave before an instance is fetched, so they take none from
    // hovering ones.
    if (turret.turret_type != 2) return;
    definition_.group_name_ = group_path_;
    if (fetch(definition_, event_name_, "", turret.asset_position, 0) != FETCHED) return;
    FMOD::Event* event = definition_.event_;
    if (turret.hover_distance > 0.1f) {
        if (isSounding(event))
            event->start();
        else
            startLogged(event, "turret", controller_type_, event_name_);
    } else {
        // At a distance of 0.1 or less the loop is not stopped but released through its "cycle"
        // parameter, so the event can play on to its own ending.
        tools()->keyOff(event, "cycle");
    }
    // The shooter sitting in it hears its own turret around it, everyone else hears it where it is.
    event_mode_ = turret.controller_type != 0 ? kMode3D : kMode2D;
    // Set at each trigger because the player controlling the turret can change: controller type 0
    // gives 8, and any other, including 3 for nobody, gives 16. Only the 3-D form is then placed.
    setMode(event, event_mode_);
    if (event_mode_ == kMode3D) tools()->setEvent3DPositionAndVelocityZero(event, turret.asset_position);
}

// Rail movement.

KestruneTurretMoveOnRailSoundBehavior::KestruneTurretMoveOnRailSoundBehavior(const std::string& groupPath,
                                                                             const std::string& eventName,
                                                                             int32_t controllerType, bool prototype)
    : KestruneTurretSoundBehavior("KestruneTurretMoveOnRailSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName) {
    if (prototype) return;
    if (SoundTools* t = tools()) definition_.group_ = t->getSingleEventGroup(group_path_, false, "", true);
    resolve(definition_, group_path_, event_name_,
            "sound::KestruneTurretMoveOnRailSoundBehavior::KestruneTurretMoveOnRailSoundBehavior");
    definition_.group_name_ = group_path_;
    useGroup();
}

KestruneTurretMoveOnRailSoundBehavior::~KestruneTurretMoveOnRailSoundBehavior() {
    SoundToolsLockScope lock;
    if (isValid(definition_.event_)) definition_.event_->stop(true);
    releaseGroup();
}

ref_ptr<TriggerSoundBehavior> KestruneTurretMoveOnRailSoundBehavior::clone() {
    return new KestruneTurretMoveOnRailSoundBehavior(group_path_, event_name_, controller_type_, false);
}

// is_moving_ is cleared even if the event was no longer valid, so the next movement starts the
// loop anew.
void KestruneTurretMoveOnRailSoundBehavior::stopSound(FMOD::Event*) {
    if (isValid(definition_.event_)) definition_.event_->stop(false);
    is_moving_ = false;
}

// The index comes from the definition, so an event without a "speed" parameter simply plays
// unchanged.
void KestruneTurretMoveOnRailSoundBehavior::setSpeed(float speed) {
    const auto it = definition_.parameter_indices_.find("speed");
    if (it == definition_.parameter_indices_.end()) return;
    if (FMOD::EventParameter* p = tools()->getSingleParameterByIndex(definition_.event_, it->second, true))
        p->setValue(speed);
}

// The loop is started only on the change from standing to moving. While the flag stays set,
// further calls only update the speed, so the loop is not restarted at each trigger.
void KestruneTurretMoveOnRailSoundBehavior::startLoop(float speed) {
    if (!is_moving_) {
        definition_.event_->stop(false);
        startLogged(definition_.event_, "turret", controller_type_, event_name_);
        is_moving_ = true;
    }
    setSpeed(speed);
}

void KestruneTurretMoveOnRailSoundBehavior::trigger(const TurretSoundState& turret) {
    // Only the size of the speed matters: sliding at -0.5 sounds like sliding at 0.5.
    const float speed = std::fabs(turret.side_move_speed);
    const float way = turret.way_passed;
    // A human shooter's slide needs both the push and the turret actually moving along the rail.
    const bool moving = speed > kMoving && (controller_type_ != 0 || way != last_way_passed_);
    // Standing, and nothing of the loop left sounding: there is nothing to start, stop or place. Fetching the
    // loop anyway would hold one of its instances for nothing and, with more still turrets than instances,
    // steal another's every frame.
    if (!moving && !is_moving_ && !isSounding(definition_.event_)) {
        // Kept up to date while standing too, so the next push is compared with the latest place
        // on the rail and not with where the last slide ended.
        last_way_passed_ = way;
        return;
    }
    definition_.group_name_ = group_path_;
    const Fetch fetched = fetch(definition_, event_name_, "", turret.asset_position, 0);
    if (fetched == NO_EVENT) return;
    if (fetched == NO_INSTANCE) {
        // The loop has no instance now. With the flag cleared, the next successful fetch during
        // movement starts it properly instead of only setting its speed.
        is_moving_ = false;
        return;
    }
    FMOD::Event* event = definition_.event_;
    event_mode_ = turret.controller_type != 0 ? kMode3D : kMode2D;
    setMode(event, event_mode_);
    if (controller_type_ == 0) {
        if (moving) {
            startLoop(speed);
        } else if (is_moving_) {
            // A human's slide ends in two ways. With speed 0.5 and the way still at 3.0 the turret
            // has come to rest, and the key-off lets the loop run out. With speed 0.05 while the
            // way went from 3.0 to 3.1 it still glides unpushed, and the loop is stopped.
            is_moving_ = false;
            if (way == last_way_passed_) {
                const auto it = definition_.parameter_indices_.find("cycle");
                FMOD::EventParameter* cycle = it == definition_.parameter_indices_.end()
                                                  ? nullptr
                                                  : tools()->getSingleParameterByIndex(event, it->second, true);
                if (cycle) cycle->keyOff();
            } else {
                event->stop(false);
            }
        }
    } else if (moving) {
        startLoop(speed);
    } else if (is_moving_) {
        is_moving_ = false;
        event->stop(false);
    }
    tools()->setEvent3DPositionAndVelocityZero(event, turret.asset_position);
    // Written last, since both the moving test and the choice of ending above compare with the
    // previous trigger's value.
    last_way_passed_ = way;
}

// Weapon transform.

KestruneTurretWeaponTransformSoundBehavior::KestruneTurretWeaponTransformSoundBehavior(
    const std::string& groupPath, const std::map<int, std::string>& eventNames, int32_t controllerType, bool prototype)
    : KestruneTurretSoundBehavior("KestruneTurretWeaponTransformSoundBehavior", groupPath, controllerType, prototype),
      event_names_(eventNames) {
    if (prototype) return;
    // Entries are made only here, one per configured weapon, so a prototype's map stays empty.
    for (const auto& [id, name] : event_names_)
        resolve(definitions_[id], group_path_, name,
                "sound::KestruneTurretWeaponTransformSoundBehavior::KestruneTurretWeaponTransformSoundBehavior");
    useGroup();
}

KestruneTurretWeaponTransformSoundBehavior::~KestruneTurretWeaponTransformSoundBehavior() {
    SoundToolsLockScope lock;
    releaseGroup();
}

ref_ptr<TriggerSoundBehavior> KestruneTurretWeaponTransformSoundBehavior::clone() {
    return new KestruneTurretWeaponTransformSoundBehavior(group_path_, event_names_, controller_type_, false);
}

// Works in two steps: a changed weapon id stops the other switch sounds and starts the new one,
// then each sound still playing is moved to the gun.
void KestruneTurretWeaponTransformSoundBehavior::trigger(const TurretSoundState& turret) {
    SoundTools* t = tools();
    if (turret.weapon_id != last_weapon_id_) {
        for (auto& [id, d] : definitions_) {
            if (id != turret.weapon_id) {
                // The old sound may still fade, so its id is left in live_ and the loop below
                // keeps placing it until it is over.
                if (d.event_) d.event_->stop(false);
                continue;
            }
            if (controller_type_ == 0) {
                if (isValid(d.event_)) {
                    // Switching back to a weapon whose sound is still playing cuts it off at once,
                    // so that it begins again from the start.
                    d.event_->stop(true);
                } else {
                    d.event_ = t->getSingleEventByIndex(d.group_, d.event_index_, 0, "", true);
                    // Tried again at the next trigger: the switch is not taken as heard.
                    if (!d.event_) return;
                }
            }
            // For controller types other than 0 nothing is fetched above, so a sound starts only
            // if the definition already holds an instance.
            if (d.event_) {
                startLogged(d.event_, "turret", controller_type_, d.event_name_);
                if (std::find(live_.begin(), live_.end(), id) == live_.end()) live_.push_back(id);
            }
        }
    }
    // The index moves on only when an entry is kept, because erasing shifts the next one into its
    // place. The ids come from definitions_ itself, so the lookup adds no entries.
    for (size_t i = 0; i < live_.size();) {
        FMOD::Event* event = definitions_[live_[i]].event_;
        if (!isSounding(event)) {
            live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        t->setEvent3DPositionAndVelocityZero(event, turret.gun_position);
        ++i;
    }
    // Recorded even if the weapon has no switch sound, so the stopping and starting above run once
    // per switch.
    last_weapon_id_ = turret.weapon_id;
}

// Missile lock.

KestruneTurretMissileLockSoundBehavior::KestruneTurretMissileLockSoundBehavior(const std::string& groupPath,
                                                                               const std::string& eventName,
                                                                               int32_t controllerType, bool prototype)
    : KestruneTurretSoundBehavior("KestruneTurretMissileLockSoundBehavior", groupPath, controllerType, prototype),
      event_name_(eventName) {
    // Unlike the hover and rail behaviours, this one does not count itself as a user of the group,
    // so its destructor has none to release.
    if (prototype) return;
    const char* tag = "sound::KestruneTurretMissileLockSoundBehavior::KestruneTurretMissileLockSoundBehavior";
    resolve(lock_definition_, group_path_, event_name_, tag);
    resolve(homing_definition_, group_path_, kHomingEvent, tag);
}

KestruneTurretMissileLockSoundBehavior::~KestruneTurretMissileLockSoundBehavior() {
    // Taken like every other behaviour's: the audio thread may be mixing these events.
    SoundToolsLockScope lock;
    if (isValid(lock_definition_.event_)) lock_definition_.event_->stop(true);
    if (isValid(homing_definition_.event_)) homing_definition_.event_->stop(true);
}

ref_ptr<TriggerSoundBehavior> KestruneTurretMissileLockSoundBehavior::clone() {
    return new KestruneTurretMissileLockSoundBehavior(group_path_, event_name_, controller_type_, false);
}

// Fetches and starts one tone. False means no event or no instance was had, and nothing was
// started.
bool KestruneTurretMissileLockSoundBehavior::start(FMOD_EventDefinition& d, const std::string& event,
                                                   const Point3D& position) {
    d.group_name_ = group_path_;
    if (fetch(d, event, "sound::KestruneTurretMissileLockSoundBehavior::triggerSound", position, d.streamed_) !=
        FETCHED)
        return false;
    startLogged(d.event_, "turret", controller_type_, event);
    return true;
}

// Only a tone that was started has anything to stop: one never started, or stopped already, is left alone.
void KestruneTurretMissileLockSoundBehavior::silence(FMOD_EventDefinition& d) {
    if (!d.active_) return;
    if (isValid(d.event_)) d.event_->stop(false);
    d.active_ = false;
    // Only the lock tone is followed to its end, so only it sets the flag that keeps trigger
    // placing it.
    if (&d == &lock_definition_) lock_ringing_ = true;
}

// The homing tone sounds while the lock value rises, the lock tone while it is at least 1. With
// values 0.4, 1.0, 1.0 the first trigger starts homing, the second keeps it and adds the lock
// tone, and the third silences homing because the value no longer rises. Both need a homing
// weapon.
void KestruneTurretMissileLockSoundBehavior::trigger(const TurretSoundState& turret) {
    if (!turret.has_weapon) return;
    const float lock = turret.fire_homing;
    if (lock > last_fire_homing_ && turret.homing_weapon) {
        // active_ keeps a tone from being started again at each trigger while its condition holds.
        if (!homing_definition_.active_) {
            homing_definition_.active_ = true;
            if (!start(homing_definition_, kHomingEvent, turret.sound_position)) return;
            ++homing_starts_;
        }
    } else {
        silence(homing_definition_);
    }
    // Stored before the lock tone is handled, so a failed start there still leaves the next
    // trigger comparing with this value.
    last_fire_homing_ = lock;
    if (lock >= 1.0f && turret.homing_weapon) {
        if (!lock_definition_.active_) {
            lock_definition_.active_ = true;
            if (!start(lock_definition_, event_name_, turret.sound_position)) return;
            ++lock_starts_;
        }
    } else {
        silence(lock_definition_);
    }
    // Checked after silence may have set the flag in this same trigger. Once the tail is no longer
    // heard the flag drops, and the event is not placed again until the tone is next started.
    if (!lock_definition_.active_ && lock_ringing_) lock_ringing_ = isSounding(lock_definition_.event_);
    if (lock_definition_.active_ || lock_ringing_)
        tools()->setEvent3DPositionAndVelocityZero(lock_definition_.event_, turret.sound_position);
}
}  // namespace sound
