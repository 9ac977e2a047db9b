// The ground foliage's billboards: each plant is four vertices of quantised
// position, baked light, corner and atlas coordinates, spread on the screen
// plane around the plant's foot, lit by the baked light and faded by the
// per-draw fade of its cell.
#pragma once

#include "Core/Kernel/Point3D.h"
#include "Core/Renderer/AbstractShaderTechnique.h"
#include "Core/Renderer/Effect.h"

class ShaderTextureStage;
class VertexDescription;

class FoliageTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "Foliage";
    static constexpr const char* kShaderTechnique = "FoliageBillboard";

    FoliageTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage);

    // Twelve bytes a vertex: x, y, z and the baked light as normalised
    // shorts, then corner x, corner y, u and v as normalised bytes.
    static const VertexDescription& vertexLayout();

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

private:
    bool begun_ = false;
    bool drawable_ = false;
    ShaderVariable<Point3D>* right_ = nullptr;
    ShaderVariable<Point3D>* up_ = nullptr;
    ShaderVariable<float>* fade_ = nullptr;
    ShaderTextureStage* texture_stage_ = nullptr;
};

// "FoliageEffect", in the forward and deferred colour passes.
class FoliageEffect : public Effect {
public:
    static constexpr const char* kName = "FoliageEffect";

    FoliageEffect();
    Effect* Clone() override { return new FoliageEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
