// The image service over the GUI renderer on the engine's device: packages
// register their images once, engine textures are borrowed, and packages that
// are empty, cut, lie about their offsets or sizes, or pass the limits are
// refused and logged.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RendererXBox.h"
#include "rodadu/Renderer.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_simpleimage/ImageService.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

using Rodad::ImagePackageDirectory;
using Rodad::SimpleImage;

namespace {

// Builds BMP files and image packages byte by byte in memory and feeds them to the image service
// on a live Direct3D 9 device. put32 writes the little-endian numbers, bmp makes one picture, and
// package joins entries into a directory followed by their data; the fixture's load hands the
// result over. The fixture brings up the file mapping, then the engine, then the GUI renderer on
// the engine's device, and takes the renderer down before the engine. The image table and the
// error image outlive a single test, so TearDown empties them before the next.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 24-bit BMP file of one colour; the header may claim another size than
// the pixels it carries.
std::vector<uint8_t> bmp(uint32_t width, uint32_t height, uint8_t red, uint32_t claimedWidth = 0,
                         uint32_t claimedHeight = 0) {
    // BMP rows are padded to a multiple of four bytes: a width of 2 needs 6 bytes and takes 8, a
    // width of 4 needs 12 and takes 12.
    const uint32_t row = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> out = {'B', 'M'};
    // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header. A 2 by 2
    // picture has rows of 8 bytes, so its file is 54 + 16 = 70 bytes long.
    put32(out, 54 + row * height);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    // A claim of 0 means no claim, and the true size goes in. The file and pixel sizes are worked
    // out from the true size either way, so a false claim disagrees with the bytes present.
    put32(out, claimedWidth ? claimedWidth : width);
    put32(out, claimedHeight ? claimedHeight : height);
    out.push_back(1);
    out.push_back(0);
    out.push_back(24);
    out.push_back(0);
    put32(out, 0);
    put32(out, row * height);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // A 24-bit pixel is stored as blue, green, red, so the red value comes last.
            out.push_back(0);
            out.push_back(0);
            out.push_back(red);
        }
        // Without the padding the next row would start too early: at width 3 it adds 3 bytes to
        // the 9 of pixels, at width 4 none.
        for (uint32_t p = width * 3; p < row; ++p) out.push_back(0);
    }
    return out;
}

// One image for package(). The bytes are taken as they are and need not be a picture; the name's
// length has to fit the single byte the directory has for it.
struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A package of the entries, its data right after the directory unless told otherwise.
std::vector<uint8_t> package(const std::vector<Entry>& entries, int offsetShift = 0) {
    // Built first because its length decides the data offset that is written ahead of it.
    std::vector<uint8_t> directory;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The leading byte is 1 while another entry follows and 0 on the last one; the format
        // carries no entry count, so this is how a reader finds the end.
        directory.push_back(i + 1 < entries.size() ? 1 : 0);
        directory.push_back(static_cast<uint8_t>(entries[i].name.size()));
        directory.insert(directory.end(), entries[i].name.begin(), entries[i].name.end());
        put32(directory, static_cast<uint32_t>(entries[i].bytes.size()));
    }
    std::vector<uint8_t> out;
    // The offset counts from the start of the file, its own 4 bytes included. One entry named a
    // takes 1 + 1 + 1 + 4 = 7 bytes and gives 11; a shift of -3 makes that 8, inside the
    // directory, and a shift of 100 makes it 111 in a file of 12 bytes.
    put32(out, static_cast<uint32_t>(static_cast<int>(4 + directory.size()) + offsetShift));
    out.insert(out.end(), directory.begin(), directory.end());
    for (const Entry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

// Counts deletion notices, so a test can tell that an image went exactly once without touching the
// dead pointer. The watchers live on the test's stack, so a watched image has to be deleted before
// the test body ends.
class Watcher : public Rodad::Core::RodadDeletionObserver {
public:
    void subjectDeleted() override { ++told; }
    int told = 0;
};

class RodaduImageService : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
        // Points into the fixture itself, so TearDown has to clear it before io_ is destroyed.
        IOEngine::instance_ = &io_;
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", std::string(RODADU_SOURCE_ROOT) + "/Tarvisk/media/", plain_, '/'));
        engine_ = new RendererXBox();
        ASSERT_TRUE(engine_->initialize(64, 64, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                        false, false));
        Rodad::registerXBoxRenderer();
        ASSERT_TRUE(Rodad::createGuiRenderer(Rodad::Renderer::XBOX));
    }
    // Runs even when an ASSERT in SetUp failed, hence the check for a current GUI renderer and an
    // engine pointer that starts as null. The images go while the GUI renderer is still there, and
    // the engine goes after the GUI renderer that works on its device.
    void TearDown() override {
        Rodad::unloadAllImages();
        Rodad::clearSimpleImages();
        if (Rodad::Renderer::current()) Rodad::destroyGuiRenderer();
        Rodad::Renderer::unregisterKind(Rodad::Renderer::XBOX);
        delete engine_;
        IOEngine::instance_ = nullptr;
        platform::d3d9::clearDeviceKind();
    }
    size_t load(const std::string& name, const std::vector<uint8_t>& bytes) {
        return Rodad::loadImagePackageFromMemory(name, bytes.data(), bytes.size());
    }
    static uint32_t width(SimpleImage* image) {
        uint32_t w = 0, h = 0;
        image->size(w, h);
        return w;
    }

    IOEngine io_;
    // Declared after io_, so this reference is dropped before the io_ it was built with is
    // destroyed.
    ref_ptr<IODirectInterface> plain_;
    RendererXBox* engine_ = nullptr;
};

