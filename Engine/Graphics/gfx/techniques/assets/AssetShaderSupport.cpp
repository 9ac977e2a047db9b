/*
 * Small stateless helpers that the asset techniques call while loading shaders, requesting
 * textures and setting up draws. Most turn a missing engine, renderer or texture into a neutral
 * value, such as an empty pointer, a zero matrix or the origin, so callers need not test for each.
 * The compile-error answer keeps its progress in the caller's define map, and the matrix write
 * bypasses the shader's variables.
 */
#include "Graphics/gfx/techniques/assets/AssetShaderSupport.h"

#include <cstring>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexDescription.h"
#include "Graphics/gfx/DeferredLightingEngine.h"

namespace asset_shader {

// The static local gives every caller the same address, valid until the program ends.
const VertexDescription* emptyVertexDescription() {
    static const VertexDescription empty;
    return &empty;
}

ref_ptr<Texture> loadFallbackTexture(const char* name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return {};
    TextureLoadDesc desc;
    desc.cached = true;
    desc.mipMaps = true;
    ref_ptr<Texture> texture = resources->loadTexture(name, desc);
    if (!texture) LOG_WARNING(Log::GFX, std::string("the asset fallback texture \"") + name + "\" could not be loaded");
    return texture;
}

float texturePriority(const EffectParams& params) {
    return params.IsSet(EffectParams::FLOAT_PARAM_5) ? params.Get(EffectParams::FLOAT_PARAM_5) : 0.0f;
}

ref_ptr<Texture> requestTexture(ManagedTexture2* texture, float priority) {
    return texture ? texture->requestTexture(priority) : ref_ptr<Texture>();
}

bool isResident(ManagedTexture2* texture) { return texture && texture->getCurrentState() == Streamable::LS_LOADED; }

// Looked up on the first call and kept, so a later change of the id would not be seen here.
float diffuseMaterialId() {
    static const float id = deferredMaterialId("DIFFUSE_MATERIAL");
    return id;
}

matrix_t viewProjection(AbstractRenderer* renderer) {
    matrix_t zeros;
    // Cleared explicitly, so the fallback does not depend on what matrix_t's constructor fills in.
    std::memset(zeros.m, 0, sizeof zeros.m);
    if (!renderer) return zeros;
    const matrix_t* vp = renderer->getViewProjectionMatrix();
    return vp ? *vp : zeros;
}

Point3D cameraPosition(AbstractRenderer* renderer) {
    const matrix_t* camera = renderer ? renderer->getCameraMatrix() : nullptr;
    return camera ? camera->getTrans() : Point3D(0, 0, 0);
}

// The define itself records which attempt failed, so the caller must pass the same map both times.
// First call: the define is absent, it becomes "1" and true asks for a retry. Second call: it is
// found, erased, abandon becomes true and false is returned.
bool answerCompileError(std::map<std::string, std::string>& defines, bool& abandon, const std::string& what) {
    if (defines.find(kDisableVertexTextureFetch) == defines.end()) {
        // assign, not = "1": GCC 12 warns falsely of overlapping copies (-Wrestrict) for that once inlined.
        defines[kDisableVertexTextureFetch].assign(1, '1');
        return true;
    }
    // Both variants fail: trying them in turn again would never end.
    defines.erase(kDisableVertexTextureFetch);
    abandon = true;
    LOG_ERROR(Log::GFX,
              "the asset shader " + what + " fails to compile with and without vertex texture fetch; it draws nothing");
    return false;
}

void writeModelMatrix(Shader* shader, ShaderConstantBlock* block, const matrix_t& model) {
    if (!shader || !block || !shader->getAccess()) return;
    // The effect uploads a matrix one row to a register; the raw write keeps that layout, and the caller's
    // matrix (shared with a recorded job) is never written to.
    float rows[16];
    std::memcpy(rows, model.m, sizeof rows);
    // Sixteen floats fill four registers of four, which is the count kMatrixRegisters passes.
    shader->getAccess()->setVertexShaderConstantF(static_cast<unsigned>(block->vertexRegister), rows,
                                                  static_cast<unsigned>(kMatrixRegisters));
}

}  // namespace asset_shader
