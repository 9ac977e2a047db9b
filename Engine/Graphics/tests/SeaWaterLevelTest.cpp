// The sea: its mesh, its settings file, the water materials it answers for
// a position and its trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Ground at a height that the test sets per x: negative x lies deeper.
class SeaBedTerrain : public AbstractTerrain {
public:
    ENTITY_TYPE_OPERATIONS(SeaBedTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    // Gives the water depth tests three zones: x from 0 to 1000 is shallow, negative x is deep,
    // and past 1000 the height is unknown. In that last case `height` is left unwritten, so a
    // caller must look at the result before using it.
    bool getHeight(float x, float, float& height) const override {
        if (x > 1000.0f) return false;  // off the terrain
        height = x < 0.0f ? deep_height_ : shallow_height_;
        return true;
    }
    float shallow_height_ = 0.0f;
    float deep_height_ = -5.0f;
};

// Ground over a square of the given half size, at one height but for one dip.
class IslandTerrain : public AbstractTerrain {
public:
    ENTITY_TYPE_OPERATIONS(IslandTerrain)
    explicit IslandTerrain(float half = 256.0f) {
        // The two corners span the square in x and z but the full float range in y, so the box
        // says how far the island reaches and nothing about its height.
        bound_.ExpandBy(Point3D(-half, -FLT_MAX, -half));
        bound_.ExpandBy(Point3D(half, FLT_MAX, half));
    }
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool getHeight(float x, float z, float& height) const override {
        // The dip is an open square two units wide. A sampler that steps by 2 units hits it when
        // the centre lies on a sample; a dip centred halfway between two samples would be missed,
        // since both lie exactly 1.0 away.
        if (std::fabs(x - dip_x_) < 1.0f && std::fabs(z - dip_z_) < 1.0f) {
            if (dip_unknown_) return false;
            height = dip_height_;
        } else {
            height = height_;
        }
        return true;
    }
    float height_ = 3.0f;
    // At 1e9 the dip lies far outside the island, so the ground is level until a test moves it.
    float dip_x_ = 1e9f, dip_z_ = 1e9f, dip_height_ = 3.0f;
    bool dip_unknown_ = false;
};

// The ring of a vertex index: its larger distance in columns or rows from the middle.
int ringOfVertex(int v) {
    // The middle vertex has column and row kGridHalf + 1 = 65 of 0 to 130. Vertex 8580 = 65 * 131
    // + 65 is ring 0, vertex 8581 is ring 1 and vertex 0, a corner, is ring 65.
    const int edge = SeaWaterLevel::kGridHalf + 1;
    return std::max(std::abs(v % SeaWaterLevel::kGridSide - edge), std::abs(v / SeaWaterLevel::kGridSide - edge));
}

// Gives each test an initialised sea whose settings files are read from a temporary folder. The
// terrain and the materials are opt-in through useTerrain(), so a test that does not call it
// starts with no ground under the sea.
class SeaWaterLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine has to exist before a mapping can be added to it, and the mapping has to
        // stand before a test loads a file: "sea.cfg" is then found in the temporary folder.
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("media:/", folder_.path() + "/", plain, 0));
        sea_ = new SeaWaterLevel();
        sea_->Init("");
    }
    void TearDown() override {
        // The sea goes first, while the terrain, the materials and the IO engine still exist.
        // current_terrain_ is static and outlives the fixture, so it is cleared too; otherwise the
        // next test would start with this test's terrain.
        sea_ = nullptr;
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = nullptr;
        materials_.reset();
        IOEngine::deleteInstance();
    }
    // The terrain and its material manager: the water materials at ids 10, 11 and 20, physics ids 100 above.
    void useTerrain() {
        terrain_ = new SeaBedTerrain();
        AbstractTerrain::current_terrain_ = terrain_.get();
        materials_ = std::make_unique<TerrainMaterialManager>();
        // This name has to match the sea's built-in shallow material name, because the camera pass
        // test resolves it without setting a name itself.
        addMaterial(10, "ZazidWater");
        addMaterial(11, "ZazidWaterDeep");
        addMaterial(20, "OtherWater");
    }
    void addMaterial(int id, const std::string& name) {
        ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(id, name));
        // Keeps the two kinds of id apart: an answer of 110 can only be the physics id of material
        // 10, not the material id handed through.
        config->setPhysicMaterialId(id + 100);
        materials_->addTerrainMaterialConfig(config);
    }

    TempFolder folder_{"tarvisk_sea"};
    LogCapture log_;
    ref_ptr<SeaWaterLevel> sea_;
    ref_ptr<SeaBedTerrain> terrain_;
    std::unique_ptr<TerrainMaterialManager> materials_;
};

