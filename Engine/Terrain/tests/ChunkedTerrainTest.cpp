// The chunked terrain: its height files and names, its material and
// occlusion maps, and the height, normal, shadow and ray queries over a
// small grid.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <limits>
#include <map>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <set>
#include <vector>

#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoader.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Intersection.h"
#include "Kernel/matrix_t.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/GlobalIlluminationObject.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Renderer/Texture2.h"
#include "Renderer/Technique.h"
#include "Graphics/DecalObject.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/techniques/terrain/TerrainMaterialBlendingTechnique.h"
#include "Graphics/environment/Environment.h"
#include "Scene/FrameClock.h"
#include "Terrain/ChunkedTerrain.h"
#include "Terrain/TerrainMapFiles.h"
#include "Terrain/TerrainQuadtree.h"
#include "TestSupport/TempFolder.h"
#include "TerrainTestScene.h"
#include "Terrain/tests/TerrainGlobals.h"

namespace {

constexpr uint32_t kChunkedSide = 9;
constexpr float kChunkedSpacing = 2.0f;

// A tilted plane with a bump: height = 0.5 x-index + 0.25 z-index, +3 at (4, 4).
std::vector<float> samples() {
    std::vector<float> h(kChunkedSide * kChunkedSide);
    for (uint32_t r = 0; r < kChunkedSide; ++r) {
        for (uint32_t c = 0; c < kChunkedSide; ++c)
            h[r * kChunkedSide + c] = 0.5f * static_cast<float>(c) + 0.25f * static_cast<float>(r);
    }
    h[4 * kChunkedSide + 4] += 3.0f;
    return h;
}

class ChunkedTerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        createPlainIOEngine();
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = new ChunkedTerrain();
    }
    void TearDown() override {
        terrain_ = nullptr;
        terrain_test::clearCurrentTerrain();
        IOEngine::deleteInstance();
    }

    std::string write(const std::string& name, const void* bytes, size_t size) {
        const std::string path = folder_.path() + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return path;
    }
    std::vector<uint8_t> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void loadSmallGrid() {
        terrain_->Init("");
        const std::vector<float> h = samples();
        ASSERT_TRUE(terrain_->loadTerrainFromFile(write("yard.raw", h.data(), h.size() * 4), "", "", kChunkedSpacing,
                                                  false, false));
    }

    TempFolder folder_{"tarvisk_chunked_terrain"};
    ref_ptr<ChunkedTerrain> terrain_;
};

TEST_F(ChunkedTerrainTest, InitMakesTheCurrentTerrainAndHeightsWaitForIt) {
    float height = 42.0f;
    EXPECT_FALSE(terrain_->getHeight(0.0f, 0.0f, height));
    EXPECT_EQ(height, 42.0f);
    EXPECT_EQ(AbstractTerrain::current(), nullptr);
    terrain_->Init("");
    EXPECT_EQ(AbstractTerrain::current(), terrain_.get());
    EXPECT_EQ(terrain_->getHeightField()->getWidth(), ChunkedTerrain::kDefaultSide);
    EXPECT_EQ(terrain_->getPanoramaHeightField()->getWidth(), ChunkedTerrain::kPanoramaSide);
    EXPECT_TRUE(terrain_->getHeight(0.0f, 0.0f, height));
    terrain_ = nullptr;
    EXPECT_EQ(AbstractTerrain::current(), nullptr);
}

TEST_F(ChunkedTerrainTest, LoadingSetsTheSharedNamesAndTheBound) {
    terrain_->Init("");
    const std::vector<float> h = samples();
    const std::string path = write("yard.height.r32", h.data(), h.size() * 4);
    ASSERT_TRUE(terrain_->loadTerrainFromFile(path, "", "occ.raw", kChunkedSpacing, false, false));
    // The name ends at the last dot, whatever the extension's length.
    EXPECT_EQ(AbstractTerrain::currentName(), "yard.height");
    EXPECT_EQ(AbstractTerrain::currentPath(), folder_.path() + "/");
    EXPECT_EQ(AbstractTerrain::currentOcclusionPath(), "occ.raw");
    EXPECT_FLOAT_EQ(terrain_->getBound().GetMin().x, -8.0f);
    EXPECT_FLOAT_EQ(terrain_->getBound().GetMax().z, 8.0f);
    EXPECT_FALSE(terrain_->loadTerrainFromFile(folder_.path() + "/missing.raw", "", "", kChunkedSpacing, false, false));
    // 250 bytes are no square grid of floats.
    const std::vector<uint8_t> odd(250, 0);
    EXPECT_FALSE(
        terrain_->loadTerrainFromFile(write("odd.raw", odd.data(), odd.size()), "", "", kChunkedSpacing, false, false));
}

TEST_F(ChunkedTerrainTest, SavingAsR32NormalisesTheHighestSampleToOne) {
    loadSmallGrid();
    for (const char* name : {"out.R32", "out.raw"}) {
        SCOPED_TRACE(name);
        const std::string path = folder_.path() + "/" + name;
        ASSERT_TRUE(terrain_->saveTerrainToFile(path, ""));
        const std::vector<uint8_t> bytes = read(path);
        ASSERT_EQ(bytes.size(), kChunkedSide * kChunkedSide * 4u);
        float highest = 0.0f;
        for (size_t k = 0; k < kChunkedSide * kChunkedSide; ++k) {
            float v;
            std::memcpy(&v, bytes.data() + 4 * k, 4);
            highest = std::max(highest, v);
        }
        EXPECT_FLOAT_EQ(highest, std::string(name) == "out.R32" ? 1.0f : 6.0f);
    }
}

TEST_F(ChunkedTerrainTest, MaterialMapsOfOneToFourBytesWidenToFourByteTexels) {
    loadSmallGrid();
    const size_t cells = (kChunkedSide - 1) * (kChunkedSide - 1);
    std::vector<uint8_t> three(cells * 3);
    for (size_t k = 0; k < three.size(); ++k) three[k] = static_cast<uint8_t>(k % 251);
    ASSERT_TRUE(terrain_->loadMaterialMap(write("m3.raw", three.data(), three.size())));
    const std::vector<uint8_t>& data = terrain_->getMaterialMapData();
    ASSERT_EQ(data.size(), cells * 4);
    for (size_t t = 0; t < cells; t += 7) {
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(data[t * 4 + static_cast<size_t>(b)], three[t * 3 + static_cast<size_t>(b)]);
        EXPECT_EQ(data[t * 4 + 3], 0);
    }
    const std::vector<uint8_t> before = data;
    std::vector<uint8_t> tooMany(cells * 4 + 1, 9);
    EXPECT_FALSE(terrain_->loadMaterialMap(write("m5.raw", tooMany.data(), tooMany.size())));
    std::vector<uint8_t> five(cells * 5, 9);
    EXPECT_FALSE(terrain_->loadMaterialMap(write("m5b.raw", five.data(), five.size())));
    EXPECT_FALSE(terrain_->loadMaterialMap(""));
    EXPECT_EQ(terrain_->getMaterialMapData(), before);
    const std::string saved = folder_.path() + "/saved.raw";
    ASSERT_TRUE(terrain_->saveMaterialMap(saved));
    EXPECT_EQ(read(saved), before);
}

TEST_F(ChunkedTerrainTest, OcclusionBytesGoToTheirChannelAndBack) {
    loadSmallGrid();
    const size_t cells = (kChunkedSide - 1) * (kChunkedSide - 1);
    std::vector<uint8_t> occlusion(cells);
    for (size_t k = 0; k < cells; ++k) occlusion[k] = static_cast<uint8_t>(3 * k);
    terrain_->loadOcclusionMap(write("occ.raw", occlusion.data(), occlusion.size()));
    for (size_t k = 0; k < cells; ++k) ASSERT_EQ(terrain_->getNormalMapData()[k * 4 + 1], occlusion[k]);
    const std::string saved = folder_.path() + "/occ_out.raw";
    terrain_->saveOcclusionMap(saved);
    EXPECT_EQ(read(saved), occlusion);
    uint8_t value = 0;
    EXPECT_TRUE(terrain_->getOcclusionMapValue(-7.0f, -7.0f, ChunkedTerrain::kOcclusionByte, value));
    EXPECT_EQ(value, occlusion[0]);
    EXPECT_FALSE(terrain_->getOcclusionMapValue(100.0f, 0.0f, 1, value));
}

TEST_F(ChunkedTerrainTest, DeletingShadowMapsRemovesTheTwentyFiveHours) {
    loadSmallGrid();
    const std::string folder = folder_.path() + "/yard_shadow_maps";
    std::filesystem::create_directories(folder);
    for (int hour : {0, 14, 24}) {
        write("yard_shadow_maps/shadow_map_" + std::to_string(hour) + "_0.compressed", "x", 1);
    }
    write("yard_shadow_maps/shadow_map_14_5.compressed", "x", 1);
    terrain_->deleteShadowmaps();
    for (int hour : {0, 14, 24}) {
        EXPECT_FALSE(std::filesystem::exists(folder + "/shadow_map_" + std::to_string(hour) + "_0.compressed"));
    }
    // Only whole hours are deleted.
    EXPECT_TRUE(std::filesystem::exists(folder + "/shadow_map_14_5.compressed"));
}

TEST_F(ChunkedTerrainTest, HeightsAndNormalsFollowTheGridAndItsRange) {
    loadSmallGrid();
    float h = 0.0f;
    // Vertex (2, 3) lies at world (-4, -2).
    ASSERT_TRUE(terrain_->getHeight(-4.0f, -2.0f, h));
    EXPECT_FLOAT_EQ(h, 1.75f);
    // Halfway between vertices (2, 3) and (3, 3).
    ASSERT_TRUE(terrain_->getHeight(-3.0f, -2.0f, h));
    EXPECT_FLOAT_EQ(h, 2.0f);
    // The far edge is outside for heights but inside for normals.
    EXPECT_FALSE(terrain_->getHeight(8.0f, 0.0f, h));
    EXPECT_EQ(h, 0.0f);
    Point3D n;
    EXPECT_TRUE(terrain_->getNormal(8.0f, 0.0f, n));
    EXPECT_FALSE(terrain_->getNormal(8.5f, 0.0f, n));
    // The plane's normal away from the bump: normalize(-0.25, 1, -0.125).
    ASSERT_TRUE(terrain_->getNormal(-6.0f, -6.0f, n));
    const float len = std::sqrt(0.25f * 0.25f + 1.0f + 0.125f * 0.125f);
    EXPECT_NEAR(n.x, -0.25f / len, 1e-5f);
    EXPECT_NEAR(n.y, 1.0f / len, 1e-5f);
    EXPECT_NEAR(n.z, -0.125f / len, 1e-5f);
    float pcf = 0.0f;
    ASSERT_TRUE(terrain_->getHeightPCF(0.0f, 0.0f, pcf));
    EXPECT_FLOAT_EQ(pcf, 6.0f);
    float second = 5.0f, third = 5.0f;
    ASSERT_TRUE(terrain_->getSurfaceHeight(-4.0f, -2.0f, h, second, third));
    EXPECT_FLOAT_EQ(h, 1.75f);
    EXPECT_EQ(second, 0.0f);
    EXPECT_EQ(third, 0.0f);
}

TEST_F(ChunkedTerrainTest, RaysMeetTheGroundWhereTheTrianglesAre) {
    loadSmallGrid();
    Ray down{Point3D(-3.0f, 50.0f, -2.0f), Point3D(0.0f, -1.0f, 0.0f)};
    Point3D hit;
    ASSERT_TRUE(terrain_->intersectRay(down, hit));
    EXPECT_NEAR(hit.y, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.x, -3.0f, 1e-5f);
    // A slanted ray from above the far corner.
    Ray slant{Point3D(7.0f, 20.0f, 7.0f), Point3D(-1.0f, -2.0f, -1.0f)};
    ASSERT_TRUE(terrain_->intersectRay(slant, hit));
    float ground = 0.0f;
    ASSERT_TRUE(terrain_->getHeight(hit.x, hit.z, ground));
    EXPECT_NEAR(hit.y, ground, 1e-3f);
    const float nan = std::nanf("");
    EXPECT_FALSE(terrain_->intersectRay(Ray{Point3D(nan, 1, 0), Point3D(0, -1, 0)}, hit));
    EXPECT_FALSE(terrain_->intersectRay(Ray{Point3D(-3, 50, -2), Point3D(0, 1, 0)}, hit));
}

TEST_F(ChunkedTerrainTest, RayHitsLieOnTheSurfaceTheHeightQueriesGive) {
    loadSmallGrid();
    // Rays down onto the cells around the bump, whose two triangles differ
    // with the diagonal they are cut along.
    for (float x = -1.75f; x < 2.0f; x += 0.5f) {
        for (float z = -1.75f; z < 2.0f; z += 0.5f) {
            Point3D hit;
            ASSERT_TRUE(terrain_->intersectRay(Ray{Point3D(x, 50.0f, z), Point3D(0.0f, -1.0f, 0.0f)}, hit));
            float ground = 0.0f;
            ASSERT_TRUE(terrain_->getHeight(x, z, ground));
            EXPECT_NEAR(hit.y, ground, 1e-4f) << x << ", " << z;
        }
    }
}

TEST_F(ChunkedTerrainTest, GridFromDataAnswersWithoutAnInitFirst) {
    const std::vector<float> h = samples();
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), kChunkedSide, kChunkedSpacing, false));
    EXPECT_TRUE(terrain_->isInitialized());
    EXPECT_EQ(AbstractTerrain::current_terrain_, terrain_.get());
    float height = 0.0f;
    // Vertex (4, 4) is the grid's centre, the bump 3 above the plane.
    ASSERT_TRUE(terrain_->getHeight(0.0f, 0.0f, height));
    EXPECT_NEAR(height, 0.5f * 4 + 0.25f * 4 + 3.0f, 1e-5f);
    EXPECT_EQ(terrain_->getHeightField()->getWidth(), kChunkedSide);
}

// Hilly ground of 65 x 65 vertices 3 apart, centred on the origin, and rays from above it in every direction.
struct RayCase {
    Ray ray;
    bool hits;
    Point3D exact;
};

