// The terrain's physics height field through the physics engine: its size,
// its 16-bit samples, vertical rays against the raw heights, holes, the
// grid's origin, the terrain groups, and what the model releases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Physic/PhysicMaterialManager.h"
#include "Physic/tests/PhysicTestSupport.h"
#include "Graphics/AbstractHeightField.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainPhysicModel.h"
#include "TestSupport/LogCapture.h"

using namespace physx;

namespace {

using Grid = HeightFieldT<float*>;

// Holds each model made by model() in models_, so a test that stops early on an ASSERT still
// leaves nothing registered with the engine. A test that calls RemoveModel itself must also take
// the entry out of models_, or TearDown removes the same model a second time.
class TerrainPhysicModelTest : public PhysicEngineFixture {
protected:
    // The base fixture comes first because it sets up the engine_ that the scene and the models
    // depend on.
    void SetUp() override {
        PhysicEngineFixture::SetUp();
        createScene();
    }
    // Runs against the order of construction: the models leave the engine while it still exists,
    // then their references go, then the static group numbers are reset, and the base fixture
    // finishes last. Those numbers are static members of TerrainPhysicModel, so without the reset
    // they would carry over into the next test.
    void TearDown() override {
        for (const ref_ptr<TerrainPhysicModel>& m : models_) engine_->RemoveModel(m.get());
        models_.clear();
        TerrainPhysicModel::onNxSceneDelete();
        PhysicEngineFixture::TearDown();
    }
    // A model registered with the engine, removed with the fixture.
    TerrainPhysicModel& model() {
        // The returned reference points at the heap object, not into the vector, so it stays valid
        // when a later call makes models_ grow. It ends with the last ref_ptr, which is usually
        // the entry here.
        models_.push_back(new TerrainPhysicModel());
        engine_->AddModel(models_.back().get());
        return *models_.back();
    }
    static Grid grid(uint32_t columns, uint32_t rows, float spacing) {
        Grid g(columns, rows);
        g.setVertexSpacing(spacing);
        return g;
    }
    // Straight down from above every height here; false for a miss.
    bool groundAt(float x, float z, float& y, float from = 50.0f) const {
        Point3D hit;
        // The ray is 100 long, so from the default height of 50 it reaches down to -50. On a miss
        // y keeps its old value, so callers check the result before they read it.
        if (!engine_->rayCastClosestShape(Point3D(x, from, z), Point3D(0, -1, 0), 100.0f, hit)) return false;
        y = hit.y;
        return true;
    }
    static PxHeightFieldGeometry geometryOf(const TerrainPhysicModel& m) {
        PxShape* shape = nullptr;
        PxHeightFieldGeometry g;
        // Reads the first shape only. With no actor or no shape the default geometry comes back
        // with a null heightField, which is what the size test asserts against before it reads any
        // rows.
        if (m.getTerrainActor() != nullptr && m.getTerrainActor()->getShapes(&shape, 1) == 1)
            shape->getHeightFieldGeometry(g);
        return g;
    }

