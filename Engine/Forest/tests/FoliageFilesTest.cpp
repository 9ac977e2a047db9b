// Foliage files: the streamed version 4 the program writes, the big-endian
// versions 2 and 3, the older versions without an atlas path, cell streaming
// from the open file, and refusal of damaged, cut and lying files.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/MemoryManager.h"
#include "Forest/GroundFoliage/FoliageCellStreamer.h"
#include "FoliageTestSupport.h"
#include "Scene/FrameClock.h"
#include "TestSupport/LogCapture.h"

namespace {

// Fixture for the round-trip tests. Each test saves a small field of plants through foliage_,
// edits or converts the bytes, loads them into a new GroundFoliage and compares the vertices cell
// by cell with the original.
class FoliageFilesTest : public FoliageFixture {
protected:
    // A failed save is recorded but does not stop the test, which then goes on with whatever
    // field.fol holds.
    std::string saved() {
        EXPECT_TRUE(foliage_->saveFoliageToFile(folder_ / "field.fol"));
        return folder_.read("field.fol");
    }
    // Every call writes the same in.fol, and a streamed result keeps that file open. Finish
    // streaming from one result before loading other bytes. The object comes back even when the
    // load is refused, so that callers can check what it was left with.
    ref_ptr<GroundFoliage> load(const std::string& bytes, bool expected) {
        folder_.write("in.fol", bytes);
        ref_ptr<GroundFoliage> other(new GroundFoliage());
        EXPECT_EQ(other->loadFoliageFromFile(folder_ / "in.fol"), expected);
        return other;
    }
    // Copies the bytes because an offset such as 22 need not be aligned for a uint32_t. The value
    // comes out in host order, so this reads version 4 fields on a little-endian machine.
    static uint32_t le32(const std::string& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    // Overwrites four bytes in place, without a bounds check: at + 4 must not pass the end of b.
    static void put32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
};

TEST_F(FoliageFilesTest, AVersionFourFileLoadsBackStreamedCellByCell) {
    plantSmallField();
    const std::string bytes = saved();
    // Header (22), D, then the directory: D = path + 16 cells x 36 + 13.
    const uint32_t d = le32(bytes, 22);
    // The 13 is the cell count W and world size S (4 bytes each), the path's closing null (1) and
    // the trailing value (4).
    EXPECT_EQ(d, std::strlen(GroundFoliage::kDefaultAtlas) + 16 * 36 + 13);
    // 26 is the 22-byte header plus D itself, and D counts only what follows it. The vertices come
    // last, 48 bytes for each of the 6 plants.
    EXPECT_EQ(bytes.size(), 26 + d + 6 * 48);
    ref_ptr<GroundFoliage> back = load(bytes, true);
    EXPECT_EQ(back->getFileVersion(), 4u);
    EXPECT_TRUE(back->hasOpenFile());
    EXPECT_EQ(back->getAtlasPath(), GroundFoliage::kDefaultAtlas);
    ASSERT_EQ(back->getCellsPerSide(), 4);
    EXPECT_EQ(back->getWorldSize(), 64);
    bool firstWithPlants = true;
    for (int32_t k = 0; k < 16; ++k) {
        const FoliageCell& a = foliage_->getFoliageCell()[k];
        FoliageCell& b = back->getFoliageCell()[k];
        EXPECT_EQ(b.state_, FoliageCell::NOT_LOADED);
        EXPECT_FALSE(b.vertex_buffer_);
        EXPECT_EQ(b.plant_count_, a.plant_count_);
        EXPECT_EQ(b.bounds_valid_, a.bounds_valid_);
        if (a.bounds_valid_) {
            EXPECT_TRUE(b.bounds_ == a.bounds_);
        }
        if (a.plant_count_ > 0 && firstWithPlants) {
            // Offsets are absolute, and vertices are stored in cell order, so the first cell with
            // plants starts right after the directory.
            EXPECT_EQ(static_cast<uint32_t>(b.data_offset_), 26 + d);
            firstWithPlants = false;
        }
        back->streamInCellBlocking(&b);
        // An empty cell has nothing to read and stays NOT_LOADED, so that state alone does not
        // mean plants are waiting in the file.
        EXPECT_EQ(b.state_, a.plant_count_ > 0 ? FoliageCell::READY : FoliageCell::NOT_LOADED);
        EXPECT_EQ(vertices(b), vertices(a)) << k;
    }
}

TEST_F(FoliageFilesTest, BigEndianAndOlderVersionsReadTheSamePlants) {
    plantSmallField();
    // Version 2, big-endian, every cell in memory.
    ByteWriter v2;
    ASSERT_TRUE(foliage_->getBufferDataV2(v2));
    const std::string v2bytes(reinterpret_cast<const char*>(v2.getBuffer()), v2.getBufferSize());
    ref_ptr<GroundFoliage> two = load(v2bytes, true);
    EXPECT_EQ(two->getFileVersion(), 2u);
    EXPECT_FALSE(two->hasOpenFile());
    for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(vertices(two->getFoliageCell()[k]), vertices(foliage_->getFoliageCell()[k])) << k;
        // 2 is READY: without an open file to stream from, cells with plants are complete as soon
        // as the load returns.
        EXPECT_EQ(two->getFoliageCell()[k].state_, foliage_->getFoliageCell()[k].plant_count_ ? 2 : 0);
    }
    // Version 1: the same without the atlas path, which takes the default.
    ByteReader header(v2bytes.data(), static_cast<uint32_t>(v2bytes.size()), false);
    int32_t version = 0;
    ASSERT_EQ(header.validateBufferAnyVersion("FOLIAGEBUFFER", version), HEADER_VALID);
    std::string v1 = v2bytes;
    const uint32_t one = 0x01000000u;  // big-endian 1
    // The version is the last word of the 22-byte header, at 18 to 21.
    std::memcpy(v1.data() + 18, &one, 4);
    // In version 2 the path follows the header directly. The extra byte is its closing null;
    // leaving it would shift every later field by one.
    v1.erase(22, std::strlen(GroundFoliage::kDefaultAtlas) + 1);
    ref_ptr<GroundFoliage> first = load(v1, true);
    EXPECT_EQ(first->getFileVersion(), 1u);
    EXPECT_EQ(first->getAtlasPath(), "media:/Plants/plant_atlas.png");
    EXPECT_EQ(vertices(first->getCellFromPos(Point3D(5, 0, 5))[0]),
              vertices(*foliage_->getCellFromPos(Point3D(5, 0, 5))));
    // Version 3: the streamed layout, big-endian throughout.
    const std::string v4 = saved();
    ByteReader reader(v4.data(), static_cast<uint32_t>(v4.size()), false);
    ASSERT_EQ(reader.validateBufferAnyVersion("FOLIAGEBUFFER", version), HEADER_VALID);
    ByteWriter v3;
    // Must come before the header is written, since the version in it has to be big-endian too.
    v3.enableEndianSwap(true);
    v3.writeBufferValidate("FOLIAGEBUFFER", 3);
    uint32_t d, w, s;
    reader.readInt(d);
    reader.readInt(w);
    reader.readInt(s);
    // D and the cell offsets can be copied unchanged, because swapping bytes alters no sizes.
    v3.writeInt(d);
    v3.writeInt(w);
    v3.writeInt(s);
    for (uint32_t k = 0; k < w * w; ++k) {
        uint32_t word;
        // A directory cell is 36 bytes, nine words. Copying floats as integers keeps their bits
        // and still swaps them correctly.
        for (int i = 0; i < 9; ++i) {
            reader.readInt(word);
            v3.writeInt(word);
        }
    }
    std::string atlas;
    reader.readString(atlas);
    v3.writeString(atlas);
    uint32_t trailing;
    reader.readInt(trailing);
    v3.writeInt(trailing);
    while (reader.getRemainingSize() > 0) {
        uint16_t values[4];
        uint8_t bytes[4];
        // A 12-byte vertex is four 16-bit values, which need swapping, then four single bytes,
        // which have no byte order.
        reader.read16(values, 2, 4);
        reader.read8(bytes, 1, 4);
        v3.write16(values, 8);
        v3.write8(bytes, 4);
    }
    ref_ptr<GroundFoliage> three =
        load(std::string(reinterpret_cast<const char*>(v3.getBuffer()), v3.getBufferSize()), true);
    EXPECT_EQ(three->getFileVersion(), 3u);
    three->streamInAllCells();
    // Only the three cells that hold plants are listed as streamed, not all 16.
    EXPECT_EQ(three->getStreamedCells().size(), 3u);
    for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(vertices(three->getFoliageCell()[k]), vertices(foliage_->getFoliageCell()[k])) << k;
    }
}

