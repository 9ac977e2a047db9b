// The Direct3D 9 (Ex) objects the engine calls, over a software device:
// resources hold their bytes in memory, states are tracked, draws are checked
// against the bound buffers and recorded, and the device can be lost on
// request. Every failing call returns the code the real call would.
#pragma once

#include "d3d9types.h"

// Declares the COM-style interfaces through which a caller drives the device. A factory object
// answers capability questions and creates a device; the device creates buffers, textures,
// surfaces, declarations, queries and state blocks, which are then bound back to it for drawing. A
// frame runs BeginScene, state and binding calls, draws, EndScene and Present, and a lost device
// has to go through Reset before it draws again. Objects come back through out-pointers with a
// reference the caller must Release. The two device classes are named here first because the
// resources' GetDevice mentions a device before its class is defined.
class IDirect3DDevice9;
class IDirect3DDevice9Ex;

class IDirect3DResource9 : public IUnknown {
public:
    // Adds a reference to the device it hands out, so a forgotten Release keeps the device alive
    // after its last real user.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Lets code that holds only a base pointer choose its downcast, such as D3DRTYPE_CUBETEXTURE
    // before a cast to IDirect3DCubeTexture9.
    virtual D3DRESOURCETYPE GetType() = 0;
    // Returns the previous priority, not an HRESULT, so the result must not go through FAILED.
    virtual DWORD SetPriority(DWORD priority) = 0;
    virtual DWORD GetPriority() = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    // A size of 0 locks from the offset to the end.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    // Ends the life of the pointer Lock gave out; finish all writes first and keep no copy of it.
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    // Offset and size are bytes, not indices: with 16-bit indices, the six from index 6 on are
    // offset 12, size 12.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    // The format gives the index width, so Size divided by 2 or 4 is the number of indices held.
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Rows lie Pitch bytes apart, which can be more than width times pixel size, so step by Pitch
    // when copying. A null rect locks the whole surface. In block-compressed formats a row is a
    // row of 4x4 blocks: a 64x64 DXT1 surface has 16 rows, not 64.
    virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

// One level of a volume texture; it lives and dies with its texture.
class IDirect3DVolume9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetDesc(D3DVOLUME_DESC* desc) = 0;
    // Two pitches apply: the texel at x, y, z starts at z * SlicePitch + y * RowPitch + x * texel
    // size from the returned pointer, counted from the corner of the locked box.
    virtual HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox() = 0;
};

// Base of the texture kinds; the device binds them to sampler stages.
class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    // Valid level numbers run from 0 to this count minus 1; a full chain for 256x256 has 9 levels.
    virtual DWORD GetLevelCount() = 0;
};

// Level surfaces share the texture's reference count.
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    // Level 0 is the largest; each further level halves both sides but never goes below 1, so
    // level 5 of a 64x16 texture is 2x1.
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The reference returned here counts on the texture itself, so a level surface left unreleased
    // keeps the entire chain in memory.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

// Face and level together name one image, so filling a cube takes six times the level count: edge
// 128 with a full chain has 8 levels and needs 48 uploads.
class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

// Depth halves along with width and height, again stopping at 1: level 4 of a 32x32x8 volume is
// 2x2x1.
class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) = 0;
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;
};

// Has no method that changes the elements, so a different vertex layout needs a new declaration.
class IDirect3DVertexDeclaration9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // With null elements, returns the count (end element included) only.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) = 0;
};

class IDirect3DQuery9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DQUERYTYPE GetType() = 0;
    virtual DWORD GetDataSize() = 0;
    // D3DISSUE_END marks the point to wait for; types that measure a span, such as occlusion, need
    // D3DISSUE_BEGIN before it. A loop that waits on GetData should pass D3DGETDATA_FLUSH, or the
    // marked commands may stay queued and the wait may not end.
    virtual HRESULT Issue(DWORD issueFlags) = 0;
    // S_FALSE while the device has not reached the issued point.
    virtual HRESULT GetData(void* data, DWORD size, DWORD getDataFlags) = 0;
};

// The device's render states, sampler states, textures, viewport and scissor
// rectangle, taken by Capture and put back by Apply; a pure device, which
// answers no state query, takes them as well.
class IDirect3DStateBlock9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Overwrites what the block held with the current values, so one block can be reused for many
    // save and restore pairs.
    virtual HRESULT Capture() = 0;
    // Vertex declaration, streams, indices and render targets are not among the states kept, so a
    // caller that changes them must restore them itself.
    virtual HRESULT Apply() = 0;
};

