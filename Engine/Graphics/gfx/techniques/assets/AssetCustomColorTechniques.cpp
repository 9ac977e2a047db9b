/*
 * Draws assets with a colour tint, in a forward and a G-buffer variant, and assets whose baked
 * light comes from a second vertex stream. The tinted techniques fetch the environment map at each
 * Begin, then set the tint per draw on top of what applyEffectParams of their base class writes,
 * so that call has to come first. The material mapping fills the parameters that FillBuffer later
 * reads. The static-light technique has only its own Init and FillBuffer here and binds the light
 * stream of the drawn object around a single draw.
 */
#include "Graphics/gfx/techniques/assets/AssetCustomColorTechniques.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"

using namespace asset_family;
using namespace asset_shader;

namespace {
const Point3D kAssetCustomColorNoTint(1.0f, 1.0f, 1.0f);
// Only the value the variable is created with; FillBuffer replaces it on each draw.
constexpr float kAssetCustomColorInitialSecondMaterialId = 1.0f;
}  // namespace

// Both variants use the same stage. The deferred one inherits a support test that passes only in
// the deferred render mode.
void AssetCustomColorEffect::DefineTechniques() {
    AddTechnique(new AssetCustomColorTechnique(TS_STAGE_6), "AssetCustomColorTechnique(TS_STAGE_6)", TT_FORWARD);
    AddTechnique(new AssetCustomColorDeferredTechnique(TS_STAGE_6), "AssetCustomColorDeferredTechnique(TS_STAGE_6)",
                 TT_DEFERRED);
}

// Registers a depth technique of its own for the shadow pass, next to the forward one.
void AssetDefaultStaticLightEffect::DefineTechniques() {
    addSharedTechnique<AssetDefaultStaticLightTechnique>(*this, "AssetDefaultStaticLightTechnique", TT_FORWARD);
    AddTechnique(new AssetDepthTechnique(true, false), "AssetDepthTechnique(true, false)", TT_SHADOW_DEPTH);
}

// ---- custom colour, forward ----

AssetCustomColorTechnique::AssetCustomColorTechnique(TechniqueStage stage)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetCustomColorTechnique::Init() {
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr)) return;
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    cube_map_ = environmentCubeMap();
    cube_map_stage_->setTexture(cube_map_);
    tint_color_ = shader_->createVariable("TintColor", Point3D(0, 0, 0));
}

void AssetCustomColorTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    shader_->begin(false, 0);
    // Fetched again so that a map replaced since the last Begin is used; cube_map_ holds the
    // reference while the technique draws.
    cube_map_ = environmentCubeMap();
    cube_map_stage_->setTexture(cube_map_);
}

void AssetCustomColorTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true, true);
    // White multiplies to no change, and setting it for an absent parameter keeps the tint of the
    // previous instance from carrying over.
    tint_color_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kAssetCustomColorNoTint));
    commitAndDraw(chunk);
}

void AssetCustomColorTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(materialFloat(*material, "cubemap_amount"), material->getRim(), material->getAmbientSpec()));
    params->raiseFlag(kMaterialColourFlag);
    // Overwrites a tint already in the parameters, so the colour of an instance must be set after
    // the mapping.
    params->Set(EffectParams::POINT3D_PARAM_2, kAssetCustomColorNoTint);
}

// ---- custom colour, G-buffer ----

AssetCustomColorDeferredTechnique::AssetCustomColorDeferredTechnique(TechniqueStage stage)
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, stage) {}

void AssetCustomColorDeferredTechnique::Init() {
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr)) return;
    tint_color_ = shader_->createVariable("TintColor", Point3D(0, 0, 0));
    color_mask_stage_ = shader_->getTextureStage("color_mask");
    cube_map_stage_ = shader_->getTextureStage("cube_map");
    cube_map_stage_->takeTexture(environmentCubeMap());
    second_material_id_ = shader_->createVariable("SecondMaterialId", kAssetCustomColorInitialSecondMaterialId);
}

void AssetCustomColorDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    cube_map_stage_->takeTexture(environmentCubeMap());
    shader_->begin(false, 0);
}

