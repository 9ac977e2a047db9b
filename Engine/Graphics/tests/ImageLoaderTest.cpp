// The image loaders on the software device, with ImageMagick as the outside
// writer of the source images and reader of the texture cache.
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/FilePackager.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/RawTextureReLoader.h"
#include "FileIO/ResourceEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Texture2.h"
#include "Renderer/Texture3.h"
#include "Renderer/TextureCube.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/ImageLoaderUserdata.h"
#include "Graphics/gfx/ManagedTexture2Resource.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/RunProgram.h"

namespace fs = std::filesystem;

namespace {

// The loader in each test is built with a pointer to injectedQuality, so assigning this variable
// between loads changes the quality the next load sees. SetUp puts it back to 2, the value at
// which no mip level is dropped for quality; 1 drops one level and 0 drops two.
int g_quality = 2;
int injectedQuality() { return g_quality; }

// The whole output of a command, and whether it ended well.
bool capture(const std::string& command, std::string& out) { return runProgramWithErrors(command, out) == 0; }

// Gives each test its own temporary folder with a media store for source images and a pmedia store
// for the texture cache, plus a small renderer on the reference device. Tests write a source with
// makeImage or by hand, load it through load, then inspect the texture and the cache file on disk.
// The IOEngine instance, the import switch, the device kind and g_quality are global, so SetUp and
// TearDown must reset them or one test would affect the next.
class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_quality = 2;
        ResourceEngine::setImportTexturesEnabled(true);
        // Has to come before the renderer is initialized below, since that is when the device is
        // made.
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        fs::create_directories(media_);
        fs::create_directories(pmedia_ / "textures");
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine* io = IOEngine::getInstance();
        io->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media_.string() + "/", plain, 0));
        io->addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, pmediaRoot_ + "/", plain, 0));
        resources_ = new ResourceEngine();
        renderer_ = new RendererXBox();
        // A fatal failure here makes gtest skip the test body but still run TearDown, which copes
        // because deleting a null pointer does nothing.
        ASSERT_TRUE(renderer_->initialize(64, 64, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false,
                                          false, false));
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the loader is let go by
        // hand here; otherwise it would outlive the renderer and the resource engine deleted next.
        loader_ = nullptr;
        delete resources_;
        delete renderer_;
        IOEngine::deleteInstance();
        ResourceEngine::setImportTexturesEnabled(true);
        platform::d3d9::clearDeviceKind();
    }

    // A failed conversion is reported with ImageMagick's output but does not stop the test.
    // Callers that ignore the result run on, and their later load checks then fail as well.
    bool convert(const std::string& arguments) {
        std::string out;
        const bool ok = capture("convert " + arguments, out);
        EXPECT_TRUE(ok) << out;
        return ok;
    }
    // A smooth opaque picture, or one with an alpha ramp.
    void makeImage(const std::string& relative, int w, int h, bool alpha, const char* colours = "red-blue") {
        // The relative path may name folders that do not exist yet, such as a/rock.png, and
        // ImageMagick does not create them.
        fs::create_directories((media_ / relative).parent_path());
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string out = "'" + (media_ / relative).string() + "'";
        // The alpha ramp is a grey gradient turned by 90 degrees, so alpha changes across the
        // picture while the colours change down it. The parentheses are escaped and the path is
        // quoted because the command passes through a shell.
        if (alpha)
            convert("-size " + size + " gradient:" + colours + " \\( -size " + size +
                    " gradient:white-black -rotate 90 \\) -alpha off -compose copy_opacity -composite " + out);
        else
            convert("-size " + size + " gradient:" + colours + " -alpha off " + out);
    }
    // The cache keeps the file name only.
    std::string cacheFile(const std::string& relative) const {
        // Works out the expected name independently of the loader: a/rock.png becomes
        // textures/rock.png.dds under pmedia_, with the source extension kept in front of the new
        // one.
        return (pmedia_ / "textures" / (fs::path(relative).filename().string() + ".dds")).string();
    }
    std::string thumbFile(const std::string& relative) const {
        return (pmedia_ / "textures" / (fs::path(relative).filename().string() + ".thumb.dds")).string();
    }
    // If D3DX cannot read the file, the failure is recorded and the info comes back zeroed, so a
    // caller's comparison with a real format or size fails too instead of reading garbage.
    static D3DXIMAGE_INFO infoOf(const std::string& native) {
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileA(native.c_str(), &info), D3D_OK) << native;
        return info;
    }
    ref_ptr<Texture> load(const std::string& relative, TextureLoadDesc desc = TextureLoadDesc()) {
        return loader_->loadTexture(IO_MEDIA_PREFIX + relative, desc);
    }
    // Gives null when the texture is of another type, and the tests use the result without
    // checking it. Call it only after valid() has been asserted and for a load that asked for
    // neither a cube map nor a volume.
    static Texture2* as2D(const ref_ptr<Texture>& t) { return dynamic_cast<Texture2*>(t.get()); }

    // Members are initialized in the order they are declared, and the three paths below are
    // derived from this folder, so it has to stay first.
    TempFolder folder_{"tarvisk_images"};
    fs::path media_ = folder_.root() / "media";
    fs::path pmedia_ = folder_.root() / "pmedia";
    std::string pmediaRoot_ = pmedia_.string();
    ResourceEngine* resources_ = nullptr;
    RendererXBox* renderer_ = nullptr;
    // Built before SetUp runs, so at construction there is neither a device nor any storage
    // mapping; both are needed only once something is loaded.
    ref_ptr<ImageLoaderDX> loader_{new ImageLoaderDX(injectedQuality)};
};