// The rows call the reader alone, so no image is registered. The cut directory keeps 8 bytes,
// which ends it one byte into the first entry's size.
TEST_F(RodaduImageService, TheDirectoryIsReadWithinTheBytes) {
    const std::vector<uint8_t> good = package({{"a", {1, 2, 3}}, {"", {4}}, {std::string("b\0c", 3), {5, 6}}});
    std::vector<uint8_t> lyingSize = good;
    // Index 7 is the low byte of the first size: 4 bytes of offset, 2 for the flag and the name
    // length, 1 for the name. The images then claim 200 + 1 + 2 = 203 bytes where 6 are present.
    lyingSize[4 + 2 + 1] = 200;  // the first image claims 200 bytes
    std::vector<uint8_t> endless(4, 0);
    // Each group is a whole entry with an empty name and a size of 1 whose flag promises another,
    // so the 124 bytes run out before a last entry is found.
    for (int i = 0; i < 20; ++i) endless.insert(endless.end(), {1, 0, 1, 0, 0, 0});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* why;
        size_t entries;
    } cases[] = {
        {"good", good, true, "", 3},
        {"empty", {}, false, "empty", 0},
        {"no offset", {1, 2}, false, "cut before its data offset", 0},
        {"cut directory", std::vector<uint8_t>(good.begin(), good.begin() + 8), false, "directory is cut", 0},
        {"directory never ends", endless, false, "directory is cut", 0},
        {"offset past the end", package({{"a", {1}}}, 100), false, "outside its data area", 0},
        {"offset inside the directory", package({{"a", {1}}}, -3), false, "outside its data area", 0},
        {"size past the end", lyingSize, false, "past its end", 0},
        {"one entry", package({{"only", {9}}}), true, "", 1},
    };
    for (const auto& c : cases) {
        ImagePackageDirectory directory;
        std::string why;
        EXPECT_EQ(Rodad::readImagePackageDirectory(c.bytes.data(), c.bytes.size(), directory, why), c.ok) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        // The count is compared for the good rows only; the 0 in a refused row is not checked.
        if (c.ok) {
            EXPECT_EQ(directory.entries.size(), c.entries) << c.what;
        }
    }
    ImagePackageDirectory directory;
    std::string why;
    ASSERT_TRUE(Rodad::readImagePackageDirectory(good.data(), good.size(), directory, why));
    EXPECT_EQ(directory.entries[0].name, "a");
    EXPECT_EQ(directory.entries[0].size, 3u);
    EXPECT_EQ(directory.entries[1].name, "");
    EXPECT_EQ(directory.entries[2].name, "b") << "a zero byte ends the name";
}

