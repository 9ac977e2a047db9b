// One live weapon: where it stands and aims, its trigger, the bullets it has
// launched and not yet retired, its heat, its lock-on and homing state, its
// aim target and its two looping sounds. Made by the weapon manager from a
// weapon type; driven by its owner (weapon event node, turret, explosives).
#pragma once

#include <cstdint>
#include <vector>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"
#include "Korvane/components/AssetWeaponManager.h"
#include "ParticleModule/WeaponParticleUpdaters.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace physx {
// Forward declarations are enough here because the header uses these types only through pointers,
// references or friendship.
class PxRigidActor;
class PxShape;
struct PxRaycastHit;
}  // namespace physx
class PhysicActor;
class ParticleEffectInstance;
class Shooter;
class WeaponManager;

// The three pointers are raw, so the struct does not keep the actor, body or shape alive. A
// default instance has valid false and null pointers, so test valid before using the rest.
struct TargetInfo {
    bool valid = false;
    Point3D target;
    float distance = 0.0f;
    int32_t model_type = 0;
    PhysicActor* actor = nullptr;
    physx::PxRigidActor* px_actor = nullptr;
    physx::PxShape* px_shape = nullptr;
};

// A muzzle as well: its flashes follow where it stands and aims.
class WeaponInstance : public AssetWeapon, public WeaponMuzzle {
    // The constructor and destructor are protected, so the manager needs friendship to create a
    // weapon and to delete it through this type.
    friend class WeaponManager;

public:
    // The overlap buffers' size: past it, a bullet end deals no area damage.
    static constexpr uint32_t kOverlapBufferSize = 1000;

    // AssetWeapon.
    void setShooter(Shooter* shooter, bool clearBullets) override;
    void setOrientation(const Point3D& position, const Point3D& direction) override;
    bool firePullTrigger() override;

    // Returned by value, so a stored result does not follow the weapon as it moves.
    Point3D getPosition() const override { return position_; }
    Point3D getDirection() const override { return direction_; }
    void setCrossHairPose(const Point3D& position, const Point3D& direction);
    void enableCrossHairCorrection(bool enable) { cross_hair_correction_ = enable; }
    // Stored unchecked. The field starts at -1, which cannot be a real lifetime, and the getter
    // passes that on as it is, so test for a negative value before using it as a duration.
    void setBulletLifeOverride(float seconds) { bullet_life_override_ = seconds; }
    float getBulletLifeOverride() const { return bullet_life_override_; }
    void onActivate() {}
    // Calls resetHoming() and nothing else; letting go of the trigger is a separate call,
    // fireReleaseTrigger().
    void onDeactivate() { resetHoming(); }

    void fireReleaseTrigger();
    // The returned ref_ptr shares ownership, so a caller that keeps it keeps the Bullet object
    // alive even after bullets_ has dropped it.
    ref_ptr<Bullet> emitBulletExternal(Point3D position, Point3D direction, Shooter* shooter);
    void clearBullets();
    // This and the three calls after it do nothing; code that branches on this result always takes
    // the false path.
    bool updateAiming() { return false; }
    void updateTargetInfoForLaser(bool) {}
    void instantHit() {}
    void onInstantHit() {}

    // Takes milliseconds, while updateBullets() takes seconds: a 20 ms frame is 20 here but 0.02
    // there.
    void frameMove(float milliseconds);
    void render();

    float getFireCooldown() const { return fire_cooldown_; }
    float getOverheatFactor() const;
    bool getOverheatBlocked() const { return overheat_blocked_; }
    // A time in seconds despite its name, so it can hold fractions; the setter does not clamp it.
    float getLockOnCount() const { return lock_on_count_; }
    void setLockOnCount(float seconds) { lock_on_count_ = seconds; }
    float getLockonPercentage() const;
    float getHomingFactor() const { return homing_factor_; }
    float getHomingPercentage() const { return homing_percentage_; }
    int32_t getHomingID() const { return homing_id_; }
    void resetHoming();
    void updateHomingFactor(float x);
    // Refers to the live member, so copy it if the target must survive the next update.
    const TargetInfo& getTargetInfo() const { return target_info_; }
    // Pass a raycast hit by reference: a pointer to one would convert silently to bool and select
    // this overload.
    void updateTargetInfo(bool unused);
    void updateTargetInfo(const physx::PxRaycastHit& hit);
    const Point3D& getLastHitPosition() const { return last_hit_position_; }
    const std::string& getLastHitPhysXMaterial() const { return last_hit_physx_material_; }
    // The window is in milliseconds, unlike the lock-on and bullet life values, which are in
    // seconds.
    int getBulletImpactsPerTime(double windowMs);
    int32_t getMaxBulletImpactsPerTime() const { return max_bullet_impacts_per_time_; }
    void setMaxBulletImpactsPerTime(int32_t count) { max_bullet_impacts_per_time_ = count; }
    bool getBulletCreated() const { return bullet_created_; }
    void setBulletCreated(bool created) { bullet_created_ = created; }
    bool isTargetCollapsible() const { return is_target_collapsible_; }
    void setIsTargetCollapsible(bool collapsible) { is_target_collapsible_ = collapsible; }
    const ref_ptr<WeaponType>& getWeaponType() const { return weapon_type_; }
    WeaponManager* getWeaponManager() const { return weapon_manager_; }
    Shooter* getShooter() const { return shooter_; }
    // This is the live list, so firing or retiring a bullet while iterating over it can invalidate
    // the iterators.
    const std::vector<ref_ptr<Bullet>>& getBullets() const { return bullets_; }
    bool isTriggerHeld() const { return trigger_held_; }
    const sound::FMOD_EventDefinition& getFMODEventDefinitionFireLoop() const { return fire_loop_; }