TEST(SeaWaterMesh, TheGridHasItsCountsAndWidensTowardsTheBorder) {
    std::vector<uint16_t> indices;
    SeaWaterLevel::buildIndices(indices);
    // At six indices a cell this is 16896 cells, four fewer than the 130 x 130 = 16900 between 131
    // x 131 vertices.
    EXPECT_EQ(indices.size(), 101376u);
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), SeaWaterLevel::kVertexCount);
    std::vector<Point3D> positions;
    // The border lies at three times the size passed in: 800 gives 2400. Even spacing would put
    // the 64 rings 37.5 units apart, while the first one is only about 0.59 out, so the vertices
    // crowd around the middle.
    SeaWaterLevel::buildVertexPositions(800.0f, 800.0f, positions);
    ASSERT_EQ(positions.size(), 17161u);
    // Takes signed rows and columns from -65 to 65 with the middle at (0, 0). Columns run along x
    // and rows along z.
    const auto at = [&](int row, int column) { return positions[static_cast<size_t>((row + 65) * 131 + column + 65)]; };
    EXPECT_FLOAT_EQ(at(0, 0).x, 0.0f);
    // Ring 1 of 65: 12.5 x 3 / 64, about 0.59 units.
    EXPECT_NEAR(at(0, 1).x, 12.5f * 3.0f / 64.0f, 1e-5f);
    EXPECT_FLOAT_EQ(at(0, 64).x, 2400.0f);
    EXPECT_FLOAT_EQ(at(0, 65).x, 2400.0f) << "the outer ring repeats ring 64";
    EXPECT_FLOAT_EQ(at(-64, 0).z, -2400.0f);
    // The mesh itself is flat at zero; the water level comes in through the world matrix.
    for (const Point3D& p : positions) ASSERT_EQ(p.y, 0.0f);
}

