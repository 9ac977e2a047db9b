// Ambient-occlusion fields: the grid a sample budget gives, the cache of a
// mesh and the bases file with their refusals, the cooker's settings kept,
// the draw handed to the cube effect, and the stored occlusion against
// Bullet's ray tests on the same triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Asset/AOFScene.h"
#include "Asset/lighting/LightingCooker.h"
#include "BulletSceneSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/EffectRegistry.h"
#include "LightingCookerSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// The twelve triangles of a closed box.
std::vector<IndexedTriangle> boxTriangles(const Point3D& mn, const Point3D& mx) {
    std::vector<IndexedTriangle> out;
    Point3D c[8];
    // The bits of i choose the side on each axis, bit 0 for x, bit 1 for y and bit 2 for z: corner
    // 5 is (mx.x, mn.y, mx.z).
    for (int i = 0; i < 8; ++i) c[i] = Point3D(i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z);
    // Each row walks around the rim of one face, so the split below along its first and third
    // corner gives two triangles that cover it: {0, 1, 3, 2} becomes 0, 1, 3 and 0, 3, 2. All
    // faces are wound alike, with the right-hand normal pointing into the box.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        out.push_back({c[f[0]], c[f[1]], c[f[2]], 0});
        out.push_back({c[f[0]], c[f[2]], c[f[3]], 0});
    }
    return out;
}

// The length is passed along because records hold zero bytes, at which a plain C string would end.
std::string writerBytes(const ByteWriter& w) {
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

// A record as the fields write it, with samples counting up from 0.
ByteWriter record(const AABB& box, int32_t cx, int32_t cy, int32_t cz, bool bigEndian = false,
                  int64_t sampleBytes = -1) {
    ByteWriter w;
    // Switched before the first value so that the whole record has one byte order.
    w.enableEndianSwap(bigEndian);
    w.writeInt(int32_t{0});
    w.writeFloat(box.GetMin().x);
    w.writeFloat(box.GetMin().y);
    w.writeFloat(box.GetMin().z);
    w.writeFloat(box.GetMax().x);
    w.writeFloat(box.GetMax().y);
    w.writeFloat(box.GetMax().z);
    w.writeInt(cx);
    w.writeInt(cy);
    w.writeInt(cz);
    // Samples sit on cell corners, one more than the cells on each axis, so 2 x 2 x 2 cells give
    // 27 bytes. A sampleBytes of 0 or more replaces that count, which lets a record promise more
    // samples than follow.
    const int64_t n = sampleBytes >= 0 ? sampleBytes : int64_t{cx + 1} * (cy + 1) * (cz + 1);
    // The value wraps at 256, so sample 37 stores 259 - 256 = 3. As 7 is odd, no value repeats
    // within 256 samples, and a sample in the wrong place shows.
    for (int64_t i = 0; i < n; ++i) w.writeBYTE(static_cast<uint8_t>(i * 7));
    return w;
}

// Maps the pmedia prefix into the test's own folder, where the field caches land. The cooker keeps
// its settings and sample state in statics, so they are reset before and after each test to keep
// one test from changing the next.
class AOFSceneTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_ / "pmedia/", plain_, '\\'));
        LightingCookerTestAccess::reset();
    }
    void TearDown() override {
        // The cooker and its state go while the base fixture still stands; its own tear-down comes
        // last.
        LightingCooker::deleteInstance();
        LightingCookerTestAccess::reset();
        TriangleBaseFixture::TearDown();
    }

    // An instance of a cube mesh of the given half side, its base named as a file.
    ref_ptr<M3DInstance> cubeInstance(const std::string& fileName, float half = 1.0f) {
        ref_ptr<M3DBase> base =
            makeTriangleBase({MeshSpec{boxTriangles(Point3D(-half, -half, -half), Point3D(half, half, half)), {}}});
        // The scene looks bases up by this name and derives the cache's name from it, so two
        // meshes meant to be distinct need different names here.
        base->setFileName(fileName);
        return ref_ptr<M3DInstance>(new M3DInstance(base));
    }
    // Folder and extension of the mesh do not enter the cache's path: media:/cars/body.m3d and
    // media:/other/body.x both use body.aof.
    std::string cacheFile(const std::string& baseName) { return "pmedia/dynamic_aof/" + baseName + ".aof"; }
    void writeBases(const std::string& name, const ByteWriter& w) { folder_.write(name, writerBytes(w)); }
};

