// Particles drawn inside the post chain, over the finished scene picture.
// The glowing ones (stage 23) go into the effect target, are blurred on a
// target of a sixteenth of the screen's size and added back as a glow; the
// ones of stages 24 and 25 follow. The refractive ones (stage 31) are drawn
// over a copy of the picture, which they read as it was before them.
#pragma once

#include "Kernel/Point2D.h"
#include "Kernel/Point4D.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class PostParticleEffect : public PostEffect {
public:
    static constexpr const char* kName = "PostParticleEffect";
    static constexpr const char* kTechniqueName = "PostParticleTechnique";

    PostParticleEffect();
    Effect* Clone() override { return new PostParticleEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool bindDepthBuffer() const override { return true; }
    // Draws into the effect target and back into the bound one.
    bool needBufferAccess() const override { return false; }
    bool hasImpact() const override;
};

class PostParticleTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kBlurredTargetName = "particle_blurred_rt_";
    static constexpr int kGlowStage = 23;
    static constexpr int kFirstLateStage = 24;
    static constexpr int kLastLateStage = 25;
    static constexpr int kProfilerPass = 4;

    PostParticleTechnique();
    void Init() override;
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    const Point4D& getParams() const { return params_; }
    const ref_ptr<AbstractRenderTarget>& getBlurredTarget() const { return blurred_target_; }
    // The passes of the last FillBuffer that ran the glow (down-sample, two
    // blurs, glow), for the frame's bookkeeping.
    int getGlowPassesDrawn() const { return glow_passes_; }

    // Queues the frame's particle draw commands; the particle engine, which
    // lives above this library, installs it.
    static inline void (*create_render_commands_)() = nullptr;
    // Set by each pass that drew particles into the effect target; the fog pass lays them over the picture,
    // fog or none, and clears it, so a target left from an earlier frame is never laid again.
    static inline bool particles_drawn_ = false;

protected:
    void loadShader() override;

private:
    // One pass of `shader` reading `texture`; false when the shader is missing.
    bool pass(const ref_ptr<Shader>& shader, Texture* texture);
    void glow(AbstractRenderTarget& effectTarget, const ViewportDesc& region);

    ref_ptr<Shader> blit_shader_, glow_shader_, downscale_shader_, blur_h_shader_, blur_v_shader_;
    ShaderTextureStage* offset_tex_ = nullptr;
    // Half a pixel of the target the glow is added to, so that each pixel reads the glow at its centre.
    ShaderVariable<Point2D>* glow_half_pixel_ = nullptr;
    Point4D params_{0, 0, 0, 0};
    ref_ptr<AbstractRenderTarget> blurred_target_;
    int glow_passes_ = 0;
};

class RefractiveParticlePostEffect : public PostEffect {
public:
    static constexpr const char* kName = "RefractiveParticlePostEffect";
    static constexpr const char* kTechniqueName = "RefractiveParticlePostTechnique";
    static constexpr int kStage = 31;

    RefractiveParticlePostEffect();
    Effect* Clone() override { return new RefractiveParticlePostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool bindDepthBuffer() const override { return true; }
    bool hasImpact() const override;
};

class RefractiveParticlePostTechnique : public DefaultPostTechnique {
public:
    RefractiveParticlePostTechnique();
    void Init() override { loadShader(); }
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    const ViewportDesc& getSavedViewport() const { return saved_viewport_; }

protected:
    void loadShader() override;

private:
    ViewportDesc saved_viewport_{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
};
