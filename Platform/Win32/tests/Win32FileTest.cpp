#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "TestSupport/TempFolder.h"

namespace {

class Win32FileTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::clearFileFailures();
        platform::setDiskSpaceBudget(-1);
    }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    void makeFile(const std::string& relative, const std::string& content) const {
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    std::string content(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempFolder folder_{"win32file"};
    const std::string root_ = folder_.path();
};

TEST_F(Win32FileTest, ComponentsResolveWithoutCaseAndWithEitherSeparator) {
    std::filesystem::create_directories(path("Media/Textures"));
    makeFile("Media/Textures/Sky.DDS", "sky");
    std::string windowsStyle = root_ + "\\media\\TEXTURES\\sky.dds";
    EXPECT_EQ(platform::resolveFilePath(windowsStyle), path("Media/Textures/Sky.DDS"));

    HANDLE file = CreateFileA(windowsStyle.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof(buffer), &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "sky");
    EXPECT_TRUE(CloseHandle(file));

    // A missing tail keeps the caller's spelling, so new files get the name asked for.
    EXPECT_EQ(platform::resolveFilePath(root_ + "/MEDIA/New/File.txt"), path("Media/New/File.txt"));
}

TEST_F(Win32FileTest, NewSpellingIsSeenAfterTheFolderChanges) {
    std::filesystem::create_directories(path("dir"));
    EXPECT_EQ(platform::resolveFilePath(path("DIR/A.txt")), path("dir/A.txt"));
    // Created behind the stand-in's back: the folder's change time drops the cached listing.
    makeFile("dir/a.TXT", "x");
    EXPECT_EQ(platform::resolveFilePath(path("DIR/A.txt")), path("dir/a.TXT"));
}

TEST_F(Win32FileTest, OpenFindsFilesChangedSinceTheFolderWasListed) {
    std::filesystem::create_directories(path("Dir"));
    makeFile("Dir/First.txt", "1");
    HANDLE file = CreateFileA(path("dir/first.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // Renamed behind the stand-in's back after its listing of the folder.
    std::filesystem::rename(path("Dir/First.txt"), path("Dir/FIRST.txt"));
    file = CreateFileA(path("dir/first.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    std::filesystem::remove(path("Dir/FIRST.txt"));
    EXPECT_EQ(CreateFileA(path("dir/first.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A creating open looks at the folder first, so it never makes a second spelling.
    makeFile("Dir/Second.txt", "2");
    file = CreateFileA(path("dir/second.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_FALSE(std::filesystem::exists(path("Dir/second.txt")));
}

struct DispositionCase {
    DWORD disposition;
    bool exists;
    bool opens;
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
        std::string name = "case" + std::to_string(index++) + ".bin";
        if (c.exists) makeFile(name, "old");
        HANDLE file = CreateFileA(path(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << name;
        EXPECT_EQ(error, c.error) << name;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        bool present = std::filesystem::exists(path(name));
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
    EXPECT_FALSE(ReadFile(writer, buffer, 3, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(writer);
    // A closed handle is stale, not reused.
    EXPECT_FALSE(ReadFile(writer, buffer, 3, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Win32FileTest, FolderIsNotOpenedAsFile) {
    std::filesystem::create_directories(path("sub"));
    HANDLE file = CreateFileA(path("sub").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    file = CreateFileA(path("nowhere/x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Win32FileTest, PointerSizeAndEndOfFileBeyondFourGiB) {
    HANDLE file = CreateFileA(path("big.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER distance;
    distance.QuadPart = 0x100000010ll;  // sparse: nothing is written before it
    LARGE_INTEGER position;
    ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_BEGIN));
    EXPECT_EQ(position.QuadPart, 0x100000010ll);
    ASSERT_TRUE(SetEndOfFile(file));
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), 0x10u);
    EXPECT_EQ(high, 1u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 0x100000010ll);

    LONG moveHigh = -1;  // the high part carries the sign of the 64-bit distance
    EXPECT_EQ(SetFilePointer(file, -16, &moveHigh, FILE_END), 0u);
    EXPECT_EQ(moveHigh, 1);
    distance.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(file, distance, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    CloseHandle(file);
}

TEST_F(Win32FileTest, DiskBudgetMakesWritesFailWithDiskFull) {
    HANDLE file =
        CreateFileA(path("full.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    platform::setDiskSpaceBudget(5);
    ULARGE_INTEGER available;
    ASSERT_TRUE(GetDiskFreeSpaceExA(root_.c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(available.QuadPart, 5u);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_FALSE(WriteFile(file, "defg", 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 2u);
    CloseHandle(file);
    EXPECT_EQ(content("full.bin"), "abcde");
}

TEST_F(Win32FileTest, ScriptedFailuresHitTheNamedPathOnly) {
    makeFile("keep.txt", "k");
    makeFile("other.txt", "o");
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
    EXPECT_FALSE(MoveFileExA(path("new.txt").c_str(), path("old.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA(path("NEW.TXT").c_str(), path("Old.Txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(content("old.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(path("new.txt")));
    EXPECT_FALSE(MoveFileExA(path("new.txt").c_str(), path("x.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32FileTest, FoldersAndAttributes) {
    EXPECT_TRUE(CreateDirectoryA(path("Sub").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(path("sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA(path("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(path("SUB").c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    makeFile("Sub/f.txt", "1234");
    EXPECT_FALSE(RemoveDirectoryA(path("sub").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path("sub/F.TXT").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(DeleteFileA(path("sub").c_str()));
    EXPECT_TRUE(DeleteFileA(path("sub/f.txt").c_str()));
    EXPECT_EQ(GetFileAttributesA(path("sub/f.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryA(path("sub").c_str()));
}

TEST_F(Win32FileTest, FindListsMatchesWithDotEntries) {
    std::filesystem::create_directories(path("dir/Folder"));
    makeFile("dir/A.txt", "a");
    makeFile("dir/b.DDS", "b");
    std::set<std::string> all;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root_ + "\\dir\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        all.insert(data.cFileName);
    } while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(all, (std::set<std::string>{".", "..", "A.txt", "Folder", "b.DDS"}));

    find = FindFirstFileA(path("DIR/*.dds").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "b.DDS");
    EXPECT_FALSE(FindNextFileA(find, &data));
    FindClose(find);

    EXPECT_EQ(FindFirstFileA(path("dir/*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA(path("missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Win32FileTest, FullPathNameFoldsDotsAndReportsSize) {
    char buffer[512];
    LPSTR part = nullptr;
    std::string given = root_ + "\\x\\..\\y\\.\\z.txt";
    DWORD length = GetFullPathNameA(given.c_str(), sizeof(buffer), buffer, &part);
    EXPECT_EQ(std::string(buffer), root_ + "/y/z.txt");
    EXPECT_EQ(length, std::string(buffer).size());
    EXPECT_STREQ(part, "z.txt");
    EXPECT_EQ(GetFullPathNameA(given.c_str(), 4, buffer, nullptr), length + 1);
}

TEST_F(Win32FileTest, WriteTimeFollowsChangesAndCanBeSet) {
    HANDLE file = CreateFileA(path("t.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME stamp;
    ULONGLONG value = platform::fileTimeFromUnixNanoseconds(1000000000ll * 1700000000ll);
    stamp.dwLowDateTime = static_cast<DWORD>(value);
    stamp.dwHighDateTime = static_cast<DWORD>(value >> 32);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
    FILETIME back;
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &back));
    EXPECT_EQ(back.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(back.dwHighDateTime, stamp.dwHighDateTime);
    CloseHandle(file);
    struct stat st;
    ASSERT_EQ(stat(path("t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
}

}  // namespace