TEST(AOFBaseGridTest, CubesOfSideOneToFiveGetTwentyCellsAnAxisFromEightThousandSamples) {
    // 8000 is 20 cubed, so the side must not matter. A cube root that came out just under 20 and
    // was cut to a whole number would show here as 19.
    for (float side : {1.0f, 2.0f, 2.5f, 4.0f, 5.0f}) {
        SCOPED_TRACE(side);
        AABB box;
        int32_t cells[3];
        AOFBase::computeGrid(AABB(Point3D(0, 0, 0), Point3D(side, side, side)), 8000, 1.0f, 0.0f, box, cells);
        EXPECT_EQ(cells[0], 20);
        EXPECT_EQ(cells[1], 20);
        EXPECT_EQ(cells[2], 20);
    }
}

TEST(AOFBaseGridTest, BlendZeroKeepsTheProportionsAndBlendOneMakesACube) {
    const AABB mesh(Point3D(-2, 0, -1), Point3D(2, 1, 1));
    AABB box;
    int32_t cells[3];
    // The mesh measures 4 x 1 x 2. Scaled by 1.5 about its centre it becomes 6 x 1.5 x 3, and the
    // centre stays at y = 0.5.
    AOFBase::computeGrid(mesh, 8000, 1.5f, 0.0f, box, cells);
    EXPECT_FLOAT_EQ(box.GetExtentX(), 6.0f);
    EXPECT_FLOAT_EQ(box.GetExtentY(), 1.5f);
    EXPECT_FLOAT_EQ(box.GetExtentZ(), 3.0f);
    EXPECT_FLOAT_EQ(box.GetCenter().y, 0.5f);
    // With blend 1 each side takes the longest scaled one, 6, and equal sides must give equal cell
    // counts.
    AOFBase::computeGrid(mesh, 8000, 1.5f, 1.0f, box, cells);
    for (float e : {box.GetExtentX(), box.GetExtentY(), box.GetExtentZ()}) EXPECT_FLOAT_EQ(e, 6.0f);
    EXPECT_EQ(cells[0], cells[1]);
    EXPECT_EQ(cells[1], cells[2]);
}

TEST(AOFBaseGridTest, AnAxisWithoutExtentGetsOneCellAndTheOthersTheBudget) {
    AABB box;
    int32_t cells[3];
    // The flat y axis takes one cell, which leaves the 400 samples to x and z: 20 x 20.
    AOFBase::computeGrid(AABB(Point3D(0, 0, 0), Point3D(4, 0, 4)), 400, 1.0f, 0.0f, box, cells);
    EXPECT_EQ(cells[0], 20);
    EXPECT_EQ(cells[1], 1);
    EXPECT_EQ(cells[2], 20);
    // A box shrunk to a point has no axis to share the budget among, so the whole grid is a single
    // cell.
    AOFBase::computeGrid(AABB(Point3D(3, 3, 3), Point3D(3, 3, 3)), 8000, 1.0f, 0.0f, box, cells);
    EXPECT_EQ(cells[0] * cells[1] * cells[2], 1);
}

