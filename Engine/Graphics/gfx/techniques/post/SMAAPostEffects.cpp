/*
 * Smooths jagged edges by running SMAA on Direct3D 9 surfaces, for the whole picture, the
 * particles and the shadows. The picture techniques read the chain's last screen colour and write
 * straight into the bound destination. The particle and shadow techniques derive from
 * SMAntiAliasingTechniqueXbox and write into a target of their own; the particle one then draws
 * the result back into the effect target. In each case the chain's target is unbound while the
 * runner works on the raw device, and bound again afterwards. Loading must come first, since it
 * builds the runner for a fixed size.
 */
#include "Graphics/gfx/techniques/post/SMAAPostEffects.h"

#include <string>
#include <typeinfo>

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "Renderer/ShaderCompilation.h"
#include "Renderer/VertexElement.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

bool SMAntiAliasingXbox::enabled_ = true;
bool ParticleSMAntiAliasing::enabled_ = true;
// A borrowed pointer that this technique neither owns nor resets; while it is null the shadow pass
// does nothing.
AbstractRenderTarget* ShadowSMAntiAliasingTechnique::source_target_ = nullptr;

namespace {

constexpr int kPreset = 2;
constexpr const char* kOwnTargetName = "tnp_particle_target";

IDirect3DDevice9* deviceOf(AbstractRenderer* renderer) {
    // The cast is valid only when the renderer runs on Direct3D 9, which is what
    // IsSupportedByHardware checks.
    return renderer ? static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle()) : nullptr;
}

bool isDirect3D9() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer && renderer->getRenderApi() == AbstractRenderer::RENDER_API_DX9;
}

IDirect3DTexture9* deviceTexture(Texture* texture) {
    // The texture's ID is the device pointer itself under Direct3D 9. No reference is added, so
    // the caller must keep the texture alive while using it.
    return texture ? reinterpret_cast<IDirect3DTexture9*>(texture->getID()) : nullptr;
}

// Level 0 of the target's colour texture 0, or null. The surface's reference
// is dropped at once: it lives as long as its texture.
IDirect3DSurface9* colorImage(AbstractRenderTarget* target) {
    ref_ptr<Texture2> texture = target ? target->getTexture(0) : ref_ptr<Texture2>();
    IDirect3DTexture9* d3d = deviceTexture(texture.get());
    IDirect3DSurface9* surface = nullptr;
    if (!d3d || FAILED(d3d->GetSurfaceLevel(0, &surface))) return nullptr;
    // Callers must not release the returned surface, nor keep it after the target has been
    // recreated.
    surface->Release();
    return surface;
}

// Attaches the target's own depth buffer to the device (when it has one) and
// clears its depth and stencil.
void attachDepthBuffer(AbstractRenderTarget* target) {
    auto* xbox = dynamic_cast<RenderTargetXBox*>(target);
    IDirect3DDevice9* device = deviceOf(AbstractRenderer::getCurrentRenderer());
    // Without a depth buffer of its own the target changes nothing, and the device keeps the one
    // it had.
    if (!xbox || !device || !xbox->getDepthBuffer()) return;
    device->SetDepthStencilSurface(xbox->getDepthBuffer());
    // Whatever depth and stencil the target held is lost: depth goes to 1.0, the far end, and
    // stencil to 0.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

void resetStates() {
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        // Both End methods come here, so that states set on the device during the anti-aliasing do
        // not carry over into later drawing.
        renderer->defaultStates();
        renderer->setCullMode(1);
    }
}

void smaaBackBufferSize(int& width, int& height) {
    // Both stay 0 when there is neither an engine nor a renderer; inverse and makeOwnTarget cope
    // with that size.
    width = height = 0;
    if (GraphicsEngine* graphics = GraphicsEngine::current()) {
        graphics->GetScreen(width, height);
    } else if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        width = renderer->getScreenWidth();
        height = renderer->getScreenHeight();
    }
}

ref_ptr<Shader> smaaShader(const char* file, const char* technique) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return ref_ptr<Shader>();
    return createShaderFromFile(renderer, DefaultPostTechnique::kShaderFolder, file, technique, ShaderMacros(), false,
                                AbstractPrimitives::positionTexcoordLayout());
}