TEST(SeaWaterMesh, TheCellsComeSectorBySectorAndRingByRingFromTheMiddleEachOnce) {
    std::vector<uint16_t> indices;
    SeaWaterLevel::buildIndices(indices);
    ASSERT_EQ(indices.size(), 101376u);
    std::set<std::vector<uint16_t>> triangles;
    for (size_t t = 0; t < indices.size(); t += 3) {
        std::vector<uint16_t> corners(indices.begin() + static_cast<long>(t),
                                      indices.begin() + static_cast<long>(t) + 3);
        // Sorting makes the same three vertices compare equal whichever corner comes first and
        // whichever way they wind, so a repeated triangle collapses in the set.
        std::sort(corners.begin(), corners.end());
        triangles.insert(corners);
    }
    EXPECT_EQ(triangles.size(), indices.size() / 3) << "no triangle twice";
    const int last = SeaWaterLevel::kGridHalf + 1;
    EXPECT_EQ(SeaWaterLevel::sectorRingStart(0, 1), 0);
    // Ring last + 1 = 66 holds no cells. It serves as the end mark of a sector, here of the last
    // one, and so equals the index count.
    EXPECT_EQ(SeaWaterLevel::sectorRingStart(SeaWaterLevel::kSectors - 1, last + 1), 101376);
    std::vector<int> seen(SeaWaterLevel::kSectors, 0);
    for (int sector = 0; sector < SeaWaterLevel::kSectors; ++sector) {
        if (sector > 0) {
            // The sectors lie end to end in the index list, so a sector starts exactly where the
            // one before it ends.
            EXPECT_EQ(SeaWaterLevel::sectorRingStart(sector, 1), SeaWaterLevel::sectorRingStart(sector - 1, last + 1));
        }
        for (int ring = 1; ring <= last; ++ring) {
            const int from = SeaWaterLevel::sectorRingStart(sector, ring);
            const int to = SeaWaterLevel::sectorRingStart(sector, ring + 1);
            // Equality is allowed: a sector may have no cell in a given ring.
            ASSERT_LE(from, to);
            for (int k = from; k < to; k += 6) {
                // A cell's first index is its corner at columns i - 1 and rows j - 1.
                const int b = indices[static_cast<size_t>(k)];
                // Turns the corner back into the cell's own numbers. Vertex 8580 has column 65 and
                // row 65, which gives i = 1 and j = 1: the cell whose inner corner is the middle
                // of the grid.
                const int i = b % SeaWaterLevel::kGridSide - SeaWaterLevel::kGridHalf;
                const int j = b / SeaWaterLevel::kGridSide - SeaWaterLevel::kGridHalf;
                // A cell belongs to the ring of its outermost corner. Cell (1, 1) touches the
                // middle, ring 0, but reaches ring 1 and so counts as ring 1.
                int outermost = 0;
                for (int c = k; c < k + 6; ++c)
                    outermost = std::max(outermost, ringOfVertex(indices[static_cast<size_t>(c)]));
                ASSERT_EQ(outermost, ring) << "sector " << sector << " at " << k;
                ASSERT_EQ(SeaWaterLevel::sectorOfCell(i, j), sector) << "ring " << ring << " at " << k;
            }
            seen[static_cast<size_t>(sector)] += to - from;
        }
    }
    // Every sector holds its share of the cells, and the rings up to k of all sectors together
    // are firstIndexBeyondRing(k) indices.
    int total = 0;
    for (int n : seen) {
        // Half of an even share is the lower bound, so the sectors may differ in size but none may
        // be nearly empty.
        EXPECT_GT(n, 101376 / (2 * SeaWaterLevel::kSectors));
        total += n;
    }
    EXPECT_EQ(total, 101376);
    for (const int ring : {0, 1, 2, 10, 47, 52, 64}) {
        int cells = 0;
        for (int sector = 0; sector < SeaWaterLevel::kSectors; ++sector) {
            // Sums the sector's rings 1 up to `ring`. For ring 0 both starts are the same and the
            // sum is 0, which matches leaving nothing out.
            cells += SeaWaterLevel::sectorRingStart(sector, ring + 1) - SeaWaterLevel::sectorRingStart(sector, 1);
        }
        EXPECT_EQ(cells, SeaWaterLevel::firstIndexBeyondRing(ring)) << ring;
        // ringsBefore has to undo firstIndexBeyondRing, so an index offset can be turned back into
        // the number of rings it skips.
        EXPECT_EQ(SeaWaterLevel::ringsBefore(SeaWaterLevel::firstIndexBeyondRing(ring)), ring);
    }
}

