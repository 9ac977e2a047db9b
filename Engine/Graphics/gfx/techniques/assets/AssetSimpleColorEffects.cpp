/*
 * Loads, runs and registers a flat tint technique and a two-sided G-buffer technique, and sets up
 * a metal decal technique on top of the metal base. The tint technique keeps one shader pass open
 * from Begin to End and draws its chunks inside it, while the two-sided one opens and closes each
 * pass within FillBuffer. Init has to load the shader before the rest can work, since Begin and
 * FillBuffer of both return early while shader_ is null. The DefineTechniques methods then tie
 * each technique to a key and a technique type.
 */
#include "Graphics/gfx/techniques/assets/AssetSimpleColorEffects.h"

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetLodTechnique.h"

using namespace asset_shader;

AssetSimpleColorTechnique::AssetSimpleColorTechnique(TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetSimpleColorTechnique::Init() {
    // Cleared before the load, so a failed Init leaves null here instead of a pointer made for an
    // earlier shader.
    tint_color_ = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique, shader_, nullptr)) return;
    // Black is only the starting value, because FillBuffer writes a tint for each chunk before it
    // draws.
    tint_color_ = shader_->createVariable("TintColor", Point3D(0, 0, 0));
}

void AssetSimpleColorTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    shader_->begin(false, 0);
}

void AssetSimpleColorTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, false, false, false, true);
    // A chunk without a tint gets white, written out so that it does not inherit the last chunk's
    // colour: after a chunk with (1, 0, 0), an unset parameter gives (1, 1, 1).
    tint_color_->set(params.IsSet(EffectParams::POINT3D_PARAM_2) ? params.Get(EffectParams::POINT3D_PARAM_2)
                                                                 : Point3D(1, 1, 1));
    commitAndDraw(chunk);
}

void AssetSimpleColorTechnique::End() {
    if (shader_) shader_->end();
}

AssetTwoSidedDeferredTechnique::AssetTwoSidedDeferredTechnique(bool clip)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_7), clip_(clip) {}

void AssetTwoSidedDeferredTechnique::Init() {
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), shaderTechnique(), shader_,
                         AbstractPrimitives::meshVertexLayout())) {
        return;
    }
    // FillBuffer runs every pass of the shader for each chunk; the draw-command
    // execution must then run it once, or a two-pass shader would draw each
    // chunk four times.
    num_passes_ = 1;
}

int AssetTwoSidedDeferredTechnique::shaderPassCount() const { return shader_ ? shader_->getPassCount() : 0; }

// No shader pass is opened here, because FillBuffer begins and ends its own.
void AssetTwoSidedDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    // The first chunk of the frame takes the full material set-up.
    clearBatch();
}

// The pass loop sits inside the chunk, so two passes over chunks A and B run as A0, A1, B0, B1. A
// null chunk still goes through the parameter set-up of each pass but draws nothing.
void AssetTwoSidedDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    VertexBuffer* vertices = chunk ? chunk->getVertices(0) : nullptr;
    const int passes = shaderPassCount();
    for (int i = 0; i < passes; ++i) {
        setPass(static_cast<uint32_t>(i));
        shader_->begin(false, i);
        // The test is repeated in each pass, after that pass has begun.
        if (!sameBatch(chunk, params)) {
            applyEffectParams(params, true, true, true);
            shader_->commitChanges();
        } else {
            // Only the model matrix is new: written straight into its registers from a local copy.
            writeModelMatrix(params);
        }
        shader_->commitChanges();
        if (vertices) vertices->SetComponentMask(static_cast<int>(component_mask_));
        if (chunk) const_cast<GeoChunk*>(chunk)->draw();
        shader_->end();
    }
}

// The base constructor takes no stage argument, so the stage is replaced in the body, once the
// base has set its own.
AssetMetalDecalDeferredTechnique::AssetMetalDecalDeferredTechnique(bool staticLight, bool lod, bool clipping,
                                                                   bool morph, SkinningKind skinning, bool vertexColor,
                                                                   bool secondMaterial)
    : AssetMetalDeferredTechnique(staticLight, lod, clipping, morph, skinning, vertexColor, secondMaterial) {
    // Decals draw after the surfaces they lie on.
    stage_ = TS_STAGE_10;
}

// Reuses the metal base's set-up with the decal shader's name. A failed load returns before the
// cube map stage is touched.
void AssetMetalDecalDeferredTechnique::Init() {
    if (!initMetalDeferredShader(kAssetsDeferredFile, kShaderTechnique)) return;
    EffectTools* tools = Effect::Tools();
    if (old_cube_map_stage_) {
        // Without effect tools the stage is handed an empty reference.
        old_cube_map_stage_->takeTexture(tools ? tools->getNextEnvironmentCubeMap() : ref_ptr<Texture>());
    }
}

void AssetSimpleColorEffect::DefineTechniques() {
    AddTechnique(new AssetSimpleColorTechnique(TS_STAGE_6), AssetSimpleColorTechnique::kKey, TT_FORWARD);
}

void AssetTwoSidedEffect::DefineTechniques() {
    AddTechnique(new AssetTwoSidedDeferredTechnique(false), "AssetTwoSidedDeferredTechnique(false)", TT_DEFERRED);
}

void AssetTwoSidedClipEffect::DefineTechniques() {
    AddTechnique(new AssetTwoSidedDeferredTechnique(true), "AssetTwoSidedDeferredTechnique(true)", TT_DEFERRED);
}

// The third argument turns clipping on for the deferred decal. Each key repeats its constructor's
// arguments as text, so a changed argument needs its key changed too.
void AssetMetalDecalEffect::DefineTechniques() {
    using Metal = AssetMetalTechnique;
    AddTechnique(new AssetMetalTechnique(false, false, true, false, Metal::SK_NONE, false),
                 "AssetMetalTechnique( false, false, true, false, AssetMetalTechnique::SK_NONE, false )", TT_FORWARD);
    AddTechnique(new AssetMetalLowTechnique(false, false, false, false, Metal::SK_NONE, false),
                 "AssetMetalLowTechnique( false, false, false, false, AssetMetalTechnique::SK_NONE, false )",
                 TT_FORWARD);
    AddTechnique(new AssetMetalDecalDeferredTechnique(false, false, true, false, Metal::SK_NONE, false, false),
                 "AssetMetalDecalDeferredTechnique( false, false, true, false, AssetMetalDeferredTechnique::SK_NONE, "
                 "false, false )",
                 TT_DEFERRED);
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
    AddTechnique(new AssetLodTechnique(true), "AssetLodTechnique(true)", TT_ENVIRONMENT);
}
