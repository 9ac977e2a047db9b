// The effect objects: a compiler that turns a file into a blob, and an
// effect that holds parameter values in a register image and sends them,
// the pass's render states, textures and program to the device.
#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "D3DXEffectSource.h"
#include "d3d9_gl.h"
#include "d3d9_platform.h"
#include "d3d9_shading.h"
#include "d3dx9.h"

namespace {

using platform::fx::EffectDescription;
using platform::fx::Parameter;
using platform::fx::ParamType;

HRESULT textBuffer(const std::string& text, ID3DXBuffer** out) {
    if (!out) return D3D_OK;
    *out = nullptr;
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), &buffer))) return E_OUTOFMEMORY;
    std::memcpy(buffer->GetBufferPointer(), text.c_str(), text.size() + 1);
    *out = buffer;
    return D3D_OK;
}

platform::fx::Macros toMacros(const D3DXMACRO* defines) {
    platform::fx::Macros macros;
    for (const D3DXMACRO* d = defines; d && d->Name; ++d)
        macros.emplace_back(d->Name, d->Definition ? d->Definition : "");
    return macros;
}

class EffectCompiler : public ID3DXEffectCompiler {
public:
    explicit EffectCompiler(EffectDescription description) : description_(std::move(description)) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT CompileEffect(DWORD, ID3DXBuffer** effect, ID3DXBuffer** errors) override {
        if (errors) *errors = nullptr;
        if (!effect) return D3DERR_INVALIDCALL;
        const std::vector<uint8_t> blob = platform::fx::serialize(description_);
        if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(blob.size()), effect))) return E_OUTOFMEMORY;
        std::memcpy((*effect)->GetBufferPointer(), blob.data(), blob.size());
        return D3D_OK;
    }

private:
    EffectDescription description_;
    std::atomic<ULONG> refs_{1};
};

class Effect : public ID3DXEffect {
public:
    Effect(IDirect3DDevice9* device, EffectDescription description) : device_(device), fx_(std::move(description)) {
        device_->AddRef();
        textures_.resize(fx_.parameters.size(), nullptr);
        sentTextures_.resize(fx_.parameters.size(), nullptr);
        samplerTextures_.resize(fx_.parameters.size(), -1);
        std::set<int32_t> stages;
        for (size_t i = 0; i < fx_.parameters.size(); ++i) {
            const Parameter& sampler = fx_.parameters[i];
            if (sampler.type != ParamType::Sampler) continue;
            for (size_t t = 0; t < fx_.parameters.size(); ++t) {
                if (fx_.parameters[t].type == ParamType::Texture && fx_.parameters[t].name == sampler.texture) {
                    samplerTextures_[i] = static_cast<int>(t);
                    break;
                }
            }
            if (sampler.stage >= 0 && !stages.insert(sampler.stage).second) stagesShared_ = true;
        }
        for (const Parameter& p : fx_.parameters) {
            for (size_t k = 0; k < p.defaults.size(); ++k) writeComponent(p, static_cast<uint32_t>(k), p.defaults[k]);
        }
        markAllDirty();
        if (!fx_.techniques.empty()) technique_ = 0;
        reference_ = platform::d3d9::deviceKind(device_) == platform::d3d9::DeviceKind::Reference;
        if (reference_) {
            shading_.resize(fx_.techniques.size());
            for (size_t t = 0; t < fx_.techniques.size(); ++t) shading_[t].resize(fx_.techniques[t].passes.size());
        }
    }

