// Static lighting of instances: which instances need it, baking (all, new
// only, one), the scene light-buffer file and the illumination-bound file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/FilePackager.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/IlluminationBound.h"
#include "Graphics/gfx/StaticLitObject.h"
#include "LightingCookerSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// Sets up a cooker scene with two effects: one whose meshes need static lighting and one whose
// meshes do not. Tests place lit instances at chosen x positions, bake or load their buffers
// through the shared cooker and compare the raw light bytes, four per vertex. Probe grids put into
// bounds_ belong to the fixture.
class StaticLightingTest : public LightingCookerFixture {
protected:
    void SetUp() override {
        LightingCookerFixture::SetUp();
        static_effect_ = new NamedEffect("AssetMetalStaticEffect");
        plain_effect_ = new NamedEffect("AssetMetalEffect");
        // The light stands straight overhead, so upward-facing planes get full sun and a
        // horizontal square above a point blocks it.
        LightingCookerTestAccess::setPrimaryLightDirection(Point3D(0, 1, 0));
        LightingCooker::setOcclusionSettings(4, 1, 0, 0, 0, 0, 0);
    }
    void TearDown() override {
        // The list owns its grids, so they are released here even when a failed assertion ends a
        // test early.
        for (IlluminationBound* b : bounds_) delete b;
        bounds_.clear();
        LightingCookerFixture::TearDown();
        // The effects are let go after the base fixture's teardown, so they are still alive while
        // it runs.
        static_effect_ = nullptr;
        plain_effect_ = nullptr;
    }
    // Places a new base with the static-light effect at the given x. Tests use distinct x values
    // to get distinct poses, and repeat one to find the same pose again.
    ref_ptr<M3DInstance> lit(uint32_t vertices, float x) {
        matrix_t pose;
        pose.setTrans(x, 0, 0);
        return placeBase(makeLitBase(vertices, static_effect_.get()), pose);
    }
    static std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

    ref_ptr<Effect> static_effect_;
    ref_ptr<Effect> plain_effect_;
    std::vector<IlluminationBound*> bounds_;
};

// Returning false from a progress report asks the cooker to stop, so this one cancels at the first
// report.
bool refuseAll(const char*, int32_t, int32_t, float) { return false; }
// A clock that stands still, so that the throttle passes every rising report.
double stoppedClock() { return 1.0; }
// Shared by every run of the callback below, so a test sets it to zero before installing that
// callback.
int bake_reports = 0;
bool cancelAfterFirstBake(const char* text, int32_t, int32_t, float) {
    if (std::strcmp(text, "baking asset lighting") != 0) return true;
    // The first baking report raises the count to 1, and 1 < 1 is false, so that report already
    // cancels. Reports with other texts pass, which lets the preparation steps finish.
    return ++bake_reports < 1;
}

// The static-light techniques find the baked buffer through the lit object a mesh instance hands its draws (void
// parameter 0): an instance offers its own buffer there, none before it is baked.
TEST_F(StaticLightingTest, ABakedInstanceOffersItsBufferToTheStaticLightTechniques) {
    ref_ptr<M3DInstance> instance = lit(12, 0);
    const LitObject* drawn = static_cast<LitObject*>(instance.get());
    // The cast starts from LitObject, the type through which a draw sees the instance, and so
    // tests that the static-lit interface can be reached from there.
    const auto* staticLit = dynamic_cast<const StaticLitObject*>(drawn);
    ASSERT_NE(staticLit, nullptr) << "the techniques would draw the instance without its baked light";
    EXPECT_EQ(staticLit->getStaticLightingBuffer(), nullptr);
    LightingCooker::getInstance()->buildStaticLightingOnInstance(instance.get());
    ASSERT_NE(instance->getStaticLightingBuffer(), nullptr);
    // Both ways to the buffer must give the same object, not merely equal contents.
    EXPECT_EQ(staticLit->getStaticLightingBuffer(), instance->getStaticLightingBuffer());
}

