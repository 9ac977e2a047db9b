// D3DX texture loading, saving and filling: thin wrappers that move texels
// between the software device's textures and the image layer.
#include <d3dx9.h>
#include <d3dximage/DdsCodec.h>
#include <d3dximage/ImageCodec.h>
#include <d3dximage/ImageFilter.h>
#include <d3dximage/PixelConverter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "D3D9Internal.h"

namespace platform {
namespace d3d9 {
namespace {

// Backs D3DXCreateBuffer and the saves to memory. The size is fixed at construction and the bytes
// start as zero; the pointer stays the same for the object's life, since the vector is not
// resized.
class BufferImpl : public ComObject<ID3DXBuffer> {
public:
    explicit BufferImpl(DWORD size) : bytes_(size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<BYTE> bytes_;
};

using d3dximage::Image;
using d3dximage::ImageType;
using d3dximage::SurfaceFormat;

// The bytes a level holds, in the tight layout the image layer uses. The
// device stores levels tightly too, so this is a plain copy. A device with
// GPU copies brings the bytes up to date first and takes them as changed.
TexelBytes* surfaceBytes(SurfaceImpl* s) {
    if (!s || s->isDepth()) return nullptr;
    if (s->device()) {
        s->device()->surfaceRead(s);
        s->device()->surfaceUnlocked(s);
    }
    return &s->bytes();
}

TexelBytes* d3dxLevelBytes(IDirect3DBaseTexture9* texture, UINT face, UINT level) {
    // Only a cube texture has faces beyond 0, so the other kinds answer null for them. The pointer
    // leads into the device's own storage, not to a copy, and the callers here hold stateLock()
    // while they use it. A texture of another implementation fails all three casts and also gives
    // null.
    if (auto* t = dynamic_cast<TextureImpl*>(texture)) return surfaceBytes(face == 0 ? t->level(level) : nullptr);
    if (auto* c = dynamic_cast<CubeTextureImpl*>(texture)) return surfaceBytes(c->surface(face, level));
    if (auto* v = dynamic_cast<VolumeTextureImpl*>(texture)) {
        VolumeImpl* vol = face == 0 ? v->volume(level) : nullptr;
        if (vol && v->device()) v->device()->volumeUnlocked(vol);
        return vol ? &vol->bytes : nullptr;
    }
    return nullptr;
}

// Reads the shape from level 0 and tells the three kinds of texture apart by dynamic_cast. Flat
// and cube textures get a depth of 1, and a cube's height is its width. On false the outputs are
// left unset.
bool describe(IDirect3DBaseTexture9* texture, ImageType& type, D3DFORMAT& format, UINT& w, UINT& h, UINT& d,
              UINT& levels) {
    if (auto* t = dynamic_cast<TextureImpl*>(texture)) {
        type = ImageType::Texture;
        format = t->format();
        w = t->level(0)->width;
        h = t->level(0)->height;
        d = 1;
        levels = t->levels();
        return true;
    }
    if (auto* c = dynamic_cast<CubeTextureImpl*>(texture)) {
        type = ImageType::Cube;
        format = c->format();
        w = h = c->surface(0, 0)->width;
        d = 1;
        levels = c->levels();
        return true;
    }
    if (auto* v = dynamic_cast<VolumeTextureImpl*>(texture)) {
        type = ImageType::Volume;
        format = v->format();
        w = v->volume(0)->width;
        h = v->volume(0)->height;
        d = v->volume(0)->depth;
        levels = v->levels();
        return true;
    }
    return false;
}

HRESULT imageFromTexture(IDirect3DBaseTexture9* texture, Image& image) {
    ImageType type;
    D3DFORMAT format;
    UINT w, h, d, levels;
    if (!texture || !describe(texture, type, format, w, h, d, levels)) return D3DERR_INVALIDCALL;
    // The cast carries the format number over unchanged, which needs SurfaceFormat and D3DFORMAT
    // to use the same values.
    if (!image.create(type, static_cast<SurfaceFormat>(format), w, h, d, levels)) return D3DERR_INVALIDCALL;
    for (UINT face = 0; face < image.faces(); ++face) {
        for (UINT level = 0; level < levels; ++level) {
            const TexelBytes* bytes = d3dxLevelBytes(texture, face, level);
            // Both sides must agree on the size of a level before the copy; a depth surface has no
            // bytes to offer and ends here as well.
            if (!bytes || bytes->size() != image.levelSize(level)) return D3DERR_INVALIDCALL;
            std::memcpy(image.levelData(face, level), bytes->data(), bytes->size());
        }
    }
    return D3D_OK;
}

// The counterpart of imageFromTexture. It stops at the first level whose size differs, with the
// earlier ones already copied; the file loads then release the new texture.
HRESULT imageToTexture(const Image& image, IDirect3DBaseTexture9* texture) {
    for (UINT face = 0; face < image.faces(); ++face) {
        for (UINT level = 0; level < image.levels(); ++level) {
            TexelBytes* bytes = d3dxLevelBytes(texture, face, level);
            if (!bytes || bytes->size() != image.levelSize(level)) return D3DERR_INVALIDCALL;
            std::memcpy(bytes->data(), image.levelData(face, level), bytes->size());
        }
    }
    return D3D_OK;
}

UINT roundUpPow2(UINT v) {
    // 300 becomes 512, 256 stays 256 and 0 becomes 1. The second loop condition stops at the
    // highest bit, where one more shift would turn `p` into 0 and the loop would not end.
    UINT p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// For a file 300 wide, D3DX_DEFAULT or 0 gives 512, D3DX_DEFAULT_NONPOW2 or D3DX_FROM_FILE gives
// 300, and any other request, such as 640, is taken as it is.
UINT chosenSize(UINT requested, UINT fromFile) {
    if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return fromFile;
    if (requested == 0 || requested == D3DX_DEFAULT) return roundUpPow2(fromFile);
    return requested;
}

// What a load makes of an image of the file's size, levels and format.
struct Shaped {
    UINT width, height, levels;
    D3DFORMAT format;
};

// Used by both the decoding path and ddsAsStored, so the two agree on what the default arguments
// mean.
Shaped shapeOf(ImageType wanted, UINT width, UINT height, UINT mipLevels, D3DFORMAT format, UINT fileWidth,
               UINT fileHeight, UINT fileDepth, UINT fileLevels, D3DFORMAT fileFormat) {
    Shaped out;
    out.width = chosenSize(width, fileWidth);
    out.height = wanted == ImageType::Cube ? out.width : chosenSize(height, fileHeight);
    UINT levels = mipLevels;
    if (mipLevels == D3DX_FROM_FILE) {
        levels = fileLevels;
    } else if (mipLevels == D3DX_DEFAULT || mipLevels == 0) {
        // Zero stands for the whole chain until the chain length is known below.
        levels = 0;
    }
    const UINT chain = d3dximage::fullMipChainLength(out.width, out.height, fileDepth);
    // With a chain of 9, a request for 12 is cut to 9, one for 0 becomes 9 and one for 3 stays 3.
    if (levels > chain) levels = chain;
    out.levels = levels == 0 ? chain : levels;
    out.format = format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE ? fileFormat : format;
    return out;
}

void applyColorKey(Image& image, D3DCOLOR key) {
    // A key of 0 turns keying off. Volumes and formats that cannot be converted are left as they
    // are.
    if (key == 0 || !d3dximage::isConvertible(image.format()) || image.type() == ImageType::Volume) return;
    for (UINT face = 0; face < image.faces(); ++face) {
        for (UINT level = 0; level < image.levels(); ++level) {
            const UINT w = image.levelWidth(level), h = image.levelHeight(level);
            std::vector<d3dximage::Color> colors;
            if (!d3dximage::decodeSurface(image.levelData(face, level), image.rowPitch(level), image.format(), w, h,
                                          colors)) {
                continue;
            }
            for (d3dximage::Color& c : colors) {
                // Rounds a channel to 8 bits after clamping, so 1.2 gives 255 and 0.5 gives 128.
                // Alpha is part of the comparison: the key 0xFF000000 matches opaque black but not
                // black with alpha 0.
                auto byte = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
                if (D3DCOLOR_ARGB(byte(c.a), byte(c.r), byte(c.g), byte(c.b)) == key) c = d3dximage::Color{};
            }
            d3dximage::encodeSurface(colors.data(), w, h, image.format(), image.levelData(face, level),
                                     image.rowPitch(level));
        }
    }
}

void fillInfo(const d3dximage::ImageInfo& info, D3DXIMAGE_INFO* out) {
    if (!out) return;
    out->Width = info.width;
    out->Height = info.height;
    out->Depth = info.depth;
    out->MipLevels = info.levels;
    // These casts rely on the image layer numbering formats, types and file formats as D3D9 and
    // D3DX do.
    out->Format = static_cast<D3DFORMAT>(info.format);
    out->ResourceType = static_cast<D3DRESOURCETYPE>(info.type);
    out->ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(info.fileFormat);
}

// The description of an image as it was decoded (without the levels the load skipped).
d3dximage::ImageInfo loadedInfo(const Image& image, d3dximage::ImageFileFormat fileFormat) {
    d3dximage::ImageInfo loaded;
    loaded.width = image.width();
    loaded.height = image.height();
    loaded.depth = image.depth();
    loaded.levels = image.levels();
    loaded.format = image.format();
    loaded.type = image.type();
    loaded.fileFormat = fileFormat;
    return loaded;
}

// Decodes the file and shapes it into the size, levels and format asked for.
HRESULT prepareImage(const void* data, UINT size, ImageType wanted, UINT width, UINT height, UINT mipLevels,
                     D3DFORMAT format, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                     Image& out) {
    if (!data || size == 0) return D3DERR_INVALIDCALL;
    d3dximage::ImageFileFormat fileFormat;
    if (!d3dximage::detectImageFileFormat(data, size, fileFormat)) return D3DXERR_INVALIDDATA;
    // The skip count sits in the upper bits of mipFilter: 2 << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT asks
    // for two levels to be skipped. D3DX_DEFAULT has every bit set and would read as the largest
    // possible skip, so it is tested first.
    const UINT skip =
        mipFilter == D3DX_DEFAULT ? 0u : (mipFilter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK;
    // The decoder reads the header itself: it is not read a second time for
    // the description.
    Image image;
    if (!d3dximage::decodeImageFile(data, size, image, nullptr, skip)) return D3DXERR_INVALIDDATA;
    // The skipped levels are not part of what was loaded.
    if (srcInfo) fillInfo(loadedInfo(image, fileFormat), srcInfo);
    // A cube load needs a cube file, and a cube file fits no other load. A volume file passes here
    // and is refused by createFromFile. srcInfo has been filled by now, so it describes the file
    // even when the load is refused.
    if (wanted == ImageType::Cube && image.type() != ImageType::Cube) return D3DXERR_INVALIDDATA;
    if (wanted != ImageType::Cube && image.type() == ImageType::Cube) return D3DXERR_INVALIDDATA;

    const Shaped shaped = shapeOf(wanted, width, height, mipLevels, format, image.width(), image.height(),
                                  image.depth(), image.levels(), static_cast<D3DFORMAT>(image.format()));
    const UINT w = shaped.width, h = shaped.height, levels = shaped.levels;
    if (w == 0 || h == 0 || w > d3dximage::kMaxDimension || h > d3dximage::kMaxDimension) return D3DERR_INVALIDCALL;

    if (w != image.width() || h != image.height()) {
        // Only the low byte names the filter; higher bits carry flags such as mirroring. None and
        // point map to ResizeFilter::Point, and the other kinds, D3DX_DEFAULT among them, use
        // linear.
        const DWORD kind = filter & 0xFFu;
        const auto resize = kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT ? d3dximage::ResizeFilter::Point
                                                                                  : d3dximage::ResizeFilter::Linear;
        Image resized;
        // resizeImage also produces the wanted number of levels, which is why setMipLevels is
        // called only when the size stays as it is.
        if (!d3dximage::resizeImage(image, w, h, image.depth(), levels, resize, resized)) return D3DXERR_INVALIDDATA;
        image = std::move(resized);
    } else if (levels != image.levels()) {
        if (!d3dximage::setMipLevels(image, levels)) return D3DXERR_INVALIDDATA;
    }
    const D3DFORMAT target = shaped.format;
    if (static_cast<D3DFORMAT>(image.format()) != target) {
        Image converted;
        if (!d3dximage::convertImage(image, static_cast<SurfaceFormat>(target), converted)) return D3DXERR_INVALIDDATA;
        image = std::move(converted);
    }
    // The key is compared with the texels as they stand after resizing and conversion, not with
    // those in the file.
    applyColorKey(image, colorKey);
    out = std::move(image);
    return D3D_OK;
}

// What the caller of a file load asks the image to become.
struct ImageShape {
    // Callers fill this by position, so the order of the members must match their brace lists. For
    // a cube, both width and height carry the edge.
    ImageType type;
    UINT width, height, mipLevels;
    D3DFORMAT format;
    DWORD filter, mipFilter;
    D3DCOLOR colorKey;
};

// True for a DDS file whose size, levels and format are what the caller asks
// for, with nothing to skip or key out: its levels go straight from the file
// into the texture, with its header read once and no image in between.
bool ddsAsStored(const void* data, UINT size, const ImageShape& shape, d3dximage::ImageInfo& info) {
    // `info` may be written even when the answer is false; createFromFile uses it only on true.
    d3dximage::ImageFileFormat fileFormat;
    if (!data || size == 0 || !d3dximage::detectImageFileFormat(data, size, fileFormat) ||
        fileFormat != d3dximage::ImageFileFormat::DDS || !d3dximage::readDdsInfo(data, size, info)) {
        return false;
    }
    if (info.type != shape.type || shape.colorKey != 0) return false;
    if (shape.mipFilter != D3DX_DEFAULT &&
        ((shape.mipFilter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK) != 0) {
        return false;
    }
    const D3DFORMAT fileFormatD3D = static_cast<D3DFORMAT>(info.format);
    // A 256x256 file asked for with D3DX_DEFAULT keeps its size and qualifies, provided it has the
    // full chain; a 300x200 one would become 512x256 and takes the decoding path.
    const Shaped shaped = shapeOf(shape.type, shape.width, shape.height, shape.mipLevels, shape.format, info.width,
                                  info.height, info.depth, info.levels, fileFormatD3D);
    return shaped.width == info.width && shaped.height == info.height && shaped.levels == info.levels &&
           shaped.format == fileFormatD3D;
}

// Copies every face and level of a DDS file, as readDdsInfo described it, into
// a texture of the same shape.
HRESULT ddsToTexture(const void* data, const d3dximage::ImageInfo& info, IDirect3DBaseTexture9* texture) {
    const auto* at = static_cast<const BYTE*>(data) + d3dximage::kDdsFileHeaderBytes;
    // The file keeps the levels of a face together, largest first, and then goes on with the next
    // face, so one running pointer is enough.
    const UINT faces = info.type == ImageType::Cube ? 6 : 1;
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < info.levels; ++level) {
            // Levels halve and stop at 1: a width of 8 gives 1 at level 3 and also at level 4,
            // where the shift alone would give 0.
            const uint64_t bytes = d3dximage::surfaceSize(info.format, std::max(info.width >> level, 1u),
                                                          std::max(info.height >> level, 1u));
            TexelBytes* levelData = d3dxLevelBytes(texture, face, level);
            // A level the texture lacks, or one with another size, would put the following levels
            // out of step, so it ends the copy.
            if (!levelData || levelData->size() != bytes) return D3DERR_INVALIDCALL;
            std::memcpy(levelData->data(), at, levelData->size());
            at += bytes;
        }
    }
    return D3D_OK;
}

// The common body of the file loads: the image shaped as asked, a texture of
// its size, levels and format made by `create` and filled with its levels.
template <class Made, class Create>
HRESULT createFromFile(IDirect3DDevice9* device, const void* data, UINT size, const ImageShape& shape,
                       D3DXIMAGE_INFO* srcInfo, Made** out, Create create) {
    // `create` hands over a reference that is released if the copy fails and passed to the caller
    // otherwise. `*out` stays null until the texture is filled, so the caller does not get a
    // half-loaded one.
    if (!device || !out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    d3dximage::ImageInfo stored;
    if (ddsAsStored(data, size, shape, stored)) {
        if (srcInfo) fillInfo(stored, srcInfo);
        // Held over creation and filling, so no other holder of the lock meets the texture before
        // its texels are in.
        std::lock_guard<DeviceLock> guard(stateLock());
        Made* created = nullptr;
        if (HRESULT hr =
                create(stored.width, stored.height, stored.levels, static_cast<D3DFORMAT>(stored.format), &created);
            FAILED(hr)) {
            return hr;
        }
        if (HRESULT hr = ddsToTexture(data, stored, created); FAILED(hr)) {
            created->Release();
            return hr;
        }
        *out = created;
        return D3D_OK;
    }
    Image image;
    // Decoding, resizing and conversion run before the lock is taken, so other threads that need
    // the device are not held up by them.
    if (HRESULT hr = prepareImage(data, size, shape.type, shape.width, shape.height, shape.mipLevels, shape.format,
                                  shape.filter, shape.mipFilter, shape.colorKey, srcInfo, image);
        FAILED(hr)) {
        return hr;
    }
    // prepareImage lets a volume through for a flat load; it has no place in a flat texture, whose
    // levels have no depth.
    if (image.type() == ImageType::Volume) return D3DXERR_INVALIDDATA;
    std::lock_guard<DeviceLock> guard(stateLock());
    Made* created = nullptr;
    if (HRESULT hr =
            create(image.width(), image.height(), image.levels(), static_cast<D3DFORMAT>(image.format()), &created);
        FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = imageToTexture(image, created); FAILED(hr)) {
        created->Release();
        return hr;
    }
    *out = created;
    return D3D_OK;
}

bool levelsLockable(IDirect3DBaseTexture9* texture) {
    // Level 0 answers for the whole texture. fill() refuses a texture that the application itself
    // could not lock.
    if (auto* t = dynamic_cast<TextureImpl*>(texture)) return t->level(0)->lockable;
    if (auto* c = dynamic_cast<CubeTextureImpl*>(texture)) return c->surface(0, 0)->lockable;
    if (auto* v = dynamic_cast<VolumeTextureImpl*>(texture)) return v->volume(0)->lockable;
    return false;
}

bool anyLevelLocked(IDirect3DBaseTexture9* texture) {
    if (auto* t = dynamic_cast<TextureImpl*>(texture)) {
        for (UINT i = 0; i < t->levels(); ++i) {
            if (t->level(i)->locked) return true;
        }
    } else if (auto* c = dynamic_cast<CubeTextureImpl*>(texture)) {
        for (UINT f = 0; f < 6; ++f) {
            for (UINT i = 0; i < c->levels(); ++i) {
                if (c->surface(f, i)->locked) return true;
            }
        }
    } else if (auto* v = dynamic_cast<VolumeTextureImpl*>(texture)) {
        for (UINT i = 0; i < v->levels(); ++i) {
            if (v->volume(i)->locked) return true;
        }
    }
    return false;
}

HRESULT fill(IDirect3DBaseTexture9* texture, const d3dximage::FillFunction& function) {
    std::lock_guard<DeviceLock> guard(stateLock());
    // A locked level is in the application's hands, and the copy back would overwrite what it is
    // writing there. The casts in levelsLockable also turn away textures of another
    // implementation.
    if (!texture || !levelsLockable(texture) || anyLevelLocked(texture)) return D3DERR_INVALIDCALL;
    Image image;
    // Gives fillImage an image of the same kind, size, format and levels as the texture, so that
    // imageToTexture finds matching level sizes afterwards.
    if (HRESULT hr = imageFromTexture(texture, image); FAILED(hr)) return hr;
    if (!d3dximage::fillImage(image, function)) return D3DERR_INVALIDCALL;
    return imageToTexture(image, texture);
}
}  // namespace
}  // namespace d3d9
}  // namespace platform

using namespace platform::d3d9;

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new BufferImpl(numBytes);
    return D3D_OK;
}

// No levels are skipped here, so the count is that of the file, unlike the srcInfo of a load that
// asks for a skip.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
    if (!data || size == 0 || !info) return D3DERR_INVALIDCALL;
    d3dximage::ImageInfo found;
    if (!d3dximage::getImageFileInfo(data, size, found)) return D3DXERR_INVALIDDATA;
    fillInfo(found, info);
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY*, IDirect3DTexture9** texture) {
    // The shape does not carry usage and pool; they reach CreateTexture through the lambda, which
    // runs before this call returns, so its captured references stay valid.
    const ImageShape shape{ImageType::Texture, width, height, mipLevels, format, filter, mipFilter, colorKey};
    return createFromFile(device, data, size, shape, srcInfo, texture,
                          [&](UINT w, UINT h, UINT levels, D3DFORMAT made, IDirect3DTexture9** created) {
                              return device->CreateTexture(w, h, levels, usage, made, pool, created, nullptr);
                          });
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
    // The defaults mean sides rounded up to powers of two, a full mip chain and the file's own
    // format; the key of 0 means no keying.
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, texture);
}

