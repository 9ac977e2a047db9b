/*
 * Draws terrain chunks in three further ways on top of the shared blending technique: a deferred
 * geometry pass with a batch variant, a height pass and a low quality pass. Init loads programs
 * into numbered slots, where the form has them, and builds the technique's own shader, keeping
 * handles to its variables and texture stages. chooseProgram then picks a slot or the own shader,
 * and FillBuffer binds one chunk's inputs and draws it while begun_ is set. The current engine's
 * render mode decides which programs the height pass loads.
 */
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingVariants.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"

namespace {

bool terrainMaterialBlendingVariantsDeferredRenderer() {
    const GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

// A managed texture of the chunk's parameters at the priority the chunk asks for; cleared when absent.
void terrainMaterialBlendingVariantsBindManaged(ShaderTextureStage* stage, const EffectParams& params,
                                                EffectParams::ETextureParam which) {
    // An absent parameter becomes an empty ref_ptr, so a chunk without the texture does not
    // inherit the one bound for the chunk before it.
    ManagedTexture2* managed = params.Get(which);
    technique_textures::bindOrClear(
        stage, managed ? managed->requestTexture(params.Get(EffectParams::FLOAT_PARAM_5)) : ref_ptr<Texture>());
}

}  // namespace

// ---- deferred ----

TerrainMaterialBlendingDeferredTechnique::TerrainMaterialBlendingDeferredTechnique(ETechniqueQualityType quality)
    : TerrainMaterialBlendingTechnique(quality, 10, TS_TERRAIN) {}

const TerrainMaterialBlendingDeferredTechnique::ProgramNames& TerrainMaterialBlendingDeferredTechnique::programNames()
    const {
    // Filled by position, so the order must match ProgramNames. The null chained_gradients send
    // loadChain to the virtual loadGradientShaders instead.
    static const ProgramNames names{
        {"OneDeferredMaterial", "TwoDeferredMaterial", "ThreeDeferredMaterial", "FourDeferredMaterial"},
        "BasicDeferredMaterial",
        "ShowDeferredMaterialMaskLayer",
        "ShowDeferredMaterialMaskLayerColor",
        "ShowDeferredOcclusionMap",
        "ShowDebugTex",
        {nullptr, nullptr, nullptr, nullptr, nullptr}};
    return names;
}

bool TerrainMaterialBlendingDeferredTechnique::IsSupportedByHardware() {
    return terrainMaterialBlendingVariantsDeferredRenderer();
}

bool TerrainMaterialBlendingDeferredTechnique::loadGradientShaders() {
    static const char* const names[5] = {"GradientMultiMaterialDeferredBasic", "GradientMultiMaterialDeferredOne",
                                         "GradientMultiMaterialDeferredTwo", "GradientMultiMaterialDeferredThree",
                                         "GradientMultiMaterialDeferredFour"};
    // Slots are addressed by offset, so the names must stay in order of material count: k = 2 puts
    // the Two program in SLOT_GRADIENT_BASIC + 2.
    for (int k = 0; k < 5; ++k) {
        if (!loadProgram(kEffectFile, names[k], static_cast<Slot>(SLOT_GRADIENT_BASIC + k))) return false;
    }
    return true;
}

// Reached through the virtual call in loadChain, since this class inherits the table with null
// chained_gradients. Only the names differ; the slots are the same, so the inherited chooseProgram
// works unchanged.
bool TerrainMaterialBlendingDeferredBatchTechnique::loadGradientShaders() {
    static const char* const names[5] = {
        "GradientMultiMaterialDeferredBatchBasic", "GradientMultiMaterialDeferredBatchOne",
        "GradientMultiMaterialDeferredBatchTwo", "GradientMultiMaterialDeferredBatchThree",
        "GradientMultiMaterialDeferredBatchFour"};
    for (int k = 0; k < 5; ++k) {
        if (!loadProgram(kEffectFile, names[k], static_cast<Slot>(SLOT_GRADIENT_BASIC + k))) return false;
    }
    return true;
}

bool TerrainMaterialBlendingDeferredTechnique::loadChain() {
    const ProgramNames& names = programNames();
    // counts[0] stands for one map material, so k = 3 loads the four-material program into
    // SLOT_ONE + 3.
    for (int k = 0; k < 4; ++k) {
        if (!loadProgram(kEffectFile, names.counts[k], static_cast<Slot>(SLOT_ONE + k))) return false;
    }
    if (!loadProgram(kEffectFile, names.basic, SLOT_BASIC)) return false;
    // Only the first entry is tested, so an overriding table must fill all five names or none.
    if (names.chained_gradients[0]) {
        for (int k = 0; k < 5; ++k) {
            if (!loadProgram(kEffectFile, names.chained_gradients[k], static_cast<Slot>(SLOT_GRADIENT_BASIC + k))) {
                return false;
            }
        }
    } else {
        // The result is not checked: a missing program here does not end the chain, while a
        // missing chained one does.
        loadGradientShaders();
    }
    if (!loadProgram(kEffectFile, names.mask, SLOT_MASK)) return false;
    if (!loadProgram(kEffectFile, names.mask_colour, SLOT_MASK_COLOUR)) return false;
    if (!loadProgram(kEffectFile, names.occlusion, SLOT_OCCLUSION)) return false;
    if (!loadProgram(kEffectFile, names.debug_texture, SLOT_DEBUG_TEXTURE)) return false;
    // The basic program is also set up as the technique's own shader. Init creates its variables
    // on that one, so the chain succeeds only if this does.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer && initShader(renderer, kEffectFile, names.basic, chunkVertexLayout());
}

void TerrainMaterialBlendingDeferredTechnique::Init() {
    releasePrograms();
    // These handles belong to the shader of an earlier Init, so they are dropped before loading,
    // which can end in an early return.
    view_matrix_ = nullptr;
    material_id_ = nullptr;
    noise_stage_ = panorama_stage_ = nullptr;
    noise_ = nullptr;
    if (!loadChain()) {
        shader_ = nullptr;
        return;
    }
    Shader& s = *shader_;
    component_mask_ = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_NORMAL |
                      VertexElement::COMPONENT_TEXCOORD0 | VertexElement::COMPONENT_COLOR;
    basic_normal_stage_ = s.getTextureStage("basic_normal_texture");
    terrain_size_ = s.createVariable("TerrainSize", 0.0f);
    dynamic_shadow_ = s.createVariable("CalculateDynamicShadow", true);
    shadow_matrices_ = s.createVariable("DetailShadowProjMatrices", matrix4_array());
    batch_node_pose_ = s.createVariable("BatchNodePose", Point4D(0, 0, 0, 0));
    model_matrix_ = s.createVariable("ModelMatrix", matrix_t());
    material_map_stage_ = s.getTextureStage("material_map_texture");
    noise_stage_ = s.getTextureStage("noise_texture");
    panorama_stage_ = s.getTextureStage("panorama_map_texture");
    view_matrix_ = s.createVariable("ViewMatrix", matrix_t());
    material_id_ = s.createVariable("MaterialId", kDeferredMaterialId);
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        noise_ = resources->loadTexture(std::string(IO_MEDIA_PREFIX) + kNoiseTexture, TextureLoadDesc());
    }
    // A missing noise texture is only logged. Init goes on, and the stage is cleared so that it
    // holds no older texture.
    if (!noise_) LOG_WARNING(Log::GFX, std::string("the terrain noise texture \"") + kNoiseTexture + "\" is missing");
    if (noise_stage_) {
        if (noise_) {
            noise_stage_->takeTexture(noise_);
        } else {
            noise_stage_->clearTexture();
        }
    }
    s.commitChanges();
}