TEST_F(AOFSceneTest, TwoInstancesOfOneMeshShareOneComputedBaseAndALaterRunReadsItsCache) {
    ref_ptr<M3DInstance> a = cubeInstance("media:/cars/body.m3d");
    // A second instance on the same M3DBase, so both registrations carry the same file name.
    ref_ptr<M3DInstance> b(new M3DInstance(a->getBase()));
    AOFScene scene;
    scene.registerAOField(a, 27, 2.0f, 1.0f, {});
    scene.registerAOField(b, 27, 2.0f, 1.0f, {});
    // Fields are counted per registration and bases per mesh: two fields here, both pointing at
    // one base.
    EXPECT_EQ(scene.getNumRegisteredBases(), 1);
    ASSERT_EQ(scene.getNumFields(), 2u);
    EXPECT_EQ(scene.getFields()[0].base.get(), scene.getFields()[1].base.get());
    const AOFBase* base = scene.findBase("media:/cars/body.m3d");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->getTexture(), nullptr);
    // A budget of 27 gives a cube 3 cells an axis. The texture holds the cell corners, hence a
    // depth of 4.
    EXPECT_EQ(base->getCellsX(), 3);
    EXPECT_EQ(base->getTexture()->getDepth(), 4u);
    ASSERT_TRUE(folder_.exists(cacheFile("body")));

    // A new registry finds the cache: no occlusion is sampled.
    const uint32_t sampleState = LightingCooker::getSampleState();
    AOFScene later;
    later.registerAOField(a, 27, 2.0f, 1.0f, {});
    // Computing a field moves the cooker's sample state, as the test of outdated caches below
    // relies on, so an unchanged state means the samples came from the file.
    EXPECT_EQ(LightingCooker::getSampleState(), sampleState);
    const AOFBase* read = later.findBase("media:/cars/body.m3d");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getBound(), base->getBound());
    ByteWriter first, second;
    ASSERT_TRUE(base->writeRecord(first));
    ASSERT_TRUE(read->writeRecord(second));
    // Compares the whole records, so the grid and every sample must survive the trip through the
    // cache, not just the box.
    EXPECT_EQ(writerBytes(first), writerBytes(second));
}

// The record keeps z fastest; the texture holds sample (x, y, z) at texel
// (x, y, z), with as many cells on each axis as the record says, and writes
// back the record it was read from.
TEST_F(AOFSceneTest, ARecordsSamplesLieAlongTheirAxesInTheTextureAndWriteBackAsRead) {
    // Three different cell counts, so that two axes exchanged would change the texture's size or
    // the place of a sample.
    constexpr int32_t kCells[3] = {1, 2, 3};
    const ByteWriter written = record(AABB(Point3D(-1, 0, -2), Point3D(1, 1, 2)), kCells[0], kCells[1], kCells[2]);
    ByteReader reader(written.getBuffer(), static_cast<uint32_t>(written.getBufferSize()), false);
    AOFBase base;
    ASSERT_TRUE(base.readRecord(reader, "a record of 2 x 3 x 4 samples"));
    Texture3* texture = base.getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 2u);
    EXPECT_EQ(texture->getHeight(), 3u);
    EXPECT_EQ(texture->getDepth(), 4u);
    ASSERT_TRUE(texture->lock(0, false));
    const Texture3Data texels = texture->getLockedData(0);
    for (int32_t ix = 0; ix <= kCells[0]; ++ix) {
        for (int32_t iy = 0; iy <= kCells[1]; ++iy) {
            for (int32_t iz = 0; iz <= kCells[2]; ++iz) {
                // x is the outermost axis of the record. The last corner (1, 2, 3) gives (1 * 3 +
                // 2) * 4 + 3 = 23, the last of 24 samples, with the value 161; all 24 values are
                // different.
                const int sample = (ix * (kCells[1] + 1) + iy) * (kCells[2] + 1) + iz;
                // Rows and slices are addressed through their pitches, because a locked texture
                // may pad them beyond its width of 2 bytes.
                EXPECT_EQ(texels.data[iz * texels.slice_pitch + iy * texels.row_pitch + ix],
                          static_cast<uint8_t>(sample * 7))
                    << "sample " << ix << ", " << iy << ", " << iz;
            }
        }
    }
    texture->unlock(0);
    ByteWriter back;
    ASSERT_TRUE(base.writeRecord(back));
    EXPECT_EQ(writerBytes(back), writerBytes(written));
}

TEST_F(AOFSceneTest, ComputingAFieldPutsTheCookersSettingsBack) {
    // All seven values differ, so two settings put back in each other's place would show. The
    // fractions are exact in binary, which allows the plain comparisons below.
    LightingCooker::setOcclusionSettings(37, 2, 0.25f, 0.5f, 0.75f, 0.125f, 3.0f);
    AOFScene scene;
    scene.registerAOField(cubeInstance("media:/a.m3d"), 8, 2.0f, 1.0f, {});
    ASSERT_EQ(scene.getNumRegisteredBases(), 1);
    EXPECT_EQ(LightingCooker::getNumOcclusionSamples(), 37);
    EXPECT_EQ(LightingCooker::getNumDiffuseSamples(), 2);
    EXPECT_EQ(LightingCooker::getRayNormalOffset(), 0.25f);
    EXPECT_EQ(LightingCooker::getRayDirOffset(), 0.5f);
    EXPECT_EQ(LightingCooker::getRayYOffset(), 0.75f);
    EXPECT_EQ(LightingCooker::getRayTangentRand(), 0.125f);
    EXPECT_EQ(LightingCooker::getLightBounceFactor(), 3.0f);
}