Point2D inverse(int width, int height) {
    // The size of one pixel in texture coordinates: 1280 x 720 gives 0.00078125 and about 0.00139.
    // A size of 0 gives 0 instead of a division by zero.
    return Point2D(width > 0 ? 1.0f / static_cast<float>(width) : 0.0f,
                   height > 0 ? 1.0f / static_cast<float>(height) : 0.0f);
}

}  // namespace

// ---- SMAADirectX effect ---------------------------------------------------------

AntiAliasingPostEffect::AntiAliasingPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void AntiAliasingPostEffect::DefineTechniques() {
    offerTechnique<AntiAliasingTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool AntiAliasingPostEffect::hasImpact() const {
    const ApplicationSettings* settings = graphics_host::settings();
    // Off without settings, so this anti-aliasing has to be asked for.
    return settings && settings->use_sm_anti_aliasing_;
}

ParticleAntiAliasingPostEffect::ParticleAntiAliasingPostEffect()
    : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void ParticleAntiAliasingPostEffect::DefineTechniques() {
    offerTechnique<ParticleAntiAliasingPostEffectTechnique>(*this, kTechniqueName, TT_FORWARD);
}

AntiAliasingTechnique::AntiAliasingTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

AntiAliasingTechnique::~AntiAliasingTechnique() {
    // The runner was built with the shader, so it is deleted before the reference to the shader is
    // dropped.
    delete runner_;
    runner_ = nullptr;
    smaa_shader_ = nullptr;
}

bool AntiAliasingTechnique::IsSupportedByHardware() { return isDirect3D9(); }

void AntiAliasingTechnique::loadShader() {
    int w = 0, h = 0;
    smaaBackBufferSize(w, h);
    // The old runner and the variable pointers belong to the shader about to be replaced. They are
    // cleared before the load, so a failure leaves runner_ null and FillBuffer returns early.
    delete runner_;
    runner_ = nullptr;
    threshold_var_ = max_search_steps_var_ = max_search_steps_diag_var_ = corner_rounding_var_ = nullptr;
    pixel_size_var_ = nullptr;
    smaa_shader_ = smaaShader(kShaderFile, "ColorEdgeDetection");
    if (!smaa_shader_) return;
    threshold_var_ = smaa_shader_->createVariable<float>("threshld", 0.1f);
    max_search_steps_var_ = smaa_shader_->createVariable<float>("maxSearchSteps", 16.0f);
    max_search_steps_diag_var_ = smaa_shader_->createVariable<float>("maxSearchStepsDiag", 8.0f);
    corner_rounding_var_ = smaa_shader_->createVariable<float>("cornerRounding", 25.0f);
    pixel_size_var_ = smaa_shader_->createVariable<Point2D>("SMAA_PIXEL_SIZE", inverse(w, h));
    // Made last, after the variables exist, so a runner that is not null also means that a shader
    // was loaded.
    runner_ = new SMAADirectX(deviceOf(AbstractRenderer::getCurrentRenderer()), w, h, smaa_shader_, kPreset);
}

void AntiAliasingTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    AbstractRenderTarget* t = postchain::boundDestination();
    // Testing the runner covers the shader as well, because loadShader creates the runner only
    // after the shader has loaded.
    if (!runner_ || !t) return;
    IDirect3DTexture9* src = deviceTexture(PostEffectEngine::last_screen_color_.get());
    IDirect3DSurface9* dst = colorImage(t);
    if (!src || !dst) return;
    const RenderTargetDesc& desc = t->getDesc();
    // Taken from the destination and not from the back buffer measured at load, so a target of
    // another size gets the right pixel step.
    pixel_size_var_->set(inverse(static_cast<int>(desc.width), static_cast<int>(desc.height)));
    // The runner writes to the raw surface, so the chain's target gives up the device first. Its
    // depth buffer is then attached by hand, since the unbound target no longer provides it.
    t->unbind(false);
    attachDepthBuffer(t);
    // This pass draws nothing; it carries the variables' new values into the shader before the
    // runner uses it.
    smaa_shader_->begin(true, 0);
    smaa_shader_->commitChanges();
    smaa_shader_->end();
    runner_->run(src, src, dst, SMAARunner::INPUT_COLOR);
    // The chain expects its destination to be bound still when the technique returns.
    t->bind(false);
}

