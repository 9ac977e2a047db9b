/*
 * Takes images through the common encode, detect, describe and decode calls for PNG, BMP, TGA,
 * JPEG and DDS, and compares the texels that come back. The remaining tests feed in truncated,
 * padded or deliberately altered files, several of them JPEGs changed at fixed distances from a
 * marker. A refused decode must leave the image empty and give a reason. Stored sample files are
 * found through a source directory supplied by the build.
 */
#include <d3dximage/ImageCodec.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "TestImages.h"

namespace d3dximage {
namespace {

using F = SurfaceFormat;

// Decoding what was encoded gives the texels back: exactly for the lossless
// files, closely for JPEG.
struct FileCase {
    ImageFileFormat file;
    F source;
    // Can differ from the source format: an R5G6B5 image saved as PNG comes back as X8R8G8B8.
    F decoded;
    // Largest allowed difference per byte. Zero also selects the pattern image as source, while
    // any other value selects the smooth gradient.
    int tolerance;
};

class FileRoundTrip : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileRoundTrip, TexelsComeBack) {
    const FileCase& c = GetParam();
    // Sizes that are not multiples of four expose mistakes in row padding: 13 pixels of 3 bytes
    // make 39 bytes, which BMP pads to 40.
    const uint32_t w = 13, h = 7;
    Image source;
    if (c.tolerance == 0) {
        source = test::patternImage(ImageType::Texture, c.source, w, h, 1, 1);
    } else {
        // JPEG keeps smooth content; a gradient shows whether the channels are in place.
        ASSERT_TRUE(source.create(ImageType::Texture, c.source, w, h, 1, 1));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Assumes four bytes per texel and tightly packed rows, so a case with a tolerance
                // needs a 32-bit source format.
                uint8_t* p = source.levelData(0, 0) + (y * w + x) * 4;
                // The ranges avoid wrapping and keep blue and red apart. Blue runs from 20 to 80
                // and red from 220 down to 148, so even at the last column they differ by 68, and
                // exchanged channels exceed the tolerance of 16.
                p[0] = uint8_t(20 + 5 * x);
                p[1] = uint8_t(100 + 10 * y);
                p[2] = uint8_t(220 - 6 * x);
                p[3] = 255;
            }
    }
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encodeImageFile(source, c.file, file, &error)) << error;

    // Detection gets only the bytes, with no file name to go by. The variable has no value until
    // the call succeeds, which is why the next line asserts.
    ImageFileFormat detected;
    ASSERT_TRUE(detectImageFileFormat(file.data(), file.size(), detected));
    EXPECT_EQ(detected, c.file);
    ImageInfo info;
    // The header query must report the same size and format as the full decode further down.
    ASSERT_TRUE(getImageFileInfo(file.data(), file.size(), info, &error)) << error;
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.levels, 1u);
    EXPECT_EQ(info.format, c.decoded);
    EXPECT_EQ(info.fileFormat, c.file);

    Image decoded;
    ASSERT_TRUE(decodeImageFile(file.data(), file.size(), decoded, &error)) << error;
    ASSERT_EQ(decoded.format(), c.decoded);
    ASSERT_EQ(decoded.width(), w);
    ASSERT_EQ(decoded.height(), h);
    // Both sides go through one common format, so images whose stored formats differ can be
    // compared byte by byte.
    Image expected, actual;
    ASSERT_TRUE(convertImage(source, F::A8R8G8B8, expected));
    ASSERT_TRUE(convertImage(decoded, F::A8R8G8B8, actual));
    for (size_t i = 0; i < expected.bytes().size(); ++i)
        ASSERT_NEAR(expected.bytes()[i], actual.bytes()[i], c.tolerance) << "byte " << i;
}

