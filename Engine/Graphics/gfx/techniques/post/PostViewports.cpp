/*
 * Looks up what the post passes need from the running engine and draws their full-screen
 * rectangles. Renderer, tools and settings are fetched anew on each call and nothing is cached
 * here, so the getters answer with a fallback (zeros, the origin or a default switch) when a piece
 * of the engine is absent. A pass into a separate target goes through drawInto, which selects and
 * binds a texture, lets drawPass set values and draw, and then unbinds. A pass into the chain's
 * own target uses drawPass directly, with boundDestination to find that target.
 */
#include "Graphics/gfx/techniques/post/PostViewports.h"

#include <string>

#include "Kernel/Log.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/PostEffectEngine.h"

namespace postchain {

namespace {
// The host's own settings win over those of the graphics engine. The result may be null, so each
// caller supplies its own default.
const PerformanceSettings* performance() {
    if (const PerformanceSettings* own = graphics_host::performance()) return own;
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics ? graphics->getPerformanceSettings() : nullptr;
}

matrix_t zeros() {
    matrix_t m;
    for (float& e : m.m) e = 0.0f;
    return m;
}
}  // namespace

// The index is written to `viewport` even when the call fails: job 4 leaves 4 there and returns
// false, so it must not be used as a table index without testing the result. Without effect tools
// the job counts as 0.
bool currentViewport(int& viewport) {
    EffectTools* tools = Effect::Tools();
    viewport = tools ? tools->getCurrentJobIndex() : 0;
    if (viewport >= 0 && viewport < kPostViewports) return true;
    LOG_ERROR(Log::GFX, "render job " + std::to_string(viewport) + " has no post-effect viewport; it is skipped");
    return false;
}

bool useBloomPostEffect() {
    const PerformanceSettings* settings = performance();
    return settings ? settings->useBloomPostEffect() : true;
}

bool useFogPostEffect() {
    const PerformanceSettings* settings = performance();
    return settings ? settings->useFogPostEffect() : true;
}

// Unlike bloom and fog, which default to on, missing settings mean off here.
bool useMotionBlur() {
    const ApplicationSettings* settings = graphics_host::settings();
    return settings && settings->use_motion_blur_;
}

matrix_t projectionOrZero() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* p = renderer ? renderer->getProjectionMatrix() : nullptr;
    return p ? *p : zeros();
}

matrix_t worldViewProjectionOrZero() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* p = renderer ? renderer->getWorldViewProjectionMatrix() : nullptr;
    return p ? *p : zeros();
}

Point3D cameraPosition() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* c = renderer ? renderer->getCameraMatrix() : nullptr;
    // Elements 12 to 14 hold the translation of a matrix laid out for row vectors.
    return c ? Point3D(c->m[12], c->m[13], c->m[14]) : Point3D(0.0f, 0.0f, 0.0f);
}

void drawPass(Shader& shader, const std::function<void()>& set) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    // `set` has to run between begin and commitChanges, or its values would miss this draw.
    // Without a primitives renderer the pass still begins and ends, but draws nothing.
    shader.begin(false, 0);
    if (set) set();
    // Looked up for each draw, and skipped when the shader has no such variable or has one of
    // another type. It comes after `set`, so the chain's region replaces one written there.
    if (auto* region = dynamic_cast<ShaderVariable<Point4D>*>(shader.lookupVariable("ViewportRegion")))
        region->set(PostEffectEngine::sh_view_port_region_);
    shader.commitChanges();
    if (primitives) primitives->drawRawRect();
    shader.end();
}

void assign(ShaderTextureStage* stage, Texture* texture) {
    // A null stage is skipped, so callers need not test whether the shader has it.
    if (stage) stage->assignTexture(texture);
}

void drawInto(AbstractRenderTarget& target, int index, Shader& shader, const std::function<void()>& set) {
    // The texture is chosen before the bind so that the bind already applies to it.
    target.setCurrentTextureIndex(index);
    target.bind(false);
    drawPass(shader, set);
    target.unbind(true);
}

AbstractRenderTarget* boundDestination() {
    // Slot 0 of the device side is asked first; the chain's current target counts only while it is
    // still bound.
    if (AbstractRenderTarget* bound = RenderTargetXBox::getBoundTarget(0)) return bound;
    AbstractRenderTarget* current = PostEffectEngine::current_target_;
    return current && current->isBound() ? current : nullptr;
}

bool keepPicture(AbstractRenderTarget* destination) {
    Texture2* picture = PostEffectEngine::last_screen_color_.get();
    if (!destination || !picture) return false;
    // A copy between device surfaces: no shader of the effect file is needed.
    return destination->copyFromTexture(picture, destination->getCurrentTextureIndex());
}

ref_ptr<AbstractRenderTarget> makeTarget(const char* name, int width, int height, int textures,
                                         Texture::EFormat format) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    ref_ptr<AbstractRenderTarget> target = renderer ? renderer->createRenderTarget() : ref_ptr<AbstractRenderTarget>();
    // Sizes below 1 are refused before the casts to unsigned, where a negative width would turn
    // into a huge one.
    if (!target || width < 1 || height < 1) return ref_ptr<AbstractRenderTarget>();
    RenderTargetDesc desc(name);
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.num_textures = textures;
    desc.color_format = format;
    desc.has_depth = false;
    desc.resolve = true;
    if (target->create(desc)) return target;
    LOG_ERROR(Log::GFX, std::string("the post target \"") + name + "\" of " + std::to_string(width) + " x " +
                            std::to_string(height) + " could not be created; its effect draws nothing");
    return ref_ptr<AbstractRenderTarget>();
}

}  // namespace postchain