// Lets the base class write matrix, maps and material first, then overrides parts of it, and
// commits once at the end so that the draw sees the final values. It does not use the batch test
// of the base class: tint, mask and ids are set anew for each chunk.
void AssetCustomColorDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true);
    ManagedTexture2* mask = params.Get(EffectParams::TEXTURE_PARAM_4);
    // A draw without a mask gets the fallback normal texture, which also removes the mask of the
    // draw before it.
    color_mask_stage_->takeTexture(mask ? requestTexture(mask, texturePriority(params)) : fallback_normal_);
    tint_color_->set(vectorOr(params, EffectParams::POINT3D_PARAM_2, kAssetCustomColorNoTint));
    // An unset id would reach the G-buffer as the largest float: plain diffuse instead.
    material_id_->set(floatOr(params, EffectParams::FLOAT_PARAM_0, diffuseMaterialId()));
    second_material_id_->set(floatOr(params, EffectParams::FLOAT_PARAM_1, diffuseMaterialId()));
    // The cube-map amount stays out of the deferred path.
    if (const Point4D* ext = ext_material_params_->get()) {
        // Reads back what applyEffectParams has just written and replaces x alone: (0.5, 0.2, 0.3,
        // 1) becomes (1, 0.2, 0.3, 1). Moved before applyEffectParams, the change would be
        // overwritten.
        ext_material_params_->set(Point4D(1.0f, ext->y, ext->z, ext->w));
    }
    shader_->commitChanges();
    if (!chunk) return;
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    const_cast<GeoChunk*>(chunk)->draw();
}

// Stores two ids, in the float parameters that FillBuffer reads back as first and second material.
// No tint is written here, so an instance without one gets white from the fallback in FillBuffer.
void AssetCustomColorDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    params->Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING,
                Point3D(materialFloat(*material, "cubemap_amount"), material->getRim(), material->getAmbientSpec()));
    std::string first, second;
    material->getParam("MaterialId", first);
    material->getParam("SecondMaterialId", second);
    params->Set(EffectParams::FLOAT_PARAM_0, deferredMaterialId(first));
    params->Set(EffectParams::FLOAT_PARAM_1, deferredMaterialId(second));
}

// ---- static light ----

AssetDefaultStaticLightTechnique::AssetDefaultStaticLightTechnique()
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_9) {}

void AssetDefaultStaticLightTechnique::Init() {
    // The result can be ignored because FillBuffer tests shader_ itself.
    initAssetShader(AbstractRenderer::getCurrentRenderer(), kTechniqueName, shader_, nullptr);
}

void AssetDefaultStaticLightTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    applyEffectParams(params, true, true, true, true);
    shader_->commitChanges();
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    // The pointer went through void*, so the caller must have stored it as a LitObject*; a pointer
    // stored as another type would not be adjusted by this cast. The dynamic_cast then sorts out
    // objects that are not statically lit, which end up in the single-stream draw below.
    const LitObject* object = static_cast<const LitObject*>(params.Get(EffectParams::VOID_PARAM_0));
    const StaticLitObject* lit = object ? dynamic_cast<const StaticLitObject*>(object) : nullptr;
    // This reference keeps the light buffer alive until the draw is done, as the chunk holds none.
    ref_ptr<VertexBuffer> light = lit ? lit->getStaticLightingBuffer() : ref_ptr<VertexBuffer>();
    if (!light) {
        drawn->draw();
        return;
    }
    // Chunks are shared by every instance of a mesh and keep no reference to
    // their streams: the instance's buffer is bound for this draw only.
    VertexBuffer* previous = drawn->getVertices(kStaticLightStream);
    drawn->setVertices(light.get(), kStaticLightStream);
    // The argument is a count, not an index: light stream 1 needs 2 streams, 0 and 1.
    drawn->drawMultipleStreams(kStaticLightStream + 1);
    // Puts back what was bound before, null included, so the next instance of the mesh does not
    // draw with this one's light.
    drawn->setVertices(previous, kStaticLightStream);
}