TEST_F(AOFSceneTest, ACacheOfAnotherMeshPathOrOlderThanItsMeshIsComputedAnew) {
    // A real path instead of a media:/ name, because the test goes on to compare this file's write
    // time with the cache's.
    const std::string mesh = folder_ / "media/cars/body.m3d";
    folder_.write("media/cars/body.m3d", "mesh bytes");
    {
        AOFScene scene;
        // A half side of 3 gives this mesh a box 6 wide, which tells its cache apart from the one
        // of the mesh with half side 1.
        scene.registerAOField(cubeInstance("media:/other/body.x", 3.0f), 27, 1.0f, 1.0f, {});
    }
    const std::string otherCache = folder_.read(cacheFile("body"));
    ASSERT_FALSE(otherCache.empty());
    // Same file name in another folder: the cache is not this mesh's.
    {
        AOFScene scene;
        scene.registerAOField(cubeInstance(mesh, 1.0f), 27, 1.0f, 1.0f, {});
        ASSERT_NE(scene.findBase(mesh), nullptr);
        // The mesh is 2 wide and the scale is 1. A width of 6 would mean the other mesh's cache
        // had been taken.
        EXPECT_FLOAT_EQ(scene.findBase(mesh)->getBound().GetExtentX(), 2.0f);
    }
    const std::string ownCache = folder_.read(cacheFile("body"));
    EXPECT_NE(ownCache, otherCache);
    // The mesh written after its cache: computed again.
    std::filesystem::last_write_time(folder_ / cacheFile("body"),
                                     std::filesystem::last_write_time(mesh) - std::chrono::hours(1));
    // The cache is now dated an hour before its mesh. Two files written in quick succession could
    // share a time stamp, so the gap is set instead of left to chance.
    const uint32_t before = LightingCooker::getSampleState();
    {
        AOFScene scene;
        scene.registerAOField(cubeInstance(mesh, 1.0f), 27, 1.0f, 1.0f, {});
    }
    EXPECT_NE(LightingCooker::getSampleState(), before);
    // Now the cache is newer and serves.
    const uint32_t after = LightingCooker::getSampleState();
    // The second computation wrote the cache afresh, so its time is no longer behind the mesh's
    // and a new scene draws no rays.
    AOFScene scene;
    scene.registerAOField(cubeInstance(mesh, 1.0f), 27, 1.0f, 1.0f, {});
    EXPECT_EQ(LightingCooker::getSampleState(), after);
}

TEST_F(AOFSceneTest, AFieldWhoseCacheCannotBeWrittenIsStillUsed) {
    // A file where the cache folder should be: no cache can be written below it.
    folder_.write("pmedia/dynamic_aof", "not a folder");
    // Opened before the registration, since that call is the one that tries to write the cache and
    // logs the failure. The base keeps its texture in memory all the same.
    LogCapture log;
    AOFScene scene;
    scene.registerAOField(cubeInstance("media:/wheel.m3d"), 8, 2.0f, 1.0f, {});
    EXPECT_EQ(scene.getNumFields(), 1u);
    ASSERT_NE(scene.findBase("media:/wheel.m3d"), nullptr);
    EXPECT_NE(scene.findBase("media:/wheel.m3d")->getTexture(), nullptr);
    EXPECT_TRUE(log.has({"dynamic_aof/wheel.aof", "could not be written"}));
}

