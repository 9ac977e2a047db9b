/*
 * Holds two blurs that follow the camera. The first smooths the camera's direction and speed from
 * frame to frame and draws with one of two shaders; the second draws with a single signed amount
 * per viewport and stands back while the first or the depth of field is at work. Their settings
 * are static tables indexed by viewport, so the effects can decide on an impact without reaching a
 * technique object. In the first, Begin picks up the viewport's strength and fade, FillBuffer
 * updates the motion and draws, and End stores the camera position for the next frame.
 */
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"

#include <algorithm>
#include <cmath>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/DepthOfField.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

float MotionBlurTechnique::blur_strength_[kPostViewports] = {};
float MotionBlurTechnique::depth_blur_factor_[kPostViewports] = {};
Point4D MotionBlurTechnique::blur_params_[kPostViewports] = {};
bool MotionBlurTechnique::fade_reset_[kPostViewports] = {};
// Serves only the jump test. The smoothing keeps its own previous_positions_, which End writes, so
// the two do not disturb each other.
Point3D MotionBlurTechnique::last_camera_position_[kPostViewports] = {};
float CameraMotionBlurTechnique::amount_[kPostViewports] = {};

namespace {
constexpr float kStartDepthBlurFactor = 0.125f;
const Point4D kStartBlurParams(0.0f, 0.0f, 10000.0f, 0.0f);
// Added once per Begin, so a fade restarted at 0 is complete after ten of them.
constexpr float kFadeStep = 0.1f;
// Amounts from -0.01 to 0.01 count as no blur and save the pass.
constexpr float kCameraAmountThreshold = 0.01f;

float distance(const Point3D& a, const Point3D& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// At least 1, because Begin divides by it.
int activeViewports() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics ? std::max(graphics->getNumActiveViewports(), 1) : 1;
}
}  // namespace

MotionBlurPostEffect::MotionBlurPostEffect() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void MotionBlurPostEffect::DefineTechniques() {
    offerTechnique<MotionBlurTechnique>(*this, kTechniqueName, TT_FORWARD);
}

bool MotionBlurPostEffect::hasImpact() const {
    if (!postchain::useMotionBlur()) return false;
    return hasCameraMoved(postchain::cameraPosition());
}

// Tests and then stores the position, so the call has a side effect: asked again in the same frame
// with the same position, it measures a distance of zero. The test must come before the store for
// the same reason.
bool MotionBlurPostEffect::hasCameraMoved(const Point3D& p) {
    int v = 0;
    if (!postchain::currentViewport(v)) return false;
    const bool moved = MotionBlurTechnique::hasCameraJumped(v, p);
    MotionBlurTechnique::last_camera_position_[v] = p;
    return moved;
}

// Making a technique resets the static tables for all viewports, including those an earlier
// technique was using. The fade starts at 1, so the blur fades in only after a fade reset is asked
// for.
MotionBlurTechnique::MotionBlurTechnique()
    : DefaultPostTechnique(QS_MEDIUM, 10),
      camera_motion_vec_(0.0f, 0.0f, 0.0f, 0.0f),
      smoothed_direction_(0.0f, 0.0f, 0.0f) {
    resetViewports();
    for (int v = 0; v < kPostViewports; ++v) {
        previous_positions_[v] = Point3D(0.0f, 0.0f, 0.0f);
        fade_[v] = 1.0f;
    }
}

MotionBlurTechnique::~MotionBlurTechnique() { horizontal_shader_ = nullptr; }

void MotionBlurTechnique::resetViewports() {
    for (int v = 0; v < kPostViewports; ++v) {
        blur_strength_[v] = 0.0f;
        depth_blur_factor_[v] = kStartDepthBlurFactor;
        blur_params_[v] = kStartBlurParams;
        fade_reset_[v] = false;
        last_camera_position_[v] = Point3D(0.0f, 0.0f, 0.0f);
    }
}

// Needs both a working blur strength and a move of more than kJumpDistance since the stored
// position. It changes nothing itself; hasCameraMoved does the storing.
bool MotionBlurTechnique::hasCameraJumped(int v, const Point3D& p) {
    if (v < 0 || v >= kPostViewports) return false;
    return blur_strength_[v] > kWorkingStrength && distance(p, last_camera_position_[v]) > kJumpDistance;
}

