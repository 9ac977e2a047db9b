/*
 * Defines which techniques each of the five effects offers, and how those techniques load their
 * shaders and draw. Effects register techniques under a key string for the forward, G-buffer or
 * shadow-depth pass. A technique's Init loads the shader, MapMaterialToEffectParams turns a
 * material into a parameter block, and FillBuffer later reads that block, commits the shader
 * variables and draws the chunk. The block is the only link between mapping and drawing, so both
 * sides have to agree on what each parameter means.
 */
#include "Graphics/gfx/techniques/assets/AssetVertexColorTechniques.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

using namespace asset_shader;

namespace {
constexpr const char* kVertexColourDeferredKey = "AssetVertexColorDeferredTechnique(TS_STAGE_6)";
constexpr const char* kVertexColourDepthKey = "AssetDepthTechnique(false, true)";

// The flag reaches only the forward technique and its key. The G-buffer and depth entries are the
// same for the lit and the emissive effect, so a change here affects both.
void offerVertexColour(Effect& effect, bool shadow) {
    effect.AddTechnique(
        new AssetVertexColorTechnique(shadow, TS_STAGE_6),
        shadow ? "AssetVertexColorTechnique(true, TS_STAGE_6)" : "AssetVertexColorTechnique(false, TS_STAGE_6)",
        Effect::TT_FORWARD);
    effect.AddTechnique(new AssetVertexColorDeferredTechnique(TS_STAGE_6), kVertexColourDeferredKey,
                        Effect::TT_DEFERRED);
    effect.AddTechnique(new AssetDepthTechnique(false, true), kVertexColourDepthKey, Effect::TT_SHADOW_DEPTH);
}
}  // namespace

void AssetVertexColorEffect::DefineTechniques() { offerVertexColour(*this, true); }

void AssetVertexColorEmissiveEffect::DefineTechniques() { offerVertexColour(*this, false); }

void AssetVoidEffect::DefineTechniques() {}

// No G-buffer entry: snow is offered to the forward and shadow-depth passes only.
void AssetSnowEffect::DefineTechniques() {
    AddTechnique(new AssetSnowTechnique(TS_STAGE_6), "AssetSnowTechnique( TS_STAGE_6)", TT_FORWARD);
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
}

// Forward only. With no shadow-depth entry, this effect offers nothing to draw its meshes into a
// shadow map.
void AssetSolidColorEffect::DefineTechniques() {
    AddTechnique(new AssetSolidColorTechnique(TS_STAGE_6), "AssetSolidColorTechnique( TS_STAGE_6)", TT_FORWARD);
}

// Returns an empty reference when there is no current renderer, so callers test the result before
// binding it.
ref_ptr<Texture> solidMaskTexture(const uint8_t (&texel)[4], const char* name) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return {};
    TextureDesc::Level levels[TextureDesc::kMaxLevels];
    // One row of one texel, so the pitch and the level size are both 1 x 4 = 4 bytes. sizeof
    // yields the array's 4 bytes because texel is a reference to an array; with a plain pointer
    // parameter it would yield the pointer's size.
    levels[0].row_pitch = sizeof texel;
    levels[0].data = texel;
    levels[0].size = sizeof texel;
    ref_ptr<Texture2> texture = renderer->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                        Texture::TARGET_2D, 1, 1, levels, 1, name, false);
    return ref_ptr<Texture>(texture.get());
}

ref_ptr<Texture> whiteMaskTexture() {
    // Static, so the address handed on as level data stays valid after the call. Every call asks
    // for a new texture; a caller that wants to reuse one keeps the reference, as white_mask_
    // does.
    static const uint8_t white[4] = {255, 255, 255, 255};
    return solidMaskTexture(white, "white colour mask");
}

// --- vertex colour, forward ---

AssetVertexColorTechnique::AssetVertexColorTechnique(bool useShadow, TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage), use_shadow_(useShadow) {}

void AssetVertexColorTechnique::Init() {
    initAssetShader(AbstractRenderer::getCurrentRenderer(), shaderTechnique(), shader_, nullptr);
}

void AssetVertexColorTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, false, false, true, true);
    commitAndDraw(chunk);
}

void AssetVertexColorTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    // This parameter carries a colour here, for example a red of 51 stored as 51 / 255 = 0.2. The
    // G-buffer technique below puts cube map amount, rim and ambient specular in the same
    // parameter, so a block means different things depending on which mapping filled it last.
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                asset_family::checkedMaterialColour(*material, "color", asset_family::kColourByteScale));
    params->setFlag(asset_family::kMaterialColourFlag, true);
}

// --- vertex colour, G-buffer ---

AssetVertexColorDeferredTechnique::AssetVertexColorDeferredTechnique(TechniqueStage stage)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, stage) {}

AssetVertexColorDeferredTechnique::~AssetVertexColorDeferredTechnique() = default;

void AssetVertexColorDeferredTechnique::Init() {
    // Cleared before loading, so that a failed load leaves no pointer into an earlier shader.
    // Begin and FillBuffer test each one before use.
    color_mask_stage_ = nullptr;
    cube_map_stage_ = nullptr;
    second_material_id_ = nullptr;
    if (!initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), kAssetsDeferredFile, kShaderTechnique, shader_,
                                 nullptr)) {
        return;
    }
    // A draw without a mask of its own is coloured by its vertices alone.
    color_mask_stage_ = shader_->getTextureStage("color_mask");
    // Kept across repeated Init calls. An empty result, as when there was no renderer, is tried
    // again at the next Init.
    if (!white_mask_) white_mask_ = whiteMaskTexture();
    if (color_mask_stage_ && white_mask_) color_mask_stage_->takeTexture(white_mask_);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    second_material_id_ = shader_->createVariable("SecondMaterialId", kDefaultSecondMaterialId);
}

void AssetVertexColorDeferredTechnique::Begin() {
    if (!shader_) return;
    // The environment map changes with the weather and the level: the current one, every pass.
    if (cube_map_stage_) {
        const ref_ptr<Texture> map = asset_family::environmentCubeMap();
        if (map) {
            cube_map_stage_->takeTexture(map);
        } else {
            // Without a current map the stage is emptied, so the map of an earlier pass does not
            // stay bound.
            cube_map_stage_->clearTexture();
        }
    }
    AssetDefaultDeferredTechnique::Begin();
}

void AssetVertexColorDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true);
    // Unmapped draws take the documented defaults, never the unset marker.
    if (material_id_) {
        // Both ids are written after the shared set-up and before commitChanges, so these values
        // are the ones the draw uses.
        material_id_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_0, diffuseMaterialId()));
    }
    if (second_material_id_) {
        second_material_id_->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_1, kDefaultSecondMaterialId));
    }
    shader_->commitChanges();
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    // The mask is written to stream 0 of the caller's chunk, hence the const_cast, and is not
    // restored after the draw. A null chunk has already returned above, with the variables
    // committed but nothing drawn.
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    drawn->draw();
}

void AssetVertexColorDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(asset_family::materialFloat(*material, "cubemap_amount"), material->getRim(),
                        material->getAmbientSpec()));
    std::string id;
    material->getParam("MaterialId", id);
    // The result of getParam is not tested: a name left empty goes to deferredMaterialId as an
    // empty string. Both ids are thus set for every mapped material, and the fallbacks in
    // FillBuffer serve blocks this method did not fill.
    params->Set(EffectParams::FLOAT_PARAM_0, id.empty() ? deferredMaterialId(std::string()) : deferredMaterialId(id));
    std::string second;
    material->getParam("SecondMaterialId", second);
    params->Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId(second));
    params->setFlag(asset_family::kMaterialColourFlag, true);
}

// --- snow and solid colour ---

AssetSnowTechnique::AssetSnowTechnique(TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetSnowTechnique::Init() {
    initAssetShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique, shader_, nullptr);
}

void AssetSnowTechnique::MapMaterialToEffectParams(MaterialConfig*, EffectParams*) {}

AssetSolidColorTechnique::AssetSolidColorTechnique(TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetSolidColorTechnique::Init() {
    initAssetShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique, shader_, nullptr);
}

// This class has no mapping of its own, so the colour arrives as the inherited mapping wrote it.
// The set-up differs from the vertex-colour draw only in the third flag, false here because no
// normal map is bound.
void AssetSolidColorTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, false, false, false, true);
    commitAndDraw(chunk);
}