void AntiAliasingTechnique::End() { resetStates(); }

// ---- SMAAXbox effects -------------------------------------------------------------

SMAntiAliasingXbox::SMAntiAliasingXbox() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void SMAntiAliasingXbox::DefineTechniques() {
    offerTechnique<SMAntiAliasingTechniqueXbox>(*this, kTechniqueName, TT_FORWARD);
}

bool SMAntiAliasingXbox::hasCameraJumped() {
    EffectTools* tools = Effect::Tools();
    // Without effect tools the camera is compared as that of viewport 0.
    const int v = tools ? tools->getCurrentJobIndex() : 0;
    return MotionBlurTechnique::hasCameraJumped(v, postchain::cameraPosition());
}

bool SMAntiAliasingXbox::hasImpact() const {
    // After a camera jump the effect is left out, whatever the state of its runner.
    if (!enabled_ || hasCameraJumped()) return false;
    // Each technique keeps its own flag: a particle or shadow runner that
    // failed does not switch this effect off, nor the other way round.
    auto* technique = dynamic_cast<SMAntiAliasingTechniqueXbox*>(gfx::GetTechnique(kTechniqueName));
    // A technique that does not exist yet counts as enabled, so the effect is not ruled out before
    // its runner has been tried.
    return !technique || technique->isEnabled();
}

ParticleSMAntiAliasing::ParticleSMAntiAliasing() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void ParticleSMAntiAliasing::DefineTechniques() {
    offerTechnique<ParticleSMAntiAliasingTechnique>(*this, kTechniqueName, TT_FORWARD);
}

ShadowSMAntiAliasing::ShadowSMAntiAliasing() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void ShadowSMAntiAliasing::DefineTechniques() {
    offerTechnique<ShadowSMAntiAliasingTechnique>(*this, kTechniqueName, TT_FORWARD);
}

SMAntiAliasingTechniqueXbox::SMAntiAliasingTechniqueXbox() : DefaultPostTechnique(QS_MEDIUM, 0) {
    // Derived constructors run after this one and replace the back-buffer size with their own.
    smaaBackBufferSize(width_, height_);
}

SMAntiAliasingTechniqueXbox::~SMAntiAliasingTechniqueXbox() {
    // The runner goes before the three shaders it was given.
    delete runner_;
    runner_ = nullptr;
    smaa_shader_ = blend_shader_ = neighborhood_shader_ = nullptr;
    own_target_ = nullptr;
}

bool SMAntiAliasingTechniqueXbox::IsSupportedByHardware() { return isDirect3D9(); }

void SMAntiAliasingTechniqueXbox::loadShader() {
    texture_dimension_var_ = pixel_size_var_ = nullptr;
    smaa_shader_ = smaaShader(kShaderFile, "ColorEdgeDetection");
    blend_shader_ = smaaShader(kShaderFile, "BlendWeightCalculation");
    neighborhood_shader_ = smaaShader(kShaderFile, "NeighborhoodBlending");
    // Any of the three may have failed to load, so each is tested before it receives the region.
    for (Shader* shader : {smaa_shader_.get(), blend_shader_.get(), neighborhood_shader_.get()}) {
        if (shader) shader->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    }
    // The size variables exist on the edge shader alone; without it they stay null and Begin
    // returns early.
    if (!smaa_shader_) return;
    texture_dimension_var_ = smaa_shader_->createVariable<Point2D>(
        "TextureDimension", Point2D(static_cast<float>(width_), static_cast<float>(height_)));
    pixel_size_var_ = smaa_shader_->createVariable<Point2D>("SMAA_PIXEL_SIZE", inverse(width_, height_));
}

