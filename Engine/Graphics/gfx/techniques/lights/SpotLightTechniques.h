// Spot lights: the lit pyramid of each light, with or without a shadow map,
// and the visible cone drawn late in the frame with wind-blown noise.
#pragma once

#include "Graphics/gfx/techniques/lights/DefaultLigthingTechnique.h"

class SpotLightTechnique : public DefaultLigthingTechnique {
public:
    static constexpr int kRecordSize = 6;
    static constexpr int kUploadCount = 4;

    SpotLightTechnique(LightingEffect* owner, bool shadowed, bool flag);
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    bool isShadowed() const { return shadowed_; }
    // |tan(angle) x range| for an opening angle in degrees.
    static float pyramidRadius(float angleDegrees, float range);
    // Translation entry 0, forward entry 1, up entry 4, sideways entry 5; no scale.
    static matrix_t modelMatrix(const Point4D* record);

private:
    bool shadowed_;
    bool flag_;
    ShaderVariable<matrix4_array>* shadow_matrices_ = nullptr;
    ShaderTextureStage* detail_shadow_map_ = nullptr;
    ShaderVariable<bool>* use_specular_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<float>* pyramid_length_ = nullptr;
    ShaderVariable<float>* pyramid_radius_ = nullptr;
    ShaderConstantBlock* single_light_data_ = nullptr;
    matrix_t shadow_matrix_;
};

class SpotLightConeTechnique : public DefaultLigthingTechnique {
public:
    static constexpr const char* kNoiseTexture = "terrain/perlinnoise3d.dds";
    static constexpr int kConeRegister = 86;

    explicit SpotLightConeTechnique(LightingEffect* owner);
    ~SpotLightConeTechnique() override;
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

private:
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<float>* cone_length_ = nullptr;
    ShaderVariable<float>* cone_radius_ = nullptr;
    ShaderVariable<Point3D>* linear_depth_params_ = nullptr;
    ShaderVariable<Point3D>* wind_direction_ = nullptr;
    ShaderConstantBlock* single_light_data_ = nullptr;
    ShaderConstantBlock* single_cone_data_ = nullptr;
    ref_ptr<Texture> noise_;
};
