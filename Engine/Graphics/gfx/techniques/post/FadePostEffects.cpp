/*
 * Fades the screen per viewport in three ways: a gray overlay, a flash and a shutter. Each keeps
 * its level in a static table, and hasImpact tells from the current viewport's entry whether there
 * is anything to do. Flash and shutter move their entry by one time step in Begin, before
 * FillBuffer reads it; gray uses the amount it is given. Gray and flash draw over the last screen
 * colour, while the shutter's FillBuffer draws nothing and only notes its value.
 */
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

#include <algorithm>
#include <cmath>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

float GrayPostEffect::gray_amount_[kFadeViewports] = {};
float CameraFlashPostEffect::flash_value_[kFadeViewports] = {};
bool CameraFlashPostEffect::flash_hold_[kFadeViewports] = {};
// Untouched from start-up, not 0: the bloom multiplies the frame by this value, and a program whose chain has
// the bloom but not the shutter would otherwise draw black frames.
static_assert(kFadeViewports == 4, "one start-up shutter value per viewport");
float CamShutDownPostEffect::shutdown_value_[kFadeViewports] = {
    CamShutDownPostEffect::kNeverTriggered, CamShutDownPostEffect::kNeverTriggered,
    CamShutDownPostEffect::kNeverTriggered, CamShutDownPostEffect::kNeverTriggered};
bool CamShutDownPostEffect::shutdown_closing_[kFadeViewports] = {};

namespace {
// Fills the bound target with the overlay's shader over the last screen.
void drawOverlay(Shader& shader, ShaderTextureStage* screen) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    Texture* colour = PostEffectEngine::last_screen_color_.get();
    if (screen) screen->assignTexture(colour);
    shader.commitChanges();
    if (primitives) primitives->drawRawRect();
}

bool validViewport(int viewport) { return viewport >= 0 && viewport < kFadeViewports; }
}  // namespace

float fadeFrameTime() {
    // The post chain draws with the current renderer; its frame is the one being drawn.
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // A time step of 0 makes the fades stand still when there is no renderer.
    return renderer ? renderer->drawnFrame().time_step_ms : 0.0f;
}

int fadeViewportIndex() {
    EffectTools* tools = Effect::Tools();
    const int job = tools ? tools->getCurrentJobIndex() : 0;
    // A job index outside the tables is moved to the nearest entry: with four viewports, 5 uses
    // entry 3 and -1 uses entry 0. Without tools it is entry 0.
    return std::clamp(job, 0, kFadeViewports - 1);
}

// ---- gray ------------------------------------------------------------------

GrayPostEffect::GrayPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void GrayPostEffect::DefineTechniques() { offerTechnique<GrayPostTechnique>(*this, kTechniqueName, TT_FORWARD); }

bool GrayPostEffect::hasImpact() const { return gray_amount_[fadeViewportIndex()] > 0.0f; }

// The amounts are cleared on construction and not in Init, so loading the shader again keeps them.
// Flash and shutter reset theirs in Init.
GrayPostTechnique::GrayPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {
    std::fill(std::begin(GrayPostEffect::gray_amount_), std::end(GrayPostEffect::gray_amount_), 0.0f);
}

void GrayPostTechnique::Init() {
    shader_ = nullptr;
    loadShader();
}

void GrayPostTechnique::loadShader() {
    screen_tex_ = nullptr;
    gray_impact_amount_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("screentex");
    gray_impact_amount_ = shader_->createVariable<float>("gray_impact_amount", 0.0f);
}

void GrayPostTechnique::Begin() {
    if (!shader_) return;
    // The shader stays open from here until End, and the amount set now takes effect with the
    // commit in FillBuffer.
    shader_->begin(true, 0);
    if (gray_impact_amount_) gray_impact_amount_->set(GrayPostEffect::gray_amount_[fadeViewportIndex()]);
}

void GrayPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    updateViewportRegion();
    drawOverlay(*shader_, screen_tex_);
}

void GrayPostTechnique::End() {
    if (shader_) shader_->end();
}

// ---- camera flash ----------------------------------------------------------

