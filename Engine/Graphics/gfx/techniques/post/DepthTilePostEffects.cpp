/*
 * Reduces the scene depth in two separate ways. One technique draws a single pass into whatever
 * target is bound, spreading the shader work over Begin, FillBuffer and End. The other does
 * everything in FillBuffer: it puts the bound target aside and runs five passes through targets of
 * its own until a 37 by 21 tile image is left. Both give their shaders the texel size of the
 * target being written, not of the depth being read. Init has to run first, as it loads the
 * shaders and, for the tiles, makes the targets.
 */
#include "Graphics/gfx/techniques/post/DepthTilePostEffects.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace {

// Half a texel in x, y and a whole one in z, w: the 37 by 21 tile target gives about 0.0135,
// 0.0238, 0.0270, 0.0476.
Point4D texelOf(const AbstractRenderTarget& target) {
    const float w = static_cast<float>(std::max<uint32_t>(target.getDesc().width, 1));
    const float h = static_cast<float>(std::max<uint32_t>(target.getDesc().height, 1));
    return Point4D(0.5f / w, 0.5f / h, 1.0f / w, 1.0f / h);
}

AbstractPrimitives* primitives() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->getPrimitivesRenderer() : nullptr;
}

// Two 32-bit float channels, no depth buffer, resolved.
ref_ptr<AbstractRenderTarget> depthTileTarget(const char* name, int width, int height) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ref_ptr<AbstractRenderTarget> target = renderer ? renderer->createRenderTarget() : ref_ptr<AbstractRenderTarget>();
    if (!target) return target;
    RenderTargetDesc desc(name);
    desc.has_depth = false;
    desc.num_textures = 1;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.color_format = Texture::FORMAT_RG32F;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    desc.multisample = 0;
    desc.resolve = true;
    // The target is handed out only once created; on failure the caller gets null, and FillBuffer
    // then skips every pass.
    if (target->create(desc)) return target;
    LOG_ERROR(Log::GFX, std::string("the depth tile target \"") + name + "\" could not be created; no tiles are drawn");
    return ref_ptr<AbstractRenderTarget>();
}

}  // namespace

DownscaleDepthPostEffect::DownscaleDepthPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void DownscaleDepthPostEffect::DefineTechniques() {
    offerTechnique<DownscaleDepthPostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

DownscaleDepthPostTechnique::DownscaleDepthPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void DownscaleDepthPostTechnique::loadShader() {
    depth_tex_ = nullptr;
    texel_size_var_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    depth_tex_ = shader_->getTextureStage("depthtex");
    texel_size_var_ = shader_->createVariable<Point4D>("CustomTextureRes", Point4D(0, 0, 0, 0));
}

// Opens the shader that End closes; FillBuffer only commits and draws in between, so the three
// must run in that order. An early return there still leaves End to close the shader.
void DownscaleDepthPostTechnique::Begin() {
    if (shader_) shader_->begin(false, 0);
}

void DownscaleDepthPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // The texel is the destination's: the one bound, held while it is drawn into.
    ref_ptr<AbstractRenderTarget> destination(postchain::boundDestination());
    AbstractPrimitives* quad = primitives();
    if (!destination || !quad) return;
    // The size is read on every draw because the bound target may differ from one draw to the
    // next. All values are set before commitChanges, which passes them on.
    texel_size_var_->set(texelOf(*destination));
    postchain::assign(depth_tex_, PostEffectEngine::last_screen_depth_.get());
    updateViewportRegion();
    shader_->commitChanges();
    quad->drawRawRect();
}

void DownscaleDepthPostTechnique::End() {
    if (shader_) shader_->end();
}

GenerateDepthTilePostEffect::GenerateDepthTilePostEffect()
    : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void GenerateDepthTilePostEffect::DefineTechniques() {
    // One instance serves both passes.
    offerTechnique<GenerateDepthTileTechnique>(*this, kTechniqueName, TT_DEFERRED);
    offerTechnique<GenerateDepthTileTechnique>(*this, kTechniqueName, TT_FORWARD);
}

GenerateDepthTileTechnique::GenerateDepthTileTechnique()
    : DefaultPostTechnique(QS_MEDIUM, 0), texel_size_(0.0f, 0.0f, 0.0f, 0.0f) {}

