/*
 * Lights and draws asset chunks in the forward pass, and gives derived techniques the pieces to do
 * the same with other shaders. Init loads a shader and binds its parameters to member handles;
 * Begin writes the values shared by a whole frame and opens the shader; FillBuffer writes one
 * chunk's values, commits and draws; End closes the shader. The handles are the shared state: the
 * set-up steps skip a null one, so a technique may bind just a subset. A failed load leaves
 * shader_ null, which turns Begin, FillBuffer and End into no-ops.
 */
#include "Graphics/gfx/techniques/assets/AssetDefaultTechnique.h"

#include <algorithm>
#include <string>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/LightListCache.h"

using namespace asset_shader;

namespace {
// First values only; applyInstanceLights overwrites a colour once a light takes its slot.
const Point3D kLocalLightColors[kMaxLocalLights] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
const char* const kLocalLightNames[kMaxLocalLights] = {"LocalLight0", "LocalLight1", "LocalLight2", "LocalLight3"};
const char* const kLocalLightColorNames[kMaxLocalLights] = {"LocalLight0Color", "LocalLight1Color", "LocalLight2Color",
                                                            "LocalLight3Color"};
}  // namespace

AssetDefaultTechnique::AssetDefaultTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage)
    : AbstractShaderTechnique(quality, priority, stage) {}

AssetDefaultTechnique::~AssetDefaultTechnique() = default;

bool AssetDefaultTechnique::onShaderCompileError(const std::string& reason) {
    (void)reason;
    return answerCompileError(defines_, abandon_compile_, registered_name_);
}

void AssetDefaultTechnique::Init() {
    initAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr);
}

// The shared loading step of the forward techniques. It binds nothing but the matrix, so callers
// follow a successful load with bindForward.
bool AssetDefaultTechnique::loadOwnShader(AbstractRenderer* renderer, const std::string& file,
                                          const std::string& technique, ref_ptr<Shader>& shader,
                                          const VertexDescription* description, bool countPasses) {
    // Dropped before the load, since the handle belongs to the earlier shader and the new one may
    // have no such parameter.
    mvp_variable_ = nullptr;
    const int passes = initShader(renderer, file, technique, shader, description);
    // Runs before the failure test, so a failed load that reports 0 passes also records 0 here.
    // With countPasses false the technique's own number survives.
    if (countPasses) num_passes_ = static_cast<uint32_t>(passes);
    if (passes == 0 || !shader) {
        shader = nullptr;
        return false;
    }
    // Tested first because the matrix is optional: without it the handle stays null and
    // setFrameConstants skips the upload.
    if (shader->hasParameter("ModelViewProjectionMatrix")) {
        mvp_variable_ = shader->createVariable<matrix_t>("ModelViewProjectionMatrix", matrix_t());
    }
    return true;
}

