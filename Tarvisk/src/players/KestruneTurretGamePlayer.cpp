// The shooter's data, settings, lifecycle, frame update and turret occupation.
#include "Tarvisk/players/KestruneTurretGamePlayer.h"

#include <algorithm>

#include "Audio/AudioEngine.h"
#include "Kernel/Log.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/cameras/CameraEngine.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/KestruneLevelSystem.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/StatRewardsHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/sound/KestruneTurretSoundlogic.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace {

// Folds two failures into one null result: no engine at all, and an engine whose device is not
// valid. Callers therefore test a single pointer before any sound work.
AudioEngine* validAudio(const SoundHost& host) {
    AudioEngine* audio = host.audio();
    return audio && audio->isValidDevice() ? audio : nullptr;
}

}  // namespace

// The constructor body and its HUDs already call this, which works because player_manager_ is set
// in the initialiser list. A shooter made without a manager falls back to the running game's host.
const GameHost& KestruneTurretGamePlayer::host() const {
    return player_manager_ ? player_manager_->host() : GameHost::running();
}

// The order of the steps matters. The HUD comes first because the damage ring and the stat rewards
// share its movie, the settings come before the ring and reset() because both use values read
// there, and the deployables snapshot comes after reset().
KestruneTurretGamePlayer::KestruneTurretGamePlayer(KestrunePlayerManager* manager,
                                                   const GamePlayerDescription& description, const std::string&)
    : GamePlayer(description), Shooter(description.player_name), Shootable("TurretPlayer"), player_manager_(manager) {
    // Made for AI and network shooters too, not just the local human: onGetTurretSpectator shows a
    // local onlooker the camera of whichever shooter controls the turret.
    camera_ = new HWTurretCamera();
    camera_->LookAt(Point3D(100.0f, 100.0f, 100.0f), Point3D(100.0f, 10.0f, 110.0f));
    // Only a local human gets the three HUD objects. For other shooters these pointers stay null,
    // which is why the rest of the class tests them before use.
    if (isLocalHuman()) {
        player_labels_hud_ = new PlayerLabelsHUD(host());
        map_screen_hud_ = new MapScreenHUD(getViewportSlot());
        turret_player_hud_ = new TurretPlayerHUD(TurretPlayerHUD::loadMovie(), getViewportSlot(), host());
    }
    readSettings();
    // Made for every shooter. Without a player HUD it gets a null movie instead of being left out.
    radial_damage_hud_ =
        new RadialDamageHUD(static_cast<unsigned int>(damage_indicator_segments_), damage_indicator_threshold_,
                            damage_indicator_reduction_rate_,
                            turret_player_hud_ ? turret_player_hud_->getMovie() : ref_ptr<ScaleformMovieInstance>());
    reset(false);
    // Taken after reset() has zeroed the counts other than 6 and 7. With 3 in slot 0 and 2 in slot
    // 6, the snapshot holds 0 and 2, and a restart brings back that 2.
    deployables_snapshot_ = getPlayerDesc().deployables;
    turret_playing_state_ = TPS_CONTROLLER;
    // Hands over a plain pointer to this shooter, so the registration has to be undone before the
    // object dies; onReleaseAllResources does that.
    if (WeaponManager* weapons = WeaponManager::getInstance()) weapons->registerHomingShootable(this);
    const KestruneSettings* settings = KestruneSettings::getInstance();
    // Health depends on the race's class level, not on the player's own level, and falls back to
    // kDefaultHealth without settings. resetHealth follows so that the current health starts from
    // the new initial value.
    setInitialHealth(settings ? static_cast<float>(settings->getLevelSystem().getTurretHealth(raceClassLevel()))
                              : kDefaultHealth);
    resetHealth();
    // Seeds the level and class that updateStats compares against. A rank that already matches the
    // player's XP thus raises no level-up on the first frame.
    skill_level_ = getPlayerDesc().score_rank;
    class_level_ = getPlayerDesc().score_tier;
    current_weapon_id_ = getAvailableWeaponOfWeaponType(wID_SNIPER_T1);
    finish_rank_ = 0;
    mouse_cursor_shown_ = true;
    leveled_up_ = false;
    team_callout_selection_ = -1;
    // Stays null without a valid audio device. The sound methods below then return early and
    // record no request either.
    if (AudioEngine* audio = validAudio(host())) split_screen_sound_ = audio->getSplitScreenSoundManager();
    labels_invisible_time_ = 0.0f;
    if (KestruneGameScene* scene = KestruneGameScene::getInstance()) damage_history_ = scene->getDamageHistory();
    reInitSound();
}

// Replaces the sound logic with a fresh one, so it can be called again later. The new object is
// chosen by the controller type and starts without a turret; update hands it the current one each
// frame.
void KestruneTurretGamePlayer::reInitSound() {
    turret_sound_logic_ = new KestruneTurretSoundlogic(static_cast<int32_t>(getControllerType()));
    turret_sound_logic_->init(nullptr, 0);
}

