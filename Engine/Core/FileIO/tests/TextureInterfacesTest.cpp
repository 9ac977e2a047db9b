#include <gtest/gtest.h>

#include "Core/FileIO/TextureLoadDesc.h"
#include "Core/FileIO/TextureReLoader.h"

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

}  // namespace

#include "Core/FileIO/RawTextureReLoader.h"
#include "Core/Renderer/TextureStreamedBuilder.h"
#include "PackageTestFixture.h"

namespace {

class RawTextureReLoaderTest : public PackageTestFixture {
protected:
    void SetUp() override {
        PackageTestFixture::SetUp();
        mapMediaFolder();
    }
};

TEST_F(RawTextureReLoaderTest, MissingFileGivesNothingUntilItExists) {
    RawTextureReLoader r("media:/textures/a.png.dds", false);
    EXPECT_EQ(r.getFileName(), "media:/textures/a.png.dds");
    EXPECT_EQ(r.createStreamedBuilder(0), nullptr);
    writeFile("media/textures/a.png.dds", "DDS bytes");
    std::unique_ptr<TextureStreamedBuilder> b(r.createStreamedBuilder(0));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(dynamic_cast<Texture2StreamedBuilderRawDDS*>(b.get()), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getBufferSize()), "DDS bytes");
    EXPECT_EQ(b->getFileName(), "media:/textures/a.png.dds");
    EXPECT_EQ(b->getWidth(), 0);
}

TEST_F(RawTextureReLoaderTest, EveryRequestReadsItsOwnCopy) {
    writeFile("media/sky.dds", "cube");
    RawTextureReLoader r("media:/sky.dds", 32, 16, true);
    std::unique_ptr<TextureStreamedBuilder> a(r.createStreamedBuilder(1));
    std::unique_ptr<TextureStreamedBuilder> b(r.createStreamedBuilder(2));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(dynamic_cast<TextureCubeStreamedBuilderRawDDS*>(a.get()), nullptr);
    EXPECT_NE(a->getBuffer(), b->getBuffer());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getBufferSize()), "cube");
    EXPECT_EQ(a->getWidth(), 32);
    EXPECT_EQ(a->getHeight(), 16);
}

}  // namespace
