/*
 * Draws terrain chunks from cached node textures, in a forward and a deferred form that share one
 * base class. Init loads the program chosen by the two constructor flags and looks up its stages
 * and variables; Begin sets what holds for the whole pass and opens the shader; FillBuffer sets
 * one chunk's textures and rectangles and draws it; End closes the shader. The begun_ flag ties
 * these together, so chunks are drawn only between a successful Begin and its End. The effect at
 * the end registers the plain and lit forward forms and the depth technique.
 */
#include "Graphics/gfx/techniques/terrain/TerrainBatchTechnique.h"

#include <limits>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/TerrainTextureCacheRequests.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

using technique_textures::bindOrClear;

// The count passed along with the pointer from getJobMatrices(), so that array has to hold at
// least this many matrices.
constexpr int kShadowMatrices = 4;

// Packs a point and one extra scalar into a single shader constant: (1, 2, 3) with 4 becomes (1,
// 2, 3, 4).
Point4D pose(const Point3D& xyz, float w) { return Point4D(xyz.x, xyz.y, xyz.z, w); }

}  // namespace

TerrainBatchTechniqueBase::TerrainBatchTechniqueBase(bool light, bool deferred)
    : AbstractShaderTechnique(QS_MEDIUM, 10, TS_TERRAIN_BATCH), light_(light), deferred_(deferred) {}

TerrainBatchTechniqueBase::~TerrainBatchTechniqueBase() {
    grain_ = nullptr;
    fallback_ = nullptr;
}

const char* TerrainBatchTechniqueBase::effectFile() const {
    return deferred_ ? "TerrainMaterialBlendingDeferred" : "TerrainMaterialBlending";
}

// The name must exist in the file effectFile() returns, so both branch on deferred_. For example,
// deferred without light loads "TerrainBatchDeferred" from "TerrainMaterialBlendingDeferred".
const char* TerrainBatchTechniqueBase::programName() const {
    if (deferred_) return light_ ? "TerrainBatchDeferredLight" : "TerrainBatchDeferred";
    return light_ ? "TerrainBatchLight" : "TerrainBatch";
}

bool TerrainBatchTechniqueBase::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    PerformanceSettings* settings = graphics ? graphics->getPerformanceSettings() : nullptr;
    // Without a graphics engine or its settings the technique counts as unsupported.
    return settings && settings->useTerrainBatchEffect();
}

ShaderTextureStage* TerrainBatchTechniqueBase::getStage(const char* name) const {
    // Copying into a string makes the comparisons below compare characters rather than addresses;
    // the name must not be null. A known stage that this form never looked up gives null, just as
    // an unknown name does.
    const std::string n(name);
    if (n == "basic_normal_texture") return basic_normal_stage_;
    if (n == "batch_texture") return batch_stage_;
    if (n == "batch_normal_texture") return batch_normal_stage_;
    if (n == "batch_material_texture") return batch_material_stage_;
    if (n == "batch_hf_texture") return batch_hf_stage_;
    if (n == "batch_parent_hf_texture") return batch_parent_hf_stage_;
    if (n == "batch_grain_texture") return batch_grain_stage_;
    if (n == "detail_linear_shadow_map") return shadow_stage_;
    return nullptr;
}

// Forgets the looked-up pointers without deleting anything, and leaves the grain and fallback
// textures alone. Clearing begun_ as well means a pass left open across a new Init can no longer
// draw.
void TerrainBatchTechniqueBase::releaseHandles() {
    basic_normal_stage_ = batch_stage_ = batch_normal_stage_ = batch_material_stage_ = nullptr;
    batch_hf_stage_ = batch_parent_hf_stage_ = batch_grain_stage_ = shadow_stage_ = nullptr;
    dir_from_light_ = light_color_ = ambient_color_ = nullptr;
    eye_pos_ = batch_texture_pose_ = batch_parent_texture_pose_ = batch_node_pose_ = nullptr;
    terrain_size_ = geo_morph_ = clip_value_ = nullptr;
    use_grain_ = world_vertex_ = nullptr;
    shadow_matrices_ = nullptr;
    model_view_ = projection_ = nullptr;
    begun_ = false;
}

