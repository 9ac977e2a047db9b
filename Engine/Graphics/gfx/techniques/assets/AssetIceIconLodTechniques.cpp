/*
 * Registers the ice and level-of-detail effects and implements the forward and G-buffer ice
 * techniques. A material's two colours, depth scale and cube map amount are mapped into
 * EffectParams slots, and FillBuffer copies them into shader variables for each draw. The two ice
 * techniques use different slots for the depth scale, so each must be fed by its own mapping. Init
 * has to succeed before the rest does anything, as the pass methods return while shader_ is null.
 * The forward technique also keeps a timer that Begin advances and End hands to the shader.
 */
#include "Graphics/gfx/techniques/assets/AssetIceIconLodTechniques.h"

#include <string>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultLowTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"

using namespace asset_family;
using namespace asset_shader;

namespace {

// Serves as the initial value of colour variables and as the fallback for draws that carry no
// colour.
const Point3D kAssetIceIconLodBlack(0.0f, 0.0f, 0.0f);
// Where the model matrix sits when the shader reports no register of it: after the view-projection.
constexpr int kDefaultModelMatrixRegister = 4;

// Shared by both ice effects, so a technique added or changed here applies to the two alike.
void defineIce(Effect& effect) {
    effect.AddTechnique(new AssetIceTechnique(TS_STAGE_6), "AssetIceTechnique( TS_STAGE_7)", Effect::TT_FORWARD);
    effect.AddTechnique(new AssetIceDeferredTechnique(TS_STAGE_6), "AssetIceDeferredTechnique( TS_STAGE_7)",
                        Effect::TT_DEFERRED);
    effect.AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)",
                        Effect::TT_SHADOW_DEPTH);
}

// Both ice techniques map the colours alike.
void mapIceColours(MaterialConfig& material, EffectParams& params) {
    // The first colour travels in the lighting slot, which glass fills with reflection amounts.
    // FillBuffer reads it back as Color1, so params mapped for another family would show up here
    // as a tint.
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, materialColour(material, "color_1", kColourByteScale));
    params.Set(EffectParams::POINT3D_PARAM_2, materialColour(material, "color_2", kColourByteScale));
}

}  // namespace

void AssetIceEffect::DefineTechniques() { defineIce(*this); }

void AssetIceFullEffect::DefineTechniques() { defineIce(*this); }

void AssetLodEffect::DefineTechniques() {
    // This technique and the low one at the end are both forward entries, while the environment
    // pass gets its own instance built with true.
    AddTechnique(new AssetLodTechnique(false), kForwardKey, TT_FORWARD);
    AddTechnique(new AssetDepthTechnique(false, false), "AssetDepthTechnique(false, false)", TT_SHADOW_DEPTH);
    AddTechnique(new AssetLodTechnique(true), "AssetLodTechnique(true)", TT_ENVIRONMENT);
    AddTechnique(new AssetDefaultLowTechnique(QS_LOW, kAssetPriority, TS_STAGE_6),
                 "AssetDefaultLowTechnique(QS_LOW, 10, TS_STAGE_6)", TT_FORWARD);
}

// ---- ice, forward ----

AssetIceTechnique::AssetIceTechnique(TechniqueStage stage) : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetIceTechnique::Init() {
    // A failed load stops here, before anything dereferences shader_.
    if (!loadOwnShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, kTechniqueName, shader_,
                       emptyVertexDescription())) {
        return;
    }
    // Ice has no specular map: the specular switch finds no stage.
    specular_stage_ = nullptr;
    bindForward(*shader_, {FP_DIR_FROM_LIGHT, FP_CAMERA_POSITION, FP_LIGHT_COLOR, FP_AMBIENT_COLOR, FP_MATERIAL_PARAMS,
                           FP_EXT_MATERIAL_PARAMS, FP_TERRAIN_SIZE, FP_DIFFUSE_MAP, FP_NORMAL_MAP, FP_SHADOW_MAP,
                           FP_TERRAIN_LIGHTING, FP_SHADOW_MATRICES, FP_MODEL_MATRIX});
    loadFallbackTextures();
    // Reset before the variable is created, because its value is passed on as the variable's
    // starting value.
    timer_ = kInitialTimer;
    animation_timer_ = shader_->createVariable("AnimationTimer", timer_);
    color_1_ = shader_->createVariable("Color1", kAssetIceIconLodBlack);
    color_2_ = shader_->createVariable("Color2", kAssetIceIconLodBlack);
    depth_scale_ = shader_->createVariable("DepthScale", 0.0f);
    fresnel_scale_ = shader_->createVariable("FresnelScale", 0.0f);
    cube_map_amount_ = shader_->createVariable("CubeMapAmount", 0.0f);
    screen_resolution_ = shader_->createVariable("ScreenResolution", Point4D(0, 0, 0, 0));
    // Fade is bound in a call of its own because it carries an explicit start value, 0, where the
    // list above gives names only.
    bindForward(*shader_, {{FP_FADE, 0.0f}});
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    cube_map_stage_->takeTexture(environmentCubeMap());
    bindForward(*shader_, {FP_LOCAL_LIGHTS});
    component_mask_ = kComponentMask;
}