void MotionBlurTechnique::loadShader() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    screen_tex_ = depth_tex_ = nullptr;
    motion_blur_factor_ = depth_blur_factor_var_ = horizontal_factor_ = nullptr;
    motion_blur_params_ = nullptr;
    shader_ = createPostShader(renderer, "MotionBlur");
    horizontal_shader_ = createPostShader(renderer, "HorizontalMotionBlur");
    // Both shaders are required. If either fails, the stages and variables stay null and
    // FillBuffer draws nothing.
    if (!shader_ || !horizontal_shader_) return;
    screen_tex_ = shader_->getTextureStage("screentex");
    depth_tex_ = shader_->getTextureStage("depthtex");
    motion_blur_factor_ = shader_->createVariable<float>("motion_blur_factor", 1.0f);
    depth_blur_factor_var_ = shader_->createVariable<float>("depth_blur_factor", kStartDepthBlurFactor);
    horizontal_factor_ = horizontal_shader_->createVariable<float>("motion_blur_factor", 1.0f);
    // The second shader takes over the first one's texture stages, so FillBuffer assigns the
    // colour and depth textures once, whichever shader it draws with.
    horizontal_shader_->bindTexture(screen_tex_);
    horizontal_shader_->bindTexture(depth_tex_);
    motion_blur_params_ = horizontal_shader_->createVariable<Point4D>("motion_blur_params", Point4D(0, 0, 0, 0));
}

void MotionBlurTechnique::Init() {
    loadShader();
    if (!shader_) return;
    smoothed_direction_ = Point3D(0.0f, 0.0f, 0.0f);
    smoothed_speed_ = 0.0f;
}

void MotionBlurTechnique::Begin() {
    int v = 0;
    if (!postchain::currentViewport(v)) return;
    // The request is used up here. The step below runs in the same call, so the first frame after
    // a reset is drawn at 0.1 and not at 0.
    if (fade_reset_[v]) {
        fade_[v] = 0.0f;
        fade_reset_[v] = false;
    }
    if (fade_[v] < 1.0f) fade_[v] = std::min(fade_[v] + kFadeStep, 1.0f);
    if (GraphicsEngine* graphics = GraphicsEngine::current()) {
        graphics->GetScreen(screen_width_, screen_height_);
    } else if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        screen_width_ = renderer->getScreenWidth();
        screen_height_ = renderer->getScreenHeight();
    }
    // Copied for updateMotion, which multiplies the speed by it, so Begin must run before
    // FillBuffer for the same viewport.
    viewport_strength_ = blur_strength_[v];
    if (depth_blur_factor_var_) depth_blur_factor_var_->set(depth_blur_factor_[v]);
    // The blur is shared out among the active viewports: a fade of 0.5 with two of them gives
    // 0.25.
    const float factor = fade_[v] / static_cast<float>(activeViewports());
    if (motion_blur_factor_) motion_blur_factor_->set(factor);
    if (horizontal_factor_) horizontal_factor_->set(factor);
}