GenerateDepthTileTechnique::~GenerateDepthTileTechnique() {
    tile_target_ = nullptr;
    for (ref_ptr<AbstractRenderTarget>& target : reduce_targets_) target = nullptr;
    dual_shader_ = nullptr;
}

// Narrows the base's answer, which is yes on any hardware; without a current engine the answer is
// false.
bool GenerateDepthTileTechnique::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

void GenerateDepthTileTechnique::loadShader() {
    depth_tex_ = nullptr;
    for (int i = 0; i < 2; ++i) texel_size_vars_[i] = region_vars_[i] = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    shader_ = createPostShader(renderer, kShaderTechnique);
    if (!shader_) return;
    dual_shader_ = createPostShader(renderer, kDualShaderTechnique);
    if (!dual_shader_) return;
    // One assignment feeds both shaders.
    depth_tex_ = shader_->getTextureStage("depthtex");
    dual_shader_->bindTexture(depth_tex_);
    // Index 0 belongs to shader_ and index 1 to dual_shader_; drawPass picks its variables by the
    // same order.
    Shader* shaders[2] = {shader_.get(), dual_shader_.get()};
    for (int i = 0; i < 2; ++i) {
        texel_size_vars_[i] = shaders[i]->createVariable<Point4D>("CustomTextureRes", texel_size_);
        region_vars_[i] = shaders[i]->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    }
}

void GenerateDepthTileTechnique::Init() {
    shader_ = nullptr;
    // loadShader returns before it reaches dual_shader_ when the first shader fails, so the old
    // one is dropped here.
    dual_shader_ = nullptr;
    loadShader();
    // The tiles outlive a re-initialisation; the halving targets are made anew.
    if (!tile_target_) tile_target_ = depthTileTarget(kTileTargetName, kTileWidth, kTileHeight);
    for (int i = 0; i < kReduceTargets; ++i)
        reduce_targets_[i] = depthTileTarget(kReduceTargetNames[i], kReduceWidths[i], kReduceHeights[i]);
}

void GenerateDepthTileTechnique::drawPass(AbstractRenderTarget& target, Texture2* source, Shader& shader) {
    // Compares addresses: any shader other than shader_ is taken for the dual one, so only these
    // two may be passed.
    const int which = &shader == shader_.get() ? 0 : 1;
    texel_size_ = texelOf(target);
    texel_size_vars_[which]->set(texel_size_);
    region_vars_[which]->set(PostEffectEngine::sh_view_port_region_);
    target.bind(false);
    // An empty source clears the stage; the pass still draws.
    postchain::assign(depth_tex_, source);
    shader.begin(false, 0);
    shader.commitChanges();
    primitives()->drawRawRect();
    // Unbinding with true resolves the result, which the next pass reads as its source.
    target.unbind(true);
    shader.end();
}

void GenerateDepthTileTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // The checks come before the chain's target is unbound, so an early return leaves it bound.
    // drawPass relies on them and uses primitives() without a test.
    if (!shader_ || !dual_shader_ || !depth_tex_ || !primitives()) return;
    if (!tile_target_) return;
    for (const ref_ptr<AbstractRenderTarget>& target : reduce_targets_)
        if (!target) return;
    // Only one target is bound at a time: the chain's is put aside unresolved and bound again after.
    ref_ptr<AbstractRenderTarget> previous(postchain::boundDestination());
    if (previous) previous->unbind(false);
    AbstractRenderTarget* targets[kReduceTargets + 1] = {reduce_targets_[0].get(), reduce_targets_[1].get(),
                                                         reduce_targets_[2].get(), reduce_targets_[3].get(),
                                                         tile_target_.get()};
    // Only this pass reads the scene depth, and with shader_; the rest use dual_shader_ on the
    // previous result. The sizes run 592x333, 296x167, 148x84, 74x42, 37x21, with halves rounded
    // up: 333 / 2 = 166.5 becomes 167.
    drawPass(*targets[0], DeferredGBuffer::gbuffer_depth_texture.get(), *shader_);
    for (int pass = 1; pass <= kReduceTargets; ++pass) {
        ref_ptr<Texture2> before = targets[pass - 1]->getCurrentTexture();
        drawPass(*targets[pass], before.get(), *dual_shader_);
    }
    if (previous) previous->bind(true);
}
