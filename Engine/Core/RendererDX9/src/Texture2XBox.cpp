/*
 * Manages the life of a Direct3D 9 2-D texture: it is created by the constructor or adopted by
 * setImage, written through level locks, copied surface by surface, and given back in destroy. A
 * null texture_ marks an object without a device texture, and the methods that touch texels turn
 * back on it. Whole-level writers share the lock records with lock and unlock, so they can work
 * inside a suitable lock the caller already holds. Memory statistics are added when a texture
 * arrives and withdrawn in destroy. Compression and mip updates go to hooks that must be set
 * beforehand.
 */
#include "RendererDX9/Texture2XBox.h"

#include <d3dx9.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Kernel/Log.h"
#include "RendererDX9/D3DEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/TextureFileXBox.h"

// Both pointers are caches filled on first use by the helpers below and shared by the instances.
// Nothing here releases them. bind and the copy methods read dx_dev_ directly, so they rely on a
// constructor having filled it.
IDirect3DDevice9* Texture2XBox::dx_dev_ = nullptr;
AbstractRenderer* Texture2XBox::renderer_ = nullptr;

namespace {
// Atomic, so that textures built and destroyed on different threads keep the count right.
std::atomic<int> g_live{0};
Texture2XBox::CompressionHook g_compression = nullptr;
Texture2XBox::MipMapUpdateHook g_mipMapUpdate = nullptr;

// Indexed by the EFormat number, so the order of the rows must follow that enum. Several formats
// share one storage: rows 1 and 4 are both D3DFMT_A8R8G8B8. Reordering rows also changes which
// format getFormatOf reports for such a storage.
const D3DFORMAT kD3DFormats[Texture::kFormatCount] = {
    D3DFMT_X8R8G8B8,
    D3DFMT_A8R8G8B8,
    D3DFMT_L8,
    D3DFMT_D16,
    D3DFMT_A8R8G8B8,
    D3DFMT_A32B32G32R32F,
    D3DFMT_A32B32G32R32F,
    D3DFMT_R32F,
    D3DFMT_D32,
    D3DFMT_A16B16G16R16F,
    D3DFMT_A16B16G16R16F,
    D3DFMT_R16F,
    D3DFMT_D16,
    D3DFMT_DXT1,
    D3DFMT_DXT5,
    D3DFMT_DXT1,
    D3DFMT_DXT1,
    D3DFMT_DXT1,
    D3DFMT_DXT3,
    D3DFMT_DXT5,
    D3DFMT_DXT5,
    D3DFMT_DXT1,
    D3DFMT_DXT1,
    D3DFMT_DXT3,
    D3DFMT_DXT5,
    D3DFMT_DXT5,
    D3DFMT_A2B10G10R10,
    D3DFMT_Q8W8V8U8,
    D3DFMT_G16R16F,
    D3DFMT_G32R32F,
    D3DFMT_G16R16,
    D3DFMT_R32F,
    D3DFMT_A8R8G8B8,
    D3DFMT_A8R8G8B8,
    D3DFMT_R32F,
    D3DFMT_L8,
    D3DFMT_A8,
    D3DFMT_L16,
};

// Formats other than the four named here are written as DDS.
D3DXIMAGE_FILEFORMAT savedFileFormat(Texture::EFileFormat format) {
    switch (format) {
    case Texture::FILE_JPG: return D3DXIFF_JPG;
    case Texture::FILE_PNG: return D3DXIFF_PNG;
    case Texture::FILE_BMP: return D3DXIFF_BMP;
    case Texture::FILE_TGA: return D3DXIFF_TGA;
    default: return D3DXIFF_DDS;
    }
}

// A null result is not final: while there is no current renderer the cache stays null, and the
// next call tries again.
IDirect3DDevice9* textureDevice() {
    if (!Texture2XBox::dx_dev_) {
        if (RendererXBox* renderer = RendererXBox::current()) Texture2XBox::dx_dev_ = renderer->getDevice();
    }
    return Texture2XBox::dx_dev_;
}

// Counts the levels down to 1x1 by halving the longer edge. For 256x64 the edge goes 256, 128, ...
// 1 in eight steps, which gives 9 levels; 1x1 gives 1.
int fullChainLength(unsigned width, unsigned height) {
    int levels = 1;
    for (unsigned edge = std::max(width, height); edge > 1; edge >>= 1) ++levels;
    return levels;
}

AbstractRenderer* textureRenderer() {
    if (!Texture2XBox::renderer_) Texture2XBox::renderer_ = AbstractRenderer::getCurrentRenderer();
    return Texture2XBox::renderer_;
}
}  // namespace

