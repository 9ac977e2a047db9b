// The terrain base's decals: the decal files it reads into its scenes, the
// material and surface-height queries over them, and the dynamic decals with
// their recycled buffers.
#include <gtest/gtest.h>

#include <d3d9_platform.h>
#include <windows.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Thread.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/DecalObject.h"
#include "Graphics/DynamicDecalObject.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "SceneTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// A flat terrain at a settable height that counts its detail-texture updates.
class FlatDecalTerrain : public AbstractTerrain {
public:
    // The overrides below stub out loading and drawing, so an instance works without terrain
    // files; the decal code under test stays that of AbstractTerrain.
    ENTITY_TYPE_OPERATIONS(FlatDecalTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    // The position is ignored and the call succeeds everywhere, so a test moves the whole ground
    // by setting height_. That is how the height comparisons between ground and decals are
    // steered.
    bool getHeight(float, float, float& height) const override {
        height = height_;
        return true;
    }
    // Both records grow with every call: detail_updates_ gives the running total, while
    // detail_boxes_ keeps the areas in call order. A test that wants one step's requests clears
    // detail_boxes_ just before it.
    void updateTerrainDetailTexture(const AABB& box) override {
        ++detail_updates_;
        detail_boxes_.push_back(box);
    }

    using AbstractTerrain::addFreeVertexBuffer;
    using AbstractTerrain::getFreeVertexBuffer;
    using AbstractTerrain::getPreBuildIndexBuffer;

    float height_ = 0.0f;
    int detail_updates_ = 0;
    std::vector<AABB> detail_boxes_;
};

// A straight strip decal from (x0, y, z) to (x1, y, z), 4 units wide.
DecalObject* terrainDecalsStrip(float x0, float x1, float y, float z, int alignment, int material, int priority) {
    DecalObject* decal = DecalObject::createEmptyDecal();
    DecalDataDescription& d = decal->getDescription();
    d.type_ = DecalDataDescription::DECAL_SPLINE;
    d.alignment_ = alignment;
    d.material_id_ = material;
    d.render_order_ = priority;
    d.width_ = 4.0f;
    d.control_points_ = {{x0, y, z, 1.0f}, {x1, y, z, 1.0f}};
    // The bound is filled by hand because nothing is baked here. It reaches 2 units to either side
    // of z, half of the width of 4, so a strip at z = 0 covers z from -2 to 2.
    d.bound_.ExpandBy(Point3D(x0, y, z - 2.0f));
    d.bound_.ExpandBy(Point3D(x1, y, z + 2.0f));
    return decal;
}

// A description of a decal file record: a strip from x0 to x1 along z = 0.
DecalDataDescription record(float x0, float x1, int alignment, int effect, int material) {
    DecalDataDescription d;
    d.type_ = DecalDataDescription::DECAL_SPLINE;
    d.alignment_ = alignment;
    d.effect_id_ = effect;
    d.material_id_ = material;
    d.sample_distance_ = 1.0f;
    // The strip lies at y = 0.5, a little above the fixture's default ground of 0. An unaligned
    // record therefore counts as raised, which decides which material wins where an aligned one
    // overlaps it.
    d.control_points_ = {{x0, 0.5f, 0.0f, 1.0f}, {x1, 0.5f, 0.0f, 1.0f}};
    return d;
}

// The fixture gives each test a started reference renderer, a file engine, a main-thread
// registration and a fresh terrain, in that order, since creating dynamic decals needs buffers and
// loading decals needs file access. The process-wide state it touches is reset in TearDown so one
// test does not lean on another.
class TerrainDecalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Anything an earlier test left in the graphics registry is dropped first. The reference
        // device is then selected before the renderer is constructed and started.
        gfx::Shutdown();
        reference_renderer::select();
        renderer_ = new RendererXBox();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        createPlainIOEngine();
        // The old owner of the main-thread slot is kept so TearDown can put it back. The test
        // thread takes the slot because GetDecalMaterial answers 0 on a thread that is not the
        // main one.
        saved_main_ = engineThreadSlots[THREAD_MAIN].load();
        setThreadSlotId(GetCurrentThreadId(), THREAD_MAIN);
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = new FlatDecalTerrain();
    }
    void TearDown() override {
        // The terrain goes first, while the renderer still exists, because its decals hold vertex
        // and index buffers made by that renderer. Deleting the renderer earlier would leave those
        // buffers to be released without it.
        terrain_ = nullptr;
        AbstractTerrain::current_terrain_ = nullptr;
        engineThreadSlots[THREAD_MAIN].store(saved_main_);
        IOEngine::deleteInstance();
        gfx::Shutdown();
        delete renderer_;
        renderer_ = nullptr;
        platform::d3d9::clearDeviceKind();
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_.path() + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. A file of the same name is
        // overwritten.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A "BIN_DECALS" file of version 1800 with the records given.
    std::string writeFramed(const std::string& name, const std::vector<DecalDataDescription>& records) {
        ByteWriter w;
        // The layout is the tag with its version, a count of texture names, the names, and then
        // the records back to back with no record count. The reader therefore runs until the data
        // ends, which is why a file cut inside a record can still yield the ones before it.
        w.writeBufferValidate("BIN_DECALS", DecalDataDescription::kVersion);
        w.writeInt(uint32_t{1});
        w.writeString("media/terrain/road.dds");
        for (const DecalDataDescription& d : records) EXPECT_TRUE(d.createBinaryData(w));
        return write(name, std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize()));
    }

    // The older container of version 900 with the records given.
    std::string writeLegacy(const std::string& name, const std::vector<DecalDataDescription>& records) {
        std::vector<uint8_t> bytes = {0x84, 0x03, 0, 0, 1, 0, 0, 0, 3, 'a', '.', 'b'};
        // The records use the older createBinaryData900 layout and follow the header directly.
        // This container carries no "BIN_DECALS" tag, so the same loader has to tell the two kinds
        // apart by their first bytes.
        for (const DecalDataDescription& d : records) {
            const std::vector<uint8_t> r = d.createBinaryData900();
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        return write(name, bytes);
    }

    TempFolder folder_{"tarvisk_terrain_decals"};
    RendererXBox* renderer_ = nullptr;
    ref_ptr<FlatDecalTerrain> terrain_;
    uint32_t saved_main_ = 0;
};

