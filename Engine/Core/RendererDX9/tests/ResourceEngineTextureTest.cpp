// The resource engine's textures on the software device: texture loads and
// their cache, the default texture, the create operations, managed textures
// with their re-loaders, thumbnails, imports and unloading.
#include <d3dx9.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "RendererDX9/tests/DdsImage.h"
#include "RendererFixture.h"

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoader.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManager.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Renderer/Texture3.h"
#include "Renderer/TextureCube.h"
#include "TestSupport/TempFolder.h"

namespace {

// Takes the place of a real decoder: it notes each name it is asked for and answers with a small
// filled texture, or with none while fail is set. Tests read the names to see which loader was
// asked, how often and with what path.
class TestTextureLoader : public TextureLoader {
public:
    TestTextureLoader(int priority, std::set<std::string> extensions)
        : priority_(priority), extensions_(std::move(extensions)) {}
    int getPriority() const override { return priority_; }
    // The comparison is exact, so a test can see in which case the engine passes the extension on.
    bool isExtensionSupported(const std::string& e) const override { return extensions_.count(e) > 0; }
    Resource* load(const std::string&, const ResourceLoaderParams*) override { return nullptr; }
    ref_ptr<Texture> loadTexture(const std::string& name, const TextureLoadDesc&) override {
        // Noted before the failure check, so refused loads count as requests too.
        names.push_back(name);
        if (fail) return ref_ptr<Texture>();
        // The texture comes from the engine's instance, so a ResourceEngine must exist when this
        // runs.
        return ref_ptr<Texture>(ResourceEngine::getInstance()->createFilledTexture(2, 2, 1, 2, 3, 4));
    }

    std::vector<std::string> names;
    bool fail = false;

private:
    int priority_;
    std::set<std::string> extensions_;
};

// The callback is a plain function without a context argument, so its results go into a global
// that SetUp empties for each test.
std::vector<std::string> g_notFound;
void recordNotFound(const char* name) { g_notFound.push_back(name); }

std::vector<std::string> resourceEngineTextureG_warnings;
void resourceEngineTextureCollectWarning(const std::string&, const std::string&, Log::Logtype type, const char*,
                                         const char*, int, const std::string& text, unsigned int) {
    if (type == Log::LT_WARNING) resourceEngineTextureG_warnings.push_back(text);
}

// Catches the warnings of the loading channel for a scope.
class WarningCatcher {
public:
    // The active channels are remembered first, because the next steps change them and the
    // destructor puts them back. The list is emptied here, so each catcher starts without the
    // warnings of an earlier test.
    WarningCatcher() : channels_(Log::getInstance().activeChannels()) {
        resourceEngineTextureG_warnings.clear();
        Log::getInstance().activateRuntimeOutput(Log::LOADING);
        Log::getInstance().setExternalLogFunc(resourceEngineTextureCollectWarning);
    }
    ~WarningCatcher() {
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(channels_);
    }

private:
    int channels_;
};

// Copies the first count bytes of a level in one run, so count must not exceed what the level
// holds. The result is empty if the texture is null, not two-dimensional or cannot be locked,
// which is why callers check the size before they index into it.
std::vector<BYTE> levelBytes(Texture* texture, int level, size_t count) {
    auto* t = dynamic_cast<Texture2*>(texture);
    if (!t || !t->lock(level, false)) return {};
    const Texture2Data d = t->getLockedData(level);
    std::vector<BYTE> out(d.data, d.data + count);
    t->unlock(level);
    return out;
}

// Gives 0 for a null or differently shaped texture, so a comparison of widths fails instead of
// crashing.
unsigned widthOf(const ref_ptr<Texture>& texture) {
    auto* t = dynamic_cast<Texture2*>(texture.get());
    return t ? t->getWidth() : 0;
}

class ResourceEngineTextureTest : public RendererFixture {
protected:
    // The folders and the two path mappings are in place before the engine is made, and the engine
    // comes after the renderer because its textures need a device. If the renderer does not start,
    // the assertion leaves here and googletest skips the test body.
    void SetUp() override {
        RendererFixture::SetUp();
        g_notFound.clear();
        std::filesystem::create_directories(root_ / "media");
        std::filesystem::create_directories(root_ / "pmedia");
        plain_ = createPlainIOEngine();
        IOEngine& io = *IOEngine::getInstance();
        // Source images are looked up under media:/ and their cooked DDS files under pmedia:/,
        // each in its own temporary folder.
        io.addInterfaceMapping(IOInterfaceMappingDesc("media:/", (root_ / "media").string() + "/", plain_, '/'));
        io.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", (root_ / "pmedia").string() + "/", plain_, '/'));
        ASSERT_TRUE(start());
        engine_ = std::make_unique<ResourceEngine>();
        engine_->addResourceFileNotFoundCallback(recordNotFound);
    }
    // Manager and engine hold textures, so they are destroyed before the base TearDown deletes the
    // renderer and counts the live objects. The import switch is static and would otherwise carry
    // over into the next test.
    void TearDown() override {
        manager_.reset();
        engine_.reset();
        ResourceEngine::setImportTexturesEnabled(false);
        IOEngine::deleteInstance();
        plain_ = nullptr;
        RendererFixture::TearDown();
    }