// Tolerance is granted to JPEG alone. The R5G6B5 case covers a source that PNG cannot store as it
// is and that gets widened on the way.
INSTANTIATE_TEST_SUITE_P(Files, FileRoundTrip,
                         ::testing::Values(FileCase{ImageFileFormat::PNG, F::A8R8G8B8, F::A8R8G8B8, 0},
                                           FileCase{ImageFileFormat::PNG, F::X8R8G8B8, F::X8R8G8B8, 0},
                                           FileCase{ImageFileFormat::PNG, F::L8, F::L8, 0},
                                           FileCase{ImageFileFormat::PNG, F::A8L8, F::A8L8, 0},
                                           FileCase{ImageFileFormat::PNG, F::R5G6B5, F::X8R8G8B8, 0},
                                           FileCase{ImageFileFormat::BMP, F::X8R8G8B8, F::X8R8G8B8, 0},
                                           FileCase{ImageFileFormat::BMP, F::A8R8G8B8, F::A8R8G8B8, 0},
                                           FileCase{ImageFileFormat::TGA, F::A8R8G8B8, F::A8R8G8B8, 0},
                                           FileCase{ImageFileFormat::TGA, F::X8R8G8B8, F::X8R8G8B8, 0},
                                           FileCase{ImageFileFormat::TGA, F::L8, F::L8, 0},
                                           FileCase{ImageFileFormat::DDS, F::A4R4G4B4, F::A4R4G4B4, 0},
                                           FileCase{ImageFileFormat::JPG, F::X8R8G8B8, F::X8R8G8B8, 16}));

TEST(ImageCodec, FilesHoldTheFirstFaceAndLevel) {
    // A full cube has six faces of three levels, of which the file can keep just one surface.
    const Image cube = test::patternImage(ImageType::Cube, F::A8R8G8B8, 4, 4, 1, 0);
    std::vector<uint8_t> file;
    ASSERT_TRUE(encodeImageFile(cube, ImageFileFormat::PNG, file));
    Image decoded;
    ASSERT_TRUE(decodeImageFile(file.data(), file.size(), decoded));
    EXPECT_EQ(decoded.type(), ImageType::Texture);
    EXPECT_EQ(decoded.levels(), 1u);
    // The size is asserted first because the comparison below walks the decoded length through the
    // cube's data and would otherwise compare beyond the first level.
    ASSERT_EQ(decoded.bytes().size(), cube.levelSize(0));
    EXPECT_TRUE(std::equal(decoded.bytes().begin(), decoded.bytes().end(), cube.levelData(0, 0)));
}

TEST(ImageCodec, DdsFilesKeepTheirChainAndSkipLevels) {
    const Image source = test::patternImage(ImageType::Texture, F::DXT5, 16, 16, 1, 0);
    std::vector<uint8_t> file;
    ASSERT_TRUE(encodeImageFile(source, ImageFileFormat::DDS, file));
    Image decoded;
    // Skipping one level of a 16x16 chain starts at 8x8 and leaves one level fewer. The blocks
    // stay DXT5 and are not unpacked.
    ASSERT_TRUE(decodeImageFile(file.data(), file.size(), decoded, nullptr, 1));
    EXPECT_EQ(decoded.format(), F::DXT5);
    EXPECT_EQ(decoded.width(), 8u);
    EXPECT_EQ(decoded.levels(), source.levels() - 1);
}

TEST(ImageCodec, DamagedFilesFailCleanly) {
    const Image source = test::patternImage(ImageType::Texture, F::A8R8G8B8, 16, 16, 1, 1);
    for (ImageFileFormat format :
         {ImageFileFormat::PNG, ImageFileFormat::BMP, ImageFileFormat::TGA, ImageFileFormat::JPG}) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(encodeImageFile(source, format, file));
        // The short cuts fall within signatures and headers, a third of the file reaches further
        // in, and the last drops a single byte, which must still count as damage.
        for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(10), file.size() / 3, file.size() - 1}) {
            Image image;
            std::string error;
            // The full buffer stays allocated behind the cut, so the decoder has to go by the
            // length it is given.
            EXPECT_FALSE(decodeImageFile(file.data(), length, image, &error)) << int(format) << " cut at " << length;
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(image.empty());
        }
    }
    // Five odd bytes followed by zeros match no supported signature, so the error must say that
    // the type was not recognised rather than come from one decoder.
    const uint8_t garbage[64] = {1, 2, 3, 4, 5};
    Image image;
    ImageInfo info;
    std::string error;
    EXPECT_FALSE(decodeImageFile(garbage, sizeof garbage, image, &error));
    EXPECT_NE(error.find("not a PNG"), std::string::npos);
    EXPECT_FALSE(getImageFileInfo(garbage, sizeof garbage, info));
    // An empty input without a buffer is an ordinary failure.
    EXPECT_FALSE(decodeImageFile(nullptr, 0, image));
}