// Class level 0 is the answer when no game scene exists, so the constructor can still look up a
// health value.
unsigned KestruneTurretGamePlayer::raceClassLevel() {
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    return scene ? scene->getCurrentRaceClassLevel() : 0u;
}

// Without a game scene the labels count as enabled; only a scene can turn them off.
bool KestruneTurretGamePlayer::playerLabelsEnabled() {
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    return !scene || scene->getPlayerLabelsEnabled();
}

// A shooter without a manager has no partner, keeps its statistics suppressed, and leaves update
// right after the sound part.
KestruneTurretGamePlayer::KestruneTurretGamePlayer(const GamePlayerDescription& description)
    : KestruneTurretGamePlayer(nullptr, description, std::string()) {}

// Only remembers the turret; nobody is seated here. resetTurretPlayerToInitialTurrets later passes
// it to switchToTurret, which refuses a null one, so a shooter without an initial turret stays
// unseated.
void KestruneTurretGamePlayer::setInitialTurret(const ref_ptr<Turret>& turret) { initial_turret_ = turret; }

KestruneTurretGamePlayer::~KestruneTurretGamePlayer() {
    // Every turret that still lists the shooter (as controller or onlooker) lets it go, so none keeps a
    // pointer to a freed shooter. A copy: leaving may hand control on, which runs turret code.
    const std::vector<Turret*> turrets = Turret::getLiveTurrets();
    for (Turret* turret : turrets)
        if (turret->isOccupiedBy(this)) turret->onTurretLeave(this);
    onReleaseAllResources();
}

// Without settings the members keep the values they had. With settings, each missing key falls
// back to the default given in its line.
void KestruneTurretGamePlayer::readSettings() {
    KestruneSettings* settings = KestruneSettings::getInstance();
    if (!settings) return;
    const Settings& config = settings->getGameConfig();
    max_hover_fuel_ = config.getFloat("max_fuel", 100.0f);
    drain_speed_ = config.getFloat("fuel_drain_speed", 30.0f);
    refill_speed_ = config.getFloat("fuel_refill_speed", 10.0f);
    mouse_keyboard_controlled_ = config.getBool("is_mouse_keyboard_controlled", false);
    long_shot_distance_ = config.getFloat("long_shot_distance_", 100.0f);
    // At least one segment, because the constructor casts the count to unsigned: a configured -1
    // would otherwise turn into 4294967295 segments.
    damage_indicator_segments_ = std::max(1, config.getInt("damage_indicator_segments", 1));
    damage_indicator_threshold_ = config.getFloat("damage_indicator_threshold", 1.0f);
    damage_indicator_reduction_rate_ = config.getFloat("damage_indicator_reduction_rate", 1.0f);
}

void KestruneTurretGamePlayer::setDamageHistory(const ref_ptr<KestruneDamageHistory>& history) {
    damage_history_ = history;
}

// Runs once from the constructor with restart false, and with restart true to begin the race anew.
// It replaces the statistics object, so pointers to the old one must not be kept across this call.
void KestruneTurretGamePlayer::reset(bool restart) {
    if (turret_map_active_) toggleTurretMap();
    zoom_factor_ = 0.0f;
    shooting_enabled_ = true;
    ui_on_ = true;
    hover_fuel_ = max_hover_fuel_;
    hover_flag_ = false;
    homing_lock_shown_ = false;
    homing_target_id_ = -1;
    num_kills_ = 0;
    // Starts at 1000 seconds instead of 0, as if the last kill lay far back. update adds to it
    // only while the shooter sits in a turret.
    time_since_last_kill_ = 1000.0f;
    time_in_turret_ = 0.0f;
    ref_ptr<StatRewardsHUD> rewards(
        new StatRewardsHUD(turret_player_hud_ ? turret_player_hud_->getMovie() : ref_ptr<ScaleformMovieInstance>()));
    // Starts from the description's own XP, credits and team points. updateStats copies the totals
    // back every frame, so starting from zero would wipe the player's progress.
    basic_stats_ =
        new KestruneBasicStats(static_cast<float>(getScoreXP()), static_cast<float>(getPlayerDesc().score_credits),
                               static_cast<float>(getScoreTeamPoints()), rewards);
    // Stats count only while racing with at least two players, the same rule a change of the playing state applies.
    basic_stats_->setSuppressed(!(isRacing() && player_manager_ && player_manager_->getNumPlayers() >= 2));
    GamePlayerDescription& desc = getEditablePlayerDesc();
    if (restart) {
        // Brings the counts back to those at creation. The loop further down then clears the
        // shooter's own slots again, so what really returns are slots 6 and 7.
        desc.deployables = deployables_snapshot_;
        if (turret_player_hud_) turret_player_hud_->hideMessageBox();
    }
    updateAvailableWeaponsFromSelection();
    current_weapon_id_ = getAvailableWeaponOfWeaponType(wID_SNIPER_T1);
    // The angel-fire and plasma-shield counts (6 and 7) belong to the driver.
    for (size_t i = 0; i < desc.deployables.size(); ++i)
        if (i != 6 && i != 7) desc.deployables[i] = 0;
    if (player_labels_hud_) player_labels_hud_->updatePlayerLabelsHud(false);
    if (turret_player_hud_) {
        turret_player_hud_->invoke("root.refresh");
        if (restart && map_screen_hud_ && KestruneGameScene::getInstance())
            map_screen_hud_->loadLevelMap(KestruneGameScene::getInstance()->getLevelDescription().mini_map_image_path);
        // Each weapon identifier becomes an argument of its own: three available weapons call the
        // movie's function with three integers.
        std::vector<HudArgument> weapons;
        for (WeaponID id : available_weapon_ids_) weapons.emplace_back(static_cast<int>(id));
        turret_player_hud_->invoke("root.set_available_weapons", weapons);
    }
    multi_kill_timer_ = 0.0f;
    multi_kill_count_ = 0;
}

