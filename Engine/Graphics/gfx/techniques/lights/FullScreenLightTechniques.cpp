#include "Graphics/gfx/techniques/lights/FullScreenLightTechniques.h"

#include <algorithm>
#include <cmath>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyTopAndHorizon.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/ShadowMapEngine.h"

namespace {

// How far, in shadow texels, the sun's lookup point leaves the surface along its normal.
constexpr float kShadowNormalOffsetTexels = 1.0f;
constexpr float kDefaultTerrainSize = 2048.0f;
constexpr int kJobMatrices = 4;
constexpr const char* kShadowMatrixNames[SunShadowLookup::kMaxCascades] = {"ShadowMatrix0", "ShadowMatrix1",
                                                                           "ShadowMatrix2"};

void drawRectangle() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (AbstractPrimitives* draw = renderer ? renderer->getPrimitivesRenderer() : nullptr) draw->drawRawRect();
}

}  // namespace

SunShadowLookup SunShadowLookup::current() {
    SunShadowLookup out;
    const ShadowMapEngine* engine = ShadowMapEngine::instance();
    const CascadedShadowMaps* cascades = CascadedShadowMaps::instance;
    if (!engine || engine->getShadowMode() != ShadowMapEngine::kCascadedShadowMode || !cascades) return out;
    const ref_ptr<CascadedShadowMapRenderer> renderer = cascades->getRenderer();
    const int count = std::min(cascades->getCount(), kMaxCascades);
    if (!renderer || count <= 0 || cascades->getSplitDistances().size() < static_cast<size_t>(count) ||
        cascades->getAtlasOffsets().size() < static_cast<size_t>(count) || renderer->getCascadeSize() <= 0)
        return out;
    if (!Effect::Tools()) gfx::GetNumEffects();
    const EffectTools* state = Effect::Tools();
    if (!state || !engine->hasShadowMaps(state->getCurrentJobIndex())) return out;
    out.map = state->getJobShadowMap(0);
    if (!out.map) return out;
    out.cascades = count;
    out.atlas_width = renderer->getAtlasWidth();
    out.atlas_height = renderer->getCascadeSize();
    out.cascade_width = 1.0f / static_cast<float>(renderer->getCascadeCount());
    for (int i = 0; i < count; ++i) {
        out.matrices[i] = *state->getJobMatrix(i);
        out.splits[i] = cascades->getSplitDistances()[static_cast<size_t>(i)];
        out.offsets[i] = cascades->getAtlasOffsets()[static_cast<size_t>(i)];
        // Texture u per world unit along each axis: the matrix's first column.
        const matrix_t& m = out.matrices[i];
        const float perUnit = std::sqrt(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0) + m(2, 0) * m(2, 0));
        out.texel_world[i] =
            perUnit > 0.0f && std::isfinite(perUnit) ? 1.0f / (perUnit * renderer->getCascadeSize()) : 0.0f;
    }
    out.enabled = true;
    return out;
}

void SkyColourVariables::create(Shader* shader) {
    top = shader->createVariable("SkyTopColor", Point3D(0, 0, 0));
    horizon = shader->createVariable("SkyHorizonColor", Point3D(0, 0, 0));
}

void SkyColourVariables::update() {
    Environment* env = Environment::Instance();
    if (!env || !top) return;
    const SkyTopAndHorizon sky = ambientSkyTopAndHorizon(*env);
    horizon->set(sky.horizon);
    top->set(sky.top);
}

// ---- ambient ----

void AmbientLightTechnique::Init() {
    if (initDeferredShader(AbstractRenderer::getCurrentRenderer(), "AmbientLight", shader_)) sky_.create(shader_.get());
}

void AmbientLightTechnique::Begin() {
    if (!shader_) return;
    sky_.update();
    refreshScreenSize();
    updateSharedConstants();
    shader_->begin(true, 0);
}

void AmbientLightTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    assignGBuffer(shared_, false);
    shader_->commitChanges();
    drawRectangle();
}

