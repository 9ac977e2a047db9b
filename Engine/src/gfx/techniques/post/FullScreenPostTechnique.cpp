/*
 * Runs one full-screen pass as Begin, FillBuffer and End, with begun_ linking the three: Begin
 * sets it only after a completed Init, and the other two return at once without it. Subclasses
 * join in through initVariables during Init and bindInputs during each draw.
 */
#include "Engine/gfx/techniques/post/FullScreenPostTechnique.h"

#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/Shader.h"
#include "Core/Renderer/Texture2.h"
#include "Engine/gfx/PostEffectEngine.h"

FullScreenPostTechnique::FullScreenPostTechnique(ETechniqueQualityType quality, const char* technique)
    : AbstractShaderTechnique(quality, kPriority, TS_POST_EFFECT), technique_(technique) {}

void FullScreenPostTechnique::Init() {
    // Cleared first, so an Init that runs again and fails leaves the technique unloaded even if
    // shader_ still holds something.
    loaded_ = false;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return;
    if (!initShader(renderer, kEffectFile, technique_, AbstractPrimitives::positionTexcoordLayout())) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    viewport_region_ = shader_->createVariable<Point4D>("ViewportRegion", PostEffectEngine::sh_view_port_region_);
    screen_stage_ = shader_->getTextureStage("screentex");
    initVariables();
    loaded_ = true;
}

ShaderTextureStage* FullScreenPostTechnique::stage(const std::string& name) {
    return shader_ ? shader_->getTextureStage(name) : nullptr;
}

void FullScreenPostTechnique::Begin() {
    begun_ = false;
    if (!isLoaded()) return;
    shader_->begin(false, 0);
    begun_ = true;
}

void FullScreenPostTechnique::FillBuffer(const GeoChunk*, const EffectParams& params) {
    if (!begun_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!primitives) return;
    viewport_region_->set(PostEffectEngine::sh_view_port_region_);
    if (screen_stage_) screen_stage_->takeTexture(ref_ptr<Texture>(PostEffectEngine::last_screen_color_.get()));
    bindInputs(params);
    // The pass is already open, so values set since begin need this commit to reach the draw; it
    // must stay after bindInputs and before the quad.
    shader_->commitChanges();
    primitives->drawRawRect();
}

void FullScreenPostTechnique::End() {
    if (!begun_) return;
    shader_->end();
    begun_ = false;
}
