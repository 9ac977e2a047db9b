/*
 * Turns image files into Direct3D 9 textures by way of a cache of DDS files. loadTexture() fetches
 * the device, then hands over to the flat, cube or volume loader, which therefore must not be
 * entered without it. Each loader tries the cache file first; failing that, it checks the image's
 * header, converts the image in system memory, stores the DDS bytes and builds the final texture
 * from those bytes. Compression is settled at conversion, while the quality setting acts on flat
 * textures as their DDS is read, so one cache file serves every quality.
 */
#include "RendererDX9/ImageLoaderDX.h"

#include <d3dx9.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/TextureDDS.h"
#include "Renderer/Texture2.h"
#include "Renderer/Texture3.h"
#include "Renderer/TextureCube.h"

namespace {
// An image file or its converted cache: a 8192 x 8192 texture with its mip chain, uncompressed, fits.
constexpr uint64_t kMaxImageFileBytes = uint64_t{512} << 20;

// With these, "props/rock.png" is cached under "textures/rock.png.dds" and its thumbnail under
// "textures/rock.png.thumb.dds", both behind the storage prefix.
const char* const kCacheFolder = "textures/";
const char* const kCacheExtension = ".dds";
const char* const kThumbnailExtension = ".thumb.dds";
const char* const kConvertLabel = "ImageLoaderDX::loadTextureFromArbitraryFileFormat";
const char* const kConvertCubeLabel = "ImageLoaderDX::loadCubeTextureFromArbitraryFileFormat";
const char* const kConvertVolumeLabel = "ImageLoaderDX::loadVolumeTextureFromArbitraryFileFormat";
const char* const kReadCacheLabel = "ImageLoaderDX::loadTextureFromDDSFileFormat";
const char* const kThumbnailLabel = "ImageLoaderDX::createThumbnail";
// Levels dropped at the lowest and highest texture quality; every other quality drops one.
constexpr int kLowQuality = 0;
// Also the answer of textureQuality() when there is no renderer to ask.
constexpr int kHighQuality = 2;
constexpr int kLowQualityDrop = 2;
constexpr int kOtherQualityDrop = 1;
// What keeping the file's format takes off the quality drop: none is left.
constexpr int kKeepFormatDrop = -2;

// Compares without regard to case. The cast to unsigned char is needed because tolower is
// undefined for negative values, which a plain char above 127 can have.
bool iequals(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both strings must have ended, or "jp" would match "jpg".
    return i == a.size() && !b[i];
}

// D3DX takes 32-bit sizes. Files are read with a limit of 512 MiB, 536870912 bytes, so their sizes
// fit.
UINT sizeOf(const std::string& bytes) { return static_cast<UINT>(bytes.size()); }

// D3DX's answer on the image in memory; an image whose header it cannot read
// is taken to have alpha, so that no alpha is lost.
bool imageHasAlpha(const std::string& bytes) {
    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXGetImageInfoFromFileInMemory(bytes.data(), sizeOf(bytes), &info))) return true;
    return ImageLoaderDX::formatHasAlpha(info.Format);
}

// D3DFMT_UNKNOWN makes D3DX keep the file's own format, and `uncompressed` wins over `forceDXT1`.
// DXT1 takes half a byte per texel and DXT5 a whole one: the top level of a 1024 x 1024 image is
// 512 KiB or 1 MiB. With `forceDXT1` the header is not read at all.
D3DFORMAT compressedFormat(const TextureLoadDesc& desc, const std::string& bytes) {
    if (desc.uncompressed) return D3DFMT_UNKNOWN;
    return desc.forceDXT1 || !imageHasAlpha(bytes) ? D3DFMT_DXT1 : D3DFMT_DXT5;
}

// Zero asks D3DX for the whole chain down to 1 x 1, one for the top level alone.
UINT mipLevelsOf(const TextureLoadDesc& desc) { return desc.mipMaps ? 0 : 1; }

// The DDS bytes of a texture, or empty.
std::string ddsOf(IDirect3DBaseTexture9* texture) {
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, texture, nullptr)) || !buffer) return std::string();
    // Copied with an explicit length, since DDS data contains zero bytes, and before the buffer
    // that owns the memory is released.
    std::string bytes(static_cast<const char*>(buffer->GetBufferPointer()), buffer->GetBufferSize());
    buffer->Release();
    return bytes;
}

