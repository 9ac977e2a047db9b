// The turret's sounds: the body sounds of its TurretSound (hover engine,
// lift-off, landing, start-up, impacts) and its per-weapon copies of the
// weapon types' shot, fire loop, hit loop, out-of-ammunition, reload and
// switch events. Every call into the sound library holds the audio lock.
#include <fmod_event.hpp>

#include <algorithm>

#include "Asset/AssetInstance.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/SoundTools.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {

using sound::FMOD_EventDefinition;
using sound::SoundTools;

constexpr int32_t kRacingState = 3;
constexpr int kMinDistanceProperty = 17;
constexpr int kMaxDistanceProperty = 18;
// These serve both as event names for the sound library and as keys of events_, so the rows in
// init and the lookups in update must use the same ones.
constexpr const char* kHover = "hover";
constexpr const char* kHoverStart = "hover_start";
constexpr const char* kReplaced = "turret_replaced";

// The order matters: the instance is asked only once it is known to exist. Callers test this
// before they take the lock.
bool soundIsUp() {
    return SoundTools::hasInstance() && SoundTools::instance().getFMODIsInitialized() &&
           SoundTools::instance().getEventSystem();
}

// Group and index of the definition from its names; false unless both resolve.
bool resolve(FMOD_EventDefinition& def, const std::string& tag) {
    SoundTools& tools = SoundTools::instance();
    def.group_ = tools.getSingleEventGroup(def.group_name_, false, tag, true);
    // The index falls back to -1 without a group, so an index found for an earlier event name
    // cannot pass the test below. Names do change between plays, as a weapon's human and AI
    // variants share one definition.
    def.event_index_ = def.group_ ? tools.getEventIndexByGroupHandle(def.group_, def.event_name_) : -1;
    return def.group_ && def.event_index_ >= 0;
}

// An instance of the definition's event, stealing the quietest when the group is full.
bool fetch(FMOD_EventDefinition& def, const Point3D& position, FMOD::Event* current, unsigned steal) {
    sound::StealEvent result;
    SoundTools::instance().getEventByIndexStealEventIfQuietest(def.group_, def.event_index_, position, current, result,
                                                               steal);
    // On failure def.event_ keeps what it held, so callers must go by the result and not by the
    // pointer.
    if (result.invalid_ == 1 || !result.event_) return false;
    def.event_ = result.event_;
    return true;
}

// getMute is called only for its result code, which tells whether the handle still refers to a
// live event; the mute flag is thrown away. Null is reported like a stale handle, so both lead
// callers to fetch a new instance.
FMOD_RESULT probe(FMOD::Event* event) {
    if (!event) return FMOD_ERR_INVALID_HANDLE;
    bool mute = false;
    return event->getMute(&mute);
}

// The held event when it is still this definition's, else a fresh one; false when none is to be had.
bool standardCheck(FMOD_EventDefinition& def, const Point3D& position) {
    const FMOD_RESULT result = probe(def.event_);
    if (result == FMOD_ERR_INVALID_HANDLE) return fetch(def, position, def.event_, def.streamed_);
    if (result != FMOD_OK) return false;
    int index = -1;
    def.event_->getInfo(&index, nullptr, nullptr);
    // A live handle may still belong to the other variant, for instance the AI shot after a human
    // took over, because the definition's event name has changed since. It is then let go, and the
    // fetch is given no current event.
    if (index == def.event_index_) return true;
    def.event_ = nullptr;
    return fetch(def, position, nullptr, def.streamed_);
}

void place(FMOD_EventDefinition& def, const Point3D& position) {
    if (probe(def.event_) == FMOD_OK) SoundTools::instance().setEvent3DPositionAndVelocityZero(def.event_, position);
}

// Needs a live event. immediate is passed on to FMOD, where true cuts the old sound without its
// fade-out.
void restart(FMOD::Event* event, bool immediate) {
    event->stop(immediate);
    event->start();
}

// A loop ends by the key-off of its "cycle" parameter when it has one; a
// "cycle" that cannot be fetched stops it with a fade only when asked to.
void stopLoop(FMOD_EventDefinition& def, bool fadeWithoutCycle) {
    if (!soundIsUp() || probe(def.event_) != FMOD_OK) return;
    auto cycle = def.parameter_indices_.find("cycle");
    if (cycle == def.parameter_indices_.end()) {
        def.event_->stop(false);
        return;
    }
    // The key-off lets the parameter run on past its sustain point, so the loop plays out its
    // ending instead of breaking off.
    if (FMOD::EventParameter* parameter =
            SoundTools::instance().getSingleParameterByIndex(def.event_, cycle->second, true))
        parameter->keyOff();
    else if (fadeWithoutCycle)
        def.event_->stop(false);
}