// Both hooks are replaced together. Passing null for one turns that operation into a logged error.
void Texture2XBox::setRenderJobHooks(CompressionHook compression, MipMapUpdateHook mipMapUpdate) {
    g_compression = compression;
    g_mipMapUpdate = mipMapUpdate;
}

// Counts objects, not device textures: an instance whose creation failed or that was destroyed by
// destroy() is still included until its destructor runs.
int Texture2XBox::getLiveCount() { return g_live.load(); }

D3DFORMAT Texture2XBox::getD3DFormat(const EFormat& f) { return f < kFormatCount ? kD3DFormats[f] : D3DFMT_UNKNOWN; }

// The way back from storage to format is not exact. Format 4 is stored as D3DFMT_A8R8G8B8, but the
// search stops at row 1 and returns format 1.
Texture::EFormat Texture2XBox::getFormatOf(D3DFORMAT d3dFormat) {
    for (int i = 0; i < kFormatCount; ++i) {
        if (kD3DFormats[i] == d3dFormat) return static_cast<EFormat>(i);
    }
    return FORMAT_NONE;
}

// Leaves the object without a device texture; setImage with a native pointer can supply one later.
Texture2XBox::Texture2XBox(ETarget target_) : Texture2(target_) {
    ++g_live;
    textureDevice();
    textureRenderer();
}

Texture2XBox::Texture2XBox(unsigned width_, unsigned height_, const EFormat& format_, int levels, const char*,
                           ETarget target_)
    : Texture2(width_, height_, format_, target_) {
    // Counted before creation can fail, because the destructor takes one off in either case.
    ++g_live;
    // More levels than the size has would be refused by the device; the
    // texture gets its full chain instead (a caller reads the count back).
    levels = std::min(levels, fullChainLength(width, height));
    IDirect3DDevice9* device = textureDevice();
    RenderContextLock lock(textureRenderer(), "Texture2XBox::Texture2XBox");
    HRESULT hr = E_FAIL;
    if (device) {
        if (target == TARGET_RENDER_COLOR) {
            hr = device->CreateTexture(width, height, static_cast<UINT>(std::max(0, levels)), D3DUSAGE_RENDERTARGET,
                                       getD3DFormat(format), D3DPOOL_DEFAULT, &texture_, nullptr);
        } else if (target == TARGET_RENDER_DEPTH) {
            // The engine's depth format wins over the requested one, which serves just as a
            // fallback when there is no engine. The format member keeps the requested value, so it
            // can differ from what the device stores.
            CD3DEngine* engine = CD3DEngine::getInstance();
            const D3DFORMAT depth = engine ? engine->getDepthFormat() : getD3DFormat(format);
            hr = device->CreateTexture(width, height, 1, D3DUSAGE_DEPTHSTENCIL, depth, D3DPOOL_DEFAULT, &texture_,
                                       nullptr);
        } else {
            // Textures in the default pool can be locked when they are dynamic, and the uploads
            // below depend on that.
            hr = device->CreateTexture(width, height, static_cast<UINT>(std::max(0, levels)), D3DUSAGE_DYNAMIC,
                                       getD3DFormat(format), D3DPOOL_DEFAULT, &texture_, nullptr);
        }
    }
    // A failed creation leaves a usable but empty object: valid is false, there are no levels, and
    // nothing has been added to the statistics, so destroy has nothing to take back.
    if (FAILED(hr) || !texture_) {
        texture_ = nullptr;
        num_levels_ = 0;
        id = 0;
        valid = false;
        return;
    }
    // Read back from the device, since a request for 0 levels means a full chain whose length the
    // device decides.
    num_levels_ = static_cast<int>(texture_->GetLevelCount());
    id = reinterpret_cast<uintptr_t>(texture_);
    addStatistics(1);
}

// destroy returns at once when texture_ is null, so the lock table is deleted here as well; after
// destroy has freed it, this deletes null and does nothing.
Texture2XBox::~Texture2XBox() {
    destroy();
    delete locks_;
    locks_ = nullptr;
    --g_live;
}

