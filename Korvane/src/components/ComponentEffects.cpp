/*
 * Creates particle effects from their types and, for self-running ones, places them and switches
 * on automatic updates.
 */
#include "Korvane/components/ComponentEffects.h"

#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"

ref_ptr<ParticleEffectInstance> makeComponentEffect(const ref_ptr<ParticleEffectType>& type, const matrix_t& pose) {
    if (!type) return nullptr;
    ref_ptr<EntityNodeInstance> made = type->createInstance(pose, nullptr, nullptr);
    return ref_ptr<ParticleEffectInstance>(dynamic_cast<ParticleEffectInstance*>(made.get()));
}

ref_ptr<ParticleEffectInstance> startComponentEffect(const AssetParticleDef& definition, const matrix_t& pose,
                                                     bool loop) {
    ref_ptr<ParticleEffectInstance> effect = makeComponentEffect(definition.effect_, pose);
    if (!effect) return nullptr;
    effect->setGlobalPose(pose);
    // Passing true does not force looping; it leaves the effect's own setting alone.
    if (!loop) effect->setLoop(false);
    // Lets a caller drop the returned pointer, as Collectable::onPick does, without having to
    // update the effect itself.
    effect->setAutoUpdate(true);
    return effect;
}
