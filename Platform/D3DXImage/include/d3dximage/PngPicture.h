// A PNG file read by this layer's reader (libpng) as 8-bit RGB or RGBA, for the
// tests and tools that look at the pictures the programs write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace d3dximage {

struct PngPicture {
    int width = 0;
    int height = 0;
    int channels = 0;
    // Rows top first, the channels of a pixel side by side (R, G, B and, with four, A).
    std::vector<uint8_t> pixels;

    bool empty() const { return pixels.empty(); }
    const uint8_t* data() const { return pixels.data(); }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                                   static_cast<size_t>(channels);
    }
};

// channels is 3 (RGB, any alpha dropped) or 4 (RGBA, 255 where the file has no alpha); grey is spread over the
// colour channels and 16-bit channels keep their high byte. Empty, with the reason in *error, when the file cannot
// be read, is no PNG or does not decode.
PngPicture readPng(const std::filesystem::path& path, int channels, std::string* error = nullptr);

}  // namespace d3dximage
