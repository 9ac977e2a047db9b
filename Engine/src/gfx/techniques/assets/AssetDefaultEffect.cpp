/*
 * Registers the techniques that the default, low and dummy asset effects can draw with, each under
 * a type that says which kind of pass it serves. The default effect covers forward, deferred and
 * shadow depth passes, plus the environment pass when the LOD header is found at build time; the
 * other two offer a single forward technique.
 */
#include "Engine/gfx/techniques/assets/AssetDefaultEffect.h"

#include "Engine/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Engine/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Engine/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Engine/gfx/techniques/assets/AssetDepthTechnique.h"
// The reflection pass draws assets with the clipping LOD technique of the LOD family, when that family is built.
#if __has_include("Engine/gfx/techniques/assets/AssetLodTechnique.h")
#include "Engine/gfx/techniques/assets/AssetLodTechnique.h"
#define TARVISK_HAS_ASSET_LOD_TECHNIQUE 1
#endif

void AssetDefaultEffect::DefineTechniques() {
    AddTechnique(new AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6),
                 "AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6)", TT_FORWARD);
    // Shares TT_FORWARD with the entry above and differs in quality. The low technique's
    // constructor ignores the quality and priority given here and uses its own fixed values.
    AddTechnique(new AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6),
                 "AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)", TT_FORWARD);
    AddTechnique(new AssetDefaultDeferredTechnique(QS_MEDIUM, 10, TS_STAGE_6),
                 "AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)", TT_DEFERRED);
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
#ifdef TARVISK_HAS_ASSET_LOD_TECHNIQUE
    // ReflectionMapRenderPass records with TT_ENVIRONMENT, so this entry is what serves assets in
    // reflections.
    AddTechnique(new AssetLodTechnique(true), "AssetLodTechnique(true)", TT_ENVIRONMENT);
#endif
}

void AssetDefaultLowEffect::DefineTechniques() {
    AddTechnique(new AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6), "AssetDefaultLowTechnique( TS_STAGE_6)",
                 TT_FORWARD);
}

void AssetDummyEffect::DefineTechniques() {
    AddTechnique(new AssetDummyTechnique(TS_STAGE_6), "AssetDummyTechnique( TS_STAGE_6)", TT_FORWARD);
}
