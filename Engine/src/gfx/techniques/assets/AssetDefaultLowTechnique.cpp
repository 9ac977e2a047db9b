/*
 * Implements the low-quality asset technique and a tinted dummy technique, both on top of
 * AssetDefaultTechnique. Init() loads the shader and looks up its variables, Begin() and End()
 * defer to the base class, and FillBuffer() applies one chunk's parameters before committing and
 * drawing it. A failed load leaves the low technique's shader null, which turns its FillBuffer()
 * into a no-op.
 */
#include "Engine/gfx/techniques/assets/AssetDefaultLowTechnique.h"

#include "Core/Renderer/AbstractRenderer.h"

using namespace asset_shader;

// Whatever the caller passes, the quality is QS_LOW and the priority kAssetPriority; only the
// stage is taken from the arguments.
AssetDefaultLowTechnique::AssetDefaultLowTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage)
    : AssetDefaultTechnique(QS_LOW, kAssetPriority, stage) {
    (void)quality;
    (void)priority;
}

AssetDefaultLowTechnique::~AssetDefaultLowTechnique() = default;

// Shared with derived techniques such as AssetMetalLowTechnique, which fill in their defines
// before calling it and look up their extra members only if it returns true.
bool AssetDefaultLowTechnique::initLowAssetShader(AbstractRenderer* renderer, const std::string& technique,
                                                  ref_ptr<Shader>& shader, const VertexDescription* description) {
    if (!description) description = emptyVertexDescription();
    // Cleared before loading, so that neither a failed load nor a shader without the parameter
    // leaves a pointer to an earlier shader's variable.
    mvp_variable_ = nullptr;
    num_passes_ = static_cast<uint32_t>(initShader(renderer, kAssetsLowFile, technique, shader, description));
    if (num_passes_ == 0 || !shader) {
        // Null is the signal FillBuffer() tests, so a shader without passes is dropped rather than
        // kept half set up.
        shader = nullptr;
        return false;
    }
    if (shader->hasParameter("ModelViewProjectionMatrix")) {
        mvp_variable_ = shader->createVariable<matrix_t>("ModelViewProjectionMatrix", matrix_t());
    }
    dir_from_light_ = shader->createVariable("DirFromLight", Point3D(0, 0.8f, 0.8f));
    camera_position_ = shader->createVariable("CameraPosition", Point3D(0, 0, 0));
    light_color_ = shader->createVariable("LightColor", Point4D(1, 1, 1, 1));
    ambient_color_ = shader->createVariable("AmbientLightColor", Point4D(1, 1, 1, 1));
    material_params_ = shader->createVariable("material_params", Point4D(0, 0, 0, 0));
    ext_material_params_ = shader->createVariable("ext_material_params", Point4D(0, 0, 0, 0));
    terrain_size_ = shader->createVariable("TerrainSize", kDefaultTerrainSize);
    diffuse_stage_ = shader->getTextureStage("tex");
    shadow_stage_ = shader->getTextureStage("detail_shadow_map");
    terrain_lighting_stage_ = shader->getTextureStage("terrain_lighting");
    shadow_proj_matrices_ = shader->createVariable("shadow_proj_detail_matrices", matrix4_array());
    model_matrix_ = shader->createVariable("ModelMatrix", matrix_t());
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
    // Reset first, because the variable is created only when the shader loads and FillBuffer()
    // relies on null to skip the tint.
    tint_color_ = nullptr;
    if (initAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr)) {
        tint_color_ = shader_->createVariable("TintColor", Point3D(0, 0, 0));
    }
}

void AssetDummyTechnique::Begin() { AssetDefaultTechnique::Begin(); }

void AssetDummyTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, false, false, false, true);
    if (tint_color_) {
        // Written for every chunk, with white as the fallback, so a chunk without a tint does not
        // inherit the one drawn before it. The black given at creation is therefore replaced
        // before the first draw.
        tint_color_->set(params.IsSet(EffectParams::POINT3D_PARAM_2) ? params.Get(EffectParams::POINT3D_PARAM_2)
                                                                     : Point3D(1, 1, 1));
    }
    commitAndDraw(chunk);
}

void AssetDummyTechnique::End() { AssetDefaultTechnique::End(); }

void AssetDummyTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    AssetDefaultTechnique::MapMaterialToEffectParams(material, params);
}