TEST_F(StaticLightingTest, OnlyStaticLightingEffectsNeedIt) {
    EXPECT_TRUE(LightingCooker::needStaticLighting(lit(12, 0).get()));
    // Covers each way of not needing light: another effect, no effect, a base without meshes, and
    // a null instance.
    ref_ptr<M3DInstance> plain = placeBase(makeLitBase(12, plain_effect_.get()), matrix_t());
    EXPECT_FALSE(LightingCooker::needStaticLighting(plain.get()));
    ref_ptr<M3DInstance> none = placeBase(makeLitBase(12, nullptr), matrix_t());
    EXPECT_FALSE(LightingCooker::needStaticLighting(none.get()));
    ref_ptr<M3DInstance> empty(new M3DInstance(ref_ptr<M3DBase>(new M3DBase())));
    EXPECT_FALSE(LightingCooker::needStaticLighting(empty.get()));
    EXPECT_FALSE(LightingCooker::needStaticLighting(nullptr));
}

TEST_F(StaticLightingTest, BakesOpenSkyAndOnlyNewInstancesWhenAsked) {
    ref_ptr<M3DInstance> a = lit(12, 0);
    ref_ptr<M3DInstance> b = lit(9, 50);
    ASSERT_TRUE(cooker_->buildStaticLightingSceneBuffers(true));
    ASSERT_TRUE(a->getStaticLightingBuffer());
    ASSERT_TRUE(b->getStaticLightingBuffer());
    // Vertices on an open plane facing the sun: (0, 1, 1, 1) as bytes.
    const std::vector<uint8_t> bytes = lightBytes(*a);
    // 12 vertices of 4 bytes each.
    ASSERT_EQ(bytes.size(), 48u);
    for (size_t v = 0; v < 12; ++v) {
        EXPECT_EQ(bytes[4 * v], 0);
        EXPECT_EQ(bytes[4 * v + 3], 255);
        EXPECT_EQ(bytes[4 * v + 2], 255);
    }
    // The buffer's address serves as a marker: it stays the same when a bake skips the instance
    // and differs once a new buffer has been built.
    const VertexBuffer* first = a->getStaticLightingBuffer().get();
    ASSERT_TRUE(cooker_->buildStaticLightingSceneBuffers(true));
    EXPECT_EQ(a->getStaticLightingBuffer().get(), first);
    // Marking the instance as moved drops its baked record, so the next bake of new instances
    // takes it up again although it still has a buffer.
    cooker_->markInstanceAsMoved(a.get());
    EXPECT_FALSE(cooker_->isInstanceBaked(a.get()));
    ASSERT_TRUE(cooker_->buildStaticLightingSceneBuffers(true));
    EXPECT_NE(a->getStaticLightingBuffer().get(), first);
    EXPECT_TRUE(cooker_->isInstanceBaked(a.get()));
    // Everything again when not only new ones are wanted.
    const VertexBuffer* second = b->getStaticLightingBuffer().get();
    ASSERT_TRUE(cooker_->buildStaticLightingSceneBuffers(false));
    EXPECT_NE(b->getStaticLightingBuffer().get(), second);
}

TEST_F(StaticLightingTest, CancelledBakeFailsAndKeepsWhatWasBaked) {
    ref_ptr<M3DInstance> a = lit(12, 0);
    ref_ptr<M3DInstance> b = lit(9, 50);
    // A refusal from the very first report must leave the instance without a buffer.
    cooker_->setProgressReport(&refuseAll);
    EXPECT_FALSE(cooker_->buildStaticLightingSceneBuffers(false));
    EXPECT_FALSE(a->getStaticLightingBuffer());
    bake_reports = 0;
    // The clock is stopped before the second bake so that the baking report gets through the
    // throttle and can cancel.
    LightingCooker::setClock(&stoppedClock);
    cooker_->setProgressReport(&cancelAfterFirstBake);
    EXPECT_FALSE(cooker_->buildStaticLightingSceneBuffers(false));
    // The cancelled call returns false, yet the instance finished before the cancel keeps both its
    // buffer and its record; the second one was never reached.
    EXPECT_TRUE(a->getStaticLightingBuffer());
    EXPECT_TRUE(cooker_->isInstanceBaked(a.get()));
    EXPECT_FALSE(b->getStaticLightingBuffer());
}

