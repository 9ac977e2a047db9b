// Stand-ins for the game's side of the asset components: animations that
// count their starts, a shooter that records its hit reports, bullets, and
// a weapon manager whose weapons record what they are told.
#pragma once

#include <string>
#include <vector>

#include "Asset/AssetComponent.h"
#include "Kernel/Point3D.h"
#include "Korvane/components/AssetAnimationHooks.h"
#include "Korvane/components/AssetWeaponManager.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/Shooter.h"

// Serves as both the component found on an asset and the playback interface that drives it, so one
// object can be attached and then questioned.
class CountingAnimation : public AssetComponent, public AnimationPlayback {
public:
    explicit CountingAnimation(const std::string& identifier) : identifier_(identifier) {}
    ComponentType getComponentType() override { return COMPONENT_ANIMATION; }
    const std::string& getAnimationIdentifier() const override { return identifier_; }
    int getAnimationState() const override { return state_; }
    // Counts each call, even when the animation is already playing, so a needless restart shows up
    // in starts().
    void restartAnimation() override {
        ++starts_;
        state_ = kStatePlaying;
    }
    // Clears the state and leaves the count, so a test can tell a new start from the earlier ones.
    void stop() { state_ = 0; }
    int starts() const { return starts_; }

private:
    std::string identifier_;
    int state_ = 0;
    int starts_ = 0;
};

class RecordingShooter : public Shooter {
public:
    // Bullet, actor and target are plain pointers that own nothing, fit for comparing identity
    // later; the position is a copy.
    struct Hit {
        AssetBullet* bullet;
        PhysicActor* actor;
        Shootable* target;
        Point3D position;
        float damage;
    };
    explicit RecordingShooter(bool remote = false) : Shooter("recording"), remote_(remote) {}
    void onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D& position,
                     float damage) override {
        hits.push_back({bullet, actor, target, position, damage});
    }
    bool isNetworkControlled() override { return remote_; }
    std::vector<Hit> hits;

private:
    bool remote_;
};

class RecordingWeapon : public AssetWeapon {
public:
    void setShooter(Shooter* shooter, bool clearBullets) override {
        shooter_ = shooter;
        // Adds 1 for true and 0 for false: calls with true, false, true leave cleared_ at 2 and
        // shooter_calls_ at 3.
        cleared_ += clearBullets;
        ++shooter_calls_;
    }
    // Keeps just the latest values, unlike the counters.
    void setOrientation(const Point3D& position, const Point3D& direction) override {
        position_ = position;
        direction_ = direction;
    }
    bool firePullTrigger() override {
        ++fired_;
        return true;
    }

    Shooter* shooter_ = nullptr;
    int shooter_calls_ = 0;
    int cleared_ = 0;
    Point3D position_;
    Point3D direction_;
    int fired_ = 0;
};

class RecordingWeaponManager : public AssetWeaponManager {
public:
    bool loadAssetWeaponType(const std::string& name) override {
        loaded.push_back(name);
        return true;
    }
    ref_ptr<AssetWeapon> createAssetWeapon(const std::string& name) override {
        made.push_back(name);
        // The list holds its own reference, so a weapon can still be inspected after its user lets
        // it go. Entry i of weapons belongs to name i in made.
        weapons.push_back(ref_ptr<RecordingWeapon>(new RecordingWeapon()));
        return ref_ptr<AssetWeapon>(weapons.back().get());
    }
    // Records the request and answers false, so callers see that no homing target was released.
    bool releaseHomingShootable(Shootable* target) override {
        released.push_back(target);
        return false;
    }
    std::vector<std::string> loaded;
    std::vector<std::string> made;
    std::vector<ref_ptr<RecordingWeapon>> weapons;
    std::vector<Shootable*> released;
};