TEST_F(ImageLoaderTest, AnswersForItsExtensionsAndOnlyAsTextures) {
    for (const char* e : {"jpg", "BMP", "png", "tga", "Tif", "dds"}) EXPECT_TRUE(loader_->isExtensionSupported(e)) << e;
    for (const char* e : {"jpeg", "udjpg", "gif", "mcfg"}) EXPECT_FALSE(loader_->isExtensionSupported(e)) << e;
    EXPECT_EQ(loader_->getPriority(), 10);
    EXPECT_TRUE(loader_->doAddDefaultPath());
    // The picture exists and is readable, so the null result of load comes from the loader
    // declining general resources and not from a missing file.
    makeImage("plain.png", 8, 8, false);
    EXPECT_EQ(loader_->load(IO_MEDIA_PREFIX + "plain.png", nullptr), nullptr);
}

TEST_F(ImageLoaderTest, TheCacheIsNamedAfterTheFileNameAlone) {
    // Everything up to the last slash is dropped, whether it is a storage prefix, a folder with a
    // backslash in its name or a step upwards. Where no file name is left, as with a trailing
    // slash, a final .. or a bare prefix, the result is an empty string, which means that there is
    // no cache path.
    const std::pair<const char*, const char*> cases[] = {
        {"media:/textures/rock.png", "pmedia:/textures/rock.png.dds"},
        {"media:/a\\b/rock.png", "pmedia:/textures/rock.png.dds"},
        {"korvanemedia:/shader/x.tga", "pmedia:/textures/x.tga.dds"},
        {"rock.png", "pmedia:/textures/rock.png.dds"},
        {"media:/../up.png", "pmedia:/textures/up.png.dds"},
        {"media:/textures/", ""},
        {"media:/a/..", ""},
        {"media:", ""},
    };
    for (const auto& [path, cache] : cases) EXPECT_EQ(ImageLoaderDX::cachePathOf(path), cache) << path;
    EXPECT_EQ(ImageLoaderDX::thumbnailPathOf("media:/textures/rock.png"), "pmedia:/textures/rock.png.thumb.dds");

    // Two images of one file name in different folders share one cache file and one thumbnail.
    makeImage("a/rock.png", 16, 16, false, "red-red");
    makeImage("b/rock.png", 16, 16, false, "blue-blue");
    ref_ptr<Texture> a = load("a/rock.png");
    ref_ptr<Texture> b = load("b/rock.png");
    ASSERT_TRUE(a.valid() && b.valid());
    EXPECT_TRUE(fs::exists(pmedia_ / "textures" / "rock.png.dds"));
    EXPECT_TRUE(fs::exists(pmedia_ / "textures" / "rock.png.thumb.dds"));
    // Each regular file adds one and each folder adds nothing. Two loads from two folders must
    // leave exactly two files, the shared cache file and the shared thumbnail.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(pmedia_)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);
}

