// Two overlays that also read the scene depth: the under-water look of a
// viewport (the picture bent by a water normal map and tinted, with an
// intensity that wanders between 0 and 1), and the rider speed blur, whose
// technique reports itself unsupported so that the effect never draws.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

class UnderWaterPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "UnderWaterPostEffect";
    static constexpr const char* kTechniqueName = "UnderWaterPostTechnique";

    UnderWaterPostEffect();
    Effect* Clone() override { return new UnderWaterPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // Positive switches the viewport's look on, 0 off.
    static float underwater_amount_[kFadeViewports];
};

class UnderWaterPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "UnderWaterPostEffect";
    static constexpr const char* kWaterNormalTexture = "terrain/water/water_normal1.jpg";

    UnderWaterPostTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    float getIntensity() const;
    void setIntensity(float intensity);
    bool isIntensityFalling() const { return intensity_falling_; }
    float getViewportHeight() const;
    const ref_ptr<Texture>& getWaterNormalTexture() const { return water_normal_texture_; }

protected:
    void loadShader() override;

private:
    ref_ptr<Texture> water_normal_texture_;
    bool intensity_falling_ = false;
    ShaderTextureStage* offset_tex_ = nullptr;
    ShaderTextureStage* depth_tex_ = nullptr;
    ShaderVariable<float>* viewport_height_ = nullptr;
    ShaderVariable<float>* intensity_ = nullptr;
};

class RiderSpeedBlurPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "RiderSpeedBlurPostEffect";
    static constexpr const char* kTechniqueName = "RiderSpeedBlurTechnique";

    RiderSpeedBlurPostEffect();
    Effect* Clone() override { return new RiderSpeedBlurPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override { return rider_speed_ > 0.0f; }

    static float rider_speed_;
    static float blur_smoothing_;
    static float rider_distance_;
};

class RiderSpeedBlurTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "RiderSpeedBlur";

    RiderSpeedBlurTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    // The blur has no source for the camera's motion: it is never offered.
    bool IsSupportedByHardware() override { return false; }

    // The frame's values from the statics and the renderer, without drawing.
    void update();
    float getVeloMult() const { return velo_mult_; }
    const Point4D& getCameraMotion() const { return camera_motion_; }
    const matrix_t& getViewProj() const { return view_proj_; }
    const matrix_t& getInvViewProj() const { return inv_view_proj_; }
    const matrix_t& getInvProj() const { return inv_proj_; }

protected:
    void loadShader() override;

private:
    matrix_t view_proj_, inv_view_proj_, inv_proj_;
    Point4D camera_motion_;
    Point3D smoothed_motion_;
    float smoothed_speed_ = 0.0f;
    float velo_mult_ = 0.0f;
    ShaderTextureStage* depth_tex_ = nullptr;
};
