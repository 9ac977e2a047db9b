/*
 * Names the techniques that each particle effect can be drawn with. Most effects offer a technique
 * for forward drawing only, while the dust and debris effects offer theirs for deferred drawing
 * too. The glow flare, emissive and soft glow effects build their techniques for a given stage and
 * register them under a key that spells out that stage.
 */
#include "Graphics/gfx/techniques/particles/ParticleEffects.h"

#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

namespace {

// T is built by offerTechnique, so this route has no place to pass a stage.
template <class T>
void offerForward(Effect& effect, const char* name) {
    offerTechnique<T>(effect, name, Effect::TT_FORWARD);
}

// Offers the same class under the same name for both technique types.
template <class T>
void offerBoth(Effect& effect, const char* name) {
    offerTechnique<T>(effect, name, Effect::TT_FORWARD);
    offerTechnique<T>(effect, name, Effect::TT_DEFERRED);
}

// The first instance registered under the key serves both types; AddTechnique discards the second.
template <class T>
void addBoth(Effect& effect, const char* key, TechniqueStage stage) {
    effect.AddTechnique(new T(stage), key, Effect::TT_FORWARD);
    effect.AddTechnique(new T(stage), key, Effect::TT_DEFERRED);
}

}  // namespace

void Particle2DEffect::DefineTechniques() { offerForward<Particle2DTechnique>(*this, "Particle2DTechnique"); }

void Particle2DDiffuseEffect::DefineTechniques() {
    offerForward<Particle2DDiffuseTechnique>(*this, "Particle2DDiffuseTechnique");
}

void Particle2DFluidDust::DefineTechniques() {
    offerBoth<Particle2DFluidDustTechnique>(*this, "Particle2DFluidDustTechnique");
}

void Particle2DFullscreenEffect::DefineTechniques() {
    offerForward<Particle2DFullscreenTechnique>(*this, "Particle2DFullscreenTechnique");
}

void Particle2DHardEffect::DefineTechniques() {
    offerForward<Particle2DHardTechnique>(*this, "Particle2DHardTechnique");
}

void Particle2DIlluminationEffect::DefineTechniques() {
    offerForward<Particle2DIlluminationTechnique>(*this, "Particle2DIlluminationTechnique");
}

void Particle2DOrthoEffect::DefineTechniques() {
    offerForward<Particle2DOrthoTechnique>(*this, "Particle2DOrthoTechnique");
}

void Particle2DPostEffect::DefineTechniques() {
    offerForward<Particle2DPostTechnique>(*this, "Particle2DPostTechnique");
}

void Particle2DRefractedEffect::DefineTechniques() {
    offerForward<Particle2DRefractedTechnique>(*this, "Particle2DRefractedTechnique");
}

void Particle2DSharpGlow::DefineTechniques() {
    offerForward<Particle2DSharpGlowTechnique>(*this, "Particle2DSharpGlowTechnique");
}

// Uses the technique class of Particle2DSharpGlow at another stage. The stage in the key keeps the
// two instances apart.
void Particle2DSharpGlowFlareEffect::DefineTechniques() {
    addBoth<Particle2DSharpGlowTechnique>(*this, "Particle2DSharpGlowTechnique(TS_GLOW_PARTICLE_STAGE)",
                                          TS_GLOW_PARTICLE_STAGE);
}

void Particle2DVolumeEffect::DefineTechniques() {
    offerForward<Particle2DVolumeTechnique>(*this, "Particle2DVolumeTechnique");
}

void ParticleDebris::DefineTechniques() { offerBoth<ParticleDebrisTechnique>(*this, "ParticleDebrisTechnique"); }

// This effect and ParticleSoftGlowEffect share a technique class but not a stage. Since the first
// instance under a key wins, a common key would draw one of them at the other's stage.
void ParticleEmissiveEffect::DefineTechniques() {
    addBoth<Particle2DSoftGlowTechnique>(*this, "Particle2DSoftGlowTechnique(TS_POSTFOG_PARTICLE_STAGE)",
                                         TS_POSTFOG_PARTICLE_STAGE);
}

// The stage given to the constructor and the one written in the key must be changed together.
void ParticleSoftGlowEffect::DefineTechniques() {
    addBoth<Particle2DSoftGlowTechnique>(*this, "Particle2DSoftGlowTechnique(TS_GLOW_PARTICLE_STAGE)",
                                         TS_GLOW_PARTICLE_STAGE);
}
