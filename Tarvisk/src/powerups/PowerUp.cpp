#include "Tarvisk/powerups/PowerUp.h"

#include <cstring>

#include "Asset/src/AssetInstance.h"
#include "Asset/src/AssetRenderInstance.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

namespace {

matrix_t zeroMatrix() {
    matrix_t m;
    std::memset(m.m, 0, sizeof(m.m));
    return m;
}

}  // namespace

PowerUp::PowerUp(ref_ptr<AssetInstance> instance, int type)
    : Shootable("PowerUp"), type_(type), assetInstance_(std::move(instance)) {
    refreshPose();
}

PowerUp::~PowerUp() = default;

void PowerUp::refreshPose() {
    pose_ = assetInstance_ ? assetInstance_->getPose() : zeroMatrix();
    const Point3D& p = pose_.getTrans();
    const float h = kBoxSize * 0.5f;
    const float q = h * 0.5f;
    const float c = p.y + kBoxSize * 0.4f;
    bounds_.Set(Point3D(p.x - q, c - h, p.z - q), Point3D(p.x + q, c + h, p.z + q));
}

bool PowerUp::contains(const Point3D& point) const {
    const Point3D& mn = bounds_.GetMin();
    const Point3D& mx = bounds_.GetMax();
    return mn.x <= point.x && point.x <= mx.x && mn.y <= point.y && point.y <= mx.y && mn.z <= point.z &&
           point.z <= mx.z;
}

void PowerUp::update(float dt) {
    refreshPose();
    if (!visible_) {
        respawnTimer_ -= dt;
        if (respawnTimer_ <= 0.0f) {
            respawnTimer_ = 0.0f;
            setVisible(true);
        }
    }
}

bool PowerUp::pick(PowerupPicker* picker) {
    onPicked(picker);
    if (visible_) setVisible(false);
    return true;
}

void PowerUp::onPicked(PowerupPicker* picker) {
    (void)picker;
    if (!visible_) return;
    startRespawnTimer();
}

void PowerUp::setVisible(bool visible) {
    visible_ = visible;
    AssetRenderInstance* render = assetInstance_ ? assetInstance_->getRenderInstance() : nullptr;
    // Hiding leaves the render instance alone: the listener switches the asset's own mesh off.
    if (render && visible) {
        if (weaponInstance_) weaponInstance_->fireReleaseTrigger();
        render->setVisible(true);
    }
}

bool PowerUp::shot(AssetBullet* bullet) {
    if (!visible_) return false;
    startRespawnTimer();
    setVisible(false);
    if (bullet) {
        if (Shooter* shooter = bullet->getShooter())
            shooter->onBulletHit(bullet, nullptr, this, pose_.getTrans(), 0.0f);
    }
    return true;
}

matrix_t PowerUp::getShootablePose() { return assetInstance_ ? assetInstance_->getPose() : zeroMatrix(); }

void PowerUp::setScale(float scale) {
    scale_ = scale;
    refreshPose();
}

void PowerUp::setShooter(Shooter* shooter) {
    if (weaponInstance_) weaponInstance_->setShooter(shooter, false);
}

void PowerUp::setWeaponInstance(const ref_ptr<WeaponInstance>& weapon) { weaponInstance_ = weapon; }

ref_ptr<AssetInstance> PowerUp::getTargetRef() const { return assetInstance_; }
