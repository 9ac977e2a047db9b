/*
 * Plays the computer's gunners, one step per frame. update pairs player i with slot i, waits out
 * the idle time, finds or keeps a turret through getBestTurret and hands a seated gunner to
 * engage. engage settles the target, then the weapon, then the aim, since the aim depends on the
 * bullet speed of the weapon in hand. The aim point and its velocity stay in the slot between
 * frames, so one frame's result is the next one's start. The static updateAiming smooths in a
 * similar way on state held by the command.
 */
#include "Tarvisk/players/AITurretController.h"

#include <win32/win32_crt.h>

#include <algorithm>
#include <cmath>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Kernel/Intersection.h"
#include "Kernel/TimeStamp.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/ai/AiPathInfluenceListener.h"
#include "Tarvisk/players/ai/CmdAiTurret.h"
#include "Tarvisk/players/ai/TurretStateMessage.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace {
constexpr float kAimVelocityRetention = 0.695f;  // per second
constexpr float kAimFollow = 0.995f;             // per 30 ms step
constexpr float kAimAccelPerMs = 0.75f;
constexpr float kAimMaxStep = 3.8f;
constexpr float kSlowTargetSpeed = 2.0f;  // the commands aim at where slower targets stand
constexpr float kMaxFrameMs = 320.0f;
constexpr float kAimResetDistance = 100.0f;
constexpr float kAimResetLead = 50.0f;
constexpr float kAimLagDot = -2.0f;
constexpr float kAimLagBoost = 0.03f;
constexpr float kTargetRaise = 0.33f;
constexpr float kDefaultProjectileSpeed = 100.0f;
constexpr float kRankBlendShare = 0.13f;
constexpr float kRailStepPerSecond = 10.0f;
constexpr int32_t kMaxPreferredWeapon = 10;

Point3D unitOrZero(Point3D v) {
    v.normalize();  // a zero vector stays zero
    return v;
}

float frameTimeMs() {
    const GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentFrameTime() : 0.0f;
}

const AITurretController::InfluenceList& noInfluences() {
    static const AITurretController::InfluenceList empty;
    return empty;
}
}  // namespace

AITurretController::AITurretController(PlayerControllerManager* manager) : PlayerController(manager) {
    if (const KestruneSettings* settings = KestruneSettings::getInstance()) {
        const Settings& config = settings->getGameConfig();
        shoots_other_turrets_ = config.getBool("turret_ai_shoots_other_turrets", shoots_other_turrets_);
        min_time_in_turret_ = config.getFloat("turret_ai_min_time_in_turret", min_time_in_turret_);
        time_in_turret_after_kill_ = config.getFloat("turret_ai_time_in_turret_after_kill", time_in_turret_after_kill_);
    }
    // Done once here, so the path assets and the turrets have to be in place before the controller
    // is built; a turret added later has no links and its targets stay as chosen.
    linkPathInfluences();
}

void AITurretController::linkPathInfluences() {
    const AssetEntity* assets = AssetEntity::getInstance();
    const TurretManager* turrets = TurretManager::getInstance();
    if (!assets || !turrets) return;
    ref_ptr<AssetComponentListener> found = assets->getComponentListener(AiPathInfluenceListener::kComponentName);
    const auto* listener = dynamic_cast<const AiPathInfluenceListener*>(found.get());
    if (!listener) return;
    for (const ref_ptr<AiPathInfluenceAsset>& asset : listener->getAllPathSwitches()) {
        if (!asset) continue;
        for (const ref_ptr<Turret>& turret : turrets->getAllTurrets()) {
            if (!turret) continue;
            const Point3D at = turret->getAssetInstancePose().getTrans();
            if (turret->getTurretAIParams().view_distance_ >= at.dist(asset->getTestPos()))
                influences_[turret.get()].push_back(asset);
        }
    }
}

const AITurretController::InfluenceList& AITurretController::getInfluenceAssets(const Turret* turret) const {
    auto it = influences_.find(turret);
    return it == influences_.end() ? noInfluences() : it->second;
}

// The huge distance for null spares callers a special case: in getBestTurret a turret without a
// target gets this score and beats no other.
float AITurretController::getDistanceShootableToTurret(const ref_ptr<Turret>& turret, Shootable* shootable) {
    if (!shootable || !turret) return kLargestFloat;
    return turret->getMatrix().getTrans().dist(shootable->getShootablePose().getTrans());
}

KestruneVehiclePlayer* AITurretController::getVehicleGamePlayerFromShootable(Shootable* shootable) {
    KestruneCar* car = dynamic_cast<KestruneCar*>(shootable);
    return car ? car->getGamePlayer() : nullptr;
}

