// The terrain seen from afar: chunks drawn with one plain distance program of
// the blending effect file and no materials, in the forward and environment
// passes, with the shared depth technique in the depth passes.
#pragma once

#include "Kernel/Point4D.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "Renderer/Effect.h"

class TerrainMaterialDistanceTechnique : public AbstractShaderTechnique {
public:
    static constexpr const char* kEffectFile = "TerrainMaterialBlending";
    static constexpr const char* kFullKey = "TerrainMaterialDistanceTechnique(true)";
    static constexpr const char* kBasicKey = "TerrainMaterialDistanceTechnique(false)";

    // The full program shades by height, the basic one draws flat.
    explicit TerrainMaterialDistanceTechnique(bool full);

    bool isFull() const { return full_; }
    const char* programName() const { return full_ ? "DistanceTerrain" : "DistanceBasicTerrain"; }

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    void End() override;
    bool IsSupportedByHardware() override { return true; }
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    const Point4D* getBatchNodePose() const { return batch_node_pose_ ? batch_node_pose_->get() : nullptr; }

private:
    bool full_;
    bool begun_ = false;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<float>* terrain_size_ = nullptr;
    ShaderVariable<float>* clip_value_ = nullptr;
};

class TerrainMaterialDistanceEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainMaterialDistanceEffect";
    TerrainMaterialDistanceEffect();
    Effect* Clone() override { return new TerrainMaterialDistanceEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};

class TerrainMaterialDistanceBasicEffect : public Effect {
public:
    static constexpr const char* kName = "TerrainMaterialDistanceBasicEffect";
    TerrainMaterialDistanceBasicEffect();
    Effect* Clone() override { return new TerrainMaterialDistanceBasicEffect(); }
    const char* GetName() const override { return kName; }
    void DefineTechniques() override;
};
