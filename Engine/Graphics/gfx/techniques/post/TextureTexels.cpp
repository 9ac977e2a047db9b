/*
 * Moves one mip level of a texture between its stored form and a plain image in memory, and halves
 * such images for the next level down. Reading checks the level and format, copies the stored rows
 * out tightly packed, then either decodes 4 x 4 blocks through squish or hands the rows over as
 * they are; writing runs the same path backwards. Both directions split on the texture's target:
 * ordinary textures go through a lock or setImage, while render targets go through an extra
 * surface or texture and a device copy under the render context lock. The block coders and the box
 * filter work on memory alone and need no device. Failures come back as false, and the level
 * functions log the reason for those they detect themselves.
 */
#include "Graphics/gfx/techniques/post/TextureTexels.h"

#include <d3d9.h>
#include <squish.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Kernel/Log.h"
#include "RendererDX9/Texture2XBox.h"

namespace texturetexels {
namespace {

constexpr unsigned kBlockEdge = 4;
constexpr unsigned kTexelBytes = 4;
constexpr uint8_t kOpaque = 255;

// Gives log lines something to print when a texture has no file name.
std::string nameOf(const Texture2* texture) {
    return texture->getFileName().empty() ? std::string("texture") : texture->getFileName();
}

// Doubles as the test for block storage: 0 means the storage has no squish format, and isBlock and
// both block coders rely on that.
int squishFlags(Storage storage) {
    switch (storage) {
    case Storage::Dxt1: return squish::kDxt1;
    case Storage::Dxt3: return squish::kDxt3;
    case Storage::Dxt5: return squish::kDxt5;
    default: return 0;
    }
}

// DXT1 packs 16 texels into 8 bytes, DXT3 and DXT5 into 16. The answer has a meaning only for
// block storage, so callers rule out the others first.
unsigned blockBytes(Storage storage) { return storage == Storage::Dxt1 ? 8u : 16u; }

bool isBlock(Storage storage) { return squishFlags(storage) != 0; }

// Partial blocks at an edge count as whole ones, so the edges are rounded up: a 5 x 5 DXT1 level
// is 2 x 2 blocks of 8 bytes, 32 bytes, and a 1 x 1 DXT5 level still takes 16. 32-bit colour has
// no such rounding.
size_t levelBytes(Storage storage, unsigned width, unsigned height) {
    if (isBlock(storage)) {
        return size_t((width + kBlockEdge - 1) / kBlockEdge) * ((height + kBlockEdge - 1) / kBlockEdge) *
               blockBytes(storage);
    }
    return size_t(width) * height * kTexelBytes;
}

// The stored rows of a level, tightly packed.
bool readStored(Texture2* texture, int level, unsigned width, unsigned height, std::vector<uint8_t>& rows) {
    const Texture::EFormat format = texture->getFormat();
    // For block formats a stored row is a row of blocks, not of texels, so both the byte width and
    // the row count are asked of the format instead of being worked out from width and height.
    const unsigned rowBytes = Texture::getRowBytes(format, width), rowCount = Texture::getRowCount(format, height);
    rows.assign(size_t(rowBytes) * rowCount, 0);
    auto copyRows = [&](const uint8_t* bits, int pitch) {
        for (unsigned r = 0; r < rowCount; ++r) {
            // The source pitch may be larger than the row itself; copying rowBytes and stepping by
            // pitch drops the padding between rows.
            std::memcpy(rows.data() + size_t(r) * rowBytes, bits + size_t(r) * static_cast<unsigned>(pitch), rowBytes);
        }
    };
    if (texture->getTarget() != Texture::TARGET_RENDER_COLOR) {
        // Someone else's lock would be lifted by ours.
        if (texture->isLocked(level) || !texture->lock(level, false)) return false;
        const Texture2Data data = texture->getLockedData(level);
        // The unlock below runs even when the lock yields no data, so the level is not left
        // locked; the missing data is reported through the result instead.
        if (data.data) copyRows(data.data, data.row_pitch);
        texture->unlock(level);
        return data.data != nullptr;
    }
    // A render target's texels live on the device: they are fetched into a plain surface first.
    auto* native = dynamic_cast<Texture2XBox*>(texture);
    IDirect3DDevice9* device = Texture2XBox::dx_dev_;
    // The cast gives null for a texture that is not of the Direct3D 9 class, and without a device
    // there is nothing to fetch from; both end the read before the context lock is taken.
    if (!native || !device) return false;
    // Held to the end of the function, so the copy, the surface lock and the releases all happen
    // under it.
    RenderContextLock lock(Texture2XBox::renderer_, "texturetexels::readStored");
    IDirect3DSurface9* surface = native->getSurfaceLevel(level);
    IDirect3DSurface9* plain = nullptr;
    bool done = false;
    // GetRenderTargetData wants a system memory surface of the same size and format as the target,
    // hence the level's own width, height and format here. The chain stops at the first step that
    // fails and leaves done false.
    if (surface &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, Texture2XBox::getD3DFormat(format),
                                                      D3DPOOL_SYSTEMMEM, &plain, nullptr)) &&
        plain && SUCCEEDED(device->GetRenderTargetData(surface, plain))) {
        D3DLOCKED_RECT locked{0, nullptr};
        if (SUCCEEDED(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY)) && locked.pBits) {
            copyRows(static_cast<const uint8_t*>(locked.pBits), locked.Pitch);
            plain->UnlockRect();
            done = true;
        }
    }
    // Reached on success and failure alike, so whichever surfaces were obtained are released once.
    if (plain) plain->Release();
    if (surface) surface->Release();
    return done;
}

