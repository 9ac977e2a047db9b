// Shading on the reference (software) device: C++ routines that do what an
// effect pass's GLSL does on the GL device. A registry binds routines to a
// name; an effect pass finds its routines by the name it declares
// (`ReferenceShading = Name;`) or else by its technique's name. The routines
// read the float constant registers the effect commits and the sampler
// stages its samplers were given, through the parameters they name, so that
// the registers are found however the effect file lays them out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3d9.h"

namespace platform {
namespace d3d9 {

// Vertex attributes by the GL device's locations (vertexAttributeLocation);
// an attribute the declaration lacks reads (0, 0, 0, 1).
constexpr int kShadingAttributes = 16;
// Four-component values a vertex routine hands to the pixel routine.
constexpr int kShadingVaryings = 8;

class ShadingInputs {
public:
    virtual ~ShadingInputs() = default;
    // The first register of the routine's parameter `slot` (its rows follow,
    // four floats each); a parameter that is a sampler reads zeros.
    virtual const float* parameter(int slot) const = 0;
    // Samples the 2-D texture of the sampler parameter `slot` at (u, v) with
    // its stage's sampler states, the level of detail taken from how varying
    // `varying` (its x and y) changes from pixel to pixel. No texture reads
    // (0, 0, 0, 1), as on the GL device.
    virtual void sample(int slot, int varying, float u, float v, float out[4]) const = 0;
};

struct ShadingVertexOut {
    float position[4];  // clip space, Direct3D's: 0 <= z <= w
    float varyings[kShadingVaryings][4];
};

using ShadingVertexRoutine = void (*)(const ShadingInputs& in, const float (*attributes)[4], ShadingVertexOut& out);
// False discards the pixel.
using ShadingPixelRoutine = bool (*)(const ShadingInputs& in, const float (*varyings)[4], float colour[4]);

struct ShadingRoutines {
    ShadingVertexRoutine vertex = nullptr;
    ShadingPixelRoutine pixel = nullptr;
    // Varyings the vertex routine writes, 0 to kShadingVaryings.
    int varyingCount = 0;
    // The effect parameters the routines read, by name: numeric parameters
    // and samplers. A pass whose effect lacks one is not shaded by them.
    std::vector<std::string> parameters;
};

// Binds routines to a name, replacing what it had; false when the routines
// are incomplete (no vertex or pixel routine, too many varyings).
bool registerShading(const std::string& name, const ShadingRoutines& routines);
void unregisterShading(const std::string& name);
// The routines bound to the name, null when none. The routines of the
// project's internal effects are bound from the start.
std::shared_ptr<const ShadingRoutines> findShading(const std::string& name);

// What an effect hands the reference device for a pass: the routines and,
// per parameter, its first register (numeric) or its stage (sampler).
struct ShadingBinding {
    std::shared_ptr<const ShadingRoutines> routines;
    std::vector<int32_t> registers;
    std::vector<int32_t> stages;
};
// Null binding: draws go back to the built-in colour path. Other devices
// answer D3DERR_NOTAVAILABLE.
HRESULT setReferenceShading(IDirect3DDevice9* device, const ShadingBinding* binding);
// A render state as an effect saves it before its pass sets it: read inside
// the device, so a pure device (which refuses GetRenderState) is restored
// after the pass like any other. D3DERR_INVALIDCALL for an unknown state or
// an object that is no device of this platform.
HRESULT effectSavedRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD* value);
// The reference device's float constant registers of the vertex or pixel
// stage (256 each).
HRESULT setReferenceConstantsF(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const float* data,
                               UINT vector4fCount);

}  // namespace d3d9
}  // namespace platform