TEST_F(TerrainDecalsTest, AFreshTerrainHasTwoEmptyScenesAndNoCurrentRegistration) {
    ASSERT_NE(terrain_->getDecalScene(true), nullptr);
    EXPECT_NE(terrain_->getDecalScene(true), terrain_->getDecalScene(false));
    EXPECT_EQ(terrain_->getDecalScene(true)->getCount(), 0);
    EXPECT_EQ(terrain_->getDecalScene(false)->getCount(), 0);
    EXPECT_EQ(terrain_->getIlluminationBoundScene(), nullptr);
    // The cast selects the overload that takes a decal. A null decal belongs to no scene, so the
    // answer is null and not a default scene.
    EXPECT_EQ(terrain_->getDecalScene(static_cast<DecalObject*>(nullptr)), nullptr);
    EXPECT_EQ(AbstractTerrain::current(), nullptr);
    EXPECT_EQ(terrain_->getName(), "AbstractTerrain");
    DecalObject* flat = terrainDecalsStrip(0, 10, 1, 0, 2, 3, 100);
    EXPECT_EQ(terrain_->getDecalScene(flat), terrain_->getUnalignedDecalScene());
    // Changing the alignment in the description is enough to change the answer: the scene is
    // worked out from the description at each call, 1 giving the aligned scene and 2 the unaligned
    // one.
    flat->getDescription().alignment_ = 1;
    EXPECT_EQ(terrain_->getDecalScene(flat), terrain_->getAlignedDecalScene());
    // Effect 15 draws by refraction, never with the terrain-aligned decals.
    flat->getDescription().effect_id_ = 15;
    EXPECT_EQ(terrain_->getDecalScene(flat), terrain_->getUnalignedDecalScene());
    // The strip was only asked about and never inserted into a scene, so the test still owns it.
    delete flat;
}

TEST_F(TerrainDecalsTest, ARaisedUnalignedDecalRulesOverTheAlignedOne) {
    // An aligned decal counts at the ground's height. With the ground at 2 the flat strip at y = 1
    // lies below it and the aligned material 7 wins; with the ground at 0.5 the strip is above it
    // and its material 3 wins.
    terrain_->height_ = 2.0f;
    terrain_->getAlignedDecalScene()->insert(terrainDecalsStrip(0, 10, 0, 0, 1, 7, 100));
    DecalObject* flat = terrainDecalsStrip(0, 10, 1, 0, 2, 3, 100);
    terrain_->getUnalignedDecalScene()->insert(flat);
    const Point3D p(5, 0, 0);
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(p), 7);
    terrain_->height_ = 0.5f;
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(p), 3);
    // Outside every decal.
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(50, 0, 50)), -1);
}

TEST_F(TerrainDecalsTest, TiesGoToTheFirstCollectedOrTheHigherPriority) {
    // Both strips have priority 100 and the same extent, so only the insertion order separates
    // them, and the first one, material 4, is kept.
    terrain_->getAlignedDecalScene()->insertList(
        {terrainDecalsStrip(0, 10, 0, 0, 1, 4, 100), terrainDecalsStrip(0, 10, 0, 0, 1, 5, 100)});
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(5, 0, 0)), 4);
    // Both strips lie at y = 1 above the ground at 0, so height does not separate them from each
    // other. Priority does: 120 beats 100, and material 9 wins although it was inserted second.
    terrain_->getUnalignedDecalScene()->insertList(
        {terrainDecalsStrip(0, 10, 1, 0, 2, 8, 100), terrainDecalsStrip(0, 10, 1, 0, 2, 9, 120)});
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(5, 0, 0)), 9);
    // A negative priority is never kept among the aligned decals.
    terrain_->getUnalignedDecalScene()->clear(true);
    terrain_->getAlignedDecalScene()->clear(true);
    terrain_->getAlignedDecalScene()->insert(terrainDecalsStrip(0, 10, 0, 0, 1, 6, -5));
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(5, 0, 0)), -1);
}

TEST_F(TerrainDecalsTest, TheHeightAccurateQueryNeedsAPositiveMaterialAboveThePoint) {
    // The strip at y = 3 is above the point at y = 1, yet material 0 does not count as a hit and
    // the query gives -1. The same strip with material 6 is found.
    terrain_->getUnalignedDecalScene()->insert(terrainDecalsStrip(0, 10, 3, 0, 2, 0, 100));
    EXPECT_EQ(terrain_->getMaxDecalMaterialIdYAccurate(Point3D(5, 1, 0)), -1);
    terrain_->getUnalignedDecalScene()->clear(true);
    terrain_->getUnalignedDecalScene()->insert(terrainDecalsStrip(0, 10, 3, 0, 2, 6, 100));
    EXPECT_EQ(terrain_->getMaxDecalMaterialIdYAccurate(Point3D(5, 1, 0)), 6);
    // The point is exactly at the strip's height of 3. The decal has to be strictly above the
    // point, so equality gives -1 just as a point outside the strip does.
    EXPECT_EQ(terrain_->getMaxDecalMaterialIdYAccurate(Point3D(5, 3, 0)), -1);
    EXPECT_EQ(terrain_->getMaxDecalMaterialIdYAccurate(Point3D(50, 1, 0)), -1);
}

TEST_F(TerrainDecalsTest, TheDecalMaterialAnswersOnlyOnTheMainThreadForNumbers) {
    terrain_->getAlignedDecalScene()->insert(terrainDecalsStrip(0, 10, 0, 0, 1, 7, 100));
    EXPECT_EQ(terrain_->GetDecalMaterial(Point3D(5, 0, 0)), 7);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A coordinate that is not a number gives 0, unlike the -1 that getMaxDecalMaterialId gives
    // for a point outside every decal. Callers of GetDecalMaterial must not read 0 as a hit.
    EXPECT_EQ(terrain_->GetDecalMaterial(Point3D(nan, 0, 0)), 0);
    EXPECT_EQ(terrain_->GetDecalMaterial(Point3D(5, nan, 0)), 0);
    // The start value of -1 shows that the 0 really came from the call. The join finishes the
    // thread before the value is read, so there is no race on it.
    int other = -1;
    std::thread([&] { other = terrain_->GetDecalMaterial(Point3D(5, 0, 0)); }).join();
    EXPECT_EQ(other, 0);
}

