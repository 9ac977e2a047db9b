// The forward terrain decal effects: each kind of decal names one, and its
// table says which shared technique draws the decal in which pass.
#pragma once

#include "Core/Renderer/Effect.h"
#include "Core/Renderer/VertexElement.h"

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
// A decal for looking at roads while editing them: it draws in no pass.
TARVISK_DECLARE_TERRAIN_DECAL_EFFECT(TerrainDecalRoadDebugEffect)

#undef TARVISK_DECLARE_TERRAIN_DECAL_EFFECT
