// Which file a movie request reads: a pre-converted ".gfx" beside the
// ".swf", else in the folder's "GFX" subfolder, else the ".swf" itself.
#include <gtest/gtest.h>

#include <string>

#include "MovieServiceFixture.h"

namespace {
// A movie that shows its own name, so a test sees which file was read.
std::string namedMovie(const std::string& name) {
    const std::string records = swf::MovieFile::encodeTextField(swf::TextField{.label = name});
    std::string bytes{'F', 'W', 'S', 10, static_cast<char>(8 + records.size()), 0, 0, 0};
    return bytes + records;
}

class MovieFileChoiceTest : public MovieServiceFixture {
protected:
    // The label of the movie the request loaded; empty when none loaded.
    std::string loaded(const std::string& request) {
        ref_ptr<ScaleformMovieBase> movie = resources_->loadAs<ScaleformMovieBase>(request, true);
        if (!movie || movie->getFile().getTextFields().empty()) return "";
        return movie->getFile().getTextFields()[0].label;
    }
};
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
        EXPECT_EQ(ScaleformMovieLoader::besideForm(c.path), c.beside) << c.path;
        EXPECT_EQ(ScaleformMovieLoader::folderForm(c.path), c.folder) << c.path;
    }
    ScaleformMovieLoader loader;
    EXPECT_TRUE(loader.isExtensionSupported("SWF"));
    EXPECT_TRUE(loader.isExtensionSupported("gfx"));
    EXPECT_FALSE(loader.isExtensionSupported("png"));
}

TEST_F(MovieFileChoiceTest, APreConvertedFileBesideOrInTheSubfolderIsPreferred) {
    folder_->write("media/hud/both.swf", namedMovie("both swf"));
    folder_->write("media/hud/both.gfx", namedMovie("both gfx"));
    folder_->write("media/hud/GFX/both.gfx", namedMovie("both folder"));
    folder_->write("media/hud/sub.swf", namedMovie("sub swf"));
    folder_->write("media/hud/GFX/sub.gfx", namedMovie("sub folder"));
    folder_->write("media/hud/plain.swf", namedMovie("plain swf"));
    folder_->write("media/hud/only.gfx", namedMovie("only gfx"));
    EXPECT_EQ(loaded("media:/hud/both.swf"), "both gfx");
    EXPECT_EQ(loaded("media:/hud/sub.swf"), "sub folder");
    EXPECT_EQ(loaded("media:/hud/plain.swf"), "plain swf");
    EXPECT_EQ(loaded("media:/hud/only.gfx"), "only gfx");
    EXPECT_EQ(loaded("media:/hud/missing.swf"), "");
}
