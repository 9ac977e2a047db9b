/*
 * Draws distant terrain chunks with a single program that reads only positions, in a full or a
 * basic variant chosen by one flag. Each effect registers the technique for the forward and
 * environment passes and takes the depth passes from the keyed depth technique. Init creates the
 * shader and its variables, Begin writes the values shared by the pass, and FillBuffer places and
 * draws one chunk. begun_ ties the calls together: FillBuffer and End do nothing unless Begin got
 * through.
 */
#include "Graphics/gfx/techniques/terrain/TerrainMaterialDistanceTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"

namespace {

// The forward pass takes a new technique; the environment pass the one
// registered under the key by then (the new one only when the key is free).
void defineDistanceTechniques(Effect& effect, bool full) {
    // The variants need separate keys: under a shared one, the environment pass of one effect
    // could be handed the other's program.
    const char* key = full ? TerrainMaterialDistanceTechnique::kFullKey : TerrainMaterialDistanceTechnique::kBasicKey;
    effect.AddTechnique(new TerrainMaterialDistanceTechnique(full), key, Effect::TT_FORWARD);
    effect.useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, Effect::TT_SHADOW_DEPTH);
    effect.useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, Effect::TT_DEPTH);
    effect.AddTechnique(new TerrainMaterialDistanceTechnique(full), key, Effect::TT_ENVIRONMENT);
}

}  // namespace

TerrainMaterialDistanceTechnique::TerrainMaterialDistanceTechnique(bool full)
    : AbstractShaderTechnique(QS_MEDIUM, 10, TS_TERRAIN_BATCH), full_(full) {}

void TerrainMaterialDistanceTechnique::Init() {
    // Dropped first, so that a failed Init leaves batch_node_pose_ null, which Begin takes as not
    // ready.
    batch_node_pose_ = nullptr;
    terrain_size_ = nullptr;
    clip_value_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    // The device compiles a program only for a layout: the chunk vertex it draws.
    if (!initShader(renderer, kEffectFile, programName(), terrainVertexDescription(false))) return;
    batch_node_pose_ = shader_->createVariable<Point4D>("BatchNodePose", Point4D(0, 0, 0, 0));
    terrain_size_ = shader_->createVariable<float>("TerrainSize", 0.0f);
    clip_value_ = shader_->createVariable<float>("ClipValue", 0.0f);
}

void TerrainMaterialDistanceTechnique::Begin() {
    begun_ = false;
    // Init creates the three variables together, so testing this one handle covers the other two.
    if (!shader_ || !batch_node_pose_) return;
    terrain_size_->set(AbstractTerrain::terrain_world_size_);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    GraphicsEngine* graphics = GraphicsEngine::current();
    // With no engine, or another kind of job engine, clip_value_ keeps its last value, which is 0
    // after Init.
    if (const auto* jobs = graphics ? dynamic_cast<const RenderjobEngine*>(graphics->getRenderjobEngine()) : nullptr) {
        clip_value_->set(jobs->getReflectionClipValue());
    }
    shader_->begin(false, 0);
    begun_ = true;
}

void TerrainMaterialDistanceTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    const Point3D& origin = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    // The origin goes into xyz and FLOAT_PARAM_3 into w: origin (64, 0, 128) with 512 gives (64,
    // 0, 128, 512).
    batch_node_pose_->set(Point4D(origin.x, origin.y, origin.z, params.Get(EffectParams::FLOAT_PARAM_3)));
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(VertexElement::COMPONENT_POSITION);
    // The pose changes after the shader has begun, so it must be committed before the draw, or the
    // chunk could appear at the previous one's place.
    shader_->commitChanges();
    const_cast<GeoChunk*>(chunk)->draw();
}

void TerrainMaterialDistanceTechnique::End() {
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}

TerrainMaterialDistanceEffect::TerrainMaterialDistanceEffect() : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainMaterialDistanceEffect::DefineTechniques() { defineDistanceTechniques(*this, true); }

TerrainMaterialDistanceBasicEffect::TerrainMaterialDistanceBasicEffect() : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainMaterialDistanceBasicEffect::DefineTechniques() { defineDistanceTechniques(*this, false); }
