/*
 * Draws vehicle bodies in three ways: a forward pass, a cheaper low forward pass and a G-buffer
 * pass with an optional colour mask. The effects at the top choose which techniques a vehicle
 * material offers, and their Init loads the shader and looks up its inputs by name. In the two
 * forward passes Begin takes the vibration matrix from a clock that moves once per frame number,
 * and FillBuffer then uploads one draw's colours, mask, morph and fade, commits them and draws.
 * The G-buffer pass has no vibration; it chooses per draw between a welded copy, the chunk itself
 * and the chunk with a static light stream. After a failed load the drawing methods return early,
 * as they test the shader first.
 */
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"

#include <algorithm>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AssetMorphTechniques.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetVertexColorTechniques.h"
#include "Graphics/gfx/techniques/terrain/DepthOnlyTechnique.h"
#include "Graphics/gfx/techniques/TechniqueTextures.h"

using namespace asset_shader;

namespace {

using technique_textures::bindOrClear;

// Stream 1 has two uses here: the chunk's own morph target, or the static light buffer that the
// G-buffer path puts there for one draw.
constexpr unsigned kAssetVehicleSecondStream = 1;
constexpr unsigned kAssetVehicleTwoStreams = 2;
constexpr float kAssetVehicleSecondsPerMillisecond = 0.001f;
// The vibration phase runs this many times faster than the clock times the frequency.
constexpr float kVibrationPhaseScale = 2000.0f;
// The offsets add up: the second row of the vibration matrix runs 100 ahead of the first, and the
// third 1100 ahead, so the rows do not swing together.
constexpr float kUpwardPhaseOffset = 100.0f;
constexpr float kForwardPhaseOffset = 1000.0f;
// Stands in wherever a draw carries no second material id, and is also the shader variable's
// starting value.
constexpr float kFallbackSecondMaterialId = 1.0f;
// The G-buffer vehicles draw in the stage after the opaque assets and before the skinned ones.
constexpr TechniqueStage kVehicleDeferredStage = TS_ASSET_REFLECTION;

// The order matches the colour block: name i receives floats 3i to 3i + 2.
const char* const kColourNames[3] = {"Color0", "Color1", "Color2"};

// Offers a technique looked up under its name, so effects asking for the same name go through the
// same lookup. When the lookup yields null, nothing is offered and the effect goes without that
// type.
template <typename T>
void assetVehicleOfferByName(Effect& effect, const char* name, Effect::TechniqueType type) {
    if (Technique* technique = getOrCreateTechnique<T>(name)) effect.UseTechnique(technique, type);
}

// Takes the array by reference to exactly three pointers, so a colour array of another size does
// not compile.
void createColours(Shader& shader, ShaderVariable<Point3D>* (&colours)[3]) {
    for (int i = 0; i < 3; ++i) colours[i] = shader.createVariable(kColourNames[i], Point3D(0, 0, 0));
}

// The body colours of the draw's colour block; white without one, never the previous draw's.
void setColours(ShaderVariable<Point3D>* (&colours)[3], const EffectParams& params) {
    // The parameter is an untyped pointer: whoever fills it must supply at least nine floats that
    // stay valid until this draw, as neither type nor length can be checked here.
    const auto* block = static_cast<const float*>(params.Get(EffectParams::VOID_PARAM_1));
    for (int i = 0; i < 3; ++i) {
        // A shader that does not use a colour may leave its variable null; the others are still
        // set.
        if (!colours[i]) continue;
        const float d = asset_vehicle::kDefaultBodyColour;
        // Three floats per colour: colour 1 reads block[3], block[4] and block[5], colour 2 reads
        // block[6] to block[8].
        colours[i]->set(block ? Point3D(block[3 * i], block[3 * i + 1], block[3 * i + 2]) : Point3D(d, d, d));
    }
}

// The mask of a body that brings none: the first colour over the whole body, as the G-buffer body without a mask
// is painted. A mask of every zone would multiply the three colours, and a dark trim colour would blacken the car.
ref_ptr<Texture> bodyMaskTexture() {
    // Red, the first zone; the device's 32-bit colour keeps blue, green, red, alpha in memory order.
    static const uint8_t firstZone[4] = {0, 0, 255, 255};
    return solidMaskTexture(firstZone, "vehicle body colour mask");
}

// Texture parameter 4, or the body mask.
void bindColourMask(ShaderTextureStage* stage, const EffectParams& params, const ref_ptr<Texture>& body) {
    // Without the stage no texture is requested either.
    if (!stage) return;
    ManagedTexture2* mask = params.Get(EffectParams::TEXTURE_PARAM_4);
    // The draw's own mask is requested at the priority its parameters give; the one-colour body
    // mask is taken when the parameter is null.
    bindOrClear(stage, mask ? requestTexture(mask, texturePriority(params)) : body);
}

// The morph value of a draw: float parameter 4 when the chunk has a target stream to morph toward, else 0, as
// the shaders would pull every vertex toward the origin that an unbound stream reads as.
float morphTowardTarget(const GeoChunk* chunk, const EffectParams& params) {
    // The cast is there to call getVertices on a const chunk; nothing is changed. A null chunk
    // counts as one without a target.
    const bool target = chunk && const_cast<GeoChunk*>(chunk)->getVertices(kAssetVehicleSecondStream);
    return target ? asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f) : 0.0f;
}

