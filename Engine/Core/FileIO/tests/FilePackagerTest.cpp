/*
 * Tests both ends of the package format in a temporary folder: FilePackager's static builder that
 * writes a package, and a FilePackager object that registers one and reads its entries. Most
 * reading tests bypass the builder: RawPackage assembles the bytes, so one header field or entry
 * can be wrong while the rest stays consistent. Those bytes are written through the fixture,
 * registered from disk or as an embedded package, and then looked up by entry name. Injected file
 * failures and the disk budget are held by the platform layer, not by a packager, so a test that
 * sets them must reset them before its next build.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/FilePackager.h"
#include "Kernel/ByteWriter.h"
#include "PackageTestFixture.h"

namespace {

// Copies with memcpy because header fields start at offsets such as 11 and 15, where a cast
// pointer would be misaligned. Nothing checks the range, so the caller must know that at + 4 lies
// within the string.
uint32_t u32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint64_t u64(const std::string& b, size_t at) {
    uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// A package file written field by field, so tests can damage any part.
struct RawPackage {
    // Version 2 is the one registerPackage accepts; DamagedPackagesAreRefused sets 1 to see it
    // turned away.
    int version = 2;
    std::vector<PackageDirectoryEntry> entries;
    std::vector<std::string> data;
    // A negative override means the value is computed from entries and data. The fields are 64
    // bits wide so that -1 stays distinct from any 32-bit value a test may want to store.
    int64_t countOverride = -1;
    int64_t totalOverride = -1;
    int64_t startOverride = -1;

    std::string bytes() const {
        ByteWriter w;
        w.writeBufferValidate("IO_PACKAGE", version);
        // The directory starts at byte 31: 11 for the terminated tag, then five 32-bit fields. An
        // entry takes its name plus 13 bytes: the terminator, a 4-byte size and an 8-byte write
        // time.
        uint32_t start = 31, total = 0;
        for (const auto& e : entries) start += static_cast<uint32_t>(e.name.size()) + 13;
        // Sums the real data, not the sizes stated in the entries, so a test can falsify e.size
        // and leave the header's total correct.
        for (const auto& d : data) total += static_cast<uint32_t>(d.size());
        uint32_t count =
            countOverride >= 0 ? static_cast<uint32_t>(countOverride) : static_cast<uint32_t>(entries.size());
        // The total uses the computed start even when startOverride is set, so overriding the
        // start damages one field and not two.
        uint32_t t = totalOverride >= 0 ? static_cast<uint32_t>(totalOverride) : start + total;
        uint32_t s = startOverride >= 0 ? static_cast<uint32_t>(startOverride) : start;
        w.writeDWORD(count);
        w.writeDWORD(t);
        w.writeDWORD(s);
        for (const auto& e : entries) {
            w.writeString(e.name);
            w.writeDWORD(e.size);
            w.writeULONGLONG(e.lastWriteTime);
        }
        // The length is passed explicitly because the buffer holds zero bytes, at which a plain C
        // string conversion would stop.
        std::string out(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
        for (const auto& d : data) out += d;
        return out;
    }
};

// The names are 12 and 16 characters long, so the directory takes 25 + 29 = 54 bytes, data starts
// at 31 + 54 = 85 and the whole package is 93 bytes. The damage cases below depend on these
// lengths.
RawPackage twoEntries() {
    RawPackage p;
    p.entries = {{"media:/a.txt", 5, 11}, {"media:/dir/b.txt", 3, 22}};
    p.data = {"hello", "abc"};
    return p;
}

class FilePackagerTest : public PackageTestFixture {};

TEST_F(FilePackagerTest, BuiltPackageHasTheStoredFormat) {
    writeFile("src/A.txt", "hello");
    writeFile("src/b.bin", "");
    // The trailing slash belongs to the replaced part: with it, src/A.txt is stored as
    // media:/a.txt, without a second slash after the prefix.
    const std::string src = path("src") + "/";
    ASSERT_TRUE(
        FilePackager::createPackageFile({src + "A.txt", src + "b.bin"}, path("out.package"), {{src, "media:/"}}));
    const std::string b = readFile("out.package");
    const std::string nameA = "media:/a.txt", nameB = "media:/b.bin";
    // Both names have 12 characters, so d = 31 + 25 + 25 = 81 and the file is 86 bytes: b.bin is
    // empty and adds a directory entry but no data.
    const uint32_t d = 31 + static_cast<uint32_t>(nameA.size() + 13 + nameB.size() + 13);
    ASSERT_EQ(b.size(), d + 5u);
    EXPECT_EQ(std::string(b.data(), 11), std::string("IO_PACKAGE\0", 11));
    EXPECT_EQ(u32(b, 11), 0u);
    EXPECT_EQ(u32(b, 15), 2u);
    EXPECT_EQ(u32(b, 19), 2u);
    EXPECT_EQ(u32(b, 23), d + 5);
    EXPECT_EQ(u32(b, 27), d);
    // Walks the directory by hand: 31, 44 after the first name, 56 after its size and time, 69
    // after the second name, and 81 at the end, which must equal d.
    size_t at = 31;
    EXPECT_EQ(std::string(b.c_str() + at), nameA);
    at += nameA.size() + 1;
    EXPECT_EQ(u32(b, at), 5u);
    EXPECT_EQ(u64(b, at + 4), io().getLastFileWriteTime(src + "A.txt"));
    // Zero is what getLastFileWriteTime gives for a path it cannot serve, so two zeros would
    // satisfy the comparison above without any time having been stored.
    EXPECT_NE(u64(b, at + 4), 0u);
    at += 12;
    EXPECT_EQ(std::string(b.c_str() + at), nameB);
    at += nameB.size() + 1;
    EXPECT_EQ(u32(b, at), 0u);
    at += 12;
    EXPECT_EQ(at, d);
    EXPECT_EQ(b.substr(d), "hello");
    EXPECT_FALSE(exists("out.package.tmp"));
}

TEST_F(FilePackagerTest, BuildFailsWithoutLeavingAPackage) {
    writeFile("out.package", "old");
    writeFile("src/a.txt", "data");
    // The first file is readable and the second is missing, so the build has to give up part way
    // and still keep the package that was there before.
    EXPECT_FALSE(
        FilePackager::createPackageFile({path("src/a.txt"), path("src/missing.txt")}, path("out.package"), {}));
    EXPECT_EQ(readFile("out.package"), "old");
    EXPECT_FALSE(exists("out.package.tmp"));
}

// The package is flushed before it is renamed into place: a flush that fails
// fails the build and leaves neither the package nor its temporary file.
TEST_F(FilePackagerTest, BuildFailsWhenThePackageCannotBeFlushed) {
    // The destructor clears the injected failures however the test is left, so they cannot reach a
    // later test.
    struct ClearFailures {
        ~ClearFailures() { platform::clearFileFailures(); }
    } clear;
    writeFile("src/a.txt", "hello");
    writeFile("old.package", "previous");
    platform::injectFileFailure(platform::FileOperation::Flush, "old.package", ERROR_WRITE_FAULT, -1);
    EXPECT_FALSE(FilePackager::createPackageFile({path("src/a.txt")}, path("old.package"), {}));
    EXPECT_EQ(readFile("old.package"), "previous");
    EXPECT_FALSE(exists("old.package.tmp"));
    // The failures must also go before the second build, which writes to the same path and has to
    // succeed.
    platform::clearFileFailures();
    EXPECT_TRUE(FilePackager::createPackageFile({path("src/a.txt")}, path("old.package"), {}));
    EXPECT_NE(readFile("old.package"), "previous");
}

TEST_F(FilePackagerTest, BuildFailsOnUnreadableOrUnwritableFiles) {
    writeFile("src/a.txt", "data");
    writeFile("src/b.txt", "more");
    const std::vector<std::string> list = {path("src/a.txt"), path("src/b.txt")};
    // Fails on the second file of the list, when the build has already got past the first.
    platform::injectFileFailure(platform::FileOperation::Read, "b.txt", ERROR_READ_FAULT, -1);
    EXPECT_FALSE(FilePackager::createPackageFile(list, path("out.package"), {}));
    platform::clearFileFailures();
    EXPECT_FALSE(exists("out.package"));
    EXPECT_FALSE(exists("out.package.tmp"));

    // Here the contents can be written and the rename into place is what fails, so the finished
    // temporary file has to be removed.
    platform::injectFileFailure(platform::FileOperation::Move, "out.package", ERROR_ACCESS_DENIED, -1);
    EXPECT_FALSE(FilePackager::createPackageFile(list, path("out.package"), {}));
    platform::clearFileFailures();
    EXPECT_FALSE(exists("out.package"));
    EXPECT_FALSE(exists("out.package.tmp"));

    // 40 bytes cannot even hold the directory: the header takes 31 and two entries at least 13
    // each, 57 before any name is counted.
    platform::setDiskSpaceBudget(40);
    EXPECT_FALSE(FilePackager::createPackageFile(list, path("out.package"), {}));
    platform::setDiskSpaceBudget(-1);
    EXPECT_FALSE(exists("out.package"));
    EXPECT_FALSE(exists("out.package.tmp"));

    // The same list builds once the failures are gone, which shows that the refusals came from
    // them and not from the list.
    EXPECT_TRUE(FilePackager::createPackageFile(list, path("out.package"), {}));
}

TEST_F(FilePackagerTest, RegisteredEntriesAreFoundAndRead) {
    writeFile("p.package", twoEntries().bytes());
    FilePackager packager;
    ASSERT_TRUE(packager.registerPackage(path("p.package"), ""));
    // Registering the same path a second time is refused, not treated as a harmless repeat.
    EXPECT_FALSE(packager.registerPackage(path("p.package"), ""));
    ArchivedFile* a = packager.getArchivedAnyFile("MEDIA:/A.TXT");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size_, 5u);
    EXPECT_EQ(a->lastWriteTime_, 11u);
    // This lookup folds case but does not turn back slashes round, so callers have to pass forward
    // slashes.
    EXPECT_EQ(packager.getArchivedAnyFile("media:\\a.txt"), nullptr);

    char buf[8] = {};
    uint32_t read = 0;
    packager.readFile(a, buf, 1, 2, read);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buf, 2), "el");
    // Offset 3 of the 5 bytes leaves two, so a request for 10 is cut to "lo"; at offset 5 nothing
    // is left and the count is 0.
    packager.readFile(a, buf, 3, 10, read);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buf, 2), "lo");
    packager.readFile(a, buf, 5, 10, read);
    EXPECT_EQ(read, 0u);
    packager.readFile("media:/dir/b.txt", buf, 0, 8, read);
    EXPECT_EQ(std::string(buf, read), "abc");
    packager.readFile("media:/none", buf, 0, 8, read);
    EXPECT_EQ(read, 0u);

    std::string whole;
    EXPECT_TRUE(packager.loadFileStr("Media:/Dir/B.txt", whole));
    EXPECT_EQ(whole, "abc");
}

// Names stored in upper case or with back slashes are registered in their
// lookup form; the first of two that meet in that form wins, as across packages.
TEST_F(FilePackagerTest, StoredNamesAreNormalisedWhenRegistered) {
    RawPackage p;
    p.entries = {{"Media:/Dir\\A.TXT", 5, 0}, {"media:/dir/a.txt", 3, 0}, {"MEDIA:/B.txt", 3, 0}};
    p.data = {"hello", "abc", "bbb"};
    writeFile("n.package", p.bytes());
    FilePackager packager;
    ASSERT_TRUE(packager.registerPackage(path("n.package"), ""));
    // Three entries give two names, since the first two both become media:/dir/a.txt.
    EXPECT_EQ(packager.getFileTable().size(), 2u);
    std::string s;
    EXPECT_TRUE(packager.loadFileStr("media:/dir/a.txt", s));
    EXPECT_EQ(s, "hello");
    // The skipped duplicate still takes up its 3 bytes of data: "bbb" is at 5 + 3 = 8 past the
    // data start, and would come out wrong if the offset advanced only for the entries that are
    // kept.
    EXPECT_TRUE(packager.loadFileStr("media:/b.txt", s));
    EXPECT_EQ(s, "bbb");
    ArchivedFile* a = packager.getArchivedAnyFile("media:/dir/a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name_, "media:/dir/a.txt");
    EXPECT_EQ(packager.listFilesInDirectory("media:/dir/", "*"), (std::vector<std::string>{"media:/dir/a.txt"}));
}

TEST_F(FilePackagerTest, FirstPackageKeepsASharedName) {
    writeFile("one.package", twoEntries().bytes());
    RawPackage second;
    second.entries = {{"media:/a.txt", 3, 0}, {"media:/c.txt", 1, 0}};
    second.data = {"xyz", "c"};
    writeFile("two.package", second.bytes());
    FilePackager packager;
    ASSERT_TRUE(packager.registerPackage(path("one.package"), ""));
    ASSERT_TRUE(packager.registerPackage(path("two.package"), ""));
    std::string s;
    packager.loadFileStr("media:/a.txt", s);
    EXPECT_EQ(s, "hello");
    packager.loadFileStr("media:/c.txt", s);
    EXPECT_EQ(s, "c");
}

TEST_F(FilePackagerTest, DamagedPackagesAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    RawPackage v1 = twoEntries();
    v1.version = 1;
    cases.push_back({"version 1", v1.bytes()});
    // 30 bytes is one less than the fixed header.
    cases.push_back({"short", twoEntries().bytes().substr(0, 30)});
    RawPackage none;
    cases.push_back({"no entries", none.bytes()});
    RawPackage beyond = twoEntries();
    // The second entry's data would end at 85 + 5 + 1000, far past the 93 bytes there are.
    beyond.entries[1].size = 1000;
    cases.push_back({"entry beyond the file", beyond.bytes()});
    RawPackage lowStart = twoEntries();
    lowStart.startOverride = 20;
    cases.push_back({"data start below 31", lowStart.bytes()});
    RawPackage farStart = twoEntries();
    farStart.startOverride = 100000;
    cases.push_back({"data start beyond the file", farStart.bytes()});
    RawPackage manyEntries = twoEntries();
    manyEntries.countOverride = 0x7FFFFFFF;
    cases.push_back({"entry count beyond the directory", manyEntries.bytes()});
    RawPackage fewEntries = twoEntries();
    // One entry uses 25 of the 54 directory bytes. The 29 left over are an error, so count and
    // directory length must agree exactly.
    fewEntries.countOverride = 1;
    cases.push_back({"directory longer than its entries", fewEntries.bytes()});
    RawPackage bigTotal = twoEntries();
    bigTotal.totalOverride = 1 << 30;
    cases.push_back({"total size beyond the file", bigTotal.bytes()});
    std::string unterminated = twoEntries().bytes();
    // The range 31 to 85 is the whole directory. Zero bytes inside sizes and times are replaced as
    // well, so no stray zero can end a name.
    for (size_t i = 31; i < 31 + 12 + 1 + 12 + 16 + 1 + 12; ++i) {
        if (unterminated[i] == '\0') unterminated[i] = 'x';
    }
    cases.push_back({"names not terminated", unterminated});

    for (const Case& c : cases) {
        writeFile("bad.package", c.bytes);
        // A new packager for each case, so the empty tables below show that a refused package
        // registers nothing, not even its valid first entry.
        FilePackager packager;
        EXPECT_FALSE(packager.registerPackage(path("bad.package"), "")) << c.what;
        EXPECT_TRUE(packager.getFileTable().empty()) << c.what;
        EXPECT_TRUE(packager.getPackages().empty()) << c.what;
    }
    FilePackager packager;
    EXPECT_FALSE(packager.registerPackage(path("absent.package"), ""));
}

TEST_F(FilePackagerTest, DirectoryReaderChecksBounds) {
    RawPackage p = twoEntries();
    std::string b = p.bytes();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(b.data());
    uint32_t count = 0, total = 0, start = 0;
    ASSERT_TRUE(FilePackager::checkPackageFileFromData(bytes, static_cast<uint32_t>(b.size()), count, total, start));
    std::vector<PackageDirectoryEntry> entries;
    EXPECT_TRUE(FilePackager::parseDirectory(bytes + 31, start - 31, count, start, b.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "media:/dir/b.txt");
    // One case for each limit: a file one byte too short for the last entry's data, a directory
    // cut to 53 bytes, and a third entry where only two are stored.
    EXPECT_FALSE(FilePackager::parseDirectory(bytes + 31, start - 31, count, start, b.size() - 1, entries));
    EXPECT_FALSE(FilePackager::parseDirectory(bytes + 31, start - 32, count, start, b.size(), entries));
    EXPECT_FALSE(FilePackager::parseDirectory(bytes + 31, start - 31, count + 1, start, b.size(), entries));
}

TEST_F(FilePackagerTest, ListingsOfAFolder) {
    RawPackage p;
    p.entries = {
        {"media:/t/a.dds", 1, 0}, {"media:/t/b.png", 1, 0}, {"media:/t/sub/c.dds", 1, 0}, {"media:/u.dds", 1, 0}};
    p.data = {"1", "2", "3", "4"};
    writeFile("l.package", p.bytes());
    FilePackager packager;
    ASSERT_TRUE(packager.registerPackage(path("l.package"), ""));
    // The packager answers with the full entry names it keeps.
    EXPECT_EQ(packager.listFilesInDirectory("Media:/T/", "*"),
              (std::vector<std::string>{"media:/t/a.dds", "media:/t/b.png"}));
    EXPECT_EQ(packager.listFilesInDirectory("media:/t", "*"),
              (std::vector<std::string>{"media:/t/a.dds", "media:/t/b.png"}));
    // The filter works with or without the star and ignores case, and entries in deeper folders
    // such as media:/t/sub/c.dds are left out of the listing.
    EXPECT_EQ(packager.listFilesInDirectory("media:/t/", ".dds"), (std::vector<std::string>{"media:/t/a.dds"}));
    EXPECT_EQ(packager.listFilesInDirectory("media:/t/", "*.PNG"), (std::vector<std::string>{"media:/t/b.png"}));
    EXPECT_EQ(packager.listFilesInDirectory("media:/", "*"), (std::vector<std::string>{"media:/u.dds"}));
    EXPECT_EQ(packager.listSubDirectories("media:/t", "*"), (std::vector<std::string>{"sub"}));
}

TEST_F(FilePackagerTest, ClosingKeepsTheNamedPackages) {
    writeFile("keep.package", twoEntries().bytes());
    RawPackage other;
    other.entries = {{"media:/c.txt", 1, 0}};
    other.data = {"c"};
    writeFile("drop.package", other.bytes());
    FilePackager packager;
    ASSERT_TRUE(packager.registerPackage(path("keep.package"), ""));
    ASSERT_TRUE(packager.registerPackage(path("drop.package"), ""));
    // The argument lists the packages to keep; the call without one closes them all.
    packager.closePackages({path("keep.package")});
    EXPECT_TRUE(packager.isFileInPackage("media:/a.txt"));
    EXPECT_FALSE(packager.isFileInPackage("media:/c.txt"));
    ASSERT_EQ(packager.getPackages().size(), 1u);
    packager.closePackages();
    EXPECT_TRUE(packager.getFileTable().empty());
}

TEST_F(FilePackagerTest, EmbeddedPackagesReadFromMemory) {
    mapMediaFolder();
    writeFile("media/builtin.esgp", twoEntries().bytes());
    FilePackager packager;
    ASSERT_TRUE(packager.registerEmbeddedPackage("builtin"));
    std::string s;
    EXPECT_TRUE(packager.loadFileStr("media:/dir/b.txt", s));
    EXPECT_EQ(s, "abc");
    char buf[4];
    uint32_t read = 0;
    packager.readFile("media:/a.txt", buf, 1, 3, read);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::string(buf, 3), "ell");
    EXPECT_FALSE(packager.registerEmbeddedPackage("missing"));
}

// A read through an entry that an open handle still holds may meet a close
// on another thread: it reads the bytes or nothing, never freed memory.
TEST_F(FilePackagerTest, CloseDuringReadsThroughHeldEntries) {
    mapMediaFolder();
    writeFile("media/builtin.esgp", twoEntries().bytes());
    writeFile("disk.package", twoEntries().bytes());
    for (bool embedded : {true, false}) {
        FilePackager packager;
        ASSERT_TRUE(embedded ? packager.registerEmbeddedPackage("builtin")
                             : packager.registerPackage(path("disk.package"), ""));
        // The shared pointer keeps the entry itself alive after the close, but not the package's
        // data, and that is the case under test.
        std::shared_ptr<ArchivedFile> held = packager.getArchivedFileShared("media:/a.txt");
        ASSERT_TRUE(held);
        std::atomic<bool> started{false};
        std::atomic<int> wrong{0};
        std::thread reader([&] {
            for (int i = 0; i < 2000; ++i) {
                char buf[5];
                uint32_t read = 0;
                packager.readFile(held.get(), buf, 0, 5, read);
                if (read != 0 && (read != 5 || std::string(buf, 5) != "hello")) ++wrong;
                // Set after the first read, so the close below cannot run before the reader has
                // begun.
                started = true;
            }
        });
        while (!started) std::this_thread::yield();
        packager.closePackages();
        reader.join();
        EXPECT_EQ(wrong.load(), 0);
        // Starts at 7 so that a zero afterwards must have been written by the call.
        uint32_t read = 7;
        char buf[5];
        packager.readFile(held.get(), buf, 0, 5, read);
        EXPECT_EQ(read, 0u);
    }
}

TEST(FilePackagerLog, CountsOpensAndWithdrawals) {
    std::vector<std::string> names;
    FilePackager::accessedFilenamesFromText(
        "O media:/A.dds\n"
        "P media:/a.dds\n"
        "O media:/b.dds\r\n"
        "A media:/b.dds\n"
        "P media:/b.dds\n"
        "C media:/c.dds\n"
        "R media:/c.dds 1 2\n"
        "I media:/c.dds\n"
        "A media:/d.dds\n"
        "O\n"
        "O \n",
        names);
    EXPECT_EQ(names, (std::vector<std::string>{"media:/b.dds", "media:/d.dds"}));
}

TEST_F(FilePackagerTest, BuildFromTheAccessLog) {
    writeFile("src/a.txt", "A");
    writeFile("src/b.txt", "B");
    const std::string src = path("src") + "/";
    // b.txt is opened and then withdrawn, so only a.txt goes into the package.
    writeFile("FileAccess.txt", "O " + src + "a.txt\nO " + src + "b.txt\nP " + src + "b.txt\n");
    ASSERT_TRUE(
        FilePackager::createPackageFileFromLog(path("FileAccess.txt"), path("log.package"), {{src, "media:/"}}));
    FilePackager packager;
    ASSERT_TRUE(packager.registerPackage(path("log.package"), ""));
    EXPECT_TRUE(packager.isFileInPackage("media:/a.txt"));
    EXPECT_FALSE(packager.isFileInPackage("media:/b.txt"));
    EXPECT_FALSE(FilePackager::createPackageFileFromLog(path("nolog.txt"), path("x.package"), {}));
}

}  // namespace
