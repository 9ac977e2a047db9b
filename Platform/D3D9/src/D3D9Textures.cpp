// Textures, their level surfaces and volumes, render-target and depth-stencil
// surfaces, and the copies between surfaces.
#include "D3D9Internal.h"

#include <d3dximage/Image.h>
#include <d3dximage/PixelConverter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace d3d9 {

// Opens a device method. The guard stays in scope until the method returns, so this has to stand
// at the top level of the function body, once, in a function returning HRESULT. The call is
// counted even when an injected failure then ends it, and such a failure returns before the method
// has touched its out pointer.
#define DEVICE_CALL(name)                            \
    std::lock_guard<DeviceLock> guard_(stateLock()); \
    D3D9_COUNT_CALL(name);                           \
    if (HRESULT injected_ = injectedFailure(name); FAILED(injected_)) return injected_

namespace {
// Size of one dimension at a mip level, halved per level and never below 1: 5 gives 5, 2, 1, 1.
// Shifting a 32-bit value by 32 or more is undefined, hence the separate case for such levels.
UINT shrink(UINT size, UINT level) { return std::max<UINT>(1, level >= 32 ? 1 : size >> level); }

// Bytes of one level, worked out in 64 bits because the product can pass 32 bits. Depth formats
// are counted per pixel and ignore the depth argument; the others go by rows, which for block
// formats are rows of blocks.
uint64_t levelBytes(D3DFORMAT format, UINT width, UINT height, UINT depth) {
    if (isDepthFormat(format)) return static_cast<uint64_t>(width) * height * formatBytesPerPixel(format);
    return static_cast<uint64_t>(surfaceRowPitch(format, width)) * surfaceRowCount(format, height) * depth;
}

// Sum over the chain, or 0 when it exceeds what a UINT holds.
UINT chainBytes(D3DFORMAT format, UINT width, UINT height, UINT depth, UINT levels, UINT faces) {
    // A 4 x 4 texture of four bytes a pixel with three levels takes 64 + 16 + 4 = 84 bytes, and
    // six faces of it 504. The total stays in 64 bits until it has been compared with the UINT
    // limit.
    uint64_t total = 0;
    for (UINT i = 0; i < levels; ++i)
        total += levelBytes(format, shrink(width, i), shrink(height, i), shrink(depth, i));
    total *= faces;
    return total > 0xFFFFFFFFull ? 0 : static_cast<UINT>(total);
}

// Render targets and depth-stencil textures are refused in whatever pool they are. Others can be
// locked outside the default pool, and inside it only when dynamic.
bool lockableLevel(DWORD usage, D3DPOOL pool) {
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return false;
    return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
}

bool validMultiSample(D3DMULTISAMPLE_TYPE type) {
    // The enumeration runs 0 for none, 1 for non-maskable, then 2 to 16 for that many samples, so
    // a range test covers the rest.
    return type == D3DMULTISAMPLE_NONE || type == D3DMULTISAMPLE_NONMASKABLE ||
           (type >= D3DMULTISAMPLE_2_SAMPLES && type <= D3DMULTISAMPLE_16_SAMPLES);
}

// Edges are half-open: right and bottom may equal the size. Empty and reversed rectangles fail.
// The sizes are cast to LONG to keep the comparison signed.
bool rectInside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= static_cast<LONG>(width) &&
           r.bottom <= static_cast<LONG>(height);
}
}  // namespace

// ---- 2-D textures ----

TextureImpl::TextureImpl(DeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool, UINT videoBytes)
    : TextureBase(device, usage, format, pool, levels, videoBytes) {
    for (UINT i = 0; i < levels; ++i) {
        // The level surfaces are created with 0 video bytes because the whole chain is charged
        // once, through the videoBytes given to TextureBase.
        auto* level = new SurfaceImpl(device, shrink(width, i), shrink(height, i), format, usage, pool, 0);
        // The container link marks the surface as part of a texture; StretchRect uses it to tell
        // such surfaces from stand-alone ones.
        level->setContainer(this);
        level->lockable = lockableLevel(usage, pool);
        levels_.push_back(level);
    }
}

