/*
 * Checks the DDS writer and reader against each other and against fixed header values. Pattern
 * images are written to a byte vector and read back, first their header and then their texels, for
 * textures, cubes and volumes. Other tests overwrite single header words in a well-formed file, or
 * cut it short, and expect a refusal with a fitting reason. Skipping levels on reading and
 * refusing formats the file cannot describe are covered as well.
 */
#include <d3dximage/DdsCodec.h>
#include <gtest/gtest.h>

#include <cstring>

#include "TestImages.h"

namespace d3dximage {
namespace {

using F = SurfaceFormat;

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
// The value is in the machine's byte order, so the expected constants hold on a little-endian
// machine. The offset is not checked; four bytes must follow it.
uint32_t word(const std::vector<uint8_t>& file, size_t at) {
    uint32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

// Overwrites in place and never grows the file, so the offset must lie at least four bytes before
// the end.
void setWord(std::vector<uint8_t>& file, size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); }

// Byte offsets in the file (after the 4-byte magic).
constexpr size_t kSize = 4, kFlags = 8, kHeight = 12, kWidth = 16, kDepth = 24, kMipCount = 28, kPfSize = 76,
                 kPfFlags = 80, kFourCC = 84, kBits = 88, kMaskR = 92, kMaskA = 104, kCaps = 108, kCaps2 = 112;

// A format listed here must survive writing and reading with its exact identity, not merely as an
// equivalent layout. DXT2 and DXT3, for instance, have to come back as themselves.
const F kWritable[] = {
    F::A8R8G8B8, F::X8R8G8B8, F::A8B8G8R8,      F::X8B8G8R8,     F::R8G8B8,   F::R5G6B5,      F::X1R5G5B5,
    F::A1R5G5B5, F::A4R4G4B4, F::X4R4G4B4,      F::R3G3B2,       F::A8R3G3B2, F::A2B10G10R10, F::A2R10G10B10,
    F::G16R16,   F::L8,       F::A8L8,          F::A4L4,         F::L16,      F::A8,          F::V8U8,
    F::Q8W8V8U8, F::V16U16,   F::A16B16G16R16,  F::Q16W16V16U16, F::R16F,     F::G16R16F,     F::A16B16G16R16F,
    F::R32F,     F::G32R32F,  F::A32B32G32R32F, F::DXT1,         F::DXT2,     F::DXT3,        F::DXT4,
    F::DXT5};

struct Target {
    ImageType type;
    uint32_t width, height, depth;
};

class DdsRoundTrip : public ::testing::TestWithParam<F> {};

TEST_P(DdsRoundTrip, EveryTargetReadsBackTheSameBytes) {
    const F format = GetParam();
    // The 5x3 texture gives partial DXT blocks and odd row lengths; the cube adds six faces, and
    // the volume a depth that shrinks along the chain. The final 0 passed to the pattern helper
    // asks for the full mip chain.
    for (const Target& t : {Target{ImageType::Texture, 16, 8, 1}, Target{ImageType::Texture, 5, 3, 1},
                            Target{ImageType::Cube, 8, 8, 1}, Target{ImageType::Volume, 8, 4, 4}}) {
        const Image source = test::patternImage(t.type, format, t.width, t.height, t.depth, 0);
        ASSERT_FALSE(source.empty());
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(writeDds(source, file, &error)) << error;
        // The texel data follows the header directly, without padding between rows, levels or
        // faces.
        EXPECT_EQ(file.size(), kDdsFileHeaderBytes + source.bytes().size());

        ImageInfo info;
        ASSERT_TRUE(readDdsInfo(file.data(), file.size(), info, &error)) << error;
        EXPECT_EQ(info.width, t.width);
        EXPECT_EQ(info.height, t.height);
        EXPECT_EQ(info.depth, t.depth);
        EXPECT_EQ(info.levels, source.levels());
        EXPECT_EQ(info.format, format);
        EXPECT_EQ(info.type, t.type);
        EXPECT_EQ(info.fileFormat, ImageFileFormat::DDS);

        Image read;
        ASSERT_TRUE(readDds(file.data(), file.size(), read, &error)) << formatName(format) << ": " << error;
        EXPECT_EQ(read.type(), t.type);
        EXPECT_EQ(read.format(), format);
        EXPECT_EQ(read.levels(), source.levels());
        EXPECT_EQ(read.depth(), t.depth);
        // Compares the whole storage at once, so a wrong order of faces or levels fails even where
        // each size is right.
        EXPECT_EQ(read.bytes(), source.bytes()) << formatName(format);
    }
}

// Dropping the first 7 characters removes the D3DFMT_ prefix, leaving names such as A8R8G8B8 for
// the test cases.
INSTANTIATE_TEST_SUITE_P(Formats, DdsRoundTrip, ::testing::ValuesIn(kWritable),
                         [](const auto& info) { return std::string(formatName(info.param)).substr(7); });

TEST(DdsCodec, HeaderFollowsTheFileLayout) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(writeDds(test::patternImage(ImageType::Texture, F::A8R8G8B8, 8, 4, 1, 0), file));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ");
    EXPECT_EQ(word(file, kSize), 124u);
    EXPECT_EQ(word(file, kWidth), 8u);
    EXPECT_EQ(word(file, kHeight), 4u);
    // 8x4 shrinks through 4x2 and 2x1 to 1x1, which makes four levels.
    EXPECT_EQ(word(file, kMipCount), 4u);
    // The mask checks that these bits are present; further flags would not fail the test.
    EXPECT_EQ(word(file, kFlags) & 0x2100Fu, 0x2100Fu);  // caps, height, width, pitch, pixel format, mip count
    EXPECT_EQ(word(file, kPfSize), 32u);
    EXPECT_EQ(word(file, kPfFlags), 0x41u);  // RGB with alpha
    EXPECT_EQ(word(file, kBits), 32u);
    EXPECT_EQ(word(file, kMaskR), 0x00FF0000u);
    EXPECT_EQ(word(file, kMaskA), 0xFF000000u);
    EXPECT_EQ(word(file, kCaps), 0x401008u);  // texture, complex, mip map

