// The raw builders that the renderer's texture factory makes for the file
// system's re-loaders: what they hold of the file, before any device work.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/RawTextureReLoader.h"
#include "Renderer/RendererTextureFactory.h"
#include "Renderer/TextureStreamedBuilder.h"

namespace {

// Gives each test its own directory on disk, mapped as media:/, and the renderer's texture factory
// as the installed one.
class RawDDSBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tarvisk_rawdds_XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        // Set only once the directory exists. Googletest runs TearDown even after a fatal failure
        // in SetUp, and an empty root then tells it to remove nothing.
        root_ = made;
        std::filesystem::create_directories(root_ / "media");
        plain_ = createPlainIOEngine();
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", (root_ / "media").string() + "/", plain_, '/'));
        // Saved before install replaces it, so TearDown can put it back.
        previous_ = TextureFactory::getInstance();
        RendererTextureFactory::install();
    }
    void TearDown() override {
        TextureFactory::setInstance(previous_);
        // Deleting the engine drops the mapping, so the next test starts without a path into this
        // directory.
        IOEngine::deleteInstance();
        plain_ = nullptr;
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }

    void writeFile(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string held(const TextureStreamedBuilder& b) {
        // Built with an explicit length, so zero bytes in the file do not cut the comparison
        // short.
        return std::string(reinterpret_cast<const char*>(b.getBuffer()), b.getBufferSize());
    }

    std::filesystem::path root_;
    ref_ptr<IODirectInterface> plain_;
    TextureFactory* previous_ = nullptr;
};

// The same re-loader is asked before and after the file is written: the file is looked for at each
// request, not at construction.
TEST_F(RawDDSBuilderTest, MissingFileGivesNothingUntilItExists) {
    RawTextureReLoader r("media:/textures/a.png.dds", false);
    EXPECT_EQ(r.createStreamedBuilder(0), nullptr);
    writeFile("media/textures/a.png.dds", "DDS bytes");
    std::unique_ptr<TextureStreamedBuilder> b(r.createStreamedBuilder(0));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(dynamic_cast<Texture2StreamedBuilderRawDDS*>(b.get()), nullptr);
    EXPECT_EQ(held(*b), "DDS bytes");
    EXPECT_EQ(b->getFileName(), "media:/textures/a.png.dds");
    // The size comes from the re-loader's arguments and not from the file: none was given, so the
    // width is 0. The memory size is the nine bytes of "DDS bytes".
    EXPECT_EQ(b->getWidth(), 0);
    EXPECT_EQ(b->getMemorySize(), 9);
}

TEST_F(RawDDSBuilderTest, EveryRequestReadsItsOwnCopy) {
    writeFile("media/sky.dds", "cube");
    RawTextureReLoader r("media:/sky.dds", 32, 16, true);
    std::unique_ptr<TextureStreamedBuilder> a(r.createStreamedBuilder(1));
    std::unique_ptr<TextureStreamedBuilder> b(r.createStreamedBuilder(2));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(dynamic_cast<TextureCubeStreamedBuilderRawDDS*>(a.get()), nullptr);
    // Separate buffers let one builder be released while the other is still in use.
    EXPECT_NE(a->getBuffer(), b->getBuffer());
    EXPECT_EQ(held(*b), "cube");
    EXPECT_EQ(a->getWidth(), 32);
    EXPECT_EQ(a->getHeight(), 16);
}

// Walks a flat and a cube builder through their stages in order. Preparing needs only the file's
// bytes and succeeds, needFill moves the builder on to finished, and finish alone comes back empty
// without a renderer. Release then drops the buffer and its size.
TEST_F(RawDDSBuilderTest, StagesWithoutARendererGiveNoTexture) {
    writeFile("media/a.dds", "DDS bytes");
    for (bool cube : {false, true}) {
        std::unique_ptr<TextureStreamedBuilder> b(RendererTextureFactory::readRawDDS("media:/a.dds", 0, 0, cube));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->prepare());
        EXPECT_TRUE(b->isPrepared());
        EXPECT_FALSE(b->isFinished());
        EXPECT_TRUE(b->needFill());
        EXPECT_TRUE(b->isFinished());
        EXPECT_FALSE(b->finish());
        b->release();
        EXPECT_EQ(b->getBuffer(), nullptr);
        EXPECT_EQ(b->getMemorySize(), 0);
    }
}

}  // namespace