TEST_F(TerrainDecalsTest, TheSurfaceHeightCountsMainDecalsAndTheEnabledSea) {
    terrain_->height_ = 1.0f;
    terrain_->getUnalignedDecalScene()->insert(terrainDecalsStrip(0, 10, 2, 0, 2, 1, 100));
    // Adding a file without records still creates its pair of additional scenes, so front() on the
    // next line is valid. The strip put there at y = 9 must not raise the surface height, which
    // counts only the main scenes.
    ASSERT_TRUE(terrain_->addDecalFromFile(writeFramed("extra.bin", {})));
    terrain_->getAdditionalUnalignedDecalScenes().front()->insert(terrainDecalsStrip(0, 10, 9, 0, 2, 1, 100));
    EXPECT_FLOAT_EQ(terrain_->getMaxSurfaceHeight(Point3D(5, 0, 0)), 2.0f);
    // At x = 50 no strip covers the point, so the ground's own height of 1 is the answer.
    EXPECT_FLOAT_EQ(terrain_->getMaxSurfaceHeight(Point3D(50, 0, 0)), 1.0f);
    ref_ptr<SeaWaterLevel> sea(new SeaWaterLevel());
    // The sea is at 4, above the strip at 2, but it counts only while enabled. The same query
    // gives 2 with the sea off and 4 with it on.
    sea->setEnabled(false);
    sea->setLevelHeight(4.0f);
    EXPECT_FLOAT_EQ(terrain_->getMaxSurfaceHeight(Point3D(5, 0, 0)), 2.0f);
    sea->setEnabled(true);
    EXPECT_FLOAT_EQ(terrain_->getMaxSurfaceHeight(Point3D(5, 0, 0)), 4.0f);
    // Dropping the last reference destroys the sea and clears its registration as the current one,
    // so later tests find no sea.
    sea = nullptr;
    EXPECT_EQ(SeaWaterLevel::current(), nullptr);
}

TEST_F(TerrainDecalsTest, DecalFilesOfBothContainersFillTheScenesBySort) {
    // Only the first record is sorted as aligned. The second has alignment 2, and the third has
    // alignment 1 but effect 15, which is kept out of the aligned scene. That gives 1 aligned and
    // 2 unaligned decals for either container.
    const std::vector<DecalDataDescription> records = {record(0, 9, 1, 2, 4), record(0, 9, 2, 2, 5),
                                                       record(0, 9, 1, 15, 6)};
    for (const std::string& path : {writeFramed("level.bin", records), writeLegacy("old.bin", records)}) {
        SCOPED_TRACE(path);
        // The second pass loads into the same terrain and still finds 1 and 2 decals, not 2 and 4,
        // because a load replaces what the scenes held.
        ASSERT_TRUE(terrain_->loadDecalsFromFile(path));
        EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 1);
        EXPECT_EQ(terrain_->getUnalignedDecalScene()->getCount(), 2);
    }
    EXPECT_FALSE(terrain_->loadDecalsFromFile(write("short.bin", {1, 2, 3})));
    // The failed load has already emptied the scenes, so the decals of the previous file do not
    // survive a file that cannot be read.
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 0);
    EXPECT_FALSE(terrain_->loadDecalsFromFile(folder_.path() + "/missing.bin"));
    // A cut record ends the framed file; the decals before it stay.
    ByteWriter w;
    w.writeBufferValidate("BIN_DECALS", DecalDataDescription::kVersion);
    w.writeInt(uint32_t{0});
    ASSERT_TRUE(records[0].createBinaryData(w));
    // This is the offset just past the first record. Keeping 10 bytes more leaves the second
    // record begun but incomplete, so only the first, aligned record can be loaded.
    const uint32_t whole = static_cast<uint32_t>(w.getBufferSize());
    ASSERT_TRUE(records[1].createBinaryData(w));
    const std::vector<uint8_t> cut(w.getBuffer(), w.getBuffer() + whole + 10);
    ASSERT_TRUE(terrain_->loadDecalsFromFile(write("cut.bin", cut)));
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 1);
    EXPECT_EQ(terrain_->getUnalignedDecalScene()->getCount(), 0);
    // A framed file of a version before 1000 is refused whole.
    ByteWriter old;
    old.writeBufferValidate("BIN_DECALS", 900);
    old.writeInt(uint32_t{0});
    // The load reports success although it takes no decals from the file. A caller cannot tell
    // this case from an empty file by the return value; the scene counts are what show it.
    ASSERT_TRUE(terrain_->loadDecalsFromFile(
        write("v900.bin", std::vector<uint8_t>(old.getBuffer(), old.getBuffer() + old.getBufferSize()))));
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount() + terrain_->getUnalignedDecalScene()->getCount(), 0);
}

TEST_F(TerrainDecalsTest, AFolderLoadsItsFirstReadableFileOnly) {
    TempFolder empty("tarvisk_terrain_decals_empty");
    // A folder with nothing to load is not a failure, so the call returns true and the scenes are
    // empty.
    EXPECT_TRUE(terrain_->loadDecalsFromFolder(empty.path() + "/"));
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 0);
    writeFramed("a.bin", {record(0, 9, 1, 2, 4)});
    writeFramed("b.bin", {record(0, 9, 1, 2, 4), record(0, 9, 1, 2, 5)});
    write("c.txt", {1, 2, 3, 4, 5});
    EXPECT_TRUE(terrain_->loadDecalsFromFolder(folder_.path() + "/"));
    // The order of a directory listing depends on the file system, so the test asks the engine for
    // the same listing and derives the expected count from its first name: 1 decal for a.bin, 2
    // for b.bin. A count of 3 would mean both files were taken.
    const std::vector<std::string> names =
        IOEngine::getInstance()->listFilesInDirectory(folder_.path() + "/", ".bin", "");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), names.front() == "a.bin" ? 1 : 2);
}

TEST_F(TerrainDecalsTest, AddedFilesKeepTheirOwnScenesUntilCleared) {
    ASSERT_TRUE(terrain_->loadDecalsFromFile(writeFramed("level.bin", {record(0, 9, 1, 2, 4)})));
    ASSERT_TRUE(
        terrain_->addDecalFromFile(writeFramed("event.bin", {record(20, 29, 1, 2, 8), record(20, 29, 2, 2, 9)})));
    // A failed add leaves no scenes behind, so the size check below still finds just the pair from
    // event.bin.
    EXPECT_FALSE(terrain_->addDecalFromFile(folder_.path() + "/missing.bin"));
    ASSERT_EQ(terrain_->getAdditionalAlignedDecalScenes().size(), 1u);
    EXPECT_EQ(terrain_->getAdditionalAlignedDecalScenes()[0]->getCount(), 1);
    EXPECT_EQ(terrain_->getAdditionalUnalignedDecalScenes()[0]->getCount(), 1);
    // Both added strips cover x = 25. The unaligned one lies at y = 0.5 above the ground at 0, so
    // its material 9 wins over the aligned 8. Added scenes thus take part in material queries,
    // unlike in the surface height.
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(25, 0, 0)), 9);
    terrain_->clearAdditionalDecals();
    EXPECT_TRUE(terrain_->getAdditionalAlignedDecalScenes().empty());
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(25, 0, 0)), -1);
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(4, 0, 0)), 4);
}

