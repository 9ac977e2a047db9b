/*
 * Blurs the picture by distance, using focus settings held in two static tables that both quality
 * levels share. Init loads the shaders and then makes the targets, Begin computes the inverse
 * projection and passes on the current viewport's parameters, and FillBuffer runs the passes. Both
 * levels shrink their source into texture 0, blur it by way of texture 1 back into texture 0, and
 * combine that with a full-size image in the destination the chain had bound. Without the targets
 * from Init, FillBuffer returns at once.
 */
#include "Graphics/gfx/techniques/post/DepthOfField.h"

#include <algorithm>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"

float DepthOfField::viewport_strength_[kPostViewports] = {};
Point4D DepthOfField::viewport_params_[kPostViewports] = {};

namespace {
// The sharp range ends at 0 + 5 = 5 and full blur is reached 160 further, at 165. The zero w means
// that no strength has been passed on yet.
const Point4D kStartParams(0.0f, 5.0f, 160.0f, 0.0f);
const Point4D kZero(0.0f, 0.0f, 0.0f, 0.0f);
// The planes the high-quality depth falls back on without a camera.
constexpr float kFallbackNear = 0.1f;
constexpr float kFallbackFar = 1000.0f;
constexpr float kRadiusScale = 0.4f;
constexpr float kMinCoC = 5.0f;
constexpr float kMaxCoC = 10.0f;

// Leaves width and height untouched when there is neither an engine nor a renderer, so callers
// must set them first; both Init methods start from 0.
void backBufferSize(int& width, int& height) {
    if (GraphicsEngine* graphics = GraphicsEngine::current()) {
        graphics->GetScreen(width, height);
    } else if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        width = renderer->getScreenWidth();
        height = renderer->getScreenHeight();
    }
}

// x, y hold half a texel and z, w a whole one: 960 by 540 gives about 0.00052, 0.00093, 0.00104,
// 0.00185. Sizes below 1 count as 1, which avoids a division by zero.
Point4D halfTexelRes(int halfWidth, int halfHeight) {
    const float w = static_cast<float>(std::max(halfWidth, 1)), h = static_cast<float>(std::max(halfHeight, 1));
    return Point4D(0.5f / w, 0.5f / h, 1.0f / w, 1.0f / h);
}

// The inverse of the current projection (zeros inverted stay as the inverse gives them).
matrix_t inverseProjection() {
    matrix_t m = postchain::projectionOrZero();
    m.invert();
    return m;
}

// The focus parameters of viewport v into "DOFParams", then this frame's strength into them.
void passViewportParams(int v, ShaderVariable<Point4D>* dofParams) {
    // The shader is given the w left by the previous Begin, because the new strength is stored
    // only afterwards. A strength raised from 0 to 0.8 is sent as 0 in the first Begin and as 0.8
    // in the next.
    if (dofParams) dofParams->set(DepthOfField::viewport_params_[v]);
    DepthOfField::viewport_params_[v].w = DepthOfField::viewport_strength_[v];
}
}  // namespace

DepthOfField::DepthOfField() : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void DepthOfField::DefineTechniques() {
    offerTechnique<DepthOfFieldTechnique>(*this, kTechniqueName, TT_FORWARD);
    offerTechnique<DepthOfFieldHighQualityTechnique>(*this, kHighQualityTechniqueName, TT_FORWARD);
}

bool DepthOfField::hasImpact() const {
    int v = 0;
    if (!postchain::currentViewport(v)) return false;
    // The stored w keeps the effect running for one more Begin after the strength falls to 0; that
    // Begin copies the 0 into w, and then both tests fail. The comparison is strict, so exactly
    // 0.05 has no impact.
    return viewport_strength_[v] > kWorkingStrength || viewport_params_[v].w > kWorkingStrength;
}

// Both technique constructors call this, so creating either one discards the strengths and focus
// parameters set earlier for every viewport.
void DepthOfField::resetViewports() {
    for (int v = 0; v < kPostViewports; ++v) {
        viewport_strength_[v] = 0.0f;
        viewport_params_[v] = kStartParams;
    }
}

