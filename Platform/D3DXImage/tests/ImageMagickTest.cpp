// The image layer checked against a codec no one here wrote: ImageMagick's
// `convert` reads the DDS files written here, and files it writes are read here,
// with the same texels.

#include <d3dximage/DdsCodec.h>
#include <d3dximage/ImageCodec.h>
#include <d3dximage/ImageFilter.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "TestImages.h"
#include "TestSupport/TempFolder.h"

namespace d3dximage {
namespace {

using F = SurfaceFormat;

// Runs a shell command and returns true only if it exited normally with status 0. Its error output
// is appended to convert.log in the test's folder, so the messages of successive commands collect
// in one file.
bool run(const std::string& command, const TempFolder& dir) {
    const std::string line = command + " 2>>'" + (dir / "convert.log") + "'";
    const int status = std::system(line.c_str());
    // The order matters: -1 means no child process could be started, and WEXITSTATUS has a meaning
    // only once WIFEXITED holds. A command killed by a signal therefore counts as failed.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A failed open leaves the stream in a failed state, so the one check at the end covers opening as
// well as writing.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A file that cannot be opened gives an empty vector, not an error. Callers notice it through a
// size check or a failed format detection.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Level 0 of an image as bytes R, G, B, A, the layout of ImageMagick's "rgba:".
std::vector<uint8_t> rgbaOf(const Image& image) {
    // Going through A8R8G8B8 lets one loop serve all the convertible formats, block-compressed
    // ones included. A failed conversion returns an empty vector, which expectNear reports as a
    // size mismatch against real pixels.
    Image argb;
    if (!convertImage(image, F::A8R8G8B8, argb)) return {};
    std::vector<uint8_t> out(image.levelSize(0) ? size_t(image.width()) * image.height() * 4 : 0);
    const uint8_t* p = argb.levelData(0, 0);
    for (size_t i = 0; i < out.size(); i += 4) {
        // A8R8G8B8 lies in memory as B, G, R, A, so bytes 0 and 2 trade places while green and
        // alpha stay put.
        out[i] = p[i + 2];
        out[i + 1] = p[i + 1];
        out[i + 2] = p[i];
        out[i + 3] = p[i + 3];
    }
    return out;
}

// A smooth picture: block compression stays within its usual error on it.
Image smoothImage(uint32_t w, uint32_t h, bool opaque) {
    Image image;
    image.create(ImageType::Texture, F::A8R8G8B8, w, h, 1, 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image.levelData(0, 0) + (y * w + x) * 4;
            // The channels change by 3 to 7 per step, and only along the diagonal. At 16x8 the sum
            // x + y reaches 22, so blue ends at 162, green at 110, red at 126 and alpha at 194,
            // all within a byte.
            p[0] = uint8_t(30 + 6 * (x + y));
            p[1] = uint8_t(220 - 5 * (x + y));
            p[2] = uint8_t(60 + 3 * (x + y));
            p[3] = opaque ? 255 : uint8_t(40 + 7 * (x + y));
        }
    return image;
}

// Reports the single largest byte difference instead of one failure per byte. The size assertion
// must come first because the loop indexes b by the length of a; when it fails, it leaves this
// helper but not the calling test.
void expectNear(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    EXPECT_LE(worst, tolerance) << what;
}

// GoogleTest builds a new fixture object for each test, so each one works in its own TempFolder
// and file names need to be unique only within a test. A fatal failure in SetUp keeps the test
// body from running.
class ImageMagick : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before the first command, because run() puts its log in this folder.
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_TRUE(run("convert -version >/dev/null", dir_)) << "ImageMagick's convert is needed (scripts/setup.sh)";
    }
    TempFolder dir_{"d3dximage"};
};

// The tolerance is applied to block formats only. The other formats are compared exactly, whatever
// this field holds.
struct OurCase {
    F format;
    int tolerance;
};

// Each format goes through writeDds to a file, through convert to raw RGBA bytes, and back into
// the test for comparison with what this layer decodes from the same texels.
TEST_F(ImageMagick, ReadsTheDdsFilesWrittenHere) {
    // ImageMagick 6 reads 32-bit DDS texels as B, G, R, A whatever the masks
    // say, so A8B8G8R8 is checked by the round trips of this layer alone.
    const OurCase cases[] = {{F::A8R8G8B8, 0}, {F::X8R8G8B8, 0}, {F::R8G8B8, 0}, {F::L8, 0},   {F::R5G6B5, 0},
                             {F::A1R5G5B5, 0}, {F::A4R4G4B4, 0}, {F::DXT1, 2},   {F::DXT3, 2}, {F::DXT5, 2}};
    const uint32_t w = 16, h = 8;
    for (const OurCase& c : cases) {
        const std::string name = formatName(c.format);
        Image source;
        if (isBlockCompressed(c.format)) {
            // DXT1 gets an opaque picture since it has at most one bit of alpha, which could not
            // follow a smooth alpha ramp.
            Image smooth = smoothImage(w, h, c.format == F::DXT1);
            ASSERT_TRUE(convertImage(smooth, c.format, source)) << name;
        } else {
            source = test::patternImage(ImageType::Texture, c.format, w, h, 1, 1);
        }
        Image chain;
        // Same size with Point sampling, so the call serves to add the mip chain: 16x8, 8x4, 4x2,
        // 2x1 and 1x1. The reader therefore has to find level 0 in a file that carries more
        // levels.
        ASSERT_TRUE(resizeImage(source, w, h, 1, 0, ResizeFilter::Point, chain)) << name;
        std::vector<uint8_t> file;
        ASSERT_TRUE(writeDds(chain, file)) << name;
        const std::string dds = (dir_ / (name + ".dds")), raw = (dir_ / (name + ".rgba"));
        ASSERT_TRUE(writeFile(dds, file));
        ASSERT_TRUE(run("convert '" + dds + "' -depth 8 'rgba:" + raw + "'", dir_)) << name;
        const std::vector<uint8_t> theirs = readFile(raw);
        if (isBlockCompressed(c.format)) {
            // The texels this layer decodes, within the rounding of the palette
            // colours, and the source within block-compression error.
            expectNear(theirs, rgbaOf(chain), c.tolerance, name);
            // The check above compares two decoders on the same blocks and can be tight. This one
            // measures the loss of compression itself, so it needs a wider margin, but it catches
            // blocks that both sides decode alike to the wrong picture.
            expectNear(theirs, rgbaOf(smoothImage(w, h, c.format == F::DXT1)), 16, name + " against the source");
            continue;
        }
        // Exact: ImageMagick's texels, put back into the format, are the stored
        // ones (it widens 5- and 4-bit channels by truncating, this layer by rounding).
        ASSERT_EQ(theirs.size(), size_t(w) * h * 4) << name;
        Image argb, back;
        ASSERT_TRUE(argb.create(ImageType::Texture, F::A8R8G8B8, w, h, 1, 1));
        // The reverse of the swap in rgbaOf. Both buffers hold 4 bytes per texel in the same row
        // order, so one offset serves both.
        for (size_t i = 0; i < theirs.size(); i += 4) {
            uint8_t* p = argb.levelData(0, 0) + i;
            p[0] = theirs[i + 2];
            p[1] = theirs[i + 1];
            p[2] = theirs[i];
            p[3] = theirs[i + 3];
        }
        ASSERT_TRUE(convertImage(argb, c.format, back)) << name;
        // Both ways of widening return to the same stored value. A 5-bit 3 is 24.7 on the 8-bit
        // scale: truncated to 24 or rounded to 25, it narrows back to 3. Only level 0 of the chain
        // is compared, as the converted image has one level.
        EXPECT_TRUE(std::equal(back.bytes().begin(), back.bytes().end(), chain.levelData(0, 0))) << name;
        // These formats hold full 8-bit channels, so no widening is involved and the texels must
        // also match directly. The 16-bit formats would differ here by the rounding described
        // above.
        if (bitsPerPixel(c.format) >= 24) {
            expectNear(theirs, rgbaOf(chain), 0, name);
        }
    }
}

// ImageMagick reads the six faces of a cube map as six frames, in file order.
// Its 6.9 reader steps over an uncompressed face's chain one level short, so
// the uncompressed cube has one level; the compressed one has its full chain.
TEST_F(ImageMagick, ReadsTheCubeMapsWrittenHere) {
    for (F format : {F::A8R8G8B8, F::DXT1}) {
        const std::string name = formatName(format);
        const Image cube = test::patternImage(ImageType::Cube, format, 8, 8, 1, isBlockCompressed(format) ? 0 : 1);
        std::vector<uint8_t> file;
        ASSERT_TRUE(writeDds(cube, file));
        const std::string dds = (dir_ / (name + "-cube.dds")), raw = (dir_ / (name + "-cube.rgba"));
        ASSERT_TRUE(writeFile(dds, file));
        ASSERT_TRUE(run("convert '" + dds + "' -depth 8 'rgba:" + raw + "'", dir_)) << name;
        const std::vector<uint8_t> theirs = readFile(raw);
        // The raw output has no header and simply joins the six frames, 256 bytes each. Checking
        // the total of 1536 first keeps the slicing below within the vector.
        ASSERT_EQ(theirs.size(), size_t(6 * 8 * 8 * 4)) << name;
        for (uint32_t face = 0; face < 6; ++face) {
            // rgbaOf reads face 0 only, so each face is copied into a texture of its own. Format
            // and dimensions match the cube's, so the level sizes agree and the bytes can be
            // copied as they are, compressed blocks included.
            Image one;
            ASSERT_TRUE(one.create(ImageType::Texture, format, 8, 8, 1, 1));
            std::copy_n(cube.levelData(face, 0), cube.levelSize(0), one.levelData(0, 0));
            // 256 is 8 * 8 * 4, the bytes of one frame; face 2, for example, covers bytes 512 to
            // 767.
            const std::vector<uint8_t> frame(theirs.begin() + face * 256, theirs.begin() + (face + 1) * 256);
            expectNear(frame, rgbaOf(one), format == F::DXT1 ? 2 : 0, name + " face " + std::to_string(face));
        }
    }
}

// The extension in name selects the format ImageMagick writes, and options goes into the shell
// command as it stands. A tolerance above 0 also marks the case as lossy, which changes the
// picture used, not just the comparison.
struct TheirCase {
    const char* name;
    const char* options;
    bool opaque;
    ImageFileFormat file;
    int tolerance;
};

// The opposite direction: raw pixels made here become a file through convert, and that file must
// be recognised, described and decoded back to the same pixels.
TEST_F(ImageMagick, FilesItWritesAreReadHere) {
    const TheirCase cases[] = {
        {"alpha.png", "", false, ImageFileFormat::PNG, 0},
        {"opaque.png", "", true, ImageFileFormat::PNG, 0},
        {"opaque.bmp", "", true, ImageFileFormat::BMP, 0},
        {"alpha.bmp", "", false, ImageFileFormat::BMP, 0},
        // ImageMagick 6 stores TGA rows top first but marks the origin from the
        // image's orientation, bottom-left unless told; every TGA reader follows the mark.
        {"alpha.tga", "-orient TopLeft", false, ImageFileFormat::TGA, 0},
        {"opaque.tga", "-orient TopLeft", true, ImageFileFormat::TGA, 0},
        {"rle.tga", "-orient TopLeft -compress RLE", false, ImageFileFormat::TGA, 0},
        {"alpha.dds", "-define dds:compression=none", false, ImageFileFormat::DDS, 0},
        {"opaque.dds", "-define dds:compression=none", true, ImageFileFormat::DDS, 0},
        {"dxt1.dds", "-define dds:compression=dxt1", true, ImageFileFormat::DDS, 16},
        {"dxt5.dds", "-define dds:compression=dxt5", false, ImageFileFormat::DDS, 16},
        {"opaque.jpg", "-quality 95", true, ImageFileFormat::JPG, 16},
        // What pictures from outside often are: progressive JPEGs, interlaced, 16-bit and palette PNGs.
        {"progressive.jpg", "-quality 95 -interlace JPEG", true, ImageFileFormat::JPG, 16},
        {"interlaced.png", "-interlace PNG", false, ImageFileFormat::PNG, 0},
        {"deep.png", "-depth 16", false, ImageFileFormat::PNG, 0},
        {"palette.png", "-type Palette", true, ImageFileFormat::PNG, 0},
    };
    const uint32_t w = 16, h = 8;
    for (const TheirCase& c : cases) {
        const bool lossy = c.tolerance > 0;
        // Lossy codecs get the smooth picture, where their error stays small. Lossless ones get
        // the test pattern and must return it exactly.
        Image picture = lossy
                            ? smoothImage(w, h, c.opaque)
                            : test::patternImage(ImageType::Texture, c.opaque ? F::X8R8G8B8 : F::A8R8G8B8, w, h, 1, 1);
        const std::vector<uint8_t> rgba = rgbaOf(picture);
        const std::string raw = (dir_ / (std::string(c.name) + ".rgba")), out = (dir_ / c.name);
        ASSERT_TRUE(writeFile(raw, rgba));
        // Placed after the input and before the output in the command, because ImageMagick applies
        // operations in order: the raw data is read with its fourth channel, which is then dropped
        // before the file is written.
        const std::string alpha = c.opaque ? " -alpha off" : "";
        // Raw RGBA has no header, so the size and depth must be given ahead of the input name.
        ASSERT_TRUE(run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 'rgba:" + raw +
                            "'" + alpha + " " + c.options + " '" + out + "'",
                        dir_))
            << c.name;
        const std::vector<uint8_t> file = readFile(out);
        ImageInfo info;
        std::string error;
        // The description is obtained separately from the decode, and the level counts of the two
        // are compared below so that they cannot disagree unnoticed.
        ASSERT_TRUE(getImageFileInfo(file.data(), file.size(), info, &error)) << c.name << ": " << error;
        EXPECT_EQ(info.fileFormat, c.file) << c.name;
        EXPECT_EQ(info.width, w) << c.name;
        EXPECT_EQ(info.height, h) << c.name;
        Image decoded;
        ASSERT_TRUE(decodeImageFile(file.data(), file.size(), decoded, &error)) << c.name << ": " << error;
        EXPECT_EQ(decoded.levels(), info.levels) << c.name;
        // Guards the level comparison above, which would also pass if both sides reported just one
        // level.
        if (c.file == ImageFileFormat::DDS) {
            EXPECT_GT(decoded.levels(), 1u) << c.name << " has its mip chain";
        }
        // Alpha is compared too, so a file written without an alpha channel must decode with the
        // alpha of its opaque source. Only level 0 is covered.
        expectNear(rgbaOf(decoded), rgba, c.tolerance, c.name);
    }
}

