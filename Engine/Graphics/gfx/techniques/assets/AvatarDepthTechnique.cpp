/*
 * Draws avatar chunks into the shadow depth map, each instance with the one shader technique named
 * in its constructor. Init loads the shader and keeps its two bias variables, Begin opens the pass
 * and sets matrix and bias, FillBuffer draws a chunk together with its joints, and End closes the
 * pass. Begin, FillBuffer and End do nothing while there is no shader.
 */
#include "Graphics/gfx/techniques/assets/AvatarDepthTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"

namespace {
constexpr int kAvatarDepthPriority = 10;

}  // namespace

AvatarDepthTechnique::AvatarDepthTechnique(const char* shaderTechnique)
    : AbstractShaderTechnique(QS_MEDIUM, kAvatarDepthPriority, TS_STAGE_6), shader_technique_(shaderTechnique) {}

void AvatarDepthTechnique::Init() {
    // Cleared before loading, so that a repeated Init whose load fails keeps no pointer into the
    // previous shader.
    depth_bias_offset_ = nullptr;
    depth_bias_w_mult_ = nullptr;
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, shader_technique_,
                    asset_shader::emptyVertexDescription()))
        return;
    depth_bias_offset_ = shader_->createVariable<float>("DepthBiasOffset", EffectTools::kDefaultDepthPassConstantA);
    depth_bias_w_mult_ = shader_->createVariable<float>("DepthBiasWMult", EffectTools::kDefaultDepthPassConstantB);
    component_mask_ = VertexElement::COMPONENT_POSITION;
}

void AvatarDepthTechnique::Begin() {
    if (!shader_) return;
    shader_->begin(false, 0);
    if (mvp_variable_ && renderer_) mvp_variable_->set(renderer_->getWorldViewProjectionMatrix());
    float offset = EffectTools::kDefaultDepthPassConstantA;
    float wMult = EffectTools::kDefaultDepthPassConstantB;
    // Deferred rendering takes the fixed pair 0.23 and 0. Otherwise the effect tools supply the
    // pair, and without tools the defaults set above stay.
    if (avatar_support::rendersDeferred()) {
        offset = kFixedDepthBiasOffset;
        wMult = kFixedDepthBiasWMult;
    } else if (EffectTools* tools = Effect::Tools()) {
        offset = tools->getDepthPassConstantA();
        wMult = tools->getDepthPassConstantB();
    }
    if (depth_bias_offset_) depth_bias_offset_->set(offset);
    if (depth_bias_w_mult_) depth_bias_w_mult_->set(wMult);
}

void AvatarDepthTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !chunk) return;
    // The draw below reads two streams, so the joints must be installed as the second one first.
    avatar_support::installJointStream(chunk, params);
    shader_->commitChanges();
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    const_cast<GeoChunk*>(chunk)->drawMultipleStreams(2);
}

void AvatarDepthTechnique::End() {
    if (shader_) shader_->end();
}
