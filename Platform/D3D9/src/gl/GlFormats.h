// How each Direct3D 9 format lives in a GL texture: the internal format, the
// client layout matching Direct3D's byte order, and a swizzle for the formats
// GL has no direct match for (luminance, alpha, missing channels).
#pragma once

#include <epoxy/gl.h>

#include "d3d9types.h"

namespace platform {
namespace d3d9 {

struct GlFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
    bool depth = false;
    // The same bits read as sRGB-encoded colour, for formats GL has one for.
    GLenum srgbInternalFormat = 0;
};

// False for formats GL cannot sample or render (palettes, video, bump).
bool glFormatFor(D3DFORMAT format, GlFormat* out);

}  // namespace d3d9
}  // namespace platform
