/*
 * Sets up effect techniques, feeds them parameters and textures, and runs their passes on the
 * Direct3D 9 device. setupShader yields a handle that pairs an effect with a technique, and
 * parameter handles are looked up through it. setCurrentShader chooses the effect that the
 * parameter and texture setters write to, while beginPass separately chooses the one that endPass
 * closes, so a caller normally selects both. Sampler addressing and the register constants bypass
 * the effect and go to the device. A handle stays usable until releaseShader, which drops its
 * share of the effect.
 */
#include "RendererDX9/ShaderAccessXBox.h"

#include <d3d9_gl.h>

#include <cstring>
#include <vector>

#include "Kernel/Log.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Texture.h"

namespace {

// Copies 16 floats, 64 bytes, in stored order without transposing: m[4] lands in out.m[1][0]. The
// source must hold all 16.
D3DXMATRIX toMatrix(const float* m) {
    D3DXMATRIX out;
    std::memcpy(&out.m[0][0], m, 16 * sizeof(float));
    return out;
}

}  // namespace

ShaderAccessXBox::ShaderAccessXBox(RendererXBox* renderer) : renderer_(renderer), effects_(renderer) {}

// Asked afresh at each use, so a device replaced inside the renderer is picked up. Without a
// renderer the result is null.
IDirect3DDevice9* ShaderAccessXBox::device() const { return renderer_ ? renderer_->getDevice() : nullptr; }

// Returns the technique's pass count, or 0 on failure. Callers should judge by that number and not
// by the handle, which is written to null only when the technique is missing and is otherwise left
// alone on failure.
int ShaderAccessXBox::setupShader(const std::string& effectFile, const std::string& technique,
                                  const ShaderMacros& macros, ShaderHandlePtr* handle, const VertexDescription*) {
    if (!handle || effectFile.empty() || technique.empty()) return 0;
    ID3DXEffect* effect = effects_.compileFXFile(effectFile, macros);
    if (!effect) return 0;
    RenderContextLock lock(renderer_, "ShaderAccessXBox::setupShader");
    D3DXHANDLE t = effect->GetTechniqueByName(technique.c_str());
    if (!t) {
        *handle = nullptr;
        LOG_ERROR(Log::GFX, "effect " + effectFile + " has no technique " + technique);
        return 0;
    }
    // A technique can exist in the file and still need something the device lacks, so it is
    // validated before a handle is made.
    if (FAILED(effect->ValidateTechnique(t))) {
        // The whole file goes: the next set-up of any of its techniques makes it again.
        effects_.removeEffect(effectFile, macros);
        effect->Release();
        LOG_ERROR(Log::GFX, "technique " + technique + " of " + effectFile + " does not run on this device");
        return 0;
    }
    effect->SetTechnique(t);
    D3DXTECHNIQUE_DESC desc{};
    effect->GetTechniqueDesc(t, &desc);
    // The handle holds its own reference, paired with the Release in releaseShader, so the effect
    // outlives its removal from effects_.
    effect->AddRef();
    *handle = new ShaderHandle{effect, t};
    ++shaders_set_up_;
    return static_cast<int>(desc.Passes);
}

bool ShaderAccessXBox::releaseShader(ShaderHandlePtr handle) {
    if (!handle) return false;
    auto* record = static_cast<ShaderHandle*>(handle);
    // Both tests compare effects, not handles. If two handles share an effect, releasing one also
    // deselects it for the other.
    if (current_effect_ == record->effect) current_effect_ = nullptr;
    // The pass must be closed while the effect is still alive, hence before the Release below.
    if (active_effect_ == record->effect) endPass();
    record->effect->Release();
    delete record;
    return true;
}

// The output is zeroed before the lookup, so an unknown name leaves 0, a value that setTexture,
// clearTexture and the matrix_t setter ignore.
bool ShaderAccessXBox::getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p) {
    if (!p) return false;
    *p = 0;
    if (!h) return false;
    D3DXHANDLE found = static_cast<ShaderHandle*>(h)->effect->GetParameterByName(nullptr, name.c_str());
    *p = reinterpret_cast<ShaderParameterHandle>(found);
    return found != nullptr;
}

bool ShaderAccessXBox::getSamplerHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                        int* samplerIndex, int) {
    if (!h) {
        if (p) *p = 0;
        return false;
    }
    // Samplers are reached through the parameter handle, so no index is given. Passing this -1 on
    // to setTextureAddress has no effect, since it turns negative indices away.
    if (samplerIndex) *samplerIndex = -1;
    return getParameterHandle(h, name, p);
}