TEST_F(ChunkedTerrainTest, RaysWalkingTheCellsMeetWhatEveryTriangleTestMeets) {
    constexpr uint32_t side = 65;
    std::vector<float> h(side * side);
    for (uint32_t r = 0; r < side; ++r)
        for (uint32_t c = 0; c < side; ++c)
            h[r * side + c] = 6.0f * std::sin(0.3f * static_cast<float>(c)) * std::cos(0.2f * static_cast<float>(r)) +
                              (c == 20 && r == 30 ? 25.0f : 0.0f) - 2.0f;
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), side, 3.0f, false));
    terrain_->getHeightField()->calcMaxHeight();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-90.0f, 90.0f), up(-8.0f, 40.0f), turn(0.0f, 6.2831853f),
        fall(-1.5f, 0.2f);
    std::vector<RayCase> cases;
    // Straight down, along a row, through a vertex, and from outside the grid.
    for (const Ray& ray :
         {Ray{Point3D(1.5f, 50.0f, -3.0f), Point3D(0, -1, 0)}, Ray{Point3D(-95.0f, 4.0f, 0.0f), Point3D(1, 0, 0)},
          Ray{Point3D(-30.0f, 40.0f, -30.0f), Point3D(1, -1, 1)},
          Ray{Point3D(120.0f, 30.0f, 110.0f), Point3D(-1, -0.2f, -1)}})
        cases.push_back({ray, false, {}});
    for (int n = 0; n < 400; ++n) {
        const float a = turn(random);
        cases.push_back(
            {Ray{Point3D(across(random), up(random), across(random)), Point3D(std::cos(a), fall(random), std::sin(a))},
             false,
             {}});
    }
    int hits = 0;
    for (RayCase& c : cases) {
        // Every triangle of the grid, the nearest hit, along the unit direction the query uses.
        Ray unit = c.ray;
        unit.direction.normalize();
        c.hits = terrain_->intersectCellTriangles(unit, 0, 0, side, side, c.exact);
        Point3D walked;
        ASSERT_EQ(terrain_->intersectRay(c.ray, walked), c.hits) << c.ray.origin.x << ", " << c.ray.origin.z;
        if (c.hits) {
            ++hits;
            EXPECT_LT(std::sqrt(walked.dist2(c.exact)), 1e-3f) << c.ray.origin.x << ", " << c.ray.origin.z;
        }
    }
    // Both answers are exercised.
    EXPECT_GT(hits, 100);
    EXPECT_LT(hits, static_cast<int>(cases.size()) - 20);
    // The precise cast lands on the exact hit for every ray from over the grid and above the ground, and misses
    // what the walk misses: the walk's own hit to the bit, and straight down the height query's ground.
    int marched = 0, close = 0, same = 0, missed = 0;
    for (const RayCase& c : cases) {
        float ground = 0.0f;
        if (!terrain_->getHeight(c.ray.origin.x, c.ray.origin.z, ground) || c.ray.origin.y < ground) continue;
        Point3D hit, walked;
        ASSERT_EQ(terrain_->raycast(c.ray, true, hit), c.hits) << c.ray.origin.x << ", " << c.ray.origin.z;
        if (!c.hits) {
            ++missed;
            continue;
        }
        ASSERT_TRUE(terrain_->intersectRay(c.ray, walked));
        const bool down = c.ray.direction.x == 0.0f && c.ray.direction.z == 0.0f;
        if (down) walked = Point3D(c.ray.origin.x, ground, c.ray.origin.z);
        ++marched;
        close += std::sqrt(hit.dist2(c.exact)) < 0.01f;
        same += hit.x == walked.x && hit.y == walked.y && hit.z == walked.z;
    }
    ASSERT_GT(marched, 50);
    EXPECT_GT(missed, 10);
    EXPECT_EQ(close, marched);
    EXPECT_EQ(same, marched);
}

// Rays on the grid's lines, straight up and down, from beside the grid, and grazing a lone peak: the walk over
// the cells agrees with every triangle of the grid, and the precise cast lands within 1 cm of the same hit.
TEST_F(ChunkedTerrainTest, RaysAlongCellEdgesVerticalFromOutsideAndGrazing) {
    constexpr uint32_t side = 33;
    constexpr float spacing = 4.0f;
    // Rolling ground, and flat ground at 0 with one vertex raised to 10 at the middle, world (0, 0).
    std::vector<float> rolling(side * side), peak(side * side, 0.0f);
    for (uint32_t r = 0; r < side; ++r)
        for (uint32_t c = 0; c < side; ++c)
            rolling[r * side + c] = 3.0f * std::sin(0.4f * static_cast<float>(c)) + 0.2f * static_cast<float>(r);
    peak[(side / 2) * side + side / 2] = 10.0f;
    struct Case {
        const char* name;
        const std::vector<float>* grid;
        Ray ray;
        bool hits;
    };
    // Vertices lie at multiples of 4 from -64 to 64.
    const Case cases[] = {
        {"down a column line", &rolling, {Point3D(8.0f, 30.0f, -60.0f), Point3D(0.0f, -0.3f, 1.0f)}, true},
        {"down a row line", &rolling, {Point3D(-60.0f, 30.0f, 12.0f), Point3D(1.0f, -0.3f, 0.0f)}, true},
        {"down a cell diagonal", &rolling, {Point3D(-40.0f, 30.0f, -40.0f), Point3D(1.0f, -0.5f, 1.0f)}, true},
        {"down across the diagonals", &rolling, {Point3D(-40.0f, 30.0f, 40.0f), Point3D(1.0f, -0.5f, -1.0f)}, true},
        {"straight down onto a vertex", &rolling, {Point3D(16.0f, 40.0f, -20.0f), Point3D(0.0f, -1.0f, 0.0f)}, true},
        {"straight down onto an edge", &rolling, {Point3D(18.0f, 40.0f, -20.0f), Point3D(0.0f, -1.0f, 0.0f)}, true},
        {"straight up", &rolling, {Point3D(18.0f, 40.0f, -20.0f), Point3D(0.0f, 1.0f, 0.0f)}, false},
        {"from beside the grid, inwards", &rolling, {Point3D(-90.0f, 20.0f, 3.0f), Point3D(1.0f, -0.2f, 0.1f)}, true},
        {"from beside the grid, away", &rolling, {Point3D(-90.0f, 20.0f, 3.0f), Point3D(-1.0f, -0.2f, 0.1f)}, false},
        {"from beside the grid, over it", &rolling, {Point3D(-90.0f, 40.0f, 3.0f), Point3D(1.0f, 0.0f, 0.1f)}, false},
        {"a millimetre over the peak", &peak, {Point3D(-30.0f, 10.001f, 0.0f), Point3D(1.0f, 0.0f, 0.0f)}, false},
        {"a centimetre under the peak", &peak, {Point3D(-30.0f, 9.99f, 0.0f), Point3D(1.0f, 0.0f, 0.0f)}, true},
        {"grazing the peak's slope", &peak, {Point3D(-30.0f, 8.05f, 1.0f), Point3D(1.0f, -0.02f, 0.0f)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(terrain_->loadTerrainFromData(c.grid->data(), side, spacing, false));
        terrain_->getHeightField()->calcMaxHeight();
        Ray unit = c.ray;
        unit.direction.normalize();
        Point3D exact, walked, cast;
        ASSERT_EQ(terrain_->intersectCellTriangles(unit, 0, 0, side, side, exact), c.hits);
        ASSERT_EQ(terrain_->intersectRay(c.ray, walked), c.hits);
        float ground = 0.0f;
        const bool overGrid = terrain_->getHeight(c.ray.origin.x, c.ray.origin.z, ground);
        if (!overGrid) {
            // The precise cast starts only from over the grid.
            EXPECT_FALSE(terrain_->raycast(c.ray, true, cast));
            continue;
        }
        ASSERT_EQ(terrain_->raycast(c.ray, true, cast), c.hits);
        if (!c.hits) continue;
        EXPECT_LT(std::sqrt(walked.dist2(exact)), 1e-3f);
        EXPECT_LT(std::sqrt(cast.dist2(exact)), 0.01f);
    }
}

// The height query reads the grid's frame kept beside its size and spacing: everywhere, up to the last float
// before the far edges and past them, it answers as the grid itself does, to the last bit.
TEST_F(ChunkedTerrainTest, HeightsAnswerAsTheGridDoesUpToItsEdges) {
    struct Grid {
        uint32_t side;
        float spacing;
    };
    bool pastLastCell = false;
    for (const Grid g : {Grid{9, 2.0f}, Grid{9, 0.48f}, Grid{9, 1.73f}, Grid{65, 3.3f}}) {
        SCOPED_TRACE(g.spacing);
        std::vector<float> h(g.side * g.side);
        for (size_t n = 0; n < h.size(); ++n) h[n] = std::sin(0.37f * static_cast<float>(n)) * 5.0f;
        ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), g.side, g.spacing, false));
        const AbstractHeightField& field = *terrain_->getHeightField();
        const float half = static_cast<float>(g.side - 1) * g.spacing * 0.5f;
        std::vector<float> along;
        for (float v : {-half, half}) {
            float at = v;
            for (int n = 0; n < 6; ++n) at = std::nextafter(at, -FLT_MAX);
            for (int n = 0; n < 12; ++n, at = std::nextafter(at, FLT_MAX)) along.push_back(at);
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<float> inside(-half, half);
        for (int n = 0; n < 64; ++n) along.push_back(inside(random));
        const float inverse = 1.0f / g.spacing;
        for (float x : along) {
            for (float z : along) {
                float mine = -1.0f, its = -2.0f;
                const bool answered = terrain_->getHeight(x, z, mine);
                ASSERT_EQ(answered, field.getHeight(x, z, its)) << x << ", " << z;
                ASSERT_EQ(std::memcmp(&mine, &its, sizeof mine), 0) << x << ", " << z;
                const float lx = x + half;
                pastLastCell |= answered && lx * inverse >= static_cast<float>(g.side - 1);
            }
        }
    }
    // Some point lay inside the grid's extent yet, by rounding, past its last cell: the rare path was taken.
    EXPECT_TRUE(pastLastCell);
}

// getHeight as it was computed on every call before the grid kept its triangles: the world point made local
// to the grid's corner, the cell's triangle with the corner it lacks made from the other three, mixed across and
// then down; inside the extent but past the last cell by rounding, the grid's own edge rule; false with 0 outside
// (and for NaN).
bool heightByTheFormula(const AbstractHeightField& f, float x, float z, float& height) {
    const float s = f.getVertexSpacing();
    const uint32_t w = f.getWidth(), d = f.getHeight();
    const float lx = x - f.getCenter().x + static_cast<float>(w - 1) * s * 0.5f;
    const float lz = z - f.getCenter().z + static_cast<float>(d - 1) * s * 0.5f;
    if (!(lx >= 0.0f && lz >= 0.0f && lx < static_cast<float>(w - 1) * s && lz < static_cast<float>(d - 1) * s)) {
        height = 0.0f;
        return false;
    }
    const float cx = lx * (1.0f / s), cz = lz * (1.0f / s);
    if (!(cx < static_cast<float>(w) - 1.0f && cz < static_cast<float>(d) - 1.0f)) {
        height = f.getHeight(lx, lz);
        return true;
    }
    const uint32_t i = static_cast<uint32_t>(cx), j = static_cast<uint32_t>(cz);
    const float fx = cx - static_cast<float>(i), fz = cz - static_cast<float>(j);
    const float h00 = f.getHeightAt(i, j), h11 = f.getHeightAt(i + 1, j + 1);
    const bool upper = fz > fx;
    const float h10 = upper ? h00 + h11 - f.getHeightAt(i, j + 1) : f.getHeightAt(i + 1, j);
    const float h01 = upper ? f.getHeightAt(i, j + 1) : h00 + h11 - f.getHeightAt(i + 1, j);
    height = ((1.0f - fx) * h00 + fx * h10) * (1.0f - fz) + ((1.0f - fx) * h01 + fx * h11) * fz;
    return true;
}

// World coordinates along one axis of a grid: every vertex line (the chunks' borders among them) and a third,
// a half and two thirds into every cell, each with its neighbouring floats, so that points fall on both sides of
// every diagonal and on it; the grid's ends and the floats around them; and far outside, NaN and infinities.
std::vector<float> coordinatesAcross(uint32_t vertices, float spacing, float centre) {
    const float half = static_cast<float>(vertices - 1) * spacing * 0.5f;
    std::vector<float> out;
    const auto around = [&](float v, int floats) {
        for (int n = 0; n < floats; ++n) v = std::nextafter(v, -FLT_MAX);
        for (int n = 0; n <= 2 * floats; ++n, v = std::nextafter(v, FLT_MAX)) out.push_back(v);
    };
    for (uint32_t c = 0; c + 1 < vertices; ++c) {
        for (float part : {0.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f})
            around((static_cast<float>(c) + part) * spacing - half + centre, 1);
    }
    around(centre - half, 4);
    around(centre + half, 4);
    for (float far : {-FLT_MAX, -1e30f, -2.0f * half, 2.0f * half, 1e30f, FLT_MAX}) out.push_back(centre + far);
    for (float odd : {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, -0.0f}) out.push_back(odd);
    return out;
}

struct FormulaTally {
    int lower = 0, upper = 0, edge = 0, outside = 0;
};

// getHeight against the formula over every pair of the coordinates, to the bit; the tally of where they fell.
void expectTheFormulasBits(const ChunkedTerrain& terrain, const AbstractHeightField& f, FormulaTally& tally) {
    const std::vector<float> xs = coordinatesAcross(f.getWidth(), f.getVertexSpacing(), f.getCenter().x);
    const std::vector<float> zs = coordinatesAcross(f.getHeight(), f.getVertexSpacing(), f.getCenter().z);
    const float inverse = 1.0f / f.getVertexSpacing();
    const float halfX = static_cast<float>(f.getWidth() - 1) * f.getVertexSpacing() * 0.5f;
    const float halfZ = static_cast<float>(f.getHeight() - 1) * f.getVertexSpacing() * 0.5f;
    for (float x : xs) {
        for (float z : zs) {
            float got = -1.0f, want = -2.0f;
            const bool answered = terrain.getHeight(x, z, got);
            ASSERT_EQ(answered, heightByTheFormula(f, x, z, want)) << x << ", " << z;
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << ", " << z << ": " << got << " for " << want;
            if (!answered) {
                ++tally.outside;
                continue;
            }
            const float cx = (x - f.getCenter().x + halfX) * inverse, cz = (z - f.getCenter().z + halfZ) * inverse;
            if (cx >= static_cast<float>(f.getWidth() - 1) || cz >= static_cast<float>(f.getHeight() - 1)) {
                ++tally.edge;
            } else {
                const float fx = cx - std::floor(cx), fz = cz - std::floor(cz);
                ++(fz > fx ? tally.upper : tally.lower);
            }
        }
    }
}