TEST_F(StaticLightingTest, DefaultBuffersAreWhiteAndRecordNothing) {
    ref_ptr<M3DInstance> a = lit(6, 0);
    cooker_->buildDefaultStaticLightingBuffers();
    // 6 vertices of 4 bytes make 24 bytes of 255. Having a buffer is thus not the same as being
    // baked, which the next check shows.
    EXPECT_EQ(lightBytes(*a), std::vector<uint8_t>(24, 255));
    EXPECT_FALSE(cooker_->isInstanceBaked(a.get()));
    cooker_->buildStaticLightingOnInstance(a.get());
    EXPECT_TRUE(cooker_->isInstanceBaked(a.get()));
}

TEST_F(StaticLightingTest, TwoInstancesOf100And50VerticesSaveAs628Bytes) {
    ref_ptr<M3DInstance> a = lit(100, 0);
    ref_ptr<M3DInstance> b = lit(50, 50);
    lit(30, 100);  // never baked: no buffer, no entry
    cooker_->buildStaticLightingOnInstance(a.get());
    cooker_->buildStaticLightingOnInstance(b.get());
    const std::string path = folder_ / "scene.lights";
    ASSERT_TRUE(cooker_->saveM3DLightingSceneBuffers(path));
    const std::string file = folder_.read("scene.lights");
    // 4 bytes of entry count, then a 12-byte header and the light bytes for each instance: 4 + (12
    // + 400) + (12 + 200) = 628.
    ASSERT_EQ(file.size(), 628u);
    // The entry count, then the first entry's pose hash, vertex count and byte count. Its light
    // bytes therefore begin at offset 16.
    uint32_t words[4];
    std::memcpy(words, file.data(), sizeof words);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], a->getPoseHash());
    EXPECT_EQ(words[2], 100u);
    EXPECT_EQ(words[3], 400u);
    EXPECT_EQ(file.substr(16, 400), bytesOf(lightBytes(*a)));

    // Read back onto fresh instances at the same poses.
    const std::vector<uint8_t> expectA = lightBytes(*a), expectB = lightBytes(*b);
    scene_->clearAllInstances();
    instances_.clear();
    // A new cooker has no baked records, so the final check can succeed only through the load. The
    // fixture's pointer must be fetched again, as the old cooker is gone.
    LightingCooker::deleteInstance();
    LightingCooker::createInstance();
    cooker_ = LightingCooker::getInstance();
    // The same vertex counts and positions as before, so the pose hashes in the file find these
    // instances.
    ref_ptr<M3DInstance> a2 = lit(100, 0);
    ref_ptr<M3DInstance> b2 = lit(50, 50);
    ASSERT_TRUE(cooker_->loadM3DLightingSceneBuffers(path));
    EXPECT_EQ(lightBytes(*a2), expectA);
    EXPECT_EQ(lightBytes(*b2), expectB);
    EXPECT_TRUE(cooker_->isInstanceBaked(a2.get()));
}

TEST_F(StaticLightingTest, StaleVertexCountsLeaveTheInstanceUntouched) {
    ref_ptr<M3DInstance> a = lit(12, 0);
    ref_ptr<M3DInstance> b = lit(9, 50);
    cooker_->buildStaticLightingSceneBuffers(false);
    const std::string path = folder_ / "scene.lights";
    ASSERT_TRUE(cooker_->saveM3DLightingSceneBuffers(path));
    const std::vector<uint8_t> expectB = lightBytes(*b);
    scene_->clearAllInstances();
    instances_.clear();
    // The first mesh was exported anew with another vertex count.
    ref_ptr<M3DInstance> a2 = lit(15, 0);
    ref_ptr<M3DInstance> b2 = lit(9, 50);
    // White buffers make a skipped entry visible: the first instance must still hold 15 x 4 = 60
    // bytes of 255. The load as a whole succeeds and the matching second entry is applied.
    cooker_->buildDefaultStaticLightingBuffers();
    ASSERT_TRUE(cooker_->loadM3DLightingSceneBuffers(path));
    EXPECT_EQ(lightBytes(*a2), std::vector<uint8_t>(60, 255));
    EXPECT_EQ(lightBytes(*b2), expectB);
}

