// The morph and outline families: meshes blending toward a morph target on
// their second vertex stream, shaded as vehicles (environment reflection,
// 3-D noise, damage), the outline with a tinted border and terrain dirt; and
// the depth technique of the blended shape both families share.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

class AssetMorphEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetMorphEffect";
    Effect* Clone() override { return new AssetMorphEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetOutlineEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetOutlineEffect";
    Effect* Clone() override { return new AssetOutlineEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

// The material mapping both families share: ("dirt_amount", "metal_sub", "ambient_spec") and the back light.
void mapMorphMaterial(MaterialConfig* material, EffectParams* params);

class AssetMorphTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kKey = "AssetMorphTechnique";
    static constexpr const char* kShaderTechnique = "VehicleEffect";
    static constexpr const char* kNoiseVolume = "terrain/perlinnoise3d.dds";

    AssetMorphTechnique();
    ~AssetMorphTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    ShaderVariable<float>* getMorphValue() const { return morph_value_; }
    ShaderVariable<float>* getDamageAmount() const { return damage_amount_; }
    ShaderTextureStage* getNoiseStage() const { return noise_stage_; }

private:
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderVariable<float>* damage_amount_ = nullptr;
    ref_ptr<Texture> noise_;
};

class AssetMorphDepthTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kKey = "AssetMorphDepthTechnique";
    static constexpr const char* kShaderTechnique = "AssetMorphDepth";

    AssetMorphDepthTechnique();
    ~AssetMorphDepthTechnique() override;

    void Init() override;
    void Begin() override;
    // The model matrix times the view-projection, and the morph weight, each kept from the last draw that
    // set it; "tex" from texture parameter 0 or cleared.
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }

    const matrix_t& getMatrix() const { return matrix_; }
    float getMorph() const { return morph_; }
    ShaderTextureStage* getAlphaStage() const { return alpha_stage_; }
    const asset_family::WeldedChunks& getWeldedChunks() const { return welded_; }

protected:
    // The shader technique drawn: solid parts cull the faces turned from the light.
    virtual const char* shaderTechnique() const { return kShaderTechnique; }

    matrix_t matrix_;
    float morph_ = 0.0f;
    ShaderVariable<matrix_t>* matrix_variable_ = nullptr;
    ShaderVariable<float>* morph_variable_ = nullptr;
    ShaderTextureStage* alpha_stage_ = nullptr;
    // Chunks without a morph target draw their depth from copies whose corners share their positions.
    asset_family::WeldedChunks welded_{asset_family::WeldKind::kPositions};
};

class AssetMorphAlphaDepthTechnique : public AssetMorphDepthTechnique {
public:
    static constexpr const char* kKey = "AssetMorphAlphaDepthTechnique";
    // Transparent parts may be open shells: drawn two-sided.
    static constexpr const char* kShaderTechnique = "AssetMorphAlphaDepth";
    void Init() override;

protected:
    const char* shaderTechnique() const override { return kShaderTechnique; }
};

class AssetOutlineTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kKey = "AssetOutlineTechnique";
    static constexpr const char* kShaderTechnique = "AssetOutlineEffect";
    // The border's tint, 8-bit red, green, blue.
    static constexpr float kTint[3] = {204.0f, 166.0f, 0.0f};
    static constexpr float kBorderThickness = 11 * 0.001f;
    static constexpr int kOutlinePriority = 15;

    AssetOutlineTechnique();
    ~AssetOutlineTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    ShaderVariable<Point3D>* getTintColor() const { return tint_color_; }
    ShaderVariable<float>* getBorderThickness() const { return border_thickness_; }
    ShaderVariable<Point4D>* getDirtColor() const { return dirt_color_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }
    ShaderTextureStage* getTerrainStage() const { return terrain_stage_; }

private:
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* terrain_stage_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderVariable<float>* dirt_amount_ = nullptr;
    ShaderVariable<float>* vibration_amount_ = nullptr;
    ShaderVariable<float>* border_thickness_ = nullptr;
    ShaderVariable<Point4D>* dirt_color_ = nullptr;
    ShaderVariable<Point3D>* dirt_offset_ = nullptr;
    ShaderVariable<Point3D>* tint_color_ = nullptr;
    ShaderVariable<matrix_t>* animation_matrix_ = nullptr;
    ref_ptr<Texture> noise_;
};
