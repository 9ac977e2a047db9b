/*
 * Runs two timed picture shakes per viewport, both driven by static arrays that any caller can
 * write and that the techniques count down. A frame goes through begin, which stamps the times and
 * recomputes tick and bounce, then FillBuffer, which hands them to the shader and draws, then end,
 * which lowers the strength until it is 0 and hasImpact turns false. The timing does not depend on
 * the shader: if it could not be created, nothing is drawn but the strength still runs out.
 */
#include "Graphics/gfx/techniques/post/CameraShakePostEffects.h"

#include <algorithm>
#include <cmath>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/OverlaySupport.h"

float CameraShakePostEffect::shake_amount_[kFadeViewports] = {};
int CameraShakePostEffect::shake_paused_[kFadeViewports] = {};
bool CameraShakePostEffect::horizontal_ = false;
float CameraShotPostEffect::shot_amount_[kFadeViewports] = {};
int CameraShotPostEffect::shot_paused_[kFadeViewports] = {};
bool CameraShotPostEffect::shot_start_[kFadeViewports] = {};
bool CameraShotPostEffect::still_ = false;

namespace {
// The overlays' shader takes the values, not their addresses: they go in before a commit.
template <class T>
void put(ShaderVariable<T>* variable, const T& value) {
    // A null variable is skipped, so a missing one leaves the rest of the pass working.
    if (variable) variable->set(value);
}
}  // namespace

// ---- camera shake ------------------------------------------------------------

CameraShakePostEffect::CameraShakePostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void CameraShakePostEffect::DefineTechniques() {
    offerTechnique<CameraShakeTechnique>(*this, kTechniqueName, TT_FORWARD);
}

// Looks only at the current viewport's entry; the end step writes exactly 0.0 there when the shake
// is over.
bool CameraShakePostEffect::hasImpact() const { return shake_amount_[fadeViewportIndex()] > 0.0f; }

// The strengths and pauses are shared statics, so constructing an instance wipes them for all
// viewports, including a shake that was requested before.
CameraShakeTechnique::CameraShakeTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {
    std::fill(std::begin(CameraShakePostEffect::shake_amount_), std::end(CameraShakePostEffect::shake_amount_), 0.0f);
    std::fill(std::begin(CameraShakePostEffect::shake_paused_), std::end(CameraShakePostEffect::shake_paused_), 0);
}

void CameraShakeTechnique::loadShader() {
    // These pointers come from the previous shader, so they are cleared first; if creation fails
    // below, none of them is left pointing into a replaced shader.
    screen_tex_ = nullptr;
    tick_variable_ = nullptr;
    bounce_variable_ = nullptr;
    viewport_height_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("rewindscreentex");
    tick_variable_ = shader_->createVariable<Point4D>("CameraShakeTick", shake_tick_);
    bounce_variable_ = shader_->createVariable<Point3D>("BounceDir", bounce_dir_);
    viewport_height_ = shader_->createVariable<float>("ViewportHeight", 720.0f);
}

// The clock is read here and in End, so begin and end depend only on the time they are given.
void CameraShakeTechnique::Begin() { begin(overlay_support::now()); }

void CameraShakeTechnique::End() { end(overlay_support::now()); }

void CameraShakeTechnique::begin(double now) {
    const int i = fadeViewportIndex();
    // The two seconds count from the first frame begun, not from the moment the strength was
    // written. started_ stays set until end clears it, so a new strength written during a shake
    // neither restarts nor lengthens it.
    if (!started_[i]) {
        last_time_ = now;
        end_time_[i] = duration_ + now;
        started_[i] = true;
    }
    if (!shader_) return;
    put(viewport_height_, overlay_support::viewportHeight());
    updateTick(i);
}