TEST(SeaWaterMesh, EachSectorsOutlineHoldsItsVerticesFromEachRingOut) {
    std::vector<Point3D> positions;
    // Different sizes in x and z make a mix-up of the two axes show.
    SeaWaterLevel::buildVertexPositions(800.0f, 400.0f, positions);
    std::vector<uint16_t> indices;
    SeaWaterLevel::buildIndices(indices);
    SeaWaterLevel::SectorHulls hulls;
    SeaWaterLevel::buildSectorHulls(positions, indices, hulls);
    ASSERT_EQ(hulls.size(), static_cast<size_t>(SeaWaterLevel::kSectors));
    const int last = SeaWaterLevel::kGridHalf + 1;
    for (int sector = 0; sector < SeaWaterLevel::kSectors; ++sector) {
        // Larger than any outline here, so the first ring passes the comparison and sets the real
        // bound.
        double previousArea = 1e30;
        for (const int ring : {1, 2, 30, 53, 64, last}) {
            const std::vector<Point3D>& hull = hulls[static_cast<size_t>(sector)][static_cast<size_t>(ring)];
            // The last ring's cells lie flat along the border: their outline may be a segment.
            ASSERT_GE(hull.size(), ring < last ? 3u : 2u) << sector << " " << ring;
            // Counter-clockwise on x and z: every vertex of the sector's cells from this ring out lies on the
            // inner side of every edge.
            double area = 0.0;
            // Shoelace sum over the edges, with the modulo closing the outline from the last point
            // to the first. It is positive for counter-clockwise order and zero for a segment,
            // whose two edges cancel out.
            for (size_t e = 0; e < hull.size(); ++e) {
                const Point3D& a = hull[e];
                const Point3D& b = hull[(e + 1) % hull.size()];
                area += 0.5 * (static_cast<double>(a.x) * b.z - static_cast<double>(b.x) * a.z);
            }
            if (ring < last) {
                EXPECT_GT(area, 0.0);
            }
            // Moving outwards drops cells and adds none, so the outline can shrink or stay but not
            // grow.
            EXPECT_LE(area, previousArea) << "an outline from further out is no larger";
            previousArea = area;
            const int from = SeaWaterLevel::sectorRingStart(sector, ring);
            const int to = SeaWaterLevel::sectorRingStart(sector, last + 1);
            for (int k = from; k < to; ++k) {
                const Point3D& p = positions[indices[static_cast<size_t>(k)]];
                // A two-point outline is walked in both directions, so a vertex passes only if it
                // lies on the line itself.
                for (size_t e = 0; e < hull.size(); ++e) {
                    const Point3D& a = hull[e];
                    const Point3D& b = hull[(e + 1) % hull.size()];
                    // Cross product of the edge and the way to the vertex. For a = (0, 0), b = (1,
                    // 0) and p = (0, 1) in x and z it is 1, the inner side; the small negative
                    // allowance below absorbs rounding.
                    const double side = (static_cast<double>(b.x) - a.x) * (static_cast<double>(p.z) - a.z) -
                                        (static_cast<double>(b.z) - a.z) * (static_cast<double>(p.x) - a.x);
                    ASSERT_GE(side, -1e-9) << "sector " << sector << " ring " << ring << " vertex " << k;
                }
            }
        }
        // Cells start at ring 1. Slot 0 stays empty so that a ring number can index the list
        // directly.
        EXPECT_TRUE(hulls[static_cast<size_t>(sector)][0].empty());
    }
}

TEST(SeaWaterMesh, TheRingsReachGrowsOutwardsToTheGridsBorder) {
    std::vector<Point3D> positions;
    SeaWaterLevel::buildVertexPositions(800.0f, 400.0f, positions);
    std::vector<float> x, z;
    SeaWaterLevel::buildRingReach(positions, x, z);
    // One entry for each ring from 0 to 65, holding how far that ring reaches from the middle
    // along the axis.
    ASSERT_EQ(x.size(), 66u);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_NEAR(x[1], 12.5f * 3.0f / 64.0f, 1e-5f);
    EXPECT_EQ(x[64], 2400.0f);
    EXPECT_EQ(z[64], 1200.0f);
    for (size_t k = 1; k < x.size(); ++k) {
        // Not strictly greater, because ring 65 repeats the positions of ring 64.
        EXPECT_GE(x[k], x[k - 1]);
        EXPECT_GE(z[k], z[k - 1]);
    }
}

TEST(SeaWaterDryGround, OnlyGroundAboveTheWaterEverywhereHidesThePlane) {
    struct Case {
        const char* what;
        float dip_height;
        bool dip_unknown;
        bool dry;
    };
    for (const Case c : {Case{"all above", 3.0f, false, true}, Case{"a dip below", -1.0f, false, false},
                         Case{"a dip just above", 1.5f, false, true}, Case{"a hole", 3.0f, true, false}}) {
        // The water stands at 1 and the ground at 3. The dip at (10, -20) alone decides the case:
        // -1 lies under the water, 1.5 still clears it, and an unknown height counts as not dry.
        ref_ptr<IslandTerrain> island = new IslandTerrain(256.0f);
        island->dip_x_ = 10.0f;
        island->dip_z_ = -20.0f;
        island->dip_height_ = c.dip_height;
        island->dip_unknown_ = c.dip_unknown;
        const AABB dry = SeaWaterLevel::dryGroundOf(*island, 1.0f);
        EXPECT_EQ(dry.IsValid(), c.dry) << c.what;
        // Without dry ground the box is invalid and its corners mean nothing.
        if (!c.dry) continue;
        // Two samples in from the rim.
        EXPECT_FLOAT_EQ(dry.GetMin().x, -252.0f) << c.what;
        EXPECT_FLOAT_EQ(dry.GetMax().z, 252.0f) << c.what;
    }
}