    std::vector<ref_ptr<TerrainPhysicModel>> models_;
};

// Checks the range rules: ends are exclusive, swapped ends are put in order, and ends past the
// grid are cut to it. For the 9x5 grid, 9,5 to 2,1 is read as columns 2 to 8 and rows 1 to 4,
// giving 7 by 4; 3,1 to 100,100 is cut to 9,5 and gives 6 by 4.
TEST_F(TerrainPhysicModelTest, TheWholeGridBecomesOneFieldRowsAlongX) {
    struct Case {
        uint32_t columns, rows;
        unsigned x0, z0, x1, z1;
        PxU32 nbRows, nbColumns;
    } cases[] = {
        {257, 257, 0, 0, 257, 257, 257, 257},  // the last row and column are kept
        {9, 5, 0, 0, 9, 5, 9, 5},              // a non-square grid: PhysX rows follow x
        {9, 5, 9, 5, 2, 1, 7, 4},              // ranges given backwards
        {9, 5, 3, 1, 100, 100, 6, 4},          // cut to the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Grid g = grid(c.columns, c.rows, 2.0f);
        TerrainPhysicModel& m = model();
        ASSERT_TRUE(m.addHeightField(&g, nullptr, c.x0, c.z0, c.x1, c.z1));
        const PxHeightFieldGeometry geometry = geometryOf(m);
        ASSERT_NE(geometry.heightField, nullptr);
        EXPECT_EQ(geometry.heightField->getNbRows(), c.nbRows);
        EXPECT_EQ(geometry.heightField->getNbColumns(), c.nbColumns);
        EXPECT_FLOAT_EQ(geometry.rowScale, 2.0f);
        EXPECT_FLOAT_EQ(geometry.columnScale, 2.0f);
        EXPECT_EQ(m.getHeightFields().size(), 1u);
        // m is taken out of the engine before pop_back drops the reference that keeps it alive.
        // After that line m must not be used.
        engine_->RemoveModel(&m);
        models_.pop_back();
    }
}

TEST_F(TerrainPhysicModelTest, HeightsSpreadOverSixteenBitsInSinglePrecision) {
    // Steps per unit of height for a range of 100, about 655.35. It is computed in the same
    // single-precision form as the height scale expected below, because the last bit decides the
    // sample. In exact arithmetic a height of 100 would land on 32767; the single-precision result
    // is 32766. The three expected values fit a fraction that is cut toward zero after 32768 is
    // taken off: 50 gives about -0.5 and so 0.
    const float inverse = 1.0f / (100.0f * (1.0f / 65535.0f));
    EXPECT_EQ(TerrainPhysicModel::sampleOf(0.0f, 0.0f, inverse), -32768);
    EXPECT_EQ(TerrainPhysicModel::sampleOf(50.0f, 0.0f, inverse), 0);
    EXPECT_EQ(TerrainPhysicModel::sampleOf(100.0f, 0.0f, inverse), 32766);
    Grid g = grid(3, 3, 1.0f);
    g.setHeightAt(0, 0, 100.0f);
    g.setHeightAt(1, 1, 50.0f);
    TerrainPhysicModel& m = model();
    ASSERT_TRUE(m.addHeightField(&g, nullptr, 0, 0, 3, 3));
    const PxHeightFieldGeometry geometry = geometryOf(m);
    EXPECT_FLOAT_EQ(geometry.heightScale, 100.0f * (1.0f / 65535.0f));
    // Nine samples for the 3x3 grid, indexed as row * 3 + column. saveCells returns the bytes it
    // wrote, so comparing with the full size proves that the whole field was copied.
    std::vector<PxHeightFieldSample> samples(9);
    ASSERT_EQ(geometry.heightField->saveCells(samples.data(), 9 * sizeof(PxHeightFieldSample)),
              9 * sizeof(PxHeightFieldSample));
    // Row r is the terrain's column r.
    EXPECT_EQ(samples[0 * 3 + 0].height, 32766);
    EXPECT_EQ(samples[1 * 3 + 1].height, 0);
    // Terrain column 2, row 1 was never given a height. It sits at the bottom of the range and
    // takes the lowest sample value.
    EXPECT_EQ(samples[2 * 3 + 1].height, -32768);
    // The tessellation bit stays clear on every sample.
    for (const PxHeightFieldSample& sample : samples) EXPECT_EQ(sample.tessFlag(), 0);
}

// Compares ray hits with the heights the grid was filled with, first on the vertices, where one
// quantisation step is the only real error, then inside the cells, where the triangles also differ
// from a bilinear surface. The fixed seed gives the same terrain on every run.
TEST_F(TerrainPhysicModelTest, VerticalRaysMeetTheRawHeights) {
    constexpr uint32_t kColumns = 33, kRows = 25;
    Grid g = grid(kColumns, kRows, 1.5f);
    // An off-centre grid, so a field placed at the world origin instead of the grid's own origin
    // would miss or return the wrong heights.
    g.setCenter(Point3D(40.0f, 0.0f, -25.0f));
    std::mt19937 random(46);
    std::uniform_real_distribution<float> height(0.0f, 30.0f), inside(0.05f, 0.95f);
    for (uint32_t z = 0; z < kRows; ++z)
        for (uint32_t x = 0; x < kColumns; ++x) g.setHeightAt(x, z, height(random));
    TerrainPhysicModel& m = model();
    ASSERT_TRUE(m.addHeightField(&g, nullptr, 0, 0, kColumns, kRows));
    // One step of the 16-bit samples in world units. With heights between 0 and 30 it is at most
    // 30 / 65535, about 0.00046.
    const float s = geometryOf(m).heightScale;
    // Every inner vertex; the border ones lie on the field's edge.
    for (uint32_t z = 1; z + 1 < kRows; ++z) {
        for (uint32_t x = 1; x + 1 < kColumns; ++x) {
            float wx, wz, y;
            g.mapToWorld(static_cast<int>(x), static_cast<int>(z), wx, wz);
            ASSERT_TRUE(groundAt(wx, wz, y)) << x << ", " << z;
            // One step, and the single-precision rounding of the hit.
            EXPECT_NEAR(y, g.getHeightAt(x, z), s + 1e-5f) << x << ", " << z;
        }
    }
    for (int i = 0; i < 400; ++i) {
        // The modulus stops one short of the last vertex, so x + 1 and z + 1 below stay inside the
        // grid: x is at most 31 of 0 to 32, and z at most 23 of 0 to 24.
        const uint32_t x = random() % (kColumns - 1), z = random() % (kRows - 1);
        const float fx = inside(random), fz = inside(random);
        const float h00 = g.getHeightAt(x, z), h10 = g.getHeightAt(x + 1, z), h01 = g.getHeightAt(x, z + 1),
                    h11 = g.getHeightAt(x + 1, z + 1);
        const float bilinear = h00 * (1 - fx) * (1 - fz) + h10 * fx * (1 - fz) + h01 * (1 - fx) * fz + h11 * fx * fz;
        float wx, wz, y;
        g.mapToWorldF(static_cast<float>(x) + fx, static_cast<float>(z) + fz, wx, wz);
        ASSERT_TRUE(groundAt(wx, wz, y)) << i;
        // A cell is drawn as two triangles, so the hit leaves the bilinear surface by at most a
        // quarter of the cell's twist. With corners 0, 0, 0 and 4 the bilinear centre is 1, while
        // the triangles give 0 or 2 depending on the diagonal: 1 off either way, which is 4 / 4.
        // The tolerance therefore holds for both diagonals.
        EXPECT_NEAR(y, bilinear, s + std::fabs(h00 - h10 - h01 + h11) / 4.0f + 1e-4f) << i;
    }
    // Beside the grid there is nothing.
    float y;
    // The grid is 32 cells of 1.5 wide, so it ends 24 from its centre at x = 40. A ray 25 away
    // passes 1 unit outside the edge.
    EXPECT_FALSE(groundAt(40.0f + 25.0f, -25.0f, y));
}

TEST_F(TerrainPhysicModelTest, ANegativeSampleHolesItsFourCells) {
    Grid g = grid(9, 9, 1.0f);
    for (uint32_t z = 0; z < 9; ++z)
        for (uint32_t x = 0; x < 9; ++x) g.setHeightAt(x, z, 2.0f + 0.1f * static_cast<float>(x));
    g.setHeightAt(4, 4, -1.0f);
    g.setHeightAt(0, 8, -1.0f);  // a corner: only its one cell
    TerrainPhysicModel& m = model();
    ASSERT_TRUE(m.addHeightField(&g, nullptr, 0, 0, 9, 9));
    // Rays go through cell centres because a vertex or an edge is shared between cells, and a hit
    // there would not tell which cell is open.
    const auto cellCentre = [&](int x, int z, float& wx, float& wz) {
        g.mapToWorldF(static_cast<float>(x) + 0.5f, static_cast<float>(z) + 0.5f, wx, wz);
    };
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
            SCOPED_TRACE(std::to_string(dx) + ", " + std::to_string(dz));
            float wx, wz, y;
            cellCentre(4 + dx, 4 + dz, wx, wz);
            // Vertex (4, 4) is a corner of cells (3, 3), (4, 3), (3, 4) and (4, 4). A cell is
            // named by its lowest vertex, so the open ones are at offsets -1 and 0, and the five
            // others around them stay solid.
            const bool hole = (dx == -1 || dx == 0) && (dz == -1 || dz == 0);
            EXPECT_EQ(groundAt(wx, wz, y), !hole);
        }
    }
    float wx, wz, y;
    // Vertex (0, 8) is on the last row, so cell (0, 7) is the only one it touches. The neighbours
    // along x and z must still answer the ray.
    cellCentre(0, 7, wx, wz);
    EXPECT_FALSE(groundAt(wx, wz, y));
    cellCentre(1, 7, wx, wz);
    EXPECT_TRUE(groundAt(wx, wz, y));
    cellCentre(0, 6, wx, wz);
    EXPECT_TRUE(groundAt(wx, wz, y));
    // Holes take no part in the height range.
    EXPECT_NEAR(geometryOf(m).heightScale, 0.8f / 65535.0f, 1e-9f);
}

