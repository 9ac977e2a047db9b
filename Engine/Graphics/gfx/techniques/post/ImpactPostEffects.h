// The impact overlays: the colour channels of a viewport's picture are pulled
// apart by an amount that decays over time, and a strong hit (an amount above
// 1) first flashes an over-bright burst that falls by a quarter a frame. The
// impact camera also distorts the picture with a noise texture; the RGB shift
// only shifts, and decays down to a smaller last step.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

class ImpactCamPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "ImpactCamPostEffect";
    static constexpr const char* kTechniqueName = "ImpactCamPostTechnique";

    ImpactCamPostEffect();
    Effect* Clone() override { return new ImpactCamPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // The strength per viewport: up to 1 a shift, above 1 a burst.
    static float impact_amount_[kFadeViewports];
};

class ImpactRgbShiftPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "ImpactRgbShiftPostEffect";
    static constexpr const char* kTechniqueName = "ImpactRgbShiftPostTechnique";

    ImpactRgbShiftPostEffect();
    Effect* Clone() override { return new ImpactRgbShiftPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    static float impact_amount_[kFadeViewports];
};

// Burst, shift and decay of both overlays over the table they are given.
class ImpactTechniqueBase : public DefaultPostTechnique {
public:
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override { decay(fadeFrameTime()); }

    // The current viewport's decay over frameTime milliseconds.
    void decay(float frameTime);

    float getRgbShift() const;
    float getOverbloom() const;
    float getViewportHeight() const;

protected:
    ImpactTechniqueBase(float* table, float minimumStep, const char* shaderTechnique, bool noise);
    void loadShader() override;

    ref_ptr<Texture> noise_texture_;

private:
    float* table_;
    float minimum_step_;
    const char* shader_technique_;
    bool noise_;
    ShaderVariable<float>* rgb_shift_ = nullptr;
    ShaderVariable<float>* overbloom_ = nullptr;
    ShaderVariable<float>* viewport_height_ = nullptr;
    ShaderTextureStage* offset_tex_ = nullptr;
};

class ImpactCamPostTechnique : public ImpactTechniqueBase {
public:
    static constexpr const char* kShaderTechnique = "ImpactCamPostEffect";
    static constexpr const char* kNoiseTexture = "terrain/perlin.png";

    ImpactCamPostTechnique();
    void Init() override;
    const ref_ptr<Texture>& getNoiseTexture() const { return noise_texture_; }
};

class ImpactRgbShiftPostTechnique : public ImpactTechniqueBase {
public:
    static constexpr const char* kShaderTechnique = "ImpactRgbShiftEffect";

    ImpactRgbShiftPostTechnique();
    void Init() override { loadShader(); }
};
