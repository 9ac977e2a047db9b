// What the asset components need of the game's weapon manager: weapon types
// loaded by name, weapons made of them, and the list of homing targets. The
// game's weapon manager implements it and installs itself with setInstance;
// the extension layer never sees the game's own classes.
#pragma once

#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class Shooter;
class Shootable;

// One weapon made for an asset: aimed and fired by the component that owns it.
class AssetWeapon : public Referenced {
public:
    // With clearBullets the weapon's live bullets are dropped first.
    virtual void setShooter(Shooter* shooter, bool clearBullets) = 0;
    virtual void setOrientation(const Point3D& position, const Point3D& direction) = 0;
    // Pulls the trigger once; true when a shot slot was taken.
    virtual bool firePullTrigger() = 0;

protected:
    ~AssetWeapon() override = default;
};

class AssetWeaponManager {
public:
    virtual ~AssetWeaponManager() = default;

    // Loads the weapon type file of that name once; false when there is none.
    virtual bool loadAssetWeaponType(const std::string& name) = 0;
    // A new weapon of that type, or null.
    virtual ref_ptr<AssetWeapon> createAssetWeapon(const std::string& name) = 0;
    // False when the target was not listed.
    virtual bool releaseHomingShootable(Shootable* target) = 0;

    // The manager of the running game, or null; the caller keeps ownership.
    static AssetWeaponManager* getInstance() { return instance_; }
    static void setInstance(AssetWeaponManager* manager) { instance_ = manager; }

private:
    static inline AssetWeaponManager* instance_ = nullptr;
};