// Only the index is checked; the strength is stored as given and reaches w when Begin runs for
// that viewport.
bool DepthOfField::setViewportStrength(int viewport, float strength) {
    if (viewport < 0 || viewport >= kPostViewports) return false;
    viewport_strength_[viewport] = strength;
    return true;
}

// ---- medium quality ----------------------------------------------------------

DepthOfFieldTechnique::DepthOfFieldTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) { DepthOfField::resetViewports(); }

DepthOfFieldTechnique::~DepthOfFieldTechnique() { blur_target_ = nullptr; }

void DepthOfFieldTechnique::loadShader() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // These pointers came from the shaders replaced below, so they are cleared first; if a load
    // fails they stay null instead of referring to old shaders.
    screen_tex_ = depth_tex_ = blurred_tex_ = nullptr;
    texture_res_var_ = dof_params_var_ = nullptr;
    blur_h_shader_ = createPostShader(renderer, "BlurHDoF");
    blur_v_shader_ = createPostShader(renderer, "BlurVDoF");
    downscale_shader_ = createPostShader(renderer, "DownScale4x4");
    dof_shader_ = createPostShader(renderer, "DoF_low");
    // The base's isLoaded and getShader look at shader_, so it is set to one of the four; loaded()
    // is the test that asks for all of them.
    shader_ = blur_h_shader_;
    if (!loaded()) return;
    screen_tex_ = blur_h_shader_->getTextureStage("screentex");
    // The other shaders share the first one's stage, so one assign to screen_tex_ changes the
    // input of all four.
    for (Shader* s : {blur_v_shader_.get(), downscale_shader_.get(), dof_shader_.get()}) s->bindTexture(screen_tex_);
    depth_tex_ = dof_shader_->getTextureStage("depthtex");
    blurred_tex_ = dof_shader_->getTextureStage("screentex_blurred");
    dof_shader_->createVariable<matrix_t>("InvProjMatrix", inv_proj_matrix_);
    dof_params_var_ = dof_shader_->createVariable<Point4D>("DOFParams", kZero);
    texture_res_var_ = downscale_shader_->createVariable<Point4D>("CustomTextureRes", kZero);
}

void DepthOfFieldTechnique::Init() {
    blur_target_ = nullptr;
    loadShader();
    if (!loaded()) return;
    int w = 0, h = 0;
    backBufferSize(w, h);
    half_width_ = w / 2;
    half_height_ = h / 2;
    // Two textures are needed because each blur step reads one while it writes the other.
    blur_target_ = postchain::makeTarget("blur_target", half_width_, half_height_, 2, Texture::FORMAT_RGBA8);
    texture_res_var_->set(halfTexelRes(half_width_, half_height_));
}

void DepthOfFieldTechnique::Begin() {
    inv_proj_matrix_ = inverseProjection();
    int v = 0;
    if (postchain::currentViewport(v)) passViewportParams(v, dof_params_var_);
}

void DepthOfFieldTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!loaded() || !blur_target_) return;
    AbstractRenderTarget* destination = postchain::boundDestination();
    if (destination) destination->unbind(true);
    Texture* picture = PostEffectEngine::last_screen_color_.get();
    // Each pass reads what the one before wrote: picture to texture 0, texture 0 to texture 1,
    // texture 1 back to texture 0. No pass samples the texture it is drawing into.
    postchain::assign(screen_tex_, picture);
    postchain::drawInto(*blur_target_, 0, *downscale_shader_);
    postchain::assign(screen_tex_, blur_target_->getTexture(0).get());
    postchain::drawInto(*blur_target_, 1, *blur_h_shader_);
    postchain::assign(screen_tex_, blur_target_->getTexture(1).get());
    postchain::drawInto(*blur_target_, 0, *blur_v_shader_);

    // The shared stage still holds texture 1 from the last blur, so the sharp picture must be put
    // back before the mixing pass.
    postchain::assign(screen_tex_, picture);
    postchain::assign(blurred_tex_, blur_target_->getTexture(0).get());
    postchain::assign(depth_tex_, PostEffectEngine::last_screen_depth_.get());
    if (destination) destination->bind(false);
    // Begin changed only the member, so its matrix has to be handed to the shader again for this
    // draw.
    postchain::drawPass(*dof_shader_,
                        [this] { dof_shader_->createVariable<matrix_t>("InvProjMatrix", inv_proj_matrix_); });
}