KestruneTurretGamePlayer* AITurretController::getTurretGamePlayerFromShootable(Shootable* shootable) {
    Turret* turret = dynamic_cast<Turret*>(shootable);
    return turret ? turret->getControllingPlayer() : nullptr;
}

// The share of the aim error that the slot's updateAiming keeps per call, so a smaller value is a
// tighter aim. Rank 0 gives 1 - 1 * 0.13 = 0.87, rank 2 gives 1 - 0.5 * 0.13 = 0.935, and from
// rank 4 on the clamp makes it 1, which leaves the smoothing as it is. No driver gives 0: the aim
// point lands on the predicted place at once.
float AITurretController::aimBlendFactor(KestruneVehiclePlayer* driver) {
    if (!driver) return 0.0f;
    const float q = std::clamp(float(driver->getCurrentRaceRank()) * 0.25f, 0.0f, 1.0f);
    return 1.0f - (1.0f - q) * kRankBlendShare;
}

// aimPoint and aimVelocity are references into the command, so further calls for the same command
// continue one movement. Rockets return before that state is touched and point straight at the
// given position.
Point3D AITurretController::updateAiming(CmdAiTurret_ShootAtTarget* command, const ref_ptr<Turret>& turret,
                                         const Point3D& position, const Point3D& velocity, float) {
    const Point3D gun = turret->getGunPose().getTrans() + turret->getGunPivotOffset();
    if (turret->getCurrentWeaponID() == wID_ROCKET_LAUNCHER_T3) return unitOrZero(position - gun);
    const float dt = frameTimeMs();
    const Point3D lead = velocity.mag() < kSlowTargetSpeed ? Point3D(0.0f, 0.0f, 0.0f) : velocity;
    const float distance = gun.dist(position);
    const Point3D predicted = position + Point3D(0.0f, 1.0f, 0.0f) + lead * distance;

    Point3D& aimPoint = command->getAimPoint();
    Point3D& aimVelocity = command->getAimVelocity();
    aimVelocity *= std::pow(kAimVelocityRetention, dt * 0.001f);
    const float k = std::pow(kAimFollow, std::min(dt, kMaxFrameMs) * 0.033333335f);
    // Equal to (1 - k) * (predicted - aimPoint - aimVelocity). In a 30 ms frame k is 0.995: with a
    // gap of 100 and a velocity of 2 along it, 0.005 * 98 = 0.49 is added. The time in k is capped
    // at 320 ms, where k is about 0.948, so a long hitch does not make the pull grow further.
    Point3D accel = (predicted - aimPoint) * (1.0f - k) + aimVelocity * k - aimVelocity;
    Util::trimVector(accel, 0.0f, dt * kAimAccelPerMs);
    aimVelocity += accel;
    Util::trimVector(aimVelocity, 0.0f, kAimMaxStep);
    aimPoint += aimVelocity;
    return unitOrZero(aimPoint - gun);
}

Point3D AITurretController::updateAiming(unsigned slotIndex, const ref_ptr<Turret>& turret, const Point3D& position,
                                         const Point3D& velocity, float factor) {
    const Point3D gun = turret->getGunPose().getTrans() + turret->getGunPivotOffset();
    const Point3D aimAt = position + Point3D(0.0f, kTargetRaise, 0.0f);
    if (turret->getCurrentWeaponID() == wID_ROCKET_LAUNCHER_T3) return unitOrZero(aimAt - gun);

    float speed = kDefaultProjectileSpeed;
    if (ref_ptr<WeaponInstance> weapon = turret->getCurrentWeaponInstance())
        if (weapon->getWeaponType()) speed = weapon->getWeaponType()->getBulletType().BulletVelocity;
    // A weapon that names no positive speed would make the lead infinite; it leads as the default does.
    if (!(speed > 0.0f) || !std::isfinite(speed)) speed = kDefaultProjectileSpeed;
    // Velocity times flight time: a target 50 away with bullets at 100 is led by half a second,
    // which at a speed of 20 puts the point 10 ahead.
    const Point3D predicted = aimAt + velocity * (gun.dist(position) / speed);

    AiTurretSlot& slot = slots_[slotIndex < kSlots ? slotIndex : 0];
    const float dt = frameTimeMs();
    slot.aim_velocity_ *= std::pow(kAimVelocityRetention, dt * 0.001f);
    // Slots start with the aim at the origin, and a change of target can also leave it far off;
    // closing 100 at 3.8 a call would take some 27 calls. The point restarts 50 ahead of the
    // target along its motion, or on the prediction when the target stands still.
    if (slot.aim_point_.dist(predicted) > kAimResetDistance) {
        slot.aim_point_ = predicted + unitOrZero(velocity) * kAimResetLead;
        slot.aim_velocity_ = Point3D(0.0f, 0.0f, 0.0f);
    }
    // The product is negative when the aim point lies behind along the target's motion. Trailing
    // by 1 at a speed of 20 gives -20, below -2, and adds 20 * 0.03 = 0.6. It precedes the trim,
    // which then bounds the boost as well.
    if (velocity.dot(slot.aim_point_ - predicted) < kAimLagDot) slot.aim_velocity_ += velocity * kAimLagBoost;
    const float k = std::pow(kAimFollow, std::min(dt, kMaxFrameMs) * 0.033333335f);
    Point3D accel = (predicted - slot.aim_point_) * (1.0f - k) + slot.aim_velocity_ * k - slot.aim_velocity_;
    Util::trimVector(accel, 0.0f, dt * kAimAccelPerMs);
    slot.aim_velocity_ += accel;
    Util::trimVector(slot.aim_velocity_, 0.0f, kAimMaxStep);
    slot.aim_point_ += slot.aim_velocity_;
    // Written back to the slot, so the shrinking adds up over the frames: an error of 10 with
    // factor 0.87 becomes 8.7, and the next call starts from there.
    slot.aim_point_ = predicted + (slot.aim_point_ - predicted) * factor;
    return unitOrZero(slot.aim_point_ - gun);
}