    // Makes the GL programs, one per pass. The driver builds each at its first draw, so techniques never drawn
    // cost no compile; false with the reason when a pass's text cannot be made into a program at all.
    bool createPrograms(std::string& log) {
        if (platform::d3d9::deviceKind(device_) != platform::d3d9::DeviceKind::Gl) return true;
        programs_.resize(fx_.techniques.size());
        refusalsTold_.resize(fx_.techniques.size());
        switches_.resize(fx_.techniques.size());
        for (size_t t = 0; t < fx_.techniques.size(); ++t) {
            for (const platform::fx::Pass& pass : fx_.techniques[t].passes) {
                PassSwitches& switches = switches_[t].emplace_back();
                for (size_t i = 0; i < fx_.parameters.size() && switches.parameters.size() < kMaxSwitches; ++i) {
                    const Parameter& p = fx_.parameters[i];
                    if (platform::fx::readsSwitch(pass.vertex, p, false) ||
                        platform::fx::readsSwitch(pass.fragment, p, true))
                        switches.parameters.push_back(i);
                }
                platform::d3d9::IDirect3DGlslProgram9* program = nullptr;
                std::string text;
                const std::string name = passName(t, pass);
                if (FAILED(platform::d3d9::createGlslProgram(device_, pass.vertex.c_str(), pass.fragment.c_str(),
                                                             &program, &text, name.c_str()))) {
                    log = name + ": " + text;
                    return false;
                }
                programs_[t].push_back(program);
            }
            refusalsTold_[t].assign(programs_[t].size(), false);
        }
        return true;
    }

    // Builds every pass's program now, and a pass with switches also with all of them off and all on; false with
    // "<pass>: <the driver's text>" lines for those refused.
    bool buildAll(std::string& log) {
        bool all = true;
        for (size_t t = 0; t < programs_.size(); ++t) {
            for (size_t p = 0; p < programs_[t].size(); ++p) {
                const std::string name = passName(t, fx_.techniques[t].passes[p]);
                std::vector<std::pair<platform::d3d9::IDirect3DGlslProgram9*, std::string>> builds{
                    {programs_[t][p], name}};
                if (const size_t switches = switches_[t][p].parameters.size()) {
                    const uint32_t allOn = static_cast<uint32_t>((uint64_t{1} << switches) - 1);
                    builds.emplace_back(switchProgram(t, p, 0), name + " (every switch off)");
                    builds.emplace_back(switchProgram(t, p, allOn), name + " (every switch on)");
                }
                for (size_t b = 0; b < builds.size(); ++b) {
                    // A set that fell back to the pass's own program is not built twice.
                    if (b > 0 && builds[b].first == builds[0].first) continue;
                    std::string text;
                    if (FAILED(platform::d3d9::buildGlslProgram(device_, builds[b].first, &text))) {
                        log += builds[b].second + ": " + text + "\n";
                        all = false;
                    }
                }
            }
        }
        return all;
    }

