// What the GL device offers beyond the Direct3D 9 API: the thread that may
// use its context, and shader objects made from GLSL text. The calls accept
// any device; on the software device they change nothing and fail politely.
#pragma once

#include <string>

#include "d3d9.h"

namespace platform {
namespace d3d9 {

// Makes the device's GL context current on the calling thread. Fails (and
// logs) while another thread holds it; nests on the holding thread.
bool acquireDeviceContext(IDirect3DDevice9* device);
// Gives the context up when the calling thread's last acquire is released.
void releaseDeviceContext(IDirect3DDevice9* device);
// Whether the calling thread may make GL calls for the device now.
bool holdsDeviceContext(IDirect3DDevice9* device);
// Whether Present shows the frame in a display window (PLATFORM_WINDOW_VISIBLE)
// rather than finishing it offscreen.
bool presentsToWindow(IDirect3DDevice9* device);

// A GLSL program of a vertex and a fragment stage. Float, int and bool
// constant registers are the uniform arrays `vsConstF`/`psConstF` (vec4),
// `vsConstI`/`psConstI` (ivec4) and `vsConstB`/`psConstB` (bool); sampler
// stage n is the uniform `sampler<n>` (any sampler type). Attributes take
// the device's fixed locations (see vertexAttributeLocation).
class IDirect3DGlslProgram9 : public IUnknown {
public:
    // The driver's compile and link messages.
    virtual const char* GetLog() = 0;
};

// Null with the driver's text in `log` when a stage does not compile or the
// program does not link.
HRESULT createGlslProgram(IDirect3DDevice9* device, const char* vertexSource, const char* fragmentSource,
                          IDirect3DGlslProgram9** program, std::string* log = nullptr);
// Null goes back to the built-in program for untransformed draws.
HRESULT setGlslProgram(IDirect3DDevice9* device, IDirect3DGlslProgram9* program);
HRESULT setShaderConstantF(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const float* data,
                           UINT vector4fCount);
HRESULT setShaderConstantI(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const int* data,
                           UINT vector4iCount);
HRESULT setShaderConstantB(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const BOOL* data,
                           UINT boolCount);

// Tests: makes the device find its GL context lost (draws are skipped,
// Present answers D3DERR_DEVICELOST until a Reset builds a new context), and
// tells how many GL objects wait to be deleted on the context's thread.
void loseGlContext(IDirect3DDevice9* device);
size_t queuedGlDeletions(IDirect3DDevice9* device);

// The attribute location a declaration element of the usage and index feeds,
// or -1 for elements no program can read.
int vertexAttributeLocation(BYTE usage, BYTE usageIndex);

}  // namespace d3d9
}  // namespace platform
