/*
 * Draws one rectangle that samples the job's shadow map 0 into a target owned by the technique,
 * then publishes the result on the current job. Init must have loaded the program and found its
 * input stage, or Prepass does nothing. Prepass also keeps the target at the size of the shadow
 * map, calling createTarget when the two differ. Each early return in Prepass comes before the job
 * is changed.
 */
#include "Graphics/gfx/techniques/terrain/TerrainShadowBlurTechnique.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"

TerrainShadowBlurTechnique::TerrainShadowBlurTechnique()
    : AbstractShaderTechnique(QS_MEDIUM, 10, TS_TERRAIN_SHADOW_BLUR) {}

TerrainShadowBlurTechnique::~TerrainShadowBlurTechnique() {
    blurred_ = nullptr;
    mask_program_ = nullptr;
}

// Replaces blurred_ only once the new target is created, so a failure leaves the old one in use.
// If 1024 by 1024 is held and 2048 by 2048 fails, Prepass goes on drawing at 1024 and asks again
// next time, because the sizes still differ.
void TerrainShadowBlurTechnique::createTarget(unsigned width, unsigned height) {
    AbstractRenderer* renderer = renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer();
    ref_ptr<AbstractRenderTarget> target = renderer ? renderer->createRenderTarget() : ref_ptr<AbstractRenderTarget>();
    if (!target) return;
    RenderTargetDesc desc(kTargetName);
    desc.has_depth = false;
    desc.num_textures = 1;
    desc.width = width;
    desc.height = height;
    if (!target->create(desc)) {
        LOG_ERROR(Log::GFX, "the blurred terrain shadow target could not be created");
        return;
    }
    blurred_ = target;
}

void TerrainShadowBlurTechnique::Init() {
    // The stages come from the shader, so they are reset before it is loaded anew. A failed load
    // leaves shadow_stage_ null, which Prepass takes as not ready.
    shadow_stage_ = nullptr;
    mask_stage_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    // The device compiles a program only for a layout: the rectangle's.
    if (!initShader(renderer, kEffectFile, kProgram, AbstractPrimitives::positionTexcoordLayout())) return;
    shadow_stage_ = shader_->getTextureStage("shadow_toblur");
    if (mask_program_) mask_stage_ = mask_program_->getTextureStage("mask_toblur");
    // Only a starting size; the first Prepass with a shadow map of another size replaces it.
    createTarget(kInitialSize, kInitialSize);
}

void TerrainShadowBlurTechnique::Prepass() {
    if (!shader_ || !shadow_stage_) return;
    EffectTools* tools = Effect::Tools();
    ref_ptr<Texture> shadow = tools ? tools->getJobShadowMap(0) : ref_ptr<Texture>();
    // Without a shadow map the job keeps its terrain shadow map as it was.
    if (!shadow) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives) return;
    // Only a Texture2 reports a size here. For another kind of texture, or one with a zero side,
    // the present target is kept whatever its size.
    if (const auto* map = dynamic_cast<const Texture2*>(shadow.get())) {
        const unsigned w = map->getWidth(), h = map->getHeight();
        if (w > 0 && h > 0 && (!blurred_ || blurred_->getDesc().width != w || blurred_->getDesc().height != h)) {
            createTarget(w, h);
        }
    }
    if (!blurred_ || !blurred_->isCreated()) return;
    shader_->begin(false, 0);
    // The input is bound and committed before the rectangle is drawn, as the shader has already
    // begun.
    shadow_stage_->takeTexture(shadow);
    shader_->commitChanges();
    // One target is bound at a time: the one drawn into before is bound again after.
    ref_ptr<AbstractRenderTarget> previous(RenderTargetXBox::getBoundTarget(0));
    if (previous) previous->unbind(false);
    blurred_->bind(false);
    primitives->drawRawRect();
    blurred_->unbind(false);
    if (previous) previous->bind(true);
    shader_->end();
    // Published after the target is unbound, so that it is no longer being drawn into when the
    // terrain samples it. The tools exist here, since without them there would have been no shadow
    // map. The texture is the technique's single target, so the next Prepass draws over it unless
    // the size changes.
    tools->setJobTerrainShadowMap(tools->getCurrentJobIndex(), 0, ref_ptr<Texture>(blurred_->getTexture(0).get()));
}

TerrainShadowBlur::TerrainShadowBlur() : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainShadowBlur::DefineTechniques() {
    useTechniqueByKey<TerrainShadowBlurTechnique>(TerrainShadowBlurTechnique::kRegistryKey, TT_FORWARD);
}