// ---- directional ----

DirectionalLightingTechnique::~DirectionalLightingTechnique() { second_shader_ = nullptr; }

void DirectionalLightingTechnique::createSunVariables(Shader* s, SunVariables& v) {
    v.terrain_lighting = s->getTextureStage("terrain_lighting");
    v.terrain_size = s->createVariable("TerrainSize", kDefaultTerrainSize);
    v.shadow_matrices = s->createVariable("shadow_proj_detail_matrices", matrix4_array());
    v.detail_shadow_map = s->getTextureStage("detail_shadow_map");
    v.camera_light_color = s->createVariable("CameraLightColor", Point3D(0, 0, 0));
    v.use_light_shadows = s->createVariable("UseLightShadows", 0.0f);
    v.sky.create(s);
    v.old_cube_map = s->getTextureStage("old_cube_map");
    if (Effect::Tools()) v.old_cube_map->takeTexture(Effect::Tools()->getNextEnvironmentCubeMap());
    v.cube_map_fade = s->createVariable("CubeMapFadeVal", 1.0f);
    v.num_cube_mips = s->createVariable("NumCubeMipMaps", 1.0f);
    v.view_direction = s->createVariable("ViewDirection", Point4D(0, 0, 1, 0));
    v.shadow_enabled = s->createVariable("ShadowEnabled", 0.0f);
    for (int i = 0; i < SunShadowLookup::kMaxCascades; ++i) {
        v.cascade_matrices[i] = s->createVariable(kShadowMatrixNames[i], matrix_t());
    }
    v.splits = s->createVariable("ShadowSplits", Point4D(0, 0, 0, 0));
    v.offsets = s->createVariable("ShadowAtlasOffsets", Point4D(0, 0, 0, 0));
    v.normal_offsets = s->createVariable("ShadowNormalOffsets", Point4D(0, 0, 0, 0));
    v.atlas_size = s->createVariable("ShadowAtlasSize", Point4D(1, 1, 1, 1));
    v.shadow_stage = s->getTextureStage("shadow_map_texture");
}

void DirectionalLightingTechnique::Init() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!initDeferredShader(renderer, "DirLight", shader_)) return;
    createSunVariables(shader_.get(), sun_);
    // The second shader is a separate effect instance here, so it carries
    // its own copies of the values the pass reads; its G-buffer stages follow the main shader's.
    if (loadDeferredShader(renderer, "DirAndCamLight", second_shader_, nullptr, second_shared_)) {
        createSunVariables(second_shader_.get(), second_sun_);
        for (const char* name : {"color_buffer", "depth_buffer", "normal_buffer", "material_buffer"}) {
            second_shader_->bindTexture(shader_->getTextureStage(name));
        }
    } else {
        second_shader_ = nullptr;
    }
}

bool DirectionalLightingTechnique::cameraLightOn() const {
    const Environment* env = Environment::Instance();
    return env && env->getDeferredCameraLightEnabled();
}

Shader* DirectionalLightingTechnique::passShader() const {
    // Without "DirAndCamLight" the sun is drawn alone.
    return cameraLightOn() && second_shader_ ? second_shader_.get() : shader_.get();
}

void DirectionalLightingTechnique::updateSharedConstants() {
    DefaultLigthingTechnique::updateSharedConstants();
    if (second_shader_) DefaultLigthingTechnique::updateSharedConstants(second_shader_.get(), second_shared_);
}

