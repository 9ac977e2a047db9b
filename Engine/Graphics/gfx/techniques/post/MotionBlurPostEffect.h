// The smear along the camera's motion while the car camera asks for it: a
// per-viewport strength, written by the car camera on the game thread, and
// the camera's displacement since the last frame give the motion vector that
// "MotionBlur" or "HorizontalMotionBlur" samples the picture and depth along.
// The lighter camera motion blur stands back while motion blur or depth of
// field works. The tables are read while rendering without a lock.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

class MotionBlurPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "MotionBlurPostEffect";
    static constexpr const char* kTechniqueName = "MotionBlurTechnique";

    MotionBlurPostEffect();
    Effect* Clone() override { return new MotionBlurPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    // Only with "UseMotionBlur" on: whether the camera moved (see hasCameraMoved).
    bool hasImpact() const override;

    // The camera-jump test at camera position p for the current viewport,
    // which then keeps p as its last position.
    static bool hasCameraMoved(const Point3D& p);
};

class MotionBlurTechnique : public DefaultPostTechnique {
public:
    // Strengths and displacements at or below these give no blur.
    static constexpr float kWorkingStrength = 0.05f;
    static constexpr float kJumpDistance = 0.15f;
    // Displacements up to this count as standing still for the direction.
    static constexpr float kStillDistance = 0.001f;
    static constexpr float kMaxSpeed = 0.5f;
    // The weight of the new value in the direction and speed blends.
    static constexpr float kBlend = 1.0f;

    MotionBlurTechnique();
    ~MotionBlurTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    // Resets the tables to their start values.
    static void resetViewports();
    // Strength of viewport v above kWorkingStrength and p further than
    // kJumpDistance from its last position.
    static bool hasCameraJumped(int v, const Point3D& p);
    // Whether the viewport's parameters select "HorizontalMotionBlur".
    static bool usesHorizontal(int v) { return blur_params_[v].x > 0.5f; }

    const Point4D& getCameraMotionVec() const { return camera_motion_vec_; }
    ShaderVariable<float>* getMotionBlurFactor() const { return motion_blur_factor_; }

    static float blur_strength_[kPostViewports];
    static float depth_blur_factor_[kPostViewports];
    static Point4D blur_params_[kPostViewports];
    // A set flag restarts the viewport's fade-in.
    static bool fade_reset_[kPostViewports];
    static Point3D last_camera_position_[kPostViewports];

protected:
    void loadShader() override;

private:
    // The motion vector of viewport v for camera position p.
    void updateMotion(int v, const Point3D& p);

    ref_ptr<Shader> horizontal_shader_;
    ShaderTextureStage* depth_tex_ = nullptr;
    matrix_t view_proj_matrix_;
    matrix_t inv_view_proj_matrix_;
    Point4D camera_motion_vec_;
    Point3D smoothed_direction_;
    float smoothed_speed_ = 0.0f;
    Point3D previous_positions_[kPostViewports];
    // Until End stored a position there is no displacement to smear along.
    bool previous_valid_[kPostViewports] = {};
    float fade_[kPostViewports];
    float viewport_strength_ = 0.0f;
    ShaderVariable<float>* motion_blur_factor_ = nullptr;
    ShaderVariable<float>* depth_blur_factor_var_ = nullptr;
    ShaderVariable<float>* horizontal_factor_ = nullptr;
    ShaderVariable<Point4D>* motion_blur_params_ = nullptr;
};

class CameraMotionBlurPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "CameraMotionBlurPostEffect";
    static constexpr const char* kTechniqueName = "CameraMotionBlurTechnique";

    CameraMotionBlurPostEffect();
    Effect* Clone() override { return new CameraMotionBlurPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;
};

class CameraMotionBlurTechnique : public DefaultPostTechnique {
public:
    CameraMotionBlurTechnique();
    void Init() override { loadShader(); }
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    // The per-viewport motion amounts; amounts within 0.01 of 0 give no blur.
    static float amount_[kPostViewports];

protected:
    void loadShader() override;

private:
    ShaderTextureStage* depth_tex_ = nullptr;
    ShaderVariable<Point4D>* vector_ = nullptr;
};
