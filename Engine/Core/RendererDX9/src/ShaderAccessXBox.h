// The shader access on D3DX effects: shaders are set up from effect files
// through the effect cache, and their writes, binds and passes go to the
// effect of the current shader. Used by the rendering thread; set-up takes
// the render context itself.
#pragma once

#include <d3dx9.h>

#include <string>

#include "RendererDX9/ShaderBackendHLFX.h"
#include "Renderer/ShaderAccess.h"

class RendererXBox;

class ShaderAccessXBox : public ShaderAccess {
public:
    // What setupShader hands out: the effect (one reference held, so the cache
    // may drop it) and the technique.
    struct ShaderHandle {
        ID3DXEffect* effect = nullptr;
        D3DXHANDLE technique = nullptr;
    };

    explicit ShaderAccessXBox(RendererXBox* renderer);
    ~ShaderAccessXBox() override = default;

    bool spareOperation1() override { return true; }
    int setupShader(const std::string& effectFile, const std::string& technique, const ShaderMacros& macros,
                    ShaderHandlePtr* handle, const VertexDescription* description) override;
    bool releaseShader(ShaderHandlePtr handle) override;
    void onLostDevice() override { effects_.onLostDevice(); }
    void onResetDevice() override { effects_.onResetDevice(); }
    std::string getInfo() override { return "No Info"; }
    bool spareOperation7(int) override { return true; }
    void spareOperation8(int, int, int, int) override {}
    using ShaderAccess::getParameterHandle;
    bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p) override;
    bool getSamplerHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p, int* samplerIndex,
                          int unused) override;
    void setCurrentShader(ShaderHandlePtr h) override;
    void commitChanges() override;
    bool setParameter(ShaderParameterHandle p, const float_array& value) override;
    bool setParameter(ShaderParameterHandle p, const Point4D_array& value) override;
    bool setParameter(ShaderParameterHandle p, const matrix4_array& value) override;
    bool setParameter(ShaderParameterHandle p, const Point4D& value) override;
    bool setParameter(ShaderParameterHandle p, const matrix_t& value) override;
    bool setParameter(ShaderParameterHandle p, const float* matrix16) override;
    bool setParameter(ShaderParameterHandle p, const Point3D& value) override;
    bool setParameter(ShaderParameterHandle p, const Point2D& value) override;
    bool setParameter(ShaderParameterHandle p, float value) override;
    bool setParameter(ShaderParameterHandle p, int value) override;
    void setTexture(ShaderParameterHandle p, Texture* texture, int samplerIndex) override;
    void clearTexture(ShaderParameterHandle p, int unused, int samplerIndex) override;
    void setTextureAddress(ShaderParameterHandle p, int axis, int mode, int samplerIndex) override;
    // The first float register and the count the effect gave the parameter, the same for both stages; false,
    // leaving both places, for a null handle, a parameter 0 or one that is no numeric parameter of the effect.
    bool getVertexShaderRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) override;
    bool getPixelShaderRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) override;
    bool getVertexShaderIntRegister(ShaderHandlePtr, ShaderParameterHandle, int*, int*) override { return false; }
    bool getPixelShaderIntRegister(ShaderHandlePtr, ShaderParameterHandle, int*, int*) override { return false; }
    long setVertexShaderConstantF(unsigned start, const float* data, unsigned count) override;
    long setPixelShaderConstantF(unsigned start, const float* data, unsigned count) override;
    long setVertexShaderConstantI(unsigned start, const int* data, unsigned count) override;
    long setPixelShaderConstantI(unsigned start, const int* data, unsigned count) override;
    // A technique of no passes is refused; a pass past the last begins the last.
    bool beginPass(unsigned pass, ShaderHandlePtr h) override;
    bool endPass() override;
    void setSkinningActive(bool) override {}

    void resetStatistics();
    // An effect a caller drives itself; null for an empty path.
    ID3DXEffect* compileEffect(const std::string& effectFile, const ShaderMacros& macros);
    ShaderBackendHLFX& getEffects() { return effects_; }

private:
    IDirect3DDevice9* device() const;
    static D3DXHANDLE asHandle(ShaderParameterHandle p) { return reinterpret_cast<D3DXHANDLE>(p); }

    RendererXBox* renderer_;
    ID3DXEffect* active_effect_ = nullptr;
    ID3DXEffect* current_effect_ = nullptr;
    ShaderBackendHLFX effects_;
};
