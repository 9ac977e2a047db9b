/*
 * Registers the techniques of the clean and dirty avatar effects and implements the deferred ones.
 * A family technique is configured by its constructor with shader names, mesh type, transparency
 * and face tones; per chunk it sets all values in prepareDraw and then draws. The dirty techniques
 * wrap the same path: they bind extra variables after the base Init, take dirt from the terrain
 * once per pass, and set dirt and glow between prepareDraw and drawChunk. Shader variables keep
 * their values between draws, so missing input is replaced by defaults instead of being skipped. A
 * joint buffer object puts the joints and a texture into a draw's parameters.
 */
#include "Graphics/gfx/techniques/assets/AvatarFamilyTechniques.h"

#include <cmath>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AvatarDrawRecords.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

using asset_shader::addSharedTechnique;

namespace {

// One mask for body, shiny body and head alike, set by Init once the shader is loaded. It holds
// tangent and binormal besides the skinning components.
constexpr uint32_t kAvatarComponents = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_NORMAL |
                                       VertexElement::COMPONENT_TEXCOORD0 | VertexElement::COMPONENT_BLENDWEIGHT |
                                       VertexElement::COMPONENT_BLENDINDICES | VertexElement::COMPONENT_TANGENT |
                                       VertexElement::COMPONENT_BINORMAL;

// The bound values of a draw without a material block, so that no draw inherits the previous one's.
void defaultColours(std::array<ShaderVariable<Point4D>*, 3>& custom, ShaderVariable<Point4D>* transparency,
                    ShaderVariable<Point4D>* reflectivity) {
    // All four channels get the same default, alpha included. Each variable is tested because it
    // may be unbound.
    const float c = avatar_family::kDefaultCustomColour;
    for (auto* colour : custom) {
        if (colour) colour->set(Point4D(c, c, c, c));
    }
    if (transparency) transparency->set(Point4D(0, 0, 0, 0));
    if (reflectivity) reflectivity->set(Point4D(0, 0, 0, 0));
}

}  // namespace

// ---- effects ----

