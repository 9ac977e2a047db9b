// The diagnostic view of the sun's shadows: one full-screen pass over the
// G-buffer, or, with the cascade debug switch on, the bounding sphere of
// each shadow cascade (or of one chosen cascade) tinted by its number.
#pragma once

#include <vector>

#include "Graphics/gfx/techniques/lights/DefaultLigthingTechnique.h"

class ShadowDebugLightingTechnique : public DefaultLigthingTechnique {
public:
    // The cascade debug switch and the cascade it shows (-1: all), set by the developer's tools.
    static inline bool cascade_debug_ = false;
    static inline int debug_cascade_index_ = -1;

    using DefaultLigthingTechnique::DefaultLigthingTechnique;
    ~ShadowDebugLightingTechnique() override;
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    // The matrices that place the unit sphere on each cascade's bounding
    // sphere: the sphere around the corners of the cascade camera's frustum.
    static std::vector<matrix_t> cascadeSpheres();
    // The cascades drawn, in order: all from the last down, or the one chosen;
    // none for an index past the list.
    static std::vector<int> cascadeOrder(int count, int index);

    const ref_ptr<Shader>& getProjectionShader() const { return projection_shader_; }

private:
    bool projectionActive() const { return cascade_debug_ && projection_shader_; }

    ref_ptr<Shader> projection_shader_;
    ShaderTextureStage* terrain_lighting_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<matrix_t>* model_matrix_ = nullptr;
    ShaderVariable<matrix4_array>* shadow_matrices_ = nullptr;
    ShaderTextureStage* detail_shadow_map_ = nullptr;
    ShaderVariable<Point3D>* camera_light_color_ = nullptr;
    ShaderVariable<float>* use_light_shadows_ = nullptr;
    ShaderVariable<Point3D>* sky_top_ = nullptr;
    ShaderVariable<Point3D>* sky_horizon_ = nullptr;
    ShaderVariable<float>* current_cascade_ = nullptr;
    ShaderTextureStage* old_cube_map_ = nullptr;
    ShaderVariable<float>* cube_map_fade_ = nullptr;
    ShaderTextureStage* linear_depth_ = nullptr;
    ShaderVariable<Point4D>* linear_depth_params_ = nullptr;
    ShaderVariable<matrix_t>* projection_mvp_ = nullptr;
};
