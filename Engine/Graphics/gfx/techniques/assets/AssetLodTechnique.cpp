/*
 * Draws distant assets with one of two shaders chosen at construction: Init loads it, Begin sends
 * the frame constants and clip height once a pass, and FillBuffer applies the parameters of each
 * draw and issues it.
 */
#include "Graphics/gfx/techniques/assets/AssetLodTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

using namespace asset_shader;

AssetLodTechnique::AssetLodTechnique(bool clip)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_9), clip_(clip) {}

void AssetLodTechnique::Init() {
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), clip_ ? "LODClipEffect" : "LODEffect", shader_,
                         nullptr)) {
        // clip_value_ stays null on this path, so Begin relies on shader_ being empty after a
        // failed load.
        return;
    }
    clip_value_ = shader_->createVariable("ClipValue", 0.0f);
}

void AssetLodTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    RenderjobEngine* jobs = asset_family::renderjobEngine();
    // Set for both variants; without a job engine kNoClipValue takes the place of the mirror
    // height.
    clip_value_->set(jobs ? jobs->getReflectionClipValue() : RenderjobEngine::kNoClipValue);
    shader_->begin(false, 0);
}

void AssetLodTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true, false);
    commitAndDraw(chunk);
}