KestruneTurretGamePlayer* AITurretController::getPlayerFromIndex(unsigned index) const {
    const PlayerList& players = getRegisteredPlayers();
    return index < players.size() ? dynamic_cast<KestruneTurretGamePlayer*>(players[index].get()) : nullptr;
}

ref_ptr<Turret> AITurretController::getTurretFromPlayer(KestruneTurretGamePlayer& player) {
    return player.getCurrentTurret();
}

// Keeps the nearest shootable that passes the filters. The gunner's own turret drops out through
// the team test, as its controlling player is the gunner himself. leadersOnly narrows cars and
// leaves turrets alone. The result is a plain pointer and holds no reference.
Shootable* AITurretController::getClosestShootableToTurret(const ref_ptr<Turret>& turret,
                                                           KestruneTurretGamePlayer& player, bool leadersOnly, bool) {
    const WeaponManager* weapons = WeaponManager::getInstance();
    if (!weapons) return nullptr;
    Shootable* result = nullptr;
    float best = kLargestFloat;
    for (unsigned i = 0; i < weapons->getNumShootables(); ++i) {
        Shootable* shootable = weapons->getShootable(int(i));
        if (!shootable || shootable->getHealth() <= 0.0f) continue;
        KestruneVehiclePlayer* driver = getVehicleGamePlayerFromShootable(shootable);
        KestruneTurretGamePlayer* gunner =
            shoots_other_turrets_ ? getTurretGamePlayerFromShootable(shootable) : nullptr;
        if (driver) {
            if (driver->getTeam() == player.getTeam()) continue;
            if (leadersOnly && driver->getCurrentRaceRank() > 3) continue;
        } else if (!gunner || gunner->getTeam() == player.getTeam()) {
            continue;
        }
        const float x = getDistanceShootableToTurret(turret, shootable);
        if (x <= best) {  // ties go to the later shootable
            result = shootable;
            best = x;
        }
    }
    return result;
}

// Scores a turret by the distance to its nearest target, lower being better. With the share of
// 0.75 a held turret whose target is 40 away scores 30: a free turret at 32 loses, one at 29 wins.
// An empty list gives a null reference, which update tests for.
ref_ptr<Turret> AITurretController::getBestTurret(const std::vector<ref_ptr<Turret>>& turrets,
                                                  KestruneTurretGamePlayer& player) {
    if (turrets.empty()) return ref_ptr<Turret>();
    const ref_ptr<Turret> current = getTurretFromPlayer(player);
    auto score = [&](const ref_ptr<Turret>& t) {
        return getDistanceShootableToTurret(t, getClosestShootableToTurret(t, player, true, false));
    };
    ref_ptr<Turret> candidate = current ? current : turrets.front();
    // The held turret's score counts as the share that another must beat.
    float best = score(candidate) * (current ? kKeptTurretShare : 1.0f);
    for (const ref_ptr<Turret>& t : turrets) {
        if (!t || t == current || t->isTurretOccupied()) continue;
        const float s = score(t);
        if (s < best) {  // strictly: ties keep the earlier turret, and the current one wins them all
            candidate = t;
            best = s;
        }
    }
    return candidate;
}

