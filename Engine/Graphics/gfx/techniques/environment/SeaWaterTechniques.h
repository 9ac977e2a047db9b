// The sea's water plane. Three techniques shade the draw command the sea
// records each camera pass: a full forward one, a cheap forward one for the
// lowest quality and one for the deferred render mode. They share the
// environment's light, the sea's own values from the draw parameters, the
// scene's last picture and depth and the sky; they differ in the textures
// they feed and where the light colour and the fog come from.
#pragma once

#include <vector>

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/Shader.h"

class SeaWaterTechniqueBase : public AbstractShaderTechnique {
public:
    enum Kind { FULL, LOW, DEFERRED };
    static constexpr const char* kEffectFile = "SeaWaterLevel";
    static constexpr int kPriority = 10;
    // The accumulated time is given to the shader in units of 512 frame-time steps.
    static constexpr float kTimeStep = 0.01f;
    static constexpr float kTimerScale = 0.001953125f;

    // The near and far planes of a projection, (0.1, 1000) without a usable one.
    static Point2D depthPlanes(const matrix_t* projection);
    // The shader technique of the effect file for a kind.
    static const char* shaderTechniqueFor(Kind kind);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    Kind getKind() const { return kind_; }
    float getAccumulatedTime() const { return accumulated_time_; }
    // Whether the last FillBuffer drew its chunk; never from below the current sea's surface.
    bool drewLast() const { return drew_last_; }

protected:
    SeaWaterTechniqueBase(Kind kind, ETechniqueQualityType quality, TechniqueStage stage);

private:
    void clearHandles();
    // False when the sky this kind needs is missing: the draw is skipped.
    bool applySky();
    void applyTextures(const EffectParams& params);

public:
    // Whether any of the sector's plane (its outline under the model, moved up and down by the waves) can lie in
    // the view of the view projection.
    bool sectorInView(const std::vector<Point3D>& hull, const matrix_t& model, const matrix_t& viewProjection) const;

private:
    Kind kind_;
    float accumulated_time_ = 0.0f;
    float camera_height_ = 0.0f;
    bool drew_last_ = false;
    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point4D>* camera_position_ = nullptr;
    ShaderVariable<Point3D>* light_color_ = nullptr;
    ShaderVariable<Point3D>* ambient_color_ = nullptr;
    ShaderVariable<float>* sky_night_share_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<float>* timer_ = nullptr;
    ShaderVariable<float>* timer_scale_ = nullptr;
    ShaderVariable<float>* depth_scale_ = nullptr;
    ShaderVariable<float>* deep_depth_scale_ = nullptr;
    ShaderVariable<float>* uv_scale_ = nullptr;
    ShaderVariable<float>* height_scale_ = nullptr;
    ShaderVariable<Point4D>* screen_resolution_ = nullptr;
    ShaderVariable<Point3D>* deep_color_ = nullptr;
    ShaderVariable<Point3D>* shallow_color_ = nullptr;
    ShaderVariable<matrix_t>* reflection_matrix_ = nullptr;
    ShaderVariable<float>* clip_value_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<Point3D>* linear_depth_params_ = nullptr;
    ShaderVariable<float>* fog_density_ = nullptr;
    ShaderVariable<float>* water_height_ = nullptr;
    ShaderVariable<Point4D>* viewport_region_ = nullptr;
    ShaderVariable<Point4D>* fog_color_ = nullptr;
    ShaderVariable<float>* ground_fog_scale_ = nullptr;
    ShaderTextureStage* normal_stage_ = nullptr;
    ShaderTextureStage* foam_stage_ = nullptr;
    ShaderTextureStage* depth_stage_ = nullptr;
    ShaderTextureStage* screen_stage_ = nullptr;
    ShaderTextureStage* fog_stage_ = nullptr;
    ShaderTextureStage* particles_stage_ = nullptr;
    ShaderTextureStage* caustic_stage_ = nullptr;
    ShaderTextureStage* sun_mask_stage_ = nullptr;
    ShaderTextureStage* reflection_stage_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* terrain_normal_stage_ = nullptr;
    ShaderTextureStage* shadow_stage_ = nullptr;
};

// The full forward water: reflection, foam, sun glints and the sky's fog.
class SeaWaterLevelTechnique : public SeaWaterTechniqueBase {
public:
    static constexpr const char* kRegistryName = "SeaWaterLevelTechnique";
    SeaWaterLevelTechnique() : SeaWaterTechniqueBase(FULL, QS_MEDIUM, TS_SEA_LEVEL) {}
};

// The lowest quality: lit colour and waves only, drawn with the scene.
class SeaWaterLevelLowTechnique : public SeaWaterTechniqueBase {
public:
    static constexpr const char* kRegistryName = "SeaWaterLevelLowTechnique";
    SeaWaterLevelLowTechnique() : SeaWaterTechniqueBase(LOW, QS_LOW, TS_STAGE_10) {}
};

// The deferred render mode's water, drawn over the fogged picture.
class SeaWaterLevelDeferredTechnique : public SeaWaterTechniqueBase {
public:
    static constexpr const char* kKey = "SeaWaterLevelDeferredTechnique()";
    SeaWaterLevelDeferredTechnique() : SeaWaterTechniqueBase(DEFERRED, QS_MEDIUM, TS_SEA_LEVEL) {}
};

// "SeaWaterLevelEffect": the sea's water plane.
class SeaWaterLevelEffect : public Effect {
public:
    static constexpr const char* kName = "SeaWaterLevelEffect";

    SeaWaterLevelEffect();
    Effect* Clone() override { return new SeaWaterLevelEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