TextureImpl::~TextureImpl() {
    // The texture owns its levels and ends them with destroy rather than Release, so they go
    // together with it.
    for (SurfaceImpl* level : levels_) level->destroy();
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    std::lock_guard<DeviceLock> guard(stateLock());
    SurfaceImpl* s = this->level(level);
    if (!s) return D3DERR_INVALIDCALL;
    return s->GetDesc(desc);
}

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The out pointer has been cleared by now, so a level that does not exist leaves the caller
    // with null and not a stale pointer.
    SurfaceImpl* s = this->level(level);
    if (!s) return D3DERR_INVALIDCALL;
    // The returned pointer carries a reference of its own, which the caller has to release.
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    SurfaceImpl* s = this->level(level);
    if (!s) {
        // A failed lock still resets the caller's structure, so no old pointer is left to write
        // through.
        if (lockedRect) *lockedRect = D3DLOCKED_RECT{0, nullptr};
        return D3DERR_INVALIDCALL;
    }
    return s->LockRect(lockedRect, rect, flags);
}

HRESULT TextureImpl::UnlockRect(UINT level) {
    std::lock_guard<DeviceLock> guard(stateLock());
    SurfaceImpl* s = this->level(level);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// ---- cube textures ----

CubeTextureImpl::CubeTextureImpl(DeviceImpl* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool, UINT videoBytes)
    : TextureBase(device, usage, format, pool, levels, videoBytes) {
    // Levels are stored per face, and all six chains are built with the same sizes, usage and
    // pool.
    for (auto& face : faces_) {
        for (UINT i = 0; i < levels; ++i) {
            auto* s = new SurfaceImpl(device, shrink(edge, i), shrink(edge, i), format, usage, pool, 0);
            s->setContainer(this);
            s->lockable = lockableLevel(usage, pool);
            face.push_back(s);
        }
    }
}

CubeTextureImpl::~CubeTextureImpl() {
    // The faces' surfaces belong to the cube texture and end with it, as the levels of a 2-D
    // texture do.
    for (auto& face : faces_) {
        for (SurfaceImpl* s : face) s->destroy();
    }
}

HRESULT CubeTextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    std::lock_guard<DeviceLock> guard(stateLock());
    // Face 0 stands for them all, since the constructor gives a level the same description on each
    // face.
    SurfaceImpl* s = surface(0, level);
    return s ? s->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT CubeTextureImpl::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    SurfaceImpl* s = surface(face, level);
    if (!s) return D3DERR_INVALIDCALL;
    // As with GetSurfaceLevel, the caller receives a reference that it must release.
    s->AddRef();
    *out = s;
    return D3D_OK;
}

HRESULT CubeTextureImpl::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                  DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    SurfaceImpl* s = surface(face, level);
    if (!s) {
        if (lockedRect) *lockedRect = D3DLOCKED_RECT{0, nullptr};
        return D3DERR_INVALIDCALL;
    }
    return s->LockRect(lockedRect, rect, flags);
}

HRESULT CubeTextureImpl::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    std::lock_guard<DeviceLock> guard(stateLock());
    SurfaceImpl* s = surface(face, level);
    return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

// ---- volumes ----

VolumeImpl::VolumeImpl(IDirect3DBaseTexture9* container, DeviceImpl* device, UINT width_, UINT height_, UINT depth_,
                       D3DFORMAT format_, DWORD usage_, D3DPOOL pool_, bool lockable_)
    : container_(container),
      device_(device),
      width(width_),
      height(height_),
      depth(depth_),
      format(format_),
      usage(usage_),
      pool(pool_),
      lockable(lockable_) {
    // The level is one block of memory with its slices one after another; LockBox depends on this
    // when it steps z slices forward. The size is taken in the body, after the members have been
    // initialised.
    bytes = TexelBytes(slicePitch() * depth);
}

