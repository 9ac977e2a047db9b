// Two asset families that draw with the special asset shaders and feed them
// screen-space inputs: the out-of-bounds walls of a level (a colour, noise,
// the last screen colour and depth and the bounce position of the viewport
// drawn) and glowing meshes in the refractive particle stage (environment
// map, noise, the last linear depth, a tint and a slowly drifting random value).
#pragma once

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

class AssetBoundEffect : public AssetDefaultEffect {
public:
    Effect* Clone() override { return new AssetBoundEffect(); }
    const char* GetName() const override { return "AssetBoundEffect"; }
    void DefineTechniques() override;
};

class AssetGlowEffect : public AssetDefaultEffect {
public:
    Effect* Clone() override { return new AssetGlowEffect(); }
    const char* GetName() const override { return "AssetGlowEffect"; }
    void DefineTechniques() override;
};

class AssetBoundTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kEffectFile = "SpecialAssets";
    static constexpr const char* kTechniqueName = "OutOfBoundEffect";

    AssetBoundTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

private:
    ShaderVariable<Point3D>* color_ = nullptr;
    ShaderVariable<Point3D>* bounce_position_ = nullptr;
    ShaderVariable<Point2D>* screen_resolution_ = nullptr;
    ShaderVariable<Point2D>* linear_depth_params_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderTextureStage* screen_stage_ = nullptr;
    ShaderTextureStage* depth_stage_ = nullptr;
};

class AssetGlowTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kEffectFile = "SpecialAssets";
    static constexpr const char* kTechniqueName = "AssetGlowEffect";
    static constexpr const char* kNoiseTexture = "media:/terrain/sandn_SPEC.jpg";
    // Each draw moves the drifting value this fraction of the way to a random point.
    static constexpr float kDrift = 0.01f;

    explicit AssetGlowTechnique(TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

private:
    void drawOnce(const GeoChunk* chunk);

    ShaderTextureStage* cube_map_stage_ = nullptr;
    ref_ptr<Texture> cube_map_;
    ShaderTextureStage* noise_stage_ = nullptr;
    ref_ptr<Texture> noise_texture_;
    ShaderVariable<Point4D>* timer_ = nullptr;
    ShaderVariable<Point3D>* tint_color_ = nullptr;
    // The last linear depth, on a stage of its own named like the specular map.
    ShaderTextureStage* depth_stage_ = nullptr;
    ShaderVariable<Point3D>* linear_depth_params_ = nullptr;
};
