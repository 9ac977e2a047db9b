/*
 * Draws two full-screen looks over the picture, each with a technique from the overlays' effect
 * file. Control reaches them through static values: a strength per viewport for the power-up and
 * one switch for the video look, which hasImpact reads to decide whether the effect matters. For
 * the power-up, Begin lowers the current viewport's strength and FillBuffer hands the lowered
 * value to the shader. For the video look, Begin draws a new horizontal split and FillBuffer
 * uploads it with the two values chosen at load.
 */
#include "Graphics/gfx/techniques/post/PowerupVideoPostEffects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectTools.h"
#include "Renderer/ShaderCompilation.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/OverlaySupport.h"

float PowerupPostEffect::powerup_fade_[kFadeViewports] = {};
bool VideoPostEffect::active_ = false;

namespace {
// A technique of the overlays' own effect file, without the chain's region or pixel constants.
ref_ptr<Shader> ownShader(const std::string& folder, const char* technique) {
    // Without a renderer the result is an empty shader, which the techniques take as nothing to
    // draw.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return {};
    return createShaderFromFile(renderer, std::string("korvanemedia:/") + folder, DefaultPostTechnique::kEffectFile,
                                technique, ShaderMacros(), false, AbstractPrimitives::positionTexcoordLayout());
}
}  // namespace

// ---- power-up ----------------------------------------------------------------

PowerupPostEffect::PowerupPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void PowerupPostEffect::DefineTechniques() { offerTechnique<PowerupPostTechnique>(*this, kTechniqueName, TT_FORWARD); }

bool PowerupPostEffect::hasImpact() const { return powerup_fade_[fadeViewportIndex()] > 0.0f; }

PowerupPostTechnique::PowerupPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void PowerupPostTechnique::Init() {
    // Initialising clears the strength of all viewports, so a look started before this call is
    // lost.
    std::fill(std::begin(PowerupPostEffect::powerup_fade_), std::end(PowerupPostEffect::powerup_fade_), 0.0f);
    loadShader();
}

void PowerupPostTechnique::loadShader() {
    // These pointers were obtained from the previous shader, so they are dropped before it is
    // replaced; if the load fails they stay null.
    screen_tex_ = nullptr;
    offset_tex_ = nullptr;
    fade_value_ = viewport_height_ = nullptr;
    powerup_viewport_ = nullptr;
    shader_ = ownShader(kShaderFolder, kShaderTechnique);
    if (!shader_) return;
    fade_value_ = shader_->createVariable<float>("FadeValue", 0.0f);
    viewport_height_ = shader_->createVariable<float>("ViewportHeight", 720.0f);
    powerup_viewport_ = shader_->createVariable<Point4D>("PowerupViewport", Point4D(0, 0, 0, 0));
    screen_tex_ = shader_->getTextureStage("screentex");
    offset_tex_ = shader_->getTextureStage("offsettex");
}

void PowerupPostTechnique::fade(float frameTime) {
    float& value = PowerupPostEffect::powerup_fade_[fadeViewportIndex()];
    // 0.003 a millisecond: a full look lasts about a third of a second.
    if (value > 0.001f) {
        // With frames of 16 ms each step takes 0.048, so 1 becomes 0.952. The last step can pass
        // zero, for instance 0.04 to -0.008; hasImpact treats that as off, and a further call sets
        // it to exactly 0.
        value -= frameTime * 0.003f;
    } else {
        value = 0.0f;
    }
}

void PowerupPostTechnique::Begin() {
    // The fade comes before the draw, so a strength of 1 is already reduced when FillBuffer first
    // reads it.
    fade(fadeFrameTime());
    if (shader_ && viewport_height_) viewport_height_->set(overlay_support::viewportHeight());
}

void PowerupPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // Uses the same viewport index as fade, so split-screen players do not see each other's
    // strength.
    if (fade_value_) fade_value_->set(PowerupPostEffect::powerup_fade_[fadeViewportIndex()]);
    shader_->begin(false, 0);
    // The effect target's second colour buffer, or an empty stage without one.
    EffectTools* tools = Effect::Tools();
    ref_ptr<AbstractRenderTarget> target = tools ? tools->getEffectRenderTarget() : nullptr;
    ref_ptr<Texture2> second = target ? target->getTexture(1) : nullptr;
    if (offset_tex_) {
        if (second) {
            offset_tex_->takeTexture(ref_ptr<Texture>(second.get()));
        } else {
            // Emptying the stage keeps a texture assigned in an earlier frame from being sampled
            // again.
            offset_tex_->clearTexture();
        }
    }
    overlay_support::drawRect(*shader_, screen_tex_);
    shader_->end();
}

float PowerupPostTechnique::getFadeValue() const { return overlay_support::valueOf(fade_value_); }
float PowerupPostTechnique::getViewportHeight() const { return overlay_support::valueOf(viewport_height_, 720.0f); }

// ---- video -------------------------------------------------------------------

VideoPostEffect::VideoPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void VideoPostEffect::DefineTechniques() { offerTechnique<VideoTechnique>(*this, kTechniqueName, TT_FORWARD); }

VideoTechnique::VideoTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

void VideoTechnique::loadShader() {
    screen_tex_ = nullptr;
    chrom_variable_ = nullptr;
    // Init calls this directly, so loading again also draws new values for y and z.
    shader_ = ownShader("shader/", kShaderTechnique);
    if (!shader_) return;
    screen_tex_ = shader_->getTextureStage("screentex");
    // The vertical and blue split are drawn once a load.
    chrom_aberr_.y = static_cast<float>(overlay_support::random()) / 65534.0f;
    chrom_aberr_.z = static_cast<float>(overlay_support::random()) / 65534.0f;
    // Created after y and z are filled in, so the variable starts out with them.
    chrom_variable_ = shader_->createVariable<Point3D>("chrom_aberr", chrom_aberr_);
}

// The x component changes with each Begin while y and z stay as loaded. FillBuffer does the
// upload, so this needs no shader.
void VideoTechnique::Begin() { chrom_aberr_.x = std::sin(static_cast<float>(overlay_support::random()) / 65534.0f); }

void VideoTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // Set ahead of drawPass, so the pass starts with this frame's values.
    if (chrom_variable_) chrom_variable_->set(chrom_aberr_);
    overlay_support::drawPass(*shader_, screen_tex_);
}