// sign is 1 when a texture arrives and -1 when it goes. The size is measured on arrival and
// remembered in counted_kib_, so the same amount is subtracted even if width, height or format
// have changed since. Call it with 1 after texture_, size and format are set, because getByteSize
// returns 0 without a texture. A 256x256 texture at 4 bytes per texel comes to 349524 bytes and
// counts as 341 KiB.
void Texture2XBox::addStatistics(int sign) {
    RendererMemoryStats& stats = AbstractRenderer::getMemStats();
    if (sign > 0) counted_kib_ = static_cast<int32_t>(getByteSize() >> 10);
    const int32_t kib = sign * counted_kib_;
    if (isRenderTexture()) {
        addRendererStat(stats.num_rt_tex_, sign);
        addRendererStat(stats.used_tex_vmem_rt_, kib);
    } else {
        addRendererStat(stats.created_tex_, sign);
        addRendererStat(stats.used_tex_vmem_, kib);
    }
    if (sign < 0) counted_kib_ = 0;
}

// May be called repeatedly, as a null texture_ ends it. Levels still locked are unlocked before
// the release, and pointers obtained from getLockedData are invalid afterwards.
void Texture2XBox::destroy() {
    if (!texture_) return;
    RenderContextLock lock(textureRenderer(), "Texture2XBox::destroy");
    addStatistics(-1);
    if (locks_) {
        for (int level = 0; level < static_cast<int>(locks_->size()); ++level) {
            if ((*locks_)[static_cast<size_t>(level)].data) texture_->UnlockRect(static_cast<UINT>(level));
        }
        delete locks_;
        locks_ = nullptr;
    }
    // Cleared along with the records, so that a texture adopted later does not inherit write
    // permission for its levels.
    whole_write_locks_ = 0;
    texture_->Release();
    texture_ = nullptr;
    id = 0;
}

// An estimate: the factor stands for a full mip chain, whose levels add up to 1 + 1/4 + 1/16 +
// ..., or about 4/3 of level 0. It is applied whatever the real level count. The product is formed
// as a double, so large sizes do not wrap in unsigned arithmetic.
unsigned int Texture2XBox::getByteSize() const {
    if (!texture_) return 0;
    return static_cast<unsigned int>(static_cast<double>(width) * height * getBytesPerTexel(format) * 1.33333);
}

// The constructor does not consult this; a format refused here would still be passed to the device
// as the table gives it.
bool Texture2XBox::isSupportedFormat(const EFormat& f) const {
    switch (f) {
    case FORMAT_RGBA32F:
    case FORMAT_RGBA16F:
    case FORMAT_COMPRESSED_RGB:
    case FORMAT_COMPRESSED_RGBA:
    case FORMAT_COMPRESSED_L8: return false;
    default: return f < kFormatCount;
    }
}

void Texture2XBox::bind(int stage) {
    if (!texture_ || !dx_dev_) return;
    RenderContextLock lock(textureRenderer(), "Texture2XBox::bind");
    dx_dev_->SetTexture(static_cast<DWORD>(stage), texture_);
}

void Texture2XBox::unbind() { RenderContextLock lock(textureRenderer(), "Texture2XBox::unbind"); }

IDirect3DSurface9* Texture2XBox::getSurfaceLevel(int level) const {
    IDirect3DSurface9* surface = nullptr;
    if (texture_ && level >= 0) texture_->GetSurfaceLevel(static_cast<UINT>(level), &surface);
    return surface;
}

// Adopts a texture made elsewhere. There is no AddRef here while destroy calls Release, so the
// caller's reference passes to this object. The old texture goes first, so its statistics are
// withdrawn before the new size is counted. A null pointer amounts to destroy.
void Texture2XBox::setImage(uintptr_t nativeTexture) {
    destroy();
    texture_ = reinterpret_cast<IDirect3DTexture9*>(nativeTexture);
    if (!texture_) return;
    D3DSURFACE_DESC desc{};
    texture_->GetLevelDesc(0, &desc);
    width = desc.Width;
    height = desc.Height;
    num_levels_ = static_cast<int>(texture_->GetLevelCount());
    // Must be set before addStatistics, which derives the byte size from it.
    format = getFormatOf(desc.Format);
    id = nativeTexture;
    addStatistics(1);
}