    // The refusals of pass programs found since the last call, each with the driver's text.
    std::vector<std::string> takeBuildFailures() {
        std::vector<std::string> out;
        out.swap(buildFailures_);
        return out;
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // The pass of a technique of this effect; null for a handle of another effect or a pass it lacks.
    const platform::fx::Pass* passOf(D3DXHANDLE technique, UINT pass) const {
        for (const platform::fx::Technique& t : fx_.techniques) {
            if (&t == technique) return pass < t.passes.size() ? &t.passes[pass] : nullptr;
        }
        return nullptr;
    }

    // The parameter of this effect behind a handle; null for a handle of another effect.
    const Parameter* parameterOf(D3DXHANDLE handle) const {
        for (const Parameter& p : fx_.parameters) {
            if (&p == handle) return &p;
        }
        return nullptr;
    }

    HRESULT GetDesc(D3DXEFFECT_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = {"effect stand-in", static_cast<UINT>(fx_.parameters.size()), static_cast<UINT>(fx_.techniques.size()),
                 0};
        return D3D_OK;
    }
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
        if (parent || !name) return nullptr;
        for (const Parameter& p : fx_.parameters) {
            if (p.name == name) return &p;
        }
        return nullptr;
    }
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        if (!name) return nullptr;
        for (const platform::fx::Technique& t : fx_.techniques) {
            if (t.name == name) return &t;
        }
        return nullptr;
    }
    HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override {
        const int t = techniqueIndex(handle);
        if (t < 0 || !desc) return D3DERR_INVALIDCALL;
        *desc = {fx_.techniques[static_cast<size_t>(t)].name.c_str(),
                 static_cast<UINT>(fx_.techniques[static_cast<size_t>(t)].passes.size()), 0};
        return D3D_OK;
    }
    HRESULT ValidateTechnique(D3DXHANDLE handle) override {
        const int t = techniqueIndex(handle);
        if (t < 0) return D3DERR_INVALIDCALL;
        // On the GL device every pass needs its program, and none the driver has refused; the software device
        // runs any technique. A program not yet drawn with counts as good, as on a driver that compiles late.
        if (programs_.empty()) return D3D_OK;
        const auto& passes = programs_[static_cast<size_t>(t)];
        if (passes.size() != fx_.techniques[static_cast<size_t>(t)].passes.size()) return D3DERR_INVALIDCALL;
        for (platform::d3d9::IDirect3DGlslProgram9* program : passes) {
            if (program->BuildFailed()) return D3DERR_INVALIDCALL;
        }
        for (const PassSwitches& pass : switches_[static_cast<size_t>(t)]) {
            for (const auto& [values, program] : pass.programs) {
                if (program && program->BuildFailed()) return D3DERR_INVALIDCALL;
            }
        }
        return D3D_OK;
    }
    HRESULT SetTechnique(D3DXHANDLE handle) override {
        const int t = techniqueIndex(handle);
        if (t < 0) return D3DERR_INVALIDCALL;
        technique_ = t;
        return D3D_OK;
    }
    D3DXHANDLE GetCurrentTechnique() override {
        return technique_ < 0 ? nullptr : &fx_.techniques[static_cast<size_t>(technique_)];
    }

    HRESULT SetFloat(D3DXHANDLE h, float v) override { return SetFloatArray(h, &v, 1); }
    HRESULT GetFloat(D3DXHANDLE h, float* v) override { return GetFloatArray(h, v, 1); }
    HRESULT SetInt(D3DXHANDLE h, INT v) override { return SetFloat(h, static_cast<float>(v)); }
    HRESULT SetBool(D3DXHANDLE h, BOOL v) override { return SetFloat(h, v ? 1.0f : 0.0f); }
    HRESULT SetFloatArray(D3DXHANDLE h, const float* values, UINT count) override {
        const Parameter* p = numeric(h);
        if (!p || (!values && count)) return D3DERR_INVALIDCALL;
        const uint32_t n = std::min<uint32_t>(count, p->valueCount());
        for (uint32_t k = 0; k < n; ++k) writeComponent(*p, k, values[k]);
        return D3D_OK;
    }
    HRESULT GetFloatArray(D3DXHANDLE h, float* values, UINT count) override {
        const Parameter* p = numeric(h);
        if (!p || (!values && count)) return D3DERR_INVALIDCALL;
        const uint32_t n = std::min<uint32_t>(count, p->valueCount());
        for (uint32_t k = 0; k < n; ++k) values[k] = readComponent(*p, k);
        return D3D_OK;
    }
    HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override { return SetVectorArray(h, v, 1); }
    HRESULT SetVectorArray(D3DXHANDLE h, const D3DXVECTOR4* vectors, UINT count) override {
        const Parameter* p = numeric(h);
        if (!p || (!vectors && count)) return D3DERR_INVALIDCALL;
        // Each vector fills one register of the parameter.
        const uint32_t n = std::min<uint32_t>(count, p->registerCount);
        for (uint32_t i = 0; i < n; ++i) {
            const float lanes[4] = {vectors[i].x, vectors[i].y, vectors[i].z, vectors[i].w};
            float* reg = registers_[p->firstRegister + i].data();
            std::memcpy(reg, lanes, sizeof lanes);
            markDirty(p->firstRegister + i);
        }
        return D3D_OK;
    }
    HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetMatrixArray(h, m, 1); }
    HRESULT SetMatrixArray(D3DXHANDLE h, const D3DXMATRIX* matrices, UINT count) override {
        if (!matrices && count) return D3DERR_INVALIDCALL;
        std::vector<float> flat(static_cast<size_t>(count) * 16);
        for (UINT i = 0; i < count; ++i) std::memcpy(&flat[i * 16], &matrices[i].m[0][0], 16 * sizeof(float));
        return SetFloatArray(h, flat.data(), count * 16);
    }
    HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture) override {
        const int i = parameterIndex(h);
        if (i < 0 || fx_.parameters[static_cast<size_t>(i)].type != ParamType::Texture) return D3DERR_INVALIDCALL;
        if (texture) texture->AddRef();
        if (textures_[static_cast<size_t>(i)]) textures_[static_cast<size_t>(i)]->Release();
        textures_[static_cast<size_t>(i)] = texture;
        texturesDirty_ = true;
        return D3D_OK;
    }

    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (technique_ < 0) return D3DERR_INVALIDCALL;
        if (passes) *passes = static_cast<UINT>(fx_.techniques[static_cast<size_t>(technique_)].passes.size());
        saveState_ = (flags & D3DXFX_DONOTSAVESTATE) == 0;
        begun_ = true;
        return D3D_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        if (!begun_ || technique_ < 0) return D3DERR_INVALIDCALL;
        const platform::fx::Technique& t = fx_.techniques[static_cast<size_t>(technique_)];
        if (pass >= t.passes.size()) return D3DERR_INVALIDCALL;
        saved_.clear();
        for (const auto& [state, value] : t.passes[pass].states) {
            DWORD previous = 0;
            // Read as the device holds it: a pure device refuses GetRenderState, and its states must come back too.
            const auto type = static_cast<D3DRENDERSTATETYPE>(state);
            if (saveState_ && (SUCCEEDED(platform::d3d9::heldRenderState(device_, type, &previous)) ||
                               SUCCEEDED(device_->GetRenderState(type, &previous)))) {
                saved_.emplace_back(state, previous);
            }
            device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
        }
        if (!programs_.empty()) {
            bound_ = passProgram(static_cast<size_t>(technique_), pass);
            platform::d3d9::setGlslProgram(device_, bound_);
        }
        if (reference_) bindReferenceShading(static_cast<size_t>(technique_), pass);
        pass_ = static_cast<int>(pass);
        // A new pass sends every value: another effect may have used the registers since.
        markAllDirty();
        texturesDirty_ = true;
        return CommitChanges();
    }
    HRESULT CommitChanges() override {
        if (pass_ < 0) return D3D_OK;
        // A switch that changed since the pass began moves it to the build for the new values; that build takes
        // the registers as the device holds them, those written straight to it too.
        if (!programs_.empty()) {
            platform::d3d9::IDirect3DGlslProgram9* wanted =
                passProgram(static_cast<size_t>(technique_), static_cast<size_t>(pass_));
            if (wanted != bound_) {
                platform::d3d9::switchGlslProgram(device_, wanted);
                bound_ = wanted;
            }
        }
        // Only the registers of changed values go, run by run, as D3DX sends only changed parameters: a register
        // written straight to the device between commits keeps its value unless its own parameter changed.
        for (uint32_t first = dirtyFirst_; first < dirtyEnd_;) {
            if (!dirty_[first]) {
                ++first;
                continue;
            }
            uint32_t end = first + 1;
            while (end < dirtyEnd_ && dirty_[end]) ++end;
            sendRegisters(first, end - first);
            first = end;
        }
        dirty_.reset();
        dirtyFirst_ = platform::fx::kFloatRegisters;
        dirtyEnd_ = 0;
        if (texturesDirty_) {
            // While the device's sampler version is the one this effect's last send left, nothing was set on its
            // stages since: a sampler whose texture is the one sent then holds it and its states still, as a pass
            // after another's clear or draw of this same effect finds them.
            const bool asLeft = !stagesShared_ && sentSamplerVersion_ != 0 &&
                                platform::d3d9::samplerVersion(device_) == sentSamplerVersion_;
            for (size_t i = 0; i < fx_.parameters.size(); ++i) {
                const Parameter& p = fx_.parameters[i];
                if (p.type != ParamType::Sampler) continue;
                IDirect3DBaseTexture9* texture =
                    samplerTextures_[i] < 0 ? nullptr : textures_[static_cast<size_t>(samplerTextures_[i])];
                if (asLeft && p.stage >= 0 && sentTextures_[i] == texture) continue;
                device_->SetTexture(static_cast<DWORD>(p.stage), texture);
                for (const auto& [state, value] : p.samplerStates) {
                    device_->SetSamplerState(static_cast<DWORD>(p.stage), static_cast<D3DSAMPLERSTATETYPE>(state),
                                             value);
                }
                sentTextures_[i] = texture;
            }
            sentSamplerVersion_ = platform::d3d9::samplerVersion(device_);
            texturesDirty_ = false;
        }
        return D3D_OK;
    }
    HRESULT EndPass() override {
        if (pass_ < 0) return D3DERR_INVALIDCALL;
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(it->first), it->second);
        }
        saved_.clear();
        if (!programs_.empty()) {
            platform::d3d9::setGlslProgram(device_, nullptr);
            noteRefusal(static_cast<size_t>(technique_), static_cast<size_t>(pass_));
            bound_ = nullptr;
        }
        if (reference_) platform::d3d9::setReferenceShading(device_, nullptr);
        pass_ = -1;
        return D3D_OK;
    }
    HRESULT End() override {
        if (pass_ >= 0) EndPass();
        begun_ = false;
        return D3D_OK;
    }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override {
        markAllDirty();
        texturesDirty_ = true;
        sentSamplerVersion_ = 0;
        return D3D_OK;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

private:
    ~Effect() override {
        for (IDirect3DBaseTexture9* t : textures_) {
            if (t) t->Release();
        }
        for (auto& passes : programs_) {
            for (auto* program : passes) program->Release();
        }
        for (auto& passes : switches_) {
            for (PassSwitches& pass : passes) {
                for (auto& [values, program] : pass.programs) {
                    if (program) program->Release();
                }
            }
        }
        device_->Release();
    }

    std::string passName(size_t technique, const platform::fx::Pass& pass) const {
        return fx_.source + ": technique " + fx_.techniques[technique].name + ", pass " + pass.name;
    }
    // A pass whose program the driver refused at a draw of it is told once.
    void noteRefusal(size_t technique, size_t pass) {
        if (technique >= programs_.size() || pass >= programs_[technique].size() || !bound_) return;
        if (refusalsTold_[technique][pass] || !bound_->BuildFailed()) return;
        refusalsTold_[technique][pass] = true;
        buildFailures_.push_back(passName(technique, fx_.techniques[technique].passes[pass]) + ": " + bound_->GetLog());
    }

    // The program for the pass at the switches' values now: the pass's own when it reads no switch, else the build
    // for those values, made at the first draw with them.
    platform::d3d9::IDirect3DGlslProgram9* passProgram(size_t technique, size_t pass) {
        const PassSwitches& switches = switches_[technique][pass];
        if (switches.parameters.empty()) return programs_[technique][pass];
        uint32_t values = 0;
        for (size_t k = 0; k < switches.parameters.size(); ++k) {
            const Parameter& p = fx_.parameters[switches.parameters[k]];
            if (registers_[p.firstRegister][0] != 0.0f) values |= 1u << k;
        }
        return switchProgram(technique, pass, values);
    }

    // The pass's build for a set of its switches' values (bit k for switch k), made the first time it is asked
    // for. Past kMaxSwitchPrograms builds (or when one cannot be made) the pass's own program serves, which reads
    // the switches from their registers.
    platform::d3d9::IDirect3DGlslProgram9* switchProgram(size_t technique, size_t pass, uint32_t values) {
        platform::d3d9::IDirect3DGlslProgram9* own = programs_[technique][pass];
        PassSwitches& switches = switches_[technique][pass];
        const auto found = switches.programs.find(values);
        if (found != switches.programs.end()) return found->second ? found->second : own;
        if (switches.programs.size() >= kMaxSwitchPrograms) return own;
        const platform::fx::Pass& source = fx_.techniques[technique].passes[pass];
        std::string vertex = source.vertex, fragment = source.fragment;
        std::string name = passName(technique, source) + " (";
        for (size_t k = 0; k < switches.parameters.size(); ++k) {
            const Parameter& p = fx_.parameters[switches.parameters[k]];
            const bool on = (values >> k) & 1u;
            platform::fx::bakeSwitch(vertex, p, false, on);
            platform::fx::bakeSwitch(fragment, p, true, on);
            name += (k ? ", " : "") + p.name + (on ? " on" : " off");
        }
        name += ")";
        platform::d3d9::IDirect3DGlslProgram9* made = nullptr;
        std::string log;
        if (FAILED(platform::d3d9::createGlslProgram(device_, vertex.c_str(), fragment.c_str(), &made, &log,
                                                     name.c_str()))) {
            std::fprintf(stderr, "D3DX effect: %s: %s; the pass reads its switches from their registers\n",
                         name.c_str(), log.c_str());
            made = nullptr;
        }
        switches.programs.emplace(values, made);
        return made ? made : own;
    }

    int parameterIndex(D3DXHANDLE h) const {
        for (size_t i = 0; i < fx_.parameters.size(); ++i) {
            if (&fx_.parameters[i] == h) return static_cast<int>(i);
        }
        return -1;
    }
    int techniqueIndex(D3DXHANDLE h) const {
        for (size_t i = 0; i < fx_.techniques.size(); ++i) {
            if (&fx_.techniques[i] == h) return static_cast<int>(i);
        }
        return -1;
    }
    const Parameter* numeric(D3DXHANDLE h) const {
        const int i = parameterIndex(h);
        if (i < 0) return nullptr;
        const Parameter& p = fx_.parameters[static_cast<size_t>(i)];
        return p.type == ParamType::Texture || p.type == ParamType::Sampler ? nullptr : &p;
    }
    // Component k of the parameter: elements one after another, each element
    // its rows in consecutive registers and its columns in the lanes.
    float* component(const Parameter& p, uint32_t k) {
        const uint32_t perElement = static_cast<uint32_t>(p.rows) * p.columns;
        const uint32_t element = k / perElement, within = k % perElement;
        const uint32_t reg = p.firstRegister + element * p.rows + within / p.columns;
        return &registers_[reg][within % p.columns];
    }
    void writeComponent(const Parameter& p, uint32_t k, float v) {
        if (p.type == ParamType::Texture || p.type == ParamType::Sampler || k >= p.valueCount()) return;
        *component(p, k) = p.type == ParamType::Bool ? (v != 0.0f ? 1.0f : 0.0f) : v;
        const uint32_t perElement = static_cast<uint32_t>(p.rows) * p.columns;
        markDirty(p.firstRegister + (k / perElement) * p.rows + (k % perElement) / p.columns);
    }
    float readComponent(const Parameter& p, uint32_t k) { return *component(p, k); }
    void markDirty(uint32_t reg) {
        dirty_.set(reg);
        dirtyFirst_ = std::min(dirtyFirst_, reg);
        dirtyEnd_ = std::max(dirtyEnd_, reg + 1);
    }
    void markAllDirty() {
        dirty_.set();
        dirtyFirst_ = 0;
        dirtyEnd_ = platform::fx::kFloatRegisters;
    }
    void sendRegisters(uint32_t first, uint32_t count) {
        for (bool pixel : {false, true}) {
            if (!programs_.empty()) {
                platform::d3d9::setShaderConstantF(device_, pixel, first, registers_[first].data(), count);
            } else if (reference_) {
                platform::d3d9::setReferenceConstantsF(device_, pixel, first, registers_[first].data(), count);
            }
        }
    }
    // The reference device shades a pass with the routines of the name the pass declares, else of its
    // technique's name; without them (or when the effect lacks a parameter they read) it draws the vertex
    // colour, which is logged once per pass.
    void bindReferenceShading(size_t technique, UINT pass) {
        const platform::fx::Technique& t = fx_.techniques[technique];
        const platform::fx::Pass& p = t.passes[pass];
        PassShading& cache = shading_[technique][pass];
        const std::string& name = p.shading.empty() ? t.name : p.shading;
        std::shared_ptr<const platform::d3d9::ShadingRoutines> routines = platform::d3d9::findShading(name);
        if (routines != cache.binding.routines || !cache.resolved) {
            cache.resolved = true;
            cache.binding = platform::d3d9::ShadingBinding();
            cache.binding.routines = routines;
            cache.missing.clear();
            if (routines) {
                for (const std::string& wanted : routines->parameters) {
                    const Parameter* found = nullptr;
                    for (const Parameter& candidate : fx_.parameters) {
                        if (candidate.name == wanted && candidate.type != ParamType::Texture) found = &candidate;
                    }
                    if (!found) {
                        cache.missing = wanted;
                        break;
                    }
                    const bool sampler = found->type == ParamType::Sampler;
                    cache.binding.registers.push_back(sampler ? -1 : static_cast<int32_t>(found->firstRegister));
                    cache.binding.stages.push_back(sampler ? found->stage : -1);
                }
            }
        }
        const bool usable = routines && cache.missing.empty();
        if (!usable && !cache.logged) {
            cache.logged = true;
            const std::string why = routines ? "its reference shading \"" + name + "\" reads the parameter \"" +
                                                   cache.missing + "\", which the effect lacks"
                                             : "no reference shading is bound to \"" + name + "\"";
            std::fprintf(stderr, "D3DX effect: %s: technique %s, pass %s: %s; the pass draws its vertex colour\n",
                         fx_.source.c_str(), t.name.c_str(), p.name.c_str(), why.c_str());
        }
        platform::d3d9::setReferenceShading(device_, usable ? &cache.binding : nullptr);
    }

    IDirect3DDevice9* device_;
    EffectDescription fx_;
    std::atomic<ULONG> refs_{1};
    std::array<std::array<float, 4>, platform::fx::kFloatRegisters> registers_{};
    // Registers whose values changed since the last commit, within [dirtyFirst_, dirtyEnd_).
    std::bitset<platform::fx::kFloatRegisters> dirty_;
    uint32_t dirtyFirst_ = 0;
    uint32_t dirtyEnd_ = 0;
    std::vector<IDirect3DBaseTexture9*> textures_;
    bool texturesDirty_ = true;
    // By parameter: for a sampler, the texture parameter it reads (-1 for none) and the texture this effect last
    // handed the device for it (only compared, never used: the device held it while the version stood).
    std::vector<int> samplerTextures_;
    std::vector<IDirect3DBaseTexture9*> sentTextures_;
    // The device's sampler version right after this effect's last send of its samplers; 0 for none yet.
    uint64_t sentSamplerVersion_ = 0;
    // Two samplers on one stage: the last one sent wins, so every send sends them all.
    bool stagesShared_ = false;
    std::vector<std::vector<platform::d3d9::IDirect3DGlslProgram9*>> programs_;
    // The switches (bool parameters) a pass's stages read, at most kMaxSwitches of them, and its builds for the
    // sets of their values drawn with, by those values (bit k for parameters[k]); a null build could not be made.
    static constexpr size_t kMaxSwitches = 16;
    static constexpr size_t kMaxSwitchPrograms = 32;
    struct PassSwitches {
        std::vector<size_t> parameters;
        std::map<uint32_t, platform::d3d9::IDirect3DGlslProgram9*> programs;
    };
    std::vector<std::vector<PassSwitches>> switches_;
    // The program the current pass draws with.
    platform::d3d9::IDirect3DGlslProgram9* bound_ = nullptr;
    std::vector<std::vector<bool>> refusalsTold_;
    std::vector<std::string> buildFailures_;
    int technique_ = -1;
    int pass_ = -1;
    bool begun_ = false;
    bool saveState_ = true;
    std::vector<std::pair<uint32_t, DWORD>> saved_;
    struct PassShading {
        platform::d3d9::ShadingBinding binding;
        bool resolved = false;
        bool logged = false;
        std::string missing;
    };
    bool reference_ = false;
    std::vector<std::vector<PassShading>> shading_;
};

}  // namespace

