// Before the terrain is drawn, the current render job's shadow map is blurred
// into a target of the technique's own, whose texture becomes the job's
// terrain shadow map 0: the terrain techniques bind it as
// "detail_linear_shadow_map". All the work is in `Prepass`.
#pragma once

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"

class ShaderTextureStage;

class TerrainShadowBlurTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryKey = "TerrainShadowBlurTechnique";
    static constexpr const char* kEffectFile = "TerrainMaterialBlending";
    static constexpr const char* kProgram = "MaskAndBlurShadow";
    static constexpr const char* kTargetName = "blurred_shadow_target";
    static constexpr unsigned kInitialSize = 1024;

    TerrainShadowBlurTechnique();
    ~TerrainShadowBlurTechnique() override;

    void Init() override;
    void Prepass() override;
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

    const ref_ptr<AbstractRenderTarget>& getBlurredTarget() const { return blurred_; }

private:
    void createTarget(unsigned width, unsigned height);

    ref_ptr<AbstractRenderTarget> blurred_;
    ShaderTextureStage* shadow_stage_ = nullptr;
    ShaderTextureStage* mask_stage_ = nullptr;
    // No mask program ships: its stage stays unset.
    ref_ptr<Shader> mask_program_;
};

// "TerrainShadowBlur": the blur for the forward pass's prepass only.
class TerrainShadowBlur : public Effect {
public:
    static constexpr const char* kName = "TerrainShadowBlur";
    TerrainShadowBlur();
    Effect* Clone() override { return new TerrainShadowBlur(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
