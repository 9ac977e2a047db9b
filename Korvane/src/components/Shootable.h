// Anything a bullet can damage: asset health targets, explosives and
// collapsibles here, cars, shooter players and power-ups in the game. The
// weapon system sees its targets only through this interface.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"

class AssetBullet;
class PhysicModel;
class Shooter;

class Shootable {
public:
    static constexpr float kDefaultInitialHealth = 100.0f;

    // The name is kept, not copied: it must outlive the object (a literal).
    explicit Shootable(const char* dbgName);
    Shootable(const Shootable& other) = default;
    Shootable& operator=(const Shootable& other) = default;
    // A target still listed for homing bullets is taken off the list, so no bullet steers at a freed object.
    virtual ~Shootable();

    // The implementing class's reaction to a bullet that hit it.
    virtual bool shot(AssetBullet* bullet) = 0;
    // World pose; bullets and homing aim at its translation.
    virtual matrix_t getShootablePose() = 0;
    virtual Point3D getShootableVelocity() { return Point3D(0.0f, 0.0f, 0.0f); }
    // The model that owns the object's physics actors, for bullets that hit an actor; null by default.
    virtual PhysicModel* getShootablePhysicModel() { return nullptr; }
    virtual void setHealth(float health) { health_ = health; }
    // Health over initial health in whole percent, rounded up, limited to 0 to 100; 0 without an initial health.
    virtual int32_t getHealthAsPercentage();

    const char* getDbgName() const { return dbg_name_; }
    float getHealth() const { return health_; }
    float getInitialHealth() const { return initial_health_; }
    void setInitialHealth(float health) { initial_health_ = health; }
    void resetHealth() { health_ = initial_health_; }
    uint32_t getShotTimes() const { return shot_times_; }
    void resetShotTimes() { shot_times_ = 0; }
    Shooter* getKiller() const { return killer_; }
    void setKiller(Shooter* killer) { killer_ = killer; }
    bool getIsHomedShotThisFrame() const { return is_homed_shot_this_frame_; }
    void setIsHomedShotThisFrame(bool homed) { is_homed_shot_this_frame_ = homed; }

protected:
    const char* dbg_name_;
    uint32_t shot_times_ = 0;
    float health_ = 0.0f;
    float initial_health_ = kDefaultInitialHealth;
    Shooter* killer_ = nullptr;
    bool is_homed_shot_this_frame_ = false;
};