    // Loaders with a higher priority are asked first. The returned reference keeps the loader
    // within the test's reach, for setting fail or reading names after the engine has taken it.
    ref_ptr<TestTextureLoader> addLoader(int priority, std::set<std::string> extensions) {
        ref_ptr<TestTextureLoader> loader(new TestTextureLoader(priority, std::move(extensions)));
        engine_->addLoader(loader.get());
        return loader;
    }

    void writeFile(const std::string& relative, const std::vector<BYTE>& bytes) {
        // The folders above the file are made on demand, so tests can name any relative path.
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A DDS file of the size, each level filled with its number plus one.
    std::vector<BYTE> ddsImage(UINT width, UINT height, UINT levels) {
        return levelNumberedDds(device(), width, height, levels);
    }

    // Pumps the memory manager on this thread until the texture settles.
    bool pumpUntilLoaded(ManagedTexture2* texture) {
        // The bound of 50 rounds turns a texture that does not load into a failed check instead of
        // an endless loop.
        for (int i = 0; i < 50 && texture->getCurrentState() != Streamable::LS_LOADED; ++i) manager_->doEvents();
        return texture->getCurrentState() == Streamable::LS_LOADED;
    }

    // Must stay declared before root_, which is initialized from it: members are initialized in
    // the order of their declaration.
    TempFolder folder_{"tarvisk_tex"};
    const std::filesystem::path root_ = folder_.root();
    ref_ptr<IODirectInterface> plain_;
    std::unique_ptr<ResourceEngine> engine_;
    std::unique_ptr<MemoryManager> manager_;
};

ManagedTextureLoadDesc managedDesc(bool streamed, bool thumbnail = false) {
    ManagedTextureLoadDesc d;
    d.streamed = streamed;
    d.textureDesc.thumbnail = thumbnail;
    return d;
}

}  // namespace

TEST_F(ResourceEngineTextureTest, DefaultTextureIsMadeByTheFirstLoadEvenWhenItFails) {
    ref_ptr<TestTextureLoader> loader = addLoader(10, {"tex"});
    loader->fail = true;
    // Constructing the engine does not make the default texture; the first load does, whatever its
    // outcome.
    EXPECT_FALSE(engine_->getDefaultTexture().valid());
    EXPECT_FALSE(engine_->loadTexture("missing.tex", TextureLoadDesc()).valid());
    ASSERT_TRUE(engine_->getDefaultTexture().valid());
    EXPECT_EQ(engine_->getDefaultTexture()->getFileName(), "::createRawTexture Default Texture");
    EXPECT_EQ(widthOf(engine_->getDefaultTexture()), 4u);
    // Four by four texels of four bytes each are 64 bytes. The loop then compares them texel by
    // texel.
    const std::vector<BYTE> texels = levelBytes(engine_->getDefaultTexture().get(), 0, 64);
    ASSERT_EQ(texels.size(), 64u);
    for (size_t i = 0; i < texels.size(); i += 4) {
        EXPECT_EQ(std::vector<BYTE>(texels.begin() + i, texels.begin() + i + 4),
                  (std::vector<BYTE>{0x80, 0x80, 0xFF, 0xFF}));
    }
    // The address is kept to show that a later load reuses the default texture and does not make
    // another.
    Texture* first = engine_->getDefaultTexture().get();
    engine_->loadTexture("other.tex", TextureLoadDesc());
    EXPECT_EQ(engine_->getDefaultTexture().get(), first);
    // A failed texture load is not a missing resource.
    EXPECT_TRUE(g_notFound.empty());
    // Neither the failed loads nor the default texture leave an entry in the cache.
    EXPECT_TRUE(engine_->getAllTextures().empty());
}

TEST_F(ResourceEngineTextureTest, OnlyTheFirstLoaderForTheExtensionIsAsked) {
    // Both loaders accept "tex", and the one with priority 20 comes first. Its failure is final:
    // the engine does not go on to the loader with priority 10.
    ref_ptr<TestTextureLoader> first = addLoader(20, {"tex"});
    ref_ptr<TestTextureLoader> second = addLoader(10, {"tex", "TEX"});
    first->fail = true;
    EXPECT_FALSE(engine_->loadTexture("textures/a.tex", TextureLoadDesc()).valid());
    // A name without a scheme gets "media:/" put in front, while the name with a scheme further
    // down is passed on as it is.
    EXPECT_EQ(first->names, std::vector<std::string>{"media:/textures/a.tex"});
    EXPECT_TRUE(second->names.empty());

    first->fail = false;
    ref_ptr<Texture> t = engine_->loadTexture("pmedia:/Textures/B.tex", TextureLoadDesc());
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(first->names.back(), "pmedia:/Textures/B.tex");
    EXPECT_EQ(t->getFileName(), "pmedia:/Textures/B.tex");
    // The cache key is the bare file name in lower case: "pmedia:/Textures/B.tex" is kept under
    // "b.tex", although the texture itself keeps its full name.
    EXPECT_EQ(engine_->getAllTextures().count("b.tex"), 1u);
    // The extension keeps the caller's case.
    ref_ptr<Texture> upper = engine_->loadTexture("C.TEX", TextureLoadDesc());
    // "TEX" is supported by the second loader alone, so it is asked although its priority is
    // lower.
    EXPECT_TRUE(upper.valid());
    EXPECT_EQ(second->names, std::vector<std::string>{"media:/C.TEX"});
    // No loader takes "png", and the result is null.
    EXPECT_FALSE(engine_->loadTexture("d.png", TextureLoadDesc()).valid());
}

TEST_F(ResourceEngineTextureTest, TwoFoldersSharingAFileNameGetTheFirstTextureAndAWarning) {
    ref_ptr<TestTextureLoader> loader = addLoader(10, {"dds"});
    WarningCatcher catcher;
    ref_ptr<Texture> a = engine_->loadTexture("textures/a/rock.dds", TextureLoadDesc());
    ASSERT_TRUE(a.valid());
    // The same file named another way meets itself: no warning.
    EXPECT_EQ(engine_->loadTexture("media:/Textures\\A\\ROCK.dds", TextureLoadDesc()).get(), a.get());
    // The slashes, the case and the scheme left out are evened out before the paths are compared,
    // so both spellings stand for one file.
    EXPECT_TRUE(resourceEngineTextureG_warnings.empty());
    // The folder is not part of the cache key, so this path also meets "rock.dds" and gets the
    // texture from folder a. The loader is not asked again, as the count of one name shows.
    ref_ptr<Texture> b = engine_->loadTexture("textures/b/rock.dds", TextureLoadDesc());
    EXPECT_EQ(b.get(), a.get());
    EXPECT_EQ(loader->names.size(), 1u);
    ASSERT_EQ(resourceEngineTextureG_warnings.size(), 1u);
    // The warning has to name the path asked for, the path already cached and the key they share,
    // so that the clash can be found from the log.
    EXPECT_NE(resourceEngineTextureG_warnings[0].find("textures/b/rock.dds"), std::string::npos);
    EXPECT_NE(resourceEngineTextureG_warnings[0].find("textures/a/rock.dds"), std::string::npos);
    EXPECT_NE(resourceEngineTextureG_warnings[0].find("\"rock.dds\""), std::string::npos);

    TextureLoadDesc uncached;
    // An uncached load passes the cache by in both directions: it does not return the entry found
    // there, and its own texture does not replace it.
    uncached.cached = false;
    ref_ptr<Texture> c = engine_->loadTexture("textures/b/rock.dds", uncached);
    EXPECT_NE(c.get(), a.get());
    EXPECT_EQ(engine_->getAllTextures().at("rock.dds").get(), a.get());
}

TEST_F(ResourceEngineTextureTest, CreateOperationsNameTheirTextures) {
    TextureDesc sky("sky");
    sky.width = 8;
    sky.height = 4;
    ref_ptr<Texture2> raw = engine_->createRawTexture(sky);
    ASSERT_TRUE(raw.valid());
    // createRawTexture() puts its own name in front of the descriptor's, while createTexture()
    // uses the descriptor's name as it stands.
    EXPECT_EQ(raw->getFileName(), "::createRawTexture sky");
    EXPECT_EQ(raw->getWidth(), 8u);
    EXPECT_EQ(raw->getHeight(), 4u);
    ref_ptr<Texture2> plain = engine_->createTexture(sky);
    ASSERT_TRUE(plain.valid());
    EXPECT_EQ(plain->getFileName(), "sky");

    ref_ptr<Texture2> filled = engine_->createFilledTexture(2, 2, 10, 20, 30, 40);
    ASSERT_TRUE(filled.valid());
    EXPECT_EQ(filled->getFileName(), "unkown");
    EXPECT_EQ(filled->getNumMipLevels(), 1);
    ref_ptr<Texture> asTexture(filled.get());
    const std::vector<BYTE> texel = levelBytes(asTexture.get(), 0, 4);
    ASSERT_EQ(texel.size(), 4u);
    // Compared as a set, so the check does not depend on the order in which the format stores its
    // channels. That works because the four values differ.
    EXPECT_EQ(std::set<BYTE>(texel.begin(), texel.end()), (std::set<BYTE>{10, 20, 30, 40}));

    TextureDesc cubeDesc("cube");
    cubeDesc.width = 16;
    cubeDesc.height = 16;
    cubeDesc.target = Texture::TARGET_CUBE;
    ref_ptr<TextureCube> cube = engine_->createTextureCube(cubeDesc);
    ASSERT_TRUE(cube.valid());
    EXPECT_EQ(cube->getFileName(), "cube");
    EXPECT_EQ(cube->getWidth(), 16u);

    // Two texels along each of three axes at four bytes each make 32 bytes. The descriptor holds
    // just a pointer to them, so the vector has to live until the texture is created.
    const std::vector<char> voxels(2 * 2 * 2 * 4, 7);
    TextureDesc volumeDesc("volume");
    volumeDesc.width = 2;
    volumeDesc.height = 2;
    volumeDesc.depth = 2;
    volumeDesc.volume_data = voxels.data();
    ref_ptr<Texture3> volume = engine_->createTexture3D(volumeDesc);
    ASSERT_TRUE(volume.valid());
    EXPECT_EQ(volume->getFileName(), "volume");
    EXPECT_EQ(volume->getDepth(), 2u);
    // Nothing created is cached.
    EXPECT_TRUE(engine_->getAllTextures().empty());
}

TEST_F(ResourceEngineTextureTest, ManagedTexturesAreDroppedByTheirCounts) {
    manager_ = std::make_unique<MemoryManager>();
    ref_ptr<ManagedTexture2> held = engine_->loadManagedTexture("media:/textures/wall.png", managedDesc(false));
    ASSERT_TRUE(held.valid());
    // One reference is the test's and one the engine's cache.
    EXPECT_EQ(held->referenceCount(), 2);
    // At a count of 2 the entry is dropped although the test still holds the texture. The next
    // load therefore makes a new object, which cannot share the address of the one still alive.
    engine_->unloadResources(false);
    EXPECT_TRUE(engine_->getAllManagedTextures().empty());
    ref_ptr<ManagedTexture2> again = engine_->loadManagedTexture("media:/textures/wall.png", managedDesc(false));
    ASSERT_TRUE(again.valid());
    EXPECT_NE(again.get(), held.get());

    // A streamed one is also held by the memory manager's list.
    ref_ptr<ManagedTexture2> streamed = engine_->loadManagedTexture("media:/textures/floor.png", managedDesc(true));
    ASSERT_TRUE(streamed.valid());
    // The test, the cache and the memory manager each hold one. With 3 the entry survives the next
    // unload; once the test lets go it is down to 2 and is dropped like the others.
    EXPECT_EQ(streamed->referenceCount(), 3);
    // With this reference gone the cache is the sole owner of "wall.png", so the same unload that
    // keeps "floor.png" removes it.
    again = nullptr;
    engine_->unloadResources(false);
    EXPECT_EQ(engine_->getAllManagedTextures().count("floor.png"), 1u);
    EXPECT_EQ(engine_->getAllManagedTextures().count("wall.png"), 0u);
    streamed = nullptr;
    engine_->unloadResources(false);
    EXPECT_TRUE(engine_->getAllManagedTextures().empty());
}

TEST_F(ResourceEngineTextureTest, ManagedTextureStreamsInFromItsCookedFile) {
    manager_ = std::make_unique<MemoryManager>();
    // Cooked files lie under the same relative path with ".dds" added, and thumbnails with
    // ".thumb.dds". The files are written in lower case while the load asks for "Rock.png", so the
    // lookup has to find them in spite of the case.
    writeFile("pmedia/textures/rock.png.dds", ddsImage(64, 64, 0));
    writeFile("pmedia/textures/rock.png.thumb.dds", ddsImage(32, 32, 1));
    ref_ptr<ManagedTexture2> m = engine_->loadManagedTexture("media:/textures/Rock.png", managedDesc(true, true));
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(engine_->getAllManagedTextures().count("rock.png"), 1u);
    ASSERT_NE(m->getReLoader(), nullptr);
    // The re-loader's path is derived from the requested name, with the scheme changed and the
    // extension added, and keeps the caller's case.
    EXPECT_EQ(m->getReLoader()->getFileName(), "pmedia:/textures/Rock.png.dds");

    // The thumbnail stands in until the texture is streamed in.
    ref_ptr<Texture> fallback = m->getFallbackTexture();
    ASSERT_TRUE(fallback.valid());
    EXPECT_EQ(widthOf(fallback), 32u);
    // Nothing has been pumped yet, so the request has to answer with the thumbnail.
    EXPECT_EQ(m->requestTexture(1.f).get(), fallback.get());
    EXPECT_NE(fallback.get(), engine_->getDefaultTexture().get());

    ASSERT_TRUE(pumpUntilLoaded(m.get()));
    ref_ptr<Texture> loaded = m->requestTexture(1.f);
    ASSERT_TRUE(loaded.valid());
    EXPECT_NE(loaded.get(), fallback.get());
    // Medium quality drops the top level: the second level of the file is the top.
    EXPECT_EQ(widthOf(loaded), 32u);
    // The width cannot tell the two apart, as the thumbnail is 32 wide as well. The contents can:
    // levels are filled with their number plus one, so the file's second level holds 2 and the
    // thumbnail's single level 1.
    EXPECT_EQ(levelBytes(loaded.get(), 0, 4), (std::vector<BYTE>{2, 2, 2, 2}));
    EXPECT_GT(m->getCurrentMemorySize(), 0);
    EXPECT_FALSE(m->hasFailed());
}

TEST_F(ResourceEngineTextureTest, ManagedTextureWithUnusableFileKeepsItsFallbackAndStopsAsking) {
    manager_ = std::make_unique<MemoryManager>();
    writeFile("pmedia/textures/bad.png.dds", std::vector<BYTE>{'D', 'D', 'S', ' ', 1, 2, 3});
    ref_ptr<ManagedTexture2> bad = engine_->loadManagedTexture("media:/bad.png", managedDesc(true));
    ref_ptr<ManagedTexture2> missing = engine_->loadManagedTexture("media:/none.png", managedDesc(true));
    ASSERT_TRUE(bad.valid());
    ASSERT_TRUE(missing.valid());
    // A fixed number of rounds, because these textures are not expected to reach the loaded state.
    // It leaves time for repeated attempts, if there were any, before the states are checked.
    for (int i = 0; i < 20; ++i) manager_->doEvents();
    for (ManagedTexture2* m : {bad.get(), missing.get()}) {
        EXPECT_EQ(m->getCurrentState(), Streamable::LS_NOT_LOADED);
        EXPECT_TRUE(m->hasFailed());
        // The wish to load is withdrawn after the failure, so the memory manager has nothing left
        // to try.
        EXPECT_EQ(m->getWantedState(), Streamable::LS_NOT_LOADED);
        // No thumbnail was asked for, so there is no fallback and the request gives null, not the
        // default texture.
        EXPECT_FALSE(m->requestTexture(1.f).valid());
    }
}

TEST_F(ResourceEngineTextureTest, FallbackImages) {
    addLoader(10, {"tex"});
    // This load serves to create the default texture, which the cases below need for their
    // comparisons.
    engine_->loadTexture("x.tex", TextureLoadDesc());
    ASSERT_TRUE(engine_->getDefaultTexture().valid());
    struct Case {
        const char* name;
        bool thumbnail;
        bool noReloader;
        bool cubeMap;
        bool expectDefault;
        bool expectReLoader;
    };
    const Case cases[] = {
        {"media:/a.png", true, false, false, true, true},    // thumbnail file missing
        {"media:/b.png", false, false, false, false, true},  // no thumbnail asked for
        {"media:/c.png", true, false, true, false, true},    // cube maps get none
        {"media:/d.png", true, true, false, true, false},    // no re-loader
    };
    for (const Case& c : cases) {
        ManagedTextureLoadDesc d = managedDesc(false, c.thumbnail);
        d.textureDesc.noReloader = c.noReloader;
        d.textureDesc.cubeMap = c.cubeMap;
        ref_ptr<ManagedTexture2> m = engine_->loadManagedTexture(c.name, d);
        ASSERT_TRUE(m.valid()) << c.name;
        // A missing thumbnail falls back on the default texture if one was wanted. Where none was
        // wanted, or for a cube map, the fallback is null.
        EXPECT_EQ(m->getFallbackTexture().get(), c.expectDefault ? engine_->getDefaultTexture().get() : nullptr)
            << c.name;
        EXPECT_EQ(m->getReLoader() != nullptr, c.expectReLoader) << c.name;
        // The default texture is no texture of the managed texture's own.
        EXPECT_EQ(m->requestTexture(1.f).get(), c.expectDefault ? engine_->getDefaultTexture().get() : nullptr)
            << c.name;
    }
}

TEST_F(ResourceEngineTextureTest, ImportsNewerSourcesAndReportsMissingOnes) {
    ref_ptr<TestTextureLoader> loader = addLoader(10, {"png"});
    writeFile("media/textures/src.png", std::vector<BYTE>{1, 2, 3});
    loader->fail = true;
    // The source exists and no cooked file does, so the engine turns to the loader even before the
    // test switches imports on. When that fails, the source is reported as not found and no
    // managed texture is made.
    EXPECT_FALSE(engine_->loadManagedTexture("media:/textures/src.png", managedDesc(false)).valid());
    EXPECT_EQ(g_notFound, std::vector<std::string>{"media:/textures/src.png"});
    EXPECT_EQ(loader->names, std::vector<std::string>{"media:/textures/src.png"});

    loader->fail = false;
    ref_ptr<ManagedTexture2> m = engine_->loadManagedTexture("media:/textures/src.png", managedDesc(false));
    ASSERT_TRUE(m.valid());
    // The failed attempt left nothing behind that would answer the second load, so the loader is
    // asked again.
    EXPECT_EQ(loader->names.size(), 2u);
    // The imported texture does not stay in the texture cache.
    EXPECT_EQ(engine_->getAllTextures().count("src.png"), 0u);

    g_notFound.clear();
    ResourceEngine::setImportTexturesEnabled(true);
    EXPECT_TRUE(ResourceEngine::getImportTexturesEnabled());
    // With imports switched on, a missing source ends the load with a report. The last check
    // repeats the call with the switch off and gets a managed texture for the same missing file.
    EXPECT_FALSE(engine_->loadManagedTexture("media:/textures/gone.png", managedDesc(false)).valid());
    EXPECT_EQ(g_notFound, std::vector<std::string>{"media:/textures/gone.png"});
    ResourceEngine::setImportTexturesEnabled(false);
    EXPECT_TRUE(engine_->loadManagedTexture("media:/textures/gone.png", managedDesc(false)).valid());
}

TEST_F(ResourceEngineTextureTest, ManagedTexturesOfTwoFoldersShareOneEntryWithAWarning) {
    WarningCatcher catcher;
    ref_ptr<ManagedTexture2> a = engine_->loadManagedTexture("media:/a/wall.png", managedDesc(false));
    // The path differs in case alone, scheme included, and counts as the same file, so the entry
    // is shared without a warning.
    EXPECT_EQ(engine_->loadManagedTexture("MEDIA:/A/Wall.png", managedDesc(false)).get(), a.get());
    EXPECT_TRUE(resourceEngineTextureG_warnings.empty());
    // The folder differs this time. The first texture is still returned, since managed textures
    // too are kept under the bare file name, but the log now gets a warning.
    EXPECT_EQ(engine_->loadManagedTexture("media:/b/wall.png", managedDesc(false)).get(), a.get());
    ASSERT_EQ(resourceEngineTextureG_warnings.size(), 1u);
    EXPECT_NE(resourceEngineTextureG_warnings[0].find("media:/b/wall.png"), std::string::npos);
}

TEST_F(ResourceEngineTextureTest, ThumbnailsLoseTheirTopLevelsUntilTheyFitTheirMaximum) {
    addLoader(10, {"tex"});
    engine_->loadTexture("x.tex", TextureLoadDesc());
    struct Case {
        const char* name;
        UINT edge;
        UINT levels;
        bool expectDefault;
        unsigned width;
        BYTE firstByte;
    };
    // In "wide.png" the levels measure 256, 128, 64 and 32, so the fourth is the first to fit and
    // its bytes hold 4. "small.png" and "exact.png" have a single level, which stays even though
    // the quality setting would drop one. "flat.png" has no level below its 64, so the default
    // texture is used.
    const Case cases[] = {
        {"small.png", 16, 1, false, 16, 1},  // within the maximum: the file as it is
        {"exact.png", 32, 1, false, 32, 1},
        {"large.png", 128, 0, false, 32, 3},  // quality drops one level, the maximum one more
        {"wide.png", 256, 0, false, 32, 4},
        {"flat.png", 64, 1, true, 0, 0},  // no level small enough: no thumbnail
    };
    for (const Case& c : cases) {
        writeFile(std::string("pmedia/textures/") + c.name + ".thumb.dds", ddsImage(c.edge, c.edge, c.levels));
        ref_ptr<ManagedTexture2> m =
            engine_->loadManagedTexture(std::string("media:/textures/") + c.name, managedDesc(false, true));
        ASSERT_TRUE(m.valid()) << c.name;
        ref_ptr<Texture> fallback = m->getFallbackTexture();
        ASSERT_TRUE(fallback.valid()) << c.name;
        if (c.expectDefault) {
            EXPECT_EQ(fallback.get(), engine_->getDefaultTexture().get()) << c.name;
            // The width and the byte in such a row are placeholders and are not compared.
            continue;
        }
        EXPECT_NE(fallback.get(), engine_->getDefaultTexture().get()) << c.name;
        EXPECT_EQ(widthOf(fallback), c.width) << c.name;
        EXPECT_EQ(levelBytes(fallback.get(), 0, 1), std::vector<BYTE>{c.firstByte}) << c.name;
    }
}

TEST_F(ResourceEngineTextureTest, WhatARequestShowsOfTheDefaultTextureAndTheFallback) {
    addLoader(10, {"tex"});
    engine_->loadTexture("x.tex", TextureLoadDesc());
    // A texture of its own, so its address cannot be confused with that of the default texture.
    ref_ptr<Texture> stand(engine_->createFilledTexture(2, 2, 9, 9, 9, 9));
    // The default texture is no texture of its own: the fallback is shown.
    ref_ptr<ManagedTexture2> m(new ManagedTexture2(engine_->getDefaultTexture()));
    m->setFallbackTexture(stand);
    EXPECT_EQ(m->requestTexture(1.f).get(), stand.get());
    m->setFallbackTexture(ref_ptr<Texture>());
    // With no fallback left, the default texture is shown after all, since it is the one this
    // object was made with.
    EXPECT_EQ(m->requestTexture(1.f).get(), engine_->getDefaultTexture().get());

    // A streamed texture asked for no thumbnail has no fallback: requests show its own texture, or none.
    ref_ptr<ManagedTexture2> streamed = engine_->loadManagedTexture("media:/plain.png", managedDesc(false));
    ASSERT_TRUE(streamed.valid());
    ASSERT_NE(streamed->getReLoader(), nullptr);
    // A fallback is set by hand first, so that the call below has something to remove. It ends up
    // null because this texture was loaded without asking for a thumbnail.
    streamed->setFallbackTexture(stand);
    streamed->loadFallbackTexture("");
    EXPECT_FALSE(streamed->getFallbackTexture().valid());
    EXPECT_FALSE(streamed->requestTexture(1.f).valid());
    // Once the object has a texture of its own, requests return that one and need no fallback.
    streamed->setManagedTexture(stand);
    EXPECT_EQ(streamed->requestTexture(1.f).get(), stand.get());
}

TEST_F(ResourceEngineTextureTest, ABlockingLoadReadsTheCookedFileAtOnce) {
    // No memory manager is made in this test, so the load has to finish without one pumping it.
    writeFile("pmedia/textures/now.png.dds", ddsImage(16, 16, 0));
    ref_ptr<ManagedTexture2> m = engine_->loadManagedTexture("media:/textures/now.png", managedDesc(false));
    ASSERT_TRUE(m.valid());
    // Making the managed texture does not read the cooked file. The state changes with
    // loadBlocking(), and within that call.
    EXPECT_EQ(m->getCurrentState(), Streamable::LS_NOT_LOADED);
    m->loadBlocking();
    ASSERT_EQ(m->getCurrentState(), Streamable::LS_LOADED);
    // Medium quality: the file's second level is the top.
    EXPECT_EQ(widthOf(m->getTexture()), 8u);
    EXPECT_EQ(levelBytes(m->getTexture().get(), 0, 1), std::vector<BYTE>{2});
}
