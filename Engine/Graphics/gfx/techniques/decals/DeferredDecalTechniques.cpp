/*
 * Loads a shader technique, opens a pass, sets each decal's textures and constants and draws its
 * chunk into the geometry buffers. Init fetches texture stages and creates variables, Begin sets
 * what a whole pass shares (terrain normal map, camera, terrain size), FillBuffer sets what
 * differs from decal to decal, and End closes the pass. Fallback textures loaded during Init stand
 * in wherever a decal has no usable texture of its own. A failed load leaves the shader and the
 * shared variable pointers null; Begin and FillBuffer test for that first, so such a kind draws
 * nothing.
 */
#include "Graphics/gfx/techniques/decals/DeferredDecalTechniques.h"

#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/DecalVertexDescription.h"
#include "Graphics/gfx/techniques/decals/AbstractTerrainDecalTechnique.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

using technique_textures::bindOrClear;

using P = EffectParams;

// Gives an empty reference when there are no effect tools, so the caller can bind the result
// without a check of its own.
ref_ptr<Texture> deferredDecalEnvironmentCubeMap() {
    EffectTools* tools = Effect::Tools();
    return tools ? tools->getEnvironmentCubeMap() : ref_ptr<Texture>();
}

// Asking IsSet first keeps the placeholder of an unset parameter out of the shader: with a
// fallback of 1.0, a parameter set to 0.25 gives 0.25 and an unset one gives 1.0.
float deferredDecalFloatOr(const EffectParams& params, P::EFloatParam which, float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

}  // namespace

AbstractTerrainDecalDeferredTechnique::AbstractTerrainDecalDeferredTechnique(ETechniqueQualityType quality,
                                                                             TechniqueStage stage)
    : AbstractShaderTechnique(quality, kPriority, stage) {}

AbstractTerrainDecalDeferredTechnique::~AbstractTerrainDecalDeferredTechnique() {
    specular_fallback_ = nullptr;
    normal_fallback_ = nullptr;
}

// Having no current graphics engine counts as unsupported, the same as any other render mode.
bool AbstractTerrainDecalDeferredTechnique::IsSupportedByHardware() {
    const GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

// Clears the shared pointers before loading, so a failed reload cannot leave them pointing at
// variables of an earlier shader. On failure shader_ is emptied too and the caller must stop
// there, because everything after this step dereferences it.
bool AbstractTerrainDecalDeferredTechnique::initDecalShader(const std::string& technique) {
    eye_pos_ = nullptr;
    alpha_fade_ = terrain_size_ = nullptr;
    tangent_vec_ = nullptr;
    decal_projection_ = nullptr;
    normal_stage_ = color_stage_ = spec_stage_ = terrain_normal_stage_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer || !initShader(renderer, kEffectFile, technique, decalVertexDescription(true))) {
        shader_ = ref_ptr<Shader>();
        return false;
    }
    Shader& s = *shader_;
    // The colour, normal and specular lookups are not checked here: bindDecalTexture returns early
    // on a null stage.
    color_stage_ = s.getTextureStage("color_texture");
    normal_stage_ = s.getTextureStage("normal_texture");
    spec_stage_ = s.getTextureStage("spec_texture");
    terrain_normal_stage_ = s.getTextureStage("terrain_normal_texture");
    tangent_vec_ = s.createVariable("TangentVec", Point3D(0, 1, 0));
    alpha_fade_ = s.createVariable("AlphaFade", 1.0f);
    decal_projection_ = s.createVariable("DecalProjection", false);
    eye_pos_ = s.createVariable("EyePos", Point4D(0, 1, 0, 1));
    terrain_size_ = s.createVariable("TerrainSize", AbstractTerrainDecalTechnique::kDefaultTerrainSize);
    specular_fallback_ = technique_textures::loadMediaTexture("the decal fallback texture",
                                                              AbstractTerrainDecalTechnique::kSpecularFallback);
    normal_fallback_ = technique_textures::loadMediaTexture("the decal fallback texture",
                                                            AbstractTerrainDecalTechnique::kNormalFallback);
    return true;
}

// eye_pos_ doubles as the sign that initDecalShader succeeded, since it is null before the first
// load and after a failed one.
void AbstractTerrainDecalDeferredTechnique::beginDecalPass() {
    if (!shader_ || !eye_pos_) return;
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    // The normal map serves every decal of the pass, so it is bound once here and not in
    // FillBuffer. Without a terrain an empty reference is handed on.
    bindOrClear(terrain_normal_stage_, terrain ? terrain->getNormalMap() : ref_ptr<Texture>());
    shader_->begin(false, static_cast<int>(pass_));
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    // Without a camera the eye falls back to the origin. The fourth component is 1 because the
    // value is a position, not a direction.
    const Point3D eye = camera ? camera->getTrans() : Point3D(0, 0, 0);
    eye_pos_->set(Point4D(eye.x, eye.y, eye.z, 1.0f));
    const Effect::TechniqueType type = Effect::getEffectType();
    // The effect type is global state, so it is read again at each pass; the flag is true for the
    // two terrain cache types and the terrain decal type, and false for the others.
    decal_projection_->set(type == Effect::TT_TERRAIN_CACHE_0 || type == Effect::TT_TERRAIN_CACHE_1 ||
                           type == Effect::TT_TERRAIN_DECAL);
    if (terrain_size_) terrain_size_->set(AbstractTerrain::terrain_world_size_);
}