TEST_F(TerrainPhysicModelTest, AFlatTerrainGetsTheSmallestStep) {
    Grid g = grid(5, 5, 4.0f);
    for (uint32_t z = 0; z < 5; ++z)
        for (uint32_t x = 0; x < 5; ++x) g.setHeightAt(x, z, 7.25f);
    TerrainPhysicModel& m = model();
    ASSERT_TRUE(m.addHeightField(&g, nullptr, 0, 0, 5, 5));
    // A flat grid has a height range of zero, which would leave no usable scale, so a range of 1
    // takes its place. This is no lower limit: the hole test expects a range of 0.8 to keep its
    // own, finer scale.
    EXPECT_FLOAT_EQ(geometryOf(m).heightScale, 1.0f / 65535.0f);
    float y;
    ASSERT_TRUE(groundAt(1.0f, -3.0f, y));
    EXPECT_NEAR(y, 7.25f, 1e-3f);
}

TEST_F(TerrainPhysicModelTest, ABoxComesToRestOnTheGround) {
    Grid g = grid(17, 17, 2.0f);
    for (uint32_t z = 0; z < 17; ++z)
        for (uint32_t x = 0; x < 17; ++x) g.setHeightAt(x, z, 3.0f + 0.25f * std::sin(0.5f * static_cast<float>(x)));
    // Vertex (8, 8) lies at the origin, under the box. The sine would put it at about 2.81; at 3.0
    // it stands above all its neighbours, so the box's flat underside meets the ground right at
    // the point that the ray measures.
    g.setHeightAt(8, 8, 3.0f);
    TerrainPhysicModel& m = model();
    ASSERT_TRUE(m.addHeightField(&g, nullptr, 0, 0, 17, 17));
    ProbeModel probe;
    PxRigidDynamic* box = probe.createBox(PxVec3(0.0f, 8.0f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), 0, 10.0f, nullptr);
    ASSERT_NE(box, nullptr);
    float ground;
    // The ray starts at 5, below the underside of the box at 7.5. From the default height it would
    // hit the box instead of the ground.
    ASSERT_TRUE(groundAt(0.0f, 0.0f, ground, 5.0f));
    for (int i = 0; i < 240; ++i) frame();
    fetch();
    const PxVec3 at = box->getGlobalPose().p;
    EXPECT_NEAR(at.y - 0.5f, ground, 0.01f);
    EXPECT_NEAR(at.x, 0.0f, 0.05f);
    EXPECT_NEAR(at.z, 0.0f, 0.05f);
}

