/*
 * Draws terrain chunks with a shader that combines the job's shadow map, the reflection map's
 * textures and a per-draw noise and normal texture. Init compiles the program and caches raw
 * handles to its stages and variables, and the rest of the code works through those. A pass runs
 * Begin, then FillBuffer once per chunk, then End: Begin sends the values common to the pass, and
 * FillBuffer binds what belongs to one draw. The begun_ flag ties them together, so FillBuffer and
 * End do nothing unless Begin got through. The effect at the end maps this technique to the
 * forward pass and a depth technique to the two depth passes.
 */
#include "Graphics/gfx/techniques/terrain/TerrainReflectionTechnique.h"

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/TerrainVertexDescription.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"

namespace {

constexpr unsigned kTargetWidth = 640;
constexpr unsigned kTargetHeight = 360;

// Gives null when there is no graphics engine and also when its job engine is of another type, so
// callers have to test the result before asking for the reflection map or matrix.
const RenderjobEngine* renderJobs() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics ? dynamic_cast<const RenderjobEngine*>(graphics->getRenderjobEngine()) : nullptr;
}

}  // namespace

TerrainReflectionTechnique::TerrainReflectionTechnique() : AbstractShaderTechnique(QS_HIGH, 10, TS_STAGE_6) {}

TerrainReflectionTechnique::~TerrainReflectionTechnique() { target_ = nullptr; }

// The handles are raw pointers obtained from shader_, so they are dropped before a new program is
// loaded. If Init then returns early they stay null together, and Begin refuses to start. The
// target and the colour do not depend on the shader and are kept.
void TerrainReflectionTechnique::releaseHandles() {
    basic_normal_stage_ = shadow_stage_ = reflection_stage_ = base_stage_ = noise_stage_ = nullptr;
    dir_from_light_ = light_color_ = ambient_color_ = colour_variable_ = nullptr;
    eye_pos_ = batch_node_pose_ = nullptr;
    terrain_size_ = nullptr;
    shadow_matrix_ = reflection_matrix_ = inverse_matrix_ = nullptr;
    begun_ = false;
}

void TerrainReflectionTechnique::Init() {
    releaseHandles();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    // The device compiles a program only for a layout: the chunk vertex it draws.
    if (!initShader(renderer, kEffectFile, kProgram, terrainVertexDescription(false))) return;
    Shader& s = *shader_;
    // A stage may turn out null if the program does not use that texture, so later code tests each
    // stage before using it. For the variables Begin tests only batch_node_pose_, which stands for
    // the whole group.
    basic_normal_stage_ = s.getTextureStage("basic_normal_texture");
    shadow_stage_ = s.getTextureStage("detail_linear_shadow_map");
    reflection_stage_ = s.getTextureStage("reflection_texture");
    base_stage_ = s.getTextureStage("terrain_base_texture");
    noise_stage_ = s.getTextureStage("noise_texture");
    dir_from_light_ = s.createVariable("DirFromLight", Point3D(0, 0, 0));
    eye_pos_ = s.createVariable("EyePos", Point4D(0, 0, 0, 0));
    light_color_ = s.createVariable("LightColor", Point3D(0, 0, 0));
    ambient_color_ = s.createVariable("AmbientLightColor", Point3D(0, 0, 0));
    terrain_size_ = s.createVariable("TerrainSize", 0.0f);
    shadow_matrix_ = s.createVariable("DetailShadowProjMatrix", matrix_t());
    reflection_matrix_ = s.createVariable("ModelViewReflectionMatrix", matrix_t());
    inverse_matrix_ = s.createVariable("InvModelViewMatrix", matrix_t());
    batch_node_pose_ = s.createVariable("BatchNodePose", Point4D(0, 0, 0, 0));
    colour_variable_ = s.createVariable("Color1", Point3D(0, 0, 0));
    // The target is made once and survives later calls of Init. It is stored only after create
    // succeeds, so getTarget gives either null or a created target. A failure is logged and does
    // not stop the drawing, since Begin does not look at target_; the next Init tries again.
    if (!target_) {
        ref_ptr<AbstractRenderTarget> target = renderer->createRenderTarget();
        RenderTargetDesc desc(kTargetName);
        desc.has_depth = false;
        desc.num_textures = 2;
        desc.width = kTargetWidth;
        desc.height = kTargetHeight;
        if (target && target->create(desc)) {
            target_ = target;
        } else {
            LOG_ERROR(Log::GFX, "the terrain reflection target could not be created");
        }
    }
}

void TerrainReflectionTechnique::MapMaterialToEffectParams(MaterialConfig* config, EffectParams* params) {
    if (!config) return;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    config->getParam("color_1_r", r);
    config->getParam("color_1_g", g);
    config->getParam("color_1_b", b);
    // Scales 0 to 255 down to 0 to 1 without clamping: 51 becomes 0.2, and 510 would become 2.0.
    // The member reaches the shader in Begin, so a material mapped after Begin shows in Color1
    // only from the next pass on.
    colour_ = Point3D(r / 255.0f, g / 255.0f, b / 255.0f);
    if (params) params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, colour_);
}