namespace {

// A file that cannot be opened yields an empty vector, not an error, so callers assert that the
// result is not empty before using it.
std::vector<uint8_t> corpusFile(const std::string& name) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/image_header_fuzzer/" + name,
                     std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Progressive and baseline JPEGs decode, also with padding between segments (which some writers leave) before the
// frame header; the same picture comes out of both paddings.
TEST(ImageCodec, ProgressiveAndBaselineJpegsDecode) {
    const std::vector<uint8_t> progressive = corpusFile("progressive_4x4.jpg");
    const std::vector<uint8_t> baseline = corpusFile("rgb_8x8.jpg");
    ASSERT_FALSE(progressive.empty());
    ASSERT_FALSE(baseline.empty());
    // Works on its own copy of the file and inserts two bytes in front of the chosen frame marker.
    // Neither byte is 0xFF, so a decoder has to pass over them to find the marker. If the marker
    // is absent the result is empty, which the assertion in the loop below turns into a test
    // failure.
    auto padded = [](std::vector<uint8_t> file, uint8_t frameMarker) {
        // Starts at 2 to pass over the start-of-image marker.
        for (size_t at = 2; at + 1 < file.size(); ++at)
            if (file[at] == 0xFF && file[at + 1] == frameMarker) {
                file.insert(file.begin() + std::ptrdiff_t(at), {0x00, 0x2A});
                return file;
            }
        return std::vector<uint8_t>();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t side;
    };
    // Filled in the order of the cases, so entries 0 and 1 are the progressive picture and 2 and 3
    // the baseline one.
    std::vector<std::vector<uint8_t>> texels;
    // The marker 0xC2 opens a progressive frame and 0xC0 a baseline frame.
    for (const Case& c : {Case{"progressive", progressive, 4},
                          Case{"progressive, padding before its frame header", padded(progressive, 0xC2), 4},
                          Case{"baseline", baseline, 8},
                          Case{"baseline, padding before its frame header", padded(baseline, 0xC0), 8}}) {
        ASSERT_FALSE(c.file.empty()) << c.name;
        Image decoded;
        std::string error;
        ASSERT_TRUE(decodeImageFile(c.file.data(), c.file.size(), decoded, &error)) << c.name << ": " << error;
        EXPECT_EQ(decoded.width(), c.side) << c.name;
        EXPECT_EQ(decoded.height(), c.side) << c.name;
        // Copies the bytes, because the decoded image ends with each pass of the loop.
        texels.emplace_back(decoded.bytes().begin(), decoded.bytes().end());
    }
    // The padded file must give the same texels as the plain one; the sizes alone would not show
    // that.
    EXPECT_EQ(texels[0], texels[1]);
    EXPECT_EQ(texels[2], texels[3]);
}

// A progressive JPEG whose Huffman codes break the decoder's own invariants
// (found by fuzzing) decodes or fails, and the program goes on.
TEST(ImageCodec, AProgressiveJpegWithInconsistentCodesNeverEndsTheProgram) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/progressive_inconsistent_huffman.jpg",
                     std::ios::binary);
    // A missing data file must fail here and not pass for a refused picture.
    ASSERT_TRUE(in);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    Image decoded;
    std::string error;
    const bool ok = decodeImageFile(file.data(), file.size(), decoded, &error);
    // Either outcome is accepted, but a refusal needs a reason. The main point is that execution
    // reaches this line.
    EXPECT_TRUE(ok || !error.empty());
}

