/*
 * Writes assets into the G-buffer and serves as the base for other deferred asset techniques,
 * which load their own shader technique through initAssetShader. Begin sets the frame constants,
 * opens the pass and forgets the last batch. FillBuffer then compares each chunk with the one
 * before: a new vertex buffer or diffuse map applies and commits all parameters, while a repeat
 * rewrites only the model matrix. The batch state is therefore valid only between one Begin and
 * its End, and only if every draw goes through sameBatch.
 */
#include "Graphics/gfx/techniques/assets/AssetDefaultDeferredTechnique.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/GeoChunk.h"
#include "Renderer/MaterialConfig.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/DeferredLightingEngine.h"

using namespace asset_shader;

AssetDefaultDeferredTechnique::AssetDefaultDeferredTechnique(ETechniqueQualityType quality, int priority,
                                                             TechniqueStage stage)
    : AbstractShaderTechnique(quality, priority, stage) {}

AssetDefaultDeferredTechnique::~AssetDefaultDeferredTechnique() = default;

bool AssetDefaultDeferredTechnique::onShaderCompileError(const std::string& reason) {
    (void)reason;
    return answerCompileError(defines_, abandon_compile_, registered_name_);
}

// Depends on the render mode and not on the device; without a graphics engine the answer is no.
bool AssetDefaultDeferredTechnique::IsSupportedByHardware() {
    GraphicsEngine* graphics = GraphicsEngine::current();
    return graphics && graphics->getRenderMode() == RENDER_MODE_DEFERRED;
}

void AssetDefaultDeferredTechnique::Init() {
    initDeferredAssetShader(AbstractRenderer::getCurrentRenderer(), kAssetsDeferredFile, kTechniqueName, shader_,
                            nullptr);
}

bool AssetDefaultDeferredTechnique::initAssetShader(AbstractRenderer* renderer, const std::string& technique,
                                                    ref_ptr<Shader>& shader, const VertexDescription* description) {
    return initDeferredAssetShader(renderer, kAssetsDeferredFile, technique, shader, description);
}

// Loads the shader and fills the handles that the other methods use. On failure it clears the
// caller's shader reference and returns false, which is what makes the later calls return early
// through their test of shader_. A null description is replaced by the empty one.
bool AssetDefaultDeferredTechnique::initDeferredAssetShader(AbstractRenderer* renderer, const std::string& file,
                                                            const std::string& technique, ref_ptr<Shader>& shader,
                                                            const VertexDescription* description) {
    if (!description) description = emptyVertexDescription();
    // Cleared first because it is created only for shaders that have the parameter; a second
    // initialisation must not keep a handle from the earlier shader.
    mvp_variable_ = nullptr;
    num_passes_ = static_cast<uint32_t>(initShader(renderer, file, technique, shader, description));
    if (num_passes_ == 0 || !shader) {
        shader = nullptr;
        return false;
    }
    if (shader->hasParameter("ModelViewProjectionMatrix")) {
        mvp_variable_ = shader->createVariable<matrix_t>("ModelViewProjectionMatrix", matrix_t());
    }
    material_params_ = shader->createVariable("material_params", Point4D(0, 0, 0, 0));
    ext_material_params_ = shader->createVariable("ext_material_params", Point4D(0, 0, 0, 0));
    diffuse_stage_ = shader->getTextureStage("tex");
    normal_stage_ = shader->getTextureStage("norm");
    specular_stage_ = shader->getTextureStage("spec");
    model_matrix_ = shader->createVariable("ModelMatrix", matrix_t());
    // A second handle to the same matrix, addressed by register. writeModelMatrix fills both.
    model_matrix_registers_ = shader->getVariable("ModelMatrix", kMatrixRegisters, kModelMatrixRegister, true, false);
    material_id_ = shader->createVariable("MaterialId", diffuseMaterialId());
    loadFallbackTextures();
    component_mask_ = kComponentMask;
    clearBatch();
    return true;
}

void AssetDefaultDeferredTechnique::loadFallbackTextures() {
    fallback_specular_ = loadFallbackTexture(kFallbackSpecular);
    fallback_normal_ = loadFallbackTexture(kFallbackNormal);
}

void AssetDefaultDeferredTechnique::setFrameConstants() {
    // Falls back to the current renderer as long as renderer_ is not set.
    AbstractRenderer* renderer = renderer_ ? renderer_ : AbstractRenderer::getCurrentRenderer();
    if (mvp_variable_) mvp_variable_->set(viewProjection(renderer));
    if (material_id_) material_id_->set(diffuseMaterialId());
}

void AssetDefaultDeferredTechnique::clearBatch() {
    last_vertex_buffer_ = nullptr;
    last_diffuse_ = nullptr;
    // The null pointers alone would not do: a first draw with neither vertex buffer nor diffuse
    // map would match them and skip its parameters.
    batch_open_ = false;
}