// Heights whose sums round: the made corner differs from the plane through the other three.
float roughHeight(uint32_t c, uint32_t r) {
    return 7.3f * std::sin(0.71f * static_cast<float>(c) + 0.13f) * std::cos(0.37f * static_cast<float>(r)) +
           0.001f * static_cast<float>(c * r);
}

// The terrain's getHeight, inline where it is asked, answers as the formula did on every call:
// for every triangle half, vertex line, chunk border, edge and outside point, on square and oblong grids, off the
// centre, and after each way the heights change.
TEST_F(ChunkedTerrainTest, HeightsAreTheFormulasBitsBeforeAndAfterEveryEdit) {
    constexpr uint32_t kGrid = 33;  // Two chunks a side: a chunk border through the middle.
    std::vector<float> h(kGrid * kGrid);
    for (uint32_t r = 0; r < kGrid; ++r)
        for (uint32_t c = 0; c < kGrid; ++c) h[r * kGrid + c] = roughHeight(c, r);
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), kGrid, 1.73f, false));
    AbstractHeightField& field = *terrain_->getHeightField();
    std::vector<uint16_t> sixteen(kGrid * kGrid);
    for (size_t n = 0; n < sixteen.size(); ++n) sixteen[n] = static_cast<uint16_t>((n * 7919) % 65536);
    const std::string sixteenBit = write("grid16.raw", sixteen.data(), sixteen.size() * 2);
    std::vector<float> other(17 * 17);
    for (size_t n = 0; n < other.size(); ++n) other[n] = roughHeight(static_cast<uint32_t>(n % 17), 3) * 2.0f;
    const std::string raw = write("other.raw", other.data(), other.size() * 4);
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits = {
        {"as loaded", [] {}},
        {"samples set one by one, corners and borders among them",
         [&] {
             for (const auto& [c, r] : std::vector<std::pair<uint32_t, uint32_t>>{
                      {0, 0}, {kGrid - 1, kGrid - 1}, {kGrid - 1, 0}, {0, kGrid - 1}, {16, 16}, {16, 5}, {7, 23}})
                 field.setHeightAt(c, r, roughHeight(r + 3, c) * 3.1f);
             field.setHeightAt(kGrid, 2, 99.0f);  // Outside: ignored.
         }},
        {"scaled", [&] { terrain_->updateHeightScale(1.37f); }},
        {"turned", [&] { terrain_->flipHorizontalVerticalRotate90(); }},
        {"off the centre", [&] { field.setCenter(Point3D(5.5f, 0.0f, -3.25f)); }},
        {"16-bit samples imported", [&] { ASSERT_TRUE(field.importHeightFieldFrom16BitRawFile(sixteenBit, 97.0f)); }},
        {"an oblong grid set sample by sample",
         [&] {
             ASSERT_TRUE(field.resize(13, 7));
             for (uint32_t r = 0; r < 7; ++r)
                 for (uint32_t c = 0; c < 13; ++c) field.setHeightAt(c, r, roughHeight(c, r));
         }},
        {"another grid loaded from a file",
         [&] { ASSERT_TRUE(terrain_->loadTerrainFromFile(raw, "", "", 2.5f, false, false)); }},
    };
    FormulaTally tally;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply();
        ASSERT_FALSE(HasFatalFailure());
        expectTheFormulasBits(*terrain_, *terrain_->getHeightField(), tally);
        ASSERT_FALSE(HasFatalFailure());
    }
    // Every kind of point was asked: both halves of the cells, the edge rule past the last cell, and outside.
    EXPECT_GT(tally.lower, 1000);
    EXPECT_GT(tally.upper, 1000);
    EXPECT_GT(tally.edge, 0);
    EXPECT_GT(tally.outside, 1000);
}

// The terrain's default grid of more than four million cells gives the formula's bits too.
TEST_F(ChunkedTerrainTest, TheDefaultGridGivesTheFormulasBitsToo) {
    terrain_->Init("");
    AbstractHeightField& field = *terrain_->getHeightField();
    ASSERT_EQ(field.getWidth(), ChunkedTerrain::kDefaultSide);
    for (uint32_t r = 1000; r < 1012; ++r)
        for (uint32_t c = 1020; c < 1030; ++c) field.setHeightAt(c, r, roughHeight(c, r));
    const float s = field.getVertexSpacing(), half = static_cast<float>(field.getWidth() - 1) * s * 0.5f;
    for (float cx = 1020.0f; cx < 1030.0f; cx += 0.3f) {
        for (float cz = 1000.0f; cz < 1012.0f; cz += 0.23f) {
            const float x = cx * s - half, z = cz * s - half;
            float got = -1.0f, want = -2.0f;
            ASSERT_TRUE(terrain_->getHeight(x, z, got));
            ASSERT_TRUE(heightByTheFormula(field, x, z, want));
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << ", " << z;
        }
    }
}

TEST_F(ChunkedTerrainTest, NegativeHeightsAreHitWhereTheyAre) {
    terrain_->Init("");
    std::vector<float> h(kChunkedSide * kChunkedSide, -5.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), kChunkedSide, kChunkedSpacing, false));
    Point3D hit;
    // Both triangles of a cell answer at the signed height.
    for (const Point3D& at : {Point3D(-6.5f, 10.0f, -6.5f), Point3D(-5.5f, 10.0f, -5.5f)}) {
        ASSERT_TRUE(terrain_->intersectRay(Ray{at, Point3D(0, -1, 0)}, hit));
        EXPECT_NEAR(hit.y, -5.0f, 1e-4f);
    }
    // The last column and row of cells are tested too.
    ASSERT_TRUE(
        terrain_->intersectCellTriangles(Ray{Point3D(7.5f, 10.0f, 7.5f), Point3D(0, -1, 0)}, 0, 0, 100, 100, hit));
    EXPECT_NEAR(hit.y, -5.0f, 1e-4f);
}

TEST_F(ChunkedTerrainTest, TheNormalMapCarriesNormalsOcclusionAndTheSunShadow) {
    terrain_->Init("");
    // A flat plain with a 20-unit wall along column 6.
    std::vector<float> h(kChunkedSide * kChunkedSide, 0.0f);
    for (uint32_t r = 0; r < kChunkedSide; ++r) h[r * kChunkedSide + 6] = 20.0f;
    const size_t cells = (kChunkedSide - 1) * (kChunkedSide - 1);
    std::vector<uint8_t> occlusion(cells, 77);
    const std::string occ = write("occ.raw", occlusion.data(), occlusion.size());
    const std::string path = write("wall.raw", h.data(), h.size() * 4);
    ASSERT_TRUE(terrain_->loadTerrainFromFile(path, "", occ, kChunkedSpacing, false, false));
    Environment environment;
    Environment::pInstance_ = &environment;
    // The sun shines from +x, low: cells west of the wall lie in its shadow.
    environment.SetSunLightDirectionStatic(Point3D(-1.0f, -0.2f, 0.0f));
    terrain_->recreateNormalMap();
    Environment::pInstance_ = nullptr;
    const std::vector<uint8_t>& map = terrain_->getNormalMapData();
    ASSERT_EQ(map.size(), cells * 4);
    const auto texel = [&](int i, int j) {
        return &map[(static_cast<size_t>(j) * (kChunkedSide - 1) + static_cast<size_t>(i)) * 4];
    };
    // Flat ground away from the wall: x and z of the normal are 0, packed as 127.
    EXPECT_EQ(texel(1, 3)[0], 127);
    EXPECT_EQ(texel(1, 3)[2], 127);
    // Beside the wall the normal leans away from it (negative x).
    EXPECT_LT(texel(5, 3)[2], 127);
    EXPECT_EQ(texel(2, 3)[1], 77);
    EXPECT_LT(texel(4, 3)[3], 128);
    EXPECT_EQ(texel(7, 3)[3], 255);
}

TEST_F(ChunkedTerrainTest, PartialNormalUpdatesStayInsideTheMap) {
    loadSmallGrid();
    terrain_->recreateNormalMap();
    const std::vector<uint8_t> before = terrain_->getNormalMapData();
    terrain_->updatePartialNormalMap(-5, -5, 100, 100);
    EXPECT_EQ(terrain_->getNormalMapData(), before);
    // Raising a vertex changes only the normals near it.
    terrain_->getHeightField()->setHeightAt(1, 1, 9.0f);
    terrain_->updateNormalMapsAndChunks(-6.0f, -6.0f, -6.0f, -6.0f);
    const std::vector<uint8_t>& after = terrain_->getNormalMapData();
    EXPECT_NE(after[(1 * (kChunkedSide - 1) + 2) * 4 + 2], before[(1 * (kChunkedSide - 1) + 2) * 4 + 2]);
    EXPECT_EQ(after[(7 * (kChunkedSide - 1) + 7) * 4 + 2], before[(7 * (kChunkedSide - 1) + 7) * 4 + 2]);
}

TEST_F(ChunkedTerrainTest, ScalingAndTurningTheGrid) {
    loadSmallGrid();
    terrain_->updateHeightScale(2.0f);
    EXPECT_FLOAT_EQ(terrain_->getHeightField()->getHeightAt(2, 3), 3.5f);
    terrain_->flipHorizontalVerticalRotate90();
    EXPECT_FLOAT_EQ(terrain_->getHeightField()->getHeightAt(3, 2), 3.5f);
    EXPECT_FLOAT_EQ(terrain_->getHeightField()->getHeightAt(2, 3), 2.0f * (0.5f * 3 + 0.25f * 2));
}

TEST_F(ChunkedTerrainTest, LightOfAPointFromTheHorizonAndTheSun) {
    terrain_->Init("");
    const std::vector<float> flat(kChunkedSide * kChunkedSide, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), kChunkedSide, kChunkedSpacing, false));
    GlobalIlluminationObject open;
    open.position_ = Point3D(0.0f, 0.0f, 0.0f);
    terrain_->getGlobalIllumination(&open);
    // An open plain sees the sky over every direction: 4 x pi/2 / 4 x 2/pi x 1.3.
    EXPECT_NEAR(open.horizon_visibility_, 1.3f, 1e-4f);
    EXPECT_NEAR(open.shadow_, 1.0f, 1e-6f);
    EXPECT_NEAR(open.direct_light_, 1.0f, 1e-6f);
    // A stored visibility is kept when asked; outside the grid nothing changes.
    GlobalIlluminationObject kept;
    kept.position_ = Point3D(0.0f, 0.0f, 0.0f);
    kept.keep_visibility_ = true;
    kept.horizon_visibility_ = 0.7f;
    terrain_->getGlobalIllumination(&kept);
    EXPECT_FLOAT_EQ(kept.horizon_visibility_, 0.7f);
    GlobalIlluminationObject outside;
    outside.position_ = Point3D(500.0f, 0.0f, 0.0f);
    terrain_->getGlobalIllumination(&outside);
    EXPECT_FLOAT_EQ(outside.direct_light_, 0.5f);
    // Next to the last column the scan stays on the grid.
    GlobalIlluminationObject edge;
    edge.position_ = Point3D(7.9f, 0.0f, 7.9f);
    terrain_->getGlobalIllumination(&edge);
    EXPECT_NEAR(edge.horizon_visibility_, 1.3f, 1e-4f);
}

TEST_F(ChunkedTerrainTest, SectionsListTheVerticesAroundAPoint) {
    loadSmallGrid();
    std::vector<Point3D> points(16, Point3D(-99.0f, -99.0f, -99.0f));
    ASSERT_TRUE(terrain_->getTerrainSection(-8.0f, -8.0f, 2, points.data()));
    // The corner vertex (0, 0) sits at entry (2, 2); vertices before it stay.
    EXPECT_FLOAT_EQ(points[2 * 4 + 2].x, -8.0f);
    EXPECT_FLOAT_EQ(points[2 * 4 + 2].y, 0.0f);
    EXPECT_FLOAT_EQ(points[3 * 4 + 3].y, 0.75f);
    EXPECT_FLOAT_EQ(points[0].x, -99.0f);
    EXPECT_FALSE(terrain_->getTerrainSection(100.0f, 0.0f, 2, points.data()));
}

