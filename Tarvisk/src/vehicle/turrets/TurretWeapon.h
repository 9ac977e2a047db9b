// One selectable weapon of a turret: a head sub-asset that turns and a gun
// sub-asset that carries the weapon. The gun's event-node components hold the
// weapon instances; its weapon configuration components give the magazine,
// the ammunition types and the laser sight; its "prewind", "shooting" and
// "reload" animations pace the firing. The turret keeps one weapon active and
// forwards trigger pulls and releases to it.
#pragma once

#include <cstdint>
#include <vector>

#include "Asset/AttachedComponents.h"
#include "Asset/AttachedEventNode.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/vehicle/turrets/TurretSetupParams.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"

class AnimationComponentInstance;
class AssetInstance;
class Turret;
class WeaponType;

// One ammunition type: an event-node component of the gun and the weapon
// instances its weapon nodes hold. The fallback type has no node and holds
// every weapon instance of the gun.
struct WeaponAmmoType {
    ref_ptr<AttachedEventNode> event_node_;
    std::vector<ref_ptr<WeaponInstance>> weapon_instances_;
};

// The lookups behind the turret's static operations of the same purpose
// (getAllWeaponInstancesInEventNodesOfAsset, getAttachingMeshFromAsset), kept
// here so that a weapon can be built and tested without a turret. The weapon
// instances of the weapon event nodes of the asset (not of its attached
// assets), in list order; empty for a null asset.
std::vector<ref_ptr<WeaponInstance>> weaponInstancesInEventNodesOfAsset(AssetInstance* asset);
// The same over one node list, skipping null entries.
std::vector<ref_ptr<WeaponInstance>> weaponInstancesInEventNodes(AttachedEventNode* node);
// The mesh of parent (or of an asset attached below it) that child hangs on;
// invalid when child hangs on none.
TurretPartPosition attachingMeshFromAsset(const ref_ptr<AssetInstance>& parent, const ref_ptr<AssetInstance>& child);

class TurretWeapon : public Referenced {
public:
    // The gun's animations by identifier, matched whole and case-sensitive.
    static constexpr const char* kPrewindAnimName = "prewind";
    static constexpr const char* kShootAnimName = "shooting";
    static constexpr const char* kReloadAnimName = "reload";

    // Without all three assets the weapon is the turret's placeholder: one empty ammunition type.
    TurretWeapon(const ref_ptr<AssetInstance>& turretAsset = ref_ptr<AssetInstance>(),
                 const ref_ptr<AssetInstance>& headAsset = ref_ptr<AssetInstance>(),
                 const ref_ptr<AssetInstance>& gunAsset = ref_ptr<AssetInstance>());
    TurretWeapon(const TurretWeapon& other);
    TurretWeapon& operator=(const TurretWeapon& other);

    // Every frame while the trigger is held and firing is allowed.
    void onPullTrigger(bool alreadyShooting);
    // The automatic flag (the turret released it itself) does not change what the weapon does.
    void onReleaseTrigger(bool wasShooting, bool automatic);
    void onWeaponActivate(unsigned int ammoType);
    void onWeaponDeactivate();
    void setWeaponConfigEnabled(bool enable, const Point3D& laserColor);
    void setAssetsEnabled(bool enable, bool flag);

    // -1 without a configuration.
    int getCurrentWeaponMagazineSize() const;
    bool hasBulletsInMagazine() const;
    bool isReloading() const;
    // A non-looping shooting animation still plays: the turret neither pulls nor releases.
    bool waiteOnPlayAnim() const;
    ref_ptr<WeaponInstance> getFirstWeaponInstance() const { return first_weapon_instance_; }
    std::vector<ref_ptr<WeaponInstance>>& getWeaponInstances();
    int getNextAmmoType() const;

    // The turret reads and writes these directly.
    TurretPartPosition head_position_;
    TurretPartPosition gun_position_;
    ref_ptr<AssetInstance> gun_asset_;
    ref_ptr<AssetInstance> head_asset_;
    std::vector<WeaponAmmoType> ammo_types_;
    std::vector<ref_ptr<WeaponConfigComponent>> weapon_configs_;
    ref_ptr<WeaponInstance> first_weapon_instance_;
    WeaponType* weapon_type_ = nullptr;
    ref_ptr<AttachedEventNode> ammo_node_;
    ref_ptr<AttachedCamera> weapon_camera_;
    AnimationComponentInstance* prewind_anim_ = nullptr;
    AnimationComponentInstance* shoot_anim_ = nullptr;
    AnimationComponentInstance* reload_anim_ = nullptr;
    int32_t current_magazine_shots_fired_ = 0;
    uint32_t current_ammo_type_ = 0;

protected:
    ~TurretWeapon() override;

private:
    WeaponAmmoType& getAmmoType(unsigned int index);
    void setAmmoType(unsigned int index);
    void deactivateAllAmmoNodes();
    void initWeaponConfigs(AssetInstance* gunAsset);
    void initWeaponInstances(AssetInstance* gunAsset);
    void initWeaponAnimations(AssetInstance* gunAsset);
    bool hasPrewindAnim() const { return prewind_anim_ != nullptr; }
    bool hasShootAnim() const { return shoot_anim_ != nullptr; }
    bool hasReloadAnim() const { return reload_anim_ != nullptr; }
    bool prewindAnimPlaying() const;
    bool shootAnimPlaying() const;
    bool reloadAnimPlaying() const;
    void startPrewindAnim(bool play);
    void startShootAnim(bool play);
    void startReloadAnim(bool play);
};
