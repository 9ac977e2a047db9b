/*
 * Computes ambient occlusion in two draws. The first writes occlusion into a target the technique
 * owns, and the second blurs it into whatever target the chain had bound. Init has to run first,
 * because it loads the shaders and builds the noise texture, sample kernel and occlusion target.
 * Begin then uploads the frame's matrices, sizes and clip planes, and FillBuffer draws both
 * passes. The two shaders share the same texture stage handles, so the order of assignments in
 * FillBuffer decides what each pass samples.
 */
#include "Graphics/gfx/techniques/post/SSAmbientOcclusionPostEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Graphics/gfx/GraphicsRunningHost.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"

namespace {
// One state for the whole program: a second Init makes a different texture.
uint32_t g_noise_state = SSAmbientOcclusionPostTechnique::kNoiseSeed;

// Takes its matrix by value because invert works in place. Begin still needs the projection
// unchanged after asking for its inverse.
matrix_t inverted(matrix_t m) {
    m.invert();
    return m;
}
}  // namespace

SSAmbientOcclusionPostEffect::SSAmbientOcclusionPostEffect()
    : PostEffect(vertexAttributeTexCoord0Float2()->getComponent()) {}

void SSAmbientOcclusionPostEffect::DefineTechniques() {
    offerTechnique<SSAmbientOcclusionPostTechnique>(*this, kTechniqueName, TT_FORWARD);
    offerTechnique<SSAmbientOcclusionPostTechnique>(*this, kTechniqueName, TT_DEFERRED);
}

// Without application settings the effect counts as active, so it is on unless a setting turns it
// off.
bool SSAmbientOcclusionPostEffect::hasImpact() const {
    const ApplicationSettings* settings = graphics_host::settings();
    return settings ? settings->use_screen_space_ambient_occlusion_ : true;
}

SSAmbientOcclusionPostTechnique::SSAmbientOcclusionPostTechnique() : DefaultPostTechnique(QS_MEDIUM, 0) {}

// This is the order the members' own destruction would give, the reverse of their declaration.
// Written out, it no longer depends on how the fields are arranged.
SSAmbientOcclusionPostTechnique::~SSAmbientOcclusionPostTechnique() {
    noise_texture_ = nullptr;
    occlusion_target_ = nullptr;
    copy_shader_ = nullptr;
    blur_shader_ = nullptr;
}

// The product wraps at 32 bits. An odd state stays odd, so the seed can never lead to zero, where
// the sequence would stick. From 5 the first state is 84035, which gives about 0.000039.
float SSAmbientOcclusionPostTechnique::nextNoise(uint32_t& state) {
    state *= 16807u;
    return static_cast<float>(state & 0x7fffffffu) / 2147483648.0f;
}

// Spreads directions evenly over the sphere by drawing the azimuth and the height z uniformly,
// then taking the circle's radius at that height. One call advances the state by 64 steps, four
// for each of the 16 texels.
std::array<uint8_t, SSAmbientOcclusionPostTechnique::kNoiseSize * SSAmbientOcclusionPostTechnique::kNoiseSize * 3>
SSAmbientOcclusionPostTechnique::noiseTexels(uint32_t& state) {
    std::array<uint8_t, kNoiseSize * kNoiseSize * 3> texels{};
    // Maps -1..1 to 0..255 and truncates, so -1 gives 0, 0 gives 127 and 1 gives 255.
    auto byte = [](float v) { return static_cast<uint8_t>(static_cast<int>((v + 1.0f) * 0.5f * 255.0f)); };
    for (int i = 0; i < kNoiseSize * kNoiseSize; ++i) {
        const float d1 = nextNoise(state), d2 = nextNoise(state);
        // These two values are dropped, but they still advance the state. Without them every texel
        // after the first would get another direction.
        nextNoise(state);
        nextNoise(state);
        const float azimuth = 2.0f * std::numbers::pi_v<float> * d1;
        const float z = 2.0f * d2 - 1.0f;
        // The max keeps rounding from handing sqrt a negative number when z is close to 1 or -1.
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        texels[size_t(i) * 3] = byte(std::cos(azimuth) * r);
        texels[size_t(i) * 3 + 1] = byte(std::sin(azimuth) * r);
        texels[size_t(i) * 3 + 2] = byte(z);
    }
    return texels;
}

