/*
 * Builds small packages from files on disk, then checks that their entries can be used like
 * ordinary files, both through the IOEngine and straight through FilePackageIOInterface. The
 * fixture mounts a package ahead of the media folder, so the tests can see which source answers
 * for a name. Other tests cover digests, packages closed or cut while in use, reads from several
 * threads, the limits of seeking and merged folder listings. Failures injected through the
 * platform layer outlast a single call, so the suite that uses them clears them after each test.
 */
#include <gtest/gtest.h>

#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/FilePackager.h"
#include "FileIO/Settings.h"
#include "Kernel/KernelUtils.h"
#include "TestSupport/LogCapture.h"
#include "PackageTestFixture.h"

#include <windows.h>

#include <climits>

namespace {

class PackageMountTest : public PackageTestFixture {
protected:
    // Packages first, then the media folder, as the engine mounts them.
    void mount(const std::string& package, const std::string& digest = "") {
        packages_ = new FilePackageIOInterface(nullptr, 3);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on
        // without the mappings below.
        ASSERT_TRUE(packages_->addPackage(path(package), digest));
        io().addInterfaceMapping(IOInterfaceMappingDesc("media:/", "media:/", packages_, '/'));
        io().addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", "pmedia:/", packages_, '/'));
        mapMediaFolder();
    }

    void buildPackage(const std::string& package) {
        writeFile("src/Textures/Sky.dds", "sky-bytes");
        writeFile("src/both.txt", "from package");
        const std::string src = path("src") + "/";
        // The last argument swaps the disk prefix for the mounted one: the file at
        // src/Textures/Sky.dds is found later as media:/textures/sky.dds.
        ASSERT_TRUE(FilePackager::createPackageFile({src + "Textures/Sky.dds", src + "both.txt"}, path(package),
                                                    {{src, "media:/"}}));
    }

