/*
 * Checks how a raw texture re-loader turns its stored file name and limits into a builder request
 * to the installed TextureFactory. A recording factory is swapped into the global instance by the
 * fixture, keeps the arguments it receives and returns a preset pointer, so both directions of the
 * call can be compared. The remaining tests cover the base class defaults and what a factory's
 * destruction does to the global instance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileIO/RawTextureReLoader.h"
#include "FileIO/TextureFactory.h"
#include "FileIO/TextureLoadDesc.h"
#include "FileIO/TextureReLoader.h"
#include "PackageTestFixture.h"

namespace {

class NameLessReLoader : public TextureReLoader {
public:
    TextureStreamedBuilder* createStreamedBuilder(int) override { return nullptr; }
};

TEST(TextureInterfaces, BaseReLoaderHasNoFileName) {
    NameLessReLoader r;
    EXPECT_EQ(r.getFileName(), "");
    EXPECT_EQ(r.createStreamedBuilder(0), nullptr);
}

// Records what the re-loader asks for. The builders themselves belong to the
// renderer library, so this one hands out a marker the re-loader must pass on
// untouched.
class RecordingFactory : public TextureFactory {
public:
    struct Request {
        std::string path;
        int maxWidth;
        int maxHeight;
        bool cube;
    };

    TextureStreamedBuilder* createRawDDSBuilder(const std::string& path, int maxWidth, int maxHeight,
                                                bool cube) override {
        requests.push_back({path, maxWidth, maxHeight, cube});
        return answer;
    }

    std::vector<Request> requests;
    // Null by default, so a test that needs to tell a forwarded result from a plain failure has to
    // set it.
    TextureStreamedBuilder* answer = nullptr;
};

class RawTextureReLoaderTest : public PackageTestFixture {
protected:
    void SetUp() override {
        PackageTestFixture::SetUp();
        previous_ = TextureFactory::getInstance();
        TextureFactory::setInstance(&factory_);
    }
    void TearDown() override {
        // Runs while factory_ is still alive. Its destructor clears the global instance if it is
        // still installed, which would lose the previous factory.
        TextureFactory::setInstance(previous_);
        PackageTestFixture::TearDown();
    }

    RecordingFactory factory_;
    TextureFactory* previous_ = nullptr;
};

TEST_F(RawTextureReLoaderTest, AsksTheFactoryForARawBuilderOfItsFile) {
    struct Case {
        RawTextureReLoader reLoader;
        RecordingFactory::Request expected;
    };
    // The short constructor leaves both limits at 0, while the long one must deliver 32, 16 and
    // true in that order.
    Case cases[] = {
        {RawTextureReLoader("pmedia:/textures/a.png.dds", false), {"pmedia:/textures/a.png.dds", 0, 0, false}},
        {RawTextureReLoader("media:/sky.dds", 32, 16, true), {"media:/sky.dds", 32, 16, true}},
    };
    for (Case& c : cases) {
        // Without this the second case would see two requests and fail the size check below.
        factory_.requests.clear();
        EXPECT_EQ(c.reLoader.getFileName(), c.expected.path);
        EXPECT_EQ(c.reLoader.createStreamedBuilder(4096), nullptr);
        ASSERT_EQ(factory_.requests.size(), 1u);
        EXPECT_EQ(factory_.requests[0].path, c.expected.path);
        EXPECT_EQ(factory_.requests[0].maxWidth, c.expected.maxWidth);
        EXPECT_EQ(factory_.requests[0].maxHeight, c.expected.maxHeight);
        EXPECT_EQ(factory_.requests[0].cube, c.expected.cube);
    }
}

TEST_F(RawTextureReLoaderTest, HandsOnTheFactorysBuilder) {
    static char marker;
    // Only the address matters: it is a distinct non-null value that is compared and not
    // dereferenced.
    factory_.answer = reinterpret_cast<TextureStreamedBuilder*>(&marker);
    RawTextureReLoader r("media:/a.dds", false);
    EXPECT_EQ(r.createStreamedBuilder(0), factory_.answer);
    EXPECT_EQ(r.createStreamedBuilder(0), factory_.answer);
    // Two calls give two requests, so the re-loader must ask again instead of keeping the first
    // builder.
    EXPECT_EQ(factory_.requests.size(), 2u);
}

TEST_F(RawTextureReLoaderTest, NothingWithoutAFactoryOrAnIOEngine) {
    RawTextureReLoader r("media:/a.dds", false);
    TextureFactory::setInstance(nullptr);
    EXPECT_EQ(r.createStreamedBuilder(0), nullptr);
    // The factory goes back in first, so the next null result can only come from the absent
    // IOEngine.
    TextureFactory::setInstance(&factory_);
    IOEngine::deleteInstance();
    EXPECT_EQ(r.createStreamedBuilder(0), nullptr);
    EXPECT_TRUE(factory_.requests.empty());
    IOEngine::createInstance();
}

TEST(TextureInterfaces, AFactoryUninstallsItselfWhenDestroyed) {
    TextureFactory* previous = TextureFactory::getInstance();
    {
        RecordingFactory factory;
        TextureFactory::setInstance(&factory);
        EXPECT_EQ(TextureFactory::getInstance(), &factory);
    }
    // Destruction leaves null, not the factory installed before, hence the manual restore below.
    EXPECT_EQ(TextureFactory::getInstance(), nullptr);
    TextureFactory::setInstance(previous);
}

}  // namespace