CameraFlashPostEffect::CameraFlashPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void CameraFlashPostEffect::DefineTechniques() {
    offerTechnique<CameraFlashPostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool CameraFlashPostEffect::hasImpact() const {
    const float v = flash_value_[fadeViewportIndex()];
    // Both resting values fail this test: -1 from Init and 0 from a finished fade. A triggered
    // flash starts at 1 and passes.
    return v > 0.0f && v < 2.0f;
}

void CameraFlashPostEffect::triggerFlash(int viewport) {
    if (validViewport(viewport)) flash_value_[viewport] = 1.0f;
}

CameraFlashPostTechnique::CameraFlashPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void CameraFlashPostTechnique::Init() {
    std::fill(std::begin(CameraFlashPostEffect::flash_value_), std::end(CameraFlashPostEffect::flash_value_), -1.0f);
    // Nothing ever releases a hold, so the flags start clear: a triggered flash fades.
    std::fill(std::begin(CameraFlashPostEffect::flash_hold_), std::end(CameraFlashPostEffect::flash_hold_), false);
    loadShader();
}

void CameraFlashPostTechnique::loadShader() {
    screen_tex_ = nullptr;
    fade_variable_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    fade_variable_ = shader_->createVariable<float>("FadeValue", fade_value_);
    screen_tex_ = shader_->getTextureStage("screentex");
}

void CameraFlashPostTechnique::fade(float frameTime) {
    const int i = fadeViewportIndex();
    if (CameraFlashPostEffect::flash_hold_[i]) return;
    float& value = CameraFlashPostEffect::flash_value_[i];
    // The decay follows sin(v): fast at full strength, slow near the end.
    const float s = std::sin(value);
    // At v = 1 with a 16 ms step, 16 * 0.03125 = 0.5 and sin(1) * 0.35 is about 0.295, so v drops
    // by 0.147 to 0.853.
    if (value > 0.001f) value -= frameTime * 0.03125f * (s * 0.35f);
    // The steps shrink along with v and would not bring it to 0 by themselves, so the rest is cut
    // off at 0.001. This also catches a long frame that overshoots below 0.
    if (value <= 0.001f) value = 0.0f;
}

// Ages the current viewport's flash by one frame, so a second call in the same frame would age it
// twice. It needs no shader.
void CameraFlashPostTechnique::Begin() { fade(fadeFrameTime()); }

void CameraFlashPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    fade_value_ = CameraFlashPostEffect::flash_value_[fadeViewportIndex()];
    if (!shader_) return;
    // The shader keeps values, not addresses: the member goes in before the commit.
    if (fade_variable_) fade_variable_->set(fade_value_);
    shader_->begin(false, 0);
    updateViewportRegion();
    drawOverlay(*shader_, screen_tex_);
    shader_->end();
}

// ---- camera shut-down --------------------------------------------------------

CamShutDownPostEffect::CamShutDownPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void CamShutDownPostEffect::DefineTechniques() {
    offerTechnique<CamShutDownTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool CamShutDownPostEffect::hasImpact() const {
    const float v = shutdown_value_[fadeViewportIndex()];
    // Unlike the flash, 0 counts here: a fully closed shutter still has impact, and so does one
    // fully open at 1, as both end values lie inside the range.
    return v > -0.2f && v < 2.0f;
}

void CamShutDownPostEffect::setShutDown(int viewport, bool closing) {
    if (!validViewport(viewport)) return;
    shutdown_closing_[viewport] = closing;
    // Opening starts at 0.01 rather than 0 because the step in fade is scaled by sin(value): from
    // 0 the step would be 0 and the shutter would never move.
    shutdown_value_[viewport] = closing ? 1.0f : 0.01f;
}

CamShutDownTechnique::CamShutDownTechnique() : DefaultPostTechnique(QS_ALL, 0) {}

void CamShutDownTechnique::Init() {
    std::fill(std::begin(CamShutDownPostEffect::shutdown_value_), std::end(CamShutDownPostEffect::shutdown_value_),
              CamShutDownPostEffect::kNeverTriggered);
    std::fill(std::begin(CamShutDownPostEffect::shutdown_closing_), std::end(CamShutDownPostEffect::shutdown_closing_),
              false);
    loadShader();
}

void CamShutDownTechnique::fade(float frameTime) {
    const int i = fadeViewportIndex();
    float& value = CamShutDownPostEffect::shutdown_value_[i];
    // With a 16 ms step, closing from 1 moves by about 0.5 * 0.084 = 0.042 to 0.958, while opening
    // from 0.01 moves by only 0.0005. Movement is slow near 0 in both directions.
    const float c = frameTime * 0.03125f * (std::sin(value) * 0.1f);
    if (CamShutDownPostEffect::shutdown_closing_[i]) {
        if (value > 0.001f) value -= c;
        if (value <= 0.001f) value = 0.0f;
    } else {
        if (value < 1.0f) value += c;
        if (value > 1.0f) value = 1.0f;
    }
}

void CamShutDownTechnique::Begin() { fade(fadeFrameTime()); }

void CamShutDownTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // Begin has already moved the value on, so this is the level for the frame being drawn.
    shutdown_current_ = CamShutDownPostEffect::shutdown_value_[fadeViewportIndex()];
}
