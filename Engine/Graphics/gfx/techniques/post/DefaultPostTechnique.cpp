/*
 * Draws the engine's last screen colour as a full rectangle through one shader, and serves as the
 * base for other post techniques. Init loads the shader and finds its picture stage; each frame
 * then needs Begin, FillBuffer and End in that order. Without a shader each of these does nothing.
 */
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/ShaderCompilation.h"
#include "Renderer/Texture2.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"

DefaultPostTechnique::DefaultPostTechnique(ETechniqueQualityType quality, int priority)
    : Technique(quality, priority, TS_POST_EFFECT), params_(0.0f, 0.0f, 0.0f, 0.0f) {}

DefaultPostTechnique::~DefaultPostTechnique() { shader_ = nullptr; }

// Returns a null reference without a renderer, so callers have to test the result. The region set
// here is the value at load time; updateViewportRegion refreshes it before a draw.
ref_ptr<Shader> DefaultPostTechnique::createPostShader(AbstractRenderer* renderer, const std::string& technique,
                                                       const char* effectFile) {
    if (!renderer) return ref_ptr<Shader>();
    ref_ptr<Shader> shader = createShaderFromFile(renderer, kShaderFolder, effectFile, technique, ShaderMacros(), false,
                                                  AbstractPrimitives::positionTexcoordLayout());
    if (shader) shader->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    return shader;
}

void DefaultPostTechnique::loadShader() {
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kBlitTechnique);
    if (shader_) PostEffectEngine::initPostEffectShaderConstants(shader_);
}

void DefaultPostTechnique::Init() {
    screen_tex_ = nullptr;
    loadShader();
    // Runs after the virtual loadShader and replaces whatever stage that chose. A technique that
    // samples through another stage, like the camera shake with "rewindscreentex", therefore needs
    // its own Init.
    if (shader_) screen_tex_ = shader_->getTextureStage("screentex");
}

ShaderTextureStage* DefaultPostTechnique::stage(const std::string& name) {
    return shader_ ? shader_->getTextureStage(name) : nullptr;
}

void DefaultPostTechnique::updateViewportRegion() {
    // The cast gives null for a missing variable as well as for one of another type, and the
    // update is then skipped.
    auto* region =
        shader_ ? dynamic_cast<ShaderVariable<Point4D>*>(shader_->lookupVariable("ViewportRegion")) : nullptr;
    if (region) region->set(PostEffectEngine::sh_view_port_region_);
}

void DefaultPostTechnique::Begin() {
    if (!shader_) return;
    // With neither an engine nor a renderer, the previous size is kept.
    if (GraphicsEngine* graphics = GraphicsEngine::current()) {
        graphics->GetScreen(screen_width_, screen_height_);
    } else if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        // Tools and tests run the renderer without a graphics engine around it.
        screen_width_ = renderer->getScreenWidth();
        screen_height_ = renderer->getScreenHeight();
    }
    shader_->begin(false, 0);
}

void DefaultPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives) return;
    // Read at every draw, because the static can point to another texture by then.
    Texture* colour = PostEffectEngine::last_screen_color_.get();
    if (screen_tex_) screen_tex_->assignTexture(colour);
    updateViewportRegion();
    // Texture and region have to be set before the commit, which has to come before the draw that
    // uses them.
    shader_->commitChanges();
    primitives->drawRawRect();
}

void DefaultPostTechnique::End() {
    if (shader_) shader_->end();
}
