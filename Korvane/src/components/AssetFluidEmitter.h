// What an asset with the "FluidEmitter" component emits when struck: a
// splash at the contact points, the whole sampled volume of a dynamic piece
// the first time a bullet strikes it, and the volume of the first mesh when
// a bullet enters its trigger. One emitter feeds one particle system and
// writes the colours and turns of the particles it added to that system's
// renderer; the group of an instance's emitters is its collision listener.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"
#include "Physic/FluidParticleSystem.h"
#include "Physic/PhysicContact.h"

class AssetInstance;
class FluidParticleRenderer;
struct AssetVolumeDef;

struct MeshHit {
    int32_t released = 0;
    int32_t hit_count = 0;
    // The engine frame of the last hit.
    int32_t last_frame = 0;
};

// Positions, velocities, lifetimes in milliseconds and the indices the system filled in.
using FluidParticleData = PhysicParticleBuffer;

class AssetFluidEmitter {
public:
    enum Flags : int32_t {
        SPLASH_ON_BULLET = 1,
        SPLASH_ON_ANY = 2,
        RELEASE_ON_BULLET = 4,
    };
    static constexpr int32_t kFluidFlags = 13;
    static constexpr int32_t kDebrisFlags = 5;
    static constexpr float kSplashJitter = 0.1f;

    AssetFluidEmitter(AssetInstance* instance, FluidParticleSystem* system, FluidParticleRenderer* renderer,
                      AssetVolumeDef* volume, float particlesPerSecond = 1.0f, float emitSpeed = 0.0f,
                      float lifeTime = 10.0f);
    virtual ~AssetFluidEmitter() = default;
    AssetFluidEmitter(const AssetFluidEmitter&) = delete;
    AssetFluidEmitter& operator=(const AssetFluidEmitter&) = delete;

    virtual void onCollide(PhysicContact& contact);
    virtual void onUpdate(float frameTimeMs) { (void)frameTimeMs; }
    virtual void onTriggered(PhysicTrigger& trigger);
    // Adds the sampled volume of mesh a, placed by the mesh's world matrix, all at the velocity.
    void emit(uint32_t mesh, const Point3D& velocity);

    // One record per mesh of the instance's collision mesh, when it has one and none are kept yet.
    void sizeMeshHits();
    // The system and its renderer went away with the physics scene: the emitter adds nothing from now on.
    void forgetSystem(const FluidParticleSystem* system);

    void setFlags(int32_t flags) { flags_ = flags; }
    int32_t getFlags() const { return flags_; }
    const std::vector<MeshHit>& getMeshHits() const { return mesh_hits_; }
    FluidParticleSystem* getSystem() const { return system_; }
    FluidParticleRenderer* getRenderer() const { return renderer_; }
    AssetInstance* getInstance() const { return instance_; }
    float getLifeTime() const { return life_time_; }
    float getParticlesPerSecond() const { return particles_per_second_; }
    float getEmitSpeed() const { return emit_speed_; }

private:
    void splash(const PhysicContact& contact);
    void release(const PhysicContact& contact);
    // Hands pending_ to the system; the colour of the k-th accepted particle comes from colourOf(k).
    template <typename ColourOf>
    void handOver(const ColourOf& colourOf);
    uint32_t randomVolumeColour() const;

    AssetInstance* instance_;
    FluidParticleSystem* system_;
    AssetVolumeDef* volume_def_;
    FluidParticleRenderer* renderer_;
    FluidParticleData pending_;
    float particles_per_second_;
    float emit_speed_;
    float life_time_;
    int32_t flags_ = SPLASH_ON_ANY;
    std::vector<MeshHit> mesh_hits_;
};

// The emitters of one asset instance, the fluid one first, as its collision listener.
class AssetFluidEmitterCombound : public CollisionListener {
public:
    AssetFluidEmitterCombound(AssetInstance* instance, std::vector<AssetFluidEmitter*> emitters)
        : instance_(instance), emitters_(std::move(emitters)) {}
    ~AssetFluidEmitterCombound() override;
    AssetFluidEmitterCombound(const AssetFluidEmitterCombound&) = delete;
    AssetFluidEmitterCombound& operator=(const AssetFluidEmitterCombound&) = delete;

    void notifyCollide(PhysicContact& contact) override;
    void notifyTrigger(PhysicTrigger& trigger) override { (void)trigger; }
    void notifyTriggered(PhysicTrigger& trigger) override;

    AssetInstance* getInstance() const { return instance_; }
    const std::vector<AssetFluidEmitter*>& getEmitters() const { return emitters_; }

private:
    AssetInstance* instance_;
    std::vector<AssetFluidEmitter*> emitters_;
};
