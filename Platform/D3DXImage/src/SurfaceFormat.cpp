/*
 * Answers questions about a surface format's storage from one constant table: bits per pixel,
 * alpha, depth, convertibility and name. Lookups go through a linear search that yields null for a
 * format without a row, and the public functions turn that null into 0, false or a fallback name,
 * so a caller need not test the format first. The five DXT formats are recognised by a separate
 * switch, because their memory is laid out in blocks of 4x4 texels; row pitch, row count and
 * surface size build on that distinction. Nothing here is mutable, so calls need no order.
 */
#include "d3dximage/SurfaceFormat.h"

namespace d3dximage {
namespace {

// Rows are filled by position, so the member order must match the initialisers in the table.
// Exchanging two of the bools would still compile and quietly change the answers.
struct FormatRow {
    SurfaceFormat format;
    const char* name;
    // For block formats this is the average per texel: DXT1 spends 8 bytes on 16 texels, hence 4.
    // The largest entry is 128, which still fits the type.
    uint8_t bits;
    bool alpha;
    // Independent of block storage: the DXT formats are convertible, while P8 and the depth
    // formats are not.
    bool convertible;
    bool depth;
};

using F = SurfaceFormat;
constexpr FormatRow kFormats[] = {
    {F::R8G8B8, "D3DFMT_R8G8B8", 24, false, true, false},
    {F::A8R8G8B8, "D3DFMT_A8R8G8B8", 32, true, true, false},
    {F::X8R8G8B8, "D3DFMT_X8R8G8B8", 32, false, true, false},
    {F::R5G6B5, "D3DFMT_R5G6B5", 16, false, true, false},
    {F::X1R5G5B5, "D3DFMT_X1R5G5B5", 16, false, true, false},
    {F::A1R5G5B5, "D3DFMT_A1R5G5B5", 16, true, true, false},
    {F::A4R4G4B4, "D3DFMT_A4R4G4B4", 16, true, true, false},
    {F::R3G3B2, "D3DFMT_R3G3B2", 8, false, true, false},
    {F::A8, "D3DFMT_A8", 8, true, true, false},
    {F::A8R3G3B2, "D3DFMT_A8R3G3B2", 16, true, true, false},
    {F::X4R4G4B4, "D3DFMT_X4R4G4B4", 16, false, true, false},
    {F::A2B10G10R10, "D3DFMT_A2B10G10R10", 32, true, true, false},
    {F::A8B8G8R8, "D3DFMT_A8B8G8R8", 32, true, true, false},
    {F::X8B8G8R8, "D3DFMT_X8B8G8R8", 32, false, true, false},
    {F::G16R16, "D3DFMT_G16R16", 32, false, true, false},
    {F::A2R10G10B10, "D3DFMT_A2R10G10B10", 32, true, true, false},
    {F::A16B16G16R16, "D3DFMT_A16B16G16R16", 64, true, true, false},
    {F::A8P8, "D3DFMT_A8P8", 8, true, false, false},
    {F::P8, "D3DFMT_P8", 8, false, false, false},
    {F::L8, "D3DFMT_L8", 8, false, true, false},
    {F::A8L8, "D3DFMT_A8L8", 16, true, true, false},
    {F::A4L4, "D3DFMT_A4L4", 8, true, true, false},
    {F::V8U8, "D3DFMT_V8U8", 16, false, true, false},
    {F::L6V5U5, "D3DFMT_L6V5U5", 16, false, false, false},
    {F::X8L8V8U8, "D3DFMT_X8L8V8U8", 32, false, false, false},
    {F::Q8W8V8U8, "D3DFMT_Q8W8V8U8", 32, true, true, false},
    {F::V16U16, "D3DFMT_V16U16", 32, false, true, false},
    {F::A2W10V10U10, "D3DFMT_A2W10V10U10", 32, true, false, false},
    {F::D16_LOCKABLE, "D3DFMT_D16_LOCKABLE", 16, false, false, true},
    {F::D32, "D3DFMT_D32", 32, false, false, true},
    {F::D15S1, "D3DFMT_D15S1", 16, false, false, true},
    {F::D24S8, "D3DFMT_D24S8", 32, false, false, true},
    {F::D24X8, "D3DFMT_D24X8", 32, false, false, true},
    {F::D24X4S4, "D3DFMT_D24X4S4", 32, false, false, true},
    {F::D16, "D3DFMT_D16", 16, false, false, true},
    {F::L16, "D3DFMT_L16", 16, false, true, false},
    {F::D32F_LOCKABLE, "D3DFMT_D32F_LOCKABLE", 32, false, false, true},
    {F::D24FS8, "D3DFMT_D24FS8", 32, false, false, true},
    {F::INDEX16, "D3DFMT_INDEX16", 16, false, false, false},
    {F::INDEX32, "D3DFMT_INDEX32", 32, false, false, false},
    {F::Q16W16V16U16, "D3DFMT_Q16W16V16U16", 64, true, true, false},
    {F::R16F, "D3DFMT_R16F", 16, false, true, false},
    {F::G16R16F, "D3DFMT_G16R16F", 32, false, true, false},
    {F::A16B16G16R16F, "D3DFMT_A16B16G16R16F", 64, true, true, false},
    {F::R32F, "D3DFMT_R32F", 32, false, true, false},
    {F::G32R32F, "D3DFMT_G32R32F", 64, false, true, false},
    {F::A32B32G32R32F, "D3DFMT_A32B32G32R32F", 128, true, true, false},
    {F::CxV8U8, "D3DFMT_CxV8U8", 16, false, false, false},
    {F::UYVY, "D3DFMT_UYVY", 16, false, false, false},
    {F::YUY2, "D3DFMT_YUY2", 16, false, false, false},
    {F::R8G8_B8G8, "D3DFMT_R8G8_B8G8", 16, false, false, false},
    {F::G8R8_G8B8, "D3DFMT_G8R8_G8B8", 16, false, false, false},
    {F::YV12, "D3DFMT_YV12", 12, false, false, false},
    {F::IA44, "D3DFMT_IA44", 8, true, false, false},
    {F::AI44, "D3DFMT_AI44", 8, true, false, false},
    {F::DXT1, "D3DFMT_DXT1", 4, true, true, false},
    {F::DXT2, "D3DFMT_DXT2", 8, true, true, false},
    {F::DXT3, "D3DFMT_DXT3", 8, true, true, false},
    {F::DXT4, "D3DFMT_DXT4", 8, true, true, false},
    {F::DXT5, "D3DFMT_DXT5", 8, true, true, false},
};

// The result points into the static table and stays valid for the whole run; null means the format
// has no row.
const FormatRow* findRow(SurfaceFormat format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

}  // namespace

// An unknown format gives 0, which also makes its row pitch and surface size 0.
uint32_t bitsPerPixel(SurfaceFormat format) {
    const FormatRow* row = findRow(format);
    return row ? row->bits : 0;
}

bool isKnownFormat(SurfaceFormat format) { return findRow(format) != nullptr; }

bool isBlockCompressed(SurfaceFormat format) {
    switch (format) {
    case F::DXT1:
    case F::DXT2:
    case F::DXT3:
    case F::DXT4:
    case F::DXT5: return true;
    default: return false;
    }
}

// Zero marks a format that is not stored in blocks, so test for it before dividing by the result.
uint32_t blockBytes(SurfaceFormat format) {
    if (!isBlockCompressed(format)) return 0;
    return format == F::DXT1 ? 8 : 16;
}

bool isDepthFormat(SurfaceFormat format) {
    const FormatRow* row = findRow(format);
    return row && row->depth;
}

bool hasAlphaChannel(SurfaceFormat format) {
    const FormatRow* row = findRow(format);
    return row && row->alpha;
}

bool isConvertible(SurfaceFormat format) {
    const FormatRow* row = findRow(format);
    return row && row->convertible;
}

const char* formatName(SurfaceFormat format) {
    const FormatRow* row = findRow(format);
    return row ? row->name : "D3DFMT_UNKNOWN";
}

// Bytes in one tightly packed row, with no padding between rows: R8G8B8 at width 5 gives 15. For
// DXT formats a row is a row of blocks, and a partial block counts whole: DXT1 at width 5 has 2
// blocks, so 16 bytes.
uint32_t rowPitch(SurfaceFormat format, uint32_t width) {
    if (width == 0) return 0;
    if (isBlockCompressed(format)) return ((width + 3) / 4) * blockBytes(format);
    // The product needs 64 bits, since 128-bit texels overflow 32 bits from a width of 2^25.
    // Adding 7 rounds up to whole bytes: 12 bits at width 5 make 60 bits, stored in 8 bytes.
    return uint32_t((uint64_t(bitsPerPixel(format)) * width + 7) / 8);
}

// Counts the rows that the pitch steps over, not texel rows: a DXT surface of height 5 has 2, and
// one of height 1 still has 1.
uint32_t rowCount(SurfaceFormat format, uint32_t height) {
    if (height == 0) return 0;
    return isBlockCompressed(format) ? (height + 3) / 4 : height;
}

// Covers one face or depth slice of one level. A 5x5 DXT5 surface has a pitch of 32 and 2 rows, so
// 64 bytes.
uint64_t surfaceSize(SurfaceFormat format, uint32_t width, uint32_t height) {
    return uint64_t(rowPitch(format, width)) * rowCount(format, height);
}

}  // namespace d3dximage
