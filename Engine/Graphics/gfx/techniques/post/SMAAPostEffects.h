// The morphological anti-aliasing post effects. AntiAliasingPostEffect runs
// the SMAADirectX passes from the picture produced so far into the target the
// chain bound, switched by the application setting "UseSMAntiAliasing".
// SMAntiAliasingXbox does the same with the SMAAXbox passes and steps aside
// while the camera jumps under motion blur; ParticleSMAntiAliasing smooths
// the scene's effect target through a half-size target of its own;
// ShadowSMAntiAliasing smooths a given source target into a 1024 x 1024 one.
// Each technique has its own enable flag, following whether its own runner
// could be made.
#pragma once

#include "Kernel/Point2D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/SMAARunners.h"

class AntiAliasingPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "AntiAliasingPostEffect";
    static constexpr const char* kTechniqueName = "AntiAliasingTechnique";

    AntiAliasingPostEffect();
    Effect* Clone() override { return new AntiAliasingPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;
};

class ParticleAntiAliasingPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "ParticleAntiAliasingPostEffect";
    static constexpr const char* kTechniqueName = "ParticleAntiAliasingPostEffectTechnique";

    ParticleAntiAliasingPostEffect();
    Effect* Clone() override { return new ParticleAntiAliasingPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool bindDepthBuffer() const override { return false; }
    bool needBufferAccess() const override { return false; }
    bool hasImpact() const override { return true; }
};

class AntiAliasingTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderFile = "SMAADirectX";

    AntiAliasingTechnique();
    ~AntiAliasingTechnique() override;

    void Init() override { loadShader(); }
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override;

    SMAADirectX* getRunner() const { return runner_; }
    const ref_ptr<Shader>& getSMAAShader() const { return smaa_shader_; }
    ShaderVariable<Point2D>* getPixelSize() const { return pixel_size_var_; }
    ShaderVariable<float>* getCornerRounding() const { return corner_rounding_var_; }

protected:
    void loadShader() override;

private:
    ref_ptr<Shader> smaa_shader_;
    SMAADirectX* runner_ = nullptr;
    ShaderVariable<float>* threshold_var_ = nullptr;
    ShaderVariable<float>* max_search_steps_var_ = nullptr;
    ShaderVariable<float>* max_search_steps_diag_var_ = nullptr;
    ShaderVariable<float>* corner_rounding_var_ = nullptr;
    ShaderVariable<Point2D>* pixel_size_var_ = nullptr;
};

// Draws nothing; applying it only resets the render states.
class ParticleAntiAliasingPostEffectTechnique : public AntiAliasingTechnique {
public:
    void Init() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
};

class SMAntiAliasingXbox : public PostEffect {
public:
    static constexpr const char* kName = "SMAntiAliasingXbox";
    static constexpr const char* kTechniqueName = "SMAntiAliasingTechnique";

    SMAntiAliasingXbox();
    Effect* Clone() override { return new SMAntiAliasingXbox(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    static void setEnabled(bool enabled) { enabled_ = enabled; }
    static bool isEnabled() { return enabled_; }
    // Whether viewport v's motion blur works and the camera moved more than
    // the jump distance since the motion blur recorded it.
    static bool hasCameraJumped();

    static bool enabled_;
};

class ParticleSMAntiAliasing : public PostEffect {
public:
    static constexpr const char* kName = "ParticleSMAntiAliasing";
    static constexpr const char* kTechniqueName = "ParticleSMAntiAliasingTechnique";

    ParticleSMAntiAliasing();
    Effect* Clone() override { return new ParticleSMAntiAliasing(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool bindDepthBuffer() const override { return false; }
    bool needBufferAccess() const override { return false; }
    bool hasImpact() const override { return enabled_; }

    static bool enabled_;
};

class ShadowSMAntiAliasing : public PostEffect {
public:
    static constexpr const char* kName = "ShadowSMAntiAliasing";
    static constexpr const char* kTechniqueName = "ShadowSMAntiAliasingTechnique";

    ShadowSMAntiAliasing();
    Effect* Clone() override { return new ShadowSMAntiAliasing(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool bindDepthBuffer() const override { return false; }
    bool needBufferAccess() const override { return false; }
    bool hasImpact() const override { return true; }
};

class SMAntiAliasingTechniqueXbox : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderFile = "SMAAXbox";

    SMAntiAliasingTechniqueXbox();
    ~SMAntiAliasingTechniqueXbox() override;

    void Init() override { createRunner(); }
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override;

    // Loads the shaders and replaces the runner; the technique's enable flag
    // follows whether the new runner can draw.
    void createRunner();
    SMAAXbox* getRunner() const { return runner_; }
    bool isEnabled() const { return enabled_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    ShaderVariable<Point2D>* getTextureDimension() const { return texture_dimension_var_; }
    ShaderVariable<Point2D>* getPixelSize() const { return pixel_size_var_; }

protected:
    void loadShader() override;
    // Uploads the variables Begin set, then runs the passes from src into dst.
    bool runSMAA(IDirect3DTexture9* src, IDirect3DSurface9* dst);
    // The technique's own target, cleared and left attached for the passes.
    bool prepareOwnTarget();
    // Makes own_target_ of the processing size; false (logged) when it cannot be made.
    bool makeOwnTarget();

    ref_ptr<Shader> smaa_shader_;
    ref_ptr<Shader> blend_shader_;
    ref_ptr<Shader> neighborhood_shader_;
    ShaderVariable<Point2D>* texture_dimension_var_ = nullptr;
    ShaderVariable<Point2D>* pixel_size_var_ = nullptr;
    SMAAXbox* runner_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    // The subclasses' target, "tnp_particle_target".
    ref_ptr<AbstractRenderTarget> own_target_;

private:
    bool enabled_ = false;
};

class ParticleSMAntiAliasingTechnique : public SMAntiAliasingTechniqueXbox {
public:
    ParticleSMAntiAliasingTechnique();
    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    AbstractRenderTarget* getOwnTarget() const { return own_target_.get(); }
};

class ShadowSMAntiAliasingTechnique : public SMAntiAliasingTechniqueXbox {
public:
    ShadowSMAntiAliasingTechnique();
    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    AbstractRenderTarget* getOwnTarget() const { return own_target_.get(); }

    static AbstractRenderTarget* getSourceTarget() { return source_target_; }
    static void setSourceTarget(AbstractRenderTarget* target) { source_target_ = target; }
    static AbstractRenderTarget* source_target_;
};
