// The kinds whose effect the picking car applies by kind id: nitro, shield,
// health and the turret up- and downgrade. Only the shield adds behaviour of
// its own: the effects that follow the car loop for the shield's duration.
#pragma once

#include "Tarvisk/powerups/PowerUp.h"

// Gives the duration as the car's nitro load.
class NitroPowerUp : public PowerUp {
public:
    NitroPowerUp(ref_ptr<AssetInstance> instance, float duration);
    float getDuration() const { return amount_; }

protected:
    ~NitroPowerUp() override = default;
};

// Gives the duration as shield energy; its picker effects loop on the car for that many seconds.
class ShieldPowerUp : public PowerUp {
public:
    ShieldPowerUp(ref_ptr<AssetInstance> instance, float duration);
    float getDuration() const { return amount_; }
    float getShieldTimeLeft() const { return shieldTimeLeft_; }

    // Replaces the base's: the effects loop and this power-up steps them.
    void onPicked(PowerupPicker* picker) override;
    // Counts the shield time down by the engine's frame time; the effects end with it.
    void updatePickerEffects(float dt) override;

protected:
    ~ShieldPowerUp() override = default;

private:
    float shieldTimeLeft_ = -1.0f;
};

// Restores the duration as a percentage of the car's full health.
class HealthPowerUp : public PowerUp {
public:
    HealthPowerUp(ref_ptr<AssetInstance> instance, float duration);
    float getDuration() const { return amount_; }

protected:
    ~HealthPowerUp() override = default;
};

// Upgrades the turret of the picker's partner shooter.
class TurretUpgradePowerUp : public PowerUp {
public:
    explicit TurretUpgradePowerUp(ref_ptr<AssetInstance> instance);

protected:
    ~TurretUpgradePowerUp() override = default;
};

// Downgrades the turret of every shooter but the picker's partner.
class TurretDowngradePowerUp : public PowerUp {
public:
    explicit TurretDowngradePowerUp(ref_ptr<AssetInstance> instance);

protected:
    ~TurretDowngradePowerUp() override = default;
};