// A Huffman table of more codes than a table holds, or running past its
// segment, is refused by the decoder with its reason.
TEST(ImageCodec, JpegHuffmanTablesBeyondTheirBoundsAreRefused) {
    const Image source = test::patternImage(ImageType::Texture, F::X8R8G8B8, 16, 16, 1, 1);
    std::vector<uint8_t> file;
    ASSERT_TRUE(encodeImageFile(source, ImageFileFormat::JPG, file));
    // Zero can mean that nothing was found, since the search starts at 2.
    size_t dht = 0;
    for (size_t at = 2; at + 1 < file.size() && !dht; ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xC4) dht = at;
    ASSERT_NE(dht, 0u);
    // The code counts of the segment's first table follow its marker, length and class byte.
    const size_t counts = dht + 5;
    struct Case {
        const char* name;
        // The numbers of codes that are 16 and 15 bits long, the last two of the table's sixteen
        // counts. Each count is one byte, so it takes two of them to pass the 256 codes a table
        // can hold: 150 + 150 = 300.
        uint8_t last, secondLast;
        const char* reason;
    };
    const Case cases[] = {
        {"300 codes", 150, 150, "JPEG: Bogus Huffman table definition"},
        // The tables after it are read from the wrong bytes, and one of them fails.
        {"codes that leave the next tables misread", 200, 0, "JPEG: Bogus Huffman table definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = file;
        // Clearing all sixteen counts first makes the total exactly the sum of the two values set
        // next.
        for (size_t i = 0; i < 16; ++i) bad[counts + i] = 0;
        bad[counts + 15] = c.last;
        bad[counts + 14] = c.secondLast;
        Image image;
        std::string error;
        EXPECT_FALSE(decodeImageFile(bad.data(), bad.size(), image, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(image.empty());
        // After a fill byte the file is no JPEG by its signature, and nothing else reads it.
        bad.insert(bad.begin(), 0xFF);
        // Both the header query and the decode have to refuse the shifted file, so neither may
        // search past the first bytes for a start marker.
        ImageInfo info;
        EXPECT_FALSE(getImageFileInfo(bad.data(), bad.size(), info));
        EXPECT_FALSE(decodeImageFile(bad.data(), bad.size(), image));
    }
    Image image;
    // The unaltered file decodes, which shows that the failures above come from the edits.
    EXPECT_TRUE(decodeImageFile(file.data(), file.size(), image));
}

// A scan on a Huffman or quantisation table that no segment defines is
// refused with the decoder's reason.
TEST(ImageCodec, JpegScansOnTablesNoSegmentDefinesAreRefused) {
    const Image source = test::patternImage(ImageType::Texture, F::X8R8G8B8, 16, 16, 1, 1);
    std::vector<uint8_t> file;
    ASSERT_TRUE(encodeImageFile(source, ImageFileFormat::JPG, file));
    // Gives the offset of the marker's 0xFF byte, or 0 when it is absent; a real match is at 2 or
    // later.
    auto find = [&](uint8_t marker) {
        for (size_t at = 2; at + 1 < file.size(); ++at)
            if (file[at] == 0xFF && file[at + 1] == marker) return at;
        return size_t(0);
    };
    // The offsets below count from the marker. A frame has marker 2, length 2, precision 1, height
    // 2, width 2 and component count 1, so the first component starts at 10 and its table number
    // is at 12. A scan has marker 2, length 2 and count 1, which puts the first component's id at
    // 5 and its tables at 6.
    const size_t frame = find(0xC0), scan = find(0xDA);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(scan, 0u);
    // A frame component is its id, sampling and quantisation table; a scan component its id and DC/AC tables.
    const size_t firstQuantisation = frame + 12, firstScanTables = scan + 6;
    struct Case {
        const char* name;
        size_t at;
        // For a scan, the high four bits choose the DC table and the low four the AC table: 0x03
        // means DC 0 with AC 3, and 0x20 means DC 2 with AC 0.
        uint8_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"AC table 3", firstScanTables, 0x03, "JPEG: Huffman table 0x03 was not defined"},
        {"DC table 2", firstScanTables, 0x20, "JPEG: Huffman table 0x02 was not defined"},
        {"quantisation table 3", firstQuantisation, 0x03, "JPEG: Quantization table 0x03 was not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = file;
        // One byte changes and the length stays the same, so the rest of the file still parses and
        // the undefined table is what the decoder meets.
        bad[c.at] = c.value;
        Image image;
        std::string error;
        EXPECT_FALSE(decodeImageFile(bad.data(), bad.size(), image, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(image.empty());
        // The header alone names no scan, so it still reads.
        ImageInfo info;
        EXPECT_TRUE(getImageFileInfo(bad.data(), bad.size(), info));
    }
}

TEST(ImageCodec, RefusesWhatItCannotWrite) {
    std::vector<uint8_t> out;
    std::string error;
    // An image that was never created has no texels to encode.
    EXPECT_FALSE(encodeImageFile(Image(), ImageFileFormat::PNG, out, &error));
    Image depth;
    // A depth image is valid in itself, but its format is not convertible to colour.
    ASSERT_TRUE(depth.create(ImageType::Texture, F::D16, 4, 4, 1, 1));
    EXPECT_FALSE(encodeImageFile(depth, ImageFileFormat::PNG, out, &error));
    // The image here is writable, so the refusal has to come from the file format number.
    EXPECT_FALSE(encodeImageFile(test::patternImage(ImageType::Texture, F::A8R8G8B8, 4, 4, 1, 1), ImageFileFormat(9),
                                 out, &error));
}

}  // namespace
}  // namespace d3dximage
