/*
 * Draws trees that sway in the wind, in forward, low-quality and depth techniques, adds a deferred
 * one, and registers them in two effects. The wind is static state shared by all of them: the
 * first technique to begin in a frame advances the clock and rebuilds six matrices, and later ones
 * in that frame reuse them. FillBuffer then blends the matrices in pairs, by a phase taken from
 * the tree's x position, into the slow, mid and fast shader parameters. Since forward and depth
 * passes read the same matrices and phase, a tree and its shadow move together.
 */
#include "Graphics/gfx/techniques/assets/AssetTreeTechniques.h"

#include <cmath>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/assets/AssetFamilySupport.h"
#include "Graphics/gfx/techniques/assets/AssetLodTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetSharedTechnique.h"
#include "Graphics/gfx/techniques/assets/AssetVehicleTechniques.h"

using namespace asset_shader;

namespace {

constexpr float kAssetTreeSecondsPerMillisecond = 0.001f;
// Only a start value: the depth technique's Begin writes kTreeDepthBias over it, while the W
// multiplier below is not set again there.
constexpr float kDefaultDepthBiasOffset = 0.0032f;
constexpr float kDefaultDepthBiasWMult = 0.0005f;

// The base value and the two factors of each wind matrix, by TreeWind::Matrix.
struct WindRow {
    // k is the rate of the first column's angle in radians per second, and a negative one runs it
    // backwards; f1 and f2 scale that angle for the second and third columns.
    float k, f1, f2;
};
// Indexed by TreeWind::Matrix, so the rows must keep the order of the enum. Both rows of a pair
// turn in opposite directions, and set blends between them.
constexpr WindRow kWindRows[TreeWind::NUM_MATRICES] = {
    {1.0f, 1.2f, 1.4f}, {-2.0f, 0.8f, 0.6f},  // slow A, slow B
    {3.0f, 1.2f, 1.4f}, {-5.0f, 0.8f, 0.6f},  // mid A, mid B
    {9.0f, 1.2f, 1.4f}, {-3.0f, 0.8f, 0.6f},  // fast A, fast B
};

template <typename T>
void assetTreeOfferByName(Effect& effect, const char* name, Effect::TechniqueType type) {
    // Both tree effects ask for the depth technique under the same name. A null result leaves the
    // effect without it.
    if (Technique* technique = getOrCreateTechnique<T>(name)) effect.UseTechnique(technique, type);
}

void setLodFading(ShaderVariable<float>* fading, const EffectParams& params) {
    // Written for every chunk, so the fading of one tree does not carry over to the next.
    if (fading) fading->set(asset_family::floatOr(params, EffectParams::FLOAT_PARAM_4, TreeWind::kDefaultLodFading));
}

void advanceWind(const DrawnFrame& frame) { TreeWind::advance(frame.number, frame.time_step_ms); }

}  // namespace

// ---- effects ----

void AssetTreeEffect::DefineTechniques() {
    AddTechnique(new AssetTreeTechnique(false), "AssetTreeTechnique(false)", TT_FORWARD);
    AddTechnique(new AssetTreeLowTechnique(false), "AssetTreeLowTechnique(false)", TT_FORWARD);
    AddTechnique(new AssetTreeDeferredTechnique(), "AssetTreeDeferredTechnique()", TT_DEFERRED);
    AddTechnique(new AssetLodTechnique(true), "AssetLodTechnique(true)", TT_ENVIRONMENT);
    assetTreeOfferByName<AssetTreeDepthTechnique>(*this, AssetTreeDepthTechnique::kName, TT_SHADOW_DEPTH);
}

// Offers neither a deferred nor an environment technique, unlike AssetTreeEffect.
void AssetTreeFalloffEffect::DefineTechniques() {
    AddTechnique(new AssetTreeTechnique(true), "AssetTreeTechnique(true)", TT_FORWARD);
    AddTechnique(new AssetTreeLowTechnique(true), "AssetTreeLowTechnique(true)", TT_FORWARD);
    assetTreeOfferByName<AssetTreeDepthTechnique>(*this, AssetTreeDepthTechnique::kName, TT_SHADOW_DEPTH);
}

// ---- wind ----

bool TreeWind::advance(uint32_t frame, float frameTimeMs) {
    // Keeps the clock from running faster when several techniques begin in one frame. has_frame_
    // is needed because frame_ is 0 after a reset, and a first frame numbered 0 would otherwise be
    // taken as already done.
    if (has_frame_ && frame == frame_) return false;
    has_frame_ = true;
    frame_ = frame;
    // The step comes in milliseconds: 16 ms add 0.016 s.
    time_ += frameTimeMs * kAssetTreeSecondsPerMillisecond;
    rebuild(time_);
    return true;
}

