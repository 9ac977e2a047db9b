/*
 * Runs the Win32 file calls against a real temporary folder and checks their results from outside,
 * through streams, std::filesystem and POSIX calls. The fixture gives each test its own folder and
 * helpers that bypass the Win32 layer, so that a fault there cannot hide itself. A typical test
 * prepares files with those helpers, makes the Win32 call, reads GetLastError before anything else
 * can change it, and then looks at what is on disk. Scripted failures and the disk budget are
 * settings outside the fixture object, so they are cleared after every test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "TestSupport/TempFolder.h"

namespace {

class Win32FileTest : public ::testing::Test {
protected:
    // A failed assertion leaves a test early, so the clean-up stands here and not at the end of
    // the tests that need it. A budget of -1 lifts the limit.
    void TearDown() override {
        platform::clearFileFailures();
        platform::setDiskSpaceBudget(-1);
    }
    // Keeps the spelling it is given, so tests can ask for the same file in another case.
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    // Replaces what the file held. The temporary stream closes at the end of the statement, so the
    // bytes are in the file before the next call looks at it. The folder must exist, as a failed
    // open goes unreported.
    void makeFile(const std::string& relative, const std::string& content) const {
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    // A missing file reads as an empty string, so a test that must tell the two apart checks for
    // existence as well.
    std::string content(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Must stay declared before root_, which is initialised from it.
    TempFolder folder_{"win32file"};
    const std::string root_ = folder_.path();
};

TEST_F(Win32FileTest, ComponentsResolveWithoutCaseAndWithEitherSeparator) {
    std::filesystem::create_directories(path("Media/Textures"));
    makeFile("Media/Textures/Sky.DDS", "sky");
    // Each component below the root differs in case from the one on disk, and the separators are
    // backslashes.
    std::string windowsStyle = root_ + "\\media\\TEXTURES\\sky.dds";
    EXPECT_EQ(platform::resolveFilePath(windowsStyle), path("Media/Textures/Sky.DDS"));

    HANDLE file = CreateFileA(windowsStyle.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD read = 0;
    // Asks for 8 bytes of a 3-byte file: a short read succeeds and reports the 3 bytes it got.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof(buffer), &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "sky");
    EXPECT_TRUE(CloseHandle(file));

    // A missing tail keeps the caller's spelling, so new files get the name asked for.
    EXPECT_EQ(platform::resolveFilePath(root_ + "/MEDIA/New/File.txt"), path("Media/New/File.txt"));
}

TEST_F(Win32FileTest, NewSpellingIsSeenAfterTheFolderChanges) {
    std::filesystem::create_directories(path("dir"));
    // Only the folder exists yet, so it takes its spelling from the disk and the file name stays
    // as asked. This call also makes the layer list the folder, which the next step relies on.
    EXPECT_EQ(platform::resolveFilePath(path("DIR/A.txt")), path("dir/A.txt"));
    // Created behind the stand-in's back: the folder's change time drops the cached listing.
    makeFile("dir/a.TXT", "x");
    EXPECT_EQ(platform::resolveFilePath(path("DIR/A.txt")), path("dir/a.TXT"));
}

TEST_F(Win32FileTest, OpenFindsFilesChangedSinceTheFolderWasListed) {
    std::filesystem::create_directories(path("Dir"));
    makeFile("Dir/First.txt", "1");
    // Opening by another spelling makes the layer list the folder while it holds First.txt.
    HANDLE file = CreateFileA(path("dir/first.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // Renamed behind the stand-in's back after its listing of the folder.
    std::filesystem::rename(path("Dir/First.txt"), path("Dir/FIRST.txt"));
    // The name from the earlier listing is gone, so this succeeds only if the folder is looked at
    // again.
    file = CreateFileA(path("dir/first.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    std::filesystem::remove(path("Dir/FIRST.txt"));
    // A remembered name must not turn into an open file or another error once the file is deleted.
    EXPECT_EQ(CreateFileA(path("dir/first.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A creating open looks at the folder first, so it never makes a second spelling.
    makeFile("Dir/Second.txt", "2");
    file = CreateFileA(path("dir/second.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // This check is exact in case: had the open missed Second.txt, OPEN_ALWAYS would have created
    // a second file here.
    EXPECT_FALSE(std::filesystem::exists(path("Dir/second.txt")));
}

// One row of the table: a disposition, whether the file is there beforehand, and what must come of
// it.
struct DispositionCase {
    DWORD disposition;
    // When true, the file is made with the content "old" before the open.
    bool exists;
    bool opens;
    // Expected last error, also for an open that succeeds: CREATE_ALWAYS and OPEN_ALWAYS report
    // ERROR_ALREADY_EXISTS together with a valid handle when the file was there.
    DWORD error;
    std::string contentAfter;  // what the file holds after open and close
};

TEST_F(Win32FileTest, DispositionsBehaveAsOnWindows) {
    const DispositionCase cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    int index = 0;
    for (const DispositionCase& c : cases) {
        // A name of its own for each row, so no row sees a file left by an earlier one.
        std::string name = "case" + std::to_string(index++) + ".bin";
        if (c.exists) makeFile(name, "old");
        HANDLE file = CreateFileA(path(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read at once, before the checks and CloseHandle can change it.
        DWORD error = GetLastError();
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << name;
        EXPECT_EQ(error, c.error) << name;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        bool present = std::filesystem::exists(path(name));
        // A refused CREATE_NEW must leave the old file in place, and a refused OPEN_EXISTING or
        // TRUNCATE_EXISTING must not create one.
        EXPECT_EQ(present, c.exists || c.opens) << name;
        if (present) {
            EXPECT_EQ(content(name), c.contentAfter) << name;
        }
    }
}

TEST_F(Win32FileTest, AccessMaskLimitsReadsAndWrites) {
    makeFile("a.txt", "abc");
    HANDLE reader = CreateFileA(path("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Starts at 7 so that the 0 checked below can only come from the call, which resets the count
    // even when it refuses to write.
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(written, 0u);
    CloseHandle(reader);

    HANDLE writer = CreateFileA(path("a.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    char buffer[4];
    DWORD read = 0;
    // Write access does not include read access, just as the reader above could not write.
    EXPECT_FALSE(ReadFile(writer, buffer, 3, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(writer);
    // A closed handle is stale, not reused.
    EXPECT_FALSE(ReadFile(writer, buffer, 3, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A handle without write access keeps the size its open found, however the file changes after; a handle that may
// write has none to keep, nor has a handle that is no open file.
TEST_F(Win32FileTest, AReaderKeepsTheSizeItsOpenFound) {
    makeFile("grow.bin", "12345");
    const struct {
        DWORD access;
        DWORD disposition;
        // Whether fileSizeAtOpen must have a size for such a handle.
        bool kept;
    } cases[] = {{GENERIC_READ, OPEN_EXISTING, true},
                 {GENERIC_READ, OPEN_ALWAYS, true},
                 {GENERIC_WRITE, OPEN_EXISTING, false},
                 {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false},
                 {GENERIC_ALL, OPEN_EXISTING, false}};
    for (const auto& c : cases) {
        // The round before left nine bytes, so the file goes back to five before each open.
        makeFile("grow.bin", "12345");
        HANDLE file = CreateFileA(path("grow.bin").c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.access;
        // Grows the file behind the open handle: the size at open stays 5 while the current size
        // becomes 9.
        std::ofstream(path("grow.bin"), std::ios::binary | std::ios::app) << "6789";
        int64_t kept = -1;
        EXPECT_EQ(platform::fileSizeAtOpen(file, kept), c.kept) << c.access;
        if (c.kept) {
            EXPECT_EQ(kept, 5);
        }
        LARGE_INTEGER now;
        // The current size is reported for every kind of handle, so the kept size does not replace
        // it.
        ASSERT_TRUE(GetFileSizeEx(file, &now));
        EXPECT_EQ(now.QuadPart, 9) << c.access;
        if (c.access == GENERIC_READ) {
            // Reads of the file wait for its bytes as ever: all nine come back in one call.
            char buffer[16] = {};
            DWORD read = 0;
            ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &read, nullptr));
            EXPECT_EQ(std::string(buffer, read), "123456789");
        }
        CloseHandle(file);
        // The kept size goes with the handle: closing must end it even for a reader that had one.
        EXPECT_FALSE(platform::fileSizeAtOpen(file, kept)) << "a closed handle";
    }
    int64_t size = 0;
    EXPECT_FALSE(platform::fileSizeAtOpen(INVALID_HANDLE_VALUE, size));
    EXPECT_FALSE(platform::fileSizeAtOpen(nullptr, size));
}

TEST_F(Win32FileTest, FolderIsNotOpenedAsFile) {
    std::filesystem::create_directories(path("sub"));
    // The folder exists, so the error is a denied access and not a missing file.
    HANDLE file = CreateFileA(path("sub").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // CREATE_ALWAYS creates a file but not the folder above it, and a missing folder has an error
    // of its own.
    file = CreateFileA(path("nowhere/x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Win32FileTest, PointerSizeAndEndOfFileBeyondFourGiB) {
    HANDLE file = CreateFileA(path("big.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER distance;
    // 4 GiB plus 16 bytes, so the size needs both 32-bit halves: high 1 and low 0x10. A size cut
    // to 32 bits would read as 16.
    distance.QuadPart = 0x100000010ll;  // sparse: nothing is written before it
    LARGE_INTEGER position;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_BEGIN));
    EXPECT_EQ(position.QuadPart, 0x100000010ll);
    // Moving the pointer past the end does not change the size; this call extends the file up to
    // the pointer.
    ASSERT_TRUE(SetEndOfFile(file));
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), 0x10u);
    EXPECT_EQ(high, 1u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 0x100000010ll);

    LONG moveHigh = -1;  // the high part carries the sign of the 64-bit distance
    // High -1 and low -16 together are the distance -16. From the end that gives 0x100000000, so
    // the low half returned is 0 and the high half comes back as 1.
    EXPECT_EQ(SetFilePointer(file, -16, &moveHigh, FILE_END), 0u);
    EXPECT_EQ(moveHigh, 1);
    distance.QuadPart = -1;
    // A target before the start of the file is refused.
    EXPECT_FALSE(SetFilePointerEx(file, distance, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    CloseHandle(file);
}

TEST_F(Win32FileTest, DiskBudgetMakesWritesFailWithDiskFull) {
    HANDLE file =
        CreateFileA(path("full.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Set after the file is created, so that only the writes below draw on it.
    platform::setDiskSpaceBudget(5);
    ULARGE_INTEGER available;
    // The budget also answers the question for free space, so a caller that asks first sees the
    // same limit its writes will meet.
    ASSERT_TRUE(GetDiskFreeSpaceExA(root_.c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(available.QuadPart, 5u);
    DWORD written = 0;
    // Takes 3 of the 5 bytes and leaves 2.
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    // Only 2 of the 4 bytes fit. They are written and counted although the call fails, so a caller
    // must not take a failure to mean that the file is unchanged.
    EXPECT_FALSE(WriteFile(file, "defg", 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 2u);
    CloseHandle(file);
    EXPECT_EQ(content("full.bin"), "abcde");
}

TEST_F(Win32FileTest, ScriptedFailuresHitTheNamedPathOnly) {
    makeFile("keep.txt", "k");
    makeFile("other.txt", "o");
    // The path is matched by its ending here, not by the full name, and the last argument is the
    // number of calls that fail.
    platform::injectFileFailure(platform::FileOperation::Open, "keep.txt", ERROR_SHARING_VIOLATION, 1);
    EXPECT_EQ(CreateFileA(path("keep.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    HANDLE other = CreateFileA(path("other.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    // Used up after one call.
    HANDLE keep = CreateFileA(path("keep.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(keep, INVALID_HANDLE_VALUE);
    // A count of -1 does not run out, so both reads below fail. It also reaches a handle opened
    // before the failure was set up.
    platform::injectFileFailure(platform::FileOperation::Read, "keep.txt", ERROR_FILE_CORRUPT, -1);
    char c;
    DWORD read;
    EXPECT_FALSE(ReadFile(keep, &c, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_CORRUPT);
    EXPECT_FALSE(ReadFile(keep, &c, 1, &read, nullptr));
    CloseHandle(keep);
}

TEST_F(Win32FileTest, MoveReplacesOnlyWhenAsked) {
    makeFile("new.txt", "new");
    makeFile("old.txt", "old");
    // Without the replace flag an existing target stops the move.
    EXPECT_FALSE(MoveFileExA(path("new.txt").c_str(), path("old.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Both names are found in another case, and the target keeps its spelling on disk: the next
    // line reads it as old.txt.
    EXPECT_TRUE(MoveFileExA(path("NEW.TXT").c_str(), path("Old.Txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(content("old.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(path("new.txt")));
    // The first move took the source away, so moving it again finds nothing.
    EXPECT_FALSE(MoveFileExA(path("new.txt").c_str(), path("x.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32FileTest, FoldersAndAttributes) {
    EXPECT_TRUE(CreateDirectoryA(path("Sub").c_str(), nullptr));
    // Differs only in case from the folder just made, so it counts as the same one.
    EXPECT_FALSE(CreateDirectoryA(path("sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last component is created, and here its parent is missing.
    EXPECT_FALSE(CreateDirectoryA(path("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(path("SUB").c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    makeFile("Sub/f.txt", "1234");
    // A folder must be empty before it can be removed; the same call succeeds at the end, once the
    // file is gone.
    EXPECT_FALSE(RemoveDirectoryA(path("sub").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path("sub/F.TXT").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Deleting a file does not work on a folder, even under its right name.
    EXPECT_FALSE(DeleteFileA(path("sub").c_str()));
    EXPECT_TRUE(DeleteFileA(path("sub/f.txt").c_str()));
    EXPECT_EQ(GetFileAttributesA(path("sub/f.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryA(path("sub").c_str()));
}

// A colon stands only after a drive letter: the path of an unmapped storage prefix makes no folder or file.
TEST_F(Win32FileTest, AColonOutsideADriveLetterIsNoName) {
    const std::string prefixed = path("pmedia:");
    EXPECT_FALSE(CreateDirectoryA(prefixed.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // The folder does not exist either, but the invalid name is what gets reported, not a missing
    // path.
    EXPECT_EQ(CreateFileA((prefixed + "/body.aof").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    makeFile("a.txt", "a");
    EXPECT_FALSE(MoveFileExA(path("a.txt").c_str(), path("b:c.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // A refused move must leave its source where it was.
    EXPECT_EQ(content("a.txt"), "a");
    EXPECT_FALSE(std::filesystem::exists(prefixed));
    EXPECT_FALSE(std::filesystem::exists(path("b:c.txt")));
}

// A file that Linux holds under such a name (made by another program) is no more found than opened: existence,
// attributes, listing, reading and deleting all answer the same.
TEST_F(Win32FileTest, AColonOutsideADriveLetterFindsNothingThatExists) {
    // Made through the standard library, since CreateDirectoryA refuses such a name.
    std::filesystem::create_directories(path("Media:"));
    makeFile("Media:/ghost.txt", "boo");
    const std::string ghost = path("Media:/ghost.txt");
    // These two only receive output. The cases below capture them by reference, and their content
    // is not checked.
    WIN32_FILE_ATTRIBUTE_DATA data;
    WIN32_FIND_DATAA found;
    // The name of the call for the failure message, and a function that returns true when the call
    // refused the path.
    struct Case {
        const char* call;
        std::function<bool()> refused;
    };
    const Case cases[] = {
        {"GetFileAttributesA", [&] { return GetFileAttributesA(ghost.c_str()) == INVALID_FILE_ATTRIBUTES; }},
        {"GetFileAttributesExA", [&] { return !GetFileAttributesExA(ghost.c_str(), GetFileExInfoStandard, &data); }},
        {"FindFirstFileA",
         [&] { return FindFirstFileA((path("Media:") + "/*").c_str(), &found) == INVALID_HANDLE_VALUE; }},
        {"CreateFileA",
         [&] {
             return CreateFileA(ghost.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr) ==
                    INVALID_HANDLE_VALUE;
         }},
        {"DeleteFileA", [&] { return !DeleteFileA(ghost.c_str()); }},
        {"RemoveDirectoryA", [&] { return !RemoveDirectoryA(path("Media:").c_str()); }},
    };
    for (const Case& c : cases) {
        // Clears the error of the case before, so that each call has to set ERROR_INVALID_NAME
        // itself.
        SetLastError(ERROR_SUCCESS);
        EXPECT_TRUE(c.refused()) << c.call;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << c.call;
    }
    // The refused delete and folder removal have left the file and its content alone.
    EXPECT_EQ(content("Media:/ghost.txt"), "boo");
}

TEST_F(Win32FileTest, FindListsMatchesWithDotEntries) {
    std::filesystem::create_directories(path("dir/Folder"));
    makeFile("dir/A.txt", "a");
    makeFile("dir/b.DDS", "b");
    std::set<std::string> all;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root_ + "\\dir\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already filled in the first entry, so it is taken before the next one is
    // asked for.
    do {
        all.insert(data.cFileName);
    } while (FindNextFileA(find, &data));
    // Tells the normal end of the listing from a real failure, and must be read before FindClose.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    // Compared as a set, so the order in which entries come does not matter.
    EXPECT_EQ(all, (std::set<std::string>{".", "..", "A.txt", "Folder", "b.DDS"}));

    // The pattern ignores case as paths do: *.dds finds b.DDS, and the name comes back as it is on
    // disk.
    find = FindFirstFileA(path("DIR/*.dds").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "b.DDS");
    EXPECT_FALSE(FindNextFileA(find, &data));
    FindClose(find);

    // No match in a folder that exists is a missing file, while a missing folder is a missing
    // path.
    EXPECT_EQ(FindFirstFileA(path("dir/*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA(path("missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Win32FileTest, FullPathNameFoldsDotsAndReportsSize) {
    char buffer[512];
    LPSTR part = nullptr;
    // The x folder does not exist and need not: the dots are folded in the text alone, and
    // backslashes come out as slashes.
    std::string given = root_ + "\\x\\..\\y\\.\\z.txt";
    DWORD length = GetFullPathNameA(given.c_str(), sizeof(buffer), buffer, &part);
    EXPECT_EQ(std::string(buffer), root_ + "/y/z.txt");
    EXPECT_EQ(length, std::string(buffer).size());
    // The part pointer points into the buffer, at the last component.
    EXPECT_STREQ(part, "z.txt");
    // With too little room the result is the size needed including the terminating zero, one more
    // than the length returned on success.
    EXPECT_EQ(GetFullPathNameA(given.c_str(), 4, buffer, nullptr), length + 1);
}

TEST_F(Win32FileTest, WriteTimeFollowsChangesAndCanBeSet) {
    HANDLE file = CreateFileA(path("t.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME stamp;
    // A whole number of seconds, so nothing is lost in the steps of 100 ns that a FILETIME counts
    // in.
    ULONGLONG value = platform::fileTimeFromUnixNanoseconds(1000000000ll * 1700000000ll);
    stamp.dwLowDateTime = static_cast<DWORD>(value);
    stamp.dwHighDateTime = static_cast<DWORD>(value >> 32);
    // The null pointers leave creation and access time alone; only the write time is set.
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
    FILETIME back;
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &back));
    EXPECT_EQ(back.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(back.dwHighDateTime, stamp.dwHighDateTime);
    CloseHandle(file);
    // Checked through stat as well, since equal errors in setting and reading would cancel out in
    // the comparison above.
    struct stat st;
    ASSERT_EQ(stat(path("t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
}

// Opens a FIFO from the other side when the open under test has not come back
// within the bound, so that an open that blocks ends (and fails the test)
// instead of hanging the run.
class FifoUnblocker {
public:
    // Starts the watching thread at once, with its own copy of the path. It waits up to 5 seconds
    // for the destructor to set done_ and opens the FIFO only when that does not happen.
    explicit FifoUnblocker(const std::string& fifo)
        : thread_([this, fifo] {
              std::unique_lock<std::mutex> lock(mutex_);
              // The predicate checks done_ under the lock, so a notification sent before the wait
              // began is not missed and a spurious wake-up does not end the wait.
              if (cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) return;
              // Read and write at once: never blocks, and meets either kind of open.
              int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
              // Having the other side open for a moment is enough to let the blocked open return.
              if (fd >= 0) ::close(fd);
          }) {}
    // Ends the wait early when the open came back in time, so a passing case does not cost 5
    // seconds.
    ~FifoUnblocker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        // The thread uses the members of this object, so it must have ended before they are
        // destroyed.
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    // Declared last so that the mutex, the condition variable and the flag exist before the thread
    // starts to use them.
    std::thread thread_;
};

// Only regular files open as files: a FIFO, a device or a socket is refused
// at once, with the error a folder gets, and is left as it was.
TEST_F(Win32FileTest, NonRegularFilesAreRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    struct Case {
        DWORD access;
        DWORD disposition;
    } cases[] = {
        {GENERIC_READ, OPEN_EXISTING},  {GENERIC_WRITE, OPEN_EXISTING}, {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
        {GENERIC_WRITE, CREATE_ALWAYS}, {GENERIC_WRITE, OPEN_ALWAYS},   {GENERIC_WRITE, TRUNCATE_EXISTING},
        {GENERIC_READ, OPEN_ALWAYS},
    };
    for (const Case& c : cases) {
        HANDLE file = INVALID_HANDLE_VALUE;
        DWORD error = 0;
        {
            // Lives only around the open. The error is read inside this scope too, before the
            // destructor does its work.
            FifoUnblocker unblocker(path("pipe"));
            file = CreateFileA(path("pipe").c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            error = GetLastError();
        }
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.access << " " << c.disposition;
        EXPECT_EQ(error, ERROR_ACCESS_DENIED) << c.access << " " << c.disposition;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        struct stat st;
        // Still a FIFO: not removed and not replaced by a regular file, which matters most for
        // CREATE_ALWAYS and TRUNCATE_EXISTING.
        ASSERT_EQ(lstat(path("pipe").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    // A device is refused even though opening this one would not block.
    HANDLE device = CreateFileA("/dev/null", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(device, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);

    // Regular files still open for every kind of access, and reads still wait for their bytes.
    makeFile("plain.txt", "abc");
    HANDLE plain = CreateFileA(path("plain.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    char buffer[4] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(plain, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "abc");
    CloseHandle(plain);
}

// base + distance is computed with overflow checks: a move whose target does
// not fit 64 bits is an invalid parameter, not a wrap-around.
TEST_F(Win32FileTest, FilePointerMovesThatOverflowAreRefused) {
    makeFile("ten.bin", "0123456789");
    HANDLE file = CreateFileA(path("ten.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Each move starts at position 5 in a file of 10 bytes. From the end, LLONG_MAX - 5 overflows
    // by 5, and -11 lands on -1. LLONG_MIN from position 5 does not overflow but is far below 0,
    // hence the other error.
    struct Case {
        DWORD method;
        LONGLONG distance;
        DWORD error;
    } cases[] = {
        {FILE_CURRENT, LLONG_MAX, ERROR_INVALID_PARAMETER},
        {FILE_END, LLONG_MAX, ERROR_INVALID_PARAMETER},
        {FILE_END, LLONG_MAX - 5, ERROR_INVALID_PARAMETER},
        {FILE_CURRENT, LLONG_MIN, ERROR_NEGATIVE_SEEK},
        {FILE_END, -11, ERROR_NEGATIVE_SEEK},
        {FILE_BEGIN, -1, ERROR_NEGATIVE_SEEK},
    };
    for (const Case& c : cases) {
        LARGE_INTEGER to;
        to.QuadPart = 5;
        ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
        LARGE_INTEGER move;
        move.QuadPart = c.distance;
        LARGE_INTEGER position;
        // A value no real position can have, so an output written by a refused move would show.
        position.QuadPart = -7;
        EXPECT_FALSE(SetFilePointerEx(file, move, &position, c.method)) << c.method << " " << c.distance;
        EXPECT_EQ(GetLastError(), c.error) << c.method << " " << c.distance;
        EXPECT_EQ(position.QuadPart, -7) << "no position is reported for a refused move";
        LARGE_INTEGER zero;
        // Moving by 0 from the current position asks where the pointer is: a refused move must
        // have left it at 5.
        zero.QuadPart = 0;
        ASSERT_TRUE(SetFilePointerEx(file, zero, &position, FILE_CURRENT));
        EXPECT_EQ(position.QuadPart, 5) << c.method << " " << c.distance;
    }
    CloseHandle(file);
}

// File times convert without overflow over the whole range a file can carry,
// also outside the years 1677-2262 that nanoseconds in 64 bits cover; what no
// file time can express is an invalid parameter.
TEST_F(Win32FileTest, FileTimesOutsideTheNanosecondRange) {
    const ULONGLONG ticksPerSecond = 10000000ull;
    // Ticks of 100 ns between the start of 1601, where file times begin, and the start of 1970.
    const ULONGLONG unixEpoch = 116444736000000000ull;
    const int64_t seconds[] = {
        10413792000ll,  // 2300-01-01
        13569465600ll,  // 2400-01-01
        1700000000ll,   // 2023, inside the range
        -9500000000ll,  // 1668, before the range (kept only where the file system can)
    };
    makeFile("t.txt", "");
    for (int64_t s : seconds) {
        // Stamped from outside, read through GetFileTime and GetFileAttributesExA.
        struct timespec times[2];
        times[0].tv_sec = s;
        times[0].tv_nsec = 0;
        times[1] = times[0];
        // Sets the time without the Win32 layer, so that reading is tested apart from writing.
        ASSERT_EQ(utimensat(AT_FDCWD, path("t.txt").c_str(), times, 0), 0);
        struct stat st;
        ASSERT_EQ(stat(path("t.txt").c_str(), &st), 0);
        // The file system may clamp what it cannot store; the stored time is the reference.
        const int64_t stored = st.st_mtim.tv_sec;
        // The sum is done in signed numbers because the stored seconds are negative before 1970;
        // the result is positive again for times after 1601. The nanoseconds are cut down to whole
        // ticks.
        const ULONGLONG expected =
            static_cast<ULONGLONG>(static_cast<int64_t>(unixEpoch) + stored * static_cast<int64_t>(ticksPerSecond)) +
            static_cast<ULONGLONG>(st.st_mtim.tv_nsec / 100);
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(path("t.txt").c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(
            (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime,
            expected)
            << s;

        // Stamped through SetFileTime and read back.
        HANDLE file = CreateFileA(path("t.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // Seven seconds later than the stamp set above, so a SetFileTime that did nothing would be
        // noticed. For a negative time the unsigned product wraps, and adding the epoch wraps it
        // back to the right value.
        const ULONGLONG value = unixEpoch + static_cast<ULONGLONG>(s + 7) * ticksPerSecond;
        FILETIME stamp{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp)) << s;
        CloseHandle(file);
        ASSERT_EQ(stat(path("t.txt").c_str(), &st), 0);
        // The file system may not be able to hold a time before 1970, so only the later ones are
        // compared on disk.
        if (s > 0) {
            EXPECT_EQ(st.st_mtim.tv_sec, s + 7);
        }

        int64_t nanoseconds = 0;
        // The largest signed 64-bit number of nanoseconds is about 9,223,372,036.85 seconds. The
        // years 2300, 2400 and 1668 lie outside it and 2023 inside, and the added 7 seconds move
        // none of them across.
        const bool inRange = s > -9223372036ll && s < 9223372036ll;
        EXPECT_EQ(platform::unixNanosecondsFromFileTime(value, nanoseconds), inRange) << s;
        if (inRange) {
            EXPECT_EQ(nanoseconds, (s + 7) * 1000000000ll);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
    }
    // The top bit set is no file time.
    HANDLE file = CreateFileA(path("t.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The low half comes first, so this sets only the highest of the 64 bits.
    FILETIME invalid{0u, 0x80000000u};
    EXPECT_FALSE(SetFileTime(file, nullptr, nullptr, &invalid));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(file);
}

// The replacement takes the replaced file's place and mode; the final path of
// a handle opened through a link is the file the link names.
TEST_F(Win32FileTest, ReplaceKeepsTheModeAndFinalPathFollowsLinks) {
    makeFile("old.cfg", "old");
    makeFile("new.tmp", "new");
    // The two files get different modes, so the mode found afterwards tells which one was kept.
    ASSERT_EQ(chmod(path("old.cfg").c_str(), 0600), 0);
    ASSERT_EQ(chmod(path("new.tmp").c_str(), 0644), 0);
    ASSERT_TRUE(ReplaceFileA(path("OLD.cfg").c_str(), path("new.tmp").c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                             nullptr, nullptr));
    EXPECT_EQ(content("old.cfg"), "new");
    struct stat st;
    ASSERT_EQ(stat(path("old.cfg").c_str(), &st), 0);
    // The mask drops the file type and leaves the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The replacement is moved, not copied, so its old name is gone.
    EXPECT_FALSE(std::filesystem::exists(path("new.tmp")));

    makeFile("other.tmp", "x");
    // There must be a file to replace: a missing one is not created from the replacement.
    EXPECT_FALSE(ReplaceFileA(path("missing.cfg").c_str(), path("other.tmp").c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A backup name is refused as an invalid parameter, and the check below shows that old.cfg has
    // not been touched by then.
    EXPECT_FALSE(
        ReplaceFileA(path("old.cfg").c_str(), path("other.tmp").c_str(), path("backup").c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(content("old.cfg"), "new");

    std::filesystem::create_directories(path("real"));
    makeFile("real/target.cfg", "t");
    ASSERT_EQ(symlink(path("real/target.cfg").c_str(), path("link.cfg").c_str()), 0);
    // An access of 0 is enough for a handle that is only asked for its path.
    HANDLE file = CreateFileA(path("link.cfg").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[4096];
    DWORD length = GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    // The temporary folder may itself lie behind a link, so the expected path is resolved as well
    // instead of being put together from the root.
    char* real = realpath(path("real/target.cfg").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(std::string(buffer, length), std::string(real));
    // A buffer of 4 is too small: the result is the size needed with the terminating zero, and the
    // last error tells this from success.
    EXPECT_EQ(GetFinalPathNameByHandleA(file, buffer, 4, FILE_NAME_NORMALIZED), std::strlen(real) + 1);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // realpath allocated this string because it was given no buffer, so it must be freed here.
    free(real);
    CloseHandle(file);
}

}  // namespace
