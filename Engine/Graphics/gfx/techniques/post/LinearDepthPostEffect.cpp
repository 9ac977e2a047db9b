/*
 * Draws the scene's depth through a shader into a depth-only target and publishes that target's
 * depth texture through PostEffectEngine. Init makes the shader and the target, Begin gives the
 * shader the viewport's near and far planes, and FillBuffer swaps the bound target for its own,
 * draws and swaps back. Begin has to run before FillBuffer, since the draw uses the planes it set.
 */
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"

#include <cmath>

#include "Kernel/Log.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

LinearDepthPostEffect::LinearDepthPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void LinearDepthPostEffect::DefineTechniques() {
    // One technique class serves both the forward and the deferred path.
    offerTechnique<LinearDepthPostTechnique>(*this, kTechniqueName, TT_FORWARD);
    offerTechnique<LinearDepthPostTechnique>(*this, kTechniqueName, TT_DEFERRED);
}

LinearDepthPostTechnique::LinearDepthPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

LinearDepthPostTechnique::~LinearDepthPostTechnique() { target_ = nullptr; }

void LinearDepthPostTechnique::loadShader() {
    depth_tex_ = nullptr;
    linear_depth_params_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), LinearDepthPostEffect::kName);
    if (!shader_) return;
    depth_tex_ = shader_->getTextureStage("depthtex");
    linear_depth_params_ = shader_->createVariable<Point4D>("LinearDepthParams", Point4D(0, 0, 0, 0));
}

void LinearDepthPostTechnique::Init() {
    loadShader();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Without a renderer or a target the technique stays without one, and FillBuffer then returns
    // before it touches any binding.
    target_ = renderer ? renderer->createRenderTarget() : ref_ptr<AbstractRenderTarget>();
    if (!target_) return;
    RenderTargetDesc desc(kTargetName);
    // No colour textures are asked for, as the result lives in the depth buffer alone. The sizes
    // are held to at least 1 so that a renderer reporting 0 does not ask for an empty target.
    desc.has_depth = true;
    desc.num_textures = 0;
    desc.width = static_cast<uint32_t>(std::max(renderer->getScreenWidth(), 1));
    desc.height = static_cast<uint32_t>(std::max(renderer->getScreenHeight(), 1));
    desc.color_format = Texture::FORMAT_RGBA8;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    desc.multisample = 0;
    desc.resolve = false;
    // Readers find an empty linear depth rather than a stale one.
    if (!target_->create(desc)) LOG_ERROR(Log::GFX, "the linear depth target could not be created");
}

// Asks the camera of the current job's viewport first and returns its planes unchecked; only
// without such a camera are they worked out from the projection matrix. The outputs are meaningful
// only when the result is true, because the matrix path writes them before it checks them.
bool LinearDepthPostTechnique::currentViewportPlanes(float& nearPlane, float& farPlane) {
    GraphicsEngine* graphics = GraphicsEngine::current();
    Scene3D* scene = graphics ? graphics->getScene3D() : nullptr;
    CameraEngine* cameras = scene ? scene->getCameraEngine() : nullptr;
    EffectTools* tools = Effect::Tools();
    if (cameras) {
        const int job = tools ? tools->getCurrentJobIndex() : 0;
        ref_ptr<AbstractCamera>& camera = cameras->GetViewportCamera(job);
        if (camera) {
            nearPlane = camera->getNearPlane();
            farPlane = camera->getFarPlane();
            return true;
        }
    }
    // A left-handed projection stores d = P22 + P32 / z: d is 0 at the near plane and 1 at the far one.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* p = renderer ? renderer->getProjectionMatrix() : nullptr;
    if (!p) return false;
    // Solving d = a + b / z for d = 0 gives near = -b / a, and for d = 1 gives far = b / (1 - a).
    // With a = 1.25 and b = -1.25 that is a near plane of 1 and a far plane of -1.25 / -0.25 = 5.
    const float a = (*p)(2, 2);
    const float b = (*p)(3, 2);
    // Both values would divide by zero below; a is 1 when the projection has no finite far plane.
    if (a == 0.0f || a == 1.0f) return false;
    nearPlane = -b / a;
    farPlane = b / (1.0f - a);
    return std::isfinite(nearPlane) && std::isfinite(farPlane) && nearPlane > 0.0f && farPlane > nearPlane;
}

void LinearDepthPostTechnique::Begin() {
    if (!shader_ || !linear_depth_params_) return;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    if (!currentViewportPlanes(nearPlane, farPlane))
        LOG_ERROR(Log::GFX, "no camera gives the linear depth its planes; the depth is left at zero");
    linear_depth_params_->set(Point4D(nearPlane, farPlane, 1.0f, 1.0f));
}

void LinearDepthPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives || !target_ || !target_->isCreated()) return;
    // Only one target is bound at a time: the one at colour slot 0 is put aside
    // unresolved and bound again after, with its depth buffer.
    ref_ptr<AbstractRenderTarget> previous(RenderTargetXBox::getBoundTarget(0));
    // When colour slot 0 reports nothing, the chain's current target may still be the bound one,
    // so it is asked as well.
    if (!previous && PostEffectEngine::current_target_ && PostEffectEngine::current_target_->isBound())
        previous = PostEffectEngine::current_target_;
    const bool previousBound = previous.valid();
    if (previousBound) previous->unbind(false);
    target_->bind(true);
    // Cleared after the bind, since the clear has to reach this target and not the one put aside.
    target_->clearDepth();
    shader_->begin(true, 0);
    Texture* depth = PostEffectEngine::last_screen_depth_.get();
    if (depth_tex_) depth_tex_->assignTexture(depth);
    updateViewportRegion();
    shader_->commitChanges();
    primitives->drawRawRect();
    shader_->commitChanges();
    shader_->end();
    // Released before its texture is published, so that later effects do not sample a depth buffer
    // that is still being drawn into.
    target_->unbind(false);
    // The depth buffer itself holds the linear depth; its texture stays the same object every frame.
    PostEffectEngine::last_screen_linear_depth_ = target_->getDepthTexture();
    // Kept beside the result to record which scene depth it was made from.
    PostEffectEngine::linear_depth_source_ = depth;
    if (previousBound) previous->bind(true);
}
