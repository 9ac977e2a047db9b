// The metal asset effects: plain, alpha-clipped, distance LOD, morphing,
// register- and texture-skinned, static-lit (alone, clipped, with LOD), two
// materials and vertex colour. Each offers a forward metal technique, its
// low-quality variant, a G-buffer technique and a depth technique, some an
// environment-map technique too.
#pragma once

#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"

TARVISK_ASSET_EFFECT(AssetMetalEffect)
TARVISK_ASSET_EFFECT(AssetMetalClipEffect)
TARVISK_ASSET_EFFECT(AssetMetalLODEffect)
TARVISK_ASSET_EFFECT(AssetMetalMorphEffect)
TARVISK_ASSET_EFFECT(AssetMetalSkinningRegEffect)
TARVISK_ASSET_EFFECT(AssetMetalSkinningTexEffect)
TARVISK_ASSET_EFFECT(AssetMetalStaticClipEffect)
TARVISK_ASSET_EFFECT(AssetMetalStaticEffect)
TARVISK_ASSET_EFFECT(AssetMetalStaticLODEffect)
TARVISK_ASSET_EFFECT(AssetMetalTwoMaterialEffect)
TARVISK_ASSET_EFFECT(AssetMetalVclEffect)
// The crowds: spectators skinned from animation atlases, individually or all in the idle animation.
TARVISK_ASSET_EFFECT(AssetMetalSkinnedAtlasEffect)
TARVISK_ASSET_EFFECT(AssetMetalSkinnedAtlasIdleEffect)
