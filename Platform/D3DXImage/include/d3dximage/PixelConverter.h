#pragma once
// Conversion between surface formats through RGBA floats. Channel layouts are
// Direct3D's: A8R8G8B8 is the bytes B, G, R, A in memory, A8B8G8R8 is R, G, B,
// A. Channels a format lacks read as Direct3D reads them: alpha 1, blue and
// green 1 for the one- and two-channel float and 16-bit formats, and colour 0
// for A8. Writing fills unused (X) bits with ones.

#include <cstdint>
#include <string>
#include <vector>

#include "d3dximage/Image.h"
#include "d3dximage/SurfaceFormat.h"

namespace d3dximage {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// One row of texels of a format that is not block-compressed.
bool decodeRow(SurfaceFormat format, const uint8_t* src, uint32_t count, Color* out);
bool encodeRow(SurfaceFormat format, const Color* in, uint32_t count, uint8_t* dst);

// A whole 2-D surface, block-compressed formats included; pitch is the bytes
// between rows (block rows for compressed formats). out gets width x height texels.
bool decodeSurface(const void* src, uint32_t srcPitch, SurfaceFormat format, uint32_t width, uint32_t height,
                   std::vector<Color>& out, std::string* error = nullptr);
bool encodeSurface(const Color* in, uint32_t width, uint32_t height, SurfaceFormat format, void* dst, uint32_t dstPitch,
                   std::string* error = nullptr);

// Converts a 2-D surface between any two convertible formats; the same format
// is copied row by row.
bool convertSurface(const void* src, uint32_t srcPitch, SurfaceFormat srcFormat, void* dst, uint32_t dstPitch,
                    SurfaceFormat dstFormat, uint32_t width, uint32_t height, std::string* error = nullptr);

// Converts every face, level and slice into a new image of dstFormat.
bool convertImage(const Image& src, SurfaceFormat dstFormat, Image& dst, std::string* error = nullptr);

}  // namespace d3dximage