namespace {

// The whole of a native file, or false.
bool readNativeFile(const char* path, std::vector<BYTE>& out) {
    if (!path) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    out.clear();
    BYTE buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it has to be asked before fclose.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    // Callers cast the size to UINT, so a longer file is refused rather than cut short.
    return ok && out.size() <= UINT(-1);
}

// A flat image as a volume one slice deep: the level layout is the same.
bool asVolume(const Image& flat, Image& volume) {
    // Cubes are turned away before this is called, so face 0 holds all there is to copy.
    if (!volume.create(ImageType::Volume, flat.format(), flat.width(), flat.height(), 1, flat.levels())) return false;
    for (UINT level = 0; level < flat.levels(); ++level) {
        if (volume.levelSize(level) != flat.levelSize(level)) return false;
        std::memcpy(volume.levelData(0, level), flat.levelData(0, level), flat.levelSize(level));
    }
    return true;
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileA(const char* file, D3DXIMAGE_INFO* info) {
    if (!file || !info) return D3DERR_INVALIDCALL;
    std::vector<BYTE> bytes;
    // A file that is missing, unreadable or empty gives the same D3DERR_INVALIDCALL; contents that
    // are not recognised give D3DXERR_INVALIDDATA later.
    if (!readNativeFile(file, bytes) || bytes.empty()) return D3DERR_INVALIDCALL;
    return D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), info);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture) {
    // Cleared before the file is read, so a failed open also leaves null. A null `texture` is
    // refused later by createFromFile.
    if (texture) *texture = nullptr;
    std::vector<BYTE> bytes;
    if (!readNativeFile(file, bytes) || bytes.empty()) return D3DERR_INVALIDCALL;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width, height,
                                               mipLevels, usage, format, pool, filter, mipFilter, colorKey, srcInfo,
                                               palette, texture);
}

HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  D3DCOLOR, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                                  IDirect3DVolumeTexture9** volumeTexture) {
    // Follows the steps of prepareImage with depth added; the colour key and palette parameters
    // are unnamed and have no effect.
    if (!device || !volumeTexture || !data || size == 0) return D3DERR_INVALIDCALL;
    *volumeTexture = nullptr;
    d3dximage::ImageFileFormat fileFormat;
    if (!d3dximage::detectImageFileFormat(data, size, fileFormat)) return D3DXERR_INVALIDDATA;
    const UINT skip =
        mipFilter == D3DX_DEFAULT ? 0u : (mipFilter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK;
    Image image;
    if (!d3dximage::decodeImageFile(data, size, image, nullptr, skip)) return D3DXERR_INVALIDDATA;
    if (image.type() == ImageType::Cube) return D3DXERR_INVALIDDATA;
    if (srcInfo) fillInfo(loadedInfo(image, fileFormat), srcInfo);
    // A flat file loads as a volume one slice deep. srcInfo has been filled already and still
    // reports the flat type.
    if (image.type() != ImageType::Volume) {
        Image volume;
        if (!asVolume(image, volume)) return D3DXERR_INVALIDDATA;
        image = std::move(volume);
    }
    const UINT w = chosenSize(width, image.width()), h = chosenSize(height, image.height());
    // Depth follows the same rule as the sides: 5 slices become 8 with D3DX_DEFAULT and stay 5
    // with D3DX_DEFAULT_NONPOW2.
    const UINT d = chosenSize(depth, image.depth());
    if (w == 0 || h == 0 || d == 0 || w > d3dximage::kMaxDimension || h > d3dximage::kMaxDimension ||
        d > d3dximage::kMaxVolumeDepth) {
        return D3DERR_INVALIDCALL;
    }
    const UINT chain = d3dximage::fullMipChainLength(w, h, d);
    // D3DX_FROM_FILE keeps the count left after the skip; the default and 0 ask for the whole
    // chain, and the next step caps an explicit count that is too high.
    UINT levels = mipLevels == D3DX_FROM_FILE                     ? image.levels()
                  : (mipLevels == D3DX_DEFAULT || mipLevels == 0) ? chain
                                                                  : mipLevels;
    levels = std::min(levels, chain);
    if (w != image.width() || h != image.height() || d != image.depth()) {
        const DWORD kind = filter & 0xFFu;
        const auto resize = kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT ? d3dximage::ResizeFilter::Point
                                                                                  : d3dximage::ResizeFilter::Linear;
        Image resized;
        if (!d3dximage::resizeImage(image, w, h, d, levels, resize, resized)) return D3DXERR_INVALIDDATA;
        image = std::move(resized);
    } else if (levels != image.levels()) {
        if (!d3dximage::setMipLevels(image, levels)) return D3DXERR_INVALIDDATA;
    }
    const D3DFORMAT target =
        format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE ? static_cast<D3DFORMAT>(image.format()) : format;
    if (static_cast<D3DFORMAT>(image.format()) != target) {
        Image converted;
        if (!d3dximage::convertImage(image, static_cast<SurfaceFormat>(target), converted)) return D3DXERR_INVALIDDATA;
        image = std::move(converted);
    }
    // Taken only now, as in createFromFile, since the work above touches no device state.
    std::lock_guard<DeviceLock> guard(stateLock());
    IDirect3DVolumeTexture9* created = nullptr;
    if (HRESULT hr = device->CreateVolumeTexture(image.width(), image.height(), image.depth(), image.levels(), usage,
                                                 static_cast<D3DFORMAT>(image.format()), pool, &created, nullptr);
        FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = imageToTexture(image, created); FAILED(hr)) {
        created->Release();
        return hr;
    }
    *volumeTexture = created;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* srcInfo, PALETTEENTRY*,
                                                IDirect3DCubeTexture9** cubeTexture) {
    // The edge goes in twice, but shapeOf takes a cube's height from its width; the lambda
    // likewise ignores the height it is given.
    const ImageShape shape{ImageType::Cube, edge, edge, mipLevels, format, filter, mipFilter, colorKey};
    return createFromFile(device, data, size, shape, srcInfo, cubeTexture,
                          [&](UINT edge, UINT, UINT levels, D3DFORMAT made, IDirect3DCubeTexture9** created) {
                              return device->CreateCubeTexture(edge, levels, usage, made, pool, created, nullptr);
                          });
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                              IDirect3DCubeTexture9** cubeTexture) {
    // A managed pool is what D3DX picks; a 9Ex device refuses it, as the real one does.
    return D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                   D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                   cubeTexture);
}

