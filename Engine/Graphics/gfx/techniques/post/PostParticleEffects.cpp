/*
 * Draws particles in two ways. PostParticleTechnique renders them into the shared effect target,
 * blurring the glowing ones through a small two-texture target, then binds the chain's destination
 * again. RefractiveParticlePostTechnique copies the picture so far into the destination and draws
 * its stage over it. The helpers at the top decide whether a frame's commands come from a playing
 * recording, the live queues or both, and counting and executing must choose alike.
 */
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"

#include <algorithm>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/RenderProfiler.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace {
// The chain's current region as a viewport with the full depth range 0 to 1.
ViewportDesc chainRegion() {
    const Point4D& r = PostEffectEngine::sh_view_port_region_;
    return ViewportDesc{r.x, r.y, r.z, r.w, 0.0f, 1.0f};
}

// Null when no recording plays or no effect tools exist; the callers then fall back to the live
// queues.
RecordedRenderJob* playingJob() { return Effect::Tools() ? Effect::Tools()->getRecordedRenderJob() : nullptr; }

// The commands of the stages that the recording has not played yet.
unsigned recordedCommands(RecordedRenderJob& recorded, int first, int last) {
    // The map is ordered by stage, so the walk starts at the first stage not below `first` and
    // ends after `last`, both ends included. Stages without an entry cost nothing.
    const DrawCommandChunkMap& stages = recorded.getStages();
    unsigned count = 0;
    for (auto it = stages.lower_bound(first); it != stages.end() && it->first <= last; ++it) {
        for (const DrawCommandChunk& chunk : it->second) {
            // A chunk without a technique adds nothing, so it cannot make a stage look filled.
            if (!chunk.technique) continue;
            count += (chunk.commands ? chunk.commands->size() : 0u) +
                     static_cast<unsigned>(chunk.legacy_commands.size() + chunk.legacy_param_commands.size());
        }
    }
    return count;
}

// While a recorded job plays, the commands the scene queued for the frame are in its recording, and the live
// queues belong to the thread recording the next frame: they are read only when `live` says this thread fills
// them itself (the particle engine's commands). Without a recording the live queues are the frame's.
unsigned countFrameCommands(int first, int last, bool live) {
    // With 3 recorded and 2 live commands the result is 5 when `live` is set and 3 when it is not;
    // without a recording it is 2 either way.
    RecordedRenderJob* recorded = playingJob();
    unsigned count = recorded ? recordedCommands(*recorded, first, last) : 0u;
    if (!recorded || live) count += gfx::CountDrawCommands(first, last);
    return count;
}

// Takes its sources by the same rule as countFrameCommands, so pass the same `live` to both.
// Recorded commands are drawn before live ones.
void executeFrameCommands(int first, int last, bool live) {
    RecordedRenderJob* recorded = playingJob();
    if (recorded) recorded->playStageRange(first, last);
    if (!recorded || live) gfx::ExecuteDrawCommands(first, last, false);
}

// The installed hook is the sign that the rendering thread itself queues the particle commands,
// which makes the live queues readable during playback.
bool particleEngineQueues() { return PostParticleTechnique::create_render_commands_ != nullptr; }
}  // namespace

