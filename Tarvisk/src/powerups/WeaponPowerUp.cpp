#include "Tarvisk/powerups/WeaponPowerUp.h"

#include <set>

#include "Asset/src/AssetInstance.h"

namespace {

uint32_t& seed() {
    static uint32_t value = WeaponPowerUp::kFirstSeed;
    return value;
}

// The weapon types the crates of the program have shown; it outlives the levels.
std::set<int32_t>& shownTypes() {
    static std::set<int32_t> types;
    return types;
}

}  // namespace

WeaponPowerUp::WeaponPowerUp(ref_ptr<AssetInstance> instance) : PowerUp(std::move(instance), PT_WEAPON) {}

void WeaponPowerUp::setWeaponType(const std::string& name) {
    if (name == "gatling") {
        show(PU_WEAPON_GATLING);
    } else if (name == "rocket_launcher") {
        show(PU_WEAPON_ROCKET_LAUNCHER);
    }
    weapon_name_ = name;
}

void WeaponPowerUp::onPicked(PowerupPicker* picker) {
    PowerUp::onPicked(picker);
    picked_weapon_type_ = weapon_type_;
    show(drawWeaponType());
}

void WeaponPowerUp::setVariant(int variant) {
    if (static_cast<size_t>(static_cast<unsigned>(variant)) < shownTypes().size()) show(variant);
}

bool WeaponPowerUp::shot(AssetBullet* bullet) {
    PowerUp::shot(bullet);
    if (shownTypes().size() >= 2) show(drawWeaponType());
    return true;
}

int32_t WeaponPowerUp::drawWeaponType() {
    seed() *= 16807u;
    const float scaled = static_cast<float>(seed() & 0x7fffffffu) * 4.656613e-10f * 1.99f;
    return scaled >= 1.0f ? PU_WEAPON_ROCKET_LAUNCHER : PU_WEAPON_GATLING;
}

size_t WeaponPowerUp::weaponTypeEntries() { return shownTypes().size(); }

void WeaponPowerUp::resetSharedState() {
    seed() = kFirstSeed;
    shownTypes().clear();
}

void WeaponPowerUp::show(int32_t type) {
    weapon_type_ = type;
    shownTypes().insert(type);
}