TEST_F(SeaWaterLevelTest, TheRingsWhollyOverDryGroundAroundTheCameraAreLeftOut) {
    ref_ptr<IslandTerrain> island = new IslandTerrain(256.0f);
    AbstractTerrain::current_terrain_ = island.get();
    // Level ground at 3 is above this everywhere, so the dry box reaches 252 units each way.
    sea_->setLevelHeight(-2.0f);
    std::vector<Point3D> positions;
    // The expected offsets hold only as long as the sea's own mesh is built with these same sizes.
    SeaWaterLevel::buildVertexPositions(800.0f, 800.0f, positions);
    std::vector<float> reachX, reachZ;
    SeaWaterLevel::buildRingReach(positions, reachX, reachZ);
    struct Case {
        Point3D at;
        // For the camera at x = 150 this is 252 - 150 = 102; its z of -30 leaves 222 and does not
        // matter. Negative means the camera stands outside the dry ground.
        float room;  // from the camera to the dry ground's nearest side
    };
    for (const Case c : {Case{Point3D(0, 20, 0), 252.0f}, Case{Point3D(150, 20, -30), 102.0f},
                         Case{Point3D(250, 20, 0), 2.0f}, Case{Point3D(400, 20, 0), -148.0f}}) {
        ref_ptr<PositionCamera> camera(new PositionCamera(c.at));
        sea_->UpdateFromCamera(camera.get());
        // This slot carries the first index to draw, so everything before it is left out.
        const float first = sea_->getDrawParams().Get(EffectParams::FLOAT_PARAM_5);
        // Finds the outermost ring that still fits in the room. Comparing x is enough, since the
        // grid is as wide in z. With a room of -148 not even ring 1, at 0.59, fits, and the whole
        // grid is drawn.
        int ring = 0;
        while (ring < SeaWaterLevel::kGridHalf && reachX[static_cast<size_t>(ring + 1)] <= c.room) ++ring;
        EXPECT_EQ(first, static_cast<float>(SeaWaterLevel::firstIndexBeyondRing(ring))) << c.at.x;
        EXPECT_EQ(first > 0.0f, c.room > 1.0f) << c.at.x;
    }
    // Another terrain with ground under the water somewhere: the whole grid is drawn.
    ref_ptr<IslandTerrain> other = new IslandTerrain(256.0f);
    other->dip_x_ = 0.0f;
    other->dip_z_ = 0.0f;
    other->dip_height_ = -5.0f;
    // The camera returns to the middle, where the first island left 252 units of room. A dry box
    // kept from that island would still leave rings out here.
    AbstractTerrain::current_terrain_ = other.get();
    ref_ptr<PositionCamera> camera(new PositionCamera(Point3D(0, 20, 0)));
    sea_->UpdateFromCamera(camera.get());
    EXPECT_EQ(sea_->getDrawParams().Get(EffectParams::FLOAT_PARAM_5), 0.0f);
    AbstractTerrain::current_terrain_ = nullptr;
    sea_->UpdateFromCamera(camera.get());
    EXPECT_EQ(sea_->getDrawParams().Get(EffectParams::FLOAT_PARAM_5), 0.0f) << "no terrain, no dry ground";
}

TEST_F(SeaWaterLevelTest, InitGivesTheBuiltInLookAndNamesTheCausticItLoads) {
    EXPECT_EQ(SeaWaterLevel::current(), sea_.get());
    EXPECT_EQ(sea_->GetRenderStage(), 8);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 20.0f);
    EXPECT_FLOAT_EQ(sea_->getWaterColorDeep().z, 0.749020f);
    EXPECT_EQ(sea_->getCausticTextureFileName(), "terrain/water/causticVolume.dds");
    EXPECT_EQ(sea_->getShallowWaterMaterialName(), "ZazidWater");
    // The timer scale travels in this slot.
    EXPECT_EQ(sea_->getDrawParams().Get(EffectParams::FLOAT_PARAM_2), 50.0f);
}