TEST_F(FoliageFilesTest, DamagedLyingAndCutFilesAreRefusedWithNoGridAndNoHandle) {
    plantSmallField();
    const std::string good = saved();
    const uint32_t d = le32(good, 22);
    // W and S take the 8 bytes after D. Within a cell's 36 bytes the plant count is at 28 and the
    // data offset at 32.
    const size_t cell0 = 26 + 8;  // first directory cell
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    const auto edited = [&](const char* name, size_t at, uint32_t value) {
        std::string b = good;
        put32(b, at, value);
        cases.push_back({name, b});
    };
    edited("version 5", 18, 5);
    // D counts from byte 26, so a D equal to the file size ends 26 bytes past the end.
    edited("D past the file", 22, static_cast<uint32_t>(good.size()));
    // Four bytes cannot even hold W and S.
    edited("D too small", 22, 4);
    edited("no cells", 26, 0);
    edited("too many cells", 26, 100000);
    // 200 is within kMaxCellsPerSide (512), but its directory would need 200 x 200 x 36 =
    // 1,440,000 bytes, far more than D.
    edited("a grid larger than its directory", 26, 200);
    edited("more than 40000 plants", cell0 + 28, 40001);
    // Read as a signed count this is -1, which a check against the upper limit alone would let
    // through.
    edited("negative plants", cell0 + 28, 0xffffffffu);
    edited("an offset past the file", cell0 + 36 * 10 + 32, 0x7ffffff0u);
    edited("a negative offset", cell0 + 36 * 10 + 32, 0x80000000u);
    {
        std::string b = good;
        b[2] = 'X';
        cases.push_back({"wrong type", b});
    }
    {
        // Every plant count 0.
        std::string b = good;
        for (int k = 0; k < 16; ++k) put32(b, cell0 + 36 * k + 28, 0);
        cases.push_back({"no plants", b});
    }
    // The cuts fall in an empty file, twice inside the header, inside D, halfway through the
    // directory, one byte before its end, and one byte before the end of the vertices. The last is
    // refused at load, although a streamed load keeps only the directory.
    for (size_t cut :
         {size_t{0}, size_t{10}, size_t{21}, size_t{24}, size_t{26 + d / 2}, size_t{26 + d - 1}, good.size() - 1}) {
        cases.push_back({"cut", good.substr(0, cut)});
    }
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<GroundFoliage> other = load(c.bytes, false);
        EXPECT_FALSE(other->hasCellStructur());
        EXPECT_FALSE(other->hasOpenFile());
    }
    EXPECT_TRUE(log.has({"ground foliage", "refused"}));
    EXPECT_FALSE(foliage_->loadFoliageFromFile(folder_ / "absent.fol"));
    ref_ptr<GroundFoliage> empty(new GroundFoliage());
    EXPECT_FALSE(empty->saveFoliageToFile(folder_ / "none.fol"));
}

