// The driver's damage, death and respawn: the damage displays, who is told of
// a death, the automatic respawns and the respawn itself.
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/SoundTools.h"
#include "Vehicle/DestructibleCompound.h"
#include "EngineCore/GameEngine.h"
#include "Input/InputKeyNames.h"
#include "Kernel/Log.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/hud/KillCamHUD.h"
#include "Tarvisk/hud/RadialDamageHUD.h"
#include "Tarvisk/hud/PlayerLabelsHUD.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/HumanVehicleController.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {
// Health changes (fractions of the initial health) smaller than this are not shown to the driver.
constexpr float kHealthChangeShown = 0.005f;

// The audio lock for a whole death: the sounds started and the other players told may start sounds as well.
class AudioLock {
public:
    AudioLock() { sound::SoundTools::lock(); }
    ~AudioLock() { sound::SoundTools::unlock(); }
    // A copied guard would call unlock twice for one lock, so copying is ruled out.
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

// Gives a unit vector: from (0,0,0) to (3,0,4) the length is 5 and the result is (0.6, 0, 0.8).
// Coinciding points and lengths that are infinite or NaN give the zero vector, so a caller must
// accept a direction that points nowhere.
Point3D directionFromTo(const Point3D& from, const Point3D& to) {
    Point3D d = to - from;
    const float length = d.mag();
    return length > 0.0f && std::isfinite(length) ? d * (1.0f / length) : Point3D(0.0f, 0.0f, 0.0f);
}

// Decides which hits switch on the impact sound effect in onVehicleHitByBullet. Another launcher
// id has to be added here to get it.
bool isRocketLauncher(WeaponID id) {
    return id == wID_ROCKET_LAUNCHER_T1 || id == wID_ROCKET_LAUNCHER_T2 || id == wID_ROCKET_LAUNCHER_T3;
}
}  // namespace

// ---------------------------------------------------------------- the watchers

void KestruneVehiclePlayer::updateTrackLeft(float seconds) {
    // The timer is a countdown in which -1 means not running. With automatic respawns off it is
    // left as it stands.
    if (!auto_respawn_enabled_) return;
    // Coming back to the track throws the countdown away, so the next departure starts from the
    // full time again.
    if (!isTrackLeft()) {
        track_left_timer_ = -1.0f;
        return;
    }
    // Armed on the first call off the track. With a limit of 3 and steps of 0.5, six calls bring
    // it to 0 and the seventh resets the car; a limit of 0 resets on the first call.
    if (track_left_timer_ == -1.0f) track_left_timer_ = auto_respawn_track_left_;
    if (track_left_timer_ > 0.0f) {
        track_left_timer_ -= seconds;
        // The warning goes out on each call while the countdown runs, but not for a dead car,
        // whose countdown still goes on.
        if (carAlive() && vehicle_player_hud_) vehicle_player_hud_->hudSendOutOfTrack(getPlayerName());
        return;
    }
    // Disarmed before the reset because resetCar may refuse, for instance just after a death. The
    // next call off the track then starts a whole new countdown.
    track_left_timer_ = -1.0f;
    resetCar();
}

// Same countdown as updateTrackLeft but with its own timer and limit, so a car that is both off
// the track and facing the wrong way runs both, and whichever ends first resets it.
void KestruneVehiclePlayer::updateWrongWay(float seconds) {
    if (!auto_respawn_enabled_) return;
    if (!isWrongWay()) {
        wrong_way_timer_ = -1.0f;
        return;
    }
    if (wrong_way_timer_ == -1.0f) wrong_way_timer_ = auto_respawn_wrong_way_;
    if (wrong_way_timer_ > 0.0f) {
        wrong_way_timer_ -= seconds;
        if (carAlive() && vehicle_player_hud_) vehicle_player_hud_->hudSendTrackWrongWay(getPlayerName());
        return;
    }
    wrong_way_timer_ = -1.0f;
    resetCar();
}

