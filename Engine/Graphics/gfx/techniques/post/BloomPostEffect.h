// The tone stage of the chain: a 320 x 180 blurred copy of the picture, the
// picture's luminance measured per viewport with one frame of history, and
// the final composition of picture, blur and luminance with the brightness
// multiplier and offset, the saturation, the two bloom amounts and the
// camera shutter's fade. The statics are written by the game flow (screen
// fade, pause screen) on the main thread and read while rendering.
#pragma once

#include <array>

#include "Kernel/Point4D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Shader.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

class AbstractPrimitives;

class BloomPostEffect : public PostEffect {
public:
    static constexpr const char* kName = "BloomPostEffect";
    static constexpr const char* kTechniqueName = "StandardBloomTechnique";
    // The settings keys, which are also the final shader's variables, in file order.
    static constexpr const char* kSaturationKey = "LightAdjustmentSaturation";
    static constexpr const char* kMultKey = "LightAdjustmentMult";
    static constexpr const char* kAddKey = "LightAdjustmentAdd";
    static constexpr const char* kDetailBloomKey = "DetailBloomAmount";
    static constexpr const char* kLensBloomKey = "LensBloomAmount";

    BloomPostEffect();
    Effect* Clone() override { return new BloomPostEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
    bool hasImpact() const override;
    // Its composition is one full-screen pass into what was bound, after its own targets are unbound again, and it
    // writes every pixel: it may put the chain's picture on the screen, saving the copy there. Without its passes
    // it keeps the picture by a copy into the bound target, which the back buffer is not: then it may not.
    bool mayDrawToScreen() const override;
    // Absent keys keep their values; a key that is not a finite number is refused and logged.
    void loadFromSettings(const Settings& settings) override;
    void saveToSettings(Settings& settings) const override;

    static float sh_light_saturate_;
    static float sh_light_adjustment_mult_;
    static float sh_light_adjustment_add_;
    static float sh_detail_bloom_amount_;
    static float sh_lens_bloom_amount_;
    // Off: a constant luminance stands in for the measured one.
    static bool process_luminance_;
    // Set by the pause screen: the whole picture is replaced by the blurred copy.
    static bool render_fully_blurred_;
};

class StandardBloomTechnique : public DefaultPostTechnique {
public:
    static constexpr int kBlurWidth = 320;
    static constexpr int kBlurHeight = 180;
    static constexpr int kLuminanceSize = 8;
    // Two luminance textures per viewport: this frame's and last frame's.
    static constexpr int kLuminanceTextures = 2 * kPostViewports;
    // The grey the luminance history starts from.
    static constexpr float kStartLuminance = 0.3f;

    StandardBloomTechnique();
    ~StandardBloomTechnique() override;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override {}
    bool IsSupportedByHardware() override;

    int getLuminanceFlip(int viewport) const { return luminance_flip_[static_cast<size_t>(viewport)]; }
    const Point4D& getTexelSize() const { return texel_size_; }
    AbstractRenderTarget* getBlurTarget() const { return blur_target_.get(); }
    AbstractRenderTarget* getLuminanceTarget() const { return luminance_target_.get(); }
    ShaderVariable<float>* getFadeValue() const { return fade_value_; }
    const ref_ptr<Shader>& getFinalizeShader() const { return finalize_shader_; }
    bool passesLoaded() const;

protected:
    void loadShader() override;

private:
    // One pass into texture `index` of the blur target, sampling `source` as "screentex".
    void blurPass(Shader& shader, int index, Texture* source);
    void measureLuminance(int viewport, const ViewportDesc& region);
    void copyStaticsIntoFinalize();

    ref_ptr<Shader> bright_pass_shader_, downscale_shader_, downscale_max_shader_, blur_h_shader_, blur_v_shader_,
        luminance_shader_, lens_blur_shader_, finalize_shader_;
    ref_ptr<AbstractRenderTarget> blur_target_;
    ref_ptr<AbstractRenderTarget> luminance_target_;
    ShaderTextureStage* bloom_screen_tex_ = nullptr;
    ShaderTextureStage* luminance_tex_ = nullptr;
    ShaderTextureStage* blurred_tex_ = nullptr;
    Point4D texel_size_;
    std::array<int, kPostViewports> luminance_flip_{};
    ShaderVariable<float>* fade_value_ = nullptr;
    AbstractRenderer* renderer_ = nullptr;
    AbstractPrimitives* primitives_ = nullptr;
};
