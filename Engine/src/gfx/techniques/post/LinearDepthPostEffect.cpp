/*
 * Draws the scene depth through a full-screen technique into a float target owned by the effect,
 * then publishes that target's texture in PostEffectEngine. apply drives the sequence: it makes
 * sure the target fits the screen, unbinds the chain's target, draws, publishes and binds the
 * chain's target again. The technique supplies the depth texture and the two projection terms
 * needed to turn stored depth back into distance.
 */
#include "Engine/gfx/techniques/post/LinearDepthPostEffect.h"

#include <algorithm>

#include "Core/Kernel/Log.h"
#include "Core/Kernel/Point2D.h"
#include "Core/Kernel/matrix_t.h"
#include "Core/Renderer/AbstractRenderTarget.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/Texture2.h"
#include "Core/Renderer/VertexElement.h"
#include "Engine/gfx/PostEffectEngine.h"
#include "Engine/gfx/techniques/post/FullScreenPostTechnique.h"

namespace {

class LinearDepthTechnique : public FullScreenPostTechnique {
public:
    explicit LinearDepthTechnique(ETechniqueQualityType quality)
        : FullScreenPostTechnique(quality, LinearDepthPostEffect::kName) {}

protected:
    void initVariables() override {
        depth_stage_ = stage("depthtex");
        projection_ = shader_->createVariable<Point2D>("DepthProjection", Point2D(1.0f, 0.0f));
    }
    void bindInputs(const EffectParams&) override {
        if (depth_stage_) depth_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_depth_.get()));
        // A left-handed projection stores d = P22 + P32 / z.
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        const matrix_t* p = renderer ? renderer->getProjectionMatrix() : nullptr;
        // These two terms are enough to invert the formula: z = P32 / (d - P22). With near 1 and
        // far 101, P22 is 1.01 and P32 is -1.01, so d = 0 gives z = 1 and d = 1 gives z = 101.
        // Without a matrix the variable keeps its last value.
        if (p) projection_->set(Point2D((*p)(2, 2), (*p)(3, 2)));
    }

private:
    ShaderTextureStage* depth_stage_ = nullptr;
    ShaderVariable<Point2D>* projection_ = nullptr;
};

}  // namespace

LinearDepthPostEffect::LinearDepthPostEffect()
    : PostEffect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

LinearDepthPostEffect::~LinearDepthPostEffect() = default;

void LinearDepthPostEffect::DefineTechniques() {
    AddTechnique(new LinearDepthTechnique(QS_LOW), "LinearDepthPostTechnique(QS_LOW)", TT_FORWARD);
    AddTechnique(new LinearDepthTechnique(QS_MEDIUM), "LinearDepthPostTechnique(QS_MEDIUM)", TT_FORWARD);
}

bool LinearDepthPostEffect::hasImpact() const { return PostEffectEngine::last_screen_depth_.valid(); }

bool LinearDepthPostEffect::ensureTarget() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return false;
    // The lower bound of 1 turns a zero-sized screen into a 1x1 target and keeps a negative size
    // from becoming a huge unsigned one.
    const uint32_t width = static_cast<uint32_t>(std::max(renderer->getScreenWidth(), 1));
    const uint32_t height = static_cast<uint32_t>(std::max(renderer->getScreenHeight(), 1));
    if (target_) {
        ref_ptr<Texture2> texture = target_->getTexture(0);
        if (texture && texture->getWidth() == width && texture->getHeight() == height) return true;
    }
    RenderTargetDesc desc("linear_depth_rendertarget_");
    desc.num_textures = 1;
    desc.width = width;
    desc.height = height;
    desc.resolve = true;
    desc.color_format = Texture::FORMAT_R32F;
    ref_ptr<AbstractRenderTarget> target = renderer->createRenderTarget();
    if (!target || !target->create(desc)) {
        LOG_ERROR(Log::GFX, "the linear depth target could not be created");
        // Dropping the old target of the wrong size makes the next call try the creation again.
        target_ = nullptr;
        return false;
    }
    target_ = target;
    return true;
}

void LinearDepthPostEffect::apply() {
    Technique* technique = getSupportedTechnique(getEffectType());
    if (!technique || !technique->IsSupportedByHardware() || !ensureTarget()) return;
    // Only one target can be bound at a time: the chain's is put aside and bound again.
    AbstractRenderTarget* chain = PostEffectEngine::current_target_;
    // Both flags are read before the unbind, because the final bind has to restore the chain's
    // target with or without depth, as it was.
    const bool chainBound = chain && chain->isBound();
    const bool chainDepth = chainBound && chain->isDepthBound();
    if (chainBound) chain->unbind(true);
    target_->bind(false);
    if (target_->isBound()) {
        PostEffect::apply();
        // Unbinding comes before publishing, so later effects sample a target that is no longer
        // being drawn into.
        target_->unbind(true);
        PostEffectEngine::last_screen_linear_depth_ = target_->getTexture(0);
    } else {
        LOG_ERROR(Log::GFX, "the linear depth target could not be bound; no linear depth this frame");
    }
    // Reached whether or not the distance target could be bound, so the chain gets its own target
    // back either way.
    if (chainBound) chain->bind(chainDepth);
}
