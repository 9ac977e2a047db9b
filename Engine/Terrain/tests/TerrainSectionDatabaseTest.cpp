// The terrain section database over full-size sparse files: section
// identifiers, what a section read gives against the file's own bytes, the
// resident level-5 section, sample and bilinear queries, material channels,
// write-back of changed sections, eviction and refused files.
#include <gtest/gtest.h>

#include <d3d9_platform.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/MemoryManager.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Terrain/TerrainSectionDatabase.h"
#include "Terrain/ThreadedSectionLoader.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

using DB = TerrainSectionDatabase;
// Being 64 bits wide, it makes id * kSection a 64-bit product, so file offsets are not computed in
// int.
constexpr uint64_t kSection = DB::kSectionBytes;

// The height a test file holds at value (row, column) of a section.
float storedHeight(int id, int row, int column) { return static_cast<float>(id) + 0.001f * row + 0.000001f * column; }

// Each test builds its own files at base_ plus an extension and opens a database on them. The IO
// engine is created before the test body and deleted after it, so a database local to a test is
// gone before the engine is.
class TerrainSectionDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        createPlainIOEngine();
        base_ = folder_ / "world";
    }
    void TearDown() override { IOEngine::deleteInstance(); }

    // A sparse file of all 1365 sections (or fewer) with the given sections written.
    void makeFile(const std::string& name, int sections, const std::vector<int>& written, bool heights) {
        // O_TRUNC empties an existing file, so a test may call makeFile twice on one name and
        // nothing of the first layout is left.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Growing the file leaves holes that read as zero bytes, so a section that is not written
        // holds height 0.0 everywhere and takes hardly any disk space.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(sections * kSection)), 0);
        // One buffer serves all ids. The loops overwrite every value for each id, so nothing
        // carries over from the section before.
        std::vector<uint8_t> bytes(kSection);
        for (int id : written) {
            for (int r = 0; r < DB::kSectionDataWidth; ++r) {
                for (int c = 0; c < DB::kSectionDataWidth; ++c) {
                    // Values are four bytes each, row after row: row 3, column 1 starts at byte (3
                    // * 513 + 1) * 4 = 6160.
                    uint8_t* v = &bytes[(static_cast<size_t>(r) * DB::kSectionDataWidth + c) * 4];
                    if (heights) {
                        const float h = storedHeight(id, r, c);
                        std::memcpy(v, &h, 4);
                    } else {
                        // Memory order blue, green, red, alpha.
                        const uint8_t bgra[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(r),
                                                 static_cast<uint8_t>(id), 200};
                        // The casts keep the low eight bits, so the pattern wraps: column 300 is
                        // stored as 44 and section 1364 as 84.
                        std::memcpy(v, bgra, 4);
                    }
                }
            }
            // A failed ASSERT here leaves makeFile but not the test that called it.
            ASSERT_EQ(::pwrite(fd, bytes.data(), kSection, static_cast<off_t>(id * kSection)),
                      static_cast<ssize_t>(kSection));
        }
        ::close(fd);
    }
    // Reads a section straight from the file, past the database, so a test can compare cached data
    // with what is on disk. The name hides the system call inside the class, hence the :: below.
    static std::vector<uint8_t> pread(const std::string& name, int id) {
        std::vector<uint8_t> bytes(kSection);
        const int fd = ::open(name.c_str(), O_RDONLY);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(::pread(fd, bytes.data(), kSection, static_cast<off_t>(id * kSection)),
                  static_cast<ssize_t>(kSection));
        ::close(fd);
        return bytes;
    }

    TempFolder folder_{"tarvisk_terrain_sections"};
    // Path without an extension; ".dhf" is added for heights and ".dmm" for materials.
    std::string base_;
};

