#pragma once
// Surface formats of the Direct3D 9 stand-in's image layer. The values are the
// Direct3D 9 format codes, so the device can pass them through unchanged.

#include <cstdint>

namespace d3dximage {

constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum class SurfaceFormat : uint32_t {
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    R3G3B2 = 27,
    A8 = 28,
    A8R3G3B2 = 29,
    X4R4G4B4 = 30,
    A2B10G10R10 = 31,
    A8B8G8R8 = 32,
    X8B8G8R8 = 33,
    G16R16 = 34,
    A2R10G10B10 = 35,
    A16B16G16R16 = 36,
    A8P8 = 40,
    P8 = 41,
    L8 = 50,
    A8L8 = 51,
    A4L4 = 52,
    V8U8 = 60,
    L6V5U5 = 61,
    X8L8V8U8 = 62,
    Q8W8V8U8 = 63,
    V16U16 = 64,
    A2W10V10U10 = 67,
    D16_LOCKABLE = 70,
    D32 = 71,
    D15S1 = 73,
    D24S8 = 75,
    D24X8 = 77,
    D24X4S4 = 79,
    D16 = 80,
    L16 = 81,
    D32F_LOCKABLE = 82,
    D24FS8 = 83,
    INDEX16 = 101,
    INDEX32 = 102,
    Q16W16V16U16 = 110,
    R16F = 111,
    G16R16F = 112,
    A16B16G16R16F = 113,
    R32F = 114,
    G32R32F = 115,
    A32B32G32R32F = 116,
    CxV8U8 = 117,
    UYVY = makeFourCC('U', 'Y', 'V', 'Y'),
    YUY2 = makeFourCC('Y', 'U', 'Y', '2'),
    R8G8_B8G8 = makeFourCC('R', 'G', 'B', 'G'),
    G8R8_G8B8 = makeFourCC('G', 'R', 'G', 'B'),
    YV12 = makeFourCC('Y', 'V', '1', '2'),
    IA44 = makeFourCC('I', 'A', '4', '4'),
    AI44 = makeFourCC('A', 'I', '4', '4'),
    DXT1 = makeFourCC('D', 'X', 'T', '1'),
    DXT2 = makeFourCC('D', 'X', 'T', '2'),
    DXT3 = makeFourCC('D', 'X', 'T', '3'),
    DXT4 = makeFourCC('D', 'X', 'T', '4'),
    DXT5 = makeFourCC('D', 'X', 'T', '5'),
};

// Bits one texel takes in memory (4 for DXT1, 8 for DXT2 to DXT5); 0 for a
// code this layer does not know.
uint32_t bitsPerPixel(SurfaceFormat format);
bool isKnownFormat(SurfaceFormat format);
bool isBlockCompressed(SurfaceFormat format);
// Bytes of one 4x4 block: 8 for DXT1, 16 for DXT2 to DXT5, 0 otherwise.
uint32_t blockBytes(SurfaceFormat format);
bool isDepthFormat(SurfaceFormat format);
bool hasAlphaChannel(SurfaceFormat format);
// True for the formats the pixel converter can read and write.
bool isConvertible(SurfaceFormat format);
// "D3DFMT_A8R8G8B8" and the like; "D3DFMT_UNKNOWN" for codes not known.
const char* formatName(SurfaceFormat format);

// Tight row pitch: bytes of one texel row, or of one row of 4x4 blocks for the
// block-compressed formats (a partial block at the edge counts whole).
uint32_t rowPitch(SurfaceFormat format, uint32_t width);
// Texel rows, or block rows for the block-compressed formats.
uint32_t rowCount(SurfaceFormat format, uint32_t height);
// Bytes of one tightly packed 2-D surface; 0 for an unknown format or a zero size.
uint64_t surfaceSize(SurfaceFormat format, uint32_t width, uint32_t height);

}  // namespace d3dximage
