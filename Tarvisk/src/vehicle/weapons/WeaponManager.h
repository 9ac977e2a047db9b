// The level's owner of everything in the weapon system that outlives one
// weapon: weapon types cached by file, the live weapons, the idle bullets per
// weapon name and the list of shootables that homing weapons aim at. An
// engine entity made by name at level load; also the process's singleton,
// and the weapon manager the asset components reach through their interface.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Scene/AbstractEntity.h"
#include "Korvane/components/AssetWeaponManager.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

class Settings;
class Shootable;
class Shooter;

class WeaponManager : public AbstractEntity, public AssetWeaponManager {
    friend class WeaponInstance;

public:
    // The engine makes the manager by its name, with no owner to hand it a host: it answers from the engine
    // running. Its weapons and bullets read the frame from its clock.
    explicit WeaponManager(const ClockHost& clock = GameHost::running());

    ENTITY_TYPE_OPERATIONS(WeaponManager)
    void Init(const char*) override {}
    void Render() override;
    void FrameMove(const FrameContext& frame) override;
    // The frame step with a given frame time in milliseconds.
    void frameMove(float milliseconds);

    static WeaponManager* getInstance() { return instance_; }
    const ClockHost& clock() const { return clock_; }

    WeaponType* loadWeaponType(const std::string& path);
    bool saveWeaponType(WeaponType* type, const std::string& path);
    ref_ptr<WeaponInstance> createWeapon(const std::string& path);
    ref_ptr<WeaponInstance> createNewWeapon(const std::string& name);
    bool releaseWeapon(ref_ptr<WeaponInstance> weapon);
    void clearWeapons() { weapons_.clear(); }
    void clearWeaponTypes();
    void clearBulletPool() { bullet_pool_.clear(); }

    int registerHomingShootable(Shootable* shootable);
    bool releaseHomingShootable(Shootable* shootable) override;
    bool isRegistered(Shootable* shootable) const;
    Shootable* getShootable(int id) const;
    bool getShootablePosition(int id, Point3D& out) const;
    unsigned getNumShootables() const { return static_cast<unsigned>(shootables_.size()); }
    bool getHomingShootableID(Point3D origin, Point3D direction, float maxAngle, int& id, float& factor, float& third,
                              Point3D& toTarget, float& distance) const;
    bool getHitboxShootableID(const Point3D& position, float radius, int& id, float& factor) const;

    uint32_t getBulletsCreated() const { return bullets_created_; }
    size_t getPoolSize(const std::string& weaponName) const;
    const std::list<ref_ptr<WeaponInstance>>& getWeapons() const { return weapons_; }
    double getBulletImpactResetTime() const { return bullet_impact_reset_time_; }
    int32_t getMaxBulletImpactsPerTime() const { return max_bullet_impacts_per_time_; }
    float getBulletImpactParamValue() const { return bullet_impact_param_value_; }

    // AssetWeaponManager.
    bool loadAssetWeaponType(const std::string& name) override { return loadWeaponType(name) != nullptr; }
    ref_ptr<AssetWeapon> createAssetWeapon(const std::string& name) override;

protected:
    ~WeaponManager() override;

private:
    WeaponType* loadWeaponType(Settings& settings, const std::string& fileName);
    ref_ptr<WeaponInstance> createWeapon(ref_ptr<WeaponType> type);
    ref_ptr<Bullet> aquireBullet(Shooter* shooter, WeaponType* type, WeaponInstance* instance);
    void releaseBullet(ref_ptr<Bullet> bullet);
    void ensureBulletsInPool(unsigned count, Shooter* shooter, WeaponType* type, WeaponInstance* instance);
    void resetImpactValues();

    const ClockHost& clock_;
    std::map<std::string, ref_ptr<WeaponType>> weapon_type_cache_;
    std::map<std::string, std::vector<ref_ptr<WeaponType>>> weapon_types_by_name_;
    std::list<ref_ptr<WeaponInstance>> weapons_;
    std::vector<Shootable*> shootables_;
    uint32_t bullets_created_ = 0;
    std::map<std::string, std::vector<ref_ptr<Bullet>>> bullet_pool_;
    double bullet_impact_reset_time_ = 100.0;
    int32_t max_bullet_impacts_per_time_ = 10;
    float bullet_impact_param_value_ = 0.9f;

    static WeaponManager* instance_;
};
