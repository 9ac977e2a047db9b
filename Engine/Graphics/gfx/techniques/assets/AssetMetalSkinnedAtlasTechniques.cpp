/*
 * Draws crowds whose bones are read from animation atlases, in a forward and a G-buffer version.
 * For each spectator FillBuffer writes phase and atlas row into one constant register, sees that
 * it is uploaded and draws. The individual techniques bind an atlas and apply the full material on
 * every draw. The idle ones bind the shared atlas in Begin, apply the material on the first draw
 * only and then send just matrix and register. first_draw_ carries that state, so each pass has to
 * start with Begin, and an idle pass has to finish with End to switch the idle state off again.
 */
#include "Graphics/gfx/techniques/assets/AssetMetalSkinnedAtlasTechniques.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ShaderAccess.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/SpectatorListener.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"

using namespace asset_shader;

namespace {
// One register holds four floats, which is why the FillBuffer methods index the block no further
// than atlas[3].
constexpr int kAssetMetalSkinnedAtlasAtlasRegisters = 1;

// Lets a draw omit a parameter: an unset phase counts as 0, and an unset animation number selects
// animation 0.
float assetMetalSkinnedAtlasFloatOrZero(const EffectParams& params, EffectParams::EFloatParam which) {
    return params.IsSet(which) ? params.Get(which) : 0.0f;
}

ShaderAccess* accessOf(Shader* shader) { return shader ? shader->getAccess() : nullptr; }

void setIdleAtlasState(Shader* shader, int on) {
    if (ShaderAccess* access = accessOf(shader)) access->setIdleAtlasState(on);
}

// Binds the idle atlas, or clears the stage when there is no idle animation or it has no texture.
void bindIdleAtlas(ShaderTextureStage* stage) {
    if (!stage) return;
    const TextureAnimation* idle = SpectatorListener::getIdleAnimation();
    if (!idle || !idle->texture) {
        stage->clearTexture();
        return;
    }
    // This runs from Begin, where no draw parameters exist to derive a priority from, so the
    // largest float is passed; bindAtlas uses the priority of its draw.
    stage->takeTexture(requestTexture(idle->texture.get(), FLT_MAX));
}

void bindAtlas(ShaderTextureStage* stage, const EffectParams& params) {
    if (!stage) return;
    if (ManagedTexture2* atlas = asset_atlas::individualAtlas(params)) {
        stage->takeTexture(requestTexture(atlas, texturePriority(params)));
    } else {
        // Clearing keeps a spectator without an atlas from being drawn with the bones of the one
        // before.
        stage->clearTexture();
    }
}

// The block's first matrix, transposed for the upload as the register writes of the deferred base are; the
// draw's own matrix is never written to.
void uploadModelMatrix(Shader* shader, ShaderConstantBlock* block, const EffectParams& params) {
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // With no matrix nothing is uploaded, and the registers keep what was sent before.
    if (!models.matrices_ || models.count_ == 0) return;
    writeModelMatrix(shader, block, models.matrices_[0]);
}

// The component mask goes to stream 0 only and must be set before the draw. The cast is there
// because the chunk arrives const while its vertex buffer is changed here.
void drawOneStream(const GeoChunk* chunk, uint32_t mask) {
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(mask));
    drawn->draw();
}
}  // namespace

namespace asset_atlas {

// Float parameter 2 selects the animation both here and in individualAtlas, so the row and the
// bound texture belong together.
float individualRow(const EffectParams& params) {
    return AssetDepthSkinningAtlasTechnique::atlasRow(
        assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_2),
        assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_3), SpectatorListener::getClock());
}

// Without an idle animation the length passed on is 0. The scale widens the phase before the row
// is computed: a parameter of 0.25 stays 0.25 at scale 1 and becomes 4 at kIdleDeferredPhaseScale.
float idleRow(const EffectParams& params, float phaseScale) {
    const TextureAnimation* idle = SpectatorListener::getIdleAnimation();
    return AssetDepthSkinningAtlasTechnique::idleRow(
        idle ? idle->length : 0.0f, phaseScale * assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_3),
        SpectatorListener::getClock());
}

ManagedTexture2* individualAtlas(const EffectParams& params) {
    const uint32_t id =
        SpectatorListener::getAnimID(assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_2));
    const TextureAnimation* animation = SpectatorListener::getAnimation(id);
    // The idle animation steps in only when the id has no animation at all. An animation that
    // exists but has no texture yields null, and bindAtlas then clears the stage.
    if (!animation) animation = SpectatorListener::getIdleAnimation();
    return animation ? animation->texture.get() : nullptr;
}

void uploadBlock(Shader* shader, const ShaderConstantBlock* block) {
    ShaderAccess* access = accessOf(shader);
    if (!access || !block) return;
    // Only register numbers above 0 count as present, for the vertex and the pixel stage
    // separately, so one block may go to both, to one or to neither.
    if (block->vertexRegister > 0) {
        access->setVertexShaderConstantF(static_cast<unsigned>(block->vertexRegister), block->data,
                                         static_cast<unsigned>(block->count));
    }
    if (block->pixelRegister > 0) {
        access->setPixelShaderConstantF(static_cast<unsigned>(block->pixelRegister), block->data,
                                        static_cast<unsigned>(block->count));
    }
}

}  // namespace asset_atlas