HRESULT VolumeImpl::GetDevice(IDirect3DDevice9** device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    // A volume reaches its device through the texture that contains it, and fails when the
    // container is not a volume texture.
    auto* texture = dynamic_cast<VolumeTextureImpl*>(container_);
    return texture ? texture->GetDevice(device) : D3DERR_INVALIDCALL;
}

HRESULT VolumeImpl::GetDesc(D3DVOLUME_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DVOLUME_DESC{format, D3DRTYPE_VOLUME, usage, pool, width, height, depth};
    return D3D_OK;
}

HRESULT VolumeImpl::LockBox(D3DLOCKED_BOX* box, const D3DBOX* region, DWORD) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!box) return D3DERR_INVALIDCALL;
    *box = D3DLOCKED_BOX{0, 0, nullptr};
    // The box is cleared before this and the checks after it, so whichever of them fails, the
    // caller sees null bits and zero pitches.
    if (HRESULT hr = injectedFailure("Volume::LockBox"); FAILED(hr)) return hr;
    // One lock at a time: a second LockBox fails until UnlockBox, even for a region that does not
    // overlap the first.
    if (locked || !lockable) return D3DERR_INVALIDCALL;
    UINT x = 0, y = 0, z = 0;
    if (region) {
        // The members of D3DBOX are unsigned, so no test for negative values is needed. Ends may
        // equal the volume's size, but an empty region is refused.
        if (region->Left >= region->Right || region->Top >= region->Bottom || region->Front >= region->Back ||
            region->Right > width || region->Bottom > height || region->Back > depth) {
            return D3DERR_INVALIDCALL;
        }
        x = region->Left;
        y = region->Top;
        z = region->Front;
        // A block covers 4 x 4 texels and cannot be addressed from its middle, so x and y have to
        // be multiples of four; z is free because the slices are separate.
        if (isBlockFormat(format) && ((x & 3) || (y & 3))) return D3DERR_INVALIDCALL;
    }
    locked = true;
    box->RowPitch = static_cast<INT>(rowPitch());
    box->SlicePitch = static_cast<INT>(slicePitch());
    // For block formats y / 4 counts rows of blocks, and the row pitch of a row x texels wide
    // serves as the offset along the row. Otherwise, at four bytes a texel, x = 3 and y = 2 give
    // two row pitches plus 12 bytes.
    const size_t rowOffset = isBlockFormat(format)
                                 ? static_cast<size_t>(y / 4) * rowPitch() + surfaceRowPitch(format, x)
                                 : static_cast<size_t>(y) * rowPitch() + x * formatBytesPerPixel(format);
    box->pBits = bytes.data() + z * slicePitch() + rowOffset;
    return D3D_OK;
}

HRESULT VolumeImpl::UnlockBox() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!locked) return D3DERR_INVALIDCALL;
    // The flag is cleared before the device is told, so the volume already counts as unlocked when
    // volumeUnlocked runs.
    locked = false;
    // The notice is skipped when the container is no DeviceChild or has no device; the unlock
    // succeeds all the same.
    if (auto* owner = dynamic_cast<DeviceChild*>(container_); owner && owner->device()) {
        owner->device()->volumeUnlocked(this);
    }
    return D3D_OK;
}

VolumeTextureImpl::VolumeTextureImpl(DeviceImpl* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool, UINT videoBytes)
    : TextureBase(device, usage, format, pool, levels, videoBytes) {
    for (UINT i = 0; i < levels; ++i) {
        // Depth is halved along with width and height, so an 8 x 8 x 4 texture has 4 x 4 x 2 at
        // level 1 and 2 x 2 x 1 at level 2.
        levels_.push_back(new VolumeImpl(this, device, shrink(width, i), shrink(height, i), shrink(depth, i), format,
                                         usage, pool, lockableLevel(usage, pool)));
    }
}

VolumeTextureImpl::~VolumeTextureImpl() {
    for (VolumeImpl* v : levels_) v->destroy();
}