void SMAntiAliasingTechniqueXbox::createRunner() {
    // width_ and height_ must be final before this call, as both the shader variables and the
    // runner take their size from them.
    loadShader();
    delete runner_;
    runner_ = nullptr;
    if (smaa_shader_) {
        runner_ = new SMAAXbox(deviceOf(AbstractRenderer::getCurrentRenderer()), width_, height_, smaa_shader_,
                               blend_shader_, neighborhood_shader_, kPreset);
    }
    // A runner that is missing or not usable turns this technique off. FillBuffer relies on the
    // flag instead of testing the runner and shader again.
    enabled_ = runner_ && runner_->isUsable();
    // The effect's switch for other code follows the plain technique only.
    if (typeid(*this) == typeid(SMAntiAliasingTechniqueXbox)) SMAntiAliasingXbox::setEnabled(enabled_);
}

void SMAntiAliasingTechniqueXbox::Begin() {
    if (!smaa_shader_) return;
    texture_dimension_var_->set(Point2D(static_cast<float>(width_), static_cast<float>(height_)));
    pixel_size_var_->set(inverse(width_, height_));
}

bool SMAntiAliasingTechniqueXbox::runSMAA(IDirect3DTexture9* src, IDirect3DSurface9* dst) {
    // Callers must have checked that the technique is enabled and unbound the chain's target. The
    // empty pass hands the current sizes to the shader before the runner draws.
    smaa_shader_->begin(true, 0);
    smaa_shader_->commitChanges();
    smaa_shader_->end();
    return runner_->run(src, src, dst, SMAARunner::INPUT_COLOR);
}

void SMAntiAliasingTechniqueXbox::FillBuffer(const GeoChunk*, const EffectParams&) {
    AbstractRenderTarget* t = postchain::boundDestination();
    if (!enabled_ || !t) return;
    IDirect3DTexture9* src = deviceTexture(PostEffectEngine::last_screen_color_.get());
    IDirect3DSurface9* dst = colorImage(t);
    // Leaving before the unbind keeps the chain's target bound when there is nothing to read or
    // write.
    if (!src || !dst) return;
    t->unbind(false);
    attachDepthBuffer(t);
    runSMAA(src, dst);
    t->bind(false);
}

void SMAntiAliasingTechniqueXbox::End() { resetStates(); }

bool SMAntiAliasingTechniqueXbox::makeOwnTarget() {
    // Dropped first, so any failure below leaves null, which the particle and shadow passes take
    // as a reason to skip.
    own_target_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ref_ptr<AbstractRenderTarget> target = renderer ? renderer->createRenderTarget() : ref_ptr<AbstractRenderTarget>();
    if (!target || width_ < 1 || height_ < 1) return false;
    RenderTargetDesc desc(kOwnTargetName);
    // Depth is requested because attachDepthBuffer puts the target's own buffer on the device
    // before the runner starts.
    desc.has_depth = true;
    desc.num_textures = 1;
    desc.width = static_cast<uint32_t>(width_);
    desc.height = static_cast<uint32_t>(height_);
    desc.color_format = Texture::FORMAT_RGBA8;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    desc.multisample = 0;
    desc.resolve = true;
    if (!target->create(desc)) {
        LOG_ERROR(Log::GFX, std::string("the anti-aliasing target \"") + kOwnTargetName + "\" of " +
                                std::to_string(width_) + " x " + std::to_string(height_) + " could not be created");
        return false;
    }
    // Stored only after a successful create, so a target held here can be used.
    own_target_ = target;
    return true;
}

bool SMAntiAliasingTechniqueXbox::prepareOwnTarget() {
    // Bound just long enough to be cleared to transparent black, so pixels the runner leaves
    // unwritten do not show the previous frame. The depth buffer is attached after the unbind. The
    // caller must have tested own_target_ and unbound the chain's target.
    own_target_->bind(true);
    own_target_->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    own_target_->unbind(false);
    attachDepthBuffer(own_target_.get());
    return true;
}

ParticleSMAntiAliasingTechnique::ParticleSMAntiAliasingTechnique() {
    // Used until Init measures the screen, and kept when there is no renderer.
    width_ = 640;
    height_ = 360;
}