    // The same vector is reused, so these checks also rely on the writer replacing its old
    // contents rather than appending.
    ASSERT_TRUE(writeDds(test::patternImage(ImageType::Cube, F::DXT5, 4, 4, 1, 1), file));
    EXPECT_EQ(word(file, kPfFlags), 0x4u);
    EXPECT_EQ(word(file, kFourCC), uint32_t(F::DXT5));
    // The cube bit 0x200 together with the six face bits 0x400 to 0x8000.
    EXPECT_EQ(word(file, kCaps2), 0xFE00u);
    EXPECT_EQ(word(file, kFlags) & 0x80000u, 0x80000u);  // linear size

    ASSERT_TRUE(writeDds(test::patternImage(ImageType::Volume, F::L8, 4, 4, 2, 1), file));
    // The volume bit goes with a depth field and with the depth bit 0x800000 in the header flags,
    // both checked below.
    EXPECT_EQ(word(file, kCaps2), 0x200000u);
    EXPECT_EQ(word(file, kDepth), 2u);
    EXPECT_EQ(word(file, kFlags) & 0x800000u, 0x800000u);
    // Luminance, without the RGB or alpha bits.
    EXPECT_EQ(word(file, kPfFlags), 0x20000u);
}

TEST(DdsCodec, SkippedLevelsAreLeftOutAndOneLevelIsAlwaysKept) {
    const Image source = test::patternImage(ImageType::Cube, F::DXT1, 16, 16, 1, 0);  // 5 levels
    std::vector<uint8_t> file;
    ASSERT_TRUE(writeDds(source, file));
    const std::vector<uint8_t> untouched = file;

    Image read;
    // Skipping two levels of 16x16 starts at 4x4 and leaves 4, 2 and 1.
    ASSERT_TRUE(readDds(file.data(), file.size(), read, nullptr, 2));
    EXPECT_EQ(read.width(), 4u);
    EXPECT_EQ(read.levels(), 3u);
    // Each face carries its own chain, so the skip has to be applied per face. Skipping only at
    // the start of the data would make the later faces differ.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 3; ++level)
            EXPECT_EQ(
                std::memcmp(read.levelData(face, level), source.levelData(face, level + 2), read.levelSize(level)), 0);
    // The reader works on the caller's buffer, which must not change even when levels are left
    // out.
    EXPECT_EQ(file, untouched);

    // A skip past the end of the chain stops at the last level, here 1x1.
    ASSERT_TRUE(readDds(file.data(), file.size(), read, nullptr, 40));
    EXPECT_EQ(read.levels(), 1u);
    EXPECT_EQ(read.width(), 1u);

    // With a single stored level there is nothing to skip to, so the full 8x8 level stays.
    ASSERT_TRUE(writeDds(test::patternImage(ImageType::Texture, F::A8R8G8B8, 8, 8, 1, 1), file));
    ASSERT_TRUE(readDds(file.data(), file.size(), read, nullptr, 2));
    EXPECT_EQ(read.width(), 8u);
    EXPECT_EQ(read.levels(), 1u);
}

TEST(DdsCodec, MipCountZeroMeansOneLevel) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(writeDds(test::patternImage(ImageType::Texture, F::L8, 4, 4, 1, 1), file));
    // Zero is what a file without a mip chain may carry in this field; taken literally it would
    // describe an image with no levels.
    setWord(file, kMipCount, 0);
    ImageInfo info;
    ASSERT_TRUE(readDdsInfo(file.data(), file.size(), info));
    EXPECT_EQ(info.levels, 1u);
}

