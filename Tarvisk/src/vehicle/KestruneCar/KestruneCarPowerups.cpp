// What the car does with power-ups and the driver's special actions: the
// nitro load and boost, the two shields it owns, and the hop (a sideways hop
// or, for cars so configured, a forward ram).
#include <algorithm>
#include <cmath>
#include <string>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Physic/PhysicPose.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestrneCarShield.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {

// Turns pick-ups and driver input into changes of the car's nitro, health, shields and motion, and
// passes the news to the player that drives it. A pick runs through one switch on its kind; turret
// and ammunition picks do nothing to the car itself but go to the shooter paired with its driver,
// or to the shooters of the other teams. Boost and the dynamic shield are driven by an input
// value, with stored load or energy deciding whether that input counts. A hop is started once and
// then carried through its phases by repeated update calls, with a single time stamp as the shared
// state between the two. Player, shields and physics model may each be absent, so most methods
// test for them first.
constexpr float kHealthPercent = 0.01f;
constexpr float kMph = 2.2368f;
// A weapon-kind power-up that is no crate names no weapon: its pick adds nothing.
constexpr int32_t kUnknownPowerupWeapon = -1;

double carPowerupsNowSeconds(const ClockHost& clock) { return clock.frame().clock; }

}  // namespace

// A car steered from the network doesn't pick anything up on this machine.
bool KestruneCar::allowPicking() { return getControllerType() != GamePlayerDescription::CT_NETWORK; }

// Without a player the claim fails, so a car that nobody drives can't take a power-up.
bool KestruneCar::claimPickup(PowerUp* powerup) { return game_player_ && game_player_->claimPowerup(powerup); }

void KestruneCar::onPickup(PowerUp* powerup) {
    if (!powerup) return;
    if (game_player_) game_player_->onPickupPowerup(powerup);
    const float amount = powerup->getAmount();
    // What the pick gave, for the log: every pick says so, including those that give the car nothing.
    std::string gave = "nothing";
    switch (powerup->getType()) {
    case PowerUp::PT_SHIELD:
        if (electric_shield_) {
            electric_shield_->addRemainingShieldEnergy(amount);
            gave = "shield energy +" + Log::float2Str(amount);
        }
        break;
    case PowerUp::PT_NITRO:
        // A pick replaces the load, whereas addNitro adds to it: with 0.8 held, an amount of 0.5
        // leaves 0.5 here but would give 1.0 there.
        nitro_load_ = std::min(amount, 1.0f);
        gave = "a nitro load of " + Log::float2Str(nitro_load_);
        if (game_player_) game_player_->nitroPicked();
        break;
    case PowerUp::PT_HEALTH:
        // Set first as the answer for a car at zero health, which a health pick doesn't revive;
        // the block below overwrites it for a car still running.
        gave = "nothing: the car is wrecked";
        if (health_ > 0.0f) {
            const float before = health_;
            // The amount is a percentage of the initial health, not of what is left: an amount of
            // 25 on a car that started with 200 asks for 50 more. The log reads health_ back
            // afterwards, so it reports what was really gained.
            setHealth(health_ + amount * initial_health_ * kHealthPercent);
            gave = health_ > before ? "health +" + Log::float2Str(health_ - before)
                                    : std::string("nothing: its health is full");
            if (game_player_) game_player_->healthPowerupPicked();
        }
        break;
    case PowerUp::PT_TURRET_UPGRADE:
        // The text is narrowed step by step: no shooter, then a shooter whose turret can't go
        // higher, then success. The player is told only in the last case.
        gave = "nothing: no shooter of its team to upgrade";
        if (KestruneTurretGamePlayer* partner = partnerShooter(game_player_)) {
            gave = "nothing: its shooter's turret is at its highest";
            if (partner->upgradeTurret(getControllerType())) {
                gave = "its shooter a turret upgrade";
                if (game_player_) game_player_->onTurretUpgradePicked();
            }
        }
        break;
    case PowerUp::PT_TURRET_DOWNGRADE:
        downgradeOtherShooters();
        gave = "the other teams' turrets a downgrade";
        break;
    // Nothing of the car changes here; the case is there so that the log names the pick.
    case PowerUp::PT_SMOKE: gave = "a smoke screen"; break;
    case PowerUp::PT_PROJECTION: gave = "nothing: a projection only celebrates the pass"; break;
    default: break;
    }
    if (powerup->getType() == PowerUp::PT_WEAPON) {
        // The crate's pick has already drawn the type it shows next; the one it handed over is the picked one.
        const auto* crate = dynamic_cast<const WeaponPowerUp*>(powerup);
        const int32_t kind = crate ? crate->getPickedWeaponType() : kUnknownPowerupWeapon;
        KestruneTurretGamePlayer* partner = partnerShooter(game_player_);
        // False both when there is no shooter to arm and when the shooter turns the ammunition
        // down. The driver's player is told either way, with ok carrying the result.
        const bool ok = partner ? partner->addWeaponAmmo(getControllerType(), kind) : false;
        const char* weapon = kind == KestruneTurretGamePlayer::PW_BURST    ? "Burst"
                             : kind == KestruneTurretGamePlayer::PW_ROCKET ? "Rocket"
                                                                           : "weapon";
        gave = ok ? std::string("its shooter ") + weapon + " ammunition"
                  : std::string("nothing: no shooter of its team to arm");
        if (game_player_) game_player_->onWeaponAmmoUpgradePicked(kind, ok);
    }
    const std::string who = getPickerName();
    LOG_INFO(Log::GAMEPLAY,
             "power-up " + powerup->describe() + " gave " + (who.empty() ? std::string("a car") : who) + " " + gave);
}

