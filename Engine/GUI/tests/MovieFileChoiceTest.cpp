// Which file a movie request reads: a pre-converted ".gfx" beside the
// ".swf", else in the folder's "GFX" subfolder, else the ".swf" itself.
#include <gtest/gtest.h>

#include <string>

#include "GUI/ScaleformFileLoader.h"
#include "MovieServiceFixture.h"

namespace {

class MovieFileChoiceTest : public MovieServiceFixture {};
}  // namespace

TEST(MovieFileForms, CandidatesOfARequest) {
    struct Case {
        std::string path, beside, folder;
    };
    const Case cases[] = {
        {"media:/hud/hud_driver.swf", "media:/hud/hud_driver.gfx", "media:/hud/GFX/hud_driver.gfx"},
        {"HUD/X.SWF", "HUD/X.gfx", "HUD/GFX/X.gfx"},
        {"a\\b/c\\menu.swf", "a\\b/c\\menu.gfx", "a\\b/c/GFX/menu.gfx"},
        {"menu.swf", "menu.gfx", ""},
        {"/menu.swf", "/menu.gfx", ""},
        {"media:/hud/menu.gfx", "", ""},
        {"media:/hud/menu", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleformFileLoader::besideForm(c.path), c.beside) << c.path;
        EXPECT_EQ(ScaleformFileLoader::folderForm(c.path), c.folder) << c.path;
    }
    ScaleformFileLoader loader;
    EXPECT_TRUE(loader.isExtensionSupported("SWF"));
    EXPECT_TRUE(loader.isExtensionSupported("gfx"));
    EXPECT_FALSE(loader.isExtensionSupported("png"));
}

TEST_F(MovieFileChoiceTest, APreConvertedFileBesideOrInTheSubfolderIsPreferred) {
    folder_->write("media/hud/both.swf", namedMovieBytes("both swf"));
    folder_->write("media/hud/both.gfx", namedMovieBytes("both gfx"));
    folder_->write("media/hud/GFX/both.gfx", namedMovieBytes("both folder"));
    folder_->write("media/hud/sub.swf", namedMovieBytes("sub swf"));
    folder_->write("media/hud/GFX/sub.gfx", namedMovieBytes("sub folder"));
    folder_->write("media/hud/plain.swf", namedMovieBytes("plain swf"));
    folder_->write("media/hud/only.gfx", namedMovieBytes("only gfx"));
    EXPECT_EQ(loadedLabel("media:/hud/both.swf"), "both gfx");
    EXPECT_EQ(loadedLabel("media:/hud/sub.swf"), "sub folder");
    EXPECT_EQ(loadedLabel("media:/hud/plain.swf"), "plain swf");
    EXPECT_EQ(loadedLabel("media:/hud/only.gfx"), "only gfx");
    EXPECT_EQ(loadedLabel("media:/hud/missing.swf"), "");
}