// Draws with two streams when the chunk brings a second one and with one otherwise, the same test
// that morphTowardTarget makes, so a non-zero morph value goes with a bound target. The component
// mask is put on stream 0 before either draw.
void drawWithOptionalSecond(const GeoChunk* chunk, uint32_t mask) {
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(mask));
    if (drawn->getVertices(kAssetVehicleSecondStream)) {
        drawn->drawMultipleStreams(kAssetVehicleTwoStreams);
    } else {
        drawn->draw();
    }
}

// Shared by the normal and the low forward technique. It packs the cube map amount, the metal_sub
// value and the ambient specular into x, y and z of one vector; the G-buffer mapping places the
// cube map amount in y instead, so the two layouts cannot be swapped.
void mapForwardMaterial(MaterialConfig* material, EffectParams* params) {
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(asset_family::materialFloat(*material, "cubemap_amount"),
                        asset_family::materialFloat(*material, "metal_sub"), material->getAmbientSpec()));
    params->Set(EffectParams::FLOAT_PARAM_0, asset_family::materialFloat(*material, "back_light_amount"));
    params->setFlag(EffectParams::FLAG_3, true);
}

// The class clock's time for this frame, with the instance's matrix for it: the first Begin of a frame
// rebuilds the class's frame matrix, later ones take it.
template <typename T>
void advanceVibration(T& technique, const DrawnFrame& frame, asset_vehicle::VibrationClock& clock, float& time,
                      matrix_t& matrix) {
    // Two instances beginning in one frame show why the matrix is kept: the first rebuilds it and
    // flips the sign, the second copies it. If both rebuilt, the sign would flip twice and end
    // where it began.
    bool advanced = false;
    time = clock.forFrame(frame.number, frame.time_step_ms, &advanced);
    if (advanced) {
        // The call writes the technique's animation matrix, and the matrix argument must refer to
        // that same member: the next line stores it as the frame's matrix for later instances.
        technique.updateAnimationMatrix(time);
        clock.frame_matrix = matrix;
    } else {
        matrix = clock.frame_matrix;
    }
}

}  // namespace

// ---- effects ----

void AssetVehicleEffect::DefineTechniques() {
    // Forward draws use the opaque medium technique. The fourth argument of the G-buffer technique
    // below turns on morphing, and shadows come from the morphing depth technique, so the shadow
    // can follow the same deformed body.
    AddTechnique(new AssetVehicleTechnique(QS_MEDIUM, false, TS_STAGE_9),
                 "AssetVehicleTechnique(QS_MEDIUM,false, TS_STAGE_9)", TT_FORWARD);
    AddTechnique(new AssetVehicleDeferredTechnique(false, false, false, true, false, false),
                 "AssetVehicleDeferredTechnique( false, false, false, true,  false, false )", TT_DEFERRED);
    assetVehicleOfferByName<AssetMorphDepthTechnique>(*this, AssetMorphDepthTechnique::kKey, TT_SHADOW_DEPTH);
}