// The cache files ImageMagick reads back: the right block format and size,
// and the source's picture within block-compression error.
TEST_F(ImageLoaderTest, CacheFilesAreDxtOfTheRightSizeCloseToTheSource) {
    struct Case {
        const char* file;
        bool alpha;
        bool forceDXT1;
        const char* compression;
    };
    // Without forcing, alpha decides the format: opaque pictures become DXT1 and pictures with
    // alpha become DXT5. The forced case has alpha but must still end as DXT1. The formats jpg,
    // tif and dds are there to take the same route as png.
    const Case cases[] = {
        {"opaque.png", false, false, "DXT1"}, {"alpha.png", true, false, "DXT5"},    {"forced.png", true, true, "DXT1"},
        {"photo.jpg", false, false, "DXT1"},  {"picture.tif", false, false, "DXT1"}, {"clear.tif", true, false, "DXT5"},
        {"old.dds", false, false, "DXT1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The DDS source is made from a PNG of the same picture and stored uncompressed. The PNG
        // stays on disk as the reference for the comparison further down.
        if (std::string(c.file) == "old.dds") {
            makeImage("old.png", 48, 40, false);
            convert("'" + (media_ / "old.png").string() + "' -define dds:compression=none '" +
                    (media_ / "old.dds").string() + "'");
        } else {
            makeImage(c.file, 48, 40, c.alpha);
        }
        TextureLoadDesc desc;
        desc.forceDXT1 = c.forceDXT1;
        ref_ptr<Texture> t = load(c.file, desc);
        ASSERT_TRUE(t.valid());
        EXPECT_EQ(as2D(t)->getWidth(), 48u);
        EXPECT_EQ(as2D(t)->getHeight(), 40u);
        const std::string cache = cacheFile(c.file);
        std::string out;
        // The format string prints compression, width and height, so the alpha case must read
        // exactly DXT5 48 40. 48 and 40 are not powers of two but are multiples of four, the edge
        // of a compression block.
        ASSERT_TRUE(capture("identify -format '%C %w %h' '" + cache + "'", out)) << out;
        EXPECT_EQ(out, std::string(c.compression) + " 48 40");
        const std::string source = (media_ / (std::string(c.file) == "old.dds" ? "old.png" : c.file)).string();
        // DXT1 forced on a picture with alpha keeps one bit of it, as block compression does; the
        // picture itself is compared where nothing was cut.
        if (!c.forceDXT1) {
            // compare ends with a nonzero status whenever the pictures differ at all, which lossy
            // compression makes likely, so the return value is ignored and only the printed figure
            // is judged.
            capture("compare -metric PSNR '" + cache + "' '" + source + "' null:", out);
            const double psnr = std::atof(out.c_str());
            // Identical pictures are reported as inf, hence the check on the start of the text. A
            // ratio of 30 dB means a root mean square error of about 3.2 percent of full range, or
            // roughly 8 steps out of 255.
            EXPECT_TRUE(out.rfind("inf", 0) == 0 || psnr >= 30.0) << out;
        }
        EXPECT_EQ(infoOf(cache).Format, std::string(c.compression) == "DXT1" ? D3DFMT_DXT1 : D3DFMT_DXT5);
    }
    // A depth of zero shows that every entry into the render context made during these loads was
    // left again.
    EXPECT_EQ(renderer_->getRenderContextDepth(), 0);
}

TEST_F(ImageLoaderTest, KeepingTheFormatKeepsItAndEveryLevel) {
    makeImage("kept.png", 32, 32, true);
    // Quality 0 together with a detail bias of 1 would drop three levels from a compressed texture
    // and leave 32 texels as 4. Asking for an uncompressed texture must override both, so all six
    // levels remain: 32, 16, 8, 4, 2 and 1.
    g_quality = 0;
    TextureLoadDesc desc;
    desc.uncompressed = true;
    desc.detailBias = 1;
    ref_ptr<Texture> t = load("kept.png", desc);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(as2D(t)->getWidth(), 32u);
    EXPECT_EQ(as2D(t)->getNumMipLevels(), 6);
    EXPECT_EQ(infoOf(cacheFile("kept.png")).Format, D3DFMT_A8R8G8B8);
    // Read again from the cache, still whole.
    t = load("kept.png", desc);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(as2D(t)->getWidth(), 32u);
}

TEST_F(ImageLoaderTest, CacheReadsDropLevelsByQualityAndCount) {
    makeImage("big.png", 256, 256, false);
    TextureLoadDesc flat;
    // The cache file for this image is written without a mip chain, which leaves the loads below
    // no smaller level to fall back on.
    flat.mipMaps = false;
    makeImage("single.png", 64, 64, false);
    // These two loads run at quality 2 and fill the cache, so that the loads in the table can read
    // from it with different settings.
    ASSERT_TRUE(load("big.png").valid());
    ASSERT_TRUE(load("single.png", flat).valid());
    struct Case {
        int quality;
        int count;
        const char* file;
        bool mipMaps;
        unsigned width;
    };
    // The levels dropped for quality and for the count add up: quality 0 drops two and a count of
    // 1 one more, so 256 becomes 32. A negative count adds no drop. Quality 1 with a count of 20
    // asks for 21 levels, but the chain of 256 has only nine, so the last one, 1 texel wide, is
    // used. The image with a single level stays at 64 whatever is asked.
    const Case cases[] = {
        {0, 1, "big.png", true, 32},     {0, 0, "big.png", true, 64},     {1, 0, "big.png", true, 128},
        {2, 0, "big.png", true, 256},    {2, -3, "big.png", true, 256},   {1, 20, "big.png", true, 1},
        {0, 1, "single.png", false, 64}, {2, 0, "single.png", false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " quality " + std::to_string(c.quality) + " count " +
                     std::to_string(c.count));
        g_quality = c.quality;
        TextureLoadDesc desc;
        desc.mipMaps = c.mipMaps;
        desc.detailBias = c.count;
        ref_ptr<Texture> t = load(c.file, desc);
        ASSERT_TRUE(t.valid());
        EXPECT_EQ(as2D(t)->getWidth(), c.width);
    }
    TextureLoadDesc keep;
    keep.uncompressed = true;
    keep.detailBias = 3;
    // Keeping the format takes the place of the count and leaves nothing to drop.
    EXPECT_EQ(ImageLoaderDX::levelsToDrop(0, keep), 0);
    EXPECT_EQ(ImageLoaderDX::levelsToDrop(1, keep), 0);
}

TEST_F(ImageLoaderTest, ThumbnailsAreWrittenBesideTheCache) {
    makeImage("thumbed.png", 64, 48, false);
    ASSERT_TRUE(load("thumbed.png").valid());
    const std::string thumb = thumbFile("thumbed.png");
    ASSERT_TRUE(fs::exists(thumb));
    D3DXIMAGE_INFO info = infoOf(thumb);
    // The source is 64 x 48, so a square thumbnail shows that the proportions of the picture are
    // not kept.
    EXPECT_EQ(info.Width, 32u);
    EXPECT_EQ(info.Height, 32u);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    // A missing thumbnail is made again from the cache file.
    fs::remove(thumb);
    ASSERT_TRUE(load("thumbed.png").valid());
    EXPECT_TRUE(fs::exists(thumb));
}

TEST_F(ImageLoaderTest, ATouchedSourceIsImportedAgainUnlessImportIsOff) {
    makeImage("touched.png", 16, 16, false, "red-red");
    ASSERT_TRUE(load("touched.png").valid());
    const std::string cache = cacheFile("touched.png"), thumb = thumbFile("touched.png");
    const auto cacheTime = fs::last_write_time(cache);
    // Moving the thumbnail an hour back makes any rewrite visible in its time, even on a file
    // system with coarse time stamps.
    fs::last_write_time(thumb, cacheTime - std::chrono::hours(1));
    // Read back instead of computed, because the file system may round the time it was given.
    const auto oldThumbTime = fs::last_write_time(thumb);

    makeImage("touched.png", 16, 16, false, "blue-blue");
    // The source is dated an hour after the cache, so it counts as newer no matter how quickly the
    // test runs.
    fs::last_write_time(media_ / "touched.png", cacheTime + std::chrono::hours(1));
    ResourceEngine::setImportTexturesEnabled(false);
    ASSERT_TRUE(load("touched.png").valid());
    std::string out;
    // Prints the mean of the red channel on a scale of 255. The first picture is pure red and
    // gives 255, the second pure blue and gives 0, so the number tells which source the cache was
    // made from. With import off it must still be the red one.
    ASSERT_TRUE(capture("convert '" + cache + "' -format '%[fx:int(255*mean.r)]' info:", out));
    EXPECT_EQ(out, "255");
    EXPECT_EQ(fs::last_write_time(thumb), oldThumbTime);

    ResourceEngine::setImportTexturesEnabled(true);
    ASSERT_TRUE(load("touched.png").valid());
    ASSERT_TRUE(capture("convert '" + cache + "' -format '%[fx:int(255*mean.r)]' info:", out));
    EXPECT_EQ(out, "0");
    // Importing the source again must refresh the thumbnail along with the cache file, or the two
    // would show different pictures.
    EXPECT_NE(fs::last_write_time(thumb), oldThumbTime);
}

TEST_F(ImageLoaderTest, AnUnreadableCacheFileIsConvertedAgain) {
    makeImage("broken.png", 16, 16, false);
    ASSERT_TRUE(load("broken.png").valid());
    folder_.write("pmedia/textures/broken.png.dds", "not a dds file");
    // Dated after the source, the damaged cache file looks up to date. Only the failure to read it
    // can then cause the new conversion, not the comparison of times.
    fs::last_write_time(cacheFile("broken.png"), fs::last_write_time(media_ / "broken.png") + std::chrono::hours(1));
    ref_ptr<Texture> t = load("broken.png");
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(as2D(t)->getWidth(), 16u);
    EXPECT_EQ(infoOf(cacheFile("broken.png")).Format, D3DFMT_DXT1);
}

TEST_F(ImageLoaderTest, MissingOrUndecodableImagesGiveNothing) {
    EXPECT_FALSE(load("absent.png").valid());
    folder_.write("media/junk.png", "no picture here");
    EXPECT_FALSE(load("junk.png").valid());
    TextureLoadDesc cube;
    cube.cubeMap = true;
    EXPECT_FALSE(load("junk.png", cube).valid());
    TextureLoadDesc volume;
    volume.volume = true;
    EXPECT_FALSE(load("absent.png", volume).valid());
    // A failed conversion must leave no cache file behind, since a later load could take it for a
    // good one.
    EXPECT_FALSE(fs::exists(cacheFile("junk.png")));
    EXPECT_EQ(renderer_->getRenderContextDepth(), 0);
}

// ---- hostile images ----

uint32_t crc32Of(const std::string& bytes) {
    // Computes the CRC-32 that PNG chunks carry, one bit at a time. Subtracting the low bit from
    // zero gives a mask of all ones or all zeros, which applies the polynomial only when that bit
    // was set. Bytes are taken as unsigned so that values above 127 are not sign-extended. For the
    // four letters IEND the result is AE426082.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t v) {
    // The braces build the string from a list of characters, so zero bytes are kept: 16384 becomes
    // 00 00 40 00.
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// The length counts the data alone while the checksum covers the type and the data, so the two are
// joined before the CRC is taken.
std::string pngChunk(const char* type, const std::string& data) {
    const std::string body = type + data;
    return bigEndian(static_cast<uint32_t>(data.size())) + body + bigEndian(crc32Of(body));
}

// The scanlines in stored (uncompressed) deflate blocks.
std::string zlibStored(const std::string& raw) {
    std::string out("\x78\x01", 2);
    // The length field of a stored block has 16 bits, so longer data is split. Four rows of 8192
    // RGB texels make 98308 bytes, which go out as blocks of 65535 and 32773.
    constexpr size_t kBlock = 65535;
    size_t at = 0;
    // The body runs at least once, so empty input still yields the one final block that a deflate
    // stream needs.
    do {
        const size_t n = std::min(kBlock, raw.size() - at);
        // A stored block starts on a byte boundary here, so its header bits fill a whole byte: 1
        // for the last block, 0 for those before it.
        out += static_cast<char>(at + n == raw.size() ? 1 : 0);
        // The length is followed by its complement, both with the low byte first, unlike the
        // big-endian numbers in the rest of the file. A block of 5 bytes has 05 00 FA FF.
        const uint16_t length = static_cast<uint16_t>(n), inverse = static_cast<uint16_t>(~length);
        out += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), static_cast<char>(inverse & 0xFF),
                static_cast<char>(inverse >> 8)};
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // The stream ends with the Adler-32 sum of the uncompressed bytes, b in the upper half and a
    // in the lower. Decoders check it, so it has to be right for the whole files to load.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return out + bigEndian((b << 16) | a);
}

// An 8-bit RGB PNG whose header declares the size; `rows` scanlines of the
// declared width follow (all of them for a whole file).
std::string pngFile(uint32_t width, uint32_t height, bool interlaced, uint32_t rows) {
    std::string header = bigEndian(width) + bigEndian(height);
    // Bit depth 8, colour type 2 for RGB, the standard compression and filter methods, then the
    // interlace flag.
    header += {8, 2, 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    std::string raw;
    // Each scanline begins with a filter byte of zero, meaning no filter, followed by three bytes
    // per texel in one grey that rises by 40 per row. With fewer rows than the height, the header
    // promises more than the data holds: one row of a 16384 square is 49153 bytes in place of
    // about 805 million.
    for (uint32_t r = 0; r < rows; ++r) raw += '\0' + std::string(size_t(width) * 3, static_cast<char>(r * 40));
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlibStored(raw)) +
           pngChunk("IEND", "");
}

// The boundary case for the refusals in the next test: 8192 is still accepted and 8193 is not. All
// four rows are present, so the image decodes in full.
TEST_F(ImageLoaderTest, AHandMadePngOfTheLargestSizeTheDeviceTakesLoads) {
    folder_.write("media/edge.png", pngFile(8192, 4, false, 4));
    ref_ptr<Texture> t = load("edge.png");
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(as2D(t)->getWidth(), 8192u);
    EXPECT_EQ(as2D(t)->getHeight(), 4u);
}

TEST_F(ImageLoaderTest, ImagesLargerThanTheDeviceTakesAreRefusedByTheirHeaderWithALog) {
    struct Case {
        const char* name;
        std::string bytes;
        int kind;  // 0 flat, 1 cube, 2 volume, 3 user image
        const char* reason;
    };
    const std::string square = pngFile(16384, 16384, false, 1);
    // Either side alone is enough for a refusal, as the wide and tall images show. The volume case
    // is 4096 wide, which a flat texture could be, but it exceeds the 2048 limit for volumes.
    const Case cases[] = {
        {"square.png", square, 0, "declares 16384 x 16384 texels, more than the 8192 x 8192 the device takes"},
        {"interlaced.png", pngFile(16384, 16384, true, 1), 0, "declares 16384 x 16384 texels"},
        {"wide.png", pngFile(8193, 4, false, 4), 0, "declares 8193 x 4 texels"},
        {"tall.png", pngFile(4, 8193, false, 1), 0, "declares 4 x 8193 texels"},
        {"cube.png", square, 1, "declares 16384 x 16384 texels"},
        {"volume.png", pngFile(4096, 4, false, 4), 2, "more than the 2048 x 2048 x 2048 the device takes"},
        {"user.udjpg", square, 3, "declares 16384 x 16384 texels"},
    };
    ref_ptr<ImageLoaderUserdata> user(new ImageLoaderUserdata());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.write(std::string("media/") + c.name, c.bytes);
        TextureLoadDesc desc;
        desc.cubeMap = c.kind == 1;
        desc.volume = c.kind == 2;
        // Made anew in each round, so a message from an earlier case cannot satisfy the check for
        // this one.
        LogCapture log;
        const ref_ptr<Texture> t = c.kind == 3 ? user->loadTexture(IO_MEDIA_PREFIX + c.name, desc) : load(c.name, desc);
        EXPECT_FALSE(t.valid());
        // The reason matters as much as the failure. Most of these files lack rows, so a loader
        // that went on to decode them would also fail, but without naming the declared size.
        EXPECT_TRUE(log.has({IO_MEDIA_PREFIX + c.name, c.reason})) << (log.count() ? log.texts()[0] : "no log");
        EXPECT_FALSE(fs::exists(cacheFile(c.name)));
        EXPECT_EQ(renderer_->getRenderContextDepth(), 0);
    }
}

