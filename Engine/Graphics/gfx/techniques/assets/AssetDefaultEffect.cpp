/*
 * Registers the techniques of the three asset effects, pairing a new technique object with a label
 * and the pass type it serves. The two derived effects replace the base's list without calling it,
 * so they offer only what they add themselves.
 */
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"

#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetLodTechnique.h"

void AssetDefaultEffect::DefineTechniques() {
    AddTechnique(new AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6),
                 "AssetDefaultTechnique(QS_MEDIUM, 10, TS_STAGE_6)", TT_FORWARD);
    // Same pass type, priority and stage as the medium technique above; the two differ in quality
    // level.
    AddTechnique(new AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6),
                 "AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)", TT_FORWARD);
    AddTechnique(new AssetDefaultDeferredTechnique(QS_MEDIUM, 10, TS_STAGE_6),
                 "AssetDefaultDeferredTechnique(QS_MEDIUM,10, TS_STAGE_6)", TT_DEFERRED);
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
    AddTechnique(new AssetLodTechnique(true), "AssetLodTechnique(true)", TT_ENVIRONMENT);
}

// Forward only: this effect adds nothing for the deferred, shadow depth or environment types.
void AssetDefaultLowEffect::DefineTechniques() {
    AddTechnique(new AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6), "AssetDefaultLowTechnique( TS_STAGE_6)",
                 TT_FORWARD);
}

void AssetDummyEffect::DefineTechniques() {
    AddTechnique(new AssetDummyTechnique(TS_STAGE_6), "AssetDummyTechnique( TS_STAGE_6)", TT_FORWARD);
}