TEST_F(FoliageFilesTest, AShortCellReadLeavesTheCellUnloaded) {
    plantSmallField();
    const std::string good = saved();
    folder_.write("in.fol", good);
    ref_ptr<GroundFoliage> back(new GroundFoliage());
    ASSERT_TRUE(back->loadFoliageFromFile(folder_ / "in.fol"));
    // The file loses its last plant after the directory was read.
    std::filesystem::resize_file(folder_.root() / "in.fol", good.size() - 10);
    LogCapture log;
    FoliageCell* last = back->getCellFromPos(Point3D(20, 0, 25));
    ASSERT_EQ(last->plant_count_, 1);
    back->streamInCellBlocking(last);
    EXPECT_EQ(last->state_, FoliageCell::NOT_LOADED);
    EXPECT_FALSE(last->vertex_buffer_);
    EXPECT_TRUE(log.has({"could not be read"}));
    // A failed read must not spoil the open file for other cells, whose vertices are still whole.
    FoliageCell* middle = back->getCellFromPos(Point3D(5, 0, 5));
    back->streamInCellBlocking(middle);
    EXPECT_EQ(middle->state_, FoliageCell::READY);
}

TEST_F(FoliageFilesTest, StreamedCellsUnloadAfterAFrameUnseen) {
    plantSmallField();
    const std::string good = saved();
    ref_ptr<GroundFoliage> back = load(good, true);
    back->streamInAllCells();
    ASSERT_EQ(back->getStreamedCells().size(), 3u);
    // Stays valid after the list is emptied, since the list only points at cells held by the grid.
    FoliageCell* cell = back->getStreamedCells().front();
    // No camera update runs between the two frames, so nothing marks the cell as seen. The first
    // frame only demotes it, keeping its buffer, and the second frees it.
    back->FrameMove(FrameClock::frame());
    EXPECT_EQ(cell->state_, FoliageCell::READY_UNSEEN);
    EXPECT_TRUE(cell->vertex_buffer_);
    back->FrameMove(FrameClock::frame());
    EXPECT_EQ(cell->state_, FoliageCell::NOT_LOADED);
    EXPECT_FALSE(cell->vertex_buffer_);
    EXPECT_TRUE(back->getStreamedCells().empty());
    // Saving again streams every cell back in first, so nothing is lost.
    EXPECT_TRUE(back->saveFoliageToFile(folder_ / "again.fol"));
    EXPECT_EQ(folder_.read("again.fol"), good);
    EXPECT_TRUE(back->hasOpenFile());
}

