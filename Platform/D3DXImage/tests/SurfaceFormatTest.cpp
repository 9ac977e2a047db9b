/*
 * Pins down the numbers and sizes of the surface formats and the memory layout of an Image built
 * from them. The format tests compare codes, pitches, block rows and names with fixed values. The
 * image tests then check how levels, faces and slices follow one another in one byte array, which
 * sizes are refused, and what remains after the largest levels are dropped.
 */
#include <d3dximage/Image.h>
#include <d3dximage/SurfaceFormat.h>
#include <gtest/gtest.h>

namespace d3dximage {
namespace {

TEST(SurfaceFormat, CodesAreTheDirect3DFormats) {
    // The enumerators must keep these numbers, so that a raw Direct3D format code can be cast to
    // SurfaceFormat and back.
    EXPECT_EQ(uint32_t(SurfaceFormat::A8R8G8B8), 21u);
    EXPECT_EQ(uint32_t(SurfaceFormat::X8R8G8B8), 22u);
    EXPECT_EQ(uint32_t(SurfaceFormat::R5G6B5), 23u);
    EXPECT_EQ(uint32_t(SurfaceFormat::A1R5G5B5), 25u);
    EXPECT_EQ(uint32_t(SurfaceFormat::A4R4G4B4), 26u);
    EXPECT_EQ(uint32_t(SurfaceFormat::A8), 28u);
    EXPECT_EQ(uint32_t(SurfaceFormat::L8), 50u);
    EXPECT_EQ(uint32_t(SurfaceFormat::A8L8), 51u);
    EXPECT_EQ(uint32_t(SurfaceFormat::R16F), 111u);
    EXPECT_EQ(uint32_t(SurfaceFormat::A32B32G32R32F), 116u);
    // The compressed formats use four-character codes: the bytes 44 58 54 31, lowest first, spell
    // "DXT1".
    EXPECT_EQ(uint32_t(SurfaceFormat::DXT1), 0x31545844u);
    EXPECT_EQ(uint32_t(SurfaceFormat::DXT5), 0x35545844u);
}

// pitch is in bytes. rows counts rows of 4x4 blocks for the DXT formats and rows of texels for the
// others.
struct SizeCase {
    SurfaceFormat format;
    uint32_t width, height;
    uint32_t bits, pitch, rows;
};

class SurfaceSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SurfaceSizes, PitchRowsAndSize) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(bitsPerPixel(c.format), c.bits) << formatName(c.format);
    EXPECT_EQ(rowPitch(c.format, c.width), c.pitch) << formatName(c.format);
    EXPECT_EQ(rowCount(c.format, c.height), c.rows) << formatName(c.format);
    // Widened before multiplying, so the expected size is computed in 64 bits like the result of
    // surfaceSize.
    EXPECT_EQ(surfaceSize(c.format, c.width, c.height), uint64_t(c.pitch) * c.rows) << formatName(c.format);
}

// For DXT1 at 5x6, the width needs two blocks of 8 bytes, giving a pitch of 16, and the height
// needs two block rows, so the surface takes 32 bytes. YV12 averages 12 bits a pixel, so four
// pixels give a pitch of 6.
INSTANTIATE_TEST_SUITE_P(
    Formats, SurfaceSizes,
    ::testing::Values(SizeCase{SurfaceFormat::A8R8G8B8, 7, 3, 32, 28, 3},
                      SizeCase{SurfaceFormat::R8G8B8, 5, 2, 24, 15, 2}, SizeCase{SurfaceFormat::R5G6B5, 3, 3, 16, 6, 3},
                      SizeCase{SurfaceFormat::A4R4G4B4, 4, 1, 16, 8, 1}, SizeCase{SurfaceFormat::L8, 9, 2, 8, 9, 2},
                      SizeCase{SurfaceFormat::A8L8, 9, 2, 16, 18, 2}, SizeCase{SurfaceFormat::R16F, 5, 1, 16, 10, 1},
                      SizeCase{SurfaceFormat::G16R16F, 5, 1, 32, 20, 1},
                      SizeCase{SurfaceFormat::A16B16G16R16F, 5, 1, 64, 40, 1},
                      SizeCase{SurfaceFormat::A32B32G32R32F, 3, 2, 128, 48, 2},
                      SizeCase{SurfaceFormat::YV12, 4, 2, 12, 6, 2},
                      // Partial edge blocks count whole; a 1x1 level is still one block.
                      SizeCase{SurfaceFormat::DXT1, 256, 256, 4, 512, 64}, SizeCase{SurfaceFormat::DXT1, 1, 1, 4, 8, 1},
                      SizeCase{SurfaceFormat::DXT1, 5, 6, 4, 16, 2}, SizeCase{SurfaceFormat::DXT3, 2, 2, 8, 16, 1},
                      SizeCase{SurfaceFormat::DXT5, 8, 12, 8, 32, 3}));

