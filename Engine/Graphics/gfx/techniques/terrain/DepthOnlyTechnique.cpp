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
#include "RendererDX9/RendererXBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/SceneRenderJob.h"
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
    bias_offset_ = bias_w_mult_ = detail_bias_ = detail_depth_ = nullptr;
    detail_slope_ = nullptr;
    most_raised_ = nullptr;
    fresh_snow_variable_ = nullptr;
    offset_map_variable_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    // Only fresh snow lifts the ground, and the lift reads the offset map once a vertex: without snow the
    // program leaves the read out, as it would add nothing.
    if (takesTrailDisplacement(renderer->getAdapterDescription())) {
        // Moved in whole: the optimised build takes the in-place copy of a literal for an overlap.
        defines_.insert_or_assign(kTrailDefine, std::string(1, '1'));
    } else {
        defines_.erase(kTrailDefine);
    }
    const bool built = initShader(renderer, kEffectFile, kShaderTechnique, terrainVertexDescription(false));
    displaced_ = defines_.count(kTrailDefine) != 0;
    if (!built) return;
    offset_map_variable_ = shader_->createVariable<matrix_t>("OffsetMapProjMatrix", offset_map_proj_matrix_);
    fresh_snow_variable_ = shader_->createVariable<float>("fresh_snow_amount", fresh_snow_amount_);
    batch_node_pose_ = shader_->createVariable<Point4D>("BatchNodePose", Point4D(0, 0, 0, 0));
    world_vertex_ = shader_->createVariable<bool>("DepthWorldVertex", false);
    biased_ = shader_->createVariable<bool>("DepthBiased", false);
    bias_offset_ = shader_->createVariable<float>("DepthBiasOffset", 0.0f);
    bias_w_mult_ = shader_->createVariable<float>("DepthBiasWMult", 0.0f);
    detail_bias_ = shader_->createVariable<float>("TerrainDetailBias", 0.0f);
    detail_depth_ = shader_->createVariable<float>("TerrainDetailDepth", 0.0f);
    detail_slope_ = shader_->createVariable<Point3D>("DepthDetailSlope", Point3D(0.0f, 0.0f, 0.0f));
    most_raised_ = shader_->createVariable<float>("DepthMostRaised", kShadowMostRaised);
}

void DepthOnly_Technique::depthAlongLight(const matrix_t& viewProjection, Point3D& direction, float& perMetre) {
    // Row vectors: a point's depth is the sum over the rows of its coordinate times the row's depth column.
    const Point3D gradient(viewProjection(0, 2), viewProjection(1, 2), viewProjection(2, 2));
    perMetre = gradient.mag_exact();
    if (!(perMetre > 0.0f) || !std::isfinite(perMetre)) {
        perMetre = 0.0f;
        direction = Point3D(0.0f, 0.0f, 0.0f);
        return;
    }
    direction = gradient * (1.0f / perMetre);
}

Point3D DepthOnly_Technique::detailOfDepthSlope(const matrix_t& viewProjection, float width, float height,
                                                float depthRange) {
    // The world gradients of the window's x, y and depth. Row vectors: they are the clip columns; the viewport
    // spans clip space's 2 in x and y, and rows run down the window while clip y runs up.
    const Point3D x = Point3D(viewProjection(0, 0), viewProjection(1, 0), viewProjection(2, 0)) * (0.5f * width);
    const Point3D y = Point3D(viewProjection(0, 1), viewProjection(1, 1), viewProjection(2, 1)) * (-0.5f * height);
    const Point3D z = Point3D(viewProjection(0, 2), viewProjection(1, 2), viewProjection(2, 2)) * depthRange;
    // Orthographic, x and y lie across the light: the normal's component along it is the length of z whatever the slope.
    const float along = z.mag_exact();
    if (!(along > 0.0f) || !std::isfinite(along)) return Point3D(0.0f, 0.0f, 0.0f);
    const Point3D slope = Point3D(z.y, x.y, y.y) * (1.0f / along);
    return std::isfinite(slope.magsquared()) ? slope : Point3D(0.0f, 0.0f, 0.0f);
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

int DepthOnly_Technique::turnedAwayCullMode(const matrix_t& viewProjection) {
    // Gaussian elimination with partial pivoting; only the sign is wanted.
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = viewProjection(r, c);
    double determinant = 1.0;
    for (int k = 0; k < 4; ++k) {
        int pivot = k;
        for (int r = k + 1; r < 4; ++r)
            if (std::fabs(a[r][k]) > std::fabs(a[pivot][k])) pivot = r;
        if (!(std::fabs(a[pivot][k]) > 0.0)) return SceneRenderJob::CULL_NONE;
        if (pivot != k) {
            for (int c = 0; c < 4; ++c) std::swap(a[k][c], a[pivot][c]);
            determinant = -determinant;
        }
        determinant *= a[k][k];
        for (int r = k + 1; r < 4; ++r) {
            const double f = a[r][k] / a[k][k];
            for (int c = k; c < 4; ++c) a[r][c] -= f * a[k][c];
        }
    }
    if (!std::isfinite(determinant) || determinant == 0.0) return SceneRenderJob::CULL_NONE;
    return determinant > 0.0 ? SceneRenderJob::CULL_CCW : SceneRenderJob::CULL_CW;
}

uint32_t DepthOnly_Technique::slopeScaledDepthBias(bool shadow) {
    const float slope = shadow ? kShadowSlopeBias : 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &slope, sizeof bits);
    return bits;
}

