// The vehicle paint family: car bodies with three body colours placed by a
// colour mask, a vibration of the body driven by a time-based matrix, dirt
// from the current terrain, damage, the environment cube map and two noise
// volumes, in a forward, a low-quality and two G-buffer techniques.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

TARVISK_ASSET_EFFECT(AssetVehicleEffect)
TARVISK_ASSET_EFFECT(AssetVehicleTransparentEffect)
TARVISK_ASSET_EFFECT(AssetVehicleMaskEffect)

namespace asset_vehicle {
constexpr const char* kNoiseVolume = "terrain/perlinnoise3d.dds";
constexpr const char* kNoiseNormalVolume = "terrain/perlinnoise3d_n.dds";
constexpr float kVibrationFrequency = 100.0f;
// The body colours of a draw that brings no colour block.
constexpr float kDefaultBodyColour = 1.0f;

// The vibration clock of one technique class: it starts at 50 s, wraps to 0 once it has reached 150 s and
// advances once a frame, however many passes begin in it.
class VibrationClock {
public:
    static constexpr float kStartSeconds = 50.0f;
    static constexpr float kWrapSeconds = 150.0f;

    // The time for the frame: advanced by the frame time (milliseconds) on the first call of a new frame,
    // unchanged on later calls of the same frame. True in advanced when it moved.
    float forFrame(uint32_t frame, float frameTimeMs, bool* advanced = nullptr);
    // Flips the sign before it is used: -1, +1, -1, ...
    float nextSign();
    float seconds() const { return seconds_; }
    void reset();

    // The matrix of the class's first Begin of the frame, for its later instances.
    matrix_t frame_matrix;

private:
    float seconds_ = kStartSeconds;
    float sign_ = 1.0f;
    bool has_frame_ = false;
    uint32_t frame_ = 0;
};

// The vibration matrix at time t seconds with the sign.
matrix_t vibrationMatrix(float frequency, float seconds, float sign);
}  // namespace asset_vehicle

class AssetVehicleTechnique : public AssetDefaultTechnique {
public:
    static inline asset_vehicle::VibrationClock clock_;

    AssetVehicleTechnique(ETechniqueQualityType quality, bool transparent, TechniqueStage stage);
    ~AssetVehicleTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // ("cubemap_amount", "metal_sub", ambient specular); back light; flag value 8.
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;
    virtual void updateAnimationMatrix(float seconds);

    bool isTransparent() const { return transparent_; }
    const matrix_t& getAnimationMatrix() const { return animation_matrix_; }
    float getAnimationTime() const { return animation_time_; }
    const ref_ptr<Texture>& getBodyMask() const { return body_mask_; }

protected:
    bool transparent_;
    ref_ptr<Texture> noise_;
    ref_ptr<Texture> noise_normal_;
    ref_ptr<Texture> body_mask_;
    matrix_t animation_matrix_;
    float animation_time_ = 0.0f;
    float vibration_frequency_ = 0.0f;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* color_mask_stage_ = nullptr;
    ShaderVariable<float>* dirt_amount_ = nullptr;
    ShaderVariable<float>* vibration_amount_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderTextureStage* noise_normal_stage_ = nullptr;
    ShaderVariable<matrix_t>* animation_variable_ = nullptr;
    ShaderTextureStage* dirt_map_stage_ = nullptr;
    ShaderTextureStage* dirt_normal_stage_ = nullptr;
    ShaderVariable<Point4D>* dirt_color_ = nullptr;
    ShaderVariable<Point3D>* dirt_offset_ = nullptr;
    ShaderVariable<Point3D>* colors_[3] = {};
};

class AssetVehicleLowTechnique : public AssetDefaultLowTechnique {
public:
    static inline asset_vehicle::VibrationClock clock_;

    // The quality argument is not used: the technique is always QS_LOW.
    AssetVehicleLowTechnique(ETechniqueQualityType quality, bool transparent, TechniqueStage stage);
    ~AssetVehicleLowTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;
    virtual void updateAnimationMatrix(float seconds);

