/*
 * Fills the technique lists of three avatar item effects, one entry per technique, with a text key
 * and the pass it serves. The techniques made here with new are handed straight to AddTechnique
 * and no pointer is kept, while the shadow pass goes through addSharedTechnique. The two dull
 * effects cover the same four passes; the opaque metal effect covers them too, with a second,
 * low-quality technique in the forward pass.
 */
#include "Graphics/gfx/techniques/assets/AvatarAssetEffects.h"

#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetDeferredTechniques.h"
#include "Graphics/gfx/techniques/assets/AvatarAssetTechniques.h"

namespace {
// Given to each technique created with new below. In the dull forward technique, for example, it
// selects the "Tex" shader names and makes Init look up the "bone_matrices" stage.
constexpr AssetMetalSwitches::SkinningKind kTexture = AssetMetalSwitches::SK_TEXTURE;
// Both dull effects share this key, so both use one technique object.
constexpr const char* kDullDeferredKey =
    "AssetDullAvatarAssetDeferredTechnique( false, false, false, false, AssetMetalDeferredTechnique::SK_TEXTURE, "
    "false )";
}  // namespace

void AssetDullAvatarAssetEffect::DefineTechniques() {
    AddTechnique(new AssetDullAvatarAssetTechnique(false, kTexture), "AssetDullAvatarAssetTechnique(false)",
                 TT_FORWARD);
    AddTechnique(new AssetDullAvatarAssetDeferredTechnique(true, kTexture), kDullDeferredKey, TT_DEFERRED);
    asset_shader::addSharedTechnique<AssetDepthSkinningTechnique>(*this, "AssetDepthSkinningTechnique",
                                                                  TT_SHADOW_DEPTH);
    AddTechnique(new AssetDullAvatarAssetDeferredReflectionTechnique(false, kTexture),
                 "AssetDullAvatarAssetDeferredReflectionTechnique(false, AssetMetalDeferredTechnique::SK_TEXTURE)",
                 TT_DEFERRED_REFLECTION);
}

// Passes true to the forward technique, which then loads "DullSkinningTexTransparentEffect" and
// draws in TS_POSTFOG_PARTICLE_STAGE instead of TS_SKINNED.
void AssetDullAvatarAssetTransparentEffect::DefineTechniques() {
    AddTechnique(new AssetDullAvatarAssetTechnique(true, kTexture), "AssetDullAvatarAssetTechnique(true)", TT_FORWARD);
    AddTechnique(new AssetDullAvatarAssetDeferredTechnique(true, kTexture), kDullDeferredKey, TT_DEFERRED);
    asset_shader::addSharedTechnique<AssetDepthSkinningTechnique>(*this, "AssetDepthSkinningTechnique",
                                                                  TT_SHADOW_DEPTH);
    // The flag is spelled out in the key, so this entry and the opaque effect's "(false, ...)"
    // entry stay distinct.
    AddTechnique(new AssetDullAvatarAssetDeferredReflectionTechnique(true, kTexture),
                 "AssetDullAvatarAssetDeferredReflectionTechnique(true, AssetMetalDeferredTechnique::SK_TEXTURE)",
                 TT_DEFERRED_REFLECTION);
}

void AssetMetalAvatarAssetEffect::DefineTechniques() {
    AddTechnique(new AssetMetalAvatarAssetTechnique(false, kTexture), "AssetMetalAvatarAssetTechnique(false)",
                 TT_FORWARD);
    // A second TT_FORWARD entry under its own key; the choice between the two is not made here.
    AddTechnique(new AssetMetalAvatarAssetLowTechnique(false, kTexture), "AssetMetalAvatarAssetLowTechnique(false)",
                 TT_FORWARD);
    AddTechnique(new AssetMetalAvatarAssetDeferredTechnique(false, kTexture),
                 "AssetMetalAvatarAssetDeferredTechnique( false, false, false, false, "
                 "AssetMetalDeferredTechnique::SK_TEXTURE, false )",
                 TT_DEFERRED);
    AddTechnique(new AssetMetalAvatarAssetDeferredReflectionTechnique(false, kTexture),
                 "AssetMetalAvatarAssetDeferredReflectionTechnique( false, AssetMetalDeferredTechnique::SK_TEXTURE )",
                 TT_DEFERRED_REFLECTION);
    // The same key as in both dull effects, as the depth pass needs nothing specific to metal.
    asset_shader::addSharedTechnique<AssetDepthSkinningTechnique>(*this, "AssetDepthSkinningTechnique",
                                                                  TT_SHADOW_DEPTH);
}