TEST_F(ImageLoaderTest, DamagedImagesAreRefusedWithTheirNameAndReason) {
    std::string cut = pngFile(4, 4, false, 4);
    // The last 20 bytes are the IEND chunk (12), the CRC of the IDAT chunk (4) and the Adler-32
    // sum (4). The header stays whole and declares an acceptable 4 x 4, so the refusal has to come
    // from decoding.
    cut.resize(cut.size() - 20);
    struct Case {
        const char* name;
        std::string bytes;
        bool cube;
        const char* reason;
    };
    const Case cases[] = {
        {"junk.png", "no picture here", false, "its header is not that of an image file D3DX reads"},
        {"junkcube.png", "no picture here", true, "its header is not that of an image file D3DX reads"},
        {"cut.png", cut, false, "its image data could not be decoded"},
        {"cutcube.png", cut, true, "its image data could not be decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.write(std::string("media/") + c.name, c.bytes);
        TextureLoadDesc desc;
        desc.cubeMap = c.cube;
        LogCapture log;
        EXPECT_FALSE(load(c.name, desc).valid());
        EXPECT_TRUE(log.has({IO_MEDIA_PREFIX + c.name, c.reason})) << (log.count() ? log.texts()[0] : "no log");
    }
    ref_ptr<ImageLoaderUserdata> user(new ImageLoaderUserdata());
    folder_.write("media/cut.udjpg", cut);
    LogCapture log;
    EXPECT_FALSE(user->loadTexture(IO_MEDIA_PREFIX + "cut.udjpg", TextureLoadDesc()).valid());
    EXPECT_TRUE(log.has({IO_MEDIA_PREFIX + "cut.udjpg", "could not be decoded"}));
}

// A cube map of six faces, saved by D3DX as DDS.
void writeCubeDds(IDirect3DDevice9* device, const std::string& path) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &cube, nullptr), D3D_OK);
    // The position is a direction with components from -1 to 1, which halving and adding 0.5
    // brings into the range of a colour: -1 gives 0 and 0 gives 0.5. D3DX takes a plain function
    // pointer, so the lambda must not capture anything.
    auto fill = [](D3DXVECTOR4* out, const D3DXVECTOR3* at, const D3DXVECTOR3*, void*) {
        *out = D3DXVECTOR4(0.5f + 0.5f * at->x, 0.5f + 0.5f * at->y, 0.5f + 0.5f * at->z, 1.0f);
    };
    ASSERT_EQ(D3DXFillCubeTexture(cube, fill, nullptr), D3D_OK);
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, cube, nullptr), D3D_OK);
    cube->Release();
}