void AssetIceTechnique::Begin() {
    if (!shader_) return;
    // Advances by a fixed step per pass, not by elapsed time, so the animation runs faster when
    // more passes are drawn. End publishes the new value after drawing, so pass n shows
    // kInitialTimer plus n - 1 steps: the first pass shows the initial value and the third shows
    // it plus two steps.
    timer_ += kTimerStep;
    setFrameConstants();
    const Point2D size = colourTargetSize();
    // Only x and y carry the target size; a 1280 by 720 target gives (1280, 720, 0, 0).
    screen_resolution_->set(Point4D(size.x, size.y, 0, 0));
    cube_map_stage_->takeTexture(environmentCubeMap());
    shader_->begin(false, 0);
}

void AssetIceTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true, true);
    color_1_->set(vectorOr(params, EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, kAssetIceIconLodBlack));
    color_2_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kAssetIceIconLodBlack));
    // Unset values would reach the shader as the largest float: 0 instead.
    const float depth = floatOr(params, EffectParams::FLOAT_PARAM_0, 0.0f);
    depth_scale_->set(depth);
    // An unset cube map amount falls back to the depth scale. With depth 0.6 and no amount both
    // variables become 0.6; with neither set both are 0.
    cube_map_amount_->set(floatOr(params, EffectParams::FLOAT_PARAM_1, depth));
    commitAndDraw(chunk);
}

void AssetIceTechnique::End() {
    if (!shader_) return;
    shader_->end();
    // Reaches the device with the first commit of the next pass.
    animation_timer_->set(timer_);
}

void AssetIceTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    mapIceColours(*material, *params);
    // Depth goes to FLOAT_PARAM_0 here but to FLOAT_PARAM_4 in the deferred mapping, where slot 0
    // holds the material id. Mixing the two would make a depth scale act as an id.
    params->Set(EffectParams::FLOAT_PARAM_0, materialFloat(*material, "depth_scale"));
    params->Set(EffectParams::FLOAT_PARAM_1, materialFloat(*material, "cube_map_amount"));
    // Written in both directions, so a material that does not disable terrain shadows also clears
    // a flag left by an earlier mapping.
    params->setFlag(EffectParams::FLAG_1, material->getBoolStringParam("DisableTerrainShadow"));
    params->raiseFlag(kMaterialColourFlag);
}

// ---- ice, G-buffer ----

