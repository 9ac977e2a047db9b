/*
 * Drives IOEngine over real folders and in-memory interfaces, from path resolution up to
 * whole-file saves. A prefixed path such as media:/a.txt is offered to the mappings of that prefix
 * in the order they were added, and an unprefixed one goes to the fallback set up by the fixture.
 * Tests therefore choose who serves a file by the order of their addInterfaceMapping and
 * mapFolders calls. The save tests then look at the folder itself, since a failed save must leave
 * the old file and no temporary one. Hook tests set write times by hand instead of waiting for the
 * clock.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOJobs.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "FileIOTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {
// Exposes the protected resolution for tests.
class TestIOEngine : public IOEngine {
public:
    using IOEngine::resolveFileName;
    using IOEngine::resolveFileNameTryAll;
};

// Gives each test its own engine and temporary folder. folder_ is declared first and so destroyed
// last, after the engine and the interface that work on it.
class IOEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The interface must exist before it is handed to the mapping. The empty prefix and empty
        // native path make the fallback pass a name on as it is.
        plain_ = new DefaultIOInterface(&engine_, 3);
        engine_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
    }
    // Runs after a failed assertion too. Injected failures and the disk budget are not part of the
    // fixture, so without this they would carry over into the next test.
    void TearDown() override {
        platform::clearFileFailures();
        platform::setDiskSpaceBudget(-1);
    }
    // media:/ and userdata:/ over two folders of the temporary folder.
    void mapFolders() {
        // Writing a file is what brings the folder into being. The .keep files therefore appear in
        // listings and count in the folder sizes checked below.
        folder_.write("media/.keep", "");
        folder_.write("userdata/.keep", "");
        engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_USERDATA_PREFIX, folder_ / "userdata/", plain_, '\\'));
    }

    TempFolder folder_;
    TestIOEngine engine_;
    ref_ptr<IODirectInterface> plain_;
};

// Records its calls and, if asked, changes the engine's hook list from inside the callback.
// reRegister has no effect until engine is set as well.
class CountingHook : public FileHookObjectInterface {
public:
    void hookCall(const std::string& path) override {
        ++calls;
        lastPath = path;
        if (reRegister && engine) {
            // Takes this hook off and adds it again while checkFileHooks is still going through
            // the hooks, the case AHookMayReRegisterItselfWhileCalled is about.
            engine->clearHooks(this);
            engine->addFileHook(path, this);
        }
    }
    int calls = 0;
    std::string lastPath;
    bool reRegister = false;
    IOEngine* engine = nullptr;
};

// Sets an exact write time so that tests need not sleep until the clock moves on. The file has to
// exist already. A failed assertion here returns from this helper only and does not stop the
// calling test.
void bumpWriteTime(const std::string& path, int64_t seconds) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULONGLONG value = platform::fileTimeFromUnixNanoseconds(seconds * 1000000000ll);
    // FILETIME holds the 64-bit time as two halves, the low one first.
    FILETIME stamp{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    SetFileTime(file, nullptr, nullptr, &stamp);
    CloseHandle(file);
}
}  // namespace

TEST_F(IOEngineTest, ResolutionThroughMappingsAndFallback) {
    engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, "../media/", plain_, '\\'));
    const struct {
        const char* path;
        const char* native;
    } cases[] = {
        {"media:/tex/a.dds", "..\\media\\tex\\a.dds"},
        {"media:/", "..\\media\\"},
        {"Media:/tex/a.dds", "Media:/tex/a.dds"},
        {"./FileAccess.package", "./FileAccess.package"},
        {"C:/x/y.txt", "C:/x/y.txt"},
    };
    // The prefix comparison minds case: Media:/ matches no mapping, so that name goes to the
    // fallback and comes back unaltered, while media:/ is replaced and its slashes are turned.
    for (const auto& c : cases) {
        std::string native;
        EXPECT_TRUE(engine_.resolveFileNameTryAll(c.path, native)) << c.path;
        EXPECT_EQ(native, c.native) << c.path;
    }
    std::string native;
    // The number is the position to try. With one mapping, position 1 is where an unprefixed path
    // would meet the fallback, and a prefixed one is refused there.
    EXPECT_FALSE(engine_.resolveFileName("media:/a", native, 1)) << "a prefixed path never reaches the fallback";
    EXPECT_FALSE(engine_.resolveFileName("media:/a", native, 2));
    EXPECT_TRUE(engine_.isValidPrefixFileName("media:/a"));
    EXPECT_FALSE(engine_.isValidPrefixFileName("userdata:/a"));
}

TEST_F(IOEngineTest, EmptyMappingListSendsEverythingToTheFallback) {
    std::string native;
    EXPECT_FALSE(engine_.isValidPrefixFileName("media:/a"));
    // With no mappings at all the fallback is already at position 0 and takes even a prefixed
    // path, unlike in the test above.
    EXPECT_TRUE(engine_.resolveFileName("media:/a", native, 0));
    EXPECT_EQ(native, "media:/a");
}

TEST_F(IOEngineTest, PathsLeavingTheirFolderAreRefused) {
    mapFolders();
    folder_.write("secret.txt", "secret");
    folder_.write("media/sub/ok.txt", "ok");
    std::string out;
    // Covers climbing out directly, climbing out after entering a folder (sub, back to the top,
    // then above it), a remainder starting with either slash, and a drive letter.
    for (const char* path : {"media:/../secret.txt", "media:/sub/../../secret.txt", "media://etc/passwd",
                             "media:/\\etc\\passwd", "media:/C:/x.txt"}) {
        EXPECT_FALSE(engine_.doesFileExist(path)) << path;
        EXPECT_NE(engine_.readEntireFileBlocking(path, out), IOSTATUS_OK) << path;
        EXPECT_NE(engine_.writeEntireFileBlocking(path, std::string("x")), IOSTATUS_OK) << path;
        EXPECT_FALSE(engine_.deleteFile(path)) << path;
        EXPECT_EQ(engine_.writeEntireFile(path, "x"), -1) << path;
    }
    // The writes and deletes in the loop reported failure; this shows that they did not touch the
    // file either.
    EXPECT_EQ(folder_.read("secret.txt"), "secret");
    // Staying inside is fine, dots and all.
    EXPECT_EQ(engine_.readEntireFileBlocking("media:/sub/../sub/./ok.txt", out), IOSTATUS_OK);
    EXPECT_EQ(out, "ok");
    // Unprefixed paths keep going to the fallback unaltered.
    EXPECT_TRUE(engine_.doesFileExist(folder_ / "secret.txt"));
}

// A NUL byte would cut the path short on its way to the operating system, so
// "media:/..\0" would name the folder above media and "a.txt\0.cfg" would
// open a.txt: such paths are refused by every operation, prefixed or not.
TEST_F(IOEngineTest, PathsHoldingANulByteAreRefused) {
    mapFolders();
    folder_.write("outside.txt", "outside");
    folder_.write("media/a.txt", "inside");
    folder_.write("media/sub/b.txt", "b");
    // Lengths are given explicitly because building a string from a plain literal would stop at
    // the first NUL and test an ordinary path.
    const std::string paths[] = {
        std::string("media:/..\0", 10),
        std::string("media:/a.txt\0.cfg", 18),
        std::string("media:/sub\0/../../outside.txt", 30),
        folder_ / std::string("media/a.txt\0.cfg", 17),
    };
    for (const std::string& path : paths) {
        // Guards the test itself: had the NUL been lost while the path was built, the refusals
        // below would say nothing about it.
        ASSERT_NE(path.find('\0'), std::string::npos);
        // A new capture for each path, so the NUL message checked at the end of the loop has to
        // come from this path.
        LogCapture log;
        std::string out;
        std::string native;
        EXPECT_FALSE(engine_.resolveFileNameTryAll(path, native));
        EXPECT_EQ(engine_.openFile(path, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING), nullptr);
        EXPECT_FALSE(engine_.doesFileExist(path));
        EXPECT_EQ(engine_.getFileSize(path), 0u);
        EXPECT_EQ(engine_.getLastFileWriteTime(path), 0u);
        EXPECT_EQ(engine_.getNativeFilePath(path, false), "");
        EXPECT_NE(engine_.readEntireFileBlocking(path, out), IOSTATUS_OK);
        EXPECT_TRUE(engine_.listFilesInDirectory(path).empty());
        EXPECT_TRUE(engine_.listSubDirectories(path, "*").empty());
        EXPECT_NE(engine_.writeEntireFileBlocking(path, std::string("x")), IOSTATUS_OK);
        EXPECT_EQ(engine_.writeEntireFile(path, "x"), -1);
        EXPECT_FALSE(engine_.deleteFile(path));
        EXPECT_FALSE(engine_.createDirectory(path));
        EXPECT_FALSE(engine_.removeDirectory(path));
        EXPECT_TRUE(log.has({"NUL"}));
    }
    EXPECT_EQ(folder_.read("outside.txt"), "outside");
    EXPECT_EQ(folder_.read("media/a.txt"), "inside");
    EXPECT_TRUE(folder_.exists("media/sub"));
}

TEST_F(IOEngineTest, FirstMappingThatHoldsTheFileServesIt) {
    ref_ptr<MemoryIOInterface> package(new MemoryIOInterface());
    package->writable = false;
    // Added before mapFolders, so this package is asked first for media:/ and the folder second.
    engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, IO_MEDIA_PREFIX, package, '/'));
    mapFolders();
    folder_.write("media/both.txt", "folder");
    folder_.write("media/Only\\Folder.txt", "");
    folder_.write("media/only/folder.txt", "from folder");
    package->files["media:/both.txt"] = "package";

    // The package does not hold this name, so the search moves on to the folder, which also
    // accepts the back slash.
    IOFileHandleType* file = engine_.openFile("media:/only\\folder.txt", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->interface_.get(), plain_.get());
    engine_.closeFile(file);
    file = engine_.openFile("media:/both.txt", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->interface_.get(), package.get());
    std::string text;
    // Asking for 100 bytes of a 7-byte file is not an error: the string is cut to what was there.
    EXPECT_EQ(engine_.readFileBlocking(file, text, 100), IOSTATUS_OK);
    EXPECT_EQ(text, "package");
    EXPECT_TRUE(engine_.closeFile(file));
    EXPECT_EQ(engine_.getFileSize("media:/only/folder.txt"), 11u);
    // With false the path keeps its prefix; with true it becomes the native path of the mapping
    // that holds the file, with back slashes.
    EXPECT_EQ(engine_.getNativeFilePath("media:/only/folder.txt", false), "media:/only/folder.txt");
    std::string expected = folder_.path() + "/media/only/folder.txt";
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(engine_.getNativeFilePath("media:/only/folder.txt", true), expected);

    // Deleting acts on the first mapping of the prefix only.
    EXPECT_FALSE(engine_.deleteFile("media:/only/folder.txt"));
    EXPECT_TRUE(folder_.exists("media/only/folder.txt"));
}

TEST_F(IOEngineTest, NullHandlesGiveFailureValues) {
    EXPECT_FALSE(engine_.closeFile(nullptr));
    // The cast names the handle overload, since getFileSize also takes a path. Size and position
    // report failure as 0xFFFFFFFF, the window handle and the queued reads and writes as -1.
    EXPECT_EQ(engine_.getFileSize(static_cast<IOFileHandleType*>(nullptr)), 0xFFFFFFFFu);
    EXPECT_EQ(engine_.getFilePointer(nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(engine_.setFilePointer(nullptr, IOMOVE_BEGIN, 0));
    EXPECT_EQ(engine_.getWindowsHandle(nullptr), -1);
    std::string out;
    EXPECT_EQ(engine_.readFileBlocking(nullptr, out, 4), IOSTATUS_FAILED);
    EXPECT_EQ(engine_.writeFileBlocking(nullptr, std::string("x")), IOSTATUS_FAILED);
    EXPECT_EQ(engine_.readFile(nullptr, 4, true), -1);
    EXPECT_EQ(engine_.writeFile(nullptr, "x", true), -1);
    // A handle that belongs to no interface is refused like a null one.
    EXPECT_FALSE(engine_.closeFile(new IOFileHandleType(nullptr, 5)));
}

TEST_F(IOEngineTest, WholeFileReadsAndWrites) {
    mapFolders();
    folder_.write("userdata/empty.bin", "");
    std::string out = "old";
    // An empty file is a success and clears the old text, whereas a missing file fails and leaves
    // the caller's string as it was.
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/empty.bin", out), IOSTATUS_OK);
    EXPECT_EQ(out, "");
    out = "kept";
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/missing.bin", out), IOSTATUS_FAILED);
    EXPECT_EQ(out, "kept");

    EXPECT_EQ(engine_.writeEntireFileBlocking("userdata:/Save.bin", std::string("abc")), IOSTATUS_OK);
    EXPECT_EQ(folder_.read("userdata/Save.bin"), "abc");
    // The name differs in case from the file on disk. The save must find Save.bin and replace it,
    // not put a second file beside it.
    EXPECT_EQ(engine_.writeEntireFileBlocking("userdata:/save.bin", std::string("defg")), IOSTATUS_OK);
    EXPECT_EQ(folder_.read("userdata/Save.bin"), "defg");

    uint8_t* buffer = nullptr;
    uint64_t count = 0;
    // The engine allocates this buffer and the caller releases it with delete[].
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/save.bin", buffer, count, nullptr), IOSTATUS_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "defg");
    delete[] buffer;

    ByteWriter writer;
    const uint32_t value = 0x01020304u;
    writer.write32(&value, 4);
    EXPECT_EQ(engine_.writeEntireFileBlocking("userdata:/w.bin", writer), IOSTATUS_OK);
    ByteReader reader;
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/w.bin", reader), IOSTATUS_OK);
    EXPECT_EQ(reader.getSize(), 4u);
    // Only the files asked for are left: no temporary file stays behind.
    std::vector<std::string> names = folder_.names("userdata");
    // The folder gives its names in no fixed order. Sorting is by byte value, which puts Save.bin
    // before the lower-case names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".keep", "Save.bin", "empty.bin", "w.bin"}));
}

// A file past a read's limit is refused, logged, before anything is allocated: a sparse file of 6 GiB in place of
// a game file costs nothing. A file at the limit reads whole.
TEST_F(IOEngineTest, WholeFileReadsRefuseAFileAboveTheirLimit) {
    mapFolders();
    const std::string huge = folder_ / "userdata/huge.bin";
    folder_.write("userdata/huge.bin", "");
    // truncate extends the file without writing data, so it reports 6 GiB while taking up almost
    // no disk space.
    ASSERT_EQ(truncate(huge.c_str(), 6ll << 30), 0);
    folder_.write("userdata/ten.bin", "0123456789");

    LogCapture log;
    std::string out = "kept";
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/huge.bin", out), IOSTATUS_FAILED);
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(
        log.has({"refused userdata:/huge.bin", "6442450944 bytes", std::to_string(IOEngine::kDefaultReadLimit)}));
    EXPECT_EQ(engine_.readEntireFileBlockingSearchPackage("userdata:/huge.bin", out, 1u << 20), IOSTATUS_FAILED);
    uint8_t* buffer = nullptr;
    // Starts at 7 to show that the refused read sets the count to 0.
    uint64_t count = 7;
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/huge.bin", buffer, count, nullptr), IOSTATUS_FAILED);
    EXPECT_EQ(count, 0u);
    ByteReader reader;
    // A 5 GiB limit catches a size cut to 32 bits: 6 GiB would then look like 2 GiB and pass.
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/huge.bin", reader, uint64_t{5} << 30), IOSTATUS_FAILED);
    EXPECT_EQ(reader.getSize(), 0u);

    // The limit is inclusive: the 10-byte file is refused at 9 and read at 10. The same pair is
    // repeated for the buffer and the ByteReader forms.
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/ten.bin", out, 9), IOSTATUS_FAILED);
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/ten.bin", out, 10), IOSTATUS_OK);
    EXPECT_EQ(out, "0123456789");
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/ten.bin", buffer, count, nullptr, 9), IOSTATUS_FAILED);
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/ten.bin", buffer, count, nullptr, 10), IOSTATUS_OK);
    EXPECT_EQ(count, 10u);
    delete[] buffer;
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/ten.bin", reader, 9), IOSTATUS_FAILED);
    EXPECT_EQ(engine_.readEntireFileBlocking("userdata:/ten.bin", reader, 10), IOSTATUS_OK);
    EXPECT_EQ(reader.getSize(), 10u);
}

TEST_F(IOEngineTest, FailedWholeFileWritesLeaveTheOldFile) {
    mapFolders();
    folder_.write("userdata/save.bin", "precious");

    // The disk fills up half way.
    platform::setDiskSpaceBudget(4);
    // The new text has 11 bytes and the budget allows 4, so the failure comes in the middle of
    // writing. The old text survives because the new one does not go straight into save.bin.
    EXPECT_EQ(engine_.writeEntireFileBlocking("userdata:/save.bin", std::string("replacement")), IOSTATUS_FAILED);
    // The budget has to be lifted here, or the next two cases would fail for lack of space and not
    // for the reason they inject.
    platform::setDiskSpaceBudget(-1);
    EXPECT_EQ(folder_.read("userdata/save.bin"), "precious");

    // The rename over the old file fails.
    platform::injectFileFailure(platform::FileOperation::Move, "save.bin", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(engine_.writeEntireFileBlocking("userdata:/save.bin", std::string("replacement")), IOSTATUS_FAILED);
    EXPECT_EQ(folder_.read("userdata/save.bin"), "precious");

    // The flush fails.
    platform::injectFileFailure(platform::FileOperation::Flush, "save.bin", ERROR_WRITE_FAULT, 1);
    EXPECT_EQ(engine_.writeEntireFileBlocking("userdata:/save.bin", std::string("replacement")), IOSTATUS_FAILED);
    EXPECT_EQ(folder_.read("userdata/save.bin"), "precious");
    // Just .keep and save.bin: none of the three failed saves left a temporary file.
    EXPECT_EQ(folder_.names("userdata").size(), 2u);

    // An interface that refuses for lack of space.
    ref_ptr<MemoryIOInterface> device(new MemoryIOInterface());
    device->freeSpace = false;
    device->files["dev:/save.bin"] = "precious";
    engine_.addInterfaceMapping(IOInterfaceMappingDesc("dev:/", "dev:/", device, '/'));
    // Lack of space reported by the interface reaches the caller as its own status, distinct from
    // IOSTATUS_FAILED.
    EXPECT_EQ(engine_.writeEntireFileBlocking("dev:/save.bin", std::string("new")), IOSTATUS_NO_SPACE);
    EXPECT_EQ(device->files["dev:/save.bin"], "precious");
    EXPECT_EQ(device->files.size(), 1u);
}

TEST_F(IOEngineTest, WritesOnAHandleAreNotCutTo32Bits) {
    ref_ptr<MemoryIOInterface> device(new MemoryIOInterface());
    // The write below claims 5 GiB but passes the address of a single byte, so the device must
    // note the count and not read the data.
    device->recordOnly = true;
    engine_.addInterfaceMapping(IOInterfaceMappingDesc("dev:/", "dev:/", device, '/'));
    IOFileHandleType* file = engine_.openFile("dev:/big", IO_ACCESS_WRITE, IODISPOSITION_CREATE_ALWAYS);
    ASSERT_NE(file, nullptr);
    char byte = 0;
    // 0x140000000 is 5 GiB; cut to 32 bits it would be 0x40000000, or 1 GiB, and the recorded
    // count would show it.
    EXPECT_EQ(engine_.writeFileBlocking(file, &byte, 0x140000000ull), IOSTATUS_OK);
    EXPECT_EQ(device->lastWriteCount, 0x140000000ull);
    device->freeSpace = false;
    EXPECT_EQ(engine_.writeFileBlocking(file, &byte, 1), IOSTATUS_NO_SPACE);
    engine_.closeFile(file);
}

TEST_F(IOEngineTest, ListingsAreLowerCaseSortedAndFiltered) {
    mapFolders();
    folder_.write("media/X.DDS", "");
    folder_.write("media/x.y.dds", "");
    folder_.write("media/Sky.dds", "");
    folder_.write("media/a.mcfg", "");
    folder_.write("media/Sub/inner.txt", "");
    ref_ptr<MemoryIOInterface> package(new MemoryIOInterface());
    package->files["media:/sky.dds"] = "";
    package->files["media:/p.dds"] = "";
    engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, IO_MEDIA_PREFIX, package, '/'));

    // Names from both mappings are merged in lower case, so Sky.dds in the folder and sky.dds in
    // the package give one line.
    EXPECT_EQ(engine_.listFilesInDirectory("media:/"),
              (std::vector<std::string>{".keep", "a.mcfg", "p.dds", "sky.dds", "x.dds", "x.y.dds"}));
    // x.y.dds is missing here although it ends in .dds, so the pattern is not a plain suffix test.
    // A pattern without the star and dot, such as "dds" below, matches nothing.
    EXPECT_EQ(engine_.listFilesInDirectory("media:/", "*.DDS", ""),
              (std::vector<std::string>{"p.dds", "sky.dds", "x.dds"}));
    // The third argument narrows the list by name and ignores case.
    EXPECT_EQ(engine_.listFilesInDirectory("media:/", "*.dds", "SKY"), (std::vector<std::string>{"sky.dds"}));
    EXPECT_TRUE(engine_.listFilesInDirectory("media:/", "dds", "").empty());
    EXPECT_EQ(engine_.listSubDirectories("media:/", "*"), (std::vector<std::string>{"sub"}));

    // A set that already holds names never gets the fallback's.
    std::set<std::string> names{"given"};
    engine_.listFilesInDirectoryAddToSet(folder_ / "media", names, "*");
    EXPECT_EQ(names, (std::set<std::string>{"given"}));
    // The set has to be emptied first, because the fallback adds nothing to one that already holds
    // names.
    names.clear();
    engine_.listFilesInDirectoryAddToSet(folder_ / "media/sub", names, "*");
    EXPECT_EQ(names, (std::set<std::string>{"inner.txt"}));
}

TEST_F(IOEngineTest, ExistenceWithFolderAndName) {
    mapFolders();
    folder_.write("media/sub/a.txt", "");
    folder_.write("media/a.txt", "");
    // The folder may come with or without its closing slash; one is put in where it is missing.
    EXPECT_TRUE(engine_.doesFileExist("media:/sub", "a.txt"));
    EXPECT_TRUE(engine_.doesFileExist("media:/", "a.txt"));
    EXPECT_TRUE(engine_.doesFileExistSearchPackage("media:/sub/", "A.TXT"));
    EXPECT_FALSE(engine_.doesFileExist("media:/sub", "b.txt"));
    // A folder does not count as an existing file.
    EXPECT_FALSE(engine_.doesFileExist("media:/sub"));
}

TEST_F(IOEngineTest, TranslationReplacesOnlyTheLeadingPart) {
    engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, "../media/", plain_, '\\'));
    engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, "../pmedia/", plain_, '\\'));
    // The leading native part becomes the prefix and the rest is lower-cased. In the next line the
    // second ../media/ stays, because just the start of the path is replaced.
    EXPECT_EQ(engine_.getPrefixFilePathFromNativeFilePath("../Media/Tex/A.dds", ""), "media:/tex/a.dds");
    EXPECT_EQ(engine_.getPrefixFilePathFromNativeFilePath("../media/x/../media/a.dds", ""), "media:/x/../media/a.dds");
    EXPECT_EQ(engine_.getPrefixFilePathFromNativeFilePath("../pmedia/a.dds", IO_PMEDIA_PREFIX), "pmedia:/a.dds");
    // Naming a prefix limits the search to its mappings. The path does lie under media:/, but the
    // answer is empty, the same as for a path under no mapping.
    EXPECT_EQ(engine_.getPrefixFilePathFromNativeFilePath("../media/a.dds", IO_PMEDIA_PREFIX), "");
    EXPECT_EQ(engine_.getPrefixFilePathFromNativeFilePath("/elsewhere/a.dds", ""), "");
    // A mapping also keeps the full form of its relative folder, and paths given in that form
    // translate as well.
    const std::string& full = engine_.getInterfaceMappings()[0].fullNativePath_;
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(engine_.getPrefixFilePathFromNativeFilePath(full + "b.dds", ""), "media:/b.dds");

    EXPECT_EQ(engine_.getFilePathRelativToPrefix("media:/Tex/A.dds", ""), "tex/a.dds");
    EXPECT_EQ(engine_.getFilePathRelativToPrefix("media:/sub/media:/x", ""), "sub/media:/x");
    // Without a known prefix the path comes back as given, with its case kept.
    EXPECT_EQ(engine_.getFilePathRelativToPrefix("Other/Path.TXT", ""), "Other/Path.TXT");
}

TEST_F(IOEngineTest, HooksFireWhenTheWriteTimeAdvances) {
    mapFolders();
    folder_.write("media/mat.xml", "1");
    bumpWriteTime(folder_ / "media/mat.xml", 1000);
    CountingHook hook;
    CountingHook other;
    EXPECT_TRUE(engine_.addFileHook("media:/mat.xml", &hook));
    // Adding the same hook twice is accepted and counts twice, so one change calls it two times
    // and the other hook once.
    EXPECT_TRUE(engine_.addFileHook("media:/mat.xml", &hook));
    EXPECT_TRUE(engine_.addFileHook("media:/mat.xml", &other));
    // Registering notes the file's current time, so the first check finds no change and calls
    // nobody.
    engine_.checkFileHooks();
    EXPECT_EQ(hook.calls, 0);

    bumpWriteTime(folder_ / "media/mat.xml", 2000);
    engine_.checkFileHooks();
    EXPECT_EQ(hook.calls, 2);
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(hook.lastPath, "media:/mat.xml");
    // The new time was noted by the previous check, so one change is reported once.
    engine_.checkFileHooks();
    EXPECT_EQ(hook.calls, 2);

    // Removes one of the two registrations: the next change brings the count from 2 to 3, not to
    // 4.
    EXPECT_TRUE(engine_.removeFileHook("media:/mat.xml", &hook));
    EXPECT_FALSE(engine_.removeFileHook("media:/none.xml", &hook));
    bumpWriteTime(folder_ / "media/mat.xml", 3000);
    engine_.checkFileHooks();
    EXPECT_EQ(hook.calls, 3);

    engine_.clearHooks(&hook);
    engine_.clearHooks(&other);
    // clearHooks already took this hook off its paths, so there is nothing left to remove.
    EXPECT_FALSE(engine_.removeFileHook("media:/mat.xml", &other));

    // A deleted file calls nothing until it is back with a later time.
    EXPECT_TRUE(engine_.addFileHook("media:/mat.xml", &other));
    std::filesystem::remove(folder_ / "media/mat.xml");
    engine_.checkFileHooks();
    EXPECT_EQ(other.calls, 2);
    folder_.write("media/mat.xml", "2");
    bumpWriteTime(folder_ / "media/mat.xml", 4000);
    engine_.checkFileHooks();
    EXPECT_EQ(other.calls, 3);
}

TEST_F(IOEngineTest, AHookMayReRegisterItselfWhileCalled) {
    mapFolders();
    folder_.write("media/a.xml", "1");
    folder_.write("media/b.xml", "1");
    bumpWriteTime(folder_ / "media/a.xml", 1000);
    bumpWriteTime(folder_ / "media/b.xml", 1000);
    CountingHook hook;
    hook.reRegister = true;
    hook.engine = &engine_;
    CountingHook plain;
    // The hook that re-registers comes first on a.xml, so the hooks after it on the same file and
    // on b.xml are the ones that could be skipped or called twice.
    engine_.addFileHook("media:/a.xml", &hook);
    engine_.addFileHook("media:/a.xml", &plain);
    engine_.addFileHook("media:/b.xml", &plain);
    bumpWriteTime(folder_ / "media/a.xml", 2000);
    bumpWriteTime(folder_ / "media/b.xml", 2000);
    engine_.checkFileHooks();
    // One call, although the hook was added again during the check: the new registration starts
    // from the file's present time. The plain hook is called once for each of the two files.
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(plain.calls, 2);
    engine_.checkFileHooks();
    EXPECT_EQ(hook.calls, 1);
    // A further change shows that the registration made inside the callback works.
    bumpWriteTime(folder_ / "media/a.xml", 3000);
    engine_.checkFileHooks();
    EXPECT_EQ(hook.calls, 2);
}

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st;
    // Gives 0 for a file that cannot be examined. The mask keeps the permission bits and drops the
    // file type, and stat follows links, so a link reports its target's mode.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names in a folder that look like the replacing save's temporary files.
std::vector<std::string> temporaries(const TempFolder& folder, const std::string& relative) {
    std::vector<std::string> found;
    for (const std::string& name : folder.names(relative)) {
        if (name.find(".~") != std::string::npos) found.push_back(name);
    }
    return found;
}

// A process id that was in use and has ended: a child that exits at once.
pid_t endedProcessId() {
    pid_t child = fork();
    // _exit ends the child at once, without running the exit handlers or flushing the output
    // buffers it copied from the test process.
    if (child == 0) _exit(0);
    int status = 0;
    // Waiting for the child removes it from the process table; until then its id would still look
    // like that of an existing process.
    waitpid(child, &status, 0);
    return child;
}

}  // namespace

// The replaced file keeps its mode, and a save of a symbolic link writes the
// file it names and leaves the link a link.
TEST_F(IOEngineTest, ReplacingSaveKeepsTheModeAndWritesThroughLinks) {
    mapFolders();
    struct Case {
        const char* name;
        // 0600 and 0640 differ from the 0644 that a new file gets under the common umask of 022,
        // so a save that lost the mode would be noticed.
        mode_t mode;
        bool link;
    } cases[] = {{"private.cfg", 0600, false}, {"shared.cfg", 0640, false}, {"linked.cfg", 0600, true}};
    for (const Case& c : cases) {
        // The link's target lies in another folder, so a save that replaced the link itself would
        // leave the target with its old text.
        const std::string target = c.link ? "elsewhere/real.cfg" : std::string("media/") + c.name;
        folder_.write(target, "old");
        ASSERT_EQ(::chmod((folder_ / target).c_str(), c.mode), 0);
        if (c.link) {
            ASSERT_EQ(::symlink((folder_ / target).c_str(), (folder_ / "media/linked.cfg").c_str()), 0);
        }

        ASSERT_EQ(engine_.writeEntireFileBlocking(std::string("media:/") + c.name, std::string("new")), IOSTATUS_OK)
            << c.name;
        EXPECT_EQ(folder_.read(target), "new") << c.name;
        EXPECT_EQ(modeOf(folder_ / target), c.mode) << c.name;
        struct stat st;
        // lstat looks at the link and not at its target, which is how the test tells that
        // media/linked.cfg is still a link.
        ASSERT_EQ(::lstat((folder_ / (std::string("media/") + c.name)).c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link) << c.name;
        EXPECT_TRUE(temporaries(folder_, "media").empty()) << c.name;
        if (c.link) {
            // Both folders are searched, since a temporary file could be left beside the link or
            // beside the file it names.
            EXPECT_TRUE(temporaries(folder_, "elsewhere").empty());
        }
    }
    // A file that did not exist gets the ordinary mode of a new file.
    ASSERT_EQ(engine_.writeEntireFileBlocking("media:/fresh.cfg", std::string("x")), IOSTATUS_OK);
    EXPECT_EQ(folder_.read("media/fresh.cfg"), "x");
}

// When no temporary file can be made the save fails with a log line that
// names the file and the reason, and the old file stays.
TEST_F(IOEngineTest, SaveWithoutATemporaryFileSaysWhy) {
    mapFolders();
    folder_.write("media/x.cfg", "old");
    // Any file whose path holds .tmp fails to open, while x.cfg itself could still be opened.
    platform::injectFileFailure(platform::FileOperation::Open, ".tmp", ERROR_ACCESS_DENIED, -1);
    {
        LogCapture log;
        EXPECT_EQ(engine_.writeEntireFileBlocking("media:/x.cfg", std::string("new")), IOSTATUS_FAILED);
        EXPECT_TRUE(log.has({"x.cfg", "temporary", "access denied"}));
    }
    {
        // A second capture, so the message has to come from writeReplacing called directly and
        // cannot be the one logged by the engine's save above.
        LogCapture log;
        std::string native;
        // Yields both the interface that serves the path and its native name, the two things
        // writeReplacing needs.
        ref_ptr<IODirectInterface> found = engine_.resolveFileNameTryAll("media:/x.cfg", native);
        ASSERT_TRUE(found);
        EXPECT_EQ(IOWriteJobAllAtOnce::writeReplacing(*found, native, "new", 3), IOSTATUS_FAILED);
        EXPECT_TRUE(log.has({"x.cfg", "temporary", "access denied"}));
    }
    EXPECT_EQ(folder_.read("media/x.cfg"), "old");
}

// Temporary files of a save that was killed carry the target's name and the
// saving process's id: the next save of the same file removes those whose
// process has ended and leaves the rest alone.
TEST_F(IOEngineTest, NextSaveRemovesTemporariesOfAKilledSave) {
    mapFolders();
    folder_.write("media/x.cfg", "old");
    const std::string ended = std::to_string(endedProcessId());
    // The parent process is certainly running, so its id stands for another program in the middle
    // of a save.
    const std::string alive = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    // A temporary name is the target, ".~", the process id, "_", a number and ".tmp". For id 4321
    // that gives x.cfg.~4321_0.tmp. The upper-case entry shows that the target's name is compared
    // without regard to case.
    const std::string stale[] = {"x.cfg.~" + ended + "_0.tmp", "x.cfg.~" + ended + "_17.tmp",
                                 "X.CFG.~" + ended + "_2.tmp"};
    const std::string kept[] = {
        "x.cfg.~" + alive + "_3.tmp",   // a save under way in another process
        "x.cfg.~" + self + "_999.tmp",  // a save under way in this one
        "y.cfg.~" + ended + "_0.tmp",   // another file's
        "x.cfg.~notes.tmp",             // not a temporary file's name
        "x.cfg.~" + ended + "_1.tmp.bak",
    };
    for (const std::string& name : stale) folder_.write("media/" + name, "stale");
    for (const std::string& name : kept) folder_.write("media/" + name, "kept");

    ASSERT_EQ(engine_.writeEntireFileBlocking("media:/x.cfg", std::string("new")), IOSTATUS_OK);
    EXPECT_EQ(folder_.read("media/x.cfg"), "new");
    for (const std::string& name : stale) EXPECT_FALSE(folder_.exists("media/" + name)) << name;
    // A name stays if its process is alive, if it belongs to another target or if it does not fit
    // the form exactly, as with the added .bak.
    for (const std::string& name : kept) EXPECT_TRUE(folder_.exists("media/" + name)) << name;
}

// Stricter than the engine's own paths: assets\..\rock.xml is refused although it stays inside,
// while media:/sub/../sub/./ok.txt can be read. Two dots within a name, as in a..b, are allowed. A
// colon rules out both drive letters and prefixes.
TEST(IOEngineNameTest, OnlyNamesBelowTheirPrefixAreContained) {
    const struct {
        const char* name;
        bool contained;
    } cases[] = {
        {"", true},
        {"assets/rock.xml", true},
        {"assets\\yard\\rock.xml", true},
        {"a..b/rock.xml", true},
        {"./rock.xml", true},
        {"..", false},
        {"../rock.xml", false},
        {"assets/../../rock.xml", false},
        {"assets\\..\\rock.xml", false},
        {"assets/..", false},
        {"/etc/passwd", false},
        {"\\share\\x.xml", false},
        {"C:\\game\\x.xml", false},
        {"c:x.xml", false},
        {"media:/assets/rock.xml", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IOEngine::isContainedRelativeName(c.name), c.contained) << c.name;
}

namespace {
// A cache writes into a fresh storage folder: the folders on the way to its file are made level by level.
TEST_F(IOEngineTest, TheFoldersOnTheWayToAFileAreMade) {
    // The storage folder itself is not there yet either.
    engine_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
    const std::string path = IO_PMEDIA_PREFIX + "meshes/cooked/box.m3d";
    // A save does not create folders by itself, so callers have to call createFoldersFor first.
    EXPECT_NE(engine_.writeEntireFileBlocking(path, std::string("abc")), IOSTATUS_OK) << "no folder yet";
    // Takes the path of the file, not of the folder, and makes pmedia, meshes and cooked in turn,
    // since each needs the one above it.
    engine_.createFoldersFor(path);
    EXPECT_TRUE(std::filesystem::is_directory(folder_.root() / "pmedia/meshes/cooked"));
    EXPECT_EQ(engine_.writeEntireFileBlocking(path, std::string("abc")), IOSTATUS_OK);
    EXPECT_EQ(folder_.read("pmedia/meshes/cooked/box.m3d"), "abc");
    // Made again over folders that are there, nothing is lost.
    engine_.createFoldersFor(path);
    EXPECT_EQ(folder_.read("pmedia/meshes/cooked/box.m3d"), "abc");
}
}  // namespace