TEST_F(ChunkedTerrainTest, GroundColoursBlendBySlopeAndTakeTheLight) {
    terrain_->Init("");
    const std::vector<float> flat(kChunkedSide * kChunkedSide, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), kChunkedSide, kChunkedSpacing, false));
    Point3D colour;
    // Nothing configured: black.
    ASSERT_TRUE(terrain_->getColor(0.0f, 0.0f, colour));
    EXPECT_EQ(colour.x + colour.y + colour.z, 0.0f);
    const Point3D colours[3] = {Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1)};
    terrain_->setColorBlend(colours, 0.5f, 0.9f);
    // Flat ground is past both thresholds: the third colour.
    ASSERT_TRUE(terrain_->getColor(0.0f, 0.0f, colour));
    EXPECT_FLOAT_EQ(colour.z, 1.0f);
    EXPECT_FLOAT_EQ(colour.x, 0.0f);
    EXPECT_FALSE(terrain_->getColor(100.0f, 0.0f, colour));
    Environment environment;
    Environment::pInstance_ = &environment;
    environment.SetSunLightDirectionStatic(Point3D(0.0f, -1.0f, 0.0f));
    environment.SetDiffuseColor(Point3D(1.0f, 1.0f, 1.0f));
    environment.SetAmbientColor(Point3D(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(terrain_->getColorShaded(0.0f, 0.0f, colour));
    Environment::pInstance_ = nullptr;
    // k = 1 x 1 + 1 x 0.6, times the blue and 1.2.
    EXPECT_NEAR(colour.z, 1.6f * 1.2f, 1e-5f);
}

TEST_F(ChunkedTerrainTest, DetailMapsFillFromTheirStartInWholeParts) {
    loadSmallGrid();
    std::vector<uint8_t> half(size_t{1} << 25);
    for (size_t k = 0; k < half.size(); k += 4093) half[k] = static_cast<uint8_t>(1 + k % 250);
    const std::string path = write("detail.raw", half.data(), half.size());
    // Switched off, nothing is read.
    EXPECT_FALSE(terrain_->loadDetailMaterialMap(path));
    EXPECT_TRUE(terrain_->getDetailMaterialMapData().empty());
    terrain_->enableDetailMaterialMap(true);
    std::vector<uint8_t> indices(size_t{1} << 20, 7);
    write("detail_indices.raw", indices.data(), indices.size());
    ASSERT_TRUE(terrain_->loadDetailMaterialMap(path));
    const std::vector<uint8_t>& data = terrain_->getDetailMaterialMapData();
    ASSERT_EQ(data.size(), size_t{4096} * 4096 * 4);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), data.begin()));
    EXPECT_TRUE(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(half.size()), data.end(),
                            [](uint8_t b) { return b == 0; }));
    // The 1 MiB index file fills the first half of the index map.
    const std::vector<uint16_t>& idx = terrain_->getDetailMaterialIndexData();
    EXPECT_EQ(idx.front(), 0x0707);
    EXPECT_EQ(idx.back(), 0);
    std::vector<uint8_t> odd((size_t{1} << 24) + 1, 3);
    EXPECT_FALSE(terrain_->loadDetailMaterialMap(write("odd.raw", odd.data(), odd.size())));
    EXPECT_EQ(terrain_->getDetailMaterialMapData()[0], half[0]);
    EXPECT_EQ(ChunkedTerrain::detailIndexName("levels/yard/detail.raw"), "levels/yard\\detail_indices.raw");
    ASSERT_TRUE(terrain_->saveDetailMaterialMap(folder_.path() + "/saved.raw"));
    EXPECT_EQ(std::filesystem::file_size(folder_.path() + "/saved.raw"), size_t{4096} * 4096 * 4);
    EXPECT_EQ(std::filesystem::file_size(folder_.path() + "/saved_indices.raw"), size_t{1024} * 1024 * 2);
}

TEST_F(ChunkedTerrainTest, TheFrameUsesTheShallowQuadtreeWithoutATextureCache) {
    loadSmallGrid();
    ChunkedTerrain::lodNodeCount = 0;
    terrain_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(ChunkedTerrain::lodLevelCount, 7);
    EXPECT_EQ(ChunkedTerrain::lodNodeCount, 5461u);
    EXPECT_EQ(ChunkedTerrain::fullQuadtreeNodeCount(11), 1398101u);
    EXPECT_EQ(ChunkedTerrain::fullQuadtreeNodeCount(0), 0u);
}

}  // namespace

namespace {

using terrain_test::lookingDownFrom;

class ChunkDrawingTest : public ChunkedTerrainTest {
protected:
    void SetUp() override {
        gfx::Shutdown();
        reference_renderer::select();
        renderer_ = new RendererXBox();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        ChunkedTerrainTest::SetUp();
        Effect::setEffectType(Effect::TT_FORWARD);
        saved_depth_ = terrain_quadtree_depth_;
    }
    void TearDown() override {
        // The terrain sets the shared quadtree depth as it draws.
        setTerrainQuadtreeDepth(saved_depth_);
        ChunkedTerrainTest::TearDown();
        gfx::Shutdown();
        delete renderer_;
        platform::d3d9::clearDeviceKind();
    }
    // A 1025 grid rising along x, drawn by an effect with a sun depth pass, and a sun cascade's camera looking
    // down on it as the eye would.
    void loadSlopeUnderACascade(ref_ptr<ShadowCascadeCam>& cascade) {
        ASSERT_TRUE(
            gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_SHADOW_DEPTH})));
        gfx::Init();
        terrain_->Init("");
        std::vector<float> h(1025 * 1025);
        for (size_t k = 0; k < h.size(); ++k) h[k] = static_cast<float>(k % 1025) * 0.05f;
        ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 1025, 4.0f, false));
        const ref_ptr<terrain_test::StillCamera> view = lookingDownFrom(Point3D(0.0f, 400.0f, -600.0f));
        cascade = new ShadowCascadeCam();
        cascade->setPosition(view->getPosition());
        cascade->SetCameraMatrix(view->GetCameraMatrix());
        cascade->SetProjectionMatrix(view->GetProjectionMatrix());
        cascade->CalculateFrustumFromProjectionMatrix();
    }
    // A flat 257 grid whose material map is red (layer 0) everywhere but a stripe of green (layer 1) columns, and
    // with `blueSquare` blue (layer 2) on a square beside it; memory holds blue, green, red, alpha.
    void loadFlatWithStripe(bool blueSquare) {
        std::vector<float> h(257 * 257, 2.0f);
        ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 257, 4.0f, false));
        std::vector<uint8_t>& map = terrain_->materialMapData();
        map.assign(256 * 256 * 4, 0);
        for (int z = 0; z < 256; ++z) {
            for (int x = 0; x < 256; ++x) {
                uint8_t* texel = &map[(static_cast<size_t>(z) * 256 + static_cast<size_t>(x)) * 4];
                const bool stripe = x >= 100 && x < 104;
                texel[2] = stripe ? 0 : 255;
                texel[1] = stripe ? 255 : 0;
                texel[0] = blueSquare && x >= 110 && x < 120 && z >= 100 && z < 140 ? 200 : 0;
            }
        }
    }
    RendererXBox* renderer_ = nullptr;
    int saved_depth_ = 0;
};

TEST_F(ChunkDrawingTest, ChunksInViewGoToTheTerrainEffectWithTheirGrid) {
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    ASSERT_NE(terrain_->getBaseEffect(), nullptr);
    // A 1025 grid at spacing 4 covers the whole quadtree.
    std::vector<float> h(1025 * 1025);
    for (size_t k = 0; k < h.size(); ++k) h[k] = static_cast<float>(k % 1025) * 0.05f;
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 1025, 4.0f, false));
    const ref_ptr<terrain_test::StillCamera> camera = lookingDownFrom(Point3D(0.0f, 400.0f, -600.0f));
    terrain_->UpdateFromCamera(camera.get());
    EXPECT_FALSE(terrain_->getDrawnNodes().empty());
    EXPECT_GT(ChunkedTerrain::visible_chunk_count_[0], 0);
    EXPECT_LE(ChunkedTerrain::visible_chunk_count_[0], static_cast<int>(terrain_->getDrawnNodes().size()));
    EXPECT_EQ(terrain_->getBaseEffect()->getNumDrawCommands(),
              static_cast<uint32_t>(ChunkedTerrain::visible_chunk_count_[0]));
    EXPECT_FLOAT_EQ(AbstractTerrain::terrain_world_size_, 4096.0f);
    // A chunk spans its node and stands on the grid: heights rise 0.05 a
    // column, so its lowest point is the grid's at the node's first column.
    const uint32_t node = terrain_->getDrawnNodes().front();
    const TerrainChunkMesh* chunk = terrain_->getChunk(node);
    ASSERT_NE(chunk, nullptr);
    constexpr int m = ChunkedTerrain::kChunkSide + 2;
    EXPECT_EQ(chunk->vertices->GetNumVertices(), m * m);
    const AABB box = nodeBounds(node);
    EXPECT_FLOAT_EQ(chunk->box.GetMin().x, box.GetMin().x);
    EXPECT_FLOAT_EQ(chunk->box.GetMax().z, box.GetMax().z);
    float low = 0.0f;
    ASSERT_TRUE(terrain_->getHeight(box.GetMin().x, box.GetMin().z, low));
    EXPECT_NEAR(chunk->box.GetMin().y, low, 1e-3f);
    // The node's 16 by 16 cells and the skirt ring's cells but its four corners.
    EXPECT_EQ(chunk->indices->GetNumIndices(), 6 * (18 * 18 - 4));
}

// The maps reach the techniques as textures holding their CPU copies, made again once a copy changed.
TEST_F(ChunkDrawingTest, TheNormalAndDetailMapsAreTexturesOfTheirCopies) {
    loadSmallGrid();
    terrain_->recreateNormalMap();
    const ref_ptr<Texture> first = terrain_->getNormalMap();
    auto* normals = dynamic_cast<Texture2*>(first.get());
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->getWidth(), kChunkedSide - 1);
    EXPECT_EQ(normals->getHeight(), kChunkedSide - 1);
    auto texels = [](Texture2* t, size_t bytes) {
        std::vector<uint8_t> out;
        if (!t->lock(0, false)) return out;
        const Texture2Data d = t->getLockedData(0);
        for (unsigned row = 0; row < t->getHeight(); ++row)
            out.insert(out.end(), d.data + row * d.row_pitch, d.data + row * d.row_pitch + t->getWidth() * bytes);
        t->unlock(0);
        return out;
    };
    EXPECT_EQ(texels(normals, 4), terrain_->getNormalMapData());
    EXPECT_EQ(terrain_->getNormalMap().get(), first.get()) << "unchanged, the texture stays";
    // A steeper grid: the normals change, and the texture with them.
    for (uint32_t r = 0; r < kChunkedSide; ++r)
        for (uint32_t c = 0; c < kChunkedSide; ++c) terrain_->getHeightField()->setHeightAt(c, r, 3.0f * c);
    terrain_->updatePartialNormalMap(0, 0, kChunkedSide - 1, kChunkedSide - 1);
    const ref_ptr<Texture> second = terrain_->getNormalMap();
    ASSERT_NE(second.get(), nullptr);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(texels(dynamic_cast<Texture2*>(second.get()), 4), terrain_->getNormalMapData());
    EXPECT_NE(terrain_->getNormalMapData(), texels(normals, 4));

    EXPECT_EQ(terrain_->getDetailMaterialMap(), nullptr);
    EXPECT_EQ(terrain_->getDetailMaterialIndexMap(), nullptr);
    terrain_->enableDetailMaterialMap(true);
    ManagedTexture2* weights = terrain_->getDetailMaterialMap();
    ManagedTexture2* indices = terrain_->getDetailMaterialIndexMap();
    ASSERT_NE(weights, nullptr);
    ASSERT_NE(indices, nullptr);
    auto* weightTexture = dynamic_cast<Texture2*>(weights->getTexture().get());
    auto* indexTexture = dynamic_cast<Texture2*>(indices->getTexture().get());
    ASSERT_TRUE(weightTexture && indexTexture);
    EXPECT_EQ(weightTexture->getWidth(), ChunkedTerrain::kDetailSide);
    EXPECT_EQ(indexTexture->getWidth(), ChunkedTerrain::kDetailIndexSide);
    EXPECT_EQ(indexTexture->getFormat(), Texture::FORMAT_L16);
    terrain_->enableDetailMaterialMap(false);
    EXPECT_EQ(terrain_->getDetailMaterialMap(), nullptr);
    EXPECT_EQ(terrain_->getDetailMaterialIndexMap(), nullptr);
}

namespace {
// Hands out one texture for one name, nothing for any other.
class OneTextureLoader : public TextureLoader {
public:
    OneTextureLoader(std::string name, ref_ptr<Texture> texture) : name_(std::move(name)), texture_(texture) {}
    int getPriority() const override { return 1; }
    bool isExtensionSupported(const std::string&) const override { return true; }
    Resource* load(const std::string&, const ResourceLoaderParams*) override { return nullptr; }
    ref_ptr<Texture> loadTexture(const std::string& name, const TextureLoadDesc&) override {
        return name == name_ ? texture_ : ref_ptr<Texture>();
    }

private:
    std::string name_;
    ref_ptr<Texture> texture_;
};
}  // namespace

TEST_F(ChunkDrawingTest, TheBaseTextureLoadsIntoTheBaseMapOrLeavesItAsItWas) {
    terrain_->Init("");
    EXPECT_FALSE(terrain_->loadBaseTexture("media:/terrain/impulse_noise.png"));  // no resource engine
    EXPECT_EQ(terrain_->getBaseMap(), nullptr);
    const uint8_t white[4 * 4 * 4] = {0xFF};
    TextureDesc::Level levels[TextureDesc::kMaxLevels];
    levels[0].row_pitch = 16;
    levels[0].data = const_cast<uint8_t*>(white);
    levels[0].size = sizeof white;
    ref_ptr<Texture2> noise = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                       Texture::TARGET_2D, 4, 4, levels, 1, "noise", false);
    ASSERT_NE(noise.get(), nullptr);
    std::unique_ptr<ResourceEngine> resources(new ResourceEngine());
    resources->addLoader(new OneTextureLoader("media:/terrain/impulse_noise.png", ref_ptr<Texture>(noise.get())));
    ASSERT_TRUE(terrain_->loadBaseTexture("media:/terrain/impulse_noise.png"));
    ASSERT_NE(terrain_->getBaseMap(), nullptr);
    EXPECT_EQ(terrain_->getBaseMap()->getTexture().get(), noise.get());
    EXPECT_FALSE(terrain_->loadBaseTexture("media:/terrain/missing.png"));
    EXPECT_EQ(terrain_->getBaseMap()->getTexture().get(), noise.get());
}