TEST(TerrainSectionIds, LevelsAndSamplesGiveTheirSection) {
    // No file is opened here: identifiers follow from the grid width alone.
    const DB full;
    // Level 0 has 32 x 32 sections of 512 samples, with id = (x / 512) * 32 + y / 512. Each
    // further level halves the count per side and follows the one before, so the levels start at
    // 0, 1024, 1280, 1344, 1360 and 1364. For (4096, 0) at level 2 a section spans 2048 samples:
    // row 2 of 8 gives 1280 + 16.
    const struct {
        int x, y, level, id;
    } cases[] = {{0, 0, 0, 0},    {16383, 16383, 0, 1023}, {511, 512, 0, 1},        {512, 0, 0, 32},
                 {0, 0, 5, 1364}, {0, 0, 1, 1024},         {16383, 16383, 4, 1363}, {4096, 0, 2, 1280 + 16}};
    for (const auto& c : cases) EXPECT_EQ(full.getSectionID(c.x, c.y, c.level), c.id) << c.x << ", " << c.y;
    int xs = 0, ys = 0;
    // A level-1 section spans 1024 samples, so y = 2049 is column 2 with 1 left over. The
    // remainders stay in level-0 samples: xs is 1000, not 500.
    EXPECT_EQ(full.getSectionIDAdjustments(1000, 2049, 1, xs, ys), 1024 + 0 * 16 + 2);
    EXPECT_EQ(xs, 1000);
    EXPECT_EQ(ys, 1);
    EXPECT_EQ(full.getSectionWorldWidth(3), 4096);
    EXPECT_EQ(full.getSectionCount(), 1365);
    // Smaller grids have fewer levels: 2048 samples give 16 + 4 + 1 sections.
    const DB small(2048);
    EXPECT_EQ(small.getLevelCount(), 3);
    EXPECT_EQ(small.getSectionCount(), 21);
    EXPECT_EQ(small.getSectionID(2047, 2047, 0), 15);
    EXPECT_EQ(small.getSectionID(1024, 0, 1), 16 + 2);
    // A level past the last one is taken as the last: this grid ends at level 2, whose one section
    // is 16 + 4 = 20.
    EXPECT_EQ(small.getSectionID(0, 0, 5), 20);
    LogCapture log;
    // A width that is refused falls back to the full 16384 grid and logs the value. The capture
    // has to exist before the constructor runs.
    EXPECT_EQ(DB(1000).getGridWidth(), 16384);
    EXPECT_TRUE(log.has({"1000 is not"}));
}

