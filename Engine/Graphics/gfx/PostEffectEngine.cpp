/*
 * Builds an ordered list of registry effects, from a settings file or a built-in list, and runs it
 * over a rendered view. Two targets take turns: an effect that reads the picture draws into the
 * other target, one that does not adds to the current one, and a picture ending in the second
 * target is copied back. The last reader may draw into the back buffer instead, and the later copy
 * to the screen is then skipped. Effects find their inputs in static members filled as the chain
 * runs, so chains cannot overlap. init comes first, as it finds the effect that does the copying.
 */
#include "Graphics/gfx/PostEffectEngine.h"

#include <algorithm>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Kernel/Point2D.h"
#include "Kernel/StopWatch.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/RenderProfiler.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

// These statics are how the chain hands its inputs to the effects. They are shared by all engine
// objects and hold references only while needed, so the end of a chain clears them.
ref_ptr<Texture2> PostEffectEngine::last_screen_color_;
ref_ptr<Texture2> PostEffectEngine::last_screen_depth_;
ref_ptr<Texture2> PostEffectEngine::last_screen_linear_depth_;
const Texture* PostEffectEngine::linear_depth_source_ = nullptr;
AbstractRenderTarget* PostEffectEngine::current_target_ = nullptr;
AbstractRenderTarget* PostEffectEngine::chain_scene_ = nullptr;
bool PostEffectEngine::over_screen_ = false;
Point4D PostEffectEngine::sh_view_port_region_(0.0f, 0.0f, 1.0f, 1.0f);
int PostEffectEngine::use_post_particles_ = 1;

