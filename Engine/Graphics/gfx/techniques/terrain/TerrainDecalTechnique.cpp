/*
 * Draws a decal's grid with one texture, a tint and a fade, and defines which techniques the
 * standard terrain decal effect uses. Init looks up the shader inputs, Begin sets the camera
 * matrix and opens the shader, FillBuffer draws one decal, and End closes the shader, with begun_
 * guarding the last two. The effect does not use the technique class above it; it registers the
 * lit decal techniques by key.
 */
#include "Graphics/gfx/techniques/terrain/TerrainDecalTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/DecalObject.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/decals/BasicDecalTechniques.h"
#include "Graphics/gfx/techniques/decals/TerrainDecalEffects.h"
#include "Graphics/gfx/techniques/decals/DeferredDecalTechniques.h"

TerrainDecalTechnique::TerrainDecalTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage)
    : AbstractShaderTechnique(quality, priority, stage) {}

void TerrainDecalTechnique::Init() {
    // Cleared first so that an Init that stops early leaves no pointers from a previous shader,
    // and Begin then refuses to start.
    colour_ = nullptr;
    fade_ = nullptr;
    texture_stage_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    if (!initShader(renderer, kEffectFile, kShaderTechnique, &DecalObject::vertexDescription())) return;
    colour_ = shader_->createVariable<Point4D>("DecalColor", Point4D(1, 1, 1, 1));
    fade_ = shader_->createVariable<float>("DecalFade", 1.0f);
    texture_stage_ = shader_->getTextureStage("decal_tex");
    // Kept for FillBuffer, which sets it on each decal's vertex buffer.
    component_mask_ =
        VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_NORMAL | VertexElement::COMPONENT_TEXCOORD0;
}

void TerrainDecalTechnique::Begin() {
    begun_ = false;
    if (!shader_ || !colour_ || !fade_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // View and projection only, with no world matrix, so decal vertices must already be in world
    // space.
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getViewProjectionMatrix() : nullptr);
    shader_->begin(false, 0);
    begun_ = true;
}

void TerrainDecalTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!begun_ || chunk == nullptr) return;
    ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_0);
    ref_ptr<Texture> texture = map != nullptr ? map->requestTexture(1.0f) : ref_ptr<Texture>();
    // A decal without its texture is not drawn rather than drawn white.
    if (!texture || !texture_stage_) return;
    texture_stage_->takeTexture(texture);
    // An unset tint becomes white, which leaves the texture's colour unchanged.
    const Point3D c = params.IsSet(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING)
                          ? params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING)
                          : Point3D(1, 1, 1);
    colour_->set(Point4D(c.x, c.y, c.z, 1.0f));
    const float fade = params.Get(EffectParams::FLOAT_PARAM_4);
    // An unset fade means fully visible: the invalid marker becomes 1, while 0.25 stays 0.25 and
    // an explicit 0 stays 0.
    fade_->set(fade == EffectParams::INVALID_FLOAT ? 1.0f : fade);
    shader_->commitChanges();
    // Must come before the draw, which reads the buffer with this mask.
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(component_mask_);
    const_cast<GeoChunk*>(chunk)->draw();
}

void TerrainDecalTechnique::End() {
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}

void TerrainDecalStandardEffect::DefineTechniques() {
    useTechniqueByKey<TerrainDecalStandardTechnique>("TerrainDecalStandardTechnique", TT_FORWARD);
    // The same key as the forward pass, so the terrain colour cache gets the same kind of decal as
    // the scene.
    useTechniqueByKey<TerrainDecalStandardTechnique>("TerrainDecalStandardTechnique", TT_TERRAIN_CACHE_0);
    useHeightfieldTechnique(*this, false, false, false, terrain_decal_keys::kHFPlain);
    useTechniqueByKey<TerrainDecalCullTechnique>("TerrainDecalCullTechnique", TT_TERRAIN_DECAL);
    useTechniqueByKey<TerrainDecalStandardDeferredTechnique>("TerrainDecalStandardDeferredTechnique", TT_DEFERRED);
}
