/*
 * Runs two overlays that read one strength per viewport from static tables. An effect reports an
 * impact while its viewport's entry is above zero. The technique's Begin turns that entry into
 * shader values, FillBuffer draws with them and End lowers the entry for the next frame. The code
 * here only lowers or clears entries, so an impact starts with a value written from outside.
 */
#include "Graphics/gfx/techniques/post/ImpactPostEffects.h"

#include <algorithm>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/OverlaySupport.h"

float ImpactCamPostEffect::impact_amount_[kFadeViewports] = {};
float ImpactRgbShiftPostEffect::impact_amount_[kFadeViewports] = {};

ImpactCamPostEffect::ImpactCamPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void ImpactCamPostEffect::DefineTechniques() {
    offerTechnique<ImpactCamPostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool ImpactCamPostEffect::hasImpact() const { return impact_amount_[fadeViewportIndex()] > 0.0f; }

// The shift alone is switched on by its own constructor.
ImpactRgbShiftPostEffect::ImpactRgbShiftPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {
    setEnabled(true);
}

void ImpactRgbShiftPostEffect::DefineTechniques() {
    offerTechnique<ImpactRgbShiftPostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool ImpactRgbShiftPostEffect::hasImpact() const { return impact_amount_[fadeViewportIndex()] > 0.0f; }

// The table is the effect's static array, borrowed and not owned. Clearing it here means that a
// newly made technique also ends any impact already running, in every viewport.
ImpactTechniqueBase::ImpactTechniqueBase(float* table, float minimumStep, const char* shaderTechnique, bool noise)
    : DefaultPostTechnique(QS_MEDIUM, 0),
      table_(table),
      minimum_step_(minimumStep),
      shader_technique_(shaderTechnique),
      noise_(noise) {
    std::fill(table_, table_ + kFadeViewports, 0.0f);
}

void ImpactTechniqueBase::loadShader() {
    // Cleared first, so a reload whose shader fails leaves no pointer into the old one.
    screen_tex_ = nullptr;
    offset_tex_ = nullptr;
    rgb_shift_ = overbloom_ = viewport_height_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), shader_technique_);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("screentex");
    if (noise_) offset_tex_ = shader_->getTextureStage("offsettex");
    rgb_shift_ = shader_->createVariable<float>("RgbShiftValue", 0.0f);
    overbloom_ = shader_->createVariable<float>("OverbloomValue", 0.0f);
    viewport_height_ = shader_->createVariable<float>("ViewportHeight", 720.0f);
    if (offset_tex_) offset_tex_->setTexture(noise_texture_);
}

void ImpactTechniqueBase::Begin() {
    if (!shader_) return;
    float& amount = table_[fadeViewportIndex()];
    viewport_height_->set(overlay_support::viewportHeight());
    if (amount > 1.0f) {
        // A strong hit: the burst, then a half shift that decays.
        overbloom_->set(1.5f);
        // The reference writes 0.5 back to the table, so a hit bursts once: an entry of 1.6 gives
        // a burst of 1.5 and a shift of 0.5, and the next frame takes the other branch. An entry
        // of exactly 1 is still a plain shift.
        amount = 0.5f;
    } else {
        // The shader variable itself remembers the burst. From 1.5 it goes to 1.25, then 1.0, and
        // reaches 0 on the sixth step.
        const float o = overlay_support::valueOf(overbloom_);
        if (o > 0.0f) overbloom_->set(std::max(o - 0.25f, 0.0f));
    }
    rgb_shift_->set(amount);
}

void ImpactTechniqueBase::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    updateViewportRegion();
    overlay_support::drawPass(*shader_, screen_tex_);
}

// At 0.5 a frame of 16 ms takes off 16 * 0.02 * 0.03125 = 0.01. The minimum step takes over below
// 0.25 for the impact camera (0.01 / 0.04) and below 0.0625 for the RGB shift.
void ImpactTechniqueBase::decay(float frameTime) {
    float& amount = table_[fadeViewportIndex()];
    // Proportional while large (800 ms time constant), then linear to exactly 0.
    const float step = std::max(amount * 0.04f, minimum_step_);
    const float next = amount - frameTime * step * 0.03125f;
    // Ending at exactly 0 is what makes hasImpact false again.
    amount = next > 0.0f ? next : 0.0f;
}

float ImpactTechniqueBase::getRgbShift() const { return overlay_support::valueOf(rgb_shift_); }
float ImpactTechniqueBase::getOverbloom() const { return overlay_support::valueOf(overbloom_); }
float ImpactTechniqueBase::getViewportHeight() const { return overlay_support::valueOf(viewport_height_, 720.0f); }

ImpactCamPostTechnique::ImpactCamPostTechnique()
    : ImpactTechniqueBase(ImpactCamPostEffect::impact_amount_, 0.01f, kShaderTechnique, true) {}

void ImpactCamPostTechnique::Init() {
    // Loaded before the shader, because loadShader hands the texture to its stage.
    noise_texture_ = overlay_support::loadTexture(kNoiseTexture);
    loadShader();
}

ImpactRgbShiftPostTechnique::ImpactRgbShiftPostTechnique()
    : ImpactTechniqueBase(ImpactRgbShiftPostEffect::impact_amount_, 0.0025f, kShaderTechnique, false) {}