// The terrain's shared switches: with the level-of-detail update off a camera update keeps the chunks the last one
// chose; with the chunk bounds on every chunk handed to the effect has its box drawn in its pass's colour.
TEST_F(ChunkDrawingTest, TheSharedSwitchesHoldTheSelectionAndDrawTheChunkBoxes) {
    struct Restore {
        ~Restore() {
            ChunkedTerrain::lodUpdateEnabled = true;
            ChunkedTerrain::debugDrawChunkBounds = false;
            Effect::setEffectType(Effect::TT_FORWARD);
        }
    } restore;
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    std::vector<float> h(1025 * 1025, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 1025, 4.0f, false));
    const ref_ptr<terrain_test::StillCamera> far = lookingDownFrom(Point3D(0.0f, 400.0f, -600.0f));
    const ref_ptr<terrain_test::StillCamera> near = lookingDownFrom(Point3D(10.0f, 3.0f, 10.0f));
    terrain_->UpdateFromCamera(far.get());
    const std::vector<uint32_t> chosen = terrain_->getDrawnNodes();
    ASSERT_FALSE(chosen.empty());
    ChunkedTerrain::lodUpdateEnabled = false;
    terrain_->UpdateFromCamera(near.get());
    EXPECT_EQ(terrain_->getDrawnNodes(), chosen);
    ChunkedTerrain::lodUpdateEnabled = true;
    terrain_->UpdateFromCamera(near.get());
    EXPECT_NE(terrain_->getDrawnNodes(), chosen);

    AbstractPrimitives* primitives = renderer_->getPrimitivesRenderer();
    ASSERT_NE(primitives, nullptr);
    struct Case {
        Effect::TechniqueType pass;
        RGBA_float colour;
    };
    const Case cases[] = {{Effect::TT_FORWARD, RGBA_float(1, 0, 0, 0.5f)},
                          {Effect::TT_ENVIRONMENT, RGBA_float(1, 0, 0, 0.5f)},
                          {Effect::TT_TERRAIN_CACHE_0, RGBA_float(0, 1, 0, 0.5f)},
                          {Effect::TT_SHADOW_DEPTH, RGBA_float(0, 0, 1, 0.5f)}};
    for (const bool on : {false, true}) {
        ChunkedTerrain::debugDrawChunkBounds = on;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "pass " << c.pass << (on ? ", bounds drawn" : ", bounds off"));
            Effect::setEffectType(c.pass);
            const size_t before = primitives->recordingBatch().lines_.size();
            terrain_->UpdateFromCamera(far.get());
            const int handed = ChunkedTerrain::visible_chunk_count_[ChunkedTerrain::isMainPass(c.pass) ? 0 : 1];
            ASSERT_GT(handed, 0);
            const std::vector<AbstractPrimitives::LineInfo3D>& lines = primitives->recordingBatch().lines_;
            ASSERT_EQ(lines.size() - before, on ? static_cast<size_t>(handed) * 12 : 0u);
            for (size_t i = before; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].colour.r, c.colour.r);
                EXPECT_EQ(lines[i].colour.g, c.colour.g);
                EXPECT_EQ(lines[i].colour.b, c.colour.b);
                EXPECT_EQ(lines[i].colour.a, c.colour.a);
            }
        }
    }
}

// With the texture cache the quadtree reaches deeper for the cache's nodes, but the chunks keep their own depth:
// finer chunks would only resample the grid and spend the selection's node budget round the camera.
TEST_F(ChunkDrawingTest, WithTheCachesDepthTheChunksKeepTheirOwn) {
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    std::vector<float> h(1025 * 1025, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 1025, 4.0f, false));
    // Close over the ground, where the metric splits every node it may.
    const ref_ptr<terrain_test::StillCamera> camera = lookingDownFrom(Point3D(10.0f, 3.0f, 10.0f));
    ChunkedTerrain::lodLevelCount = ChunkedTerrain::kCacheLevelCount;
    terrain_->UpdateFromCamera(camera.get());
    ChunkedTerrain::lodLevelCount = ChunkedTerrain::kChunkLevelCount;
    ASSERT_FALSE(terrain_->getDrawnNodes().empty());
    int deepest = 0;
    for (uint32_t node : terrain_->getDrawnNodes()) deepest = std::max(deepest, nodeLevel(node));
    EXPECT_EQ(deepest, ChunkedTerrain::kChunkLevelCount);
    // The cache's walk still sees its own leaves.
    EXPECT_EQ(terrain_quadtree_depth_, ChunkedTerrain::kCacheLevelCount);
}

// Round each chunk a skirt repeats the edge samples, lowered by twice the larger of the chunk's step and the
// grid's spacing, so a neighbour of another size leaves no gap to see through; the skirt stays out of the box.
TEST_F(ChunkDrawingTest, EachChunkHangsASkirtBelowItsEdges) {
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    std::vector<float> h(257 * 257);
    for (size_t k = 0; k < h.size(); ++k) h[k] = 3.0f + static_cast<float>(k % 257) * 0.1f;
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 257, 4.0f, false));
    for (const uint32_t node : {firstNodeOfLevel(2), firstNodeOfLevel(6)}) {
        const TerrainChunkMesh* chunk = terrain_->getChunk(node);
        ASSERT_NE(chunk, nullptr);
        const AABB box = nodeBounds(node);
        constexpr int n = ChunkedTerrain::kChunkSide, m = n + 2;
        const float step = (box.GetMax().x - box.GetMin().x) / static_cast<float>(n - 1);
        const float drop = 2.0f * std::max(step, 4.0f);
        const auto* vertices = static_cast<const uint8_t*>(chunk->vertices->LockVertices("test"));
        ASSERT_NE(vertices, nullptr);
        auto at = [&](int i, int j) {
            float p[3];
            std::memcpy(p, vertices + static_cast<size_t>((j + 1) * m + (i + 1)) * ChunkedTerrain::kChunkVertexBytes,
                        sizeof p);
            return Point3D(p[0], p[1], p[2]);
        };
        for (int k = -1; k <= n; ++k) {
            const int c = std::clamp(k, 0, n - 1);
            for (const auto& [skirt, edge] : {std::pair{at(k, -1), at(c, 0)}, std::pair{at(k, n), at(c, n - 1)},
                                              std::pair{at(-1, k), at(0, c)}, std::pair{at(n, k), at(n - 1, c)}}) {
                EXPECT_FLOAT_EQ(skirt.x, edge.x) << node << " " << k;
                EXPECT_FLOAT_EQ(skirt.z, edge.z) << node << " " << k;
                EXPECT_NEAR(skirt.y, edge.y - drop, 1e-3f) << node << " " << k;
            }
        }
        float lowest = at(0, 0).y;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) lowest = std::min(lowest, at(i, j).y);
        chunk->vertices->UnlockVertices();
        EXPECT_FLOAT_EQ(chunk->box.GetMin().y, lowest) << node;
    }
}

// A chunk knows the material layers its vertices weigh: the blending programs leave the others out of its pixels.
TEST_F(ChunkDrawingTest, EachChunkNamesTheLayersItsVerticesWeigh) {
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    // The stripe's ground, and alpha (layer 3) on one cell.
    ASSERT_NO_FATAL_FAILURE(loadFlatWithStripe(false));
    terrain_->materialMapData()[(static_cast<size_t>(40) * 256 + 200) * 4 + 3] = 9;
    // The grid's cells are 4 units from -512: the stripe lies at x -112 to -96, the alpha cell round (290, -350).
    const auto holds = [](const AABB& box, float x, float z) {
        return box.GetMin().x <= x && x <= box.GetMax().x && box.GetMin().z <= z && z <= box.GetMax().z;
    };
    std::set<uint32_t> seen;
    for (int level = 2; level <= 6; ++level) {
        const uint32_t first = firstNodeOfLevel(level), count = 1u << (2 * level);
        for (uint32_t node = first; node < first + count; ++node) {
            const AABB box = nodeBounds(node);
            if ((node - first) % 61 != 0 && !holds(box, -106.0f, 0.0f) && !holds(box, 290.0f, -350.0f)) continue;
            const TerrainChunkMesh* chunk = terrain_->getChunk(node);
            ASSERT_NE(chunk, nullptr);
            const auto* vertices = static_cast<const uint8_t*>(chunk->vertices->LockVertices("test"));
            ASSERT_NE(vertices, nullptr);
            uint32_t weighed = 0;
            for (int v = 0; v < static_cast<int>(chunk->vertices->GetNumVertices()); ++v) {
                for (int c = 0; c < 4; ++c) {
                    if (vertices[static_cast<size_t>(v) * ChunkedTerrain::kChunkVertexBytes + 32 + c] != 0)
                        weighed |= 1u << c;
                }
            }
            chunk->vertices->UnlockVertices();
            EXPECT_EQ(chunk->layers, weighed) << node;
            seen.insert(chunk->layers);
        }
    }
    // The chunks met red alone, red and green, and the finest one over the alpha cell weighs it.
    EXPECT_TRUE(seen.count(1u));
    EXPECT_TRUE(seen.count(3u));
    EXPECT_TRUE(seen.count(9u));
}

// The triangles whose vertices weigh the same layers come together, in their order, the runs by ascending set. A
// set too small for a draw of its own joins the larger set of the fewest layers holding its own, else the union.
TEST(TriangleLayerRuns, TrianglesComeTogetherByTheLayersTheirVerticesWeigh) {
    struct Case {
        const char* name;
        uint32_t min_triangles;
        std::vector<uint8_t> vertex_layers;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> reordered;
        std::vector<TriangleLayerRun> runs;
    };
    const std::vector<uint8_t> mixed_layers = {1, 2, 1, 4, 1, 1};
    const std::vector<uint16_t> mixed = {0, 2, 4, 0, 1, 2, 3, 4, 5, 4, 5, 0, 1, 1, 1};
    const std::vector<uint8_t> nested_layers = {1, 2, 3, 4, 7};
    const std::vector<uint16_t> nested = {0, 0, 0, 2, 2, 2, 0, 1, 0, 4, 4, 4, 3, 2, 4, 1, 1, 1};
    const Case cases[] = {
        {"one set: the list as it was, one run", 0, {1, 1, 1, 1}, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 2, 1, 3}, {{1, 0, 6}}},
        {"a triangle takes every layer of its three vertices",
         0,
         mixed_layers,
         mixed,
         {0, 2, 4, 4, 5, 0, 1, 1, 1, 0, 1, 2, 3, 4, 5},
         {{1, 0, 6}, {2, 6, 9}, {3, 9, 12}, {5, 12, 15}}},
        {"vertices of no layer, a vertex past the list, and a tail short of a triangle",
         0,
         {0, 0, 0, 8},
         {1, 2, 3, 0, 1, 2, 0, 9, 1, 2},
         {0, 1, 2, 0, 9, 1, 1, 2, 3, 2},
         {{0, 0, 6}, {8, 6, 9}}},
        {"nothing to draw", 2, {1}, {}, {}, {}},
        {"small sets no larger one holds go to the union",
         2,
         mixed_layers,
         mixed,
         {0, 2, 4, 4, 5, 0, 0, 1, 2, 3, 4, 5, 1, 1, 1},
         {{1, 0, 6}, {7, 6, 15}}},
        {"every set small: one run of the union", 10, mixed_layers, mixed, mixed, {{7, 0, 15}}},
        {"small sets join the larger set of the fewest layers holding theirs",
         2,
         nested_layers,
         nested,
         {0, 0, 0, 2, 2, 2, 0, 1, 0, 1, 1, 1, 4, 4, 4, 3, 2, 4},
         {{3, 0, 12}, {7, 12, 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> indices = c.indices;
        const std::vector<TriangleLayerRun> runs = groupTrianglesByLayers(indices, c.vertex_layers, c.min_triangles);
        EXPECT_EQ(indices, c.reordered);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].layers, c.runs[k].layers) << k;
            EXPECT_EQ(runs[k].first, c.runs[k].first) << k;
            EXPECT_EQ(runs[k].end, c.runs[k].end) << k;
        }
    }
}

// Each run gets copies of the vertices its triangles name, numbered in ascending order of the vertex they copy and
// after the runs before it, so the run's draw spans its own vertices alone; its triangles keep their order.
TEST(TriangleLayerRuns, EachRunDrawsFromCopiesOfItsOwnVertices) {
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;
        std::vector<TriangleLayerRun> runs;
        std::vector<uint16_t> sources;
        std::vector<uint16_t> run_indices;
        std::vector<TriangleLayerRun> moved;
    };
    const Case cases[] = {
        {"two runs share an edge: both copy it",
         {0, 1, 2, 2, 1, 3},
         {{1, 0, 3}, {2, 3, 6}},
         {0, 1, 2, 1, 2, 3},
         {0, 1, 2, 4, 3, 5},
         {{1, 0, 3}, {2, 3, 6}}},
        {"far apart vertices lie together, once each however often named",
         {300, 7, 150, 150, 7, 300, 9, 9, 9},
         {{1, 0, 6}, {4, 6, 9}},
         {7, 150, 300, 9},
         {2, 0, 1, 1, 0, 2, 3, 3, 3},
         {{1, 0, 6}, {4, 6, 9}}},
        {"an empty run keeps no vertex and an empty range where it stands",
         {4, 5, 6, 6, 5, 4},
         {{1, 0, 3}, {2, 3, 3}, {8, 3, 6}},
         {4, 5, 6, 4, 5, 6},
         {0, 1, 2, 5, 4, 3},
         {{1, 0, 3}, {2, 3, 3}, {8, 3, 6}}},
        {"a run reaching past the list stops at its end; indices outside every run are left out",
         {1, 2, 3, 3, 2, 1},
         {{2, 3, 12}},
         {1, 2, 3},
         {2, 1, 0},
         {{2, 0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TriangleLayerRun> runs = c.runs;
        std::vector<uint16_t> runIndices = {99};
        EXPECT_EQ(separateRunVertices(c.indices, runs, runIndices), c.sources);
        EXPECT_EQ(runIndices, c.run_indices);
        ASSERT_EQ(runs.size(), c.moved.size());
        for (size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].layers, c.moved[k].layers) << k;
            EXPECT_EQ(runs[k].first, c.moved[k].first) << k;
            EXPECT_EQ(runs[k].end, c.moved[k].end) << k;
        }
    }
}

struct LayerDraw {
    const GeoChunk* chunk;
    int pass;
    uint32_t layers;
};

std::vector<LayerDraw>& layerDraws() {
    static std::vector<LayerDraw> draws;
    return draws;
}

void recordLayerDraw(const GeoChunk* chunk, const EffectParams& params) {
    const auto* record = params.getRecord<TerrainMaterialBlendingTechnique::ChunkLayers>();
    layerDraws().push_back({chunk, Effect::getEffectType(), record ? record->used : 0xffu});
}

// A blending technique that draws nothing, blending the chunk's layers or not.
class LayerBlendingRecorder : public TerrainMaterialBlendingTechnique {
public:
    explicit LayerBlendingRecorder(bool layers)
        : TerrainMaterialBlendingTechnique(QS_MEDIUM, 1, TS_STAGE_6), layers_(layers) {}
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override { recordLayerDraw(chunk, params); }
    void End() override {}
    bool blendsChunkLayers() const override { return layers_; }

private:
    bool layers_;
};

class LayerSilentRecorder : public terrain_test::SilentTechnique {
public:
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override { recordLayerDraw(chunk, params); }
};

