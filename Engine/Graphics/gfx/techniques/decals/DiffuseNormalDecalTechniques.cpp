/*
 * Sets up and draws two families of decals whose behaviour is fixed by values given at
 * construction. In the diffuse family begin_ picks how a pass starts, and the shadow projection
 * found there is kept in a member and uploaded again before each draw. In the height family flags
 * choose both the shader technique and which decal parameters feed the normal and colour stages.
 * Init has to succeed first: FillBuffer returns at once while the pointers it tests are null.
 */
#include "Graphics/gfx/techniques/decals/DiffuseNormalDecalTechniques.h"

#include <cstring>
#include <limits>

#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/ManagedTexture2.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

using P = EffectParams;
using technique_textures::bindOrClear;

// A missing engine or missing settings counts as shadows being off.
bool shadowsCalculated() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    const PerformanceSettings* settings = graphics ? graphics->getPerformanceSettings() : nullptr;
    return settings && settings->calculateShadows();
}

}  // namespace

// material_params_ is cleared before the load because beginShadowed and FillBuffer test it to
// learn whether the load succeeded.
void TerrainDecalDiffuseNormalTechnique::Init() {
    material_params_ = color_tone_ = nullptr;
    detail_shadow_matrix_ = nullptr;
    if (!initDecalShader(shader_technique_)) return;
    Shader& s = *shader_;
    // Without shadows no shadow map is ever bound.
    detail_shadow_stage_ = shadowsCalculated() ? s.getTextureStage("detail_shadow_map") : nullptr;
    // beginShadowed returns before it touches the projection when this stage is null, so the zero
    // has to be put in place here; every FillBuffer then uploads it.
    if (!detail_shadow_stage_) clearShadowProjection();
    detail_shadow_matrix_ = s.createVariable("DetailShadowProjMatrix", detail_shadow_projection_);
    material_params_ = s.createVariable("MaterialParams", Point3D(0, 0, 0));
    color_tone_ = s.createVariable("ColorTone0", Point3D(0, 0, 0));
    // Runs last, so a derived kind can count on the shader and the shared variables being there.
    initOwnVariables();
}

// Called at a shadowed start and before each draw, so the variable matches the member at every
// commit.
void TerrainDecalDiffuseNormalTechnique::uploadStorage() {
    if (detail_shadow_matrix_) detail_shadow_matrix_->set(detail_shadow_projection_);
}

void TerrainDecalDiffuseNormalTechnique::beginShadowed() {
    beginDecalPass();
    if (!shader_ || !material_params_ || !detail_shadow_stage_) return;
    EffectTools* tools = Effect::Tools();
    ref_ptr<Texture> shadow = tools ? tools->getJobTerrainShadowMap(0) : ref_ptr<Texture>();
    // The terrain's own shadow map for job 0 is preferred; the job's general shadow map is asked
    // for only when that one is empty.
    if (!shadow && tools) shadow = tools->getJobShadowMap(0);
    bindOrClear(detail_shadow_stage_, shadow);
    const matrix_t* job = tools ? tools->getJobMatrix(0) : nullptr;
    // Without a shadow map there is nothing to project into: the zero projection tells the shader to leave the
    // decal unshadowed rather than read an empty stage as full shadow.
    if (job && shadow) {
        // Copied by value, so the later uploads in FillBuffer do not depend on the job's matrix
        // staying alive.
        detail_shadow_projection_ = *job;
    } else {
        clearShadowProjection();
    }
    uploadStorage();
}

void TerrainDecalDiffuseNormalTechnique::clearShadowProjection() {
    std::memset(detail_shadow_projection_.m, 0, sizeof detail_shadow_projection_.m);
}

void TerrainDecalDiffuseNormalTechnique::Begin() {
    switch (begin_) {
    case BeginKind::Plain: beginDecalPass(); break;
    case BeginKind::Shadowed: beginShadowed(); break;
    case BeginKind::Trail:
        beginDecalPass();
        beginTrailLight(light_elevation_);
        break;
    case BeginKind::Tone:
        beginShadowed();
        // beginShadowed may have returned early without reporting it, so the pointers are tested
        // again before the tone step, which needs a loaded shader.
        if (shader_ && material_params_) beginTone();
        break;
    }
}

void TerrainDecalDiffuseNormalTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !material_params_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, normal_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    alpha_fade_->set(floatOr(params, P::FLOAT_PARAM_4, 1.0f));
    // A decal that sets only FLOAT_PARAM_3, to 0.2, uploads (1, 0.2, 16).
    material_params_->set(
        Point3D(floatOr(params, P::FLOAT_PARAM_2, 1.0f), floatOr(params, P::FLOAT_PARAM_3, 1.0f), kSpecularPower));
    color_tone_->set(params.IsSet(P::POINT3D_PARAM_MATERIAL_LIGHTING) ? params.Get(P::POINT3D_PARAM_MATERIAL_LIGHTING)
                                                                      : Point3D(1, 1, 1));
    uploadStorage();
    drawChunk(chunk, false);
}

