// The depth technique every terrain effect shares: it draws terrain chunks
// into the depth passes (the shadow maps and the plain depth pass), those of
// the compact chunk vertex placed from the chunk rectangle of their draw and
// those of the terrain entity's own vertex at its world position.
#pragma once

#include <string>

#include "Kernel/Point4D.h"
#include "Renderer/AbstractShaderTechnique.h"

class DepthOnly_Technique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryKey = "DepthOnly_Technique";
    static constexpr const char* kEffectFile = "TerrainStandard";
    static constexpr const char* kShaderTechnique = "TerrainMaskOut";
    static constexpr const char* kTrailDefine = "TRAIL_VERTEX_DISPLACEMENT";

    DepthOnly_Technique();

    // Adapters of the 1950 family cannot compile the trail displacement.
    static bool adapterTakesTrailDisplacement(const char* adapter_description);

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override;
    bool onShaderCompileError(const std::string& reason) override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    float getFreshSnowAmount() const { return fresh_snow_amount_; }
    void setFreshSnowAmount(float amount) { fresh_snow_amount_ = amount; }
    const matrix_t& getOffsetMapProjMatrix() const { return offset_map_proj_matrix_; }
    void setOffsetMapProjMatrix(const matrix_t& matrix) { offset_map_proj_matrix_ = matrix; }
    const Point4D* getBatchNodePose() const { return batch_node_pose_ ? batch_node_pose_->get() : nullptr; }
    const bool* getWorldVertex() const { return world_vertex_ ? world_vertex_->get() : nullptr; }

private:
    float fresh_snow_amount_ = 0.0f;
    matrix_t offset_map_proj_matrix_;
    bool begun_ = false;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<bool>* world_vertex_ = nullptr;
    ShaderVariable<float>* fresh_snow_variable_ = nullptr;
    ShaderVariable<matrix_t>* offset_map_variable_ = nullptr;
};
