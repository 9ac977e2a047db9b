// The base of every full-screen post technique: a shader loaded by name from
// the chain's common effect file, "screentex" fed with the image produced so
// far, the viewport region and the back-buffer size, and one full-screen
// rectangle per draw. Without a shader it draws nothing but stays offered.
#pragma once

#include <string>

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Renderer/Technique.h"

class AbstractRenderer;

class DefaultPostTechnique : public Technique {
public:
    // The effect file of every post technique, under the shader folder.
    static constexpr const char* kEffectFile = "PostEffectNormal";
    static constexpr const char* kShaderFolder = "korvanemedia:/shader/";
    // The plain copy the base draws.
    static constexpr const char* kBlitTechnique = "FullQuadBlit";

    DefaultPostTechnique(ETechniqueQualityType quality, int priority);
    ~DefaultPostTechnique() override;

    void Init() override;
    void ReInit() override { Init(); }
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // A missing shader does not take the technique away from its effect.
    bool IsSupportedByHardware() override { return true; }

    // A shader technique of the common post file, its "ViewportRegion" kept at
    // the chain's viewport on every draw; null when none could be made.
    static ref_ptr<Shader> createPostShader(AbstractRenderer* renderer, const std::string& technique,
                                            const char* effectFile = kEffectFile);

    const ref_ptr<Shader>& getShader() const { return shader_; }
    bool isLoaded() const { return shader_.valid(); }
    int getScreenWidth() const { return screen_width_; }
    int getScreenHeight() const { return screen_height_; }
    ShaderTextureStage* getScreenStage() const { return screen_tex_; }

protected:
    // Loads the technique's shader into shader_ and makes its variables.
    virtual void loadShader();
    // The viewport region the chain is processing, copied into the shader
    // before a commit (the shader keeps values, not addresses).
    void updateViewportRegion();
    // A texture stage of shader_, or null without a shader.
    ShaderTextureStage* stage(const std::string& name);

    ref_ptr<Shader> shader_;
    int screen_width_ = 0;
    int screen_height_ = 0;
    // Free for subclasses' own parameters; the base never reads them.
    Point4D params_;
    ShaderTextureStage* screen_tex_ = nullptr;
};
