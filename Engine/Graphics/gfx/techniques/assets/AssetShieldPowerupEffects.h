// The energy layers drawn after fog: the car shield's shell, which shows up
// to four impacts, the shield's glow layer and the heat-haze body of a
// power-up. They read the last screen colour (and the shields its depth)
// that the post chain keeps. Their shaders' passes are run by FillBuffer
// itself, so the technique reports one pass to the draw-command execution.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"

// The shell and the glow layer share everything but their pattern textures
// and the bounce's strength and animation.
class AssetShieldTechniqueBase : public AssetDefaultTechnique {
public:
    static constexpr const char* kEffectFile = "SpecialAssets";
    // Colour of a shield whose parameter is unset.
    static constexpr float kDefaultColor[3] = {0.08f, 1.0f, 0.28f};
    static constexpr float kDefaultNear = 0.1f;
    static constexpr float kDefaultFar = 1000.0f;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // The passes of the loaded shader (FillBuffer runs them all).
    int shaderPassCount() const;
    ShaderVariable<Point3D>* getColor1() const { return color1_; }
    ShaderVariable<Point4D_array>* getImpactPositions() const { return impact_positions_; }
    ShaderVariable<Point2D>* getLinearDepthParams() const { return linear_depth_params_; }

protected:
    AssetShieldTechniqueBase(TechniqueStage stage, const char* shaderTechnique);
    // The pattern texture bound to "noise_2d_tex".
    virtual const char* patternTexture() const = 0;
    // The bounce's own variables, once the shader is loaded, and its per-chunk values.
    virtual void initOwnVariables() {}
    virtual void applyBounce(const EffectParams&) {}
    void drawPasses(const GeoChunk* chunk);

    const char* shader_technique_;
    ShaderVariable<Point2D>* screen_resolution_ = nullptr;
    ShaderVariable<Point3D>* color1_ = nullptr;
    ShaderVariable<Point4D_array>* impact_positions_ = nullptr;
    ShaderVariable<Point2D>* linear_depth_params_ = nullptr;
    ShaderTextureStage* screen_stage_ = nullptr;
    ShaderTextureStage* depth_stage_ = nullptr;
    ShaderTextureStage* noise_2d_stage_ = nullptr;
    ShaderTextureStage* noise_3d_stage_ = nullptr;
    ref_ptr<Texture> pattern_;
    ref_ptr<Texture> volume_noise_;
    // The technique's own copy of the last impacts the shader was given.
    Point4D impacts_[AssetTechniqueRecords::kImpactPositions] = {};
};

class AssetShieldBounceTechnique : public AssetShieldTechniqueBase {
public:
    static constexpr const char* kKey = "AssetShieldTechnique()";
    static constexpr const char* kNoiseTexture = "terrain/PerlinNoise2d.png";
    static constexpr const char* kVolumeNoiseTexture = "terrain/perlinnoise3d.dds";
    // Noise slices per millisecond of frame time.
    static constexpr float kAnimationSpeed = 0.04f;

    AssetShieldBounceTechnique();

    // Shared by every shield shell, for the life of the program.
    static inline float animation_accumulator_ = 0.0f;

    ShaderVariable<float>* getPercentage() const { return percentage_; }
    ShaderVariable<float>* getAnimationTimer() const { return animation_timer_; }

protected:
    const char* patternTexture() const override { return kNoiseTexture; }
    void initOwnVariables() override;
    void applyBounce(const EffectParams& params) override;

private:
    ShaderVariable<float>* percentage_ = nullptr;
    ShaderVariable<float>* animation_timer_ = nullptr;
};

class AssetShieldGlowTechnique : public AssetShieldTechniqueBase {
public:
    static constexpr const char* kKey = "AssetShieldGlowTechnique";
    static constexpr const char* kCarbonTexture = "vehicle_config/media/carbon_s.tga";

    AssetShieldGlowTechnique();

protected:
    const char* patternTexture() const override { return kCarbonTexture; }
};

class AssetPowerupTechnique : public AssetDefaultTechnique {
public:
    static constexpr const char* kKey = "AssetPowerupTechnique()";
    static constexpr const char* kEffectFile = "SpecialAssets";
    static constexpr const char* kShaderTechnique = "PowerupEffect";
    static constexpr const char* kHazeTexture = "media:/terrain/wobblehaze23_.tga";
    static constexpr int kPriority = 1;
    // The largest random step of the haze phase, before the frame-time scale.
    static constexpr float kMaxRandomStep = 0.25f;
    static constexpr float kPhaseScale = 0.02f;

    AssetPowerupTechnique();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // The next heat-haze phase after p: 0 once p has reached 1, else p plus a
    // random step of at most 0.25 / t x 0.02 (none for a frame time t of 0).
    static float nextHazePhase(float previous, float random01, float frameTimeSmooth);

    ShaderVariable<Point3D>* getColor1() const { return color1_; }
    ShaderVariable<Point3D>* getColor2() const { return color2_; }
    ShaderVariable<Point4D>* getHeatHazeParams() const { return heat_haze_params_; }
    ShaderVariable<Point4D>* getTexSize() const { return tex_size_; }
    ShaderVariable<Point4D>* getViewportRegion() const { return viewport_region_; }
    ShaderVariable<Point3D>* getPowerupScale() const { return powerup_scale_; }
    ShaderVariable<Point4D>* getAtlasCell() const { return atlas_cell_; }
    ShaderVariable<Point2D>* getImpostorExtent() const { return impostor_extent_; }

private:
    ShaderVariable<Point2D>* screen_resolution_ = nullptr;
    ShaderVariable<Point3D>* color1_ = nullptr;
    ShaderVariable<Point3D>* color2_ = nullptr;
    ShaderVariable<Point4D>* heat_haze_params_ = nullptr;
    ShaderVariable<Point4D>* tex_size_ = nullptr;
    ShaderVariable<Point4D>* viewport_region_ = nullptr;
    ShaderVariable<Point3D>* powerup_scale_ = nullptr;
    ShaderVariable<Point4D>* atlas_cell_ = nullptr;
    ShaderVariable<Point2D>* impostor_extent_ = nullptr;
    ShaderTextureStage* screen_stage_ = nullptr;
    ref_ptr<Texture> haze_;
};

class AssetShieldEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetShieldEffect";
    Effect* Clone() override { return new AssetShieldEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetShieldGlowEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetShieldGlowEffect";
    Effect* Clone() override { return new AssetShieldGlowEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class AssetPowerupEffect : public AssetDefaultEffect {
public:
    static constexpr const char* kName = "AssetPowerupEffect";
    Effect* Clone() override { return new AssetPowerupEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
