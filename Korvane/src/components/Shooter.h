// Whoever owns the bullets of a weapon: the game's shooter player, and the
// explosives whose weapons fire when an explosive asset goes off.
#pragma once

#include <string>

#include "Kernel/Point3D.h"

class AssetBullet;
class GamePlayer;
class PhysicActor;
class Shootable;

class Shooter {
public:
    explicit Shooter(const std::string& name) : shooter_name_(name) {}
    Shooter(const Shooter& other) = default;
    Shooter& operator=(const Shooter& other) = default;

    // Every bullet a weapon of this shooter launches.
    virtual void onBulletEmit(AssetBullet* bullet) { (void)bullet; }
    // True: the weapon fires nothing itself; the shooter emits its bullets on its own (from the network).
    virtual bool disableInternalBulletEmit() { return false; }
    // One damage entry applied: the bullet and the actor may be null (asset components report that way).
    virtual void onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D& position,
                             float damage) = 0;
    virtual void killed(Shootable* target) { (void)target; }
    // Null when the shooter has no player.
    virtual GamePlayer* getGamePlayer() { return nullptr; }
    // Whether the shooter's player is driven from a remote peer; its hits then arrive by the network instead.
    virtual bool isNetworkControlled() { return false; }
    virtual Point3D alignBulletDirection(const Point3D& position, const Point3D& direction) {
        (void)position;
        return direction;
    }
    virtual Point3D getShooterPosition() { return Point3D(0.0f, 0.0f, 0.0f); }

    const std::string& getShooterName() const { return shooter_name_; }

protected:
    // Not deleted through this interface.
    ~Shooter() = default;

private:
    std::string shooter_name_;
};
