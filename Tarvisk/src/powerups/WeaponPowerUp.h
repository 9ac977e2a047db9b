// An ammunition crate for the picking driver's team shooter. A crate shows
// one of two weapon types and hands the shown one over when picked; the pick
// and a shot each draw the type it shows next. All crates share the draws'
// seed and one table of render models, one per weapon type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Tarvisk/powerups/PowerUp.h"

class WeaponPowerUp : public PowerUp {
public:
    enum ePUWeaponType : int32_t { PU_WEAPON_GATLING = 0, PU_WEAPON_ROCKET_LAUNCHER = 1 };
    // The seed of the draws when the program starts.
    static constexpr uint32_t kFirstSeed = 5u;

    explicit WeaponPowerUp(ref_ptr<AssetInstance> instance);

    // "gatling" and "rocket_launcher" (exactly so) set the type and enter it in the table; any other name is
    // only kept.
    void setWeaponType(const std::string& name);
    // The power-up's own pick, then the shown type is handed over and the next one drawn.
    void onPicked(PowerupPicker* picker) override;
    // The shown type from a remote pick's draw; an index past the table's entries is ignored.
    void setVariant(int variant) override;
    // The power-up's own shot, then a new type is drawn once the table holds both types.
    bool shot(AssetBullet* bullet) override;

    const std::string& getWeaponName() const { return weapon_name_; }
    int32_t getWeaponType() const { return weapon_type_; }
    // The type the last pick handed over.
    int32_t getPickedWeaponType() const { return picked_weapon_type_; }

    // The next type from the shared seed: 0 or 1.
    static int32_t drawWeaponType();
    static size_t weaponTypeEntries();
    // The shared model of the type; null when no crate of that type has registered one.
    static ref_ptr<PowerupRenderModel> modelForType(int32_t type);
    // The seed and the table as a fresh program has them.
    static void resetSharedState();

protected:
    ~WeaponPowerUp() override = default;

private:
    // Shows the type with the table's model for it.
    void show(int32_t type);

    std::string weapon_name_;
    // A crate named neither way hands over the gatling's ammunition until its first draw.
    int32_t weapon_type_ = PU_WEAPON_GATLING;
    int32_t picked_weapon_type_ = PU_WEAPON_GATLING;
};
