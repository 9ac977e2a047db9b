/*
 * Hands each kind its type and amount, and runs the shield's looping effects: onPicked starts the
 * clock and the effects, and updatePickerEffects moves them with the car until it releases them.
 */
#include "Tarvisk/powerups/CarPowerUps.h"

#include "Asset/AssetInstance.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "Tarvisk/powerups/PowerupPicker.h"

namespace {

constexpr float kMillisecond = 0.001f;
constexpr const char* kPickerEffect = "picker";

}  // namespace

NitroPowerUp::NitroPowerUp(ref_ptr<AssetInstance> instance, float duration) : PowerUp(std::move(instance), PT_NITRO) {
    amount_ = duration;
}

ShieldPowerUp::ShieldPowerUp(ref_ptr<AssetInstance> instance, float duration)
    : PowerUp(std::move(instance), PT_SHIELD) {
    amount_ = duration;
}

void ShieldPowerUp::onPicked(PowerupPicker* picker) {
    if (!visible_) return;
    startRespawnTimer();
    shieldTimeLeft_ = amount_;
    // The respawn timer and shield clock start even without a picker; only the effects need one.
    if (!picker) return;
    for (ref_ptr<ParticleEffectInstance>& effect :
         makeEffects(kPickerEffect, picker->getPose().getTrans(), true, false))
        pickerEffects_.emplace_back(picker, effect);
}

void ShieldPowerUp::updatePickerEffects(float dt) {
    // The clock is in seconds and the frame time in milliseconds: a frame of 20 takes off 0.02. It
    // goes on falling below zero, when the list is already empty.
    shieldTimeLeft_ -= dt * kMillisecond;
    if (shieldTimeLeft_ > 0.0f) {
        for (PickerEffect& entry : pickerEffects_) {
            entry.second->setGlobalPose(entry.first->getPose());
            entry.second->frameMove(dt, true, true, true);
        }
        return;
    }
    for (PickerEffect& entry : pickerEffects_) releaseEffect(entry.second);
    pickerEffects_.clear();
}

HealthPowerUp::HealthPowerUp(ref_ptr<AssetInstance> instance, float duration)
    : PowerUp(std::move(instance), PT_HEALTH) {
    amount_ = duration;
}

TurretUpgradePowerUp::TurretUpgradePowerUp(ref_ptr<AssetInstance> instance)
    : PowerUp(std::move(instance), PT_TURRET_UPGRADE) {}

TurretDowngradePowerUp::TurretDowngradePowerUp(ref_ptr<AssetInstance> instance)
    : PowerUp(std::move(instance), PT_TURRET_DOWNGRADE) {}
