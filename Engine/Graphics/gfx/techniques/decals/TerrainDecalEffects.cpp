/*
 * Fills each decal effect's table of techniques, one entry per pass: forward, deferred, colour
 * cache (TT_TERRAIN_CACHE_0), cached heights (TT_TERRAIN_CACHE_1) and decal culling. Techniques
 * without arguments go through useTechniqueByKey with their class name as key; those built with
 * arguments go through AddTechnique, under a key that spells the arguments out. The small
 * templates at the top hold the pass combinations that several effects have in common. Render mode
 * and batch path are read while a table is being filled, so a later switch does not reach a table
 * until DefineTechniques runs again.
 */
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"

#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/decals/BasicDecalTechniques.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/techniques/decals/BeamDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/DeferredDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/DiffuseNormalDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/ScreenDecalTechniques.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingEffects.h"

namespace {

// The forward pass and the terrain colour cache's pass share the technique.
template <typename T>
void forwardAndCache(Effect& effect, const char* key) {
    // The key is a plain string that the compiler cannot check against T, so each caller has to
    // keep the two in step. Both passes use the same key and therefore name the same technique.
    effect.useTechniqueByKey<T>(key, Effect::TT_FORWARD);
    effect.useTechniqueByKey<T>(key, Effect::TT_TERRAIN_CACHE_0);
}

// Without a current graphics engine this answers false, so the effects that ask fall back to their
// forward techniques for the colour cache.
bool deferredMode() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

// The deferred normal-family technique: drawn with the batch terrain's late stage when the batch path is on.
template <typename T>
void useDeferredNormal(Effect& effect, Effect::TechniqueType type, const char* lateKey, const char* earlyKey) {
    // The stage given to the constructor and the stage written in the key have to agree: lateKey
    // goes with TS_STAGE_9 and earlyKey with TS_STAGE_4. Swapping the keys at a call would
    // register a technique under a name that describes the other stage.
    if (terrainBatchPathEnabled()) {
        effect.AddTechnique(new T(TS_STAGE_9), lateKey, type);
    } else {
        effect.AddTechnique(new T(TS_STAGE_4), earlyKey, type);
    }
}

// Ropes and beams draw alike in the forward, deferred and colour-cache passes.
template <typename T>
void everyColourPass(Effect& effect, const char* key, bool deferredBeforeCache) {
    // Exactly one of the two conditions holds, so there are three registrations either way and
    // only their order changes: true gives forward, deferred, cache; false gives forward, cache,
    // deferred.
    effect.useTechniqueByKey<T>(key, Effect::TT_FORWARD);
    if (deferredBeforeCache) effect.useTechniqueByKey<T>(key, Effect::TT_DEFERRED);
    effect.useTechniqueByKey<T>(key, Effect::TT_TERRAIN_CACHE_0);
    if (!deferredBeforeCache) effect.useTechniqueByKey<T>(key, Effect::TT_DEFERRED);
}

// Needed only by effects whose decals also take part in the TT_TERRAIN_DECAL pass; an effect that
// doesn't call this has no technique there.
void useCull(Effect& effect) {
    effect.useTechniqueByKey<TerrainDecalCullTechnique>("TerrainDecalCullTechnique", Effect::TT_TERRAIN_DECAL);
}

}  // namespace

// The three flags are adjacent bools, so a swapped pair still compiles. They must match the key:
// true, false, true belongs to kHFMin, "TerrainDecalHFTechnique(true, false, true)". The stage is
// fixed at TS_STAGE_4 and is not part of the key.
void useHeightfieldTechnique(Effect& effect, bool first, bool mask, bool min, const char* key) {
    effect.AddTechnique(new TerrainDecalHFTechnique(first, mask, min, TS_STAGE_4), key, Effect::TT_TERRAIN_CACHE_1);
}

