// Light probes: every visible probe's sphere is accumulated into the
// scene's post-effect target (cleared first), which is then blended onto
// the bound target dividing colour by alpha. Only targets at least 1000
// pixels wide get probes.
#pragma once

#include "Graphics/gfx/techniques/lights/DefaultLigthingTechnique.h"

class AbstractRenderTarget;

class LightProbeLightTechnique : public DefaultLigthingTechnique {
public:
    static constexpr int kRecordSize = 9;
    static constexpr int kLightRegisters = 3;
    static constexpr int kIrradianceRegisters = 7;
    static constexpr int kIrradianceRegister = 88;
    static constexpr uint32_t kMinTargetWidth = 1000;

    LightProbeLightTechnique(LightingEffect* owner, bool flag) : DefaultLigthingTechnique(owner), flag_(flag) {}
    ~LightProbeLightTechnique() override;
    void Init() override;
    void Begin() override;
    // Ends the probe pass on every return, so nothing is left begun.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    const ref_ptr<Shader>& getBlitShader() const { return blit_shader_; }

private:
    void blit(AbstractRenderTarget* probes);

    bool flag_;
    ref_ptr<Shader> blit_shader_;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderConstantBlock* single_light_data_ = nullptr;
    ShaderConstantBlock* single_irradiance_data_ = nullptr;
    ShaderTextureStage* screentex_ = nullptr;
    ShaderVariable<Point4D>* blit_region_ = nullptr;
    ShaderVariable<Point2D>* blit_half_pixel_ = nullptr;
    bool pass_open_ = false;
};