void setParameter(FMOD::Event* event, const std::string& name, float value) {
    if (FMOD::EventParameter* parameter = SoundTools::instance().getSingleParameter(event, name))
        parameter->setValue(value);
}

// A weapon's slot in one of the per-weapon sound maps; none for no weapon.
FMOD_EventDefinition* entry(std::map<WeaponID, FMOD_EventDefinition>& map, WeaponID id) {
    // The lookup uses find, so asking for an unknown weapon creates no empty slot. initWeaponSound
    // fills the maps; for a weapon it did not meet, callers get null and play nothing.
    if (id == wID_INVALID) return nullptr;
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// ---------------------------------------------------------------- body sounds

void Turret::TurretSound::init(bool hover) {
    if (!soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    struct Row {
        const char* group;
        const char* event;
        bool hoverOnly;
    };
    const Row rows[] = {{kGroup, kHover, true},
                        {kGroup, kHoverStart, true},
                        {kGroup, kReplaced, true},
                        {kStartUpGroup, "startup_rail_turret", false},
                        {kStartUpGroup, "start_up_static_turret", false},
                        {kStartUpGroup, "startup_hover_turret", false},
                        {kGroup, "imp_bullet", false},
                        {kGroup, "imp_bullet_ai", false}};
    for (const Row& row : rows) {
        // Turrets that do not hover get no entries for these, and the matching update functions
        // then return at their lookup.
        if (row.hoverOnly && !hover) continue;
        FMOD_EventDefinition def;
        SoundTools::instance().getFMODEventDefinition(def, row.group, row.event, true, "Turret::TurretSound::init",
                                                      "default", 0);
        // Starting out active keeps updateTurretReplaced quiet for a turret that has not flown
        // yet: at hover distance 0 nothing plays, a climb to 3 clears the flag, and the return to
        // 0 plays the landing sound.
        def.active_ = true;
        def.group_name_ = row.group;
        def.event_name_ = row.event;
        events_[row.event] = def;
    }
}

// Called from updateSound once sound_pos_ is current. It takes the lock on behalf of the update
// helpers below, which do not take it themselves.
void Turret::TurretSound::update(Turret* turret) {
    if (!turret || !soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    KestruneTurretGamePlayer* player = turret->getControllingPlayer();
    // In any other state trigger_start_up_sound_ is left set, so the start-up sound of a take-over
    // waits for the first update in the racing state.
    if (!player || player->getPlayingState() != kRacingState) return;
    updateTurretHoverSound(kHover, turret);
    updateTurretHoverStart(kHoverStart, turret);
    updateTurretReplaced(kReplaced, turret);
    updatePowerUpTurret(turret);
    // Cleared whether or not a sound was played, so each take-over gets one attempt.
    turret->trigger_start_up_sound_ = false;
    updateSoundPos(turret);
}

void Turret::TurretSound::updateSoundPos(Turret* turret) {
    for (auto& event : events_) place(event.second, turret->sound_pos_);
}

void Turret::TurretSound::updateTurretHoverSound(const std::string& name, Turret* turret) {
    auto it = events_.find(name);
    if (it == events_.end() || !turret->current_weapon_->head_asset_) return;
    FMOD_EventDefinition& def = it->second;
    if (!resolve(def, "Turret::TurretSound::updateTurretHoverSound")) return;
    const FMOD_RESULT held = probe(def.event_);
    if (held == FMOD_ERR_INVALID_HANDLE) {
        if (!fetch(def, turret->sound_pos_, def.event_, def.streamed_)) {
            // With no instance to be had the flag is cleared, so the loop is started afresh once
            // one is available and the turret still hovers.
            def.active_ = false;
            return;
        }
    } else if (held != FMOD_OK) {
        return;
    }
    const float height = std::min(turret->sound_pos_.y - hover_start_height_, kMaxHoverHeight);
    // Closes a quarter of the gap per call, whatever the time between calls: from 0 towards a
    // height of 20 it goes to 5, then 8.75.
    smoothed_rpm_ += (height - smoothed_rpm_) * 0.25f;
    setParameter(def.event_, "rpm", smoothed_rpm_);
    if (FMOD::EventParameter* load = SoundTools::instance().getSingleParameter(def.event_, "load")) {
        // The load rests at 0.5 when the smoothed height has caught up, rises while the turret
        // climbs and falls while it sinks. With a height of 20 and a smoothed value of 5, the
        // target is 15 * 0.015 + 0.5 = 0.725, and a tenth of the way there from 0.5 is 0.5225.
        smoothed_load_ += ((height - smoothed_rpm_) * 0.005f * (10.0f - 7.0f) + 0.5f - smoothed_load_) * 0.1f;
        load->setValue(smoothed_load_);
    }
    if (turret->hover_distance_ > 0.0f && turret->getControllerType() != GamePlayerDescription::CT_UNKNOWN) {
        if (!def.active_) {
            restart(def.event_, false);
            def.active_ = true;
        }
    } else if (def.active_) {
        def.active_ = false;
        stopLoop(def, true);
    }
    place(def, turret->sound_pos_);
}

void Turret::TurretSound::updateTurretHoverStart(const std::string& name, Turret* turret) {
    auto it = events_.find(name);
    if (it == events_.end() || !turret->current_weapon_->head_asset_) return;
    FMOD_EventDefinition& def = it->second;
    // The lift-off sound plays once each time hover_active_ turns on; turning off arms it again.
    if (!turret->hover_active_) {
        def.active_ = false;
    } else if (!def.active_) {
        if (!resolve(def, "Turret::TurretSound::updateTurretHoverStart")) return;
        const FMOD_RESULT held = probe(def.event_);
        if (held == FMOD_ERR_INVALID_HANDLE && !fetch(def, turret->sound_pos_, def.event_, def.streamed_)) return;
        // held still says invalid after a successful fetch, which is why that code is let through
        // here. active_ is set only past this point, so a failed attempt is repeated at the next
        // update.
        if (held != FMOD_OK && held != FMOD_ERR_INVALID_HANDLE) return;
        def.active_ = true;
        restart(def.event_, false);
    }
    place(def, turret->sound_pos_);
}

void Turret::TurretSound::updateTurretReplaced(const std::string& name, Turret* turret) {
    auto it = events_.find(name);
    if (it == events_.end() || !turret->current_weapon_->head_asset_) return;
    FMOD_EventDefinition& def = it->second;
    if (turret->hover_distance_ > 0.0f) {
        def.active_ = false;
    } else if (!def.active_) {
        // Back on the ground after a flight.
        def.active_ = true;
        // The flag is already set, so unlike the lift-off, a failed landing sound is not tried
        // again until the turret has flown once more.
        if (resolve(def, "Turret::TurretSound::updateTurretReplaced") &&
            fetch(def, turret->sound_pos_, def.event_, def.streamed_))
            restart(def.event_, false);
    }
    place(def, turret->sound_pos_);
}

void Turret::TurretSound::updatePowerUpTurret(Turret* turret) {
    if (!turret->current_weapon_->head_asset_ || !turret->trigger_start_up_sound_) return;
    if (turret->getControllerType() != GamePlayerDescription::CT_HUMAN) return;
    const char* name = "start_up_static_turret";
    if (turret->getTurretType() == TT_RAIL) name = "startup_rail_turret";
    if (turret->getTurretType() == TT_HOVER) name = "startup_hover_turret";
    auto it = events_.find(name);
    if (it == events_.end()) return;
    FMOD_EventDefinition& def = it->second;
    if (resolve(def, "Turret::TurretSound::updatePowerUpTurret") &&
        fetch(def, turret->sound_pos_, def.event_, def.streamed_))
        restart(def.event_, false);
}

void Turret::TurretSound::triggerTurretImpactSound(const std::string& eventName, Point3D& position) {
    if (!soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    // Only the names registered by init are known; any other is ignored.
    auto it = events_.find(eventName);
    if (it == events_.end()) return;
    FMOD_EventDefinition& def = it->second;
    if (resolve(def, "Turret::TurretSound::triggerTurretImpactSound") &&
        fetch(def, position, def.event_, def.streamed_))
        restart(def.event_, false);
}

// ---------------------------------------------------------------- weapon sounds

void Turret::initWeaponSound() {
    if (!soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    std::vector<WeaponType*> types;
    getAllAvailableWeaponTypes(asset_instance_.get(), types, true);
    for (WeaponType* type : types) {
        const WeaponID id = type->getWeaponID();
        if (id == wID_INVALID) continue;
        // Each turret plays instances of its own.
        auto copy = [](FMOD_EventDefinition def) {
            // A null handle makes the first probe report it as invalid, so the first positioned
            // play fetches an instance.
            def.event_ = nullptr;
            return def;
        };
        fire_sounds_[id] = copy(type->sound_fire_);
        hit_loop_sounds_[id] = copy(type->sound_hit_loop_);
        transform_sounds_[id] = copy(type->sound_weapon_transform_);
        out_of_ammo_sounds_[id] = copy(type->sound_out_of_ammunition_);
        reload_sounds_[id] = copy(type->sound_reload_);
    }
}

void Turret::updateSound() {
    // Comes first because the sounds moved and started below are placed at it. A weapon without a
    // gun asset leaves the last position standing.
    if (current_weapon_->gun_asset_) sound_pos_ = current_weapon_->gun_asset_->getPose().getTrans();
    if (current_weapon_->isReloading()) {
        // The flag makes the reload sound start once per reload; it is armed again when a call
        // finds the weapon no longer reloading.
        if (!reloading_sound_triggered_) {
            reloading_sound_triggered_ = true;
            triggerReloadingSound();
        }
    } else {
        reloading_sound_triggered_ = false;
    }
    if (soundIsUp()) {
        sound::SoundToolsLockScope lock;
        updateWeaponTransformSoundPosition();
        updateWeaponSoundPosition();
    }
    triggerOnHitSoundLoop();
    if (turret_sound_) turret_sound_->update(this);
}

void Turret::updateWeaponTransformSoundPosition() {
    WeaponType* type = current_weapon_->weapon_type_;
    if (!type) return;
    place(controllerIsHuman() ? type->sound_weapon_transform_ : type->sound_weapon_transform_ai_, sound_pos_);
}

void Turret::updateWeaponSoundPosition() {
    // Hit loops are absent here because updateOnHitSoundLoop places them where the bullets strike.
    for (auto& e : fire_sounds_) place(e.second, sound_pos_);
    for (auto& e : out_of_ammo_sounds_) place(e.second, sound_pos_);
    for (auto& e : transform_sounds_) place(e.second, sound_pos_);
}

void Turret::triggerFireSound() {
    if (!soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    FMOD_EventDefinition* def = entry(fire_sounds_, getCurrentWeaponID());
    if (!def) return;
    WeaponType* type = current_weapon_->weapon_type_;
    const bool human = controllerIsHuman();
    // The variant is written into the turret's own copy before resolve, which works from the name;
    // in the other order a change of controller would still play the previous variant.
    def->event_name_ = human ? type->sound_bullet_fire_ : type->sound_bullet_fire_ai_;
    if (!resolve(*def, "Turret::triggerFireSound")) return;
    if (!human) {
        if (!standardCheck(*def, getGunPosition())) return;
        restart(def->event_, true);
    } else {
        // The shooter hears his own shots unpositioned, one fresh instance each.
        FMOD::Event* event = SoundTools::instance().getSingleEventByIndex(def->group_, def->event_index_, 0, "", true);
        if (probe(event) != FMOD_OK) return;
        def->event_ = event;
        restart(event, true);
    }
    // Reached only after a shot has been started. While this is false, triggerOutOfAmmunitionSound
    // returns at its first line.
    allow_out_of_ammo_sound_ = false;
}

void Turret::updateFireSoundLoop() {
    if (!soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    FMOD_EventDefinition* def = entry(fire_sounds_, getCurrentWeaponID());
    if (!def) return;
    WeaponType* type = current_weapon_->weapon_type_;
    def->group_name_ = type->sound_fire_.group_name_;
    def->event_name_ = controllerIsHuman() ? type->sound_bullet_fire_ : type->sound_bullet_fire_ai_;
    if (!resolve(*def, "Turret::updateFireSoundLoop") || !standardCheck(*def, sound_pos_)) return;
    SoundTools::instance().setEvent3DPositionAndVelocityZero(def->event_, sound_pos_);
    // Only the first call of a run of fire stops the event; fire_sound_playing_ then keeps later
    // calls from stopping the loop, until stopFireSoundLoop clears it.
    if (!fire_sound_playing_) def->event_->stop(false);
    def->event_->start();
    fire_sound_playing_ = true;
}

void Turret::stopFireSoundLoop() {
    WeaponType* type = current_weapon_ ? current_weapon_->weapon_type_ : nullptr;
    // Weapons that sound per bullet have no loop to end, and return before the flag is changed.
    if (!type || type->use_sound_fire_per_bullet_ || !soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    fire_sound_playing_ = false;
    if (FMOD_EventDefinition* def = entry(fire_sounds_, type->getWeaponID())) stopLoop(*def, false);
}

// The loop follows the impacts, not the trigger: updateSound calls this each time, and the loop
// goes on as long as the weapon instance reports impacts for the type's reset time. With none it
// is stopped.
void Turret::triggerOnHitSoundLoop() {
    const ref_ptr<WeaponInstance>& instance = current_weapon_->first_weapon_instance_;
    WeaponType* type = current_weapon_->weapon_type_;
    if (!instance || !type) return;
    instance->setMaxBulletImpactsPerTime(type->sound_bullet_hit_loop_max_impacts_);
    if (instance->getBulletImpactsPerTime(type->sound_bullet_hit_loop_reset_time_) <= 0) {
        stopOnHitSoundLoop();
        return;
    }
    Point3D position = instance->getLastHitPosition();
    updateOnHitSoundLoop(position, type->sound_bullet_hit_loop_param_value_);
}

void Turret::updateOnHitSoundLoop(Point3D& position, float value) {
    if (!soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    FMOD_EventDefinition* def = entry(hit_loop_sounds_, getCurrentWeaponID());
    if (!def) return;
    WeaponType* type = current_weapon_->weapon_type_;
    def->event_name_ = controllerIsHuman() ? type->sound_bullet_hit_loop_ : type->sound_bullet_hit_loop_ai_;
    SoundTools& tools = SoundTools::instance();
    tools.getFMODEventDefinitionInfoOnly(def->group_name_, def->event_name_, true, *def, "default");
    if (!def->group_ || def->event_index_ < 0 || !standardCheck(*def, position)) return;
    setParameter(def->event_, "num_impacts", value);
    tools.setEvent3DPositionAndVelocityZero(def->event_, position);
    sound::FMODEventPropertyManager* properties =
        host_.audio() ? host_.audio()->getFMODEventPropertyManager() : nullptr;
    if (getControllerType() == GamePlayerDescription::CT_HUMAN) {
        // For a human shooter the minimum distance comes from a tunable property, falling back on
        // the definition's own value without a property manager; the maximum comes from the
        // definition in both cases.
        float minimum = properties ? properties->getCustomPropertyValue("HUMAN_SHOOTER_bullet_ricochet_min_rolloff")
                                   : def->min_distance_;
        float maximum = def->max_distance_;
        def->event_->setPropertyByIndex(kMinDistanceProperty, &minimum, true);
        def->event_->setPropertyByIndex(kMaxDistanceProperty, &maximum, true);
    } else if (properties) {
        properties->setCustomPropertiesForFMODEvent("BulletImpact", def->event_, true, *def);
    }
    // As in the fire loop, the first call stops the event and later ones do not;
    // stopOnHitSoundLoop resets active_.
    if (!def->active_) def->event_->stop(false);
    def->event_->start();
    def->active_ = true;
}

void Turret::stopOnHitSoundLoop() {
    if (!current_weapon_ || !soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    // The loop is found through the current weapon, so this must run before a weapon switch to end
    // the old weapon's loop.
    FMOD_EventDefinition* def = entry(hit_loop_sounds_, getCurrentWeaponID());
    if (!def) return;
    def->active_ = false;
    stopLoop(*def, false);
}

void Turret::stopLoopedWeaponSounds() {
    stopOnHitSoundLoop();
    stopFireSoundLoop();
}

void Turret::triggerOutOfAmmunitionSound() {
    if (!allow_out_of_ammo_sound_) return;
    WeaponType* type = current_weapon_->weapon_type_;
    if (!type || !soundIsUp()) return;
    // For per-bullet weapons the flag silences repeats until stopOutOfAmmunitionSound clears it.
    // Loop weapons pass on every call.
    if (type->use_sound_fire_per_bullet_ && out_of_ammo_sound_playing_) return;
    out_of_ammo_sound_playing_ = true;
    sound::SoundToolsLockScope lock;
    FMOD_EventDefinition* def = entry(out_of_ammo_sounds_, type->getWeaponID());
    if (!def) return;
    def->event_name_ =
        controllerIsHuman() ? type->sound_event_name_out_of_ammunition_ : type->sound_event_name_out_of_ammunition_ai_;
    if (!resolve(*def, "Turret::triggerOutOfAmmunitionSound") || !standardCheck(*def, sound_pos_)) return;
    SoundTools::instance().setEvent3DPositionAndVelocityZero(def->event_, sound_pos_);
    // A loop weapon whose fire_sound_playing_ is already set goes on without a stop, so repeated
    // calls do not break the sound off; the first one sets the flag below.
    if (!(fire_sound_playing_ && !type->use_sound_fire_per_bullet_)) def->event_->stop(false);
    def->event_->start();
    fire_sound_playing_ = true;
}

void Turret::stopOutOfAmmunitionSound() {
    // Cleared ahead of the returns, so that per-bullet weapons are armed again too.
    out_of_ammo_sound_playing_ = false;
    WeaponType* type = current_weapon_ ? current_weapon_->weapon_type_ : nullptr;
    if (!type || type->use_sound_fire_per_bullet_ || !soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    if (FMOD_EventDefinition* def = entry(out_of_ammo_sounds_, type->getWeaponID())) stopLoop(*def, false);
}

void Turret::triggerReloadingSound() {
    WeaponType* type = current_weapon_->weapon_type_;
    if (!type || type->getWeaponID() == wID_INVALID || !soundIsUp()) return;
    sound::SoundToolsLockScope lock;
    FMOD_EventDefinition* def = entry(reload_sounds_, type->getWeaponID());
    if (!def) return;
    def->event_name_ = controllerIsHuman() ? type->sound_weapon_reload_ : type->sound_weapon_reload_ai_;
    if (!resolve(*def, "Turret::triggerReloadingSound") || !standardCheck(*def, sound_pos_)) return;
    SoundTools::instance().setEvent3DPositionAndVelocityZero(def->event_, sound_pos_);
    restart(def->event_, false);
}

void Turret::triggerWeaponTransformSound(WeaponID id) {
    if (!controlling_player_ || controlling_player_->getPlayingState() != kRacingState || !soundIsUp()) return;
    const GamePlayerDescription::ControllerType kind = controlling_player_->getControllerType();
    // Only human and network controllers sound a weapon change; for any other type nothing plays.
    if (kind != GamePlayerDescription::CT_HUMAN && kind != GamePlayerDescription::CT_NETWORK) return;
    WeaponType* type = current_weapon_->weapon_type_;
    if (!type) return;
    sound::SoundToolsLockScope lock;
    FMOD_EventDefinition* def = entry(transform_sounds_, id);
    if (!def) return;
    SoundTools& tools = SoundTools::instance();
    const bool network = kind == GamePlayerDescription::CT_NETWORK;
    tools.getFMODEventDefinitionInfoOnly(
        network ? type->sound_group_name_weapon_transform_ai_ : type->sound_group_name_weapon_transform_,
        network ? type->sound_event_name_weapon_transform_ai_ : type->sound_event_name_weapon_transform_, true, *def,
        "default");
    if (!def->group_ || def->event_index_ < 0) return;
    if (!network) {
        FMOD::Event* event = tools.getSingleEventByIndex(def->group_, def->event_index_, 0, "", true);
        if (probe(event) == FMOD_OK) {
            // The human's instance is fresh and unpositioned. It replaces the held handle only
            // when it is live, so a failed request leaves the old one.
            def->event_ = event;
            event->start();
        }
        return;
    }
    const FMOD_RESULT held = probe(def->event_);
    if (held != FMOD_OK) {
        if (fetch(*def, sound_pos_, def->event_, 0)) def->event_->start();
        return;
    }
    int index = -1;
    def->event_->getInfo(&index, nullptr, nullptr);
    // A live instance of another event, left from an earlier variant, is exchanged before the
    // restart; if none is to be had, nothing plays.
    if (index != def->event_index_ && !fetch(*def, sound_pos_, def->event_, 0)) return;
    restart(def->event_, true);
}
