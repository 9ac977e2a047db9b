// Self-lit assets: glowing signs and lamps in the colour pass, transparent
// glowing geometry drawn late over the scene (volume, motion and camera-facing
// variants), their G-buffer versions, a deferred reflection variant and a
// fluid variant that animates two emissive colours.
#pragma once

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

#define ASSET_EMISSIVE_EFFECT(Name)                            \
    class Name : public AssetDefaultEffect {                   \
    public:                                                    \
        Effect* Clone() override { return new Name(); }        \
        const char* GetName() const override { return #Name; } \
        void DefineTechniques() override;                      \
    };

ASSET_EMISSIVE_EFFECT(AssetEmissiveEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveFullEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveCustomColorEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveReflectionEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveTransparentEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveTransparentMotionEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveVolumeTransparentEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveCameraAlignedEffect)
ASSET_EMISSIVE_EFFECT(AssetEmissiveFluidEffect)
#undef ASSET_EMISSIVE_EFFECT

class AssetEmissiveTechnique : public AssetDefaultTechnique {
public:
    // A two-dimensional motion texture scrolls once per this many accumulator units.
    static constexpr float kMotionWrap = 1024.0f;
    // The volume noise drifts this far (radians) per millisecond of frame time.
    static constexpr double kVolumeClockRate = 0.0001;
    static constexpr const char* kNoiseTexture = "terrain/perlinnoise3d.dds";

    // Process-wide: every emissive technique advances the same two clocks.
    static inline double volume_clock_ = 0.0;
    static inline float motion_accumulator_ = 0.0f;

    AssetEmissiveTechnique(bool transparent, TechniqueStage stage, bool customColor, bool volume, bool motion,
                           bool cameraAligned);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    // The shader technique the flags choose.
    const char* shaderTechniqueName() const;
    // The scroll offset of the motion variant for an accumulator value.
    static float motionOffset(float& accumulator, bool twoDimensionalTexture);

private:
    bool transparent_;
    bool custom_color_;
    bool volume_;
    bool motion_;
    bool camera_aligned_;
    ShaderTextureStage* particles_stage_ = nullptr;
    ShaderVariable<Point2D>* screen_size_ = nullptr;
    ShaderVariable<Point3D>* tint_color_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ref_ptr<Texture> noise_texture_;
    ShaderVariable<Point3D>* dirt_offset_ = nullptr;
};

class AssetEmissiveDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    AssetEmissiveDeferredTechnique(TechniqueStage stage, bool customColor);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

protected:
    // The per-chunk work of the G-buffer variants; the colour mask only when asked.
    void applyEmissiveParams(const EffectParams& params, bool colourMask);
    void drawChunk(const GeoChunk* chunk);
    // Creates "TintColor" (custom colour only), "EmissiveFactor", "CameraPosition" and "SecondMaterialId".
    void createEmissiveVariables();

    bool custom_color_;
    ShaderTextureStage* color_mask_stage_ = nullptr;
    ShaderVariable<Point3D>* tint_color_ = nullptr;
    ShaderVariable<float>* emissive_factor_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderVariable<float>* second_material_id_ = nullptr;
};

class AssetEmissiveDeferredReflectionTechnique : public AssetEmissiveDeferredTechnique {
public:
    static constexpr const char* kTechniqueName = "EmissiveDeferredReflectionEffect";

    explicit AssetEmissiveDeferredReflectionTechnique(TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;

private:
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* old_cube_map_stage_ = nullptr;
    ShaderTextureStage* reflection_map_stage_ = nullptr;
    ShaderVariable<Point2D>* screen_resolution_ = nullptr;
    ShaderVariable<float>* cube_map_fade_ = nullptr;
};

class AssetEmissiveFluidTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kEffectFile = "SpecialAssets";
    static constexpr const char* kTechniqueName = "AssetEmissiveFluidEffect";
    static constexpr float kInitialTimer = -512.0f;
    // The timer counts passes, not time.
    static constexpr float kTimerStep = 0.1f;

    explicit AssetEmissiveFluidTechnique(TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    float getTimer() const { return timer_; }

private:
    float timer_ = kInitialTimer;
    ShaderVariable<float>* animation_timer_ = nullptr;
    ShaderVariable<Point3D>* emissive_color_1_ = nullptr;
    ShaderVariable<Point3D>* emissive_color_2_ = nullptr;
    ShaderVariable<float>* emissive_scale_ = nullptr;
};
