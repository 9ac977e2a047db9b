/*
 * Draws bloom as a chain of passes over the last screen colour: shrink it into the blur target,
 * blur it across and down, measure its luminance, then combine everything into the destination
 * with the final shader. Init makes the shaders, shared texture stages and targets, and FillBuffer
 * runs the chain only when passesLoaded finds the required ones, otherwise it keeps the picture.
 * The tuning values are statics of BloomPostEffect, filled from the settings and copied into the
 * final shader for every draw. Each viewport keeps its own pair of luminance textures, which swap
 * roles from one measurement to the next.
 */
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"

#include <cmath>
#include <string>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

float BloomPostEffect::sh_light_saturate_ = 0.0f;
float BloomPostEffect::sh_light_adjustment_mult_ = 1.0f;
float BloomPostEffect::sh_light_adjustment_add_ = 0.0f;
float BloomPostEffect::sh_detail_bloom_amount_ = 1.0f;
float BloomPostEffect::sh_lens_bloom_amount_ = 1.0f;
bool BloomPostEffect::process_luminance_ = true;
bool BloomPostEffect::render_fully_blurred_ = false;

namespace {
struct BloomKey {
    const char* key;
    float* value;
};

// Loading and saving both walk this table, so a new tuning value needs an entry here to persist
// and a line in copyStaticsIntoFinalize to reach the shader.
const BloomKey kBloomKeys[] = {
    {BloomPostEffect::kSaturationKey, &BloomPostEffect::sh_light_saturate_},
    {BloomPostEffect::kMultKey, &BloomPostEffect::sh_light_adjustment_mult_},
    {BloomPostEffect::kAddKey, &BloomPostEffect::sh_light_adjustment_add_},
    {BloomPostEffect::kDetailBloomKey, &BloomPostEffect::sh_detail_bloom_amount_},
    {BloomPostEffect::kLensBloomKey, &BloomPostEffect::sh_lens_bloom_amount_},
};

// The constant the luminance stands at while it is not measured.
constexpr float kFixedLuminance[4] = {0.3f, 0.05f, 0.1f, 1.0f};
// The value the final shader's fade starts with: above 1, so no fade.
constexpr float kNoFade = 2.0f;

}  // namespace

BloomPostEffect::BloomPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void BloomPostEffect::DefineTechniques() { offerTechnique<StandardBloomTechnique>(*this, kTechniqueName, TT_FORWARD); }

bool BloomPostEffect::hasImpact() const { return postchain::useBloomPostEffect(); }

bool BloomPostEffect::mayDrawToScreen() const {
    // The cast gives null both for no supported technique and for one of another type; either way
    // the answer is false.
    const auto* bloom = dynamic_cast<const StandardBloomTechnique*>(getSupportedTechnique(TT_FORWARD));
    return bloom && bloom->passesLoaded();
}

void BloomPostEffect::loadFromSettings(const Settings& settings) {
    for (const BloomKey& k : kBloomKeys) {
        // An absent key leaves its static as it is, so partial settings change just the values
        // they name, without a log line.
        if (!settings.isSet(k.key)) continue;
        float value = 0.0f;
        // The value is read into a local first, so neither a failed read nor a NaN or infinity can
        // touch the static.
        if (settings.get(k.key, value) && std::isfinite(value)) {
            *k.value = value;
        } else {
            // A broken key would turn every pixel to garbage; the value in use stays.
            LOG_ERROR(Log::GFX, std::string("the bloom key \"") + k.key + "\" is not a finite number; it is ignored");
        }
    }
}

void BloomPostEffect::saveToSettings(Settings& settings) const {
    for (const BloomKey& k : kBloomKeys) settings.set(k.key, *k.value);
}

StandardBloomTechnique::StandardBloomTechnique()
    : DefaultPostTechnique(QS_MEDIUM, 10),
      texel_size_(0.5f / kBlurWidth, 0.5f / kBlurHeight, 1.0f / kBlurWidth, 1.0f / kBlurHeight) {}

StandardBloomTechnique::~StandardBloomTechnique() {
    blur_target_ = nullptr;
    luminance_target_ = nullptr;
}

bool StandardBloomTechnique::IsSupportedByHardware() { return postchain::useBloomPostEffect(); }

void StandardBloomTechnique::loadShader() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    bright_pass_shader_ = createPostShader(renderer, "BrightPass");
    downscale_shader_ = createPostShader(renderer, "DownScale4x4");
    downscale_max_shader_ = createPostShader(renderer, "DownScaleMax4x4");
    blur_h_shader_ = createPostShader(renderer, "BlurH");
    blur_v_shader_ = createPostShader(renderer, "BlurV");
    luminance_shader_ = createPostShader(renderer, "LuminanceMeasure");
    lens_blur_shader_ = createPostShader(renderer, "DirLensBlur");
    // The inherited shader_ shares the horizontal blur's shader; the final shader is held
    // separately.
    shader_ = blur_h_shader_;
    finalize_shader_ = createPostShader(renderer, "BloomFinalize");
}

