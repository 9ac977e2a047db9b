// A PNG the yard's picture programs wrote, read as 8-bit RGB, and the colour
// sums their picture tests take of it.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "d3dximage/PngPicture.h"

namespace yard_picture {

struct Colour {
    float r = 0, g = 0, b = 0;
    float grey() const { return (r + g + b) / 3.0f; }
};

// The largest difference of one channel.
inline float distance(const Colour& a, const Colour& b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Colour at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }
    // The mean over the 3 x 3 pixels round a point given in pixels.
    Colour around(double px, double py) const {
        Colour c;
        int n = 0;
        for (int y = static_cast<int>(py) - 1; y <= static_cast<int>(py) + 1; ++y) {
            for (int x = static_cast<int>(px) - 1; x <= static_cast<int>(px) + 1; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const Colour p = at(x, y);
                c.r += p.r, c.g += p.g, c.b += p.b;
                ++n;
            }
        }
        if (n > 0) c.r /= n, c.g /= n, c.b /= n;
        return c;
    }
};

// Empty (no pixels) when the file cannot be read. A test's own picture type
// holds the same three members.
template <class Image = Picture>
Image load(const std::filesystem::path& path) {
    Image picture;
    d3dximage::PngPicture png = d3dximage::readPng(path, 3);
    picture.width = png.width;
    picture.height = png.height;
    picture.rgb = std::move(png.pixels);
    return picture;
}

}  // namespace yard_picture
