/*
 * Registers the glass effects and runs their forward, low and deferred techniques. Each effect
 * adds techniques built with fixed switches, and Init turns those switches into a shader technique
 * name, loads it and keeps pointers to its stages and variables. MapMaterialToEffectParams writes
 * material values into numbered EffectParams slots that FillBuffer reads back by the same slot, so
 * the two must change together. Within a pass, Begin sets what the draws share and opens the
 * shader, then FillBuffer sets one draw's values, commits them and draws. The methods that touch
 * the shader return at once while shader_ is null.
 */
#include "Graphics/gfx/techniques/assets/AssetGlassTechniques.h"

#include <string>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyTopAndHorizon.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

using namespace asset_family;
using namespace asset_shader;

namespace {

// A morph chunk carries its target in the second vertex stream.
constexpr unsigned kMorphStreams = 2;
constexpr int kJobMatrixCount = 4;
// The horizon, in radians from the zenith.

void draw(const GeoChunk* chunk, uint32_t mask, bool morph) {
    // A null chunk ends here without a draw, although the caller has already set and committed its
    // shader values.
    if (!chunk) return;
    // FillBuffer hands over a const chunk, but drawing is not a const operation, hence the cast.
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    // The mask goes to stream 0 only, so a morph draw leaves the second stream's mask as it was. A
    // chunk without that buffer skips the mask and is still submitted.
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(mask));
    if (morph) {
        drawn->drawMultipleStreams(kMorphStreams);
    } else {
        drawn->draw();
    }
}

// Material mapping of the forward and low glass.
void mapForwardGlass(MaterialConfig& material, EffectParams& params) {
    // The three components are x = cube map amount, y = rim and z = ambient specular. The deferred
    // mapping uses the same slot with a different z, so its params are not interchangeable with
    // these.
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
               Point3D(materialFloat(material, "cubemap_amount"), material.getRim(), material.getAmbientSpec()));
    // FillBuffer of the forward technique reads this slot twice, as the cube map multiplier and as
    // the first extended material parameter.
    params.Set(EffectParams::FLOAT_PARAM_1, materialFloat(material, "dynamic_cubemap_amount"));
}

// Picks one of five names by the switches, the first match winning. All five are plain strings, so
// two swapped arguments still compile and load the wrong shader: keep the order see-through,
// normal plus morph, normal, morph, plain.
const char* chooseName(const GlassFlags& f, const char* seeThrough, const char* normalMorph, const char* normal,
                       const char* morph, const char* plain) {
    if (f.see_through) return seeThrough;
    // The combined case has to come before the single ones. With normal_map and morph both set,
    // testing normal_map first would return the normal name and lose the morph shader.
    if (f.normal_map && f.morph) return normalMorph;
    if (f.normal_map) return normal;
    if (f.morph) return morph;
    return plain;
}

// Gives the low morph shader a vertex description that is empty but not null, which sets it apart
// from the nullptr passed without morph. Being a function-local static, it is built on first use
// and its address stays valid afterwards.
const VertexDescription* morphLowDescription() {
    static const VertexDescription empty;
    return &empty;
}

}  // namespace

void AssetGlassEffect::DefineTechniques() {
    // The arguments are normal map, see-through, morph and stage. The key beside each technique is
    // a hand-written string, so changing an argument does not change the key.
    AddTechnique(new AssetGlassTechnique(false, false, false, TS_STAGE_10),
                 "AssetGlassTechnique(false, false, false, TS_STAGE_10)", TT_FORWARD);
    AddTechnique(new AssetGlassDeferredTechnique(true, false, false, TS_PREFOG),
                 "AssetGlassDeferredTechnique(true, false, false, TS_PREFOG)", TT_DEFERRED);
}