// Differs from the plain vehicle effect in its G-buffer technique alone, which reads a colour
// mask; the forward technique binds a mask in both effects.
void AssetVehicleMaskEffect::DefineTechniques() {
    AddTechnique(new AssetVehicleTechnique(QS_MEDIUM, false, TS_STAGE_9),
                 "AssetVehicleTechnique(QS_MEDIUM,false, TS_STAGE_9)", TT_FORWARD);
    AddTechnique(new AssetVehicleMaskDeferredTechnique(false, false, false, true, false, false),
                 "AssetVehicleMaskDeferredTechnique( false, false, false, true,  false, false )", TT_DEFERRED);
    assetVehicleOfferByName<AssetMorphDepthTechnique>(*this, AssetMorphDepthTechnique::kKey, TT_SHADOW_DEPTH);
}

// Offers two forward techniques, the low one in stage 9 and the medium one after the fog. The last
// argument of the G-buffer technique selects the transparent shader and keeps both faces, and the
// shadow pass uses the alpha variant of the morphing depth technique.
void AssetVehicleTransparentEffect::DefineTechniques() {
    AddTechnique(new AssetVehicleLowTechnique(QS_LOW, true, TS_STAGE_9),
                 "AssetVehicleLowTechnique(QS_LOW, false, TS_STAGE_9)", TT_FORWARD);
    AddTechnique(new AssetVehicleTechnique(QS_MEDIUM, true, TS_POSTFOG),
                 "AssetVehicleTechnique(QS_MEDIUM, true, TS_POSTFOG)", TT_FORWARD);
    AddTechnique(new AssetVehicleDeferredTechnique(false, false, false, true, false, true),
                 "AssetVehicleDeferredTechnique( false, false, false, true,  false, true )", TT_DEFERRED);
    assetVehicleOfferByName<AssetMorphAlphaDepthTechnique>(*this, AssetMorphAlphaDepthTechnique::kKey, TT_SHADOW_DEPTH);
}

// ---- vibration ----

namespace asset_vehicle {

// Moves the time on the first call with a new frame number and returns the stored time for
// repeats. The has_frame_ flag makes the very first call count as new even if its frame number is
// 0, the value frame_ holds after a reset. The advanced pointer may be null.
float VibrationClock::forFrame(uint32_t frame, float frameTimeMs, bool* advanced) {
    const bool fresh = !has_frame_ || frame != frame_;
    if (advanced) *advanced = fresh;
    if (!fresh) return seconds_;
    has_frame_ = true;
    frame_ = frame;
    // The wrap is tested before the frame is added, so one frame may end past the wrap.
    if (seconds_ >= kWrapSeconds) seconds_ = 0.0f;
    // Frame times arrive in milliseconds: a 16 ms frame adds 0.016 seconds.
    seconds_ += frameTimeMs * kAssetVehicleSecondsPerMillisecond;
    return seconds_;
}

// Flips the sign and returns the new one, so after a reset the calls give -1, 1, -1 and so on.
// Each call changes state, so it belongs to the once-a-frame rebuild and not to each draw. A sign
// of zero would stay zero.
float VibrationClock::nextSign() {
    if (sign_ > 0.0f) {
        sign_ = -1.0f;
    } else if (sign_ < 0.0f) {
        sign_ = 1.0f;
    }
    return sign_;
}

// Clearing has_frame_ makes the next forFrame call advance even if it brings the number of the
// frame just drawn. Since nextSign flips before it returns, the sign of 1 set here makes the next
// matrix start with -1.
void VibrationClock::reset() {
    seconds_ = kStartSeconds;
    sign_ = 1.0f;
    has_frame_ = false;
    frame_ = 0;
    frame_matrix = matrix_t();
}

// Fills the upper three by three part with sines of different speeds and phases; the elements not
// written keep the values of a default matrix. With frequency 1 and 0.001 seconds, b is 2: the
// first row gets the sign, sin 4 and sin 5. The second row uses b = 102, giving sin 153, sin 204
// and sin 255, and the third uses b = 1102. Angles are in radians.
matrix_t vibrationMatrix(float frequency, float seconds, float sign) {
    matrix_t m;
    float b = frequency * seconds * kVibrationPhaseScale;
    m.m[0] = sign;
    m.m[1] = std::sin(2.0f * b);
    m.m[2] = std::sin(2.5f * b);
    b += kUpwardPhaseOffset;
    m.m[4] = std::sin(1.5f * b);
    m.m[5] = std::sin(2.0f * b);
    m.m[6] = std::sin(2.5f * b);
    b += kForwardPhaseOffset;
    m.m[8] = std::sin(1.5f * b);
    m.m[9] = std::sin(2.0f * b);
    m.m[10] = std::sin(2.5f * b);
    return m;
}

}  // namespace asset_vehicle