// ---- forward ----

AssetMetalSkinnedAtlasTechnique::AssetMetalSkinnedAtlasTechnique() : AssetMetalSkinnedAtlasTechnique(SK_NONE) {}

// Both crowd kinds switch every metal option off and differ only in the skinning kind: SK_NONE for
// individual spectators, kIdleSkinning for the idle crowd.
AssetMetalSkinnedAtlasTechnique::AssetMetalSkinnedAtlasTechnique(SkinningKind skinning)
    : AssetMetalTechnique(false, false, false, false, skinning, false) {
    // Crowds draw with the skinned meshes whatever their skinning kind.
    stage_ = TS_SKINNED;
}

// Does not call the base Init, so it resets the inherited handles itself. Clearing them before the
// load means that a failed or repeated Init leaves no handle from an earlier shader behind.
void AssetMetalSkinnedAtlasTechnique::Init() {
    cube_map_stage_ = nullptr;
    morph_value_ = nullptr;
    static_light_factor_ = nullptr;
    bone_matrices_ = nullptr;
    bone_stage_ = nullptr;
    clip_value_ = nullptr;
    atlas_registers_ = nullptr;
    model_matrix_registers_ = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), asset_atlas::kForwardTechnique, shader_, nullptr))
        return;
    // Fetched here because the idle technique inherits this Init; its repeat draws write the
    // matrix through this block.
    model_matrix_registers_ = shader_->getVariable("ModelMatrix", kMatrixRegisters, kModelMatrixRegister, true, false);
    atlas_registers_ = shader_->getVariable(asset_atlas::kAtlasRegisterName, kAssetMetalSkinnedAtlasAtlasRegisters,
                                            asset_atlas::kAtlasDefaultRegister, true, true);
    bone_stage_ = shader_->getTextureStage(asset_atlas::kAtlasSampler);
}

void AssetMetalSkinnedAtlasTechnique::Begin() {
    if (!shader_) return;
    AssetMetalTechnique::Begin();
    // Drops the atlas left from an earlier pass; FillBuffer binds the right one for each
    // spectator.
    if (bone_stage_) bone_stage_->unbind();
    first_draw_ = true;
}

void AssetMetalSkinnedAtlasTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (atlas_registers_) {
        float* atlas = atlas_registers_->data;
        atlas[0] = assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_3);
        atlas[1] = asset_atlas::individualRow(params);
        atlas[2] = assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_4);
        atlas[3] = 0.0f;
    }
    bindAtlas(bone_stage_, params);
    applyInstanceLights(params);
    applyEffectParams(params, true, true, true, false);
    shader_->commitChanges();
    // The register is written straight to the device, after the other changes are committed and
    // before the draw that reads it. Moving it below the draw would give each spectator the row of
    // the previous one.
    asset_atlas::uploadBlock(shader_.get(), atlas_registers_);
    drawOneStream(chunk, component_mask_);
    first_draw_ = false;
}

AssetMetalSkinnedAtlasIdleTechnique::AssetMetalSkinnedAtlasIdleTechnique()
    : AssetMetalSkinnedAtlasTechnique(kIdleSkinning) {}

// Calls the metal Begin directly and skips the crowd version, because the atlas is bound once here
// for the whole pass and is not replaced by the draws.
void AssetMetalSkinnedAtlasIdleTechnique::Begin() {
    if (!shader_) return;
    setIdleAtlasState(shader_.get(), 1);
    AssetMetalTechnique::Begin();
    first_draw_ = true;
    bindIdleAtlas(bone_stage_);
}

void AssetMetalSkinnedAtlasIdleTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (atlas_registers_) {
        float* atlas = atlas_registers_->data;
        atlas[0] = assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_3);
        atlas[1] = asset_atlas::idleRow(params, 1.0f);
        atlas[2] = assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_4);
    }
    // The first draw after Begin pays for the whole material. With 500 spectators,
    // applyEffectParams runs once and the other 499 send only a matrix and a register. All draws
    // of a pass must therefore share one material, since any difference in later parameters is
    // ignored.
    if (first_draw_) {
        applyEffectParams(params, true, true, true, false);
        shader_->commitChanges();
        asset_atlas::uploadBlock(shader_.get(), atlas_registers_);
        drawOneStream(chunk, component_mask_);
        first_draw_ = false;
        return;
    }
    // The material is on the device already: only this spectator's place and phase differ.
    uploadModelMatrix(shader_.get(), model_matrix_registers_, params);
    asset_atlas::uploadBlock(shader_.get(), atlas_registers_);
    if (chunk) const_cast<GeoChunk*>(chunk)->draw();
}

