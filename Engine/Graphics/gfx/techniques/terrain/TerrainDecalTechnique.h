// A plain tinted decal: draws a decal's grid with its first texture, tinted by
// the decal colour and faded by the baked edge alpha and the per-draw fade the
// decal hands over. The standard decal effect below draws with the lit decal
// kinds instead.
#pragma once

#include "Kernel/Point4D.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"

class ShaderTextureStage;

class TerrainDecalTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "TerrainDecal";
    static constexpr const char* kShaderTechnique = "TerrainDecalStandard";

    TerrainDecalTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

private:
    bool begun_ = false;
    ShaderVariable<Point4D>* colour_ = nullptr;
    ShaderVariable<float>* fade_ = nullptr;
    ShaderTextureStage* texture_stage_ = nullptr;
};

// "TerrainDecalStandardEffect": the lit standard decal in the forward pass and the terrain colour cache, its
// culling form, and the deferred standard decal in the deferred pass.
class TerrainDecalStandardEffect : public TerrainDecalEffect {
public:
    static constexpr const char* kName = "TerrainDecalStandardEffect";

    Effect* Clone() override { return new TerrainDecalStandardEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