// ---- forward ----

AssetVehicleTechnique::AssetVehicleTechnique(ETechniqueQualityType quality, bool transparent, TechniqueStage stage)
    : AssetDefaultTechnique(quality, kAssetPriority, stage), transparent_(transparent) {}

AssetVehicleTechnique::~AssetVehicleTechnique() = default;

// Forgets the old variables and stages before loading, so a failed load leaves no pointers into an
// earlier shader. The variables are then created with neutral values that Begin and FillBuffer
// replace.
void AssetVehicleTechnique::Init() {
    morph_value_ = dirt_amount_ = vibration_amount_ = nullptr;
    cube_map_stage_ = color_mask_stage_ = noise_stage_ = noise_normal_stage_ = nullptr;
    dirt_map_stage_ = dirt_normal_stage_ = nullptr;
    animation_variable_ = nullptr;
    dirt_color_ = nullptr;
    dirt_offset_ = nullptr;
    for (auto*& colour : colors_) colour = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(),
                         transparent_ ? "VehicleTransparentEffect" : "VehicleEffect", shader_,
                         emptyVertexDescription())) {
        return;
    }
    morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    color_mask_stage_ = shader_->getTextureStage("color_mask");
    dirt_amount_ = shader_->createVariable("DirtAmount", 0.0f);
    vibration_amount_ = shader_->createVariable("VibrationAmount", 0.0f);
    noise_stage_ = shader_->getTextureStage("noise_3d_tex");
    noise_ = asset_family::loadNoiseVolume(asset_vehicle::kNoiseVolume, "vehicle");
    // The noise volumes are bound here and not per draw; the technique keeps a reference to each
    // in a member.
    bindOrClear(noise_stage_, noise_);
    noise_normal_stage_ = shader_->getTextureStage("noise_normal_3d_tex");
    noise_normal_ = asset_family::loadNoiseVolume(asset_vehicle::kNoiseNormalVolume, "vehicle");
    bindOrClear(noise_normal_stage_, noise_normal_);
    animation_variable_ = shader_->createVariable("AnimationMatrix", matrix_t());
    dirt_map_stage_ = shader_->getTextureStage("dirt_map");
    dirt_normal_stage_ = shader_->getTextureStage("dirt_normal_map");
    dirt_color_ = shader_->createVariable("DirtColor", Point4D(0, 0, 0, 0));
    dirt_offset_ = shader_->createVariable("DirtOffset", Point3D(0, 0, 0));
    createColours(*shader_, colors_);
    // Made once and kept when Init runs again, as it does not depend on the shader.
    if (!body_mask_) body_mask_ = bodyMaskTexture();
    // Resets this instance's copy of the time, not the clock: the next Begin overwrites it with
    // the clock's time.
    animation_time_ = 0.0f;
    vibration_frequency_ = asset_vehicle::kVibrationFrequency;
}

// Takes a new sign from the clock, so calling it a second time in a frame would undo the flip of
// the first call.
void AssetVehicleTechnique::updateAnimationMatrix(float seconds) {
    animation_matrix_ = asset_vehicle::vibrationMatrix(vibration_frequency_, seconds, clock_.nextSign());
}

