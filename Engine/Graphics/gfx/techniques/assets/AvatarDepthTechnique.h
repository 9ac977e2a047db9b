// The avatar techniques of the shadow-map depth pass, one per avatar family,
// shared by every avatar effect under its class name. They differ only in the
// shader technique of the "Avatar" effect file they load.
#pragma once

#include <string>

#include "Renderer/AbstractShaderTechnique.h"

class AvatarDepthTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "Avatar";
    // Outside the forward render mode the bias is fixed: the deferred depth
    // pass does not set the scene's depth constants for avatars.
    static constexpr float kFixedDepthBiasOffset = 0.23f;
    static constexpr float kFixedDepthBiasWMult = 0.0f;

    explicit AvatarDepthTechnique(const char* shaderTechnique);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    const std::string& getShaderTechnique() const { return shader_technique_; }

private:
    std::string shader_technique_;
    ShaderVariable<float>* depth_bias_offset_ = nullptr;
    ShaderVariable<float>* depth_bias_w_mult_ = nullptr;
};

class AvatarBodyDepthTechnique : public AvatarDepthTechnique {
public:
    static constexpr const char* kName = "AvatarBodyDepthTechnique";
    AvatarBodyDepthTechnique() : AvatarDepthTechnique("AvatarBodyDepth") {}
};

class AvatarHeadDepthTechnique : public AvatarDepthTechnique {
public:
    static constexpr const char* kName = "AvatarHeadDepthTechnique";
    AvatarHeadDepthTechnique() : AvatarDepthTechnique("AvatarHeadDepth") {}
};

class AvatarShinyBodyDepthTechnique : public AvatarDepthTechnique {
public:
    static constexpr const char* kName = "AvatarShinyBodyDepthTechnique";
    AvatarShinyBodyDepthTechnique() : AvatarDepthTechnique("AvatarShinyBodyDepth") {}
};