// May run before destruction and runs again from the destructor. By then the members are null, so
// no turret is left a second time. The manager pointer is kept, and the other methods rely on
// their null tests afterwards.
void KestruneTurretGamePlayer::onReleaseAllResources() {
    if (WeaponManager* weapons = WeaponManager::getInstance()) weapons->releaseHomingShootable(this);
    camera_ = nullptr;
    initial_turret_ = nullptr;
    last_valid_turret_ = nullptr;
    // The turret must not keep this shooter as an occupant once its resources are gone.
    if (current_turret_) {
        // The local reference keeps the turret alive through the call, and the member is cleared
        // first so that code run by onTurretLeave already sees this shooter without a turret.
        ref_ptr<Turret> turret = current_turret_;
        current_turret_ = nullptr;
        turret->onTurretLeave(this);
    }
    take_over_turret_ = nullptr;
    basic_stats_ = nullptr;
    radial_damage_hud_ = nullptr;
    turret_player_hud_ = nullptr;
    player_labels_hud_ = nullptr;
    map_screen_hud_ = nullptr;
    turret_sound_logic_ = nullptr;
}

// Lets the base class store the state, then decides whether statistics count. Racing alone
// suppresses them; racing with two listed players counts. The number of players is read at the
// moment of the change.
void KestruneTurretGamePlayer::setPlayingState(int32_t state) {
    GamePlayer::setPlayingState(state);
    if (!basic_stats_) return;
    const bool counting =
        state == GamePlayerDescription::PS_RACING && player_manager_ && player_manager_->getNumPlayers() >= 2;
    basic_stats_->setSuppressed(!counting);
}

