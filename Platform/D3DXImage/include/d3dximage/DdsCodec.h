#pragma once
// DDS files (legacy header: magic "DDS ", the 124-byte header with its pixel
// format, caps, cube faces, volume depth and mip chain). The reader checks the
// whole buffer against the header before it copies a byte and never writes to
// the buffer it is given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3dximage/Image.h"

namespace d3dximage {

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDdsHeaderSize = 124;
constexpr size_t kDdsFileHeaderBytes = 4 + kDdsHeaderSize;

// Reads header and sizes only, with the same checks as readDds.
bool readDdsInfo(const void* data, size_t size, ImageInfo& info, std::string* error = nullptr);

// Reads the whole file. skipLevels drops that many of the largest levels without
// copying them; at least the smallest level is always kept.
bool readDds(const void* data, size_t size, Image& image, std::string* error = nullptr, uint32_t skipLevels = 0);

// True for formats that have a DDS pixel format (every known format but the
// depth, index and planar ones).
bool isDdsWritable(SurfaceFormat format);

// Writes every face, level and slice in the image's own format.
bool writeDds(const Image& image, std::vector<uint8_t>& out, std::string* error = nullptr);

}  // namespace d3dximage
