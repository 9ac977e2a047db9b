// Distant assets: the plain lit albedo without local lights. The reflection
// pass draws them with the clipping variant, which drops everything below the
// height at which the scene is mirrored.
#pragma once

#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

class AssetLodTechnique : public AssetDefaultTechnique {
public:
    explicit AssetLodTechnique(bool clip);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    bool clips() const { return clip_; }

private:
    bool clip_;
    ShaderVariable<float>* clip_value_ = nullptr;
};