// False, with the reason logged, when the cache cannot take the file; the
// caller goes on with the texture it converted.
bool writeCacheFile(const std::string& path, const std::string& bytes, const std::string& source) {
    IOEngine* io = IOEngine::getInstance();
    if (path.empty()) {
        LOG_WARNING(Log::LOADING,
                    "\"" + source + "\" has no place in the texture cache; it is converted on every load");
        return false;
    }
    io->createFoldersFor(path);
    if (io->writeEntireFileBlocking(path, bytes.data(), bytes.size()) != IOSTATUS_OK) {
        LOG_WARNING(Log::LOADING, "the texture cache file \"" + path + "\" of \"" + source +
                                      "\" could not be written; the converted texture is used");
        return false;
    }
    return true;
}

IDirect3DDevice9* deviceOf(AbstractRenderer* renderer) {
    return renderer ? static_cast<IDirect3DDevice9*>(renderer->getDeviceHandle()) : nullptr;
}

// A 32 by 32 copy of a cache file, written beside it. False on any failure;
// the load does not depend on it.
bool createThumbnail(IDirect3DDevice9* device, const std::string& cacheBytes, const std::string& thumbnail,
                     const TextureLoadDesc& desc) {
    IDirect3DTexture9* small = nullptr;
    HRESULT hr;
    {
        // The inner block ends the lock as soon as D3DX is done, so encoding and writing the file
        // do not hold it.
        RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), kThumbnailLabel);
        // System memory is enough, as the texture is only saved and then released. The format is
        // judged from the cache bytes: a DXT1 cache gives a DXT1 thumbnail and a DXT5 one stays
        // DXT5. With mipmaps on, 32 texels give six levels.
        hr = D3DXCreateTextureFromFileInMemoryEx(
            device, cacheBytes.data(), sizeOf(cacheBytes), ImageLoaderDX::kThumbnailSize, ImageLoaderDX::kThumbnailSize,
            mipLevelsOf(desc), 0, compressedFormat(desc, cacheBytes), D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0,
            nullptr, nullptr, &small);
    }
    if (FAILED(hr) || !small) return false;
    const std::string bytes = ddsOf(small);
    small->Release();
    if (bytes.empty()) return false;
    return IOEngine::getInstance()->writeEntireFileBlocking(thumbnail, bytes.data(), bytes.size()) == IOSTATUS_OK;
}

}  // namespace

// The extension comes without its dot: "PNG" is accepted, ".png" is not.
bool ImageLoaderDX::isExtensionSupported(const std::string& extension) const {
    for (const char* e : {"jpg", "bmp", "png", "tga", "tif", "dds"})
        if (iequals(extension, e)) return true;
    return false;
}

// Keeps the image's own extension in the name, so "rock.png" and "rock.tga" get separate cache
// files. An empty result means there is no cache: cacheIsCurrent() then answers false and
// writeCacheFile() logs a warning and writes nothing.
std::string ImageLoaderDX::cachePathOf(const std::string& path) {
    // Named after the file name alone: images of one name share one cache file.
    const size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // A storage prefix without a path, or a path naming a folder, names no image.
    if (file.empty() || file.find(':') != std::string::npos || file == "." || file == "..") return std::string();
    return IO_PMEDIA_PREFIX + kCacheFolder + file + kCacheExtension;
}

std::string ImageLoaderDX::thumbnailPathOf(const std::string& path) {
    std::string cache = cachePathOf(path);
    if (cache.empty()) return cache;
    // Cuts the cache extension off the end, which relies on cachePathOf() appending it last.
    cache.resize(cache.size() - std::char_traits<char>::length(kCacheExtension));
    return cache + kThumbnailExtension;
}

// Lists the formats treated as opaque; whatever is not listed counts as having alpha, which costs
// a larger format rather than lost alpha. One-bit alpha is treated as none: A1R5G5B5 and DXT1
// answer false, so such images are compressed to DXT1.
bool ImageLoaderDX::formatHasAlpha(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_G32R32F:
    case D3DFMT_DXT1: return false;
    default: return true;
    }
}

// The bias adds to the quality's own drop: low quality with a bias of -1 drops 2 - 1 = 1 level,
// high quality with a bias of 1 also drops one. For `uncompressed` the bias is ignored and the sum
// is at most 2 - 2 = 0, so nothing is dropped. Negative sums become 0, which lets load2D() cast
// the result to unsigned.
int ImageLoaderDX::levelsToDrop(int textureQuality, const TextureLoadDesc& desc) {
    const int byQuality = textureQuality == kLowQuality    ? kLowQualityDrop
                          : textureQuality == kHighQuality ? 0
                                                           : kOtherQualityDrop;
    const int drop = byQuality + (desc.uncompressed ? kKeepFormatDrop : desc.detailBias);
    return drop < 1 ? 0 : drop;
}

