/*
 * Sets up an effect's techniques, skipping empty slots and those already marked as inited, and
 * draws by passing the effect's parameter block between a technique's Begin and End.
 */
#include "Graphics/gfx/PostEffect.h"

void PostEffect::Init() {
    DefineTechniques();
    for (int type = 0; type < kNumTechniqueTypes; ++type) {
        Technique* technique = techniques_[type];
        if (technique && !technique->isInited()) {
            technique->Init();
            technique->setInited(true);
        }
    }
}

void PostEffect::apply() {
    Technique* technique = getSupportedTechnique(getEffectType());
    if (!technique || !technique->IsSupportedByHardware()) return;
    technique->Begin();
    technique->FillBuffer(nullptr, effect_params_);
    technique->End();
}
