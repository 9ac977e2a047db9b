// Controls and inspection of the software Direct3D 9 device for tests and
// for the program's headless runs. None of this exists on the real platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9.h"

namespace platform {
namespace d3d9 {

// What the one software adapter reports. Changes apply to objects created
// afterwards.
struct AdapterConfig {
    UINT adapterCount = 1;
    std::string description = "Software Direct3D 9 adapter";
    UINT refreshRate = 60;
    bool hardwareTransform = true;
    bool pureDevice = true;
    // Formats accepted with D3DUSAGE_DEPTHSTENCIL for D3DRTYPE_TEXTURE.
    std::vector<D3DFORMAT> depthTextureFormats;
    // Formats accepted with D3DUSAGE_DEPTHSTENCIL for D3DRTYPE_SURFACE, and so
    // as automatic depth-stencil formats.
    std::vector<D3DFORMAT> depthSurfaceFormats;
    // Video memory the default pool may use (PLATFORM_D3D9_VIDEO_MEMORY_MB).
    UINT videoMemoryBytes = 512u << 20;
};
AdapterConfig defaultAdapterConfig();
void setAdapterConfig(const AdapterConfig& config);
AdapterConfig adapterConfig();

// A render state as the device holds it, also on a pure device, whose
// GetRenderState refuses: an effect saves the states its pass sets with it, as
// a state block records them, and puts them back when the pass ends.
HRESULT heldRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD* value);

// A number that changes whenever a texture or sampler state set on the device changes what one of its stages
// holds (never 0 for a device of ours; 0 for any other): while it is unchanged, the stages hold what they held. An
// effect leaves out the samplers whose textures it sent last time when nothing was set on the device since.
uint64_t samplerVersion(IDirect3DDevice9* device);

// Loss: lost devices answer D3DERR_DEVICELOST; restoring makes them answer
// D3DERR_DEVICENOTRESET until a successful Reset.
void loseDevice(IDirect3DDevice9* device);
void restoreDevice(IDirect3DDevice9* device);

// Makes the next `times` calls of the named method (for example
// "CreateVertexBuffer", "CreateDeviceEx", "Reset", "Present") fail with `hr`,
// on every device.
void failCalls(const std::string& method, HRESULT hr, int times = 1);
void clearFailures();

// How many S_FALSE answers an issued query gives before it is done.
void setQueryLatency(int polls);

// How often each device method was called.
int callCount(IDirect3DDevice9* device, const std::string& method);
void resetCallCounts(IDirect3DDevice9* device);

struct DrawRecord {
    bool indexed = false;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLELIST;
    UINT startVertex = 0;
    INT baseVertexIndex = 0;
    UINT minVertexIndex = 0;
    UINT numVertices = 0;
    UINT startIndex = 0;
    UINT primitiveCount = 0;
    // The declaration (end element left out) and the stream strides used.
    std::vector<D3DVERTEXELEMENT9> declaration;
    std::vector<UINT> strides;
    // Per stream the declaration reads, the bytes of each vertex fetched, in
    // the order the primitives use them (indices already resolved).
    std::vector<std::vector<BYTE>> vertices;
    // The vertex numbers fetched (base vertex included).
    std::vector<UINT> vertexNumbers;
    std::array<DWORD, 256> renderStates{};
    D3DVIEWPORT9 viewport{};
    UINT frame = 0;
    // What the draw wrote and read, by resourceId (0: nothing bound): the
    // render targets in their four slots, the depth-stencil surface and the
    // texture on each pixel sampler stage. A texture's level bound as a
    // target carries the texture's id, so a later draw sampling it shows the
    // same id.
    std::array<UINT, 4> renderTargets{};
    UINT depthStencil = 0;
    std::array<UINT, 16> textures{};
};
// The draws recorded since the last take, oldest first; at most
// PLATFORM_D3D9_RECORD_LIMIT are kept, the oldest dropped first. The
// reference device records from its creation; the GL device, which draws
// from its own buffers, only after keepDrawRecords(device, true).
std::vector<DrawRecord> takeDrawRecords(IDirect3DDevice9* device);
void keepDrawRecords(IDirect3DDevice9* device, bool keep);
// A number for a device's surface, texture or buffer, unique in the process
// and never reused; a texture's level has the texture's. 0 for null or an
// object of no device.
UINT resourceId(IDirect3DResource9* resource);
// Draws the device has carried out since it was made, recorded or not.
UINT drawCount(IDirect3DDevice9* device);
// Of those, the draws carried out while the stencil test could change the stencil (a depth-stencil surface with a
// stencil bound, the test on, a write mask and an operation other than keep): a caller tells from two counts
// whether anything may have written a stencil between.
UINT stencilWritingDrawCount(IDirect3DDevice9* device);
// A sampler state as last set on the device, pure or not; 0 for an unknown sampler, state or device.
DWORD samplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type);
UINT presentCount(IDirect3DDevice9* device);

struct LockRecord {
    UINT offset;
    UINT size;
    DWORD flags;
};
// The last 256 locks taken on a buffer, oldest first, and its current bytes.
std::vector<LockRecord> lockHistory(IDirect3DVertexBuffer9* buffer);
std::vector<LockRecord> lockHistory(IDirect3DIndexBuffer9* buffer);
std::vector<BYTE> bufferBytes(IDirect3DVertexBuffer9* buffer);
std::vector<BYTE> bufferBytes(IDirect3DIndexBuffer9* buffer);

// The colour of a pixel of a surface in its own 32-bit layout, and the
// depth value of a depth surface.
DWORD surfacePixel(IDirect3DSurface9* surface, UINT x, UINT y);
float surfaceDepth(IDirect3DSurface9* surface, UINT x, UINT y);

// Objects (devices, resources, declarations, queries) not yet released.
size_t liveObjectCount();

// Which device CreateDevice makes: the GL device (PLATFORM_D3D9_DEVICE=gl,
// the default) or the software reference device (=reference). A GL device
// that cannot start falls back to the reference device.
enum class DeviceKind { Gl, Reference };
// Overrides the setting for devices created afterwards, until cleared.
void setDeviceKind(DeviceKind kind);
void clearDeviceKind();
DeviceKind deviceKind(IDirect3DDevice9* device);
// Why the last GL device could not start (empty when it did).
std::string glStartFailure();

}  // namespace d3d9
}  // namespace platform