// Judges an image by its header before any texels are decoded, so an oversized one is refused
// before memory for it is allocated. The loaders call it on source images, not on cache files.
bool ImageLoaderDX::checkImageHeader(IDirect3DDevice9* device, const std::string& path, const std::string& bytes,
                                     ImageKind kind) {
    D3DXIMAGE_INFO info{};
    if (bytes.empty() || FAILED(D3DXGetImageInfoFromFileInMemory(bytes.data(), sizeOf(bytes), &info))) {
        LOG_ERROR(Log::LOADING, "\"" + path + "\" is refused: its header is not that of an image file D3DX reads");
        return false;
    }
    D3DCAPS9 caps{};
    if (!device || FAILED(device->GetDeviceCaps(&caps))) {
        LOG_ERROR(Log::LOADING, "\"" + path + "\" is refused: the device does not tell the texture sizes it takes");
        return false;
    }
    const bool volume = kind == ImageKind::Volume;
    // A volume has one limit for all three axes; flat images and cube maps have separate limits
    // for width and height. Where the device takes 8192 x 8192, an image of 16384 x 512 is refused
    // for its width alone.
    const UINT maxWidth = volume ? caps.MaxVolumeExtent : caps.MaxTextureWidth;
    const UINT maxHeight = volume ? caps.MaxVolumeExtent : caps.MaxTextureHeight;
    const UINT depth = std::max<UINT>(info.Depth, 1);
    if (info.Width > maxWidth || info.Height > maxHeight || (volume && depth > caps.MaxVolumeExtent)) {
        std::string size = std::to_string(info.Width) + " x " + std::to_string(info.Height);
        std::string limit = std::to_string(maxWidth) + " x " + std::to_string(maxHeight);
        if (volume) {
            size += " x " + std::to_string(depth);
            limit += " x " + std::to_string(caps.MaxVolumeExtent);
        }
        LOG_ERROR(Log::LOADING, "\"" + path + "\" is refused: its header declares " + size + " texels, more than the " +
                                    limit + " the device takes");
        return false;
    }
    return true;
}

void ImageLoaderDX::logUndecodable(const std::string& path, HRESULT result) {
    // The text needs 11 characters: "0x", eight digits and the terminator. The cast to unsigned
    // prints a failure code in its usual form, such as 0x8876086C for D3DERR_INVALIDCALL.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    LOG_ERROR(Log::LOADING, "\"" + path + "\" is refused: its image data could not be decoded (D3DX error " +
                                std::string(code) + ")");
}

// A callback in `quality_` takes precedence over the renderer's setting.
int ImageLoaderDX::textureQuality() const {
    if (quality_) return quality_();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? static_cast<int>(renderer->getTextureQuality()) : kHighQuality;
}

ref_ptr<Texture> ImageLoaderDX::loadTexture(const std::string& name, const TextureLoadDesc& desc) {
    // Fetched anew on each load, so the loaders work on the current renderer's device rather than
    // one remembered from an earlier call.
    device_ = deviceOf(AbstractRenderer::getCurrentRenderer());
    if (!device_ || !IOEngine::getInstance() || !ResourceEngine::getInstance()) {
        LOG_ERROR(Log::LOADING, "no graphics device to load \"" + name + "\" on");
        return nullptr;
    }
    // A description with both flags set is loaded as a cube map.
    if (desc.cubeMap) return loadCube(name, desc);
    if (desc.volume) return loadVolume(name, desc);
    return load2D(name, desc);
}

