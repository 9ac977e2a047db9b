/*
 * Draws the commands of the post-fog stages over the fogged picture, copying that picture into the
 * destination first unless it is already there. hasImpact and FillBuffer share the same sea test,
 * so a visible sea keeps the pass running for its query even with no command queued. The
 * destination's viewport is narrowed to the chain's region for the draws and put back afterwards.
 */
#include "Graphics/gfx/techniques/post/PostFogRenderEffect.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace {
// False without a current sea, which lets FillBuffer use SeaWaterLevel::current() unchecked after
// this test.
bool seaShows() {
    SeaWaterLevel* sea = SeaWaterLevel::current();
    return sea && sea->isEnabled();
}
}  // namespace

PostFogRenderEffect::PostFogRenderEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void PostFogRenderEffect::DefineTechniques() {
    offerTechnique<PostFogRenderTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool PostFogRenderEffect::hasImpact() const {
    // One queued command in the stage range is enough; the sea is asked only when the count is 0.
    return gfx::CountDrawCommands(kFirstStage, kLastStage) > 0 || seaShows();
}

PostFogRenderTechnique::PostFogRenderTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void PostFogRenderTechnique::loadShader() {
    screen_tex_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kBlitTechnique);
    if (!shader_) return;
    // The copy's half-texel offset: without it every pixel samples on a texel boundary and, under point
    // sampling, may take its neighbour.
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("screentex");
}

void PostFogRenderTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // The fogged picture first, unless it is in the back buffer already, then what stands in front of the fog over it.
    if (!PostEffectEngine::over_screen_) {
        postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
        postchain::drawPass(*shader_);
    }
    AbstractRenderTarget* destination = postchain::boundDestination();
    const Point4D& region = PostEffectEngine::sh_view_port_region_;
    if (destination) {
        // Saved before the region replaces it, since the same target goes on being used after this
        // pass.
        saved_viewport_ = destination->getViewport();
        destination->setViewport(ViewportDesc{region.x, region.y, region.z, region.w, 0.0f, 1.0f});
    }
    // Comes after the copy, so the queued commands do not start from the states its pass set.
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) renderer->defaultStates();
    int v = 0;
    if (seaShows() && postchain::currentViewport(v)) SeaWaterLevel::current()->renderQuery(v);
    // Must come before the stages are executed: commands the particle thread queues later would
    // miss this draw.
    if (particle_thread_finish_) particle_thread_finish_();
    gfx::ExecuteDrawCommands(PostFogRenderEffect::kFirstStage, PostFogRenderEffect::kLastStage, true);
    gfx::ExecuteDrawCommands(PostFogRenderEffect::kFirstStage, PostFogRenderEffect::kLastStage, false);
    // Mirrors the null test above: saved_viewport_ is restored only if this call filled it.
    if (destination) destination->setViewport(saved_viewport_);
}
