/*
 * Implements a handful of independent post effects, each an effect class that offers one technique
 * of its own. Those that draw a picture here follow one path: check the shader and the primitives
 * renderer, open the shader, set the viewport region, commit, and draw a rectangle. The light
 * cones instead replay a stage of draw commands into the effect tools' target. What they share is
 * PostEffectEngine's static state, the last screen colour and the viewport region, so a technique
 * that changes it has to put it back.
 */
#include "Graphics/gfx/techniques/post/SmallPostEffects.h"

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Shader.h"
#include "Renderer/ShaderCompilation.h"
#include "Renderer/VertexElement.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace {

// Gives null when there is no current renderer, which the FillBuffer methods take as a reason to
// draw nothing.
AbstractPrimitives* primitives() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}

}  // namespace

AllInOnePostEffect::AllInOnePostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void AllInOnePostEffect::DefineTechniques() {
    offerTechnique<AllInOnePostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

// One shader serves both fog and bloom, so either setting alone is enough to run it.
bool AllInOnePostEffect::hasImpact() const { return postchain::useFogPostEffect() || postchain::useBloomPostEffect(); }

AllInOnePostTechnique::AllInOnePostTechnique() : DefaultPostTechnique(QS_LOW, 0) {}

void AllInOnePostTechnique::loadShader() {
    // Cleared first, so a failed load cannot leave a stage that belonged to the previous shader.
    screen_tex_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (shader_) screen_tex_ = shader_->getTextureStage("screentex");
}

void AllInOnePostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    AbstractPrimitives* quad = primitives();
    if (!shader_ || !quad) return;
    shader_->begin(false, 0);
    postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
    updateViewportRegion();
    // The texture and region are set after begin, so they have to be committed before the draw.
    shader_->commitChanges();
    quad->drawRawRect();
    shader_->end();
}

EdgeDetectionPostEffect::EdgeDetectionPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void EdgeDetectionPostEffect::DefineTechniques() {
    offerTechnique<EdgeDetectionTechnique>(*this, kTechniqueName, TT_FORWARD);
}

EdgeDetectionTechnique::EdgeDetectionTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void EdgeDetectionTechnique::loadShader() {
    screen_tex_ = nullptr;
    quad_screen_size_var_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    screen_tex_ = shader_->getTextureStage("screentex");
    // FillBuffer uses this variable without a null test of its own. It relies on the variable
    // being created whenever shader_ is set.
    quad_screen_size_var_ = shader_->createVariable<Point3D>("QuadScreenSize", Point3D(0, 0, 0));
}

void EdgeDetectionTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    AbstractPrimitives* quad = primitives();
    if (!shader_ || !quad) return;
    // The technique's own region for the draw; the chain's comes back before it returns.
    const Point4D chainRegion = PostEffectEngine::sh_view_port_region_;
    // The region is static and shared by the whole chain, so the swap must come before
    // updateViewportRegion and be undone on the way out. The early return above happens before the
    // swap and leaves nothing to restore.
    PostEffectEngine::sh_view_port_region_ = region_;
    // A source texture set on the technique takes precedence over the chain's last screen colour.
    Texture2* source = source_texture_ ? source_texture_.get() : PostEffectEngine::last_screen_color_.get();
    const float width = source ? static_cast<float>(source->getWidth()) : 0.0f;
    const float height = source ? static_cast<float>(source->getHeight()) : 0.0f;
    // Region z and w are fractions of the source. A 1920 x 1080 source with a region 0.5 wide and
    // 1 high gives 960 by 1080. The option travels as a float in the third component.
    quad_screen_size_var_->set(Point3D(width * region_.z, height * region_.w, static_cast<float>(option_)));
    shader_->begin(true, 0);
    postchain::assign(screen_tex_, source);
    updateViewportRegion();
    shader_->commitChanges();
    quad->drawRawRect();
    PostEffectEngine::sh_view_port_region_ = chainRegion;
    // The shader's region is the chain's again for whoever draws with it next.
    updateViewportRegion();
    // Committed before end, while the shader is still open, so the restored region reaches it
    // without another draw.
    shader_->commitChanges();
    shader_->end();
}

