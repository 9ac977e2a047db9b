/*
 * Builds the table that tells each terrain effect which technique draws the ground in which render
 * pass. The DefineTechniques methods hold no tables of their own: they pass technique types and
 * registry keys to one of two templates, definePlainTable or defineBatchTable, and both finish
 * with the shared depth rows. The render mode and the performance settings are read while a table
 * is being filled, so a later change of either reaches an effect only when its DefineTechniques
 * runs again.
 */
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"

#include "Renderer/VertexElement.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainBatchTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingDetailTechnique.h"

namespace {

// Null when no graphics engine is current, so callers test the result before reading a setting and
// treat null as the setting being off.
const PerformanceSettings* performanceSettings() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics ? graphics->getPerformanceSettings() : nullptr;
}

// Without a graphics engine this answers false, which sends defineBatchTable down its forward
// branch.
bool deferredRenderer() {
    const GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

constexpr const char* kBlendingKey = "TerrainMaterialBlendingTechnique(QS_MEDIUM)";

// Both depth passes draw with the one shared depth technique.
void useSharedDepth(Effect& effect) {
    effect.useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, Effect::TT_SHADOW_DEPTH);
    effect.useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, Effect::TT_DEPTH);
}

// The batch rows: the cache's colour job (type 4) goes to `colour_job`, the
// height job to the height-job technique.
template <class DeferredColourJob, class ForwardColourJob>
void defineBatchTable(Effect& effect, const char* deferred_key, const char* forward_key) {
    // These two rows are added in both render modes, with the flag false; the flag is true for the
    // lit forms, which go to the environment pass.
    effect.AddTechnique(new TerrainBatchTechnique(false), TerrainBatchTechnique::kPlainKey, Effect::TT_FORWARD);
    effect.AddTechnique(new TerrainBatchDeferredTechnique(false), TerrainBatchDeferredTechnique::kPlainKey,
                        Effect::TT_DEFERRED);
    // The render mode decides the colour job and the environment row together. In deferred mode
    // the colour job is fetched by key and the lit row is the deferred batch technique; otherwise
    // a QS_MEDIUM forward technique fills the cache.
    if (deferredRenderer()) {
        effect.useTechniqueByKey<DeferredColourJob>(deferred_key, Effect::TT_TERRAIN_CACHE_0);
        effect.AddTechnique(new TerrainBatchDeferredTechnique(true), TerrainBatchDeferredTechnique::kLitKey,
                            Effect::TT_ENVIRONMENT);
    } else {
        effect.AddTechnique(new ForwardColourJob(QS_MEDIUM), forward_key, Effect::TT_TERRAIN_CACHE_0);
        effect.AddTechnique(new TerrainBatchTechnique(true), TerrainBatchTechnique::kLitKey, Effect::TT_ENVIRONMENT);
    }
    effect.useTechniqueByKey<TerrainMaterialBlendingHFTechnique>(TerrainMaterialBlendingHFTechnique::kKey,
                                                                 Effect::TT_TERRAIN_CACHE_1);
    useSharedDepth(effect);
}

// The plain table; the detail effect puts its own forward and deferred forms in.
template <class Forward, class Deferred>
void definePlainTable(Effect& effect, const char* forward_key, const char* deferred_key) {
    // The forward pass is offered two techniques here, the QS_MEDIUM form first and the low form
    // second.
    effect.AddTechnique(new Forward(QS_MEDIUM), forward_key, Effect::TT_FORWARD);
    effect.AddTechnique(new TerrainMaterialBlendingLowTechnique(), TerrainMaterialBlendingLowTechnique::kKey,
                        Effect::TT_FORWARD);
    effect.useTechniqueByKey<Deferred>(deferred_key, Effect::TT_DEFERRED);
    effect.AddTechnique(new TerrainBatchTechnique(true), TerrainBatchTechnique::kLitKey, Effect::TT_ENVIRONMENT);
    useSharedDepth(effect);
}

}  // namespace

// Both settings have to be on, and a missing settings object counts as off, so the answer is false
// until the host and the graphics engine exist.
bool terrainBatchPathEnabled() {
    const ApplicationSettings* game = graphics_host::settings();
    const PerformanceSettings* settings = performanceSettings();
    return game && game->use_terrain_batch_effect_ && settings && settings->useTerrainBatchEffect();
}

// Every terrain effect takes the chunk's position alone from the vertex.
TerrainMaterialBlendingEffect::TerrainMaterialBlendingEffect() : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainMaterialBlendingEffect::DefineTechniques() {
    definePlainTable<TerrainMaterialBlendingTechnique, TerrainMaterialBlendingDeferredTechnique>(
        *this, kBlendingKey, TerrainMaterialBlendingDeferredTechnique::kKey);
}

TerrainMaterialBlendingTextureBatchEffect::TerrainMaterialBlendingTextureBatchEffect()
    : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainMaterialBlendingTextureBatchEffect::DefineTechniques() {
    // With the batch path off this effect gets exactly the table of TerrainMaterialBlendingEffect,
    // under the same keys.
    if (!terrainBatchPathEnabled()) {
        definePlainTable<TerrainMaterialBlendingTechnique, TerrainMaterialBlendingDeferredTechnique>(
            *this, kBlendingKey, TerrainMaterialBlendingDeferredTechnique::kKey);
        return;
    }
    defineBatchTable<TerrainMaterialBlendingDeferredBatchTechnique, TerrainMaterialBlendingTechnique>(
        *this, TerrainMaterialBlendingDeferredBatchTechnique::kKey, kBlendingKey);
}

TerrainMaterialBlendingDetailEffect::TerrainMaterialBlendingDetailEffect()
    : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainMaterialBlendingDetailEffect::DefineTechniques() {
    definePlainTable<TerrainMaterialBlendingDetailTechnique, TerrainMaterialBlendingDetailDeferredTechnique>(
        *this, TerrainMaterialBlendingDetailTechnique::kKey, TerrainMaterialBlendingDetailDeferredTechnique::kKey);
}

TerrainMaterialBlendingDetailTextureBatchEffect::TerrainMaterialBlendingDetailTextureBatchEffect()
    : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainMaterialBlendingDetailTextureBatchEffect::DefineTechniques() {
    // This effect takes the batch table in either case. The detail map setting changes only the
    // colour job, and missing settings choose the plain materials.
    const PerformanceSettings* settings = performanceSettings();
    if (settings && settings->useTerrainDetailMaterialMap()) {
        defineBatchTable<TerrainMaterialBlendingDetailDeferredTechnique, TerrainMaterialBlendingDetailTechnique>(
            *this, TerrainMaterialBlendingDetailDeferredTechnique::kKey, TerrainMaterialBlendingDetailTechnique::kKey);
    } else {
        defineBatchTable<TerrainMaterialBlendingDeferredTechnique, TerrainMaterialBlendingTechnique>(
            *this, TerrainMaterialBlendingDeferredTechnique::kKey, kBlendingKey);
    }
}
