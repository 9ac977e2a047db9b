/*
 * Turns a DDS image held in memory into a 2-D Direct3D 9 texture, optionally without its largest
 * mip levels. The header is checked and turned into a table of level offsets and sizes, then a
 * starting level is chosen from the caller's skip count and size limits, and only then is a
 * texture created and filled level by level. One size calculation serves both the bounds check and
 * the copy, so the two must stay in step. The functions share no state beyond their arguments and
 * the layout structure.
 */
#include "Core/Renderer/RendererDX9/src/TextureDDS.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Kernel/Log.h"

namespace {
constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr size_t kHeaderBytes = 4 + 124;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRGB = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

// Goes through memcpy because the address need not be aligned for a 32-bit read. The value is
// taken in the host's byte order, so on a little-endian machine the bytes 44 44 53 20 read as
// 0x20534444.
uint32_t read32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

bool isBlock(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Gives 0 for a format without an entry, which ddsLevelSize asserts against. The DXT values are
// averages over a 4x4 block (DXT1: 16 texels at 4 bits make 8 bytes); ddsLevelSize sizes those
// formats by block and does not ask for them here.
unsigned bitsPerPixel(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A32B32G32R32F: return 128;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F: return 64;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_INDEX32:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F: return 32;
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_INDEX16:
    case D3DFMT_R16F:
    case D3DFMT_CxV8U8:
    case D3DFMT_YUY2:
    case D3DFMT_UYVY:
    case D3DFMT_R8G8_B8G8:
    case D3DFMT_G8R8_G8B8: return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_A8P8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return 8;
    case D3DFMT_DXT1: return 4;
    default:
        if (f == static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'V', '1', '2'))) return 12;
        if (f == static_cast<D3DFORMAT>(MAKEFOURCC('I', 'A', '4', '4')) ||
            f == static_cast<D3DFORMAT>(MAKEFOURCC('A', 'I', '4', '4'))) {
            return 8;
        }
        return 0;
    }
}

// The constant false lets a failed check in readDDSLayout log its reason and leave in one
// statement.
bool refuse(const std::string& why) {
    LOG_ERROR(Log::GFX, "DDS image refused: " + why);
    return false;
}
}  // namespace

D3DFORMAT ddsPixelFormatToD3D(uint32_t flags, uint32_t fourCC, uint32_t bits, uint32_t r, uint32_t g, uint32_t b,
                              uint32_t a) {
    // Once the RGB flag is set this branch returns in every case, so the later flags are not
    // consulted. Masks must match exactly, alpha included: 32 bits with red in 0x00FF0000 gives
    // A8R8G8B8 for alpha 0xFF000000, X8R8G8B8 for alpha 0, and unknown for another alpha mask.
    if (flags & kPixelRGB) {
        if (bits == 32 && r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF) {
            if (a == 0xFF000000) return D3DFMT_A8R8G8B8;
            if (a == 0) return D3DFMT_X8R8G8B8;
        }
        if (bits == 32 && r == 0x000000FF && g == 0x0000FF00 && b == 0x00FF0000) {
            if (a == 0xFF000000) return D3DFMT_A8B8G8R8;
            if (a == 0) return D3DFMT_X8B8G8R8;
        }
        if (bits == 32 && r == 0xFFFFFFFF && g == 0 && b == 0 && a == 0) return D3DFMT_R32F;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF && a == 0) return D3DFMT_R8G8B8;
        if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F && a == 0) return D3DFMT_R5G6B5;
        return D3DFMT_UNKNOWN;
    }
    if (flags & kPixelLuminance) return bits == 8 ? D3DFMT_L8 : D3DFMT_UNKNOWN;
    if (flags & kPixelAlpha) return bits == 8 ? D3DFMT_A8 : D3DFMT_UNKNOWN;
    if (flags & kPixelFourCC) {
        const D3DFORMAT f = static_cast<D3DFORMAT>(fourCC);
        // Direct3D uses the FourCC code itself as the enum value, so the cast is the whole
        // conversion. Codes other than DXT1 to DXT5 become unknown, and readDDSLayout then refuses
        // the image.
        return isBlock(f) ? f : D3DFMT_UNKNOWN;
    }
    return D3DFMT_UNKNOWN;
}

// Sizes are tightly packed, and for block formats a row means a row of blocks, not of texels. A
// 5x5 DXT1 level is 2 blocks across and 2 down, so rowBytes is 16, rows is 2 and total is 32.
void ddsLevelSize(uint32_t width, uint32_t height, D3DFORMAT format, size_t& total, size_t& rowBytes, size_t& rows) {
    if (isBlock(format)) {
        // A partial block at the edge is stored whole.
        const size_t across = width ? std::max<size_t>(1, (width + 3) / 4) : 0;
        const size_t down = height ? std::max<size_t>(1, (height + 3) / 4) : 0;
        rowBytes = across * (format == D3DFMT_DXT1 ? 8 : 16);
        rows = down;
    } else {
        const unsigned bits = bitsPerPixel(format);
        LOG_ASSERT(Log::GFX, bits != 0, "FALSE");
        // Rounds up to whole bytes with no further row alignment: 3 texels of R8G8B8 take (72 + 7)
        // / 8 = 9 bytes.
        rowBytes = (static_cast<size_t>(bits) * width + 7) / 8;
        rows = height;
    }
    total = rowBytes * rows;
}