TEST_F(TerrainPhysicModelTest, TheShapeCarriesTheTerrainGroupsAndMaterial) {
    PhysicMaterialProperties properties;
    // Created before the model, which already reports this material before any field is added to
    // it.
    ref_ptr<PhysicMaterial> terrain = engine_->getPhysicMaterialManager()->createMaterial(properties, "terrain");
    ASSERT_TRUE(terrain);
    TerrainPhysicModel::initPhysicGroups();
    const uint32_t collision = engine_->getCollisionGroupID(TerrainPhysicModel::TERRAIN_COLLISION_GROUP_NAME);
    const uint32_t actors = engine_->getActorGroupID(TerrainPhysicModel::TERRAIN_ACTOR_GROUP_NAME);
    EXPECT_EQ(TerrainPhysicModel::getCollisionGroup(), collision);
    EXPECT_EQ(TerrainPhysicModel::getActorGroup(), actors);
    Grid g = grid(3, 3, 1.0f);
    TerrainPhysicModel& m = model();
    EXPECT_EQ(m.getTerrainPhysicMaterial().get(), terrain.get());
    EXPECT_EQ(m.getType(), PHYT_Terrain);
    EXPECT_STREQ(m.getName(), "TerrainPhysicModel");
    EXPECT_EQ(m.getContactReportMode(), PhysicModel::CONTACT_REPORT_POINTS);
    ASSERT_TRUE(m.addHeightField(&g, nullptr, 0, 0, 3, 3));
    PxShape* shape = nullptr;
    ASSERT_EQ(m.getTerrainActor()->getShapes(&shape, 1), 1u);
    // The filter data carries the groups: word0 the collision group and word1 the actor group. The
    // actor's own group is checked further down as well.
    EXPECT_EQ(shape->getSimulationFilterData().word0, collision);
    EXPECT_EQ(shape->getSimulationFilterData().word1, actors);
    EXPECT_EQ(shape->getFlags() & PxShapeFlag::eVISUALIZATION, 0);
    PxMaterial* material = nullptr;
    ASSERT_EQ(shape->getMaterials(&material, 1), 1u);
    EXPECT_EQ(material, terrain->getPxMaterial());
    ASSERT_EQ(m.getActors().size(), 1u);
    EXPECT_EQ(m.getActors()[0]->getGroup(), actors);
    TerrainPhysicModel::onNxSceneDelete();
    EXPECT_EQ(TerrainPhysicModel::getCollisionGroup(), 0u);
    // Without a "terrain" material the engine's default one is taken.
    engine_->getPhysicMaterialManager()->releaseMaterial("terrain");
    // A new model is needed here, since the choice of material is made when a model is built. The
    // local reference to the old material doesn't matter: it is the name that has been released.
    EXPECT_EQ(model().getTerrainPhysicMaterial().get(), engine_->getDefaultMaterial().get());
}