TEST_F(TerrainDecalsTest, TheFiftyFirstDynamicDecalRetiresTheOneClosestToExpiry) {
    std::vector<DynamicDecalObject*> made;
    for (int k = 0; k < AbstractTerrain::kMaxDynamicDecals; ++k) {
        // Decal 17 gets 0.5 seconds and the others get between 10 and 59, so the one closest to
        // expiry is neither the oldest nor the newest. Retiring by age would pick a different
        // decal and fail the test.
        made.push_back(terrain_->addDynamicDecal(Point3D(0, 0, 0), 2.0f, nullptr, nullptr, nullptr,
                                                 k == 17 ? 0.5f : 10.0f + static_cast<float>(k)));
        ASSERT_NE(made.back(), nullptr);
    }
    EXPECT_EQ(terrain_->detail_updates_, 50);
    DynamicDecalObject* extra = terrain_->addDynamicDecal(Point3D(0, 0, 0), 2.0f, nullptr, nullptr, nullptr, 3.0f);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(terrain_->getDynamicDecals().size(), 50u);
    EXPECT_EQ(terrain_->getRetiredDynamicDecalCount(), 1u);
    // The retired decal has left the live list and the scene but is not deleted before the next
    // update, which is why one retired decal is counted while the scene still holds 50.
    EXPECT_EQ(std::count(terrain_->getDynamicDecals().begin(), terrain_->getDynamicDecals().end(), made[17]), 0);
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 50);
}

TEST_F(TerrainDecalsTest, ADynamicDecalExpiresAtZeroAndIsDeletedOneUpdateLater) {
    DynamicDecalObject* decal = terrain_->addDynamicDecal(Point3D(3, 1, 3), 2.0f, nullptr, nullptr, nullptr, 1.0f);
    ASSERT_NE(decal, nullptr);
    const int vertices = decal->getVertexBuffer()->GetNumVertices();
    // The count is read after the decal was created and so includes it. It must stay the same at
    // the expiry and drop by one only at the update after that.
    const int alive = DecalObject::num_decals_;
    EXPECT_EQ(decal->getDescription().effect_id_, AbstractTerrain::kDynamicDecalEffectId);
    EXPECT_EQ(decal->getDescription().type_, DecalDataDescription::DECAL_QUAD);
    EXPECT_FLOAT_EQ(decal->getChunk()->getEffectParams().Get(EffectParams::FLOAT_PARAM_4), 1.0f);
    // The steps are exact in binary: 1.0 - 0.5 - 0.25 leaves 0.25, and the next step of 0.25
    // reaches exactly 0. That pins expiry at zero without rounding getting in the way.
    for (float step : {0.5f, 0.25f}) {
        terrain_->updateDynamicDecals(step);
        EXPECT_EQ(terrain_->getDynamicDecals().size(), 1u);
    }
    terrain_->updateDynamicDecals(0.25f);
    EXPECT_TRUE(terrain_->getDynamicDecals().empty());
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 0);
    // Expiry takes the decal out of the live list and the scene, but the object still exists and
    // keeps its vertex buffer, so nothing is in the pool yet.
    EXPECT_EQ(DecalObject::num_decals_, alive);
    EXPECT_EQ(terrain_->getFreeVertexBufferCount(vertices), 0u);
    // Even a step of zero seconds clears out the retired decals. The object is deleted here and
    // its buffer goes to the pool for its vertex count.
    terrain_->updateDynamicDecals(0.0f);
    EXPECT_EQ(DecalObject::num_decals_, alive - 1);
    EXPECT_EQ(terrain_->getFreeVertexBufferCount(vertices), 1u);
    // The next decal of that size takes the pooled buffer back.
    ASSERT_NE(terrain_->addDynamicDecal(Point3D(3, 1, 3), 2.0f, nullptr, nullptr, nullptr, 1.0f), nullptr);
    EXPECT_EQ(terrain_->getFreeVertexBufferCount(vertices), 0u);
}

// The ground a decal was baked into the terrain's cached textures with is baked again while the decal fades and
// once it has gone, so no stale copy of it stays; a still frame or the first half of its life asks for nothing.
TEST_F(TerrainDecalsTest, TheGroundUnderADynamicDecalIsBakedAgainWhileItFadesAndWhenItGoes) {
    // With a life of 2 the remaining times are 1.5, 1.5, 0.75, 0.75, 0.25 and -0.25. An update is
    // due only when time has passed and less than half of the life, 1.0, is left. The last step
    // asks for one more because the decal goes.
    const struct {
        float step;
        int updates;  // detail-texture updates the step asks for
        bool alive;
    } steps[] = {{0.5f, 0, true}, {0.0f, 0, true}, {0.75f, 1, true},
                 {0.0f, 0, true}, {0.5f, 1, true}, {0.5f, 1, false}};
    DynamicDecalObject* decal = terrain_->addDynamicDecal(Point3D(3, 1, 3), 2.0f, nullptr, nullptr, nullptr, 2.0f);
    ASSERT_NE(decal, nullptr);
    // The bound is copied up front so the boxes can be compared without asking the decal, which
    // leaves the live list in the last step.
    const AABB bound = decal->getBound();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        terrain_->detail_boxes_.clear();
        terrain_->updateDynamicDecals(step.step);
        ASSERT_EQ(static_cast<int>(terrain_->detail_boxes_.size()), step.updates);
        for (const AABB& box : terrain_->detail_boxes_) {
            EXPECT_EQ(box.GetMin().x, bound.GetMin().x);
            EXPECT_EQ(box.GetMax().z, bound.GetMax().z);
        }
        EXPECT_EQ(terrain_->getDynamicDecals().size(), step.alive ? 1u : 0u);
    }
    // A decal retired to make room takes its baked copy with it too.
    DynamicDecalObject* other = terrain_->addDynamicDecal(Point3D(8, 1, 8), 2.0f, nullptr, nullptr, nullptr, 5.0f);
    ASSERT_NE(other, nullptr);
    const float otherMinX = other->getBound().GetMin().x;
    // Adding the decal asked for a detail update of its own. Clearing here leaves only the request
    // that the removal makes.
    terrain_->detail_boxes_.clear();
    terrain_->removeDynamicDecal(other);
    ASSERT_EQ(terrain_->detail_boxes_.size(), 1u);
    EXPECT_EQ(terrain_->detail_boxes_[0].GetMin().x, otherMinX);
}