// Opens a device lock on one level and records its pointer and pitch for getLockedData. The record
// table is allocated with the first lock and has one entry per level. If the level is already
// locked, the call succeeds and changes nothing: forWriting and rect are ignored, and the first
// lock's mode and area stay in force. Writers that need the whole level therefore ask
// canWriteWholeLevel first.
bool Texture2XBox::lockLevel(int level, bool forWriting, const RECT* rect, const char* label) {
    if (!texture_ || level < 0 || level >= num_levels_) return false;
    RenderContextLock lock(textureRenderer(), label);
    if (!locks_) locks_ = new std::vector<Texture2Data>(static_cast<size_t>(num_levels_));
    Texture2Data& record = (*locks_)[static_cast<size_t>(level)];
    if (record.data) return true;
    D3DLOCKED_RECT locked{0, nullptr};
    const HRESULT hr = texture_->LockRect(static_cast<UINT>(level), &locked, rect, forWriting ? 0 : D3DLOCK_READONLY);
    if (FAILED(hr) || !locked.pBits) {
        record = Texture2Data();
        // locks_ is non-null just while some level is locked, so a table allocated for this failed
        // attempt is dropped again.
        if (std::none_of(locks_->begin(), locks_->end(), [](const Texture2Data& d) { return d.data != nullptr; })) {
            delete locks_;
            locks_ = nullptr;
        }
        return false;
    }
    record.row_pitch = locked.Pitch;
    record.data = static_cast<unsigned char*>(locked.pBits);
    record.reserved = 0;
    // Level 3 sets bit 3, the value 8. Rectangle and read-only locks leave the bit clear, and the
    // limit of 64 keeps the shift within the width of the mask.
    if (forWriting && !rect && level < 64) whole_write_locks_ |= uint64_t{1} << level;
    return true;
}

bool Texture2XBox::lock(int level, bool forWriting) {
    return lockLevel(level, forWriting, nullptr, "Texture2XBox::lock");
}

// Takes a corner and a size, while RECT wants exclusive right and bottom edges: x 8 and w 16 give
// left 8 and right 24. The recorded pointer then addresses the rectangle's first texel, not that
// of the level.
bool Texture2XBox::lockRect(int level, bool forWriting, int x, int y, int w, int h) {
    const RECT rect{x, y, x + w, y + h};
    return lockLevel(level, forWriting, &rect, "Texture2XBox::lockRect");
}

// Returns a copy of the record, with null data if the level is not locked. The pointer inside it
// is good until the level is unlocked.
Texture2Data Texture2XBox::getLockedData(int level) {
    RenderContextLock lock(textureRenderer(), "Texture2XBox::getLockedData");
    if (!locks_ || level < 0 || level >= static_cast<int>(locks_->size())) return Texture2Data();
    return (*locks_)[static_cast<size_t>(level)];
}

void Texture2XBox::unlock(int level) {
    RenderContextLock lock(textureRenderer(), "Texture2XBox::unlock");
    if (!texture_ || !locks_ || level < 0 || level >= static_cast<int>(locks_->size())) return;
    Texture2Data& record = (*locks_)[static_cast<size_t>(level)];
    if (!record.data) return;
    texture_->UnlockRect(static_cast<UINT>(level));
    record = Texture2Data();
    // Without this, a later read-only lock of the same level would still pass as writable in
    // canWriteWholeLevel.
    if (level < 64) whole_write_locks_ &= ~(uint64_t{1} << level);
    if (std::none_of(locks_->begin(), locks_->end(), [](const Texture2Data& d) { return d.data != nullptr; })) {
        delete locks_;
        locks_ = nullptr;
    }
}

// Guards writers that address a level from its first texel. Under a rectangle lock the recorded
// pointer starts elsewhere and covers less, and under a read-only lock writing is not allowed, so
// both are refused and logged.
bool Texture2XBox::canWriteWholeLevel(int level, const char* operation) const {
    if (!isLocked(level) || (level < 64 && (whole_write_locks_ >> level & 1u))) return true;
    LOG_ERROR(Log::GFX, std::string(operation) + " of " +
                            (getFileName().empty() ? std::string("texture") : getFileName()) + ": level " +
                            std::to_string(level) + " is locked as a rectangle or for reading");
    return false;
}

