// Particles of an effect moved by a physics particle system or fluid: slots
// with positions, velocities and lifetimes, emitted and released in batches
// once per frame on the main thread, between physics steps.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"
#include "Physic/PhysicModel.h"

struct PhysicParticleDesc {
    uint32_t max_particles = 0;
    float restitution = 0.5f;
    float viscosity = 6.0f;
    float stiffness = 20.0f;
    float dynamic_friction = 0.05f;
    float particle_size = 0.1f;
    float damping = 0.0f;
    float max_motion_distance = 2.0f;
};

// Many particles for addParticles; indices are optional.
struct PhysicParticleBuffer {
    std::vector<Point3D> positions;
    std::vector<Point3D> velocities;
    std::vector<float> lifetimes;
    std::vector<uint32_t> indices;
};

class FluidParticleSystem : public PhysicModel {
public:
    explicit FluidParticleSystem(bool fluid);
    ~FluidParticleSystem() override;

    // False, keeping what exists, while fluids are off or when PhysX refuses.
    bool createPxParticleSystem(const PhysicParticleDesc& desc);
    // The slot; -1 without a PhysX object, when full or refused (then nothing is counted).
    int32_t addParticle(const Point3D* position, const Point3D* velocity, float lifetime);
    // Takes as many as there are free slots; returns how many were created.
    uint32_t addParticles(PhysicParticleBuffer& buffer);
    // The slot reserved for the next step; -1 without a PhysX object or a free slot.
    int32_t queueParticle(const Point3D& position, const Point3D& velocity, float lifetime);
    void releaseParticle(uint32_t slot);
    void stepParticleLifetimes(float elapsed);

    physx::PxParticleBase* getPxParticleSystem() const { return particle_system_; }
    uint32_t getLiveCount() const { return live_count_; }
    uint32_t getSlotRange() const { return slot_range_; }
    uint32_t getFreeSlotCount() const { return static_cast<uint32_t>(free_slots_.size()); }
    const std::vector<Point3D>& getPositions() const { return positions_; }
    const std::vector<Point3D>& getVelocities() const { return velocities_; }
    const std::vector<float>& getLifetimes() const { return lifetimes_; }
    const std::vector<uint16_t>& getParticleFlags() const { return particle_flags_; }

private:
    void releasePxObject();
    bool createInPhysX(uint32_t count, const uint32_t* slots, const Point3D* positions, const Point3D* velocities);

    physx::PxParticleBase* particle_system_ = nullptr;
    bool is_fluid_;
    std::vector<Point3D> positions_;
    std::vector<Point3D> velocities_;
    std::vector<float> lifetimes_;
    std::vector<uint16_t> particle_flags_;
    std::vector<uint32_t> free_slots_;
    uint32_t live_count_ = 0;
    uint32_t slot_range_ = 0;
    PhysicParticleBuffer pending_;
    std::vector<uint32_t> pending_release_;
};
