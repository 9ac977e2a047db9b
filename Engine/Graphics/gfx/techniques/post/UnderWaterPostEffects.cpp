/*
 * Draws two full-screen effects that read the scene depth along with the picture: an under-water
 * look and a rider speed blur. Each effect class offers one technique and decides from static
 * values whether it has any impact; the technique loads its shader, keeps the pointers to its
 * stages and draws one rectangle in FillBuffer. The under-water technique moves its intensity on
 * in Begin, while the blur works out its matrices and speeds in update, just before it uploads
 * them. The statics are shared by all instances, so a caller can steer the effects without holding
 * one.
 */
#include "Graphics/gfx/techniques/post/UnderWaterPostEffects.h"

#include <algorithm>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/OverlaySupport.h"

// One amount for each fade viewport, indexed by fadeViewportIndex(); all start at 0, which means
// no impact.
float UnderWaterPostEffect::underwater_amount_[kFadeViewports] = {};
// Above 0 the blur reports an impact; update caps what it makes of the value at 1.
float RiderSpeedBlurPostEffect::rider_speed_ = 0.0f;
// The share a new sample has in the smoothed speed: at 0.1 the old value keeps 0.9 of its weight.
float RiderSpeedBlurPostEffect::blur_smoothing_ = 0.1f;
float RiderSpeedBlurPostEffect::rider_distance_ = 0.45f;

// ---- under water -------------------------------------------------------------

UnderWaterPostEffect::UnderWaterPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void UnderWaterPostEffect::DefineTechniques() {
    offerTechnique<UnderWaterPostTechnique>(*this, kTechniqueName, TT_FORWARD);
}

// Answers for the current fade viewport only, so one viewport can be under water while another is
// not.
bool UnderWaterPostEffect::hasImpact() const { return underwater_amount_[fadeViewportIndex()] > 0.0f; }

// Building a technique clears the amounts of all viewports, not just the current one, so anything
// written before that is lost.
UnderWaterPostTechnique::UnderWaterPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {
    std::fill(std::begin(UnderWaterPostEffect::underwater_amount_), std::end(UnderWaterPostEffect::underwater_amount_),
              0.0f);
}

void UnderWaterPostTechnique::Init() {
    // Must come before loadShader, which binds this texture to the shader's offset stage.
    water_normal_texture_ = overlay_support::loadTexture(kWaterNormalTexture);
    intensity_falling_ = false;
    loadShader();
}

void UnderWaterPostTechnique::loadShader() {
    // Cleared before the shader is built, so a failed load leaves null pointers and none into the
    // previous shader.
    screen_tex_ = offset_tex_ = depth_tex_ = nullptr;
    viewport_height_ = intensity_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("screentex");
    offset_tex_ = shader_->getTextureStage("offsettex");
    depth_tex_ = shader_->getTextureStage("depthtex");
    viewport_height_ = shader_->createVariable<float>("ViewportHeight", 720.0f);
    if (offset_tex_) offset_tex_->setTexture(water_normal_texture_);
    intensity_ = shader_->createVariable<float>("intensity", 0.0f);
}

void UnderWaterPostTechnique::Begin() {
    if (!shader_) return;
    // Once applied the look stays on until a caller writes 0.
    UnderWaterPostEffect::underwater_amount_[fadeViewportIndex()] = 1.0f;
    viewport_height_->set(overlay_support::viewportHeight());
    // A random walk of up to 0.01 a frame that turns at 1 and at 0.
    const float b = overlay_support::valueOf(intensity_);
    // The turn is tested before the step, so the value can pass a limit by less than one step:
    // 0.995 plus 0.008 gives 1.003, and the next frame starts to fall. Between the limits the
    // direction is kept.
    if (b > 1.0f) {
        intensity_falling_ = true;
    } else if (b <= 0.0f) {
        intensity_falling_ = false;
    }
    const float step = static_cast<float>(overlay_support::random()) * (0.1f / 32767.0f) * 0.1f;
    intensity_->set(intensity_falling_ ? b - step : b + step);
}

void UnderWaterPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    shader_->begin(false, 0);
    // Looked up at each draw instead of being kept from the load, so the stage gets the depth
    // texture that is current now.
    Texture* depth = PostEffectEngine::last_screen_depth_.get();
    if (depth_tex_) depth_tex_->assignTexture(depth);
    updateViewportRegion();
    overlay_support::drawRect(*shader_, screen_tex_);
    shader_->end();
}

float UnderWaterPostTechnique::getIntensity() const { return overlay_support::valueOf(intensity_); }

