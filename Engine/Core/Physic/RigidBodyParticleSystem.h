// Particles of an effect as small rigid spheres, one body per slot, spawned
// and released in batches once per frame on the main thread, between steps.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"
#include "Physic/PhysicModel.h"

class RigidBodyParticleSystem : public PhysicModel {
public:
    RigidBodyParticleSystem();
    ~RigidBodyParticleSystem() override;

    void setCollisionGroup(uint32_t group);
    void setMaterialID(uint32_t id);
    void setMaxCount(uint32_t count);
    void setFriction(float friction);
    void setRestitution(float restitution);
    void setDamping(float damping);
    void setRadius(float radius);
    uint32_t getCollisionGroup() const { return collision_group_; }
    uint32_t getMaterialID() const { return material_id_; }
    uint32_t getMaxCount() const { return max_count_; }

    // Reserves a slot (each pending spawn its own) and defers the body to update.
    int32_t addParticle(const Point3D& position, const Point3D& velocity, float value);
    void queueRelease(uint32_t slot);
    void releaseNow(uint32_t slot);
    // Spawns, releases, then reads every body's position and velocity; returns the slot count.
    uint32_t update(float elapsed);

    Point3D getPosition(uint32_t slot) const { return slot < positions_.size() ? positions_[slot] : Point3D(); }
    Point3D getVelocity(uint32_t slot) const { return slot < velocities_.size() ? velocities_[slot] : Point3D(); }
    PhysicActor* getSlotActor(uint32_t slot) const { return slot < actors_.size() ? actors_[slot] : nullptr; }

private:
    struct Spawn {
        int32_t slot;
        Point3D position;
        Point3D velocity;
        float value;
    };
    void pushDamping();

    uint32_t collision_group_ = 0;
    uint32_t material_id_ = 0;
    float friction_ = 0.5f;
    float restitution_ = 0.1f;
    float damping_ = 0.0f;
    float radius_ = 0.1f;
    uint32_t max_count_ = 0;
    physx::PxMaterial* px_material_ = nullptr;
    std::vector<Spawn> pending_spawns_;
    std::vector<uint32_t> pending_release_;
    std::vector<Point3D> positions_;
    std::vector<Point3D> velocities_;
};