TEST_F(AOFSceneTest, UnregisteringRemovesEveryEntryOfTheInstanceAndUnloadAllTheBases) {
    ref_ptr<M3DInstance> a = cubeInstance("media:/a.m3d");
    ref_ptr<M3DInstance> b = cubeInstance("media:/b.m3d");
    AOFScene scene;
    scene.registerAOField(a, 8, 2.0f, 1.0f, {});
    scene.registerAOField(b, 8, 2.0f, 1.0f, {});
    // The list is now a, b, a. Removing only the first match would leave two entries, and the
    // check below expects b alone.
    scene.registerAOField(a, 8, 2.0f, 1.0f, {});
    scene.unregisterAOField(a);
    ASSERT_EQ(scene.getNumFields(), 1u);
    EXPECT_EQ(scene.getFields()[0].instance.get(), b.get());
    // Unregistering drops fields but keeps their bases, even the one with no field left; unloadAll
    // clears both.
    EXPECT_EQ(scene.getNumRegisteredBases(), 2);
    scene.unloadAll();
    EXPECT_EQ(scene.getNumFields(), 0u);
    EXPECT_EQ(scene.getNumRegisteredBases(), 0);
}

TEST_F(AOFSceneTest, TheBasesFileIsBigEndianWithItsHeaderAndReadsBack) {
    AOFScene scene;
    scene.registerAOField(cubeInstance("media:/a.m3d"), 8, 2.0f, 1.0f, {});
    // Differs from the first mesh in size, budget, scale and blend, so records read back under the
    // wrong name would not match.
    scene.registerAOField(cubeInstance("media:/b.m3d", 2.0f), 27, 1.0f, 0.0f, {});
    ASSERT_TRUE(scene.saveBasesToFile(folder_ / "fields.aob", false));
    const std::string bytes = folder_.read("fields.aob");
    // The length is given because the text contains zero bytes. It is made of the 15 letters of
    // the type name with their terminator, four bytes of 1, then the version 2 and the count 2 as
    // big-endian integers: 16 + 4 + 4 + 4 = 28.
    const std::string head("AOF_FILE_HEADER\0\1\1\1\1\0\0\0\2\0\0\0\2", 28);
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);

    AOFScene loaded;
    ASSERT_TRUE(loaded.loadBasesFromFile(folder_ / "fields.aob"));
    ASSERT_EQ(loaded.getNumRegisteredBases(), 2);
    for (const char* name : {"media:/a.m3d", "media:/b.m3d"}) {
        SCOPED_TRACE(name);
        const AOFBase* mine = scene.findBase(name);
        const AOFBase* read = loaded.findBase(name);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getBound(), mine->getBound());
        EXPECT_EQ(read->getCellsX(), mine->getCellsX());
        EXPECT_EQ(read->getCellsY(), mine->getCellsY());
        EXPECT_EQ(read->getCellsZ(), mine->getCellsZ());
        // Both records are written in the same byte order, whatever order the file used, so they
        // can be compared byte for byte.
        ByteWriter a, b;
        ASSERT_TRUE(mine->writeRecord(a));
        ASSERT_TRUE(read->writeRecord(b));
        EXPECT_EQ(writerBytes(a), writerBytes(b));
    }
    // A write that fails is reported.
    LogCapture log;
    // fields.aob is a file, so a path that uses it as a folder cannot be created.
    EXPECT_FALSE(scene.saveBasesToFile(folder_ / "fields.aob/inside", false));
    EXPECT_TRUE(log.has({"could not be written"}));
}

struct DamagedBases {
    const char* what;
    ByteWriter bytes;
};

// Puts a bases file together by hand: the header, the count, then a name and the raw bytes of each
// record. The count is written as given and may disagree with the records. As the records are
// copied unchanged, they must have been made in the byte order that big selects.
ByteWriter basesFile(int32_t version, int32_t count, const std::vector<ByteWriter>& records, bool big = true) {
    ByteWriter w;
    w.enableEndianSwap(big);
    w.writeBufferValidate(AOFScene::kBasesTypeName, version);
    w.writeInt(count);
    for (size_t i = 0; i < records.size(); ++i) {
        w.writeString("mesh" + std::to_string(i));
        w.write8(records[i].getBuffer(), static_cast<uint32_t>(records[i].getBufferSize()));
    }
    return w;
}

