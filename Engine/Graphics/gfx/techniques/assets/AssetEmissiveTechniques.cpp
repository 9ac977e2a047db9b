/*
 * Registers the emissive asset effects and implements their forward, G-buffer, deferred reflection
 * and fluid techniques. Each effect's DefineTechniques binds technique objects to string keys and
 * render modes. MapMaterialToEffectParams stores material values in generic parameter slots, and
 * FillBuffer later reads those slots into shader variables, commits and draws, so both sides must
 * agree on what a slot means. Init creates just the variables a variant uses, and in several
 * places a null pointer means that the feature is off. Begin refreshes the frame constants before
 * it starts the shader.
 */
#include "Graphics/gfx/techniques/assets/AssetEmissiveTechniques.h"

#include <cmath>
#include <string>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

using namespace asset_family;
using namespace asset_shader;

namespace {

// White replaces a tint that is missing from the chunk or the material. The tint variables
// themselves are created black and receive the chunk's tint or this value in FillBuffer.
const Point3D kAssetEmissiveNoTint(1.0f, 1.0f, 1.0f);
const Point3D kAssetEmissiveBlack(0.0f, 0.0f, 0.0f);
constexpr float kAssetEmissiveInitialSecondMaterialId = 1.0f;
// The motion variant's accumulator grows by this many units per millisecond.
constexpr float kMotionRate = 2.0f;

// These strings act as lookup keys; behaviour comes from the constructor arguments in
// addTransparent. Each variant needs its own key, because registering a known key again shares the
// object already stored under it.
const char* const kTransparentKey =
    "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, false)";
const char* const kMotionKey = "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, true, false)";
const char* const kVolumeKey = "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, true, true, false, false)";
const char* const kCameraAlignedKey =
    "AssetEmissiveTechnique(false, TS_POSTFOG_PARTICLE_STAGE, false, false, false, true)";

// Opaque emissive effects: the forward and the G-buffer technique of a stage.
void addOpaque(Effect& effect, TechniqueStage stage, const char* forwardKey, const char* deferredKey,
               bool customColor) {
    // The custom colour flag goes to the G-buffer technique alone. An opaque forward technique
    // uses the plain emissive shader whatever its other flags are.
    effect.AddTechnique(new AssetEmissiveTechnique(false, stage, false, false, false, false), forwardKey,
                        Effect::TT_FORWARD);
    effect.AddTechnique(new AssetEmissiveDeferredTechnique(stage, customColor), deferredKey, Effect::TT_DEFERRED);
}

// Transparent emissive assets are drawn late by the forward technique in both
// render modes: the second registration finds the key and shares the object.
void addTransparent(Effect& effect, const char* key, bool customColor, bool volume, bool motion, bool cameraAligned) {
    for (Effect::TechniqueType type : {Effect::TT_FORWARD, Effect::TT_DEFERRED}) {
        effect.AddTechnique(new AssetEmissiveTechnique(true, TS_POSTFOG, customColor, volume, motion, cameraAligned),
                            key, type);
    }
}

ref_ptr<Texture> assetEmissiveLoadNoiseVolume(const char* name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    // Without a resource engine the result is an empty reference and nothing is logged; a failed
    // load also returns empty but leaves a warning.
    if (!resources) return {};
    TextureLoadDesc desc;
    desc.cached = true;
    desc.mipMaps = true;
    desc.volume = true;
    // Kept as stored: block compression bands the smooth noise, and a compressed volume is not
    // sampled on every device.
    desc.uncompressed = true;
    ref_ptr<Texture> texture = resources->loadTexture(name, desc);
    if (!texture) LOG_WARNING(Log::GFX, std::string("the noise volume \"") + name + "\" could not be loaded");
    return texture;
}

// A missing stage or an empty one counts as not two-dimensional, which makes motionOffset return
// its accumulator unscaled.
bool isTwoDimensional(ShaderTextureStage* stage) {
    if (!stage) return false;
    ref_ptr<Texture> texture = stage->getTexture();
    return texture && texture->getTarget() == Texture::TARGET_2D;
}

}  // namespace

void AssetEmissiveEffect::DefineTechniques() {
    addOpaque(*this, TS_STAGE_5, "AssetEmissiveTechnique(false, TS_STAGE_5, false, false, false, false)",
              "AssetEmissiveDeferredTechnique( TS_STAGE_5, false)", false);
}

