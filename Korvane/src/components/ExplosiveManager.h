// Gives asset instances whose definition carries an "Explosive" type element
// an explosive, finds explosives near a point and resets them all. It is also
// the shooter in whose name the explosives' weapons fire.
#pragma once

#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/Point3D.h"
#include "Korvane/components/Shooter.h"

class AssetWeaponManager;
class Explosive;

class ExplosiveManager : public AssetComponentListener, public Shooter {
public:
    static constexpr const char* kComponentName = "Explosive";
    static constexpr const char* kShooterName = "Explosive";

    ExplosiveManager();
    ExplosiveManager(const ExplosiveManager&) = delete;
    ExplosiveManager& operator=(const ExplosiveManager&) = delete;
    ~ExplosiveManager() override;

    const char* getComponentName() const override { return kComponentName; }
    // Loads the explode weapon's type while a weapon manager is set; explosives are always culled dynamically.
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override;
    // False while disabled.
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    // Deletes the instance's first explosive; false when it has none.
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override { (void)frameTimeMs; }

    // The explosives' own weapons report nothing back.
    void onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D& position,
                     float damage) override;

    // The distance is the fast reciprocal-square-root estimate, not the exact one; exploded ones count too.
    void getExplosivesWithinDistance(std::vector<Explosive*>& out, const Point3D& point, float radius) const;
    void resetExplosives();
    // Every explosive still intact or burning goes off at once.
    void killAllExplosives();

    void setWeaponManager(AssetWeaponManager* weapons) { weapon_manager_ = weapons; }
    AssetWeaponManager* getWeaponManager() const { return weapon_manager_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    const std::vector<Explosive*>& getExplosives() const { return explosives_; }
    Shooter* getShooter() { return this; }

    // The estimate of the distance from its square used by the search.
    static float approximateDistance(float squaredDistance);

private:
    friend class Explosive;
    void killMe(Explosive* explosive);

    std::vector<Explosive*> explosives_;
    bool enabled_ = true;
    AssetWeaponManager* weapon_manager_ = nullptr;
};