HRESULT VolumeTextureImpl::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    VolumeImpl* v = volume(level);
    return v ? v->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT VolumeTextureImpl::GetVolumeLevel(UINT level, IDirect3DVolume9** out) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    VolumeImpl* v = volume(level);
    if (!v) return D3DERR_INVALIDCALL;
    v->AddRef();
    *out = v;
    return D3D_OK;
}

HRESULT VolumeTextureImpl::LockBox(UINT level, D3DLOCKED_BOX* box, const D3DBOX* region, DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    VolumeImpl* v = volume(level);
    if (!v) {
        if (box) *box = D3DLOCKED_BOX{0, 0, nullptr};
        return D3DERR_INVALIDCALL;
    }
    // VolumeImpl::LockBox takes the state lock again while it is held here, so DeviceLock must
    // allow the same thread to enter more than once.
    return v->LockBox(box, region, flags);
}

HRESULT VolumeTextureImpl::UnlockBox(UINT level) {
    std::lock_guard<DeviceLock> guard(stateLock());
    VolumeImpl* v = volume(level);
    return v ? v->UnlockBox() : D3DERR_INVALIDCALL;
}

// ---- device: creation ----

HRESULT DeviceImpl::checkFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
    return checkResourceFormat(config_, usage, type, format);
}

namespace {
// The checks every texture creation shares; levels is completed to the chain length.
HRESULT checkTextureRequest(bool ex, UINT width, UINT height, UINT depth, UINT& levels, DWORD usage, D3DPOOL pool,
                            HANDLE* sharedHandle, UINT maxExtent) {
    // Shared handles are not supported, so asking for one fails whatever the other arguments are.
    if (sharedHandle) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || depth == 0 || width > maxExtent || height > maxExtent || depth > maxExtent) {
        return D3DERR_INVALIDCALL;
    }
    // The pools are numbered from default, 0, to scratch, 3. Managed textures do not exist on an
    // Ex device.
    if (pool > D3DPOOL_SCRATCH || (ex && pool == D3DPOOL_MANAGED)) return D3DERR_INVALIDCALL;
    const bool rt = (usage & D3DUSAGE_RENDERTARGET) != 0, ds = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    if (rt && ds) return D3DERR_INVALIDCALL;
    // Surfaces that the device renders to live in the default pool only, and neither they nor
    // managed textures may be dynamic.
    if ((rt || ds) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && (pool == D3DPOOL_MANAGED || rt || ds)) return D3DERR_INVALIDCALL;
    const UINT chain = d3dximage::fullMipChainLength(width, height, depth);
    // Zero asks for the full chain. A 256 x 64 texture reaches 1 x 1 at level 8, so 0 becomes 9,
    // and asking for 10 is refused.
    if (levels == 0) levels = chain;
    if (levels > chain) return D3DERR_INVALIDCALL;
    return D3D_OK;
}
}  // namespace

HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    DEVICE_CALL("CreateTexture");
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // This call also replaces a levels of 0 with the real count, so it must come before chainBytes
    // and the constructor use the number.
    if (HRESULT hr = checkTextureRequest(ex_, width, height, 1, levels, usage, pool, sharedHandle, 8192); FAILED(hr)) {
        return hr;
    }
    // Only the two usage bits that decide what the format must support are passed on, and any
    // failure is reported as an invalid call.
    if (FAILED(checkFormat(usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), D3DRTYPE_TEXTURE, format))) {
        return D3DERR_INVALIDCALL;
    }
    const UINT bytes = chainBytes(format, width, height, 1, levels, 1);
    if (bytes == 0) return D3DERR_OUTOFVIDEOMEMORY;
    // The reservation is the last step that can refuse the request, so no later error return has
    // to give the memory back. Pools other than the default reserve nothing, and the object is
    // told 0 bytes to match.
    if (pool == D3DPOOL_DEFAULT && !reserveVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    *texture = new TextureImpl(this, width, height, levels, usage, format, pool, pool == D3DPOOL_DEFAULT ? bytes : 0);
    return D3D_OK;
}