void CameraShakeTechnique::updateTick(int i) {
    const float amount = CameraShakePostEffect::shake_amount_[i];
    // The wrap is tested before the count is used: 511 is still sent and raised to 512, and the
    // next call starts again at 0.
    if (tick_count_[i] > kShakeTickWrap) tick_count_[i] = 0;
    shake_tick_.x = static_cast<float>(tick_count_[i]);
    shake_tick_.w = amount;
    ++tick_count_[i];
    const float r = static_cast<float>(overlay_support::random());
    // Scales a random draw of 32767 to a jitter of 0.1 before the offsets below.
    const float k = 0.1f / 32767.0f;
    if (CameraShakePostEffect::horizontal_) {
        // The axis not in use is zeroed in both branches, because the members keep last frame's
        // values and horizontal_ can change between frames.
        shake_tick_.z = 0.0f;
        shake_tick_.y = r * k - r * k * 0.5f;
        bounce_dir_.x = amount;
        bounce_dir_.y = 0.0f;
    } else {
        shake_tick_.y = 0.0f;
        shake_tick_.z = r * k - 0.03f;
        bounce_dir_.x = 0.0f;
        bounce_dir_.y = amount;
    }
}

void CameraShakeTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    put(tick_variable_, shake_tick_);
    put(bounce_variable_, bounce_dir_);
    updateViewportRegion();
    overlay_support::drawPass(*shader_, screen_tex_);
}

void CameraShakeTechnique::end(double now) {
    const int i = fadeViewportIndex();
    // Paused, the strength and last_time_ stay as they are, while begin goes on moving the tick.
    if (CameraShakePostEffect::shake_paused_[i] != 0) return;
    float& amount = CameraShakePostEffect::shake_amount_[i];
    // The fourth power falls under 0.001 with about 0.178 s left, so the second test normally ends
    // the shake shortly before end_time_. Clearing started_ lets the next positive strength stamp
    // a new end time.
    if (last_time_ >= end_time_[i] || amount < 0.001f) {
        amount = 0.0f;
        started_[i] = false;
        return;
    }
    // The strength is the fourth power of the seconds left.
    const double left = end_time_[i] - last_time_;
    // The caller's value only lasts for the first frame: with 2 s left this gives 16, with 1 s
    // left 1, with 0.5 s left 0.0625. The time left is taken from last_time_ before it is updated,
    // so the strength runs one frame behind now.
    amount = static_cast<float>(std::max(0.0, left * left * left * left));
    last_time_ = now;
}

float CameraShakeTechnique::getViewportHeight() const { return overlay_support::valueOf(viewport_height_, 720.0f); }

// ---- camera shot -------------------------------------------------------------