// The fallback covers two cases: the decal names no texture at all, or it names one but
// requestTexture comes back empty. The second test below is what catches the latter.
void AbstractTerrainDecalDeferredTechnique::bindDecalTexture(ShaderTextureStage* stage, const EffectParams& params,
                                                             EffectParams::ETextureParam which,
                                                             const ref_ptr<Texture>& fallback) const {
    if (!stage) return;
    ManagedTexture2* managed = params.Get(which);
    ref_ptr<Texture> texture = managed ? managed->requestTexture(params.Get(P::FLOAT_PARAM_5)) : fallback;
    bindOrClear(stage, texture ? texture : fallback);
}

// Only sets state; the fade reaches the draw through the commit in drawChunk, so this has to run
// before it.
void AbstractTerrainDecalDeferredTechnique::bindColourAndNormal(const EffectParams& params) const {
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, normal_fallback_);
    // Each decal's own fade (its distance, a dynamic decal's age), as the forward kinds take it: without it a
    // fading decal would stay whole in the geometry buffers and then vanish at once.
    if (alpha_fade_) alpha_fade_->set(deferredDecalFloatOr(params, P::FLOAT_PARAM_4, 1.0f));
}

// Variables set inside an open pass take effect only once committed, so the commit must come
// directly before the draw, or the chunk would use the previous decal's constants. A null chunk
// commits but draws nothing.
void AbstractTerrainDecalDeferredTechnique::drawChunk(const GeoChunk* chunk) {
    shader_->commitChanges();
    if (chunk) const_cast<GeoChunk*>(chunk)->draw();
}

// The isInPass test lets End follow a Begin that returned early without opening a pass.
void AbstractTerrainDecalDeferredTechnique::End() {
    if (shader_ && shader_->isInPass()) shader_->end();
}

// view_matrix_ is cleared first and created last, so a non-null value means that the shader, the
// shared variables and the kind's own variables are all in place. Begin and FillBuffer rely on
// this order.
void TerrainDecalStandardDeferredTechnique::Init() {
    view_matrix_ = nullptr;
    if (!initDecalShader(shader_technique_)) return;
    initOwnVariables();
    view_matrix_ = shader_->createVariable("ViewMatrix", matrix_t());
}

void TerrainDecalStandardDeferredTechnique::Begin() {
    beginDecalPass();
    if (!shader_ || !view_matrix_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    view_matrix_->set(renderer ? renderer->getViewMatrix() : nullptr);
}

void TerrainDecalStandardDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !view_matrix_) return;
    bindColourAndNormal(params);
    drawChunk(chunk);
}

// The zeros last only until the first FillBuffer, which sets both variables for each decal.
void TerrainDecalNormalDeferredTechnique::initOwnVariables() {
    material_params_ = shader_->createVariable("MaterialParams", Point3D(0, 0, 0));
    color_tone_ = shader_->createVariable("ColorTone0", Point3D(0, 0, 0));
}

void TerrainDecalNormalDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !view_matrix_ || !material_params_) return;
    bindColourAndNormal(params);
    // Without a specular map the colour texture stands in; without either, the plain specular.
    ManagedTexture2* specular = params.Get(P::TEXTURE_PARAM_2);
    bindDecalTexture(spec_stage_, params, specular ? P::TEXTURE_PARAM_2 : P::TEXTURE_PARAM_0, specular_fallback_);
    // The first two components come from the decal, each 1 when unset, and the third is fixed: a
    // decal that sets only FLOAT_PARAM_2, to 0.5, uploads (0.5, 1, 16).
    material_params_->set(Point3D(deferredDecalFloatOr(params, P::FLOAT_PARAM_2, 1.0f),
                                  deferredDecalFloatOr(params, P::FLOAT_PARAM_3, 1.0f), kSpecularPower));
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    // Set even when the decal has no tone, so that the tone of the decal drawn before does not
    // carry over.
    color_tone_->set(params.IsSet(P::POINT3D_PARAM_MATERIAL_LIGHTING) ? params.Get(P::POINT3D_PARAM_MATERIAL_LIGHTING)
                                                                      : Point3D(1, 1, 1));
    drawChunk(chunk);
}

TerrainDecalEmissiveReflectionDeferredTechnique::~TerrainDecalEmissiveReflectionDeferredTechnique() {
    cube_map_ = nullptr;
}

// Holds the texture in cube_map_ so that a reference to it remains after this call returns.
void TerrainDecalEmissiveReflectionDeferredTechnique::bindCubeMap() {
    cube_map_ = deferredDecalEnvironmentCubeMap();
    bindOrClear(cube_map_stage_, cube_map_);
}

void TerrainDecalEmissiveReflectionDeferredTechnique::initOwnVariables() {
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    bindCubeMap();
    material_params_ = shader_->createVariable("MaterialParams", Point3D(0, 0, 0));
    // The shader holds one variable a name: this one is the tangent from now on.
    tangent_vec_ = shader_->createVariable("TangentVec", Point3D(0, 1, 0));
}

// Fetches the cube map again at each pass, so a replaced environment map is picked up without
// another Init.
void TerrainDecalEmissiveReflectionDeferredTechnique::Begin() {
    TerrainDecalStandardDeferredTechnique::Begin();
    if (shader_ && material_params_) bindCubeMap();
}

void TerrainDecalEmissiveReflectionDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !view_matrix_ || !material_params_) return;
    bindColourAndNormal(params);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    // The third component is a plain 1 here, where the normal kinds pass their specular power;
    // with neither parameter set the upload is (1, 1, 1).
    material_params_->set(Point3D(deferredDecalFloatOr(params, P::FLOAT_PARAM_2, 1.0f),
                                  deferredDecalFloatOr(params, P::FLOAT_PARAM_3, 1.0f), 1.0f));
    drawChunk(chunk);
}