    ref_ptr<FilePackageIOInterface> packages_;
};

TEST_F(PackageMountTest, EntriesReadThroughTheIOEngineLikeFiles) {
    buildPackage("p.package");
    writeFile("media/both.txt", "from folder");
    writeFile("media/loose.txt", "loose");
    mount("p.package");
    std::string s;
    // The file was packed as Textures/Sky.dds; neither the different case nor the backslash may
    // keep the lookup from finding it.
    ASSERT_EQ(io().readEntireFileBlocking("media:/TEXTURES\\sky.DDS", s), IOSTATUS_OK);
    EXPECT_EQ(s, "sky-bytes");
    // This name exists in both places with different content. The package was mapped first, so its
    // bytes win.
    ASSERT_EQ(io().readEntireFileBlocking("media:/both.txt", s), IOSTATUS_OK);
    EXPECT_EQ(s, "from package");
    // Only the folder has this file, so a name the package lacks must fall through to the next
    // mapping.
    ASSERT_EQ(io().readEntireFileBlocking("media:/loose.txt", s), IOSTATUS_OK);
    EXPECT_EQ(s, "loose");
    EXPECT_EQ(io().getFileSize("media:/textures/sky.dds"), 9u);
    EXPECT_TRUE(io().doesFileExist("media:/textures/sky.dds"));
    EXPECT_NE(io().getLastFileWriteTime("media:/textures/sky.dds"), 0u);
}

TEST_F(PackageMountTest, BackEndAnswers) {
    buildPackage("p.package");
    FilePackageIOInterface back(nullptr, 3);
    ASSERT_TRUE(back.addPackage(path("p.package"), ""));
    IONativeHandle h = back.open("MEDIA:/textures/sky.dds", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(h, IO_INVALID_HANDLE);
    EXPECT_EQ(back.getFileSize(h), 9u);
    EXPECT_EQ(back.getFileSize("media:/textures/sky.dds"), 9u);
    EXPECT_EQ(back.getFileSize("media:/none"), 0u);
    char buf[16];
    uint64_t read = 0;
    // The entry has 9 bytes: this read takes 3, and the next one asks for 100 and gets the
    // remaining 6. A short count at the end of an entry is a success.
    ASSERT_TRUE(back.read(h, buf, 3, read));
    EXPECT_EQ(std::string(buf, read), "sky");
    EXPECT_EQ(back.getFilePointer(h), 3u);
    ASSERT_TRUE(back.read(h, buf, 100, read));
    EXPECT_EQ(std::string(buf, read), "-bytes");
    EXPECT_TRUE(back.setFilePointer(h, IOMOVE_END, 0));
    EXPECT_EQ(back.getFilePointer(h), 9u);
    // At the end of the entry a read succeeds with 0 bytes, unlike the read through an invalid
    // handle further down, which returns false.
    ASSERT_TRUE(back.read(h, buf, 4, read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(back.setFilePointer(h, IOMOVE_BEGIN, 4));
    // A relative seek starts from the position just set: 4 + 1 = 5.
    EXPECT_TRUE(back.setFilePointer(h, IOMOVE_CURRENT, 1));
    EXPECT_EQ(back.getFilePointer(h), 5u);
    // The value 3 is none of the move methods used here; the seek has to be refused, not treated
    // as one of them.
    EXPECT_FALSE(back.setFilePointer(h, static_cast<IOMoveMethod>(3), 0));
    // On a read-only entry this cuts nothing: it succeeds and moves the position from 5 to the
    // end, 9.
    EXPECT_TRUE(back.setEndOfFile(h));
    EXPECT_EQ(back.getFilePointer(h), 9u);
    EXPECT_FALSE(back.write(h, "x", 1));
    EXPECT_TRUE(back.close(h));
    EXPECT_FALSE(back.close(IO_INVALID_HANDLE));
    EXPECT_FALSE(back.read(IO_INVALID_HANDLE, buf, 1, read));

    // The same entry opened above with plain read access, so it is the unbuffered mode that is
    // refused here.
    EXPECT_EQ(back.open("media:/textures/sky.dds", IO_ACCESS_UNBUFFERED_READ, IODISPOSITION_OPEN_EXISTING),
              IO_INVALID_HANDLE);
    EXPECT_EQ(back.open("media:/none", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING), IO_INVALID_HANDLE);
    EXPECT_FALSE(back.deleteFile("media:/both.txt"));
    EXPECT_FALSE(back.createDirectory("media:/x"));
    EXPECT_FALSE(back.removeDirectory("media:/textures"));
    EXPECT_FALSE(back.isFileCorrupt("media:/both.txt"));
    EXPECT_EQ(back.getWindowsHandle(h), -1);
    EXPECT_EQ(back.listFiles("media:/textures/", "*"), (std::vector<std::string>{"sky.dds"}));
}

TEST_F(PackageMountTest, OpenHandleOutlivesClosedPackages) {
    buildPackage("p.package");
    FilePackageIOInterface back(nullptr, 3);
    ASSERT_TRUE(back.addPackage(path("p.package"), ""));
    IONativeHandle h = back.open("media:/both.txt", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(h, IO_INVALID_HANDLE);
    back.getPackager().closePackages();
    char buf[16];
    // Starts at 99 so that the 0 checked below can only come from the failed read itself.
    uint64_t read = 99;
    // The entry's bytes are gone with its package: the read fails, it does
    // not pass for the end of the file.
    EXPECT_FALSE(back.read(h, buf, sizeof buf, read));
    EXPECT_EQ(read, 0u);
    // The size is still known after the package is closed: "from package" is 12 bytes long.
    // Closing the handle also still works.
    EXPECT_EQ(back.getFileSize(h), 12u);
    EXPECT_TRUE(back.close(h));
}

TEST_F(PackageMountTest, DigestIsCheckedWhenGiven) {
    buildPackage("p.package");
    const std::string bytes = readFile("p.package");
    const std::string digest = md5Base64(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // An MD5 digest is 16 bytes, which base64 turns into 24 characters, padding included.
    ASSERT_EQ(digest.size(), 24u);
    FilePackager packager;
    {
        // A mismatch is refused like every other reason: logged, nothing printed.
        LogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(packager.registerPackage(path("p.package"), "AAAAAAAAAAAAAAAAAAAAAA=="));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The log entry has to name the package and both digests, the one computed and the one
        // expected.
        EXPECT_TRUE(log.has({path("p.package"), "refused", digest, "AAAAAAAAAAAAAAAAAAAAAA=="}));
    }
    // A refused package leaves nothing behind in either table, so the same packager can register
    // it below with the right digest.
    EXPECT_TRUE(packager.getFileTable().empty());
    EXPECT_TRUE(packager.getPackages().empty());
    EXPECT_TRUE(packager.registerPackage(path("p.package"), digest));
    EXPECT_TRUE(FilePackager::checkPackageMD5(path("p.package"), digest));
    EXPECT_TRUE(FilePackager::checkPackageMD5(path("absent"), ""));
    EXPECT_FALSE(FilePackager::checkPackageMD5(path("absent"), digest));
}

TEST_F(PackageMountTest, MountedWithDigest) {
    buildPackage("p.package");
    const std::string bytes = readFile("p.package");
    mount("p.package", md5Base64(bytes.data(), static_cast<uint32_t>(bytes.size())));
    std::string s;
    EXPECT_EQ(io().readEntireFileBlocking("media:/both.txt", s), IOSTATUS_OK);
    EXPECT_EQ(s, "from package");
}

TEST_F(PackageMountTest, FolderRegistration) {
    std::filesystem::create_directories(folder_.root() / "packs");
    writeFile("packs/readme.txt", "not a package");
    buildPackage("packs/a.package");
    FilePackager packager;
    // The folder also holds a text file that is no package. The pattern passes over it, so it does
    // not make the registration fail.
    EXPECT_TRUE(packager.registerPackagesInFolder(path("packs") + "/", "*.package"));
    EXPECT_TRUE(packager.isFileInPackage("media:/both.txt"));
}

}  // namespace

#include <thread>

namespace {

TEST_F(PackageMountTest, ConcurrentReadsOfOnePackageGetTheirOwnBytes) {
    std::vector<std::string> list;
    const std::string src = path("src") + "/";
    for (int i = 0; i < 4; ++i) {
        // Each file is 4096 copies of its own letter, so one byte from another thread's entry is
        // enough to show a mix-up.
        writeFile("src/f" + std::to_string(i) + ".bin", std::string(4096, static_cast<char>('a' + i)));
        list.push_back(src + "f" + std::to_string(i) + ".bin");
    }
    ASSERT_TRUE(FilePackager::createPackageFile(list, path("c.package"), {{src, "media:/"}}));
    FilePackageIOInterface back(nullptr, 3);
    ASSERT_TRUE(back.addPackage(path("c.package"), ""));
    // One slot for each thread: no two threads write the same element, so the counters need no
    // lock.
    std::vector<int> bad(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads are starting. The rest
        // is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            const std::string name = "media:/f" + std::to_string(t) + ".bin";
            for (int round = 0; round < 50; ++round) {
                IONativeHandle h = back.open(name, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
                char buf[512];
                uint64_t read = 0;
                // A full pass is 4096 / 512 = 8 reads with data and a ninth that returns 0 bytes
                // and ends the loop. Each thread has its own handle, and so its own position, on
                // the shared package.
                while (back.read(h, buf, sizeof buf, read) && read > 0) {
                    for (uint64_t i = 0; i < read; ++i) bad[t] += buf[i] != static_cast<char>('a' + t);
                }
                back.close(h);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace

namespace {

// The package file is cut short after it was opened, or reads of it fail:
// every read that cannot deliver the entry's bytes fails, and so does a
// settings load from it.
class PackageShortReadTest : public PackageMountTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        // Injected failures are global to the process and this one is armed without a limit, so it
        // would carry over into later tests if it were left in place.
        platform::clearFileFailures();
        PackageMountTest::TearDown();
    }
};

TEST_P(PackageShortReadTest, ShortReadsFail) {
    const std::string text = "first = 1\nsecond = 2\nthird = 3\n";
    writeFile("src/game.cfg", text);
    const std::string src = path("src") + "/";
    ASSERT_TRUE(FilePackager::createPackageFile({src + "game.cfg"}, path("p.package"), {{src, "media:/"}}));
    mount("p.package");
    // True cuts the file, false makes its reads fail. Both happen after the mount, so the package
    // was registered while it was still whole.
    if (GetParam()) {
        const auto size = std::filesystem::file_size(folder_.root() / "p.package");
        // The text is 31 bytes long, so size - 31 + 5 takes the last 26 bytes off the package.
        std::filesystem::resize_file(folder_.root() / "p.package", size - text.size() + 5);
    } else {
        platform::injectFileFailure(platform::FileOperation::Read, "p.package", ERROR_READ_FAULT, -1);
    }

    std::string s = "before";
    EXPECT_EQ(io().readEntireFileBlocking("media:/game.cfg", s), IOSTATUS_FAILED);
    uint8_t* buffer = nullptr;
    uint64_t count = 0;
    EXPECT_EQ(io().readEntireFileBlocking("media:/game.cfg", buffer, count, nullptr), IOSTATUS_FAILED);
    // A failed load hands out no buffer and a count of 0, so the caller has nothing to release.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(count, 0u);

    IOFileHandleType* h = io().openFile("media:/game.cfg", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(h, nullptr);
    char bytes[64];
    uint64_t read = 0;
    // Asking for 64 bytes of a 31-byte entry would normally give a short but successful read. Here
    // the missing bytes must not be taken for the end of the file.
    EXPECT_EQ(io().readFileBlocking(h, bytes, sizeof bytes, read), IOSTATUS_FAILED);
    std::string part;
    EXPECT_EQ(io().readFileBlocking(h, part, 10), IOSTATUS_FAILED);
    io().closeFile(h);

    Settings settings;
    EXPECT_FALSE(settings.load("media:/game.cfg"));
    // Loading is all or nothing: not even the first setting may be taken over from a file that
    // could not be read in full.
    EXPECT_FALSE(settings.isSet("first"));
}

// Bool() runs the test twice, with false for failing reads and with true for the cut file.
INSTANTIATE_TEST_SUITE_P(CutOrFailing, PackageShortReadTest, ::testing::Bool());

// Seeks outside the entry are refused and leave the position where it was,
// whatever the distance's high bits hold.
TEST_F(PackageMountTest, SeeksStayInsideTheEntry) {
    buildPackage("p.package");
    FilePackageIOInterface back(nullptr, 3);
    ASSERT_TRUE(back.addPackage(path("p.package"), ""));
    IONativeHandle h = back.open("media:/textures/sky.dds", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(h, IO_INVALID_HANDLE);
    const std::string content = "sky-bytes";
    // The low 32 bits of this value are zero. Cut to 32 bits, fourGiB + 2 would look like a valid
    // seek to 2, and fourGiB - 4 from position 4 would look like one to 0; both must be refused.
    const int64_t fourGiB = 1ll << 32;
    // Positions 0 to 9 are valid for the 9-byte entry, the end included: from 4, a move of 5
    // reaches 9 and is accepted, while 6 would reach 10 and is refused. The INT64 limits check
    // that adding the distance to the position or the size cannot wrap into that range.
    struct Case {
        IOMoveMethod method;
        int64_t distance;
        bool ok;
        uint32_t position;  // after the seek, from position 4
    } cases[] = {
        {IOMOVE_BEGIN, 0, true, 0},
        {IOMOVE_BEGIN, 9, true, 9},
        {IOMOVE_BEGIN, 10, false, 4},
        {IOMOVE_BEGIN, -1, false, 4},
        {IOMOVE_BEGIN, fourGiB, false, 4},
        {IOMOVE_BEGIN, fourGiB + 2, false, 4},
        {IOMOVE_CURRENT, -4, true, 0},
        {IOMOVE_CURRENT, -5, false, 4},
        {IOMOVE_CURRENT, 5, true, 9},
        {IOMOVE_CURRENT, 6, false, 4},
        {IOMOVE_CURRENT, fourGiB - 4, false, 4},
        {IOMOVE_CURRENT, INT64_MAX, false, 4},
        {IOMOVE_CURRENT, INT64_MIN, false, 4},
        {IOMOVE_END, 0, true, 9},
        {IOMOVE_END, -9, true, 0},
        {IOMOVE_END, -10, false, 4},
        {IOMOVE_END, 1, false, 4},
        {IOMOVE_END, INT64_MIN, false, 4},
    };
    for (const Case& c : cases) {
        // Puts every case back at 4, which is also the position a refused seek has to leave.
        ASSERT_TRUE(back.setFilePointer(h, IOMOVE_BEGIN, 4));
        EXPECT_EQ(back.setFilePointer(h, c.method, c.distance), c.ok) << c.method << " " << c.distance;
        EXPECT_EQ(back.getFilePointer(h), c.position) << c.method << " " << c.distance;
        char byte = 0;
        uint64_t read = 0;
        // Reading one byte shows that the data really comes from the reported position. At 9 the
        // read succeeds but delivers nothing.
        ASSERT_TRUE(back.read(h, &byte, 1, read));
        if (c.position < content.size()) {
            ASSERT_EQ(read, 1u);
            EXPECT_EQ(byte, content[c.position]) << c.method << " " << c.distance;
        } else {
            EXPECT_EQ(read, 0u);
        }
    }
    EXPECT_TRUE(back.close(h));
}

// A folder served by a package and by a folder on disk lists each file once,
// by its name relative to the folder, sorted and lower case, so that folder
// and name together find every file listed.
TEST_F(PackageMountTest, ListingsNameFilesRelativeToTheFolderWhateverHoldsThem) {
    writeFile("src/Dir/A.txt", "a");
    writeFile("src/Dir/both.txt", "p");
    // Lies one level deeper, so it must not appear among the files of the folder; it shows up only
    // through its subfolder, "sub".
    writeFile("src/Dir/Sub/deep.txt", "d");
    writeFile("src/top.txt", "t");
    const std::string src = path("src") + "/";
    ASSERT_TRUE(FilePackager::createPackageFile(
        {src + "Dir/A.txt", src + "Dir/both.txt", src + "Dir/Sub/deep.txt", src + "top.txt"}, path("p.package"),
        {{src, "media:/"}}));
    // Differs only in case from the packed both.txt, so the two must merge into a single entry.
    writeFile("media/dir/Both.txt", "f");
    writeFile("media/dir/loose.TXT", "l");
    // Its path begins with "media/dir" as well, so a plain prefix match without the slash would
    // list it by mistake.
    writeFile("media/dirty.txt", "not in dir");
    mount("p.package");

    const std::vector<std::string> expected = {"a.txt", "both.txt", "loose.txt"};
    for (const char* folder : {"media:/dir", "media:/dir/", "media:/Dir\\"}) {
        EXPECT_EQ(io().listFilesInDirectory(folder), expected) << folder;
        for (const std::string& name : io().listFilesInDirectory(folder)) {
            // The folder is passed with and without its closing slash, so joining it with the name
            // has to work for either spelling.
            EXPECT_TRUE(io().doesFileExist(folder, name)) << folder << " " << name;
        }
        EXPECT_EQ(io().listFilesInDirectory(folder, "*.txt", ""), expected) << folder;
        // The second filter matches part of the name: of the three files only loose.txt contains
        // "oo". The extension is accepted with or without the star.
        EXPECT_EQ(io().listFilesInDirectory(folder, ".txt", "oo"), (std::vector<std::string>{"loose.txt"})) << folder;
        std::set<std::string> names;
        io().listFilesInDirectoryAddToSet(folder, names, "*.TXT");
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected) << folder;
        EXPECT_EQ(io().listSubDirectories(folder, "*"), (std::vector<std::string>{"sub"})) << folder;
    }
    // One name comes from the disk and one from the package; files below dir stay out of the
    // root's listing.
    EXPECT_EQ(io().listFilesInDirectory("media:/"), (std::vector<std::string>{"dirty.txt", "top.txt"}));
}

}  // namespace