TEST_F(TerrainDecalsTest, DecalsOfOneIndexCountShareTheirIndexBuffer) {
    DynamicDecalObject* a = terrain_->addDynamicDecal(Point3D(0, 0, 0), 2.0f, nullptr, nullptr, nullptr, 1.0f);
    DynamicDecalObject* b = terrain_->addDynamicDecal(Point3D(50, 0, 0), 2.0f, nullptr, nullptr, nullptr, 1.0f);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->getIndexBuffer().get(), b->getIndexBuffer().get());
    EXPECT_EQ(terrain_->getPreBuildIndexBuffer(a->getIndexBuffer()->GetNumIndices()).get(), a->getIndexBuffer().get());
    // No decal here has 7 indices, so no shared buffer exists for that count. The lookup answers
    // null and does not build one.
    EXPECT_EQ(terrain_->getPreBuildIndexBuffer(7).get(), nullptr);
    // An emptied group stays and answers none.
    terrain_->addFreeVertexBuffer(a->getVertexBuffer());
    // The first call takes the only pooled buffer of this size and the second finds the group
    // empty. Taking a buffer removes it from the pool, so two decals cannot be given the same one.
    EXPECT_NE(terrain_->getFreeVertexBuffer(a->getVertexBuffer()->GetNumVertices()).get(), nullptr);
    EXPECT_EQ(terrain_->getFreeVertexBuffer(a->getVertexBuffer()->GetNumVertices()).get(), nullptr);
    EXPECT_EQ(terrain_->getFreeVertexBufferCount(a->getVertexBuffer()->GetNumVertices()), 0u);
}

TEST_F(TerrainDecalsTest, RemovingADecalThatIsNotLiveChangesNothing) {
    DynamicDecalObject* live = terrain_->addDynamicDecal(Point3D(0, 0, 0), 2.0f, nullptr, nullptr, nullptr, 1.0f);
    ASSERT_NE(live, nullptr);
    // This decal lives on the stack and was not added to the terrain. Had the removal put it on
    // the retired list, the next update would try to delete an object that was not allocated with
    // new.
    DynamicDecalObject stranger(1.0f);
    terrain_->removeDynamicDecal(&stranger);
    EXPECT_EQ(terrain_->getDynamicDecals().size(), 1u);
    EXPECT_EQ(terrain_->getRetiredDynamicDecalCount(), 0u);
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 1);
    terrain_->removeDynamicDecal(live);
    EXPECT_TRUE(terrain_->getDynamicDecals().empty());
    EXPECT_EQ(terrain_->getRetiredDynamicDecalCount(), 1u);
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 0);
}

TEST_F(TerrainDecalsTest, ReloadingTheDecalsRetiresLiveDynamicDecalsFirst) {
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(terrain_->addDynamicDecal(Point3D(0, 0, 0), 2.0f, nullptr, nullptr, nullptr, 5.0f), nullptr);
    }
    const int alive = DecalObject::num_decals_;
    ASSERT_TRUE(terrain_->loadDecalsFromFile(writeFramed("level.bin", {record(0, 9, 1, 2, 4)})));
    EXPECT_TRUE(terrain_->getDynamicDecals().empty());
    EXPECT_EQ(terrain_->getRetiredDynamicDecalCount(), 3u);
    // The three retired decals still exist after the load and the file adds one, hence alive + 1.
    // The next update deletes the three, which gives alive + 1 - 3 = alive - 2.
    EXPECT_EQ(DecalObject::num_decals_, alive + 1);
    terrain_->updateDynamicDecals(0.1f);
    EXPECT_EQ(DecalObject::num_decals_, alive - 2);
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 1);
}

TEST(DecalObjectTest, EffectIdsNameTheirEffectAndRenderType) {
    EXPECT_STREQ(DecalObject::getDecalEffectStringFromId(25), "TerrainDecalDiffuseNormalOnAssetEffect");
    EXPECT_STREQ(DecalObject::getDecalEffectStringFromId(9), "TerrainDecalNormalSubtractiveEffect");
    const std::pair<int, int> types[] = {{25, 0}, {15, 3}, {3, 1}, {5, 4}, {13, 1}, {2, 0}};
    for (const auto& [id, type] : types) EXPECT_EQ(DecalObject::getDecalRenderTypeFromId(id), type) << id;
    // Everything before the media folder is replaced by the "media:" root. Separators after it are
    // kept as they are, backslashes included, and a path without a media folder comes back
    // unchanged.
    EXPECT_EQ(DecalObject::convertDecalTexturePath("D:/work/media/terrain/road.dds"), "media:/terrain/road.dds");
    EXPECT_EQ(DecalObject::convertDecalTexturePath("C:\\game\\media\\decals\\tar.dds"), "media:/decals\\tar.dds");
    EXPECT_EQ(DecalObject::convertDecalTexturePath("plain/road.dds"), "plain/road.dds");
}

TEST(DecalObjectTest, TheFadeFollowsDistanceAndRemainingLife) {
    DynamicDecalObject decal(10.0f);
    decal.createRenderCommands(0, 0.9f);
    EXPECT_FLOAT_EQ(decal.getChunk()->getEffectParams().Get(EffectParams::FLOAT_PARAM_4), 0.5f);
    // After 7.5 of 10 seconds a quarter of the life is left and the parameter is 0.5, twice the
    // remaining fraction. The second call uses the nearer distance 0.5 so that distance does not
    // fade the decal as well; the first call showed distance alone.
    decal.updateLifeTime(7.5f);
    decal.createRenderCommands(0, 0.5f);
    EXPECT_FLOAT_EQ(decal.getChunk()->getEffectParams().Get(EffectParams::FLOAT_PARAM_4), 0.5f);
}

