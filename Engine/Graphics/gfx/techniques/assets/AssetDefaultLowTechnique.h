// The low-quality forward asset technique: the sun, the ambient light and the
// diffuse map from "AssetsLow", with no normal or specular map and no local
// lights. Every low-quality asset technique loads through initLowAssetShader.
#pragma once

#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

class AssetDefaultLowTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kTechniqueName = "BasicEffectLow";

    // Always QS_LOW and priority 10, whatever is asked.
    AssetDefaultLowTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage);
    ~AssetDefaultLowTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

protected:
    bool initLowAssetShader(AbstractRenderer* renderer, const std::string& technique, ref_ptr<Shader>& shader,
                            const VertexDescription* description);
};

// The forward technique that draws an asset lit and in one tint colour (Point3D parameter 2, white without one).
class AssetDummyTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kTechniqueName = "AssetDummyEffect";

    explicit AssetDummyTechnique(TechniqueStage stage);
    ~AssetDummyTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    ShaderVariable<Point3D>* getTintColor() const { return tint_color_; }

protected:
    ShaderVariable<Point3D>* tint_color_ = nullptr;
};