void writeVolumeDds(IDirect3DDevice9* device, const std::string& path) {
    IDirect3DVolumeTexture9* volume = nullptr;
    // The depth of 4 differs from the width and height of 8, so a loader that mixed up the
    // dimensions would be caught.
    ASSERT_EQ(device->CreateVolumeTexture(8, 8, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &volume, nullptr), D3D_OK);
    // Volume positions already run from 0 to 1, so they serve as colours unchanged.
    auto fill = [](D3DXVECTOR4* out, const D3DXVECTOR3* at, const D3DXVECTOR3*, void*) {
        *out = D3DXVECTOR4(at->x, at->y, at->z, 1.0f);
    };
    ASSERT_EQ(D3DXFillVolumeTexture(volume, fill, nullptr), D3D_OK);
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, volume, nullptr), D3D_OK);
    volume->Release();
}

TEST_F(ImageLoaderTest, CubeMapsAreDxt1UnlessKeptAndHaveNoThumbnail) {
    writeCubeDds(renderer_->getDevice(), (media_ / "sky.dds").string());
    TextureLoadDesc desc;
    desc.cubeMap = true;
    ref_ptr<Texture> t = load("sky.dds", desc);
    ASSERT_TRUE(t.valid());
    TextureCube* cube = dynamic_cast<TextureCube*>(t.get());
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(infoOf(cacheFile("sky.dds")).Format, D3DFMT_DXT1);
    EXPECT_EQ(infoOf(cacheFile("sky.dds")).ResourceType, D3DRTYPE_CUBETEXTURE);
    EXPECT_FALSE(fs::exists(thumbFile("sky.dds")));
    // Again from the cache.
    EXPECT_TRUE(load("sky.dds", desc).valid());

    // A second file name brings a cache file of its own, so the format found in it comes from this
    // load and not from the compressed one above.
    writeCubeDds(renderer_->getDevice(), (media_ / "kept_sky.dds").string());
    desc.uncompressed = true;
    ASSERT_TRUE(load("kept_sky.dds", desc).valid());
    EXPECT_EQ(infoOf(cacheFile("kept_sky.dds")).Format, D3DFMT_A8R8G8B8);
}

