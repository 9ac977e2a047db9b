/*
 * Renders asset chunks for a depth pass from vertex positions, with one variant per way of placing
 * the vertices. Init loads a technique from the depth shader file and creates its variables; if
 * that fails shader_ is null, and Begin, FillBuffer and End do nothing. Begin sets what holds for
 * the whole pass, FillBuffer runs once per chunk and End closes the pass. The variants differ
 * mainly in when they commit: the rigid and idle-atlas ones once in Begin, the alpha and
 * bone-texture ones for each chunk, the general atlas one with the first chunk. After that single
 * commit, per-chunk values go straight into constant registers.
 */
#include "Graphics/gfx/techniques/assets/AssetDepthTechnique.h"

#include <cfloat>
#include <cmath>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexBuffer.h"
#include "Renderer/VertexElement.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/SpectatorListener.h"
#include "Graphics/gfx/PerformanceSettings.h"

using namespace asset_shader;

namespace {
// One register carries both atlas values: phase in the first component, row in the second.
constexpr int kAtlasRegisters = 1;

// Unset floats read as 0 rather than the unset marker.
float floatOrZero(const EffectParams& params, EffectParams::EFloatParam which) {
    return params.IsSet(which) ? params.Get(which) : 0.0f;
}

// Subtracts in double before narrowing, so a large clock keeps its fractional part. Floor rather
// than truncation keeps negative input in range: -0.25 gives 0.75.
float fraction(double value) { return static_cast<float>(value - std::floor(value)); }
}  // namespace

bool AssetDepthTechniqueBase::onShaderCompileError(const std::string& reason) {
    (void)reason;
    return answerCompileError(defines_, abandon_compile_, registered_name_);
}

bool AssetDepthTechniqueBase::loadDepthShader(const std::string& technique) {
    // The null shader_ set on failure is the state that the later calls test, so a failed load
    // disables the technique instead of crashing it.
    if (!initShader(AbstractRenderer::getCurrentRenderer(), kAssetsDepthFile, technique, emptyVertexDescription())) {
        shader_ = nullptr;
        return false;
    }
    return true;
}

void AssetDepthTechniqueBase::createModelMatrix() {
    shader_->createVariable("ModelMatrix", matrix_t());
    // Keeps the register block itself, so writeModelMatrix can upload a matrix per chunk without
    // going through the variable and a commit.
    model_matrix_registers_ = shader_->getVariable("ModelMatrix", kMatrixRegisters, kModelMatrixRegister, true, false);
}

// Techniques that skip this call leave both pointers null, and setDepthConstants then has nothing
// to write.
void AssetDepthTechniqueBase::createDepthConstants() {
    depth_bias_offset_ = shader_->createVariable("DepthBiasOffset", kDefaultDepthBiasOffset);
    depth_bias_w_mult_ = shader_->createVariable("DepthBiasWMult", kDefaultDepthBiasWMult);
}

void AssetDepthTechniqueBase::setDepthConstants() {
    EffectTools* tools = Effect::Tools();
    // Without the tools the variables keep their last values, which are the defaults until a first
    // successful set.
    if (!tools) return;
    if (depth_bias_offset_) depth_bias_offset_->set(tools->getDepthPassConstantA());
    if (depth_bias_w_mult_) depth_bias_w_mult_->set(tools->getDepthPassConstantB());
}

void AssetDepthTechniqueBase::setViewProjection() {
    AbstractRenderer* renderer = renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(viewProjection(renderer));
}

void AssetDepthTechniqueBase::writeModelMatrix(const EffectParams& params) {
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    // An empty array leaves the registers as they are, so they still hold the matrix written last.
    if (!models.matrices_ || models.count_ == 0) return;
    asset_shader::writeModelMatrix(shader_.get(), model_matrix_registers_, models.matrices_[0]);
}

void AssetDepthTechniqueBase::draw(const GeoChunk* chunk) {
    // Drawing is not const on GeoChunk, while techniques receive chunks as const, hence the cast.
    if (chunk) const_cast<GeoChunk*>(chunk)->draw();
}

AssetDepthTechnique::AssetDepthTechnique(bool first, bool second)
    : AssetDepthTechniqueBase(QS_MEDIUM, kAssetPriority, TS_STAGE_6),
      first_(first),
      second_(second),
      technique_(first ? "AssetDepth" : (second ? "AssetVclDepth" : "AssetStaticDepth")) {}

bool AssetDepthTechnique::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    // A missing engine or missing settings count as unsupported.
    PerformanceSettings* settings = graphics ? graphics->getPerformanceSettings() : nullptr;
    return settings && settings->calculateShadows();
}

void AssetDepthTechnique::Init() {
    if (!loadDepthShader(technique_)) return;
    createModelMatrix();
    createDepthConstants();
    component_mask_ = VertexElement::COMPONENT_POSITION;
}

