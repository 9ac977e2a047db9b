/*
 * Checks that readPng turns a file on disk into tightly packed RGB or RGBA bytes, or into an empty
 * picture with a reason. A helper builds each input by filling a small image, encoding it and
 * writing it to a temporary folder, so the tests depend on the image encoder as well as the
 * reader. The cases cover channel order, grey and opaque sources, and files or arguments that must
 * be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/TempFolder.h"
#include "d3dximage/ImageCodec.h"
#include "d3dximage/PngPicture.h"

namespace {

using d3dximage::ImageFileFormat;
using d3dximage::PngPicture;
using d3dximage::readPng;
using d3dximage::SurfaceFormat;

// Writes a 2 x 1 picture of the format given, its texels as the image layer stores them.
std::string writePictureFile(const TempFolder& folder, const std::string& name, SurfaceFormat format,
                             const std::vector<uint8_t>& texels, ImageFileFormat type = ImageFileFormat::PNG) {
    d3dximage::Image image;
    // The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and cannot
    // be used in a function that returns a string.
    EXPECT_TRUE(image.create(d3dximage::ImageType::Texture, format, 2, 1, 1, 1));
    // The caller must supply exactly two texels, as the copy below takes its length from the
    // vector: 8 bytes for a 32-bit format, 2 for L8.
    EXPECT_EQ(image.levelSize(0), texels.size());
    std::memcpy(image.levelData(0, 0), texels.data(), texels.size());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(d3dximage::encodeImageFile(image, type, bytes));
    const std::string path = folder / name;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test reads it. Binary mode keeps bytes that look like line ends unchanged.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
}

TEST(PngPicture, ReadsColourAsRgbOrRgba) {
    TempFolder folder("pngpicture");
    // B, G, R, A: a half-transparent red and an opaque blue-green.
    const std::string path =
        writePictureFile(folder, "colour.png", SurfaceFormat::A8R8G8B8, {10, 20, 200, 128, 90, 80, 5, 255});
    std::string error;
    const PngPicture rgba = readPng(path, 4, &error);
    ASSERT_FALSE(rgba.empty()) << error;
    EXPECT_EQ(rgba.width, 2);
    EXPECT_EQ(rgba.height, 1);
    EXPECT_EQ(rgba.channels, 4);
    EXPECT_EQ(rgba.pixels, (std::vector<uint8_t>{200, 20, 10, 128, 5, 80, 90, 255}));
    // With three channels alpha is dropped, not blended in: red stays 200 although its alpha is
    // 128.
    const PngPicture rgb = readPng(path, 3);
    EXPECT_EQ(rgb.pixels, (std::vector<uint8_t>{200, 20, 10, 5, 80, 90}));
    // Pixel (1, 0) starts at byte 3 of the RGB data, so its index 2 is the blue value 90.
    EXPECT_EQ(rgb.at(1, 0)[2], 90);
}

TEST(PngPicture, SpreadsGreyAndGivesOpaqueAlphaWhereTheFileHasNone) {
    TempFolder folder("pngpicture");
    const std::string grey = writePictureFile(folder, "grey.png", SurfaceFormat::L8, {7, 250});
    EXPECT_EQ(readPng(grey, 4).pixels, (std::vector<uint8_t>{7, 7, 7, 255, 250, 250, 250, 255}));
    EXPECT_EQ(readPng(grey, 3).pixels, (std::vector<uint8_t>{7, 7, 7, 250, 250, 250}));
    // The unused fourth byte is 0 in the stored texels, yet the reader must return 255, not a
    // transparent pixel.
    const std::string opaque =
        writePictureFile(folder, "opaque.png", SurfaceFormat::X8R8G8B8, {1, 2, 3, 0, 4, 5, 6, 0});
    EXPECT_EQ(readPng(opaque, 4).pixels, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(PngPicture, IsEmptyWithItsReasonForWhatItCannotRead) {
    TempFolder folder("pngpicture");
    const std::string bmp =
        writePictureFile(folder, "colour.bmp", SurfaceFormat::X8R8G8B8, {1, 2, 3, 0, 4, 5, 6, 0}, ImageFileFormat::BMP);
    const std::string png = writePictureFile(folder, "cut.png", SurfaceFormat::L8, {7, 250});
    // Half the file still contains the eight-byte PNG signature, so this case gets past a
    // signature check and must fail later, on the missing data.
    std::filesystem::resize_file(png, std::filesystem::file_size(png) / 2);
    // The last case uses the cut file too, but expects the complaint about channels, so the
    // argument must be judged before the damaged data is reported.
    const struct {
        std::string path;
        int channels;
        std::string reason;
    } cases[] = {
        {folder / "missing.png", 4, "cannot be opened"},
        {bmp, 4, "not a PNG file"},
        {png, 3, "PNG"},
        {png, 2, "channels must be 3 or 4"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case keeps an earlier message from satisfying a later check.
        std::string error;
        const PngPicture picture = readPng(c.path, c.channels, &error);
        EXPECT_TRUE(picture.empty()) << c.path;
        EXPECT_EQ(picture.width, 0) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

}  // namespace