TEST_F(ImageLoaderTest, VolumeTexturesKeepTheirDepth) {
    writeVolumeDds(renderer_->getDevice(), (media_ / "noise.dds").string());
    TextureLoadDesc desc;
    desc.volume = true;
    // The first pass converts the source and writes the cache, the second finds the file already
    // there. Both must give a volume texture of the same depth.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "converted" : "from the cache");
        ref_ptr<Texture> t = load("noise.dds", desc);
        ASSERT_TRUE(t.valid());
        Texture3* volume = dynamic_cast<Texture3*>(t.get());
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->getDepth(), 4u);
        const D3DXIMAGE_INFO info = infoOf(cacheFile("noise.dds"));
        EXPECT_EQ(info.Depth, 4u);
        EXPECT_EQ(info.Format, D3DFMT_DXT1);
    }
    EXPECT_FALSE(fs::exists(thumbFile("noise.dds")));
}

// The cache storage is a plain file, so no folder can be made and no file written there.
TEST_F(ImageLoaderTest, AnUnwritableCacheGivesTheConvertedTextureAndALogForEveryKind) {
    // Discards the mappings made in SetUp, so that the cache prefix can be pointed at the blocked
    // path instead.
    IOEngine::deleteInstance();
    folder_.write("blocked", "a file where the cache folder should be");
    ref_ptr<IODirectInterface> plain = createPlainIOEngine();
    IOEngine* io = IOEngine::getInstance();
    io->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media_.string() + "/", plain, 0));
    io->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, (folder_.root() / "blocked").string() + "/", plain, 0));

    makeImage("flat.png", 16, 8, true);
    writeCubeDds(renderer_->getDevice(), (media_ / "sky.dds").string());
    writeVolumeDds(renderer_->getDevice(), (media_ / "noise.dds").string());
    TextureLoadDesc flat, cube, volume;
    cube.cubeMap = true;
    volume.volume = true;
    {
        // Each kind has its own block so that its capture starts empty and ends before the next
        // one begins, which keeps the counts at exactly one.
        LogCapture log;
        ref_ptr<Texture> t = load("flat.png", flat);
        ASSERT_TRUE(t.valid());
        EXPECT_EQ(as2D(t)->getWidth(), 16u);
        // The picture has alpha and the texture in hand is compressed, so the conversion is
        // finished even though its result could not be stored.
        EXPECT_EQ(as2D(t)->getFormat(), Texture::FORMAT_COMPRESSED_RGBA);
        EXPECT_EQ(log.count("could not be written; the converted texture is used"), 1u);
    }
    {
        LogCapture log;
        ref_ptr<Texture> t = load("sky.dds", cube);
        ASSERT_TRUE(t.valid());
        EXPECT_NE(dynamic_cast<TextureCube*>(t.get()), nullptr);
        EXPECT_EQ(log.count("could not be written; the converted texture is used"), 1u);
    }
    {
        LogCapture log;
        ref_ptr<Texture> t = load("noise.dds", volume);
        ASSERT_TRUE(t.valid());
        ASSERT_NE(dynamic_cast<Texture3*>(t.get()), nullptr);
        EXPECT_EQ(dynamic_cast<Texture3*>(t.get())->getDepth(), 4u);
        EXPECT_EQ(log.count("could not be written; the converted texture is used"), 1u);
    }
    // A path outside every storage folder is converted on every load, with a word in the log.
    LogCapture log;
    makeImage("up.png", 8, 8, false);
    ref_ptr<Texture> up = loader_->loadTexture(IO_MEDIA_PREFIX + "sub/../../media/up.png", flat);
    // Once sub/.. cancels out, the next .. climbs above the media root. Whether the file can be
    // opened by such a path is left to the file system, so both outcomes are accepted: one message
    // if it loads, none if it does not.
    EXPECT_EQ(log.count("has no place in the texture cache"), up.valid() ? 1u : 0u);
}