HRESULT DeviceImpl::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) {
    DEVICE_CALL("CreateCubeTexture");
    if (!cubeTexture) return D3DERR_INVALIDCALL;
    *cubeTexture = nullptr;
    if (HRESULT hr = checkTextureRequest(ex_, edgeLength, edgeLength, 1, levels, usage, pool, sharedHandle, 8192);
        FAILED(hr)) {
        return hr;
    }
    // The shared check lets depth-stencil usage through, as 2-D textures allow it, so cubes have
    // to refuse it here.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
    if (FAILED(checkFormat(usage & D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, format))) return D3DERR_INVALIDCALL;
    // Six faces are charged together: an edge of 256 at four bytes a pixel and one level comes to
    // 262144 * 6 = 1572864 bytes.
    const UINT bytes = chainBytes(format, edgeLength, edgeLength, 1, levels, 6);
    if (bytes == 0) return D3DERR_OUTOFVIDEOMEMORY;
    if (pool == D3DPOOL_DEFAULT && !reserveVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    *cubeTexture =
        new CubeTextureImpl(this, edgeLength, levels, usage, format, pool, pool == D3DPOOL_DEFAULT ? bytes : 0);
    return D3D_OK;
}

HRESULT DeviceImpl::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture, HANDLE* sharedHandle) {
    DEVICE_CALL("CreateVolumeTexture");
    if (!volumeTexture) return D3DERR_INVALIDCALL;
    *volumeTexture = nullptr;
    // Each side of a volume is limited to 2048, against 8192 for the flat textures.
    if (HRESULT hr = checkTextureRequest(ex_, width, height, depth, levels, usage, pool, sharedHandle, 2048);
        FAILED(hr)) {
        return hr;
    }
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    // The format is queried with no usage because the targets were refused just above; depth
    // formats are excluded explicitly.
    if (FAILED(checkFormat(0, D3DRTYPE_VOLUMETEXTURE, format)) || isDepthFormat(format)) return D3DERR_INVALIDCALL;
    const UINT bytes = chainBytes(format, width, height, depth, levels, 1);
    if (bytes == 0) return D3DERR_OUTOFVIDEOMEMORY;
    if (pool == D3DPOOL_DEFAULT && !reserveVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    *volumeTexture = new VolumeTextureImpl(this, width, height, depth, levels, usage, format, pool,
                                           pool == D3DPOOL_DEFAULT ? bytes : 0);
    return D3D_OK;
}

HRESULT DeviceImpl::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                       HANDLE* sharedHandle) {
    DEVICE_CALL("CreateRenderTarget");
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
    // A lockable target must have a single sample.
    if (!validMultiSample(multiSample) || (lockable && multiSample != D3DMULTISAMPLE_NONE)) return D3DERR_INVALIDCALL;
    // Quality levels other than 0 are accepted only with the non-maskable type.
    if (multisampleQuality > 0 && multiSample != D3DMULTISAMPLE_NONMASKABLE) return D3DERR_INVALIDCALL;
    if (FAILED(checkFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format))) return D3DERR_INVALIDCALL;
    // From two samples up the enumerator's value is the sample count. None and non-maskable are
    // charged as one sample.
    const UINT samples = multiSample >= D3DMULTISAMPLE_2_SAMPLES ? static_cast<UINT>(multiSample) : 1u;
    const uint64_t bytes = levelBytes(format, width, height, 1) * samples;
    // The range test stands first, so the cast to UINT runs only on a value that fits. It can be
    // exceeded: 8192 x 8192 at 16 bytes a pixel and 16 samples is 16 GiB.
    if (bytes > 0xFFFFFFFFull || !reserveVideoMemory(static_cast<UINT>(bytes))) return D3DERR_OUTOFVIDEOMEMORY;
    auto* s =
        new SurfaceImpl(this, width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, static_cast<UINT>(bytes));
    s->multiSample = multiSample;
    s->multiSampleQuality = multisampleQuality;
    s->lockable = lockable != FALSE;
    *surface = s;
    return D3D_OK;
}

