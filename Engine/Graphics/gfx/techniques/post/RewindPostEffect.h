// The look of a video tape being wound over the whole picture: noise
// textures, a tape-noise frame picked at random each frame, a tick and a
// signed winding speed drive the shader. Two process-wide values control it:
// the winding speed and a pause switch that freezes the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

class RewindPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "RewindPostEffect";
    static constexpr const char* kTechniqueName = "RewindTechnique";

    RewindPostEffect();
    Effect* Clone() override { return new RewindPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;

    // Signed: the sign is the winding direction, the size its strength.
    static float rewind_speed_;
    // Non-zero holds the tick and the noise frame while the look stays on.
    static int32_t rewind_paused_;
};

class RewindTechnique : public DefaultPostTechnique {
public:
    static constexpr const char* kShaderTechnique = "Rewind";
    static constexpr int kNoiseFrames = 4;

    RewindTechnique();
    void Init() override;
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}

    // One applied frame's tick and noise frame over frameTime milliseconds.
    void advance(float frameTime);

    const Point4D& getTick() const { return rewind_tick_; }
    const Point4D& getParams() const { return rewind_params_; }
    int getNoiseIndex() const { return noise_index_; }
    unsigned getTickCount() const { return tick_count_; }
    void setTickCount(unsigned count) { tick_count_ = count; }
    size_t getNoiseTextureCount() const { return vhs_noise_textures_.size(); }
    bool hasRewindShader() const { return rewind_shader_.valid(); }
    // The size of the winding speed last taken.
    float getSpeed() const { return speed_; }
    const ref_ptr<Shader>& getRewindShader() const { return rewind_shader_; }

protected:
    void loadShader() override;

private:
    ref_ptr<Shader> rewind_shader_;
    Point4D rewind_tick_;
    Point4D rewind_params_{1.0f, 0.2f, 0.0f, 1.0f};
    ref_ptr<Texture> offset_texture_;
    ref_ptr<Texture> perlin_texture_;
    std::vector<ref_ptr<Texture>> vhs_noise_textures_;
    // The technique's own copy of the speed and the value it was taken from.
    float speed_ = 0.0f;
    float last_written_ = 0.0f;
    unsigned tick_count_ = 0;
    int noise_index_ = 1;
    ShaderTextureStage* offset_tex_ = nullptr;
    ShaderTextureStage* perlin_tex_ = nullptr;
    ShaderTextureStage* vhs_noise_tex_ = nullptr;
    ShaderVariable<Point4D>* tick_variable_ = nullptr;
    ShaderVariable<Point4D>* params_variable_ = nullptr;
};