TEST_F(TerrainPhysicModelTest, DestroyReleasesOnlyWhatTheModelTook) {
    PhysicMaterialProperties properties;
    engine_->getPhysicMaterialManager()->createMaterial(properties, "hole_material");
    engine_->getPhysicMaterialManager()->createMaterial(properties, "packed_snow_material");
    Grid g = grid(5, 5, 1.0f), other = grid(4, 4, 1.0f);
    TerrainPhysicModel& m = model();
    ASSERT_TRUE(m.addHeightField(&g, nullptr, 0, 0, 5, 5));
    ASSERT_TRUE(m.addHeightField(&other, nullptr, 0, 0, 4, 4));
    EXPECT_EQ(m.getHeightFields().size(), 2u);
    // Fields are found by the address of their grid. The second call finds nothing left to remove
    // and must not disturb the field of g.
    m.removeHeightField(&other);
    m.removeHeightField(&other);
    ASSERT_EQ(m.getHeightFields().size(), 1u);
    EXPECT_EQ(m.getHeightFields()[0].field, &g);
    // models_ still holds a reference, so m can be examined after the engine has let it go. The
    // actor and the field list must be gone, but the two materials belong to the test and must
    // remain.
    engine_->RemoveModel(&m);
    EXPECT_EQ(m.getTerrainActor(), nullptr);
    EXPECT_TRUE(m.getHeightFields().empty());
    float y;
    EXPECT_FALSE(groundAt(0.0f, 0.0f, y));
    EXPECT_TRUE(engine_->getPhysicMaterialManager()->existMaterial("hole_material"));
    EXPECT_TRUE(engine_->getPhysicMaterialManager()->existMaterial("packed_snow_material"));
    // The model has already left the engine, so the list is emptied to keep TearDown from removing
    // it again.
    models_.clear();
    // A model dropped with its fields still held gives them back (the leak check sees it).
    ref_ptr<TerrainPhysicModel> dropped(new TerrainPhysicModel());
    // This model was never added to the engine, so its destructor alone has to release the field.
    ASSERT_TRUE(dropped->addHeightField(&g, nullptr, 0, 0, 5, 5));
    EXPECT_FALSE(dropped->writeCacheFile("terrain.cache"));
    EXPECT_FALSE(dropped->addHeightFieldFromCachedFile(&g, "terrain.cache", true));
}

