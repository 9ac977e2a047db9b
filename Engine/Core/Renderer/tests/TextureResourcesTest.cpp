/*
 * Checks how ResourceEngine caches textures, with FakeSide installed as the TextureResources
 * instance in place of a renderer. A load goes from the engine, which picks a loader by extension,
 * to FakeSide::load, which records the path and returns a blank resource or, when told to fail,
 * null. The instance is shared by the whole process, so the tests put the previous one back when
 * they end.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoader.h"
#include "FileIO/TextureResources.h"
#include "Renderer/Texture.h"
#include "TestSupport/LogCapture.h"

// The resource engine's texture caches over a stand-in for the renderer library's side: the file system keeps the keys,
// the default texture and the loader order whatever makes the textures.
namespace {

class Made : public Resource {
public:
    unsigned int getByteSize() const override { return 1; }
};

// Only its extension check matters: both load methods return null, so a resource that comes back
// from the engine was made by FakeSide.
class ListedLoader : public TextureLoader {
public:
    int getPriority() const override { return 1; }
    bool isExtensionSupported(const std::string& e) const override { return e == "png"; }
    Resource* load(const std::string&, const ResourceLoaderParams*) override { return nullptr; }
    ref_ptr<Texture> loadTexture(const std::string&, const TextureLoadDesc&) override { return ref_ptr<Texture>(); }
};

class FakeSide : public TextureResources {
public:
    ref_ptr<Resource> create(Kind, const TextureDesc&, const char*) override { return ref_ptr<Resource>(new Made); }
    ref_ptr<Resource> createDefault() override {
        ++defaults;
        return ref_ptr<Resource>(new Made);
    }
    ref_ptr<Resource> createFilled(int, int, unsigned char, unsigned char, unsigned char, unsigned char) override {
        return ref_ptr<Resource>(new Made);
    }
    // Records the path before deciding on failure, so failed attempts count in paths too.
    ref_ptr<Resource> load(TextureLoader&, const std::string& path, const TextureLoadDesc&) override {
        paths.push_back(path);
        return fail ? ref_ptr<Resource>() : ref_ptr<Resource>(new Made);
    }
    ref_ptr<MemoryManageable> createManaged(const std::string&, bool, const std::string&) override {
        return ref_ptr<MemoryManageable>();
    }

    int defaults = 0;
    bool fail = false;
    std::vector<std::string> paths;
};

class TextureResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = TextureResources::getInstance();
        TextureResources::setInstance(&side_);
        engine_.addLoader(new ListedLoader);
    }
    void TearDown() override { TextureResources::setInstance(previous_); }

    // Declared before the engine so that it is destroyed after it.
    FakeSide side_;
    ResourceEngine engine_;
    TextureResources* previous_ = nullptr;
};

TEST_F(TextureResourcesTest, LoadsAreCachedByBareNameAndTheDefaultIsMadeOnce) {
    TextureLoadDesc desc;
    ref_ptr<Resource> first = engine_.loadTextureResource("cars/Paint.png", desc);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getFileName(), "cars/Paint.png");
    // Another folder, the same bare name: the cache answers.
    EXPECT_EQ(engine_.loadTextureResource("other/paint.PNG", desc).get(), first.get());
    // One path for two requests: the second was answered from the cache. The path handed over is
    // the data path followed by the name as asked for.
    EXPECT_EQ(side_.paths, std::vector<std::string>{engine_.getDataPath() + "cars/Paint.png"});
    EXPECT_EQ(side_.defaults, 1);
    EXPECT_TRUE(engine_.isDefaultTexture(engine_.getDefaultTexture<Resource>().get()));

    // An uncached request makes a new resource even though the name is already in the cache, and
    // does not make the default again.
    desc.cached = false;
    EXPECT_NE(engine_.loadTextureResource("cars/Paint.png", desc).get(), first.get());
    EXPECT_EQ(side_.defaults, 1);
}

TEST_F(TextureResourcesTest, AFailedLoadIsNotCachedAndAnUnknownExtensionLoadsNothing) {
    TextureLoadDesc desc;
    side_.fail = true;
    EXPECT_FALSE(engine_.loadTextureResource("a.png", desc));
    side_.fail = false;
    EXPECT_TRUE(engine_.loadTextureResource("a.png", desc));
    EXPECT_FALSE(engine_.loadTextureResource("a.tga", desc));
    // The failed and the repeated png load both reached the side; the tga found no loader and
    // stopped before it.
    EXPECT_EQ(side_.paths.size(), 2u);
}

TEST(TextureResourcesMissingTest, WithoutTheRenderersSideEveryTextureOperationFailsAndSaysWhy) {
    TextureResources* previous = TextureResources::getInstance();
    TextureResources::setInstance(nullptr);
    LogCapture log;
    ResourceEngine engine;
    TextureLoadDesc desc;
    // Only EXPECT checks are used from here on, as a fatal one would return before the previous
    // instance is put back.
    EXPECT_FALSE(engine.loadTextureResource("a.png", desc));
    EXPECT_FALSE(engine.createFilledTextureResource(1, 1, 0, 0, 0, 0));
    EXPECT_TRUE(log.has({"ResourceEngine::loadTexture", "no renderer to make the texture"}));
    EXPECT_TRUE(log.has({"ResourceEngine::createTexture", "no renderer to make the texture"}));
    TextureResources::setInstance(previous);
}

}  // namespace