// Builds up evidence that the car is stuck rather than testing one frame: time pushing without
// moving adds to stuck_time_, time driving takes it away. Outside the racing state nothing
// changes, neither the times nor the hint.
void KestruneVehiclePlayer::updateStuckDetection(float frameTime) {
    if (!vehicle_ || getPlayingState() != GamePlayerDescription::PS_RACING) return;
    const float speed = vehicle_->getLinearVelocity().mag();
    // Without a physics model the input counts as 0, which reads as a driver who is not trying to
    // move.
    const float input =
        vehicle_->getPhysicModel() ? std::fabs(vehicle_->getMotorInput() + vehicle_->getReverseFactor()) : 0.0f;
    // Under speed 2 with input, the time grows until it passes the cap, which limits how long the
    // car must drive before the hint goes away. With no input neither branch runs, so a car that
    // is simply parked keeps its value.
    if (speed < 2.0f && input != 0.0f) {
        if (stuck_time_ <= kStuckCapMs) stuck_time_ += frameTime;
    } else if (input > 0.0f && stuck_time_ >= 0.0f) {
        stuck_time_ -= frameTime;
    }
    const bool hinted = stuck_time_ > kStuckHintMs;
    if (vehicle_player_hud_) vehicle_player_hud_->showPressKeyToRespawn(hinted);
    // Measures how long the hint has been up without a break. It falls to 0 as soon as stuck_time_
    // drops back to the hint limit, so the automatic respawn needs one unbroken stretch.
    stuck_hint_time_ = hinted ? stuck_hint_time_ + frameTime : 0.0f;
    if (hinted && stuck_hint_time_ >= kStuckRespawnMs && auto_respawn_enabled_ && carAlive() && getRaceTrackManager()) {
        LOG_INFO(Log::GAMEPLAY, std::string("KestruneVehiclePlayer: ") + getPlayerName() +
                                    " stuck since the respawn hint showed: put back on the road");
        // reset clears the stuck time, so the hint goes with the respawn.
        stuck_hint_time_ = 0.0f;
        resetCar();
        if (vehicle_player_hud_) vehicle_player_hud_->showPressKeyToRespawn(stuck_time_ > kStuckHintMs);
    }
}

// Keeps the death clock: time_dead_ is 0 while the car lives and grows while it is dead. resetCar
// reads the same clock to refuse respawns that come too early.
void KestruneVehiclePlayer::updateDied(float seconds) {
    if (!auto_respawn_enabled_ || !vehicle_) return;
    if (carAlive()) {
        time_dead_ = 0.0f;
        return;
    }
    // A clock still at 0 marks the first call after the death, which is how onDied is kept from
    // running on each frame the car stays dead.
    if (time_dead_ == 0.0f) onDied();
    const GamePlayerDescription::ControllerType type = getControllerType();
    // Human and AI drivers have separate waiting times. A network-controlled car matches neither
    // case, so its clock runs on and no respawn is started here.
    const bool due = (type == GamePlayerDescription::CT_HUMAN && time_dead_ >= auto_respawn_died_) ||
                     (type == GamePlayerDescription::CT_AI && time_dead_ >= auto_respawn_died_ai_);
    if (due) {
        // Without a race track manager nothing happens and the clock stands still, so the respawn
        // is tried again on the next call.
        if (getRaceTrackManager()) resetCar();
        return;
    }
    if (time_dead_ >= 0.0f) {
        time_dead_ += seconds;
        // The display gets the addresses of the two members, not copies of their values.
        if (vehicle_player_hud_) vehicle_player_hud_->hudSendRespawnNotification(&time_dead_, &minimum_crash_time_);
    }
}

// A car with a disabled wheel can still be driven, so the driver is only shown the respawn key and
// is not put back automatically. The time starts over once all wheels work or the car is dead.
void KestruneVehiclePlayer::updateWheelShot(float seconds) {
    if (!vehicle_ || !vehicle_->getPhysicModel()) return;
    bool shot = false;
    for (size_t i = 0; i < 4; ++i) {
        const VehicleWheel* wheel = vehicle_->getPhysicModel()->getWheel(i);
        shot = shot || (wheel && wheel->isDisabled());
    }
    if (shot && carAlive()) {
        if (wheel_shot_time_ >= 0.0f) {
            wheel_shot_time_ += seconds;
            if (vehicle_player_hud_) vehicle_player_hud_->showPressKeyToRespawn(true);
        }
        return;
    }
    wheel_shot_time_ = 0.0f;
}

