// The particle effects: plain effects over the position attribute alone,
// each registered under its class name. Their technique variants belong to
// the particle shader family, which this build does not have yet, so they
// define none and say so once.
#pragma once

#include "Core/Renderer/Effect.h"

class ParticleEffectBase : public Effect {
public:
    // The position attribute's component bit.
    static constexpr uint32_t kPositionComponent = 1;

    ParticleEffectBase() : Effect(kPositionComponent) {}
    void DefineTechniques() override;
};

#define KORVANE_PARTICLE_EFFECT(Name)                          \
    class Name : public ParticleEffectBase {                   \
    public:                                                    \
        Effect* Clone() override { return new Name(); }        \
        const char* GetName() const override { return #Name; } \
    };

KORVANE_PARTICLE_EFFECT(Particle2DEffect)
KORVANE_PARTICLE_EFFECT(Particle2DDiffuseEffect)
KORVANE_PARTICLE_EFFECT(Particle2DFluidDust)
KORVANE_PARTICLE_EFFECT(Particle2DFullscreenEffect)
KORVANE_PARTICLE_EFFECT(Particle2DHardEffect)
KORVANE_PARTICLE_EFFECT(Particle2DIlluminationEffect)
KORVANE_PARTICLE_EFFECT(Particle2DOrthoEffect)
KORVANE_PARTICLE_EFFECT(Particle2DPostEffect)
KORVANE_PARTICLE_EFFECT(Particle2DRefractedEffect)
KORVANE_PARTICLE_EFFECT(Particle2DSharpGlow)
KORVANE_PARTICLE_EFFECT(Particle2DSharpGlowFlareEffect)
KORVANE_PARTICLE_EFFECT(Particle2DVolumeEffect)
KORVANE_PARTICLE_EFFECT(ParticleDebris)
KORVANE_PARTICLE_EFFECT(ParticleEmissiveEffect)
KORVANE_PARTICLE_EFFECT(ParticleSoftGlowEffect)

#undef KORVANE_PARTICLE_EFFECT
