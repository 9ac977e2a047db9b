/*
 * Checks that pixels keep their values when they are encoded, decoded and converted between
 * surface formats. Two parameterized suites run byte-for-byte round trips, one over the
 * uncompressed formats and one over the narrow ones through an 8-bit intermediate. The remaining
 * tests fix exact memory bytes, default channel values, row pitches, refusals, block compression
 * and whole images. Input comes from seeded grid colours, hand-written bytes or gradients, so a
 * failure repeats on the next run.
 */
#include <d3dximage/PixelConverter.h>
#include <gtest/gtest.h>

#include <cstring>

#include "TestImages.h"

namespace d3dximage {
namespace {

using F = SurfaceFormat;

// Adding a format here gives it both round trips of EveryFormat under a test name of its own. The
// block-compressed formats are left to BlockCompressedRoundTrip, which compares within a tolerance
// instead of byte for byte.
const F kUncompressed[] = {F::R8G8B8,       F::A8R8G8B8, F::X8R8G8B8, F::R5G6B5,        F::X1R5G5B5,     F::A1R5G5B5,
                           F::A4R4G4B4,     F::R3G3B2,   F::A8,       F::A8R3G3B2,      F::X4R4G4B4,     F::A2B10G10R10,
                           F::A8B8G8R8,     F::X8B8G8R8, F::G16R16,   F::A2R10G10B10,   F::A16B16G16R16, F::L8,
                           F::A8L8,         F::A4L4,     F::V8U8,     F::Q8W8V8U8,      F::V16U16,       F::L16,
                           F::Q16W16V16U16, F::R16F,     F::G16R16F,  F::A16B16G16R16F, F::R32F,         F::G32R32F,
                           F::A32B32G32R32F};

class EveryFormat : public ::testing::TestWithParam<F> {};

// Encoding, decoding and encoding again gives the same bytes, directly and by
// way of the widest format, so no format loses what it holds.
TEST_P(EveryFormat, BytesSurviveTheRoundTrip) {
    const F format = GetParam();
    // An odd width gives rows whose length is not a multiple of four in the narrower formats, such
    // as 21 bytes for R8G8B8, so a hidden row alignment would show up.
    const uint32_t w = 7, h = 3;
    auto colors = test::gridColors(w * h, 99);
    for (Color& c : colors) {  // exercise the signed range too
        if (format == F::V8U8 || format == F::Q8W8V8U8 || format == F::V16U16 || format == F::Q16W16V16U16) {
            // Stretches 0..1 to -1..1: 0 becomes -1 and 51/255 = 0.2 becomes -0.6. The unsigned
            // formats keep the plain grid colours.
            c.r = c.r * 2 - 1;
            c.g = c.g * 2 - 1;
            c.b = c.b * 2 - 1;
            c.a = c.a * 2 - 1;
        }
    }
    const uint32_t pitch = rowPitch(format, w);
    // The test compares encoded bytes and not colours, because the first encoding may round a
    // colour to the coarser steps of the format. What lies in first is representable by then, so
    // encoding it again must change nothing.
    std::vector<uint8_t> first(pitch * h), second(pitch * h), wide(rowPitch(F::A32B32G32R32F, w) * h);
    ASSERT_TRUE(encodeSurface(colors.data(), w, h, format, first.data(), pitch));
    std::vector<Color> decoded;
    ASSERT_TRUE(decodeSurface(first.data(), pitch, format, w, h, decoded));
    ASSERT_TRUE(encodeSurface(decoded.data(), w, h, format, second.data(), pitch));
    EXPECT_EQ(first, second) << formatName(format);

    ASSERT_TRUE(convertSurface(first.data(), pitch, format, wide.data(), rowPitch(F::A32B32G32R32F, w),
                               F::A32B32G32R32F, w, h));
    // Clears the result of the direct trip; otherwise a conversion that wrote nothing would still
    // match first.
    std::fill(second.begin(), second.end(), 0);
    ASSERT_TRUE(convertSurface(wide.data(), rowPitch(F::A32B32G32R32F, w), F::A32B32G32R32F, second.data(), pitch,
                               format, w, h));
    EXPECT_EQ(first, second) << formatName(format);
}

// Googletest wants unique parameter names of letters, digits and underscores. Dropping the seven
// characters of "D3DFMT_" turns "D3DFMT_R5G6B5" into "R5G6B5".
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(kUncompressed),
                         [](const auto& info) { return std::string(formatName(info.param)).substr(7); });

// Formats of at most eight bits a channel also survive a trip through A8R8G8B8.
class NarrowFormat : public ::testing::TestWithParam<F> {};

// Widening to eight bits and narrowing again must land on the same step. With rounding to nearest,
// a 5-bit value of 1 becomes 255/31 = 8.2, stored as 8, and 8 * 31/255 = 0.97 returns to 1.
TEST_P(NarrowFormat, SurvivesA8R8G8B8) {
    const F format = GetParam();
    const uint32_t w = 5, h = 4;
    auto colors = test::gridColors(w * h, 5);
    const uint32_t pitch = rowPitch(format, w);
    std::vector<uint8_t> source(pitch * h), back(pitch * h), argb(w * 4 * h);
    ASSERT_TRUE(encodeSurface(colors.data(), w, h, format, source.data(), pitch));
    ASSERT_TRUE(convertSurface(source.data(), pitch, format, argb.data(), w * 4, F::A8R8G8B8, w, h));
    ASSERT_TRUE(convertSurface(argb.data(), w * 4, F::A8R8G8B8, back.data(), pitch, format, w, h));
    EXPECT_EQ(source, back) << formatName(format);
}

INSTANTIATE_TEST_SUITE_P(Formats, NarrowFormat,
                         ::testing::Values(F::A8R8G8B8, F::R8G8B8, F::X8R8G8B8, F::R5G6B5, F::X1R5G5B5, F::A1R5G5B5,
                                           F::A4R4G4B4, F::R3G3B2, F::A8, F::A8R3G3B2, F::X4R4G4B4, F::A8B8G8R8,
                                           F::X8B8G8R8, F::L8, F::A8L8, F::A4L4),
                         [](const auto& info) { return std::string(formatName(info.param)).substr(7); });

// One colour and the exact bytes it must encode to. The length of bytes also sets the output size,
// so it must equal the texel size of the format.
struct TexelCase {
    F format;
    Color color;
    std::vector<uint8_t> bytes;
};

// Where each channel lies in memory, as Direct3D lays it out.
TEST(PixelConverter, ChannelOrderInMemory) {
    // The four channels become 255, 0, 128 and 64, all different, so two swapped channels cannot
    // go unnoticed.
    const Color c{1.0f, 0.0f, 128.0f / 255.0f, 64.0f / 255.0f};
    // Multi-byte texels are little-endian words. Full red in R5G6B5 is 31 << 11 = 0xF800, stored
    // as 00 F8, and full green is 63 << 5 = 0x07E0, stored as E0 07. The X formats write their
    // unused bits as ones whatever the alpha, and signed bytes run from -127 (0x81) to 127 (0x7F).
    const TexelCase cases[] = {
        {F::A8R8G8B8, c, {128, 0, 255, 64}},
        {F::X8R8G8B8, c, {128, 0, 255, 255}},
        {F::A8B8G8R8, c, {255, 0, 128, 64}},
        {F::R8G8B8, c, {128, 0, 255}},
        {F::R5G6B5, {1, 0, 0, 1}, {0x00, 0xF8}},
        {F::R5G6B5, {0, 1, 0, 1}, {0xE0, 0x07}},
        {F::A1R5G5B5, {0, 0, 1, 1}, {0x1F, 0x80}},
        {F::X1R5G5B5, {0, 0, 1, 0}, {0x1F, 0x80}},
        {F::A4R4G4B4, {1, 0, 0, 0}, {0x00, 0x0F}},
        {F::A2B10G10R10, {1, 0, 0, 1}, {0xFF, 0x03, 0x00, 0xC0}},
        {F::A8, c, {64}},
        {F::L8, {1, 1, 1, 0}, {255}},
        {F::A8L8, {0, 0, 0, 1}, {0, 255}},
        {F::R16F, {1, 0, 0, 0}, {0x00, 0x3C}},
        {F::G16R16F, {1, -2, 0, 0}, {0x00, 0x3C, 0x00, 0xC0}},
        {F::Q8W8V8U8, {-1, 1, 0, 0}, {0x81, 0x7F, 0x00, 0x00}},
    };
    for (const TexelCase& t : cases) {
        std::vector<uint8_t> out(t.bytes.size());
        ASSERT_TRUE(encodeRow(t.format, &t.color, 1, out.data())) << formatName(t.format);
        EXPECT_EQ(out, t.bytes) << formatName(t.format);
    }
}

TEST(PixelConverter, MissingChannelsReadAsDirect3DReadsThem) {
    // The same Color is reused by all four decodes, so a channel that a decode failed to write
    // would keep the value of the format before it.
    Color c;
    const uint8_t a8[] = {51};
    ASSERT_TRUE(decodeRow(F::A8, a8, 1, &c));
    EXPECT_EQ(c.r, 0.0f);
    // 51/255 has no exact float form, hence the comparison with a small tolerance; the other
    // expected values here are exact.
    EXPECT_FLOAT_EQ(c.a, 0.2f);
    // Little-endian 0x3800 is 0.5 as a half float. The channels that R16F lacks read as one, while
    // the missing colour of A8 reads as zero.
    const uint8_t r16f[] = {0x00, 0x38};
    ASSERT_TRUE(decodeRow(F::R16F, r16f, 1, &c));
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 1.0f);
    // The fourth byte is 0 on purpose: an X format must ignore it and report an opaque alpha.
    const uint8_t x8[] = {1, 2, 3, 0};
    ASSERT_TRUE(decodeRow(F::X8R8G8B8, x8, 1, &c));
    EXPECT_EQ(c.a, 1.0f);
    const uint8_t l8[] = {255};
    ASSERT_TRUE(decodeRow(F::L8, l8, 1, &c));
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
}