bool Texture2XBox::isLocked(int level) const {
    return locks_ && level >= 0 && level < static_cast<int>(locks_->size()) &&
           (*locks_)[static_cast<size_t>(level)].data != nullptr;
}

// Uploads one complete level. The checks run before the lock, so rejected input leaves the texels
// untouched; failures are logged, not returned. The data type argument is ignored.
void Texture2XBox::setImage(const void* data, int size, unsigned w, unsigned h, int rowPitch, const EFormat& f,
                            const EDataType&, unsigned level) {
    const std::string name = getFileName().empty() ? std::string("texture") : getFileName();
    if (!texture_ || !data || size <= 0 || level >= static_cast<unsigned>(num_levels_)) {
        LOG_ERROR(Log::GFX, "setImage of " + name + ": no texture, no data or level " + std::to_string(level) +
                                " beyond " + std::to_string(num_levels_));
        return;
    }
    // The shorter edge stops at 1 while the longer one goes on halving: level 7 of 256x64 is 2x1,
    // not 2x0.
    const unsigned levelWidth = std::max(1u, width >> level), levelHeight = std::max(1u, height >> level);
    if (w != levelWidth || h != levelHeight) {
        LOG_ERROR(Log::GFX, "setImage of " + name + ": " + std::to_string(w) + "x" + std::to_string(h) +
                                " does not match level " + std::to_string(level) + " (" + std::to_string(levelWidth) +
                                "x" + std::to_string(levelHeight) + ")");
        return;
    }
    // The data must be in the texture's storage; format 0 alone comes as RGB bytes.
    if (getD3DFormat(f) != getD3DFormat(format) && !(format == FORMAT_RGB8 && f == FORMAT_RGB8)) {
        LOG_ERROR(Log::GFX, "setImage of " + name + ": data in format " + std::to_string(f) +
                                " cannot go into a texture of format " + std::to_string(format));
        return;
    }
    if (isDepthFormat(format)) {
        LOG_ERROR(Log::GFX, "setImage of " + name + ": depth textures take no texels");
        return;
    }
    // Doubles as a flag: 3 means the rows need expanding from RGB, 0 means they are copied as they
    // are.
    const unsigned sourceTexel = format == FORMAT_RGB8 ? 3u : 0u;
    const unsigned rowBytes = sourceTexel ? w * 3 : getRowBytes(format, w);
    const unsigned rows = getRowCount(format, h);
    // A pitch of 0, or one too small for a row, is taken to mean tightly packed rows.
    const unsigned stride =
        rowPitch > 0 && static_cast<unsigned>(rowPitch) >= rowBytes ? static_cast<unsigned>(rowPitch) : rowBytes;
    // The last row needs no padding. Ten RGB texels make 30 bytes; with a pitch of 32 and 4 rows
    // that is 32 * 3 + 30 = 126 bytes, not 128. The 64-bit product cannot wrap for large levels.
    const uint64_t needed = static_cast<uint64_t>(stride) * (rows - 1) + rowBytes;
    if (static_cast<uint64_t>(size) < needed) {
        LOG_ERROR(Log::GFX, "setImage of " + name + ": " + std::to_string(size) + " bytes given, level " +
                                std::to_string(level) + " needs " + std::to_string(needed));
        return;
    }
    if (!canWriteWholeLevel(static_cast<int>(level), "setImage")) return;
    // Remembers who opened the lock, so a lock the caller holds stays open after the upload.
    const bool lockedHere = !isLocked(static_cast<int>(level));
    if (lockedHere && !lock(static_cast<int>(level), true)) {
        LOG_ERROR(Log::GFX, "setImage of " + name + ": level " + std::to_string(level) + " cannot be locked");
        return;
    }
    // locks_ is non-null here: either the level was already locked or lock has just succeeded.
    const Texture2Data locked = (*locks_)[level];
    const auto* src = static_cast<const unsigned char*>(data);
    for (unsigned row = 0; row < rows; ++row) {
        const unsigned char* in = src + static_cast<size_t>(row) * stride;
        unsigned char* out = locked.data + static_cast<size_t>(row) * static_cast<unsigned>(locked.row_pitch);
        if (sourceTexel) {
            for (unsigned x = 0; x < w; ++x) {
                // 32-bit colour lies in memory as blue, green, red, then the fourth byte. Source
                // bytes 10, 20, 30 become 30, 20, 10, 255.
                out[x * 4 + 0] = in[x * 3 + 2];
                out[x * 4 + 1] = in[x * 3 + 1];
                out[x * 4 + 2] = in[x * 3 + 0];
                out[x * 4 + 3] = 255;
            }
        } else {
            // Copied row by row because the device's pitch may differ from the source's.
            std::memcpy(out, in, rowBytes);
        }
    }
    if (lockedHere) unlock(static_cast<int>(level));
}

