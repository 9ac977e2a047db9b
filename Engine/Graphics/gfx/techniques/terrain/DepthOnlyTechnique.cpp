#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"

#include <cstring>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"

DepthOnly_Technique::DepthOnly_Technique() : AbstractShaderTechnique(QS_MEDIUM, 40, TS_TERRAIN) {}

bool DepthOnly_Technique::adapterTakesTrailDisplacement(const char* adapter_description) {
    return adapter_description == nullptr || std::strstr(adapter_description, "1950") == nullptr;
}

void DepthOnly_Technique::Init() {
    batch_node_pose_ = nullptr;
    world_vertex_ = nullptr;
    fresh_snow_variable_ = nullptr;
    offset_map_variable_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    // Moved in whole: the optimised build takes the in-place copy of a literal for an overlap.
    if (adapterTakesTrailDisplacement(renderer->getAdapterDescription()))
        defines_.insert_or_assign(kTrailDefine, std::string(1, '1'));
    if (!initShader(renderer, kEffectFile, kShaderTechnique, terrainVertexDescription(false))) return;
    offset_map_variable_ = shader_->createVariable<matrix_t>("OffsetMapProjMatrix", offset_map_proj_matrix_);
    fresh_snow_variable_ = shader_->createVariable<float>("fresh_snow_amount", fresh_snow_amount_);
    batch_node_pose_ = shader_->createVariable<Point4D>("BatchNodePose", Point4D(0, 0, 0, 0));
    world_vertex_ = shader_->createVariable<bool>("DepthWorldVertex", false);
}

bool DepthOnly_Technique::onShaderCompileError(const std::string& reason) {
    (void)reason;
    // One retry without the displacement; a second failure ends the load.
    return defines_.erase(kTrailDefine) != 0;
}

bool DepthOnly_Technique::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    PerformanceSettings* settings = graphics ? graphics->getPerformanceSettings() : nullptr;
    return settings && settings->calculateShadows();
}

void DepthOnly_Technique::Begin() {
    begun_ = false;
    if (!shader_ || !batch_node_pose_) return;
    shader_->begin(false, 0);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getViewProjectionMatrix() : nullptr);
    fresh_snow_amount_ = 0.0f;
    begun_ = true;
}

void DepthOnly_Technique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    VertexBuffer* vertices = chunk->getVertices(0);
    // The program reads two chunk vertices: the compact one, placed from its number and the chunk's rectangle,
    // and the terrain entity's own, which carries its world position. Another layout would read as garbage
    // depth, so such a chunk casts nothing here.
    const bool worldVertex =
        vertices && vertices->GetVertexDescription().equals(*TerrainMaterialBlendingTechnique::chunkVertexLayout());
    if (vertices && !worldVertex &&
        vertices->GetVertexDescription().getStride() != terrainVertexDescription(false)->getStride())
        return;
    if (world_vertex_) world_vertex_->set(worldVertex);
    const Point3D& origin = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    batch_node_pose_->set(Point4D(origin.x, origin.y, origin.z, params.Get(EffectParams::FLOAT_PARAM_3)));
    // The members are the values' home: they go up with every commit.
    fresh_snow_variable_->set(fresh_snow_amount_);
    offset_map_variable_->set(offset_map_proj_matrix_);
    shader_->commitChanges();
    if (vertices) vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    const_cast<GeoChunk*>(chunk)->draw();
}