class IDirect3DDevice9 : public IUnknown {
public:
    // Separates the two lost cases: D3DERR_DEVICELOST means keep waiting, D3DERR_DEVICENOTRESET
    // means Reset can now be tried.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
    // On a plain device, default-pool resources and state blocks must be released first, including
    // surfaces got from GetBackBuffer, or the call fails. States fall back to their defaults, so
    // cached values must be sent again.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;

    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) = 0;

    // Setting target 0 also resets the viewport to the full new target, so set a custom viewport
    // after this call, not before. Index 0 cannot be null; higher indices take null to unbind.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) = 0;
    // Null turns depth-stencil off; GetDepthStencilSurface then answers D3DERR_NOTFOUND, which a
    // save and restore pair must accept as a normal state.
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* depthStencil) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** depthStencil) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With count 0 and null rects the whole viewport is cleared, not the whole target. Asking for
    // D3DCLEAR_STENCIL when the bound depth format has no stencil bits fails the call, so build
    // the flags from the format.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    // Has an effect on drawing only while D3DRS_SCISSORTESTENABLE is on.
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;
    // Float states travel as their bit pattern, not as a converted number: a depth bias of 1.0f is
    // passed as 0x3F800000.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;

    // Counts primitives, not vertices: 10 triangles read 30 vertices as a list but 12 as a strip.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) = 0;
    // The base is added to each index after it is read, and minVertexIndex and numVertices
    // describe the range before that. With base 100 and indices 0 to 3, pass 0 and 4; vertices 100
    // to 103 are read. startIndex counts indices, not bytes.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
    // Draws vertices read from the caller's memory; stream 0 is unset afterwards.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                    const void* vertexStreamZeroData, UINT vertexStreamZeroStride) = 0;
    // The array must finish with D3DDECL_END, since no count is passed and the end element is the
    // only stop.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
    // The offset is in bytes: with stride 32, offset 64 makes the third vertex of the buffer
    // number 0 for draws.
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                    UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                    UINT* stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) = 0;
    // With a null result pointer, only answers whether the type is supported.
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
    // Every type takes all the states the block keeps; the block starts with the current ones.
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) = 0;

    // Levels 0 ask for the full chain.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture,
                                        HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                       HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL discard,
                                              IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
    // The pool decides the use: D3DPOOL_SYSTEMMEM for a GetRenderTargetData destination,
    // D3DPOOL_DEFAULT for StretchRect.
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
    // Copies between default-pool surfaces, resampling and converting colour
    // formats; depth-stencil surfaces only whole and of one size and format.
    virtual HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                IDirect3DSurface9* destSurface, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // Reads a render target back into a system-memory surface of its size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) = 0;
};

class IDirect3DDevice9Ex : public IDirect3DDevice9 {
public:
    virtual HRESULT PresentEx(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                              const RGNDATA* dirtyRegion, DWORD flags) = 0;
    // The mode must be null for a windowed device and filled in for full screen, in step with the
    // Windowed field.
    virtual HRESULT ResetEx(D3DPRESENT_PARAMETERS* presentationParameters, D3DDISPLAYMODEEX* fullscreenMode) = 0;
};

class IDirect3D9 : public IUnknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // Answers for one usage and resource type at a time, so a format fit for sampling must be
    // asked again with D3DUSAGE_RENDERTARGET before it is rendered to.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice9** returnedDeviceInterface) = 0;
};

class IDirect3D9Ex : public IDirect3D9 {
public:
    virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* presentationParameters,
                                   D3DDISPLAYMODEEX* fullscreenDisplayMode,
                                   IDirect3DDevice9Ex** returnedDeviceInterface) = 0;
};

// Putting const before one of these aliases fixes the pointer, not the object behind it.
typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3D9Ex* LPDIRECT3D9EX;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DDevice9Ex* LPDIRECT3DDEVICE9EX;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DCubeTexture9* LPDIRECT3DCUBETEXTURE9;
typedef IDirect3DVolumeTexture9* LPDIRECT3DVOLUMETEXTURE9;
typedef IDirect3DVolume9* LPDIRECT3DVOLUME9;
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DQuery9* LPDIRECT3DQUERY9;

// Reports failure as null, with no code to say why; Direct3DCreate9Ex returns an HRESULT instead.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** object);