TEST_F(ImageLoaderTest, UserImagesLoadAsPowerOfTwoTexturesOrStreamedResources) {
    ref_ptr<ImageLoaderUserdata> user(new ImageLoaderUserdata());
    EXPECT_TRUE(user->isExtensionSupported("udjpg"));
    EXPECT_TRUE(user->isExtensionSupported("UDJPG"));
    EXPECT_FALSE(user->isExtensionSupported("jpg"));
    EXPECT_EQ(user->getPriority(), 10);
    // The jpg: prefix tells ImageMagick which format to write, as it cannot tell from the
    // extension udjpg.
    convert("-size 20x12 gradient:red-blue -alpha off 'jpg:" + (media_ / "face.udjpg").string() + "'");

    TextureLoadDesc desc;
    ref_ptr<Texture> t = user->loadTexture(IO_MEDIA_PREFIX + "face.udjpg", desc);
    ASSERT_TRUE(t.valid());
    // Each side is rounded up to the next power of two: 20 becomes 32 and 12 becomes 16.
    EXPECT_EQ(as2D(t)->getWidth(), 32u);
    EXPECT_EQ(as2D(t)->getHeight(), 16u);
    EXPECT_EQ(as2D(t)->getFormat(), Texture::FORMAT_COMPRESSED_RGBA);
    desc.forceDXT1 = true;
    desc.mipMaps = false;
    t = user->loadTexture(IO_MEDIA_PREFIX + "face.udjpg", desc);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(as2D(t)->getNumMipLevels(), 1);
    EXPECT_FALSE(user->loadTexture(IO_MEDIA_PREFIX + "absent.udjpg", desc).valid());
    // SetUp created this folder empty, and user images must leave it so: they are converted on
    // each load and never cached.
    EXPECT_TRUE(fs::is_empty(pmedia_ / "textures"));

    ResourceLoaderParams params;
    // The sizes arrive as floats and are cut towards zero, not rounded: 256.7 becomes 256 and -3.9
    // becomes -3. The negative value is passed on as it is.
    params.floatParams_["width"] = 256.7f;
    params.floatParams_["height"] = -3.9f;
    ref_ptr<Resource> r(user->load(IO_MEDIA_PREFIX + "face.udjpg", &params));
    ManagedTexture2Resource* streamed = dynamic_cast<ManagedTexture2Resource*>(r.get());
    ASSERT_NE(streamed, nullptr);
    EXPECT_FALSE(streamed->isShareable());
    EXPECT_EQ(streamed->getByteSize(), 0u);
    EXPECT_EQ(streamed->getFileName(), IO_MEDIA_PREFIX + "face.udjpg");
    RawTextureReLoader* reLoader = dynamic_cast<RawTextureReLoader*>(streamed->getManagedTexture()->getReLoader());
    ASSERT_NE(reLoader, nullptr);
    EXPECT_EQ(reLoader->getWidth(), 256);
    EXPECT_EQ(reLoader->getHeight(), -3);
    EXPECT_FALSE(reLoader->isCubeMap());
    EXPECT_EQ(reLoader->getFileName(), IO_MEDIA_PREFIX + "face.udjpg");
    // Parameters are optional; without them the requested width is 0.
    ref_ptr<Resource> bare(user->load(IO_MEDIA_PREFIX + "face.udjpg", nullptr));
    reLoader = dynamic_cast<RawTextureReLoader*>(
        static_cast<ManagedTexture2Resource*>(bare.get())->getManagedTexture()->getReLoader());
    ASSERT_NE(reLoader, nullptr);
    EXPECT_EQ(reLoader->getWidth(), 0);
}

