// The updaters of a weapon type's three particle effects: bullet sprites that
// their bullets move, bullet trails and muzzle flashes. Each keeps a copy of
// the record it last emitted with; its per-particle step reads that copy.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/WeaponParticleParams.h"

// Where a weapon's muzzle is now: the flash parts follow it while they live. The weapon instance implements it
// and must outlive its flashes' 50 ms or so, or end them first.
class WeaponMuzzle {
public:
    virtual ~WeaponMuzzle() = default;
    virtual Point3D getPosition() const = 0;
    virtual Point3D getDirection() const = 0;
};

// An 8 by 8 texture atlas for all three.
constexpr int kWeaponAtlasRows = 8;
constexpr int kWeaponAtlasColumns = 8;

class BulletParticleUpdater : public AbstractParticleUpdaterOld {
public:
    BulletParticleUpdater();
    void OnInit() override {}
    void OnInitNewParticle(Particle*) override {}
    void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) override;
    void OnPerFrameUpdate() override {}
    void OnUpdateParticleParameters(Particle* particle) override;
    void OnParticleLifeEnds(Particle*) override {}
    const VertexDescription& GetVertexDescription() const override;
    void EmitParticles(int count) override;

    // Null when the updater holds its limit or there is no particle engine.
    Particle* emit(const BulletParticleParams& params);
    const BulletParticleParams& getParams() const { return params_; }

private:
    BulletParticleParams params_;
};

class BulletTrailUpdater : public AbstractParticleUpdaterOld {
public:
    enum Kind { kHead = 0, kPuff = 1, kFlame = 2, kGlow = 3 };

    BulletTrailUpdater();
    void OnInit() override {}
    void OnInitNewParticle(Particle*) override {}
    void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) override;
    void OnPerFrameUpdate() override {}
    void OnUpdateParticleParameters(Particle* particle) override;
    void OnParticleLifeEnds(Particle* particle) override { particle->user_data = nullptr; }
    const VertexDescription& GetVertexDescription() const override;
    void EmitParticles(int) override {}

    // The trail's head (null when the updater holds its limit or there is no engine); a trail cut short by the
    // limit keeps what it made.
    Particle* emit(const BulletTrailParams& params);
    const BulletTrailParams& getParams() const { return params_; }

private:
    void stepHead(Particle* head);
    void stepPuff(Particle* puff) const;
    BulletTrailParams params_;
};

class MuzzleFlashUpdater : public AbstractParticleUpdaterOld {
public:
    enum Kind { kSpike = 0, kDirectional = 1, kSmoke = 2 };

    MuzzleFlashUpdater();
    void OnInit() override {}
    void OnInitNewParticle(Particle*) override {}
    void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) override;
    void OnPerFrameUpdate() override {}
    void OnUpdateParticleParameters(Particle* particle) override;
    void OnParticleLifeEnds(Particle* particle) override { particle->user_data = nullptr; }
    const VertexDescription& GetVertexDescription() const override;
    void EmitParticles(int count) override;

    // Nothing when the updater holds its limit; a flash cut short keeps what it made.
    void emit(const MuzzleFlashParams& params, WeaponMuzzle* muzzle);
    const MuzzleFlashParams& getParams() const { return params_; }
    // The flash's own generator: a 32-bit state starting at 5, times 16807 per draw, low 31 bits over 2^31.
    float draw();

private:
    Particle* take();
    MuzzleFlashParams params_;
    uint32_t random_state_ = 5;
};