TEST(PixelConverter, PitchesAreHonoured) {
    // 2x2 A8R8G8B8 with 12-byte rows into L8 with 3-byte rows; the padding stays untouched.
    const uint8_t src[24] = {10, 10, 10, 255, 20, 20, 20, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                             30, 30, 30, 255, 40, 40, 40, 255, 0xEE, 0xEE, 0xEE, 0xEE};
    // The 0x55 bytes mark the padding at the end of each output row. Code that stepped by the
    // width of 2 instead of the pitch of 3 would put 30 at index 2 and overwrite the first mark.
    uint8_t dst[6] = {0, 0, 0x55, 0, 0, 0x55};
    ASSERT_TRUE(convertSurface(src, 12, F::A8R8G8B8, dst, 3, F::L8, 2, 2));
    const uint8_t expected[6] = {10, 20, 0x55, 30, 40, 0x55};
    EXPECT_EQ(std::memcmp(dst, expected, 6), 0);
}

TEST(PixelConverter, RefusesFormatsItCannotRead) {
    uint8_t buffer[64] = {};
    std::string error;
    // An unreadable source and an unwritable destination are both refused. The first call expects
    // the message to name the format; the second passes no error string, which must be allowed.
    EXPECT_FALSE(convertSurface(buffer, 8, F::D24S8, buffer + 32, 8, F::A8R8G8B8, 2, 2, &error));
    EXPECT_NE(error.find("D3DFMT_D24S8"), std::string::npos);
    EXPECT_FALSE(convertSurface(buffer, 8, F::A8R8G8B8, buffer + 32, 8, F::P8, 2, 2));
    // The output pointer is null, so the format has to be refused before anything is written.
    EXPECT_FALSE(decodeRow(F::DXT1, buffer, 1, nullptr));
}