// Raises is_about_to_blow_ for the one call in which health drops through the limit; the next call
// clears it.
void KestruneVehiclePlayer::updateItsAboutToBlowNotification() {
    if (!vehicle_) return;
    const float h = static_cast<float>(vehicle_->getHealthAsPercentage());
    is_about_to_blow_ = false;
    // The stored health moves only on a change larger than the delta, so small losses add up. With
    // a limit of 30 and a delta of 5, going from 33 to 29 changes nothing, but a further drop to
    // 27 differs by 6 and raises the flag. A drop straight to 0 is a death and does not raise it.
    if (std::fabs(h - last_health_percentage_) > about_to_blow_delta_update_) {
        is_about_to_blow_ =
            last_health_percentage_ > about_to_blow_percentage_ && h < about_to_blow_percentage_ && h > 0.0f;
        last_health_percentage_ = h;
    }
}

void KestruneVehiclePlayer::onDied() {
    if (basic_stats_) basic_stats_->recordKilled();
}

// ---------------------------------------------------------------- respawn

void KestruneVehiclePlayer::repositionVehicle(const matrix_t& pose) {
    // Moves the car without calling reset or respawnToPose, so the driver's timers are not cleared
    // from here as they are in a respawn.
    if (!vehicle_ || !vehicle_->getPhysicModel()) return;
    vehicle_->setActorPose(pose);
    vehicle_->resetAirTime();
    vehicle_->setRepositioned();
}

PlayerControllerManager* KestruneVehiclePlayer::sceneControllers() {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    return scene ? scene->getPlayerControllerManager() : nullptr;
}

// Falls back to "W" when there is no scene, no human controller or no label for the key, so the
// shield message always has a key to name.
std::string KestruneVehiclePlayer::angleFireKeyName() {
    if (PlayerControllerManager* controllers = sceneControllers())
        if (ref_ptr<HumanVehicleController> human = controllers->findHumanVehicleController(false)) {
            const std::string key = keyLabel(human->getAngleFireKey());
            if (!key.empty()) return key;
        }
    return "W";
}

void KestruneVehiclePlayer::resetCar() {
    // Blocks a respawn in the first moments after a death, whoever asks for it. A living car has a
    // clock of 0 and passes.
    if (time_dead_ > 0.0f && time_dead_ < minimum_crash_time_) return;
    TarviskRaceTrackManager* race = getRaceTrackManager();
    if (!race || getControllerType() == GamePlayerDescription::CT_NETWORK) return;
    const int index = race->getVehicleGameplayerID(this);
    // A driver the race does not know may have a negative index; cast to unsigned it would become
    // a huge number, so it is raised to 0 first.
    const matrix_t pose = race->getResetPose(static_cast<unsigned>(std::max(index, 0)));
    // Has to come before the reset and the respawn: the message tells the peers whether the car
    // was destroyed, and that is read from its present health. A missing vehicle counts as
    // destroyed.
    sendResetMessage(pose, !vehicle_ || vehicle_->getHealth() <= 0.0f);
    reset(false);
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendRespawn();
    if (vehicle_) {
        vehicle_->respawnToPose(pose);
        race->markPutBack(static_cast<unsigned>(std::max(index, 0)));
    }
    if (damage_history_) damage_history_->clearDamageTaken(getPlayerID());
    if (PlayerControllerManager* controllers = sceneControllers())
        if (ref_ptr<AiVehicleController> ai = controllers->findAiVehicleController(false))
            ai->notifyPlayerRespawned(this);
}

// Respawns at a given pose without the checks of resetCar, and without telling the peers, the race
// or the damage history. A full reset also brings back the wheels and the detached pieces.
void KestruneVehiclePlayer::resetCarToPose(const matrix_t& pose, bool full) {
    if (!vehicle_) return;
    reset(false);
    vehicle_->respawnToPose(pose);
    if (!full) return;
    restoreAllWheels();
    if (ref_ptr<DestructibleCompound>& compound = vehicle_->getDestructableCompound()) compound->RestoreCompound();
}

void KestruneVehiclePlayer::destroyNextDestructablePiece(bool restoreDetached) {
    if (!vehicle_) return;
    if (ref_ptr<DestructibleCompound>& compound = vehicle_->getDestructableCompound())
        compound->DestroyNextPiece(restoreDetached);
}