// The frame time arrives in milliseconds and dt is in seconds: 16 ms gives 0.016. The HUD, the
// sound logic and the statistics take milliseconds, while the timers here count in seconds.
void KestruneTurretGamePlayer::update(float frameTimeMs) {
    const float dt = frameTimeMs * 0.001f;
    if (isLocalHuman() && validAudio(host()) && validAudio(host())->getFMODDSPEffectManager()) {
        // The sound plays once per stay as an onlooker. switchToTurret clears the flag, so the
        // next occupied turret is announced again.
        if (getSpectatorModeEnabled() && !occupied_sound_played_) {
            startSFX("turret_occupied", true, false);
            occupied_sound_played_ = true;
        }
        // Passes the current mode each frame, so the effect ends by itself once the shooter takes
        // control. The 0.0 means that no automatic reset time is set.
        setDSPEffect("DSP_EFFECT_TURRET_OCCUPIED", getSpectatorModeEnabled(), 0.0);
    }
    TurretManager* turrets = TurretManager::getInstance();
    if (turret_sound_logic_ && turrets && turrets->getNumTurrets() > 0 && current_turret_)
        turret_sound_logic_->update(current_turret_.get());
    // Everything below needs the player list or belongs to a race, so a shooter without a manager
    // gets only the sound part above.
    if (!player_manager_) return;
    checkMultiKillEvent(dt);
    updateStats(frameTimeMs);
    // Comes before the HUD lines, which therefore show the health after the reset and not the
    // empty bar.
    if (getHealth() <= 0.0f) resetHealth();
    // Runs down until it is below zero and then stands still: 0.01 becomes -0.006 after a 16 ms
    // frame and stays there. A value of exactly 0 still takes one more step.
    if (take_over_time_ >= 0.0f) take_over_time_ -= dt;
    // The map is driven only while its timer runs. The turret owners are sent before the pick is
    // read, and a negative pick means that nothing was selected.
    if (map_timer_ > 0.0f && isLocalHuman() && map_screen_hud_) {
        map_screen_hud_->update(frameTimeMs);
        map_screen_hud_->sendTurretOwnership(player_manager_);
        const int32_t picked = map_screen_hud_->takeSelectedTurret();
        if (picked >= 0) onNewTurretSelected(static_cast<int16_t>(picked));
    }
    // Both times advance for an onlooker as well as for the controller, and stand still while the
    // shooter has no turret.
    if (turrets && turrets->getNumTurrets() > 0 && current_turret_) {
        time_in_turret_ += dt;
        time_since_last_kill_ += dt;
        // Homing and the ammunition gate belong to the controller alone. An onlooker running them
        // would switch the shared turret's shooting by its own ammunition.
        if (current_turret_->getControllingPlayer() == this) {
            updateHoming(current_turret_);
            updateAmmoGate();
            // Logged once the race runs, when every car stands where it races and its turret rides on it.
            if (isLocalHuman() && isRacing() && logged_turret_ != current_turret_.get()) {
                // Remembers the last turret written to the log, so staying in one gives a single
                // line. Going from turret 3 to 5 and back while racing gives three.
                logged_turret_ = current_turret_.get();
                logTurretTaken(*current_turret_);
            }
        }
    }
    // While seated, the ammunition shown is that of the turret's loaded weapon; without a turret
    // it is that of the shooter's own stored weapon and ammunition type.
    if (isLocalHuman() && turret_player_hud_)
        turret_player_hud_->update(getHealthAsPercentage(),
                                   current_turret_
                                       ? getAvailableAmmoForWeaponId(current_turret_->getCurrentWeaponID(),
                                                                     current_turret_->getCurrentWeaponAmmoID())
                                       : getAvailableAmmoForWeaponId(current_weapon_id_, current_weapon_ammo_id_));
    if (isLocalHuman() && turret_player_hud_) turret_player_hud_->updateFromPlayer(this);
    if (radial_damage_hud_ && current_turret_) {
        // The HUD may have been given another movie since the ring was made.
        if (turret_player_hud_ && radial_damage_hud_->getMovie() != turret_player_hud_->getMovie())
            radial_damage_hud_->setMovie(turret_player_hud_->getMovie());
        radial_damage_hud_->showDamage(frameTimeMs,
                                       getPlayingState() == GamePlayerDescription::PS_RACING && getHealth() > 0.0f);
    }
    // Without a UI object the last known value is kept instead of being forced on or off.
    ui_on_ = host().ui() ? host().ui()->getUIOn() : ui_on_;
    if (isLocalHuman() && ui_on_ && player_labels_hud_ && playerLabelsEnabled()) {
        labels_invisible_time_ = std::max(0.0f, labels_invisible_time_ - dt);
        // Hidden while the smoke's timer runs, without taking the movie off the screen's list.
        player_labels_hud_->setMovieHidden(labels_invisible_time_ > 0.0f);
        if (labels_invisible_time_ <= 0.0f) player_labels_hud_->updatePlayerHud(camera_.get());
    }
    if (team_m8_help_request_time_ > 0.0f) team_m8_help_request_time_ -= dt;
}

// The statistics object holds the true totals, and the description is a copy refreshed here. A
// value written straight into these three description fields is overwritten on the next frame.
void KestruneTurretGamePlayer::updateStats(float frameTimeMs) {
    if (!basic_stats_) return;
    basic_stats_->update(frameTimeMs);
    GamePlayerDescription& desc = getEditablePlayerDesc();
    // The clamp comes before the cast because converting a negative float to an unsigned integer
    // is undefined in C++.
    desc.score_xp = static_cast<uint32_t>(std::max(0.0f, basic_stats_->getXP()));
    desc.score_credits = static_cast<uint32_t>(std::max(0.0f, basic_stats_->getPoints()));
    desc.score_team_points = static_cast<uint32_t>(std::max(0.0f, basic_stats_->getTeamPoints()));
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (!settings) return;
    const KestruneLevelSystem& levels = settings->getLevelSystem();
    const int level = levels.getSkillLevelForXP(static_cast<int>(desc.score_xp));
    // A negative level means that no level fits the XP, and an unchanged one ends the work here.
    // Everything below thus runs once per change, not once per frame.
    if (level < 0 || static_cast<uint32_t>(level) == skill_level_) return;
    skill_level_ = static_cast<uint32_t>(level);
    desc.score_rank = skill_level_;
    const int newClass = levels.getClassFromSkillLevel(level);
    // Must be worked out before class_level_ is overwritten below. A negative class counts as no
    // change.
    const bool classChanged = newClass >= 0 && static_cast<uint32_t>(newClass) != class_level_;
    // The second argument is the same icon number that iconOf gives a shooter, so team 1 sends 3.
    // The last argument is the new class, or -1 when only the level changed.
    if (turret_player_hud_)
        turret_player_hud_->sendMessage("player_leveled_up",
                                        {getPlayerName(), getTeam() * 2 + 1, level, classChanged ? newClass : -1});
    // Passes the XP needed for the level after the new one: on reaching level 5 it is the
    // requirement of level 6.
    basic_stats_->recordLevelUp(static_cast<float>(levels.getXPRequirementForSkillLevel(level + 1)));
    if (classChanged) {
        desc.setGameplayFlag(0);
        class_level_ = static_cast<uint32_t>(newClass);
        desc.score_tier = class_level_;
    }
    leveled_up_ = true;
}