// Sets what holds for the whole pass before the shader begins: frame constants, surroundings,
// vibration and the terrain's dirt. Draws in FillBuffer add their own values on top.
void AssetVehicleTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    bindOrClear(cube_map_stage_, asset_family::environmentCubeMap());
    advanceVibration(*this, drawnFrame(), clock_, animation_time_, animation_matrix_);
    if (animation_variable_) animation_variable_->set(animation_matrix_);
    if (AbstractTerrain* terrain = AbstractTerrain::current()) {
        // Material 1 of the terrain supplies the dirt's colour and textures, while material 0
        // supplies just the brightness factor.
        ref_ptr<TerrainRenderMaterial> dirt = terrain->getMaterial(1);
        if (dirt) {
            ref_ptr<TerrainRenderMaterial> first = terrain->getMaterial(0);
            // A terrain without a material 0 scales by 1.
            const float scale = first ? first->color_mult_1_ : 1.0f;
            const float* c = dirt->mult_color_;
            // All four components are scaled, alpha included: a colour of 0.5 with a factor of 1.5
            // uploads 0.75.
            if (dirt_color_) dirt_color_->set(Point4D(c[0] * scale, c[1] * scale, c[2] * scale, c[3] * scale));
            bindOrClear(dirt_map_stage_, dirt->diffuse_texture_);
            bindOrClear(dirt_normal_stage_, dirt->normal_texture_);
        } else {
            // On a terrain without material 1 the stages are emptied, so the dirt of an earlier
            // terrain does not stay on the cars.
            if (dirt_map_stage_) dirt_map_stage_->clearTexture();
            if (dirt_normal_stage_) dirt_normal_stage_->clearTexture();
        }
    }
    shader_->begin(false, 0);
}

// Uploads one draw. Values missing from the parameters get a fixed default instead of being
// skipped, because a shader variable keeps what the previous vehicle set.
void AssetVehicleTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true, true);
    if (morph_value_) morph_value_->set(morphTowardTarget(chunk, params));
    // Comes after applyEffectParams so that the 1 is the value this draw ends up with.
    asset_family::setExtFirst(ext_material_params_, 1.0f);
    bindColourMask(color_mask_stage_, params, body_mask_);
    if (vibration_amount_) vibration_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_0, 0.0f));
    if (dirt_amount_) dirt_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_2, 0.0f));
    if (dirt_offset_) {
        dirt_offset_->set(asset_family::vectorOr(params, EffectParams::POINT3D_PARAM_2, Point3D(0, 0, 0)));
    }
    setColours(colors_, params);
    // Without a value the body is drawn unfaded, at 1.
    if (fade_amount_) fade_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_3, 1.0f));
    // Must follow the last set and precede the draw: changes made inside a begun pass reach the
    // device only when committed.
    shader_->commitChanges();
    drawWithOptionalSecond(chunk, component_mask_);
}

// Ends the pass before releasing the dirt texture from its stage; the next Begin binds it again
// from the current terrain.
void AssetVehicleTechnique::End() {
    if (!shader_) return;
    shader_->end();
    if (dirt_map_stage_) dirt_map_stage_->clearTexture();
}

void AssetVehicleTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (material && params) mapForwardMaterial(material, params);
}

// ---- low ----

AssetVehicleLowTechnique::AssetVehicleLowTechnique(ETechniqueQualityType, bool transparent, TechniqueStage stage)
    : AssetDefaultLowTechnique(QS_LOW, kAssetPriority, stage), transparent_(transparent) {}

AssetVehicleLowTechnique::~AssetVehicleLowTechnique() = default;

// Looks up a smaller set of inputs than the normal forward technique: no cube map, noise or dirt.
// The rest follows the same order, with pointers cleared before the load that may fail.
void AssetVehicleLowTechnique::Init() {
    morph_value_ = fade_ = vibration_amount_ = nullptr;
    color_mask_stage_ = nullptr;
    animation_variable_ = nullptr;
    for (auto*& colour : colors_) colour = nullptr;
    if (!initLowAssetShader(AbstractRenderer::getCurrentRenderer(),
                            transparent_ ? "VehicleLowTransparentEffect" : "VehicleLowEffect", shader_,
                            emptyVertexDescription())) {
        return;
    }
    morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    // The starting value of 0 is not what a draw without a fade sees: FillBuffer sets 1 for it.
    fade_ = shader_->createVariable("FadeAmount", 0.0f);
    color_mask_stage_ = shader_->getTextureStage("color_mask");
    vibration_amount_ = shader_->createVariable("VibrationAmount", 0.0f);
    animation_variable_ = shader_->createVariable("AnimationMatrix", matrix_t());
    createColours(*shader_, colors_);
    if (!body_mask_) body_mask_ = bodyMaskTexture();
    animation_time_ = 0.0f;
    vibration_frequency_ = asset_vehicle::kVibrationFrequency;
}

// As in the normal technique, each call uses up one sign flip, so advanceVibration calls it for
// the first Begin of a frame alone.
void AssetVehicleLowTechnique::updateAnimationMatrix(float seconds) {
    animation_matrix_ = asset_vehicle::vibrationMatrix(vibration_frequency_, seconds, clock_.nextSign());
}