// Finds the shooter teamed with the given player. Null covers every miss: no manager of the
// expected class, no player, no partner, or a partner who isn't a shooter, so callers need just
// one test.
KestruneTurretGamePlayer* KestruneCar::partnerShooter(GamePlayer* player) const {
    auto* manager = dynamic_cast<KestrunePlayerManager*>(player_manager_);
    if (!manager || !player) return nullptr;
    ref_ptr<GamePlayer> partner = manager->getPlayerPartner(ref_ptr<GamePlayer>(player));
    if (!partner || partner->getPlayerClass() != GamePlayerDescription::PC_SHOOTER) return nullptr;
    return dynamic_cast<KestruneTurretGamePlayer*>(partner.get());
}

void KestruneCar::downgradeOtherShooters() {
    // Comes before the manager is looked up, so the picker hears of the pick even if no turret can
    // be downgraded.
    if (game_player_) game_player_->onTurretDowngradePicked();
    auto* manager = dynamic_cast<KestrunePlayerManager*>(player_manager_);
    if (!manager) return;
    KestruneTurretGamePlayer* own = partnerShooter(game_player_);
    GamePlayerManager::PlayerList shooters;
    manager->getAllPlayersOfClassType(GamePlayerDescription::PC_SHOOTER, shooters);
    for (const ref_ptr<GamePlayer>& player : shooters) {
        auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player.get());
        // Spares the picker's own shooter. If own is null, no shooter is spared.
        if (!shooter || shooter == own) continue;
        ref_ptr<GamePlayer> driver = manager->getPlayerPartner(player);
        // The controller type passed on is that of the downgraded shooter's own driver, not of the
        // car that made the pick.
        shooter->downgradeTurret(driver ? driver->getControllerType() : GamePlayerDescription::CT_UNKNOWN);
    }
}

void KestruneCar::addNitro(float x) { nitro_load_ = std::min(nitro_load_ + x, 1.0f); }

void KestruneCar::setNitroLoad(float x) { nitro_load_ = std::min(x, 1.0f); }

// Sets the boost for this frame. The load only decides whether the input counts and doesn't scale
// it: an input of 0.6 with a load of 0.3 gives a factor of 0.6, and with a load of 0 gives 0. A
// shut-down engine counts as no input.
void KestruneCar::enableBoost(float input) {
    if (shut_down_vehicle_engine_) input = 0.0f;
    nitro_factor_ = (nitro_load_ > 0.0f && input > 0.0f) ? input : 0.0f;
    if (auto_boost_enabled_) nitro_factor_ = 1.0f;
    time_on_nitro_ += host_.frame().time_step_ms;
    // Follows the addition so that a frame without input ends at exactly 0 rather than at one time
    // step.
    if (input == 0.0f) time_on_nitro_ = 0.0f;
    if (physic_model_) physic_model_->setMotorOverdrive(nitro_factor_);
}

