// Engine textures shown in place of a movie's images.
#include <gtest/gtest.h>

#include <string>

#include "Renderer/tests/TokenTexture.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "MovieServiceFixture.h"

namespace {
// A texture of a size over a native texture of the device.
class SizedTexture : public TokenTexture {
public:
    SizedTexture(unsigned w, unsigned h, uintptr_t native) : TokenTexture(TARGET_2D) {
        width = w;
        height = h;
        id = native;
    }
};

class MovieImageOverrideTest : public MovieServiceFixture {
protected:
    void SetUp() override {
        MovieServiceFixture::SetUp();
        using Resource = swf::MovieFile::Resource;
        const std::string records = swf::MovieFile::encodeResource(Resource{"minimap", Resource::IMAGE, 256, 128}) +
                                    swf::MovieFile::encodeResource(Resource{"frame", Resource::SHAPE, 0, 0}) +
                                    swf::MovieFile::encodeResource(Resource{"beep", Resource::SOUND, 0, 0});
        std::string bytes = headerOnlyMovieBytes() + records;
        bytes[4] = static_cast<char>(bytes.size());
        folder_->write("media/hud/map.swf", bytes);
        definition_ = resources_->loadAs<ScaleformMovieBase>("media:/hud/map.swf", true);
        ASSERT_TRUE(definition_);
        first_ = definition_->createInstance();
        second_ = definition_->createInstance();
    }
    void TearDown() override {
        first_ = second_ = nullptr;
        definition_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    ref_ptr<ScaleformMovieBase> definition_;
    ref_ptr<ScaleformMovieInstance> first_, second_;
};
}  // namespace

TEST_F(MovieImageOverrideTest, TheTextureFillsTheReplacedImageOfEveryInstance) {
    ref_ptr<Texture2> map = new SizedTexture(512, 512, 77);
    ASSERT_TRUE(module_->overrideImageFromTexture(first_, "minimap", map.get()));
    const ScaleformMovieBase::ImageOverride* shown = second_->getMovie()->getImageOverride("minimap");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->texture.get(), map.get());
    EXPECT_FLOAT_EQ(shown->image.getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(shown->image.getScaleY(), 0.25f);
    EXPECT_EQ(shown->image.getTexture(), 77u) << "the kit's image is over the native texture";
    EXPECT_EQ(shown->image.getWidth(), 512u);
    EXPECT_EQ(first_->getImageRefreshCount(), 1u);
    EXPECT_EQ(second_->getImageRefreshCount(), 0u) << "only the instance named shows its images anew";
    // A second texture takes the first one's place.
    ref_ptr<Texture2> smaller = new SizedTexture(128, 64, 78);
    ASSERT_TRUE(module_->overrideImageFromTexture(definition_, "minimap", smaller.get()));
    EXPECT_EQ(definition_->getImageOverride("minimap")->texture.get(), smaller.get());
    EXPECT_FLOAT_EQ(definition_->getImageOverride("minimap")->image.getScaleX(), 2.0f);
    EXPECT_EQ(map->referenceCount(), 1);
}

TEST_F(MovieImageOverrideTest, AnOverrideIsRefusedWithoutAnImageOfThatNameOrAUsableTexture) {
    ref_ptr<Texture2> map = new SizedTexture(64, 64, 5);
    ref_ptr<Texture2> noNative = new SizedTexture(64, 64, 0);
    ref_ptr<Texture2> noSize = new SizedTexture(0, 64, 6);
    struct Case {
        std::string name;
        Texture2* texture;
    };
    const Case cases[] = {{"frame", map.get()},     {"beep", map.get()},  {"logo", map.get()},
                          {"Minimap", map.get()},   {"minimap", nullptr}, {"minimap", noNative.get()},
                          {"minimap", noSize.get()}};
    for (const Case& c : cases) {
        EXPECT_FALSE(module_->overrideImageFromTexture(first_, c.name, c.texture)) << c.name;
        EXPECT_FALSE(definition_->getImageOverride(c.name)) << c.name;
    }
    EXPECT_EQ(first_->getImageRefreshCount(), 0u);
    EXPECT_FALSE(module_->overrideImageFromTexture(ref_ptr<ScaleformMovieInstance>(), "minimap", map.get()));
}

// A movie that imports the map from the one above shows it, with the
// texture set on that movie, and its own images before the imported ones.
TEST_F(MovieImageOverrideTest, AnImportingMovieShowsThePictureSetOnTheMovieItImportsFrom) {
    using Resource = swf::MovieFile::Resource;
    const std::string records = swf::MovieFile::encodeResource(Resource{"badge", Resource::IMAGE, 32, 16}) +
                                swf::MovieFile::encodeImport("map.swf", {"minimap", "frame", "unknown"}) +
                                swf::MovieFile::encodeImport("missing.swf", {"lost"});
    std::string bytes = headerOnlyMovieBytes() + records;
    bytes[4] = static_cast<char>(bytes.size());
    folder_->write("media/hud/driver.swf", bytes);
    ref_ptr<ScaleformMovieBase> driver = resources_->loadAs<ScaleformMovieBase>("media:/hud/driver.swf", true);
    ASSERT_TRUE(driver);
    ref_ptr<ScaleformMovieInstance> shown = driver->createInstance();
    // Only images are shown: the shape, the name the other movie lacks and the unloadable file's are left out.
    EXPECT_EQ(shown->getImageNames(), (std::vector<std::string>{"badge", "minimap"}));
    EXPECT_FALSE(driver->findImageTexture("minimap")) << "no picture set yet";

    ref_ptr<Texture2> map = new SizedTexture(256, 256, 41);
    ASSERT_TRUE(module_->overrideImageFromTexture(definition_, "minimap", map.get()));
    EXPECT_EQ(driver->findImageTexture("minimap"), map.get());
    ref_ptr<Texture2> own = new SizedTexture(32, 16, 42);
    ASSERT_TRUE(driver->overrideImageFromTexture("badge", own.get()));
    EXPECT_EQ(driver->findImageTexture("badge"), own.get());
    EXPECT_FALSE(driver->findImageTexture("lost"));
    EXPECT_FALSE(driver->overrideImageFromTexture("minimap", map.get())) << "an imported image is not the movie's own";

    EXPECT_TRUE(shown->setImageMarks("minimap", {{0.5f, 0.5f, 0xFFFF0000u}}));
    EXPECT_EQ(shown->getImageMarks("minimap").size(), 1u);
    EXPECT_FALSE(shown->setImageMarks("lost", {}));
    EXPECT_TRUE(shown->getCalls().empty()) << "marks are the movie's own doing, not a call of the game";
}