HRESULT D3DXCreateEffectCompilerFromFileA(const char* srcFile, const D3DXMACRO* defines, ID3DXInclude*, DWORD,
                                          ID3DXEffectCompiler** compiler, ID3DXBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!compiler || !srcFile) return D3DERR_INVALIDCALL;
    *compiler = nullptr;
    EffectDescription description;
    std::string error;
    if (!platform::fx::compileFile(srcFile, toMacros(defines), description, error)) {
        textBuffer(error, errors);
        return D3DXERR_INVALIDDATA_EFFECT;
    }
    *compiler = new EffectCompiler(std::move(description));
    return D3D_OK;
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const D3DXMACRO*, ID3DXInclude*, DWORD,
                         ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!device || !data || !effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    EffectDescription description;
    std::string error;
    if (!platform::fx::deserialize(static_cast<const uint8_t*>(data), size, description, error)) {
        textBuffer(error, errors);
        return D3DXERR_INVALIDDATA_EFFECT;
    }
    auto* created = new Effect(device, std::move(description));
    if (!created->createPrograms(error)) {
        created->Release();
        textBuffer(error, errors);
        return D3DXERR_INVALIDDATA_EFFECT;
    }
    *effect = created;
    return D3D_OK;
}

HRESULT platform::d3d9::getEffectParameterRegisters(ID3DXEffect* effect, D3DXHANDLE parameter, UINT* firstRegister,
                                                    UINT* registerCount) {
    auto* own = dynamic_cast<Effect*>(effect);
    if (!own || !firstRegister || !registerCount) return D3DERR_INVALIDCALL;
    const Parameter* p = own->parameterOf(parameter);
    if (!p || p->type == ParamType::Texture || p->type == ParamType::Sampler) return D3DERR_INVALIDCALL;
    *firstRegister = p->firstRegister;
    *registerCount = p->registerCount;
    return D3D_OK;
}

