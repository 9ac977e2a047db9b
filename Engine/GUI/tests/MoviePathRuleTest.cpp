// Movie files are read from inside the media storage only, and a movie's
// imports from inside its own folder: the names a file carries are outside
// input, so "..", roots and other prefixes are refused and logged.
#include <gtest/gtest.h>

#include <string>

#include "GUI/ScaleformFiles.h"
#include "GUI/ScaleformMovieInstance.h"
#include "MovieServiceFixture.h"
#include "TestSupport/LogCapture.h"

// Checks the path rule twice: first as plain functions over tables of names, then through a real
// load. The pure tests call isMediaMoviePath and importPath, where false or an empty string means
// refusal. The load tests use the fixture's media folder and plant real files at the forbidden
// places, so an empty result comes from the rule and not from a file that is absent. Each of them
// also looks for the refusal in a captured log.
TEST(MoviePathRuleTest, OnlyConfinedNamesInsideTheMediaStorageAreMovieNames) {
    struct Case {
        const char* path;
        bool taken;
    };
    // The rows differ from a good name in one respect where possible: a dot segment, an empty
    // segment, a backslash, a second colon, a control character, or a prefix that is not exactly
    // "media:/". The prefix is case-sensitive, so "MEDIA:/" fails, and a bare "media:/" names no
    // file.
    const Case cases[] = {
        {"media:/hud/menu.swf", true},
        {"media:/menu.gfx", true},
        {"media:/hud/GFX/menu.gfx", true},
        {"media:/hud/minimap/icon.swf", true},
        {"media:/hud/../menu.swf", false},
        {"media:/../etc/menu.swf", false},
        {"media:/hud/..", false},
        {"media:/./hud/menu.swf", false},
        {"media:/hud//menu.swf", false},
        {"media://etc/menu.swf", false},
        {"media:/", false},
        {"media:/hud\\..\\menu.swf", false},
        {"media:/hud/c:menu.swf", false},
        {"media:/hud/media:/menu.swf", false},
        {"media:/hud/me\nnu.swf", false},
        {"/etc/menu.swf", false},
        {"/media:/hud/menu.swf", false},
        {"hud/menu.swf", false},
        {"userdata:/hud/menu.swf", false},
        {"MEDIA:/hud/menu.swf", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(scaleform_files::isMediaMoviePath(c.path), c.taken) << c.path;
}

TEST(MoviePathRuleTest, AnImportStaysInTheImportingMoviesFolder) {
    struct Case {
        const char* movie;
        const char* name;
        const char* path;
    };
    // The result is the movie's folder plus the import name: "media:/hud/driver.swf" with
    // "map.swf" gives "media:/hud/map.swf". Going down into a subfolder is allowed. The last two
    // rows have a good import name but a bad importing movie, which is refused as well.
    const Case cases[] = {
        {"media:/hud/driver.swf", "map.swf", "media:/hud/map.swf"},
        {"media:/hud/driver.swf", "minimap/icons.swf", "media:/hud/minimap/icons.swf"},
        {"media:/driver.swf", "map.swf", "media:/map.swf"},
        {"media:/hud/driver.swf", "../map.swf", ""},
        {"media:/hud/driver.swf", "minimap/../../map.swf", ""},
        {"media:/hud/driver.swf", "..", ""},
        {"media:/hud/driver.swf", "/etc/map.swf", ""},
        {"media:/hud/driver.swf", "\\etc\\map.swf", ""},
        {"media:/hud/driver.swf", "..\\map.swf", ""},
        {"media:/hud/driver.swf", "media:/hud/map.swf", ""},
        {"media:/hud/driver.swf", "userdata:/map.swf", ""},
        {"media:/hud/driver.swf", "C:/map.swf", ""},
        {"media:/hud/driver.swf", "", ""},
        {"other:/hud/driver.swf", "map.swf", ""},
        {"media:/hud/../driver.swf", "map.swf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaleform_files::importPath(c.movie, c.name), c.path) << c.movie << " imports " << c.name;
}

namespace {
class MoviePathLoadTest : public MovieServiceFixture {};
}  // namespace

// A file outside the media folder that a name could reach is never read.
TEST_F(MoviePathLoadTest, ANameLeavingTheMediaStorageIsRefusedAndLogged) {
    // This file sits beside the media folder, exactly where "media:/../outside.swf" would lead if
    // the dots were followed.
    folder_->write("outside.swf", namedMovieBytes("outside"));
    folder_->write("media/hud/menu.swf", namedMovieBytes("menu"));
    // Maps a second prefix onto the scratch folder itself, so "other:/outside.swf" names a file
    // that exists. Its refusal then shows that movies are limited to the media prefix, not to
    // whatever the IO engine can reach.
    io_.addInterfaceMapping(IOInterfaceMappingDesc("other:/", *folder_ / "", plain_, '\\'));
    LogCapture log;
    // A good name has to load first; otherwise the empty labels below could come from a broken
    // setup.
    EXPECT_EQ(loadedLabel("media:/hud/menu.swf"), "menu");
    for (const std::string name : {"media:/../outside.swf", "media:/hud/../../outside.swf", "other:/outside.swf"}) {
        EXPECT_EQ(loadedLabel(name), "") << name;
        EXPECT_TRUE(log.has({"\"" + name + "\" is refused"})) << name;
    }
    EXPECT_EQ(loadedLabel(*folder_ / "outside.swf"), "") << "an absolute path";
}

TEST_F(MoviePathLoadTest, AnImportLeavingTheFolderIsRefusedAndLoggedAndTheRestShows) {
    using Resource = swf::MovieFile::Resource;
    const auto imageMovie = [](const std::string& image) {
        std::string bytes =
            headerOnlyMovieBytes() + swf::MovieFile::encodeResource(Resource{image, Resource::IMAGE, 8, 8});
        // Byte 4 is the low byte of the header's little-endian file length, which is 8 for the
        // bare header. It must be set again after records are appended, and one byte is enough
        // only while the whole movie stays below 256 bytes.
        bytes[4] = static_cast<char>(bytes.size());
        return bytes;
    };
    // The secret movie is inside the media storage but above the importing movie's folder, so only
    // the narrower import rule can refuse it.
    folder_->write("media/secret.swf", imageMovie("secret"));
    folder_->write("media/hud/map.swf", imageMovie("minimap"));
    std::string bytes = headerOnlyMovieBytes() + swf::MovieFile::encodeImport("../secret.swf", {"secret"}) +
                        swf::MovieFile::encodeImport("map.swf", {"minimap"});
    bytes[4] = static_cast<char>(bytes.size());
    folder_->write("media/hud/driver.swf", bytes);

    LogCapture log;
    ref_ptr<ScaleformMovieBase> driver = resources_->loadAs<ScaleformMovieBase>("media:/hud/driver.swf", true);
    ASSERT_TRUE(driver);
    // The refused import costs the movie just its own image: the driver still loads, and the image
    // of the second import is there.
    EXPECT_EQ(driver->createInstance()->getImageNames(), (std::vector<std::string>{"minimap"}));
    EXPECT_TRUE(log.has({"\"../secret.swf\"", "refused"}));
}
