/*
 * Draws assets with two reduced forward set-ups on top of the base technique: one lit through the
 * diffuse map alone, one in a tint colour with local lights. Init loads a shader and binds its
 * handles, Begin and End go straight to the base, and FillBuffer picks the parameter groups to
 * write before the base commits and draws. Handles that were not bound stay null, and the base's
 * set-up skips them.
 */
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"

#include "Renderer/AbstractRenderer.h"

using namespace asset_shader;

AssetDefaultLowTechnique::AssetDefaultLowTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage)
    : AssetDefaultTechnique(QS_LOW, kAssetPriority, stage) {
    (void)quality;
    (void)priority;
}

AssetDefaultLowTechnique::~AssetDefaultLowTechnique() = default;

bool AssetDefaultLowTechnique::initLowAssetShader(AbstractRenderer* renderer, const std::string& technique,
                                                  ref_ptr<Shader>& shader, const VertexDescription* description) {
    if (!loadOwnShader(renderer, kAssetsLowFile, technique, shader,
                       description ? description : emptyVertexDescription())) {
        return false;
    }
    // The low shaders light the diffuse map alone.
    bindForward(*shader, {FP_DIR_FROM_LIGHT, FP_CAMERA_POSITION, FP_LIGHT_COLOR, FP_AMBIENT_COLOR, FP_MATERIAL_PARAMS,
                          FP_EXT_MATERIAL_PARAMS, FP_TERRAIN_SIZE, FP_DIFFUSE_MAP, FP_SHADOW_MAP, FP_TERRAIN_LIGHTING,
                          FP_SHADOW_MATRICES, FP_MODEL_MATRIX});
    // Needed even without normal and specular maps: a chunk with no diffuse map is drawn with the
    // plain specular texture.
    loadFallbackTextures();
    component_mask_ = kComponentMask;
    return true;
}

void AssetDefaultLowTechnique::Init() {
    initLowAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr);
}

void AssetDefaultLowTechnique::Begin() { AssetDefaultTechnique::Begin(); }

void AssetDefaultLowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // Only the diffuse group is on, matching the handles bound in initLowAssetShader.
    applyEffectParams(params, true, false, false, false);
    commitAndDraw(chunk);
}

void AssetDefaultLowTechnique::End() { AssetDefaultTechnique::End(); }

void AssetDefaultLowTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    AssetDefaultTechnique::MapMaterialToEffectParams(material, params);
}

AssetDummyTechnique::AssetDummyTechnique(TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

AssetDummyTechnique::~AssetDummyTechnique() = default;

void AssetDummyTechnique::Init() {
    // Cleared before loading, so a failed load cannot leave a handle from an earlier shader.
    tint_color_ = nullptr;
    if (initAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr)) {
        tint_color_ = shader_->createVariable("TintColor", Point3D(0, 0, 0));
    }
}

void AssetDummyTechnique::Begin() { AssetDefaultTechnique::Begin(); }

void AssetDummyTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // No map is set here. The model matrix and material values do not depend on the switches and
    // are still written.
    applyEffectParams(params, false, false, false, true);
    if (tint_color_) {
        // Written for each chunk, so one without a tint gets white rather than the previous
        // chunk's colour.
        tint_color_->set(params.IsSet(EffectParams::POINT3D_PARAM_2) ? params.Get(EffectParams::POINT3D_PARAM_2)
                                                                     : Point3D(1, 1, 1));
    }
    commitAndDraw(chunk);
}

void AssetDummyTechnique::End() { AssetDefaultTechnique::End(); }

void AssetDummyTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    AssetDefaultTechnique::MapMaterialToEffectParams(material, params);
}
