// The records the physics engine hands to receivers of contacts, triggers and
// contact modification, and the receiver interfaces.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"
#include "PxPhysicsAPI.h"

class PhysicActor;

// What a bullet contact carries: where it hit, in world space, and the velocity
// the hit gives a part it breaks loose.
class Bullet;

// One damage entry of a bullet: its own hit or one actor of its area damage. The weapon system fills it; a bullet
// contact (kind 0x81) carries it, and the engine reads only the push (position, velocity) from it.
struct BulletHitData {
    PhysicActor* actor = nullptr;
    Bullet* bullet = nullptr;  // not owned
    float damage = 0.0f;
    Point3D position;
    Point3D force;
    Point3D velocity;        // a velocity impulse along the line from the bullet to the actor
    int32_t direct_hit = 0;  // 1 for the bullet's own hit, 0 for area damage
};

struct PhysicContact {
    PhysicActor* other_actor = nullptr;
    PhysicActor* own_actor = nullptr;
    // A copy of the reported pair whose stream is owned by the engine's queue.
    physx::PxContactPair pair;
    uint32_t events = 0;
    void* extra = nullptr;
    // Set on bullet contacts only; owned by the sender for the call.
    const BulletHitData* bullet_hit = nullptr;
    std::vector<physx::PxContactPairPoint> points;
};

struct PhysicTrigger {
    physx::PxShape* trigger_shape = nullptr;
    physx::PxShape* other_shape = nullptr;
    uint32_t status = 0;  // 4 touch found, 16 touch lost

    // The wrapper behind each shape; null for a null shape or an actor without one.
    PhysicActor* getTriggerPhysicActor() const;
    PhysicActor* getOtherPhysicActor() const;
};

struct PhysicContactModify {
    PhysicActor* actor0 = nullptr;
    PhysicActor* actor1 = nullptr;
    uint8_t own_index = 0;
    physx::PxContactSet* contacts = nullptr;
};

class CollisionListener {
public:
    virtual ~CollisionListener() = default;
    virtual void notifyCollide(PhysicContact& contact) = 0;
    virtual void notifyTrigger(PhysicTrigger& trigger) = 0;
    virtual void notifyTriggered(PhysicTrigger&) {}
};

class PhysicContactCallback {
public:
    virtual void OnContact(PhysicContact& contact) = 0;

protected:
    ~PhysicContactCallback() = default;
};

class PhysicTriggerCallback {
public:
    virtual void OnTrigger(PhysicTrigger& trigger) = 0;

protected:
    ~PhysicTriggerCallback() = default;
};

// Runs on the step's threads while the step runs; must not touch the engine's queues or lists.
class PhysicModifyContactCallback {
public:
    virtual bool OnModifyContact(PhysicContactModify& modify) = 0;

protected:
    ~PhysicModifyContactCallback() = default;
};

// Called around each step: on the worker in substep mode.
class PhysicOnSubstepInterface {
public:
    virtual void onBeforeSimulate() {}
    virtual void onSubstep(float seconds) = 0;
    virtual void onFetchedResults() {}

protected:
    ~PhysicOnSubstepInterface() = default;
};
