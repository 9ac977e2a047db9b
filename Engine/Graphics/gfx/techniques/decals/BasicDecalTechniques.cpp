#include "Graphics/gfx/techniques/decals/BasicDecalTechniques.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"

namespace {

using P = EffectParams;

Point3D pointOr(const EffectParams& params, P::EPoint3DParam which, const Point3D& fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

// The decal's fade; an unset one leaves the decal whole.
float alphaFade(const EffectParams& params) {
    return AbstractTerrainDecalTechnique::floatOr(params, P::FLOAT_PARAM_4, 1.0f);
}

ref_ptr<Texture> environmentCubeMap() {
    EffectTools* tools = Effect::Tools();
    return tools ? tools->getEnvironmentCubeMap() : ref_ptr<Texture>();
}

}  // namespace

void TerrainDecalStandardTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !alpha_fade_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, normal_fallback_);
    drawChunk(chunk, false);
}

void TerrainDecalSnowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !alpha_fade_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, normal_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    alpha_fade_->set(alphaFade(params));
    drawChunk(chunk, true);
}

void TerrainDecalBlendedTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !alpha_fade_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    alpha_fade_->set(alphaFade(params));
    drawChunk(chunk, true);
}

void TerrainDecalEmissiveTechnique::Init() {
    timer_scale_ = emissive_scale_ = nullptr;
    emissive_color_ = nullptr;
    if (!initDecalShader(kShaderTechnique)) return;
    emissive_color_ = shader_->createVariable("EmissiveColor1", Point3D(1, 1, 1));
    timer_scale_ = shader_->createVariable("TimerScale", 0.0f);
    emissive_scale_ = shader_->createVariable("EmissiveScale", 1.0f);
}

void TerrainDecalEmissiveTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !emissive_scale_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    emissive_color_->set(pointOr(params, P::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0, 0, 0)));
    const float fade = alphaFade(params);
    timer_scale_->set(floatOr(params, P::FLOAT_PARAM_2, fade));
    // An unset scale would multiply the glow by the largest float: the decal glows at its plain strength.
    emissive_scale_->set(floatOr(params, P::FLOAT_PARAM_3, 1.0f));
    alpha_fade_->set(fade);
    drawChunk(chunk, true);
}

void TerrainDecalBumpTechnique::Init() {
    material_params_ = nullptr;
    if (!initDecalShader(shader_technique_)) return;
    material_params_ = shader_->createVariable("MaterialParams", Point3D(0, 0, 0));
}

void TerrainDecalBumpTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !material_params_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, normal_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    material_params_->set(
        Point3D(floatOr(params, P::FLOAT_PARAM_2, 2.0f), floatOr(params, P::FLOAT_PARAM_3, 1.0f), kSpecularPower));
    alpha_fade_->set(alphaFade(params));
    shader_->commitChanges();
    // A chunk its decal has already let go of is not drawn.
    if (chunk && chunk->referenceCount() >= 1) const_cast<GeoChunk*>(chunk)->draw();
}

void TerrainDecalNormalTrailTechnique::Begin() {
    beginDecalPass();
    beginTrailLight(light_elevation_);
}

TerrainDecalIceTechnique::~TerrainDecalIceTechnique() {
    cube_map_ = nullptr;
    empty_ = nullptr;
}

void TerrainDecalIceTechnique::takeCubeMap() {
    cube_map_ = environmentCubeMap();
    if (!cube_map_stage_) return;
    if (cube_map_) {
        cube_map_stage_->takeTexture(cube_map_);
    } else {
        cube_map_stage_->clearTexture();
    }
}

void TerrainDecalIceTechnique::Init() {
    cube_map_stage_ = nullptr;
    material_params_ = nullptr;
    if (!initDecalShader(kShaderTechnique)) return;
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    takeCubeMap();
    empty_ = nullptr;
    if (normal_stage_) normal_stage_->clearTexture();
    material_params_ = shader_->createVariable("MaterialParams", Point3D(0, 0, 0));
}

void TerrainDecalIceTechnique::Begin() {
    beginDecalPass();
    if (shader_ && material_params_) takeCubeMap();
}

void TerrainDecalIceTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !material_params_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, specular_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    material_params_->set(Point3D(floatOr(params, P::FLOAT_PARAM_2, 1.0f), floatOr(params, P::FLOAT_PARAM_3, 1.0f),
                                  TerrainDecalBumpTechnique::kSpecularPower));
    alpha_fade_->set(alphaFade(params));
    drawChunk(chunk, true);
}

void TerrainDecalCullTechnique::Begin() {
    if (!shader_ || !alpha_fade_) return;
    shader_->begin(false, 0);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getWorldViewProjectionMatrix() : nullptr);
}

void TerrainDecalCullTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !alpha_fade_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    // Each decal's own factor: carried over, one decal's fade would dim every later one.
    alpha_fade_->set(floatOr(params, P::FLOAT_PARAM_2, 1.0f));
    drawChunk(chunk, false);
}