void TerrainBatchTechniqueBase::Init() {
    // Done before the early returns below, so a failed Init leaves batch_node_pose_ null and Begin
    // refuses to start.
    releaseHandles();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    // The device compiles a program only for a layout: the chunk vertex it draws.
    if (!initShader(renderer, effectFile(), programName(), terrainVertexDescription(false))) return;
    Shader& s = *shader_;
    if (!light_) basic_normal_stage_ = s.getTextureStage("basic_normal_texture");
    batch_stage_ = s.getTextureStage("batch_texture");
    if (deferred_) {
        batch_normal_stage_ = s.getTextureStage("batch_normal_texture");
        batch_material_stage_ = s.getTextureStage("batch_material_texture");
    }
    batch_hf_stage_ = s.getTextureStage("batch_hf_texture");
    batch_parent_hf_stage_ = s.getTextureStage("batch_parent_hf_texture");
    batch_grain_stage_ = s.getTextureStage("batch_grain_texture");
    // The light variables exist only in the forward form. In the deferred form they stay null and
    // their getters return null, so each use has to sit behind the same deferred_ test, as in
    // Begin.
    if (!deferred_) dir_from_light_ = s.createVariable("DirFromLight", Point3D(0, 0, 0));
    eye_pos_ = s.createVariable("EyePos", Point4D(0, 0, 0, 0));
    if (!deferred_) {
        light_color_ = s.createVariable("LightColor", Point3D(0, 0, 0));
        ambient_color_ = s.createVariable("AmbientLightColor", Point3D(0, 0, 0));
    }
    terrain_size_ = s.createVariable("TerrainSize", 0.0f);
    batch_texture_pose_ = s.createVariable("BatchTexturePose", Point4D(0, 0, 0, 0));
    batch_parent_texture_pose_ = s.createVariable("BatchParentTexturePose", Point4D(0, 0, 0, 0));
    batch_node_pose_ = s.createVariable("BatchNodePose", Point4D(0, 0, 0, 0));
    geo_morph_ = s.createVariable("GeoMorphValue", 0.0f);
    clip_value_ = s.createVariable("ClipValue", 0.0f);
    use_grain_ = s.createVariable("UseBatchGrainTex", true);
    world_vertex_ = s.createVariable("BatchWorldVertex", false);
    shadow_stage_ = s.getTextureStage("detail_linear_shadow_map");
    shadow_matrices_ = s.createVariable("DetailShadowProjMatrices", matrix4_array());
    model_view_ = s.createVariable("ModelViewMatrix", matrix_t());
    projection_ = s.createVariable("ProjectionMatrix", matrix_t());
    grain_ = technique_textures::loadMediaTexture("the terrain batch texture", kGrainTexture);
    fallback_ = technique_textures::loadMediaTexture("the terrain batch texture", kFallbackTexture);
    // The grain texture is the same for every chunk, so it is bound once here and not touched
    // again by Begin or FillBuffer.
    bindOrClear(batch_grain_stage_, grain_);
}