// Walks the list once and points the matching member at the shader's parameter or texture stage. A
// handle missing from the list is not reset, so a caller that loads again must clear such
// leftovers itself.
void AssetDefaultTechnique::bindForward(Shader& shader, std::initializer_list<ForwardBinding> bindings) {
    for (const ForwardBinding& b : bindings) {
        // The binding's own name wins; otherwise the usual one given at the case is used.
        auto name = [&b](const char* usual) { return b.name ? b.name : usual; };
        // Spreads one number over four components: an initial value of 0.5 gives (0.5, 0.5, 0.5,
        // 0.5), none gives all ones.
        auto colour = [&b] {
            const float v = b.initial.value_or(1.0f);
            return Point4D(v, v, v, v);
        };
        switch (b.param) {
        case FP_DIR_FROM_LIGHT:
            dir_from_light_ = shader.createVariable(name("DirFromLight"), Point3D(0, 0.8f, 0.8f));
            break;
        case FP_CAMERA_POSITION:
            camera_position_ = shader.createVariable(name("CameraPosition"), Point3D(0, 0, 0));
            break;
        case FP_LIGHT_COLOR: light_color_ = shader.createVariable(name("LightColor"), colour()); break;
        case FP_AMBIENT_COLOR: ambient_color_ = shader.createVariable(name("AmbientLightColor"), colour()); break;
        case FP_MATERIAL_PARAMS:
            material_params_ = shader.createVariable(name("material_params"), Point4D(0, 0, 0, 0));
            break;
        case FP_EXT_MATERIAL_PARAMS:
            ext_material_params_ = shader.createVariable(name("ext_material_params"), Point4D(0, 0, 0, 0));
            break;
        case FP_NUM_LOCAL_LIGHTS: num_local_lights_ = shader.createVariable(name("NumLocalLights"), 0.0f); break;
        case FP_LOCAL_LIGHTS:
            // The group uses fixed names, so a name given in the binding has no effect here.
            num_local_lights_ = shader.createVariable("NumLocalLights", 0.0f);
            for (int i = 0; i < kMaxLocalLights; ++i) {
                local_lights_[i] = shader.createVariable(kLocalLightNames[i], Point4D(0, 0, 0, 0));
            }
            // A second loop rather than one combined loop, which keeps the creation order at four
            // positions followed by four colours.
            for (int i = 0; i < kMaxLocalLights; ++i) {
                local_light_colors_[i] = shader.createVariable(kLocalLightColorNames[i], kLocalLightColors[i]);
            }
            break;
        case FP_TERRAIN_SIZE:
            // Starts at 2048 unless the binding says otherwise; setFrameConstants replaces it with
            // the terrain's real size.
            terrain_size_ = shader.createVariable(name("TerrainSize"), b.initial.value_or(kDefaultTerrainSize));
            break;
        case FP_DIFFUSE_MAP: diffuse_stage_ = shader.getTextureStage(name("tex")); break;
        case FP_NORMAL_MAP: normal_stage_ = shader.getTextureStage(name("norm")); break;
        case FP_SPECULAR_MAP: specular_stage_ = shader.getTextureStage(name("spec")); break;
        case FP_SHADOW_MAP: shadow_stage_ = shader.getTextureStage(name("detail_shadow_map")); break;
        case FP_TERRAIN_LIGHTING: terrain_lighting_stage_ = shader.getTextureStage(name("terrain_lighting")); break;
        case FP_FADE: fade_amount_ = shader.createVariable(name("FadeAmount"), b.initial.value_or(1.0f)); break;
        case FP_SHADOW_MATRICES:
            shadow_proj_matrices_ = shader.createVariable(name("shadow_proj_detail_matrices"), matrix4_array());
            break;
        case FP_MODEL_MATRIX: model_matrix_ = shader.createVariable(name("ModelMatrix"), matrix_t()); break;
        }
    }
}

bool AssetDefaultTechnique::initAssetShader(AbstractRenderer* renderer, const std::string& technique,
                                            ref_ptr<Shader>& shader, const VertexDescription* description) {
    if (!loadOwnShader(renderer, kAssetsFile, technique, shader,
                       description ? description : emptyVertexDescription())) {
        return false;
    }
    // bindForward has no entry for this stage, so it is cleared here to keep a stage of an earlier
    // shader from being used. A family that needs it must create it after this call.
    second_shadow_stage_ = nullptr;
    bindForward(*shader,
                {FP_DIR_FROM_LIGHT, FP_CAMERA_POSITION, FP_LIGHT_COLOR, FP_AMBIENT_COLOR, FP_MATERIAL_PARAMS,
                 FP_EXT_MATERIAL_PARAMS, FP_LOCAL_LIGHTS, FP_TERRAIN_SIZE, FP_DIFFUSE_MAP, FP_NORMAL_MAP,
                 FP_SPECULAR_MAP, FP_SHADOW_MAP, FP_TERRAIN_LIGHTING, FP_FADE, FP_SHADOW_MATRICES, FP_MODEL_MATRIX});
    loadFallbackTextures();
    // Stored for commitAndDraw, which puts it on the vertex buffer before drawing.
    component_mask_ = kComponentMask;
    return true;
}

void AssetDefaultTechnique::loadFallbackTextures() {
    fallback_specular_ = loadFallbackTexture(kFallbackSpecular);
    fallback_normal_ = loadFallbackTexture(kFallbackNormal);
}