HRESULT D3DXSaveTextureToFileInMemory(ID3DXBuffer** destBuffer, D3DXIMAGE_FILEFORMAT format,
                                      IDirect3DBaseTexture9* texture, const PALETTEENTRY*) {
    if (!destBuffer || !texture) return D3DERR_INVALIDCALL;
    *destBuffer = nullptr;
    // D3DXIFF_DDS is the last format accepted: BMP, JPG, TGA, PNG and DDS pass this test, while
    // later ones such as PPM and HDR are refused.
    if (format > D3DXIFF_DDS) return D3DERR_INVALIDCALL;
    Image image;
    {
        // The lock covers only the copy out of the texture; encoding works on that copy
        // afterwards.
        std::lock_guard<DeviceLock> guard(stateLock());
        if (HRESULT hr = imageFromTexture(texture, image); FAILED(hr)) return hr;
    }
    std::vector<uint8_t> bytes;
    if (!d3dximage::encodeImageFile(image, static_cast<d3dximage::ImageFileFormat>(format), bytes)) {
        return D3DERR_INVALIDCALL;
    }
    auto* buffer = new BufferImpl(static_cast<DWORD>(bytes.size()));
    std::memcpy(buffer->GetBufferPointer(), bytes.data(), bytes.size());
    *destBuffer = buffer;
    return D3D_OK;
}