void AssetGlassMorphEffect::DefineTechniques() {
    // The forward and low techniques are both registered as TT_FORWARD; what separates them is the
    // quality their constructors pass on, QS_MEDIUM against QS_LOW.
    AddTechnique(new AssetGlassTechnique(false, false, true, TS_STAGE_9),
                 "AssetGlassTechnique(false, false, true, TS_STAGE_9)", TT_FORWARD);
    AddTechnique(new AssetGlassLowTechnique(false, false, true, TS_STAGE_9),
                 "AssetGlassLowTechnique(false, false, true, TS_STAGE_9)", TT_FORWARD);
    AddTechnique(new AssetGlassDeferredTechnique(false, false, true, TS_STAGE_9),
                 "AssetGlassDeferredTechnique(false, false, true, TS_STAGE_9)", TT_DEFERRED);
}

void AssetGlassNormalEffect::DefineTechniques() {
    AddTechnique(new AssetGlassTechnique(true, false, false, TS_STAGE_10),
                 "AssetGlassTechnique(true, false, false, TS_STAGE_10)", TT_FORWARD);
    AddTechnique(new AssetGlassLowTechnique(true, false, false, TS_STAGE_10),
                 "AssetGlassLowTechnique(true, false, false, TS_STAGE_10)", TT_FORWARD);
    AddTechnique(new AssetGlassDeferredTechnique(true, false, false, TS_PREFOG),
                 "AssetGlassDeferredTechnique(true, false, false, TS_PREFOG)", TT_DEFERRED);
}

void AssetGlassNormalMorphEffect::DefineTechniques() {
    // With (true, false, true), chooseName reaches its second test, so the three techniques load
    // GlassNormalMorphEffect, GlassNormalMorphLowEffect and GlassNormalMorphDeferredEffect.
    AddTechnique(new AssetGlassTechnique(true, false, true, TS_STAGE_10),
                 "AssetGlassTechnique(true, false, true, TS_STAGE_10)", TT_FORWARD);
    AddTechnique(new AssetGlassLowTechnique(true, false, true, TS_STAGE_10),
                 "AssetGlassLowTechnique(true, false, true, TS_STAGE_10)", TT_FORWARD);
    AddTechnique(new AssetGlassDeferredTechnique(true, false, true, TS_PREFOG),
                 "AssetGlassDeferredTechnique(true, false, true, TS_PREFOG)", TT_DEFERRED);
}

void AssetTransparentEffect::DefineTechniques() {
    // see_through is the only switch set here, and it alone decides the shader name. The post-fog
    // stage places these draws later than the numbered stages used by the other forward glass.
    AddTechnique(new AssetGlassTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE),
                 "AssetGlassTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE)", TT_FORWARD);
    AddTechnique(new AssetGlassDeferredTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE),
                 "AssetGlassDeferredTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE)", TT_DEFERRED);
    AddTechnique(new AssetGlassLowTechnique(false, true, false, TS_POSTFOG_PARTICLE_STAGE),
                 "AssetGlassLowTechnique(false, true, false, TS_STAGE_10)", TT_FORWARD);
}

// ---- forward ----

AssetGlassTechnique::AssetGlassTechnique(bool normalMap, bool seeThrough, bool morph, TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage), flags_{normalMap, seeThrough, morph} {}

const char* AssetGlassTechnique::shaderTechniqueName() const {
    return chooseName(flags_, "GlassTransparentEffect", "GlassNormalMorphEffect", "GlassNormalEffect",
                      "GlassMorphEffect", "GlassEffect");
}

