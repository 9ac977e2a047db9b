// Loads DDS images into 2-D textures, leaving out the largest mip levels.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>

// What a DDS header says about a 2-D image, after checking the buffer holds
// every level the header announces.
struct DDSLevelLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Byte offset of each level from the start of the buffer, and its size.
    size_t offsets[32] = {};
    size_t sizes[32] = {};
};

// False, with the reason logged, for a buffer that is not a complete 2-D DDS
// image of a known format.
bool readDDSLayout(const void* image, size_t size, DDSLevelLayout& layout);

// Bytes of a level: total, per row (block row) and the row count.
void ddsLevelSize(uint32_t width, uint32_t height, D3DFORMAT format, size_t& total, size_t& rowBytes, size_t& rows);

// A new dynamic default-pool texture from the image without its largest
// `skip` levels; at least the smallest level is kept. A non-zero maximum
// width or height drops further top levels until the top one fits. The
// caller's buffer is never written. Null when the image is refused, cannot be
// decoded, or its smallest level is still larger than the maximum.
IDirect3DTexture9* loadDDSTextureSkippingLevels(IDirect3DDevice9* device, const void* image, size_t size, unsigned skip,
                                                unsigned maxWidth = 0, unsigned maxHeight = 0);

// The top levels to leave out of a chain of that size: at least `skip`, then
// as many more as it takes to fit the non-zero maxima, never the last level.
// False when even the last level does not fit.
bool ddsLevelsToFit(uint32_t width, uint32_t height, uint32_t levels, unsigned skip, unsigned maxWidth,
                    unsigned maxHeight, unsigned& fitted);
