/*
 * Draws decals that sample the screen and its depth while shading: an emissive fluid moved by a
 * timer, and a refracting surface with an environment cube map. Init clears its pointers and then
 * creates the stages and variables, Begin works out the values for the pass, and FillBuffer binds
 * the screen inputs and the decal's own textures and colours before drawing. Values kept in
 * members, such as the depth parameters, are uploaded again ahead of each draw. Without a
 * successful Init nothing is drawn, though the fluid's timer still advances.
 */
#include "Graphics/gfx/techniques/decals/ScreenDecalTechniques.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture2.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

namespace {

using P = EffectParams;
using technique_textures::bindOrClear;

// An unset colour becomes black, so neither the placeholder nor the previous decal's colour
// reaches the shader.
Point3D colourOrNone(const EffectParams& params, P::EPoint3DParam which) {
    return params.IsSet(which) ? params.Get(which) : Point3D(0, 0, 0);
}

}  // namespace

TerrainDecalEmissiveFluidTechnique::~TerrainDecalEmissiveFluidTechnique() { empty_ = nullptr; }

// The pointers are cleared before the load because Begin and FillBuffer test timer_variable_ to
// learn whether it succeeded.
void TerrainDecalEmissiveFluidTechnique::Init() {
    depth_stage_ = screen_stage_ = color_2_stage_ = particles_stage_ = nullptr;
    depth_params_variable_ = emissive_color_1_ = emissive_color_2_ = nullptr;
    terrain_resolution_ = screen_resolution_ = nullptr;
    timer_scale_ = emissive_scale_ = timer_variable_ = nullptr;
    view_matrix_variable_ = nullptr;
    if (!initDecalShader(kShaderTechnique)) return;
    bindOrClear(normal_stage_, empty_);
    Shader& s = *shader_;
    depth_stage_ = s.getTextureStage("depthtex");
    screen_stage_ = s.getTextureStage("screentex");
    particles_stage_ = s.getTextureStage("particles");
    color_2_stage_ = s.getTextureStage("color_texture_2");
    depth_params_variable_ = s.createVariable("linear_depth_params", depth_params_);
    view_matrix_variable_ = s.createVariable("ViewMatrix", view_matrix_);
    timer_scale_ = s.createVariable("TimerScale", 0.0f);
    emissive_scale_ = s.createVariable("EmissiveScale", 0.0f);
    // Starts from the member and not from zero, so running Init again carries the animation on
    // from where it was.
    timer_variable_ = s.createVariable("timer", timer_);
    emissive_color_1_ = s.createVariable("EmissiveColor1", Point3D(1, 1, 1));
    emissive_color_2_ = s.createVariable("EmissiveColor2", Point3D(1, 1, 1));
    screen_resolution_ = s.createVariable("ScreenResolution", Point4D(0, 0, 0, 0));
    terrain_resolution_ = s.createVariable("TerrainTextureResolution", Point4D(0, 0, 0, 0));
}

// Makes no null tests of its own: both callers have checked timer_variable_, and Init creates
// these three variables together.
void TerrainDecalEmissiveFluidTechnique::uploadStorage() {
    depth_params_variable_->set(depth_params_);
    view_matrix_variable_->set(view_matrix_);
    timer_variable_->set(timer_);
}

void TerrainDecalEmissiveFluidTechnique::Begin() {
    // Advances by a fixed step at each Begin and not by elapsed time, so the fluid's speed follows
    // how often passes are begun.
    timer_ += kTimerStep;
    beginDecalPass();
    if (!shader_ || !timer_variable_) return;
    // The third component is the timer scaled down: a timer_ of 128 gives 0.25.
    depth_params_ = Point3D(kNear, kFar, timer_ * (1.0f / 512.0f));
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    const ref_ptr<Texture> normalMap = terrain ? terrain->getNormalMap() : ref_ptr<Texture>();
    // The default texture stands in only when there is no terrain; a terrain without a normal map
    // hands on an empty reference.
    if (terrain) {
        bindOrClear(terrain_normal_stage_, normalMap);
    } else {
        EffectTools* tools = Effect::Tools();
        bindOrClear(terrain_normal_stage_, tools ? tools->getDefaultTexture() : ref_ptr<Texture>());
    }
    view_matrix_ = currentProjection();
    // The cast yields null for an empty reference or for another kind of texture, and the
    // resolution then keeps its last value.
    if (const Texture2* map = dynamic_cast<const Texture2*>(normalMap.get())) {
        const unsigned width = map->getWidth();
        // The halving is done on integers: a width of 1024 gives (512, 1024, 0, 0), and a width of
        // 513 gives 256 as the first component.
        terrain_resolution_->set(Point4D(static_cast<float>(width / 2), static_cast<float>(width), 0, 0));
    }
    uploadStorage();
}

void TerrainDecalEmissiveFluidTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !timer_variable_) return;
    bindScreenReads(particles_stage_, screen_stage_, depth_stage_);
    // Taken for each decal, whereas the refraction kind reads the target size once, in Begin.
    screen_resolution_->set(boundTargetSize());
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    // The specular fallback serves all three stages here, unlike in the refraction kind, which
    // gives its normal and second colour stages the normal fallback.
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, specular_fallback_);
    bindDecalTexture(color_2_stage_, params, P::TEXTURE_PARAM_2, specular_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    emissive_color_1_->set(colourOrNone(params, P::POINT3D_PARAM_MATERIAL_LIGHTING));
    emissive_color_2_->set(colourOrNone(params, P::POINT3D_PARAM_2));
    // Unset scales would reach the shader as the largest float: the fluid then stands still at its plain glow.
    const float timerScale = floatOr(params, P::FLOAT_PARAM_2, 0.0f);
    timer_scale_->set(timerScale);
    // Falls back first to the timer's parameter and then to 1: with only FLOAT_PARAM_2 set, to
    // 0.4, both scales are 0.4; with neither set the timer scale is 0 and the emissive scale 1.
    emissive_scale_->set(floatOr(params, P::FLOAT_PARAM_3, floatOr(params, P::FLOAT_PARAM_2, 1.0f)));
    alpha_fade_->set(floatOr(params, P::FLOAT_PARAM_4, 1.0f));
    // Must come before drawChunk, so that the depth, matrix and timer values are in place for the
    // draw.
    uploadStorage();
    drawChunk(chunk, true);
}

TerrainDecalRefractionTechnique::~TerrainDecalRefractionTechnique() { cube_map_ = nullptr; }

// depth_params_variable_ plays the part here that timer_variable_ plays in the fluid: null means
// that the load did not succeed.
void TerrainDecalRefractionTechnique::Init() {
    screen_stage_ = depth_stage_ = particles_stage_ = cube_map_stage_ = color_2_stage_ = nullptr;
    deep_depth_scale_ = depth_scale_ = nullptr;
    screen_resolution_ = nullptr;
    color1_ = color2_ = displacement_settings_ = depth_params_variable_ = nullptr;
    if (!initDecalShader(shaderTechnique())) return;
    Shader& s = *shader_;
    screen_stage_ = s.getTextureStage("screentex");
    depth_stage_ = s.getTextureStage("depthtex");
    particles_stage_ = s.getTextureStage("particles");
    cube_map_stage_ = s.getTextureStage("cube_map");
    color_2_stage_ = s.getTextureStage("color_texture_2");
    deep_depth_scale_ = s.createVariable("DeepDepthScale", 1.0f);
    depth_scale_ = s.createVariable("DepthScale", 1.0f);
    screen_resolution_ = s.createVariable("ScreenResolution", Point4D(0, 0, 0, 0));
    color1_ = s.createVariable("Color1", Point3D(0, 0, 0));
    color2_ = s.createVariable("Color2", Point3D(0.0f, 0.13f, 0.25f));
    depth_params_variable_ = s.createVariable("linear_depth_params", depth_params_);
    // Whether this variable exists also decides in FillBuffer how POINT3D_PARAM_2 is read.
    if (displacement_) displacement_settings_ = s.createVariable("DisplacementSettings", Point3D(0.3f, 0.0f, 1.0f));
}

void TerrainDecalRefractionTechnique::Begin() {
    beginDecalPass();
    if (!shader_ || !depth_params_variable_) return;
    // Kept in the member as well, because FillBuffer uploads it again for each decal.
    depth_params_ = Point3D(0.1f, 1000.0f, 0.01f);
    depth_params_variable_->set(depth_params_);
    EffectTools* tools = Effect::Tools();
    // Fetched at every pass, so a replaced environment map is picked up; the member holds a
    // reference to it until the next Begin or the destructor.
    cube_map_ = tools ? tools->getEnvironmentCubeMap() : ref_ptr<Texture>();
    bindOrClear(cube_map_stage_, cube_map_);
    screen_resolution_->set(boundTargetSize());
}

void TerrainDecalRefractionTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_ || !depth_params_variable_) return;
    bindDecalTexture(color_stage_, params, P::TEXTURE_PARAM_0, specular_fallback_);
    bindDecalTexture(normal_stage_, params, P::TEXTURE_PARAM_6, normal_fallback_);
    bindDecalTexture(color_2_stage_, params, P::TEXTURE_PARAM_2, normal_fallback_);
    tangent_vec_->set(params.Get(P::POINT3D_PARAM_0));
    alpha_fade_->set(floatOr(params, P::FLOAT_PARAM_4, 1.0f));
    // An unset depth scale keeps the variable's plain 1, not the largest float.
    const float depthScale = floatOr(params, P::FLOAT_PARAM_2, 1.0f);
    // Follows the plain depth scale when it has no value of its own: with only FLOAT_PARAM_2 set,
    // to 2, both are 2; with neither set, both are 1.
    deep_depth_scale_->set(floatOr(params, P::FLOAT_PARAM_3, depthScale));
    depth_scale_->set(depthScale);
    const Point3D first = colourOrNone(params, P::POINT3D_PARAM_MATERIAL_LIGHTING);
    color1_->set(first);
    const Point3D second = colourOrNone(params, P::POINT3D_PARAM_2);
    // POINT3D_PARAM_2 has two meanings: displacement settings for a displacing kind, the second
    // colour for the others. An unset one counts as (0, 0, 0) in both cases.
    if (displacement_settings_) {
        displacement_settings_->set(second);
        // With its parameter taken by the displacement, the second colour is derived as a tenth of
        // the first: (0.5, 0.2, 0) gives (0.05, 0.02, 0).
        color2_->set(Point3D(first.x * 0.1f, first.y * 0.1f, first.z * 0.1f));
    } else {
        color2_->set(second);
    }
    bindScreenReads(particles_stage_, screen_stage_, depth_stage_);
    depth_params_variable_->set(depth_params_);
    drawChunk(chunk, true);
}