// Every damage is refused with a reason, and nothing beyond the buffer is read
// (the sanitizer build watches that).
TEST(DdsCodec, DamagedFilesFailCleanly) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(writeDds(test::patternImage(ImageType::Texture, F::A8R8G8B8, 8, 8, 1, 0), good));

    // Tries each length from an empty file to one byte short, so cuts inside the magic, the header
    // and every level are covered.
    for (size_t length = 0; length < good.size(); ++length) {
        // An exact-size copy puts the end of the allocation at the cut, which lets a sanitizer
        // notice a read past it.
        std::vector<uint8_t> shortFile(good.begin(), good.begin() + long(length));
        Image image;
        ImageInfo info;
        std::string error;
        EXPECT_FALSE(readDds(shortFile.data(), shortFile.size(), image, &error)) << length;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(readDdsInfo(shortFile.data(), shortFile.size(), info)) << length;
        EXPECT_TRUE(image.empty());
    }

    // Each entry replaces one 32-bit word, and the reason is a fragment the error text must
    // contain. This ties the failure to the intended check: a height of 4096 passes as a size, for
    // example, but needs more bytes than the file has.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason;
    } damages[] = {
        {"magic", 0, 0x20534444u + 1, "magic"},
        {"header size", kSize, 123, "header size"},
        {"pixel format size", kPfSize, 0, "pixel format size"},
        {"zero width", kWidth, 0, "zero"},
        {"huge width", kWidth, 1u << 20, "beyond"},
        {"levels beyond the chain", kMipCount, 20, "mip count"},
        {"levels beyond the buffer", kHeight, 4096, "bytes"},
        {"unknown FourCC", kPfFlags, 0x4, "pixel format"},
        {"unknown masks", kMaskR, 0x0000FF00u, "pixel format"},
        {"partial cube", kCaps2, 0x200 | 0x400, "six faces"},
        {"cube and volume", kCaps2, 0xFE00 | 0x200000, "both"},
    };
    for (const Damage& d : damages) {
        // Starting again from the good file keeps the damages separate.
        std::vector<uint8_t> file = good;
        setWord(file, d.at, d.value);
        Image image;
        std::string error;
        EXPECT_FALSE(readDds(file.data(), file.size(), image, &error)) << d.what;
        EXPECT_NE(error.find(d.reason), std::string::npos) << d.what << ": " << error;
    }

    // A DX10 code announces an extended header, which this reader refuses with a message of its
    // own.
    std::vector<uint8_t> dx10 = good;
    setWord(dx10, kPfFlags, 0x4);
    setWord(dx10, kFourCC, makeFourCC('D', 'X', '1', '0'));
    std::string error;
    Image image;
    EXPECT_FALSE(readDds(dx10.data(), dx10.size(), image, &error));
    EXPECT_NE(error.find("DX10"), std::string::npos);
    // A null pointer is refused even when the stated size is not zero.
    EXPECT_FALSE(readDds(nullptr, 100, image));
}

TEST(DdsCodec, RefusesToWriteWhatHasNoPixelFormat) {
    Image depth;
    // The image itself can be created, so the refusal below comes from the writer.
    ASSERT_TRUE(depth.create(ImageType::Texture, F::D24S8, 4, 4, 1, 1));
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(writeDds(depth, file, &error));
    EXPECT_NE(error.find("D3DFMT_D24S8"), std::string::npos);
    EXPECT_FALSE(writeDds(Image(), file));
    EXPECT_FALSE(isDdsWritable(F::D16));
    EXPECT_TRUE(isDdsWritable(F::DXT3));
}

}  // namespace
}  // namespace d3dximage
