// The terrain drawn from the texture cache: each chunk takes the cached
// colour texture of the node that covers it (in the deferred form also the
// node's normal texture), the node's and its parent's heightfield textures
// with the world rectangles they cover, and a geomorph value, plus a fine
// grain texture, instead of blending the ground materials per pixel. Both
// forms exist only while the performance setting "UseTerrainBatchEffect" is on.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectParams.h"

class ShaderTextureStage;

// What the forward and the deferred batch techniques have in common; each
// names its program and which of the light and normal inputs it takes.
class TerrainBatchTechniqueBase : public AbstractShaderTechnique {
public:
    static constexpr const char* kGrainTexture = "terrain/fine_grain.png";
    static constexpr const char* kFallbackTexture = "terrain/plain_specular.png";
    // The rectangle of a chunk the cache has no texture for: the whole terrain.
    static constexpr float kWholeTerrainOrigin = -2048.0f;
    static constexpr float kWholeTerrainExtent = 4096.0f;

    ~TerrainBatchTechniqueBase() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    bool isLit() const { return light_; }
    bool isDeferred() const { return deferred_; }
    const char* effectFile() const;
    const char* programName() const;

    // The values last handed to the program, for the checks of what a draw set.
    const ref_ptr<Texture>& getGrainTexture() const { return grain_; }
    const ref_ptr<Texture>& getFallbackTexture() const { return fallback_; }
    ShaderTextureStage* getStage(const char* name) const;
    const Point4D* getBatchTexturePose() const { return get(batch_texture_pose_); }
    const Point4D* getBatchParentTexturePose() const { return get(batch_parent_texture_pose_); }
    const Point4D* getBatchNodePose() const { return get(batch_node_pose_); }
    const Point4D* getEyePos() const { return get(eye_pos_); }
    const float* getGeoMorphValue() const { return get(geo_morph_); }
    const float* getTerrainSize() const { return get(terrain_size_); }
    const float* getClipValue() const { return get(clip_value_); }
    const bool* getUseBatchGrainTex() const { return get(use_grain_); }
    const bool* getBatchWorldVertex() const { return get(world_vertex_); }
    const Point3D* getDirFromLight() const { return get(dir_from_light_); }
    const Point3D* getLightColor() const { return get(light_color_); }
    const Point3D* getAmbientLightColor() const { return get(ambient_color_); }
    const matrix4_array* getDetailShadowProjMatrices() const { return get(shadow_matrices_); }

protected:
    TerrainBatchTechniqueBase(bool light, bool deferred);

private:
    template <typename T>
    static const T* get(const ShaderVariable<T>* v) {
        return v ? v->get() : nullptr;
    }
    void releaseHandles();
    // The texture of a draw parameter at the highest priority, the fallback when it holds none.
    void bindParam(ShaderTextureStage* stage, const EffectParams& params, EffectParams::ETextureParam which) const;

    bool light_;
    bool deferred_;
    bool begun_ = false;
    ref_ptr<Texture> grain_;
    ref_ptr<Texture> fallback_;

    ShaderTextureStage* basic_normal_stage_ = nullptr;
    ShaderTextureStage* batch_stage_ = nullptr;
    ShaderTextureStage* batch_normal_stage_ = nullptr;
    ShaderTextureStage* batch_material_stage_ = nullptr;
    ShaderTextureStage* batch_hf_stage_ = nullptr;
    ShaderTextureStage* batch_parent_hf_stage_ = nullptr;
    ShaderTextureStage* batch_grain_stage_ = nullptr;
    ShaderTextureStage* shadow_stage_ = nullptr;

    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point4D>* eye_pos_ = nullptr;
    ShaderVariable<Point3D>* light_color_ = nullptr;
    ShaderVariable<Point3D>* ambient_color_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<Point4D>* batch_texture_pose_ = nullptr;
    ShaderVariable<Point4D>* batch_parent_texture_pose_ = nullptr;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<float>* geo_morph_ = nullptr;
    ShaderVariable<float>* clip_value_ = nullptr;
    ShaderVariable<bool>* use_grain_ = nullptr;
    ShaderVariable<bool>* world_vertex_ = nullptr;
    ShaderVariable<matrix4_array>* shadow_matrices_ = nullptr;
    ShaderVariable<matrix_t>* model_view_ = nullptr;
    ShaderVariable<matrix_t>* projection_ = nullptr;
};

// The forward form: plain for the forward scene, lit (the sun and ambient
// light through "DirFromLight", "LightColor", "AmbientLightColor") for the
// environment and reflection maps.
class TerrainBatchTechnique : public TerrainBatchTechniqueBase {
public:
    static constexpr const char* kPlainKey = "TerrainBatchTechnique(false)";
    static constexpr const char* kLitKey = "TerrainBatchTechnique(true)";
    explicit TerrainBatchTechnique(bool light) : TerrainBatchTechniqueBase(light, false) {}
};

// The deferred form, writing the G-buffer; its lit form differs only in its program.
class TerrainBatchDeferredTechnique : public TerrainBatchTechniqueBase {
public:
    static constexpr const char* kPlainKey = "TerrainBatchDeferredTechnique(false)";
    static constexpr const char* kLitKey = "TerrainBatchDeferredTechnique(true)";
    explicit TerrainBatchDeferredTechnique(bool light) : TerrainBatchTechniqueBase(light, true) {}
};

// "TerrainBatchEffect": the plain forward form for the scene, the shared
// depth technique for both depth passes, the lit form for the environment and
// reflection maps.
class TerrainBatchEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainBatchEffect";
    TerrainBatchEffect();
    Effect* Clone() override { return new TerrainBatchEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
