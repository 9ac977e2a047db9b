// Decals that read back what the frame has already drawn: the emissive fluid
// (a glowing liquid flowing over the ground) and the refracting decal (the
// scene behind it bent and tinted). Both draw after the fog and read the last
// screen colour and depth, the particles drawn so far and a second texture.
#pragma once

#include "Graphics/gfx/techniques/decals/AbstractTerrainDecalTechnique.h"

// Pairs values kept on the CPU (depth_params_, view_matrix_, timer_) with pointers to the shader
// variables that carry them to the GPU. Stage and variable pointers all start as null, so the
// getters that hand them out return null until they have been assigned, and a caller has to check
// before setting anything through them.
class TerrainDecalEmissiveFluidTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalEmissiveFluid";
    static constexpr float kTimerStep = 0.1f;
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 1000.0f;

    // matrix_t is the one value member without an initialiser in the class, so it is set here;
    // timer_ and depth_params_ already start at zero through theirs.
    TerrainDecalEmissiveFluidTechnique() : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_POSTFOG) {
        view_matrix_ = matrix_t();
    }
    ~TerrainDecalEmissiveFluidTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    float getTimer() const { return timer_; }
    // Returns a reference into the technique, not a copy: it follows later changes to
    // depth_params_ and must not outlive the object.
    const Point3D& getDepthParams() const { return depth_params_; }
    ShaderVariable<Point4D>* getTerrainTextureResolution() const { return terrain_resolution_; }
    ShaderVariable<Point4D>* getScreenResolution() const { return screen_resolution_; }
    ShaderVariable<float>* getTimerScale() const { return timer_scale_; }
    ShaderVariable<float>* getEmissiveScale() const { return emissive_scale_; }
    ShaderVariable<Point3D>* getEmissiveColor1() const { return emissive_color_1_; }
    ShaderVariable<Point3D>* getEmissiveColor2() const { return emissive_color_2_; }
    ShaderTextureStage* getSecondColorStage() const { return color_2_stage_; }

private:
    void uploadStorage();

    // Held by ref_ptr, so this technique keeps the texture alive. The stage and variable pointers
    // below are plain ones and keep nothing alive.
    ref_ptr<Texture> empty_;
    ShaderTextureStage* depth_stage_ = nullptr;
    ShaderTextureStage* screen_stage_ = nullptr;
    ShaderTextureStage* color_2_stage_ = nullptr;
    ShaderTextureStage* particles_stage_ = nullptr;
    Point3D depth_params_{0.0f, 0.0f, 0.0f};
    ShaderVariable<Point3D>* depth_params_variable_ = nullptr;
    ShaderVariable<Point4D>* terrain_resolution_ = nullptr;
    ShaderVariable<Point4D>* screen_resolution_ = nullptr;
    ShaderVariable<float>* timer_scale_ = nullptr;
    ShaderVariable<float>* emissive_scale_ = nullptr;
    ShaderVariable<Point3D>* emissive_color_1_ = nullptr;
    ShaderVariable<Point3D>* emissive_color_2_ = nullptr;
    matrix_t view_matrix_;
    ShaderVariable<matrix_t>* view_matrix_variable_ = nullptr;
    float timer_ = 0.0f;
    ShaderVariable<float>* timer_variable_ = nullptr;
};

class TerrainDecalRefractionTechnique : public AbstractTerrainDecalTechnique {
public:
    static constexpr const char* kShaderTechnique = "DecalRefractive";
    static constexpr const char* kDisplacementTechnique = "DecalRefractiveDisplacement";

    // Quality and stage are the same for both forms; the flag only selects the shader technique
    // name. Two instances with different flags are different techniques, so each needs its own
    // registry key, which is why kRefraction spells out "(false)".
    explicit TerrainDecalRefractionTechnique(bool displacement)
        : AbstractTerrainDecalTechnique(QS_MEDIUM, TS_POSTFOG), displacement_(displacement) {}
    ~TerrainDecalRefractionTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

    // With displacement_ true this gives "DecalRefractiveDisplacement", with false
    // "DecalRefractive". It depends on nothing but the flag, so it can be asked before Init().
    const char* shaderTechnique() const { return displacement_ ? kDisplacementTechnique : kShaderTechnique; }
    const Point3D& getDepthParams() const { return depth_params_; }
    ShaderVariable<float>* getDepthScale() const { return depth_scale_; }
    ShaderVariable<float>* getDeepDepthScale() const { return deep_depth_scale_; }
    ShaderVariable<Point4D>* getScreenResolution() const { return screen_resolution_; }
    ShaderVariable<Point3D>* getColor1() const { return color1_; }
    ShaderVariable<Point3D>* getColor2() const { return color2_; }
    ShaderVariable<Point3D>* getDisplacementSettings() const { return displacement_settings_; }
    ShaderTextureStage* getCubeMapStage() const { return cube_map_stage_; }

private:
    // Has no initialiser, so any further constructor must set it before shaderTechnique() reads
    // it.
    bool displacement_;
    // The texture itself, kept alive here; cube_map_stage_ is the shader slot for a cube map and
    // is a separate pointer that can be null while this is set.
    ref_ptr<Texture> cube_map_;
    ShaderTextureStage* screen_stage_ = nullptr;
    ShaderTextureStage* depth_stage_ = nullptr;
    ShaderTextureStage* particles_stage_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* color_2_stage_ = nullptr;
    ShaderVariable<float>* deep_depth_scale_ = nullptr;
    ShaderVariable<float>* depth_scale_ = nullptr;
    ShaderVariable<Point4D>* screen_resolution_ = nullptr;
    ShaderVariable<Point3D>* color1_ = nullptr;
    ShaderVariable<Point3D>* color2_ = nullptr;
    ShaderVariable<Point3D>* displacement_settings_ = nullptr;
    Point3D depth_params_{0.0f, 0.0f, 0.0f};
    ShaderVariable<Point3D>* depth_params_variable_ = nullptr;
};