// Fills the upper 3x3 part of each matrix with sines; the fourth row and column keep what they
// held. For slow A at 2 s, row 1 has the angle 1 * 2 + 1 = 3 and gets sin(3), sin(3.6) and
// sin(4.2). The result depends on the time alone, not on earlier matrices.
void TreeWind::rebuild(float seconds) {
    for (int i = 0; i < NUM_MATRICES; ++i) {
        const WindRow& row = kWindRows[i];
        float* m = matrices_[i].m;
        for (int r = 0; r < 3; ++r) {
            const float u = row.k * seconds + static_cast<float>(r);
            m[4 * r + 0] = std::sin(u);
            m[4 * r + 1] = std::sin(row.f1 * u);
            m[4 * r + 2] = std::sin(row.f2 * u);
        }
    }
}

float TreeWind::phase(float x, float terrainSize) {
    const float size = terrainSize > kMinTerrainSize ? terrainSize : kMinTerrainSize;
    return (std::sin(std::fabs(size * 0.5f + x) - kPhaseOffset) + 1.0f) * 0.5f;
}

void TreeWind::reset() {
    time_ = 0.0f;
    for (matrix_t& m : matrices_) m = matrix_t();
    // Lets the next advance go through even if its frame number was seen before the reset.
    has_frame_ = false;
    frame_ = 0;
}

void TreeWindVariables::create(Shader& shader) {
    slow = shader.createVariable("WindParamsSlow", matrix_t());
    mid = shader.createVariable("WindParamsMid", matrix_t());
    fast = shader.createVariable("WindParamsFast", matrix_t());
}

void TreeWindVariables::set(const EffectParams& params) {
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // The phase comes from the first matrix only, so all instances drawn by one call share it;
    // without a matrix x is taken as 1.
    const float x = models.matrices_ && models.count_ > 0 ? models.matrices_[0].getTrans().x : 1.0f;
    const float t = TreeWind::phase(x, AbstractTerrain::terrain_world_size_);
    // Reads the matrices as they stand, so advance must have run for the frame beforehand; the
    // techniques do that in Begin.
    if (slow) slow->set(MatrixLerp(TreeWind::matrix(TreeWind::SLOW_A), TreeWind::matrix(TreeWind::SLOW_B), t));
    if (mid) mid->set(MatrixLerp(TreeWind::matrix(TreeWind::MID_A), TreeWind::matrix(TreeWind::MID_B), t));
    if (fast) fast->set(MatrixLerp(TreeWind::matrix(TreeWind::FAST_A), TreeWind::matrix(TreeWind::FAST_B), t));
}

// ---- forward ----

AssetTreeTechnique::AssetTreeTechnique(bool falloff)
    : AssetDefaultTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_7), falloff_(falloff) {}

void AssetTreeTechnique::Init() {
    // The variables belong to the shader of an earlier Init and are dropped before the load, so a
    // failed load leaves none behind.
    wind_.clear();
    lod_fading_ = nullptr;
    if (!initAssetShader(AbstractRenderer::getCurrentRenderer(), falloff_ ? "TreeFalloffEffect" : "TreeEffect", shader_,
                         emptyVertexDescription())) {
        return;
    }
    wind_.create(*shader_);
    lod_fading_ = shader_->createVariable("LodFading", TreeWind::kDefaultLodFading);
}

void AssetTreeTechnique::Begin() {
    if (!shader_) return;
    // Trees sway whether or not a shadow pass rebuilds the wind first.
    advanceWind(drawnFrame());
    AssetDefaultTechnique::Begin();
}

void AssetTreeTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    setLodFading(lod_fading_, params);
    wind_.set(params);
    // Comes last because the base call does the drawing; fading and wind set after it would miss
    // this chunk.
    AssetDefaultTechnique::FillBuffer(chunk, params);
}

void AssetTreeTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    AssetDefaultTechnique::MapMaterialToEffectParams(material, params);
    // Set after the base mapping, so the flag stands whatever that mapping wrote.
    if (params) params->setFlag(EffectParams::FLAG_3, true);
}

AssetTreeLowTechnique::AssetTreeLowTechnique(bool falloff)
    : AssetDefaultLowTechnique(QS_LOW, kAssetPriority, TS_STAGE_7), falloff_(falloff) {}