void AssetDefaultDeferredTechnique::Begin() {
    if (!shader_) return;
    setFrameConstants();
    shader_->begin(false, 0);
    clearBatch();
}

// Uses only the first matrix of the array. With an empty array both handles keep the matrix they
// had.
void AssetDefaultDeferredTechnique::writeModelMatrix(const EffectParams& params) {
    const matrix4_array& models = params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0);
    if (!models.matrices_ || models.count_ == 0) return;
    if (model_matrix_) model_matrix_->set(models.matrices_[0]);
    asset_shader::writeModelMatrix(shader_.get(), model_matrix_registers_, models.matrices_[0]);
}

// Has a side effect: a mismatch records the new pair as the current batch, so call it once per
// draw. Only vertex buffer and diffuse map are compared; draws that share both are taken to share
// the rest of their material as well. The stored pointers serve for comparison and are not
// followed.
bool AssetDefaultDeferredTechnique::sameBatch(const GeoChunk* chunk, const EffectParams& params) {
    const VertexBuffer* vertices = chunk ? chunk->getVertices(0) : nullptr;
    const ManagedTexture2* diffuse = params.Get(EffectParams::TEXTURE_PARAM_0);
    if (batch_open_ && vertices == last_vertex_buffer_ && diffuse == last_diffuse_) return true;
    last_vertex_buffer_ = vertices;
    last_diffuse_ = diffuse;
    batch_open_ = true;
    return false;
}

// Each flag set to false leaves its texture stage untouched. With the flag set, an absent map is
// replaced by a fallback texture, so the map of an earlier draw does not stay bound.
void AssetDefaultDeferredTechnique::applyEffectParams(const EffectParams& params, bool diffuse, bool specular,
                                                      bool normal) {
    writeModelMatrix(params);
    const float priority = texturePriority(params);
    if (diffuse && diffuse_stage_) {
        ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_0);
        diffuse_stage_->takeTexture(map ? requestTexture(map, priority) : fallback_specular_);
    }
    if (normal && normal_stage_) {
        ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_6);
        normal_stage_->takeTexture(map ? requestTexture(map, priority) : fallback_normal_);
    }
    if (specular && specular_stage_) {
        ManagedTexture2* map = params.Get(EffectParams::TEXTURE_PARAM_2);
        specular_stage_->takeTexture(map ? requestTexture(map, priority) : fallback_specular_);
    }
    // The last component tells whether a material was given: 0 for the default, 1 for values from
    // the parameter.
    Point4D material(1, 1, 1, 0);
    if (params.IsSet(EffectParams::POINT3D_PARAM_0)) {
        const Point3D& m = params.Get(EffectParams::POINT3D_PARAM_0);
        material = Point4D(m.x, m.y, m.z, 1);
    }
    const float id =
        params.IsSet(EffectParams::FLOAT_PARAM_0) ? params.Get(EffectParams::FLOAT_PARAM_0) : diffuseMaterialId();
    if (material_id_) material_id_->set(id);
    // The exact float comparison works because an unset id comes from the same function. For the
    // diffuse id y is inverted: 0.3 becomes 0.7, and the default (1, 1, 1, 0) becomes (1, 0, 1,
    // 0). Other ids pass y through.
    if (id == diffuseMaterialId()) material.y = 1.0f - material.y;
    if (material_params_) material_params_->set(material);
    if (ext_material_params_) {
        // Raising FLAG_1 turns w to 0, whether or not the lighting parameter is set.
        const float w = params.readFlag(EffectParams::FLAG_1) ? 0.0f : 1.0f;
        Point4D ext(1, 1, 1, w);
        if (params.IsSet(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING)) {
            const Point3D& m = params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING);
            ext = Point4D(m.x, m.y, m.z, w);
        }
        ext_material_params_->set(ext);
    }
}

void AssetDefaultDeferredTechnique::FillBuffer(const GeoChunk* chunk, const EffectParams& params) {
    if (!shader_) return;
    if (sameBatch(chunk, params)) {
        writeModelMatrix(params);
    } else {
        // The full path also writes the model matrix if it goes through applyEffectParams, and its
        // commit has to precede the draw.
        applyChunkParams(params);
        shader_->commitChanges();
    }
    if (chunk) const_cast<GeoChunk*>(chunk)->draw();
}

void AssetDefaultDeferredTechnique::End() {
    if (shader_) shader_->end();
}

// Always stores an id, so applyEffectParams finds FLOAT_PARAM_0 set after this mapping. A material
// that names none gets the diffuse id and with it the inverted y.
void AssetDefaultDeferredTechnique::MapMaterialToEffectParams(MaterialConfig* material, EffectParams* params) {
    if (!material || !params) return;
    std::string id;
    material->getParam("MaterialId", id);
    params->Set(EffectParams::FLOAT_PARAM_0, id.empty() ? diffuseMaterialId() : deferredMaterialId(id));
}