// Needs a current turret and does not test for one; update calls it only for the shooter
// controlling that turret. It sets the turret's shooting state anew each frame.
void KestruneTurretGamePlayer::updateAmmoGate() {
    if (cheats().all_weapons) {
        current_turret_->setShootingEnabled(true);
        return;
    }
    if (getAvailableAmmoForWeaponId(current_turret_->getCurrentWeaponID(), current_turret_->getCurrentWeaponAmmoID()) ==
        0) {
        // The flag limits the alert to one per empty spell. It is cleared when ammunition is
        // available again and on a change of turret.
        if (isLocalHuman() && turret_player_hud_ && !out_of_ammo_alert_shown_) {
            turret_player_hud_->showAlert(TurretPlayerHUD::kOutOfAmmoText);
            out_of_ammo_alert_shown_ = true;
        }
        current_turret_->setShootingEnabled(false);
    } else {
        out_of_ammo_alert_shown_ = false;
        current_turret_->setShootingEnabled(true);
    }
}

// Returns false only for a null turret. Already controlling the wanted turret counts as success
// and sends nothing, while an onlooker asking for the same turret goes on and enters it again.
bool KestruneTurretGamePlayer::switchToTurret(const ref_ptr<Turret>& turret, TimeStamp stamp) {
    occupied_sound_played_ = false;
    if (!turret) return false;
    if (turret == current_turret_ && !getSpectatorModeEnabled() && turret->getControllingPlayer() == this) return true;
    // A stamp of zero seconds stands for "now" and is replaced by the reliable time when the
    // engine runs. A network shooter keeps the stamp it was given, even a zero one.
    if (!isNetworkControlled() && stamp.seconds == 0.0 && host().engineRunning()) stamp = host().reliableTime();
    const ref_ptr<Turret> previous = current_turret_;
    if (current_turret_ && current_turret_ != turret) {
        // Read before leaving, so that the ammunition type chosen in the old turret is still known
        // while the shooter has none.
        current_weapon_ammo_id_ = current_turret_->getCurrentWeaponAmmoID();
        current_turret_->onTurretLeave(this);
        time_in_turret_ = 0.0f;
    }
    // Set before onTurretEnter, so that the controller and spectator callbacks find the new turret
    // already in place and do not fill it in themselves.
    current_turret_ = turret;
    last_valid_turret_ = turret;
    turret->onTurretEnter(this, stamp);
    labels_invisible_time_ = 0.0f;
    // Only a shooter steered on this computer announces the switch; a network shooter's move is
    // not sent back out. Moving from turret 3 to 5 sends a = 3 and b = 5, and a first entry sends
    // a = 0.
    if (!isNetworkControlled()) {
        SentMessage m;
        m.type = 45;
        m.player = getPlayerID();
        m.a = previous ? previous->getTurretID() : 0;
        m.b = turret->getTurretID();
        m.stamp = stamp;
        sendMessage(m, false);
    }
    if (isLocalHuman() && turret_player_hud_) turret_player_hud_->setVisible(true);
    out_of_ammo_alert_shown_ = false;
    return true;
}

// Starts from the current turret, or from the last one used when the shooter has left its seat. A
// shooter that never had a turret stays where it is.
void KestruneTurretGamePlayer::switchToNextTurret() {
    const ref_ptr<Turret> from = current_turret_ ? current_turret_ : last_valid_turret_;
    if (!from) return;
    if (Turret* next = from->getNextTurret()) switchToTurret(ref_ptr<Turret>(next), TimeStamp{});
}

void KestruneTurretGamePlayer::switchToPreviousTurret() {
    const ref_ptr<Turret> from = current_turret_ ? current_turret_ : last_valid_turret_;
    if (!from) return;
    if (Turret* previous = from->getPreviousTurret()) switchToTurret(ref_ptr<Turret>(previous), TimeStamp{});
}

// Does nothing while seated. Otherwise it returns to the last turret used, which
// leaveCurrentTurret deliberately leaves in last_valid_turret_.
void KestruneTurretGamePlayer::findNewTurret() {
    if (current_turret_) return;
    if (last_valid_turret_)
        switchToTurret(last_valid_turret_, TimeStamp{});
    else
        switchToNextTurret();
}

// The member is cleared before the turret is told, and the local reference keeps the turret alive
// meanwhile. A second call finds no turret and returns.
void KestruneTurretGamePlayer::leaveCurrentTurret() {
    if (!current_turret_) return;
    const ref_ptr<Turret> turret = current_turret_;
    current_turret_ = nullptr;
    turret->onTurretLeave(this);
}