void TerrainBatchTechniqueBase::Begin() {
    begun_ = false;
    // Init creates the node pose together with the other variables, so this one pointer stands for
    // the whole set, and the code below uses most of them without a check.
    if (!shader_ || !batch_node_pose_) return;
    if (!deferred_) {
        if (const Environment* env = Environment::Instance()) {
            const Point3D sun = env->GetSunLightDirectionDynamic();
            // The environment's sun vector is negated before it reaches the program: (0.6, 0.8, 0)
            // is handed over as (-0.6, -0.8, 0).
            dir_from_light_->set(Point3D(-sun.x, -sun.y, -sun.z));
            light_color_->set(env->GetDiffuseColor());
            ambient_color_->set(env->GetAmbientColor());
        }
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    // With no camera the eye falls back to the world origin.
    const Point3D eye = camera ? camera->getTrans() : Point3D(0, 0, 0);
    eye_pos_->set(Point4D(eye.x, eye.y, eye.z, 1.0f));
    terrain_size_->set(AbstractTerrain::terrain_world_size_);
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    model_view_->set(renderer ? renderer->getWorldViewMatrix() : nullptr);
    projection_->set(renderer ? renderer->getProjectionMatrix() : nullptr);
    EffectTools* tools = Effect::Tools();
    // Pointer and count depend on the same test, so without effect tools the program gets an empty
    // array, never a null pointer with a count of four.
    shadow_matrices_->set(
        matrix4_array{tools ? tools->getJobMatrices() : nullptr, tools ? static_cast<uint32_t>(kShadowMatrices) : 0u});
    bindOrClear(shadow_stage_, tools ? tools->getJobTerrainShadowMap(0) : ref_ptr<Texture>());
    GraphicsEngine* graphics = GraphicsEngine::current();
    const auto* jobs = graphics ? dynamic_cast<const RenderjobEngine*>(graphics->getRenderjobEngine()) : nullptr;
    // Without a render job engine the clip value is the constant for no clipping, so a value from
    // an earlier reflection pass does not linger.
    clip_value_->set(jobs ? jobs->getReflectionClipValue() : RenderjobEngine::kNoClipValue);
    // The cache lives on the main thread: this pass only asks the terrain for it.
    if (TerrainTextureCacheRequests* cache = TerrainTextureCacheRequests::ofCurrentTerrain();
        cache && !cache->hasTextureCache()) {
        // Asked again in each Begin until the terrain reports that it has a cache. The deferred
        // form asks for its own set of slots.
        cache->requestTextureCache(
            deferred_ ? TerrainTextureCacheRequests::kDeferredSlots : TerrainTextureCacheRequests::kForwardSlots,
            TerrainTextureCacheRequests::kColorSize, TerrainTextureCacheRequests::kHeightSize, false);
    }
    shader_->begin(false, 0);
    begun_ = true;
}

void TerrainBatchTechniqueBase::bindParam(ShaderTextureStage* stage, const EffectParams& params,
                                          EffectParams::ETextureParam which) const {
    // A stage is null when this form or the loaded program does not have it, and then there is
    // nothing to bind.
    if (!stage) return;
    ManagedTexture2* managed = params.Get(which);
    // Visible nodes' streamed textures are wanted at full detail.
    ref_ptr<Texture> texture = managed ? managed->requestTexture(std::numeric_limits<float>::max()) : fallback_;
    // The fallback covers two cases: the chunk has no such parameter, or its managed texture has
    // nothing to give yet.
    bindOrClear(stage, texture ? texture : fallback_);
}

void TerrainBatchTechniqueBase::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    // The program reads two chunk vertices: the compact one, placed from its number and the chunk's rectangle,
    // and the terrain entity's own, which carries its world position. A chunk of any other layout would be read
    // as garbage positions, so it is not drawn here.
    const VertexBuffer* vertices = chunk->getVertices(0);
    const bool worldVertex =
        vertices && vertices->GetVertexDescription().equals(*TerrainMaterialBlendingTechnique::chunkVertexLayout());
    // The compact layout is recognised by its stride alone, while the world-position layout must
    // match in full. A chunk without a first vertex buffer skips this test and is treated as
    // compact.
    if (vertices && !worldVertex &&
        vertices->GetVertexDescription().getStride() != terrainVertexDescription(false)->getStride())
        return;
    if (world_vertex_) world_vertex_->set(worldVertex);
    bindParam(batch_stage_, params, EffectParams::TEXTURE_PARAM_4);
    bindParam(batch_hf_stage_, params, EffectParams::TEXTURE_PARAM_5);
    // Grain is switched on only for chunks that bring their own heightfield texture, not for those
    // running on the fallback. The test looks at the parameter, not at whether its texture has
    // arrived.
    use_grain_->set(params.Get(EffectParams::TEXTURE_PARAM_5) != nullptr);
    if (deferred_) bindParam(batch_normal_stage_, params, EffectParams::TEXTURE_PARAM_7);
    bindParam(batch_parent_hf_stage_, params, EffectParams::TEXTURE_PARAM_6);
    batch_texture_pose_->set(pose(params.Get(EffectParams::POINT3D_PARAM_0), params.Get(EffectParams::FLOAT_PARAM_2)));
    // The material lighting slot carries the node rectangle here, not a colour. Parameter slots
    // mean whatever the technique reading them decides, so the code filling them must match this
    // one.
    batch_node_pose_->set(
        pose(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING), params.Get(EffectParams::FLOAT_PARAM_3)));
    batch_parent_texture_pose_->set(
        pose(params.Get(EffectParams::POINT3D_PARAM_2), params.Get(EffectParams::FLOAT_PARAM_5)));
    geo_morph_->set(params.Get(EffectParams::FLOAT_PARAM_4));
    // The shader is already open, so the values set for this chunk have to be committed before the
    // draw or it would use the previous chunk's.
    shader_->commitChanges();
    const_cast<GeoChunk*>(chunk)->draw();
}

void TerrainBatchTechniqueBase::End() {
    // Does nothing after a Begin that gave up, so the shader is never ended without having been
    // begun.
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}

TerrainBatchEffect::TerrainBatchEffect() : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainBatchEffect::DefineTechniques() {
    // Two separate instances are needed because the light flag is fixed at construction and
    // selects the program in Init.
    AddTechnique(new TerrainBatchTechnique(false), TerrainBatchTechnique::kPlainKey, TT_FORWARD);
    useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_SHADOW_DEPTH);
    useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_DEPTH);
    AddTechnique(new TerrainBatchTechnique(true), TerrainBatchTechnique::kLitKey, TT_ENVIRONMENT);
}