TEST_F(ImageLoaderTest, TheResourceEngineReachesBothLoadersByExtension) {
    // The engine gets loaders of its own, separate from the one in the fixture, and picks between
    // them by extension: png goes to the first and udjpg to the second.
    resources_->addLoader(new ImageLoaderDX(injectedQuality));
    resources_->addLoader(new ImageLoaderUserdata());
    makeImage("textures/wall.png", 16, 16, false);
    // The path carries no storage prefix, so the engine has to find the file in the media store by
    // itself.
    ref_ptr<Texture> wall = resources_->loadTexture("textures/wall.png", TextureLoadDesc());
    ASSERT_TRUE(wall.valid());
    EXPECT_EQ(as2D(wall)->getWidth(), 16u);
    EXPECT_TRUE(fs::exists(cacheFile("textures/wall.png")));

    convert("-size 8x8 gradient:red-blue -alpha off 'jpg:" + (media_ / "user.udjpg").string() + "'");
    ResourceLoaderParams params;
    params.floatParams_["width"] = 256.7f;
    ref_ptr<ManagedTexture2Resource> streamed =
        resources_->loadAs<ManagedTexture2Resource>("user.udjpg", true, &params);
    ASSERT_TRUE(streamed.valid());
    auto* reLoader = dynamic_cast<RawTextureReLoader*>(streamed->getManagedTexture()->getReLoader());
    ASSERT_NE(reLoader, nullptr);
    EXPECT_EQ(reLoader->getWidth(), 256);
    EXPECT_EQ(reLoader->getFileName(), IO_MEDIA_PREFIX + "user.udjpg");
    // Not shareable: a second load makes a resource of its own.
    ref_ptr<ManagedTexture2Resource> again = resources_->loadAs<ManagedTexture2Resource>("user.udjpg", true, &params);
    EXPECT_NE(again.get(), streamed.get());
    // Images are not general resources.
    EXPECT_FALSE(resources_->loadAs<Resource>("textures/wall.png", true).valid());
}

// An image inside a package has no native file: its alpha is answered from its bytes.
TEST_F(ImageLoaderTest, PackagedImagesAreCompressedByTheirOwnAlpha) {
    makeImage("src/packed/clear.png", 16, 16, true);
    makeImage("src/packed/solid.png", 16, 16, false);
    // The trailing slash matters: this prefix is replaced by media:/ when the package is written,
    // so the first image is stored as media:/packed/clear.png.
    const std::string src = (media_ / "src").string() + "/";
    const std::string package = (folder_.root() / "images.package").string();
    ASSERT_TRUE(FilePackager::createPackageFile({src + "packed/clear.png", src + "packed/solid.png"}, package,
                                                {{src, "media:/"}}));
    // With the loose files gone, only the package can supply the images.
    fs::remove_all(media_ / "src");
    IOEngine::deleteInstance();
    ref_ptr<IODirectInterface> plain = createPlainIOEngine();
    IOEngine* io = IOEngine::getInstance();
    ref_ptr<FilePackageIOInterface> packages(new FilePackageIOInterface(nullptr, 3));
    ASSERT_TRUE(packages->addPackage(package, ""));
    // Names in the package already begin with the media prefix, so the prefix is mapped to itself.
    // The cache prefix below still goes to a plain folder, because the converted files have to be
    // written somewhere.
    io->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, IO_MEDIA_PREFIX, packages, '/'));
    io->addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, pmediaRoot_ + "/", plain, 0));
    ASSERT_TRUE(io->doesFileExist(IO_MEDIA_PREFIX + "packed/clear.png"));
    // Confirms the premise of the test: the image can be reached through the engine but not as a
    // file on disk.
    EXPECT_FALSE(fs::exists(io->getNativeFilePath(IO_MEDIA_PREFIX + "packed/clear.png", true)));

    ASSERT_TRUE(load("packed/clear.png").valid());
    ASSERT_TRUE(load("packed/solid.png").valid());
    EXPECT_EQ(infoOf(cacheFile("packed/clear.png")).Format, D3DFMT_DXT5);
    EXPECT_EQ(infoOf(cacheFile("packed/solid.png")).Format, D3DFMT_DXT1);
}

}  // namespace