// A refusal can leave the layout partly filled, so its contents count only after a true result.
bool readDDSLayout(const void* image, size_t size, DDSLevelLayout& layout) {
    layout = DDSLevelLayout();
    const auto* bytes = static_cast<const uint8_t*>(image);
    if (!bytes || size < kHeaderBytes) return refuse("shorter than its header (" + std::to_string(size) + " bytes)");
    if (read32(bytes) != kMagic) return refuse("no \"DDS \" magic");
    if (read32(bytes + 4) != 124) return refuse("header size is not 124");
    if (read32(bytes + 76) != 32) return refuse("pixel format size is not 32");
    if (read32(bytes + 112) & (kCaps2Cube | kCaps2Volume)) return refuse("a cube map or volume is not a 2-D texture");
    layout.height = read32(bytes + 12);
    layout.width = read32(bytes + 16);
    if (layout.width == 0 || layout.height == 0 || layout.width > 16384 || layout.height > 16384) {
        return refuse("size " + std::to_string(layout.width) + "x" + std::to_string(layout.height));
    }
    const uint32_t mips = read32(bytes + 28);
    layout.levels = mips == 0 ? 1 : mips;
    // Counts the levels down to 1x1, where a side that reaches 1 stays there: 256x64 gives 9.
    // Refusing a larger level count bounds the index into the layout's arrays and the shifts in
    // the loop below; at the 16384 limit the chain is 15 levels.
    uint32_t chain = 1;
    for (uint32_t w = layout.width, h = layout.height; w > 1 || h > 1;
         w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        ++chain;
    }
    if (layout.levels > chain)
        return refuse(std::to_string(layout.levels) + " levels for a chain of " + std::to_string(chain));
    layout.format = ddsPixelFormatToD3D(read32(bytes + 80), read32(bytes + 84), read32(bytes + 88), read32(bytes + 92),
                                        read32(bytes + 96), read32(bytes + 100), read32(bytes + 104));
    if (layout.format == D3DFMT_UNKNOWN) return refuse("pixel format not known");
    size_t offset = kHeaderBytes;
    for (uint32_t level = 0; level < layout.levels; ++level) {
        size_t total, rowBytes, rows;
        ddsLevelSize(std::max(1u, layout.width >> level), std::max(1u, layout.height >> level), layout.format, total,
                     rowBytes, rows);
        // The offset starts at the header size, which the image is known to hold, and grows only
        // by totals that passed this test. It therefore never exceeds size, and the unsigned
        // subtraction cannot wrap.
        if (total > size - offset) {
            return refuse("level " + std::to_string(level) + " needs " + std::to_string(total) + " bytes, " +
                          std::to_string(size - offset) + " left");
        }
        layout.offsets[level] = offset;
        layout.sizes[level] = total;
        offset += total;
    }
    return true;
}

// Starts at the requested skip and moves to smaller levels until one fits. With 1024x512, 11
// levels, skip 1 and limits of 256, level 1 is 512 wide and too large, while level 2 is 256x128,
// so fitted becomes 2. A false result means that even the last level is too large, or that there
// are no levels.
bool ddsLevelsToFit(uint32_t width, uint32_t height, uint32_t levels, unsigned skip, unsigned maxWidth,
                    unsigned maxHeight, unsigned& fitted) {
    if (levels == 0) return false;
    // The smallest level always stays, so a one-level image loads whole.
    fitted = std::min(skip, levels - 1);
    // A limit of 0 means that side is unlimited.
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
    // The requested skip goes in by value and the chosen one comes back through the same variable.
    // It is at most levels - 1, so at least one level is kept below.
    if (!ddsLevelsToFit(layout.width, layout.height, layout.levels, skip, maxWidth, maxHeight, skip)) {
        LOG_ERROR(Log::GFX, "DDS image of " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                                " with " + std::to_string(layout.levels) + " levels has none within " +
                                std::to_string(maxWidth) + "x" + std::to_string(maxHeight));
        return nullptr;
    }
    const uint32_t kept = layout.levels - skip;
    const uint32_t width = std::max(1u, layout.width >> skip), height = std::max(1u, layout.height >> skip);
    IDirect3DTexture9* texture = nullptr;
    // A default-pool texture can be locked only when it is created as dynamic, and the upload
    // below relies on LockRect. The caller owns the reference that is returned.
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
        // Shifting the already reduced size by level equals shifting the full size by skip +
        // level, so these sizes match the ones checked for the offset used below.
        ddsLevelSize(std::max(1u, width >> level), std::max(1u, height >> level), layout.format, total, rowBytes, rows);
        D3DLOCKED_RECT locked{0, nullptr};
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0)) || !locked.pBits) {
            // Drops the half-filled texture, which would otherwise leak.
            texture->Release();
            return nullptr;
        }
        const uint8_t* from = bytes + layout.offsets[skip + level];
        auto* to = static_cast<uint8_t*>(locked.pBits);
        // The driver may pad its rows, while the file's rows are packed. Equal pitches allow one
        // copy of the whole level; otherwise each row is placed at its own pitch.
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