void AssetMetalSkinnedAtlasIdleTechnique::End() {
    if (!shader_) return;
    AssetMetalTechnique::End();
    // Undoes the state set in Begin, after the base has ended its pass, so that later draws do not
    // inherit the idle mode.
    setIdleAtlasState(shader_.get(), 0);
}

// ---- G-buffer ----

AssetMetalSkinnedAtlasDeferredTechnique::AssetMetalSkinnedAtlasDeferredTechnique()
    : AssetMetalSkinnedAtlasDeferredTechnique(SK_NONE) {}

AssetMetalSkinnedAtlasDeferredTechnique::AssetMetalSkinnedAtlasDeferredTechnique(SkinningKind skinning)
    : AssetMetalDeferredTechnique(false, false, false, false, skinning, false, false) {
    stage_ = TS_SKINNED;
}

// Follows the forward Init: the handles are cleared first and the base Init is not called, so the
// shader comes from the deferred file under the crowd's own technique name.
void AssetMetalSkinnedAtlasDeferredTechnique::Init() {
    bone_matrices_ = nullptr;
    bone_stage_ = nullptr;
    cube_map_stage_ = nullptr;
    old_cube_map_stage_ = nullptr;
    cube_map_fade_ = nullptr;
    static_light_factor_ = nullptr;
    camera_position_ = nullptr;
    second_material_id_ = nullptr;
    morph_value_ = nullptr;
    atlas_registers_ = nullptr;
    atlas_model_registers_ = nullptr;
    if (!initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), kAssetsDeferredFile,
                                 asset_atlas::kDeferredTechnique, shader_, nullptr)) {
        return;
    }
    atlas_model_registers_ = shader_->getVariable("ModelMatrix", kMatrixRegisters, kModelMatrixRegister, true, false);
    atlas_registers_ = shader_->getVariable(asset_atlas::kAtlasRegisterName, kAssetMetalSkinnedAtlasAtlasRegisters,
                                            asset_atlas::kAtlasDefaultRegister, true, true);
    bone_stage_ = shader_->getTextureStage(asset_atlas::kAtlasSampler);
}

void AssetMetalSkinnedAtlasDeferredTechnique::Begin() {
    if (!shader_) return;
    AssetMetalDeferredTechnique::Begin();
    if (bone_stage_) bone_stage_->unbind();
    first_draw_ = true;
}

void AssetMetalSkinnedAtlasDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (atlas_registers_) {
        float* atlas = atlas_registers_->data;
        atlas[0] = assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_3);
        atlas[1] = asset_atlas::individualRow(params);
        atlas[2] = assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_4);
        // Uploaded before the base FillBuffer runs, because that call also issues the draw. The
        // atlas is bound ahead of it for the same reason.
        asset_atlas::uploadBlock(shader_.get(), atlas_registers_);
    }
    bindAtlas(bone_stage_, params);
    AssetMetalDeferredTechnique::FillBuffer(chunk, params);
    first_draw_ = false;
}

AssetMetalSkinnedAtlasIdleDeferredTechnique::AssetMetalSkinnedAtlasIdleDeferredTechnique()
    : AssetMetalSkinnedAtlasDeferredTechnique(AssetMetalSkinnedAtlasIdleTechnique::kIdleSkinning) {}

void AssetMetalSkinnedAtlasIdleDeferredTechnique::Begin() {
    if (!shader_) return;
    setIdleAtlasState(shader_.get(), 1);
    AssetMetalDeferredTechnique::Begin();
    first_draw_ = true;
    bindIdleAtlas(bone_stage_);
}

void AssetMetalSkinnedAtlasIdleDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (atlas_registers_) {
        float* atlas = atlas_registers_->data;
        atlas[0] = assetMetalSkinnedAtlasFloatOrZero(params, EffectParams::FLOAT_PARAM_3);
        // Only the row uses the widened phase; atlas[0] keeps the plain one. A parameter of 0.25
        // is stored as 0.25 in the register while the row is computed from 4.
        atlas[1] = asset_atlas::idleRow(params, asset_atlas::kIdleDeferredPhaseScale);
        asset_atlas::uploadBlock(shader_.get(), atlas_registers_);
    }
    // As in the forward idle technique, the base applies the material and draws once, and later
    // spectators reuse what it left on the device. Begin has to set the flag again for each pass,
    // or a new pass would start without its material.
    if (first_draw_) {
        AssetMetalDeferredTechnique::FillBuffer(chunk, params);
        first_draw_ = false;
        return;
    }
    uploadModelMatrix(shader_.get(), atlas_model_registers_, params);
    if (chunk) const_cast<GeoChunk*>(chunk)->draw();
}

// Switches the idle state off after the base End, in the reverse order of Begin. Both return early
// without a shader, so the state is set and cleared in pairs.
void AssetMetalSkinnedAtlasIdleDeferredTechnique::End() {
    if (!shader_) return;
    AssetMetalDeferredTechnique::End();
    setIdleAtlasState(shader_.get(), 0);
}