// An unknown code yields zeros and a printable name instead of a failure, so callers can test for
// a size of 0 and still build a message.
TEST(SurfaceFormat, UnknownCodesHaveNoSize) {
    EXPECT_FALSE(isKnownFormat(SurfaceFormat(12345)));
    EXPECT_EQ(bitsPerPixel(SurfaceFormat(12345)), 0u);
    EXPECT_EQ(surfaceSize(SurfaceFormat(12345), 4, 4), 0u);
    EXPECT_STREQ(formatName(SurfaceFormat(12345)), "D3DFMT_UNKNOWN");
    EXPECT_STREQ(formatName(SurfaceFormat::A8R8G8B8), "D3DFMT_A8R8G8B8");
}

TEST(Image, LevelLayoutOfTheThreeKinds) {
    Image flat;
    ASSERT_TRUE(flat.create(ImageType::Texture, SurfaceFormat::A8R8G8B8, 8, 4, 1, 0));
    EXPECT_EQ(flat.levels(), 4u);  // 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(flat.levelWidth(3), 1u);
    EXPECT_EQ(flat.levelHeight(2), 1u);
    // The four levels hold 43 texels of 4 bytes, 172 bytes in all, with no padding between them.
    EXPECT_EQ(flat.bytes().size(), size_t(4 * (32 + 8 + 2 + 1)));
    EXPECT_EQ(flat.levelData(0, 1) - flat.levelData(0, 0), 128);
    // A face or level out of range gives a null pointer, so callers can probe without checking the
    // counts first.
    EXPECT_EQ(flat.levelData(1, 0), nullptr);
    EXPECT_EQ(flat.levelData(0, 4), nullptr);

    Image cube;
    ASSERT_TRUE(cube.create(ImageType::Cube, SurfaceFormat::DXT1, 8, 8, 1, 0));
    EXPECT_EQ(cube.faces(), 6u);
    EXPECT_EQ(cube.levels(), 4u);
    // The 8x8 level takes four blocks of 8 bytes; the 4x4, 2x2 and 1x1 levels still take one block
    // each, which makes 56 bytes.
    EXPECT_EQ(cube.faceSize(), size_t(32 + 8 + 8 + 8));
    // Each face stores its whole chain before the next face begins, so face 5 starts at 5 * 56 =
    // 280.
    EXPECT_EQ(cube.levelData(5, 0) - cube.levelData(0, 0), ptrdiff_t(5 * cube.faceSize()));

    Image volume;
    ASSERT_TRUE(volume.create(ImageType::Volume, SurfaceFormat::L8, 4, 4, 8, 0));
    // The longest side decides the number of levels, here the depth: 8, 4, 2, 1. The sides that
    // reach 1 earlier stay at 1.
    EXPECT_EQ(volume.levels(), 4u);
    EXPECT_EQ(volume.levelDepth(1), 4u);
    EXPECT_EQ(volume.levelSize(1), size_t(2 * 2 * 4));
    EXPECT_EQ(volume.bytes().size(), size_t(128 + 16 + 2 + 1));
}

TEST(Image, RefusesWhatItCannotHold) {
    Image image;
    std::string error;
    EXPECT_FALSE(image.create(ImageType::Texture, SurfaceFormat::A8R8G8B8, 0, 4, 1, 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(image.create(ImageType::Texture, SurfaceFormat::A8R8G8B8, kMaxDimension + 1, 4, 1, 1));
    // A 4x4 texture has three levels (4, 2, 1), so asking for four is refused rather than cut
    // down.
    EXPECT_FALSE(image.create(ImageType::Texture, SurfaceFormat::A8R8G8B8, 4, 4, 1, 4));
    // The faces of a cube must be square.
    EXPECT_FALSE(image.create(ImageType::Cube, SurfaceFormat::A8R8G8B8, 4, 8, 1, 1));
    EXPECT_FALSE(image.create(ImageType::Texture, SurfaceFormat(999), 4, 4, 1, 1));
    // None of the refused calls may leave a partly created image behind.
    EXPECT_TRUE(image.empty());
}

TEST(Image, DropTopLevelsKeepsTheSmallest) {
    Image image;
    ASSERT_TRUE(image.create(ImageType::Texture, SurfaceFormat::L8, 4, 4, 1, 0));
    // Marks the first byte of the 2x2 and 1x1 levels, so the checks below can tell which level has
    // moved to the front.
    image.levelData(0, 1)[0] = 11;
    image.levelData(0, 2)[0] = 22;
    EXPECT_EQ(image.dropTopLevels(1), 1u);
    EXPECT_EQ(image.width(), 2u);
    EXPECT_EQ(image.levels(), 2u);
    EXPECT_EQ(image.levelData(0, 0)[0], 11);
    // Five are asked for but two levels remain, so one is dropped and the smallest stays. The
    // return value is the number really dropped, which is why the last call gives 0.
    EXPECT_EQ(image.dropTopLevels(5), 1u);
    EXPECT_EQ(image.levels(), 1u);
    EXPECT_EQ(image.levelData(0, 0)[0], 22);
    EXPECT_EQ(image.dropTopLevels(1), 0u);
}

}  // namespace
}  // namespace d3dximage