TEST_F(SeaWaterLevelTest, AFileSetsItsKeysAndMissingOnesKeepTheBuiltInLook) {
    folder_.write("sea.cfg",
                  "level_height = 3.5\ndeep_water_color_r = 0.25\nnormal_texture = \"terrain/water/n.png\"\n");
    ASSERT_TRUE(sea_->loadFromSettingsFile("sea.cfg"));
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 3.5f);
    EXPECT_FLOAT_EQ(sea_->getWaterColorDeep().x, 0.25f);
    // Colours are read one component at a time: only red was in the file, so green keeps its
    // built-in value.
    EXPECT_FLOAT_EQ(sea_->getWaterColorDeep().y, 0.513726f);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 20.0f);
    EXPECT_FLOAT_EQ(sea_->getHeightScale(), 0.4f);
    EXPECT_EQ(sea_->getNormalTextureFileName(), "terrain/water/n.png");
    EXPECT_EQ(sea_->getFoamTextureFileName(), "terrain/water/beachfoam.png");
    EXPECT_FALSE(sea_->useTrigger());

    EXPECT_FALSE(sea_->loadFromSettingsFile("missing.cfg"));
    EXPECT_FALSE(sea_->loadFromSettingsFile("../sea.cfg"));
    // A load that fails leaves the values of the earlier one in place.
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 3.5f);
}

TEST_F(SeaWaterLevelTest, BadValuesAndNamesOutsideTheMediaAreRefusedKeyByKey) {
    // Six of the seven entries are unusable. The good uv_scale among them shows that a refused key
    // does not stop the rest from being read.
    folder_.write("sea.cfg",
                  "level_height = nan.0\ndepth_scale = \"3.0\"\ntimer_scale = 1e50.0\nuv_scale = 8.0\n"
                  "foam_texture = \"../../secret.png\"\ncaustic_texture = \"/etc/c.dds\"\nuse_trigger = 1\n");
    // Refused keys do not make the load fail; they show up as built-in values and as log lines.
    ASSERT_TRUE(sea_->loadFromSettingsFile("sea.cfg"));
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 0.0f);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 20.0f);
    EXPECT_FLOAT_EQ(sea_->getTimerScale(), 50.0f);
    EXPECT_FLOAT_EQ(sea_->getUVScale(), 8.0f);
    EXPECT_EQ(sea_->getFoamTextureFileName(), "terrain/water/beachfoam.png");
    EXPECT_EQ(sea_->getCausticTextureFileName(), "terrain/water/causticVolume.dds");
    EXPECT_FALSE(sea_->useTrigger());
    for (const char* key :
         {"level_height", "depth_scale", "timer_scale", "foam_texture", "caustic_texture", "use_trigger"}) {
        // The log words a refusal in two ways with different quotes, depending on what was wrong,
        // and either one will do for a key.
        EXPECT_TRUE(log_.has({"\"" + std::string(key) + "\"", "refused"}) ||
                    log_.has({"'" + std::string(key) + "'", "not a finite number"}))
            << key;
    }
}

TEST_F(SeaWaterLevelTest, AHugeFileIsRefusedWholeAndACutOneKeepsTheKeysBeforeTheCut) {
    std::string huge = "uv_scale = 8.0\n";
    // The padding is blank and follows a valid key, so the size alone can be the reason for the
    // refusal. uv_scale keeping 16 shows that nothing was taken from the file.
    huge += std::string(1024 * 1024, ' ');
    folder_.write("huge.cfg", huge);
    EXPECT_FALSE(sea_->loadFromSettingsFile("huge.cfg"));
    EXPECT_FLOAT_EQ(sea_->getUVScale(), 16.0f);
    EXPECT_TRUE(log_.has({"huge.cfg", "refused"}));

    // The text ends inside the number for level_height. The two complete keys count and the broken
    // one keeps its built-in 0.
    folder_.write("cut.cfg", "uv_scale = 8.0\ndepth_scale = 3.0\nlevel_height = -");
    ASSERT_TRUE(sea_->loadFromSettingsFile("cut.cfg"));
    EXPECT_FLOAT_EQ(sea_->getUVScale(), 8.0f);
    EXPECT_FLOAT_EQ(sea_->getDepthScale(), 3.0f);
    EXPECT_FLOAT_EQ(sea_->getLevelHeight(), 0.0f);
}

