// The depth technique every terrain effect shares: it draws terrain chunks
// into the depth passes (the shadow maps and the plain depth pass), those of
// the compact chunk vertex placed from the chunk rectangle of their draw and
// those of the terrain entity's own vertex at its world position.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractShaderTechnique.h"

class VertexBuffer;

class DepthOnly_Technique : public AbstractShaderTechnique {
public:
    static constexpr const char* kRegistryKey = "DepthOnly_Technique";
    static constexpr const char* kEffectFile = "TerrainStandard";
    static constexpr const char* kShaderTechnique = "TerrainMaskOut";
    static constexpr const char* kTrailDefine = "TRAIL_VERTEX_DISPLACEMENT";
    // The sun's cascades draw the ground coarser than the view does: in their depth the ground stands back along
    // the light by the height the coarser detail may lie above the view's, this many steps of the chunk's grid
    // (through the face's slope to the light), and by this many texels of its depth slope (the device's
    // slope-scaled depth bias, in its depth test too), besides the cars' bias of the job.
    static constexpr float kShadowDetailSteps = 1.0f;
    static constexpr float kShadowSlopeBias = 1.5f;
    // The detail bias grows with the face's slope to the light up to this many times the detail's height (what a
    // level face stands back by with the light a quarter of the way up from it).
    static constexpr float kShadowMostRaised = 4.0f;

    DepthOnly_Technique();

    // The height in metres a chunk of this vertex buffer and extent stands back by in the sun's depth; 0 for no
    // vertices.
    static float shadowDetailBias(const VertexBuffer* vertices, float extentX, float extentZ);
    // What the light's view-projection gives the fragments once a draw: the light's direction in the world, unit
    // length, and how many depth units a metre along it spans (the length of the depth's world gradient). Zero
    // for a projection whose depth does not grow with the world.
    static void depthAlongLight(const matrix_t& viewProjection, Point3D& direction, float& perMetre);
    // What the fragments of an orthographic view-projection (viewport `width` x `height` texels, rows running
    // top down as the device's do, depth range `depthRange` long) weigh their depth's slope dx, dy a texel by to
    // find their face: its normal is the world gradient of depth - dx x - dy y, and over its component along the
    // light its y component is slope.x - dx slope.y - dy slope.z. Zero for a projection whose depth does not grow
    // with the world.
    static Point3D detailOfDepthSlope(const matrix_t& viewProjection, float width, float height, float depthRange);
    // The cull mode (SceneRenderJob::CullMode) that leaves out the faces turned from the viewer of this
    // view-projection: the winding of a face on the screen flips with the sign of its determinant, which a mirrored
    // view turns. None for a singular or non-finite one.
    static int turnedAwayCullMode(const matrix_t& viewProjection);

    // The device's slope-scaled depth bias (D3DRS_SLOPESCALEDEPTHBIAS, a float's bits) of a sun's depth job or of
    // the plain depth pass.
    static uint32_t slopeScaledDepthBias(bool shadow);

    // Adapters of the 1950 family cannot compile the trail displacement.
    static bool adapterTakesTrailDisplacement(const char* adapter_description);
    // Whether the program is built with the trail displacement: only with fresh snow to lift the ground by, on an
    // adapter that takes it, and not after it failed to compile.
    bool takesTrailDisplacement(const char* adapter_description) const;

    void Init() override;
    void Begin() override;
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override;
    bool IsSupportedByHardware() override;
    bool onShaderCompileError(const std::string& reason) override;
    void MapMaterialToEffectParams(MaterialConfig*, EffectParams*) override {}

    // The metres fresh snow lifts the ground by where no trail is; kept from pass to pass. Snow that comes or goes
    // rebuilds the program at the next Begin.
    float getFreshSnowAmount() const { return fresh_snow_amount_; }
    void setFreshSnowAmount(float amount) { fresh_snow_amount_ = amount; }
    const matrix_t& getOffsetMapProjMatrix() const { return offset_map_proj_matrix_; }
    void setOffsetMapProjMatrix(const matrix_t& matrix) { offset_map_proj_matrix_ = matrix; }
    const Point4D* getBatchNodePose() const { return batch_node_pose_ ? batch_node_pose_->get() : nullptr; }
    const bool* getWorldVertex() const { return world_vertex_ ? world_vertex_->get() : nullptr; }
    // Null before Init; set by Begin.
    const bool* getBiased() const { return biased_ ? biased_->get() : nullptr; }
    const float* getDetailBias() const { return detail_bias_ ? detail_bias_->get() : nullptr; }
    // The detail bias in the light's depth units, as the fragments add it.
    const float* getDetailDepth() const { return detail_depth_ ? detail_depth_->get() : nullptr; }

private:
    float fresh_snow_amount_ = 0.0f;
    matrix_t offset_map_proj_matrix_;
    bool begun_ = false;
    // The program was built with the trail displacement; the displacement failed to compile once.
    bool displaced_ = false;
    bool trail_refused_ = false;
    bool shadow_pass_ = false;
    float depth_per_metre_ = 0.0f;
    ShaderVariable<Point4D>* batch_node_pose_ = nullptr;
    ShaderVariable<bool>* world_vertex_ = nullptr;
    ShaderVariable<bool>* biased_ = nullptr;
    ShaderVariable<float>* bias_offset_ = nullptr;
    ShaderVariable<float>* bias_w_mult_ = nullptr;
    ShaderVariable<float>* detail_bias_ = nullptr;
    ShaderVariable<float>* detail_depth_ = nullptr;
    ShaderVariable<Point3D>* detail_slope_ = nullptr;
    ShaderVariable<float>* most_raised_ = nullptr;
    ShaderVariable<float>* fresh_snow_variable_ = nullptr;
    ShaderVariable<matrix_t>* offset_map_variable_ = nullptr;
};