namespace {

// Whether the cache file is to be used rather than the image converted again.
bool cacheIsCurrent(IOEngine* io, const std::string& source, const std::string& cache) {
    if (cache.empty()) return false;
    // With importing off, the cache counts as current without a look at the file times or even at
    // whether it exists. If it is missing, the caller's read fails and the image is converted
    // after all.
    if (!ResourceEngine::getImportTexturesEnabled()) return true;
    // Equal times count as current; only an image written later than its cache is converted again.
    return io->getLastFileWriteTime(source) <= io->getLastFileWriteTime(cache);
}

// A cube map or volume: the cache file when it is current and reads, else the
// image converted (its header checked first), stored as DDS in the cache and
// made from the bytes just stored, as a later load makes it from the cache
// file. `make` decodes bytes into a pool and leaves its result in `hr`. Null,
// with the reason logged, when nothing could be made.
template <class DxTexture, class Make>
DxTexture* readOrConvert(IOEngine* io, IDirect3DDevice9* device, const std::string& path, const std::string& cache,
                         ImageLoaderDX::ImageKind kind, const char* what, Make make, const HRESULT& hr) {
    std::string bytes;
    // A cache file that cannot be read or decoded is no error: control falls through to the
    // conversion, which writes the file anew.
    if (cacheIsCurrent(io, path, cache) &&
        io->readEntireFileBlocking(cache, bytes, kMaxImageFileBytes) == IOSTATUS_OK) {
        if (DxTexture* read = make(bytes, D3DPOOL_DEFAULT)) {
            io->logExternalFileAccess(cache);
            return read;
        }
    }
    std::string file;
    if (io->readEntireFileBlocking(path, file, kMaxImageFileBytes) != IOSTATUS_OK || file.empty()) return nullptr;
    if (!ImageLoaderDX::checkImageHeader(device, path, file, kind)) return nullptr;
    // Converted in system memory because the result has to be read back to be saved as DDS. The
    // textures handed to the caller are made in the default pool instead.
    DxTexture* converted = make(file, D3DPOOL_SYSTEMMEM);
    if (!converted) {
        // `hr` refers to the caller's variable that `make` writes, so here it holds the result of
        // the call just above. Another `make` in between would overwrite it.
        ImageLoaderDX::logUndecodable(path, hr);
        return nullptr;
    }
    bytes = ddsOf(converted);
    converted->Release();
    if (bytes.empty()) {
        LOG_ERROR(Log::LOADING, "\"" + path + "\" was decoded but could not be stored as DDS");
        return nullptr;
    }
    // The result is ignored on purpose of the flow: the texture comes from `bytes` in memory, and
    // a failed write only means converting again on the next load.
    writeCacheFile(cache, bytes, path);
    DxTexture* read = make(bytes, D3DPOOL_DEFAULT);
    if (!read)
        LOG_ERROR(Log::LOADING, std::string("the converted ") + what + " of \"" + path + "\" could not be read back");
    return read;
}

}  // namespace

// Follows the same path as readOrConvert(), but reads DDS bytes through the level-skipping loader
// and keeps a thumbnail beside the cache file.
ref_ptr<Texture> ImageLoaderDX::load2D(const std::string& path, const TextureLoadDesc& desc) {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = cachePathOf(path), thumbnail = thumbnailPathOf(path);
    ref_ptr<Texture2> texture = ResourceEngine::getInstance()->createTexture(TextureDesc(path.c_str()));
    if (!texture) return nullptr;
    // Applied when DDS bytes are read, never when they are written. The cache file keeps all its
    // levels, so a change of quality needs no new conversion.
    const unsigned drop = static_cast<unsigned>(levelsToDrop(textureQuality(), desc));
    auto readCache = [&](const std::string& bytes) -> IDirect3DTexture9* {
        RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), kReadCacheLabel);
        return loadDDSTextureSkippingLevels(device_, bytes.data(), bytes.size(), drop);
    };

    std::string bytes;
    if (cacheIsCurrent(io, path, cache) &&
        io->readEntireFileBlocking(cache, bytes, kMaxImageFileBytes) == IOSTATUS_OK) {
        if (IDirect3DTexture9* read = readCache(bytes)) {
            io->logExternalFileAccess(cache);
            // Fills in a missing thumbnail only. Its result is ignored, since the texture is
            // already loaded.
            if (!io->doesFileExist(thumbnail)) createThumbnail(device_, bytes, thumbnail, desc);
            // The texture is not released here: its reference passes on with the handle, stored as
            // an integer.
            texture->setImage(reinterpret_cast<uintptr_t>(read));
            return ref_ptr<Texture>(texture.get());
        }
    }

    std::string file;
    if (io->readEntireFileBlocking(path, file, kMaxImageFileBytes) != IOSTATUS_OK || file.empty()) return nullptr;
    if (!checkImageHeader(device_, path, file, ImageKind::Flat)) return nullptr;
    IDirect3DTexture9* converted = nullptr;
    HRESULT hr;
    {
        RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), kConvertLabel);
        // Keeps the file's own size. A 600 x 400 image stays 600 x 400, where D3DX_DEFAULT would
        // round it up to 1024 x 512.
        hr = D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), sizeOf(file), D3DX_DEFAULT_NONPOW2,
                                                 D3DX_DEFAULT_NONPOW2, mipLevelsOf(desc), 0,
                                                 compressedFormat(desc, file), D3DPOOL_SYSTEMMEM, D3DX_DEFAULT,
                                                 D3DX_DEFAULT, 0, nullptr, nullptr, &converted);
    }
    if (FAILED(hr) || !converted) {
        logUndecodable(path, hr);
        return nullptr;
    }
    // The DDS bytes replace whatever an unusable cache file left in `bytes`. From here on the
    // system memory texture is no longer needed.
    bytes = ddsOf(converted);
    converted->Release();
    if (bytes.empty()) {
        LOG_ERROR(Log::LOADING, "\"" + path + "\" was decoded but could not be stored as DDS");
        return nullptr;
    }
    const bool cached = writeCacheFile(cache, bytes, path);
    // The texture is made from the bytes just stored, as a later load makes it from the cache file.
    IDirect3DTexture9* read = readCache(bytes);
    if (!read) {
        LOG_ERROR(Log::LOADING, "the converted image of \"" + path + "\" could not be read back");
        return nullptr;
    }
    // A newly written cache file always gets a new thumbnail, even over an existing one, which may
    // show the older image. Without a cache file none is made.
    if (cached) createThumbnail(device_, bytes, thumbnail, desc);
    texture->setImage(reinterpret_cast<uintptr_t>(read));
    return ref_ptr<Texture>(texture.get());
}

