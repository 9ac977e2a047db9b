// The D3DX effect framework over the project's own effect format (see
// Platform/README.md): typed parameters with defaults, samplers, techniques
// and passes with their render states and GLSL stages. A file is compiled to
// a driver-independent blob; an effect made from the blob draws on the GL
// device through GLSL programs, and on the software device through the C++
// routines bound to each pass (see d3d9_shading.h), or its built-in colour
// path for a pass without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9.h"

class ID3DXBuffer;
struct D3DXVECTOR4;
struct D3DXMATRIX;

// Parameters and techniques are named by opaque handles; null means none.
typedef const void* D3DXHANDLE;

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};

struct D3DXTECHNIQUE_DESC {
    const char* Name;
    UINT Passes;
    UINT Annotations;
};

struct D3DXEFFECT_DESC {
    const char* Creator;
    UINT Parameters;
    UINT Techniques;
    UINT Functions;
};

#define D3DXFX_DONOTSAVESTATE (1u << 0)
#define D3DXERR_INVALIDDATA_EFFECT static_cast<HRESULT>(0x88760B5Au)

class ID3DXEffect : public IUnknown {
public:
    virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
    // D3D_OK when every pass of the technique can run on the effect's device.
    virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    // Parameter writes convert between float, int and bool as D3DX does;
    // a write past the parameter's size is cut, one to a missing handle fails.
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
    virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) = 0;
    virtual HRESULT GetFloatArray(D3DXHANDLE parameter, float* values, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) = 0;
    // The texture is held until replaced or the effect goes.
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    // Sends what changed since the pass began (or the last commit) to the device.
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};
typedef ID3DXEffect* LPD3DXEFFECT;

namespace platform {
namespace d3d9 {
// The float constant registers of a numeric parameter: the effect lays its parameters out in declaration order,
// and a parameter has the same registers in the vertex and the pixel stage. D3DERR_INVALIDCALL, writing nothing,
// for a texture or sampler, a handle of another effect or a null place. Not on the real platform, where a pass's
// constant table says where its shaders keep a parameter.
HRESULT getEffectParameterRegisters(ID3DXEffect* effect, D3DXHANDLE parameter, UINT* firstRegister,
                                    UINT* registerCount);
// The GLSL text the GL device builds a pass's program from, the prelude of its parameters, samplers and attribute
// locations included; the device appends an entry of its own to the vertex stage that maps Direct3D's clip space
// onto GL's. For a plain GL program that draws with the very shaders of an effect. D3DERR_INVALIDCALL, writing
// nothing, for a technique of another effect, a pass it lacks or a null place. Not on the real platform, where a
// pass holds compiled shaders.
HRESULT getEffectPassSources(ID3DXEffect* effect, D3DXHANDLE technique, UINT pass, std::string* vertexSource,
                             std::string* fragmentSource);
// The sampler stage a sampler parameter reads from (the GLSL uniform `sampler<stage>`). D3DERR_INVALIDCALL, writing
// nothing, for a parameter that is not a sampler, a handle of another effect or a null place.
HRESULT getEffectSamplerStage(ID3DXEffect* effect, D3DXHANDLE sampler, UINT* stage);
// The passes whose programs the GL driver refused, found at EndPass since the last call: each "<source>: technique
// <name>, pass <name>: <the driver's text>", told once. A pass's program is built at its first draw, so this is
// where an effect that does not compile on the device shows it; the refused pass draws nothing. Not on the real
// platform, where the effect compiler refuses such an effect whole.
std::vector<std::string> takeEffectBuildFailures(ID3DXEffect* effect);
// Builds the programs of every pass now rather than at their first draws, for a tool or test that checks a whole
// effect on the GL device; on the calling thread, which must be free to use the device's context. D3DERR_INVALIDCALL,
// with one "<source>: technique <name>, pass <name>: <the driver's text>" line per refused pass, when any is refused.
// Nothing to build on the software device.
HRESULT buildEffectPrograms(ID3DXEffect* effect, std::string* log = nullptr);
}  // namespace d3d9
}  // namespace platform

class ID3DXEffectCompiler : public IUnknown {
public:
    // The blob D3DXCreateEffect takes; errors hold "file(line): message".
    virtual HRESULT CompileEffect(DWORD flags, ID3DXBuffer** effect, ID3DXBuffer** errors) = 0;
};
typedef ID3DXEffectCompiler* LPD3DXEFFECTCOMPILER;

class ID3DXInclude;
class ID3DXEffectPool;

// Reads and preprocesses the file (macros, "#include" beside the source) and
// parses it; a failure leaves the text "file(line): message" in errors.
HRESULT D3DXCreateEffectCompilerFromFileA(const char* srcFile, const D3DXMACRO* defines, ID3DXInclude* include,
                                          DWORD flags, ID3DXEffectCompiler** compiler, ID3DXBuffer** errors);
// Makes the effect from a compiled blob. On the GL device every pass becomes
// a program; a stage the driver refuses fails the call with its log in errors.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