void AvatarBodyEffect::DefineTechniques() {
    // The forward, deferred and reflection techniques take the transparency flag, so each effect
    // creates its own and puts the flag in the name. The depth technique takes no argument and is
    // shared.
    AddTechnique(new AvatarBodyTechnique(false), "AvatarBodyTechnique(false)", TT_FORWARD);
    AddTechnique(new AvatarBodyDeferredTechnique(false), "AvatarBodyDeferredTechnique(false)", TT_DEFERRED);
    addSharedTechnique<AvatarBodyDepthTechnique>(*this, AvatarBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    AddTechnique(new AvatarBodyDeferredReflectionTechnique(false), "AvatarBodyDeferredReflectionTechnique(false)",
                 TT_DEFERRED_REFLECTION);
}

void AvatarBodyTransparentEffect::DefineTechniques() {
    AddTechnique(new AvatarBodyTechnique(true), "AvatarBodyTechnique(true)", TT_FORWARD);
    AddTechnique(new AvatarBodyDeferredTechnique(true), "AvatarBodyDeferredTechnique(true)", TT_DEFERRED);
    addSharedTechnique<AvatarBodyDepthTechnique>(*this, AvatarBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    AddTechnique(new AvatarBodyDeferredReflectionTechnique(true), "AvatarBodyDeferredReflectionTechnique(true)",
                 TT_DEFERRED_REFLECTION);
}

void AvatarShinyBodyEffect::DefineTechniques() {
    AddTechnique(new AvatarShinyBodyTechnique(false), "AvatarShinyBodyTechnique(false)", TT_FORWARD);
    AddTechnique(new AvatarShinyBodyDeferredTechnique(false), "AvatarShinyBodyDeferredTechnique(false)", TT_DEFERRED);
    addSharedTechnique<AvatarShinyBodyDepthTechnique>(*this, AvatarShinyBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    AddTechnique(new AvatarShinyBodyDeferredReflectionTechnique(false),
                 "AvatarShinyBodyDeferredReflectionTechnique(false)", TT_DEFERRED_REFLECTION);
}

void AvatarShinyBodyTransparentEffect::DefineTechniques() {
    AddTechnique(new AvatarShinyBodyTechnique(true), "AvatarShinyBodyTechnique(true)", TT_FORWARD);
    AddTechnique(new AvatarShinyBodyDeferredTechnique(true), "AvatarShinyBodyDeferredTechnique(true)", TT_DEFERRED);
    addSharedTechnique<AvatarShinyBodyDepthTechnique>(*this, AvatarShinyBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    AddTechnique(new AvatarShinyBodyDeferredReflectionTechnique(true),
                 "AvatarShinyBodyDeferredReflectionTechnique(true)", TT_DEFERRED_REFLECTION);
}

// Heads have no transparent variant and no constructor flag, so all four techniques are shared by
// class name.
void AvatarHeadEffect::DefineTechniques() {
    addSharedTechnique<AvatarHeadTechnique>(*this, AvatarHeadTechnique::kName, TT_FORWARD);
    addSharedTechnique<AvatarHeadDeferredTechnique>(*this, AvatarHeadDeferredTechnique::kName, TT_DEFERRED);
    addSharedTechnique<AvatarHeadDepthTechnique>(*this, AvatarHeadDepthTechnique::kName, TT_SHADOW_DEPTH);
    addSharedTechnique<AvatarHeadDeferredReflectionTechnique>(*this, AvatarHeadDeferredReflectionTechnique::kName,
                                                              TT_DEFERRED_REFLECTION);
}

void AvatarDirtyBodyEffect::DefineTechniques() {
    AddTechnique(new AvatarDirtyBodyTechnique(false), "AvatarDirtyBodyTechnique(false)", TT_FORWARD);
    AddTechnique(new AvatarDirtyBodyDeferredTechnique(false), "AvatarDirtyBodyDeferredTechnique(false)", TT_DEFERRED);
    addSharedTechnique<AvatarBodyDepthTechnique>(*this, AvatarBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    // Dirty bodies are reflected with the clean opaque body technique, so the reflection gets no
    // dirt or glow values. The transparent dirty body effect registers the same one.
    AddTechnique(new AvatarBodyDeferredReflectionTechnique(false), "AvatarBodyDeferredReflectionTechnique(false)",
                 TT_DEFERRED_REFLECTION);
}

void AvatarDirtyBodyTransparentEffect::DefineTechniques() {
    AddTechnique(new AvatarDirtyBodyTechnique(true), "AvatarDirtyBodyTechnique(true)", TT_FORWARD);
    AddTechnique(new AvatarDirtyBodyDeferredTechnique(true), "AvatarDirtyBodyDeferredTechnique(true)", TT_DEFERRED);
    addSharedTechnique<AvatarBodyDepthTechnique>(*this, AvatarBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    AddTechnique(new AvatarBodyDeferredReflectionTechnique(false), "AvatarBodyDeferredReflectionTechnique(false)",
                 TT_DEFERRED_REFLECTION);
}

void AvatarDirtyShinyBodyEffect::DefineTechniques() {
    AddTechnique(new AvatarDirtyShinyBodyTechnique(false), "AvatarDirtyShinyBodyTechnique(false)", TT_FORWARD);
    AddTechnique(new AvatarDirtyShinyBodyDeferredTechnique(false), "AvatarDirtyShinyBodyDeferredTechnique(false)",
                 TT_DEFERRED);
    addSharedTechnique<AvatarShinyBodyDepthTechnique>(*this, AvatarShinyBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    AddTechnique(new AvatarShinyBodyDeferredReflectionTechnique(false),
                 "AvatarShinyBodyDeferredReflectionTechnique(false)", TT_DEFERRED_REFLECTION);
}

void AvatarDirtyShinyBodyTransparentEffect::DefineTechniques() {
    AddTechnique(new AvatarDirtyShinyBodyTechnique(true), "AvatarDirtyShinyBodyTechnique(true)", TT_FORWARD);
    AddTechnique(new AvatarDirtyShinyBodyDeferredTechnique(true), "AvatarDirtyShinyBodyDeferredTechnique(true)",
                 TT_DEFERRED);
    addSharedTechnique<AvatarShinyBodyDepthTechnique>(*this, AvatarShinyBodyDepthTechnique::kName, TT_SHADOW_DEPTH);
    AddTechnique(new AvatarShinyBodyDeferredReflectionTechnique(false),
                 "AvatarShinyBodyDeferredReflectionTechnique(false)", TT_DEFERRED_REFLECTION);
}

void AvatarDirtyHeadEffect::DefineTechniques() {
    addSharedTechnique<AvatarDirtyHeadTechnique>(*this, AvatarDirtyHeadTechnique::kName, TT_FORWARD);
    addSharedTechnique<AvatarDirtyHeadDeferredTechnique>(*this, AvatarDirtyHeadDeferredTechnique::kName, TT_DEFERRED);
    // The same depth technique as the clean head: dirt plays no part in the depth pass.
    addSharedTechnique<AvatarHeadDepthTechnique>(*this, AvatarHeadDepthTechnique::kName, TT_SHADOW_DEPTH);
    addSharedTechnique<AvatarHeadDeferredReflectionTechnique>(*this, AvatarHeadDeferredReflectionTechnique::kName,
                                                              TT_DEFERRED_REFLECTION);
}

// ---- family techniques ----

template <typename Base>
AvatarFamilyTechnique<Base>::AvatarFamilyTechnique(const char* technique, const char* transparentTechnique,
                                                   int meshType, bool transparent, bool tones)
    : Base(transparent ? TS_STAGE_10 : TS_STAGE_7),
      technique_(technique),
      transparent_technique_(transparentTechnique),
      transparent_(transparent),
      tones_(tones) {
    // Assigned in the body because the field belongs to a base class and cannot appear in this
    // initializer list. A fixed value replaces kMeshTypeFromLayout, so the chunk's layout no
    // longer decides the mesh type.
    this->fixed_mesh_type_ = meshType;
}

// Leaves the component mask alone when the shader cannot be made. FillBuffer then relies on its
// own shader test.
template <typename Base>
void AvatarFamilyTechnique<Base>::Init() {
    if (!this->initAvatarShader(shaderTechnique())) return;
    this->component_mask_ = kAvatarComponents;
}

// Sets everything a chunk needs but does not draw, so that the dirty technique can add its values
// before drawChunk commits them.
template <typename Base>
void AvatarFamilyTechnique<Base>::prepareDraw(const GeoChunk* chunk, const EffectParams& params) {
    // copyColourRecord changes nothing without a record, so calling it alone would leave the
    // previous chunk's colours in the variables. The defaults cover that case.
    if (params.Get(EffectParams::VOID_PARAM_1)) {
        this->copyColourRecord(params);
    } else {
        defaultColours(this->custom_colours_, this->transparency_, this->reflectivity_);
    }
    if (tones_) {
        // A head without tones of its own paints none, never the previous head's.
        AvatarToneSet tones{};
        // The result can be ignored: without a record the tones stay as initialised, all zero, and
        // those zeros are copied over the previous head's tones.
        avatar_records::faceTones(params, tones);
        this->copyToneSet(tones);
    }
    avatar_support::installJointStream(chunk, params);
    this->setMaterialParameters(chunk, params);
}

template <typename Base>
void AvatarFamilyTechnique<Base>::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!this->shader_) return;
    prepareDraw(chunk, params);
    this->drawChunk(chunk);
}

// The member bodies are in this source file, so other sources can link only the bases instantiated
// here. A further base needs its own line.
template class AvatarFamilyTechnique<AvatarDeferredTechnique>;
template class AvatarFamilyTechnique<AvatarDeferredReflectionTechnique>;

AvatarBodyDeferredTechnique::AvatarBodyDeferredTechnique(bool transparent)
    : AvatarBodyDeferredTechnique("AvatarDeferredNormalBody", "AvatarDeferredNormalBodyTransparent", transparent) {}

// Takes the shader names as arguments so that the dirty body can reuse this class with its own
// shaders while keeping the body mesh type and no face tones.
AvatarBodyDeferredTechnique::AvatarBodyDeferredTechnique(const char* technique, const char* transparentTechnique,
                                                         bool transparent)
    : AvatarFamilyTechnique(technique, transparentTechnique, kMeshBody, transparent, false) {}

// Loads the same shader techniques as the deferred body, but on top of the reflection base. The
// head differs: its reflection has a shader technique of its own.
AvatarBodyDeferredReflectionTechnique::AvatarBodyDeferredReflectionTechnique(bool transparent)
    : AvatarFamilyTechnique("AvatarDeferredNormalBody", "AvatarDeferredNormalBodyTransparent", kMeshBody, transparent,
                            false) {}

AvatarShinyBodyDeferredTechnique::AvatarShinyBodyDeferredTechnique(bool transparent)
    : AvatarShinyBodyDeferredTechnique("AvatarDeferredNormalShinyBody", "AvatarDeferredNormalShinyBodyTransparent",
                                       transparent) {}

AvatarShinyBodyDeferredTechnique::AvatarShinyBodyDeferredTechnique(const char* technique,
                                                                   const char* transparentTechnique, bool transparent)
    : AvatarFamilyTechnique(technique, transparentTechnique, kMeshShinyBody, transparent, false) {}

AvatarShinyBodyDeferredReflectionTechnique::AvatarShinyBodyDeferredReflectionTechnique(bool transparent)
    : AvatarFamilyTechnique("AvatarDeferredNormalShinyBody", "AvatarDeferredNormalShinyBodyTransparent", kMeshShinyBody,
                            transparent, false) {}

AvatarHeadDeferredTechnique::AvatarHeadDeferredTechnique() : AvatarHeadDeferredTechnique("AvatarDeferredNormalHead") {}

// The name is passed twice because a head is never transparent, so it always draws in stage 7. The
// last argument turns on the face tones.
AvatarHeadDeferredTechnique::AvatarHeadDeferredTechnique(const char* technique)
    : AvatarFamilyTechnique(technique, technique, kMeshHead, false, true) {}

AvatarHeadDeferredReflectionTechnique::AvatarHeadDeferredReflectionTechnique()
    : AvatarFamilyTechnique("AvatarReflectionHead", "AvatarReflectionHead", kMeshHead, false, true) {}

// ---- dirt and glow ----

float AvatarGlowSwing::glow(float amount, uint32_t frame, float frameTimeMs) {
    // Zero and negative amounts come back unchanged, and so does NaN, which fails the comparison
    // too. The swing does not advance for such a draw.
    if (!(amount > 0.0f)) return amount;
    // The phase moves once per frame number, however many chunks are drawn, so all chunks using
    // this swing in one frame share the same phase. The first call with a positive amount always
    // counts as a new frame.
    if (!has_frame_ || frame != frame_) {
        has_frame_ = true;
        frame_ = frame;
        phase_ += (direction_ ? -1.0f : 1.0f) * frameTimeMs * kRate;
        // The phase runs back and forth between -kTurn and kTurn. Only the direction changes at
        // the ends; the phase is not clamped, so a long frame can carry it past the end before it
        // returns.
        if (phase_ <= -kTurn && direction_) {
            direction_ = false;
        } else if (phase_ >= kTurn) {
            direction_ = true;
        }
    }
    const float s = std::sin(3.0f * phase_);
    // The sine lies between -1 and 1, so the factor stays within 0.8 and 1.2: an amount of 0.5
    // gives a glow between 0.4 and 0.6. The test below also turns a NaN into 0.
    const float value = (0.2f * s + 1.0f) * amount;
    return value > 0.0f ? value : 0.0f;
}

// Drops the stages and variables, which belong to one shader. The noise volume is not among them;
// bind assigns it anew.
void AvatarDirtBindings::clear() {
    noise_stage = nullptr;
    dirt_amount = nullptr;
    dirt_map = nullptr;
    dirt_colour = nullptr;
    dirt_offset = nullptr;
    camera_position = nullptr;
    glow_factor = nullptr;
    glow_fade_in = nullptr;
}

// Must run after the shader is loaded. The starting values mean no dirt and no glow until setFrame
// and setDraw supply real ones.
void AvatarDirtBindings::bind(Shader& shader) {
    noise_stage = shader.getTextureStage("noise_3d_tex");
    dirt_amount = shader.createVariable("AvatarDirtAmount", 0.0f);
    // The noise volume is the same for every draw, so it is put on its stage once here and not per
    // pass. If it cannot be loaded, the stage is emptied.
    noise = asset_family::loadNoiseVolume(kNoiseVolume, "avatar");
    if (noise_stage) {
        if (noise) {
            noise_stage->takeTexture(noise);
        } else {
            noise_stage->clearTexture();
        }
    }
    dirt_map = shader.getTextureStage("dirt_map");
    dirt_colour = shader.createVariable("AvatarDirtColor", Point4D(0, 0, 0, 0));
    dirt_offset = shader.createVariable("AvatarDirtOffset", Point3D(0, 0, 0));
    camera_position = shader.createVariable("CameraPosition", Point3D(0, 0, 0));
    glow_factor = shader.createVariable("GlowFactor", 0.0f);
    glow_fade_in = shader.createVariable("GlowFadeInFactor", Point3D(1, 1, 1));
}

// Takes the pass's dirt look from the current terrain. It runs in each Begin because the terrain
// may have changed or gone since the last pass.
void AvatarDirtBindings::setFrame(AbstractRenderer* renderer) {
    AbstractTerrain* terrain = AbstractTerrain::current();
    ref_ptr<TerrainRenderMaterial> dirt = terrain ? terrain->getMaterial(1) : ref_ptr<TerrainRenderMaterial>();
    ref_ptr<TerrainRenderMaterial> first = terrain ? terrain->getMaterial(0) : ref_ptr<TerrainRenderMaterial>();
    // Both materials are needed: colour and texture come from material 1, the multiplier from
    // material 0. A terrain with only one of them counts as having no dirt.
    if (dirt && first) {
        const float* c = dirt->mult_color_;
        const float k = first->color_mult_1_;
        // The multiplier scales alpha as well: a channel of 0.5 with a multiplier of 2 gives 1.
        if (dirt_colour) dirt_colour->set(Point4D(c[0] * k, c[1] * k, c[2] * k, c[3] * k));
        if (dirt_map) {
            if (dirt->diffuse_texture_) {
                dirt_map->takeTexture(dirt->diffuse_texture_);
            } else {
                dirt_map->clearTexture();
            }
        }
    } else {
        // No terrain to take dirt from: no dirt, never the last terrain's.
        if (dirt_colour) dirt_colour->set(Point4D(0, 0, 0, 0));
        if (dirt_map) dirt_map->clearTexture();
    }
    if (camera_position) camera_position->set(asset_shader::cameraPosition(renderer));
}

// Parameters that are not set count as zero, so a clean chunk does not inherit the dirt of the one
// before. The swing is passed by reference because its phase has to last from draw to draw.
void AvatarDirtBindings::setDraw(const EffectParams& params, AvatarGlowSwing& swing, const DrawnFrame& frame) {
    const float amount = params.IsSet(EffectParams::FLOAT_PARAM_2) ? params.Get(EffectParams::FLOAT_PARAM_2) : 0.0f;
    const Point3D offset =
        params.IsSet(EffectParams::POINT3D_PARAM_2) ? params.Get(EffectParams::POINT3D_PARAM_2) : Point3D(0, 0, 0);
    if (dirt_amount) dirt_amount->set(amount);
    if (dirt_offset) dirt_offset->set(offset);
    // The dirt amount also drives the glow, so a chunk without dirt gets a glow of 0.
    const float glow = swing.glow(amount, frame.number, frame.time_step_ms);
    if (glow_factor) glow_factor->set(glow);
    // The same point serves as dirt offset and as glow fade-in. When it is not set, the fade-in
    // becomes (0, 0, 0), not the (1, 1, 1) given in bind.
    if (glow_fade_in) glow_fade_in->set(offset);
}

// Takes the terrain's texture off the stage; the next setFrame puts it back. The noise volume
// stays, since only bind sets it.
void AvatarDirtBindings::end() {
    if (dirt_map) dirt_map->clearTexture();
}

template <typename Base>
void AvatarDirtyTechnique<Base>::Init() {
    // The order matters: the old bindings go first, then the base loads the shader, and binding
    // follows only if there is one. After a failed load no pointer to the old shader is left.
    dirt_.clear();
    Base::Init();
    if (this->shader_) dirt_.bind(*this->shader_);
}

// Does its own start of the pass without calling the base Begin. Dirt values are set once the
// shader has begun.
template <typename Base>
void AvatarDirtyTechnique<Base>::Begin() {
    if (!this->shader_) return;
    this->setFrameParameters();
    this->shader_->begin(false, 0);
    // Falls back to the current renderer when the technique holds none, as the camera position is
    // read from it.
    dirt_.setFrame(this->renderer_ ? this->renderer_ : AbstractRenderer::getCurrentRenderer());
}

template <typename Base>
void AvatarDirtyTechnique<Base>::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!this->shader_) return;
    this->prepareDraw(chunk, params);
    // Has to stand between the two calls: drawChunk commits the variables, so values set after it
    // would miss this chunk.
    dirt_.setDraw(params, swing(), this->drawnFrame());
    this->drawChunk(chunk);
}

template <typename Base>
void AvatarDirtyTechnique<Base>::End() {
    if (!this->shader_) return;
    this->shader_->end();
    // The dirt map is released only after the shader has ended, so it stays bound for the whole
    // pass.
    dirt_.end();
}

// Only these three clean techniques have a dirty form; another one needs its own instantiation
// here.
template class AvatarDirtyTechnique<AvatarBodyDeferredTechnique>;
template class AvatarDirtyTechnique<AvatarShinyBodyDeferredTechnique>;
template class AvatarDirtyTechnique<AvatarHeadDeferredTechnique>;

// Changes only the shader names; mesh type and stage come from the clean body. With true it loads
// "AvatarDeferredDirtyBodyTransparent", draws in stage 10 and keeps mesh type 0.
AvatarDirtyBodyDeferredTechnique::AvatarDirtyBodyDeferredTechnique(bool transparent)
    : AvatarDirtyTechnique("AvatarDeferredDirtyBody", "AvatarDeferredDirtyBodyTransparent", transparent) {}

AvatarDirtyShinyBodyDeferredTechnique::AvatarDirtyShinyBodyDeferredTechnique(bool transparent)
    : AvatarDirtyTechnique("AvatarDeferredDirtyShinyBody", "AvatarDeferredDirtyShinyBodyTransparent", transparent) {}

AvatarDirtyHeadDeferredTechnique::AvatarDirtyHeadDeferredTechnique()
    : AvatarDirtyTechnique("AvatarDeferredDirtyHead") {}

// ---- joint buffer ----

AvatarJointBufferM3D::AvatarJointBufferM3D(ref_ptr<VertexBuffer> joints, uint32_t count, ManagedTexture2* texture)
    : joints_(std::move(joints)), count_(count), texture_(texture) {}

AvatarJointBufferM3D::~AvatarJointBufferM3D() = default;

// Writes the joints and the texture into one draw's parameters, so it has to be called before that
// draw is issued. The object itself is not changed and can be applied to several draws.
void AvatarJointBufferM3D::applyTo(EffectParams& params) const {
    // The slot marks a joint buffer by a count of 0, so it is never read as model matrices; the buffer keeps
    // its own count.
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, avatar_support::jointStreamSlot(joints_.get()));
    params.Set(EffectParams::TEXTURE_PARAM_7, texture_);
}
