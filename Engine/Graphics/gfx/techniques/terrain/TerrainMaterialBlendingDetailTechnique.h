// The material blending with a per-chunk detail layer on top: the forward and
// the deferred form take the terrain's detail material map and its detail
// index map from each chunk's parameters, and load the detail programs.
#pragma once

#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingVariants.h"

class TerrainMaterialBlendingDetailTechnique : public TerrainMaterialBlendingTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingDetailTechnique(QS_MEDIUM)";

    explicit TerrainMaterialBlendingDetailTechnique(ETechniqueQualityType quality = QS_MEDIUM)
        : TerrainMaterialBlendingTechnique(quality, 10, TS_TERRAIN) {}

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override { return true; }

    ShaderTextureStage* getDetailMapStage() const { return detail_map_stage_; }
    ShaderTextureStage* getDetailIndexStage() const { return detail_index_stage_; }

protected:
    const ForwardProgramNames& forwardProgramNames() const override;

private:
    ShaderTextureStage* detail_map_stage_ = nullptr;
    ShaderTextureStage* detail_index_stage_ = nullptr;
};

class TerrainMaterialBlendingDetailDeferredTechnique : public TerrainMaterialBlendingDeferredTechnique {
public:
    static constexpr const char* kKey = "TerrainMaterialBlendingDetailDeferredTechnique";

    TerrainMaterialBlendingDetailDeferredTechnique() : TerrainMaterialBlendingDeferredTechnique(QS_MEDIUM) {}

    void Init() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    // Offered in either render mode, unlike the plain deferred form.
    bool IsSupportedByHardware() override { return true; }

    ShaderTextureStage* getDetailMapStage() const { return detail_map_stage_; }
    ShaderTextureStage* getDetailIndexStage() const { return detail_index_stage_; }

protected:
    const ProgramNames& programNames() const override;

private:
    ShaderTextureStage* detail_map_stage_ = nullptr;
    ShaderTextureStage* detail_index_stage_ = nullptr;
};

// Puts the chunk's detail material map (texture parameter 2) and detail index
// map (texture parameter 0) on the two stages, each cleared when absent; the
// index map only together with the detail map.
void bindTerrainDetailMaps(ShaderTextureStage* detail_map, ShaderTextureStage* detail_index,
                           const EffectParams& params);
