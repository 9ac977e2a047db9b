/*
 * Draws plant cards that the shader orients with the camera's right and up vectors. Init loads the
 * shader and its variables, Begin sets the camera values and opens the pass, FillBuffer binds
 * texture and fade for each chunk or cell, and End closes the pass. begun_ tells whether a pass is
 * open, and drawable_ whether the last FillBuffer got as far as committing its inputs.
 */
#include "Engine/gfx/techniques/terrain/FoliageTechnique.h"

#include "Core/Kernel/matrix_t.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/GeoChunk.h"
#include "Core/Renderer/ManagedTexture2.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/VertexBuffer.h"
#include "Core/Renderer/VertexDescription.h"
#include "Core/Renderer/VertexElement.h"

FoliageTechnique::FoliageTechnique(ETechniqueQualityType quality, int priority, TechniqueStage stage)
    : AbstractShaderTechnique(quality, priority, stage) {}

const VertexDescription& FoliageTechnique::vertexLayout() {
    // The elements are static because the layout is given their addresses; as locals they would be
    // gone while the layout still pointed at them.
    static const VertexElement position("Position", 0, VertexElement::COMPONENT_POSITION, VertexElement::FORMAT_SHORT4N,
                                        0);
    static const VertexElement texCoord("TexCoord", 0, VertexElement::COMPONENT_TEXCOORD0,
                                        VertexElement::FORMAT_UBYTE4N, 0);
    static const VertexDescription layout = [] {
        VertexDescription d;
        d.addElement(&position);
        d.addElement(&texCoord);
        return d;
    }();
    return layout;
}

void FoliageTechnique::Init() {
    // Cleared before anything can fail, so after an unsuccessful Init the null tests in Begin keep
    // the pass closed.
    right_ = nullptr;
    up_ = nullptr;
    fade_ = nullptr;
    texture_stage_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    if (!initShader(renderer, kEffectFile, kShaderTechnique, &vertexLayout())) return;
    right_ = shader_->createVariable<Point3D>("CameraRight", Point3D(1, 0, 0));
    up_ = shader_->createVariable<Point3D>("CameraUp", Point3D(0, 1, 0));
    fade_ = shader_->createVariable<float>("FoliageFade", 1.0f);
    texture_stage_ = shader_->getTextureStage("plant_tex");
    component_mask_ = VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0;
}

void FoliageTechnique::Begin() {
    begun_ = false;
    drawable_ = false;
    if (!shader_ || !right_ || !up_ || !fade_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(renderer ? renderer->getViewProjectionMatrix() : nullptr);
    // The view's first two columns are the camera's right and up in the world.
    const matrix_t* view = renderer ? renderer->getViewMatrix() : nullptr;
    if (view != nullptr) {
        // Element (row, column) is read down a column: an identity view gives right (1, 0, 0) and
        // up (0, 1, 0), the same as the initial values. Without a view the previous vectors stay.
        right_->set(Point3D((*view)(0, 0), (*view)(1, 0), (*view)(2, 0)));
        up_->set(Point3D((*view)(0, 1), (*view)(1, 1), (*view)(2, 1)));
    }
    shader_->begin(false, 0);
    begun_ = true;
}

void FoliageTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    // Reset on each call, so a chunk without a texture does not inherit the result of the one
    // before.
    drawable_ = false;
    if (!begun_) return;
    ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_0);
    ref_ptr<Texture> texture = map != nullptr ? map->requestTexture(1.0f) : ref_ptr<Texture>();
    // Plants without their atlas are not drawn rather than drawn as white cards.
    if (!texture || !texture_stage_) return;
    texture_stage_->takeTexture(texture);
    const float fade = params.Get(EffectParams::FLOAT_PARAM_2);
    // An unset fade arrives as INVALID_FLOAT and is taken as 1, while a set value of 0 is passed
    // through.
    fade_->set(fade == EffectParams::INVALID_FLOAT ? 1.0f : fade);
    // The pass was opened in Begin, so the texture and fade set since then have to be committed
    // before any draw, including the one the queue makes.
    shader_->commitChanges();
    // Set ahead of the null-chunk return, so a cell without a chunk is marked drawable too.
    drawable_ = true;
    if (chunk == nullptr) return;  // a cell's buffer range is drawn by the queue
    if (VertexBuffer* vertices = chunk->getVertices(0)) vertices->SetComponentMask(component_mask_);
    // The cast is needed because draw is called on a chunk received as const.
    const_cast<GeoChunk*>(chunk)->draw();
}

void FoliageTechnique::End() {
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}

FoliageEffect::FoliageEffect() : Effect(VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0) {}

void FoliageEffect::DefineTechniques() {
    // Both entries use the same class, quality, priority and stage; only the key and the forward
    // or deferred type differ.
    AddTechnique(new FoliageTechnique(QS_MEDIUM, 10, TS_TERRAIN), "FoliageTechnique", TT_FORWARD);
    AddTechnique(new FoliageTechnique(QS_MEDIUM, 10, TS_TERRAIN), "FoliageDeferredTechnique", TT_DEFERRED);
}