LightConePostEffect::LightConePostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void LightConePostEffect::DefineTechniques() {
    offerTechnique<LightConePostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

LightConePostTechnique::LightConePostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

// Without a graphics engine the answer is no, just as in forward render mode.
bool LightConePostTechnique::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() != RENDER_MODE_FORWARD;
}

void LightConePostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    EffectTools* tools = Effect::Tools();
    ref_ptr<AbstractRenderTarget> effectTarget =
        tools ? tools->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
    ref_ptr<AbstractRenderTarget> bound(postchain::boundDestination());
    // Leaves before anything is unbound, so a missing target does not disturb the chain's binding.
    if (!bound || !effectTarget) return;
    bound->unbind(false);
    effectTarget->setCurrentTextureIndex(0);
    effectTarget->bind(false);
    // The cones are drawn inside the region the chain is processing.
    const ViewportDesc saved = effectTarget->getViewport();
    const Point4D& region = PostEffectEngine::sh_view_port_region_;
    // The region's x, y, z and w become the viewport's position and size, with the full depth
    // range of 0 to 1.
    effectTarget->setViewport(ViewportDesc{region.x, region.y, region.z, region.w, 0.0f, 1.0f});
    // A recorded job in playback replays its own cone draws.
    gfx::ExecuteDrawCommands(LightConePostEffect::kConeStage, LightConePostEffect::kConeStage, true);
    // The target belongs to the effect tools, so its viewport is restored for its other users
    // before it is unbound.
    effectTarget->setViewport(saved);
    effectTarget->unbind(true);
    // The chain's target is bound again, so the next step finds the binding it had before.
    bound->bind(true);
}

LightPerformancePostEffect::LightPerformancePostEffect()
    : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void LightPerformancePostEffect::DefineTechniques() {
    offerTechnique<LightPerformancePostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool LightPerformancePostEffect::hasImpact() const {
    int viewport = 0;
    // With no current viewport there is no entry to look up, so the effect is skipped.
    if (!postchain::currentViewport(viewport)) return false;
    return LightPerformancePostTechnique::enable_[static_cast<size_t>(viewport)] > 0.0f;
}

LightPerformancePostTechnique::LightPerformancePostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {
    // The switches are static, one per viewport. Constructing another technique therefore turns
    // them all on again, including those set to 0.
    enable_.fill(1.0f);
}

void LightPerformancePostTechnique::loadShader() {
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    // The view samples no picture.
    screen_tex_ = nullptr;
}

void LightPerformancePostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    AbstractPrimitives* quad = primitives();
    if (!shader_ || !quad) return;
    // Depth is cleared once, ahead of the loop, so later passes keep whatever depth the earlier
    // ones leave.
    if (AbstractRenderTarget* bound = postchain::boundDestination()) bound->clearDepth();
    for (int pass = 0; pass < shader_->getPassCount(); ++pass) {
        setPass(static_cast<uint32_t>(pass));
        shader_->begin(false, pass);
        // Each pass has its own begin and end, so the region is set and committed again inside
        // every one.
        updateViewportRegion();
        shader_->commitChanges();
        quad->drawRawRect();
        shader_->end();
    }
}

SoftwareAntiAliasing::SoftwareAntiAliasing() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void SoftwareAntiAliasing::DefineTechniques() {
    offerTechnique<SoftwareAntiAliasingTechnique>(*this, kTechniqueName, TT_FORWARD);
}

SoftwareAntiAliasingTechnique::SoftwareAntiAliasingTechnique() : DefaultPostTechnique(QS_MEDIUM, 30) {}

void SoftwareAntiAliasingTechnique::loadShader() {
    depth_tex_ = nullptr;
    // Straight from the file: no region and no pixel offsets are given to it.
    shader_ = createShaderFromFile(AbstractRenderer::getCurrentRenderer(), kShaderFolder, kEffectFile, kShaderTechnique,
                                   ShaderMacros(), false, AbstractPrimitives::positionTexcoordLayout());
    // On a failed load the depth stage stays null, as set at the top.
    if (shader_) depth_tex_ = shader_->getTextureStage("depthtex");
}
