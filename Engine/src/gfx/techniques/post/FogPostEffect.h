// Distance fog over the finished image, from the chain's linear depth. Its
// parameter block carries the fog: colour in the first vector, density per
// unit of distance, start distance and largest amount in the first three
// floats. Without a density or a linear depth it leaves the image alone.
#pragma once

#include "Engine/gfx/PostEffect.h"

class FogPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "FogPostEffect";
    static constexpr EffectParams::EPoint3DParam kColor = EffectParams::POINT3D_PARAM_0;
    static constexpr EffectParams::EFloatParam kDensity = EffectParams::FLOAT_PARAM_0;
    static constexpr EffectParams::EFloatParam kStart = EffectParams::FLOAT_PARAM_1;
    static constexpr EffectParams::EFloatParam kMaxAmount = EffectParams::FLOAT_PARAM_2;

    FogPostEffect();
    Effect* Clone() override { return new FogPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // Whether the fog also adds the shared effect target's colour; the
    // environment-map capture switches it off while it applies the fog.
    static bool getUseEffectTarget() { return use_effect_target_; }
    static void setUseEffectTarget(bool on) { use_effect_target_ = on; }

private:
    static inline bool use_effect_target_ = true;
};
