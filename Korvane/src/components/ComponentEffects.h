// Particle effects that asset components start on their own (burns,
// explosions, picks): made from one of the asset's particle definitions at a
// pose and handed to the particle engine's automatic updates.
#pragma once

#include "Asset/AssetParticleDef.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class ParticleEffectInstance;
class ParticleEffectType;

// An instance of the effect type at the pose, left to its owner to update; null without a type or instance.
ref_ptr<ParticleEffectInstance> makeComponentEffect(const ref_ptr<ParticleEffectType>& type, const matrix_t& pose);

// Null when the definition has no effect or the effect makes no instance.
ref_ptr<ParticleEffectInstance> startComponentEffect(const AssetParticleDef& definition, const matrix_t& pose,
                                                     bool loop);
