// Options of texture loads through the resource engine.
#pragma once

#include <cstdint>

struct TextureLoadDesc {
    // Keep the image's own pixel format and full detail.
    bool uncompressed = false;
    bool cubeMap = false;
    // A managed texture gets a thumbnail as its fallback image.
    bool thumbnail = false;
    // A managed texture gets no texture re-loader.
    bool noReloader = false;
    // Look the texture up in the texture cache and enter it there.
    bool cached = true;
    bool mipMaps = true;
    // Added to the number of top mip levels skipped at the current texture quality.
    int32_t detailBias = 0;
    // Compress without alpha.
    bool forceDXT1 = false;
    bool volume = false;
};

struct ManagedTextureLoadDesc {
    bool streamed = true;
    TextureLoadDesc textureDesc;
};