// Notes that this shooter now steers the turret, then points its camera and HUD at it. A local
// human gets its own camera back here after having watched through another shooter's.
void KestruneTurretGamePlayer::onGetTurretController(Turret* turret) {
    // The notice holds a plain pointer that does not keep the turret alive; onTurretReleased
    // clears it when the turret goes.
    notices_.push_back({TurretNotice::CONTROLLER, turret});
    // A turret entered directly (not through switchToTurret) is still the one the shooter sits in.
    if (!current_turret_) {
        current_turret_ = turret;
        last_valid_turret_ = turret;
    }
    turret_playing_state_ = TPS_CONTROLLER;
    if (turret_player_hud_) turret_player_hud_->invoke("root.turret_welcome", {true});
    if (camera_) {
        camera_->setTarget(turret);
        camera_->InitIntroZoom();
    }
    if (isLocalHuman()) {
        setViewportCamera(camera_.get());
        if (AudioEngine* audio = validAudio(host())) audio->setDopplerEffectActive(false, false);
        startSFX("switch_turret", true, false);
    }
}

void KestruneTurretGamePlayer::logTurretTaken(const Turret& turret) const {
    // Which car the turret rides on: the driver whose car stands nearest it (a turret sits on its car's roof).
    std::string car = "no car";
    if (player_manager_) {
        GamePlayerManager::PlayerList drivers;
        player_manager_->getAllPlayersOfClassType(GamePlayerDescription::PC_DRIVER, drivers);
        const Point3D at = turret.getAssetInstancePose().getTrans();
        // Starting at the limit instead of at infinity makes it the cut-off too: a car at that
        // distance or farther never matches, and the text stays "no car". Of two equally near cars
        // the first listed wins.
        float nearest = kTurretOnCarMetres;
        for (const ref_ptr<GamePlayer>& p : drivers) {
            const KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p);
            if (!driver || !driver->getVehicle()) continue;
            const float d = (driver->getRaceChassisPose().getTrans() - at).mag();
            if (d < nearest) {
                nearest = d;
                car = std::string(driver->getPlayerName()) + "'s car";
            }
        }
    }
    LOG_INFO(Log::GAMEPLAY, std::string("KestruneTurretGamePlayer: ") + getPlayerName() + " controls turret " +
                                std::to_string(turret.getTurretID()) + " on " + car);
}

// The counterpart of onGetTurretController for a turret someone else steers. The shooter counts as
// seated, but a local human sees through the controller's camera.
void KestruneTurretGamePlayer::onGetTurretSpectator(Turret* turret) {
    notices_.push_back({TurretNotice::SPECTATOR, turret});
    if (!current_turret_) {
        current_turret_ = turret;
        last_valid_turret_ = turret;
    }
    turret_playing_state_ = TPS_SPECTATOR;
    if (turret_player_hud_) turret_player_hud_->invoke("root.turret_welcome", {false});
    KestruneTurretGamePlayer* controller = turret ? turret->getControllingPlayer() : nullptr;
    // Without a controller the viewport keeps the camera it had.
    if (controller && isLocalHuman()) setViewportCamera(controller->getCamera());
}

void KestruneTurretGamePlayer::onTurretReleased(Turret* turret) {
    // Only reached for a turret whose last reference is gone, so none of ours can name it; a notice
    // that still does is cleared so it is never followed.
    for (TurretNotice& notice : notices_)
        if (notice.turret == turret) notice.turret = nullptr;
}

void KestruneTurretGamePlayer::setViewportCamera(AbstractCamera* camera) {
    CameraEngine* cameras = host().cameras();
    // The slot must lie within the engine's viewports: with two of them, 0 and 1 pass and 2 is
    // ignored. A null camera leaves the viewport unchanged as well.
    if (!cameras || !camera || getViewportSlot() < 0 || getViewportSlot() >= cameras->getNumViewports()) return;
    cameras->SetViewportCamera(getViewportSlot(), ref_ptr<AbstractCamera>(camera));
}

AbstractCamera* KestruneTurretGamePlayer::getKillCamera() const { return camera_.get(); }

Point3D KestruneTurretGamePlayer::getCurrentTurretPosition() const {
    // Without a turret the answer is a fixed point, not an error, so callers who care must check
    // for a turret themselves. getShooterPosition answers with the origin instead.
    return current_turret_ ? current_turret_->getAimingPose().getTrans() : Point3D(-2048.0f, 0.0f, -2048.0f);
}

Point3D KestruneTurretGamePlayer::getCurrentTurretForward() const {
    return current_turret_ ? barrelAxis(current_turret_->getAimingPose()) : Point3D(1.0f, 0.0f, 0.0f);
}

Point3D KestruneTurretGamePlayer::getShooterPosition() {
    if (!current_turret_) return Point3D(0.0f, 0.0f, 0.0f);
    Point3D p = current_turret_->getUpdatedPhysicActorPos();
    // Raises the point by half the actor's size: a turret at height 2 with size 1 gives 2.5.
    p.y += current_turret_->getPhysicActorSize() * 0.5f;
    return p;
}

