#pragma once
// TIFF files in memory, read through libtiff: any layout libtiff can turn
// into RGBA, decoded as X8R8G8B8, or A8R8G8B8 when the file has an alpha
// sample.

#include <cstddef>
#include <string>

#include "d3dximage/Image.h"

namespace d3dximage {

bool readTiffInfo(const void* data, size_t size, ImageInfo& info, std::string* error = nullptr);
bool readTiff(const void* data, size_t size, Image& image, std::string* error = nullptr);

}  // namespace d3dximage
