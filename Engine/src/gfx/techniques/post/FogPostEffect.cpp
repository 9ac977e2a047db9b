/*
 * Sets up the inputs of a fog shader and leaves the draw itself to DefaultPostTechnique. One
 * technique class is registered at two quality levels, and every draw refreshes its shader
 * variables from the effect's parameter block before the base FillBuffer runs. Depth comes from
 * PostEffectEngine::last_screen_linear_depth_, so the pass that publishes it has to run earlier.
 * The static switch for the effect target is read on each draw, so a change applies from the next
 * one.
 */
#include "Engine/gfx/techniques/post/FogPostEffect.h"

#include "Core/Kernel/Point2D.h"
#include "Core/Kernel/Point3D.h"
#include "Core/Renderer/AbstractRenderTarget.h"
#include "Core/Renderer/EffectTools.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/Texture2.h"
#include "Core/Renderer/VertexElement.h"
#include "Engine/gfx/PostEffectEngine.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Engine/gfx/techniques/post/DefaultPostTechnique.h"
#include "Engine/gfx/techniques/post/LinearDepthPostEffect.h"

namespace {

const Point3D kDefaultColor(0.5f, 0.6f, 0.7f);
constexpr float kDefaultMaxAmount = 1.0f;

// A block that sets only a density of 0.02 therefore draws with start 0 and largest amount 1.
float paramOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

class FogTechnique : public DefaultPostTechnique {
public:
    explicit FogTechnique(ETechniqueQualityType quality) : DefaultPostTechnique(quality, 10) {}

    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override {
        // bindInputs dereferences the variables made in loadShader without testing them, so a
        // missing shader has to stop the draw here.
        if (!shader_) return;
        bindInputs(params);
        DefaultPostTechnique::FillBuffer(chunk, params);
    }

protected:
    void loadShader() override {
        shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), FogPostEffect::kName);
        if (!shader_) return;
        PostEffectEngine::initPostEffectShaderConstants(shader_);
        // Either stage may come back null, so both are tested before use.
        linear_depth_stage_ = stage("lineardepthtex");
        effect_stage_ = stage("effecttex");
        // The colour sits in xyz and the density in w; the initial zero density holds until
        // bindInputs first runs.
        color_density_ = shader_->createVariable<Point4D>("FogColorDensity", Point4D(0, 0, 0, 0));
        start_max_ = shader_->createVariable<Point2D>("FogStartMax", Point2D(0, kDefaultMaxAmount));
        use_effect_target_ = shader_->createVariable<float>("UseEffectTarget", 0.0f);
        linear_depth_params_ = shader_->createVariable<Point4D>("LinearDepthParams", Point4D(0, 0, 1, 1));
    }

private:
    void bindInputs(const EffectParams& params) {
        // The linear depth runs from the near plane to the far one of the same camera.
        float nearPlane = 0.0f;
        float farPlane = 0.0f;
        LinearDepthPostTechnique::currentViewportPlanes(nearPlane, farPlane);
        linear_depth_params_->set(Point4D(nearPlane, farPlane, 1.0f, 1.0f));
        const Point3D colour = params.IsSet(FogPostEffect::kColor) ? params.Get(FogPostEffect::kColor) : kDefaultColor;
        color_density_->set(Point4D(colour.x, colour.y, colour.z, paramOr(params, FogPostEffect::kDensity, 0.0f)));
        start_max_->set(Point2D(paramOr(params, FogPostEffect::kStart, 0.0f),
                                paramOr(params, FogPostEffect::kMaxAmount, kDefaultMaxAmount)));
        if (linear_depth_stage_)
            linear_depth_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_linear_depth_.get()));
        // With the switch off or no tools present this stays null; the stage is then handed a null
        // texture and the flag below is 0.
        ref_ptr<AbstractRenderTarget> effectTarget;
        if (FogPostEffect::getUseEffectTarget() && Effect::tools_)
            effectTarget = Effect::tools_->getEffectRenderTarget();
        ref_ptr<Texture2> effectTexture = effectTarget ? effectTarget->getTexture(0) : ref_ptr<Texture2>();
        if (effect_stage_) effect_stage_->takeTexture(ref_ptr<Texture>(effectTexture.get()));
        // The flag follows the texture actually obtained, not the switch, so a target without a
        // first texture also counts as none.
        use_effect_target_->set(effectTexture ? 1.0f : 0.0f);
    }

    ShaderTextureStage* linear_depth_stage_ = nullptr;
    ShaderTextureStage* effect_stage_ = nullptr;
    ShaderVariable<Point4D>* color_density_ = nullptr;
    ShaderVariable<Point2D>* start_max_ = nullptr;
    ShaderVariable<float>* use_effect_target_ = nullptr;
    ShaderVariable<Point4D>* linear_depth_params_ = nullptr;
};

}  // namespace

FogPostEffect::FogPostEffect() : PostEffect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void FogPostEffect::DefineTechniques() {
    AddTechnique(new FogTechnique(QS_LOW), "FogPostTechnique(QS_LOW)", TT_FORWARD);
    AddTechnique(new FogTechnique(QS_MEDIUM), "FogPostTechnique(QS_MEDIUM)", TT_FORWARD);
}

// A density of 0 counts as no fog, just like an unset one, and IsSet is asked first so that an
// unset value is never compared.
bool FogPostEffect::hasImpact() const {
    return effect_params_.IsSet(kDensity) && effect_params_.Get(kDensity) > 0.0f &&
           PostEffectEngine::last_screen_linear_depth_.valid();
}