void KestruneCar::loadCarShields(const Settings& settings) {
    plasma_shield_ = new PlasmaCarShield(this, settings);
    plasma_shield_->setRemainingShieldEnergy(kPlasmaShieldStartEnergy);
    electric_shield_ = new ElectricCarShield(this, settings, static_cast<int>(car_class_));
}

void KestruneCar::updatePowerups() {
    const matrix_t pose = getPose();
    if (plasma_shield_) plasma_shield_->updateShield(pose);
    if (electric_shield_) electric_shield_->updateShield(pose);
}

void KestruneCar::enablePlasmaShield(float value) {
    if (plasma_shield_) plasma_shield_->enableShield(getPose(), value);
}

void KestruneCar::enableElectricShield() {
    if (electric_shield_) electric_shield_->enableShield(getPose());
}

// Follows the driver's input from call to call. The factor tracks the input each time, but the
// shield is switched and the player told only when the state changes, so holding the input doesn't
// repeat the notice. With input held and no energy left neither branch runs: the factor is 0 and
// the shield's state isn't touched here.
void KestruneCar::enableDynamicShield(float input) {
    if (shut_down_vehicle_engine_) input = 0.0f;
    dynamic_shield_factor_ = 0.0f;
    if (!electric_shield_) return;
    if (electric_shield_->getRemainingShieldEnergy() > 0.0f && input > 0.0f) {
        dynamic_shield_factor_ = input;
        if (electric_shield_->isEnabled()) return;
        electric_shield_->enableShield(getPose());
        if (game_player_) game_player_->onShieldStatusChanged(true);
    } else if (electric_shield_->isEnabled() && input <= 0.0f) {
        electric_shield_->disableShield(false);
        if (game_player_) game_player_->onShieldStatusChanged(false);
    }
}

void KestruneCar::cheatActivateShield() {
    if (!electric_shield_) return;
    electric_shield_->setRemainingShieldEnergy(kCheatShieldEnergy);
    if (!electric_shield_->isEnabled()) electric_shield_->enableShield(getPose());
}

bool KestruneCar::isPlasmaShieldEnabled() const { return plasma_shield_ && plasma_shield_->isEnabled(); }

bool KestruneCar::isElectricShieldEnabled() const { return electric_shield_ && electric_shield_->isEnabled(); }

bool KestruneCar::getShieldEnabled() const {
    if (!electric_shield_) return false;
    return electric_shield_->isEnabled() || (plasma_shield_ && plasma_shield_->isEnabled());
}

float KestruneCar::getPlasmaShieldPercentage() const {
    // The cap keeps the result at 1 or below even if the shield reports more than a full charge.
    return plasma_shield_ ? std::min(plasma_shield_->getTimeLeftPercentage(), 1.0f) : 0.0f;
}

float KestruneCar::getElectricShieldPercentage() const {
    return electric_shield_ ? std::min(electric_shield_->getTimeLeftPercentage(), 1.0f) : 0.0f;
}

float KestruneCar::getPlasmaShieldEnergy() const {
    return plasma_shield_ ? plasma_shield_->getRemainingShieldEnergy() : 0.0f;
}

void KestruneCar::setPlasmaShieldEnergy(float e) {
    if (plasma_shield_) plasma_shield_->overwriteRemainingShieldEnergy(e);
}

void KestruneCar::setElectricShieldEnergy(float e) {
    if (electric_shield_) electric_shield_->overwriteRemainingShieldEnergy(e);
}

float KestruneCar::getShieldImplodeFactor() const { return plasma_shield_ ? plasma_shield_->getImplodeFactor() : 0.0f; }