// TIFFs written by ImageMagick in several layouts decode here to the texels
// ImageMagick itself reads from them.
TEST_F(ImageMagick, TiffFilesDecodeToImageMagicksPixels) {
    // One name serves for the PNG source, the TIFF made from it and the raw reference pixels.
    struct TiffCase {
        const char* name;
        bool opaque;
        const char* options;
        int tolerance;
    };
    // 16-bit samples are brought to 8 bits by libtiff by truncation, by ImageMagick by rounding.
    const TiffCase cases[] = {
        {"rgb", true, "-compress None", 0},
        {"rgba", false, "-compress None", 0},
        {"lzw", false, "-compress LZW", 0},
        {"zip", true, "-compress Zip", 0},
        {"grey", true, "-colorspace Gray -compress None", 0},
        {"deep", true, "-depth 16 -compress None", 1},
        {"bigendian", false, "-endian MSB -compress None", 0},
        {"palette", true, "-type Palette -compress None", 0},
        {"tiled", true, "-define tiff:tile-geometry=16x16 -compress None", 0},
    };
    // Neither side is a multiple of 16, so the tiled case has partly filled tiles at the right and
    // bottom edges: 2x2 tiles span 32x32 for a 23x17 picture.
    const uint32_t w = 23, h = 17;
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> png;
        ASSERT_TRUE(encodeImageFile(smoothImage(w, h, c.opaque), ImageFileFormat::PNG, png));
        const std::string source = dir_ / (std::string(c.name) + ".png");
        const std::string tif = dir_ / (std::string(c.name) + ".tif");
        const std::string raw = dir_ / (std::string(c.name) + ".rgba");
        ASSERT_TRUE(writeFile(source, png));
        const std::string alpha = c.opaque ? " -alpha off " : " ";
        // PNG carries the picture and its size to ImageMagick, which writes the TIFF in the wanted
        // layout.
        ASSERT_TRUE(run("convert '" + source + "'" + alpha + c.options + " '" + tif + "'", dir_));
        // The reference is ImageMagick's own reading of the TIFF, not the source picture, because
        // options such as the grey colour space or the palette may change the colours before the
        // file is written.
        ASSERT_TRUE(run("convert '" + tif + "' -depth 8 'rgba:" + raw + "'", dir_));
        const std::vector<uint8_t> file = readFile(tif);
        ImageFileFormat format;
        // Only the bytes are passed, so the type has to come from the contents and not from the
        // file name.
        ASSERT_TRUE(detectImageFileFormat(file.data(), file.size(), format));
        EXPECT_EQ(format, ImageFileFormat::TIF);
        ImageInfo info;
        ASSERT_TRUE(getImageFileInfo(file.data(), file.size(), info));
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        // Grey, palette and 16-bit files are all reported as 32-bit colour. Only the presence of
        // alpha decides between the two formats.
        EXPECT_EQ(info.format, c.opaque ? F::X8R8G8B8 : F::A8R8G8B8);
        Image decoded;
        std::string error;
        ASSERT_TRUE(decodeImageFile(file.data(), file.size(), decoded, &error)) << error;
        expectNear(rgbaOf(decoded), readFile(raw), c.tolerance, c.name);
    }
}

