/*
 * Fills the technique table of each forward terrain decal effect by handing a technique class and
 * its key to useTechniqueByKey, once for each pass. A helper covers the effects that draw in both
 * the forward pass and the terrain cache pass. The emissive and ice effects add a second technique
 * for the deferred pass, while the snow effect asks for the forward pass alone.
 */
#include "Engine/gfx/techniques/decals/TerrainDecalEffects.h"

#include "Engine/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Engine/gfx/techniques/decals/BasicDecalTechniques.h"
#include "Engine/gfx/techniques/decals/DeferredDecalTechniques.h"

namespace {

// The forward pass and the terrain colour cache's pass share the technique.
template <typename T>
void forwardAndCache(Effect& effect, const char* key) {
    effect.useTechniqueByKey<T>(key, Effect::TT_FORWARD);
    effect.useTechniqueByKey<T>(key, Effect::TT_TERRAIN_CACHE_0);
}

}  // namespace

void TerrainDecalSnowEffect::DefineTechniques() {
    // Called directly and not through forwardAndCache, so snow gets no entry for the terrain cache
    // pass.
    useTechniqueByKey<TerrainDecalSnowTechnique>("TerrainDecalSnowTechnique", TT_FORWARD);
}

void TerrainDecalAdditiveEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalAdditiveTechnique>(*this, "TerrainDecalAdditiveTechnique");
}

void TerrainDecalSubtractiveEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalSubtractiveTechnique>(*this, "TerrainDecalSubtractiveTechnique");
}

void TerrainDecalEmissiveEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalEmissiveTechnique>(*this, "TerrainDecalEmissiveTechnique");
    useTechniqueByKey<TerrainDecalEmissiveDeferredTechnique>("TerrainDecalEmissiveDeferredTechnique", TT_DEFERRED);
}

void TerrainDecalIceEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalIceTechnique>(*this, "TerrainDecalIceTechnique");
    useTechniqueByKey<TerrainDecalEmissiveReflectionDeferredTechnique>(
        "TerrainDecalEmissiveReflectionDeferredTechnique", TT_DEFERRED);
}

void TerrainDecalBumpEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalBumpTechnique>(*this, "TerrainDecalBumpTechnique");
}

// Uses the class and key of TerrainDecalBumpEffect, so a change to that technique reaches both
// effects.
void TerrainDecalBumpMinEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalBumpTechnique>(*this, "TerrainDecalBumpTechnique");
}

void TerrainDecalNormalTrailEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalNormalTrailTechnique>(*this, "TerrainDecalNormalTrailTechnique");
}

// The class declares this override, so the empty body has to exist for the program to link.
void TerrainDecalRoadDebugEffect::DefineTechniques() {}