// ---- high quality --------------------------------------------------------------

DepthOfFieldHighQualityTechnique::DepthOfFieldHighQualityTechnique() : DefaultPostTechnique(QS_HIGH, 0) {
    DepthOfField::resetViewports();
}

DepthOfFieldHighQualityTechnique::~DepthOfFieldHighQualityTechnique() {
    blur_target_ = nullptr;
    alpha_depth_target_ = nullptr;
}

void DepthOfFieldHighQualityTechnique::loadShader() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    screen_tex_ = depth_tex_ = blurred_tex_ = nullptr;
    texture_res_var_ = pixel_size_var_ = pixel_size_high_var_ = dof_params_var_ = linear_depth_params_var_ = nullptr;
    radius_scale_var_ = min_coc_var_ = max_coc_var_ = nullptr;
    blur_h_shader_ = createPostShader(renderer, "BlurHDoF");
    blur_v_shader_ = createPostShader(renderer, "BlurVDoF");
    downscale_shader_ = createPostShader(renderer, "DownScale4x4DoF");
    poisson_shader_ = createPostShader(renderer, "PoissonDOFFilter");
    depth_to_alpha_shader_ = createPostShader(renderer, "DepthToAlpha");
    shader_ = blur_h_shader_;
    // Four shaders are required here, while depth_to_alpha_shader_ may still be missing. On this
    // early return texture_res_var_ stays null, which stops Init as well.
    if (!poisson_shader_ || !downscale_shader_ || !blur_h_shader_ || !blur_v_shader_) return;
    screen_tex_ = blur_h_shader_->getTextureStage("screentex");
    blurred_tex_ = poisson_shader_->getTextureStage("screentex_blurred");
    for (Shader* s :
         {blur_v_shader_.get(), downscale_shader_.get(), depth_to_alpha_shader_.get(), poisson_shader_.get()}) {
        if (s) s->bindTexture(screen_tex_);
    }
    radius_scale_var_ = poisson_shader_->createVariable<float>("radiusScale", 0.0f);
    max_coc_var_ = poisson_shader_->createVariable<float>("maxCoC", 0.0f);
    min_coc_var_ = poisson_shader_->createVariable<float>("minCoC", 0.0f);
    pixel_size_var_ = poisson_shader_->createVariable<Point4D>("pixelsize_low", kZero);
    pixel_size_high_var_ = poisson_shader_->createVariable<Point4D>("pixelsize_high", kZero);
    poisson_shader_->createVariable<matrix_t>("InvProjMatrix", inv_proj_matrix_);
    texture_res_var_ = downscale_shader_->createVariable<Point4D>("CustomTextureRes", kZero);
    // Without this shader the stage and variables below stay null. Init still makes its targets,
    // Begin skips the null variables, and FillBuffer draws nothing.
    if (!depth_to_alpha_shader_) return;
    depth_tex_ = depth_to_alpha_shader_->getTextureStage("depthtex");
    for (Shader* s : {blur_h_shader_.get(), blur_v_shader_.get()}) s->bindTexture(depth_tex_);
    depth_to_alpha_shader_->createVariable<matrix_t>("InvProjMatrix", inv_proj_matrix_);
    dof_params_var_ = depth_to_alpha_shader_->createVariable<Point4D>("DOFParams", kZero);
    linear_depth_params_var_ = depth_to_alpha_shader_->createVariable<Point4D>("LinearDepthParams", kZero);
}