TEST_F(TerrainPhysicModelTest, TheTerrainCarriesItsCollisionFromLoadToDestruction) {
    std::vector<float> heights(33 * 33);
    // The heights rise along x only, so each cell is a flat slope. Its triangles and any
    // interpolation of its corners agree, which allows the tight tolerance below without a twist
    // term.
    for (uint32_t z = 0; z < 33; ++z)
        for (uint32_t x = 0; x < 33; ++x) heights[z * 33 + x] = 5.0f + 0.25f * static_cast<float>(x);
    ref_ptr<ChunkedTerrain> terrain(new ChunkedTerrain());
    terrain->Init("");
    ASSERT_TRUE(terrain->loadTerrainFromData(heights.data(), 33, 2.0f, false));
    ASSERT_NE(terrain->getPhysicModel(), nullptr);
    EXPECT_EQ(engine_->getModelCount(), 1u);
    float expected = 0.0f, y = 0.0f;
    ASSERT_TRUE(terrain->getHeight(3.0f, -7.0f, expected));
    ASSERT_TRUE(groundAt(3.0f, -7.0f, y));
    EXPECT_NEAR(y, expected, 1e-3f);
    // New heights make a new collision; the old one goes.
    terrain->updateHeightScale(2.0f);
    // A count of 2 here would mean that the old collision was still registered next to the new
    // one, and the ray could then meet either surface.
    EXPECT_EQ(engine_->getModelCount(), 1u);
    ASSERT_TRUE(terrain->getHeight(3.0f, -7.0f, expected));
    ASSERT_TRUE(groundAt(3.0f, -7.0f, y));
    EXPECT_NEAR(y, expected, 1e-3f);
    // Drops the only reference to the terrain. Its destructor must also take its physics model out
    // of the engine.
    terrain = nullptr;
    EXPECT_EQ(engine_->getModelCount(), 0u);
    EXPECT_FALSE(groundAt(3.0f, -7.0f, y));
}

// Every refused call must leave the model as it was: no actor, no entry in the actor list and no
// held field. A field needs at least two samples each way, since one sample spans no cell. A range
// from 7 to 9 on a grid of 5 has nothing left once it is cut.
TEST_F(TerrainPhysicModelTest, BadGridsAndRangesAreRefused) {
    LogCapture log;
    Grid g = grid(5, 5, 1.0f);
    struct Case {
        const char* name;
        unsigned x0, z0, x1, z1;
    } cases[] = {
        {"one sample across", 2, 0, 3, 5},
        {"no samples along", 0, 3, 5, 3},
        {"starts past the grid", 7, 0, 9, 5},
    };
    TerrainPhysicModel& m = model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(m.addHeightField(&g, nullptr, c.x0, c.z0, c.x1, c.z1));
    }
    EXPECT_FALSE(m.addHeightField(nullptr, nullptr, 0, 0, 5, 5));
    // Set only after the range cases, so that those are refused for their ranges alone. The log
    // must name the bad sample by column and row.
    g.setHeightAt(2, 3, std::nanf(""));
    EXPECT_FALSE(m.addHeightField(&g, nullptr, 0, 0, 5, 5));
    EXPECT_TRUE(log.has({"not a number", "2, 3"}));
    EXPECT_EQ(m.getTerrainActor(), nullptr);
    EXPECT_TRUE(m.getActors().empty());
    EXPECT_TRUE(m.getHeightFields().empty());
}

}  // namespace