// With 16 entries growth is 1.15, so from 0.004 the scale runs from 0.0046 in the first entry to
// about 0.037 in the last. Only whole rounds of eight are filled: a count of 20 gives 16
// directions and four zero entries.
std::vector<Point4D> SSAmbientOcclusionPostTechnique::buildKernel(unsigned count, float startScale) {
    std::vector<Point4D> kernel(count, Point4D(0.0f, 0.0f, 0.0f, 0.0f));
    if (count == 0) return kernel;
    const float growth = 2.4f / static_cast<float>(count) + 1.0f;
    float s = startScale;
    size_t next = 0;
    for (unsigned round = 0; round < count / 8; ++round)
        for (float a : {-1.0f, 1.0f})
            for (float b : {-1.0f, 1.0f})
                for (float c : {-1.0f, 1.0f}) {
                    s *= growth;
                    kernel[next++] = Point4D(a * s, b * s, c * s, 1.0f);
                }
    return kernel;
}

void SSAmbientOcclusionPostTechnique::loadShader() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    screen_tex_ = depth_tex_ = normal_tex_ = noise_tex_ = nullptr;
    shader_ = createPostShader(renderer, "SSAOCalculateOcclusion");
    // Begin and FillBuffer test shader_ before anything else, so the variables left unset here are
    // not reached.
    if (!shader_) return;
    blur_shader_ = createPostShader(renderer, "SSAOPostBlur");
    copy_shader_ = createPostShader(renderer, kBlitTechnique);
    screen_tex_ = shader_->getTextureStage("screentex");
    depth_tex_ = shader_->getTextureStage("depthtex");
    normal_tex_ = shader_->getTextureStage("normaltex");
    noise_tex_ = shader_->getTextureStage("vhsnoisetex");
    const matrix_t identity;
    // The values given here are placeholders until Begin sets the real ones.
    sample_kernel_var_ = shader_->createVariable<Point4D_array>("sampleKernel", Point4D_array());
    inv_proj_var_ = shader_->createVariable<matrix_t>("InvProjMatrix", identity);
    inv_view_proj_var_ = shader_->createVariable<matrix_t>("InvViewProjMatrix", identity);
    noise_scale_var_ = shader_->createVariable<Point4D>("noiseScale", Point4D(0, 0, 0, 0));
    kernel_size_var_ = shader_->createVariable<float>("kernelSize", 0.0f);
    kernel_radius_var_ = shader_->createVariable<float>("kernelRadius", 1.0f);
    proj_var_ = shader_->createVariable<matrix_t>("ProjMatrix", identity);
    linear_depth_params_ = shader_->createVariable<Point4D>("LinearDepthParams", Point4D(0.3f, 7000.0f, 1.0f, 0.0f));
    view_var_ = shader_->createVariable<matrix_t>("ViewMatrix", identity);
    texel_size_var_ = shader_->createVariable<Point4D>("CustomTextureRes", Point4D(0, 0, 0, 0));
    camera_position_var_ = shader_->createVariable<Point3D>("CameraPosition", Point3D(0, 0, 0));
    if (blur_shader_ && copy_shader_) {
        // The blur pass reads through the occlusion shader's stage handles, so FillBuffer can feed
        // both shaders with the same assignments.
        for (ShaderTextureStage* s : {screen_tex_, noise_tex_, depth_tex_}) blur_shader_->bindTexture(s);
        copy_shader_->bindTexture(screen_tex_);
    }
}

void SSAmbientOcclusionPostTechnique::Init() {
    loadShader();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    noise_texture_ = nullptr;
    if (renderer) {
        const auto texels = noiseTexels(g_noise_state);
        // The device keeps 32-bit colour as blue, green, red, alpha: x goes to red, y green, z blue.
        std::vector<uint8_t> bgra;
        // Widens three bytes per texel to four, 48 to 64 in all, with an opaque alpha.
        for (size_t i = 0; i < texels.size(); i += 3)
            for (uint8_t b : {texels[i + 2], texels[i + 1], texels[i], uint8_t(255)}) bgra.push_back(b);
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        levels[0].row_pitch = kNoiseSize * 4;
        // The level only points into bgra, so the vector must stay alive and unchanged until
        // createTexture has been called.
        levels[0].data = bgra.data();
        levels[0].size = static_cast<int32_t>(bgra.size());
        noise_texture_ =
            renderer->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                    kNoiseSize, kNoiseSize, levels, 1, "noisetex", false);
    }
    kernel_ = buildKernel(kernel_count_, kernel_start_scale_);
    // The screen size is read only here, so a new size needs another Init. With no renderer the
    // target is null and FillBuffer draws nothing.
    occlusion_target_ = renderer ? postchain::makeTarget("blur_render_target", renderer->getScreenWidth(),
                                                         renderer->getScreenHeight(), 1, Texture::FORMAT_RGBA8)
                                 : ref_ptr<AbstractRenderTarget>();
}