// Expects rows in the texture's own storage, packed as readStored returns them: the pitch passed
// on is the format's bare row size, without padding.
bool writeStored(Texture2* texture, int level, unsigned width, unsigned height, const std::vector<uint8_t>& rows) {
    const Texture::EFormat format = texture->getFormat();
    const int pitch = static_cast<int>(Texture::getRowBytes(format, width));
    if (texture->getTarget() != Texture::TARGET_RENDER_COLOR) {
        // A level that somebody already holds locked is refused, as in readStored, instead of
        // being overwritten under them.
        if (texture->isLocked(level)) return false;
        texture->setImage(rows.data(), static_cast<int>(rows.size()), width, height, pitch, format,
                          Texture::DATA_TYPE_DEFAULT, static_cast<unsigned>(level));
        return true;
    }
    // A render target cannot be locked: the level goes up in a plain texture and is copied across on the device.
    auto* native = dynamic_cast<Texture2XBox*>(texture);
    IDirect3DDevice9* device = Texture2XBox::dx_dev_;
    if (!native || !device) return false;
    // A single-level texture of the same size and format as the target level; the ref_ptr lets it
    // go on every way out of the function.
    ref_ptr<Texture2XBox> staging(
        new Texture2XBox(width, height, format, 1, "texturetexels::staging", Texture::TARGET_2D));
    if (!staging->getD3DTexture()) return false;
    staging->setImage(rows.data(), static_cast<int>(rows.size()), width, height, pitch, format,
                      Texture::DATA_TYPE_DEFAULT, 0);
    RenderContextLock lock(Texture2XBox::renderer_, "texturetexels::writeStored");
    IDirect3DSurface9* from = staging->getSurfaceLevel(0);
    IDirect3DSurface9* to = native->getSurfaceLevel(level);
    // Null rectangles copy the whole surface, and since both have the same size no filter is
    // needed.
    const bool done = from && to && SUCCEEDED(device->StretchRect(from, nullptr, to, nullptr, D3DTEXF_NONE));
    if (from) from->Release();
    if (to) to->Release();
    return done;
}

}  // namespace

Storage storageOf(Texture::EFormat format) {
    // Decided by the Direct3D format, so engine formats that map to the same one are treated
    // alike. Both 32-bit formats lie in memory as B, G, R and a fourth byte, which matches the
    // Image layout without any swizzle.
    switch (Texture2XBox::getD3DFormat(format)) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return Storage::Color32;
    case D3DFMT_DXT1: return Storage::Dxt1;
    case D3DFMT_DXT3: return Storage::Dxt3;
    case D3DFMT_DXT5: return Storage::Dxt5;
    default: return Storage::Unsupported;
    }
}