// Each handle is tested before use, so the same function serves shaders that bind only part of the
// set. Without an environment the sun and ambient values keep what they had.
void AssetDefaultTechnique::setFrameConstants() {
    AbstractRenderer* renderer = renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer();
    if (const Environment* env = Environment::Instance()) {
        const Point3D diffuse = env->GetDiffuseColor();
        if (light_color_) light_color_->set(Point4D(diffuse.x, diffuse.y, diffuse.z, 1));
        const Point3D ambient = env->GetAmbientColor() * env->GetAmbientColorTint();
        if (ambient_color_) ambient_color_->set(Point4D(ambient.x, ambient.y, ambient.z, 1));
        const Point3D sun = env->GetSunLightDirectionDynamic();
        // The sun direction is negated for the shader: (0, -0.6, 0.8) is uploaded as (0, 0.6,
        // -0.8).
        if (dir_from_light_) dir_from_light_->set(Point3D(-sun.x, -sun.y, -sun.z));
    }
    if (camera_position_) camera_position_->set(cameraPosition(renderer));
    EffectTools* tools = Effect::Tools();
    // Without effect tools an empty texture is passed, which replaces the stage's earlier one
    // instead of leaving it.
    if (shadow_stage_) shadow_stage_->takeTexture(tools ? tools->getJobShadowMap(0) : ref_ptr<Texture>());
    if (second_shadow_stage_) second_shadow_stage_->takeTexture(tools ? tools->getJobShadowMap(1) : ref_ptr<Texture>());
    if (terrain_lighting_stage_) {
        ref_ptr<Texture> lighting;
        if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) lighting = terrain->getNormalMap();
        // Covers both a missing terrain and a terrain that has no normal map yet.
        if (!lighting && tools) lighting = tools->getDefaultTexture();
        terrain_lighting_stage_->takeTexture(lighting);
    }
    if (terrain_size_) terrain_size_->set(AbstractTerrain::terrain_world_size_);
    // Despite the parameter's name no model matrix is included; that one goes up per chunk through
    // model_matrix_, so this value holds for the whole frame.
    if (mvp_variable_) mvp_variable_->set(viewProjection(renderer));
}

void AssetDefaultTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    shader_->begin(false, 0);
}

void AssetDefaultTechnique::applyLocalLights(const EffectParams& params) {
    // The effect type is read at draw time, so one technique object can behave differently from
    // pass to pass.
    if (Effect::getEffectType() == Effect::TT_FORWARD) applyInstanceLights(params);
}

// Takes the lights in the order the cache lists them, without sorting by distance or strength, so
// with more than four the later ones are dropped.
void AssetDefaultTechnique::applyInstanceLights(const EffectParams& params) {
    if (!params.IsSet(EffectParams::VOID_PARAM_0)) return;
    // A lit chunk's void parameter 0 is stored as a LitObject pointer.
    const LitObject* object = static_cast<const LitObject*>(params.Get(EffectParams::VOID_PARAM_0));
    LitObjectHandle* handle = object->getLitObjectHandle();
    if (!handle) return;
    const std::vector<ref_ptr<Light>>& lights = LightListCache::getLights(*handle);
    const int count = static_cast<int>(lights.size());
    for (int i = 0; i < std::min(count, kMaxLocalLights); ++i) {
        if (!local_lights_[i] || !lights[i]) continue;
        const Light& light = *lights[i];
        const Point3D& p = light.getPosition();
        // The far distance is every light type's reach (a point light's radius).
        local_lights_[i]->set(Point4D(p.x, p.y, p.z, light.getFarDistance()));
        if (local_light_colors_[i]) local_light_colors_[i]->set(light.getColorIntensity());
    }
    // The shaders loop over this count and hold four lights.
    if (num_local_lights_) num_local_lights_->set(static_cast<float>(std::min(count, kMaxLocalLights)));
}