bool DepthOnly_Technique::takesTrailDisplacement(const char* adapter_description) const {
    return fresh_snow_amount_ != 0.0f && !trail_refused_ && adapterTakesTrailDisplacement(adapter_description);
}

bool DepthOnly_Technique::onShaderCompileError(const std::string& reason) {
    (void)reason;
    // One retry without the displacement; a second failure ends the load. A refused displacement is not asked
    // for again.
    if (defines_.erase(kTrailDefine) == 0) return false;
    trail_refused_ = true;
    return true;
}

bool DepthOnly_Technique::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    PerformanceSettings* settings = graphics ? graphics->getPerformanceSettings() : nullptr;
    return settings && settings->calculateShadows();
}

void DepthOnly_Technique::Begin() {
    begun_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Snow that came or went since the program was built changes whether it reads the offset map.
    if (shader_ && renderer && takesTrailDisplacement(renderer->getAdapterDescription()) != displaced_) ReInit();
    if (!shader_ || !batch_node_pose_) return;
    shader_->begin(false, 0);
    const matrix_t* viewProjection = renderer ? renderer->getViewProjectionMatrix() : nullptr;
    if (mvp_variable_) mvp_variable_->set(viewProjection);
    // Only the sun's depth jobs stand back: the plain depth pass is the view's own and must meet its colour pass.
    EffectTools* tools = Effect::Tools();
    const bool shadow = Effect::getEffectType() == Effect::TT_SHADOW_DEPTH && tools;
    // The sun lights the ground from above, so the nearest ground along its light is always a face turned to it:
    // the faces turned away (a hill's far side, the skirts on its shadowed side) only start fragments that the
    // depth test then turns away. The pass puts its own mode back when it ends.
    if (shadow && renderer && viewProjection) renderer->setCullMode(turnedAwayCullMode(*viewProjection));
    if (biased_) biased_->set(shadow);
    if (bias_offset_) bias_offset_->set(shadow ? tools->getDepthPassConstantA() : 0.0f);
    if (bias_w_mult_) bias_w_mult_->set(shadow ? tools->getDepthPassConstantB() : 0.0f);
    shadow_pass_ = shadow;
    if (detail_bias_) detail_bias_->set(0.0f);
    // The slope's share of the bias is the rasteriser's, a constant of each face, rather than the fragments'; the
    // pass puts back the state it found when it ends.
    auto* device = dynamic_cast<RendererXBox*>(renderer);
    IDirect3DDevice9* d3d = device ? device->getDevice() : nullptr;
    if (d3d) d3d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, static_cast<DWORD>(slopeScaledDepthBias(shadow)));
    Point3D direction(0.0f, 0.0f, 0.0f);
    depth_per_metre_ = 0.0f;
    if (shadow && viewProjection) depthAlongLight(*viewProjection, direction, depth_per_metre_);
    // The fragments find their face from their depth's slope in the job's viewport.
    Point3D detailSlope(0.0f, 0.0f, 0.0f);
    D3DVIEWPORT9 viewport{};
    if (shadow && viewProjection && d3d && SUCCEEDED(d3d->GetViewport(&viewport))) {
        detailSlope = detailOfDepthSlope(*viewProjection, static_cast<float>(viewport.Width),
                                         static_cast<float>(viewport.Height), viewport.MaxZ - viewport.MinZ);
    }
    if (detail_slope_) detail_slope_->set(detailSlope);
    if (most_raised_) most_raised_->set(kShadowMostRaised);
    if (detail_depth_) detail_depth_->set(0.0f);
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
    if (shadow_pass_) {
        const float detail = shadowDetailBias(vertices, origin.z, depthExtent);
        if (detail_bias_) detail_bias_->set(detail);
        if (detail_depth_) detail_depth_->set(detail * depth_per_metre_);
    }
    // The members are the values' home: they go up with every commit.
    fresh_snow_variable_->set(fresh_snow_amount_);
    offset_map_variable_->set(offset_map_proj_matrix_);
    shader_->commitChanges();
    if (vertices) vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    const_cast<GeoChunk*>(chunk)->draw();
}