TEST_F(AOFSceneTest, DamagedBasesFilesAreRefusedWholeWithALoggedError) {
    const AABB box(Point3D(-1, -1, -1), Point3D(1, 1, 1));
    const ByteWriter good = record(box, 2, 2, 2, true);
    ByteWriter cut = basesFile(2, 2, {good, good});
    cut.clear();
    const ByteWriter whole = basesFile(2, 2, {good, good});
    // Five bytes short, the file ends inside the 27 samples of its second record, after a first
    // record that is complete.
    cut.write8(whole.getBuffer(), static_cast<uint32_t>(whole.getBufferSize() - 5));
    // Each entry breaks one rule. Where only 8 sample bytes follow, 4 x 4 x 4 cells would need
    // 125, and 4096 cells an axis would need 4097 cubed, about 69 billion, more than 32 bits can
    // count.
    const std::vector<DamagedBases> cases = {
        {"version 1", basesFile(1, 1, {good})},
        {"version 3", basesFile(3, 1, {good})},
        {"cut in the last samples", cut},
        {"more bases than bytes", basesFile(2, 1000000, {good})},
        {"samples past the end", basesFile(2, 1, {record(box, 4, 4, 4, true, 8)})},
        {"negative cells", basesFile(2, 1, {record(box, -2, 2, 2, true, 8)})},
        {"oversized grid", basesFile(2, 1, {record(box, 4096, 4096, 4096, true, 8)})},
        {"inside-out box", basesFile(2, 1, {record(AABB(Point3D(1, 0, 0), Point3D(0, 1, 1)), 1, 1, 1, true)})},
        {"not a number", basesFile(2, 1, {record(AABB(Point3D(NAN, 0, 0), Point3D(1, 1, 1)), 1, 1, 1, true)})},
    };
    for (const DamagedBases& c : cases) {
        SCOPED_TRACE(c.what);
        writeBases("bad.aob", c.bytes);
        LogCapture log;
        AOFScene scene;
        EXPECT_FALSE(scene.loadBasesFromFile(folder_ / "bad.aob"));
        // Some of these files begin with a good record, and that one must not stay behind when a
        // later part is refused.
        EXPECT_EQ(scene.getNumRegisteredBases(), 0);
        EXPECT_TRUE(log.has({"bad.aob", "refused"}));
    }
    // The fuzzer's seeds read as they were written.
    AOFScene seeded;
    EXPECT_TRUE(seeded.loadBasesFromFile(std::string(TARVISK_TEST_SOURCE_DIR) +
                                         "/fuzz/corpus/aof_bases_fuzzer/two_bases_big_endian.aob"));
    EXPECT_EQ(seeded.getNumRegisteredBases(), 2);
    ASSERT_NE(seeded.findBase("media:/cars/body.m3d"), nullptr);
    EXPECT_EQ(seeded.findBase("media:/cars/body.m3d")->getCellsZ(), 6);
    // The same scene that has just read a good file must still refuse this one.
    EXPECT_FALSE(
        seeded.loadBasesFromFile(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/aof_bases_fuzzer/version3.aob"));
    // Either byte order reads; a count of 0 or below reads no base.
    writeBases("little.aob", basesFile(2, 1, {record(box, 2, 2, 2, false)}, false));
    AOFScene scene;
    // Here neither the record nor the file around it is swapped, so the two agree in byte order.
    EXPECT_TRUE(scene.loadBasesFromFile(folder_ / "little.aob"));
    EXPECT_EQ(scene.getNumRegisteredBases(), 1);
    writeBases("none.aob", basesFile(2, -3, {}));
    EXPECT_TRUE(scene.loadBasesFromFile(folder_ / "none.aob"));
    // Still the base from little.aob: loading a file without bases succeeds and leaves the earlier
    // ones in place.
    EXPECT_EQ(scene.getNumRegisteredBases(), 1);
}

TEST_F(AOFSceneTest, ADamagedCacheIsComputedAnewAndRewritten) {
    AOFScene first;
    first.registerAOField(cubeInstance("media:/crate.m3d"), 8, 2.0f, 1.0f, {});
    const std::string good = folder_.read(cacheFile("crate"));
    ASSERT_FALSE(good.empty());
    // Cuts the cache inside its samples, so its head still reads as valid and only the length
    // gives the damage away.
    folder_.write(cacheFile("crate"), good.substr(0, good.size() - 3));
    LogCapture log;
    // A new scene, because the first one still holds the base in memory and would have no need of
    // the file.
    AOFScene scene;
    scene.registerAOField(cubeInstance("media:/crate.m3d"), 8, 2.0f, 1.0f, {});
    EXPECT_EQ(scene.getNumFields(), 1u);
    EXPECT_TRUE(log.has({"crate.aof", "refused"}));
    // Computed again: the same box and grid; the samples' jitter draws other rays.
    const std::string rewritten = folder_.read(cacheFile("crate"));
    EXPECT_EQ(rewritten.size(), good.size());
    // Everything ahead of the samples: the type header, four more bytes and the record's head. The
    // comparison has to stop there because the samples themselves may differ between two
    // computations.
    const size_t head = ByteReader::calculateHeaderSize(AOFScene::kCacheTypeName) + 4 + AOFBase::kRecordHeadBytes;
    EXPECT_EQ(rewritten.substr(0, head), good.substr(0, head));
}

// The cube effect is handed the unit box once per visible field, with the
// instance's pose, the field texture and the field's box.
TEST_F(AOFSceneTest, EachVisibleFieldDrawsTheUnitBoxWithItsPoseTextureAndBox) {
    remakeRendererWithPrimitives();
    RecordingTechnique technique("AOFCubeRecordingTechnique");
    // The scene finds its effect in the registry by this name, as the getEffect checks before and
    // after the registration show.
    ref_ptr<Effect> effect(new NamedEffect("AOCubeEffect"));
    effect->overwriteSupportedTechnique(&technique, Effect::TT_FORWARD);
    {
        AOFScene before;
        EXPECT_EQ(before.getEffect(), nullptr);
        // A field with no effect registered: createRenderCommands has to return without drawing.
        before.registerAOField(cubeInstance("media:/a.m3d"), 8, 2.0f, 1.0f, {});
        before.createRenderCommands();
    }
    ASSERT_TRUE(gfx::Register(effect.get()));
    AOFScene scene;
    ASSERT_EQ(scene.getEffect(), effect.get());
    ref_ptr<M3DInstance> shown = cubeInstance("media:/a.m3d");
    // All three instances share one base, so nothing but the invisible flag and the culled flag
    // sets them apart.
    ref_ptr<M3DInstance> hidden(new M3DInstance(shown->getBase()));
    ref_ptr<M3DInstance> culled(new M3DInstance(shown->getBase()));
    matrix_t pose;
    // Element 12 is the x translation of a row-vector matrix, which makes this pose differ from
    // the default one.
    pose.m[12] = 4.0f;
    shown->setPose(pose);
    hidden->setInvisible(true);
    culled->raiseFlag(M3DI_CULLED);
    // The visible instance stands between the other two, so a loop that stopped at the first
    // hidden one would draw nothing.
    for (const auto& i : {hidden, shown, culled}) scene.registerAOField(i, 8, 2.0f, 1.0f, {});
    scene.createRenderCommands();
    // createRenderCommands only queues the draw; the technique records it when the effect executes
    // its commands.
    effect->executeDrawCommands();
    ASSERT_EQ(technique.draws.size(), 1u);
    const auto& [chunk, params] = technique.draws[0];
    EXPECT_EQ(chunk, AbstractRenderer::getCurrentRenderer()->getPrimitivesRenderer()->getUnitBoxChunk().get());
    const AOFBase* base = scene.findBase("media:/a.m3d");
    ASSERT_NE(base, nullptr);
    // The draw refers to the instance's own pose and does not copy it, so the instance has to live
    // until the commands have been executed.
    EXPECT_EQ(params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).matrices_, &shown->getPose());
    EXPECT_EQ(params.Get(EffectParams::MATRIX4_ARRAY_PARAM_0).count_, 1u);
    EXPECT_EQ(params.Get(EffectParams::VOID_PARAM_1), static_cast<void*>(base->getTexture()));
    EXPECT_EQ(params.Get(EffectParams::POINT3D_PARAM_0).x, base->getBound().GetMin().x);
    EXPECT_EQ(params.Get(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING).z, base->getBound().GetMax().z);
    // The registry lets go of the effect before the technique it plays goes.
    gfx::Shutdown();
}

// Each stored sample against the share of rays that miss the same triangles
// in Bullet's collision world, from origins spread over the same half cell.
TEST_F(AOFSceneTest, StoredOcclusionAgreesWithBulletsRayTestsOnTheSameTriangles) {
    const std::vector<IndexedTriangle> floorAndCube = [] {
        // The cube hangs half a unit above the floor square, so samples between the two are partly
        // covered and lie between fully open and fully closed.
        std::vector<IndexedTriangle> t = boxTriangles(Point3D(-1, 0.5f, -1), Point3D(1, 1.5f, 1));
        for (const IndexedTriangle& f : horizontalSquare(0.0f, 0.0f, 0.0f, 3.0f, true)) t.push_back(f);
        return t;
    }();
    ref_ptr<M3DBase> mesh = makeTriangleBase({MeshSpec{floorAndCube, {}}});
    mesh->setFileName("media:/reference.m3d");
    AOFScene scene;
    // With scale 1 and blend 0 the field's box is that of the mesh itself, so samples also fall on
    // the floor and on the faces of the cube.
    scene.registerAOField(ref_ptr<M3DInstance>(new M3DInstance(mesh)), 64, 1.0f, 0.0f, {});
    const AOFBase* base = scene.findBase("media:/reference.m3d");
    ASSERT_NE(base, nullptr);
    ByteWriter stored;
    ASSERT_TRUE(base->writeRecord(stored));
    ByteReader reader(stored.getBuffer(), static_cast<uint32_t>(stored.getBufferSize()), false);
    // Skips the record's head. From here the bytes are read in sequence, so the loops below must
    // run x, y, z with z innermost, the order in which the record keeps them.
    reader.setIter(AOFBase::kRecordHeadBytes);
    const int cx = base->getCellsX(), cy = base->getCellsY(), cz = base->getCellsZ();
    const Point3D mn = base->getBound().GetMin(), size = base->getBound().GetMax() - mn;
    // Half a cell on each axis, the distance by which ray origins are scattered around a sample.
    const Point3D half(size.x / cx * 0.5f, size.y / cy * 0.5f, size.z / cz * 0.5f);

    BulletScene bullet(floorAndCube);
    // A fixed seed repeats the same reference rays on each run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::normal_distribution<float> normal;
    // The spread of a share measured with 1200 rays is at most sqrt(0.25 / 1200), about 0.014.
    // That keeps the noise of the reference well below the 0.1 allowed at the end.
    constexpr int kRays = 1200;
    double worst = 0.0;
    for (int ix = 0; ix <= cx; ++ix) {
        for (int iy = 0; iy <= cy; ++iy) {
            for (int iz = 0; iz <= cz; ++iz) {
                uint8_t ours = 0;
                ASSERT_TRUE(reader.readBYTE(ours));
                // Index 0 lies on the low side of the box and index cx on the high side, so the
                // samples include the box's own faces.
                const Point3D p =
                    mn + Point3D(static_cast<float>(ix) / cx * size.x, static_cast<float>(iy) / cy * size.y,
                                 static_cast<float>(iz) / cz * size.z);
                int open = 0;
                for (int r = 0; r < kRays; ++r) {
                    // Three normally distributed components, once normalized, give directions
                    // spread evenly over the sphere. Evenly distributed components would crowd
                    // towards the corners of a cube.
                    Point3D d(normal(rng), normal(rng), normal(rng));
                    d.normalize();
                    const Point3D o = p + Point3D(unit(rng) * half.x, unit(rng) * half.y, unit(rng) * half.z);
                    // Counts the rays that hit nothing, so 1 stands for an open sample, which
                    // matches a stored byte of 255.
                    if (!bullet.cast(Ray{o, d}, 1000.0f).hasHit()) ++open;
                }
                const double theirs = static_cast<double>(open) / kRays;
                // Keeps the largest single difference; an average could hide one sample that is
                // badly off.
                worst = std::max(worst, std::fabs(ours / 255.0 - theirs));
            }
        }
    }
    EXPECT_LT(worst, 0.1) << "the largest difference over " << (cx + 1) * (cy + 1) * (cz + 1) << " samples";
}

}  // namespace