void TerrainDecalDiffuseNormalTerrainToneTechnique::initOwnVariables() {
    Shader& s = *shader_;
    material_colours_ = s.createVariable("TerrainMaterialColors", Point4D_array());
    material_map_stage_ = s.getTextureStage("material_map_texture");
    slope_ = s.createVariable("TerrainSlope", 0.0f);
    slope_scale_ = s.createVariable("TerrainSlopeScale", 0.0f);
    // Starts the slots at zero, so those that no material fills still hold a defined colour when
    // the whole array is uploaded.
    for (Point4D& c : colours_) c = Point4D(0, 0, 0, 0);
}

void TerrainDecalDiffuseNormalTerrainToneTechnique::beginTone() {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    ManagedTexture2* map = terrain ? terrain->getMaterialMap() : nullptr;
    if (!map || !material_colours_) return;
    bindOrClear(material_map_stage_, map->requestTexture(std::numeric_limits<float>::max()));
    int count = 0;
    for (int i = 0; i < kColourSlots; ++i) {
        const ref_ptr<TerrainRenderMaterial> material = terrain->getMaterial(i);
        // Materials are read as an unbroken run from index 0: a terrain with materials 0, 1 and 3
        // fills two slots.
        if (!material) break;
        const float* c = material->getMultColor();
        const float k = material->getColorMult1();
        // All four components are scaled and none is clamped: (0.5, 1, 0.25, 1) with a multiplier
        // of 2 becomes (1, 2, 0.5, 2).
        colours_[i] = Point4D(c[0] * k, c[1] * k, c[2] * k, c[3] * k);
        ++count;
    }
    // Slope and slope scale come from material 0 alone; a count above zero proves that it exists.
    if (count > 0) {
        const ref_ptr<TerrainRenderMaterial> first = terrain->getMaterial(0);
        slope_->set(first->getSlope());
        slope_scale_->set(first->getSlopeScale());
    }
    // The array points at the member colours_ instead of copying it, and spans all six slots
    // however many materials were found.
    Point4D_array colours;
    colours.data_ = colours_;
    colours.count_ = kColourSlots;
    material_colours_->set(colours);
}

// A name given at construction wins, then min_, then mask_: with both flags true the result is
// DecalHFMin, although FillBuffer still follows mask_ for its textures.
const char* TerrainDecalHFTechnique::shaderTechnique() const {
    if (shader_technique_) return shader_technique_;
    if (min_) return kMinTechnique;
    return mask_ ? kMaskTechnique : kPlainTechnique;
}

void TerrainDecalHFTechnique::Init() {
    displacement_settings_ = nullptr;
    if (!initDecalShader(shaderTechnique())) return;
    // Kinds without displacement keep this pointer null, and FillBuffer then skips the upload.
    if (with_displacement_)
        displacement_settings_ = shader_->createVariable("DisplacementSettings", Point3D(0.3f, 0.0f, 1.0f));
    initVector();
}

void TerrainDecalHFTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !alpha_fade_) return;
    fillVector(params);
    P::ETextureParam normalSource = P::TEXTURE_PARAM_6;
    ManagedTexture2* colour = nullptr;
    // mask_ takes precedence over first_. A masked decal reads colour from TEXTURE_PARAM_0 and
    // heights from TEXTURE_PARAM_6; with first_ alone the heights come from TEXTURE_PARAM_0 and no
    // colour is read.
    if (mask_) {
        colour = params.Get(P::TEXTURE_PARAM_0);
    } else if (first_) {
        normalSource = P::TEXTURE_PARAM_0;
    }
    bindDecalTexture(normal_stage_, params, normalSource, specular_fallback_);
    if (colour) {
        bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    } else {
        // Reached by unmasked kinds and by masked decals without a colour texture; binding here
        // keeps the previous decal's colour out of the stage.
        bindOrClear(color_stage_, specular_fallback_);
    }
    // Each decal's own factor: carried over, one decal's fade would flatten every later one.
    alpha_fade_->set(floatOr(params, P::FLOAT_PARAM_2, 1.0f));
    if (displacement_settings_) displacement_settings_->set(params.Get(P::POINT3D_PARAM_2));
    drawChunk(chunk, false);
}

void TerrainDecalHFVectorTechnique::initVector() { vector_stage_ = shader_->getTextureStage("vector_dm_texture"); }

// Sets the tangent as well, because the shared FillBuffer that calls this does not.
void TerrainDecalHFVectorTechnique::fillVector(const EffectParams& params) {
    if (params.Get(P::TEXTURE_PARAM_2)) {
        bindDecalTexture(vector_stage_, params, P::TEXTURE_PARAM_2, ref_ptr<Texture>());
    } else if (vector_stage_) {
        // Without this a decal lacking a vector texture would be displaced by the one left from
        // the decal before.
        vector_stage_->clearTexture();
    }
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
}
