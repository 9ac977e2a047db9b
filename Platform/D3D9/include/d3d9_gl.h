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
// Whether the device stores block-compressed textures decoded (PLATFORM_D3D9_EXPAND_BLOCKS; by default on a driver
// that rasterises in software, which decodes a block at every texel fetch).
bool expandsBlockTextures(IDirect3DDevice9* device);

// A GLSL program of a vertex and a fragment stage. Float, int and bool
// constant registers are the uniform arrays `vsConstF`/`psConstF` (vec4),
// `vsConstI`/`psConstI` (ivec4) and `vsConstB`/`psConstB` (bool); sampler
// stage n is the uniform `sampler<n>` (any sampler type). Attributes take
// the device's fixed locations (see vertexAttributeLocation).
//
// The driver compiles and links a program at its first draw, as drivers
// compile shaders when first used, so a program never drawn costs nothing.
// A program the driver refuses logs the driver's text once under its name,
// and every draw with it is skipped.
class IDirect3DGlslProgram9 : public IUnknown {
public:
    // The driver's compile and link messages; empty until the program is built.
    virtual const char* GetLog() = 0;
    // Whether the driver refused the program when it was built.
    virtual BOOL BuildFailed() = 0;
};

// Keeps the stages' text for the program's first draw; `name` (may be null)
// says in the log which program the driver's text is about. Fails only for
// missing text; every fault of the text itself (a vertex stage without main
// included) is found when the program is built. Needs no context.
HRESULT createGlslProgram(IDirect3DDevice9* device, const char* vertexSource, const char* fragmentSource,
                          IDirect3DGlslProgram9** program, std::string* log = nullptr, const char* name = nullptr);
// Builds a program now rather than at its first draw, on the thread that holds
// the context. D3DERR_INVALIDCALL, with the driver's text in `log`, when a
// stage does not compile or the program does not link, now or before.
HRESULT buildGlslProgram(IDirect3DDevice9* device, IDirect3DGlslProgram9* program, std::string* log = nullptr);
// Null goes back to the built-in program for untransformed draws.
HRESULT setGlslProgram(IDirect3DDevice9* device, IDirect3DGlslProgram9* program);
// Sets another build of the current program's stages: it takes the register
// values the current one holds, those written straight to the device too.
HRESULT switchGlslProgram(IDirect3DDevice9* device, IDirect3DGlslProgram9* program);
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
// Tests: makes the next draw bind every texture, sampler and state afresh
// instead of keeping what the last draw left bound; nothing on the software device.
void forgetGlBindings(IDirect3DDevice9* device);
// Tests: how many draws found nothing changed since the draw before them (no
// call of any device or resource between) and went straight to the driver;
// 0 on the software device.
size_t repeatedGlDraws(IDirect3DDevice9* device);
// Tests: how many programs the device has compiled and linked since it was
// made (its built-in programs not counted); 0 on the software device.
int glslProgramBuilds(IDirect3DDevice9* device);

// The attribute location a declaration element of the usage and index feeds,
// or -1 for elements no program can read.
int vertexAttributeLocation(BYTE usage, BYTE usageIndex);

}  // namespace d3d9
}  // namespace platform