TEST_F(TerrainSectionDatabaseTest, SectionsReadAsTheFilesBytesAtTheirOffset) {
    // The ids cover the first section, one off the first row and column (33 = 1 * 32 + 1), the
    // start of level 1, the end of level 4 and the resident section.
    makeFile(base_ + ".dhf", DB::kSectionCount, {0, 33, 1024, 1363, 1364}, true);
    makeFile(base_ + ".dmm", DB::kSectionCount, {1364, 33}, false);
    DB db;
    // Naming either file opens both: the heights checked below come from the ".dhf" beside it. A
    // second open is refused while the database is open, even by the other name.
    ASSERT_TRUE(db.openDatabase(base_ + ".dmm"));
    EXPECT_FALSE(db.openDatabase(base_ + ".dhf"));
    EXPECT_TRUE(db.hasMaterialContent());
    // The level-5 section is there from the start and in no list.
    EXPECT_TRUE(db.isDataSectionCached(1364, DB::HEIGHTS));
    EXPECT_TRUE(db.isDataSectionCached(1364, DB::MATERIALS));
    EXPECT_EQ(db.getUseListSize(DB::HEIGHTS), 0u);
    for (int id : {0, 33, 1024, 1363, 1364}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(db.cacheDataSectionBlocking(id, DB::HEIGHTS));
        EXPECT_EQ(std::memcmp(db.getSectionData(id, DB::HEIGHTS), pread(base_ + ".dhf", id).data(), kSection), 0);
    }
    // Samples: level 0 row (x mod 512), column (y mod 512); level 1 every second sample.
    EXPECT_FLOAT_EQ(db.getHeight(512 + 7, 512 + 9, 0), storedHeight(33, 7, 9));
    EXPECT_FLOAT_EQ(db.getHeight(10, 20, 1), storedHeight(1024, 5, 10));
    // The index operator counts level-0 samples as x * 16384 + y, so this is x = 7, y = 9.
    EXPECT_FLOAT_EQ(db[7 * 16384 + 9], storedHeight(0, 7, 9));
    EXPECT_FLOAT_EQ(db.getHeight(-1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(db[-5], 0.0f);
    // Material channels: red is byte 2, blue byte 0.
    unsigned char r = 1, g = 1, b = 1, a = 1;
    // Section 33 was filled with red = id, green = row and blue = column. All four expected values
    // differ from the 1 set above, so an output left alone would show.
    db.getMaterialMap(512 + 3, 512 + 4, 0, r, g, b, a);
    EXPECT_EQ(r, 33);
    EXPECT_EQ(g, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(a, 200);
    // Compares addresses, not values: the channel query gives a reference into the cached section
    // itself.
    EXPECT_EQ(&db.getMaterialMap(512 + 3, 512 + 4, 0, 0u),
              static_cast<unsigned char*>(db.getPosDataPtr(512 + 3, 512 + 4, 0, DB::MATERIALS, false)) + 2);
    db.closeDatabase();
    EXPECT_FALSE(db.isDataSectionCached(1364, DB::HEIGHTS));
    EXPECT_EQ(db.getCachedBytes(), 0u);
    EXPECT_FALSE(db.isDatabaseOpen());
}

TEST_F(TerrainSectionDatabaseTest, BilinearHeightsMeetTheStoredValuesAtSamples) {
    makeFile(base_ + ".dhf", DB::kSectionCount, {0, 1364}, true);
    DB db;
    ASSERT_TRUE(db.openDatabase(base_ + ".dhf"));
    // No material file: no material content, and material queries leave their outputs alone.
    EXPECT_FALSE(db.hasMaterialContent());
    unsigned char r = 9, g = 9, b = 9, a = 9;
    db.getMaterialMap(3, 3, 0, r, g, b, a);
    // 4 * 9 = 36, so the four outputs kept their starting values.
    EXPECT_EQ(r + g + b + a, 36);
    EXPECT_FLOAT_EQ(db.getHeightLinear(-0.5f, 10.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(db.getHeightLinear(12.0f, 30.0f, 0), storedHeight(0, 12, 30));
    // x lies halfway between rows 12 and 13 and y a quarter of the way from column 30 to 31. The
    // expected value blends along each row first, then between the rows.
    const float mid = db.getHeightLinear(12.5f, 30.25f, 0);
    const float row0 = storedHeight(0, 12, 30) + 0.25f * (storedHeight(0, 12, 31) - storedHeight(0, 12, 30));
    const float row1 = storedHeight(0, 13, 30) + 0.25f * (storedHeight(0, 13, 31) - storedHeight(0, 13, 30));
    EXPECT_FLOAT_EQ(mid, 0.5f * (row0 + row1));
    // Level 5 holds every 32nd sample.
    EXPECT_FLOAT_EQ(db.getHeightLinear(64.0f, 96.0f, 5), storedHeight(1364, 2, 3));
}

TEST_F(TerrainSectionDatabaseTest, ChangedSectionsAreWrittenBackAndSynchronousLoadsGoFirst) {
    // Sections 0 to 39 are holes that read as 0.0, so the 77 and 55 found later can come only from
    // the writes below.
    makeFile(base_ + ".dhf", DB::kSectionCount, {1364}, true);
    {
        // The inner scope destroys the database, and so closes it, before the file is read again
        // at the end.
        DB db;
        ASSERT_TRUE(db.openDatabase(base_ + ".dhf"));
        for (int id = 0; id < 40; ++id) ASSERT_TRUE(db.cacheDataSectionBlocking(id, DB::HEIGHTS));
        // getHeight gives a writable reference into the cached section. The call to
        // sectionChangedData after the write is what marks the section for writing back.
        db.getHeight(0, 5, 0) = 77.0f;
        db.sectionChangedData(0, DB::HEIGHTS);
        // Row 1 and column 7 of the section grid give id 32 + 7 = 39; inside it the sample is row
        // 3, column 1, the value read back below.
        db.getHeight(512 + 3, 7 * 512 + 1, 0) = 55.0f;
        db.sectionChangedData(39, DB::HEIGHTS);
        db.Update();
        // The last loaded went first: 32 stay, 32 .. 39 left and 39 was written back.
        EXPECT_EQ(db.getUseListSize(DB::HEIGHTS), 32u);
        EXPECT_TRUE(db.isDataSectionCached(31, DB::HEIGHTS));
        EXPECT_FALSE(db.isDataSectionCached(32, DB::HEIGHTS));
        EXPECT_FALSE(db.isSectionChanged(39, DB::HEIGHTS));
        float back = 0.0f;
        std::memcpy(&back, pread(base_ + ".dhf", 39).data() + (3 * 513 + 1) * 4, 4);
        EXPECT_FLOAT_EQ(back, 55.0f);
        // After Update a query no longer blocks: a missing section answers the dummy.
        EXPECT_FLOAT_EQ(db.getHeight(1024, 512 * 20, 0), 0.0f);
        // The query above fell in section 2 * 32 + 20 = 84, and it did not load that section.
        EXPECT_FALSE(db.isDataSectionCached(84, DB::HEIGHTS));
    }
    // Closing wrote section 0 back as well.
    float back = 0.0f;
    std::memcpy(&back, pread(base_ + ".dhf", 0).data() + 5 * 4, 4);
    EXPECT_FLOAT_EQ(back, 77.0f);
}

TEST_F(TerrainSectionDatabaseTest, HintsLoadInTheBackgroundAtMostEightAtATime) {
    makeFile(base_ + ".dhf", DB::kSectionCount, {5, 1364}, true);
    // Declared before the database so that it is destroyed after it; the database is given a
    // pointer to it.
    MemoryManager memory;
    DB db;
    db.setMemoryManager(&memory);
    ASSERT_TRUE(db.openDatabase(base_ + ".dhf"));
    // The resident section is in no list: a hint for it is refused.
    EXPECT_FALSE(db.cacheDataSectionHint(1364, DB::HEIGHTS));
    // Two hints for one section start one loader.
    const int32_t before = ThreadedSectionLoader::liveLoaders();
    ASSERT_TRUE(db.cacheDataSectionHint(5, DB::HEIGHTS));
    EXPECT_TRUE(db.cacheDataSectionHint(5, DB::HEIGHTS));
    // At most one more, not exactly one, since the loader may already have finished.
    EXPECT_LE(ThreadedSectionLoader::liveLoaders(), before + 1);
    memory.finishAllOneShots();
    EXPECT_TRUE(db.isDataSectionCached(5, DB::HEIGHTS));
    EXPECT_FALSE(db.isDataSectionPending(5, DB::HEIGHTS));
    EXPECT_EQ(ThreadedSectionLoader::liveLoaders(), before);
    EXPECT_FLOAT_EQ(db.getHeight(2, 5 * 512 + 3, 0), storedHeight(5, 2, 3));
    // With eight loaders alive a ninth request is refused and changes nothing.
    std::vector<ref_ptr<ThreadedSectionLoader>> busy;
    // Loaders made by hand and held by reference count towards the limit without being run.
    // Clearing the vector releases them, and the same hint is then accepted.
    for (int i = 0; i < 8; ++i) busy.push_back(new ThreadedSectionLoader(&db, 900 + i, DB::HEIGHTS, false));
    EXPECT_FALSE(db.cacheDataSectionHint(6, DB::HEIGHTS));
    EXPECT_FALSE(db.isDataSectionPending(6, DB::HEIGHTS));
    EXPECT_EQ(db.getUseListSize(DB::HEIGHTS), 1u);
    busy.clear();
    EXPECT_TRUE(db.cacheDataSectionHint(6, DB::HEIGHTS));
    db.closeDatabase();
    EXPECT_EQ(ThreadedSectionLoader::liveLoaders(), before);
    EXPECT_EQ(db.getCachedBytes(), 0u);
}

TEST_F(TerrainSectionDatabaseTest, EvictionKeepsTheMostRecentlyHintedSections) {
    makeFile(base_ + ".dhf", DB::kSectionCount, {1364}, true);
    MemoryManager memory;
    DB db;
    db.setMemoryManager(&memory);
    ASSERT_TRUE(db.openDatabase(base_ + ".dhf"));
    for (int id = 0; id < 40; ++id) {
        ASSERT_TRUE(db.cacheDataSectionHint(id, DB::HEIGHTS)) << id;
        // Finishing after every eighth hint keeps within the limit of eight live loaders;
        // otherwise a later hint could be refused. The last batch ends at 39, so no load is left
        // waiting.
        if (id % 8 == 7) memory.finishAllOneShots();
    }
    db.processCaches();
    EXPECT_EQ(db.getUseListSize(DB::HEIGHTS), 32u);
    for (int id = 0; id < 8; ++id) EXPECT_FALSE(db.isDataSectionCached(id, DB::HEIGHTS)) << id;
    for (int id = 8; id < 40; ++id) EXPECT_TRUE(db.isDataSectionCached(id, DB::HEIGHTS)) << id;
    // A hint for a cached section moves it to the front, so it outlives the ones hinted before it.
    EXPECT_TRUE(db.cacheDataSectionHint(8, DB::HEIGHTS));
    for (int id = 40; id < 43; ++id) ASSERT_TRUE(db.cacheDataSectionHint(id, DB::HEIGHTS));
    memory.finishAllOneShots();
    // 32 kept plus 3 new sections make 35, so three must go: 9, 10 and 11, now the oldest hints.
    // Section 8 would have been first without its second hint.
    db.processCaches();
    EXPECT_TRUE(db.isDataSectionCached(8, DB::HEIGHTS));
    EXPECT_FALSE(db.isDataSectionCached(9, DB::HEIGHTS));
    // The resident section plus ids 0 to 42. The repeated hint for section 8 read nothing from the
    // file.
    EXPECT_EQ(db.getLoadedCount(), 1 + 43);
}

TEST_F(TerrainSectionDatabaseTest, ShortOrMissingFilesAndOtherExtensionsAreRefused) {
    LogCapture log;
    DB db;
    EXPECT_FALSE(db.openDatabase(base_ + ".dhf"));
    for (const char* name : {"world.raw", "world", "world.DHF"}) EXPECT_FALSE(db.openDatabase(folder_ / name)) << name;
    // Only 100 sections: the resident one lies past the end.
    makeFile(base_ + ".dhf", 100, {}, true);
    EXPECT_FALSE(db.openDatabase(base_ + ".dhf"));
    EXPECT_FALSE(db.isDatabaseOpen());
    EXPECT_TRUE(log.has({"shorter than its sections"}));
    // A section beyond the file's end is not attached and its buffer is gone.
    makeFile(base_ + ".dhf", DB::kSectionCount, {1364}, true);
    ASSERT_TRUE(db.openDatabase(base_ + ".dhf"));
    // Cut while the database is open, after the size check has passed. Section 50 has just 10
    // bytes left, so its read comes up short.
    ASSERT_EQ(::truncate((base_ + ".dhf").c_str(), static_cast<off_t>(50 * kSection + 10)), 0);
    EXPECT_FALSE(db.cacheDataSectionBlocking(50, DB::HEIGHTS));
    EXPECT_FALSE(db.isDataSectionCached(50, DB::HEIGHTS));
    // What remains counted is the resident height section.
    EXPECT_EQ(db.getCachedBytes(), kSection);
    EXPECT_TRUE(log.has({"terrain section 50", "cannot be read whole"}));
}

// Section textures need a device: the reference one, headless.
class SectionTextureTest : public TerrainSectionDatabaseTest {
protected:
    // The device kind is selected before the renderer is constructed, and the resource engine
    // comes after the device has started. TearDown undoes this in reverse.
    void SetUp() override {
        TerrainSectionDatabaseTest::SetUp();
        reference_renderer::select();
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        resources_ = std::make_unique<ResourceEngine>();
    }
    void TearDown() override {
        resources_.reset();
        renderer_.reset();
        platform::d3d9::clearDeviceKind();
        TerrainSectionDatabaseTest::TearDown();
    }
    // The texture's texels as the section's bytes.
    static std::vector<uint8_t> texels(const ref_ptr<Texture2>& texture) {
        std::vector<uint8_t> bytes(kSection);
        // A missing texture or failed lock gives an empty vector, so the comparison with the
        // file's bytes fails instead of the test crashing.
        if (!texture || !texture->lock(0, false)) return {};
        const Texture2Data locked = texture->getLockedData(0);
        // Copied row by row because a locked row may be longer than its 513 * 4 = 2052 bytes of
        // texels.
        for (int r = 0; r < 513; ++r)
            std::memcpy(&bytes[static_cast<size_t>(r) * 513 * 4], locked.data + r * locked.row_pitch, 513 * 4);
        texture->unlock(0);
        return bytes;
    }
    std::unique_ptr<RendererXBox> renderer_;
    std::unique_ptr<ResourceEngine> resources_;
};

TEST_F(SectionTextureTest, TextureRequestsFillTexturesFromTheSectionsData) {
    makeFile(base_ + ".dhf", DB::kSectionCount, {5, 6, 1364}, true);
    makeFile(base_ + ".dmm", DB::kSectionCount, {1364}, false);
    MemoryManager memory;
    DB db;
    db.setMemoryManager(&memory);
    ASSERT_TRUE(db.openDatabase(base_ + ".dhf"));
    for (DB::DataContentType type : {DB::HEIGHTS, DB::MATERIALS}) {
        ASSERT_TRUE(db.isTextureSectionCached(1364, type));
        EXPECT_EQ(texels(db.getSectionTexture(1364, type)),
                  pread(base_ + (type == DB::HEIGHTS ? ".dhf" : ".dmm"), 1364));
    }
    EXPECT_FALSE(db.cacheTextureSectionHint(1364, DB::HEIGHTS));
    // A section without data: both pending, then both there, the texture holding the data.
    const int created = db.getTexturesCreated();
    ASSERT_TRUE(db.cacheTextureSectionHint(5, DB::HEIGHTS));
    // Either state is right: the loader may have attached the data before this line runs.
    EXPECT_TRUE(db.isDataSectionPending(5, DB::HEIGHTS) || db.isDataSectionCached(5, DB::HEIGHTS));
    EXPECT_TRUE(db.cacheTextureSectionHint(5, DB::HEIGHTS));
    memory.finishAllOneShots();
    ASSERT_TRUE(db.isTextureSectionCached(5, DB::HEIGHTS));
    EXPECT_FALSE(db.isTextureSectionPending(5, DB::HEIGHTS));
    // Two hints for the same section made one texture.
    EXPECT_EQ(db.getTexturesCreated(), created + 1);
    EXPECT_EQ(texels(db.getSectionTexture(5, DB::HEIGHTS)), pread(base_ + ".dhf", 5));
    // Marking the data changed sends the texture to the pool; the next request takes it from there.
    const int loads = db.getLoadedCount();
    // Only the texture is given up; the section's data stays cached, which is why the next request
    // needs no file read.
    db.sectionChangedData(5, DB::HEIGHTS);
    EXPECT_FALSE(db.isTextureSectionCached(5, DB::HEIGHTS));
    EXPECT_EQ(db.getFreeTextureCount(DB::HEIGHTS), 1u);
    ASSERT_TRUE(db.cacheTextureSectionHint(5, DB::HEIGHTS));
    memory.finishAllOneShots();
    EXPECT_TRUE(db.isTextureSectionCached(5, DB::HEIGHTS));
    EXPECT_EQ(db.getTexturesCreated(), created + 1);
    EXPECT_EQ(db.getFreeTextureCount(DB::HEIGHTS), 0u);
    // The data was cached already: the file was not read again.
    EXPECT_EQ(db.getLoadedCount(), loads);
    db.closeDatabase();
}

TEST_F(SectionTextureTest, ALoaderWithoutDataInstallsNothing) {
    LogCapture log;
    makeFile(base_ + ".dhf", DB::kSectionCount, {1364}, true);
    MemoryManager memory;
    DB db;
    db.setMemoryManager(&memory);
    ASSERT_TRUE(db.openDatabase(base_ + ".dhf"));
    ASSERT_EQ(::truncate((base_ + ".dhf").c_str(), static_cast<off_t>(50 * kSection)), 0);
    // The hint is accepted although section 60 now lies past the end of the file; the failure
    // shows when the loader reads.
    ASSERT_TRUE(db.cacheTextureSectionHint(60, DB::HEIGHTS));
    memory.finishAllOneShots();
    EXPECT_FALSE(db.isDataSectionCached(60, DB::HEIGHTS));
    EXPECT_FALSE(db.isTextureSectionCached(60, DB::HEIGHTS));
    EXPECT_FALSE(db.isTextureSectionPending(60, DB::HEIGHTS));
    EXPECT_FALSE(db.isDataSectionPending(60, DB::HEIGHTS));
    EXPECT_EQ(db.getTextureListSize(DB::HEIGHTS), 0u);
    // The texture taken for the request went back to the pool, ready for another section.
    EXPECT_EQ(db.getFreeTextureCount(DB::HEIGHTS), 1u);
}

}  // namespace