void DirectionalLightingTechnique::updateSunVariables(SunVariables& v) {
    const EffectTools* tools = Effect::Tools();
    const Environment* env = Environment::Instance();
    // Steps 2 to 7: terrain, job shadow, camera light and the environment cube maps.
    if (v.terrain_lighting) {
        const AbstractTerrain* terrain = AbstractTerrain::current();
        ref_ptr<Texture> normals = terrain ? terrain->getNormalMap() : ref_ptr<Texture>();
        v.terrain_lighting->takeTexture(normals ? normals : (tools ? tools->getDefaultTexture() : ref_ptr<Texture>()));
    }
    if (tools) {
        v.shadow_matrices->set(matrix4_array{tools->getJobMatrices(), kJobMatrices});
        if (v.detail_shadow_map) v.detail_shadow_map->takeTexture(tools->getJobShadowMap(0));
        ref_ptr<Texture> next = tools->getNextEnvironmentCubeMap();
        if (v.old_cube_map) v.old_cube_map->takeTexture(next ? next : tools->getEnvironmentCubeMap());
        v.cube_map_fade->set(tools->getEnvironmentBlend());
    }
    if (env) v.camera_light_color->set(env->GetCameraLightColor());
    v.sky.update();
    // The sun's cascaded shadow of the current job.
    const SunShadowLookup lookup = SunShadowLookup::current();
    v.use_light_shadows->set(lookup.enabled ? 1.0f : 0.0f);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer && renderer->getCameraMatrix()) {
        // A camera looks along its negated forward row.
        const Point3D f = renderer->getCameraMatrix()->getForward();
        v.view_direction->set(Point4D(-f.x, -f.y, -f.z, 0.0f));
    }
    v.shadow_enabled->set(lookup.enabled ? 1.0f : 0.0f);
    if (v.shadow_stage) v.shadow_stage->takeTexture(lookup.map);
    if (!lookup.enabled) return;
    for (int i = 0; i < SunShadowLookup::kMaxCascades; ++i) v.cascade_matrices[i]->set(lookup.matrices[i]);
    const float n = static_cast<float>(lookup.cascades);
    v.splits->set(Point4D(lookup.splits[0], lookup.splits[1], lookup.splits[2], n));
    v.offsets->set(Point4D(lookup.offsets[0], lookup.offsets[1], lookup.offsets[2], lookup.cascade_width));
    v.normal_offsets->set(Point4D(kShadowNormalOffsetTexels * lookup.texel_world[0],
                                  kShadowNormalOffsetTexels * lookup.texel_world[1],
                                  kShadowNormalOffsetTexels * lookup.texel_world[2], 0.0f));
    v.atlas_size->set(Point4D(static_cast<float>(lookup.atlas_width), static_cast<float>(lookup.atlas_height),
                              1.0f / static_cast<float>(lookup.atlas_width),
                              1.0f / static_cast<float>(lookup.atlas_height)));
}

void DirectionalLightingTechnique::Begin() {
    if (!shader_) return;
    refreshScreenSize();
    updateSharedConstants();
    const bool second = passShader() != shader_.get();
    updateSunVariables(second ? second_sun_ : sun_);
    passShader()->begin(false, 0);
}

void DirectionalLightingTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    const bool second = passShader() != shader_.get();
    SharedVariables& v = second ? second_shared_ : shared_;
    if (const Light* light = owner_ ? owner_->getLight() : nullptr) {
        // A directional light's position is its direction.
        v.light_direction->set(light->getPosition());
        v.light_color->set(light->getColorIntensity());
    }
    assignGBuffer(shared_, true);
    passShader()->commitChanges();
    drawRectangle();
}

void DirectionalLightingTechnique::End() {
    if (shader_) passShader()->end();
}

// ---- camera light ----

void CameraPointLightTechnique::Init() {
    if (!initDeferredShader(AbstractRenderer::getCurrentRenderer(), "CameraLight", shader_)) return;
    light_position_ = shader_->createVariable("LightPosition", Point3D(0, 0, 0));
    sky_.create(shader_.get());
}

void CameraPointLightTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    sky_.update();
    if (const Light* light = owner_ ? owner_->getLight() : nullptr) {
        shared_.light_color->set(light->getColorIntensity());
        light_position_->set(light->getPosition());
    }
    assignGBuffer(shared_, true);
    shader_->commitChanges();
    drawRectangle();
}