void KestruneVehiclePlayer::destroyAllDestructablePieces() {
    if (!vehicle_) return;
    ref_ptr<DestructibleCompound>& compound = vehicle_->getDestructableCompound();
    if (!compound) return;
    const int pieces = compound->getMaxPieces();
    for (int i = 0; i < pieces; ++i) compound->DetachPieceNo(static_cast<unsigned>(i));
}

void KestruneVehiclePlayer::restoreAllDestructablePieces() {
    if (!vehicle_) return;
    if (ref_ptr<DestructibleCompound>& compound = vehicle_->getDestructableCompound()) compound->RestoreCompound();
}

void KestruneVehiclePlayer::showKillcamHUD(const std::string& text) {
    // While a kill cam is showing, a second call is dropped and the first text stays.
    if (!killcam_hud_ || killcam_hud_->isKillCamShown()) return;
    killcam_hud_->toggleKillCam(true);
    killcam_hud_->setKillCam(text);
}

void KestruneVehiclePlayer::disableKillcamHUD() {
    if (killcam_hud_ && killcam_hud_->isKillCamShown()) killcam_hud_->toggleKillCam(false);
}

void KestruneVehiclePlayer::notifyDisconnectedPlayer(const ref_ptr<GamePlayer>& player) {
    if (!player || !vehicle_player_hud_) return;
    // The icon number packs team and role: twice the team, plus 1 for a shooter. A shooter of team
    // 1 gives 3, a driver of team 1 gives 2. The kill notices below use the same scheme.
    const int icon = 2 * player->getTeam() + (player->getPlayerClass() == GamePlayerDescription::PC_SHOOTER ? 1 : 0);
    vehicle_player_hud_->hudSendPlayerDisconnect(player->getPlayerName(), icon);
}

// ---------------------------------------------------------------- hits

void KestruneVehiclePlayer::onVehicleHitByBullet(Bullet* bullet, Shooter* shooter, float damage) {
    // Bullet and shooter may each be null, and so may the shooter's player. Each display below
    // checks the parts it needs, so a hit with no known source still counts in the labels and the
    // statistics.
    note("onVehicleHitByBullet", damage, shooter ? 1.0f : 0.0f);
    const matrix_t pose = getActuatorMatrix();
    if (radial_damage_hud_ && shooter)
        radial_damage_hud_->showHitDirection(pose.getForwardFast(),
                                             directionFromTo(pose.getTrans(), shooter->getShooterPosition()), damage);
    if (bullet && bullet->isHit() && car_camera_ && car_camera_->isBoundToAnyViewport())
        car_camera_->applyCameraShake(bullet->getDirection());
    if (isHuman() && player_labels_hud_ && vehicle_) player_labels_hud_->addDamage(vehicle_.get(), damage);
    if (basic_stats_) basic_stats_->recordDamaged(damage);
    GamePlayer* attacker = shooter ? shooter->getGamePlayer() : nullptr;
    if (damage_history_ && attacker) {
        const WeaponType* type = bullet ? bullet->getWeaponType() : nullptr;
        // A hit without a weapon type is still recorded, under the invalid weapon id. One without
        // an attacker is left out, since there is no second player to book it to.
        damage_history_->recordHit(getPlayerID(), attacker->getPlayerID(), damage,
                                   type ? static_cast<int32_t>(type->getWeaponID()) : wID_INVALID);
    }
    const WeaponType* type = bullet ? bullet->getWeaponType() : nullptr;
    if (isHuman() && type && isRocketLauncher(type->getWeaponID())) {
        AudioEngine* audio = host().audio();
        if (audio && audio->isValidDevice() && audio->getFMODDSPEffectManager()) {
            audio->getFMODDSPEffectManager()->setDSPEffectBypass(false, "DSP_EFFECT_BULLET_IMPACT");
            audio->getFMODDSPEffectManager()->setAutoResetTime("DSP_EFFECT_BULLET_IMPACT", 0.1);
        }
    }
    // Weapons that allow windshield hits are kept out of the friendly fire notice; they go to
    // onHitByBullet below, with an empty name when the attacker is unknown.
    if (attacker && attacker->getTeam() == getTeam() && type && !type->allow_windshield_hit_ && vehicle_player_hud_)
        vehicle_player_hud_->hudSendFriendlyFire();
    if (type && type->allow_windshield_hit_ && vehicle_player_hud_)
        vehicle_player_hud_->onHitByBullet(attacker ? attacker->getPlayerName() : std::string());
    if (isHuman() && (getPlayerDesc().gameplay_flag & 2u) && vehicle_player_hud_)
        vehicle_player_hud_->hudSmallMessageUseShield(angleFireKeyName());
}