class LayerRecordingEffect : public Effect {
public:
    LayerRecordingEffect() : Effect(1u) {}
    Effect* Clone() override { return new LayerRecordingEffect(); }
    const char* GetName() const override { return "TerrainMaterialBlendingEffect"; }
    void DefineTechniques() override {
        AddTechnique(new LayerBlendingRecorder(true), "TerrainLayersDeferred", TT_DEFERRED);
        AddTechnique(new LayerBlendingRecorder(false), "TerrainLayersForward", TT_FORWARD);
        AddTechnique(new LayerSilentRecorder(), "TerrainLayersDepth", TT_SHADOW_DEPTH);
        AddTechnique(new LayerSilentRecorder(), "TerrainLayersEnvironment", TT_ENVIRONMENT);
    }
};

// A technique that blends the chunk's layers draws a chunk of several sets of layers as its runs, each with its
// own set, so that its programs sample only the layers the run's triangles weigh. A form that does not blend them
// (here the forward pass's), the depth passes and the environment pass draw the chunk whole, with all its layers.
TEST_F(ChunkDrawingTest, ABlendingTechniqueDrawsAChunkRunByRunWithTheRunsLayers) {
    ASSERT_TRUE(gfx::Register(new LayerRecordingEffect()));
    gfx::Init();
    terrain_->Init("");
    ASSERT_NO_FATAL_FAILURE(loadFlatWithStripe(true));
    const ref_ptr<terrain_test::StillCamera> camera = lookingDownFrom(Point3D(-100.0f, 300.0f, -400.0f));
    int split = 0;
    for (const Effect::TechniqueType pass :
         {Effect::TT_DEFERRED, Effect::TT_FORWARD, Effect::TT_SHADOW_DEPTH, Effect::TT_ENVIRONMENT}) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const bool runs = pass == Effect::TT_DEFERRED;
        layerDraws().clear();
        Effect::setEffectType(pass);
        terrain_->UpdateFromCamera(camera.get());
        gfx::ExecuteDrawCommands(1, 19, false);
        std::vector<LayerDraw> expected;
        for (uint32_t node : terrain_->getDrawnNodes()) {
            const TerrainChunkMesh* chunk = terrain_->getChunk(node);
            ASSERT_NE(chunk, nullptr);
            if (camera->AABBInFrustum(chunk->box) == AbstractCamera::CULL_OUTSIDE) continue;
            if (!runs) {
                expected.push_back({chunk->geometry.get(), pass, chunk->layers});
                continue;
            }
            ++split;
            for (const TerrainChunkMesh::LayerRun& run : chunk->runs)
                expected.push_back({run.geometry.get(), pass, run.layers});
        }
        const std::vector<LayerDraw>& drawn = layerDraws();
        ASSERT_EQ(drawn.size(), expected.size());
        // Every chunk in view is drawn once: in its runs, or whole.
        std::multiset<std::pair<const GeoChunk*, uint32_t>> want, got;
        for (size_t k = 0; k < drawn.size(); ++k) {
            EXPECT_EQ(drawn[k].pass, pass);
            got.insert({drawn[k].chunk, drawn[k].layers});
            want.insert({expected[k].chunk, expected[k].layers});
        }
        EXPECT_EQ(got, want);
    }
    EXPECT_GT(split, 0);
    // A chunk of one set of layers has one run over the grid's own buffers. A chunk's runs of several lie end to
    // end over their own list, each holding triangles of no layer beyond its own, and together they hold the whole
    // list's triangles in its order. Each run draws from copies of the grid's vertices that lie together, so its
    // draw spans only the vertices it uses.
    constexpr size_t kBytes = ChunkedTerrain::kChunkVertexBytes;
    for (uint32_t node : terrain_->getDrawnNodes()) {
        const TerrainChunkMesh* chunk = terrain_->getChunk(node);
        ASSERT_FALSE(chunk->runs.empty());
        if (chunk->runs.size() == 1) {
            const TerrainChunkMesh::LayerRun& run = chunk->runs.front();
            EXPECT_EQ(run.geometry->getVertices(0), chunk->vertices.get());
            EXPECT_EQ(run.geometry->getIndices(), chunk->indices.get());
            EXPECT_EQ(run.parts[0], 0u);
            EXPECT_EQ(run.parts[5], chunk->indices->GetNumIndices());
            EXPECT_EQ(run.layers, chunk->layers);
            EXPECT_EQ(chunk->run_vertices, nullptr);
            continue;
        }
        SCOPED_TRACE(node);
        ASSERT_NE(chunk->run_vertices, nullptr);
        ASSERT_NE(chunk->run_indices, nullptr);
        const auto* vertices = static_cast<const uint8_t*>(chunk->vertices->LockVertices("test"));
        ASSERT_NE(vertices, nullptr);
        const auto* indices = static_cast<const uint16_t*>(chunk->indices->LockIndices());
        ASSERT_NE(indices, nullptr);
        const auto* copies = static_cast<const uint8_t*>(chunk->run_vertices->LockVertices("test"));
        ASSERT_NE(copies, nullptr);
        const auto* run_indices = static_cast<const uint16_t*>(chunk->run_indices->LockIndices());
        ASSERT_NE(run_indices, nullptr);
        const auto layersOf = [&](uint16_t v) {
            uint32_t layers = 0;
            for (int c = 0; c < 4; ++c) {
                if (copies[static_cast<size_t>(v) * kBytes + 32 + c] != 0) layers |= 1u << c;
            }
            return layers;
        };
        int at = 0;
        uint32_t all = 0;
        int next_vertex = 0;
        for (const TerrainChunkMesh::LayerRun& run : chunk->runs) {
            EXPECT_EQ(run.geometry->getVertices(0), chunk->run_vertices.get());
            EXPECT_EQ(run.geometry->getIndices(), chunk->run_indices.get());
            EXPECT_EQ(static_cast<int>(run.parts[0]), at);
            EXPECT_GT(static_cast<int>(run.parts[5]), at);
            std::set<uint16_t> used;
            for (int i = static_cast<int>(run.parts[0]); i < static_cast<int>(run.parts[5]); i += 3) {
                const uint32_t weighed =
                    layersOf(run_indices[i]) | layersOf(run_indices[i + 1]) | layersOf(run_indices[i + 2]);
                ASSERT_EQ(weighed & ~run.layers, 0u) << i;
                for (int k = 0; k < 3; ++k) {
                    used.insert(run_indices[i + k]);
                    ASSERT_EQ(
                        std::memcmp(copies + run_indices[i + k] * kBytes, vertices + indices[i + k] * kBytes, kBytes),
                        0)
                        << i + k;
                }
            }
            // The run's vertices are the ones after the previous run's, every one of them used.
            ASSERT_FALSE(used.empty());
            EXPECT_EQ(*used.begin(), next_vertex);
            EXPECT_EQ(*used.rbegin() + 1 - next_vertex, static_cast<int>(used.size()));
            next_vertex = *used.rbegin() + 1;
            at = static_cast<int>(run.parts[5]);
            all |= run.layers;
        }
        EXPECT_EQ(at, static_cast<int>(chunk->indices->GetNumIndices()));
        EXPECT_EQ(at, static_cast<int>(chunk->run_indices->GetNumIndices()));
        EXPECT_EQ(next_vertex, chunk->run_vertices->GetNumVertices());
        EXPECT_EQ(all, chunk->layers);
        // The whole chunk keeps the grid's own vertices.
        EXPECT_EQ(chunk->vertices->GetNumVertices(),
                  (ChunkedTerrain::kChunkSide + 2) * (ChunkedTerrain::kChunkSide + 2));
        chunk->run_indices->UnlockIndices();
        chunk->run_vertices->UnlockVertices();
        chunk->indices->UnlockIndices();
        chunk->vertices->UnlockVertices();
    }
}