// The image must hold width x height x 4 bytes, as texels are read without a further size check;
// writeLevel makes sure of it before calling. For storage that is not a block format the result is
// a zeroed buffer of the level's size.
std::vector<uint8_t> encodeBlocks(const Image& image, Storage storage) {
    const int flags = squishFlags(storage);
    std::vector<uint8_t> out(levelBytes(storage, image.width, image.height), 0);
    if (!flags) return out;
    const unsigned bytes = blockBytes(storage);
    const unsigned blocksAcross = (image.width + kBlockEdge - 1) / kBlockEdge;
    for (unsigned by = 0; by < image.height; by += kBlockEdge) {
        for (unsigned bx = 0; bx < image.width; bx += kBlockEdge) {
            uint8_t rgba[kBlockEdge * kBlockEdge * kTexelBytes] = {};
            // One bit for each texel that exists, row by row. A 2 x 2 image sets bits 0, 1, 4 and
            // 5, which is 51, and squish ignores the other twelve texels when it fits the colours.
            int mask = 0;
            for (unsigned y = 0; y < kBlockEdge && by + y < image.height; ++y) {
                for (unsigned x = 0; x < kBlockEdge && bx + x < image.width; ++x) {
                    const uint8_t* in = image.bgra.data() + (size_t(by + y) * image.width + bx + x) * kTexelBytes;
                    uint8_t* texel = rgba + (y * kBlockEdge + x) * kTexelBytes;
                    // squish takes R, G, B, A, so red and blue change places; decodeBlocks swaps
                    // them back.
                    texel[0] = in[2];
                    texel[1] = in[1];
                    texel[2] = in[0];
                    texel[3] = in[3];
                    mask |= 1 << (y * kBlockEdge + x);
                }
            }
            // Blocks are stored row by row. In an image 10 texels wide there are 3 across, so the
            // block at bx 4, by 8 is number 2 * 3 + 1 = 7 and starts at byte 56 in DXT1.
            uint8_t* block = out.data() + (size_t(by / kBlockEdge) * blocksAcross + bx / kBlockEdge) * bytes;
            squish::CompressMasked(rgba, mask, block, flags | squish::kColourClusterFit);
        }
    }
    return out;
}

bool decodeBlocks(const uint8_t* blocks, size_t size, Storage storage, unsigned width, unsigned height, Image& out) {
    const int flags = squishFlags(storage);
    // Everything is checked before the output is touched, so a refused call leaves the caller's
    // image as it was. A longer buffer is accepted and its tail ignored.
    if (!flags || !blocks || size < levelBytes(storage, width, height)) return false;
    out.width = width;
    out.height = height;
    out.bgra.assign(size_t(width) * height * kTexelBytes, 0);
    const unsigned bytes = blockBytes(storage);
    const unsigned blocksAcross = (width + kBlockEdge - 1) / kBlockEdge;
    for (unsigned by = 0; by < height; by += kBlockEdge) {
        for (unsigned bx = 0; bx < width; bx += kBlockEdge) {
            uint8_t rgba[kBlockEdge * kBlockEdge * kTexelBytes];
            // squish always writes all 16 texels, so it decodes into a local block; the loops
            // below copy only those inside the level, which keeps a partial edge block from
            // writing past the row or the image.
            squish::Decompress(rgba, blocks + (size_t(by / kBlockEdge) * blocksAcross + bx / kBlockEdge) * bytes,
                               flags);
            for (unsigned y = 0; y < kBlockEdge && by + y < height; ++y) {
                for (unsigned x = 0; x < kBlockEdge && bx + x < width; ++x) {
                    const uint8_t* texel = rgba + (y * kBlockEdge + x) * kTexelBytes;
                    uint8_t* o = out.bgra.data() + (size_t(by + y) * width + bx + x) * kTexelBytes;
                    o[0] = texel[2];
                    o[1] = texel[1];
                    o[2] = texel[0];
                    o[3] = texel[3];
                }
            }
        }
    }
    return true;
}

// The output image is changed only when the read succeeds.
bool readLevel(Texture2* texture, int level, Image& out) {
    if (!texture || level < 0 || level >= texture->getNumMipLevels()) {
        LOG_ERROR(Log::GFX, "cannot read level " + std::to_string(level) + " of " +
                                (texture ? nameOf(texture) : std::string("a missing texture")));
        return false;
    }
    const Storage storage = storageOf(texture->getFormat());
    if (storage == Storage::Unsupported) {
        LOG_ERROR(Log::GFX, "the texels of " + nameOf(texture) + " (format " + std::to_string(texture->getFormat()) +
                                ") cannot be read as colour");
        return false;
    }
    // Each level halves the size and stops at 1: a 64 x 4 texture has 8 x 1 texels at level 3,
    // where the plain shift would give a height of 0.
    const unsigned width = std::max(1u, texture->getWidth() >> level);
    const unsigned height = std::max(1u, texture->getHeight() >> level);
    std::vector<uint8_t> rows;
    if (!readStored(texture, level, width, height, rows)) {
        LOG_ERROR(Log::GFX, "level " + std::to_string(level) + " of " + nameOf(texture) + " cannot be read");
        return false;
    }
    if (isBlock(storage)) return decodeBlocks(rows.data(), rows.size(), storage, width, height, out);
    out.width = width;
    out.height = height;
    // The rows are already B, G, R, A and tightly packed, so they are moved over without a copy.
    out.bgra = std::move(rows);
    // Left as stored, the padding would pass for alpha in whatever uses the image; it is set to
    // opaque instead.
    if (Texture2XBox::getD3DFormat(texture->getFormat()) == D3DFMT_X8R8G8B8) {
        // The fourth byte of this storage is padding.
        for (size_t i = 3; i < out.bgra.size(); i += kTexelBytes) out.bgra[i] = kOpaque;
    }
    return true;
}