// The ring shows where the car ran into something of group 4: the centre of what it hit.
void KestruneVehiclePlayer::notifyCollide(PhysicContact& contact) {
    // Counts every contact, including those that the checks below drop.
    ++contacts_;
    if (!radial_damage_hud_ || !vehicle_ || !contact.other_actor) return;
    if (contact.other_actor->getGroup() == 1 || (contact.own_actor && contact.own_actor->getGroup() == 1)) return;
    physx::PxActor* hit = contact.other_actor->getActor();
    if (!hit || contact.other_actor->getGroup() != 4) return;
    // The box is enlarged by one percent around its centre, which leaves the midpoint taken below
    // unchanged: a box from 2 to 6 on one axis gives 4.
    const physx::PxBounds3 box = hit->getWorldBounds(1.01f);
    if (box.isEmpty()) return;
    const Point3D centre((box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f,
                         (box.minimum.z + box.maximum.z) * 0.5f);
    const matrix_t pose = getActuatorMatrix();
    radial_damage_hud_->showHitDirection(pose.getForwardFast(), directionFromTo(pose.getTrans(), centre), 100.0f);
}

void KestruneVehiclePlayer::onAssetAndTerrainCollision(float amount) {
    note("onAssetAndTerrainCollision", amount);
    if (isHuman() && player_labels_hud_ && vehicle_) player_labels_hud_->addDamage(vehicle_.get(), amount);
}

void KestruneVehiclePlayer::onHealthChange(float oldFraction, float newFraction) {
    note("onHealthChange", oldFraction, newFraction);
    // A fall from 0.800 to 0.797 is under the threshold and stays hidden; one from 0.80 to 0.79 is
    // passed on as 80 and 79, since the display takes percentages.
    if (isHuman() && vehicle_player_hud_ && std::fabs(newFraction - oldFraction) > kHealthChangeShown)
        vehicle_player_hud_->onHealthUpdate(oldFraction * 100.0f, newFraction * 100.0f);
}

void KestruneVehiclePlayer::onShieldStatusChanged(bool on) { note("onShieldStatusChanged", on ? 1.0f : 0.0f); }

// ---------------------------------------------------------------- deaths

void KestruneVehiclePlayer::onVehicleKilledByBullet(Shooter* killer, WeaponID weapon) {
    // Taken first so that it is held until the function returns, over the calls to the other
    // players as well.
    AudioLock lock;
    note("onVehicleKilledByBullet", static_cast<float>(weapon), killer ? 1.0f : 0.0f);
    if (isHuman() && getPlayingState() == GamePlayerDescription::PS_RACING) {
        startVoiceOver("vo_wrecked", 25);
        startSFX("death_stinger");
    }
    GamePlayer* killerPlayer = killer ? killer->getGamePlayer() : nullptr;
    if (vehicle_player_hud_ && killer) {
        if (killerPlayer)
            vehicle_player_hud_->hudSendPlayerKilledSelf(killerPlayer->getPlayerName(), 2 * killerPlayer->getTeam() + 1,
                                                         killerPlayer->getTeam() == getTeam(),
                                                         static_cast<int>(weapon));
        else
            vehicle_player_hud_->hudSendPlayerKilledSelf(std::string(), 0, false, static_cast<int>(weapon));
    }
    // The driver's own sound and notice are done by now; only telling the others needs the player
    // list.
    if (!player_manager_) return;
    // A snapshot: a told player may change the list.
    const GamePlayerManager::PlayerList players = player_manager_->getAllPlayers();
    for (const ref_ptr<GamePlayer>& p : players) {
        // Other drivers still in the game hear of the death, whatever their team. The dead driver
        // is skipped, having had its own notice above.
        if (!p || p.get() == this || p->getPlayerClass() != GamePlayerDescription::PC_DRIVER ||
            p->getOnlineState() == GamePlayerDescription::OS_LEFT_GAME)
            continue;
        if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(p.get())) driver->onOtherVehicleKilled(this);
    }
    for (const ref_ptr<GamePlayer>& p : players) {
        if (!p || p->getPlayerClass() != GamePlayerDescription::PC_SHOOTER ||
            p->getOnlineState() == GamePlayerDescription::OS_LEFT_GAME)
            continue;
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(p.get());
        if (!shooter) continue;
        // The team is checked before the killer, so a shooter who killed a teammate's car is told
        // as a teammate. If a team 1 shooter kills a team 0 driver, team 0 shooters get
        // onTeamDriverDied, other team 1 shooters get onOtherVehicleKilled and the killer gets
        // neither.
        if (shooter->getTeam() == getTeam())
            shooter->onTeamDriverDied(this, weapon);
        else if (shooter != killerPlayer)
            shooter->onOtherVehicleKilled(this);
    }
}