// A streamer queued on the memory manager reads its cell on the manager's
// threads and hands it over as ready in the context step.
TEST_F(FoliageFilesTest, AQueuedStreamerFillsItsCellThroughTheMemoryManager) {
    plantSmallField();
    const std::string good = saved();
    ref_ptr<GroundFoliage> back = load(good, true);
    FoliageCell* middle = back->getCellFromPos(Point3D(5, 0, 5));
    // The streamer gets its own handle on the in.fol that load() wrote, separate from the one back
    // holds.
    IOFileHandleType* file =
        IOEngine::getInstance()->openFile(folder_ / "in.fol", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    {
        MemoryManager manager;
        ASSERT_TRUE(manager.addOneShotLoader(new FoliageCellStreamer(middle, file, 4)));
        // The cell becomes ready only in the context step, so it is still LOADING here even if a
        // thread has already read the vertices.
        EXPECT_EQ(middle->state_, FoliageCell::LOADING);
        manager.finishAllOneShots();
    }
    // Closed only after the one-shots are finished and the manager is gone, so no streamer can
    // still be reading through it.
    IOEngine::getInstance()->closeFile(file);
    EXPECT_EQ(middle->state_, FoliageCell::READY);
    EXPECT_EQ(vertices(*middle), vertices(*foliage_->getCellFromPos(Point3D(5, 0, 5))));
}

// The fuzz seeds, written by a script from the layout alone: every version
// 0 to 4 loads the same two cells of plants.
TEST_F(FoliageFilesTest, SeedFilesOfEveryVersionLoadTheSamePlants) {
    const std::string seeds = std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/foliage_files_fuzzer/";
    std::vector<uint8_t> reference;
    for (const char* name : {"v0_data.fol", "v1_data.fol", "v2_data_big.fol", "v3_stream_big.fol", "v4_stream.fol"}) {
        SCOPED_TRACE(name);
        ref_ptr<GroundFoliage> seed(new GroundFoliage());
        ASSERT_TRUE(seed->loadFoliageFromFile(seeds + name));
        // Needed for versions 3 and 4, whose load leaves the vertices in the file.
        seed->streamInAllCells();
        ASSERT_EQ(seed->getCellsPerSide(), 2);
        EXPECT_EQ(seed->getNumPlants(), 3);
        const FoliageCell& first = seed->getFoliageCell()[0];
        ASSERT_EQ(first.plant_count_, 2);
        EXPECT_FLOAT_EQ(first.bounds_.GetMin().x, -10.0f);
        const std::vector<uint8_t> bytes = vertices(first);
        ASSERT_EQ(bytes.size(), 96u);
        int16_t x;
        std::memcpy(&x, bytes.data(), 2);
        // 16 bits over 2048 units either way give 16 steps a unit, so -160 is x = -10, matching
        // the bounds above.
        EXPECT_EQ(x, -160);
        // The version 0 file sets the reference, and the later versions are compared with it.
        if (reference.empty()) reference = bytes;
        EXPECT_EQ(bytes, reference);
    }
    // Version 5 is not known.
    std::ifstream in(seeds + "v4_stream.fol", std::ios::binary);
    std::string five(std::istreambuf_iterator<char>(in), {});
    // Byte 18 is the low byte of the little-endian version, so this alone turns 4 into 5.
    five[18] = 5;
    load(five, false);
}

}  // namespace