// Forward only: snow adds nothing to the terrain's colour or height caches.
void TerrainDecalSnowEffect::DefineTechniques() {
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

// Forward and cache use the ice technique, while the deferred pass draws ice with the emissive
// reflection technique, so a change to the ice technique alone doesn't alter the deferred picture.
void TerrainDecalIceEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalIceTechnique>(*this, "TerrainDecalIceTechnique");
    useTechniqueByKey<TerrainDecalEmissiveReflectionDeferredTechnique>(
        "TerrainDecalEmissiveReflectionDeferredTechnique", TT_DEFERRED);
}

void TerrainDecalBumpEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalBumpTechnique>(*this, "TerrainDecalBumpTechnique");
    useHeightfieldTechnique(*this, true, false, false, terrain_decal_keys::kHFNormalFirst);
}

// Differs from the plain bump effect only in the height pass, where the min flag is set; the
// colour technique and its key are shared, so editing that technique changes both effects.
void TerrainDecalBumpMinEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalBumpTechnique>(*this, "TerrainDecalBumpTechnique");
    useHeightfieldTechnique(*this, true, false, true, terrain_decal_keys::kHFMin);
}

// Trails write their heights with a technique of their own instead of the flagged heightfield one,
// so useHeightfieldTechnique plays no part here.
void TerrainDecalNormalTrailEffect::DefineTechniques() {
    useTechniqueByKey<TerrainDecalNormalTrailTechnique>("TerrainDecalNormalTrailTechnique", TT_FORWARD);
    useTechniqueByKey<TerrainDecalTrailHFTechnique>("TerrainDecalTrailHFTechnique", TT_TERRAIN_CACHE_1);
    useTechniqueByKey<TerrainDecalNormalTrailTechnique>("TerrainDecalNormalTrailTechnique", TT_TERRAIN_CACHE_0);
}

void TerrainDecalDiffuseNormalEffect::DefineTechniques() {
    using namespace terrain_decal_keys;
    useTechniqueByKey<TerrainDecalDiffuseNormalTechnique>("TerrainDecalDiffuseNormalTechnique", TT_FORWARD);
    // In deferred mode the colour cache takes the same technique and keys as the TT_DEFERRED entry
    // below; otherwise it reuses the forward one. The TT_DEFERRED entry is registered in either
    // mode.
    if (deferredMode()) {
        useDeferredNormal<TerrainDecalNormalDeferredTechnique>(*this, TT_TERRAIN_CACHE_0, kNormalDeferredLate,
                                                               kNormalDeferredEarly);
    } else {
        useTechniqueByKey<TerrainDecalDiffuseNormalTechnique>("TerrainDecalDiffuseNormalTechnique", TT_TERRAIN_CACHE_0);
    }
    useHeightfieldTechnique(*this, false, true, false, kHFMask);
    useDeferredNormal<TerrainDecalNormalDeferredTechnique>(*this, TT_DEFERRED, kNormalDeferredLate,
                                                           kNormalDeferredEarly);
    useCull(*this);
}

void TerrainDecalDiffuseNormalOnAssetEffect::DefineTechniques() {
    useTechniqueByKey<TerrainDecalDiffuseNormalOnAssetTechnique>("TerrainDecalDiffuseNormalOnAssetTechnique",
                                                                 TT_FORWARD);
    // The stage is fixed at TS_STAGE_9 whether or not the batch path is on, unlike
    // useDeferredNormal. Decals on assets also register nothing for the two terrain cache passes.
    AddTechnique(new TerrainDecalNormalOnAssetDeferredTechnique(TS_STAGE_9), terrain_decal_keys::kNormalOnAssetDeferred,
                 TT_DEFERRED);
    useCull(*this);
}

void TerrainDecalDiffuseNormalTerrainToneEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalDiffuseNormalTerrainToneTechnique>(*this,
                                                                   "TerrainDecalDiffuseNormalTerrainToneTechnique");
    useHeightfieldTechnique(*this, false, true, false, terrain_decal_keys::kHFMask);
    useCull(*this);
}

void TerrainDecalNormalSubtractiveEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalNormalSubtractiveTechnique>(*this, "TerrainDecalNormalSubtractiveTechnique");
}