AssetIceDeferredTechnique::AssetIceDeferredTechnique(TechniqueStage stage)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetIceDeferredTechnique::Init() {
    // Cleared first because the variable is created only if the shader has the parameter; a
    // repeated Init must not keep a pointer from an earlier shader.
    mvp_variable_ = nullptr;
    num_passes_ = static_cast<uint32_t>(initShader(AbstractRenderer::getCurrentRenderer(), kEffectFile, kTechniqueName,
                                                   shader_, emptyVertexDescription()));
    // A shader without passes counts as a failure too. Resetting shader_ to null is what makes the
    // guards in Begin and FillBuffer skip this technique.
    if (num_passes_ == 0 || !shader_) {
        shader_ = nullptr;
        return;
    }
    if (shader_->hasParameter("ModelViewProjectionMatrix")) {
        mvp_variable_ = shader_->createVariable<matrix_t>("ModelViewProjectionMatrix", matrix_t());
    }
    material_params_ = shader_->createVariable("material_params", Point4D(0, 0, 0, 0));
    ext_material_params_ = shader_->createVariable("ext_material_params", Point4D(0, 0, 0, 0));
    diffuse_stage_ = shader_->getTextureStage("tex");
    normal_stage_ = shader_->getTextureStage("norm");
    specular_stage_ = shader_->getTextureStage("spec");
    material_id_ = shader_->createVariable("MaterialId", diffuseMaterialId());
    color_1_ = shader_->createVariable("Color1", kAssetIceIconLodBlack);
    color_2_ = shader_->createVariable("Color2", kAssetIceIconLodBlack);
    depth_scale_ = shader_->createVariable("DepthScale", 0.0f);
    fresnel_scale_ = shader_->createVariable("FresnelScale", 0.0f);
    cube_map_amount_ = shader_->createVariable("CubeMapAmount", 0.0f);
    screen_resolution_ = shader_->createVariable("ScreenResolution", Point4D(0, 0, 0, 0));
    camera_position_ = shader_->createVariable("CameraPosition", kAssetIceIconLodBlack);
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    color_mask_stage_ = shader_->getTextureStage("color_mask");
    // Chunks carry their own model matrices, so the matrix is bound as the base binds it.
    model_matrix_ = shader_->createVariable("ModelMatrix", matrix_t());
    // The register is looked up with a default of 4, which applies when the shader reports none
    // for the matrix.
    model_matrix_registers_ =
        shader_->getVariable("ModelMatrix", kMatrixRegisters, kDefaultModelMatrixRegister, true, false);
    component_mask_ = kComponentMask;
}

void AssetIceDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    // The member renderer is preferred, and the current one is used while it is null.
    camera_position_->set(cameraPosition(renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer()));
    cube_map_stage_->takeTexture(environmentCubeMap());
    shader_->begin(false, 0);
}

void AssetIceDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true);
    color_1_->set(vectorOr(params, EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, kAssetIceIconLodBlack));
    color_2_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kAssetIceIconLodBlack));
    const float depth = floatOr(params, EffectParams::FLOAT_PARAM_4, 0.0f);
    depth_scale_->set(depth);
    // Same fallback as in the forward technique, but the depth comes from FLOAT_PARAM_4.
    cube_map_amount_->set(floatOr(params, EffectParams::FLOAT_PARAM_1, depth));
    ManagedTexture2* mask = params.Get(EffectParams::TEXTURE_PARAM_4);
    // The stage is written even when the draw has no mask: an empty reference replaces the mask of
    // the previous draw, which would otherwise colour this one.
    color_mask_stage_->takeTexture(mask ? requestTexture(mask, texturePriority(params)) : ref_ptr<Texture>());
    // Forces the first component to 1 and keeps the rest, so (0.2, 0.5, 0, 1) becomes (1, 0.5, 0,
    // 1). It needs the present value for that and is skipped when there is none.
    if (const Point4D* ext = ext_material_params_->get()) {
        ext_material_params_->set(Point4D(1.0f, ext->y, ext->z, ext->w));
    }
    // Draws whose params carry no id are written with the diffuse material id.
    material_id_->set(floatOr(params, EffectParams::FLOAT_PARAM_0, diffuseMaterialId()));
    // The shader was opened in Begin, so the values above must be committed before the draw below
    // can use them.
    shader_->commitChanges();
    // A null chunk is tolerated, but only after the values have been committed.
    if (!chunk) return;
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    const_cast<GeoChunk*>(chunk)->draw();
}

void AssetIceDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    mapIceColours(*material, *params);
    params->Set(EffectParams::FLOAT_PARAM_4, materialFloat(*material, "depth_scale"));
    std::string id;
    // The result of the lookup is not checked, so deferredMaterialId receives whatever string is
    // left in id, which starts out empty.
    material->getParam("MaterialId", id);
    params->Set(EffectParams::FLOAT_PARAM_0, deferredMaterialId(id));
    params->Set(EffectParams::FLOAT_PARAM_1, materialFloat(*material, "cube_map_amount"));
    params->raiseFlag(kMaterialColourFlag);
}
