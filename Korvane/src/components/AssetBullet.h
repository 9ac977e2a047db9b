// A bullet in flight as the asset components see it: the name and damage of
// its weapon's type, and who fired it. The game's bullets derive from it; a
// bullet contact (kind 0x81) carries the bullet in the contact's extra pointer.
#pragma once

#include <string>

class Shooter;

class AssetBullet {
public:
    AssetBullet(const std::string& weaponTypeName, float damage, Shooter* shooter)
        : weapon_type_name_(weaponTypeName), damage_(damage), shooter_(shooter) {}
    virtual ~AssetBullet() = default;

    // The "Name" of the weapon type that fired it.
    virtual const std::string& getWeaponTypeName() const { return weapon_type_name_; }
    virtual float getDamage() const { return damage_; }
    // May be null.
    virtual Shooter* getShooter() const { return shooter_; }

protected:
    AssetBullet() = default;

private:
    std::string weapon_type_name_;
    float damage_ = 0.0f;
    Shooter* shooter_ = nullptr;
};