HRESULT platform::d3d9::getEffectPassSources(ID3DXEffect* effect, D3DXHANDLE technique, UINT pass,
                                             std::string* vertexSource, std::string* fragmentSource) {
    auto* own = dynamic_cast<Effect*>(effect);
    if (!own || !vertexSource || !fragmentSource) return D3DERR_INVALIDCALL;
    const platform::fx::Pass* p = own->passOf(technique, pass);
    if (!p) return D3DERR_INVALIDCALL;
    *vertexSource = p->vertex;
    *fragmentSource = p->fragment;
    return D3D_OK;
}

HRESULT platform::d3d9::getEffectSamplerStage(ID3DXEffect* effect, D3DXHANDLE sampler, UINT* stage) {
    auto* own = dynamic_cast<Effect*>(effect);
    if (!own || !stage) return D3DERR_INVALIDCALL;
    const Parameter* p = own->parameterOf(sampler);
    if (!p || p->type != ParamType::Sampler || p->stage < 0) return D3DERR_INVALIDCALL;
    *stage = static_cast<UINT>(p->stage);
    return D3D_OK;
}

HRESULT platform::d3d9::buildEffectPrograms(ID3DXEffect* effect, std::string* log) {
    auto* own = dynamic_cast<Effect*>(effect);
    if (!own) return D3DERR_INVALIDCALL;
    std::string text;
    const bool built = own->buildAll(text);
    if (log) *log = text;
    return built ? D3D_OK : D3DERR_INVALIDCALL;
}

std::vector<std::string> platform::d3d9::takeEffectBuildFailures(ID3DXEffect* effect) {
    auto* own = dynamic_cast<Effect*>(effect);
    return own ? own->takeBuildFailures() : std::vector<std::string>();
}
