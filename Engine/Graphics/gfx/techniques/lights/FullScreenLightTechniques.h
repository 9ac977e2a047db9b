// The lights that cover the whole screen with one rectangle: the ambient
// light, the sun (with the camera light in the same pass when that is on)
// and the camera light alone.
#pragma once

#include "Graphics/gfx/techniques/lights/LightVolumeTechniques.h"

// What the sun technique needs to look up the cascaded shadow of the
// current render job: one matrix, split distance and atlas column per
// cascade, the atlas and its size.
struct SunShadowLookup {
    static constexpr int kMaxCascades = 3;

    bool enabled = false;
    int cascades = 0;
    matrix_t matrices[kMaxCascades];
    // Far end of each cascade along the view direction.
    float splits[kMaxCascades] = {0.0f, 0.0f, 0.0f};
    // Left edge of each cascade in the atlas, as a fraction of its width.
    float offsets[kMaxCascades] = {0.0f, 0.0f, 0.0f};
    // World size of one shadow texel of each cascade; the lookup point is
    // pushed this far along the surface normal so a surface does not shadow itself.
    float texel_world[kMaxCascades] = {0.0f, 0.0f, 0.0f};
    // Width of one cascade as a fraction of the atlas.
    float cascade_width = 0.0f;
    int atlas_width = 0;
    int atlas_height = 0;
    ref_ptr<Texture> map;
    // Each cascade's atlas texel coordinates (x, y) and stored depth (z) as the first cascade's texture
    // coordinates times `texel_scale` plus `texel_offset`; .w of the scale the normal offset, .w of the offset
    // the cascade's left edge in atlas texels.
    Point4D texel_scale[kMaxCascades];
    Point4D texel_offset[kMaxCascades];

    // Enabled only while the shadow map engine runs cascaded shadow maps and
    // drew the current job's maps this frame, and each cascade's matrix is the
    // first's scaled and moved along its axes.
    static SunShadowLookup current();

    // Whether `cascade` takes a point to the same coordinates as `first` scaled and moved along each of its
    // three texture axes (both affine); the factors and shifts of those axes when so.
    static bool scaledFromFirst(const matrix_t& first, const matrix_t& cascade, Point3D& scale, Point3D& shift);
};

// The sky colours of the environment's gradient, as the full-screen lights read them.
struct SkyColourVariables {
    ShaderVariable<Point3D>* top = nullptr;
    ShaderVariable<Point3D>* horizon = nullptr;
    void create(Shader* shader);
    void update();
};

class AmbientLightTechnique : public DefaultLigthingTechnique {
public:
    using DefaultLigthingTechnique::DefaultLigthingTechnique;
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

private:
    SkyColourVariables sky_;
};

// The sun's variables besides the shared ones, on the shader that draws the pass.
class DirectionalLightingTechnique : public DefaultLigthingTechnique {
public:
    using DefaultLigthingTechnique::DefaultLigthingTechnique;
    ~DirectionalLightingTechnique() override;
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void updateSharedConstants() override;

    const ref_ptr<Shader>& getSecondShader() const { return second_shader_; }
    // The shader the pass runs on: the second while the camera light is on and it loaded.
    Shader* passShader() const;

private:
    struct SunVariables {
        ShaderTextureStage* terrain_lighting = nullptr;
        ShaderVariable<float>* terrain_size = nullptr;
        ShaderVariable<matrix4_array>* shadow_matrices = nullptr;
        ShaderTextureStage* detail_shadow_map = nullptr;
        ShaderVariable<Point3D>* camera_light_color = nullptr;
        ShaderVariable<float>* use_light_shadows = nullptr;
        SkyColourVariables sky;
        ShaderTextureStage* old_cube_map = nullptr;
        ShaderVariable<float>* cube_map_fade = nullptr;
        ShaderVariable<float>* num_cube_mips = nullptr;
        // The cascaded shadow lookup of the sun.
        ShaderVariable<Point4D>* view_direction = nullptr;
        ShaderVariable<float>* shadow_enabled = nullptr;
        ShaderVariable<matrix_t>* first_cascade_matrix = nullptr;
        ShaderVariable<Point4D>* splits = nullptr;
        ShaderVariable<Point4D>* texel_scales[SunShadowLookup::kMaxCascades] = {nullptr, nullptr, nullptr};
        ShaderVariable<Point4D>* texel_offsets[SunShadowLookup::kMaxCascades] = {nullptr, nullptr, nullptr};
        ShaderVariable<Point2D>* cascade_texels = nullptr;
        ShaderTextureStage* shadow_stage = nullptr;
    };
    void createSunVariables(Shader* shader, SunVariables& v);
    void updateSunVariables(SunVariables& v);
    bool cameraLightOn() const;

    ref_ptr<Shader> second_shader_;
    SharedVariables second_shared_;
    SunVariables sun_;
    SunVariables second_sun_;
};

class CameraPointLightTechnique : public PointLightTechnique {
public:
    explicit CameraPointLightTechnique(LightingEffect* owner) : PointLightTechnique(owner, true) {}
    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

private:
    ShaderVariable<Point3D>* light_position_ = nullptr;
    SkyColourVariables sky_;
};