void SSAmbientOcclusionPostTechnique::Begin() {
    if (!shader_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractRenderTarget* bound = postchain::boundDestination();
    int w = bound ? static_cast<int>(bound->getDesc().width) : (renderer ? renderer->getScreenWidth() : 1);
    int h = bound ? static_cast<int>(bound->getDesc().height) : (renderer ? renderer->getScreenHeight() : 1);
    // Keeps the divisions below away from zero. A 1920 x 1080 target gives texels of about 0.00052
    // by 0.00093, with half of each in x and y.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // The texel of the bound target, each axis by its own size.
    texel_size_var_->set(Point4D(0.5f / w, 0.5f / h, 1.0f / w, 1.0f / h));
    Point4D_array kernel;
    // Passes a pointer into kernel_ rather than a copy of the entries.
    kernel.data_ = kernel_.data();
    kernel.count_ = static_cast<uint32_t>(kernel_.size());
    sample_kernel_var_->set(kernel);
    const matrix_t projection = postchain::projectionOrZero();
    const matrix_t viewProjection = postchain::worldViewProjectionOrZero();
    inv_proj_var_->set(inverted(projection));
    inv_view_proj_var_->set(inverted(viewProjection));
    const float ow = occlusion_target_ ? static_cast<float>(occlusion_target_->getDesc().width) : 0.0f;
    const float oh = occlusion_target_ ? static_cast<float>(occlusion_target_->getDesc().height) : 0.0f;
    const float n = static_cast<float>(kernel_count_);
    // The kernel count is the divisor, so changing it changes this scale too. With 16 entries and
    // a 1920 x 1080 target the value is (120, 67.5, 1920, 1080).
    noise_scale_var_->set(Point4D(ow / n, oh / n, ow, oh));
    kernel_size_var_->set(n);
    kernel_radius_var_->set(kernel_radius_);
    // The occlusion projects its samples with the camera's projection itself.
    proj_var_->set(projection);
    camera_position_var_->set(postchain::cameraPosition());
    float nearPlane = 0.3f, farPlane = 7000.0f;
    // The planes are set again on failure, so nothing the call may have written to them is used.
    if (!LinearDepthPostTechnique::currentViewportPlanes(nearPlane, farPlane)) {
        nearPlane = 0.3f;
        farPlane = 7000.0f;
    }
    linear_depth_params_->set(Point4D(nearPlane, farPlane, 1.0f, 0.0f));
    if (shader_->hasVariable("ViewMatrix") && renderer) view_var_->set(renderer->getViewMatrix());
}

void SSAmbientOcclusionPostTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!shader_ || !occlusion_target_) return;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    // Holds a reference, so the destination outlives the time it is unbound.
    ref_ptr<AbstractRenderTarget> destination(postchain::boundDestination());
    if (destination) destination->unbind(true);
    occlusion_target_->setCurrentTextureIndex(0);
    occlusion_target_->bind(false);
    if (occlusion_enabled_) {
        postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
        postchain::assign(depth_tex_, PostEffectEngine::last_screen_linear_depth_.get());
        postchain::assign(noise_tex_, noise_texture_.get());
        postchain::drawPass(*shader_);
    } else {
        // The blur pass still runs after this clear, so it must find a defined picture in the
        // target.
        occlusion_target_->clearColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    occlusion_target_->unbind(true);
    // The destination comes back before the blur, which would otherwise draw into the very target
    // it samples.
    if (destination) destination->bind(true);
    if (!blur_shader_ || !primitives) return;
    postchain::assign(screen_tex_, PostEffectEngine::last_screen_color_.get());
    // The noise stage now carries the occlusion picture. This must follow the first pass, which
    // needs the real noise there, and each frame assigns the noise again.
    postchain::assign(noise_tex_, occlusion_target_->getTexture(0).get());
    postchain::drawPass(*blur_shader_);
}
