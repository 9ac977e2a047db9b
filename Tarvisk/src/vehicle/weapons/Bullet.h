// One projectile in flight. It moves along its forward axis, finds what it
// hits with one physics ray a frame, steers when its type asks for guidance,
// reports a hit to the struck model and to the peers, and plays its sounds.
// A bullet the peers must know is entered into a process-wide registry under
// its network object id, so that hit messages can name it.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Network/NetworkObjectID.h"
#include "Korvane/GameHost.h"
#include "Korvane/components/AssetBullet.h"

namespace FMOD {
class Event;
}
class BulletHitMessage;
struct Particle;
class ParticleEffectInstance;
class PhysicActor;
class PhysicModel;
class Shootable;
class Shooter;
class WeaponInstance;
class WeaponType;

class Bullet : public Referenced, public AssetBullet {
public:
    // What hit() is told: the struck actor, a material id, where, and whether a peer reported it.
    struct HitRecord {
        PhysicActor* actor = nullptr;
        int32_t material_id = 0;
        Point3D position;
        Point3D normal;
        float extra = 0.0f;  // only carried to the hit message
        bool remote = false;
    };

    // `clock` is the weapon manager's, which makes and pools the bullet.
    Bullet(Shooter* shooter, WeaponType* weaponType, WeaponInstance* weaponInstance,
           const ClockHost& clock = GameHost::running());

    void reset(WeaponInstance* weaponInstance, Shooter* shooter);
    void deactivate();
    void stopEffects();

    void setPosition(const Point3D& position);
    void setDirection(const Point3D& direction);
    Point3D getDirection() const { return pose_.getForwardFast(); }
    Point3D getPosition() const { return pose_.getTrans(); }
    const matrix_t& getPose() const { return pose_; }

    void startFlyEffect();
    void playFireSound(const Point3D& position);
    void setFireSoundPosition(const Point3D& position);
    void updateFlySound();
    void stopFlySound();
    void playImpactSound(const Point3D& position, bool withEffects);

    void update();
    void steerTowards(const Point3D& target);
    void hit(const HitRecord& record);
    // False when the message names no actor this peer knows, or when it is refused (see the source).
    bool applyRemoteHit(const BulletHitMessage& message);
    void reflect();
    void placeImpactDecal(int32_t actorIndex, const Point3D& position, const Point3D& normal);
    Shootable* findShootableForActor(PhysicActor* actor) const;
    bool isShotByHuman() const;

    // Registry. A held key or a registered bullet refuses; true when entered.
    bool registerId(const NetworkObjectID& id);
    // A peer's bullet: refused as well when the id's GUID is not the peer that sent it.
    bool registerRemoteId(const NetworkObjectID& id, uint64_t senderPeer);
    void unregisterId();
    const NetworkObjectID& getId() const { return id_; }
    bool isRegistered() const { return registered_; }

    // AssetBullet: what the asset components read.
    const std::string& getWeaponTypeName() const override;
    float getDamage() const override;
    Shooter* getShooter() const override { return shooter_; }

    WeaponType* getWeaponType() const { return weapon_type_; }
    WeaponInstance* getWeaponInstance() const { return weapon_instance_; }
    float getAge() const { return age_; }
    void setAge(float seconds) { age_ = seconds; }
    bool isSilent() const { return silent_; }
    void setSilent(bool silent) { silent_ = silent; }
    bool isHit() const { return hit_; }
    const Point3D& getHitPosition() const { return hit_position_; }
    const Point3D& getHitNormal() const { return hit_normal_; }
    const Point3D& getTargetVelocity() const { return target_velocity_; }
    int32_t getTerrainMaterialId() const { return terrain_material_id_; }
    int32_t getPhysicMaterialId() const { return physic_material_id_; }
    // The struck object's own material, set while it handles the hit (a car shield names its own).
    void setPhysicMaterialId(int32_t id) { physic_material_id_ = id; }
    int32_t getHitActorIndex() const { return hit_actor_index_; }
    const Point3D& getVelocity() const { return velocity_; }
    const Point3D& getPreviousPosition() const { return previous_position_; }
    bool getEndWithEffects() const { return end_with_effects_; }
    int32_t getHomingTargetId() const { return homing_target_id_; }
    float getHomingFactor() const { return homing_factor_; }
    void setHomingFactor(float factor) { homing_factor_ = factor; }
    void setModelOffset(float forward, float upward, float sideways);
    const Point3D& getNoisePosition() const { return noise_position_; }
    const Point3D& getNoiseVelocity() const { return noise_velocity_; }
    float getNoisePhase() const { return noise_phase_; }
    ParticleEffectInstance* getFlyEffect() const { return fly_effect_.get(); }
    FMOD::Event* getFlyEvent() const { return fly_event_; }
    // One particle each of the weapon type's bullet sprites and trails, or none.
    void setBulletParticle(Particle* particle) { bullet_particle_ = particle; }
    void setTrailParticle(Particle* particle) { trail_particle_ = particle; }
    Particle* getBulletParticle() const { return bullet_particle_; }
    Particle* getTrailParticle() const { return trail_particle_; }

protected:
    ~Bullet() override;

private:
    float frameTimeMs() const { return clock_.frame().time_step_ms; }
    void takeHomingFromWeapon();
    matrix_t drawnPose() const;
    // The body of a physics particle the segment passes within reach of, with its material; null when none.
    static PhysicActor* particleBodyOnSegment(const Point3D& start, const Point3D& delta, int32_t& materialId);

    const ClockHost& clock_;
    FMOD::Event* impact_event_ = nullptr;
    FMOD::Event* fly_event_ = nullptr;
    FMOD::Event* fire_event_ = nullptr;
    bool fly_sound_started_ = false;
    bool end_with_effects_ = true;
    float age_ = 0.0f;
    bool silent_ = false;
    bool hit_ = false;
    Point3D hit_position_;
    Point3D hit_normal_;
    Point3D target_velocity_;
    int32_t terrain_material_id_ = -1;
    int32_t physic_material_id_ = -1;
    int32_t hit_actor_index_ = -1;
    Point3D previous_position_;
    Point3D velocity_;
    Particle* bullet_particle_ = nullptr;
    Particle* trail_particle_ = nullptr;
    ref_ptr<ParticleEffectInstance> fly_effect_;
    matrix_t pose_;
    float model_offset_[3] = {0.0f, 0.0f, 0.0f};
    WeaponType* weapon_type_;
    WeaponInstance* weapon_instance_;
    Shooter* shooter_;
    int32_t homing_target_id_ = -1;
    float homing_factor_ = 0.0f;
    NetworkObjectID id_;
    bool registered_ = false;
    Point3D noise_position_;
    Point3D noise_velocity_;
    float noise_phase_ = 0.0f;
};

// The object a hit actor belongs to, for an impact effect that keeps to it: a collision mesh instance (model types
// 2, 3 and 8) or a vehicle's chassis (type 4); neither for any other actor.
struct ImpactEffectDesc impactDescFor(PhysicActor* actor);

// The bullet registered under the id, or null.
Bullet* findBulletById(const NetworkObjectID& id);
// How many bullets the registry holds.
size_t getRegisteredBulletCount();