void StandardBloomTechnique::Init() {
    // Everything is reset before loading, so the early return below leaves null targets and
    // passesLoaded then answers false, even when an earlier Init had succeeded.
    luminance_flip_ = {};
    bloom_screen_tex_ = luminance_tex_ = blurred_tex_ = screen_tex_ = nullptr;
    fade_value_ = nullptr;
    blur_target_ = nullptr;
    luminance_target_ = nullptr;
    loadShader();
    if (!finalize_shader_ || !blur_h_shader_ || !blur_v_shader_ || !downscale_shader_) return;

    // One assignment to a linked stage feeds every shader that samples its name.
    bloom_screen_tex_ = screen_tex_ = blur_h_shader_->getTextureStage("screentex");
    for (Shader* s :
         {blur_v_shader_.get(), downscale_shader_.get(), downscale_max_shader_.get(), luminance_shader_.get(),
          finalize_shader_.get(), bright_pass_shader_.get(), lens_blur_shader_.get()}) {
        // Shaders outside the check above may be null here, so each is tested before use.
        if (s) s->bindTexture(bloom_screen_tex_);
    }
    blurred_tex_ = finalize_shader_->getTextureStage("screentex_blurred");
    luminance_tex_ = finalize_shader_->getTextureStage("screentex_luminance");
    // The luminance stage comes from the final shader and is linked into these, so
    // measureLuminance's assignment serves both its own pass and the final one.
    for (Shader* s : {downscale_shader_.get(), luminance_shader_.get(), bright_pass_shader_.get()}) {
        if (s) s->bindTexture(luminance_tex_);
    }
    copyStaticsIntoFinalize();
    fade_value_ = finalize_shader_->createVariable<float>("FadeValue", kNoFade);
    texel_size_ = Point4D(0.5f / kBlurWidth, 0.5f / kBlurHeight, 1.0f / kBlurWidth, 1.0f / kBlurHeight);
    for (Shader* s : {downscale_shader_.get(), downscale_max_shader_.get(), blur_h_shader_.get(), blur_v_shader_.get(),
                      bright_pass_shader_.get()}) {
        if (s) s->createVariable<Point4D>("CustomTextureRes", texel_size_);
    }

    // Two textures let each blur direction read one while writing the other.
    blur_target_ = postchain::makeTarget("blur_render_target", kBlurWidth, kBlurHeight, 2, Texture::FORMAT_RGBA8);
    // Viewport v uses textures 2 * v and 2 * v + 1 of this target.
    luminance_target_ = postchain::makeTarget("blur_render_target", kLuminanceSize, kLuminanceSize, kLuminanceTextures,
                                              Texture::FORMAT_RGBA32F);
    if (!luminance_target_) return;
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), "StandardBloomTechnique::Init");
    // A measuring pass samples the viewport's other texture, so each one needs a defined value
    // before the first frame; uncleared contents would feed into the first measurements.
    for (int i = 0; i < kLuminanceTextures; ++i) {
        luminance_target_->setCurrentTextureIndex(i);
        luminance_target_->bind(false);
        luminance_target_->clearColor(kStartLuminance, kStartLuminance, kStartLuminance, 1.0f);
        luminance_target_->unbind(true);
    }
}

void StandardBloomTechnique::copyStaticsIntoFinalize() {
    // The shader keeps values, not addresses: the statics go in before each commit.
    finalize_shader_->createVariable<float>(BloomPostEffect::kMultKey, BloomPostEffect::sh_light_adjustment_mult_);
    finalize_shader_->createVariable<float>(BloomPostEffect::kAddKey, BloomPostEffect::sh_light_adjustment_add_);
    finalize_shader_->createVariable<float>(BloomPostEffect::kSaturationKey, BloomPostEffect::sh_light_saturate_);
    finalize_shader_->createVariable<float>(BloomPostEffect::kDetailBloomKey, BloomPostEffect::sh_detail_bloom_amount_);
    finalize_shader_->createVariable<float>(BloomPostEffect::kLensBloomKey, BloomPostEffect::sh_lens_bloom_amount_);
}

void StandardBloomTechnique::Begin() {
    if (GraphicsEngine* graphics = GraphicsEngine::current()) {
        graphics->GetScreen(screen_width_, screen_height_);
    } else if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        screen_width_ = renderer->getScreenWidth();
        screen_height_ = renderer->getScreenHeight();
    }
    renderer_ = AbstractRenderer::getCurrentRenderer();
    primitives_ = renderer_ ? renderer_->getPrimitivesRenderer() : nullptr;
    int v = 0;
    // The fade is kept per viewport, so without a current one the variable keeps its last value.
    if (fade_value_ && postchain::currentViewport(v)) fade_value_->set(CamShutDownPostEffect::shutdown_value_[v]);
}

// FillBuffer dereferences all of these without further tests. The luminance, bright-pass and lens
// shaders are left out, so a missing one does not stop the bloom.
bool StandardBloomTechnique::passesLoaded() const {
    return finalize_shader_ && blur_h_shader_ && blur_v_shader_ && downscale_shader_ && downscale_max_shader_ &&
           blur_target_ && luminance_target_;
}

