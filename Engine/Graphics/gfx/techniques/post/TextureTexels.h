// Texel access for the GPU texture jobs: a level of a 2-D texture read as
// 8-bit B, G, R, A rows (block-compressed levels decoded), written back in
// the texture's own storage (block formats encoded), and the box filter that
// builds one mip level from the one above it.
#pragma once

#include <cstdint>
#include <vector>

#include "Renderer/Texture2.h"

namespace texturetexels {

// One level as tightly packed rows of B, G, R, A bytes.
struct Image {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> bgra;
};

enum class Storage { Unsupported, Color32, Dxt1, Dxt3, Dxt5 };

// How a texture format keeps its texels; only 32-bit colour and the three
// block formats can be read and written here.
Storage storageOf(Texture::EFormat format);

// False (logged) when the level does not exist, the format is not one of the
// above or the device refuses the read.
bool readLevel(Texture2* texture, int level, Image& out);
bool writeLevel(Texture2* texture, int level, const Image& image);

// The next level down: half the size (at least 1), each texel the rounded
// mean of the 2 x 2 texels above it (2 x 1 or 1 x 2 where an edge is 1).
Image boxDown(const Image& image);

// Block-compresses rows of B, G, R, A into the block format's rows; a
// partial block at an edge leaves its missing texels out of the fit.
std::vector<uint8_t> encodeBlocks(const Image& image, Storage storage);
// Decodes block rows of a width x height level into rows of B, G, R, A.
bool decodeBlocks(const uint8_t* blocks, size_t size, Storage storage, unsigned width, unsigned height, Image& out);

}  // namespace texturetexels
