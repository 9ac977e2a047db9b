// The reflection family: flat asset pieces that mirror the scene through the
// reflection map the render jobs draw each frame, over two material colours
// blended by slope, with the terrain shader set.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

class AssetReflectionEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetReflectionEffect";
    Effect* Clone() override { return new AssetReflectionEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetReflectionTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kKey = "AssetReflectionTechnique()";
    static constexpr const char* kShaderFile = "Terrain";
    static constexpr const char* kShaderTechnique = "AssetReflectionEffect";
    static constexpr const char* kNoiseTexture = "terrain/impulse_noise.png";
    // A draw without a slope of its own.
    static constexpr float kDefaultSlope = 0.0f;

    AssetReflectionTechnique();
    ~AssetReflectionTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    // Colours ("color_1_*", "color_2_*", 0 to 255) and "slope"; "Color1" is set at once, the last mapping winning.
    void MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) override;

    ShaderVariable<Point3D>* getColor1() const { return color1_; }
    ShaderVariable<Point3D>* getColor2() const { return color2_; }
    ShaderVariable<float>* getSlope() const { return slope_; }
    ShaderTextureStage* getNoiseStage() const { return noise_stage_; }

private:
    ShaderVariable<float>* clip_value_ = nullptr;
    ShaderVariable<Point3D>* color1_ = nullptr;
    ShaderVariable<Point3D>* color2_ = nullptr;
    ShaderVariable<float>* slope_ = nullptr;
    ShaderVariable<matrix_t>* reflection_matrix_ = nullptr;
    ShaderTextureStage* noise_stage_ = nullptr;
    ShaderTextureStage* reflection_stage_ = nullptr;
    ref_ptr<Texture> noise_;
};