matrix_t KestruneTurretGamePlayer::getShootablePose() {
    return current_turret_ ? current_turret_->getMatrix() : matrix_t();
}

PhysicModel* KestruneTurretGamePlayer::getShootablePhysicModel() { return current_turret_.get(); }

// Records the turret's pose with a zero velocity, in the layout that pushActuatorSample reads
// back. Without a turret nothing is written and the result is false.
bool KestruneTurretGamePlayer::grabActuatorSample(ByteWriter& writer, const float&, Settings&) {
    if (!current_turret_) return false;
    actuator_sample::write(writer, current_turret_->getMatrix(), Point3D(0.0f, 0.0f, 0.0f));
    return true;
}

bool KestruneTurretGamePlayer::pushActuatorSample(ByteReader* readers, const int& count, const float& t, const float&,
                                                  Settings&) {
    if (!current_turret_) return false;
    matrix_t pose;
    Point3D velocity;
    // The blended velocity is read because it is part of the sample, but only the pose is used.
    // When blending fails, the turret keeps its pose.
    if (!actuator_sample::blend(readers, count, t, pose, velocity)) return false;
    current_turret_->setPose(pose);
    return true;
}

void KestruneTurretGamePlayer::showHUD(bool show, bool) {
    // While the turret map is open the request is dropped, not stored, so the caller has to ask
    // again after it closes.
    if (turret_map_active_) return;
    if (turret_player_hud_) {
        turret_player_hud_->setVisible(show);
        if (show) turret_player_hud_->hideMessageBox();
    }
    if (player_labels_hud_) player_labels_hud_->hudSetVisible(show);
    // The cursor is the opposite of the HUD: hiding the HUD brings up the mouse cursor for a local
    // human.
    showMouseCursor(!show);
}

void KestruneTurretGamePlayer::showMouseCursor(bool show) {
    if (!isLocalHuman() || show == mouse_cursor_shown_) return;
    mouse_cursor_shown_ = show;
    // The display counter moves one step per call; a few steps always reach the wanted side, and the
    // loop is bounded so a counter driven far by someone else cannot hang the frame.
    for (int i = 0; i < 64; ++i) {
        // Zero or more means shown and below zero means hidden. Hiding from 0 takes one step to
        // -1; showing from -3 takes three steps to 0.
        if (show ? cursor_counter_ >= 0 : cursor_counter_ < 0) break;
        cursor_counter_ += show ? 1 : -1;
        ++cursor_calls_;
    }
}

void KestruneTurretGamePlayer::showCountdownTillFinish(int seconds) {
    if (turret_player_hud_) turret_player_hud_->invoke("root.setRaceEndCountdown", {seconds});
}

void KestruneTurretGamePlayer::setShootingEnabled(bool enabled) {
    shooting_enabled_ = enabled;
    if (current_turret_) current_turret_->setShootingEnabled(enabled);
}

// ---------------------------------------------------------------- collaborators

KestruneTurretGamePlayer::Cheats KestruneTurretGamePlayer::cheats() const {
    // Built anew from the settings at each call, so updateAmmoGate follows a changed cheat on the
    // next frame. Without settings the struct's own defaults are returned.
    Cheats c;
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (!settings) return c;
    c.all_weapons = settings->getAllWeaponsAvailable();
    c.all_weapons_ai = settings->getAllWeaponsAvailableForAiOnly();
    c.unlimited_ammo = settings->getUnlimitedAmmo();
    return c;
}

bool KestruneTurretGamePlayer::onlyFirstTierWeaponsCheat() {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    return settings && settings->getCheats().getBool("make_all_t1_weapons_available", false);
}

// With onlyWithPeer set and no peer connected, the message is dropped before it is recorded.
// Otherwise it enters sent_messages_ even when there is no network to carry it.
void KestruneTurretGamePlayer::sendMessage(const SentMessage& m, bool onlyWithPeer) {
    if (onlyWithPeer && !peerConnected()) return;
    sent_messages_.push_back(m);
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network) return;
    auto send = [network](const NetworkMessage& message) { network->sendMessage(message, 0, false, 0, 0); };
    // The fields a and b mean different things per type: for a turret switch they are the old and
    // new turret, for a shortcut b is a yes or no. A type without a case is recorded but not sent.
    switch (m.type) {
    case TurretShootMessage::kTypeId:
        send(TurretShootMessage(m.position, m.direction, m.stamp, m.a, static_cast<int16_t>(m.b), m.player,
                                m.bullet_id));
        break;
    case TurretSwitchMessage::kTypeId:
        send(TurretSwitchMessage(TurretSwitchMsgData{m.player, m.a, m.b, m.stamp}));
        break;
    case KilledMessage::kTypeId: send(KilledMessage(MsgKilledData{m.player, m.other})); break;
    case ShortcutOpenMessage::kTypeId: send(ShortcutOpenMessage(ShortcutOpenMsgData{m.player, m.b != 0, m.a})); break;
    case CalloutMessage::kTypeId: send(CalloutMessage(CalloutMsgData{m.player, m.a})); break;
    case PowerupShotMessage::kTypeId: send(PowerupShotMessage(PowerupTriggeredMsgData{m.player, m.text, m.a})); break;
    case DamagedMessage::kTypeId: send(DamagedMessage(MsgDamagedData{m.player, m.amount})); break;
    default: break;
    }
}