void KestruneCar::doSideHop(float direction) {
    // A stamp of 0 means no hop is running. Any other value blocks a new one until updateSideHop
    // clears it.
    if (last_side_hop_time_stamp_ != 0.0) return;
    physx::PxRigidDynamic* actor = chassisActor();
    if (!actor) return;
    if (game_player_ && game_player_->getVehicleSoundlogic()) game_player_->getVehicleSoundlogic()->setHop(true);
    last_side_hop_time_stamp_ = carPowerupsNowSeconds(host_);
    const physx::PxQuat r = actor->getGlobalPose().q;
    physx::PxVec3 linear(0.0f), angular(0.0f);
    if (side_hop_type_ == SIDE_HOP) {
        // The hop uses only the sign of direction, while the ram scales with its size: 0.5 gives a
        // full sideways push here but half the push there.
        const float side = direction > 0.0f ? -1.0f : 1.0f;
        linear = physx::PxVec3(side * kHopSidePush, kHopUpPush, 0.0f);
        angular = physx::PxVec3(0.0f, 0.0f, -side * kHopSpin);
    } else {
        linear = physx::PxVec3(-kRamPush * direction, 0.0f, 0.0f);
    }
    // The push is built in the car's own axes and turned into world axes by its rotation. As a
    // velocity change it ignores mass, so light and heavy cars get the same kick.
    actor->addForce(r.rotate(linear), physx::PxForceMode::eVELOCITY_CHANGE, true);
    if (side_hop_type_ == SIDE_HOP) {
        actor->addTorque(r.rotate(angular), physx::PxForceMode::eVELOCITY_CHANGE, true);
        physic_model_->setWheelSimEnabled(false);
        matrix_t pose = matrixOfPhysicPose(actor->getGlobalPose());
        // Lifts the car along its own up axis, not the world's, so a tilted car moves away from
        // the surface it stands on.
        pose.getTrans() += pose.getUpward() * kHopLift;
        physic_model_->setActorPose(pose, false);
        actor->setLinearDamping(kHopLinearDamping);
        actor->setAngularDamping(kHopAngularDamping);
        physic_model_->setSkipUpdatePhysicParameters(true);
    }
}

// Carries a running hop forward and must be called repeatedly, since this is where the hop ends
// and the next one becomes possible.
void KestruneCar::updateSideHop() {
    if (last_side_hop_time_stamp_ == 0.0 || !physic_model_) return;
    physx::PxRigidDynamic* actor = chassisActor();
    const double e = carPowerupsNowSeconds(host_) - last_side_hop_time_stamp_;
    if (e > kHopDurationSeconds) {
        if (actor) {
            // The damping goes back to the values in the chassis description, so nothing has to be
            // saved when the hop starts.
            const VehicleActorDesc& own = physic_model_->getDesc().chassis_actor_desc;
            actor->setLinearDamping(own.linear_damping);
            actor->setAngularDamping(own.angular_damping);
        }
        physic_model_->setSkipUpdatePhysicParameters(false);
        physic_model_->setWheelSimEnabled(true);
        last_side_hop_time_stamp_ = 0.0;
        return;
    }
    physic_model_->setSkipUpdatePhysicParameters(true);
    // Keeps the wheels off during the first part of the hop and brings them back once e passes
    // kHopWheelsOffSeconds; the hop's linear damping is still applied until the hop ends.
    physic_model_->setWheelSimEnabled(e > kHopWheelsOffSeconds);
    if (actor) actor->setLinearDamping(kHopLinearDamping);
}

// Uses the length of the velocity, so a reversing car also reads positive: 10 metres per second
// gives about 22.4.
float KestruneCar::getCurrentMPH() const { return getLinearVelocity().mag() * kMph; }

float KestruneCar::getReverseFactor() const { return physic_model_ ? physic_model_->getReverseFactor() : 0.0f; }

// The share of the motion that points sideways, signed by side: 0 when driving straight, near 1 or
// -1 when sliding fully sideways. A velocity of (3, 0, 4) with a sideways axis of (1, 0, 0) gives
// 0.6. A standing car returns 0 early, which also avoids dividing by zero.
float KestruneCar::getDriftAmount() const {
    const Point3D v = getLinearVelocity();
    const float speed = v.mag();
    if (speed <= 0.0f || !physic_model_) return 0.0f;
    return (v * (1.0f / speed)).dot(physic_model_->getActorPose().getSideways());
}