// Does nothing without a shader variable. The value is not clamped: the walk in Begin carries on
// from it, so after 1.5 it falls in small steps until it reaches 0.
void UnderWaterPostTechnique::setIntensity(float intensity) {
    if (intensity_) intensity_->set(intensity);
}

float UnderWaterPostTechnique::getViewportHeight() const { return overlay_support::valueOf(viewport_height_, 720.0f); }

// ---- rider speed blur ----------------------------------------------------------

RiderSpeedBlurPostEffect::RiderSpeedBlurPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void RiderSpeedBlurPostEffect::DefineTechniques() {
    offerTechnique<RiderSpeedBlurTechnique>(*this, kTechniqueName, TT_FORWARD);
}

RiderSpeedBlurTechnique::RiderSpeedBlurTechnique() : DefaultPostTechnique(QS_MEDIUM, 10) {}

// The smoothing starts again from rest, but only when the shader was built.
void RiderSpeedBlurTechnique::Init() {
    loadShader();
    if (!shader_) return;
    smoothed_motion_ = Point3D(0, 0, 0);
    smoothed_speed_ = 0.0f;
}

void RiderSpeedBlurTechnique::loadShader() {
    screen_tex_ = depth_tex_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), kShaderTechnique);
    if (!shader_) return;
    PostEffectEngine::initPostEffectShaderConstants(shader_);
    screen_tex_ = shader_->getTextureStage("screentex");
    depth_tex_ = shader_->getTextureStage("depthtex");
}

// Only refreshes the screen size; without a graphics engine the last known size stays.
void RiderSpeedBlurTechnique::Begin() {
    if (GraphicsEngine* graphics = GraphicsEngine::current()) graphics->GetScreen(screen_width_, screen_height_);
}

// Needs no shader and draws nothing; FillBuffer calls it first so that the constants it uploads
// belong to this frame.
void RiderSpeedBlurTechnique::update() {
    const float a = RiderSpeedBlurPostEffect::blur_smoothing_;
    // No source tells the camera's motion of the frame.
    const float m = 0.0f;
    if (m > 0.001f) {
        smoothed_motion_ = smoothed_motion_ * (1.0f - a);
        camera_motion_.x = smoothed_motion_.x;
        camera_motion_.y = smoothed_motion_.y;
        camera_motion_.z = smoothed_motion_.z;
    }
    // A running average held to 0.5 at most: with a at 0.1 and m at 0, an old value of 0.4 becomes
    // 0.36.
    smoothed_speed_ = std::min((1.0f - a) * smoothed_speed_ + a * m, 0.5f);
    camera_motion_.w = smoothed_speed_;
    // Speed counts up to 1 and is then halved, so 0.6 gives 0.3 and anything from 1 upwards gives
    // 0.5.
    velo_mult_ = std::min(RiderSpeedBlurPostEffect::rider_speed_, 1.0f) * 0.5f;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const matrix_t* wvp = renderer ? renderer->getWorldViewProjectionMatrix() : nullptr;
    const matrix_t* proj = renderer ? renderer->getProjectionMatrix() : nullptr;
    // Takes the place of a matrix the renderer does not supply, so the members never keep one from
    // an earlier frame.
    matrix_t zero;
    zero.set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    view_proj_ = wvp ? *wvp : zero;
    // invert works in place, so the matrix is copied first and view_proj_ stays as it was for its
    // own constant.
    inv_view_proj_ = view_proj_;
    inv_view_proj_.invert();
    inv_proj_ = proj ? *proj : zero;
    inv_proj_.invert();
}

void RiderSpeedBlurTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_) return;
    update();
    // The constants are set by name before begin, so they are in place when the pass starts.
    shader_->createVariable<matrix_t>("ViewProjMatrix", view_proj_);
    shader_->createVariable<matrix_t>("InvViewProjMatrix", inv_view_proj_);
    shader_->createVariable<matrix_t>("InvProjMatrix", inv_proj_);
    shader_->createVariable<Point4D>("CameraMotionVec", camera_motion_);
    shader_->createVariable<float>("VeloMult", velo_mult_);
    shader_->createVariable<float>("rider_distance", RiderSpeedBlurPostEffect::rider_distance_);
    shader_->begin(false, 0);
    Texture* depth = PostEffectEngine::last_screen_depth_.get();
    if (depth_tex_) depth_tex_->assignTexture(depth);
    updateViewportRegion();
    overlay_support::drawRect(*shader_, screen_tex_);
    shader_->end();
}
