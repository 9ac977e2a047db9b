// Glass panes and other see-through assets: forward glass reflecting the
// environment (blending the outgoing and incoming cube maps), optionally with a
// normal map and a morph stream, a see-through variant over the scene behind
// it, a low-quality variant and a late G-buffer-pass variant that also shows
// damage and the sky colours.
#pragma once

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

// Declares one effect class whose GetName is the class name turned into a string, so renaming a
// class also changes that string. Clone returns a newly constructed object of the same type and
// copies nothing from the original; the caller receives a raw pointer. The macro supplies the
// closing semicolon, so its uses carry none.
#define ASSET_GLASS_EFFECT(Name)                               \
    class Name : public AssetDefaultEffect {                   \
    public:                                                    \
        Effect* Clone() override { return new Name(); }        \
        const char* GetName() const override { return #Name; } \
        void DefineTechniques() override;                      \
    };

ASSET_GLASS_EFFECT(AssetGlassEffect)
ASSET_GLASS_EFFECT(AssetGlassMorphEffect)
ASSET_GLASS_EFFECT(AssetGlassNormalEffect)
ASSET_GLASS_EFFECT(AssetGlassNormalMorphEffect)
ASSET_GLASS_EFFECT(AssetTransparentEffect)
#undef ASSET_GLASS_EFFECT

// The three switches every glass technique is built with, in the order of its key.
struct GlassFlags {
    // The constructors fill this struct by position from three bools, so a changed field order
    // would swap the switches without a compile error.
    bool normal_map;
    // Overrides the other two when the shader name is chosen, but does not turn off the second
    // stream of a morph draw.
    bool see_through;
    // Requires chunks with a second vertex stream, since the draw then submits two.
    bool morph;
};

// Medium-quality glass that blends two environment cube maps. It overrides no End, so closing the
// pass is left to the base class.
class AssetGlassTechnique : public AssetDefaultTechnique {
public:
    AssetGlassTechnique(bool normalMap, bool seeThrough, bool morph, TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const char* shaderTechniqueName() const;

private:
    GlassFlags flags_;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    // Holds the map found in Init. Begin passes later maps straight to the stage and does not
    // update this reference.
    ref_ptr<Texture> cube_map_;
    ShaderVariable<Point2D>* screen_size_ = nullptr;
    // Null unless see_through is set.
    ShaderTextureStage* particles_stage_ = nullptr;
    // Null unless morph is set, which FillBuffer relies on.
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderTextureStage* old_cube_map_stage_ = nullptr;
    ShaderVariable<float>* cube_map_fade_ = nullptr;
    ShaderVariable<float>* cube_map_mult_amount_ = nullptr;
};

// Adds only the morph weight and the glass shader names to the low base technique; Begin and End
// are inherited.
class AssetGlassLowTechnique : public AssetDefaultLowTechnique {
public:
    AssetGlassLowTechnique(bool normalMap, bool seeThrough, bool morph, TechniqueStage stage);

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const char* shaderTechniqueName() const;

private:
    GlassFlags flags_;
    ShaderVariable<float>* morph_value_ = nullptr;
};

// Gathers sky, sun, shadow and terrain inputs itself in Begin, then takes damage and morph values
// per draw.
class AssetGlassDeferredTechnique : public AssetDefaultDeferredTechnique {
public:
    static constexpr const char* kNoiseTexture = "terrain/perlinnoise3d.dds";

    AssetGlassDeferredTechnique(bool normalMap, bool seeThrough, bool morph, TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    const char* shaderTechniqueName() const;

private:
    GlassFlags flags_;
    // Set after a successful Init whatever the switches are, unlike its forward counterpart.
    ShaderTextureStage* particles_stage_ = nullptr;
    ShaderVariable<float>* morph_value_ = nullptr;
    ShaderTextureStage* cube_map_stage_ = nullptr;
    ShaderTextureStage* old_cube_map_stage_ = nullptr;
    ShaderTextureStage* terrain_lighting_stage_ = nullptr;
    ShaderTextureStage* shadow_stage_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    // Keeps the noise volume referenced for the technique's lifetime; null if it could not be
    // loaded.
    ref_ptr<Texture> noise_texture_;
    ShaderVariable<float>* cube_map_fade_ = nullptr;
    ShaderVariable<Point3D>* sky_top_color_ = nullptr;
    ShaderVariable<Point3D>* sky_horizon_color_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    // Receives either four job matrices or an empty array.
    ShaderVariable<matrix4_array>* shadow_proj_matrices_ = nullptr;
    ShaderVariable<Point4D>* light_color_ = nullptr;
    ShaderVariable<Point4D>* ambient_color_ = nullptr;
    ShaderVariable<Point3D>* dir_from_light_ = nullptr;
    ShaderVariable<Point3D>* camera_position_ = nullptr;
    ShaderVariable<float>* damage_amount_ = nullptr;
    ShaderVariable<Point2D>* screen_size_ = nullptr;
};