void AssetDepthTechnique::Begin() {
    if (!shader_) return;
    setDepthConstants();
    shader_->begin(false, 0);
    setViewProjection();
    // This is the pass's only commit. FillBuffer changes nothing but the model matrix registers,
    // so the bias constants and the view projection have to be uploaded here.
    shader_->commitChanges();
}

void AssetDepthTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    writeModelMatrix(params);
    draw(chunk);
}

void AssetDepthTechnique::End() {
    if (shader_) shader_->end();
}

AssetDepthAlphaTechnique::AssetDepthAlphaTechnique() : AssetDepthTechniqueBase(QS_MEDIUM, kAssetPriority, TS_STAGE_7) {}

bool AssetDepthAlphaTechnique::IsSupportedByHardware() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer && renderer->getRenderApi() == kSupportedRenderApi;
}

void AssetDepthAlphaTechnique::Init() {
    if (!loadDepthShader(kTechniqueName)) return;
    // No depth bias variables are created for this technique, and its Begin sets none.
    createModelMatrix();
    alpha_stage_ = shader_->getTextureStage("tex");
    component_mask_ = VertexElement::COMPONENT_POSITION;
}

void AssetDepthAlphaTechnique::Begin() {
    if (!shader_) return;
    shader_->begin(false, 0);
    setViewProjection();
}

void AssetDepthAlphaTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    writeModelMatrix(params);
    if (alpha_stage_) {
        ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_0);
        if (map) {
            alpha_stage_->takeTexture(requestTexture(map, texturePriority(params)));
        } else {
            // Clears the stage so that a chunk without a map does not sample the one left by the
            // previous chunk.
            alpha_stage_->clearTexture();
        }
    }
    // The texture can change with each chunk, so the commit belongs here, after the stage is
    // settled and before the draw.
    shader_->commitChanges();
    if (chunk && chunk->getVertices(0)) chunk->getVertices(0)->SetComponentMask(VertexElement::COMPONENT_POSITION);
    draw(chunk);
}

void AssetDepthAlphaTechnique::End() {
    if (shader_) shader_->end();
}

AssetDepthSkinningTechnique::AssetDepthSkinningTechnique()
    : AssetDepthTechniqueBase(QS_MEDIUM, kAssetPriority, TS_SKINNED) {}

void AssetDepthSkinningTechnique::Init() {
    if (!loadDepthShader(kTechniqueName)) return;
    // No model matrix block is requested: this variant's FillBuffer writes no model matrix and
    // takes its placement from the bone texture. The atlas variant requests both.
    bone_stage_ = shader_->getTextureStage("bone_matrices");
    createDepthConstants();
    component_mask_ = VertexElement::COMPONENT_POSITION;
}

// Shared by the skinned Begin methods. It dereferences shader_ unchecked, so callers test it
// first. Nothing is committed here; that is left to FillBuffer or to the idle variant's Begin.
void AssetDepthSkinningTechnique::beginSkinningPass() {
    shader_->begin(false, 0);
    setViewProjection();
    setDepthConstants();
}

void AssetDepthSkinningTechnique::Begin() {
    if (shader_) beginSkinningPass();
}

void AssetDepthSkinningTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    // When the parameter is unset, the stage keeps the bone texture it already has.
    if (bone_stage_ && params.IsSet(EffectParams::TEXTURE_PARAM_7)) {
        bone_stage_->takeTexture(requestTexture(params.Get(EffectParams::TEXTURE_PARAM_7), texturePriority(params)));
    }
    shader_->commitChanges();
    if (chunk && chunk->getVertices(0)) chunk->getVertices(0)->SetComponentMask(VertexElement::COMPONENT_POSITION);
    draw(chunk);
}

void AssetDepthSkinningTechnique::End() {
    if (shader_) shader_->end();
}

AssetDepthSkinningAtlasTechnique::AssetDepthSkinningAtlasTechnique() = default;

void AssetDepthSkinningAtlasTechnique::Init() {
    // The constant declared in this class hides the one inherited from the bone-texture technique.
    // The idle variant inherits this Init and so loads the same shader technique.
    if (!loadDepthShader(kTechniqueName)) return;
    atlas_registers_ = shader_->getVariable("AtlasConfigRegister", kAtlasRegisters, kAtlasRegister, true, true);
    createModelMatrix();
    bone_stage_ = shader_->getTextureStage("bone_matrices_linear");
    createDepthConstants();
    component_mask_ = VertexElement::COMPONENT_POSITION;
}

float AssetDepthSkinningAtlasTechnique::idleRow(float length, float phase, double clock) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // lengths.
    if (!(length > 0.0f)) return 0.0f;
    // Phase shifts each member along the loop. With length 40, phase 0.25 and clock 50 this is (10
    // + 50) / 40 = 1.5, so the row is 0.5.
    return fraction((static_cast<double>(length) * phase + clock) / length);
}

