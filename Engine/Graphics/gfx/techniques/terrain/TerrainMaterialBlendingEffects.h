// The effects the terrain's chunks are drawn with. Each says, per render
// pass, which technique draws the ground: the material blending forms, the
// texture cache's batch forms when that path is on, the detail forms, and the
// shared depth technique for the depth passes. Offered techniques are shared
// through the technique registry, one instance per key.
#pragma once

#include "Renderer/Effect.h"
// "TerrainMaterialBlendingEffect" is declared with the technique it draws with.
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

// Both the application setting and the performance setting
// "UseTerrainBatchEffect" are on.
bool terrainBatchPathEnabled();

class TerrainMaterialBlendingTextureBatchEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainMaterialBlendingTextureBatchEffect";
    TerrainMaterialBlendingTextureBatchEffect();
    Effect* Clone() override { return new TerrainMaterialBlendingTextureBatchEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class TerrainMaterialBlendingDetailEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainMaterialBlendingDetailEffect";
    TerrainMaterialBlendingDetailEffect();
    Effect* Clone() override { return new TerrainMaterialBlendingDetailEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class TerrainMaterialBlendingDetailTextureBatchEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainMaterialBlendingDetailTextureBatchEffect";
    TerrainMaterialBlendingDetailTextureBatchEffect();
    Effect* Clone() override { return new TerrainMaterialBlendingDetailTextureBatchEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
