// The overlays that shake one viewport's picture for a while after an event:
// the camera shake bounces it for two seconds with a strength of the fourth
// power of the time left; the camera shot jolts it in a random direction for
// a time that grows with the shot's strength, fading quadratically. Both move
// the picture in the shader from a tick, a jitter and a bounce direction
// recomputed every applied frame.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

class CameraShakePostEffect : public PostEffect {
public:
    static constexpr const char* kName = "CameraShakePostEffect";
    static constexpr const char* kTechniqueName = "CameraShakeTechnique";

    CameraShakePostEffect();
    Effect* Clone() override { return new CameraShakePostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // A positive entry starts the viewport's shake; its course is fixed.
    static float shake_amount_[kFadeViewports];
    // Non-zero freezes the viewport's shake where it is.
    static int shake_paused_[kFadeViewports];
    // Bounces sideways instead of up and down.
    static bool horizontal_;
};

// The tick counters of both shakes run from 0 to 511 and wrap.
constexpr unsigned kShakeTickWrap = 511;

class CameraShakeTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "CameraShake";

    CameraShakeTechnique();
    void Init() override { loadShader(); }
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    // The current viewport's frame at `now` seconds: the start stamped and,
    // with a shader, the tick moved; then the strength from the time left.
    void begin(double now);
    void end(double now);

    const Point4D& getTick() const { return shake_tick_; }
    const Point3D& getBounceDir() const { return bounce_dir_; }
    float getViewportHeight() const;
    unsigned getTickCount(int viewport) const { return tick_count_[viewport]; }
    void setTickCount(int viewport, unsigned count) { tick_count_[viewport] = count; }
    bool isStarted(int viewport) const { return started_[viewport]; }

protected:
    void loadShader() override;

private:
    void updateTick(int i);

    float duration_ = 2.0f;
    Point3D bounce_dir_;
    Point4D shake_tick_;
    double last_time_ = 0.0;
    double end_time_[kFadeViewports] = {};
    bool started_[kFadeViewports] = {};
    unsigned tick_count_[kFadeViewports] = {};
    ShaderVariable<Point4D>* tick_variable_ = nullptr;
    ShaderVariable<Point3D>* bounce_variable_ = nullptr;
    ShaderVariable<float>* viewport_height_ = nullptr;
};

class CameraShotPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "CameraShotPostEffect";
    static constexpr const char* kTechniqueName = "CameraShotTechnique";

    CameraShotPostEffect();
    Effect* Clone() override { return new CameraShotPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // Starts a shot of the strength on the viewport.
    static void triggerShot(int viewport, float strength);

    static float shot_amount_[kFadeViewports];
    static int shot_paused_[kFadeViewports];
    static bool shot_start_[kFadeViewports];
    // Holds the tick where it is.
    static bool still_;
};

class CameraShotTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "CameraShot";
    static constexpr const char* kOffsetTexture = "terrain/macro_detail_normal.PNG";

    CameraShotTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    // One applied frame of the current viewport: `now` in seconds, the frame
    // times in milliseconds (the end takes the smoothed one).
    void begin(double now, float frameTime);
    void end(double now, float smoothFrameTime);

    const Point4D& getTick() const { return shot_tick_; }
    const Point3D& getBounceDir() const { return bounce_dir_; }
    float getFade(int viewport) const { return fade_[viewport]; }
    double getEndTime(int viewport) const { return end_time_[viewport]; }
    unsigned getTickCount(int viewport) const { return tick_count_[viewport]; }
    void setTickCount(int viewport, unsigned count) { tick_count_[viewport] = count; }
    const ref_ptr<Texture>& getOffsetTexture() const { return offset_texture_; }

protected:
    void loadShader() override;

private:
    void updateTick(int i, float frameTime);

    float duration_scale_ = 0.7f;
    Point4D shot_tick_;
    Point3D bounce_dir_;
    double last_time_ = 0.0;
    double end_time_[kFadeViewports] = {};
    float fade_[kFadeViewports] = {};
    unsigned tick_count_[kFadeViewports] = {};
    ref_ptr<Texture> offset_texture_;
    ShaderTextureStage* offset_tex_ = nullptr;
    ShaderVariable<Point4D>* tick_variable_ = nullptr;
    ShaderVariable<Point3D>* bounce_variable_ = nullptr;
    ShaderVariable<float>* viewport_height_ = nullptr;
};