void TerrainReflectionTechnique::Begin() {
    // Cleared first, so that an early return also cancels a pass that was begun and never ended.
    begun_ = false;
    if (!shader_ || !batch_node_pose_) return;
    EffectTools* tools = Effect::Tools();
    if (shadow_stage_) {
        ref_ptr<Texture> shadow = tools ? tools->getJobTerrainShadowMap(0) : ref_ptr<Texture>();
        if (shadow) {
            shadow_stage_->takeTexture(shadow);
        } else {
            shadow_stage_->clearTexture();
        }
    }
    // Without tools the matrix keeps the value of the previous pass, and the same holds for the
    // three light values below when there is no environment.
    if (tools) shadow_matrix_->set(*tools->getJobMatrix(0));
    if (const Environment* env = Environment::Instance()) {
        const Point3D sun = env->GetSunLightDirectionDynamic();
        // The environment's vector is turned round for the shader: a sun of (0, 1, 0) is sent as
        // (0, -1, 0).
        dir_from_light_->set(Point3D(-sun.x, -sun.y, -sun.z));
        light_color_->set(env->GetDiffuseColor());
        ambient_color_->set(env->GetAmbientColor());
    }
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    // The eye is the translation of the camera matrix, or the origin when there is no renderer or
    // camera.
    const Point3D eye = camera ? camera->getTrans() : Point3D(0, 0, 0);
    eye_pos_->set(Point4D(eye.x, eye.y, eye.z, 1.0f));
    terrain_size_->set(AbstractTerrain::terrain_world_size_);
    const matrix_t* wvp = renderer ? renderer->getWorldViewProjectionMatrix() : nullptr;
    if (mvp_variable_) mvp_variable_->set(wvp);
    matrix_t inverse;
    // Without a view projection matrix the shader receives a default-constructed matrix in place
    // of the inverse.
    if (wvp) MatrixInverse(inverse, *wvp);
    inverse_matrix_->set(inverse);
    const RenderjobEngine* jobs = renderJobs();
    reflection_matrix_->set(jobs ? &jobs->getReflectionMatrix() : nullptr);
    colour_variable_->set(colour_);
    // These four are bound per draw in FillBuffer. Emptying them here keeps textures of the
    // previous pass from being carried into this one; the shadow stage is left out because it was
    // just set above.
    for (ShaderTextureStage* stage : {reflection_stage_, base_stage_, noise_stage_, basic_normal_stage_}) {
        if (stage) stage->clearTexture();
    }
    shader_->begin(false, 0);
    shader_->commitChanges();
    // Set last, once the shader has begun, so that End calls the shader's end only after a
    // matching begin.
    begun_ = true;
}

void TerrainReflectionTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || !chunk) return;
    const RenderjobEngine* jobs = renderJobs();
    ref_ptr<AbstractRenderTarget> map = jobs ? jobs->getReflectionMap() : ref_ptr<AbstractRenderTarget>();
    if (reflection_stage_) {
        // The reflection is the map's texture at index 1, while the base colour below is its extra
        // texture. Each stage is cleared when its texture is absent, or the chunk would be drawn
        // with the one bound for the chunk before.
        ref_ptr<Texture2> texture = map ? map->getTexture(1) : ref_ptr<Texture2>();
        if (texture) {
            reflection_stage_->takeTexture(ref_ptr<Texture>(texture.get()));
        } else {
            reflection_stage_->clearTexture();
        }
    }
    if (base_stage_) {
        ref_ptr<Texture2> base = map ? map->getExtraTexture() : ref_ptr<Texture2>();
        if (base) {
            base_stage_->takeTexture(ref_ptr<Texture>(base.get()));
        } else {
            base_stage_->clearTexture();
        }
    }
    if (noise_stage_) {
        ManagedTexture2* noise = params.Get(EffectParams::TEXTURE_PARAM_0);
        // An unset priority counts as 0. The request may give back no texture, in which case the
        // stage is cleared for this draw.
        const float priority = params.IsSet(EffectParams::FLOAT_PARAM_5) ? params.Get(EffectParams::FLOAT_PARAM_5) : 0;
        ref_ptr<Texture> texture = noise ? noise->requestTexture(priority) : ref_ptr<Texture>();
        if (texture) {
            noise_stage_->takeTexture(texture);
        } else {
            noise_stage_->clearTexture();
        }
    }
    if (basic_normal_stage_) {
        // The void pointer carries no type, so the caller must have stored a Texture pointer in
        // this parameter.
        auto* normal = static_cast<Texture*>(params.Get(EffectParams::VOID_PARAM_1));
        if (normal) {
            basic_normal_stage_->takeTexture(ref_ptr<Texture>(normal));
        } else {
            basic_normal_stage_->clearTexture();
        }
    }
    const Point3D& origin = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
    // The pose packs a point into xyz and FLOAT_PARAM_3 into w. The point comes from the slot that
    // MapMaterialToEffectParams also writes.
    batch_node_pose_->set(Point4D(origin.x, origin.y, origin.z, params.Get(EffectParams::FLOAT_PARAM_3)));
    // The stages and the pose changed after the shader had begun, so they are committed again
    // before the chunk is drawn.
    shader_->commitChanges();
    const_cast<GeoChunk*>(chunk)->draw();
}

void TerrainReflectionTechnique::End() {
    if (!begun_) return;
    shader_->end();
    if (reflection_stage_) reflection_stage_->clearTexture();
    begun_ = false;
}

TerrainReflectionEffect::TerrainReflectionEffect() : Effect(VertexElement::COMPONENT_POSITION) {}

void TerrainReflectionEffect::DefineTechniques() {
    // Techniques are requested by registry key, and both depth passes name the same key, so a
    // change to that depth technique affects both.
    useTechniqueByKey<TerrainReflectionTechnique>(TerrainReflectionTechnique::kRegistryKey, TT_FORWARD);
    useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_SHADOW_DEPTH);
    useTechniqueByKey<DepthOnly_Technique>(DepthOnly_Technique::kRegistryKey, TT_DEPTH);
}