// The effect stand-in lays parameters out in its own order, so a register block must ask where its parameter
// went rather than trust the register the technique's author had in mind.
bool ShaderAccessXBox::getVertexShaderRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) {
    if (!h || !p || !reg || !count) return false;
    // The answer goes into locals first, so reg and count keep their old values if the query
    // fails.
    UINT first = 0, registers = 0;
    if (FAILED(platform::d3d9::getEffectParameterRegisters(static_cast<ShaderHandle*>(h)->effect, asHandle(p), &first,
                                                           &registers)))
        return false;
    *reg = static_cast<int>(first);
    *count = static_cast<int>(registers);
    return true;
}

bool ShaderAccessXBox::getPixelShaderRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) {
    // The query takes no shader stage, so the same lookup serves both.
    return getVertexShaderRegister(h, p, reg, count);
}

// Keeps a bare pointer without adding a reference; releaseShader clears it in time. A null handle
// deselects, after which the parameter setters return false.
void ShaderAccessXBox::setCurrentShader(ShaderHandlePtr h) {
    current_effect_ = h ? static_cast<ShaderHandle*>(h)->effect : nullptr;
}

void ShaderAccessXBox::commitChanges() {
    // Direct3D effects need this when parameters change between BeginPass and the draw; otherwise
    // the draw uses the earlier values.
    if (current_effect_) current_effect_->CommitChanges();
    ++commits_;
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const float_array& value) {
    if (!current_effect_) return false;
    static const float kZeros[4] = {};
    // Null data writes four zeros, enough for one float4, whatever count_ says.
    if (!value.data_) return SUCCEEDED(current_effect_->SetFloatArray(asHandle(p), kZeros, 4));
    return SUCCEEDED(current_effect_->SetFloatArray(asHandle(p), value.data_, value.count_));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const Point4D_array& value) {
    if (!current_effect_) return false;
    if (!value.data_) {
        // Null data clears one vector only, even if count_ is larger.
        const D3DXVECTOR4 zero{0, 0, 0, 0};
        return SUCCEEDED(current_effect_->SetVectorArray(asHandle(p), &zero, 1));
    }
    std::vector<D3DXVECTOR4> vectors(value.count_);
    for (uint32_t i = 0; i < value.count_; ++i) {
        vectors[i] = {value.data_[i].x, value.data_[i].y, value.data_[i].z, value.data_[i].w};
    }
    return SUCCEEDED(current_effect_->SetVectorArray(asHandle(p), vectors.data(), value.count_));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const matrix4_array& value) {
    if (!current_effect_) return false;
    std::vector<D3DXMATRIX> matrices(value.count_);
    for (uint32_t i = 0; i < value.count_; ++i) {
        if (value.matrices_) {
            matrices[i] = toMatrix(value.matrices_[i].m);
        } else {
            // Unlike the float and vector arrays, null data here still honours count_: a count of
            // 3 writes three all-zero matrices.
            std::memset(&matrices[i], 0, sizeof matrices[i]);
        }
    }
    return SUCCEEDED(current_effect_->SetMatrixArray(asHandle(p), matrices.data(), value.count_));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const Point4D& value) {
    if (!current_effect_) return false;
    const float v[4] = {value.x, value.y, value.z, value.w};
    return SUCCEEDED(current_effect_->SetFloatArray(asHandle(p), v, 4));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const matrix_t& value) {
    if (!current_effect_ || p == 0) return false;
    const D3DXMATRIX m = toMatrix(value.m);
    // Counted before the call, so the statistic includes matrices the effect refuses.
    ++matrices_set_;
    return SUCCEEDED(current_effect_->SetMatrix(asHandle(p), &m));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const float* matrix16) {
    // A null matrix is refused, not replaced by zeros as in the array setters.
    if (!current_effect_ || !matrix16) return false;
    const D3DXMATRIX m = toMatrix(matrix16);
    ++matrices_set_;
    return SUCCEEDED(current_effect_->SetMatrix(asHandle(p), &m));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const Point3D& value) {
    if (!current_effect_) return false;
    const float v[3] = {value.x, value.y, value.z};
    return SUCCEEDED(current_effect_->SetFloatArray(asHandle(p), v, 3));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, const Point2D& value) {
    if (!current_effect_) return false;
    const float v[2] = {value.x, value.y};
    return SUCCEEDED(current_effect_->SetFloatArray(asHandle(p), v, 2));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, float value) {
    return current_effect_ && SUCCEEDED(current_effect_->SetFloat(asHandle(p), value));
}

