// Turns the scene's hardware depth into linear depth once per frame, written
// into the depth buffer of a target of its own and published as the chain's
// linear depth for the effects after it. It draws beside the chain's pair,
// so it needs no swap.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class LinearDepthPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "LinearDepthPostEffect";
    static constexpr const char* kTechniqueName = "LinearDepthPostTechnique";

    LinearDepthPostEffect();
    Effect* Clone() override { return new LinearDepthPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool needBufferAccess() const override { return false; }
    bool publishesLinearDepth() const override { return true; }
    bool mayReadLinearDepth() const override { return false; }
};

class LinearDepthPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kTargetName = "linear_depth_rendertarget_";

    LinearDepthPostTechnique();
    ~LinearDepthPostTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

    // The near and far planes of the camera of the viewport being drawn; the
    // renderer's projection gives them when no camera engine runs.
    static bool currentViewportPlanes(float& nearPlane, float& farPlane);

    const ref_ptr<AbstractRenderTarget>& getTarget() const { return target_; }
    ShaderVariable<Point4D>* getLinearDepthParams() const { return linear_depth_params_; }

protected:
    void loadShader() override;

private:
    ShaderTextureStage* depth_tex_ = nullptr;
    ShaderVariable<Point4D>* linear_depth_params_ = nullptr;
    ref_ptr<AbstractRenderTarget> target_;
};