TEST_F(SeaWaterLevelTest, ATriggerWithoutHeightStandsAtZeroAndAnotherReplacesIt) {
    folder_.write("sea.cfg", "use_trigger = true\n");
    ASSERT_TRUE(sea_->loadFromSettingsFile("sea.cfg"));
    ASSERT_TRUE(sea_->useTrigger());
    ASSERT_NE(sea_->getTrigger(), nullptr);
    EXPECT_EQ(sea_->getTrigger()->getDescription().position[1], 0.0f);
    EXPECT_STREQ(sea_->getTrigger()->getName(), "SeaWaterTrigger");
    // Holding a reference keeps the first trigger alive past its replacement. Its address then
    // cannot be reused, which makes the comparison of pointers meaningful, and a count of 1 proves
    // that this is the last reference.
    ref_ptr<const SeaWaterTrigger> first(sea_->getTrigger());
    sea_->activateTrigger(2.0f);
    EXPECT_NE(sea_->getTrigger(), first.get());
    EXPECT_EQ(first->referenceCount(), 1) << "the sea let go of the first trigger";
    EXPECT_EQ(sea_->getTrigger()->getDescription().extent[0], 100.0f);
    sea_->disableTrigger();
    EXPECT_FALSE(sea_->useTrigger());
    EXPECT_EQ(sea_->getTrigger(), nullptr);
}

TEST_F(SeaWaterLevelTest, DeepOnlyPastTheDeepDepthAndOffTheTerrainCountsAsZero) {
    useTerrain();
    sea_->setLevelHeight(0.5f);
    EXPECT_EQ(sea_->getTerrainRenderMaterial(Point3D(1, 0, 0)), nullptr) << "no id yet: nothing cached";
    // Setting a name looks up its id in the material manager, so useTerrain() has to come first.
    sea_->setShallowTerrainMaterial("ZazidWater");
    sea_->setDeepTerrainMaterial("ZazidWaterDeep");
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), 10);
    EXPECT_EQ(sea_->getDeepWaterMaterialId(), 11);
    // Depth 0.5 equals the deep material depth: shallow.
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(1, 0, 0)), 110);
    // The depth here is 0.5 - (-5) = 5.5, well past the deep limit.
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(-1, 0, 0)), 111);
    // No ground is found at x = 2000, so its height is taken as 0 and the depth is 0.5 again:
    // shallow. Raising the level to 0.6 tips the same spot to deep.
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(2000, 0, 0)), 110);
    sea_->setLevelHeight(0.6f);
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(2000, 0, 0)), 111);
    // A new id drops the material of the old one.
    sea_->setDeepWaterMaterialId(20);
    EXPECT_EQ(sea_->getTerrainRenderMaterialPhysicId(Point3D(-1, 0, 0)), 120);
}

TEST_F(SeaWaterLevelTest, TheCameraPassMovesThePlaneAndResolvesTheMaterialsOnlyWhileEnabled) {
    useTerrain();
    sea_->setLevelHeight(2.0f);
    ref_ptr<PositionCamera> camera(new PositionCamera(Point3D(30, 40, 50)));
    // The pass has to leave both the matrix and the material ids alone while the sea is off.
    sea_->setEnabled(false);
    sea_->UpdateFromCamera(camera.get());
    EXPECT_EQ(sea_->getWorldMatrix().m[12], 0.0f);
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), -1) << "a sea that is off resolves nothing";
    sea_->setEnabled(true);
    sea_->UpdateFromCamera(camera.get());
    // The plane follows the camera in x and z, but its height is the water level: the camera's own
    // 40 does not appear.
    EXPECT_EQ(sea_->getWorldMatrix().m[12], 30.0f);
    EXPECT_EQ(sea_->getWorldMatrix().m[13], 2.0f);
    EXPECT_EQ(sea_->getWorldMatrix().m[14], 50.0f);
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), 10);
    EXPECT_EQ(sea_->getDrawParams().Get(EffectParams::VOID_PARAM_1) != nullptr, true);
    // Once resolved, the name is not looked up again: a later configuration of that name changes nothing.
    materials_->removeTerrainMaterialConfig("ZazidWater");
    // Same name, new id: another lookup would answer 12 instead of 10.
    addMaterial(12, "ZazidWater");
    sea_->UpdateFromCamera(camera.get());
    EXPECT_EQ(sea_->getShallowWaterMaterialId(), 10) << "resolved once";
}

}  // namespace
