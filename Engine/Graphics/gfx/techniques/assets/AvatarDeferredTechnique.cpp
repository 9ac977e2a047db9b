/*
 * Sets up and draws avatar meshes for the deferred pass. initAvatarShader loads the shader and
 * caches its variables and samplers; Begin then writes the camera values and opens the shader. For
 * each mesh the setters write material, colours and tones, and drawChunk commits and draws them,
 * so it has to come last, before End closes the shader. The cached pointers may be null and are
 * tested before use; a draw without a material block keeps the colours and address modes of an
 * earlier one.
 */
#include "Graphics/gfx/techniques/assets/AvatarDeferredTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"
#include "Graphics/gfx/techniques/assets/AvatarTechniqueSupport.h"

namespace {

constexpr int kAvatarDeferredPriority = 10;
const Point3D kDefaultDirFromLight(0.0f, 0.8f, 0.8f);
const Point3D kSnowTexShift(0.5f, 0.5f, 0.0f);
const Point3D kAvatarDeferredWhite(1.0f, 1.0f, 1.0f);
constexpr int kAxisU = 0;
constexpr int kAxisV = 1;
constexpr int kAddressClamp = 0;
constexpr int kAddressWrap = 1;

// Index i is fed from custom_colour_[i] of the material block, so the order here must match that
// array.
const char* const kCustomColourNames[3] = {"CustomColor1", "CustomColor2", "CustomColor3"};
// In the order of the tone set's fields, not of their declaration in the shader.
const char* const kToneNames[AvatarToneSet::NUM_TONES] = {
    "SkinTone",      "Hair",       "MouthTone",        "IrisTone",        "EyeBrowTone",
    "EyeShadowTone", "FacialHair", "SkinFeature1Tone", "SkinFeature2Tone"};
// Sampler i receives texture parameter i, which makes the position in this list part of the
// contract with the callers.
const char* const kSamplerNames[AvatarDeferredTechnique::kNumSamplers] = {"tex0", "tex1", "tex2", "tex3",
                                                                          "tex4", "tex5", "tex6"};

}  // namespace

AvatarDeferredTechnique::AvatarDeferredTechnique(TechniqueStage stage)
    : AbstractShaderTechnique(QS_MEDIUM, kAvatarDeferredPriority, stage) {}

AvatarDeferredTechnique::~AvatarDeferredTechnique() = default;

// Derived classes with bindings of their own override this and call it, because initAvatarShader
// relies on it to clear everything.
void AvatarDeferredTechnique::resetBindings() {
    dir_from_light_ = nullptr;
    camera_position_ = nullptr;
    material_params_ = nullptr;
    ext_material_params_ = nullptr;
    snow_amount_ = nullptr;
    snow_tex_shift_ = nullptr;
    alpha_fade_ = nullptr;
    mesh_type_ = nullptr;
    custom_colours_.fill(nullptr);
    transparency_ = nullptr;
    reflectivity_ = nullptr;
    tones_.fill(nullptr);
    samplers_.fill(nullptr);
    view_matrix_ = nullptr;
}

bool AvatarDeferredTechnique::initAvatarShader(const std::string& technique) {
    // A reload replaces the shader: nothing may point into the old one.
    resetBindings();
    // On failure the caller gets false with every binding still null from the reset above.
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, technique,
                    asset_shader::emptyVertexDescription())) {
        return false;
    }
    dir_from_light_ = shader_->createVariable<Point3D>("DirFromLight", kDefaultDirFromLight);
    camera_position_ = shader_->createVariable<Point3D>("CameraPosition", Point3D(0.0f, 0.0f, 0.0f));
    material_params_ = shader_->createVariable<Point3D>("material_params", Point3D(0.0f, 0.0f, 0.0f));
    ext_material_params_ = shader_->createVariable<Point3D>("ext_material_params", Point3D(0.0f, 0.0f, 0.0f));
    snow_amount_ = shader_->createVariable<float>("SnowAmount", 0.0f);
    snow_tex_shift_ = shader_->createVariable<Point3D>("SnowTexShift", kSnowTexShift);
    // 1 leaves the mesh unfaded, the same value setMaterialParameters falls back to when the draw
    // gives no fade.
    alpha_fade_ = shader_->createVariable<float>("AlphaFade", 1.0f);
    mesh_type_ = shader_->createVariable<int>("MeshType", 0);
    for (int i = 0; i < 3; ++i) custom_colours_[i] = shader_->createVariable<Point4D>(kCustomColourNames[i], Point4D());
    transparency_ = shader_->createVariable<Point4D>("Transparency", Point4D());
    reflectivity_ = shader_->createVariable<Point4D>("Reflectivity", Point4D());
    for (int i = 0; i < AvatarToneSet::NUM_TONES; ++i)
        tones_[i] = shader_->createVariable<Point4D>(kToneNames[i], Point4D());
    for (int i = 0; i < kNumSamplers; ++i) samplers_[i] = shader_->getTextureStage(kSamplerNames[i]);
    view_matrix_ = shader_->createVariable<matrix_t>("ViewMatrix", matrix_t());
    return true;
}

// Takes the matrices as the renderer holds them at this moment, so they must be in place before
// Begin is called.
void AvatarDeferredTechnique::setFrameParameters() {
    if (!renderer_) return;
    if (mvp_variable_) mvp_variable_->set(renderer_->getWorldViewProjectionMatrix());
    if (view_matrix_) view_matrix_->set(renderer_->getViewMatrix());
}

void AvatarDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameParameters();
    // Uses the technique's own renderer when there is one, else the current renderer.
    if (camera_position_)
        camera_position_->set(
            asset_shader::cameraPosition(renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer()));
    shader_->begin(false, 0);
}

void AvatarDeferredTechnique::End() {
    if (shader_) shader_->end();
}

bool AvatarDeferredTechnique::IsSupportedByHardware() { return avatar_support::rendersDeferred(); }

// Looks at stream 0 only: a layout with tangents counts as a shiny body, one without as a body. A
// missing chunk or buffer also gives kMeshBody.
int AvatarDeferredTechnique::meshTypeOfLayout(const GeoChunk* chunk) {
    const VertexBuffer* vertices = chunk ? chunk->getVertices(0) : nullptr;
    if (!vertices) return kMeshBody;
    const int mask = vertices->GetVertexDescription().getComponentMask();
    return (mask & VertexElement::COMPONENT_TANGENT) ? kMeshShinyBody : kMeshBody;
}

// Every value has a fallback for an unset parameter, so nothing leaks over from the mesh drawn
// before. The exception is the address modes, which change only when the draw carries a material
// block.
void AvatarDeferredTechnique::setMaterialParameters(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (mesh_type_)
        mesh_type_->set(fixed_mesh_type_ == kMeshTypeFromLayout ? meshTypeOfLayout(chunk) : fixed_mesh_type_);
    if (material_params_) {
        material_params_->set(params.IsSet(EffectParams::POINT3D_PARAM_0) ? params.Get(EffectParams::POINT3D_PARAM_0)
                                                                          : kAvatarDeferredWhite);
    }
    if (ext_material_params_) {
        ext_material_params_->set(params.IsSet(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING)
                                      ? params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING)
                                      : kAvatarDeferredWhite);
    }
    // One priority serves all the textures requested for this draw.
    const float priority = params.Get(EffectParams::FLOAT_PARAM_5);
    for (int i = 0; i < kNumSamplers; ++i) {
        if (!samplers_[i]) continue;
        // The cast relies on the texture parameters being numbered from 0 without gaps, so that i
        // = 3 reads the texture for "tex3".
        ManagedTexture2* texture = params.Get(static_cast<EffectParams::ETextureParam>(i));
        if (texture) {
            samplers_[i]->takeTexture(texture->requestTexture(priority));
        } else {
            // An absent texture clears its sampler; skipping it would show the previous mesh's
            // texture.
            samplers_[i]->clearTexture();
        }
    }
    // Reset with each draw, so a technique that wants snow has to set it after this call.
    if (snow_amount_) snow_amount_->set(0.0f);
    if (alpha_fade_) {
        alpha_fade_->set(params.IsSet(EffectParams::FLOAT_PARAM_4) ? params.Get(EffectParams::FLOAT_PARAM_4) : 1.0f);
    }
    // The parameter is an untyped pointer and the cast is unchecked: whoever fills VOID_PARAM_1
    // must store an AvatarMaterialBlock there and keep it alive through the draw's set-up.
    const auto* block = static_cast<const AvatarMaterialBlock*>(params.Get(EffectParams::VOID_PARAM_1));
    if (!block) return;
    for (int i = 0; i < kNumSamplers; ++i) {
        if (!samplers_[i]) continue;
        // One byte per sampler, with a bit for each axis. If only kWrapU is set, U wraps and V
        // clamps; 0 clamps both.
        const uint8_t modes = block->address_modes_[i];
        samplers_[i]->setAddressMode(kAxisU, (modes & AvatarMaterialBlock::kWrapU) ? kAddressWrap : kAddressClamp);
        samplers_[i]->setAddressMode(kAxisV, (modes & AvatarMaterialBlock::kWrapV) ? kAddressWrap : kAddressClamp);
    }
}

// Reads the same block as setMaterialParameters but is a separate step, so colours reach the
// shader only if the caller makes this call too. Without a block the previous colours stay.
void AvatarDeferredTechnique::copyColourRecord(const EffectParams& params) {
    if (!shader_) return;
    const auto* block = static_cast<const AvatarMaterialBlock*>(params.Get(EffectParams::VOID_PARAM_1));
    if (!block) return;
    for (int i = 0; i < 3; ++i) {
        if (custom_colours_[i]) custom_colours_[i]->set(block->custom_colour_[i]);
    }
    if (transparency_) transparency_->set(block->transparency_);
    if (reflectivity_) reflectivity_->set(block->reflectivity_);
}

// Copies by index, so tones_ must keep the order of kToneNames: entry 0 goes to "SkinTone", entry
// 4 to "EyeBrowTone".
void AvatarDeferredTechnique::copyToneSet(const AvatarToneSet& tones) {
    if (!shader_) return;
    for (int i = 0; i < AvatarToneSet::NUM_TONES; ++i) {
        if (tones_[i]) tones_[i]->set(tones.tones_[i]);
    }
}

// Needs a loaded shader, as shader_ is used here without the test the setters make. Values set
// after commitChanges would miss this draw.
void AvatarDeferredTechnique::drawChunk(const GeoChunk* chunk) {
    shader_->commitChanges();
    if (!chunk) return;
    // Set on the buffer of stream 0 before the draw, so that the draw uses this technique's
    // component selection.
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    const_cast<GeoChunk*>(chunk)->drawMultipleStreams(2);
}
