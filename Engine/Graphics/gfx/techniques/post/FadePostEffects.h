// The overlays that fade one value per viewport: the gray-out while paused,
// the camera flash and the camera shutter whose value the bloom reads. Their
// tables are process-wide, one entry per viewport, written by game code on the
// main thread and read while rendering.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

// The viewports an overlay keeps values for.
constexpr int kFadeViewports = 4;

// The frame time the fades advance by: the drawn frame's step in milliseconds, 0 before one.
float fadeFrameTime();
// The current render job's viewport, kept below kFadeViewports.
int fadeViewportIndex();

class GrayPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "GrayPostEffect";
    static constexpr const char* kTechniqueName = "GrayPostTechnique";

    GrayPostEffect();
    Effect* Clone() override { return new GrayPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    static float gray_amount_[kFadeViewports];
};

class GrayPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "GrayPostEffect";

    GrayPostTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;

    ShaderVariable<float>* getAmount() const { return gray_impact_amount_; }

protected:
    void loadShader() override;

private:
    ShaderVariable<float>* gray_impact_amount_ = nullptr;
};

class CameraFlashPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "CameraFlashPostEffect";
    static constexpr const char* kTechniqueName = "CameraFlashPostTechnique";

    CameraFlashPostEffect();
    Effect* Clone() override { return new CameraFlashPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // Starts a full flash on the viewport.
    static void triggerFlash(int viewport);

    static float flash_value_[kFadeViewports];
    // A held flash keeps its value; flags start clear so a trigger fades.
    static bool flash_hold_[kFadeViewports];
};

class CameraFlashPostTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "CameraFlashEffect";

    CameraFlashPostTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    // One step of the current viewport's fade over frameTime milliseconds.
    void fade(float frameTime);
    float getFadeValue() const { return fade_value_; }

protected:
    void loadShader() override;

private:
    float fade_value_ = 0.0f;
    ShaderVariable<float>* fade_variable_ = nullptr;
};

class CamShutDownPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "CamShutDownPostEffect";
    static constexpr const char* kTechniqueName = "CamShutDownTechnique";

    CamShutDownPostEffect();
    Effect* Clone() override { return new CamShutDownPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool needBufferAccess() const override { return false; }
    // It draws nothing, so it may come after the picture went to the screen.
    bool mayDrawOverScreen() const override { return true; }
    bool hasImpact() const override;

    // Closing starts the shutter open and closes it; otherwise it starts
    // closed and opens.
    static void setShutDown(int viewport, bool closing);

    // Outside the shutter's 0..1 range: never triggered, so the bloom's fade leaves the picture as it is.
    static constexpr float kNeverTriggered = 2.0f;
    static float shutdown_value_[kFadeViewports];
    static bool shutdown_closing_[kFadeViewports];
};

// Only animates the shutter value; the bloom draws with it.
class CamShutDownTechnique : public DefaultPostTechnique {
public:
    CamShutDownTechnique();
    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    // One step of the current viewport's shutter over frameTime milliseconds.
    void fade(float frameTime);
    float getCurrent() const { return shutdown_current_; }

protected:
    void loadShader() override {}

private:
    float shutdown_current_ = 0.0f;
};