    void initSound();
    void stopFireSoundLoop();
    void stopOnHitSoundLoop();
    void updateOnHitSoundLoop();

    // Applies each entry to its actor's model as a bullet contact and tells the bullet's shooter.
    static void applyDamage(std::vector<BulletHitData>& entries);
    // The pose is a non-const reference, so it needs a named matrix, and a caller that reuses that
    // matrix should allow for it having changed.
    void triggerOnDieParticlesForBullet(ref_ptr<Bullet> bullet, matrix_t& pose);
    // Ends a bullet: effects off; unless quiet, area damage and end-of-life particles.
    void onBulletDestroy(ref_ptr<Bullet> bullet, bool quiet);

protected:
    // The type comes as a ref_ptr and is shared, but the manager is a plain pointer that must
    // outlive the weapon.
    WeaponInstance(ref_ptr<WeaponType> type, WeaponManager* manager);
    ~WeaponInstance() override;
    virtual void onFire();

private:
    // Copying is barred because a copy of bullets_ would point to the same Bullet objects, and two
    // weapons would then move and end them.
    WeaponInstance(const WeaponInstance&) = delete;
    WeaponInstance& operator=(const WeaponInstance&) = delete;

    void createBullet(Point3D position, Point3D direction, bool primary);
    void startBulletParticles(Bullet& bullet, const Point3D& particleStart, const Point3D& trailStart,
                              const Point3D& direction);
    void airstrike();
    void updateBullets(float seconds);
    void updateFireSoundLoop();
    // Results go into out in the form applyDamage() takes, which keeps finding the hits apart from
    // applying them.
    void gatherDamageFromSphere(const Point3D& centre, float radius, float radialForce, float radialVelocity,
                                float damage, ref_ptr<Bullet>& bullet, std::vector<BulletHitData>& out);
    // Each radius has its own force, velocity and damage, in that order. All eight are floats, so
    // swapped arguments still compile.
    void gatherDamageFromSphere2(const Point3D& centre, float innerRadius, float innerForce, float innerVelocity,
                                 float innerDamage, float outerRadius, float outerForce, float outerVelocity,
                                 float outerDamage, ref_ptr<Bullet>& bullet, std::vector<BulletHitData>& out);
    void placeParticleEffectOnHitActor(unsigned actorIndex, ParticleEffectInstance* instance, const matrix_t& pose,
                                       const Point3D& normal);
    void spawnOnDieEffect(ParticleEffectType* type, Bullet& bullet, const matrix_t& pose);

    std::vector<double> impact_times_;
    int32_t max_bullet_impacts_per_time_ = 10;
    Point3D last_hit_position_;
    sound::FMOD_EventDefinition fire_loop_;
    sound::FMOD_EventDefinition hit_loop_;
    bool hit_loop_started_ = false;
    ref_ptr<WeaponType> weapon_type_;
    // Together with the unit vector along x below, this gives the weapon a usable pose before the
    // first setOrientation().
    Point3D position_ = Point3D(0.0f, 10.0f, 0.0f);
    Point3D direction_ = Point3D(1.0f, 0.0f, 0.0f);
    float fire_cooldown_ = 0.0f;
    TargetInfo target_info_;
    bool trigger_held_ = false;
    bool bullet_created_ = false;
    std::vector<ref_ptr<Bullet>> bullets_;
    float overheat_ = 0.0f;
    bool overheat_blocked_ = false;
    // Not owned. The constructor takes no shooter, so code that can run before setShooter() must
    // allow for null.
    Shooter* shooter_ = nullptr;
    float homing_factor_ = 0.0f;
    float homing_angle_scale_ = 0.0f;
    // Starts at 1 while homing_factor_ starts at 0, so a zero percentage cannot be used to
    // recognise a fresh weapon.
    float homing_percentage_ = 1.0f;
    int32_t homing_id_ = -1;
    // Starts equal to homing_id_, so a first comparison of the two shows no change.
    int32_t previous_homing_id_ = -1;
    // Has no default, unlike shooter_, so any constructor added must set it or it stays
    // indeterminate.
    WeaponManager* weapon_manager_;
    bool is_target_collapsible_ = false;
    std::string last_hit_physx_material_;
    bool fire_loop_playing_ = false;
    float lock_on_count_ = 0.0f;
    float bullet_life_override_ = -1.0f;
    // Kept apart from position_ and direction_, so the crosshair's line and the muzzle's line can
    // differ.
    Point3D cross_hair_position_;
    Point3D cross_hair_direction_;
    bool cross_hair_correction_ = true;
};
