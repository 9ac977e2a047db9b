/*
 * Translates a Direct3D pixel format into what GL needs to store, upload and sample it: a storage
 * format, the client layout and type of the bytes, a swizzle and, where one exists, an sRGB
 * storage format. The lookup keeps no state and calls no GL. One switch picks the base description
 * through two small builders, and a second adds the sRGB form to the finished result.
 */
#include "gl/GlFormats.h"

#include "D3D9Internal.h"

namespace platform {
namespace d3d9 {

namespace {
// The swizzle names, for each of the red, green, blue and alpha a shader reads, the stored channel
// or constant that supplies it; the defaults pass texels through unchanged.
GlFormat make(GLenum internalFormat, GLenum format, GLenum type, GLint r = GL_RED, GLint g = GL_GREEN,
              GLint b = GL_BLUE, GLint a = GL_ALPHA) {
    GlFormat f;
    f.internalFormat = internalFormat;
    f.format = format;
    f.type = type;
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
    return f;
}
// Leaves format and type as GlFormat has them, since GL takes compressed blocks by internal format
// and byte size alone.
GlFormat compressed(GLenum internalFormat) {
    GlFormat f;
    f.internalFormat = internalFormat;
    f.compressed = true;
    return f;
}
}  // namespace

// Returns false for a format with no GL form and leaves `out` untouched; it is written only once
// the description is complete.
bool glFormatFor(D3DFORMAT format, GlFormat* out) {
    GlFormat f;
    switch (format) {
    // Direct3D's A8R8G8B8 is the bytes B, G, R, A: GL's BGRA order.
    case D3DFMT_A8R8G8B8: f = make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE); break;
    // No alpha storage, so blending reads destination alpha as one, as Direct3D does.
    case D3DFMT_X8R8G8B8: f = make(GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE); break;
    case D3DFMT_A8B8G8R8: f = make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE); break;
    case D3DFMT_X8B8G8R8: f = make(GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE); break;
    case D3DFMT_R5G6B5: f = make(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5); break;
    // The _REV types put the first channel in the lowest bits, so BGRA gives blue bits 0-4, green
    // 5-9, red 10-14 and alpha 15: 0xFC00 reads as opaque red.
    case D3DFMT_A1R5G5B5: f = make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV); break;
    // The unused bit lands in stored alpha with whatever value it had, so the swizzle makes
    // samples read one instead.
    case D3DFMT_X1R5G5B5:
        f = make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A4R4G4B4: f = make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV); break;
    case D3DFMT_X4R4G4B4:
        f = make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A2R10G10B10: f = make(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV); break;
    case D3DFMT_A2B10G10R10: f = make(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV); break;
    // Signed offsets (bump maps): channels a format lacks read as one.
    case D3DFMT_V8U8: f = make(GL_RG8_SNORM, GL_RG, GL_BYTE, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_Q8W8V8U8: f = make(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE); break;
    // Grey and alpha formats through swizzles of one- and two-channel textures.
    case D3DFMT_L8: f = make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_RED, GL_RED, GL_RED, GL_ONE); break;
    case D3DFMT_A8: f = make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED); break;
    // Luminance is the low byte and alpha the high one: the bytes 0x40, 0xFF sample as grey 0.25
    // with alpha 1.
    case D3DFMT_A8L8: f = make(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_RED, GL_RED, GL_RED, GL_GREEN); break;
    case D3DFMT_L16: f = make(GL_R16, GL_RED, GL_UNSIGNED_SHORT, GL_RED, GL_RED, GL_RED, GL_ONE); break;
    case D3DFMT_G16R16: f = make(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_A16B16G16R16: f = make(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT); break;
    // Channels a float format lacks read as one.
    case D3DFMT_R16F: f = make(GL_R16F, GL_RED, GL_HALF_FLOAT, GL_RED, GL_ONE, GL_ONE, GL_ONE); break;
    case D3DFMT_G16R16F: f = make(GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_A16B16G16R16F: f = make(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT); break;
    case D3DFMT_R32F: f = make(GL_R32F, GL_RED, GL_FLOAT, GL_RED, GL_ONE, GL_ONE, GL_ONE); break;
    case D3DFMT_G32R32F: f = make(GL_RG32F, GL_RG, GL_FLOAT, GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
    case D3DFMT_A32B32G32R32F: f = make(GL_RGBA32F, GL_RGBA, GL_FLOAT); break;
    // The RGBA form keeps the transparent texels a DXT1 block can hold; the RGB form would read
    // them as opaque black.
    case D3DFMT_DXT1: f = compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT); break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: f = compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT); break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: f = compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT); break;
    default:
        if (!isDepthFormat(format)) return false;
        f = make(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        if (format == D3DFMT_D32F_LOCKABLE || format == D3DFMT_D24FS8) {
            f = make(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
        }
        // Set after both assignments, because each `make` returns a fresh GlFormat that would wipe
        // the flag.
        f.depth = true;
        break;
    }
    // Has to follow the first switch, which replaces `f` whole. Formats not listed keep GlFormat's
    // initial srgbInternalFormat.
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8: f.srgbInternalFormat = GL_SRGB8_ALPHA8; break;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8: f.srgbInternalFormat = GL_SRGB8; break;
    case D3DFMT_DXT1: f.srgbInternalFormat = GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT; break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: f.srgbInternalFormat = GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT; break;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: f.srgbInternalFormat = GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT; break;
    default: break;
    }
    *out = f;
    return true;
}

}  // namespace d3d9
}  // namespace platform
