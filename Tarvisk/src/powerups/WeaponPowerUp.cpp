#include "Tarvisk/powerups/WeaponPowerUp.h"

#include <map>

#include "Asset/AssetInstance.h"

namespace {

uint32_t& seed() {
    static uint32_t value = WeaponPowerUp::kFirstSeed;
    return value;
}

// One model per weapon type for every crate of the program; it outlives the levels. Never destroyed: the models
// it holds must not outlive the engine's teardown at exit.
std::map<int32_t, ref_ptr<PowerupRenderModel>>& modelTable() {
    static auto* table = new std::map<int32_t, ref_ptr<PowerupRenderModel>>();
    return *table;
}

}  // namespace

WeaponPowerUp::WeaponPowerUp(ref_ptr<AssetInstance> instance) : PowerUp(std::move(instance), PT_WEAPON) {}

void WeaponPowerUp::setWeaponType(const std::string& name) {
    int32_t type = -1;
    if (name == "gatling") {
        type = PU_WEAPON_GATLING;
    } else if (name == "rocket_launcher") {
        type = PU_WEAPON_ROCKET_LAUNCHER;
    }
    if (type >= 0) {
        // This crate's model stands for its type from now on, also for the crates of other levels.
        modelTable()[type] = renderModel_;
        weapon_type_ = type;
    }
    weapon_name_ = name;
}

void WeaponPowerUp::onPicked(PowerupPicker* picker) {
    PowerUp::onPicked(picker);
    picked_weapon_type_ = weapon_type_;
    show(drawWeaponType());
}

void WeaponPowerUp::setVariant(int variant) {
    if (static_cast<size_t>(static_cast<unsigned>(variant)) < modelTable().size()) show(variant);
}

bool WeaponPowerUp::shot(AssetBullet* bullet) {
    PowerUp::shot(bullet);
    if (modelTable().size() >= 2) show(drawWeaponType());
    return true;
}

int32_t WeaponPowerUp::drawWeaponType() {
    seed() *= 16807u;
    const float scaled = static_cast<float>(seed() & 0x7fffffffu) * 4.656613e-10f * 1.99f;
    return scaled >= 1.0f ? PU_WEAPON_ROCKET_LAUNCHER : PU_WEAPON_GATLING;
}

size_t WeaponPowerUp::weaponTypeEntries() { return modelTable().size(); }

ref_ptr<PowerupRenderModel> WeaponPowerUp::modelForType(int32_t type) {
    auto found = modelTable().find(type);
    return found == modelTable().end() ? ref_ptr<PowerupRenderModel>() : found->second;
}

void WeaponPowerUp::resetSharedState() {
    seed() = kFirstSeed;
    modelTable().clear();
}

void WeaponPowerUp::show(int32_t type) {
    weapon_type_ = type;
    // Reading an absent type enters it without a model; the crate then keeps the model it shows.
    const ref_ptr<PowerupRenderModel> model = modelTable()[type];
    if (model) setRenderModel(model);
}