float AssetDepthSkinningAtlasTechnique::atlasRow(float packed, float phase, double clock) {
    const uint32_t id = SpectatorListener::getAnimID(packed);
    const TextureAnimation* animation = SpectatorListener::getAnimation(id);
    // An id without a record plays the idle animation.
    if (id == 0 || !animation) {
        const TextureAnimation* idle = SpectatorListener::getIdleAnimation();
        return idleRow(idle ? idle->length : 0.0f, phase, clock);
    }
    const Texture2* texture = nullptr;
    ref_ptr<Texture> held = animation->texture ? animation->texture->getTexture() : ref_ptr<Texture>();
    // The raw pointer is valid only while held keeps its reference. A texture that is not a
    // Texture2 gives null, hence height 0 and no half-texel shift.
    texture = dynamic_cast<const Texture2*>(held.get());
    const unsigned height = texture ? texture->getHeight() : 0u;
    const float half = height > 0 ? 0.5f / static_cast<float>(height) : 0.0f;
    const float frame = SpectatorListener::getAnimFrame(packed);
    // Half a texel moves the sample to the centre of a row. With height 64, length 32 and frame 8
    // this is 0.0078125 + 0.25 = 0.2578125. The clock and phase play no part here, because the
    // packed value already names the frame.
    return half + (animation->length > 0.0f ? frame / animation->length : 0.0f);
}

void AssetDepthSkinningAtlasTechnique::writeAtlas(float phase, float row) {
    if (!atlas_registers_ || !shader_->getAccess()) return;
    atlas_registers_->data[0] = phase;
    atlas_registers_->data[1] = row;
    ShaderAccess* access = shader_->getAccess();
    // The same data goes to the vertex and the pixel stage, each at its own register index.
    access->setVertexShaderConstantF(static_cast<unsigned>(atlas_registers_->vertexRegister), atlas_registers_->data,
                                     kAtlasRegisters);
    access->setPixelShaderConstantF(static_cast<unsigned>(atlas_registers_->pixelRegister), atlas_registers_->data,
                                    kAtlasRegisters);
}

void AssetDepthSkinningAtlasTechnique::Begin() {
    if (!shader_) return;
    beginSkinningPass();
    // Makes the next FillBuffer commit; without it the view projection and depth constants set
    // above would not be committed in this pass.
    first_chunk_ = true;
}

void AssetDepthSkinningAtlasTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    const float phase = floatOrZero(params, EffectParams::FLOAT_PARAM_3);
    // An unset packed value is the idle animation at frame 0.
    const float packed = floatOrZero(params, EffectParams::FLOAT_PARAM_2);
    writeAtlas(phase, atlasRow(packed, phase, SpectatorListener::getClock()));
    const float priority = texturePriority(params);
    const uint32_t id = SpectatorListener::getAnimID(packed);
    const TextureAnimation* animation = SpectatorListener::getAnimation(id);
    // Falls back to the idle record so that the texture matches the idle row computed by atlasRow
    // for an unknown id.
    if (!animation) animation = SpectatorListener::getIdleAnimation();
    if (bone_stage_ && animation && animation->texture) {
        bone_stage_->takeTexture(requestTexture(animation->texture.get(), priority));
    }
    writeModelMatrix(params);
    // Later chunks rely on the first chunk's commit and only need their registers rewritten before
    // the draw.
    if (!first_chunk_) {
        draw(chunk);
        return;
    }
    // On the first chunk an explicit bone texture replaces the animation's texture taken above.
    if (bone_stage_ && params.IsSet(EffectParams::TEXTURE_PARAM_7)) {
        bone_stage_->takeTexture(requestTexture(params.Get(EffectParams::TEXTURE_PARAM_7), priority));
    }
    shader_->commitChanges();
    if (chunk && chunk->getVertices(0)) chunk->getVertices(0)->SetComponentMask(VertexElement::COMPONENT_POSITION);
    draw(chunk);
    first_chunk_ = false;
}

void AssetDepthSkinningAtlasIdleTechnique::Begin() {
    if (!shader_) return;
    beginSkinningPass();
    first_chunk_ = true;
    if (bone_stage_) {
        const TextureAnimation* idle = SpectatorListener::getIdleAnimation();
        if (!idle || !idle->texture) {
            bone_stage_->clearTexture();
        } else {
            // There are no chunk parameters yet to derive a priority from, so the largest float is
            // passed.
            bone_stage_->takeTexture(requestTexture(idle->texture.get(), FLT_MAX));
        }
    }
    // Every chunk of this pass shares the idle texture, so one commit here is enough and
    // FillBuffer issues none.
    shader_->commitChanges();
}

void AssetDepthSkinningAtlasIdleTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    const float phase = floatOrZero(params, EffectParams::FLOAT_PARAM_3);
    const TextureAnimation* idle = SpectatorListener::getIdleAnimation();
    // Any packed animation in the parameters is ignored; phase and clock alone choose the row.
    writeAtlas(phase, idleRow(idle ? idle->length : 0.0f, phase, SpectatorListener::getClock()));
    writeModelMatrix(params);
    draw(chunk);
}