// The first of two entries of one name registers; the second's bytes are
// skipped and the next entry still starts right. A second load adds nothing.
TEST_F(RodaduImageService, PackagesRegisterEachNameOnceAndUnloadWhatTheyRegistered) {
    // The four BMPs take 70, 134, 90 and 78 bytes, so b.png starts 294 bytes into the data. Its
    // width of 4, checked below, shows that the repeated and the unnamed image were stepped over
    // by their full sizes.
    const std::vector<uint8_t> bytes =
        package({{"a.png", bmp(2, 2, 255)}, {"a.png", bmp(5, 5, 10)}, {"", bmp(3, 3, 0)}, {"b.png", bmp(4, 2, 80)}});
    EXPECT_EQ(load("menu.pak", bytes), 2u);
    SimpleImage* a = Rodad::findSimpleImage("a.png");
    SimpleImage* b = Rodad::findSimpleImage("b.png");
    ASSERT_NE(a, SimpleImage::getErrorImage());
    ASSERT_NE(b, SimpleImage::getErrorImage());
    EXPECT_EQ(width(a), 2u);
    EXPECT_EQ(width(b), 4u);
    EXPECT_NE(a->handle(), nullptr);
    ASSERT_NE(Rodad::imagePackageNames("menu.pak"), nullptr);
    EXPECT_EQ(*Rodad::imagePackageNames("menu.pak"), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(load("menu.pak", bytes), 0u);
    EXPECT_EQ(Rodad::findSimpleImage("a.png"), a) << "a registered image is never replaced";
    Watcher watcher;
    a->addObserver(&watcher);
    // Does not delete an image that a package registered. The watcher's count of 1 after the
    // unload shows that the notice came then and not here as well.
    a->release();
    EXPECT_EQ(Rodad::findSimpleImage("a.png"), a) << "a package's image stays the service's";
    // Both images go although the second load registered nothing, so that load must not wipe the
    // list of names kept for the package.
    Rodad::unloadImagePackage("menu.pak");
    EXPECT_EQ(watcher.told, 1);
    EXPECT_EQ(Rodad::findSimpleImage("a.png"), SimpleImage::getErrorImage());
    EXPECT_EQ(Rodad::findSimpleImage("b.png"), SimpleImage::getErrorImage());
    EXPECT_EQ(Rodad::imagePackageNames("menu.pak"), nullptr);
    // An empty name gives null, unlike an unknown name, which gives the error image.
    EXPECT_EQ(Rodad::findSimpleImage(""), nullptr);
}

// Files and images past the limits, lying headers and bad images: refused,
// said, nothing read outside the bytes; the good images beside them load.
TEST_F(RodaduImageService, BadPackagesAndImagesAreRefusedAndSaid) {
    LogCapture log;
    // One byte past the limit of 16 x 1024 x 1024 = 16777216; the log line shows that the size is
    // the reason given.
    const std::vector<uint8_t> huge(Rodad::kMaxImagePackageBytes + 1, 0);
    EXPECT_EQ(load("huge.pak", huge), 0u);
    EXPECT_EQ(log.count("huge.pak is refused: it passes 16777216 bytes"), 1u);
    const std::vector<uint8_t> cut = package({{"c.png", bmp(2, 2, 1)}});
    // The directory stays whole and the 70-byte picture loses its last 5 bytes; that refuses the
    // package as a whole, not just the image that is cut.
    EXPECT_EQ(load("cut.pak", std::vector<uint8_t>(cut.begin(), cut.end() - 5)), 0u);
    EXPECT_EQ(log.count("cut.pak is refused: its images run 5 bytes past its end"), 1u);
    EXPECT_EQ(load("empty.pak", {}), 0u);
    EXPECT_EQ(log.count("empty.pak is refused: it is empty"), 1u);
    // Directory and sizes agree here, so the images are judged one by one: the first has 2 by 2
    // pixels behind a header of 9000 x 2, the second is no picture, and neither keeps the third
    // from loading.
    const std::vector<uint8_t> mixed = package(
        {{"wide.png", bmp(2, 2, 1, 9000, 2)}, {"garbage.png", {1, 2, 3, 4, 5, 6, 7, 8}}, {"fine.png", bmp(3, 1, 200)}});
    EXPECT_EQ(load("mixed.pak", mixed), 1u);
    EXPECT_EQ(log.count("its image wide.png claims 9000 x 2 pixels"), 1u);
    EXPECT_EQ(Rodad::findSimpleImage("wide.png"), SimpleImage::getErrorImage());
    EXPECT_EQ(Rodad::findSimpleImage("garbage.png"), SimpleImage::getErrorImage());
    EXPECT_EQ(width(Rodad::findSimpleImage("fine.png")), 3u);

    // From a file: a missing one quietly loads nothing; a present one is read whole.
    TempFolder folder;
    EXPECT_EQ(Rodad::loadImagePackage(folder / "none.pak"), 0u);
    folder.write("small.pak", std::string(mixed.begin(), mixed.end()));
    EXPECT_EQ(Rodad::loadImagePackage(folder / "small.pak"), 0u) << "fine.png is registered already";
    const std::vector<uint8_t> other = package({{"other.png", bmp(1, 1, 9)}});
    folder.write("other.pak", std::string(other.begin(), other.end()));
    EXPECT_EQ(Rodad::loadImagePackage(folder / "other.pak"), 1u);
    // A package read from a file is known by the path it was loaded with.
    EXPECT_NE(Rodad::imagePackageNames(folder / "other.pak"), nullptr);
}

// An image over an engine texture borrows it: replacing a package image,
// released by its holder, and never giving the engine's texture back.
TEST_F(RodaduImageService, ImagesOverEngineTexturesBorrowThem) {
    EXPECT_EQ(load("menu.pak", package({{"shared.png", bmp(2, 2, 255)}})), 1u);
    // 8 by 4 texels of 4 bytes make 128 bytes, in rows of 32.
    std::vector<uint8_t> texels(8 * 4 * 4, 255);
    TextureDesc::Level level;
    level.data = texels.data();
    level.size = static_cast<int32_t>(texels.size());
    level.row_pitch = 32;
    ref_ptr<Texture2> texture = engine_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT,
                                                       Texture::TARGET_2D, 8, 4, &level, 1, "Engine", false);
    ASSERT_TRUE(texture);
    auto* native = reinterpret_cast<IUnknown*>(texture->getID());
    ASSERT_NE(native, nullptr);
    // COM tells the reference count only as the result of a call, so one reference is added and
    // dropped to read it. This is done before the GUI gets the texture, and the same pair below
    // shows whether the count has changed.
    native->AddRef();
    const ULONG before = native->Release();
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2(ref_ptr<Texture>(texture.get())));

    EXPECT_EQ(Rodad::createSimpleImage("", managed), nullptr);
    // The name is still held by the 2 by 2 package image; the new image takes it over, as the
    // width of 8 shows.
    SimpleImage* over = Rodad::createSimpleImage("shared.png", managed);
    ASSERT_NE(over, SimpleImage::getErrorImage());
    EXPECT_EQ(Rodad::findSimpleImage("shared.png"), over);
    EXPECT_EQ(width(over), 8u);
    EXPECT_EQ(over->handle(), reinterpret_cast<void*>(texture->getID()));
    EXPECT_EQ(Rodad::createSimpleImage("none.png", ref_ptr<ManagedTexture2>()), SimpleImage::getErrorImage());

    Watcher watcher;
    over->addObserver(&watcher);
    // Unlike a package's image, one made over a texture is deleted by its release, and its name is
    // free again.
    over->release();
    EXPECT_EQ(watcher.told, 1);
    EXPECT_EQ(Rodad::findSimpleImage("shared.png"), SimpleImage::getErrorImage());
    native->AddRef();
    EXPECT_EQ(native->Release(), before) << "the engine's texture was not given back by the GUI";

    // The package's later unload deletes whatever holds its names; the release of all takes the rest.
    Rodad::createSimpleImage("shared.png", managed);
    Rodad::createSimpleImage("other.png", managed);
    // menu.pak still lists shared.png although its own image was replaced, so the borrowed image
    // now under that name goes. other.png belongs to no package and stays.
    Rodad::unloadImagePackage("menu.pak");
    EXPECT_EQ(Rodad::findSimpleImage("shared.png"), SimpleImage::getErrorImage());
    EXPECT_NE(Rodad::findSimpleImage("other.png"), SimpleImage::getErrorImage());
    Rodad::unloadAllImages();
    EXPECT_EQ(Rodad::findSimpleImage("other.png"), SimpleImage::getErrorImage());
    native->AddRef();
    EXPECT_EQ(native->Release(), before);
}

}  // namespace

// One error image, made when first asked for and out of the table; the release of all images deletes it too and
// tells its watchers, and the next ask makes a fresh one.
TEST_F(RodaduImageService, TheErrorImageIsMadeOnNeedAndGoesWithTheRest) {
    SimpleImage* error = SimpleImage::getErrorImage();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->name(), SimpleImage::kErrorImageFile);
    EXPECT_EQ(SimpleImage::getErrorImage(), error) << "one for the process";
    // This lookup answers null for a name that is not in the table, where findSimpleImage would
    // answer with the error image.
    EXPECT_EQ(Rodad::registeredSimpleImage(SimpleImage::kErrorImageFile), nullptr) << "not in the table";
    EXPECT_TRUE(error->loadData());
    Watcher watcher;
    error->addObserver(&watcher);
    Rodad::unloadAllImages();
    EXPECT_EQ(watcher.told, 1);
    EXPECT_FALSE(SimpleImage::isErrorImageGoing());
    // Not compared with the old pointer, since a new image may land at the same address.
    SimpleImage* fresh = SimpleImage::getErrorImage();
    ASSERT_NE(fresh, nullptr);
    SimpleImage::destroyErrorImage();
    SimpleImage::destroyErrorImage();  // a second time finds none
}