// Swaps the chosen target for the health target of a linked path switch while the team's own car
// is within the turret's view distance. A target below 10 percent health is kept. Just the front
// switch of the list is asked; if its state is false or it has no health target, the chosen target
// stays.
Shootable* AITurretController::updateTeamShourcutShootable(Shootable* target, Turret* turret,
                                                           KestruneTurretGamePlayer& player, int) {
    if (!target || !turret || target->getHealthAsPercentage() < kShortcutMinHealthPercent) return target;
    const InfluenceList& influences = getInfluenceAssets(turret);
    if (influences.empty()) return target;
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    KestrunePlayerManager* players = scene ? scene->getGamePlayerManager() : player.getKestrunePlayerManager();
    if (!players) return target;
    auto* driver = dynamic_cast<KestruneVehiclePlayer*>(players->getVehiclePlayerForTeam(player.getTeam()).get());
    if (!driver) return target;
    const Point3D at = turret->getAssetInstancePose().getTrans();
    if (!(turret->getTurretAIParams().view_distance_ > at.dist(driver->getActuatorPosition()))) return target;
    const ref_ptr<AiPathInfluenceAsset>& first = influences.front();
    if (first && first->getState() && first->getHealthTarget()) return first->getHealthTarget();
    return target;
}

// With a kill at clock 10.0 the turret is refused up to and including 12.0. A refusal is not
// remembered, so update may simply ask again on a later frame.
void AITurretController::attemptTurretChange(KestruneTurretGamePlayer& player, Turret* turret) {
    if (!turret) return;
    const double now = player.host().frame().clock;
    if (!(now - turret->getWasKilledAt() > kKilledTurretSeconds)) return;
    player.switchToTurret(ref_ptr<Turret>(turret), TimeStamp());
}

// When the player no longer has the current weapon available, the last entry of his list is taken;
// otherwise the turret's preferred weapon, if he has it. Returning when the wanted weapon is
// already current keeps engage from switching on every frame.
void AITurretController::updateCurrentWeapon(Turret* turret, KestruneTurretGamePlayer& player) {
    const WeaponID preferred =
        static_cast<WeaponID>(std::clamp(turret->getSetupParams().preferred_weapon_, 0, kMaxPreferredWeapon));
    const WeaponID current = turret->getCurrentWeaponID();
    WeaponID w = wID_INVALID;
    if (player.getAvailableWeaponOfWeaponType(current) == wID_INVALID) {
        const std::vector<WeaponID>& available = player.getAvailableWeaponIdsForPlayer();
        if (available.empty()) return;
        w = available.back();
        if (w == current) return;
    } else {
        if (preferred == current) return;
        w = player.getAvailableWeaponOfWeaponType(preferred);
        if (w == wID_INVALID) return;
    }
    const int index = turret->getWeaponIndexFromWeaponID(w);
    // A weapon this turret does not carry has no index to switch to.
    if (index < 0) return;
    turret->switchToWeaponIndex(unsigned(index), 0);
}

// Fuel refills in both states and drains on top of that while the flag is set: with refill 1,
// drain 3 and a step of 0.5 s, 10 becomes 9. The flag drops below empty and rises again above
// full, so a hover turret runs through whole cycles rather than flickering near zero.
void AITurretController::updateHover(const ref_ptr<Turret>& turret, KestruneTurretGamePlayer& player) {
    const float s = frameTimeMs() * 0.001f;
    const bool hoverTurret = turret->getTurretType() == Turret::TT_HOVER;
    bool flag = player.getHoverFlag();
    float fuel = player.getHoverFuel() + s * player.getRefillSpeed() - (flag ? s * player.getDrainSpeed() : 0.0f);
    if (fuel < 0.0f) {
        player.setHoverFlag(false);
        flag = false;
        fuel = 0.0f;
    }
    if (fuel > player.getMaxHoverFuel()) {
        fuel = player.getMaxHoverFuel();
        if (hoverTurret) player.setHoverFlag(true);  // reaches the turret in the next step
    }
    player.setHoverFuel(fuel);
    turret->setHoverActive(flag && hoverTurret);
}