ref_ptr<Texture> ImageLoaderDX::loadCube(const std::string& path, const TextureLoadDesc& desc) {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = cachePathOf(path);
    ref_ptr<TextureCube> texture = ResourceEngine::getInstance()->createTextureCube(TextureDesc(path.c_str()));
    if (!texture) return nullptr;
    // Cube maps do not go through compressedFormat(): unless `uncompressed` is set they become
    // DXT1, whatever alpha the file has. The quality setting and `detailBias` play no part for
    // them either.
    const D3DFORMAT format = desc.uncompressed ? D3DFMT_UNKNOWN : D3DFMT_DXT1;
    HRESULT hr = D3D_OK;
    // readOrConvert() calls this up to three times: on the cache file, on the source image and on
    // the new DDS bytes. Each call overwrites `hr`, captured by reference, and holds the render
    // context lock until it returns.
    auto make = [&](const std::string& bytes, D3DPOOL pool) -> IDirect3DCubeTexture9* {
        IDirect3DCubeTexture9* cube = nullptr;
        RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), kConvertCubeLabel);
        hr = D3DXCreateCubeTextureFromFileInMemoryEx(device_, bytes.data(), sizeOf(bytes), D3DX_DEFAULT,
                                                     mipLevelsOf(desc), 0, format, pool, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                     nullptr, nullptr, &cube);
        return FAILED(hr) ? nullptr : cube;
    };

    IDirect3DCubeTexture9* read =
        readOrConvert<IDirect3DCubeTexture9>(io, device_, path, cache, ImageKind::Cube, "cube map", make, hr);
    if (!read) return nullptr;
    texture->setImage(reinterpret_cast<uintptr_t>(read));
    return ref_ptr<Texture>(texture.get());
}

// Volumes take the same route as cube maps and likewise ignore the texture quality; only the
// format is chosen as for flat images.
ref_ptr<Texture> ImageLoaderDX::loadVolume(const std::string& path, const TextureLoadDesc& desc) {
    IOEngine* io = IOEngine::getInstance();
    const std::string cache = cachePathOf(path);
    ref_ptr<Texture3> texture = ResourceEngine::getInstance()->createTexture3D(TextureDesc(path.c_str()));
    if (!texture) return nullptr;
    HRESULT hr = D3D_OK;
    auto make = [&](const std::string& bytes, D3DPOOL pool) -> IDirect3DVolumeTexture9* {
        IDirect3DVolumeTexture9* volume = nullptr;
        RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), kConvertVolumeLabel);
        // The format is judged from the bytes passed in. On the second pass these are the
        // converted DDS, so DXT1 data is asked for as DXT1 again and DXT5 as DXT5. D3DX_DEFAULT
        // rounds each of the three sizes up to a power of two: 100 x 60 x 20 becomes 128 x 64 x
        // 32.
        hr = D3DXCreateVolumeTextureFromFileInMemoryEx(
            device_, bytes.data(), sizeOf(bytes), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, mipLevelsOf(desc), 0,
            compressedFormat(desc, bytes), pool, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &volume);
        return FAILED(hr) ? nullptr : volume;
    };

    IDirect3DVolumeTexture9* read =
        readOrConvert<IDirect3DVolumeTexture9>(io, device_, path, cache, ImageKind::Volume, "volume", make, hr);
    if (!read) return nullptr;
    texture->setImage(reinterpret_cast<uintptr_t>(read));
    return ref_ptr<Texture>(texture.get());
}