void AssetEmissiveFullEffect::DefineTechniques() {
    addOpaque(*this, TS_STAGE_5, "AssetEmissiveTechnique(false, TS_STAGE_5, false, false, false, false)",
              "AssetEmissiveDeferredTechnique( TS_STAGE_5, false)", false);
    // The one effect here that also registers a shadow pass. With both flags false the depth
    // technique selects "AssetStaticDepth".
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
}

void AssetEmissiveCustomColorEffect::DefineTechniques() {
    addOpaque(*this, TS_STAGE_6, "AssetEmissiveTechnique(false, TS_STAGE_6, false, false, false, false)",
              "AssetEmissiveDeferredTechnique( TS_STAGE_6, true)", true);
}

void AssetEmissiveReflectionEffect::DefineTechniques() {
    // Registered for the deferred reflection mode alone, so this effect has no forward or plain
    // G-buffer technique.
    AddTechnique(new AssetEmissiveDeferredReflectionTechnique(TS_STAGE_7),
                 "AssetEmissiveDeferredReflectionTechnique(TS_STAGE_7)", TT_DEFERRED_REFLECTION);
}

void AssetEmissiveTransparentEffect::DefineTechniques() {
    addTransparent(*this, kTransparentKey, false, false, false, false);
}

void AssetEmissiveTransparentMotionEffect::DefineTechniques() {
    addTransparent(*this, kMotionKey, false, false, true, false);
}

void AssetEmissiveVolumeTransparentEffect::DefineTechniques() {
    // The volume flag is passed together with the custom colour flag because the volume shader
    // name and the noise set-up are both chosen inside the custom colour branch.
    addTransparent(*this, kVolumeKey, true, true, false, false);
}

void AssetEmissiveCameraAlignedEffect::DefineTechniques() {
    addTransparent(*this, kCameraAlignedKey, false, false, false, true);
}

void AssetEmissiveFluidEffect::DefineTechniques() {
    AddTechnique(new AssetEmissiveFluidTechnique(TS_STAGE_7), "AssetEmissiveFluidTechnique( TS_STAGE_6)", TT_FORWARD);
}

// ---- forward ----

AssetEmissiveTechnique::AssetEmissiveTechnique(bool transparent, TechniqueStage stage, bool customColor, bool volume,
                                               bool motion, bool cameraAligned)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage),
      transparent_(transparent),
      custom_color_(customColor),
      volume_(volume),
      motion_(motion),
      camera_aligned_(cameraAligned) {}

// The order of the tests is the priority of the flags: opaque ignores all the others, custom
// colour wins over motion, and motion wins over camera alignment. Volume matters only together
// with custom colour.
const char* AssetEmissiveTechnique::shaderTechniqueName() const {
    if (!transparent_) return "EmissiveEffect";
    if (custom_color_)
        return volume_ ? "EmissiveTransparentCustomColorVolumeEffect" : "EmissiveTransparentCustomColorEffect";
    if (motion_) return "EmissiveTransparentMotionEffect";
    if (camera_aligned_) return "EmissiveTransparentCameraAlignedEffect";
    return "EmissiveTransparentEffect";
}

void AssetEmissiveTechnique::Init() {
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), shaderTechniqueName(), shader_, nullptr)) return;
    // Opaque variants stop here and keep the tint, noise, offset, particle and screen size
    // pointers null. FillBuffer tests those pointers instead of repeating the flags.
    if (!transparent_) return;
    if (custom_color_) {
        tint_color_ = shader_->createVariable("TintColor", kAssetEmissiveBlack);
        if (volume_) {
            noise_stage_ = shader_->getTextureStage("noise_3d_tex");
            noise_texture_ = assetEmissiveLoadNoiseVolume(kNoiseTexture);
            // The result may be an empty reference if the load failed; it is set on the stage all
            // the same.
            noise_stage_->setTexture(noise_texture_);
            dirt_offset_ = shader_->createVariable("DirtOffset", kAssetEmissiveBlack);
        }
    }
    // Motion and volume share this variable but drive it differently: volume sets it once per
    // Begin, motion once per chunk.
    if (motion_) dirt_offset_ = shader_->createVariable("DirtOffset", kAssetEmissiveBlack);
    if (camera_aligned_) tint_color_ = shader_->createVariable("TintColor", kAssetEmissiveBlack);
    particles_stage_ = shader_->getTextureStage("particles");
    screen_size_ = shader_->createVariable("ScreenSize", Point2D(0, 0));
}

void AssetEmissiveTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    if (volume_ && dirt_offset_) {
        // The clock advances by the frame's time step on each Begin, and its sine and cosine move
        // the offset around a unit circle in x and z. Clock 0 gives (0, 0, 1) and a quarter turn
        // gives (1, 0, 0), so the movement loops without a jump.
        volume_clock_ += drawnFrame().time_step_ms * kVolumeClockRate;
        dirt_offset_->set(
            Point3D(static_cast<float>(std::sin(volume_clock_)), 0.0f, static_cast<float>(std::cos(volume_clock_))));
        noise_stage_->setTexture(noise_texture_);
    }
    shader_->begin(false, 0);
}

// For a 2D texture the result is a fraction of kMotionWrap: an accumulator at half of it gives
// 0.5. For other textures the raw accumulator is returned and is not wrapped. The accumulator is
// passed by reference because the wrap resets the caller's value.
float AssetEmissiveTechnique::motionOffset(float& accumulator, bool twoDimensionalTexture) {
    if (!twoDimensionalTexture) return accumulator;
    // Restarts at exactly 0 and drops any excess over the limit, which keeps the returned fraction
    // below 1.
    if (accumulator >= kMotionWrap) accumulator = 0.0f;
    return accumulator / kMotionWrap;
}

void AssetEmissiveTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // Emissive light is the texture itself: no maps beyond the diffuse, no local lights.
    applyEffectParams(params, true, false, false, false);
    if (particles_stage_) particles_stage_->takeTexture(effectTargetTexture());
    if (screen_size_) screen_size_->set(colourTargetSize());
    // Camera-aligned variants have a tint variable too, but the mapping below fills this slot only
    // for custom colour, so without another source they draw with white.
    if (tint_color_) tint_color_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kAssetEmissiveNoTint));
    if (motion_ && dirt_offset_) {
        // Advances with each chunk filled: a 16 ms time step adds 32 units per chunk. The sum is
        // updated before motionOffset reads and possibly wraps it.
        motion_accumulator_ += kMotionRate * drawnFrame().time_step_ms;
        dirt_offset_->set(Point3D(motionOffset(motion_accumulator_, isTwoDimensional(diffuse_stage_)), 0.0f, 0.0f));
    }
    commitAndDraw(chunk);
}

void AssetEmissiveTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->setFlag(EffectParams::FLAG_1, material->getBoolStringParam("DisableTerrainShadow"));
    // Packs three unrelated scalars into one vector slot. The G-buffer and fluid techniques put
    // other values into the same slot, so parameters mapped by one technique do not suit another.
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(material->getDirLightIntensity(), material->getRim(), material->getAmbientSpec()));
    // Left unset for the other variants, so that FillBuffer falls back to white.
    if (custom_color_) params->Set(EffectParams::POINT3D_PARAM_2, materialColour(*material, "CustomColor", 1.0f));
}

// ---- G-buffer ----

AssetEmissiveDeferredTechnique::AssetEmissiveDeferredTechnique(TechniqueStage stage, bool customColor)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, stage), custom_color_(customColor) {}

// Needs a loaded shader_, so Init calls it only after the load has succeeded. The tint exists only
// with custom colour, and applyEmissiveParams skips it when the pointer is null.
void AssetEmissiveDeferredTechnique::createEmissiveVariables() {
    if (custom_color_) tint_color_ = shader_->createVariable("TintColor", kAssetEmissiveBlack);
    emissive_factor_ = shader_->createVariable("EmissiveFactor", 0.0f);
    camera_position_ = shader_->createVariable("CameraPosition", kAssetEmissiveBlack);
    // The starting value is a placeholder; applyEmissiveParams writes an id for each chunk,
    // falling back to the diffuse one.
    second_material_id_ = shader_->createVariable("SecondMaterialId", kAssetEmissiveInitialSecondMaterialId);
}

void AssetEmissiveDeferredTechnique::Init() {
    const char* name = custom_color_ ? "EmissiveCustomColorDeferredEffect" : "EmissiveDeferredEffect";
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), name, shader_, nullptr)) return;
    color_mask_stage_ = shader_->getTextureStage("color_mask");
    createEmissiveVariables();
}

void AssetEmissiveDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    // Prefers the technique's own renderer and falls back to the current one when none is set.
    camera_position_->set(cameraPosition(renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer()));
    shader_->begin(false, 0);
}