// The vibration matrix is uploaded at every Begin, also when the clock did not move, since this
// instance may not yet hold the matrix another one built.
void AssetVehicleLowTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    advanceVibration(*this, drawnFrame(), clock_, animation_time_, animation_matrix_);
    if (animation_variable_) animation_variable_->set(animation_matrix_);
    shader_->begin(false, 0);
}

// Three of the four switches that the normal technique passes as true are false here. Colours,
// mask, morph and fade use the same helpers and defaults, so a car keeps its paint when it changes
// technique.
void AssetVehicleLowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, false, false, false);
    if (morph_value_) morph_value_->set(morphTowardTarget(chunk, params));
    asset_family::setExtFirst(ext_material_params_, 1.0f);
    bindColourMask(color_mask_stage_, params, body_mask_);
    if (vibration_amount_) vibration_amount_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_0, 0.0f));
    setColours(colors_, params);
    if (fade_) fade_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_3, 1.0f));
    shader_->commitChanges();
    drawWithOptionalSecond(chunk, component_mask_);
}

void AssetVehicleLowTechnique::End() {
    if (shader_) shader_->end();
}

void AssetVehicleLowTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (material && params) mapForwardMaterial(material, params);
}

// ---- G-buffer ----

AssetVehicleDeferredTechnique::AssetVehicleDeferredTechnique(bool useStaticLighting, bool skipDetailMaps, bool third,
                                                             bool morph, bool materialFlag, bool transparent)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, kVehicleDeferredStage),
      use_static_lighting_(useStaticLighting),
      skip_detail_maps_(skipDetailMaps),
      third_(third),
      morph_(morph),
      material_flag_(materialFlag),
      transparent_(transparent) {}

AssetVehicleDeferredTechnique::~AssetVehicleDeferredTechnique() = default;

// The combined case has to be tested first, as either single test would also match it. The
// transparent vehicle effect passes morph and transparent as true and so gets the transparent
// morph shader.
const char* AssetVehicleDeferredTechnique::shaderTechnique() const {
    if (morph_ && transparent_) return "AssetVehicleTransparentMorphDeferredEffect";
    if (morph_) return "AssetVehicleMorphDeferredEffect";
    if (transparent_) return "AssetVehicleDeferredTransparentEffect";
    return "AssetVehicleDeferredEffect";
}

// Loads the named shader and collects its inputs; false means the load failed and the pointers
// stay null. The plain and the mask technique share it and differ in the name they pass, so an
// input added here is looked up for both.
bool AssetVehicleDeferredTechnique::loadVehicleShader(const char* technique) {
    morph_value_ = damage_amount_ = rim_amount_ = second_material_id_ = nullptr;
    cube_map_stage_ = noise_stage_ = noise_normal_stage_ = nullptr;
    camera_position_ = nullptr;
    reflects_ = damaged_ = nullptr;
    for (auto*& colour : colors_) colour = nullptr;
    if (!initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), kAssetsDeferredFile, technique, shader_,
                                 emptyVertexDescription())) {
        return false;
    }
    morph_value_ = shader_->createVariable("MorphValue", 0.0f);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    noise_stage_ = shader_->getTextureStage("noise_3d_tex");
    noise_ = asset_family::loadNoiseVolume(asset_vehicle::kNoiseVolume, "vehicle");
    bindOrClear(noise_stage_, noise_);
    damage_amount_ = shader_->createVariable("DamageAmount", 0.0f);
    rim_amount_ = shader_->createVariable("RimAmount", 0.0f);
    camera_position_ = shader_->createVariable("CameraPosition", Point3D(0, 0, 0));
    noise_normal_stage_ = shader_->getTextureStage("noise_normal_3d_tex");
    noise_normal_ = asset_family::loadNoiseVolume(asset_vehicle::kNoiseNormalVolume, "vehicle");
    bindOrClear(noise_normal_stage_, noise_normal_);
    second_material_id_ = shader_->createVariable("SecondMaterialId", kFallbackSecondMaterialId);
    // Both switches start on, so the full program is the default until drawVehicle decides per
    // draw.
    reflects_ = shader_->createVariable("VehicleReflects", true);
    damaged_ = shader_->createVariable("VehicleDamaged", true);
    createColours(*shader_, colors_);
    return true;
}