void DepthOfFieldHighQualityTechnique::Init() {
    blur_target_ = alpha_depth_target_ = nullptr;
    loadShader();
    // texture_res_var_ is created after the Poisson variables, so finding it set shows that
    // loadShader got past them; they are used below without tests of their own.
    if (!downscale_shader_ || !blur_h_shader_ || !blur_v_shader_ || !texture_res_var_) return;
    int w = 0, h = 0;
    backBufferSize(w, h);
    half_width_ = w / 2;
    half_height_ = h / 2;
    blur_target_ = postchain::makeTarget("blur_target", half_width_, half_height_, 2, Texture::FORMAT_RGBA8);
    alpha_depth_target_ = postchain::makeTarget("alpha_depth_target", w, h, 1, Texture::FORMAT_RGBA8);
    texture_res_var_->set(halfTexelRes(half_width_, half_height_));
    radius_scale_var_->set(kRadiusScale);
    min_coc_var_->set(kMinCoC);
    max_coc_var_->set(kMaxCoC);
    const float hw = static_cast<float>(std::max(half_width_, 1)), hh = static_cast<float>(std::max(half_height_, 1));
    const Point4D pixelSize(1.0f / hw, 1.0f / hh, 1.0f / static_cast<float>(std::max(w, 1)),
                            1.0f / static_cast<float>(std::max(h, 1)));
    // The one value serves both: x, y step the half-size copy, z, w the full picture.
    pixel_size_var_->set(pixelSize);
    pixel_size_high_var_->set(pixelSize);
}

void DepthOfFieldHighQualityTechnique::Begin() {
    inv_proj_matrix_ = inverseProjection();
    int v = 0;
    if (postchain::currentViewport(v)) passViewportParams(v, dof_params_var_);
    if (!linear_depth_params_var_) return;
    // The depth runs between the planes of the camera that drew it.
    float nearPlane = kFallbackNear, farPlane = kFallbackFar;
    // A failed query may have changed either variable, so both fallbacks are written again rather
    // than relied on.
    if (!LinearDepthPostTechnique::currentViewportPlanes(nearPlane, farPlane)) {
        nearPlane = kFallbackNear;
        farPlane = kFallbackFar;
    }
    linear_depth_params_var_->set(Point4D(nearPlane, farPlane, 0.0f, 0.0f));
}

void DepthOfFieldHighQualityTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // The blur and downscale shaders need no test here: Init makes blur_target_ only after finding
    // them.
    if (!blur_target_ || !alpha_depth_target_ || !depth_to_alpha_shader_ || !poisson_shader_) return;
    AbstractRenderTarget* destination = postchain::boundDestination();
    if (destination) destination->unbind(false);
    const auto matrices = [this](Shader& s) { s.createVariable<matrix_t>("InvProjMatrix", inv_proj_matrix_); };
    postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
    postchain::assign(depth_tex_, PostEffectEngine::last_screen_depth_.get());
    postchain::drawInto(*alpha_depth_target_, 0, *depth_to_alpha_shader_, [&] { matrices(*depth_to_alpha_shader_); });
    Texture* alphaDepth = alpha_depth_target_->getTexture(0).get();
    postchain::assign(screen_tex_, alphaDepth);
    postchain::drawInto(*blur_target_, 0, *downscale_shader_);
    postchain::assign(screen_tex_, blur_target_->getTexture(0).get());
    postchain::drawInto(*blur_target_, 1, *blur_h_shader_);
    postchain::assign(screen_tex_, blur_target_->getTexture(1).get());
    postchain::drawInto(*blur_target_, 0, *blur_v_shader_);

    // The last pass takes the full-size copy, not the original picture, as its sharp input; that
    // copy brings the blur amount along in its alpha.
    postchain::assign(screen_tex_, alphaDepth);
    postchain::assign(blurred_tex_, blur_target_->getTexture(0).get());
    if (destination) destination->bind(false);
    postchain::drawPass(*poisson_shader_, [&] { matrices(*poisson_shader_); });
}