// Per-chunk set-up shared by the G-buffer and the reflection technique. It only sets values;
// drawChunk must follow to commit them. The reflection technique passes false for colourMask
// because its Init does not fetch a mask stage.
void AssetEmissiveDeferredTechnique::applyEmissiveParams(const EffectParams& params, bool colourMask) {
    applyEffectParams(params, true, true, true);
    if (colourMask && color_mask_stage_) {
        ManagedTexture2* mask = params.Get(EffectParams::TEXTURE_PARAM_4);
        // A chunk without a mask gets the fallback texture, so the previous chunk's mask does not
        // linger in the stage.
        color_mask_stage_->takeTexture(mask ? requestTexture(mask, texturePriority(params)) : fallback_specular_);
    }
    if (tint_color_) tint_color_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kAssetEmissiveNoTint));
    if (const Point4D* ext = ext_material_params_->get()) {
        // Forces the first component to 1 and keeps the rest: (0.2, 0.5, 0, 1) becomes (1, 0.5, 0,
        // 1). It runs after applyEffectParams so that this override is applied last.
        ext_material_params_->set(Point4D(1.0f, ext->y, ext->z, ext->w));
    }
    // An unset id would reach the G-buffer as the largest float: plain diffuse instead.
    material_id_->set(floatOr(params, EffectParams::FLOAT_PARAM_0, diffuseMaterialId()));
    // The second id has the same fallback as the first, since an unset slot would pass on the
    // unset marker.
    second_material_id_->set(floatOr(params, EffectParams::FLOAT_PARAM_1, diffuseMaterialId()));
}

void AssetEmissiveDeferredTechnique::drawChunk(const GeoChunk* chunk) {
    // The commit comes before the null test, so the parameters are uploaded even when there is no
    // chunk to draw.
    shader_->commitChanges();
    if (!chunk) return;
    // The mask is set on the first vertex stream just before the draw, so the stream offers the
    // components this technique was initialised with.
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    const_cast<GeoChunk*>(chunk)->draw();
}

void AssetEmissiveDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEmissiveParams(params, true);
    drawChunk(chunk);
}

void AssetEmissiveDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    std::string first, second;
    // Ids are read as text and converted by deferredMaterialId; the numbers land in the two float
    // slots that applyEmissiveParams reads back.
    material->getParam("MaterialId", first);
    material->getParam("SecondMaterialId", second);
    params->Set(EffectParams::FLOAT_PARAM_0, deferredMaterialId(first));
    params->Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId(second));
    params->setFlag(EffectParams::FLAG_1, material->getBoolStringParam("DisableTerrainShadow"));
    // Unlike the forward mapping, this slot is always filled, with white when there is no custom
    // colour. In that case tint_color_ is null and the value is not uploaded.
    params->Set(EffectParams::POINT3D_PARAM_2,
                custom_color_ ? materialColour(*material, "CustomColor", 1.0f) : kAssetEmissiveNoTint);
    // Here the lighting slot carries the cube map and reflection amounts, with z fixed at 0, not
    // the light intensity, rim and ambient values of the forward technique.
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(materialFloat(*material, "cubemap_amount"), materialFloat(*material, "reflection_amount"), 0));
}

// ---- deferred reflection ----

AssetEmissiveDeferredReflectionTechnique::AssetEmissiveDeferredReflectionTechnique(TechniqueStage stage)
    : AssetEmissiveDeferredTechnique(stage, true) {}

// Replaces the base Init instead of extending it. The tint is created without a test because the
// constructor always turns custom colour on, which also makes the inherited material mapping write
// "CustomColor".
void AssetEmissiveDeferredReflectionTechnique::Init() {
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr)) return;
    tint_color_ = shader_->createVariable("TintColor", kAssetEmissiveBlack);
    emissive_factor_ = shader_->createVariable("EmissiveFactor", 0.0f);
    camera_position_ = shader_->createVariable("CameraPosition", kAssetEmissiveBlack);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    // Gives the stage a texture from the start; Begin takes the cube map again because the
    // environment can change between passes.
    cube_map_stage_->takeTexture(environmentCubeMap());
    second_material_id_ = shader_->createVariable("SecondMaterialId", kAssetEmissiveInitialSecondMaterialId);
    screen_resolution_ = shader_->createVariable("ScreenResolution", Point2D(0, 0));
    reflection_map_stage_ = shader_->getTextureStage("reflection_map");
    old_cube_map_stage_ = shader_->getTextureStage("old_cube_map");
    old_cube_map_stage_->takeTexture(nextOrCurrentCubeMap());
    // Starts at 1 and is replaced by the environment's current blend in each Begin.
    cube_map_fade_ = shader_->createVariable("CubeMapFadeVal", 1.0f);
}

void AssetEmissiveDeferredReflectionTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    camera_position_->set(cameraPosition(renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer()));
    // Both cube maps and the blend value are refreshed together, so the shader fades between a
    // pair that belongs to the same moment.
    cube_map_stage_->takeTexture(environmentCubeMap());
    old_cube_map_stage_->takeTexture(nextOrCurrentCubeMap());
    cube_map_fade_->set(environmentBlend());
    // Without a reflection map the stage keeps what it had.
    if (RenderjobEngine* jobs = renderjobEngine()) {
        // Holding the render target in map keeps it alive while its texture is read, and the stage
        // receives a counted reference of its own.
        if (ref_ptr<AbstractRenderTarget> map = jobs->getReflectionMap()) {
            reflection_map_stage_->takeTexture(ref_ptr<Texture>(map->getCurrentTexture().get()));
        }
    }
    // Read from the colour target on every Begin, so a change of target size is picked up without
    // another Init.
    screen_resolution_->set(colourTargetSize());
    shader_->begin(false, 0);
}

void AssetEmissiveDeferredReflectionTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEmissiveParams(params, false);
    drawChunk(chunk);
}

// ---- fluid ----

AssetEmissiveFluidTechnique::AssetEmissiveFluidTechnique(TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetEmissiveFluidTechnique::Init() {
    // Uses an effect file of its own, so the shared forward variables are bound from the explicit
    // list below. A failed load returns before any fluid variable is created.
    if (!loadOwnShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, kTechniqueName, shader_,
                       emptyVertexDescription())) {
        return;
    }
    // The forward set without local lights and fade.
    bindForward(*shader_, {FP_DIR_FROM_LIGHT, FP_CAMERA_POSITION, FP_LIGHT_COLOR, FP_AMBIENT_COLOR, FP_MATERIAL_PARAMS,
                           FP_EXT_MATERIAL_PARAMS, FP_TERRAIN_SIZE, FP_DIFFUSE_MAP, FP_NORMAL_MAP, FP_SPECULAR_MAP,
                           FP_SHADOW_MAP, FP_TERRAIN_LIGHTING, FP_SHADOW_MATRICES, FP_MODEL_MATRIX});
    loadFallbackTextures();
    // The member and the shader variable start from the same value, and running Init again
    // restarts the animation.
    timer_ = kInitialTimer;
    animation_timer_ = shader_->createVariable("AnimationTimer", kInitialTimer);
    emissive_color_1_ = shader_->createVariable("EmissiveColor1", kAssetEmissiveBlack);
    emissive_color_2_ = shader_->createVariable("EmissiveColor2", kAssetEmissiveBlack);
    emissive_scale_ = shader_->createVariable("EmissiveScale", 0.0f);
    component_mask_ = kComponentMask;
}

void AssetEmissiveFluidTechnique::Begin() {
    if (!shader_) return;
    // Advances by a fixed step per Begin, not by elapsed time, so the speed follows the number of
    // passes. The shader lags one step: the first pass draws with kInitialTimer, and the second
    // with kInitialTimer + kTimerStep, which the first End stored.
    timer_ += kTimerStep;
    setFrameConstants();
    shader_->begin(false, 0);
}

void AssetEmissiveFluidTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, false, false, false, false);
    // The first fluid colour travels in the material lighting slot, as the mapping below writes
    // it. An unset colour becomes black and an unset scale becomes 0.
    emissive_color_1_->set(vectorOr(params, EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, kAssetEmissiveBlack));
    emissive_color_2_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kAssetEmissiveBlack));
    emissive_scale_->set(floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f));
    commitAndDraw(chunk);
}

// Setting the variable after the shader has ended leaves it pending until the next pass commits.
void AssetEmissiveFluidTechnique::End() {
    if (!shader_) return;
    shader_->end();
    // Uploaded with the next commit: the shader sees the timer of the previous Begin.
    animation_timer_->set(timer_);
}

void AssetEmissiveFluidTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    // Both colours are read with kColourByteScale, whereas the "CustomColor" of the other
    // techniques is read with a scale of 1. The slots must stay in step with the reads in
    // FillBuffer.
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, materialColour(*material, "color_1", kColourByteScale));
    params->Set(EffectParams::POINT3D_PARAM_2, materialColour(*material, "color_2", kColourByteScale));
    params->Set(EffectParams::FLOAT_PARAM_4, materialFloat(*material, "emissive_scale"));
    params->raiseFlag(kMaterialColourFlag);
}