// Drops the welded copies before the shader is loaded again; they are built anew when drawn.
void AssetVehicleDeferredTechnique::Init() {
    welded_.clear();
    loadVehicleShader(shaderTechnique());
}

// Lets go of unused welded copies at the start of a pass, before any draw of this pass asks for
// one.
void AssetVehicleDeferredTechnique::Begin() {
    welded_.forgetUnused();
    AssetDefaultDeferredTechnique::Begin();
}

// Does the whole G-buffer draw for both techniques: uploads the parameters, sets the cull mode,
// then picks the geometry. Callers must have checked the shader, which is used here without a
// test, and must bind extra textures first, because the commit and the draw happen inside.
void AssetVehicleDeferredTechnique::drawVehicle(const GeoChunk* chunk, const EffectParams& params) {
    bindOrClear(cube_map_stage_, asset_family::environmentCubeMap());
    if (camera_position_) {
        camera_position_->set(cameraPosition(renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer()));
    }
    applyEffectParams(params, true, !skip_detail_maps_, !skip_detail_maps_);
    if (morph_ && morph_value_) morph_value_->set(morphTowardTarget(chunk, params));
    // An unset id takes the fallback id, never the unset marker.
    if (second_material_id_) {
        second_material_id_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_1, kFallbackSecondMaterialId));
    }
    const float damage = asset_family::floatOr(params, EffectParams::FLOAT_PARAM_2, 0.0f);
    if (damage_amount_) damage_amount_->set(damage);
    // The shader clamps both amounts to [0, 1]: at 0 or below the reflection and the damage leave the body as it
    // is, so their fetches are left out of the program.
    const Point4D* ext = ext_material_params_ ? ext_material_params_->get() : nullptr;
    // Without the material variable the reflection stays on, as there is no amount to show that it
    // can be left out.
    if (reflects_) reflects_->set(!ext || ext->y > 0.0f);
    if (damaged_) damaged_->set(damage > 0.0f);
    setColours(colors_, params);
    shader_->commitChanges();
    // The uploads above still happen for a null chunk; only the geometry is skipped.
    if (!chunk) return;
    AbstractRenderer* renderer = renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer();
    // The pass puts the view's own mode back when it ends.
    if (renderer) renderer->setCullMode(faceCullMode(params, viewProjection(renderer)));
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    // Welded copies serve only draws without static lighting: a light stream is read with the
    // chunk's own vertex indices, so it has to go with the chunk's own vertices.
    if (!use_static_lighting_) {
        if (GeoChunk* welded = welded_.copyOf(*chunk)) {
            // The first copy is replaced by one with an allowed edge length only when a placement
            // and a renderer are known, because the length is worked out from the distance and the
            // screen height.
            const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
            if (models.matrices_ && models.count_ > 0 && renderer) {
                const float allowed =
                    collapsibleLength(models.matrices_[0], viewProjection(renderer), welded_.reachOf(*chunk),
                                      static_cast<float>(renderer->getScreenHeight()));
                welded = welded_.copyOf(*chunk, allowed);
            }
            welded->draw();
        } else {
            drawWithOptionalSecond(chunk, component_mask_);
        }
        return;
    }
    // The pointer is untyped and must have been stored as a LitObject. The dynamic cast then gives
    // null for lit objects of another kind, which fall to the unlit draw below.
    const auto* object = static_cast<const LitObject*>(params.Get(EffectParams::VOID_PARAM_0));
    const auto* lit = object ? dynamic_cast<const StaticLitObject*>(object) : nullptr;
    ref_ptr<VertexBuffer> light = lit ? lit->getStaticLightingBuffer() : ref_ptr<VertexBuffer>();
    // No object, another kind of object or a missing buffer all end in a draw with one stream.
    if (!light) {
        drawn->draw();
        return;
    }
    // The chunk may be drawn again elsewhere, so its own second stream is put back after the draw.
    // Left in place, the light buffer would pass for a morph target in morphTowardTarget.
    VertexBuffer* previous = drawn->getVertices(kAssetVehicleSecondStream);
    drawn->setVertices(light.get(), kAssetVehicleSecondStream);
    drawn->drawMultipleStreams(kAssetVehicleTwoStreams);
    drawn->setVertices(previous, kAssetVehicleSecondStream);
}

