#include "Korvane/components/ComponentEffects.h"

#include "ParticleModule/src/ParticleEffectInstance.h"

ref_ptr<ParticleEffectInstance> startComponentEffect(const AssetParticleDef& definition, const matrix_t& pose,
                                                     bool loop) {
    if (!definition.effect_) return nullptr;
    ref_ptr<EntityNodeInstance> made = definition.effect_->createInstance(pose, nullptr, nullptr);
    ref_ptr<ParticleEffectInstance> effect(dynamic_cast<ParticleEffectInstance*>(made.get()));
    if (!effect) return nullptr;
    effect->setGlobalPose(pose);
    if (!loop) effect->setLoop(false);
    effect->setAutoUpdate(true);
    return effect;
}