    bool isTransparent() const { return transparent_; }
    const matrix_t& getAnimationMatrix() const { return animation_matrix_; }

protected:
    bool transparent_;
    ref_ptr<Texture> body_mask_;
    matrix_t animation_matrix_;
    float animation_time_ = 0.0f;
    float vibration_frequency_ = 0.0f;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderVariable<float>* fade_ = nullptr;
    ShaderTextureStage* color_mask_stage_ = nullptr;
    ShaderVariable<float>* vibration_amount_ = nullptr;
    ShaderVariable<matrix_t>* animation_variable_ = nullptr;
    ShaderVariable<Point3D>* colors_[3] = {};
};

class AssetVehicleDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    AssetVehicleDeferredTechnique(bool useStaticLighting, bool skipDetailMaps, bool third, bool morph,
                                  bool materialFlag, bool transparent);
    ~AssetVehicleDeferredTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    // (0, "cubemap_amount", 0); the material ids; culling, terrain-shadow and (by option) material flags.
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const char* shaderTechnique() const;
    // The renderer's cull mode for a draw seen through the view-projection (SceneRenderJob's modes): the faces
    // turned from the camera, or none for a transparent part or a material drawn both-sided (flag 0).
    int faceCullMode(const EffectParams& params, const matrix_t& viewProjection) const;
    ShaderVariable<bool>* getReflects() const { return reflects_; }
    ShaderVariable<bool>* getDamaged() const { return damaged_; }
    const asset_family::WeldedChunks& getWeldedChunks() const { return welded_; }
    // A corner of a body's copy may move by up to this many pixels where it comes nearest the camera. The corners
    // move along the surface (a rounded edge's segments fold into its chord), so the outline moves by far less.
    static constexpr float kCollapsePixels = 2.0f;
    // The longest edge a draw of the model may collapse, in the model's units: what spans kCollapsePixels of a screen
    // height pixels high where the copy's corners (within reach of the model's origin) come nearest the camera; 0
    // when they may reach the camera's plane.
    static float collapsibleLength(const matrix_t& model, const matrix_t& viewProjection, float reach, float height);

protected:
    bool loadVehicleShader(const char* technique);
    void drawVehicle(const GeoChunk* chunk, const EffectParams& params);

    bool use_static_lighting_;
    bool skip_detail_maps_;
    bool third_;
    bool morph_;
    bool material_flag_;
    bool transparent_;
    ref_ptr<Texture> noise_;
    ref_ptr<Texture> noise_normal_;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderVariable<float>* damage_amount_ = nullptr;
    // Bound but never set per draw: the shader's own default stands.
    ShaderVariable<float>* rim_amount_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderTextureStage* noise_normal_stage_ = nullptr;
    ShaderVariable<float>* second_material_id_ = nullptr;
    // Whether the draw's program reflects the environment and darkens by the damage noise.
    ShaderVariable<bool>* reflects_ = nullptr;
    ShaderVariable<bool>* damaged_ = nullptr;
    ShaderVariable<Point3D>* colors_[3] = {};
    // The bodies' hard edges give every corner its own vertex; the corners equal in every value are drawn once.
    // A far body, whose rounded edges and arches draw triangles smaller than a pixel, draws a form of its copy
    // with the edges shorter than 2, 4 or 8 cm collapsed: the rasteriser's cost goes by triangles, not by the
    // pixels they cover.
    asset_family::WeldedChunks welded_{asset_family::WeldKind::kWholeVertices, {0.02f, 0.04f, 0.08f}};
};

class AssetVehicleMaskDeferredTechnique : public AssetVehicleDeferredTechnique {
public:
    static constexpr const char* kShaderTechnique = "AssetVehicleMaskDeferredEffect";
    using AssetVehicleDeferredTechnique::AssetVehicleDeferredTechnique;

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

protected:
    ShaderTextureStage* color_mask_stage_ = nullptr;
    ref_ptr<Texture> body_mask_;
};
