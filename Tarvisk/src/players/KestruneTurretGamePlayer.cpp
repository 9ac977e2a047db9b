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