TEST(DecalBakeTest, StripsAndQuadsBakeTheirGridSizes) {
    // Baking consults a global terrain, so it is set to null for the test and restored at the end.
    // The expected heights and sizes then follow from the description alone.
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    DecalDataDescription d;
    d.type_ = DecalDataDescription::DECAL_SPLINE;
    d.alignment_ = 2;
    d.sample_distance_ = 1.0f;
    d.control_points_ = {{0, 0, 0, 1}, {9, 0, 0, 1}};
    ASSERT_TRUE(d.bakeGeometry());
    // The four rows are sampled at t = 0, 1/4, 1/2 and 3/4, so the last row falls short of the end
    // point at x = 9. The curve below gives 3.375 + 7.59375 - 3.796875 = 7.171875 for it.
    EXPECT_EQ(d.rows_, 4);
    EXPECT_EQ(d.columns_, 3);
    // The last sample is the Catmull-Rom curve at t = 3/4 (end tangents from
    // the repeated end points): 4.5 t + 13.5 t^2 - 9 t^3. Columns lie at
    // -0.5, 0 and 0.5 of the width.
    EXPECT_FLOAT_EQ(d.positions_[(3 * 3 + 1) * 3], 4.5f * 0.75f + 13.5f * 0.5625f - 9.0f * 0.421875f);
    // These are the z values of the first and third vertex of row 0, its two edges, so their
    // distance is the full width, 4 by default. The sign is dropped because the side on which the
    // columns start does not matter.
    EXPECT_FLOAT_EQ(std::fabs(d.positions_[2] - d.positions_[8]), 4.0f);
    d.width_ = 5.0f;
    ASSERT_TRUE(d.bakeGeometry());
    // Widening the strip from 4 to 5 adds a column, so the grid follows the width. A width of zero
    // has no surface and is refused.
    EXPECT_EQ(d.columns_, 4);
    d.width_ = 0.0f;
    EXPECT_FALSE(d.bakeGeometry());
    DecalDataDescription quad;
    quad.type_ = DecalDataDescription::DECAL_QUAD;
    quad.alignment_ = 2;
    // The quad is only half a unit on each side, yet the grid does not shrink below 2 by 2, since
    // its four corners are needed. Without control points there is nothing to bake and the call
    // fails.
    quad.control_points_ = {{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
    ASSERT_TRUE(quad.bakeGeometry());
    EXPECT_EQ(quad.rows_, 2);
    EXPECT_EQ(quad.columns_, 2);
    quad.control_points_.clear();
    EXPECT_FALSE(quad.bakeGeometry());
    AbstractTerrain::current_terrain_ = saved;
}

// The grid size is known before baking, and sizes the alpha factors.
TEST(DecalBakeTest, TheRawSizeIsTheBakedSizeAndSizesTheAlphas) {
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    const Point3D points[2] = {{0, 0, 0}, {9, 0, 0}};
    const float offsets[2] = {0.5f, 1.0f}, weights[2] = {1.0f, 0.25f};
    for (int type : {DecalDataDescription::DECAL_SPLINE, DecalDataDescription::DECAL_QUAD}) {
        DecalDataDescription d;
        d.type_ = type;
        d.alignment_ = 2;
        d.sample_distance_ = 1.0f;
        d.setControlPoints(points, offsets, weights, 2);
        ASSERT_EQ(d.control_points_.size(), 2u);
        // The second offset of 1.0 ends up in the point's y and the second weight of 0.25 in its
        // w. Setting the points does not touch the bound, which is still invalid afterwards.
        EXPECT_FLOAT_EQ(d.control_points_[1].y, 1.0f);
        EXPECT_FLOAT_EQ(d.control_points_[1].w, 0.25f);
        EXPECT_FALSE(d.bound_.IsValid());
        int32_t rows = 0, columns = 0;
        d.calculateRawSize(rows, columns);
        d.allocatePrecalculatedAlphas();
        // The alpha array holds one byte for each vertex of the grid to come. If the size computed
        // here differed from the baked one, the alphas would not line up with the vertices, so
        // both are compared after baking.
        EXPECT_EQ(d.precalculated_alphas_.size(), static_cast<size_t>(rows * columns));
        std::fill(d.precalculated_alphas_.begin(), d.precalculated_alphas_.end(), 255);
        ASSERT_TRUE(d.bakeGeometry());
        EXPECT_EQ(d.rows_, rows);
        EXPECT_EQ(d.columns_, columns);
    }
    DecalDataDescription mesh;
    mesh.type_ = DecalDataDescription::DECAL_RAW_MESH;
    int32_t rows = 1, columns = 1;
    mesh.calculateRawSize(rows, columns);
    // The outputs start at 1 to prove that the call writes them. A raw mesh has no size to
    // calculate, and the sum checks both zeros in one comparison.
    EXPECT_EQ(rows * 10 + columns, 0);
    // The fade settings follow a stored grid's alphas: 51 at the edge, 204 inside.
    mesh.rows_ = 1;
    mesh.columns_ = 3;
    // Each vertex has four bytes with its alpha last, so the alphas are 51, 204 and 102. The
    // largest gives 204 / 255 = 0.8 as the maximum alpha, and the edge gives a fade of 1 - 51 /
    // 204 = 0.75.
    mesh.normals_ = {0, 0, 0, 51, 0, 0, 0, 204, 0, 0, 0, 102};
    mesh.guessFadeValuesFromRawMesh();
    EXPECT_FLOAT_EQ(mesh.max_alpha_, 0.8f);
    EXPECT_FLOAT_EQ(mesh.edge_fade_, 0.75f);
    EXPECT_FLOAT_EQ(mesh.fade_steps_, 1.0f);
    const uint8_t alphas[3] = {1, 2, 3};
    mesh.setPrecalculatedAlphas(alphas, 3);
    EXPECT_EQ(mesh.precalculated_alphas_, (std::vector<uint8_t>{1, 2, 3}));
    AbstractTerrain::current_terrain_ = saved;
}

// With a full edge fade the first row fades out; a fade length of zero,
// below zero or NaN leaves no fade band, never a division by it.
TEST(DecalBakeTest, AFadeWithoutLengthFadesNothing) {
    AbstractTerrain* saved = AbstractTerrain::current_terrain_;
    AbstractTerrain::current_terrain_ = nullptr;
    for (int type : {DecalDataDescription::DECAL_QUAD, DecalDataDescription::DECAL_SPLINE}) {
        for (float steps : {1.0f, 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(steps));
            DecalDataDescription d;
            d.type_ = type;
            d.alignment_ = 2;
            d.sample_distance_ = 1.0f;
            d.edge_fade_ = 1.0f;
            d.fade_steps_ = steps;
            d.control_points_ = {{0, 0, 0, 1}, {0, 0, 8, 1}, {8, 0, 0, 1}, {8, 0, 8, 1}};
            ASSERT_TRUE(d.bakeGeometry());
            const size_t vertices = static_cast<size_t>(d.rows_ * d.columns_);
            // This picks the second vertex of the middle row, away from the faded edge. On a 5 by
            // 4 grid, 20 / 2 = 10 lies in row 10 / 4 = 2, its second vertex is 2 * 4 + 1 = 9, and
            // the alpha is byte 9 * 4 + 3 = 39. The integer division is what rounds down to the
            // row's start.
            const uint8_t middle =
                d.normals_[((vertices / 2) / static_cast<size_t>(d.columns_) * d.columns_ + 1) * 4 + 3];
            // NaN compares unequal to 1.0, so it falls in with the zero and negative lengths and
            // expects a fully opaque corner.
            EXPECT_EQ(d.normals_[3], steps == 1.0f ? 0 : 255);  // first vertex: a corner
            EXPECT_EQ(middle, 255);
        }
    }
    AbstractTerrain::current_terrain_ = saved;
}

// A decal whose effect the registry lacks stays undrawn, and the missing
// name is logged once for all such decals.
TEST(DecalObjectTest, AMissingEffectIsLoggedOnceAndItsDecalsAreNotDrawn) {
    LogCapture log;
    // A registration changes the registry, so the name is reported afresh.
    gfx::Register(new scenetest::StageEffect("DecalProbeEffect", 0));
    DecalObject* first = DecalObject::createEmptyDecal();
    DecalObject* second = DecalObject::createEmptyDecal();
    first->setEffect(17);
    second->setEffect(17);
    // A failed lookup leaves the effect null and the render type at its default, so the decal
    // remains a valid object that can be queried and deleted.
    EXPECT_EQ(first->getEffect(), nullptr);
    EXPECT_EQ(second->getRenderType(), DecalObject::RENDER_TYPE_0);
    size_t reports = 0;
    for (const std::string& text : log.texts()) {
        if (text.find("\"TerrainDecalOpaqueWaterEffect\" is not registered") != std::string::npos) ++reports;
    }
    EXPECT_EQ(reports, 1u);
    delete first;
    delete second;
    gfx::Shutdown();
}

// Texture list names load from the media root and never from outside it.
TEST(DecalObjectTest, TextureNamesStayInTheMedia) {
    LogCapture log;
    // An empty result means the name is refused. Absolute paths are accepted only if they contain
    // a media folder and do not climb out of it again, while relative names are placed under the
    // media root. The explicit length of 12 keeps the embedded null in that name; a plain literal
    // would end there and look like an ordinary road.dds.
    const std::pair<std::string, std::string> cases[] = {
        {"D:/work/media/terrain/road.dds", "media:/terrain/road.dds"},
        {"C:\\game\\media\\decals\\tar.dds", "media:/decals\\tar.dds"},
        {"terrain/skid.png", "media:/terrain/skid.png"},
        {"media:/terrain/scorch.png", "media:/terrain/scorch.png"},
        {"D:/work/media/../../secret.dds", ""},
        {"../outside.dds", ""},
        {"/etc/passwd", ""},
        {"D:/elsewhere/road.dds", ""},
        {"\\\\server\\share\\road.dds", ""},
        {std::string("road.dds\0.exe", 12), ""},
        {"media:/", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(DecalObject::mediaTexturePath(name), expected) << name;
    }
    EXPECT_TRUE(log.has({"decal texture refused", "leaves the media folder"}));
    // An entry past the list leaves its slot empty.
    DecalObject* decal = DecalObject::createEmptyDecal();
    // The list below has five names, so entry 7 points past its end. The slot gets no texture, but
    // the entry number itself is kept.
    decal->getDescription().texture_entries_[0] = 7;
    decal->loadTexturesFromList({"a", "b", "c", "d", "e"});
    EXPECT_FALSE(decal->getTexture(0));
    EXPECT_EQ(decal->getTexListEntry(0), 7);
    delete decal;
}

TEST(DecalBakeTest, AStraightStripContainsItsMidpointAtTheMidwayHeight) {
    DecalObject* decal = terrainDecalsStrip(0, 10, 0, 0, 0, 1, 100);
    decal->getDescription().control_points_[1].y = 4.0f;
    // The raised end point at y = 4 lies outside the flat bound made by the helper, so the bound
    // is grown to match. The strip then rises from 0 to 4 over 10 units and is 2 high at x = 5.
    decal->getDescription().bound_.ExpandBy(Point3D(10, 4, 2));
    float height = 0.0f;
    EXPECT_TRUE(decal->contains(5.0f, 0.0f, height));
    EXPECT_NEAR(height, 2.0f, 1e-5f);
    // z = 3 is beyond the half width of 2, so the point misses the strip. A NaN coordinate is a
    // miss as well.
    EXPECT_FALSE(decal->contains(5.0f, 3.0f));
    EXPECT_FALSE(decal->contains(std::numeric_limits<float>::quiet_NaN(), 0.0f));
    // Only the type changes and the points and bound stay, yet the same position is no longer
    // contained: this test of the strip's outline does not apply to quads.
    decal->getDescription().type_ = DecalDataDescription::DECAL_QUAD;
    EXPECT_FALSE(decal->contains(5.0f, 0.0f));
    delete decal;
}

// The reference device's renderer, current while it lives.
class ReferenceRenderer {
public:
    // A constructor cannot use the ASSERT macros, which return from the function, so the result of
    // starting is kept in ready_ and each test checks it before using the renderer.
    ReferenceRenderer() {
        gfx::Shutdown();
        reference_renderer::select();
        renderer_ = new RendererXBox();
        ready_ = reference_renderer::start(*renderer_);
    }
    ~ReferenceRenderer() {
        // The graphics registry is shut down while the renderer still exists, and the device kind
        // is cleared last. Decals and buffers made in a test therefore have to be released before
        // this object is destroyed.
        gfx::Shutdown();
        delete renderer_;
        platform::d3d9::clearDeviceKind();
    }
    // The object owns its renderer through a raw pointer, so a copy would delete it twice.
    ReferenceRenderer(const ReferenceRenderer&) = delete;
    ReferenceRenderer& operator=(const ReferenceRenderer&) = delete;

    RendererXBox* renderer_ = nullptr;
    bool ready_ = false;
};

// A decal holding a flat rows x columns grid.
DecalObject* gridDecal(int32_t rows, int32_t columns) {
    DecalObject* decal = DecalObject::createEmptyDecal();
    DecalDataDescription& d = decal->getDescription();
    d.rows_ = rows;
    d.columns_ = columns;
    // Each vertex takes three floats of position and four bytes of normal and alpha. The values
    // are all zero because the buffer tests depend only on the sizes of these arrays.
    d.positions_.assign(static_cast<size_t>(rows * columns * 3), 0.0f);
    d.normals_.assign(static_cast<size_t>(rows * columns * 4), 0);
    return decal;
}

TEST(DecalBuffersTest, BuffersRefuseMismatchedOrOversizedGrids) {
    ReferenceRenderer device;
    ASSERT_TRUE(device.ready_);
    DecalObject* empty = DecalObject::createEmptyDecal();
    EXPECT_FALSE(empty->buildBuffers(nullptr, nullptr, false));
    delete empty;
    // The count is taken after the empty decal is gone, so the check after the refused build shows
    // that a failure does not leave any bytes counted.
    const int64_t before = DecalObject::num_bytes_alloced_;
    // 196602 indices do not fit 16-bit indices.
    DecalObject* decal = gridDecal(32768, 2);
    EXPECT_FALSE(decal->buildBuffers(nullptr, nullptr, false));
    EXPECT_EQ(DecalObject::num_bytes_alloced_, before);
    delete decal;
    decal = gridDecal(3, 3);
    EXPECT_TRUE(decal->buildBuffers(nullptr, nullptr, false));
    // A 3 by 3 grid has 2 * 2 = 4 cells and so 24 indices over 9 vertices.
    EXPECT_EQ(decal->getIndexBuffer()->GetNumIndices(), 24);
    EXPECT_EQ(decal->getVertexBuffer()->GetNumVertices(), 9);
    ref_ptr<IndexBuffer> wrong(
        device.renderer_->createIndexBuffer(IndexBuffer::USAGE_DEVICE, IndexBuffer::INDEX_16, 0, "x"));
    // The buffer offered holds 12 indices while the 3 by 3 grid needs 24. A shared index buffer
    // must match the grid's count, or the build is refused.
    ASSERT_TRUE(wrong->Allocate(12));
    EXPECT_FALSE(decal->buildBuffers(nullptr, wrong.get(), false));
    delete decal;
    wrong = nullptr;
}

// An index buffer shared by decals of one grid size counts once, with the
// decal that built it, and a rebuild does not count a decal twice.
TEST(DecalBuffersTest, ASharedIndexBufferCountsOnce) {
    ReferenceRenderer device;
    ASSERT_TRUE(device.ready_);
    const int64_t before = DecalObject::num_bytes_alloced_;
    const int32_t builtBefore = DecalObject::num_build_decals_;
    DecalObject* first = gridDecal(3, 4);
    ASSERT_TRUE(first->buildBuffers(nullptr, nullptr, false));
    // The 12 vertices take 20 bytes each, 240 in all. The grid has (3 - 1) * (4 - 1) = 6 cells of
    // 6 indices at 2 bytes, 72 in all. One decal counts 312 bytes, and the second adds only its
    // 240.
    const int64_t vertexBytes = 12 * 20, indexBytes = 2 * 6 * 6;
    EXPECT_EQ(DecalObject::num_bytes_alloced_ - before, vertexBytes + indexBytes);
    DecalObject* second = gridDecal(3, 4);
    ASSERT_TRUE(second->buildBuffers(nullptr, first->getIndexBuffer().get(), false));
    EXPECT_EQ(second->getIndexBuffer().get(), first->getIndexBuffer().get());
    EXPECT_EQ(DecalObject::num_bytes_alloced_ - before, 2 * vertexBytes + indexBytes);
    EXPECT_EQ(DecalObject::num_build_decals_ - builtBefore, 2);
    // Rebuilding into its own vertex buffer replaces what the decal counted.
    ASSERT_TRUE(second->buildBuffers(second->getVertexBuffer().get(), first->getIndexBuffer().get(), false));
    EXPECT_EQ(DecalObject::num_bytes_alloced_ - before, 2 * vertexBytes + indexBytes);
    EXPECT_EQ(DecalObject::num_build_decals_ - builtBefore, 2);
    // Deleting the second decal takes off only its vertex bytes, because it did not count the
    // index buffer it borrowed. The first takes off both, which returns the totals to where they
    // began.
    delete second;
    EXPECT_EQ(DecalObject::num_bytes_alloced_ - before, vertexBytes + indexBytes);
    delete first;
    EXPECT_EQ(DecalObject::num_bytes_alloced_, before);
    EXPECT_EQ(DecalObject::num_build_decals_, builtBefore);
}

}  // namespace

namespace {

// The decal-file fuzzer's seeds are real files: each loads its decals.
TEST_F(TerrainDecalsTest, TheFuzzSeedsLoadTheirDecals) {
    const std::string seeds = std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/decal_files_fuzzer/";
    // Each file is paired with the number of decals expected from it. The sum over both scenes is
    // compared, since the records are split between them by alignment and effect.
    const std::pair<const char*, int> files[] = {
        {"framed_strip_and_quad.bin", 2}, {"framed_bspline.bin", 1},
        {"legacy_two_records.bin", 2},    {"framed_1200_strip_and_mesh.bin", 2},
        {"framed_1600_strip.bin", 1},     {"legacy_700_strip_and_mesh.bin", 2},
        {"legacy_501_mesh.bin", 1}};
    for (const auto& [name, count] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(terrain_->loadDecalsFromFile(seeds + name));
        EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount() + terrain_->getUnalignedDecalScene()->getCount(), count);
    }
    // The strip of the first file is terrain-aligned, its refraction quad is not.
    ASSERT_TRUE(terrain_->loadDecalsFromFile(seeds + "framed_strip_and_quad.bin"));
    EXPECT_EQ(terrain_->getAlignedDecalScene()->getCount(), 1);
    EXPECT_EQ(terrain_->getMaxDecalMaterialId(Point3D(10.0f, 0.0f, 0.0f)), 4);
}

}  // namespace

namespace {

// A terrain whose render thread is held at a frame.
class FencedTerrain : public FlatDecalTerrain {
public:
    int32_t recordedRenderFrame() const override { return recorded_; }
    int32_t renderedRenderFrame() const override { return rendered_; }
    // The recorded frame is one ahead of the rendered one, so frame 7 has been recorded but not
    // yet drawn. A test releases the fence by raising rendered_ to 7.
    int32_t recorded_ = 7;
    int32_t rendered_ = 6;
};

TEST_F(TerrainDecalsTest, APooledBufferWaitsForTheRenderThreadToDrawItsLastFrame) {
    ref_ptr<FencedTerrain> terrain(new FencedTerrain());
    DynamicDecalObject* decal = terrain->addDynamicDecal(Point3D(0, 0, 0), 2.0f, nullptr, nullptr, nullptr, 1.0f);
    ASSERT_NE(decal, nullptr);
    const int vertices = decal->getVertexBuffer()->GetNumVertices();
    terrain->removeDynamicDecal(decal);
    // The removal only retires the decal, and this update deletes it. Its buffer does not go
    // straight to the pool as it does on an unfenced terrain, because the frame recorded last has
    // not been rendered.
    terrain->updateDynamicDecals(0.1f);
    // Deleted, but its buffer may still be drawn from frame 7.
    EXPECT_EQ(terrain->getRetiredDynamicDecalCount(), 0u);
    EXPECT_EQ(terrain->getFreeVertexBufferCount(vertices), 0u);
    // The pool is empty, so the second decal has to get a new buffer. Handing it the waiting one
    // would overwrite vertices that frame 7 may still draw.
    DynamicDecalObject* second = terrain->addDynamicDecal(Point3D(0, 0, 0), 2.0f, nullptr, nullptr, nullptr, 1.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(terrain->getFreeVertexBufferCount(vertices), 0u);
    terrain->rendered_ = 7;
    terrain->updateDynamicDecals(0.1f);
    // Once the rendered frame has caught up with 7, the update moves the waiting buffer to the
    // pool. The count is 1 and not 2 because the second decal is still live and keeps its own.
    EXPECT_EQ(terrain->getFreeVertexBufferCount(vertices), 1u);
}

}  // namespace
