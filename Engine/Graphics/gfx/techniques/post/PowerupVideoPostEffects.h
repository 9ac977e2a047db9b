// Two overlays with shaders of their own choosing: the power-up look, a
// per-viewport glow over the picture that runs down at a fixed rate, and the
// video look, a chromatic aberration that jitters every frame for every
// viewport while it is switched on.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

class PowerupPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "PowerupPostEffect";
    static constexpr const char* kTechniqueName = "PowerupPostTechnique";

    PowerupPostEffect();
    Effect* Clone() override { return new PowerupPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // The look's strength per viewport; 1 starts it at full strength.
    static float powerup_fade_[kFadeViewports];
};

class PowerupPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderFolder = "shader/abstracted_shader/posteffects/";
    static constexpr const char* kShaderTechnique = "Powerup";

    PowerupPostTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    // The current viewport's fade over frameTime milliseconds.
    void fade(float frameTime);
    float getFadeValue() const;
    float getViewportHeight() const;
    ShaderTextureStage* getOffsetStage() const { return offset_tex_; }

protected:
    void loadShader() override;

private:
    ShaderVariable<float>* fade_value_ = nullptr;
    ShaderVariable<float>* viewport_height_ = nullptr;
    ShaderVariable<Point4D>* powerup_viewport_ = nullptr;
    ShaderTextureStage* offset_tex_ = nullptr;
};

class VideoPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "VideoPostEffect";
    static constexpr const char* kTechniqueName = "VideoTechnique";

    VideoPostEffect();
    Effect* Clone() override { return new VideoPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override { return active_; }

    // Switches the look on for every viewport.
    static bool active_;
};

class VideoTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "VideoPostEffect";

    VideoTechnique();
    void Init() override { loadShader(); }
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    const Point3D& getChromAberr() const { return chrom_aberr_; }

protected:
    void loadShader() override;

private:
    Point3D chrom_aberr_;
    ShaderVariable<Point3D>* chrom_variable_ = nullptr;
};
