// Water laid on the terrain as decals: ponds, puddles and river beds. The
// water technique refracts the last rendered screen, tints it by the depth of
// water under it and adds caustics and beach foam; the low technique does
// without caustics and foam. Both animate with a timer that moves on by a
// fixed step every pass they draw in, shared by all their decals.
#pragma once

#include "Renderer/Effect.h"
#include "Graphics/gfx/techniques/decals/AbstractTerrainDecalTechnique.h"
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"

class TerrainDecalWaterTechniqueBase : public AbstractTerrainDecalTechnique {
public:
    static constexpr float kTimerStart = -512.0f;
    static constexpr float kTimerStep = 0.1f;
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 1000.0f;

    ~TerrainDecalWaterTechniqueBase() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    float getTimer() const { return timer_; }
    const Point3D& getDepthParams() const { return depth_params_; }
    ShaderVariable<float>* getTimerScale() const { return timer_scale_; }
    ShaderVariable<float>* getWaterDepthScale() const { return depth_scale_; }
    ShaderVariable<Point3D>* getWaterColor1() const { return water_color_1_; }
    ShaderVariable<Point3D>* getWaterColor2() const { return water_color_2_; }
    ShaderVariable<Point4D>* getScreenResolution() const { return screen_resolution_; }

protected:
    TerrainDecalWaterTechniqueBase(ETechniqueQualityType quality, TechniqueStage stage, const char* shaderTechnique,
                                   bool withCausticsAndFoam);

private:
    // The technique's own values, handed to their variables before every commit.
    void uploadStorage();

    const char* shader_technique_;
    bool caustics_and_foam_;
    ref_ptr<Texture> caustics_;
    ref_ptr<Texture> foam_;
    ShaderTextureStage* depth_stage_ = nullptr;
    ShaderTextureStage* screen_stage_ = nullptr;
    ShaderTextureStage* particles_stage_ = nullptr;
    ShaderTextureStage* caustic_stage_ = nullptr;
    ShaderTextureStage* foam_stage_ = nullptr;
    Point3D depth_params_{0.0f, 0.0f, 0.0f};
    matrix_t view_matrix_;
    float timer_ = 0.0f;
    ShaderVariable<Point3D>* depth_params_variable_ = nullptr;
    ShaderVariable<matrix_t>* view_matrix_variable_ = nullptr;
    ShaderVariable<float>* timer_variable_ = nullptr;
    ShaderVariable<float>* timer_scale_ = nullptr;
    ShaderVariable<float>* depth_scale_ = nullptr;
    ShaderVariable<Point4D>* screen_resolution_ = nullptr;
    ShaderVariable<Point3D>* water_color_1_ = nullptr;
    ShaderVariable<Point3D>* water_color_2_ = nullptr;
};

class TerrainDecalWaterTechnique : public TerrainDecalWaterTechniqueBase {
public:
    static constexpr const char* kShaderTechnique = "DecalWater";
    static constexpr const char* kCaustics = "terrain/water/caustics.jpg";
    static constexpr const char* kFoam = "terrain/water/beachfoam.png";
    TerrainDecalWaterTechnique() : TerrainDecalWaterTechniqueBase(QS_MEDIUM, TS_POSTFOG, kShaderTechnique, true) {}
};

class TerrainDecalWaterLowTechnique : public TerrainDecalWaterTechniqueBase {
public:
    static constexpr const char* kShaderTechnique = "DecalWaterLow";
    TerrainDecalWaterLowTechnique() : TerrainDecalWaterTechniqueBase(QS_LOW, TS_STAGE_10, kShaderTechnique, false) {}
};

class TerrainDecalWaterEffect : public TerrainDecalEffect {
public:
    static constexpr const char* kName = "TerrainDecalWaterEffect";
    Effect* Clone() override { return new TerrainDecalWaterEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
