// The forward terrain decal effects: each kind of decal names one, and its
// table says which shared technique draws the decal in which pass.
#pragma once

#include "Renderer/Effect.h"
#include "Renderer/VertexElement.h"

// The decal effects' vertex components: position and one texture coordinate.
class TerrainDecalEffect : public Effect {
public:
    static constexpr uint32_t kComponents = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0;
    TerrainDecalEffect() : Effect(kComponents) {}
};

#define TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(Name)             \
    class Name : public TerrainDecalEffect {                   \
    public:                                                    \
        static constexpr const char* kName = #Name;            \
        Effect* Clone() override { return new Name(); }        \
        const char* GetName() const override { return kName; } \
        void DefineTechniques() override;                      \
    };

TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalSnowEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalAdditiveEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalSubtractiveEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalEmissiveEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalIceEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalBumpEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalBumpMinEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalNormalTrailEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalOnAssetEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalTerrainToneEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalNormalSubtractiveEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalVectorDisplacementEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalAddVectorDisplacementEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalDiffuseNormalTrailEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalRopeEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalTrailBeamEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalTrailBeamTexturedEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalTrailBeamColorVarianceEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalEmissiveFluidEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalRefractionEffect)
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalRefractionDisplacementEffect)
// A decal for looking at roads while editing them: it draws in no pass.
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalRoadDebugEffect)

#undef TARVISK_DECLARE_TERRAIN_DECAL_EFFECT

// Registry keys of the techniques the effects create with arguments.
namespace terrain_decal_keys {
inline constexpr const char* kHFPlain = "TerrainDecalHFTechnique(false, false)";
inline constexpr const char* kHFNormalFirst = "TerrainDecalHFTechnique(true, false)";
inline constexpr const char* kHFMin = "TerrainDecalHFTechnique(true, false, true)";
inline constexpr const char* kHFMask = "TerrainDecalHFTechnique(false, true)";
inline constexpr const char* kNormalDeferredLate = "TerrainDecalNormalDeferredTechnique(TS_STAGE_9)";
inline constexpr const char* kNormalDeferredEarly = "TerrainDecalNormalDeferredTechnique(TS_STAGE_4)";
inline constexpr const char* kTrailDeferredLate = "TerrainDecalTrailDeferredTechnique(TS_STAGE_9)";
inline constexpr const char* kTrailDeferredEarly = "TerrainDecalTrailDeferredTechnique(TS_STAGE_4)";
inline constexpr const char* kNormalOnAssetDeferred = "TerrainDecalNormalOnAssetDeferredTechnique(TS_STAGE_9)";
inline constexpr const char* kRefraction = "TerrainDecalRefractionTechnique(false)";
}  // namespace terrain_decal_keys

// Offers, for the cached heights' pass, the heightfield technique with these flags under its key.
void useHeightfieldTechnique(Effect& effect, bool first, bool mask, bool min, const char* key);