// A chunk's skirt shows only where the node across its edge at its own level is not drawn: beside a neighbour of
// its level the edges meet vertex for vertex. Level 2 has 4 x 4 nodes from 5, numbered row by row.
TEST(ChunkSkirts, AnEdgeKeepsItsSkirtUnlessTheNodeOfItsLevelAcrossItIsDrawn) {
    const uint32_t first = firstNodeOfLevel(2);
    const auto at = [first](uint32_t column, uint32_t row) { return first + row * 4 + column; };
    struct Case {
        const char* name;
        uint32_t node;
        std::vector<uint32_t> drawn;
        uint32_t edges;
    };
    const Case cases[] = {
        {"all four neighbours drawn", at(1, 1), {at(1, 0), at(0, 1), at(1, 1), at(2, 1), at(1, 2)}, 0u},
        {"none drawn", at(1, 1), {at(1, 1)}, 15u},
        {"the west one only", at(1, 1), {at(0, 1), at(1, 1)}, 14u},
        {"the south one only", at(1, 1), {at(1, 0), at(1, 1)}, 13u},
        {"the east one only", at(1, 1), {at(1, 1), at(2, 1)}, 11u},
        {"the north one only", at(1, 1), {at(1, 1), at(1, 2)}, 7u},
        {"diagonal neighbours do not count", at(1, 1), {at(0, 0), at(2, 0), at(0, 2), at(2, 2)}, 15u},
        // Across the row's end lies the next row's first node: not a neighbour.
        {"the east edge of the quadtree", at(3, 1), {at(2, 1), at(0, 2), at(3, 0), at(3, 2)}, 4u},
        {"the west edge of the quadtree", at(0, 2), {at(3, 1), at(1, 2), at(0, 1), at(0, 3)}, 1u},
        {"the south west corner", at(0, 0), {at(1, 0), at(0, 1)}, 3u},
        {"the north east corner", at(3, 3), {at(2, 3), at(3, 2)}, 12u},
        // The parent and the children across an edge are other levels: the seam may open there.
        {"a coarser and a finer neighbour",
         at(1, 1),
         {nodeParent(at(2, 1)), firstNodeOfLevel(3) + 2 * 8 + 0, at(1, 0), at(1, 2)},
         5u},
        {"the root alone", 0u, {0u}, 15u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> drawn = c.drawn;
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(chunkSkirtEdges(c.node, drawn), c.edges);
    }
}

// A node finer than the cell asked for gives way to its nearest ancestor that is not: each once, the rest as they
// are, so that a selection covering the ground once still does. Level 2 has 4 x 4 nodes from 5, numbered row by row.
TEST(ChunkSelection, NodesFinerThanTheCellGiveWayToTheirNearestAncestorOnce) {
    const uint32_t first = firstNodeOfLevel(2);
    const auto at = [first](uint32_t column, uint32_t row) { return first + row * 4 + column; };
    const auto cell = [](uint32_t node) {
        const AABB box = nodeBounds(node);
        return (box.GetMax().x - box.GetMin().x) / static_cast<float>(ChunkedTerrain::kChunkSide - 1);
    };
    uint32_t children[4];
    nodeChildren(at(1, 1), children);
    uint32_t grandchildren[4];
    nodeChildren(children[2], grandchildren);
    const float level2 = cell(at(1, 1));
    struct Case {
        const char* name;
        std::vector<uint32_t> nodes;
        float finest;
        std::vector<uint32_t> expected;
    };
    const std::vector<uint32_t> mixed = {at(0, 1),         children[0],      children[1],      children[3],
                                         grandchildren[0], grandchildren[1], grandchildren[2], grandchildren[3]};
    const Case cases[] = {
        {"four children become their parent", {children[0], children[1], children[2], children[3]}, level2, {at(1, 1)}},
        {"a cell a little over the children's", {children[0], children[3]}, 0.6f * level2, {at(1, 1)}},
        {"children as fine as asked stay", {children[3], children[0]}, 0.5f * level2, {children[0], children[3]}},
        {"two levels finer and a coarse neighbour", mixed, level2, {at(1, 1), at(0, 1)}},
        {"the grandchildren alone rise to the children",
         mixed,
         0.5f * level2,
         {at(0, 1), children[0], children[1], children[2], children[3]}},
        {"a cell over the whole grid's", {children[0], at(3, 3)}, 1e9f, {0u}},
        {"no cell", {children[1], children[0], children[0]}, 0.0f, {children[0], children[1]}},
        {"a negative cell", {children[1]}, -level2, {children[1]}},
        {"a cell that is not a number", {children[1]}, std::nanf(""), {children[1]}},
        {"an endless cell", {children[1]}, std::numeric_limits<float>::infinity(), {children[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(coarsenChunkNodes(c.nodes, c.finest), expected);
    }
}

// The eye sees the front of the skirts whose edge it lies beyond; on an edge's line it sees the wall edge-on.
TEST(ChunkSkirts, TheEyeSeesTheSkirtsOfTheEdgesItLiesBeyond) {
    const AABB box(Point3D(0.0f, -100.0f, 0.0f), Point3D(64.0f, 100.0f, 64.0f));
    struct Case {
        Point3D eye;
        uint32_t edges;
    };
    const Case cases[] = {
        {Point3D(32.0f, 50.0f, 32.0f), 0u},  {Point3D(-1.0f, 50.0f, 32.0f), 1u},  {Point3D(32.0f, 500.0f, -1.0f), 2u},
        {Point3D(65.0f, 50.0f, 32.0f), 4u},  {Point3D(32.0f, -50.0f, 65.0f), 8u}, {Point3D(-1.0f, 50.0f, -1.0f), 3u},
        {Point3D(65.0f, 50.0f, 65.0f), 12u}, {Point3D(0.0f, 50.0f, 64.0f), 0u},   {Point3D(-1.0f, 50.0f, 70.0f), 9u},
        {Point3D(100.0f, 50.0f, -5.0f), 6u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << " " << c.eye.z);
        EXPECT_EQ(chunkFacingSkirts(box, c.eye), c.edges);
    }
}

// A run's span holds its ground and the skirts asked for, and as few others as one span can leave out: the west
// and south skirts lie before the ground, the east and north after it.
TEST(ChunkSkirts, ARunsSpanHoldsItsGroundAndTheSkirtsAskedFor) {
    const uint32_t parts[6] = {10, 16, 22, 100, 112, 118};
    struct Case {
        uint32_t edges;
        uint32_t first, end;
    };
    const Case cases[] = {
        {0u, 22, 100}, {1u, 10, 100},  {2u, 16, 100}, {3u, 10, 100},  {4u, 22, 112},
        {8u, 22, 118}, {12u, 22, 118}, {5u, 10, 112}, {10u, 16, 118}, {15u, 10, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edges);
        uint32_t first = 0, end = 0;
        chunkRunSpan(parts, c.edges, first, end);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(end, c.end);
    }
}

// The view's colour pass draws each run over the span its neighbours ask for; the runs' parts hold the skirts
// below their edges and the ground, in that order. A run that holds nothing to draw is left out.
TEST_F(ChunkDrawingTest, TheViewDrawsOnlyTheSkirtsWhoseNeighbourIsNotOfTheChunksLevel) {
    ASSERT_TRUE(gfx::Register(new LayerRecordingEffect()));
    gfx::Init();
    terrain_->Init("");
    ASSERT_NO_FATAL_FAILURE(loadFlatWithStripe(false));
    const ref_ptr<terrain_test::StillCamera> camera = lookingDownFrom(Point3D(-100.0f, 300.0f, -400.0f));
    layerDraws().clear();
    Effect::setEffectType(Effect::TT_DEFERRED);
    terrain_->UpdateFromCamera(camera.get());
    gfx::ExecuteDrawCommands(1, 19, false);
    std::vector<uint32_t> visible;
    for (uint32_t node : terrain_->getDrawnNodes()) {
        const TerrainChunkMesh* chunk = terrain_->getChunk(node);
        ASSERT_NE(chunk, nullptr);
        if (camera->AABBInFrustum(chunk->box) != AbstractCamera::CULL_OUTSIDE) visible.push_back(node);
    }
    std::sort(visible.begin(), visible.end());
    std::multiset<const GeoChunk*> want, got;
    for (const LayerDraw& draw : layerDraws()) got.insert(draw.chunk);
    constexpr size_t kBytes = ChunkedTerrain::kChunkVertexBytes;
    // Chunks that leave some skirt out, and chunks that keep some.
    int trimmed = 0, skirted = 0;
    for (uint32_t node : visible) {
        SCOPED_TRACE(node);
        const TerrainChunkMesh* chunk = terrain_->getChunk(node);
        const uint32_t edges = chunkSkirtEdges(node, visible) & chunkFacingSkirts(chunk->box, camera->getPosition());
        if (edges != 15u) ++trimmed;
        if (edges != 0u) ++skirted;
        const AABB box = nodeBounds(node);
        for (const TerrainChunkMesh::LayerRun& run : chunk->runs) {
            uint32_t first = 0, end = 0;
            chunkRunSpan(run.parts, edges, first, end);
            if (first < end) {
                want.insert(run.geometry.get());
                EXPECT_EQ(run.geometry->getRangeStart(), static_cast<int>(first));
                EXPECT_EQ(run.geometry->getRangeEnd(), static_cast<int>(end));
            }
            // Each triangle of a skirt's part holds a vertex hung below its edge (and the chunk's box); the
            // ground's none.
            const auto* vertices = static_cast<const uint8_t*>(run.geometry->getVertices(0)->LockVertices("test"));
            ASSERT_NE(vertices, nullptr);
            const auto* indices = static_cast<const uint16_t*>(run.geometry->getIndices()->LockIndices());
            ASSERT_NE(indices, nullptr);
            for (int part = 0; part < 5; ++part) {
                for (uint32_t i = run.parts[part]; i < run.parts[part + 1]; i += 3) {
                    // The edges (bit p for part p) that every hung vertex of the triangle lies on.
                    uint32_t sides = 31u;
                    int hung = 0;
                    for (int k = 0; k < 3; ++k) {
                        float p[3];
                        std::memcpy(p, vertices + indices[i + k] * kBytes, sizeof p);
                        if (p[1] >= chunk->box.GetMin().y) continue;
                        ++hung;
                        sides &= (p[0] == box.GetMin().x ? 1u : 0u) | (p[2] == box.GetMin().z ? 2u : 0u) |
                                 (p[0] == box.GetMax().x ? 8u : 0u) | (p[2] == box.GetMax().z ? 16u : 0u);
                    }
                    if (part == 2) {
                        ASSERT_EQ(hung, 0) << i;
                    } else {
                        ASSERT_GT(hung, 0) << i;
                        // A triangle at a corner may hang only the corner's vertex, which lies on two edges.
                        ASSERT_NE(sides & (1u << part), 0u) << i;
                    }
                }
            }
            run.geometry->getIndices()->UnlockIndices();
            run.geometry->getVertices(0)->UnlockVertices();
        }
    }
    EXPECT_EQ(got, want);
    EXPECT_GT(trimmed, 0);
    EXPECT_GT(skirted, 0);
}

// Beyond the height grid a chunk stands on the panorama grid round it (so a sea shows where that lies under its
// level), clamped to the panorama's square; over the grid, its edges included, on the grid.
TEST_F(ChunkDrawingTest, BeyondTheGridChunksStandOnThePanoramaGrid) {
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    // A flat grid 5 units up over [-128, 128].
    const std::vector<float> grid(65 * 65, 5.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(grid.data(), 65, 4.0f, false));
    // The land round it: a sea floor 20 units down at x = 0, rising 1 unit in 100 eastward.
    AbstractHeightField* around = terrain_->getPanoramaHeightField();
    ASSERT_EQ(around->getWidth(), ChunkedTerrain::kPanoramaSide);
    for (uint32_t r = 0; r < around->getHeight(); ++r) {
        for (uint32_t c = 0; c < around->getWidth(); ++c) {
            float x = 0.0f, z = 0.0f;
            around->mapToWorld(static_cast<int>(c), static_cast<int>(r), x, z);
            around->setHeightAt(c, r, -20.0f + 0.01f * x);
        }
    }
    struct Case {
        float x, z, height;
    };
    const Case cases[] = {{0.0f, 0.0f, 5.0f},      {128.0f, 128.0f, 5.0f},     {-128.0f, 60.0f, 5.0f},
                          {132.0f, 0.0f, -18.68f}, {-1000.0f, 300.0f, -30.0f}, {2048.0f, -2048.0f, 0.48f},
                          {3000.0f, 0.0f, 0.48f}};
    for (const Case& c : cases) {
        float height = NAN;
        Point3D normal;
        terrain_->chunkGround(c.x, c.z, height, normal);
        EXPECT_NEAR(height, c.height, 1e-3f) << c.x << ", " << c.z;
        EXPECT_NEAR(normal.x, c.height == 5.0f ? 0.0f : -0.01f, 1e-3f) << c.x << ", " << c.z;
        EXPECT_NEAR(normal.y, 1.0f, 1e-3f) << c.x << ", " << c.z;
    }
    // The level-2 node in the north-west corner lies wholly on the sea floor, x from -2048 to -1024.
    const TerrainChunkMesh* chunk = terrain_->getChunk(firstNodeOfLevel(2));
    ASSERT_NE(chunk, nullptr);
    EXPECT_NEAR(chunk->box.GetMin().y, -20.0f - 20.48f, 1e-3f);
    EXPECT_NEAR(chunk->box.GetMax().y, -20.0f - 10.24f, 1e-3f);
}

// A technique that keeps the chunks it is handed, in the order it draws them.
class OrderTechnique : public terrain_test::SilentTechnique {
public:
    void FillBuffer(const GeoChunk* chunk, const EffectParams&) override { drawn().push_back(chunk); }
    static std::vector<const GeoChunk*>& drawn() {
        static std::vector<const GeoChunk*> chunks;
        return chunks;
    }
};

class OrderBlendingEffect : public Effect {
public:
    OrderBlendingEffect() : Effect(1u) {}
    Effect* Clone() override { return new OrderBlendingEffect(); }
    const char* GetName() const override { return "TerrainMaterialBlendingEffect"; }
    void DefineTechniques() override { AddTechnique(new OrderTechnique(), "TerrainOrder", Effect::TT_FORWARD); }
};

// The ground is opaque and drawn nearest chunk first, so that the depth test turns away the hidden ground behind
// a hill before it is shaded: the picture is the same in any order. Seen low across rolling hills, many chunks
// at many distances.
TEST_F(ChunkDrawingTest, ChunksAreDrawnNearestFirst) {
    ASSERT_TRUE(gfx::Register(new OrderBlendingEffect()));
    gfx::Init();
    terrain_->Init("");
    std::vector<float> h(1025 * 1025);
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = 30.0f * std::sin(static_cast<float>(k % 1025) * 0.02f) * std::cos(static_cast<float>(k / 1025) * 0.03f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 1025, 4.0f, false));
    for (const Point3D& eye : {Point3D(0.0f, 60.0f, -1800.0f), Point3D(900.0f, 80.0f, 300.0f)}) {
        SCOPED_TRACE(eye.x);
        OrderTechnique::drawn().clear();
        const ref_ptr<terrain_test::StillCamera> camera =
            terrain_test::aimedCamera(eye, Point3D(-eye.x, -eye.y * 0.2f, -eye.z), 5000.0f);
        terrain_->UpdateFromCamera(camera.get());
        gfx::ExecuteDrawCommands(1, 19, false);
        std::map<const GeoChunk*, float> distance;
        for (uint32_t node : terrain_->getDrawnNodes()) {
            const TerrainChunkMesh* chunk = terrain_->getChunk(node);
            if (!chunk) continue;
            Point3D nearest;
            for (int a = 0; a < 3; ++a)
                nearest[a] = std::max(chunk->box.GetMin()[a], std::min(eye[a], chunk->box.GetMax()[a]));
            distance[chunk->geometry.get()] = std::sqrt(nearest.dist2(eye));
        }
        const std::vector<const GeoChunk*>& drawn = OrderTechnique::drawn();
        ASSERT_GT(drawn.size(), 8u);
        EXPECT_EQ(drawn.size(), static_cast<size_t>(ChunkedTerrain::visible_chunk_count_[0]));
        for (size_t k = 1; k < drawn.size(); ++k) {
            ASSERT_EQ(distance.count(drawn[k]), 1u);
            EXPECT_LE(distance[drawn[k - 1]], distance[drawn[k]]) << "chunk " << k;
        }
        EXPECT_LT(distance[drawn.front()], distance[drawn.back()]);
    }
}

// A sun cascade is read only round its slice of the view: in the sun's depth pass the terrain hands on only the
// chunks that reach inside its camera's caster walls, skirt and all, and every other pass keeps them all.
TEST_F(ChunkDrawingTest, ASunCascadeTakesOnlyTheChunksInsideItsCasterWalls) {
    struct Restore {
        ~Restore() { Effect::setEffectType(Effect::TT_FORWARD); }
    } restore;
    ref_ptr<ShadowCascadeCam> cascade;
    ASSERT_NO_FATAL_FAILURE(loadSlopeUnderACascade(cascade));
    const auto handed = [&](Effect::TechniqueType pass) {
        Effect::setEffectType(pass);
        terrain_->UpdateFromCamera(cascade.get());
        return ChunkedTerrain::visible_chunk_count_[ChunkedTerrain::isMainPass(pass) ? 0 : 1];
    };
    const int all = handed(Effect::TT_SHADOW_DEPTH);
    ASSERT_GT(all, 4);
    EXPECT_EQ(handed(Effect::TT_FORWARD), all);
    // The ground beyond x = 100, the wall leaning over it so that a chunk's skirt, lower than the chunk, reaches
    // further in than the chunk itself.
    const Point3D normal = Point3D(1.0f, -0.5f, 0.0f).getNormalized();
    const float distance = -100.0f * normal.x;
    cascade->setCasterWalls({Point4D(normal.x, normal.y, normal.z, distance)});
    int inside = 0;
    for (uint32_t node : terrain_->getDrawnNodes()) {
        const TerrainChunkMesh* chunk = terrain_->getChunk(node);
        if (!chunk || cascade->AABBInFrustum(chunk->box) == AbstractCamera::CULL_OUTSIDE) continue;
        const AABB& box = chunk->box;
        const float step = (box.GetMax().x - box.GetMin().x) / static_cast<float>(ChunkedTerrain::kChunkSide - 1);
        const float skirtBottom = box.GetMin().y - 2.0f * std::max(step, 4.0f);
        // The corner of the box and its skirt furthest inside the wall.
        if (normal.x * box.GetMax().x + normal.y * skirtBottom + distance >= 0.0f) ++inside;
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, all);
    EXPECT_EQ(handed(Effect::TT_SHADOW_DEPTH), inside);
    EXPECT_EQ(handed(Effect::TT_FORWARD), all) << "the walls are the sun's alone";
}

// A sun cascade draws no chunk whose grid cell spans fewer than kShadowCellTexels of its texels: the eye's finer
// chunks give way to their ancestors there, and every other pass, and a cascade whose texels are not known, keep
// the eye's selection.
TEST_F(ChunkDrawingTest, ASunCascadeDrawsNoChunkFinerThanItsTexelsHold) {
    struct Restore {
        ~Restore() { Effect::setEffectType(Effect::TT_FORWARD); }
    } restore;
    ref_ptr<ShadowCascadeCam> cascade;
    ASSERT_NO_FATAL_FAILURE(loadSlopeUnderACascade(cascade));
    const auto cell = [](uint32_t node) {
        const AABB box = nodeBounds(node);
        return (box.GetMax().x - box.GetMin().x) / static_cast<float>(ChunkedTerrain::kChunkSide - 1);
    };
    const auto drawn = [&](Effect::TechniqueType pass) {
        Effect::setEffectType(pass);
        terrain_->UpdateFromCamera(cascade.get());
        return terrain_->getDrawnNodes();
    };
    std::vector<uint32_t> eyes = drawn(Effect::TT_FORWARD);
    std::sort(eyes.begin(), eyes.end());
    ASSERT_GT(eyes.size(), 4u);
    float finest = std::numeric_limits<float>::max(), coarsest = 0.0f;
    for (uint32_t node : eyes) {
        finest = std::min(finest, cell(node));
        coarsest = std::max(coarsest, cell(node));
    }
    ASSERT_LT(finest, coarsest) << "the eye's selection has chunks of several levels";
    std::vector<uint32_t> unknown = drawn(Effect::TT_SHADOW_DEPTH);
    std::sort(unknown.begin(), unknown.end());
    EXPECT_EQ(unknown, eyes) << "no texel size, no coarser ground";
    // Texels for which the finest chunks' cells are a little short.
    const float texel = 1.5f * finest / ChunkedTerrain::kShadowCellTexels;
    cascade->setTexelSize(texel);
    const std::vector<uint32_t> sun = drawn(Effect::TT_SHADOW_DEPTH);
    EXPECT_EQ(sun, coarsenChunkNodes(eyes, ChunkedTerrain::kShadowCellTexels * texel));
    EXPECT_LT(sun.size(), eyes.size());
    for (uint32_t node : sun) {
        EXPECT_GE(cell(node), ChunkedTerrain::kShadowCellTexels * texel) << "node " << node;
    }
    std::vector<uint32_t> forward = drawn(Effect::TT_FORWARD);
    std::sort(forward.begin(), forward.end());
    EXPECT_EQ(forward, eyes) << "the texels are the sun's alone";
}

TEST_F(ChunkDrawingTest, TheEnginesBlendingEffectTakesTheChunks) {
    ASSERT_TRUE(gfx::Register(new TerrainMaterialBlendingEffect()));
    gfx::Init();
    terrain_->Init("");
    ASSERT_NE(terrain_->getBaseEffect(), nullptr);
    EXPECT_TRUE(terrain_->getBaseEffect()->IsValid(Effect::TT_FORWARD));
    // The deferred variant serves only the deferred renderer, so under this forward one there is none.
    EXPECT_FALSE(terrain_->getBaseEffect()->IsValid(Effect::TT_DEFERRED));
    std::vector<float> flat(1025 * 1025, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), 1025, 4.0f, false));
    terrain_->UpdateFromCamera(lookingDownFrom(Point3D(0.0f, 400.0f, -600.0f)).get());
    EXPECT_GT(terrain_->getBaseEffect()->getNumDrawCommands(), 0u);
    EXPECT_EQ(ChunkedTerrain::chunkVertexDescription().getStride(), ChunkedTerrain::kChunkVertexBytes);
}

TEST_F(ChunkDrawingTest, DecalsInViewAreDrawnAtStrengthNearTheCamera) {
    terrain_->Init("");
    const std::vector<float> flat(33 * 33, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), 33, 4.0f, false));
    DecalObject* decal = DecalObject::createEmptyDecal();
    DecalDataDescription& d = decal->getDescription();
    d.type_ = DecalDataDescription::DECAL_QUAD;
    d.control_points_ = {{-5, 0, 40, 1}, {5, 0, 40, 1}, {-5, 0, 50, 1}, {5, 0, 50, 1}};
    ASSERT_TRUE(d.bakeGeometry());
    ASSERT_TRUE(decal->buildBuffers(nullptr, nullptr, false));
    terrain_->getAlignedDecalScene()->insert(decal);
    const ref_ptr<terrain_test::StillCamera> camera = lookingDownFrom(Point3D(0.0f, 30.0f, 0.0f));
    ASSERT_NE(camera->AABBInFrustum(decal->getBound()), AbstractCamera::CULL_OUTSIDE);
    decal->getChunk()->getEffectParams().Set(EffectParams::FLOAT_PARAM_4, -1.0f);
    terrain_->UpdateFromCamera(camera.get());
    // About 50 units away of its 300: full strength, not faded out.
    EXPECT_FLOAT_EQ(decal->getChunk()->getEffectParams().Get(EffectParams::FLOAT_PARAM_4), 1.0f);
}