// Follows the same steps as the forward technique, but loads through the low-quality loader and
// with the low effect names.
void AssetTreeLowTechnique::Init() {
    wind_.clear();
    lod_fading_ = nullptr;
    if (!initLowAssetShader(AbstractRenderer::getCurrentRenderer(), falloff_ ? "TreeFalloffLowEffect" : "TreeLowEffect",
                            shader_, emptyVertexDescription())) {
        return;
    }
    wind_.create(*shader_);
    lod_fading_ = shader_->createVariable("LodFading", TreeWind::kDefaultLodFading);
}

void AssetTreeLowTechnique::Begin() {
    if (!shader_) return;
    // Does nothing if another tree technique has already begun in this frame.
    advanceWind(drawnFrame());
    AssetDefaultLowTechnique::Begin();
}

void AssetTreeLowTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    setLodFading(lod_fading_, params);
    wind_.set(params);
    AssetDefaultLowTechnique::FillBuffer(chunk, params);
}

void AssetTreeLowTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    AssetDefaultLowTechnique::MapMaterialToEffectParams(material, params);
    if (params) params->setFlag(EffectParams::FLAG_3, true);
}

// ---- G-buffer ----

AssetTreeDeferredTechnique::AssetTreeDeferredTechnique()
    : AssetDefaultDeferredTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_7) {}

void AssetTreeDeferredTechnique::Init() {
    // The result needs no test, as nothing after the load uses the shader here. No wind or fading
    // variable is created.
    initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), kAssetsDeferredFile, "AssetTreeDeferredEffect",
                            shader_, emptyVertexDescription());
}

// ---- depth ----

AssetTreeDepthTechnique::AssetTreeDepthTechnique() : AbstractShaderTechnique(QS_MEDIUM, kAssetPriority, TS_STAGE_7) {}

void AssetTreeDepthTechnique::Init() {
    model_matrices_ = nullptr;
    alpha_stage_ = nullptr;
    wind_.clear();
    depth_bias_offset_ = depth_bias_w_mult_ = nullptr;
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kAssetsDepthFile, "AssetTreeDepth",
                    emptyVertexDescription()) ||
        !shader_) {
        // Cleared on either kind of failure, since Begin, FillBuffer and End take a null shader_
        // as the sign to do nothing.
        shader_ = nullptr;
        return;
    }
    model_matrices_ = shader_->createVariable("ModelMatrix", matrix4_array());
    alpha_stage_ = shader_->getTextureStage("tex");
    wind_.create(*shader_);
    depth_bias_offset_ = shader_->createVariable("DepthBiasOffset", kDefaultDepthBiasOffset);
    depth_bias_w_mult_ = shader_->createVariable("DepthBiasWMult", kDefaultDepthBiasWMult);
}

void AssetTreeDepthTechnique::Begin() {
    if (!shader_) return;
    // A renderer set on the technique takes precedence over the current one.
    AbstractRenderer* renderer = renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(viewProjection(renderer));
    // Shadows may be drawn before any forward pass of the frame, so this technique advances the
    // wind itself.
    advanceWind(drawnFrame());
    if (depth_bias_offset_) depth_bias_offset_->set(kTreeDepthBias);
    shader_->begin(false, 0);
}

void AssetTreeDepthTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // Passes on the whole array, whereas the wind below looks only at its first matrix.
    if (model_matrices_ && models.count_ > 0) model_matrices_->set(models);
    if (alpha_stage_) {
        if (ManagedTexture2* diffuse = params.Get(EffectParams::TEXTURE_PARAM_0)) {
            alpha_stage_->takeTexture(requestTexture(diffuse, texturePriority(params)));
        } else {
            // Keeps the previous chunk's texture from cutting out the shape of a tree that has
            // none.
            alpha_stage_->clearTexture();
        }
    }
    wind_.set(params);
    shader_->commitChanges();
    if (!chunk) return;
    GeoChunk* drawn = const_cast<GeoChunk*>(chunk);
    if (VertexBuffer* vertices = drawn->getVertices(0)) vertices->SetComponentMask(static_cast<int>(component_mask_));
    drawn->draw();
}

void AssetTreeDepthTechnique::End() {
    if (shader_) shader_->end();
}

// Answers from the shadow setting, not from the device, and is false as long as there is no
// graphics engine or no settings.
bool AssetTreeDepthTechnique::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    PerformanceSettings* settings = graphics ? graphics->getPerformanceSettings() : nullptr;
    return settings && settings->calculateShadows();
}
