/*
 * Checks mip generation, level-count changes, resizing and procedural filling on small images
 * whose results can be worked out by hand. Images are created with a level count, where 0 gives
 * the full chain, then filled through levelData or test::patternImage and passed to the function
 * under test. Plain formats are compared byte by byte, while block formats go through
 * encodeSurface and decodeSurface and are compared within a tolerance. Several tests end with a
 * refused call and check the returned reason or the unchanged image.
 */
#include <d3dximage/ImageFilter.h>
#include <gtest/gtest.h>

#include <cmath>

#include "TestImages.h"

namespace d3dximage {
namespace {

using F = SurfaceFormat;

TEST(ImageFilter, BoxFilterAveragesTwoByTwo) {
    Image image;
    ASSERT_TRUE(image.create(ImageType::Texture, F::L8, 4, 2, 1, 0));  // 4x2, 2x1, 1x1
    // Two rows of four bytes. The left 2x2 block is bytes 0, 1, 4 and 5, the right one is 10, 20,
    // 30 and 40, whose mean is 25.
    const uint8_t top[8] = {0, 100, 10, 20, 200, 50, 30, 40};
    std::copy(top, top + 8, image.levelData(0, 0));
    ASSERT_TRUE(generateMipLevels(image));
    const uint8_t* level1 = image.levelData(0, 1);
    EXPECT_EQ(level1[0], 88);  // (0 + 100 + 200 + 50) / 4 = 87.5
    EXPECT_EQ(level1[1], 25);
    // The exact mean is 56.5, rounded up. Averaging the unrounded 87.5 with 25 would give 56.25
    // and so 56, which means level 2 is built from the stored bytes of level 1.
    EXPECT_EQ(image.levelData(0, 2)[0], 57);  // (88 + 25) / 2, height already 1
}

TEST(ImageFilter, OddSizesAndVolumes) {
    Image image;
    ASSERT_TRUE(image.create(ImageType::Volume, F::A8R8G8B8, 3, 1, 2, 0));  // 3x1x2 -> 1x1x1
    // A texel is 4 bytes and a slice 12, so the first channels of texels 0 and 1 sit at bytes 0
    // and 4, then 12 and 16. The largest value is 23 * 8 = 184, so no byte wraps.
    for (size_t i = 0; i < image.levelSize(0); ++i) image.levelData(0, 0)[i] = uint8_t(i * 8);
    ASSERT_TRUE(generateMipLevels(image));
    ASSERT_EQ(image.levels(), 2u);
    // Mean of texels 0 and 1 of both slices: bytes (0 + 32 + 96 + 128) / 4 = 64 for the first channel.
    EXPECT_EQ(image.levelData(0, 1)[0], 64);
}

TEST(ImageFilter, FiltersEveryFaceAndBlockFormats) {
    Image cube;
    ASSERT_TRUE(cube.create(ImageType::Cube, F::DXT1, 8, 8, 1, 0));
    // Each face gets one flat grey of its own, from 0 for face 0 to 1 for face 5. Filtering must
    // leave that grey alone, so a face that is skipped or mixed with another shows up at the 1x1
    // level.
    for (uint32_t face = 0; face < 6; ++face) {
        const float grey = float(face) / 5.0f;
        std::vector<Color> colors(64, Color{grey, grey, grey, 1.0f});
        ASSERT_TRUE(encodeSurface(colors.data(), 8, 8, F::DXT1, cube.levelData(face, 0), cube.rowPitch(0)));
    }
    ASSERT_TRUE(generateMipLevels(cube));
    for (uint32_t face = 0; face < 6; ++face) {
        std::vector<Color> texels;
        ASSERT_TRUE(decodeSurface(cube.levelData(face, 3), cube.rowPitch(3), F::DXT1, 1, 1, texels));
        // DXT1 keeps red in 5 bits, so rounding alone can shift a value by about 0.016.
        EXPECT_NEAR(texels[0].r, float(face) / 5.0f, 0.02f) << face;
    }
    std::string error;
    // An 8x8 chain has levels 0 to 3, so there is no level 4 to start from.
    EXPECT_FALSE(generateMipLevels(cube, 4, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ImageFilter, GeneratingFromALowerLevelKeepsTheLevelsAbove) {
    Image image = test::patternImage(ImageType::Texture, F::A8R8G8B8, 8, 8, 1, 0);
    // Copied before the call, because the levels are generated in place.
    const std::vector<uint8_t> top(image.levelData(0, 0), image.levelData(0, 0) + image.levelSize(0));
    ASSERT_TRUE(generateMipLevels(image, 1));
    EXPECT_TRUE(std::equal(top.begin(), top.end(), image.levelData(0, 0)));
}

TEST(ImageFilter, SetMipLevelsKeepsDropsAndAdds) {
    const Image source = test::patternImage(ImageType::Cube, F::DXT5, 8, 8, 1, 2);  // 8x8, 4x4
    Image image = source;
    ASSERT_TRUE(setMipLevels(image, 0));
    ASSERT_EQ(image.levels(), 4u);
    // The two existing levels must survive byte for byte, which rules out decoding and compressing
    // them again.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level)
            EXPECT_TRUE(std::equal(source.levelData(face, level),
                                   source.levelData(face, level) + source.levelSize(level),
                                   image.levelData(face, level)));
    std::vector<Color> fourByFour, oneByOne;
    ASSERT_TRUE(decodeSurface(image.levelData(2, 1), image.rowPitch(1), F::DXT5, 4, 4, fourByFour));
    ASSERT_TRUE(decodeSurface(image.levelData(2, 3), image.rowPitch(3), F::DXT5, 1, 1, oneByOne));
    float mean = 0;
    // Averaging 2x2 blocks twice preserves the overall mean, so the 1x1 alpha should equal the
    // mean of the 16 texels of level 1. The tolerance covers the two compressions on the way.
    for (const Color& c : fourByFour) mean += c.a / 16.0f;
    EXPECT_NEAR(oneByOne[0].a, mean, 0.03f);
    ASSERT_TRUE(setMipLevels(image, 1));
    EXPECT_EQ(image.levels(), 1u);
    EXPECT_TRUE(
        std::equal(source.levelData(5, 0), source.levelData(5, 0) + source.levelSize(0), image.levelData(5, 0)));
    // Four levels are the most an 8x8 image can have. The refused call must leave the single level
    // in place.
    EXPECT_FALSE(setMipLevels(image, 5));
    EXPECT_EQ(image.levels(), 1u);
}

TEST(ImageFilter, ResizeWithPointAndLinear) {
    Image source;
    ASSERT_TRUE(source.create(ImageType::Texture, F::L8, 2, 1, 1, 1));
    source.levelData(0, 0)[0] = 0;
    source.levelData(0, 0)[1] = 200;
    Image point, linear;
    ASSERT_TRUE(resizeImage(source, 4, 2, 1, 1, ResizeFilter::Point, point));
    // Target centres fall at 0.25, 0.75, 1.25 and 1.75 source texels, so Point picks texels 0, 0,
    // 1 and 1. The one source row serves both target rows.
    const uint8_t expectedPoint[8] = {0, 0, 200, 200, 0, 0, 200, 200};
    EXPECT_TRUE(std::equal(expectedPoint, expectedPoint + 8, point.levelData(0, 0)));
    ASSERT_TRUE(resizeImage(source, 4, 1, 1, 0, ResizeFilter::Linear, linear));
    EXPECT_EQ(linear.levels(), 3u);
    // Source centres lie at 0.5 and 1.5. The outer two targets fall beyond them and take the edge
    // texel, while 0.75 gives a quarter of 200 and 1.25 three quarters.
    const uint8_t expectedLinear[4] = {0, 50, 150, 200};  // centres at 0.25, 0.75, 1.25, 1.75 source texels
    EXPECT_TRUE(std::equal(expectedLinear, expectedLinear + 4, linear.levelData(0, 0)));
    // Level 1 holds 25 and 175, whose mean is 100.
    EXPECT_EQ(linear.levelData(0, 2)[0], 100);
    EXPECT_FALSE(resizeImage(source, 0, 1, 1, 1, ResizeFilter::Point, point));
}

TEST(ImageFilter, FillGivesTexelCentresAndSizes) {
    Image image;
    ASSERT_TRUE(image.create(ImageType::Texture, F::A32B32G32R32F, 4, 2, 1, 2));
    ASSERT_TRUE(fillImage(image, [](Color& out, const float c[3], const float s[3]) {
        out = {c[0], c[1], s[0], s[1]};
    }));
    const float* level0 = reinterpret_cast<const float*>(image.levelData(0, 0));
    // Texel (3, 1): centre (0.875, 0.75), size (0.25, 0.5).
    const float* t = level0 + (1 * 4 + 3) * 4;
    EXPECT_FLOAT_EQ(t[0], 0.875f);
    EXPECT_FLOAT_EQ(t[1], 0.75f);
    EXPECT_FLOAT_EQ(t[2], 0.25f);
    EXPECT_FLOAT_EQ(t[3], 0.5f);
    // Level 1 is 2x1, so its first texel is centred at (0.25, 0.5): coordinates are relative to
    // the level being filled.
    const float* level1 = reinterpret_cast<const float*>(image.levelData(0, 1));
    EXPECT_FLOAT_EQ(level1[0], 0.25f);
    EXPECT_FLOAT_EQ(level1[1], 0.5f);
}

TEST(ImageFilter, FillCubeGivesFaceDirections) {
    Image cube;
    ASSERT_TRUE(cube.create(ImageType::Cube, F::A32B32G32R32F, 2, 2, 1, 1));
    // For a cube the second argument is a direction whose major axis is 1 or -1, not a position in
    // the range 0 to 1.
    ASSERT_TRUE(fillImage(cube, [](Color& out, const float c[3], const float[3]) { out = {c[0], c[1], c[2], 0}; }));
    // Texel (0, 0) of each face: s = t = -0.5.
    const float expected[6][3] = {{1, 0.5f, 0.5f},   {-1, 0.5f, -0.5f}, {-0.5f, 1, -0.5f},
                                  {-0.5f, -1, 0.5f}, {-0.5f, 0.5f, 1},  {0.5f, 0.5f, -1}};
    for (uint32_t face = 0; face < 6; ++face) {
        const float* t = reinterpret_cast<const float*>(cube.levelData(face, 0));
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(t[i], expected[face][i]) << face << " " << i;
    }
}

// Every texel starts from zero, whether its level is filled a row at a time or, in a block format, whole:
// a function that writes only the upper half leaves the lower half zero, and each row gets its own value.
TEST(ImageFilter, FillStartsEveryTexelFromZeroInPlainAndBlockFormats) {
    for (const F format : {F::A8, F::L8, F::A8R8G8B8, F::DXT5}) {
        Image image;
        ASSERT_TRUE(image.create(ImageType::Texture, format, 8, 8, 1, 1)) << formatName(format);
        ASSERT_TRUE(fillImage(image, [](Color& out, const float c[3], const float[3]) {
            // Row 3 is centred at 0.4375 and row 4 at 0.5625, so the split falls on a 4x4 block
            // edge. Each DXT5 block is then one flat colour, which allows the tight tolerance
            // below.
            if (c[1] < 0.5f) out = {1, 1, 1, 1};
        })) << formatName(format);
        std::vector<Color> texels;
        ASSERT_TRUE(decodeSurface(image.levelData(0, 0), image.rowPitch(0), format, 8, 8, texels))
            << formatName(format);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const Color& t = texels[y * 8 + x];
                const float expected = y < 4 ? 1.0f : 0.0f;
                // L8 stores no alpha and decodes as opaque. A8 stores no colour, so its red is
                // left out below.
                EXPECT_NEAR(t.a, format == F::L8 ? 1.0f : expected, 0.01f)
                    << formatName(format) << " " << x << "," << y;
                if (format != F::A8) {
                    EXPECT_NEAR(t.r, expected, 0.01f) << formatName(format) << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(ImageFilter, FillVolumeAndRefusals) {
    Image volume;
    ASSERT_TRUE(volume.create(ImageType::Volume, F::L8, 2, 2, 4, 1));
    ASSERT_TRUE(fillImage(volume, [](Color& out, const float c[3], const float[3]) { out = {c[2], c[2], c[2], 1}; }));
    // 0.125 * 255 = 31.875 rounds to 32. Slice 3 starts at byte 3 * 4 and holds 0.875 * 255 =
    // 223.125, stored as 223.
    EXPECT_EQ(volume.levelData(0, 0)[0], 32);       // z centre 0.125
    EXPECT_EQ(volume.levelData(0, 0)[3 * 4], 223);  // z centre 0.875
    Image depth;
    ASSERT_TRUE(depth.create(ImageType::Texture, F::D24S8, 2, 2, 1, 1));
    std::string error;
    EXPECT_FALSE(fillImage(
        depth, [](Color&, const float[3], const float[3]) {}, &error));
    EXPECT_FALSE(error.empty());
    // An empty function must be refused up front, since calling an empty std::function throws.
    EXPECT_FALSE(fillImage(volume, FillFunction()));
}

}  // namespace
}  // namespace d3dximage