bool writeLevel(Texture2* texture, int level, const Image& image) {
    if (!texture || level < 0 || level >= texture->getNumMipLevels()) {
        LOG_ERROR(Log::GFX, "cannot write level " + std::to_string(level) + " of " +
                                (texture ? nameOf(texture) : std::string("a missing texture")));
        return false;
    }
    const unsigned width = std::max(1u, texture->getWidth() >> level);
    const unsigned height = std::max(1u, texture->getHeight() >> level);
    // The size must match exactly, as nothing here rescales. The byte count is checked too because
    // encodeBlocks and the upload trust it.
    if (image.width != width || image.height != height || image.bgra.size() != size_t(width) * height * kTexelBytes) {
        LOG_ERROR(Log::GFX, "a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                " image does not fit level " + std::to_string(level) + " of " + nameOf(texture));
        return false;
    }
    const Storage storage = storageOf(texture->getFormat());
    if (storage == Storage::Unsupported) {
        LOG_ERROR(Log::GFX, "texels cannot be written into " + nameOf(texture) + " (format " +
                                std::to_string(texture->getFormat()) + ")");
        return false;
    }
    const bool done =
        writeStored(texture, level, width, height, isBlock(storage) ? encodeBlocks(image, storage) : image.bgra);
    if (!done) LOG_ERROR(Log::GFX, "level " + std::to_string(level) + " of " + nameOf(texture) + " cannot be written");
    return done;
}

Image boxDown(const Image& image) {
    Image out;
    // An odd edge rounds down: a width of 5 gives 2, built from columns 0 to 3, and the last
    // column has no part in the result.
    out.width = std::max(1u, image.width / 2);
    out.height = std::max(1u, image.height / 2);
    out.bgra.assign(size_t(out.width) * out.height * kTexelBytes, 0);
    // An image with fewer bytes than its size claims gives a zeroed result of the right size,
    // instead of reads past its end.
    if (image.bgra.size() < size_t(image.width) * image.height * kTexelBytes) return out;
    for (unsigned y = 0; y < out.height; ++y) {
        // An edge of one texel pairs the texel with itself.
        const unsigned y0 = std::min(y * 2, image.height - 1), y1 = std::min(y * 2 + 1, image.height - 1);
        for (unsigned x = 0; x < out.width; ++x) {
            const unsigned x0 = std::min(x * 2, image.width - 1), x1 = std::min(x * 2 + 1, image.width - 1);
            const uint8_t* a = image.bgra.data() + (size_t(y0) * image.width + x0) * kTexelBytes;
            const uint8_t* b = image.bgra.data() + (size_t(y0) * image.width + x1) * kTexelBytes;
            const uint8_t* c = image.bgra.data() + (size_t(y1) * image.width + x0) * kTexelBytes;
            const uint8_t* d = image.bgra.data() + (size_t(y1) * image.width + x1) * kTexelBytes;
            uint8_t* o = out.bgra.data() + (size_t(y) * out.width + x) * kTexelBytes;
            for (unsigned ch = 0; ch < kTexelBytes; ++ch) {
                // Adding 2 before the division rounds to nearest: 1, 2, 2, 2 sum to 7 and give 2,
                // where plain division would give 1. Summing as unsigned keeps the total, at most
                // 1022, from wrapping in a byte, and the result never passes 255.
                o[ch] = static_cast<uint8_t>((unsigned(a[ch]) + b[ch] + c[ch] + d[ch] + 2) / 4);
            }
        }
    }
    return out;
}

}  // namespace texturetexels
