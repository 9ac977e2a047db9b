/*
 * Draws one light at once with the effect's current technique: beginLight starts it, fillLight
 * hands it the values of lightParams, and endLight closes it. The calls belong in that order, with
 * the latter two made only after beginLight returned true. The auxiliary values are merely stored
 * here for later use.
 */
#include "Graphics/gfx/LightingEffect.h"

void DeferredGBuffer::release() {
    gbuffer_texture_0 = nullptr;
    gbuffer_texture_1 = nullptr;
    gbuffer_texture_2 = nullptr;
    gbuffer_depth_texture = nullptr;
}

bool LightingEffect::beginLight() {
    Technique* technique = current();
    if (!technique || !technique->IsSupportedByHardware()) return false;
    technique->Begin();
    return true;
}

void LightingEffect::fillLight() {
    if (Technique* technique = current()) technique->FillBuffer(nullptr, lightParams());
}

void LightingEffect::endLight() {
    Technique* technique = current();
    // Repeats the test of beginLight, so a technique that was refused there is not ended; the
    // current technique must stay the same in between.
    if (technique && technique->IsSupportedByHardware()) technique->End();
}

void LightingEffect::setAuxiliaryBlock(uint32_t first, uint32_t second, uint32_t third) {
    auxiliary_[0] = first;
    auxiliary_[1] = second;
    auxiliary_[2] = third;
}

void LightingEffect::setAuxiliaryTriple(uint32_t first, uint32_t second, uint32_t third) {
    triple_[0] = first;
    triple_[1] = second;
    triple_[2] = third;
}

std::pair<uint32_t, uint32_t> LightingEffect::getAuxiliaryBlock(uint32_t& third) const {
    third = auxiliary_[2];
    return {auxiliary_[0], auxiliary_[1]};
}