// The unnamed BOOL is the discard flag, which has no effect here. Otherwise the steps follow
// CreateRenderTarget, with the depth-stencil usage and a surface that is not lockable.
HRESULT DeviceImpl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL,
                                              IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    DEVICE_CALL("CreateDepthStencilSurface");
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
    if (!validMultiSample(multiSample)) return D3DERR_INVALIDCALL;
    if (multisampleQuality > 0 && multiSample != D3DMULTISAMPLE_NONMASKABLE) return D3DERR_INVALIDCALL;
    if (FAILED(checkFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format))) return D3DERR_INVALIDCALL;
    const UINT samples = multiSample >= D3DMULTISAMPLE_2_SAMPLES ? static_cast<UINT>(multiSample) : 1u;
    const uint64_t bytes = levelBytes(format, width, height, 1) * samples;
    if (bytes > 0xFFFFFFFFull || !reserveVideoMemory(static_cast<UINT>(bytes))) return D3DERR_OUTOFVIDEOMEMORY;
    auto* s =
        new SurfaceImpl(this, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, static_cast<UINT>(bytes));
    s->multiSample = multiSample;
    s->multiSampleQuality = multisampleQuality;
    s->lockable = false;
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    DEVICE_CALL("CreateOffscreenPlainSurface");
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
    // Plain surfaces may be in the default, system-memory or scratch pool; managed is refused on
    // both kinds of device.
    if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (isDepthFormat(format) || FAILED(checkFormat(0, D3DRTYPE_SURFACE, format))) return D3DERR_INVALIDCALL;
    const uint64_t bytes = levelBytes(format, width, height, 1);
    if (bytes > 0xFFFFFFFFull) return D3DERR_OUTOFVIDEOMEMORY;
    // Only the default pool counts against video memory, and the size given to the surface below
    // is 0 for the others.
    if (pool == D3DPOOL_DEFAULT && !reserveVideoMemory(static_cast<UINT>(bytes))) return D3DERR_OUTOFVIDEOMEMORY;
    *surface =
        new SurfaceImpl(this, width, height, format, 0, pool, pool == D3DPOOL_DEFAULT ? static_cast<UINT>(bytes) : 0);
    return D3D_OK;
}

// ---- device: copies ----

