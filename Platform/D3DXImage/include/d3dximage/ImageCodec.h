#pragma once
// Image files in memory: PNG read by libpng, JPEG (baseline and progressive) by
// libjpeg, BMP and TGA by stb_image, all four written by stb_image_write, TIFF
// (read only) through libtiff, DDS through the layer's own codec.
//
// Decoded files take the format D3DX gives them: DDS keeps its own; grey files
// become L8 (A8L8 with alpha), colour files X8R8G8B8 (A8R8G8B8 with alpha).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dximage/Image.h"

namespace d3dximage {

// Tells the file type by its signature; a TGA, which has none, is recognised
// by its header. False when the bytes are none of the six.
bool detectImageFileFormat(const void* data, size_t size, ImageFileFormat& format);

// Size, levels, format and type without decoding the texels.
bool getImageFileInfo(const void* data, size_t size, ImageInfo& info, std::string* error = nullptr);

// skipLevels is passed to the DDS reader; other files have one level.
bool decodeImageFile(const void* data, size_t size, Image& image, std::string* error = nullptr,
                     uint32_t skipLevels = 0);

// DDS holds every face, level and slice in the image's format. The other file
// types hold level 0 of the first face (the first slice of a volume), as 8-bit
// grey or colour with alpha when the format has alpha. JPEG is written at
// quality 90 and drops alpha.
bool encodeImageFile(const Image& image, ImageFileFormat format, std::vector<uint8_t>& out,
                     std::string* error = nullptr);

}  // namespace d3dximage