TEST_F(ImageMagick, ACutTiffIsRefusedWithAReason) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodeImageFile(smoothImage(16, 16, true), ImageFileFormat::PNG, png));
    ASSERT_TRUE(writeFile(dir_ / "cut.png", png));
    ASSERT_TRUE(run("convert '" + (dir_ / "cut.png") + "' -compress None '" + (dir_ / "cut.tif") + "'", dir_));
    std::vector<uint8_t> file = readFile(dir_ / "cut.tif");
    // Makes sure that each length below really shortens the file, and that the half is longer than
    // the two fixed cuts.
    ASSERT_GT(file.size(), 64u);
    // A classic TIFF header is 8 bytes. Keeping 4 cuts off the offset of the first directory,
    // keeping 12 leaves the header whole but little after it, and the last cut drops half the
    // file.
    for (size_t keep : {size_t(4), size_t(12), file.size() / 2}) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(keep));
        Image image;
        std::string error;
        EXPECT_FALSE(decodeImageFile(cut.data(), cut.size(), image, &error)) << keep;
        EXPECT_FALSE(error.empty()) << keep;
    }
}

// Small files whose pixels each declare thousands of samples: a scanline, or
// libtiff's own buffer when the photometric tag is unreadable, would take
// gigabytes, so they are refused before anything is allocated for them.
TEST(TiffLimits, APixelOfTooManySamplesIsRefusedBeforeAnyBufferIsMade) {
    // The files are embedded as bytes and the test uses no fixture, so it runs without ImageMagick
    // or a temporary folder.
    const std::vector<uint8_t> files[] = {
        {
            0x49, 0x49, 0x2a, 0x00, 0x26, 0x00, 0x00, 0x00, 0x78, 0xda, 0xfb, 0xff, 0x9f, 0x01, 0x05, 0x9c, 0x39, 0x83,
            0xc8, 0x9f, 0x39, 0x13, 0x95, 0x9f, 0x96, 0x86, 0xca, 0x37, 0x36, 0x66, 0xc0, 0x0b, 0x00, 0xbb, 0xb2, 0x05,
            0xfb, 0x00, 0x0e, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x3f, 0x00, 0x00, 0x01, 0x01,
            0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x10, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x01,
            0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0a, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12, 0x01,
            0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0xff, 0xff, 0x00, 0x00, 0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x17, 0x01,
            0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x01, 0x00, 0x00, 0x00, 0x29, 0x01, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x3d, 0x01,
            0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        },
        {
            0x49, 0x49, 0x2a, 0x00, 0x26, 0x00, 0x00, 0x00, 0x78, 0xda, 0xfb, 0xff, 0x9f, 0x01, 0x05, 0x9c, 0x39, 0x83,
            0xc8, 0x9f, 0x39, 0x13, 0x95, 0x9f, 0x96, 0x86, 0xca, 0x37, 0x36, 0x66, 0xc0, 0x0b, 0x00, 0xbb, 0xb2, 0x05,
            0xfb, 0x00, 0x0e, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x3f, 0x00, 0x00, 0x01, 0x01,
            0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x10, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x01,
            0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0a, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12, 0x01,
            0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x01, 0x3a, 0x00, 0x00, 0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x17, 0x01,
            0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1d, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x01, 0x00, 0x00, 0x00, 0x29, 0x01, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x3d, 0x01,
            0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        },
    };
    for (const std::vector<uint8_t>& file : files) {
        Image image;
        std::string error;
        EXPECT_FALSE(decodeImageFile(file.data(), file.size(), image, &error));
        // The reason must mention the sample count. A refusal on other grounds would not show that
        // the limit was reached.
        EXPECT_NE(error.find("samples per pixel"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace d3dximage