namespace {

const char* const kDefaultPostEffectName = "DefaultPostEffect";
const char* const kEntryKey = "PostEffect";
const char* const kNameKey = "Name";
const char* const kQualityKey = "QualityType";
const char* const kEnabledKey = "Enabled";
const ViewportDesc kFullViewport{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// The small render targets of the blur and downscale passes.
constexpr int kQuarter = 4;
constexpr int kSixteenth = 16;

// The order here is the drawing order, since each name is appended in turn. The linear depth comes
// first because only effects after it can read it.
const char* const kDefaultChain[] = {
    "LinearDepthPostEffect", "PostParticleEffect",           "FogPostEffect",
    "PostFogRenderEffect",   "RefractiveParticlePostEffect", "DepthOfField",
    "MotionBlurPostEffect",  "CamShutDownPostEffect",        "UnderWaterPostEffect",
    "ImpactCamPostEffect",   "ImpactRgbShiftPostEffect",     "BloomPostEffect",
    "GrayPostEffect",        "AntiAliasingPostEffect",
};

// A plain list of names for callers to choose from; a name in it need not be registered, so
// looking it up can still give null.
const char* const kAvailable[] = {
    "LinearDepthPostEffect",
    "DownscaleDepthPostEffect",
    "GenerateDepthTilePostEffect",
    "SSAmbientOcclusionPostEffect",
    "PostParticleEffect",
    "LightConePostEffect",
    "ParticleSMAntiAliasing",
    "FogPostEffect",
    "FogColorPostEffect",
    "PostFogRenderEffect",
    "RefractiveParticlePostEffect",
    "DepthOfField",
    "MotionBlurPostEffect",
    "CameraShakePostEffect",
    "CamShutDownPostEffect",
    "CameraFlashPostEffect",
    "UnderWaterPostEffect",
    "VideoPostEffect",
    "ImpactCamPostEffect",
    "ImpactRgbShiftPostEffect",
    "LightPerformancePostEffect",
    "BloomPostEffect",
    "GrayPostEffect",
    "AntiAliasingPostEffect",
};

// The colour a target shows the next effect: the scene target's current
// texture, texture 0 of the post-effect target.
ref_ptr<Texture2> colourOf(AbstractRenderTarget* target, AbstractRenderTarget* scene) {
    return target == scene ? target->getCurrentTexture() : target->getTexture(0);
}

// A size of at least one pixel, so that a tiny or missing back buffer never divides by zero.
float atLeastOne(int pixels) { return static_cast<float>(std::max(pixels, 1)); }

}  // namespace

PostEffectEngine::PostEffectEngine() {
    last_screen_color_ = nullptr;
    last_screen_depth_ = nullptr;
}

PostEffectEngine::~PostEffectEngine() {
    last_screen_color_ = nullptr;
    last_screen_depth_ = nullptr;
    last_screen_linear_depth_ = nullptr;
    linear_depth_source_ = nullptr;
}

bool PostEffectEngine::init(const std::string& file) {
    StopWatch timer("PostEffectEngine_init", __FILE__, __LINE__);
    // The fallback runs only when the file is unnamed or cannot be loaded. A file that loads but
    // holds no entries counts as success and leaves the chain empty.
    if (file.empty() || !loadPostEffectSettings(file)) initDefaultPostEffects();
    // This effect does the plain copies and is kept apart from the chain. When it is null,
    // renderPostEffects and blitTargetToScreen draw nothing.
    default_post_effect_ = getPostEffect(kDefaultPostEffectName);
    return true;
}

void PostEffectEngine::initDefaultPostEffects() {
    for (const char* name : kDefaultChain) {
        if (getPostEffect(name)) registerPostEffect(name, true, QS_MEDIUM, kAppend);
    }
}

bool PostEffectEngine::loadPostEffectSettings(const std::string& file) {
    // Emptied before the file is tried, so after a failed load the default chain starts from an
    // empty list and does not mix with old entries.
    post_effects_.clear();
    Settings root;
    std::vector<std::string> includes;
    if (!root.load(file, includes)) return false;
    const ETechniqueQualityType engineQuality = gfx::GetEffectTechniqueQualityType();
    // Reading stops at the first missing index: with entries 0, 1 and 3 in the file, entry 3 is
    // not reached.
    for (int i = 0;; ++i) {
        Settings block;
        if (!root.getIndexedSetting(kEntryKey, i, block)) break;
        std::string name;
        // An entry without a quality gets the engine's own level.
        int quality = static_cast<int>(engineQuality);
        bool enabled = false;
        block.get(kNameKey, name);
        block.get(kQualityKey, quality);
        block.get(kEnabledKey, enabled);
        // The engine's level is a ceiling and not a replacement: with an engine level of 2, a
        // stored 3 becomes 2 and a stored 1 stays 1.
        if (quality > static_cast<int>(engineQuality)) quality = static_cast<int>(engineQuality);
        registerPostEffect(name, enabled, static_cast<ETechniqueQualityType>(quality), kAppend);
        // An entry whose name is not registered adds nothing to the chain, and its other keys are
        // passed over.
        if (PostEffect* effect = getPostEffect(name)) effect->loadFromSettings(block);
    }
    return true;
}

void PostEffectEngine::savePostEffectSettings(const std::string& file) {
    Settings root;
    for (size_t i = 0; i < post_effects_.size(); ++i) {
        PostEffect* effect = post_effects_[i];
        if (!effect) continue;
        Settings block;
        block.set(kNameKey, std::string(effect->GetName() ? effect->GetName() : ""));
        block.set(kQualityKey, static_cast<int>(effect->GetQuality(Effect::TT_FORWARD)));
        block.set(kEnabledKey, effect->isEnabled());
        effect->saveToSettings(block);
        // The index is the place in the chain, so loading the file appends the effects in the same
        // order again.
        root.set(Settings::indexedKey(kEntryKey, static_cast<int>(i)), block, false);
    }
    if (!root.save(file)) LOG_ERROR(Log::GFX, "the post-effect chain could not be saved to \"" + file + "\"");
}

bool PostEffectEngine::registerPostEffect(const std::string& name, bool enabled, ETechniqueQualityType quality,
                                          unsigned position) {
    PostEffect* effect = getPostEffect(name);
    if (!effect) return false;
    // Positions past the end are clamped: in a chain of five, kAppend becomes 5 and inserts at the
    // end, while 2 puts the effect before the third one.
    const size_t at = std::min<size_t>(position, post_effects_.size());
    // The chain stores a pointer to the registry's object. The enabled flag and quality set below
    // therefore belong to the effect itself, wherever else it is used, and not to this place in
    // the chain.
    post_effects_.insert(post_effects_.begin() + static_cast<std::ptrdiff_t>(at), effect);
    effect->SetQuality(quality, Effect::TT_FORWARD);
    // An effect that is not valid still takes its place in the chain, but stays disabled.
    effect->setEnabled(enabled && effect->IsValid(Effect::TT_FORWARD));
    return true;
}

// Remembers the last successful lookup, so repeated calls with one name skip the registry. A
// failed lookup is not remembered and leaves the cached effect in place.
PostEffect* PostEffectEngine::getPostEffect(const std::string& name) {
    const uint32_t generation = gfx::GetRegistryGeneration();
    // A changed registry may no longer hold the remembered object, so the pointer is dropped
    // before it can be compared or returned.
    if (generation != last_effect_generation_) {
        last_effect_ = nullptr;
        last_effect_name_.clear();
        last_effect_generation_ = generation;
    }
    if (last_effect_ && name == last_effect_name_) return last_effect_;
    // An effect registered under the name but not derived from PostEffect fails the cast and is
    // reported as absent.
    PostEffect* effect = dynamic_cast<PostEffect*>(gfx::GetEffect(name));
    if (!effect) return nullptr;
    last_effect_ = effect;
    last_effect_name_ = name;
    return effect;
}

void PostEffectEngine::enablePostEffect(const std::string& name) {
    if (PostEffect* effect = getPostEffect(name)) effect->setEnabled(true);
}

void PostEffectEngine::disablePostEffect(const std::string& name) {
    if (PostEffect* effect = getPostEffect(name)) effect->setEnabled(false);
}

void PostEffectEngine::setPostEffectQuality(const std::string& name, ETechniqueQualityType quality) {
    if (PostEffect* effect = getPostEffect(name)) effect->SetQuality(quality, Effect::TT_FORWARD);
}

void PostEffectEngine::unSetPostEffectParam(const std::string& name, EffectParams::EFloatParam param) {
    // The parameter keeps its slot and gets the marker value INVALID_FLOAT in place of a number.
    if (PostEffect* effect = getPostEffect(name)) effect->getEffectParams().Set(param, EffectParams::INVALID_FLOAT);
}

unsigned PostEffectEngine::getInsertStage(const std::string& name) {
    PostEffect* effect = getPostEffect(name);
    if (!effect) return 0;
    auto it = std::find(post_effects_.begin(), post_effects_.end(), effect);
    // Index 0 is also that of the chain's first effect, so the result alone does not tell whether
    // the effect was found.
    return it == post_effects_.end() ? 0u : static_cast<unsigned>(it - post_effects_.begin());
}

std::vector<std::string> PostEffectEngine::getAvailablePostEffects() const {
    static const std::vector<std::string> names(std::begin(kAvailable), std::end(kAvailable));
    return names;
}

void PostEffectEngine::renderPostEffects(AbstractRenderTarget* target, const ViewportDesc& viewport) {
    RenderProfiler* profiler = RenderProfiler::instance();
    if (profiler) profiler->beginPass(RenderProfiler::PS_POSTEFFECTS);
    chain_on_screen_ = false;
    if (default_post_effect_ && target && enabled_) {
        sh_view_port_region_ = Point4D(viewport.x, viewport.y, viewport.width, viewport.height);
        // The passes cover the whole target, so the view's own viewport is put aside here and
        // restored after the chain. Effects can still learn the view's region from
        // sh_view_port_region_.
        const ViewportDesc remembered = target->getViewport();
        target->setViewport(kFullViewport);
        ref_ptr<AbstractRenderTarget> post = Effect::tools_ ? Effect::tools_->getPostEffectRenderTarget() : nullptr;
        if (post) post->setViewport(kFullViewport);
        applyAllPostEffects(target, viewport);
        target->setViewport(remembered);
    }
    // The permission lasts for one call, and is used up even when the chain did not run.
    screen_allowed_ = false;
    if (profiler) profiler->endPass(RenderProfiler::PS_POSTEFFECTS);
}

void PostEffectEngine::applyAllPostEffects(AbstractRenderTarget* scene, const ViewportDesc&) {
    if (!enabled_) return;
    ref_ptr<AbstractRenderTarget> post = Effect::tools_ ? Effect::tools_->getPostEffectRenderTarget() : nullptr;
    AbstractRenderTarget* current = scene;
    bool onScreen = false;
    bool drawnOverScreen = false;
    last_screen_depth_ = scene->getDepthTexture();
    chain_scene_ = scene;
    for (size_t at = 0; at < post_effects_.size(); ++at) {
        // Asked afresh at each place, because an effect drawn earlier may have published the
        // linear depth that makes this one needless.
        if (!draws(at, *scene)) continue;
        PostEffect* effect = post_effects_[at];
        // Each effect of the chain is timed under its own name.
        const ScopedFrameSpan span(effect->GetName() ? effect->GetName() : "unnamed post effect");
        if (onScreen) {
            // Only effects that may draw over the screen come after the picture went there.
            if (effect->bindDepthBuffer())
                scene->bindDepth();
            else
                scene->unbindDepth();
            // The flag is raised just around this draw, so the effect can tell that its output
            // lands on the finished picture in the back buffer and not in a target of the chain.
            over_screen_ = true;
            effect->apply();
            over_screen_ = false;
            drawnOverScreen = true;
            continue;
        }
        if (effect->needBufferAccess()) {
            // The last effect to read the screen puts the picture straight where the copy to the screen would put
            // it, when all that draws after it may draw over it there.
            if (screen_allowed_ && effect->mayDrawToScreen() && onlyOverScreenAfter(at, *scene)) {
                last_screen_color_ = colourOf(current, scene);
                drawToScreen(current, *scene, *effect);
                onScreen = true;
                continue;
            }
            // The targets alternate. If effects one and three read the screen and two does not,
            // one reads the scene and draws into post, two adds to post, and three reads post and
            // draws into the scene; no copy back is needed then.
            AbstractRenderTarget* other = current == scene ? post.get() : scene;
            if (!other || other == current) {
                if (!reported_missing_target_) {
                    reported_missing_target_ = true;
                    LOG_ERROR(Log::GFX, std::string("no post-effect render target to draw \"") +
                                            (effect->GetName() ? effect->GetName() : "") +
                                            "\" into; effects that read the screen are skipped");
                }
                // The current target is left as it was, so the next effect carries on from the
                // picture before the skipped one.
                continue;
            }
            // A texture must not be sampled while it is being drawn into, so the target is
            // released before its colour becomes the input.
            if (current->isBound()) current->unbind(true);
            last_screen_color_ = colourOf(current, scene);
            current = other;
            current->bind(false);
        } else {
            // The effect draws on top of the current target without a swap; what is published here
            // is the colour of that same target.
            last_screen_color_ = colourOf(current, scene);
        }
        // Depth comes from the scene target whichever of the pair is being drawn into, since the
        // second target only stands in for its colour.
        if (effect->bindDepthBuffer())
            scene->bindDepth();
        else
            scene->unbindDepth();
        current_target_ = current;
        effect->apply();
    }
    // The scene's depth, bound under the effects over the screen, comes off again.
    if (drawnOverScreen) scene->unbindDepth();
    current_target_ = nullptr;
    chain_scene_ = nullptr;
    // A chain that ends in the post-effect target is copied back even when the screen was allowed: copied
    // straight to the screen instead, the yard's pictures came out moved by up to a pixel against the two
    // copies', so the copy is not quite an identity and leaving one out is not the same picture.
    if (!onScreen && current != scene) {
        // Reached after an odd number of swaps, when the picture is in the second target. It is
        // released before it is read, and the scene target is bound to receive the copy.
        current->unbind(true);
        last_screen_color_ = current->getTexture(0);
        scene->bind(true);
        const ScopedFrameSpan span("post chain copy back");
        // Needs no null check, as renderPostEffects starts the chain only when this effect exists.
        default_post_effect_->apply();
    }
    chain_on_screen_ = onScreen;
    // Set but never cleared here: a later chain that ends in its target resets chain_on_screen_
    // alone, and this flag waits for blitTargetToScreen.
    if (onScreen) picture_on_screen_ = true;
    // Dropping the references lets go of the textures and makes linearDepthOf false, so the next
    // chain does not take this view's linear depth for its own.
    last_screen_color_ = nullptr;
    last_screen_depth_ = nullptr;
    last_screen_linear_depth_ = nullptr;
    linear_depth_source_ = nullptr;
}

bool PostEffectEngine::linearDepthOf(AbstractRenderTarget& scene) {
    const ref_ptr<Texture2> depth = scene.getDepthTexture();
    // Compares which texture the depth came from and not what it contains. The same texture may
    // hold new depth in the next view, so the source has to be cleared between chains.
    return last_screen_linear_depth_.valid() && depth.valid() && linear_depth_source_ == depth.get();
}

void PostEffectEngine::drawToScreen(AbstractRenderTarget* current, AbstractRenderTarget& scene, PostEffect& effect) {
    // Unbinding the chain's target gives the back buffer back.
    if (current->isBound()) current->unbind(true);
    // The back buffer has a viewport apart from those of the targets, so the full one is set here
    // for the effect's pass.
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setViewport(kFullViewport);
    if (effect.bindDepthBuffer())
        scene.bindDepth();
    else
        scene.unbindDepth();
    // Null tells the effect that no target of the pair is bound, so there is none to unbind and
    // bind again around a target of its own.
    current_target_ = nullptr;
    effect.apply();
}

bool PostEffectEngine::draws(size_t at, AbstractRenderTarget& scene) const {
    const PostEffect* effect = post_effects_[at];
    // These cheap tests come first; the linear depth rules below matter only for an effect that
    // would otherwise draw.
    if (!effect || !effect->isEnabled() || !effect->hasImpact()) return false;
    // The chain's linear depth is read by the effects after it and cleared as the chain ends: a full-screen
    // pass that nothing after it reads is not drawn, nor one that would draw again what the lighting pass
    // made of the same depth.
    return !(effect->publishesLinearDepth() && (linearDepthOf(scene) || !linearDepthReadAfter(at)));
}

bool PostEffectEngine::drawsAfter(size_t at, AbstractRenderTarget& scene) const {
    for (size_t later = at + 1; later < post_effects_.size(); ++later)
        if (draws(later, scene)) return true;
    return false;
}

// True as well when nothing after this place draws. Effects that are disabled or without impact do
// not count, so one that may not draw over the screen blocks the shortcut only if it would really
// draw.
bool PostEffectEngine::onlyOverScreenAfter(size_t at, AbstractRenderTarget& scene) const {
    for (size_t later = at + 1; later < post_effects_.size(); ++later)
        if (draws(later, scene) && !post_effects_[later]->mayDrawOverScreen()) return false;
    return true;
}

bool PostEffectEngine::linearDepthReadAfter(size_t at) const {
    for (size_t later = at + 1; later < post_effects_.size(); ++later) {
        const PostEffect* effect = post_effects_[later];
        // hasImpact is not asked, so an enabled reader that later turns out not to draw still
        // causes the linear depth to be drawn.
        if (effect && effect->isEnabled() && effect->mayReadLinearDepth()) return true;
    }
    return false;
}

void PostEffectEngine::renderPostEffect(const std::string& name) {
    // Only the draw happens here: the shared textures, the viewport and the depth binding stay as
    // the caller left them. Once a chain has ended, last_screen_color_ is null until something
    // sets it.
    if (PostEffect* effect = getPostEffect(name)) effect->apply();
}

void PostEffectEngine::blitTargetToScreen(AbstractRenderTarget* target) {
    // The chain of the frame's last view drew the picture there already.
    if (picture_on_screen_) {
        // Used up by this one call, so the next copy is made again unless another chain draws into
        // the back buffer first.
        picture_on_screen_ = false;
        return;
    }
    if (!default_post_effect_ || !target) return;
    // The last chain left its own view's region here, while this copy covers the whole screen.
    sh_view_port_region_ = Point4D(0.0f, 0.0f, 1.0f, 1.0f);
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->setViewport(kFullViewport);
    last_screen_color_ = target->getTexture(0);
    default_post_effect_->apply();
    last_screen_color_ = nullptr;
}

bool PostEffectEngine::writesWholeScreen() const {
    // Only a DefaultPostTechnique whose shader has loaded counts; a missing effect, another
    // technique type or an unfinished load all give false.
    const auto* copy =
        default_post_effect_
            ? dynamic_cast<const DefaultPostTechnique*>(default_post_effect_->getSupportedTechnique(Effect::TT_FORWARD))
            : nullptr;
    return copy && copy->isLoaded();
}

// The smaller sizes use whole-number division before the reciprocal is taken. For 1920 by 1080 the
// quarter size is 480 by 270 and the sixteenth 120 by 67, the half of 67.5 being dropped. A width
// of 3 would give a quarter of 0, which is raised to 1.
PostEffectEngine::PixelConstants PostEffectEngine::pixelConstantsFor(int width, int height) {
    const float w = atLeastOne(width), h = atLeastOne(height);
    const float w4 = atLeastOne(width / kQuarter), h4 = atLeastOne(height / kQuarter);
    const float w16 = atLeastOne(width / kSixteenth), h16 = atLeastOne(height / kSixteenth);
    PixelConstants c;
    c.pixel_offset = Point2D(1.0f / w, 1.0f / h);
    c.hv_size = Point2D(1.0f / w4, 1.0f / h4);
    c.half_pixel_offset = Point2D(0.5f / w, 0.5f / h);
    c.half_pixel_offset_320 = Point2D(0.5f / w4, 0.5f / h4);
    c.half_pixel_offset_80 = Point2D(0.5f / w16, 0.5f / h16);
    // The first pair is half a pixel and the second a whole pixel of the quarter-size target, the
    // same numbers as half_pixel_offset_320 and hv_size.
    c.custom_texture_res = Point4D(0.5f / w4, 0.5f / h4, 1.0f / w4, 1.0f / h4);
    return c;
}

void PostEffectEngine::initPostEffectShaderConstants(ref_ptr<Shader> shader) {
    if (!shader) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Without a renderer the size is 0 by 0, each divisor becomes 1, and the shader gets whole
    // offsets of 1.0 and half offsets of 0.5.
    const PixelConstants c =
        pixelConstantsFor(renderer ? renderer->getScreenWidth() : 0, renderer ? renderer->getScreenHeight() : 0);
    shader->createVariable<Point2D>("PIXEL_OFFSET", c.pixel_offset);
    shader->createVariable<Point2D>("hv_size", c.hv_size);
    shader->createVariable<Point2D>("HALF_PIXEL_OFFSET", c.half_pixel_offset);
    shader->createVariable<Point2D>("HALF_PIXEL_OFFSET_320", c.half_pixel_offset_320);
    shader->createVariable<Point2D>("HALF_PIXEL_OFFSET_80", c.half_pixel_offset_80);
    shader->createVariable<Point4D>("CustomTextureRes", c.custom_texture_res);
}
