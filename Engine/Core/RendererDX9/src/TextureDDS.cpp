/*
 * Turns a DDS image held in memory into a Direct3D texture that starts at a chosen mip level.
 * readDDSLayout works out where each level lies in the buffer, ddsLevelsToFit decides how many top
 * levels to drop, and loadDDSTextureSkippingLevels creates the smaller texture and copies the
 * remaining levels into it. Both the layout and the copy take their sizes from ddsLevelSize, so
 * offsets and copied bytes agree.
 */
#include "RendererDX9/TextureDDS.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Kernel/Log.h"
#include "d3dximage/DdsCodec.h"
#include "d3dximage/SurfaceFormat.h"

namespace {
bool refuse(const std::string& why) {
    LOG_ERROR(Log::GFX, "DDS image refused: " + why);
    return false;
}
}  // namespace

// The image layer's DDS reader checks the header and that the buffer holds every level; only the offsets are ours.
void ddsLevelSize(uint32_t width, uint32_t height, D3DFORMAT format, size_t& total, size_t& rowBytes, size_t& rows) {
    const auto surface = static_cast<d3dximage::SurfaceFormat>(format);
    LOG_ASSERT(Log::GFX, d3dximage::bitsPerPixel(surface) != 0, "FALSE");
    // Block formats count rows of blocks: 256x256 DXT1 has 64 blocks of 8 bytes in a row, so 512
    // bytes, 64 rows and 32768 bytes in all.
    rowBytes = d3dximage::rowPitch(surface, width);
    rows = d3dximage::rowCount(surface, height);
    total = rowBytes * rows;
}

bool readDDSLayout(const void* image, size_t size, DDSLevelLayout& layout) {
    layout = DDSLevelLayout();
    d3dximage::ImageInfo info;
    std::string why;
    if (!d3dximage::readDdsInfo(image, size, info, &why)) return refuse(why);
    if (info.type != d3dximage::ImageType::Texture) return refuse("a cube map or volume is not a 2-D texture");
    layout.width = info.width;
    layout.height = info.height;
    layout.levels = info.levels;
    layout.format = static_cast<D3DFORMAT>(info.format);
    // Levels follow the file header without gaps, largest first. Sides stop at 1, so an 8x2 chain
    // runs 8x2, 4x1, 2x1, 1x1.
    size_t offset = d3dximage::kDdsFileHeaderBytes;
    for (uint32_t level = 0; level < layout.levels; ++level) {
        size_t total, rowBytes, rows;
        ddsLevelSize(std::max(1u, layout.width >> level), std::max(1u, layout.height >> level), layout.format, total,
                     rowBytes, rows);
        layout.offsets[level] = offset;
        layout.sizes[level] = total;
        offset += total;
    }
    return true;
}

bool ddsLevelsToFit(uint32_t width, uint32_t height, uint32_t levels, unsigned skip, unsigned maxWidth,
                    unsigned maxHeight, unsigned& fitted) {
    // With no levels, the levels - 1 below would wrap to a huge number.
    if (levels == 0) return false;
    // The smallest level always stays, so a one-level image loads whole.
    fitted = std::min(skip, levels - 1);
    // A maximum of 0 sets no limit. With 1024x1024, 11 levels, skip 0 and maxima of 256, levels 0
    // and 1 are too large and fitted becomes 2.
    auto tooLarge = [&](unsigned level) {
        return (maxWidth && std::max(1u, width >> level) > maxWidth) ||
               (maxHeight && std::max(1u, height >> level) > maxHeight);
    };
    while (fitted + 1 < levels && tooLarge(fitted)) ++fitted;
    return !tooLarge(fitted);
}

IDirect3DTexture9* loadDDSTextureSkippingLevels(IDirect3DDevice9* device, const void* image, size_t size, unsigned skip,
                                                unsigned maxWidth, unsigned maxHeight) {
    DDSLevelLayout layout;
    if (!device || !readDDSLayout(image, size, layout)) return nullptr;
    if (!ddsLevelsToFit(layout.width, layout.height, layout.levels, skip, maxWidth, maxHeight, skip)) {
        LOG_ERROR(Log::GFX, "DDS image of " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                                " with " + std::to_string(layout.levels) + " levels has none within " +
                                std::to_string(maxWidth) + "x" + std::to_string(maxHeight));
        return nullptr;
    }
    // ddsLevelsToFit has brought skip to at most levels - 1, so at least one level remains; a
    // count of 0 would ask CreateTexture for a full chain.
    const uint32_t kept = layout.levels - skip;
    const uint32_t width = std::max(1u, layout.width >> skip), height = std::max(1u, layout.height >> skip);
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, kept, D3DUSAGE_DYNAMIC, layout.format, D3DPOOL_DEFAULT, &texture,
                                     nullptr)) ||
        !texture) {
        return nullptr;
    }
    // The header was read once above; each kept level goes straight from the
    // file's bytes into the level, the only copy the texels make.
    const auto* bytes = static_cast<const uint8_t*>(image);
    for (uint32_t level = 0; level < kept; ++level) {
        size_t total, rowBytes, rows;
        ddsLevelSize(std::max(1u, width >> level), std::max(1u, height >> level), layout.format, total, rowBytes, rows);
        D3DLOCKED_RECT locked{0, nullptr};
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0)) || !locked.pBits) {
            texture->Release();
            return nullptr;
        }
        // Level 0 of the texture is level skip of the file.
        const uint8_t* from = bytes + layout.offsets[skip + level];
        auto* to = static_cast<uint8_t*>(locked.pBits);
        // The driver may pad its rows. The level can be copied in one piece only when the pitch
        // equals the file's row size; otherwise each row is placed by the pitch.
        if (static_cast<size_t>(locked.Pitch) == rowBytes) {
            std::memcpy(to, from, total);
        } else {
            for (size_t row = 0; row < rows; ++row) {
                std::memcpy(to + row * static_cast<size_t>(locked.Pitch), from + row * rowBytes, rowBytes);
            }
        }
        texture->UnlockRect(level);
    }
    return texture;
}