ref_ptr<Shader> TerrainMaterialBlendingDeferredTechnique::chooseProgram() {
    // Set ahead of the choice so that none of the early returns below skips it.
    if (view_matrix_) {
        AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
        view_matrix_->set(renderer ? renderer->getViewMatrix() : nullptr);
    }
    // The tests run in order of precedence: with both debug_texture_view_ and occlusion_view_ on,
    // the debug program wins. A view whose program did not load is passed over and the next test
    // decides.
    if (debug_texture_view_ && programs_[SLOT_DEBUG_TEXTURE]) return programs_[SLOT_DEBUG_TEXTURE];
    if (occlusion_view_ && programs_[SLOT_OCCLUSION]) return programs_[SLOT_OCCLUSION];
    if (mask_view_) {
        if (basic_normal_stage_) basic_normal_stage_->clearTexture();
        const ref_ptr<Shader>& mask = programs_[mask_colour_ ? SLOT_MASK_COLOUR : SLOT_MASK];
        if (mask) return mask;
    }
    // Either flag is enough to select the gradient programs. programForCount is given the first
    // slot of the wanted group.
    if (gradients_on_ || use_gradients_) return programForCount(SLOT_GRADIENT_BASIC);
    return programForCount(SLOT_BASIC);
}

void TerrainMaterialBlendingDeferredTechnique::bindPickedLayers(const int picks[kMaxMaterials], int layers) {
    applyPickedSlots(*active_, picks, layers);
}

// Everything here must be in place before drawChunk. The panorama stage is emptied and the
// material id rewritten to 0.2 for each chunk, so no earlier value carries over.
// applyCurrentMaterials runs only when useChunkLayers returns false, and active_ must point to a
// program by then because it is dereferenced.
void TerrainMaterialBlendingDeferredTechnique::bindDeferredChunk(const EffectParams& params) {
    bindChunk(params);
    if (panorama_stage_) panorama_stage_->clearTexture();
    if (material_id_) material_id_->set(kDeferredMaterialId);
    // The blended materials are the active program's, as in the forward pass.
    if (!useChunkLayers(params)) applyCurrentMaterials(*active_);
}

void TerrainMaterialBlendingDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    // Outside a begun pass, or without a chunk, nothing is bound and terrain_drawn_ keeps its
    // value.
    if (!begun_ || !chunk) return;
    bindDeferredChunk(params);
    drawChunk(chunk);
    terrain_drawn_ = true;
}

// ---- height job ----

const char* TerrainMaterialBlendingHFTechnique::effectFile() {
    return terrainMaterialBlendingVariantsDeferredRenderer() ? TerrainMaterialBlendingDeferredTechnique::kEffectFile
                                                             : TerrainMaterialBlendingTechnique::kEffectFile;
}

void TerrainMaterialBlendingHFTechnique::Init() {
    releasePrograms();
    // The file and the name table both follow the render mode, so deferred names are looked up
    // only in the deferred file. A later change of mode does not affect the loaded programs until
    // Init runs again.
    const bool deferred = terrainMaterialBlendingVariantsDeferredRenderer();
    const char* file = effectFile();
    static const char* const deferred_names[4] = {"HFMultiMaterialDeferredZero", "HFMultiMaterialDeferredOne",
                                                  "HFMultiMaterialDeferredTwo", "HFMultiMaterialDeferredThree"};
    static const char* const forward_names[4] = {"HFMultiMaterialZero", "HFMultiMaterialOne", "HFMultiMaterialTwo",
                                                 "HFMultiMaterialThree"};
    const char* const* names = deferred ? deferred_names : forward_names;
    // Slots from SLOT_BASIC upwards take the programs for zero to three map materials, so k = 0 is
    // the Zero program in SLOT_BASIC itself. The program for four is not in the table; it becomes
    // shader_ through initShader below.
    for (int k = 0; k < 4; ++k) {
        if (!loadProgram(file, names[k], static_cast<Slot>(SLOT_BASIC + k))) return;
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer ||
        !initShader(renderer, file, deferred ? "HFMultiMaterialDeferred" : "HFMultiMaterial", chunkVertexLayout())) {
        shader_ = nullptr;
        return;
    }
    component_mask_ = VertexElement::COMPONENT_POSITION;
    batch_node_pose_ = shader_->createVariable("BatchNodePose", Point4D(0, 0, 0, 0));
}

ref_ptr<Shader> TerrainMaterialBlendingHFTechnique::chooseProgram() {
    // Four map materials are the own program's.
    if (num_map_materials_ < 4) return programForCount(SLOT_BASIC);
    // With num_map_materials_ at 3 a slot program is asked for; at 4 this shader is returned, as
    // Init loads no slot for that count.
    return shader_;
}

// Unlike the deferred and low quality forms, this one leaves terrain_drawn_ untouched.
void TerrainMaterialBlendingHFTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    bindChunk(params);
    drawChunk(chunk);
}

// ---- low quality ----

void TerrainMaterialBlendingLowTechnique::Init() {
    releasePrograms();
    // Cleared before initShader can fail, so getPanoramaStage gives null rather than a stage of an
    // earlier shader.
    panorama_stage_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer ||
        !initShader(renderer, TerrainMaterialBlendingTechnique::kEffectFile, kProgram, chunkVertexLayout())) {
        shader_ = nullptr;
        return;
    }
    Shader& s = *shader_;
    component_mask_ = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_NORMAL |
                      VertexElement::COMPONENT_TEXCOORD0 | VertexElement::COMPONENT_COLOR;
    basic_normal_stage_ = s.getTextureStage("basic_normal_texture");
    // Where the result is dropped, the variable is only created with a zero default. This class
    // keeps no handle to it and does not write it again.
    s.createVariable("DirFromLight", Point3D(0, 0, 0));
    s.createVariable("EyePos", Point4D(0, 0, 0, 0));
    s.createVariable("LightColor", Point3D(0, 0, 0));
    s.createVariable("AmbientLightColor", Point3D(0, 0, 0));
    terrain_size_ = s.createVariable("TerrainSize", 0.0f);
    dynamic_shadow_ = s.createVariable("CalculateDynamicShadow", true);
    shadow_matrices_ = s.createVariable("DetailShadowProjMatrices", matrix4_array());
    batch_node_pose_ = s.createVariable("BatchNodePose", Point4D(0, 0, 0, 0));
    s.createVariable("NumMaterials", 0.0f);
    s.createVariable("SlopeNormalScale", 0.0f);
    s.createVariable("MaterialMapIds", Point4D(0, 0, 0, 0));
    model_matrix_ = s.createVariable("ModelMatrix", matrix_t());
    s.getTextureStage("noise_texture");
    s.getTextureStage("material_map_texture");
    panorama_stage_ = s.getTextureStage("panorama_map_texture");
}

void TerrainMaterialBlendingLowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    // Rebound for each chunk, because the colour texture comes from the chunk's own parameters and
    // may be absent.
    terrainMaterialBlendingVariantsBindManaged(panorama_stage_, params, EffectParams::TEXTURE_PARAM_4);
    // No material map stage is looked up here: only the placement and the normal map are bound.
    bindChunk(params);
    drawChunk(chunk);
    terrain_drawn_ = true;
}