TEST_F(ChunkDrawingTest, WithoutTheTerrainEffectNothingIsSubmitted) {
    terrain_->Init("");
    EXPECT_EQ(terrain_->getBaseEffect(), nullptr);
    const std::vector<float> flat(33 * 33, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), 33, 4.0f, false));
    terrain_->UpdateFromCamera(lookingDownFrom(Point3D(0.0f, 100.0f, -100.0f)).get());
    EXPECT_EQ(ChunkedTerrain::visible_chunk_count_[0], 0);
}

// A level without a terrain of its own lays its ground at height 0, where the module's flat grid would lie.
TEST_F(ChunkDrawingTest, UntilAGridIsLoadedNoChunkIsDrawn) {
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    EXPECT_FALSE(terrain_->hasLoadedHeights());
    const ref_ptr<terrain_test::StillCamera> camera = lookingDownFrom(Point3D(0.0f, 400.0f, -600.0f));
    terrain_->UpdateFromCamera(camera.get());
    EXPECT_EQ(ChunkedTerrain::visible_chunk_count_[0], 0);
    EXPECT_EQ(terrain_->getBaseEffect()->getNumDrawCommands(), 0u);
    const std::vector<float> flat(1025 * 1025, 0.0f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(flat.data(), 1025, 4.0f, false));
    EXPECT_TRUE(terrain_->hasLoadedHeights());
    terrain_->UpdateFromCamera(camera.get());
    EXPECT_GT(ChunkedTerrain::visible_chunk_count_[0], 0);
    // A new start forgets the grid.
    terrain_->Init("");
    EXPECT_FALSE(terrain_->hasLoadedHeights());
}

}  // namespace

// The view's earth: an eye 2 m up looking along +z through a picture 90° each way, and a wall of earth 20 wide
// across x, from z 20 to 30, up to height 10 and down to -50. A box is hidden only when every ray to it meets the
// wall first, and it lies in front of the eye; what lies outside the picture is out of sight.
struct OcclusionCase {
    const char* name;
    Point3D low, high;
    bool hidden;
};

TEST(GroundOcclusion, ABoxIsHiddenOnlyWhollyBehindTheEarth) {
    const OcclusionCase cases[] = {
        {"behind the wall, below its crest", Point3D(-5, 0, 50), Point3D(5, 5, 60), true},
        {"behind the wall, deep below it", Point3D(-5, -30, 80), Point3D(5, -20, 90), true},
        {"inside the wall", Point3D(-5, 0, 22), Point3D(5, 5, 28), true},
        {"behind the wall, rising over its crest", Point3D(-5, 0, 50), Point3D(5, 40, 60), false},
        {"behind the wall, a corner over its crest", Point3D(-5, 0, 50), Point3D(5, 21.5f, 60), false},
        {"behind the wall, one end past its side", Point3D(-5, 0, 50), Point3D(30, 5, 60), false},
        {"beside the wall", Point3D(30, 0, 50), Point3D(40, 5, 60), false},
        {"in front of the wall", Point3D(-5, 0, 5), Point3D(5, 5, 15), false},
        {"through the wall's front", Point3D(-5, 0, 15), Point3D(5, 5, 25), false},
        {"round the eye", Point3D(-5, 0, -5), Point3D(5, 5, 60), false},
        {"behind the eye", Point3D(-5, 0, -60), Point3D(5, 5, -50), false},
    };
    const AABB outside(Point3D(300, 0, 50), Point3D(320, 5, 60));
    GroundOcclusion occlusion;
    occlusion.begin(Point3D(0, 2, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1), 1.0f, 1.0f);
    EXPECT_EQ(occlusion.coveredCells(), 0);
    for (const OcclusionCase& c : cases) EXPECT_FALSE(occlusion.hides(AABB(c.low, c.high))) << c.name;
    EXPECT_TRUE(occlusion.hides(outside)) << "out of the picture is out of sight";
    occlusion.addColumn(-10, 20, 10, 30, 10, -50);
    EXPECT_GT(occlusion.coveredCells(), 0);
    for (const OcclusionCase& c : cases) EXPECT_EQ(occlusion.hides(AABB(c.low, c.high)), c.hidden) << c.name;
    EXPECT_TRUE(occlusion.hides(outside));
    // A new view forgets the earth.
    occlusion.begin(Point3D(0, 2, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1), 1.0f, 1.0f);
    EXPECT_FALSE(occlusion.hides(AABB(cases[0].low, cases[0].high)));
}

// The earth's faces the eye sees the outside of: from above its top too, from beside only its sides. Seen from
// above, a column hides what lies below its top beyond it, seen from beside what lies behind its near side; a box
// seen over its top is hidden from neither, and one beyond the top's far edge only from below the top.
TEST(GroundOcclusion, AColumnHidesByTheFacesTheEyeSeesTheOutsideOf) {
    const AABB under(Point3D(-2, -20, 45), Point3D(2, -10, 50));
    const AABB over(Point3D(-2, 30, 45), Point3D(2, 32, 50));
    const AABB beyondTopEdge(Point3D(-2, 0, 45), Point3D(2, 2, 50));
    struct Eye {
        const char* name;
        float height;
        bool under, over, beyond_top_edge;
    };
    for (const Eye& e : {Eye{"above the top", 20.0f, true, false, false}, Eye{"below the top", 2.0f, true, false, true},
                         Eye{"level with the box over it", 31.0f, true, false, false}}) {
        GroundOcclusion occlusion;
        occlusion.begin(Point3D(0, e.height, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1), 1.5f, 1.5f);
        occlusion.addColumn(-10, 10, 10, 40, 5, -50);
        EXPECT_EQ(occlusion.hides(under), e.under) << e.name;
        EXPECT_EQ(occlusion.hides(over), e.over) << e.name;
        EXPECT_EQ(occlusion.hides(beyondTopEdge), e.beyond_top_edge) << e.name;
    }
    // A column of no height has its top alone; one of no extent nothing.
    GroundOcclusion flat;
    flat.begin(Point3D(0, 20, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1), 1.5f, 1.5f);
    flat.addColumn(-10, 10, 10, 40, 5, 5);
    EXPECT_GT(flat.coveredCells(), 0);
    flat.begin(Point3D(0, 20, 0), Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1), 1.5f, 1.5f);
    flat.addColumn(10, 10, 10, 40, 5, -50);
    EXPECT_EQ(flat.coveredCells(), 0);
}

// Seen low across rolling hills, the colour passes leave out the chunks the nearer ground hides: each of them
// wholly, every vertex of its ground seen along a ray that goes under the ground well before it. Without the
// switch, from an eye below the ground, or in the other passes, every chunk in view goes on.
TEST_F(ChunkDrawingTest, TheViewLeavesOutTheChunksTheNearerGroundHides) {
    struct Restore {
        bool culling = ChunkedTerrain::occlusionCullingEnabled;
        ~Restore() {
            ChunkedTerrain::occlusionCullingEnabled = culling;
            Effect::setEffectType(Effect::TT_FORWARD);
        }
    } restore;
    ASSERT_TRUE(gfx::Register(new terrain_test::StandInBlendingEffect({Effect::TT_FORWARD, Effect::TT_DEFERRED})));
    gfx::Init();
    terrain_->Init("");
    std::vector<float> h(1025 * 1025);
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = 30.0f * std::sin(static_cast<float>(k % 1025) * 0.02f) * std::cos(static_cast<float>(k / 1025) * 0.03f);
    ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), 1025, 4.0f, false));
    const auto groundAt = [&](float x, float z) {
        float y = 0.0f;
        Point3D normal;
        terrain_->chunkGround(x, z, y, normal);
        return y;
    };
    size_t all_hidden = 0;
    int seen = 0;
    for (const Point3D& at : {Point3D(0.0f, 8.0f, -1800.0f), Point3D(900.0f, 6.0f, 300.0f)}) {
        SCOPED_TRACE(at.x);
        const Point3D eye(at.x, groundAt(at.x, at.z) + at.y, at.z);
        const auto handed = [&](const AbstractCamera& camera, Effect::TechniqueType pass, bool culling) {
            ChunkedTerrain::occlusionCullingEnabled = culling;
            Effect::setEffectType(pass);
            terrain_->UpdateFromCamera(&camera);
            return ChunkedTerrain::visible_chunk_count_[ChunkedTerrain::isMainPass(pass) ? 0 : 1];
        };
        const ref_ptr<terrain_test::StillCamera> camera =
            terrain_test::aimedCamera(eye, Point3D(-eye.x, 0.0f, -eye.z), 5000.0f);
        const int all = handed(*camera, Effect::TT_DEFERRED, false);
        EXPECT_TRUE(terrain_->getHiddenNodes().empty());
        EXPECT_EQ(handed(*camera, Effect::TT_ENVIRONMENT, true), all);
        EXPECT_EQ(handed(*camera, Effect::TT_FORWARD, true) + static_cast<int>(terrain_->getHiddenNodes().size()), all);
        const int drawn = handed(*camera, Effect::TT_DEFERRED, true);
        const std::vector<uint32_t> hidden = terrain_->getHiddenNodes();
        EXPECT_GE(hidden.size(), 1u);
        all_hidden += hidden.size();
        EXPECT_EQ(drawn + static_cast<int>(hidden.size()), all);
        for (uint32_t node : hidden) {
            EXPECT_TRUE(std::find(terrain_->getDrawnNodes().begin(), terrain_->getDrawnNodes().end(), node) !=
                        terrain_->getDrawnNodes().end());
            const TerrainChunkMesh* chunk = terrain_->getChunk(node);
            ASSERT_NE(chunk, nullptr);
            const AABB& box = chunk->box;
            const float step = (box.GetMax().x - box.GetMin().x) / static_cast<float>(ChunkedTerrain::kChunkSide - 1);
            for (int j = 0; j < ChunkedTerrain::kChunkSide; ++j) {
                for (int i = 0; i < ChunkedTerrain::kChunkSide; ++i) {
                    const float x = box.GetMin().x + step * static_cast<float>(i);
                    const float z = box.GetMin().z + step * static_cast<float>(j);
                    const Point3D p(x, groundAt(x, z), z);
                    // What lies outside the view is not drawn anyway.
                    if (!camera->PointInFrustum(p.x, p.y, p.z)) continue;
                    ++seen;
                    bool under = false;
                    for (int s = 1; s <= 400 && !under; ++s) {
                        const Point3D q = eye + (p - eye) * (0.95f * static_cast<float>(s) / 400.0f);
                        under = q.y < groundAt(q.x, q.z) - 0.05f;
                    }
                    ASSERT_TRUE(under) << "node " << node << " vertex " << i << ", " << j;
                }
            }
        }
        // From under the ground nothing is left out.
        const Point3D buried(eye.x, groundAt(eye.x, eye.z) - 3.0f, eye.z);
        const ref_ptr<terrain_test::StillCamera> below =
            terrain_test::aimedCamera(buried, Point3D(-eye.x, 0.0f, -eye.z), 5000.0f);
        handed(*below, Effect::TT_DEFERRED, true);
        EXPECT_TRUE(terrain_->getHiddenNodes().empty());
    }
    EXPECT_GE(all_hidden, 4u);
    EXPECT_GT(seen, 200);
}