// Gives the model-space length that covers kCollapsePixels on screen at the body's nearest point.
// With w = 60, reach 3 and scale 2, the nearest depth is 60 - 3 * 2 = 54. A height of 1080 and an
// up length of 1 give 540 rows, so the result is kCollapsePixels * 54 / (540 * 2), or 0.05 units
// per pixel allowed.
float AssetVehicleDeferredTechnique::collapsibleLength(const matrix_t& model, const matrix_t& viewProjection,
                                                       float reach, float height) {
    // The model's largest scale along its axes (points are row vectors: rows 0 to 2 are its axes in the world).
    float scale = 0.0f;
    // An uneven scale counts by its longest axis: lengths 1, 1 and 2 give 2, which keeps the
    // allowed length on the small side.
    for (int r = 0; r < 3; ++r) scale = std::max(scale, Point3D(model(r, 0), model(r, 1), model(r, 2)).mag());
    // The w of the transformed origin serves as its depth; taking off the scaled reach gives the
    // depth of the closest point the body can have.
    const Point4D origin = viewProjection.transform4D(model.getTrans());
    const float nearest = origin.w - reach * scale;
    // The screen's rows per world unit along the view's up, at unit depth.
    const float rows = 0.5f * height * Point3D(viewProjection(0, 1), viewProjection(1, 1), viewProjection(2, 1)).mag();
    // Written as negated comparisons so that a NaN also returns 0. A body that reaches the camera
    // plane has no positive nearest depth and gets 0 as well, as does a zero scale.
    if (!(nearest > 0.0f) || !(rows > 0.0f) || !(scale > 0.0f)) return 0.0f;
    return kCollapsePixels * nearest / (rows * scale);
}

// Works from the first model matrix alone, or a default matrix when the draw has none. The model
// stands left of the view projection because points are row vectors.
int AssetVehicleDeferredTechnique::faceCullMode(const EffectParams& params, const matrix_t& viewProjection) const {
    // A car body is a closed shell seen from outside: the faces turned from the camera lie behind its near ones,
    // and drawn both-sided they run the whole fragment program only to be overwritten or depth-rejected. The
    // transparent parts may be open panes, and a material may ask for both sides: those keep both.
    if (transparent_ || params.readFlag(EffectParams::FLAG_0)) return SceneRenderJob::CULL_NONE;
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    const matrix_t model = models.matrices_ && models.count_ > 0 ? models.matrices_[0] : matrix_t();
    // The side turned away is found from the whole transform: a mirrored placement turns the winding over.
    return DepthOnly_Technique::turnedAwayCullMode(model * viewProjection);
}

void AssetVehicleDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    drawVehicle(chunk, params);
}

// Copies what the draw needs from the material, and does nothing if either pointer is null. The
// cube map amount goes into y, with x and z at 0.
void AssetVehicleDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(0, asset_family::materialFloat(*material, "cubemap_amount"), 0));
    asset_family::mapDeferredMaterialIds(*material, *params);
    // faceCullMode reads this flag back at draw time and then keeps both sides.
    params->setFlag(EffectParams::FLAG_0, material->getBoolStringParam("DisableFaceCulling"));
    params->setFlag(EffectParams::FLAG_1, material->getBoolStringParam("DisableTerrainShadow"));
    // The flag is set but not cleared here: with material_flag_ false, whatever the parameters
    // already held stays.
    if (material_flag_) params->setFlag(EffectParams::FLAG_3, true);
}

// Passes its own shader name to the shared loader, so the morph and transparent choices of
// shaderTechnique do not apply. The mask stage is cleared first, which leaves it null after a
// failed load.
void AssetVehicleMaskDeferredTechnique::Init() {
    color_mask_stage_ = nullptr;
    if (!loadVehicleShader(kShaderTechnique)) return;
    color_mask_stage_ = shader_->getTextureStage("color_mask");
    if (!body_mask_) body_mask_ = bodyMaskTexture();
}

void AssetVehicleMaskDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // The mask has to be bound before drawVehicle, which commits and draws; bound afterwards it
    // would colour the next car.
    bindColourMask(color_mask_stage_, params, body_mask_);
    drawVehicle(chunk, params);
}