// Block-compressed formats: within the tolerance of the block coder, of every
// size including partial edge blocks; the same format copies unchanged.
TEST(PixelConverter, BlockCompressedRoundTrip) {
    for (F format : {F::DXT1, F::DXT2, F::DXT3, F::DXT4, F::DXT5}) {
        // 8x8 fills four whole blocks, 5x3 needs two blocks side by side with the second mostly
        // outside the picture, 1x1 uses one texel of a block, and 2x6 needs two blocks one above
        // the other.
        for (auto [w, h] : {std::pair{8u, 8u}, std::pair{5u, 3u}, std::pair{1u, 1u}, std::pair{2u, 6u}}) {
            // A smooth gradient with few colours a block, as texture content is.
            std::vector<uint8_t> argb(w * h * 4);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t* p = &argb[(y * w + x) * 4];
                    // x + y is at most 14, so no channel wraps: this one ends at 152 and the next
                    // falls to 88. All channels change linearly with x + y, so the colours of a
                    // block lie on one line, which suits a coder that interpolates between two end
                    // colours.
                    p[0] = uint8_t(40 + 8 * (x + y));
                    p[1] = uint8_t(200 - 8 * (x + y));
                    p[2] = uint8_t(90 + 4 * (x + y));
                    // DXT1 has at most one bit of alpha, so a ramp could not come back within the
                    // tolerance and its texels stay opaque.
                    p[3] = format == F::DXT1 ? 255 : uint8_t(20 + 8 * (x + y));
                }
            std::vector<uint8_t> blocks(surfaceSize(format, w, h)), back(w * h * 4);
            ASSERT_TRUE(
                convertSurface(argb.data(), w * 4, F::A8R8G8B8, blocks.data(), rowPitch(format, w), format, w, h));
            ASSERT_TRUE(
                convertSurface(blocks.data(), rowPitch(format, w), format, back.data(), w * 4, F::A8R8G8B8, w, h));
            const int alphaTolerance = 9;  // 4-bit DXT3 alpha; 8-step DXT5 ramps over the block range
            for (size_t i = 0; i < argb.size(); ++i) {
                // Byte 3 of each A8R8G8B8 texel is alpha. Four-bit alpha has steps of 255/15 = 17,
                // so rounding to nearest can miss by 8, which fits the tolerance of 9.
                const int tolerance = i % 4 == 3 ? alphaTolerance : 12;
                ASSERT_NEAR(argb[i], back[i], tolerance) << formatName(format) << " " << w << "x" << h << " byte " << i;
            }
        }
    }
}

