#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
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
    biased_ = nullptr;
    bias_offset_ = bias_w_mult_ = detail_bias_ = slope_bias_ = nullptr;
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
    biased_ = shader_->createVariable<bool>("DepthBiased", false);
    bias_offset_ = shader_->createVariable<float>("DepthBiasOffset", 0.0f);
    bias_w_mult_ = shader_->createVariable<float>("DepthBiasWMult", 0.0f);
    detail_bias_ = shader_->createVariable<float>("TerrainDetailBias", 0.0f);
    slope_bias_ = shader_->createVariable<float>("DepthSlopeBias", 0.0f);
}

float DepthOnly_Technique::shadowDetailBias(const VertexBuffer* vertices, float extentX, float extentZ) {
    if (!vertices) return 0.0f;
    // Both chunk vertices lie on a square grid with a ring of skirt vertices round it: a side of n cells has
    // n + 3 vertices.
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(vertices->GetNumVertices()))));
    if (side < 4) return 0.0f;
    const float step = std::max(std::fabs(extentX), std::fabs(extentZ)) / static_cast<float>(side - 3);
    return std::isfinite(step) ? kShadowDetailSteps * step : 0.0f;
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
    // Only the sun's depth jobs stand back: the plain depth pass is the view's own and must meet its colour pass.
    EffectTools* tools = Effect::Tools();
    const bool shadow = Effect::getEffectType() == Effect::TT_SHADOW_DEPTH && tools;
    if (biased_) biased_->set(shadow);
    if (bias_offset_) bias_offset_->set(shadow ? tools->getDepthPassConstantA() : 0.0f);
    if (bias_w_mult_) bias_w_mult_->set(shadow ? tools->getDepthPassConstantB() : 0.0f);
    shadow_pass_ = shadow;
    if (detail_bias_) detail_bias_->set(0.0f);
    if (slope_bias_) slope_bias_->set(shadow ? kShadowSlopeBias : 0.0f);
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
    const float depthExtent = params.Get(EffectParams::FLOAT_PARAM_3);
    batch_node_pose_->set(Point4D(origin.x, origin.y, origin.z, depthExtent));
    if (shadow_pass_ && detail_bias_) detail_bias_->set(shadowDetailBias(vertices, origin.z, depthExtent));
    // The members are the values' home: they go up with every commit.
    fresh_snow_variable_->set(fresh_snow_amount_);
    offset_map_variable_->set(offset_map_proj_matrix_);
    shader_->commitChanges();
    if (vertices) vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    const_cast<GeoChunk*>(chunk)->draw();
}
