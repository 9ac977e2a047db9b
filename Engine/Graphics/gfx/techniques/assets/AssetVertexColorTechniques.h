// Four small families: vertex-coloured meshes tinted by the material's
// colour (forward with or without shadows, and in the G-buffer), snow-covered
// meshes, meshes in their flat material colour, and the void effect, which
// offers no technique so its meshes are drawn in no pass.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

TARVISK_ASSET_EFFECT(AssetVertexColorEffect)
TARVISK_ASSET_EFFECT(AssetVertexColorEmissiveEffect)
TARVISK_ASSET_EFFECT(AssetVoidEffect)
TARVISK_ASSET_EFFECT(AssetSnowEffect)
TARVISK_ASSET_EFFECT(AssetSolidColorEffect)

// A 1 x 1 texture of one texel (blue, green, red, alpha in memory order) on the current renderer.
ref_ptr<Texture> solidMaskTexture(const uint8_t (&texel)[4], const char* name);
// A 1 x 1 white texture on the current renderer: the colour mask of a draw that brings none.
ref_ptr<Texture> whiteMaskTexture();

class AssetVertexColorTechnique : public AssetDefaultTechnique {
public:
    AssetVertexColorTechnique(bool useShadow, TechniqueStage stage);

    void Init() override;
    // The vertex colour replaces the diffuse map: only the normal map and the local lights are bound.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    // ("color_r", "color_g", "color_b") / 255 into point parameter 1; flag value 8.
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    bool usesShadow() const { return use_shadow_; }
    const char* shaderTechnique() const { return use_shadow_ ? "VertexColorShadowEffect" : "VertexColorEffect"; }

private:
    bool use_shadow_;
};

class AssetVertexColorDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "AssetVCLDeferredEffect";
    static constexpr float kDefaultSecondMaterialId = 1.0f;

    explicit AssetVertexColorDeferredTechnique(TechniqueStage stage);
    ~AssetVertexColorDeferredTechnique() override;

    void Init() override;
    // Binds the environment cube map current for this pass.
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    ShaderTextureStage* getColorMaskStage() const { return color_mask_stage_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }
    ShaderVariable<float>* getSecondMaterialId() const { return second_material_id_; }
    ShaderVariable<float>* getMaterialId() const { return material_id_; }

private:
    ShaderTextureStage* color_mask_stage_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderVariable<float>* second_material_id_ = nullptr;
    ref_ptr<Texture> white_mask_;
};

class AssetSnowTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kShaderTechnique = "SnowEffect";
    explicit AssetSnowTechnique(TechniqueStage stage);
    void Init() override;
    // Leaves the block as the effect's other techniques wrote it.
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;
};

class AssetSolidColorTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kShaderTechnique = "SolidColorEffect";
    explicit AssetSolidColorTechnique(TechniqueStage stage);
    void Init() override;
    // No map is bound: the material colour alone, lit by the sun, the ambient and the local lights.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};