TEST_F(StaticLightingTest, MeshesAtOnePoseKeepTheirOwnBuffers) {
    ref_ptr<M3DInstance> a = lit(12, 0);
    // Another mesh at the identity pose, which equals the first one's zero translation. The two
    // share a pose hash but differ in vertex count, 12 against 9.
    ref_ptr<M3DInstance> b = placeBase(makeLitBase(9, static_effect_.get(), 5.0f), matrix_t());
    ASSERT_EQ(a->getPoseHash(), b->getPoseHash());
    cooker_->buildDefaultStaticLightingBuffers();
    cooker_->buildStaticLightingOnInstance(a.get());
    // Baking one must not mark the other, so the hash alone cannot identify a baked instance.
    EXPECT_TRUE(cooker_->isInstanceBaked(a.get()));
    EXPECT_FALSE(cooker_->isInstanceBaked(b.get()));
    const std::string path = folder_ / "scene.lights";
    ASSERT_TRUE(cooker_->saveM3DLightingSceneBuffers(path));
    const std::vector<uint8_t> expectA = lightBytes(*a), expectB = lightBytes(*b);
    // If the baked light were white, restoring it could not be told from the default fill, and the
    // comparison after loading would prove nothing.
    ASSERT_NE(expectA, std::vector<uint8_t>(48, 255));
    // Overwrites the baked buffer so that its old contents can come back only from the file.
    cooker_->buildDefaultStaticLightingBuffers();
    ASSERT_TRUE(cooker_->loadM3DLightingSceneBuffers(path));
    EXPECT_EQ(lightBytes(*a), expectA);
    EXPECT_EQ(lightBytes(*b), expectB);
}

TEST_F(StaticLightingTest, DuplicatePosesOfOneMeshAreLogged) {
    ref_ptr<M3DBase> base = makeLitBase(6, static_effect_.get());
    // One base placed twice at one pose leaves nothing to tell the two instances apart.
    placeBase(base, matrix_t());
    placeBase(base, matrix_t());
    // The capture has to exist before the bake to see its message.
    LogCapture log;
    cooker_->buildStaticLightingSceneBuffers(false);
    EXPECT_TRUE(log.has({"share the pose hash"}));
    ASSERT_TRUE(cooker_->saveM3DLightingSceneBuffers(folder_ / "dup.lights"));
    // Both instances are still written: 4 + 2 x (12 + 24) = 76 bytes, with 6 vertices of 4 bytes
    // each. The repeat is then reported on loading, which still succeeds.
    EXPECT_EQ(folder_.read("dup.lights").size(), 4u + 2u * (12u + 24u));
    ASSERT_TRUE(cooker_->loadM3DLightingSceneBuffers(folder_ / "dup.lights"));
    EXPECT_TRUE(log.has({"twice"}));
}