namespace {
// Resamples a block of colours to another size: point picks the nearest
// texel, linear blends the four around the sample position.
std::vector<d3dximage::Color> resample(const std::vector<d3dximage::Color>& src, UINT sw, UINT sh, UINT dw, UINT dh,
                                       bool linear) {
    std::vector<d3dximage::Color> out(static_cast<size_t>(dw) * dh);
    for (UINT y = 0; y < dh; ++y) {
        for (UINT x = 0; x < dw; ++x) {
            // Maps the centre of the destination pixel into source texels, whose centres lie at
            // whole numbers after the - 0.5. From 2 texels to 4, x = 1 gives 1.5 * 2 / 4 - 0.5 =
            // 0.25.
            const float fx = (x + 0.5f) * sw / dw - 0.5f, fy = (y + 0.5f) * sh / dh - 0.5f;
            d3dximage::Color& o = out[static_cast<size_t>(y) * dw + x];
            if (!linear) {
                // Point sampling uses whole-number arithmetic, widened so that the product cannot
                // wrap. From 2 texels to 4 it picks 0, 0, 1, 1.
                const UINT px = std::min(sw - 1, static_cast<UINT>(static_cast<uint64_t>(x) * sw / dw));
                const UINT py = std::min(sh - 1, static_cast<UINT>(static_cast<uint64_t>(y) * sh / dh));
                o = src[static_cast<size_t>(py) * sw + px];
                continue;
            }
            // Positions outside the outermost texel centres are pulled back to them, so the border
            // repeats and the cast to UINT never sees a negative value.
            const float cx = std::clamp(fx, 0.f, static_cast<float>(sw - 1));
            const float cy = std::clamp(fy, 0.f, static_cast<float>(sh - 1));
            const UINT x0 = static_cast<UINT>(cx), y0 = static_cast<UINT>(cy);
            // At the last column or row the neighbour is the texel itself, which keeps the reads
            // inside the source, even when it is one texel wide.
            const UINT x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            const float tx = cx - x0, ty = cy - y0;
            auto at = [&](UINT ax, UINT ay) -> const d3dximage::Color& {
                return src[static_cast<size_t>(ay) * sw + ax];
            };
            auto mix = [&](float a, float b, float c, float d) {
                // Blends along x in both rows, then between the rows along y. With tx = 0.25 the
                // left texel counts for 0.75 and the right for 0.25.
                return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
            };
            o.r = mix(at(x0, y0).r, at(x1, y0).r, at(x0, y1).r, at(x1, y1).r);
            o.g = mix(at(x0, y0).g, at(x1, y0).g, at(x0, y1).g, at(x1, y1).g);
            o.b = mix(at(x0, y0).b, at(x1, y0).b, at(x0, y1).b, at(x1, y1).b);
            o.a = mix(at(x0, y0).a, at(x1, y0).a, at(x0, y1).a, at(x1, y1).a);
        }
    }
    return out;
}

// Address of a pixel in a surface's memory. It needs a format with whole bytes per pixel, so
// StretchRect turns block formats away before calling it.
BYTE* texelAt(SurfaceImpl* s, LONG x, LONG y) {
    return s->bytes().data() + static_cast<size_t>(y) * s->pitch() +
           static_cast<size_t>(x) * formatBytesPerPixel(s->format);
}
}  // namespace