// Colour comes from the ordinary diffuse and normal technique; the displacement lives wholly in
// the TT_TERRAIN_CACHE_1 entry. The additive variant below differs in that entry alone.
void TerrainDecalVectorDisplacementEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalDiffuseNormalTechnique>(*this, "TerrainDecalDiffuseNormalTechnique");
    useTechniqueByKey<TerrainDecalHFVectorTechnique>("TerrainDecalHFVectorTechnique", TT_TERRAIN_CACHE_1);
    useCull(*this);
}

void TerrainDecalAddVectorDisplacementEffect::DefineTechniques() {
    forwardAndCache<TerrainDecalDiffuseNormalTechnique>(*this, "TerrainDecalDiffuseNormalTechnique");
    useTechniqueByKey<TerrainDecalAddHFVectorTechnique>("TerrainDecalAddHFVectorTechnique", TT_TERRAIN_CACHE_1);
    useCull(*this);
}

void TerrainDecalDiffuseNormalTrailEffect::DefineTechniques() {
    using namespace terrain_decal_keys;
    useTechniqueByKey<TerrainDecalDiffuseNormalTrailTechnique>("TerrainDecalDiffuseNormalTrailTechnique", TT_FORWARD);
    useTechniqueByKey<TerrainDecalTrailHFTechnique>("TerrainDecalTrailHFTechnique", TT_TERRAIN_CACHE_1);
    // The mode decides only the colour cache entry; the forward and height entries are the same in
    // both. In deferred mode the batch path then picks between the late and early keys.
    if (deferredMode()) {
        useDeferredNormal<TerrainDecalTrailDeferredTechnique>(*this, TT_TERRAIN_CACHE_0, kTrailDeferredLate,
                                                              kTrailDeferredEarly);
    } else {
        useTechniqueByKey<TerrainDecalNormalTrailTechnique>("TerrainDecalNormalTrailTechnique", TT_TERRAIN_CACHE_0);
    }
}

// Ropes pass false and so register the cache before the deferred pass; the three beam effects pass
// true and do it the other way round.
void TerrainDecalRopeEffect::DefineTechniques() {
    everyColourPass<TerrainDecalRopeTechnique>(*this, "TerrainDecalRopeTechnique", false);
}

void TerrainDecalTrailBeamEffect::DefineTechniques() {
    everyColourPass<TerrainDecalTrailBeamTechnique>(*this, "TerrainDecalTrailBeamTechnique", true);
}

void TerrainDecalTrailBeamTexturedEffect::DefineTechniques() {
    everyColourPass<TerrainDecalTrailBeamTexturedTechnique>(*this, "TerrainDecalTrailBeamTexturedTechnique", true);
}

void TerrainDecalTrailBeamColorVarianceEffect::DefineTechniques() {
    everyColourPass<TerrainDecalTrailBeamColorVarianceTechnique>(*this, "TerrainDecalTrailBeamColorVarianceTechnique",
                                                                 true);
}

void TerrainDecalEmissiveFluidEffect::DefineTechniques() {
    useTechniqueByKey<TerrainDecalEmissiveFluidTechnique>("TerrainDecalEmissiveFluidTechnique", TT_FORWARD);
}

// Both refraction effects draw with the plain refraction; its displacement form is not offered.
void TerrainDecalRefractionEffect::DefineTechniques() {
    // The constructor argument and the "(false)" in kRefraction belong together; a displacement
    // instance would need a key of its own.
    AddTechnique(new TerrainDecalRefractionTechnique(false), terrain_decal_keys::kRefraction, TT_FORWARD);
}

void TerrainDecalRefractionDisplacementEffect::DefineTechniques() {
    AddTechnique(new TerrainDecalRefractionTechnique(false), terrain_decal_keys::kRefraction, TT_FORWARD);
}

// The body is empty but has to exist, because the declaring macro gives every effect a
// DefineTechniques override.
void TerrainDecalRoadDebugEffect::DefineTechniques() {}