HRESULT D3DXSaveTextureToFileA(const char* destFile, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette) {
    if (!destFile) return D3DERR_INVALIDCALL;
    ID3DXBuffer* buffer = nullptr;
    // Encoding comes before fopen, so a texture that cannot be encoded does not truncate an
    // existing file.
    if (HRESULT hr = D3DXSaveTextureToFileInMemory(&buffer, format, texture, palette); FAILED(hr)) return hr;
    FILE* file = std::fopen(destFile, "wb");
    bool written = false;
    if (file) {
        written = std::fwrite(buffer->GetBufferPointer(), 1, buffer->GetBufferSize(), file) == buffer->GetBufferSize();
        // fclose flushes what is still buffered and can fail, so it counts towards the result. It
        // stands first in the expression so that the file is closed even after a short write.
        written = std::fclose(file) == 0 && written;
    }
    buffer->Release();
    return written ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3DXFillTexture(IDirect3DTexture9* texture, LPD3DXFILL2D function, void* data) {
    if (!function) return D3DERR_INVALIDCALL;
    // Adapts the D3DX callback to the one the image layer expects: only two of the three
    // coordinates are passed on. The guard in fill() is held across fillImage.
    return fill(texture, [&](d3dximage::Color& out, const float coord[3], const float size[3]) {
        D3DXVECTOR4 colour{0, 0, 0, 0};
        const D3DXVECTOR2 c{coord[0], coord[1]}, s{size[0], size[1]};
        function(&colour, &c, &s, data);
        out = d3dximage::Color{colour.x, colour.y, colour.z, colour.w};
    });
}

namespace {
// Shared by cube and volume fills, whose callbacks take three components. The colour starts at
// zero, so a callback that does not write it yields zeros.
HRESULT fill3D(IDirect3DBaseTexture9* texture, LPD3DXFILL3D function, void* data) {
    if (!function) return D3DERR_INVALIDCALL;
    return platform::d3d9::fill(texture, [&](d3dximage::Color& out, const float coord[3], const float size[3]) {
        D3DXVECTOR4 colour{0, 0, 0, 0};
        const D3DXVECTOR3 c(coord[0], coord[1], coord[2]), s(size[0], size[1], size[2]);
        function(&colour, &c, &s, data);
        out = d3dximage::Color{colour.x, colour.y, colour.z, colour.w};
    });
}
}  // namespace

HRESULT D3DXFillCubeTexture(IDirect3DCubeTexture9* texture, LPD3DXFILL3D function, void* data) {
    return fill3D(texture, function, data);
}

HRESULT D3DXFillVolumeTexture(IDirect3DVolumeTexture9* texture, LPD3DXFILL3D function, void* data) {
    return fill3D(texture, function, data);
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    // Zero and D3DX_DEFAULT both become 256. For mip levels the default becomes 0, which
    // CreateTexture takes as a full chain.
    const auto chosen = [](UINT v) { return v == 0 || v == D3DX_DEFAULT ? 256u : v; };
    return device->CreateTexture(chosen(width), chosen(height), mipLevels == D3DX_DEFAULT ? 0 : mipLevels, usage,
                                 format, pool, texture, nullptr);
}

namespace {
// Formats whose every channel is 8 bits and read in full: converting a texel to itself gives its bytes back.
bool copiesExactly(D3DFORMAT format) {
    // Others, D3DFMT_R5G6B5 for one, go through decoding and encoding even when source and
    // destination formats are equal.
    switch (format) {
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8: return true;
    default: return false;
    }
}
}  // namespace

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY*,
                                  const RECT* srcRect, DWORD, D3DCOLOR) {
    // The filter argument is unnamed and unused: scaling picks the nearest lower texel. The source
    // rectangle is required, while a null destination rectangle means the whole surface.
    std::lock_guard<DeviceLock> guard(stateLock());
    if (HRESULT injected = injectedFailure("D3DXLoadSurfaceFromMemory"); FAILED(injected)) return injected;
    auto* s = dynamic_cast<SurfaceImpl*>(destSurface);
    if (!s || s->isDepth() || s->locked || !srcMemory || !srcRect) return D3DERR_INVALIDCALL;
    // Rows are addressed texel by texel, which block-compressed formats do not allow.
    if (isBlockFormat(srcFormat) || isBlockFormat(s->format)) return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, static_cast<LONG>(s->width), static_cast<LONG>(s->height)};
    const RECT d = destRect ? *destRect : whole;
    const RECT& r = *srcRect;
    // The destination must lie inside the surface. The extent of the source is not passed in, so
    // only negative and empty rectangles are refused here, and the pitch test below limits the
    // right edge.
    if (d.left < 0 || d.top < 0 || d.right > whole.right || d.bottom > whole.bottom || d.left >= d.right ||
        d.top >= d.bottom || r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom) {
        return D3DERR_INVALIDCALL;
    }
    const UINT srcBpp = formatBytesPerPixel(srcFormat), dstBpp = formatBytesPerPixel(s->format);
    const auto srcFmt = static_cast<d3dximage::SurfaceFormat>(srcFormat);
    const auto dstFmt = static_cast<d3dximage::SurfaceFormat>(s->format);
    // The rectangle's last row must lie within what the pitch says a row holds.
    if (static_cast<uint64_t>(r.right) * srcBpp > srcPitch) return D3DERR_INVALIDCALL;
    // Fetched after the argument checks, because surfaceBytes also tells the device that the
    // texels have changed.
    TexelBytes* bytes = surfaceBytes(s);
    if (!bytes) return D3DERR_INVALIDCALL;
    const UINT dw = static_cast<UINT>(d.right - d.left), dh = static_cast<UINT>(d.bottom - d.top);
    const UINT sw = static_cast<UINT>(r.right - r.left), sh = static_cast<UINT>(r.bottom - r.top);
    const UINT dstPitch = s->pitch();
    const auto* src = static_cast<const BYTE*>(srcMemory);
    if (sw == dw && sh == dh && srcFormat == s->format && copiesExactly(srcFormat)) {
        // Reading such a texel and writing it back gives the same bytes: the rows are copied as they are (each
        // glyph a font face uploads).
        for (UINT y = 0; y < dh; ++y) {
            // Each side steps with its own pitch. With top 2, left 3, a pitch of 64 and 4 bytes
            // per texel, row 1 starts at 3 * 64 + 12 = 204.
            std::memcpy(
                bytes->data() + static_cast<size_t>(d.top + y) * dstPitch + static_cast<size_t>(d.left) * dstBpp,
                src + static_cast<size_t>(r.top + y) * srcPitch + static_cast<size_t>(r.left) * srcBpp,
                static_cast<size_t>(dw) * dstBpp);
        }
        return D3D_OK;
    }
    std::vector<d3dximage::Color> row(dw);
    for (UINT y = 0; y < dh; ++y) {
        // Nearest sampling by integer division: 4 source rows onto 8 make y = 5 read row 5 * 4 / 8
        // = 2.
        const UINT sy = static_cast<UINT>(r.top) + (sh == dh ? y : y * sh / dh);
        const BYTE* line = src + static_cast<size_t>(sy) * srcPitch;
        if (sw == dw) {
            // A row of the same width is read in one pass (each glyph a font face uploads).
            if (!d3dximage::decodeRow(srcFmt, line + static_cast<size_t>(r.left) * srcBpp, dw, row.data()))
                return D3DERR_INVALIDCALL;
        } else {
            for (UINT x = 0; x < dw; ++x) {
                // The same mapping across: 8 source columns onto 4 make x = 3 read column 3 * 8 /
                // 4 = 6, counted from r.left.
                const UINT sx = static_cast<UINT>(r.left) + x * sw / dw;
                if (!d3dximage::decodeRow(srcFmt, line + static_cast<size_t>(sx) * srcBpp, 1, &row[x]))
                    return D3DERR_INVALIDCALL;
            }
        }
        BYTE* out = bytes->data() + static_cast<size_t>(d.top + y) * dstPitch + static_cast<size_t>(d.left) * dstBpp;
        if (!d3dximage::encodeRow(dstFmt, row.data(), dw, out)) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}
