#pragma once
// DXT1 to DXT5 blocks to and from 8-bit RGBA texels (bytes R, G, B, A). DXT2
// and DXT4 are coded as DXT3 and DXT5; their premultiplied alpha is the
// caller's business.

#include <cstdint>
#include <string>

#include "d3dximage/SurfaceFormat.h"

namespace d3dximage {

bool compressBlocks(const uint8_t* rgba, uint32_t rgbaPitch, uint32_t width, uint32_t height, SurfaceFormat format,
                    void* blocks, uint32_t blockPitch, std::string* error = nullptr);
bool decompressBlocks(const void* blocks, uint32_t blockPitch, SurfaceFormat format, uint32_t width, uint32_t height,
                      uint8_t* rgba, uint32_t rgbaPitch, std::string* error = nullptr);

}  // namespace d3dximage
