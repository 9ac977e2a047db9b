// The fifteen particle effects. Each draws over the position attribute and
// is registered under its class name; the particle engine and the fluid
// particle renderers fetch them by that name. The glow and emissive pairs
// add their technique under a key of their own stage, so both technique
// types of such an effect, and every effect naming the key, share one
// technique object.
#pragma once

#include "Renderer/Effect.h"

class ParticleEffectBase : public Effect {
public:
    // The position attribute's component bit.
    static constexpr uint32_t kPositionComponent = 1;

    ParticleEffectBase() : Effect(kPositionComponent) {}
};

#define TARVISK_PARTICLE_EFFECT(Name)                          \
    class Name : public ParticleEffectBase {                   \
    public:                                                    \
        static constexpr const char* kName = #Name;            \
        Effect* Clone() override { return new Name(); }        \
        const char* GetName() const override { return kName; } \
        void DefineTechniques() override;                      \
    };

TARVISK_PARTICLE_EFFECT(Particle2DEffect)
TARVISK_PARTICLE_EFFECT(Particle2DDiffuseEffect)
TARVISK_PARTICLE_EFFECT(Particle2DFluidDust)
TARVISK_PARTICLE_EFFECT(Particle2DFullscreenEffect)
TARVISK_PARTICLE_EFFECT(Particle2DHardEffect)
TARVISK_PARTICLE_EFFECT(Particle2DIlluminationEffect)
TARVISK_PARTICLE_EFFECT(Particle2DOrthoEffect)
TARVISK_PARTICLE_EFFECT(Particle2DPostEffect)
TARVISK_PARTICLE_EFFECT(Particle2DRefractedEffect)
TARVISK_PARTICLE_EFFECT(Particle2DSharpGlow)
TARVISK_PARTICLE_EFFECT(Particle2DSharpGlowFlareEffect)
TARVISK_PARTICLE_EFFECT(Particle2DVolumeEffect)
TARVISK_PARTICLE_EFFECT(ParticleDebris)
TARVISK_PARTICLE_EFFECT(ParticleEmissiveEffect)
TARVISK_PARTICLE_EFFECT(ParticleSoftGlowEffect)

#undef TARVISK_PARTICLE_EFFECT
