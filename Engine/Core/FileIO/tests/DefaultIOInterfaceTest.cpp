/*
 * Runs DefaultIOInterface on real files in a temporary folder and checks its results, its failure
 * values and the messages it raises. The fixture gives each test a new folder, message recorder
 * and interface, while platform hooks make opens and reads fail or the disk run full. Those hooks
 * live outside the fixture and have to be reset after a test. Tests that change the current folder
 * collect their results first, change back, and only then judge them.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <thread>

#include "FileIO/DefaultIOInterface.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/ThreadEvent.h"
#include "FileIOTestSupport.h"

namespace {
class DefaultIOInterfaceTest : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so a leftover failure or disk budget does not reach the
    // next test.
    void TearDown() override {
        platform::clearFileFailures();
        platform::setDiskSpaceBudget(-1);
    }
    TempFolder folder_;
    RecordingMessages messages_;
    // Declared after messages_, whose address it takes: the recorder is built before the interface
    // and destroyed after it. The 3 comes back in the recorded events, as in "begin 3".
    ref_ptr<DefaultIOInterface> io_{new DefaultIOInterface(&messages_, 3)};
};
}  // namespace

TEST_F(DefaultIOInterfaceTest, MissingFilesAndFolders) {
    EXPECT_EQ(io_->open(folder_ / "missing.txt", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING), IO_INVALID_HANDLE);
    // A missing file is an ordinary answer to the caller and raises no message.
    EXPECT_TRUE(messages_.events().empty());
    std::filesystem::create_directories(folder_ / "sub");
    // A folder by that name does not count as a file.
    EXPECT_FALSE(io_->doesFileExist(folder_ / "sub"));
    EXPECT_EQ(io_->getFileSize(folder_ / "missing.txt"), 0u);
    EXPECT_EQ(io_->getLastFileWriteTime(folder_ / "missing.txt"), 0u);
}

TEST_F(DefaultIOInterfaceTest, WriteThenReadBackWithMixedSeparators) {
    std::filesystem::create_directories(folder_ / "Data");
    // The folder on disk is "Data"; the read below proves that the file landed there and not in a
    // second folder named "DATA".
    std::string windowsPath = folder_.path() + "\\DATA\\Save.bin";
    IONativeHandle handle = io_->open(windowsPath, IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
    ASSERT_NE(handle, IO_INVALID_HANDLE);
    EXPECT_TRUE(io_->write(handle, "hello", 5));
    EXPECT_TRUE(io_->close(handle));
    EXPECT_EQ(folder_.read("Data/Save.bin"), "hello");
    EXPECT_EQ(messages_.events(), (std::vector<std::string>{"begin 3", "end 3"}));

    handle = io_->open(folder_ / "data/save.BIN", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(handle, IO_INVALID_HANDLE);
    EXPECT_EQ(io_->getFileSize(handle), 5u);
    char buffer[8] = {};
    uint64_t read = 0;
    // Asking for 8 bytes of a 5-byte file succeeds, with the count telling how many came.
    EXPECT_TRUE(io_->read(handle, buffer, sizeof(buffer), read));
    EXPECT_EQ(std::string(buffer, read), "hello");
    EXPECT_EQ(io_->getFilePointer(handle), 5u);
    // Offset 1 of "hello", so the next two bytes are "el".
    EXPECT_TRUE(io_->setFilePointer(handle, IOMOVE_BEGIN, 1));
    EXPECT_TRUE(io_->read(handle, buffer, 2, read));
    EXPECT_EQ(std::string(buffer, read), "el");
    EXPECT_TRUE(io_->close(handle));
    EXPECT_EQ(io_->getFileSize(folder_ / "DATA/SAVE.BIN"), 5u);
    EXPECT_NE(io_->getLastFileWriteTime(folder_ / "data/save.bin"), 0u);
}

// A reader's size at open stays what the open found; a writer's follows its own writes.
TEST_F(DefaultIOInterfaceTest, TheSizeAtOpenIsTheReadersAndTheWritersNow) {
    folder_.write("s.bin", "abc");
    IONativeHandle reader = io_->open(folder_ / "s.bin", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(reader, IO_INVALID_HANDLE);
    IONativeHandle writer = io_->open(folder_ / "s.bin", IO_ACCESS_WRITE, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(writer, IO_INVALID_HANDLE);
    // An existing file opens with the pointer at its start; without this move the write would
    // replace "abc" instead of growing the file to 3 + 4 = 7 bytes.
    ASSERT_TRUE(io_->setFilePointer(writer, IOMOVE_END, 0));
    EXPECT_TRUE(io_->write(writer, "defg", 4));
    EXPECT_EQ(io_->getFileSizeAtOpen(reader), 3);
    // The reader's handle still sees the present size when asked for it; only its size at open
    // stays 3.
    EXPECT_EQ(io_->getFileSize64(reader), 7);
    EXPECT_EQ(io_->getFileSizeAtOpen(writer), 7);
    EXPECT_TRUE(io_->close(writer));
    EXPECT_TRUE(io_->close(reader));
}

TEST_F(DefaultIOInterfaceTest, UnbufferedOpenReadsOnly) {
    folder_.write("u.bin", "unbuffered");
    IONativeHandle handle = io_->open(folder_ / "u.bin", IO_ACCESS_UNBUFFERED_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(handle, IO_INVALID_HANDLE);
    char buffer[16];
    uint64_t read = 0;
    EXPECT_TRUE(io_->read(handle, buffer, sizeof(buffer), read));
    EXPECT_EQ(std::string(buffer, read), "unbuffered");
    EXPECT_FALSE(io_->write(handle, "x", 1));
    io_->close(handle);
}

TEST_F(DefaultIOInterfaceTest, FullDiskIsReportedAfterTheWriteEnds) {
    IONativeHandle handle = io_->open(folder_ / "full.bin", IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
    ASSERT_NE(handle, IO_INVALID_HANDLE);
    // Room for three bytes, while the write below asks for six.
    platform::setDiskSpaceBudget(3);
    // A short write is a failed write, not a success.
    EXPECT_FALSE(io_->write(handle, "abcdef", 6));
    io_->close(handle);
    // "full" comes after "end", so the write is no longer counted as in progress when the message
    // is raised.
    EXPECT_EQ(messages_.events(), (std::vector<std::string>{"begin 3", "end 3", "full 3"}));
    EXPECT_EQ(messages_.getWritesInProgress(), 0);
}

TEST_F(DefaultIOInterfaceTest, CorruptReadsAndOpensAreReported) {
    folder_.write("bad.bin", "x");
    // The last argument limits the failure to one open, so the same open succeeds just below.
    platform::injectFileFailure(platform::FileOperation::Open, "bad.bin", ERROR_FILE_CORRUPT, 1);
    EXPECT_EQ(io_->open(folder_ / "bad.bin", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING), IO_INVALID_HANDLE);
    EXPECT_EQ(messages_.events(), (std::vector<std::string>{"disc error"}));
    IONativeHandle handle = io_->open(folder_ / "bad.bin", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(handle, IO_INVALID_HANDLE);
    platform::injectFileFailure(platform::FileOperation::Read, "bad.bin", ERROR_DISK_CORRUPT, 1);
    char c;
    uint64_t read = 0;
    EXPECT_FALSE(io_->read(handle, &c, 1, read));
    // One event from the failed open and one from this read.
    EXPECT_EQ(messages_.events().size(), 2u);
    // Other errors are not shown to the user.
    platform::injectFileFailure(platform::FileOperation::Read, "bad.bin", ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(io_->read(handle, &c, 1, read));
    EXPECT_EQ(messages_.events().size(), 2u);
    io_->close(handle);
}

TEST_F(DefaultIOInterfaceTest, PositionsBeyondFourGiB) {
    IONativeHandle handle = io_->open(folder_ / "big.bin", IO_ACCESS_READ_WRITE, IODISPOSITION_CREATE_ALWAYS);
    ASSERT_NE(handle, IO_INVALID_HANDLE);
    ASSERT_TRUE(io_->setFilePointer(handle, IOMOVE_BEGIN, 0x100000000ll));
    // The low 32 bits of 0x100000000 are zero, so this call gives the same answer as at the file's
    // start; only the 64-bit one tells them apart.
    EXPECT_EQ(io_->getFilePointer(handle), 0u);
    EXPECT_EQ(io_->getFilePointer64(handle), 0x100000000ll);
    ASSERT_TRUE(io_->setFilePointer(handle, IOMOVE_CURRENT, 5));
    // Moves the end of the file out to the pointer, 0x100000000 + 5, without writing 4 GiB of
    // data.
    ASSERT_TRUE(io_->setEndOfFile(handle));
    // The 32-bit size does not cut a large file to its low part.
    EXPECT_EQ(io_->getFileSize(handle), IO_INVALID_SIZE);
    EXPECT_EQ(io_->getFileSize64(handle), 0x100000005ll);
    EXPECT_EQ(io_->getFileSize(folder_ / "big.bin"), IO_INVALID_SIZE);
    io_->close(handle);
}

TEST_F(DefaultIOInterfaceTest, FullPathNameLengthLimit) {
    std::string base = folder_.path() + "/";
    // The full form of a relative name is the current folder joined to it.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    std::string prefix = std::string(cwd) + "/";
    // Keeps the unsigned subtractions below from wrapping: a prefix of at most 199 characters
    // leaves at least 55 for the name.
    ASSERT_LT(prefix.size(), 200u);
    std::string fits(254 - prefix.size(), 'a');
    std::string tooLong(255 - prefix.size(), 'a');
    // The joined name is exactly 254 characters long and is still expanded; at 255 the name comes
    // back as it was given.
    EXPECT_EQ(io_->getFullPathName(fits), prefix + fits);
    EXPECT_EQ(io_->getFullPathName(tooLong), tooLong);
    // The folder "x" does not exist, so ".." is folded in the text and not looked up on disk.
    EXPECT_EQ(io_->getFullPathName(base + "x/../y.txt"), base + "y.txt");
}

TEST_F(DefaultIOInterfaceTest, FolderScansSplitFilesAndFolders) {
    folder_.write("dir/a.txt", "a");
    std::filesystem::create_directories(folder_ / "dir/sub");
    EXPECT_EQ(io_->listDirectories(folder_ / "dir", "*"), (std::vector<std::string>{"sub"}));
    EXPECT_EQ(io_->listFiles(folder_ / "dir", "*"), (std::vector<std::string>{"a.txt"}));
    // Folder and pattern match without regard to case, and the result keeps the spelling on disk.
    EXPECT_EQ(io_->listFiles(folder_.path() + "\\DIR\\", "*.TXT"), (std::vector<std::string>{"a.txt"}));
    EXPECT_TRUE(io_->listFiles(folder_ / "nowhere", "*").empty());

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir((folder_ / "dir").c_str()), 0);
    // An empty folder name lists the current folder, which the chdir above set to "dir"; its
    // subfolder "sub" is left out.
    std::vector<std::string> here = io_->listFiles("", "*");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(here, (std::vector<std::string>{"a.txt"}));
}

TEST_F(DefaultIOInterfaceTest, FoldersCreateAndRemoveOneLevel) {
    // The parent "a" does not exist yet, and missing parents are not made.
    EXPECT_FALSE(io_->createDirectory(folder_ / "a/b"));
    EXPECT_TRUE(io_->createDirectory(folder_ / "a"));
    // "A" finds the existing "a", so "b" is made inside it.
    EXPECT_TRUE(io_->createDirectory(folder_ / "A\\b"));
    EXPECT_TRUE(folder_.exists("a/b"));
    // Refused while "b" is still inside; emptying the folder first lets the same call succeed
    // below.
    EXPECT_FALSE(io_->removeDirectory(folder_ / "a"));
    EXPECT_TRUE(io_->removeDirectory(folder_ / "a/b"));
    EXPECT_TRUE(io_->removeDirectory(folder_ / "a"));
    folder_.write("f.txt", "1");
    EXPECT_TRUE(io_->deleteFile(folder_ / "F.TXT"));
    EXPECT_FALSE(io_->deleteFile(folder_ / "f.txt"));
}

TEST_F(DefaultIOInterfaceTest, ReadsHoldTheIOOwnership) {
    MemoryManager manager;
    folder_.write("r.txt", "data");
    IONativeHandle handle = io_->open(folder_ / "r.txt", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(handle, IO_INVALID_HANDLE);
    // This thread takes the ownership before the reader starts, so the reader's read has to wait
    // for it.
    manager.getIOOwnership("test", 33);
    ThreadEvent started("started");
    ThreadEvent finished("finished");
    std::thread reader([&] {
        started.signal();
        char buffer[4];
        uint64_t read = 0;
        io_->read(handle, buffer, 4, read);
        finished.signal();
    });
    ASSERT_TRUE(started.wait(10000));
    // The reader is running by now, and a read that ignored the ownership would have time to
    // finish within this wait.
    EXPECT_FALSE(finished.wait(100));
    manager.releaseIOOwnership();
    EXPECT_TRUE(finished.wait(10000));
    reader.join();
    io_->close(handle);
}

// An unmapped storage prefix names nothing: a file that sits under such a folder is neither found nor read.
TEST_F(DefaultIOInterfaceTest, ExistenceAgreesWithReadsOnAnUnmappedPrefix) {
    // A colon is legal in a POSIX folder name, so this file really exists and only the prefix rule
    // can hide it.
    folder_.write("Media:/ghost.txt", "boo");
    folder_.write("Media/ghost.txt", "here");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    const bool prefixedExists = io_->doesFileExist("Media:/ghost.txt");
    const IONativeHandle prefixed = io_->open("Media:/ghost.txt", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    const uint32_t prefixedSize = io_->getFileSize("Media:/ghost.txt");
    // The control: a plain relative path in other case is found from the same current folder, so
    // the lookup itself works.
    const bool plainExists = io_->doesFileExist("media/GHOST.txt");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_FALSE(prefixedExists);
    EXPECT_EQ(prefixed, IO_INVALID_HANDLE);
    EXPECT_EQ(prefixedSize, 0u);
    EXPECT_TRUE(plainExists);
    // The file is still there with its content, so the failures above were refusals and not a
    // missing file.
    EXPECT_EQ(folder_.read("Media:/ghost.txt"), "boo");
}
