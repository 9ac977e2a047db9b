// Diffuse-normal decals, drawn in the forward passes with the terrain's sun
// shadow (one member also tinted by the terrain materials beneath), and the
// heightfield decals that draw the same decals again into the height pass of
// the terrain texture cache, where they raise, mask, lower or displace the
// cached heights.
#pragma once

#include "Renderer/ShaderAccess.h"
#include "Graphics/gfx/techniques/decals/AbstractTerrainDecalTechnique.h"

class TerrainDecalDiffuseNormalTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalDiffuseNormal";
    static constexpr float kSpecularPower = 16.0f;

    TerrainDecalDiffuseNormalTechnique() : TerrainDecalDiffuseNormalTechnique(kShaderTechnique, BeginKind::Shadowed) {}

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<Point3D>* getMaterialParams() const { return material_params_; }
    ShaderVariable<Point3D>* getColorTone0() const { return color_tone_; }
    ShaderTextureStage* getDetailShadowStage() const { return detail_shadow_stage_; }
    const matrix_t& getDetailShadowProjection() const { return detail_shadow_projection_; }

protected:
    // How a pass starts: the shared set-up alone, with the terrain's sun shadow, lit as a trail, or also tinted
    // by the terrain's materials.
    enum class BeginKind { Plain, Shadowed, Trail, Tone };

    TerrainDecalDiffuseNormalTechnique(const char* shaderTechnique, BeginKind kind)
        : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_STAGE_4), shader_technique_(shaderTechnique), begin_(kind) {}

    // What a member adds to the shared variables, once the shader is loaded.
    virtual void initOwnVariables() {}
    // The tone member's steps after the shadowed start.
    virtual void beginTone() {}
    void beginShadowed();
    void clearShadowProjection();
    // The technique's own values, handed to their variables before every commit.
    void uploadStorage();

private:
    const char* shader_technique_;
    BeginKind begin_;
    float light_elevation_ = kTrailLightElevation;
    ShaderVariable<Point3D>* material_params_ = nullptr;
    ShaderVariable<Point3D>* color_tone_ = nullptr;
    ShaderVariable<matrix_t>* detail_shadow_matrix_ = nullptr;
};

class TerrainDecalDiffuseNormalOnAssetTechnique : public TerrainDecalDiffuseNormalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalDiffuseNormalOnAsset";
    TerrainDecalDiffuseNormalOnAssetTechnique()
        : TerrainDecalDiffuseNormalTechnique(kShaderTechnique, BeginKind::Shadowed) {}
};

class TerrainDecalNormalSubtractiveTechnique : public TerrainDecalDiffuseNormalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalNormalSubtractive";
    TerrainDecalNormalSubtractiveTechnique() : TerrainDecalDiffuseNormalTechnique(kShaderTechnique, BeginKind::Plain) {}
};

class TerrainDecalDiffuseNormalTrailTechnique : public TerrainDecalDiffuseNormalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalDiffuseNormalTrail";
    TerrainDecalDiffuseNormalTrailTechnique()
        : TerrainDecalDiffuseNormalTechnique(kShaderTechnique, BeginKind::Trail) {}
};

// Tinted by the colours of the terrain materials under the decal, read through the terrain's material map.
class TerrainDecalDiffuseNormalTerrainToneTechnique : public TerrainDecalDiffuseNormalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalDiffuseNormalTerrainColored";
    static constexpr int kColourSlots = 6;

    TerrainDecalDiffuseNormalTerrainToneTechnique()
        : TerrainDecalDiffuseNormalTechnique(kShaderTechnique, BeginKind::Tone) {}

    const Point4D& getColourSlot(int i) const { return colours_[i]; }
    ShaderVariable<Point4D_array>* getTerrainMaterialColors() const { return material_colours_; }
    ShaderVariable<float>* getTerrainSlope() const { return slope_; }
    ShaderVariable<float>* getTerrainSlopeScale() const { return slope_scale_; }
    ShaderTextureStage* getMaterialMapStage() const { return material_map_stage_; }

protected:
    void initOwnVariables() override;
    void beginTone() override;

private:
    Point4D colours_[kColourSlots] = {};
    ShaderVariable<Point4D_array>* material_colours_ = nullptr;
    ShaderTextureStage* material_map_stage_ = nullptr;
    ShaderVariable<float>* slope_ = nullptr;
    ShaderVariable<float>* slope_scale_ = nullptr;
};

// Draws decals into the cached terrain heights: plain height decals, masked ones (colour from the first texture,
// heights from the normal texture) and minimum ones.
class TerrainDecalHFTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kPlainTechnique = "DecalHF";
    static constexpr const char* kMaskTechnique = "DecalHFMask";
    static constexpr const char* kMinTechnique = "DecalHFMin";

    TerrainDecalHFTechnique(bool first, bool mask, bool min, TechniqueStage stage)
        : TerrainDecalHFTechnique(first, mask, min, stage, nullptr, true) {}

    void Init() override;
    void Begin() override { beginDecalPass(); }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    // The shader technique the flags choose.
    const char* shaderTechnique() const;
    ShaderVariable<Point3D>* getDisplacementSettings() const { return displacement_settings_; }

protected:
    TerrainDecalHFTechnique(bool first, bool mask, bool min, TechniqueStage stage, const char* shaderTechnique,
                            bool withDisplacement)
        : AbstractTerrainDecalTechnique(QS_MEDIUM, stage),
          first_(first),
          mask_(mask),
          min_(min),
          with_displacement_(withDisplacement),
          shader_technique_(shaderTechnique) {}

    // The vector techniques' step before the shared one.
    virtual void fillVector(const EffectParams&) {}
    virtual void initVector() {}

private:
    bool first_;
    bool mask_;
    bool min_;
    bool with_displacement_;
    const char* shader_technique_;
    ShaderVariable<Point3D>* displacement_settings_ = nullptr;
};

// Displaces the cached heights by a vector-displacement texture laid along the decal's tangent.
class TerrainDecalHFVectorTechnique : public TerrainDecalHFTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalHFVector";
    explicit TerrainDecalHFVectorTechnique(TechniqueStage stage = TS_STAGE_4)
        : TerrainDecalHFVectorTechnique(stage, kShaderTechnique) {}

    ShaderTextureStage* getVectorStage() const { return vector_stage_; }

protected:
    TerrainDecalHFVectorTechnique(TechniqueStage stage, const char* shaderTechnique)
        : TerrainDecalHFTechnique(false, true, false, stage, shaderTechnique, true) {}
    void initVector() override;
    void fillVector(const EffectParams& params) override;

private:
    ShaderTextureStage* vector_stage_ = nullptr;
};

class TerrainDecalAddHFVectorTechnique : public TerrainDecalHFVectorTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalAddHFVector";
    TerrainDecalAddHFVectorTechnique() : TerrainDecalHFVectorTechnique(TS_STAGE_6, kShaderTechnique) {}
};

// Trails press into the cached heights; they carry no displacement settings.
class TerrainDecalTrailHFTechnique : public TerrainDecalHFTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalTrailHF";
    TerrainDecalTrailHFTechnique() : TerrainDecalHFTechnique(false, true, false, TS_STAGE_4, kShaderTechnique, false) {}
};