// Returns level 0 as tightly packed rows in a buffer from new[], which the caller must free with
// delete[]. Null means no texture, a depth or unknown format, or a failed lock. It locks the
// device directly and leaves no entry in the lock records.
unsigned char* Texture2XBox::getDataCopy() {
    if (!texture_) return nullptr;
    RenderContextLock lock(textureRenderer(), "Texture2XBox::getDataCopy");
    if (isDepthFormat(format) || format == FORMAT_NONE) return nullptr;
    D3DLOCKED_RECT locked{0, nullptr};
    if (FAILED(
            texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE)) ||
        !locked.pBits) {
        return nullptr;
    }
    const unsigned rowBytes = getRowBytes(format, width), rows = getRowCount(format, height);
    auto* copy = new unsigned char[static_cast<size_t>(rowBytes) * rows];
    for (unsigned row = 0; row < rows; ++row) {
        // Reading advances by the device pitch, writing by the packed row. With 400-byte rows and
        // a pitch of 512, row 2 is read at 1024 and stored at 800.
        std::memcpy(copy + static_cast<size_t>(row) * rowBytes,
                    static_cast<const unsigned char*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                    rowBytes);
    }
    texture_->UnlockRect(0);
    return copy;
}

bool Texture2XBox::fillMipLevel(int level, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    if (!texture_ || level < 0 || level >= num_levels_) return false;
    // Only the 32-bit colour storage holds these four bytes per texel.
    const D3DFORMAT stored = getD3DFormat(format);
    if (stored != D3DFMT_A8R8G8B8 && stored != D3DFMT_X8R8G8B8) {
        LOG_ERROR(Log::GFX,
                  "fillMipLevel: textures of format " + std::to_string(format) + " cannot be filled with a colour");
        return false;
    }
    if (!canWriteWholeLevel(level, "fillMipLevel")) return false;
    // As in setImage, a whole-level write lock held by the caller is used and left open.
    const bool lockedHere = !isLocked(level);
    if (lockedHere && !lock(level, true)) return false;
    const Texture2Data locked = (*locks_)[static_cast<size_t>(level)];
    const unsigned w = std::max(1u, width >> level), h = std::max(1u, height >> level);
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* row = locked.data + static_cast<size_t>(y) * static_cast<unsigned>(locked.row_pitch);
        for (unsigned x = 0; x < w; ++x) {
            row[x * 4 + 0] = b;
            row[x * 4 + 1] = g;
            row[x * 4 + 2] = r;
            row[x * 4 + 3] = a;
        }
    }
    if (lockedHere) unlock(level);
    return true;
}

// Stretches level onto level, so a different size scales the picture; 0 keeps the source's width
// or height. The constructor trims the level count: a 128x128 copy of a 256x256 texture with 9
// levels gets 8. If creation fails, the result is an object with valid false and no levels, not a
// null pointer.
ref_ptr<Texture2> Texture2XBox::createCopy(int w, int h) {
    if (!texture_) return ref_ptr<Texture2>();
    RenderContextLock lock(textureRenderer(), "Texture2XBox::createCopy");
    ref_ptr<Texture2XBox> copy(new Texture2XBox(w ? static_cast<unsigned>(w) : width,
                                                h ? static_cast<unsigned>(h) : height, format, num_levels_,
                                                "Texture2XBox::createCopy", target));
    for (int level = 0; level < std::min(num_levels_, copy->getNumMipLevels()); ++level) {
        IDirect3DSurface9* src = getSurfaceLevel(level);
        IDirect3DSurface9* dst = copy->getSurfaceLevel(level);
        if (src && dst && dx_dev_) dx_dev_->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE);
        // GetSurfaceLevel adds a reference to the surface, which must be given back in each pass
        // or the texture could not be freed.
        if (src) src->Release();
        if (dst) dst->Release();
    }
    return ref_ptr<Texture2>(copy.get());
}