bool KestruneTurretGamePlayer::peerConnected() const {
    const NetworkEntity* network = NetworkEntity::getInstance();
    return network && network->isPeerConnected();
}

ref_ptr<GamePlayer> KestruneTurretGamePlayer::partner() const {
    if (!player_manager_) return ref_ptr<GamePlayer>();
    // The manager's method takes a counted reference to a non-const player, hence the cast. The
    // shooter must already be owned by a ref_ptr, or dropping this temporary one would delete it.
    return player_manager_->getPlayerPartner(ref_ptr<GamePlayer>(const_cast<KestruneTurretGamePlayer*>(this)));
}

// Gives back a plain pointer: the counted reference ends with this method, so the driver lives
// only as long as others hold it.
KestruneVehiclePlayer* KestruneTurretGamePlayer::partnerDriver() const {
    ref_ptr<GamePlayer> p = partner();
    if (!p || p->getPlayerClass() != GamePlayerDescription::PC_DRIVER) return nullptr;
    return dynamic_cast<KestruneVehiclePlayer*>(p.get());
}

// A car is not a player, so its driver is asked for, while a shooter is itself both target and
// player. Null or any other target gives null.
GamePlayer* KestruneTurretGamePlayer::playerFromShootable(Shootable* shootable) const {
    if (auto* car = dynamic_cast<KestruneCar*>(shootable)) return car->getGamePlayer();
    return dynamic_cast<KestruneTurretGamePlayer*>(shootable);
}

// Two numbers per team, even for the driver and odd for the shooter: team 2 gives 4 and 5. No
// player gives 0, the same number as the driver of team 0.
int32_t KestruneTurretGamePlayer::iconOf(GamePlayer* player) {
    if (!player) return 0;
    const int32_t team = player->getTeam();
    return player->getPlayerClass() == GamePlayerDescription::PC_SHOOTER ? team * 2 + 1 : team * 2;
}

void KestruneTurretGamePlayer::startSFX(const std::string& name, bool newInstance, bool restart) {
    if (!split_screen_sound_) return;
    // The prefix tells the kinds of request apart in one shared list. isSoundPlaying and
    // countSound depend on these exact prefixes, so a change here must be made there too.
    sound_requests_.push_back("sfx:" + name);
    split_screen_sound_->startSFX(name, newInstance, restart, 0.0f, false);
}

void KestruneTurretGamePlayer::startVoiceOver(const std::string& name, int priority) {
    if (!split_screen_sound_) return;
    sound_requests_.push_back("vo:" + name);
    split_screen_sound_->startVoiceOver(name, priority, false, true, false, false, 0.0f, false,
                                        sound::VoicOverDefinition());
}

void KestruneTurretGamePlayer::stopSFX(const std::string& name) {
    if (!split_screen_sound_) return;
    sound_requests_.push_back("stop:" + name);
    split_screen_sound_->stopSFX(name, true);
}

bool KestruneTurretGamePlayer::isSoundPlaying(const std::string& name) const {
    if (!split_screen_sound_) return false;
    // What this shooter started and has not stopped since counts as playing while the device cannot tell.
    for (auto it = sound_requests_.rbegin(); it != sound_requests_.rend(); ++it) {
        if (*it == "vo:" + name || *it == "sfx:" + name) return true;
        if (*it == "stop:" + name) return false;
    }
    return false;
}

void KestruneTurretGamePlayer::setDSPEffect(const std::string& name, bool on, double resetSeconds) {
    AudioEngine* audio = validAudio(host());
    sound::FMODDSPEffectManager* dsp = audio ? audio->getFMODDSPEffectManager() : nullptr;
    if (!dsp) return;
    if (on) sound_requests_.push_back("dsp:" + name);
    // The manager takes a bypass, the reverse of an effect being on, hence the negation.
    dsp->setDSPEffectBypass(!on, name);
    // The automatic reset is armed only when switching on with a positive time; 0.0 leaves the
    // effect on until it is switched off.
    if (on && resetSeconds > 0.0) dsp->setAutoResetTime(name, resetSeconds);
}

// Counts exact matches, prefix included: "sfx:switch_turret" finds entries, the bare name does
// not.
size_t KestruneTurretGamePlayer::countSound(const std::string& request) const {
    return static_cast<size_t>(std::count(sound_requests_.begin(), sound_requests_.end(), request));
}
