#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Point3D.h"
#include "TestSupport/LogCapture.h"
#include "PackageTestFixture.h"

namespace {

class SettingsFileTest : public PackageTestFixture {
protected:
    void SetUp() override {
        PackageTestFixture::SetUp();
        mapMediaFolder();
    }
};

TEST_F(SettingsFileTest, IncludeTakesEffectAtItsLine) {
    writeFile("media/inc.cfg", "shared = 2\nincOnly = 3\nincRef = top\nblk\n{\n  fromInc = 1\n}\n");
    writeFile("media/main.cfg",
              "top = 7\n"
              "shared = 1\n"
              "insert(\"inc.cfg\")\n"
              "after = incOnly\n"
              "blk\n"
              "{\n"
              "  fromMain = 1\n"
              "}\n");
    Settings s;
    std::vector<std::string> includes;
    ASSERT_TRUE(s.load("media:/main.cfg", includes));
    EXPECT_EQ(includes, (std::vector<std::string>{"media:/main.cfg", "media:/inc.cfg"}));
    EXPECT_EQ(s.getInt("shared", 0), 2);
    EXPECT_FLOAT_EQ(s.getFloatMap().at("after"), 3.0f);
    EXPECT_FALSE(s.isSet("incRef"));  // an included file has no parent
    Settings blk = s.getSetting("blk");
    EXPECT_EQ(blk.getInt("fromInc", 0), 1);
    EXPECT_EQ(blk.getInt("fromMain", 0), 1);
}

// A settings text far larger than any settings file (here a sparse 6 GiB file, and one just past the limit) is
// refused before it is read, logged, and the settings stay as they were; an include of one is skipped likewise.
TEST_F(SettingsFileTest, AHugeFileIsRefusedBeforeItIsRead) {
    for (const int64_t size : {int64_t{6} << 30, static_cast<int64_t>(IOEngine::kDefaultReadLimit) + 1}) {
        writeFile("media/huge.cfg", "");
        ASSERT_EQ(truncate(path("media/huge.cfg").c_str(), size), 0);
        writeFile("media/main.cfg", "a = 1\ninsert(\"huge.cfg\")\nb = 2\n");
        LogCapture log;
        Settings s;
        s.set("kept", 3);
        EXPECT_FALSE(s.load("media:/huge.cfg")) << size;
        EXPECT_EQ(s.getInt("kept", 0), 3);
        EXPECT_TRUE(log.has({"refused media:/huge.cfg", std::to_string(size) + " bytes"}));
        Settings t;
        ASSERT_TRUE(t.load("media:/main.cfg"));
        EXPECT_EQ(t.getInt("a", 0), 1);
        EXPECT_EQ(t.getInt("b", 0), 2);
    }
}

// A value that is there but is no finite number of the format ("nan", "inf", "1e30" without a point, one that
// overflows, a point with a NaN) reads as no number, so its reader keeps its default, and is logged once with its
// file, line and key; nothing is stored for it, and the key is noted as one whose number did not read. Good values,
// words and negative numbers read as before, and a good line after a bad one for the same key clears the note.
TEST_F(SettingsFileTest, NumbersThatDoNotParseAreLoggedWithTheirPlace) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/numbers_that_do_not_parse.cfg");
    ASSERT_TRUE(in);
    writeFile("media/numbers.cfg", std::string(std::istreambuf_iterator<char>(in), {}));
    LogCapture log;
    Settings s;
    ASSERT_TRUE(s.load("media:/numbers.cfg"));
    EXPECT_FLOAT_EQ(s.getFloat("good_float", 0.0f), 2.5f);
    EXPECT_EQ(s.getInt("negative", 0), -3);
    EXPECT_FLOAT_EQ(s.getFloat("after_block", 0.0f), 7.0f);
    EXPECT_FALSE(s.isSet("plain_word"));
    EXPECT_FALSE(s.isUnreadNumber("plain_word")) << "a word that names nothing is no number either, and is not one";
    EXPECT_FALSE(s.isUnreadNumber("good_float"));
    EXPECT_FALSE(s.isUnreadNumber("fixed_later"));
    EXPECT_FLOAT_EQ(s.getFloat("fixed_later", 0.0f), 1.5f);
    const struct {
        const char* key;
        int line;
    } bad[] = {{"nan_word", 3},    {"inf_word", 4},     {"big_no_point", 5}, {"huge_no_point", 6},
               {"nan_decimal", 7}, {"huge_decimal", 8}, {"point", 9}};
    for (const auto& b : bad) {
        EXPECT_FLOAT_EQ(s.getFloat(b.key, -1.0f), -1.0f) << b.key;
        EXPECT_EQ(s.getPoint3D(b.key, Point3D(1, 1, 1)).y, 1.0f) << b.key;
        EXPECT_FALSE(s.isSet(b.key)) << b.key;
        EXPECT_TRUE(s.isUnreadNumber(b.key)) << b.key;
        EXPECT_TRUE(log.has({"media:/numbers.cfg line " + std::to_string(b.line), std::string("'") + b.key + "'",
                             "not a finite number"}))
            << b.key;
    }
    const Settings block = s.getSetting("block");
    EXPECT_FLOAT_EQ(block.getFloat("inner_good", 0.0f), 4.0f);
    EXPECT_FLOAT_EQ(block.getFloat("inner_nan", -1.0f), -1.0f);
    EXPECT_TRUE(block.isUnreadNumber("inner_nan"));
    EXPECT_TRUE(log.has({"media:/numbers.cfg line 15", "'inner_nan'"}));
    size_t lines = 0;
    for (const std::string& text : log.texts()) lines += text.find("not a finite number") != std::string::npos;
    EXPECT_EQ(lines, 9u) << "each value once";
}

