// The device side of every shader: effects are set up from files, parameters
// looked up and written, textures and sampler states set, raw constants
// written and passes begun and ended. The renderer owns one; shaders never
// talk to the device themselves. Called on the thread that renders, except
// set-up, which takes the render context itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/matrix_t.h"
#include "Renderer/EffectParams.h"

class Texture;
class VertexDescription;

// Arrays a shader variable points at; the caller keeps them alive until the next commit.
struct Point4D_array {
    const Point4D* data_ = nullptr;
    uint32_t count_ = 0;
};

struct float_array {
    const float* data_ = nullptr;
    uint32_t count_ = 0;
};

// 0 means the effect has no such parameter.
using ShaderParameterHandle = uintptr_t;
// What set-up hands out; owned by the shader, given back through releaseShader.
using ShaderHandlePtr = void*;
using ShaderMacros = std::map<std::string, std::string>;

class ShaderAccess {
public:
    virtual ~ShaderAccess() = default;

    virtual bool spareOperation1() { return false; }
    // The number of passes of the technique, 0 on failure (no handle is left then).
    virtual int setupShader(const std::string& effectFile, const std::string& technique, const ShaderMacros& macros,
                            ShaderHandlePtr* handle, const VertexDescription* description) = 0;
    virtual bool releaseShader(ShaderHandlePtr handle) = 0;
    virtual void onLostDevice() = 0;
    virtual void onResetDevice() = 0;
    virtual std::string getInfo() = 0;
    virtual bool spareOperation7(int) = 0;
    virtual void spareOperation8(int, int, int, int) {}

    // The typed lookups: the default value is for back ends that create
    // parameters on demand; false and 0 when the effect lacks the name.
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const float_array&) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const Point4D_array&) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const matrix4_array&) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const Point4D&) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const matrix_t&) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const float*) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const Point3D&) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                    const Point2D&) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p, float) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p, int) {
        return getParameterHandle(h, name, p);
    }
    virtual bool getParameterHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p) = 0;
    // A sampler index below 0 means the back end leaves numbering to the shader.
    virtual bool getSamplerHandle(ShaderHandlePtr h, const std::string& name, ShaderParameterHandle* p,
                                  int* samplerIndex, int unused) = 0;
    virtual void setCurrentShader(ShaderHandlePtr h) = 0;
    virtual void commitChanges() = 0;
    // Parameter writes answer false with no current shader.
    virtual bool setParameter(ShaderParameterHandle p, const float_array& value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, const Point4D_array& value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, const matrix4_array& value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, const Point4D& value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, const matrix_t& value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, const float* matrix16) = 0;
    virtual bool setParameter(ShaderParameterHandle p, const Point3D& value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, const Point2D& value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, float value) = 0;
    virtual bool setParameter(ShaderParameterHandle p, int value) = 0;
    virtual void setTexture(ShaderParameterHandle p, Texture* texture, int samplerIndex) = 0;
    virtual void clearTexture(ShaderParameterHandle p, int unused, int samplerIndex) = 0;
    // Axis 0 U, 1 V, 2 W; mode 0 clamp, 1 wrap, 2 mirror, 3 border.
    virtual void setTextureAddress(ShaderParameterHandle p, int axis, int mode, int samplerIndex) = 0;
    virtual bool getVertexShaderRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) = 0;
    virtual bool getPixelShaderRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) = 0;
    virtual bool getVertexShaderIntRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) = 0;
    virtual bool getPixelShaderIntRegister(ShaderHandlePtr h, ShaderParameterHandle p, int* reg, int* count) = 0;
    virtual long setVertexShaderConstantF(unsigned start, const float* data, unsigned count) = 0;
    virtual long setPixelShaderConstantF(unsigned start, const float* data, unsigned count) = 0;
    virtual long setVertexShaderConstantI(unsigned start, const int* data, unsigned count) = 0;
    virtual long setPixelShaderConstantI(unsigned start, const int* data, unsigned count) = 0;
    virtual bool beginPass(unsigned pass, ShaderHandlePtr h) = 0;
    virtual bool endPass() = 0;
    virtual void setSkinningActive(bool on) = 0;
    // On while an idle crowd is drawn; the Direct3D 9 back end only keeps the flag.
    virtual void setIdleAtlasState(int on) { idle_atlas_state_ = on; }
    int getIdleAtlasState() const { return idle_atlas_state_; }

    // Statistics; the renderer resets the first four when a frame ends.
    int passes_begun_ = 0;
    int commits_ = 0;
    int textures_set_ = 0;
    int matrices_set_ = 0;
    int shaders_set_up_ = 0;

private:
    int idle_atlas_state_ = 0;
};
