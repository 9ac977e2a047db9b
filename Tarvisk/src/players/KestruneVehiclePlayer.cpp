#include "Tarvisk/players/KestruneVehiclePlayer.h"

#include <algorithm>

#include "Core/Kernel/Log.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

KestruneVehiclePlayer::KestruneVehiclePlayer(const GamePlayerDescription& description) : GamePlayer(description) {}

KestruneVehiclePlayer::~KestruneVehiclePlayer() {
    if (car_) {
        car_->setGamePlayer(nullptr);
        car_->setCollisionListener(nullptr);
        car_->setVehicleTriggerCallback(nullptr);
        car_->setPlayerManager(nullptr);
    }
}

bool KestruneVehiclePlayer::createVehicle(const std::string& path, const VehicleLoadingConfig& config,
                                          const std::string& driverKind, uint32_t carClass) {
    ref_ptr<KestruneCar> car(new KestruneCar());
    car->setGamePlayer(this);
    car->setCarClass(carClass);
    car->setPlayerManager(player_manager_);
    if (!car->loadFromFile(path, config, driverKind)) {
        LOG_ERROR(Log::GAMEPLAY, "the car \"" + path + "\" of player \"" + getPlayerName() + "\" does not load");
        car->setGamePlayer(nullptr);
        car->removeVehicleModel();
        return false;
    }
    car->setCollisionListener(this);
    car->setVehicleTriggerCallback(this);
    if (getControllerType() == GamePlayerDescription::CT_HUMAN && camera_) {
        camera_->setSpeedRanges(car->getCameraSettings());
        camera_->setFixedCameras(car->getCameraFixedSettings());
    }
    if (car_) car_->removeVehicleModel();
    car_ = car;
    return true;
}

void KestruneVehiclePlayer::respawnToPose(const matrix_t& pose) {
    if (car_) car_->respawnToPose(pose);
}

void KestruneVehiclePlayer::setPlayerManager(GamePlayerManager* manager) {
    player_manager_ = manager;
    if (car_) car_->setPlayerManager(manager);
}

void KestruneVehiclePlayer::doBarrelRoll(float direction) {
    if (car_) car_->doSideHop(direction);
}

void KestruneVehiclePlayer::note(const std::string& name, float a, float b, float c) {
    notices_.push_back({name, a, b, c});
}

size_t KestruneVehiclePlayer::count(const std::string& name) const {
    return static_cast<size_t>(
        std::count_if(notices_.begin(), notices_.end(), [&](const Notice& n) { return n.name == name; }));
}

const KestruneVehiclePlayer::Notice* KestruneVehiclePlayer::last(const std::string& name) const {
    for (auto it = notices_.rbegin(); it != notices_.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

void KestruneVehiclePlayer::notifyCollide(PhysicContact&) { ++contacts_; }
void KestruneVehiclePlayer::notifyTrigger(PhysicTrigger&) { ++triggers_; }
void KestruneVehiclePlayer::onVehicleTriggerEntered(VehicleTrigger*, PhysicActor*) { ++triggers_; }

// Sent every frame: kept as running values rather than as notices.
void KestruneVehiclePlayer::onVehicleAirtime(float ms) { airtime_ = ms; }
void KestruneVehiclePlayer::onVehicleDrifting(float xp) { drift_xp_ += xp; }
void KestruneVehiclePlayer::addNitroLoad(float load, bool) {
    nitro_load_earned_ += load;
    if (car_) car_->addNitro(load);
}

void KestruneVehiclePlayer::notifyShieldProtected(int kind, float amount, float factor) {
    note("notifyShieldProtected", static_cast<float>(kind), amount, factor);
}
void KestruneVehiclePlayer::onVehicleHitByBullet(Bullet*, Shooter* shooter, float damage) {
    note("onVehicleHitByBullet", damage, shooter ? 1.0f : 0.0f);
}
void KestruneVehiclePlayer::onVehicleKilledByBullet(Shooter* killer, WeaponID weapon) {
    note("onVehicleKilledByBullet", static_cast<float>(weapon), killer ? 1.0f : 0.0f);
}
void KestruneVehiclePlayer::onVehicleWrecked() { note("onVehicleWrecked"); }
void KestruneVehiclePlayer::onAssetAndTerrainCollision(float amount) { note("onAssetAndTerrainCollision", amount); }
void KestruneVehiclePlayer::onHealthChange(float oldFraction, float newFraction) {
    note("onHealthChange", oldFraction, newFraction);
}
void KestruneVehiclePlayer::onShieldStatusChanged(bool on) { note("onShieldStatusChanged", on ? 1.0f : 0.0f); }
void KestruneVehiclePlayer::onPickupPowerup(PowerUp* powerup) {
    note("onPickupPowerup", powerup ? static_cast<float>(powerup->getType()) : -1.0f);
}
void KestruneVehiclePlayer::nitroPicked() { note("nitroPicked"); }
void KestruneVehiclePlayer::healthPowerupPicked() { note("healthPowerupPicked"); }
void KestruneVehiclePlayer::onTurretUpgradePicked() { note("onTurretUpgradePicked"); }
void KestruneVehiclePlayer::onTurretDowngradePicked() { note("onTurretDowngradePicked"); }
void KestruneVehiclePlayer::onWeaponAmmoUpgradePicked(int32_t weaponType, bool ok) {
    note("onWeaponAmmoUpgradePicked", static_cast<float>(weaponType), ok ? 1.0f : 0.0f);
}