TEST_F(SettingsFileTest, FilesAreIncludedOnceAndMissingOnesRetried) {
    writeFile("media/self.cfg",
              "insert(\"self.cfg\")\ncount = 1\ninsert(media:/twice.cfg)\ninsert(media:/twice.cfg)\n"
              "insert(\"gone.cfg\")\ninsert(x)\n");
    writeFile("media/twice.cfg", "t = 1\n");
    Settings s;
    std::vector<std::string> includes;
    ASSERT_TRUE(s.load("media:/self.cfg", includes));
    EXPECT_EQ(includes, (std::vector<std::string>{"media:/self.cfg", "media:/twice.cfg"}));
    EXPECT_EQ(s.getInt("count", 0), 1);
    EXPECT_EQ(s.getInt("t", 0), 1);
}

// Each file of a chain includes the next; the chain is longer than the
// reader follows, so the files past the cap are refused and the refusal logged.
TEST_F(SettingsFileTest, IncludeChainsAreCappedAndTheRefusalLogged) {
    const int length = Settings::MAX_INCLUDE_DEPTH + 8;
    for (int i = 0; i < length; ++i) {
        std::string text = "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        if (i + 1 < length) text += "insert(\"chain" + std::to_string(i + 1) + ".cfg\")\n";
        writeFile("media/chain" + std::to_string(i) + ".cfg", text);
    }
    LogCapture log;
    Settings s;
    std::vector<std::string> includes;
    ASSERT_TRUE(s.load("media:/chain0.cfg", includes));
    // The top file and MAX_INCLUDE_DEPTH levels of includes are read.
    EXPECT_EQ(s.getInt("k" + std::to_string(Settings::MAX_INCLUDE_DEPTH), -1), Settings::MAX_INCLUDE_DEPTH);
    EXPECT_FALSE(s.isSet("k" + std::to_string(Settings::MAX_INCLUDE_DEPTH + 1)));
    EXPECT_FALSE(s.isSet("k" + std::to_string(length - 1)));
    EXPECT_EQ(includes.size(), static_cast<size_t>(Settings::MAX_INCLUDE_DEPTH + 1));
    EXPECT_TRUE(log.has({"media:/chain" + std::to_string(Settings::MAX_INCLUDE_DEPTH + 1) + ".cfg", "too deep"}));

    // The cap counts the chain being read, not files read one after another.
    std::string flat;
    for (int i = 0; i < length; ++i) {
        writeFile("media/flat" + std::to_string(i) + ".cfg", "f" + std::to_string(i) + " = 1\n");
        flat += "insert(\"flat" + std::to_string(i) + ".cfg\")\n";
    }
    writeFile("media/flat.cfg", flat);
    Settings f;
    ASSERT_TRUE(f.load("media:/flat.cfg"));
    EXPECT_EQ(f.getInt("f" + std::to_string(length - 1), 0), 1);
    // A refused chain leaves no count behind: a later read goes as deep again.
    Settings again;
    ASSERT_TRUE(again.load("media:/chain0.cfg"));
    EXPECT_TRUE(again.isSet("k" + std::to_string(Settings::MAX_INCLUDE_DEPTH)));
}

// A settings file that is a FIFO is refused at once instead of waiting for a
// writer. Should the open wait, the other end is opened after a bound, so the
// test fails instead of hanging.
TEST_F(SettingsFileTest, FifoInPlaceOfASettingsFileIsRefusedWithoutWaiting) {
    const std::string fifo = path("media/game_settings.cfg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread unblocker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    Settings s;
    s.set("keep", 1);
    const bool loaded = s.load("media:/game_settings.cfg");
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    cv.notify_all();
    unblocker.join();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(s.getInt("keep", 0), 1);
}

TEST_F(SettingsFileTest, LoadFailureLeavesTheValue) {
    Settings s;
    s.set("keep", 1);
    std::vector<std::string> includes;
    EXPECT_FALSE(s.load("media:/none.cfg", includes));
    EXPECT_TRUE(includes.empty());
    EXPECT_EQ(s.getInt("keep", 0), 1);
    EXPECT_FALSE(s.insertSettingsFromFile("media:/none.cfg", true));
}

TEST_F(SettingsFileTest, SaveWritesWhatLoadReads) {
    Settings s;
    s.set("f", 2.0f);
    s.set("name", std::string("a b"));
    Settings inner;
    inner.set("x", -1);
    s.set("blk", inner, false);
    ASSERT_TRUE(s.save("media:/out.cfg"));
    Settings back;
    ASSERT_TRUE(back.load("media:/out.cfg"));
    EXPECT_FLOAT_EQ(back.getFloatMap().at("f"), 2.0f);
    EXPECT_EQ(back.getString("name", ""), "a b");
    EXPECT_EQ(back.getSetting("blk").getInt("x", 0), -1);

    Settings merged;
    merged.set("other", true);
    ASSERT_TRUE(merged.insertSettingsFromFile("media:/out.cfg", false));
    EXPECT_TRUE(merged.getBool("other", false));
    EXPECT_EQ(merged.getSetting("blk").getInt("x", 0), -1);
}

TEST_F(SettingsFileTest, UnwritableValueIsNotSaved) {
    writeFile("media/out.cfg", "old = 1\n");
    Settings s;
    s.set("bad", std::string("line\nbreak"));
    EXPECT_FALSE(s.save("media:/out.cfg"));
    EXPECT_EQ(readFile("media/out.cfg"), "old = 1\n");
}

}  // namespace
