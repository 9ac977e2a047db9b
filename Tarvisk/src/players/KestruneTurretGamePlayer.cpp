#include "Tarvisk/players/KestruneTurretGamePlayer.h"

#include "Tarvisk/vehicle/turrets/Turret.h"

KestruneTurretGamePlayer::KestruneTurretGamePlayer(const GamePlayerDescription& description)
    : GamePlayer(description), Shooter("KestruneTurretGamePlayer"), Shootable("KestruneTurretGamePlayer") {
    resetHealth();
}

KestruneTurretGamePlayer::~KestruneTurretGamePlayer() {
    // A copy: leaving may hand control on, which runs turret code.
    const std::vector<Turret*> turrets = Turret::getLiveTurrets();
    for (Turret* turret : turrets)
        if (turret->isOccupiedBy(this)) turret->onTurretLeave(this);
}

void KestruneTurretGamePlayer::onBulletHit(AssetBullet*, PhysicActor*, Shootable* target, const Point3D&,
                                           float damage) {
    hits_.emplace_back(target, damage);
}

void KestruneTurretGamePlayer::killed(Shootable* target) { kills_.push_back(target); }

Point3D KestruneTurretGamePlayer::getShooterPosition() {
    return current_turret_ ? current_turret_->getGunPosition() : Point3D(0.0f, 0.0f, 0.0f);
}

bool KestruneTurretGamePlayer::shot(AssetBullet*) {
    ++shot_times_;
    return true;
}

matrix_t KestruneTurretGamePlayer::getShootablePose() {
    return current_turret_ ? current_turret_->getMatrix() : matrix_t();
}

PhysicModel* KestruneTurretGamePlayer::getShootablePhysicModel() { return current_turret_; }

uint32_t KestruneTurretGamePlayer::getAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoIndex) const {
    auto it = ammo_.find({id, ammoIndex});
    return it == ammo_.end() ? 0u : it->second;
}

void KestruneTurretGamePlayer::setAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoIndex, uint32_t amount) {
    ammo_[{id, ammoIndex}] = amount;
}

void KestruneTurretGamePlayer::setWeaponIdAvailable(WeaponID id, bool available) {
    if (available)
        available_weapons_.insert(id);
    else
        available_weapons_.erase(id);
}

void KestruneTurretGamePlayer::onGetTurretController(Turret* turret) {
    current_turret_ = turret;
    notices_.push_back({TurretNotice::CONTROLLER, turret});
}

void KestruneTurretGamePlayer::onGetTurretSpectator(Turret* turret) {
    current_turret_ = turret;
    notices_.push_back({TurretNotice::SPECTATOR, turret});
}

void KestruneTurretGamePlayer::onHitShootable(Shootable* target, float damage) {
    if (!target) return;
    shootable_hits_.emplace_back(target, damage);
}

bool KestruneTurretGamePlayer::hasWeaponOfType(WeaponID typeId) const {
    for (WeaponID id : available_weapons_)
        if (WeaponType::areWeaponIDsFromSameWeaponType(id, typeId)) return true;
    return false;
}

void KestruneTurretGamePlayer::keepCurrentWeaponAvailable() {
    if (available_weapons_.count(current_weapon_id_)) return;
    current_weapon_id_ = available_weapons_.empty() ? wID_INVALID : *available_weapons_.begin();
    current_weapon_ammo_id_ = 0;
}

bool KestruneTurretGamePlayer::upgradeTurret(GamePlayerDescription::ControllerType) {
    if (hasWeaponOfType(wID_ROCKET_LAUNCHER_T1)) return false;
    available_weapons_.insert(hasWeaponOfType(wID_SNIPER_T1) ? wID_ROCKET_LAUNCHER_T1 : wID_SNIPER_T1);
    return true;
}

bool KestruneTurretGamePlayer::downgradeTurret(GamePlayerDescription::ControllerType) {
    WeaponID removed = wID_INVALID;
    if (hasWeaponOfType(wID_ROCKET_LAUNCHER_T1))
        removed = wID_ROCKET_LAUNCHER_T1;
    else if (hasWeaponOfType(wID_SNIPER_T1))
        removed = wID_SNIPER_T1;
    else
        return false;
    for (auto it = available_weapons_.begin(); it != available_weapons_.end();) {
        if (WeaponType::areWeaponIDsFromSameWeaponType(*it, removed))
            it = available_weapons_.erase(it);
        else
            ++it;
    }
    keepCurrentWeaponAvailable();
    return true;
}

bool KestruneTurretGamePlayer::addWeaponAmmo(GamePlayerDescription::ControllerType, int32_t kind) {
    WeaponID typeId = wID_INVALID;
    uint32_t amount = 0;
    if (kind == PW_ROCKET) {
        typeId = wID_ROCKET_LAUNCHER_T1;
        amount = missile_upgrade_ammo_amount_;
    } else if (kind == PW_BURST) {
        typeId = wID_GATLING_T1;
        amount = burst_upgrade_ammo_amount_;
    } else {
        return false;
    }
    const bool added = !hasWeaponOfType(typeId);
    if (added) available_weapons_.insert(typeId);
    for (WeaponID id : available_weapons_) {
        if (!WeaponType::areWeaponIDsFromSameWeaponType(id, typeId)) continue;
        setAvailableAmmoForWeaponId(id, 0, getAvailableAmmoForWeaponId(id, 0) + amount);
        break;
    }
    return added;
}
