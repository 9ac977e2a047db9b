/*
 * Adds a detail layer to the forward and deferred terrain material blending. Each class overrides
 * the list of program names so that its base loads the detail programs, then looks up two extra
 * texture stages after the base Init. For each chunk both call bindTerrainDetailMaps before
 * drawing; the forward form leaves the rest to its base, while the deferred form runs the base's
 * bind and draw steps itself.
 */
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingDetailTechnique.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"

namespace {

void bindDetail(ShaderTextureStage* stage, const EffectParams& params, EffectParams::ETextureParam which) {
    ManagedTexture2* managed = params.Get(which);
    // Float parameter 5 serves as the streaming priority of both detail textures. A missing
    // parameter yields a null texture, which clears the stage instead of keeping the previous
    // chunk's map.
    technique_textures::bindOrClear(
        stage, managed ? managed->requestTexture(params.Get(EffectParams::FLOAT_PARAM_5)) : ref_ptr<Texture>());
}

}  // namespace

void bindTerrainDetailMaps(ShaderTextureStage* detail_map, ShaderTextureStage* detail_index,
                           const EffectParams& params) {
    bindDetail(detail_map, params, EffectParams::TEXTURE_PARAM_2);
    // An index map without the detail colours would mark ground for a layer
    // that reads as black: without them no ground takes the layer.
    if (!params.Get(EffectParams::TEXTURE_PARAM_2)) {
        // The stage is used directly here, not through bindOrClear, so it needs its own null test.
        if (detail_index) detail_index->clearTexture();
        return;
    }
    bindDetail(detail_index, params, EffectParams::TEXTURE_PARAM_0);
}

const TerrainMaterialBlendingTechnique::ForwardProgramNames&
TerrainMaterialBlendingDetailTechnique::forwardProgramNames() const {
    // Built once and shared by all instances, since callers get a reference. The gradient list has
    // five entries against four plain ones because it starts with the basic program.
    static const ForwardProgramNames names{
        {"OneDetailMaterial", "TwoDetailMaterial", "ThreeDetailMaterial", "FourDetailMaterial"},
        "BasicMaterial",
        "ShowMaterialMaskLayer",
        "ShowMaterialMaskLayerColor",
        "ShowOcclusionMap",
        "ShowOcclusionMapColor",
        "TestSpecularMapShader",
        "ShowDebugTex",
        {"GradientMultiMaterialBasic", "GradientDetailMultiMaterialOne", "GradientDetailMultiMaterialTwo",
         "GradientDetailMultiMaterialThree", "GradientDetailMultiMaterialFour"},
        {nullptr, nullptr, nullptr, nullptr}};
    return names;
}

void TerrainMaterialBlendingDetailTechnique::Init() {
    // Cleared before the base Init so that no stage of an old shader survives if loading fails and
    // the method returns early.
    detail_map_stage_ = detail_index_stage_ = nullptr;
    TerrainMaterialBlendingTechnique::Init();
    if (!shader_) return;
    detail_map_stage_ = shader_->getTextureStage("material_map_detail_texture");
    detail_index_stage_ = shader_->getTextureStage("detail_map_index_texture");
}

void TerrainMaterialBlendingDetailTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !chunk) return;
    // The detail maps go on first because the base call below takes over the chunk, and nothing
    // bound after it would reach this draw.
    bindTerrainDetailMaps(detail_map_stage_, detail_index_stage_, params);
    TerrainMaterialBlendingTechnique::FillBuffer(chunk, params);
}

const TerrainMaterialBlendingDeferredTechnique::ProgramNames&
TerrainMaterialBlendingDetailDeferredTechnique::programNames() const {
    static const ProgramNames names{
        {"OneDeferredDetailMaterial", "TwoDeferredDetailMaterial", "ThreeDeferredDetailMaterial",
         "FourDeferredDetailMaterial"},
        "BasicDeferredMaterial",
        "ShowDeferredDetailMaterialMaskLayer",
        "ShowDeferredMaterialMaskLayerColor",
        "ShowDeferredOcclusionMap",
        "DeferredDetailMapTileDebug",
        {"GradientMultiMaterialDeferredBasic", "GradientMultiMaterialDetailDeferredOne",
         "GradientMultiMaterialDetailDeferredTwo", "GradientMultiMaterialDetailDeferredThree",
         "GradientMultiMaterialDetailDeferredFour"}};
    return names;
}

void TerrainMaterialBlendingDetailDeferredTechnique::Init() {
    detail_map_stage_ = detail_index_stage_ = nullptr;
    TerrainMaterialBlendingDeferredTechnique::Init();
    if (!shader_) return;
    detail_map_stage_ = shader_->getTextureStage("material_map_detail_texture");
    detail_index_stage_ = shader_->getTextureStage("detail_map_index_texture");
}

void TerrainMaterialBlendingDetailDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    // Tests begun_ because this override draws by itself and does not call the base FillBuffer.
    if (!begun_ || !chunk) return;
    bindDeferredChunk(params);
    bindTerrainDetailMaps(detail_map_stage_, detail_index_stage_, params);
    drawChunk(chunk);
    // Set only after a chunk has been submitted, so a skipped chunk does not count as drawn
    // terrain.
    terrain_drawn_ = true;
}