bool ShaderAccessXBox::setParameter(ShaderParameterHandle p, int value) {
    return current_effect_ && SUCCEEDED(current_effect_->SetInt(asHandle(p), value));
}

void ShaderAccessXBox::setTexture(ShaderParameterHandle p, Texture* texture, int) {
    // A null texture leaves the previous binding in place; unbinding takes clearTexture.
    if (!current_effect_ || p == 0 || !texture) return;
    // The texture's ID is used as the Direct3D texture pointer itself, so getID must return
    // exactly that for textures passed here.
    current_effect_->SetTexture(asHandle(p), reinterpret_cast<IDirect3DBaseTexture9*>(texture->getID()));
    ++textures_set_;
}

void ShaderAccessXBox::clearTexture(ShaderParameterHandle p, int, int) {
    if (current_effect_ && p != 0) current_effect_->SetTexture(asHandle(p), nullptr);
}

void ShaderAccessXBox::setTextureAddress(ShaderParameterHandle, int axis, int mode, int samplerIndex) {
    static const D3DSAMPLERSTATETYPE kAxes[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW};
    static const D3DTEXTUREADDRESS kModes[] = {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR,
                                               D3DTADDRESS_BORDER};
    // Keeps both table lookups in range. Axis 1 with mode 2, for instance, sets D3DSAMP_ADDRESSV
    // to D3DTADDRESS_MIRROR on the given sampler; the parameter handle plays no part.
    if (axis < 0 || axis > 2 || mode < 0 || mode > 3 || samplerIndex < 0 || !device()) return;
    device()->SetSamplerState(static_cast<DWORD>(samplerIndex), kAxes[axis], kModes[mode]);
}

long ShaderAccessXBox::setVertexShaderConstantF(unsigned start, const float* data, unsigned count) {
    // The flag picks the stage in all four constant setters: false for vertex, true for pixel.
    return platform::d3d9::setShaderConstantF(device(), false, start, data, count);
}

long ShaderAccessXBox::setPixelShaderConstantF(unsigned start, const float* data, unsigned count) {
    return platform::d3d9::setShaderConstantF(device(), true, start, data, count);
}

long ShaderAccessXBox::setVertexShaderConstantI(unsigned start, const int* data, unsigned count) {
    return platform::d3d9::setShaderConstantI(device(), false, start, data, count);
}

long ShaderAccessXBox::setPixelShaderConstantI(unsigned start, const int* data, unsigned count) {
    return platform::d3d9::setShaderConstantI(device(), true, start, data, count);
}

bool ShaderAccessXBox::beginPass(unsigned pass, ShaderHandlePtr h) {
    if (!h) return false;
    auto* record = static_cast<ShaderHandle*>(h);
    // Handles may share an effect, and the technique set last may belong to another handle, so it
    // is chosen again here.
    record->effect->SetTechnique(record->technique);
    UINT passes = 0;
    if (FAILED(record->effect->Begin(&passes, 0)) || passes == 0) return false;
    // A pass number that is too high falls back to the last pass: asking for 5 of 2 begins pass 1.
    // The zero test above also keeps passes - 1 from wrapping around.
    record->effect->BeginPass(pass < passes ? pass : passes - 1);
    ++passes_begun_;
    // Only one open effect is remembered, so call endPass before the next beginPass.
    active_effect_ = record->effect;
    return true;
}

bool ShaderAccessXBox::endPass() {
    if (!active_effect_) return false;
    active_effect_->EndPass();
    // The device builds a pass's program at its first draw: a pass it refuses is told here, once, and draws nothing.
    for (const std::string& failure : platform::d3d9::takeEffectBuildFailures(active_effect_)) {
        LOG_ERROR(Log::GFX, "an effect pass does not build on this device and draws nothing: " + failure);
    }
    // End closes what Begin opened and must come after EndPass. Clearing the pointer next makes a
    // repeated endPass return false.
    active_effect_->End();
    active_effect_ = nullptr;
    // The effect may have changed device state the declaration cache relies on.
    if (renderer_) renderer_->setVertexDeclaration(nullptr);
    return true;
}

// Resets four counters; shaders_set_up_ is left running.
void ShaderAccessXBox::resetStatistics() {
    passes_begun_ = 0;
    commits_ = 0;
    textures_set_ = 0;
    matrices_set_ = 0;
}

ID3DXEffect* ShaderAccessXBox::compileEffect(const std::string& effectFile, const ShaderMacros& macros) {
    if (effectFile.empty()) return nullptr;
    // Adds no reference for the caller, so code that keeps the effect should take its own, as
    // setupShader does.
    return effects_.compileFXFile(effectFile, macros);
}