// The weapon is settled before updateAiming reads its bullet speed, and direction, rail place and
// trigger are set before the turret's update and the message, so that these follow this frame's
// decisions. Without a target it returns before all of that, hover and message included.
void AITurretController::engage(KestruneTurretGamePlayer& player, const ref_ptr<Turret>& turret, unsigned slot) {
    Shootable* target = getClosestShootableToTurret(turret, player, true, false);
    target = updateTeamShourcutShootable(target, turret.get(), player, int(slot));
    if (!target) return;
    const bool dead = target->getHealth() <= 0.0f;
    const Point3D position = target->getShootablePose().getTrans();
    const Point3D velocity = target->getShootableVelocity();
    const float dist = getDistanceShootableToTurret(turret, target);

    updateCurrentWeapon(turret.get(), player);
    turret->setTurnTiltSmoothingEnabled(false);

    const TurretAIParams& params = turret->getTurretAIParams();
    const float view = params.view_distance_;
    if (dist < view) {
        const float factor = aimBlendFactor(getVehicleGamePlayerFromShootable(target));
        turret->setShootingDirection(updateAiming(slot, turret, position, velocity, factor));
        // At 16 ms and a rail_move_factor_ of 1 the step is 0.16. Both directions are tried, and
        // the turret moves if one brings it nearer than it is now; the positive one is asked
        // first.
        const float step = frameTimeMs() * 0.001f * kRailStepPerSecond * params.rail_move_factor_;
        const Point3D a = turret->testMove(step);
        const Point3D b = turret->testMove(-step);
        if (dist > a.dist(position))
            turret->move(step, false);
        else if (dist > b.dist(position))
            turret->move(-step, false);
    }

    if (!dead && dist < view)
        turret->pullFireTrigger();
    else if (turret->isShooting() && (dead || dist > view))
        turret->releaseFireTrigger(false);

    updateHover(turret, player);
    turret->update(0.0f);
    sendTurretUpdate(*turret, &player, slot + 1);
}

// frameTime advances the slot's timers in milliseconds, while aiming, rail and hover take the
// engine's frame time. Boarding or changing a turret ends the player's turn, so engage waits for a
// later frame.
void AITurretController::update(float frameTime) {
    const TurretManager* manager = TurretManager::getInstance();
    if (!manager) return;
    // A copy: entering and leaving turrets may not touch the manager's list, but a turret that goes stays held.
    const std::vector<ref_ptr<Turret>> turrets = manager->getAllTurrets();
    const size_t n = turrets.size();
    const float dt = frameTime;
    // Copied so that a change of the registration during the loop cannot disturb it. The index
    // ties player and slot together: with three turrets the first three players act, and a slot's
    // timers and aim belong to the place in the list, not to the player.
    const PlayerList players = getRegisteredPlayers();
    for (unsigned i = 0; i < players.size() && i < kSlots && i < n; ++i) {
        KestruneTurretGamePlayer* player = dynamic_cast<KestruneTurretGamePlayer*>(players[i].get());
        if (!player || player->getPlayingState() != GamePlayerDescription::PS_RACING) continue;
        AiTurretSlot& slot = slots_[i];
        slot.time_playing_ += dt;
        if (slot.time_playing_ < kIdleMs) continue;
        // -1 marks a delay not drawn yet. The factor is about 1/32767, so a draw of 0 gives 1600
        // ms and one of 32767 gives 2600 ms; the result cannot be -1 again.
        if (slot.turret_switch_delay_ == -1.0f)
            slot.turret_switch_delay_ = (float(crt_rand()) * 3.051851e-05f + 1.6f) * 1000.0f;

        const ref_ptr<Turret> current = getTurretFromPlayer(*player);
        // The time without a turret is summed over such spells and not cleared on boarding, so the
        // wait applies in full to the first one.
        if (!current) {
            slot.time_without_turret_ += dt;
            if (slot.turret_switch_delay_ <= slot.time_without_turret_) {
                player->switchToNextTurret();
                ref_ptr<Turret> best = getBestTurret(turrets, *player);
                if (best) attemptTurretChange(*player, best.get());
            }
            continue;
        }
        const ref_ptr<Turret> best = getBestTurret(turrets, *player);
        // While a better turret is known the held one does not fire: the trigger is released even
        // when the time limits or the kill delay still forbid the change.
        if (!best || best != current) {
            if (current->isShooting()) current->releaseFireTrigger(false);
            if (best && player->getTimeInTurret() > min_time_in_turret_ &&
                player->getTimeSinceLastKill() > time_in_turret_after_kill_)
                attemptTurretChange(*player, best.get());
            continue;
        }
        if (!current->getControllingPlayer()) {
            player->switchToTurret(current, TimeStamp());
            continue;
        }
        if (player->takeOverEnabled()) {
            player->triggerTakeOver();
            continue;
        }
        if (current->getControllingPlayer() == player) engage(*player, current, i);
    }
}