HRESULT DeviceImpl::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    DEVICE_CALL("StretchRect");
    auto* src = dynamic_cast<SurfaceImpl*>(source);
    auto* dst = dynamic_cast<SurfaceImpl*>(dest);
    // The casts yield null both for a null argument and for a surface of another implementation,
    // so one test covers both. Surfaces of another device are refused too.
    if (!src || !dst || src->device() != this || dst->device() != this) return D3DERR_INVALIDCALL;
    if (src->pool() != D3DPOOL_DEFAULT || dst->pool() != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // None and point are numbered below linear; both end up on the point path of resample.
    if (filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    if (src->locked || dst->locked) return D3DERR_INVALIDCALL;
    if (src->isDepth() || dst->isDepth()) {
        // Depth and stencil: whole surfaces of one size and format into a plain depth surface.
        if (!src->isDepth() || !dst->isDepth() || sourceRect || destRect || dst->container()) return D3DERR_INVALIDCALL;
        if (src->width != dst->width || src->height != dst->height || src->format != dst->format || inScene_) {
            return D3DERR_INVALIDCALL;
        }
        if (src == dst) return D3DERR_INVALIDCALL;
        // The planes are replaced whole, with no rectangle or scaling, which is why size and
        // format had to be equal. The copy is also refused between BeginScene and EndScene.
        dst->depth() = src->depth();
        dst->stencil() = src->stencil();
        return D3D_OK;
    }
    // Colour can go to any render target, including a level of a texture, or to a stand-alone
    // plain surface, but not to a level of an ordinary texture.
    const bool destIsTarget = (dst->usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool destIsPlain = dst->usage == 0 && !dst->container();
    if (!destIsTarget && !destIsPlain) return D3DERR_INVALIDCALL;
    if (isBlockFormat(src->format) || isBlockFormat(dst->format)) return D3DERR_INVALIDCALL;
    // A multisampled destination is accepted only when the source is multisampled as well.
    if (dst->multiSample != D3DMULTISAMPLE_NONE && src->multiSample == D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    const RECT sr =
        sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(src->width), static_cast<LONG>(src->height)};
    const RECT dr = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(dst->width), static_cast<LONG>(dst->height)};
    if (!rectInside(sr, src->width, src->height) || !rectInside(dr, dst->width, dst->height)) return D3DERR_INVALIDCALL;
    const UINT sw = static_cast<UINT>(sr.right - sr.left), sh = static_cast<UINT>(sr.bottom - sr.top);
    const UINT dw = static_cast<UINT>(dr.right - dr.left), dh = static_cast<UINT>(dr.bottom - dr.top);
    // A multisampled source is resolved, never stretched.
    if (src->multiSample != D3DMULTISAMPLE_NONE && (sw != dw || sh != dh)) return D3DERR_INVALIDCALL;
    // Within one surface the rectangles may touch but not overlap. Edges are half-open, so columns
    // 0 to 4 and 4 to 8 are separate.
    if (src == dst && sr.left < dr.right && dr.left < sr.right && sr.top < dr.bottom && dr.top < sr.bottom) {
        return D3DERR_INVALIDCALL;
    }
    const auto sf = static_cast<d3dximage::SurfaceFormat>(src->format);
    const auto df = static_cast<d3dximage::SurfaceFormat>(dst->format);
    // With equal formats and sizes the bytes are copied row by row, with no decoding. Formats that
    // d3dximage cannot convert can therefore still be copied this way.
    if (src->format == dst->format && sw == dw && sh == dh) {
        const size_t rowBytes = static_cast<size_t>(sw) * formatBytesPerPixel(src->format);
        for (UINT y = 0; y < sh; ++y) {
            std::memmove(texelAt(dst, dr.left, dr.top + static_cast<LONG>(y)),
                         texelAt(src, sr.left, sr.top + static_cast<LONG>(y)), rowBytes);
        }
        return D3D_OK;
    }
    // From here on the pixels go through decoded colours, so both formats have to be convertible.
    // The casts above rely on SurfaceFormat using the numbers of D3DFORMAT.
    if (!d3dximage::isConvertible(sf) || !d3dximage::isConvertible(df)) return D3DERR_INVALIDCALL;
    std::vector<d3dximage::Color> colors;
    // The pointer is to the rectangle's first pixel but the pitch is the whole surface's, so each
    // step down lands on the same column of the next row.
    if (!d3dximage::decodeSurface(texelAt(src, sr.left, sr.top), src->pitch(), sf, sw, sh, colors)) {
        return D3DERR_INVALIDCALL;
    }
    // Resampling is skipped when only the format differs, and the filter then plays no part.
    if (sw != dw || sh != dh) colors = resample(colors, sw, sh, dw, dh, filter == D3DTEXF_LINEAR);
    if (!d3dximage::encodeSurface(colors.data(), dw, dh, df, texelAt(dst, dr.left, dr.top), dst->pitch())) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    DEVICE_CALL("GetRenderTargetData");
    auto* src = dynamic_cast<SurfaceImpl*>(renderTarget);
    auto* dst = dynamic_cast<SurfaceImpl*>(destSurface);
    if (!src || !dst || src->device() != this || dst->device() != this) return D3DERR_INVALIDCALL;
    if (!(src->usage & D3DUSAGE_RENDERTARGET) || src->multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // The destination has to be in system memory and unlocked, since its bytes are about to be
    // replaced.
    if (dst->pool() != D3DPOOL_SYSTEMMEM || dst->locked) return D3DERR_INVALIDCALL;
    if (src->width != dst->width || src->height != dst->height || src->format != dst->format) {
        return D3DERR_INVALIDCALL;
    }
    // A lost device is reported only after the arguments have been checked, so a bad call gets
    // D3DERR_INVALIDCALL in either state.
    if (cooperation_ != Cooperation::Ok) return D3DERR_DEVICELOST;
    // Size and format are equal, so the contents are taken over whole, without conversion or a row
    // loop.
    dst->bytes() = src->bytes();
    return D3D_OK;
}

}  // namespace d3d9
}  // namespace platform