// A light-buffer file as the writer lays it out.
std::string lightFile(const std::vector<std::tuple<uint32_t, int32_t, int32_t, uint32_t>>& entries,
                      int32_t count = -1) {
    // The stated count, vertex number and byte number are written as given, independent of the
    // data that follows, so a caller can forge a file that contradicts itself. A negative count
    // argument stands for the true number of entries.
    ByteWriter w;
    w.writeInt(count >= 0 ? count : static_cast<int32_t>(entries.size()));
    for (const auto& [hash, vertices, bytes, data] : entries) {
        w.writeInt(hash);
        w.writeInt(vertices);
        w.writeInt(bytes);
        std::vector<uint8_t> fill(data, 0x42);
        // An entry with no data ends after its header.
        if (data) w.write8(fill.data(), data);
    }
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

TEST_F(StaticLightingTest, DamagedLightFilesFailAndKeepTheEntriesBefore) {
    ref_ptr<M3DInstance> a = lit(3, 0);
    ref_ptr<M3DInstance> b = lit(3, 50);
    const uint32_t ha = a->getPoseHash(), hb = b->getPoseHash();
    // aApplied says whether the first instance's entry was read in full before the damage, and so
    // whether its light is expected to change.
    struct Case {
        const char* name;
        std::string file;
        bool aApplied;
    };
    std::string cut = lightFile({{ha, 3, 12, 12}, {hb, 3, 12, 12}});
    // The whole file has 4 + 2 x (12 + 12) = 52 bytes. Cutting 5 leaves 7 of the second entry's 12
    // data bytes, while the first entry stays complete.
    cut.resize(cut.size() - 5);
    // The negative case keeps four bytes per vertex, -3 to -12, so that rule alone would not
    // reject it. The oversized count has a valid first entry behind it, yet nothing may be
    // applied. The last case passes a length because its text contains a zero byte.
    const Case cases[] = {
        {"ends inside the second entry's data", cut, true},
        {"byte count other than four per vertex", lightFile({{ha, 3, 12, 12}, {hb, 3, 16, 16}}), true},
        {"negative vertex count", lightFile({{ha, -3, -12, 0}}), false},
        {"count beyond the bytes left", lightFile({{ha, 3, 12, 12}}, 0x7FFFFFFF), false},
        {"ends inside the entry count", std::string("\x01\x00", 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to white before each case, so that light applied by an earlier one cannot pass for
        // a result of this one.
        cooker_->buildDefaultStaticLightingBuffers();
        folder_.write("bad.lights", c.file);
        EXPECT_FALSE(cooker_->loadM3DLightingSceneBuffers(folder_ / "bad.lights"));
        // 3 vertices give 12 bytes: the filler 0x42 if the entry was applied, white if not. The
        // second instance stays white in every case.
        EXPECT_EQ(lightBytes(*a), std::vector<uint8_t>(12, c.aApplied ? 0x42 : 255));
        EXPECT_EQ(lightBytes(*b), std::vector<uint8_t>(12, 255));
    }
    EXPECT_FALSE(cooker_->loadM3DLightingSceneBuffers(folder_ / "missing.lights"));
}

TEST_F(StaticLightingTest, FailedWritesFail) {
    ref_ptr<M3DInstance> a = lit(3, 0);
    cooker_->buildDefaultStaticLightingBuffers();
    // Writing a file inside it makes "dir" a directory, which cannot be opened as an output file.
    folder_.write("dir/inside", "x");
    EXPECT_FALSE(cooker_->saveM3DLightingSceneBuffers(folder_ / "dir"));
    IlluminationBound bound;
    // One cell is enough for the bound to be written; a bound without cells would be left out.
    bound.setGrid(1, 1, 1);
    EXPECT_FALSE(cooker_->saveIlluminationBounds(folder_ / "dir", {&bound}));
}

TEST_F(StaticLightingTest, NoLitInstancesMeansNothingToLoad) {
    // The file is well formed, with a count of zero and no entries, and loading it still returns
    // false.
    folder_.write("empty.lights", lightFile({}));
    EXPECT_FALSE(cooker_->loadM3DLightingSceneBuffers(folder_ / "empty.lights"));
}

// ---- illumination bounds ----

// A grid of probes over a region, each cell the scene's ambient and sun terms
// in the high and low byte.
IlluminationBound* cookProbeGrid(const Point3D& corner, float cell, uint8_t n) {
    // The caller takes ownership of the returned grid.
    auto* bound = new IlluminationBound();
    bound->position_ = corner;
    bound->cell_size_ = cell;
    bound->setGrid(n, n, n);
    for (uint32_t z = 0; z < n; ++z) {
        for (uint32_t y = 0; y < n; ++y) {
            for (uint32_t x = 0; x < n; ++x) {
                // Light is sampled at cell centres: with corner (10,0,0) and cell size 2, the
                // first sample lies at (11,1,1).
                const Point3D p = corner + Point3D(x + 0.5f, y + 0.5f, z + 0.5f) * cell;
                const Point4D light = LightingCooker::getSceneLighting(p, Point3D(0, 1, 0));
                // Clamping to 1 first keeps the scaled value within a byte, and the cast cuts the
                // fraction off. An ambient of 0.5 becomes 127 and a sun of 1 becomes 255, packed
                // as 0x7FFF.
                const auto ambient = static_cast<uint16_t>(std::min(light.y, 1.0f) * 255.0f);
                const auto sun = static_cast<uint16_t>(std::min(light.z, 1.0f) * 255.0f);
                bound->cellAt(x, y, z) = static_cast<uint16_t>(ambient << 8 | sun);
            }
        }
    }
    return bound;
}

TEST_F(StaticLightingTest, AProbeGridRoundTripsThroughABoundFile) {
    place(horizontalSquare(2, 3, 2, 1.5f, false), M3DI_STATIC_SHADOW_CASTER);
    // The probes are lit against this tree, so it must take in the new square before any grid is
    // cooked.
    cooker_->rebuildOcclusionAndShadowTree();
    LightingCooker::setOcclusionSettings(64, 1, 0, 0, 0, 0, 0);
    bounds_.push_back(cookProbeGrid(Point3D(0, 0, 0), 1.0f, 4));
    bounds_.push_back(new IlluminationBound());  // no cells: not written
    bounds_.push_back(cookProbeGrid(Point3D(10, 0, 0), 2.0f, 2));
    // Under the square the sun is blocked; beside it not.
    EXPECT_EQ(bounds_[0]->cellAt(2, 0, 2) & 0xFF, 0);
    EXPECT_EQ(bounds_[2]->cellAt(0, 0, 0) & 0xFF, 255);
    const std::string path = folder_ / "probes.lightbound";
    ASSERT_TRUE(cooker_->saveIlluminationBounds(path, bounds_));
    std::vector<IlluminationBound*> loaded;
    ASSERT_TRUE(cooker_->loadIlluminationBounds(path, loaded));
    // The empty middle bound was skipped, so the second loaded grid answers to the third one in
    // the list.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(*loaded[0] == *bounds_[0]);
    EXPECT_TRUE(*loaded[1] == *bounds_[2]);
    // Loading hands over newly allocated grids, which the caller deletes; the cooked ones are left
    // to TearDown.
    for (IlluminationBound* b : loaded) delete b;
    EXPECT_TRUE(cooker_->bakeIlluminationBounds(bounds_));
    // Baking keeps the list as it is, including the bound without cells.
    EXPECT_EQ(bounds_.size(), 3u);
}

TEST_F(StaticLightingTest, BoundFilesAreReadFromAPackage) {
    IlluminationBound bound;
    bound.position_ = Point3D(1, 2, 3);
    bound.cell_size_ = 0.5f;
    bound.setGrid(2, 1, 3);
    // A 2 x 1 x 3 grid has 6 cells. Each gets its own value, 0 to 5000, so cells stored in the
    // wrong order would show.
    for (uint16_t i = 0; i < 6; ++i) bound.cells_[i] = static_cast<uint16_t>(i * 1000);
    // Written first so that the folder exists when the bound file is saved into it.
    folder_.write("src/levels/keep.txt", "");
    ASSERT_TRUE(cooker_->saveIlluminationBounds(folder_ / "src/levels/a.lightbound", {&bound}));
    // The source folder's prefix is replaced by the media prefix, so the file is stored as
    // media:/levels/a.lightbound, the name it is loaded by below.
    ASSERT_TRUE(FilePackager::createPackageFile({folder_ / "src/levels/a.lightbound"}, folder_ / "p.package",
                                                {{folder_ / "src/", "media:/"}}));
    // With the loose file gone, the load can be answered only from the package.
    std::remove((folder_ / "src/levels/a.lightbound").c_str());
    ref_ptr<FilePackageIOInterface> packages(new FilePackageIOInterface(nullptr, 3));
    ASSERT_TRUE(packages->addPackage(folder_ / "p.package", ""));
    io_.addInterfaceMapping(IOInterfaceMappingDesc("media:/", "media:/", packages, '/'));
    std::vector<IlluminationBound*> loaded;
    ASSERT_TRUE(cooker_->loadIlluminationBounds("media:/levels/a.lightbound", loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(*loaded[0] == bound);
    for (IlluminationBound* b : loaded) delete b;
}

TEST_F(StaticLightingTest, DamagedBoundFilesFailAndLeaveTheListAlone) {
    IlluminationBound bound;
    bound.setGrid(2, 2, 2);
    // A well-formed file put together by hand: type name and version, the number of bounds, then
    // one record. The cut case is taken from it.
    ByteWriter good;
    good.writeBufferValidate("LIGHTBOUND", 1);
    good.writeInt(1);
    bound.write(good);
    const std::string whole(reinterpret_cast<const char*>(good.getBuffer()), good.getBufferSize());
    // Makes a file that ends after the count, for cases that must fail on the header or the count
    // alone.
    auto withHeader = [](const char* name, int32_t version, int32_t count) {
        ByteWriter w;
        w.writeBufferValidate(name, version);
        w.writeInt(count);
        return std::string(reinterpret_cast<const char*>(w.getBuffer()), w.getBufferSize());
    };
    // A record whose cell count is not nx x ny x nz.
    ByteWriter mismatch;
    mismatch.writeBufferValidate("LIGHTBOUND", 1);
    mismatch.writeInt(1);
    mismatch.writePoint3D(Point3D(0, 0, 0));
    mismatch.writeFloat(1.0f);
    for (uint8_t c : {2, 2, 2}) mismatch.writeBYTE(c);
    // A 2 x 2 x 2 grid has 8 cells, but 9 are stated and 9 are written. The file is long enough,
    // so the disagreement with the grid is the thing to reject.
    mismatch.writeInt(9);
    for (int i = 0; i < 9; ++i) mismatch.writeWORD(static_cast<uint16_t>(i));
    const std::string cells(reinterpret_cast<const char*>(mismatch.getBuffer()), mismatch.getBufferSize());
    struct Case {
        const char* name;
        std::string file;
    };
    // The cut takes 3 bytes off the end, one and a half 16-bit cells, so the record breaks off in
    // the middle of a cell.
    const Case cases[] = {
        {"newer version", withHeader("LIGHTBOUND", 2, 0)},
        {"other type", withHeader("BIN_LIGHTS", 1, 0)},
        {"count beyond the bytes left", withHeader("LIGHTBOUND", 1, 0x10000000)},
        {"negative count", withHeader("LIGHTBOUND", 1, -1)},
        {"cut inside the cells", whole.substr(0, whole.size() - 3)},
        {"cell count other than the grid's", cells},
    };
    // Stands in the list before each load. A failed load must neither remove it nor add a partly
    // read bound after it.
    IlluminationBound keep;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.write("bad.lightbound", c.file);
        std::vector<IlluminationBound*> list{&keep};
        EXPECT_FALSE(cooker_->loadIlluminationBounds(folder_ / "bad.lightbound", list));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0], &keep);
    }
    // The undamaged bytes load, which shows that the failures above come from the damage and not
    // from the way the file was built by hand.
    folder_.write("good.lightbound", whole);
    std::vector<IlluminationBound*> list;
    ASSERT_TRUE(cooker_->loadIlluminationBounds(folder_ / "good.lightbound", list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(*list[0] == bound);
    for (IlluminationBound* b : list) delete b;
    EXPECT_FALSE(cooker_->loadIlluminationBounds(folder_ / "none.lightbound", list));
}

}  // namespace