PostParticleEffect::PostParticleEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void PostParticleEffect::DefineTechniques() {
    offerTechnique<PostParticleTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool PostParticleEffect::hasImpact() const { return PostEffectEngine::use_post_particles_ > 0; }

PostParticleTechnique::PostParticleTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void PostParticleTechnique::loadShader() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Cleared first because the early return below would otherwise leave pointers into the shaders
    // just replaced.
    screen_tex_ = offset_tex_ = nullptr;
    glow_half_pixel_ = nullptr;
    shader_ = createPostShader(renderer, "PostParticle");
    blit_shader_ = createPostShader(renderer, kBlitTechnique);
    glow_shader_ = createPostShader(renderer, "ParticleGlowPostEffect");
    downscale_shader_ = createPostShader(renderer, "DownScale4x4DoF");
    blur_h_shader_ = createPostShader(renderer, "BlurH");
    blur_v_shader_ = createPostShader(renderer, "BlurV");
    if (!shader_ || !blit_shader_ || !downscale_shader_) return;
    // Integer division: a 1920 by 1080 screen gives 120 by 67. A side below 16 pixels gives 0, and
    // the test below then avoids dividing by it. Init sizes the blur target by the same division,
    // so change both together.
    const int w = renderer ? renderer->getScreenWidth() / 16 : 0;
    const int h = renderer ? renderer->getScreenHeight() / 16 : 0;
    // Half-texel and texel sizes of the blur target.
    params_ = w > 0 && h > 0 ? Point4D(0.5f / w, 0.5f / h, 1.0f / w, 1.0f / h) : Point4D(0, 0, 0, 0);
    for (const ref_ptr<Shader>& s : {downscale_shader_, blur_h_shader_, blur_v_shader_})
        if (s) s->createVariable<Point4D>("CustomTextureRes", params_);
    screen_tex_ = shader_->getTextureStage("screentex");
    offset_tex_ = shader_->getTextureStage("offsettex");
    // The offset starts at zero and is set in glow, once the size of the effect target is known.
    if (glow_shader_)
        glow_half_pixel_ = glow_shader_->createVariable<Point2D>("TARGET_HALF_PIXEL_OFFSET", Point2D(0, 0));
    // One stage feeds every pass.
    for (const ref_ptr<Shader>& s : {blit_shader_, downscale_shader_, glow_shader_, blur_v_shader_, blur_h_shader_})
        if (s && screen_tex_) s->bindTexture(screen_tex_);
}

void PostParticleTechnique::Init() {
    loadShader();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Dropped before the renderer test, so a failed Init leaves no target of an old size and
    // FillBuffer takes the path without glow.
    blurred_target_ = ref_ptr<AbstractRenderTarget>();
    if (!renderer) return;
    // Two textures, because each blur pass reads one while it writes the other.
    blurred_target_ = postchain::makeTarget(kBlurredTargetName, renderer->getScreenWidth() / 16,
                                            renderer->getScreenHeight() / 16, 2, Texture::FORMAT_RGBA8);
}

// Draws one full-screen pass with the texture as its source. A missing shader draws nothing and is
// not counted; a complete glow counts 4 passes: downscale, two blurs and the final one.
bool PostParticleTechnique::pass(const ref_ptr<Shader>& shader, Texture* texture) {
    if (!shader) return false;
    postchain::drawPass(*shader, [&] { postchain::assign(screen_tex_, texture); });
    ++glow_passes_;
    return true;
}

// Expects the effect target bound with its viewport set, and leaves it bound again. The path is
// effect target to texture 0, across to texture 1, down to texture 0, then back onto the effect
// target. FillBuffer checks the blur target and the shaders beforehand, as blurred_target_ is
// dereferenced here untested.
void PostParticleTechnique::glow(AbstractRenderTarget& effectTarget, const ViewportDesc& region) {
    executeFrameCommands(kGlowStage, kGlowStage, particleEngineQueues());
    // The target must be unbound before the downscale can read its texture.
    effectTarget.unbind(true);
    AbstractRenderTarget& blurred = *blurred_target_;
    blurred.setCurrentTextureIndex(0);
    blurred.bind(false);
    // The viewport is given in fractions, so the same region fits the smaller target unchanged.
    blurred.setViewport(region);
    blurred.clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    pass(downscale_shader_, effectTarget.getCurrentTexture().get());
    blurred.unbind(true);
    blurred.setCurrentTextureIndex(1);
    blurred.bind(false);
    pass(blur_h_shader_, blurred.getTexture(0).get());
    blurred.unbind(true);
    blurred.setCurrentTextureIndex(0);
    blurred.bind(false);
    pass(blur_v_shader_, blurred.getTexture(1).get());
    blurred.unbind(true);
    // The particles drawn so far are still in the target; it is not cleared again before the glow
    // goes over them.
    effectTarget.bind(false);
    const RenderTargetDesc& desc = effectTarget.getDesc();
    // Half a texel of the effect target, for example 0.5 / 1280 across for a width of 1280.
    if (glow_half_pixel_ && desc.width > 0 && desc.height > 0)
        glow_half_pixel_->set(Point2D(0.5f / static_cast<float>(desc.width), 0.5f / static_cast<float>(desc.height)));
    pass(glow_shader_, blurred.getTexture(0).get());
}

void PostParticleTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // These returns come before the profiler's beginPass, so every begun pass reaches its endPass.
    if (!shader_ || !blit_shader_) return;
    EffectTools* tools = Effect::Tools();
    ref_ptr<AbstractRenderTarget> effectTarget = tools ? tools->getEffectRenderTarget() : nullptr;
    if (!effectTarget) return;
    RenderProfiler* profiler = RenderProfiler::instance();
    if (profiler) profiler->beginPass(kProfilerPass);
    glow_passes_ = 0;
    // Held by reference across the pass, since it is unbound here and must be bound again at the
    // end.
    ref_ptr<AbstractRenderTarget> current(postchain::boundDestination());
    if (current) current->unbind(false);
    effectTarget->setCurrentTextureIndex(0);
    // With one viewport the effect target gets its own copy of the scene's depth, and the
    // particles read that copy.
    if (tools->getActiveViewportCount() == 1) {
        effectTarget->bind(true);
        effectTarget->drawDepth(PostEffectEngine::last_screen_depth_.get());
        tools->setParticleDepthTexture(effectTarget->getDepthTexture());
    } else {
        // Split screen: the particles test against the scene's own depth.
        tools->setParticleDepthTexture(PostEffectEngine::last_screen_depth_);
        effectTarget->bind(false);
    }
    // Taken after the bind and restored before the unbind, so other users of the shared target
    // find their viewport as it was.
    const ViewportDesc saved = effectTarget->getViewport();
    const ViewportDesc region = chainRegion();
    effectTarget->setViewport(region);
    effectTarget->clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Runs before the counts: commands queued by the hook would otherwise be missing from them.
    if (create_render_commands_) create_render_commands_();
    const bool glowing = countFrameCommands(kGlowStage, kGlowStage, particleEngineQueues()) != 0;
    // Decided before anything is executed, because a recording's count covers only what has not
    // been played. The late stages are counted only when nothing glows.
    particles_drawn_ = glowing || countFrameCommands(kFirstLateStage, kLastLateStage, particleEngineQueues()) != 0;
    // Without a blur target or its passes the glow cannot be made; the
    // glowing particles then stay as they were drawn.
    if (glowing) {
        if (blurred_target_ && downscale_shader_ && blur_h_shader_ && blur_v_shader_ && glow_shader_)
            glow(*effectTarget, region);
        else
            executeFrameCommands(kGlowStage, kGlowStage, particleEngineQueues());
    }
    // Drawn after the glow, so these particles lie over it and are not blurred.
    executeFrameCommands(kFirstLateStage, kLastLateStage, particleEngineQueues());
    effectTarget->setViewport(saved);
    effectTarget->unbind(true);
    if (current) current->bind(true);
    if (profiler) profiler->endPass(kProfilerPass);
}

RefractiveParticlePostEffect::RefractiveParticlePostEffect()
    : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void RefractiveParticlePostEffect::DefineTechniques() {
    offerTechnique<RefractiveParticlePostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

// What its pass replays: the recording's stage in playback, else the live one.
bool RefractiveParticlePostEffect::hasImpact() const { return countFrameCommands(kStage, kStage, false) != 0; }

RefractiveParticlePostTechnique::RefractiveParticlePostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void RefractiveParticlePostTechnique::loadShader() {
    screen_tex_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kBlitTechnique);
    if (!shader_) return;
    // The copy's half-texel offset: without it every pixel samples on a texel boundary and, under point
    // sampling, may take its neighbour.
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("screentex");
}

// The copy comes first and fills the destination with the picture so far; the stage's commands are
// then drawn over it within the chain's region.
void RefractiveParticlePostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
    postchain::drawPass(*shader_);
    AbstractRenderTarget* destination = postchain::boundDestination();
    if (destination) {
        saved_viewport_ = destination->getViewport();
        destination->setViewport(chainRegion());
    }
    gfx::ExecuteDrawCommands(RefractiveParticlePostEffect::kStage, RefractiveParticlePostEffect::kStage, true);
    // Restores the viewport only where it was saved above; without a destination saved_viewport_
    // keeps its old value.
    if (destination) destination->setViewport(saved_viewport_);
}
