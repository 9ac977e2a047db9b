/*
 * Checks the trace that FileAccessLog keeps of opens, reads, closes and notes, both as the text
 * from getStatistics() and as FileAccess.txt. Each test feeds calls to a log inside its own
 * temporary folder and compares the whole text, so record order, path spelling and the closing
 * summary are all pinned. The folder walk test also needs a live IOEngine with a media mapping.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/FileAccessLog.h"
#include "FileIO/IOEngine.h"
#include "FileIOTestSupport.h"

namespace {
// Runs each test in its own temporary folder, since the log file is written
// to the current folder.
class FileAccessLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    }
    // folder_ is destroyed only after TearDown, so the process has already left the folder by
    // then.
    void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }
    std::string text(FileAccessLog& log) {
        std::string out;
        log.getStatistics(out);
        return out;
    }
    TempFolder folder_;
    char previous_[4096];
};
}  // namespace

TEST_F(FileAccessLogTest, RecordLines) {
    FileAccessLog log(true);
    log.logOpen("C:\\Data\\A.TXT");
    EXPECT_EQ(log.getOpenFileCount(), 1u);
    log.logRead("x", 10, -1);
    log.logExternalFileAccess("Media:/Tex\\Sky.DDS");
    log.logSuppressFileAccess("media:/B.dds");
    log.logIOInfo("Mixed\\Case Text");
    log.logClose("C:\\Data\\A.TXT");
    EXPECT_EQ(log.getOpenFileCount(), 0u);
    const std::string lines =
        "O c:/data/a.txt\n"
        "R x 10 -1\n"
        "A media:/tex/sky.dds\n"
        "P media:/b.dds\n"
        "I Mixed\\Case Text\n"
        "C c:/data/a.txt\n";
    // The two outputs differ by one blank line: the returned text has an extra newline before the
    // summary, the file has not. The file is read while the log is still alive, so its lines must
    // have reached it without waiting for the destructor.
    EXPECT_EQ(text(log), lines + "\nI  max open: 1 bytes read: 10");
    EXPECT_EQ(folder_.read("FileAccess.txt"), lines + "I  max open: 1 bytes read: 10");
}

TEST_F(FileAccessLogTest, BytesReadStopsAtTheTopOfItsRange) {
    FileAccessLog log(false);
    // Two reads of 2000000000 add up to 4000000000, beyond the signed 32-bit maximum of
    // 2147483647, so the total must stay there and not wrap to a negative number.
    log.logRead("a", 2000000000, 0);
    log.logRead("a", 2000000000, 0);
    const std::string out = text(log);
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), "I  max open: 0 bytes read: 2147483647");
}

TEST_F(FileAccessLogTest, WithoutFileOutputNothingIsWritten) {
    {
        FileAccessLog log(false);
        log.logOpen("a");
        log.enableFileLogging(true);  // the file was never opened: lines are dropped
        log.logOpen("b");
        EXPECT_EQ(text(log), "O a\nO b\n\nI  max open: 2 bytes read: 0");
        log.reset();
        EXPECT_EQ(log.getOpenFileCount(), 0u);
    }
    EXPECT_FALSE(folder_.exists("FileAccess.txt"));
}

TEST_F(FileAccessLogTest, FolderWalkIsDepthFirstAndSkipsSvn) {
    IOEngine engine;
    // The log is handed no engine, so the walk depends on this static pointer. It is set back to
    // null at the end because the engine is a local of this test.
    IOEngine::instance_ = &engine;
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(&engine, 3));
    engine.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain, '\\'));
    folder_.write("media/lvl/top.txt", "");
    // In byte order 'B' comes before 'a'; the expected text has a/ first, so folders are ordered
    // without regard to case. A folder's own files come before those of its subfolders.
    folder_.write("media/lvl/B/b.txt", "");
    folder_.write("media/lvl/a/a.txt", "");
    folder_.write("media/lvl/a/deep/d.txt", "");
    folder_.write("media/lvl/.svn/entries", "");

    FileAccessLog recursive(false);
    recursive.logExternalFileAccessDir("media:/lvl/", true);
    EXPECT_EQ(text(recursive),
              "A media:/lvl/top.txt\n"
              "A media:/lvl/a/a.txt\n"
              "A media:/lvl/a/deep/d.txt\n"
              "A media:/lvl/b/b.txt\n"
              "\nI  max open: 0 bytes read: 0");

    FileAccessLog flat(false);
    flat.logExternalFileAccessDir("media:/lvl/", false);
    EXPECT_EQ(text(flat), "A media:/lvl/top.txt\n\nI  max open: 0 bytes read: 0");
    IOEngine::instance_ = nullptr;
}
