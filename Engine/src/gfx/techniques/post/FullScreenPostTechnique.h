// A technique of the post chain's own effect file that draws one full-screen
// quad: the shared pixel constants, the viewport region and the screen
// colour are bound on every draw; subclasses bind what else they read.
#pragma once

#include <string>

#include "Core/Kernel/Point4D.h"
#include "Core/Renderer/AbstractShaderTechnique.h"

class ShaderTextureStage;

class FullScreenPostTechnique : public AbstractShaderTechnique {
public:
    // The effect file of the chain's own passes, under the shader folder.
    static constexpr const char* kEffectFile = "PostEffects";
    static constexpr int kPriority = 10;

    FullScreenPostTechnique(ETechniqueQualityType quality, const char* technique);

    void Init() override;
    // The technique is only inert when its shader failed to load, so the
    // effect keeps it and draws nothing.
    bool IsSupportedByHardware() override { return true; }
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    bool isLoaded() const { return shader_ && loaded_; }

protected:
    // Called once the shader is loaded.
    virtual void initVariables() {}
    // Called inside the begun pass before the quad is drawn.
    virtual void bindInputs(const EffectParams& params) { (void)params; }
    // A texture stage, or null when the shader is not loaded.
    ShaderTextureStage* stage(const std::string& name);

private:
    const char* technique_;
    bool loaded_ = false;
    bool begun_ = false;
    ShaderVariable<Point4D>* viewport_region_ = nullptr;
    ShaderTextureStage* screen_stage_ = nullptr;
};
