#include <d3dximage/BlockCompression.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace d3dximage {
namespace {

using F = SurfaceFormat;

struct LargeImage {
    F format;
    uint32_t width, height;
};

// Big enough to be shared out among threads, with partial edge blocks where the sizes are not multiples of four.
const LargeImage kLargeImages[] = {
    {F::DXT1, 512, 256}, {F::DXT3, 510, 254}, {F::DXT5, 509, 257}, {F::DXT5, 4, 8192}, {F::DXT1, 2048, 32},
};

class LargeImages : public ::testing::TestWithParam<LargeImage> {};

// A large image's blocks are the bytes its rows of blocks make when each row is compressed alone (small enough for
// one thread): however the work is shared out, every block is coded as on its own.
TEST_P(LargeImages, CompressAsTheirRowsOfBlocksDoAlone) {
    const LargeImage image = GetParam();
    std::mt19937 rng(image.width * 31 + image.height);
    const uint32_t rgbaPitch = image.width * 4;
    std::vector<uint8_t> rgba(size_t(rgbaPitch) * image.height);
    // Smooth ramps with noise, so the cluster fit has palettes to choose between.
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            uint8_t* p = rgba.data() + size_t(y) * rgbaPitch + x * 4;
            p[0] = uint8_t(x * 3 + rng() % 16);
            p[1] = uint8_t(y * 5 + rng() % 16);
            p[2] = uint8_t((x ^ y) + rng() % 8);
            p[3] = uint8_t(x + y + rng() % 32);
        }
    const uint32_t blockBytesEach = image.format == F::DXT1 ? 8 : 16;
    const uint32_t blockPitch = (image.width + 3) / 4 * blockBytesEach;
    const uint32_t blockRows = (image.height + 3) / 4;
    std::vector<uint8_t> whole(size_t(blockPitch) * blockRows, 0xCD);
    ASSERT_TRUE(
        compressBlocks(rgba.data(), rgbaPitch, image.width, image.height, image.format, whole.data(), blockPitch));

    std::vector<uint8_t> byRows(whole.size(), 0xAB);
    for (uint32_t row = 0; row < blockRows; ++row) {
        const uint32_t top = row * 4;
        const uint32_t rows = std::min(4u, image.height - top);
        ASSERT_TRUE(compressBlocks(rgba.data() + size_t(top) * rgbaPitch, rgbaPitch, image.width, rows, image.format,
                                   byRows.data() + size_t(row) * blockPitch, blockPitch));
    }
    EXPECT_EQ(whole, byRows);
}

INSTANTIATE_TEST_SUITE_P(Formats, LargeImages, ::testing::ValuesIn(kLargeImages),
                         [](const ::testing::TestParamInfo<LargeImage>& info) {
                             return std::string(formatName(info.param.format)) + "_" +
                                    std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace d3dximage