TEST(PixelConverter, DXT1KeepsCutOutAlpha) {
    std::vector<uint8_t> argb(16 * 4, 0);
    // The top two rows are opaque and the bottom two fully transparent, so one block must hold
    // both kinds of texel.
    for (int i = 0; i < 16; ++i) {
        argb[i * 4 + 2] = 200;
        argb[i * 4 + 3] = i < 8 ? 255 : 0;
    }
    std::vector<uint8_t> block(8), back(16 * 4);
    ASSERT_TRUE(convertSurface(argb.data(), 16, F::A8R8G8B8, block.data(), 8, F::DXT1, 4, 4));
    ASSERT_TRUE(convertSurface(block.data(), 8, F::DXT1, back.data(), 16, F::A8R8G8B8, 4, 4));
    // Colour is not compared, since a transparent DXT1 texel decodes to black and the 200 in red
    // is lost there.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i * 4 + 3], i < 8 ? 255 : 0) << i;
}

TEST(PixelConverter, ConvertImageCoversFacesLevelsAndSlices) {
    // A level count of 0 asks for the full chain: three levels for the cube (4, 2, 1) and three
    // for the volume (4x2x4, 2x1x2, 1x1x1).
    Image cube = test::patternImage(ImageType::Cube, F::A8R8G8B8, 4, 4, 1, 0);
    Image volume = test::patternImage(ImageType::Volume, F::A8R8G8B8, 4, 2, 4, 0);
    for (const Image* source : {&cube, &volume}) {
        Image half, back;
        // Half floats between 0 and 1 are spaced at most 1/2048 apart, much finer than 1/255, so
        // 8-bit values must return exactly and the whole byte arrays can be compared.
        ASSERT_TRUE(convertImage(*source, F::A16B16G16R16F, half));
        EXPECT_EQ(half.levels(), source->levels());
        EXPECT_EQ(half.type(), source->type());
        ASSERT_TRUE(convertImage(half, F::A8R8G8B8, back));
        EXPECT_EQ(back.bytes(), source->bytes());
    }
}

}  // namespace
}  // namespace d3dximage