CameraShotPostEffect::CameraShotPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void CameraShotPostEffect::DefineTechniques() {
    offerTechnique<CameraShotTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool CameraShotPostEffect::hasImpact() const { return shot_amount_[fadeViewportIndex()] > 0.0f; }

// Only records the request; the viewport's next begin turns it into an end time and clears the
// flag. A negative checked index drops the request. A second trigger during a shot replaces the
// strength and restarts the time and the fade.
void CameraShotPostEffect::triggerShot(int viewport, float strength) {
    const int i = overlay_support::checkedIndex(viewport);
    if (i < 0) return;
    shot_start_[i] = true;
    shot_amount_[i] = strength;
}

CameraShotTechnique::CameraShotTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {
    std::fill(std::begin(CameraShotPostEffect::shot_amount_), std::end(CameraShotPostEffect::shot_amount_), 0.0f);
    std::fill(std::begin(CameraShotPostEffect::shot_paused_), std::end(CameraShotPostEffect::shot_paused_), 0);
    std::fill(std::begin(CameraShotPostEffect::shot_start_), std::end(CameraShotPostEffect::shot_start_), false);
}

void CameraShotTechnique::Init() {
    // The texture has to be loaded before the shader, since loadShader binds it to its stage at
    // the end.
    offset_texture_ = overlay_support::loadTexture(kOffsetTexture);
    loadShader();
}

void CameraShotTechnique::loadShader() {
    screen_tex_ = nullptr;
    offset_tex_ = nullptr;
    tick_variable_ = nullptr;
    bounce_variable_ = nullptr;
    viewport_height_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("screentex_wrap");
    offset_tex_ = shader_->getTextureStage("offsettex");
    tick_variable_ = shader_->createVariable<Point4D>("CameraShotTick", shot_tick_);
    bounce_variable_ = shader_->createVariable<Point3D>("BounceDir", bounce_dir_);
    viewport_height_ = shader_->createVariable<float>("ViewportHeight", 720.0f);
    if (offset_tex_) offset_tex_->setTexture(offset_texture_);
}

void CameraShotTechnique::Begin() { begin(overlay_support::now(), fadeFrameTime()); }

void CameraShotTechnique::End() { end(overlay_support::now(), overlay_support::smoothFrameTime()); }

void CameraShotTechnique::begin(double now, float frameTime) {
    const int i = fadeViewportIndex();
    if (CameraShotPostEffect::shot_start_[i]) {
        last_time_ = now;
        // Strength doubles as duration: 1 lasts at most 0.7 s, 2 at most 1.4 s. This must read the
        // amount before end starts to lower it.
        end_time_[i] = duration_scale_ * CameraShotPostEffect::shot_amount_[i] + now;
        fade_[i] = 1.0f;
        CameraShotPostEffect::shot_start_[i] = false;
    }
    if (!shader_) return;
    put(viewport_height_, overlay_support::viewportHeight());
    updateTick(i, frameTime);
}

void CameraShotTechnique::updateTick(int i, float frameTime) {
    const float amount = CameraShotPostEffect::shot_amount_[i];
    if (tick_count_[i] > kShakeTickWrap) tick_count_[i] = 0;
    shot_tick_.x = static_cast<float>(tick_count_[i]);
    // Held still, x repeats the current count and y and w keep their last values; only z is fixed.
    // The bounce below is still drawn anew each frame.
    if (CameraShotPostEffect::still_) {
        shot_tick_.z = 0.1f;
    } else {
        shot_tick_.y = 0.0f;
        shot_tick_.z = amount;
        // The frame time is in milliseconds, so a 16 ms frame gives 0.16.
        shot_tick_.w = frameTime * 0.01f;
        ++tick_count_[i];
    }
    // Each axis takes its own draw; 32767 gives half the strength, and the bounce shrinks with it
    // as the shot fades.
    bounce_dir_.x = static_cast<float>(overlay_support::random()) / 65534.0f * amount;
    bounce_dir_.y = static_cast<float>(overlay_support::random()) / 65534.0f * amount;
}

void CameraShotTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    // Tick and bounce must be set before drawPass, as the shader holds copies of them.
    put(tick_variable_, shot_tick_);
    put(bounce_variable_, bounce_dir_);
    if (offset_tex_) offset_tex_->setTexture(offset_texture_);
    updateViewportRegion();
    overlay_support::drawPass(*shader_, screen_tex_);
}

void CameraShotTechnique::end(double now, float smoothFrameTime) {
    const int i = fadeViewportIndex();
    if (CameraShotPostEffect::shot_paused_[i] != 0) return;
    float& amount = CameraShotPostEffect::shot_amount_[i];
    // The subtraction below can take the amount under zero; hasImpact is then already false, and
    // this test would also end the shot.
    if (last_time_ >= end_time_[i] || amount < 0.001f) {
        amount = 0.0f;
        return;
    }
    // The fade falls from 1 to 0 over 1500 ms, and its square sets how much strength each frame
    // loses. For strength 1 and a 16 ms frame, the fade becomes 0.989 and the loss 0.979 * 0.155 /
    // 0.7, about 0.217, which leaves 0.783.
    fade_[i] -= smoothFrameTime * (1.0f / 1500.0f);
    amount -= std::max(0.0f, fade_[i] * fade_[i]) * 0.155f / duration_scale_;
    last_time_ = now;
}
