// The plain forward terrain decals: standard, snow, additive, subtractive,
// emissive, bump, normal-trail and ice decals, and the culling technique. Each
// binds the decal's textures, sets a few constants from its draw parameters
// and draws its chunk; the blending of each kind is its shader technique's.
#pragma once

#include "Graphics/gfx/techniques/decals/AbstractTerrainDecalTechnique.h"

class TerrainDecalStandardTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalStandard";
    TerrainDecalStandardTechnique() : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_STAGE_4) {}
    void Init() override { initDecalShader(kShaderTechnique); }
    void Begin() override { beginDecalPass(); }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};

class TerrainDecalSnowTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalSnow";
    TerrainDecalSnowTechnique() : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_STAGE_4) {}
    void Init() override { initDecalShader(kShaderTechnique); }
    void Begin() override { beginDecalPass(); }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};

// Additive and subtractive decals share their inputs; only the shader technique differs.
class TerrainDecalBlendedTechnique : public AbstractTerrainDecalTechnique {
public:
    void Init() override { initDecalShader(shader_technique_); }
    void Begin() override { beginDecalPass(); }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

protected:
    explicit TerrainDecalBlendedTechnique(const char* shaderTechnique)
        : AbstractTerrainDecalTechnique(QS_MEDIUM, kStage), shader_technique_(shaderTechnique) {}

private:
    // Between the fourth and the fifth stage: over the ground and its plain decals.
    static constexpr TechniqueStage kStage = TS_TERRAIN_DECAL_BLEND;
    const char* shader_technique_;
};

class TerrainDecalAdditiveTechnique : public TerrainDecalBlendedTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalAdditive";
    TerrainDecalAdditiveTechnique() : TerrainDecalBlendedTechnique(kShaderTechnique) {}
};

class TerrainDecalSubtractiveTechnique : public TerrainDecalBlendedTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalSubtractive";
    TerrainDecalSubtractiveTechnique() : TerrainDecalBlendedTechnique(kShaderTechnique) {}
};

class TerrainDecalEmissiveTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalEmissive";
    TerrainDecalEmissiveTechnique() : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_TERRAIN_DECAL_BLEND) {}
    void Init() override;
    void Begin() override { beginDecalPass(); }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<float>* getTimerScale() const { return timer_scale_; }
    ShaderVariable<float>* getEmissiveScale() const { return emissive_scale_; }
    ShaderVariable<Point3D>* getEmissiveColor1() const { return emissive_color_; }

private:
    ShaderVariable<float>* timer_scale_ = nullptr;
    ShaderVariable<float>* emissive_scale_ = nullptr;
    ShaderVariable<Point3D>* emissive_color_ = nullptr;
};

class TerrainDecalBumpTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalBump";
    static constexpr float kSpecularPower = 16.0f;
    TerrainDecalBumpTechnique() : TerrainDecalBumpTechnique(kShaderTechnique) {}
    void Init() override;
    void Begin() override { beginDecalPass(); }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<Point3D>* getMaterialParams() const { return material_params_; }

protected:
    explicit TerrainDecalBumpTechnique(const char* shaderTechnique)
        : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_STAGE_4), shader_technique_(shaderTechnique) {}

private:
    const char* shader_technique_;
    ShaderVariable<Point3D>* material_params_ = nullptr;
};

class TerrainDecalNormalTrailTechnique : public TerrainDecalBumpTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalNormalTrail";
    static constexpr float kLightElevation = kTrailLightElevation;
    TerrainDecalNormalTrailTechnique() : TerrainDecalBumpTechnique(kShaderTechnique) {}
    void Begin() override;

private:
    float light_elevation_ = kLightElevation;
};

class TerrainDecalIceTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalIce";
    TerrainDecalIceTechnique() : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_POSTFOG) {}
    ~TerrainDecalIceTechnique() override;
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    ShaderVariable<Point3D>* getMaterialParams() const { return material_params_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }

private:
    void takeCubeMap();

    ref_ptr<Texture> cube_map_;
    ref_ptr<Texture> empty_;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderVariable<Point3D>* material_params_ = nullptr;
};

// Draws the decal's shape alone, for a pass that only needs where decals lie.
class TerrainDecalCullTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalCull";
    TerrainDecalCullTechnique() : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_STAGE_4) {}
    void Init() override { initDecalShader(kShaderTechnique); }
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
};
