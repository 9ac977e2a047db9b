// The G-buffer technique of the dull avatar head: the head shader with the
// avatar's colours and face tones, a fixed tint and the environment cube map.
#pragma once

#include "Graphics/gfx/techniques/assets/AvatarDeferredTechnique.h"

class AvatarHeadDeferredDullTechnique : public AvatarDeferredTechnique {
public:
    static constexpr const char* kName = "AvatarHeadDeferredDullTechnique";
    static constexpr const char* kShaderTechnique = "AvatarDeferredNormalHeadDull";

    AvatarHeadDeferredDullTechnique();

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

private:
    ShaderVariable<Point3D>* tint_colour_ = nullptr;
    ShaderTextureStage* cube_map_ = nullptr;
};