// The source must not be the blur texture at index, since a pass cannot reliably sample the
// texture it is writing.
void StandardBloomTechnique::blurPass(Shader& shader, int index, Texture* source) {
    blur_target_->setCurrentTextureIndex(index);
    blur_target_->bind(false);
    postchain::assign(bloom_screen_tex_, source);
    postchain::drawPass(shader, [&] { shader.createVariable<Point4D>("CustomTextureRes", texel_size_); });
    blur_target_->unbind(true);
}

void StandardBloomTechnique::measureLuminance(int v, const ViewportDesc& region) {
    const int current = luminance_flip_[static_cast<size_t>(v)];
    if (!luminance_shader_) {
        // Without a measuring pass the last luminance stays in use.
        postchain::assign(luminance_tex_, luminance_target_->getTexture(2 * v + current).get());
        return;
    }
    // The roles swap on each call. For viewport 1 with current 0, f is 1: texture 3 is written and
    // texture 2 sampled; the next call writes 2 and samples 3.
    const int f = current == 0 ? 1 : 0;
    luminance_flip_[static_cast<size_t>(v)] = f;
    luminance_target_->setCurrentTextureIndex(2 * v + f);
    luminance_target_->bind(false);
    luminance_target_->setViewport(region);
    // This assignment stays in place for the final pass, which therefore reads the older texture
    // of the pair.
    postchain::assign(luminance_tex_, luminance_target_->getTexture(2 * v + (1 - f)).get());
    postchain::assign(bloom_screen_tex_, blur_target_->getTexture(0).get());
    postchain::drawPass(*luminance_shader_);
    luminance_target_->unbind(true);
}

void StandardBloomTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    AbstractRenderTarget* destination = postchain::boundDestination();
    const ViewportDesc wholeTarget{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    const ViewportDesc region = destination ? destination->getViewport() : wholeTarget;
    if (!passesLoaded()) {
        // The effect file did not load (one broken technique takes the whole
        // file): the picture goes on as it is rather than a black one.
        postchain::keepPicture(destination);
        return;
    }
    int v = 0;
    // This return comes before the destination is unbound, so the caller's binding is left alone.
    if (!postchain::currentViewport(v)) return;
    if (destination) destination->unbind(false);

    // Downscale and blur: texture 0 ends up holding the blurred copy.
    texel_size_ = Point4D(0.5f / kBlurWidth, 0.5f / kBlurHeight, 1.0f / kBlurWidth, 1.0f / kBlurHeight);
    blur_target_->setCurrentTextureIndex(0);
    // Clears are limited to the viewport, so it is widened to the whole texture for the clear and
    // then restored. Otherwise old pixels outside it could bleed in through the blur.
    blur_target_->bind(false);
    const ViewportDesc kept = blur_target_->getViewport();
    blur_target_->setViewport(wholeTarget);
    blur_target_->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    blur_target_->setViewport(kept);
    blur_target_->unbind(false);
    // The data goes from the screen to texture 0, across into texture 1, and down back into
    // texture 0; the order matters because each pass reads the previous one's output.
    blurPass(*downscale_shader_, 0, PostEffectEngine::last_screen_color_.get());
    blurPass(*blur_h_shader_, 1, blur_target_->getTexture(0).get());
    blurPass(*blur_v_shader_, 0, blur_target_->getTexture(1).get());
    Texture* blurred = blur_target_->getTexture(0).get();

    if (BloomPostEffect::process_luminance_) {
        measureLuminance(v, region);
    } else {
        // The selected texture is overwritten with the constant and sampled at once, without
        // advancing the flip. If measuring is switched on again, a viewport whose older texture
        // this is starts from the constant.
        const int selected = luminance_target_->getCurrentTextureIndex();
        luminance_target_->bind(false);
        luminance_target_->clearColor(kFixedLuminance[0], kFixedLuminance[1], kFixedLuminance[2], kFixedLuminance[3]);
        luminance_target_->unbind(true);
        postchain::assign(luminance_tex_, luminance_target_->getTexture(selected).get());
    }

    // The composition samples last frame's luminance while this frame's is written.
    postchain::assign(blurred_tex_, blurred);
    // With render_fully_blurred_ set, the blurred copy takes the sharp picture's place, so both
    // inputs of the final shader are blurred.
    postchain::assign(bloom_screen_tex_,
                      BloomPostEffect::render_fully_blurred_ ? blurred : PostEffectEngine::last_screen_color_.get());
    // The destination was unbound for the inner passes and must be bound again, or the final pass
    // would not land in it.
    if (destination) destination->bind(false);
    postchain::drawPass(*finalize_shader_, [this] {
        copyStaticsIntoFinalize();
        int job = 0;
        // The fade is read again at draw time, so it follows the viewport being drawn even if that
        // changed after Begin.
        if (fade_value_ && postchain::currentViewport(job))
            fade_value_->set(CamShutDownPostEffect::shutdown_value_[job]);
    });
}