// The switches cover the three maps and the local lights. The model matrix, material values and
// fade are written whenever their handles exist and their own conditions hold.
void AssetDefaultTechnique::applyEffectParams(const EffectParams& params, bool diffuse, bool specular, bool normal,
                                              bool lights) {
    const float priority = texturePriority(params);
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // Only the first matrix of the array is used, and an empty array leaves the variable alone.
    if (model_matrix_ && models.matrices_ && models.count_ > 0) model_matrix_->set(models.matrices_[0]);
    if (diffuse && diffuse_stage_) {
        ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_0);
        diffuse_stage_->takeTexture(map ? requestTexture(map, priority) : fallback_specular_);
    }
    if (normal && normal_stage_) {
        ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_6);
        // The request is made even if the map is not resident, so the test below can succeed for a
        // later chunk or frame.
        ref_ptr<Texture> texture = map ? requestTexture(map, priority) : ref_ptr<Texture>();
        // The order of the test matters: a null map yields a null texture, so isResident is not
        // reached with a null pointer.
        normal_stage_->takeTexture(texture && isResident(map) ? texture : fallback_normal_);
    }
    if (specular && specular_stage_) {
        ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_2);
        ref_ptr<Texture> texture = map ? requestTexture(map, priority) : ref_ptr<Texture>();
        specular_stage_->takeTexture(texture && isResident(map) ? texture : fallback_specular_);
    }
    if (material_params_) {
        // Used when the chunk has no material values; w is then 0, and 1 when they come from the
        // chunk.
        Point4D value(1, 1, kSpecularPowerScale, 0);
        if (params.IsSet(EffectParams::POINT3D_PARAM_0)) {
            const Point3D& m = params.Get(EffectParams::POINT3D_PARAM_0);
            // Only z is scaled: (0.5, 0.8, 2) becomes (0.5, 0.8, 2 * kSpecularPowerScale, 1),
            // before the lower bound on y.
            value = Point4D(m.x, m.y, kSpecularPowerScale * m.z, 1);
        }
        // Applied after both cases, so y never goes up below kMinGloss, whatever the material
        // holds.
        if (value.y <= kMinGloss) value.y = kMinGloss;
        material_params_->set(value);
    }
    if (ext_material_params_) {
        // w works as a multiplier-style switch: FLAG_1, which MapMaterialToEffectParams fills from
        // "DisableTerrainShadow", gives 0, otherwise 1.
        const float w = params.readFlag(EffectParams::FLAG_1) ? 0.0f : 1.0f;
        Point4D value(1, 1, 1, w);
        if (params.IsSet(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING)) {
            const Point3D& m = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
            // x is the directional light intensity and y the rim value when they come from
            // MapMaterialToEffectParams. Intensity 2 and rim 0.5 with the flag clear give (2, 0.5,
            // 1, 1).
            value = Point4D(m.x, m.y, 1, w);
        }
        ext_material_params_->set(value);
    }
    if (lights) applyLocalLights(params);
    if (fade_amount_ && params.IsSet(EffectParams::FLOAT_PARAM_4)) {
        fade_amount_->set(params.Get(EffectParams::FLOAT_PARAM_4));
    }
}

// Expects a loaded shader: shader_ is not tested here, so callers return early without one.
void AssetDefaultTechnique::commitAndDraw(const GeoChunk* chunk) {
    // Has to come after the chunk's values are set and before the draw, or the draw would not use
    // them. It also runs for a null chunk.
    shader_->commitChanges();
    if (!chunk) return;
    // The mask is set on the buffer of stream 0 just before the draw, as the buffer may be shared
    // with techniques that use another mask.
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    // draw is not const, while FillBuffer receives its chunk as const.
    const_cast<GeoChunk*>(chunk)->draw();
}

void AssetDefaultTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true, true);
    commitAndDraw(chunk);
}

void AssetDefaultTechnique::End() {
    // Tests the same pointer as Begin, so the two stay paired when the load failed.
    if (shader_) shader_->end();
}

// Translates a material into chunk parameters ahead of drawing; applyEffectParams later reads the
// same slots, so a slot changed here must change there too.
void AssetDefaultTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(material->getDirLightIntensity(), material->getRim(), material->getAmbientSpec()));
    params->setFlag(EffectParams::FLAG_1, material->getBoolStringParam("DisableTerrainShadow"));
}