void ParticleSMAntiAliasingTechnique::Init() {
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        // Half the screen each way, a quarter of its pixels: 1920 x 1080 becomes 960 x 540. The
        // cast drops fractions, so a width of 1365 gives 682.
        width_ = static_cast<int>(static_cast<float>(renderer->getScreenWidth()) * 0.5f);
        height_ = static_cast<int>(static_cast<float>(renderer->getScreenHeight()) * 0.5f);
    }
    // Has to follow the sizes above, since the runner is built for them.
    createRunner();
    shader_ = smaaShader(kEffectFile, "FullQuadBlitMaskedNoBlending");
    screen_tex_ = shader_ ? shader_->getTextureStage("screentex") : nullptr;
    // Ties the target to the shader: own_target_ is non-null only if shader_ loaded too, so
    // FillBuffer can use shader_ after testing the target alone.
    if (!shader_ || !makeOwnTarget()) own_target_ = nullptr;
}

void ParticleSMAntiAliasingTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    EffectTools* tools = Effect::Tools();
    ref_ptr<AbstractRenderTarget> e = tools ? tools->getEffectRenderTarget() : ref_ptr<AbstractRenderTarget>();
    AbstractRenderTarget* t = postchain::boundDestination();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    // Everything the pass needs is checked before the first unbind, so an early return leaves the
    // chain's binding as it was.
    if (!isEnabled() || !own_target_ || !e || !t || !primitives) return;
    ref_ptr<Texture2> effectColour = e->getTexture(0);
    IDirect3DTexture9* src = deviceTexture(effectColour.get());
    IDirect3DSurface9* dst = colorImage(own_target_.get());
    if (!src || !dst) return;
    // Two steps follow: the effect target's colour is smoothed into own_target_, then that result
    // is drawn back over the effect target.
    t->unbind(false);
    prepareOwnTarget();
    runSMAA(src, dst);
    // The effect target now turns from source into destination. The draw reads own_target_, so it
    // does not sample the texture it is writing.
    e->bind(false);
    shader_->begin(false, 0);
    // This reference keeps the texture alive until the draw is done, as the stage is given a plain
    // pointer.
    ref_ptr<Texture2> smoothed = own_target_->getTexture(0);
    postchain::assign(screen_tex_, smoothed.get());
    shader_->commitChanges();
    primitives->drawRawRect();
    shader_->end();
    e->unbind(true);
    // The device may still hold another target's depth buffer, so the destination's own is put
    // back, and cleared, before it is bound again.
    attachDepthBuffer(t);
    t->bind(false);
}

ShadowSMAntiAliasingTechnique::ShadowSMAntiAliasingTechnique() { width_ = height_ = 1024; }

void ShadowSMAntiAliasingTechnique::Init() {
    // The shadow pass uses a fixed square whatever the screen size, with a pixel step of 1/1024,
    // about 0.00098.
    width_ = height_ = 1024;
    createRunner();
    shader_ = smaaShader(kEffectFile, "FullQuadBlitMasked");
    screen_tex_ = shader_ ? shader_->getTextureStage("screentex") : nullptr;
    if (!shader_ || !makeOwnTarget()) own_target_ = nullptr;
}

void ShadowSMAntiAliasingTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // There is no shadow work without a source. Otherwise the source is only read, and the
    // smoothed result stays in own_target_.
    if (!source_target_ || !isEnabled() || !own_target_) return;
    ref_ptr<Texture2> sourceColour = source_target_->getTexture(0);
    IDirect3DTexture9* src = deviceTexture(sourceColour.get());
    IDirect3DSurface9* dst = colorImage(own_target_.get());
    if (!src || !dst) return;
    AbstractRenderTarget* t = postchain::boundDestination();
    // The chain may have no target bound at this point; the smoothing runs all the same, and the
    // steps that restore the target are skipped.
    if (t) t->unbind(false);
    prepareOwnTarget();
    runSMAA(src, dst);
    if (t) {
        // Restores the depth buffer replaced by prepareOwnTarget, so later drawing does not test
        // against the shadow target's depth.
        attachDepthBuffer(t);
        t->bind(false);
    }
}