void AssetGlassTechnique::Init() {
    // Everything below dereferences shader_, so a failed load must leave at once. Begin and
    // FillBuffer test only shader_ and then use most stages and variables unchecked, so what they
    // use unconditionally has to be created here.
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), shaderTechniqueName(), shader_, nullptr)) return;
    // Fetched for see-through glass alone; FillBuffer touches the stage under the same switch, and
    // the two conditions must stay alike.
    if (flags_.see_through) particles_stage_ = shader_->getTextureStage("particles");
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    screen_size_ = shader_->createVariable("ScreenSize", Point2D(0, 0));
    cube_map_ = environmentCubeMap();
    cube_map_stage_->setTexture(cube_map_);
    old_cube_map_stage_ = shader_->getTextureStage("old_cube_map");
    old_cube_map_stage_->takeTexture(nextOrCurrentCubeMap());
    // A starting value only: Begin replaces it with the current environment blend before the
    // shader is opened.
    cube_map_fade_ = shader_->createVariable("CubeMapFadeVal", 1.0f);
    cube_map_mult_amount_ = shader_->createVariable("CubeMapMultAmount", 1.0f);
    // Stays null without morph, and FillBuffer uses that null as its test for whether there is a
    // weight to set.
    if (flags_.morph) morph_value_ = shader_->createVariable("MorphValue", 0.0f);
}

void AssetGlassTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    // Both cube maps and their blend are fetched again in every pass, because the environment can
    // move on to another map after Init. The three belong together: a new blend with old maps
    // would mix the wrong pair.
    cube_map_stage_->takeTexture(environmentCubeMap());
    old_cube_map_stage_->takeTexture(nextOrCurrentCubeMap());
    cube_map_fade_->set(environmentBlend());
    shader_->begin(false, 0);
}

void AssetGlassTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, flags_.normal_map, flags_.normal_map, true);
    if (flags_.see_through) {
        // Taken for each draw, so the pane samples the effect target that is current at that
        // moment, with the matching target size beside it.
        particles_stage_->takeTexture(effectTargetTexture());
        screen_size_->set(colourTargetSize());
    }
    // The morph weight comes from FLOAT_PARAM_4, and a draw that sets none shows the unmorphed
    // shape with weight 0.
    if (morph_value_) morph_value_->set(floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    // One slot feeds two values with different defaults. With FLOAT_PARAM_1 at 0.4 both receive
    // 0.4; when it is unset the multiplier is 1 while the extended parameter below is 0.
    cube_map_mult_amount_->set(floatOr(params, EffectParams::FLOAT_PARAM_1, 1.0f));
    // The dynamic amount, 0 when the draw has none (never the unset marker).
    setExtFirst(ext_material_params_, floatOr(params, EffectParams::FLOAT_PARAM_1, 0.0f));
    // The fade variable comes from the base class and may be null; a draw without a fade value
    // gets 1.
    if (fade_amount_) fade_amount_->set(floatOr(params, EffectParams::FLOAT_PARAM_3, 1.0f));
    // The shader is already open, so values set since Begin reach the device only through this
    // commit, which therefore has to stand between the last set and the draw.
    shader_->commitChanges();
    draw(chunk, component_mask_, flags_.morph);
}

void AssetGlassTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (material && params) mapForwardGlass(*material, *params);
}

// ---- low ----

AssetGlassLowTechnique::AssetGlassLowTechnique(bool normalMap, bool seeThrough, bool morph, TechniqueStage stage)
    : AssetDefaultLowTechnique(QS_LOW, kAssetPriority, stage), flags_{normalMap, seeThrough, morph} {}

// In the low technique the normal_map and see_through switches do no more than choose the name
// here; morph also affects Init and the draw.
const char* AssetGlassLowTechnique::shaderTechniqueName() const {
    return chooseName(flags_, "GlassTransparentLowEffect", "GlassNormalMorphLowEffect", "GlassNormalLowEffect",
                      "GlassMorphLowEffect", "GlassLowEffect");
}

void AssetGlassLowTechnique::Init() {
    // The description depends on morph alone and must be chosen before the load, which takes it as
    // an argument.
    const VertexDescription* description = flags_.morph ? morphLowDescription() : nullptr;
    if (!initLowAssetShader(AbstractRenderer::getCurrentRenderer(), shaderTechniqueName(), shader_, description)) {
        return;
    }
    if (flags_.morph) morph_value_ = shader_->createVariable("MorphValue", 0.0f);
}

void AssetGlassLowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // The switches are constants, unlike in the other two techniques, where two of them follow
    // normal_map.
    applyEffectParams(params, true, false, false, false);
    if (morph_value_) morph_value_->set(floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    if (!params.IsSet(EffectParams::FLOAT_PARAM_1) || params.Get(EffectParams::FLOAT_PARAM_1) != 1.0f) {
        setExtFirst(ext_material_params_, 1.0f);
    }
    shader_->commitChanges();
    draw(chunk, component_mask_, flags_.morph);
}

void AssetGlassLowTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (material && params) mapForwardGlass(*material, *params);
}

// ---- late G-buffer pass ----

AssetGlassDeferredTechnique::AssetGlassDeferredTechnique(bool normalMap, bool seeThrough, bool morph,
                                                         TechniqueStage stage)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, stage), flags_{normalMap, seeThrough, morph} {}

const char* AssetGlassDeferredTechnique::shaderTechniqueName() const {
    return chooseName(flags_, "GlassNormalParticleBlendDeferredEffect", "GlassNormalMorphDeferredEffect",
                      "GlassNormalDeferredEffect", "GlassMorphDeferredEffect", "GlassDeferredEffect");
}

void AssetGlassDeferredTechnique::Init() {
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), shaderTechniqueName(), shader_, nullptr)) return;
    if (flags_.see_through) particles_stage_ = shader_->getTextureStage("particles");
    if (flags_.morph) morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    terrain_lighting_stage_ = shader_->getTextureStage("terrain_lighting");
    terrain_size_ = shader_->createVariable("TerrainSize", AssetDefaultTechnique::kDefaultTerrainSize);
    // Starts as an empty array; Begin supplies the matrices, so the first pass does not depend on
    // this value.
    shadow_proj_matrices_ = shader_->createVariable("shadow_proj_detail_matrices", matrix4_array());
    shadow_stage_ = shader_->getTextureStage("detail_shadow_map");
    sky_top_color_ = shader_->createVariable("SkyTopColor", Point3D(0, 0, 0));
    sky_horizon_color_ = shader_->createVariable("SkyHorizonColor", Point3D(0, 0, 0));
    old_cube_map_stage_ = shader_->getTextureStage("old_cube_map");
    old_cube_map_stage_->takeTexture(nextOrCurrentCubeMap());
    cube_map_fade_ = shader_->createVariable("CubeMapFadeVal", 1.0f);
    dir_from_light_ = shader_->createVariable("DirFromLight", Point3D(0, 0.8f, 0.8f));
    camera_position_ = shader_->createVariable("CameraPosition", Point3D(0, 0, 0));
    light_color_ = shader_->createVariable("LightColor", Point4D(1, 1, 1, 1));
    ambient_color_ = shader_->createVariable("AmbientLightColor", Point4D(1, 1, 1, 1));
    noise_stage_ = shader_->getTextureStage("noise_3d_tex");
    // Without a resource engine the noise texture stays null and no warning is logged. A failed
    // load does log one, but Init carries on in both cases and binds the null texture, so the
    // glass technique remains usable.
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        TextureLoadDesc desc;
        desc.cached = true;
        desc.mipMaps = true;
        desc.volume = true;
        // Kept as stored: block compression bands the smooth noise, and a compressed volume is not
        // sampled on every device.
        desc.uncompressed = true;
        noise_texture_ = resources->loadTexture(kNoiseTexture, desc);
        if (!noise_texture_) LOG_WARNING(Log::GFX, std::string("the glass noise volume could not be loaded"));
    }
    noise_stage_->setTexture(noise_texture_);
    damage_amount_ = shader_->createVariable("DamageAmount", 0.0f);
    // Begin binds the particles stage for every deferred variant, so it is needed here even
    // without see_through. The test only avoids asking twice when the switch has fetched it
    // already.
    if (!particles_stage_) particles_stage_ = shader_->getTextureStage("particles");
    screen_size_ = shader_->createVariable("ScreenSize", Point2D(0, 0));
}

void AssetGlassDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    cube_map_stage_->takeTexture(environmentCubeMap());
    EffectTools* tools = Effect::Tools();
    ref_ptr<Texture> lighting;
    // The lookup falls back in steps: the terrain's map, then the default texture, then null when
    // there are no tools either. The stage is set in all cases, so it does not keep the map of an
    // earlier terrain.
    if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) lighting = terrain->getNormalMap();
    if (!lighting && tools) lighting = tools->getDefaultTexture();
    terrain_lighting_stage_->takeTexture(lighting);
    terrain_size_->set(AbstractTerrain::terrain_world_size_);
    matrix4_array jobMatrices;
    jobMatrices.matrices_ = tools ? tools->getJobMatrices() : nullptr;
    // The count follows the pointer, so a null matrix array is announced as 0 entries and not as
    // 4, which would have the setter read through null.
    jobMatrices.count_ = jobMatrices.matrices_ ? kJobMatrixCount : 0;
    shadow_proj_matrices_->set(jobMatrices);
    shadow_stage_->takeTexture(tools ? tools->getJobShadowMap(0) : ref_ptr<Texture>());
    old_cube_map_stage_->takeTexture(nextOrCurrentCubeMap());
    cube_map_fade_->set(environmentBlend());
    // renderer_ can be null, in which case the camera is read from the current renderer.
    AbstractRenderer* renderer = renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer();
    // Without an environment this block is skipped and the sky, light and ambient variables keep
    // their last values, at first the ones given in Init.
    if (Environment* env = Environment::Instance()) {
        const SkyTopAndHorizon sky = skyTopAndHorizon(*env);
        sky_horizon_color_->set(sky.horizon);
        sky_top_color_->set(sky.top);
        const Point3D diffuse = env->GetDiffuseColor();
        light_color_->set(Point4D(diffuse.x, diffuse.y, diffuse.z, 1));
        const Point3D ambient = env->GetAmbientColor() * env->GetAmbientColorTint();
        ambient_color_->set(Point4D(ambient.x, ambient.y, ambient.z, 1));
        const Point3D sun = env->GetSunLightDirectionDynamic();
        // The shader wants the direction away from the light, so each axis is negated: a sun
        // direction of (0.3, 0.5, 0.8) becomes (-0.3, -0.5, -0.8).
        dir_from_light_->set(Point3D(-sun.x, -sun.y, -sun.z));
    }
    camera_position_->set(cameraPosition(renderer));
    particles_stage_->takeTexture(effectTargetTexture());
    screen_size_->set(colourTargetSize());
    shader_->begin(false, 0);
}

void AssetGlassDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, flags_.normal_map, flags_.normal_map);
    if (morph_value_) morph_value_->set(floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    if (flags_.see_through) {
        // Repeats what Begin did, so that a change of the effect target during the pass reaches
        // see-through panes. The other variants keep the binding from Begin.
        particles_stage_->takeTexture(effectTargetTexture());
        screen_size_->set(colourTargetSize());
    }
    // A draw that carries no damage value is shown undamaged, with 0.
    damage_amount_->set(floatOr(params, EffectParams::FLOAT_PARAM_2, 0.0f));
    setExtFirst(ext_material_params_, floatOr(params, EffectParams::FLOAT_PARAM_1, 0.0f));
    shader_->commitChanges();
    draw(chunk, component_mask_, flags_.morph);
}

void AssetGlassDeferredTechnique::End() {
    if (!shader_) return;
    shader_->end();
    // Let go only after the shader has ended, when no further draw of this pass samples it. The
    // next Begin binds the cube map again.
    cube_map_stage_->clearTexture();
}

void AssetGlassDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    // Here z carries the dynamic cube map amount, where the forward mapping puts ambient specular,
    // and FLOAT_PARAM_1 is left alone. Params mapped by one technique would be misread by the
    // other.
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(materialFloat(*material, "cubemap_amount"), material->getRim(),
                        materialFloat(*material, "dynamic_cubemap_amount")));
}