void Texture2XBox::createCopy(ref_ptr<Texture2> destination) {
    auto* dst = dynamic_cast<Texture2XBox*>(destination.get());
    if (!texture_ || !dst || !dst->texture_ || !dx_dev_) return;
    // GetRenderTargetData neither scales nor converts, so a destination of another size or format
    // is left unchanged, without a log entry.
    if (dst->width != width || dst->height != height || dst->format != format) return;
    RenderContextLock lock(textureRenderer(), "Texture2XBox::createCopy");
    for (int level = 0; level < std::min(num_levels_, dst->num_levels_); ++level) {
        IDirect3DSurface9* from = getSurfaceLevel(level);
        IDirect3DSurface9* to = dst->getSurfaceLevel(level);
        if (from && to) dx_dev_->GetRenderTargetData(from, to);
        if (from) from->Release();
        if (to) to->Release();
    }
}

// Cuts out a rectangle given in level 0 texels; a width or height of 0 means the full one. The
// result is a colour render target whatever this texture is, as StretchRect needs a destination it
// can render to. It gets a full chain if the source has more than one level, otherwise a single
// level.
ref_ptr<Texture2> Texture2XBox::getSubTexture(int x, int y, int w, int h) {
    if (!texture_ || !dx_dev_) return ref_ptr<Texture2>();
    const unsigned sw = w ? static_cast<unsigned>(w) : width, sh = h ? static_cast<unsigned>(h) : height;
    ref_ptr<Texture2XBox> sub(
        new Texture2XBox(sw, sh, format, num_levels_ < 2 ? 1 : 0, "Texture2XBox::createCopy", TARGET_RENDER_COLOR));
    sub->setFileName("Texture2XBox::createCopy");
    for (int level = 0; level < sub->getNumMipLevels(); ++level) {
        // The result can have more levels than the source. With 3 source levels, levels 2 and up
        // of the result are all taken from source level 2.
        const int from = std::min(level, num_levels_ - 1);
        // Scales the rectangle down to the source level. For width 256 and level 2, s is 64 / 256
        // = 0.25, so x 32 and width 64 become left 8 and right 24.
        const float s = static_cast<float>(std::max(1u, width >> from)) / static_cast<float>(width);
        const RECT rect{static_cast<LONG>(x * s), static_cast<LONG>(y * s),
                        static_cast<LONG>((x + static_cast<int>(sw)) * s),
                        static_cast<LONG>((y + static_cast<int>(sh)) * s)};
        IDirect3DSurface9* src = getSurfaceLevel(from);
        IDirect3DSurface9* dst = sub->getSurfaceLevel(level);
        if (src && dst) dx_dev_->StretchRect(src, &rect, dst, nullptr, D3DTEXF_NONE);
        if (src) src->Release();
        if (dst) dst->Release();
    }
    return ref_ptr<Texture2>(sub.get());
}

void Texture2XBox::compressToTexture(ref_ptr<Texture2> destination) {
    if (!g_compression) {
        LOG_ERROR(Log::GFX, "texture compression requested while no render-job engine runs it");
        return;
    }
    // A null destination is passed on with FORMAT_NONE, so the hook has to cope with it.
    g_compression(ref_ptr<Texture2>(this), destination, destination ? destination->getFormat() : FORMAT_NONE);
}

void Texture2XBox::updateMipLevelsOnGpu(ref_ptr<Texture2> destination) {
    if (!g_mipMapUpdate) {
        LOG_ERROR(Log::GFX, "mip-map update requested while no render-job engine runs it");
        return;
    }
    g_mipMapUpdate(ref_ptr<Texture2>(this), destination);
}

unsigned char* Texture2XBox::getFileInMemory(EFileFormat fileFormat, unsigned& size) {
    return textureFileInMemory(texture_, fileFormat, size, "Texture2XBox::getFileInMemory");
}

bool Texture2XBox::saveTexture(std::string fileName, EFileFormat fileFormat) const {
    if (!texture_) return false;
    return SUCCEEDED(D3DXSaveTextureToFileA(fileName.c_str(), savedFileFormat(fileFormat), texture_, nullptr));
}
