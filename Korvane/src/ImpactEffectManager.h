// What weapon hits leave behind: decals projected onto the struck spot and
// particle effects placed where a weapon hit an object. Both follow the model
// or physics asset they sit on, live for a while and go. One manager entity
// per level owns them, updates them each frame, draws the decals, caps their
// number and fades the oldest out when there are too many.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Renderer/ManagedTexture2.h"
#include "Scene/AbstractEntity.h"
#include "ParticleModule/ParticleEffectInstance.h"

class Effect;

// What every impact effect is built from. The type is the subclass's to set.
struct ImpactEffectDesc {
    int32_t type = 0;
    ref_ptr<M3DInstance> owner;
    ref_ptr<CollisionMeshInstance> collision_mesh;
    Point3D position;
    Point3D normal;
    float size = 0.0f;
    float lifetime = 0.0f;  // milliseconds
    matrix_t impact_orientation;
    Point3D source_position;
};

class ImpactEffect : public Referenced {
public:
    static constexpr int32_t kDecal = 0;
    static constexpr int32_t kParticleEffect = 1;

    virtual void update(float elapsedMs) = 0;
    virtual void render(Effect* decalEffect, Effect* texturedDecalEffect) = 0;
    virtual bool isAlive() const { return remaining_lifetime_ > 0.0f; }
    // 0 when new, 1 at the end of its life.
    virtual float getAgeRatio() const;
    // Lets the effect end within the last fifth of its lifetime; one already there keeps its time.
    virtual void fadeOut();

    int32_t getType() const { return type_; }
    float getMaxLifetime() const { return max_lifetime_; }
    float getRemainingLifetime() const { return remaining_lifetime_; }
    // In the owner's (or collision mesh's) space when the effect sits on one, else in world space.
    const Point3D& getPosition() const { return position_; }
    const Point3D& getSourcePosition() const { return source_position_; }
    const Point3D& getNormal() const { return normal_; }
    float getSize() const { return size_; }
    const matrix_t& getPlacement() const { return placement_; }
    const matrix_t& getImpactOrientation() const { return impact_orientation_; }

protected:
    explicit ImpactEffect(const ImpactEffectDesc& desc);
    ~ImpactEffect() override;
    // The pose of what the effect sits on: the owner's, else the first mesh of the collision mesh.
    bool currentCarrierPose(matrix_t& pose) const;
    // Takes position and source position into the carrier's space (full transform, divided by w).
    void toCarrierSpace();

    ref_ptr<M3DInstance> owner_;
    ref_ptr<CollisionMeshInstance> collision_mesh_;
    float max_lifetime_;
    float remaining_lifetime_;
    int32_t type_;
    Point3D position_;
    float size_;
    matrix_t placement_;
    matrix_t impact_orientation_;
    Point3D source_position_;
    Point3D side_axis_;
    Point3D normal_;
};

// A decal drawn by a projector that looks along the shot onto the struck spot.
class ImpactDecal : public ImpactEffect {
public:
    // A near-flat projector: wider fields of view than this turn the projection over.
    static constexpr float kMaxFieldOfViewDegrees = 179.0f;

    ImpactDecal(ImpactEffectDesc desc, const ref_ptr<ManagedTexture2>& diffuse,
                const ref_ptr<ManagedTexture2>& normalMap);

    void update(float elapsedMs) override;
    void render(Effect* decalEffect, Effect* texturedDecalEffect) override;
    virtual void updateProjection();

    // 1 until four fifths of the lifetime have passed, then falling linearly to 0.
    float alpha() const;
    const matrix_t& getTextureMatrix() const { return texture_matrix_; }
    const Point3D& getSideAxis() const { return side_axis_; }
    bool isTextured() const { return first_texture_ || second_texture_; }
    // The parameters the decal draws with.
    EffectParams drawParams() const;

protected:
    ~ImpactDecal() override;

private:
    matrix_t texture_matrix_;
    ref_ptr<ManagedTexture2> first_texture_;
    ref_ptr<ManagedTexture2> second_texture_;
};

// A weapon's particle effect kept on the object it hit; it lives as long as its particles do.
class ImpactParticleEffect : public ImpactEffect {
public:
    ImpactParticleEffect(ImpactEffectDesc desc, const ref_ptr<ParticleEffectInstance>& instance);

    void update(float elapsedMs) override;
    // The particle engine draws the effect.
    void render(Effect*, Effect*) override {}
    // Without an instance there is nothing to keep: it is not alive.
    bool isAlive() const override;
    ParticleEffectInstance* getInstance() const { return instance_.get(); }

protected:
    ~ImpactParticleEffect() override;

private:
    ref_ptr<ParticleEffectInstance> instance_;
};

class ImpactEffectManager : public AbstractEntity {
public:
    static constexpr const char* kDecalEffect = "ImpactDecalEffect";
    static constexpr const char* kTexturedDecalEffect = "ImpactDecalTextureEffect";
    static constexpr std::size_t kMaxDecals = 100;
    // Placing a decal at this many fades the oldest down to kKeptDecals.
    static constexpr std::size_t kFadeOutDecals = 90;
    static constexpr std::size_t kKeptDecals = 75;

    static constexpr ERenderStage kRenderStage = 7;

    ImpactEffectManager();
    AbstractEntity* Clone() override { return new ImpactEffectManager(); }
    // The name level loading makes the manager under.
    const char* GetType() override { return "ImpactDecalManager"; }
    bool compareType(const std::type_info& type) override { return type == typeid(*this); }

    // The most recently made manager; null when there is none.
    static ImpactEffectManager* getInstance() { return this_; }

    void Init(const char* argument) override;
    void FrameMove(const FrameContext& frame) override;
    void Render() override;

    // Decals beyond kMaxDecals are dropped; particle effects have no limit; other types are ignored.
    void placeImpactEffect(ref_ptr<ImpactEffect> effect);
    // Fades out the oldest decals by age ratio, keeping kKeptDecals.
    void forcePartialImpactEffectFadeOut();
    // Ages the decals by the scaled time and the particle effects by the plain one, dropping the dead.
    void advance(float decalMs, float particleMs);

    std::size_t numDecals() const { return decals_.size(); }
    std::size_t numParticleEffects() const { return particle_effects_.size(); }
    const std::list<ref_ptr<ImpactEffect>>& getDecals() const { return decals_; }
    const std::vector<ref_ptr<ImpactEffect>>& getParticleEffects() const { return particle_effects_; }
    void clear();

    Effect* getDecalEffect() const { return decal_effect_; }
    Effect* getTexturedDecalEffect() const { return textured_effect_; }

protected:
    ~ImpactEffectManager() override;

private:
    static ImpactEffectManager* this_;
    std::list<ref_ptr<ImpactEffect>> decals_;
    std::vector<ref_ptr<ImpactEffect>> particle_effects_;
    // Decals dropped since the last Render: a recorded draw command may still read their placement, so they are
    // released only when the next frame is drawn, after the previous one has played.
    std::vector<ref_ptr<ImpactEffect>> retired_;
    Effect* decal_effect_ = nullptr;
    Effect* textured_effect_ = nullptr;
};
