// Movies behind the scene: the movie service draws its background movies into
// a full-screen target of this technique's own, and a full-screen pass mixes
// that picture into the last screen where its depth says nothing was drawn.
// Applied only while the service has a background movie and draws at all.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class ScaleformBackgroundPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "ScaleformBackgroundPostEffect";
    static constexpr const char* kTechniqueName = "ScaleformBackgroundPostTechnique";

    ScaleformBackgroundPostEffect();
    Effect* Clone() override { return new ScaleformBackgroundPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;
};

class ScaleformBackgroundPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "MixTexByDepthTreshhold";
    static constexpr const char* kBackgroundEffectFile = "PostEffectBackground";
    static constexpr const char* kTargetName = "scaleform_bg_target";

    ScaleformBackgroundPostTechnique();
    ~ScaleformBackgroundPostTechnique() override;
    void Init() override;
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

    const ref_ptr<AbstractRenderTarget>& getBackgroundTarget() const { return background_target_; }

protected:
    void loadShader() override;

private:
    ref_ptr<AbstractRenderTarget> background_target_;
    ShaderTextureStage* background_tex_ = nullptr;
    ShaderTextureStage* depth_tex_ = nullptr;
};