// Turns the step since the last End into a smoothed direction in x, y and z and a smoothed speed
// in w. Until End has stored a position for the viewport the step counts as zero, so the first
// frame does not see a leap from the origin.
void MotionBlurTechnique::updateMotion(int v, const Point3D& p) {
    Point3D d(0.0f, 0.0f, 0.0f);
    if (previous_valid_[v])
        d = Point3D(p.x - previous_positions_[v].x, p.y - previous_positions_[v].y, p.z - previous_positions_[v].z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A camera at rest has length 0; the zero step is then kept as it is, which avoids the
    // division.
    const Point3D direction = length > 0.0f ? Point3D(d.x / length, d.y / length, d.z / length) : d;
    // Below kStillDistance the old direction is held, so tiny movements do not turn the blur. The
    // blended vector is not normalised again: starting from zero it is shorter than 1 and grows
    // over several frames of steady movement.
    if (length > kStillDistance) {
        smoothed_direction_ = Point3D((1.0f - kBlend) * smoothed_direction_.x + kBlend * direction.x,
                                      (1.0f - kBlend) * smoothed_direction_.y + kBlend * direction.y,
                                      (1.0f - kBlend) * smoothed_direction_.z + kBlend * direction.z);
        camera_motion_vec_.x = smoothed_direction_.x;
        camera_motion_vec_.y = smoothed_direction_.y;
        camera_motion_vec_.z = smoothed_direction_.z;
    }
    // Runs on still frames too, so the speed dies away after the camera stops instead of dropping
    // at once. The cap bounds what a sudden cut to a distant position can add.
    smoothed_speed_ = std::min((1.0f - kBlend) * smoothed_speed_ + kBlend * length, kMaxSpeed);
    camera_motion_vec_.w = viewport_strength_ * smoothed_speed_;
}

void MotionBlurTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    int v = 0;
    if (!shader_ || !horizontal_shader_ || !postchain::currentViewport(v)) return;
    // Must come before End replaces the previous position, or the step would be zero in every
    // frame.
    updateMotion(v, postchain::cameraPosition());
    if (motion_blur_params_) motion_blur_params_->set(blur_params_[v]);
    view_proj_matrix_ = postchain::worldViewProjectionOrZero();
    // Inverted in a copy, since the shader is given both the matrix and its inverse.
    inv_view_proj_matrix_ = view_proj_matrix_;
    inv_view_proj_matrix_.invert();
    postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
    postchain::assign(depth_tex_, PostEffectEngine::last_screen_depth_.get());
    Shader& drawn = usesHorizontal(v) ? *horizontal_shader_ : *shader_;
    postchain::drawPass(drawn, [&] {
        // Set by name on whichever shader was chosen, as loadShader keeps no pointers to these
        // three.
        drawn.createVariable<matrix_t>("ViewProjMatrix", view_proj_matrix_);
        drawn.createVariable<matrix_t>("InvViewProjMatrix", inv_view_proj_matrix_);
        drawn.createVariable<Point4D>("CameraMotionVec", camera_motion_vec_);
    });
}

void MotionBlurTechnique::End() {
    int v = 0;
    if (!postchain::currentViewport(v)) return;
    // Stored after the draw, so the next FillBuffer measures the movement of one whole frame. Each
    // viewport has its own position, which keeps split-screen cameras from being compared with
    // each other.
    previous_positions_[v] = postchain::cameraPosition();
    previous_valid_[v] = true;
}

// ---- camera motion blur ----------------------------------------------------------

CameraMotionBlurPostEffect::CameraMotionBlurPostEffect()
    : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void CameraMotionBlurPostEffect::DefineTechniques() {
    offerTechnique<CameraMotionBlurTechnique>(*this, kTechniqueName, TT_FORWARD);
}

// Gives way to the stronger blurs: a working motion blur or depth of field in this viewport rules
// it out whatever its amount. Otherwise the sign does not matter, so -0.02 has an impact just as
// 0.02 does, while 0.005 has none.
bool CameraMotionBlurPostEffect::hasImpact() const {
    int v = 0;
    if (!postchain::currentViewport(v)) return false;
    if (MotionBlurTechnique::blur_strength_[v] > MotionBlurTechnique::kWorkingStrength) return false;
    if (DepthOfField::viewport_strength_[v] > DepthOfField::kWorkingStrength ||
        DepthOfField::viewport_params_[v].w > DepthOfField::kWorkingStrength)
        return false;
    const float a = CameraMotionBlurTechnique::amount_[v];
    return a > kCameraAmountThreshold || a < -kCameraAmountThreshold;
}

// The amounts are static, so a new technique also clears those set while an earlier one was in
// use.
CameraMotionBlurTechnique::CameraMotionBlurTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {
    std::fill(std::begin(amount_), std::end(amount_), 0.0f);
}

void CameraMotionBlurTechnique::loadShader() {
    screen_tex_ = depth_tex_ = nullptr;
    vector_ = nullptr;
    shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), "CameraMotionBlur");
    if (!shader_) return;
    screen_tex_ = shader_->getTextureStage("screentex");
    depth_tex_ = shader_->getTextureStage("depthtex");
    vector_ = shader_->createVariable<Point4D>("CamMotionBlurVector", Point4D(0, 0, 0, 0));
}

void CameraMotionBlurTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    int v = 0;
    if (!shader_ || !postchain::currentViewport(v)) return;
    // The amount is read at draw time and keeps its sign; the other three components are left at
    // zero.
    vector_->set(Point4D(amount_[v], 0.0f, 0.0f, 0.0f));
    postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
    postchain::assign(depth_tex_, PostEffectEngine::last_screen_depth_.get());
    postchain::drawPass(*shader_);
}
