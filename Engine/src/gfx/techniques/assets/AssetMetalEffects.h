// The metal asset effects: plain, alpha-clipped, distance LOD, morphing,
// register- and texture-skinned, static-lit (alone, clipped, with LOD), two
// materials and vertex colour. Each offers a forward metal technique, its
// low-quality variant, a G-buffer technique and a depth technique, some an
// environment-map technique too.
#pragma once

#include "Engine/gfx/techniques/assets/AssetDefaultEffect.h"

#define TARVISK_METAL_EFFECT(Class)                            \
    class Class : public AssetDefaultEffect {                  \
    public:                                                    \
        static constexpr const char* kName = #Class;           \
        Effect* Clone() override { return new Class(); }       \
        const char* GetName() const override { return kName; } \
        void DefineTechniques() override;                      \
    };

TARVISK_METAL_EFFECT(AssetMetalEffect)
TARVISK_METAL_EFFECT(AssetMetalClipEffect)
TARVISK_METAL_EFFECT(AssetMetalLODEffect)
TARVISK_METAL_EFFECT(AssetMetalMorphEffect)
TARVISK_METAL_EFFECT(AssetMetalSkinningRegEffect)
TARVISK_METAL_EFFECT(AssetMetalSkinningTexEffect)
TARVISK_METAL_EFFECT(AssetMetalStaticClipEffect)
TARVISK_METAL_EFFECT(AssetMetalStaticEffect)
TARVISK_METAL_EFFECT(AssetMetalStaticLODEffect)
TARVISK_METAL_EFFECT(AssetMetalTwoMaterialEffect)
TARVISK_METAL_EFFECT(AssetMetalVclEffect)

#undef TARVISK_METAL_EFFECT