void KestruneVehiclePlayer::onVehicleWrecked() {
    AudioLock lock;
    note("onVehicleWrecked");
    if (isHuman() && getPlayingState() == GamePlayerDescription::PS_RACING) {
        startVoiceOver("vo_wrecked", 25);
        startSFX("death_stinger");
    }
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendVehicleWrecked(getPlayerName());
}

void KestruneVehiclePlayer::onVehicleKilledByWindshieldHit() {
    if (isHuman() && getPlayingState() == GamePlayerDescription::PS_RACING)
        startVoiceOver("windshield_hit_vehicle", 20);
}

void KestruneVehiclePlayer::onOtherVehicleKilled(KestruneVehiclePlayer* dead) {
    if (!dead || !vehicle_player_hud_) return;
    // The dead driver may have no vehicle, and then the death is shown as an ordinary one.
    const bool windshield = dead->getVehicle() && dead->getVehicle()->destroyedByWindshieldHit();
    vehicle_player_hud_->hudSendPlayerKilledOther(dead->getPlayerName(), 2 * dead->getTeam(),
                                                  dead->getTeam() == getTeam(), windshield);
}

void KestruneVehiclePlayer::onTeamShooterKilledSomeone(GamePlayer* victim, bool flag) {
    if (!victim || !vehicle_player_hud_) return;
    vehicle_player_hud_->hudSendPlayerKilledByShooter(victim->getPlayerName(), 2 * victim->getTeam(),
                                                      victim->getTeam() == getTeam(), flag);
}

// Books a turret player's death by ricochet to this driver, in the statistics, the history and the
// display. Each of the three is optional and is skipped on its own.
void KestruneVehiclePlayer::OnRicochetKilledTurret(KestruneTurretGamePlayer* shooter) {
    if (!shooter) return;
    GamePlayer* player = shooter;
    const bool mate = player->getTeam() == getTeam();
    if (basic_stats_) basic_stats_->recordTurretKill(mate, false, false);
    if (damage_history_) damage_history_->recordKill(getPlayerID(), player->getPlayerID(), 66, 0);
    if (vehicle_player_hud_)
        vehicle_player_hud_->hudSendPlayerKilledByRicochet(player->getPlayerName(), 2 * player->getTeam() + 1, mate);
}

void KestruneVehiclePlayer::playerIsAboutToBlow(KestruneVehiclePlayer* other) {
    // A driver gets no such notice about its own car.
    if (!other || other == this || !vehicle_player_hud_) return;
    vehicle_player_hud_->hudSendAboutToBlowOther(other->getPlayerName(), 2 * other->getTeam(),
                                                 other->getTeam() == getTeam());
}

void KestruneVehiclePlayer::notifyShieldProtected(int kind, float amount, float factor) {
    note("notifyShieldProtected", static_cast<float>(kind), amount, factor);
    int points = 0;
    if (basic_stats_) {
        basic_stats_->recordShieldDamage(kind, amount * factor);
        // Any kind other than 0 earns the player rate, 0 the enemy rate.
        const float reward =
            kind != 0 ? basic_stats_->getPlayerShieldDamageXP() : basic_stats_->getEnemyShieldDamageXP();
        // An amount of 40, a factor of 0.5 and a reward of 1.26 make 25.2, cut to 25 points.
        // Infinity and NaN become 0, because converting them to int is undefined. Without
        // statistics the notice still goes out, with 0 points.
        const float value = amount * factor * reward;
        points = std::isfinite(value) ? static_cast<int>(value) : 0;
    }
    if (vehicle_player_hud_) vehicle_player_hud_->hudSendPlayerShieldProtected(kind, factor, points);
}
