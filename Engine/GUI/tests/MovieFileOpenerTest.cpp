// The files movies read: through the IO engine, or first from the external
// openers registered with the movie service, such as one that serves an
// image held in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/ScaleformFiles.h"
#include "MovieServiceFixture.h"

namespace {

// Reads what the file holds from its position on; empty when invalid.
std::string readRest(swf::File& file) {
    std::string bytes;
    swf::File::readAll(file, bytes);
    return bytes;
}

// An image opener over its own bytes.
struct MemoryOpener {
    explicit MemoryOpener(const std::string& bytes, const std::string& prefix = "INVALID") : bytes_(bytes) {
        opener.prefix_ = prefix;
        opener.imageData_ = reinterpret_cast<const uint8_t*>(bytes_.data());
        opener.imageSize_ = static_cast<int>(bytes_.size());
    }
    std::string bytes_;
    ImageFileScaleformOpener opener;
};

// Counts what it was asked and serves nothing.
class AskedOpener : public ScaleformFileOpener {
public:
    swf::File* openFile(const char* name) override {
        asked.push_back(name);
        return nullptr;
    }
    std::vector<std::string> asked;
};

class MovieFileOpenerTest : public MovieServiceFixture {};
}  // namespace

TEST(ImageFileOpenerTest, ServesEveryNameHoldingThePrefixInItsExactCase) {
    struct Case {
        std::string prefix, name;
        bool served;
    };
    const Case cases[] = {
        {"INVALID", "INVALID.png", true},
        {"INVALID", "media:/INVALID/a.png", true},
        {"INVALID", "hud/iconINVALIDx.png", true},
        {"INVALID", "hud/invalid.png", false},
        {"INVALID", "hud/icon.png", false},
        {"", "anything.png", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        MemoryOpener memory("PNG!", c.prefix);
        swf::File* file = memory.opener.openFile(c.name.c_str());
        EXPECT_EQ(file != nullptr, c.served) << c.prefix << " / " << c.name;
        if (!file) continue;
        EXPECT_EQ(std::string(file->getFilePath()), c.name);
        EXPECT_EQ(readRest(*file), "PNG!");
        file->release();
    }
}

TEST(ImageFileOpenerTest, ReadsSkipsAndSeeksStayInsideTheBytes) {
    MemoryOpener memory("0123456789");
    swf::File* file = memory.opener.openFile("INVALID");
    ASSERT_TRUE(file);
    uint8_t buffer[16] = {};
    EXPECT_EQ(file->read(buffer, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
    EXPECT_EQ(file->skipBytes(3), 3);
    EXPECT_EQ(file->bytesAvailable(), 3);
    EXPECT_EQ(file->read(buffer, 16), 3) << "past the end only what remains";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "789");
    EXPECT_EQ(file->read(buffer, 16), 0);
    EXPECT_EQ(file->skipBytes(5), 0);
    EXPECT_EQ(file->seek(-4, 1), 6);
    EXPECT_EQ(file->seek(0, 2), 10);
    EXPECT_EQ(file->read(buffer, 1), 0);
    EXPECT_EQ(file->seek(2, 7), 10) << "an unknown origin does not move";
    // Positions outside the bytes are kept, and read nothing.
    EXPECT_EQ(file->seek(-3, 0), -3);
    EXPECT_EQ(file->read(buffer, 4), 0);
    EXPECT_EQ(file->seek64(25, 0), 25);
    EXPECT_EQ(file->read(buffer, 4), 0);
    EXPECT_TRUE(file->rewind());
    EXPECT_EQ(file->write(buffer, 1), -1);
    EXPECT_FALSE(file->changeSize(3));
    EXPECT_TRUE(file->close());
    EXPECT_FALSE(file->isValid());
    EXPECT_EQ(file->getLength(), 0);
    EXPECT_EQ(file->read(buffer, 4), 0);
    file->release();
    // Without bytes the file is made, and is invalid.
    ImageFileScaleformOpener empty;
    swf::File* invalid = empty.openFile("INVALID");
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(invalid->isValid());
    invalid->release();
}

TEST_F(MovieFileOpenerTest, AFileOfTheEngineReportsTheNameAskedForAndReadsThePreConvertedOne) {
    folder_->write("media/hud/x.swf", "swf bytes");
    folder_->write("media/hud/x.gfx", "gfx bytes!");
    folder_->write("media/hud/GFX/y.gfx", "folder");
    folder_->write("media/hud/y.swf", "plain y");
    IOEngineGfxFileOpener opener;
    swf::File* converted = opener.openFile("media:/hud/x.swf");
    ASSERT_TRUE(converted && converted->isValid());
    EXPECT_EQ(std::string(converted->getFilePath()), "media:/hud/x.swf");
    EXPECT_EQ(converted->getLength(), 10);
    EXPECT_EQ(converted->seek(4, 0), 4);
    EXPECT_EQ(converted->skipBytes(2), 2);
    EXPECT_EQ(readRest(*converted), "tes!");
    EXPECT_EQ(converted->seek(-3, 2), 7);
    EXPECT_EQ(converted->seek(1, 9), 7);
    EXPECT_TRUE(converted->close());
    EXPECT_FALSE(converted->close());
    converted->release();
    // No subfolder step for a file the player opens by name.
    swf::File* plain = opener.openFile("media:/hud/y.swf");
    EXPECT_EQ(readRest(*plain), "plain y");
    plain->release();
    swf::File* missing = opener.openFile("media:/hud/none.swf");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isValid());
    EXPECT_EQ(missing->read(nullptr, 4), 0);
    missing->release();
}

TEST_F(MovieFileOpenerTest, RegisteredOpenersAreAskedInOrderBeforeTheEngine) {
    folder_->write("media/hud/menu.swf", namedMovieBytes("from disk"));
    AskedOpener asked;
    MemoryOpener first(namedMovieBytes("first"), "menu");
    MemoryOpener second(namedMovieBytes("second"), "hud");
    module_->registerExternalFileOpener(&asked);
    module_->registerExternalFileOpener(&asked);
    module_->registerExternalFileOpener(&first.opener);
    module_->registerExternalFileOpener(&second.opener);
    EXPECT_EQ(loadedLabel("media:/hud/menu.swf"), "first");
    EXPECT_EQ(asked.asked, (std::vector<std::string>{"media:/hud/menu.swf", "media:/hud/menu.swf"}));
    EXPECT_EQ(loadedLabel("media:/hud/lobby.swf"), "second") << "served though no such file exists";
    module_->unregisterExternalFileOpener(&asked);
    module_->unregisterExternalFileOpener(&first.opener);
    EXPECT_EQ(module_->getFileOpener().getOpeners(), (std::vector<ScaleformFileOpener*>{&second.opener}));
    module_->unregisterExternalFileOpener(&second.opener);
    EXPECT_EQ(loadedLabel("media:/hud/menu.gfx"), "");
    EXPECT_EQ(asked.asked.size(), 4u) << "asked no more once unregistered";
}

TEST_F(MovieFileOpenerTest, ThePlayersOwnMessagesReachTheServicesLogAndAreDropped) {
    ASSERT_EQ(swf::getLog(), &module_->getPlayerLog()) << "installed with the service";
    const std::string expected = "movie refused: shorter than a movie header";
    swf::MovieFile refused;
    EXPECT_FALSE(refused.parse("FWS"));
    EXPECT_EQ(module_->getPlayerLog().getDroppedCount(), 1u);
    EXPECT_EQ(module_->getPlayerLog().getLastLength(), expected.size()) << "formatted to exactly its length";
    swf::MovieFile accepted;
    EXPECT_TRUE(accepted.parse(headerOnlyMovieBytes()));
    EXPECT_EQ(module_->getPlayerLog().getDroppedCount(), 1u) << "a movie that loads tells nothing";

    module_.reset();
    EXPECT_EQ(swf::getLog(), nullptr) << "taken away with the service";
    EXPECT_FALSE(refused.parse("FWS")) << "without a log the message goes nowhere";
}
