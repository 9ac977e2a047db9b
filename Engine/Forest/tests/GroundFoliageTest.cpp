// The foliage grid, plant vertices and light, placement, baking, culling with
// distance thinning and the unloading of streamed cells.
#include <win32/win32_crt.h>
#include <win32/win32_render_rand.h>

#include <cmath>
#include <cstring>

#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/Technique.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/environment/Environment.h"
#include "FoliageTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

using GroundFoliageTest = FoliageFixture;

// Sixteen cells over 1000 units give 1000 / 16 = 62 whole units a cell, so the grid shrinks to 62
// x 16 = 992 units and spans -496 to 496 around the origin.
TEST_F(GroundFoliageTest, GridSizesAndCellLookup) {
    ASSERT_TRUE(foliage_->buildStructur(16, 1000));
    EXPECT_EQ(foliage_->getCellSize(), 62);
    EXPECT_EQ(foliage_->getWorldSize(), 992);
    EXPECT_TRUE(foliage_->hasCellStructur());
    struct Case {
        Point3D p;
        int32_t cx, cz;
    };
    // A coordinate maps to (p + 496) / 62, rounded down: 495 gives 991 / 62 = 15 and 100 gives 596
    // / 62 = 9. Positions off the grid land in the border cell and a NaN in cell 0.
    const Case cases[] = {
        {{0, 0, 0}, 8, 8},         {{-496, 0, -496}, 0, 0},         {{495, 0, 495}, 15, 15},
        {{-5000, 0, 9000}, 0, 15}, {{std::nanf(""), 0, 100}, 0, 9},
    };
    for (const Case& c : cases) {
        int32_t cx, cz;
        foliage_->getCellCoordFromPos(c.p, cx, cz);
        EXPECT_EQ(cx, c.cx) << c.p.x;
        EXPECT_EQ(cz, c.cz) << c.p.z;
    }
    EXPECT_EQ(foliage_->getCellFromPos(Point3D(-5000, 0, 9000)), foliage_->getCell(0, 15));
    LogCapture log;
    // Zero and negative widths are refused, 513 cells are too many although each would be 194
    // units wide, and 8 cells over 7 units would leave a cell size of 0. The grid built above is
    // gone after the first refusal, so lookups return null from then on.
    for (const auto& [w, s] : {std::pair{0, 100}, {-3, 100}, {513, 100000}, {8, 7}}) {
        EXPECT_FALSE(foliage_->buildStructur(w, s)) << w;
        EXPECT_FALSE(foliage_->hasCellStructur());
        EXPECT_EQ(foliage_->getCellFromPos(Point3D()), nullptr);
    }
    EXPECT_TRUE(log.has({"ground foliage", "refused"}));
}

// Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4: 1.0, 0.5 and 0.0 become 31 x 1024
// + 15 x 32 + 0 = 32224. 0.5 x 31 = 15.5 loses its fraction, which is why green reads back as 15 /
// 31. Values outside 0..1 are clamped.
TEST_F(GroundFoliageTest, LightPacksIntoFiveBitsAChannel) {
    EXPECT_EQ(FoliageInstance::bakeLighting(1.0f, 0.5f, 0.0f), 32224);
    EXPECT_EQ(FoliageInstance::bakeLighting(7.0f, -1.0f, 1.0f), 31 * 1024 + 31);
    float r, g, b;
    FoliageInstance::unbakeLighting(32224, r, g, b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 15.0f / 31.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
}

// A plant is four vertices of 12 bytes: three 16-bit position values, the packed light at byte 6,
// then corner x, corner y, u and v as single bytes.
TEST_F(GroundFoliageTest, PlantVerticesQuantiseAndClampTheBillboard) {
    const std::vector<FoliageType> types = {{30.0f, 4.0f, 0.5f, 0.25f, 0.25f, 0.5f}};
    const FoliageInstance plant(0, Point3D(1024.0f, 256.0f, -2048.0f), Point4D(1, 0.5f, 0, 0), 1.0f, false);
    uint8_t v[48] = {};
    plant.FillVertexBufferObject(v, 0, types);
    int16_t x, y, z;
    std::memcpy(&x, v, 2);
    std::memcpy(&y, v + 2, 2);
    std::memcpy(&z, v + 4, 2);
    // Horizontal values scale by 32767 / 2048 and height by 32767 / 512, so 1024 and 256 both come
    // out at 16383.5 and are cut to 16383; -2048 is the end of the range.
    EXPECT_EQ(x, 16383);
    EXPECT_EQ(y, 16383);
    EXPECT_EQ(z, -32767);
    // Width 30 is drawn 10 wide: h = 127; height 4 gives t = 102.
    const int cornerX[4] = {0, 254, 254, 0}, cornerY[4] = {0, 0, 102, 102};
    // The texture origin and extent are turned into bytes separately and then added: v is 0.25 x
    // 255 = 63 plus 0.5 x 255 = 127, which makes 190, where 0.75 x 255 would give 191.
    const int u[4] = {127 + 63, 127, 127, 127 + 63}, vv[4] = {63 + 127, 63 + 127, 63, 63};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[12 * k + 8], cornerX[k]) << k;
        EXPECT_EQ(v[12 * k + 9], cornerY[k]) << k;
        EXPECT_EQ(v[12 * k + 10], u[k]) << k;
        EXPECT_EQ(v[12 * k + 11], vv[k]) << k;
        EXPECT_EQ(std::memcmp(v + 12 * k, v, 8), 0);
    }
    const FoliageInstance flipped(0, Point3D(), Point4D(), 0.5f, true);
    flipped.FillVertexBufferObject(v, 0, types);
    // A flipped plant swaps the u of its left and right corners: byte 10 is the u of vertex 0 and
    // byte 22 that of vertex 1.
    EXPECT_EQ(v[10], 127);
    EXPECT_EQ(v[22], 127 + 63);
    EXPECT_EQ(v[8], 0);  // 30 x 0.5 = 15 is still drawn 10 wide
}

// A flat height field at 3 with a steep ridge along x = 10.
class RidgeTerrain : public AbstractTerrain {
public:
    RidgeTerrain() {
        field_.setVertexSpacing(1.0f);
        for (uint32_t j = 0; j < 65; ++j) {
            // Sample i lies at x = i - 32, so i = 41 (x = 9) is still at 3 and i = 42 (x = 10)
            // jumps to 8, with 5 more units of height for each further sample.
            for (uint32_t i = 0; i < 65; ++i) field_.setHeightAt(i, j, i >= 42 ? 3.0f + 5.0f * (i - 41) : 3.0f);
        }
        // The foliage finds the terrain through this shared pointer, so constructing the object is
        // enough to put plants on it. The destructor must clear it, or later tests would reach a
        // dead terrain.
        current_terrain_ = this;
    }
    ~RidgeTerrain() override { current_terrain_ = nullptr; }
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool loadMaterialMap(const std::string&) override { return false; }
    bool setMaterialFile(const std::string&) override { return false; }
    ENTITY_TYPE_OPERATIONS(RidgeTerrain)
    void Init(const char*) override {}
    void Render() override {}
    AbstractHeightField* getHeightField() override { return &field_; }
    bool getNormal(float x, float z, Point3D& n) const override {
        float cx, cz;
        field_.worldToMapF(x, z, cx, cz);
        field_.computeNormal(cx, cz, n);
        return true;
    }

private:
    HeightFieldT<float*> field_{65, 65};
};

TEST_F(GroundFoliageTest, SeededPlacementFollowsTheTerrainAndItsLimits) {
    foliage_->addFoliageType({1.0f, 1.0f, 0, 0, 1, 1});
    const AABB area(Point3D(-20, 0, -20), Point3D(20, 0, 20));
    EXPECT_FALSE(foliage_->generateFoliage(0, area, 0.1f, 1, 1, 1, 0, 100, -100, Point4D()));  // no cells
    ASSERT_TRUE(foliage_->buildStructur(8, 64));
    EXPECT_FALSE(foliage_->generateFoliage(1, area, 0.1f, 1, 1, 1, 0, 100, -100, Point4D()));  // no such type
    const auto count = [&] {
        size_t n = 0;
        for (int32_t k = 0; k < 64; ++k) n += foliage_->getFoliageCell()[k].instances_.size();
        return n;
    };
    EXPECT_EQ(count(), 0u);
    crt_render_srand(45);
    crt_srand(3);
    // The first number after seed 3 is noted, then the stream is rewound to the same seed; a
    // single game number used up by generateFoliage would make the next crt_rand differ. Placement
    // follows the render seed 45 instead.
    const int gameNext = crt_rand();
    crt_srand(3);
    ASSERT_TRUE(foliage_->generateFoliage(0, area, 0.1f, 2.0f, 0.5f, 1, 0, 100, -100, Point4D()));
    // Without a terrain every attempt is kept: 40 x 40 x 0.1.
    EXPECT_EQ(count(), 160u);
    EXPECT_EQ(crt_rand(), gameNext) << "the plants leave the game's random stream where it was";
    for (int32_t k = 0; k < 64; ++k) {
        for (const FoliageInstance& plant : foliage_->getFoliageCell()[k].instances_) {
            EXPECT_EQ(foliage_->getCellFromPos(plant.getPosition()), foliage_->getFoliageCell() + k);
            EXPECT_GE(plant.getScale(), 0.5f);
            EXPECT_LE(plant.getScale(), 2.0f);
        }
    }
    // The same seed places the same plants.
    const Point3D first = foliage_->getCellFromPos(Point3D(-19, 0, -19))->instances_.empty()
                              ? Point3D()
                              : foliage_->getCellFromPos(Point3D(-19, 0, -19))->instances_[0].getPosition();
    // Clearing first makes index 0 a plant of the second run; otherwise the comparison could meet
    // the first run's plant again.
    foliage_->clearBuildContainer();
    crt_render_srand(45);
    ASSERT_TRUE(foliage_->generateFoliage(0, area, 0.1f, 2.0f, 0.5f, 1, 0, 100, -100, Point4D()));
    if (!foliage_->getCellFromPos(Point3D(-19, 0, -19))->instances_.empty()) {
        EXPECT_FLOAT_EQ(foliage_->getCellFromPos(Point3D(-19, 0, -19))->instances_[0].getPosition().x, first.x);
    }
    // On the terrain, the ridge (beyond x = 10) is too steep and nothing is placed there.
    foliage_->clearBuildContainer();
    {
        RidgeTerrain terrain;
        crt_render_srand(7);
        ASSERT_TRUE(foliage_->generateFoliage(0, area, 0.1f, 1, 1, 0.1f, 0, 100, -100, Point4D()));
    }
    size_t placed = 0;
    for (int32_t k = 0; k < 64; ++k) {
        for (const FoliageInstance& plant : foliage_->getFoliageCell()[k].instances_) {
            EXPECT_LT(plant.getPosition().x, 10.5f);
            EXPECT_FLOAT_EQ(plant.getPosition().y, 3.0f);
            ++placed;
        }
    }
    // The flat ground takes up about three quarters of the 40 units in x, so some 120 of the 160
    // attempts can be expected to stay; the wide bounds allow for the random spots.
    EXPECT_GT(placed, 50u);
    EXPECT_LT(placed, 160u);
    // Past the range the vertices can hold, placement is refused.
    LogCapture log;
    EXPECT_FALSE(foliage_->generateFoliage(0, AABB(Point3D(2000, 0, 0), Point3D(2100, 0, 10)), 0.1f, 1, 1, 1, 0, 100,
                                           -100, Point4D()));
    EXPECT_TRUE(log.has({"leaves the +-2048 units"}));
}

TEST_F(GroundFoliageTest, BakingFillsOneBufferPerCell) {
    plantSmallField();
    EXPECT_EQ(foliage_->getNumPlants(), 6);
    EXPECT_EQ(foliage_->getNumUsedVBBytes(), 6 * 48);
    // Cells are 64 / 4 = 16 units wide, so the plants at (5, 5), (6, 7) and (7, 4) share column (5
    // + 32) / 16 = 2 and row 2.
    const FoliageCell* middle = foliage_->getCellFromPos(Point3D(5, 0, 5));
    ASSERT_TRUE(middle->vertex_buffer_);
    EXPECT_EQ(middle->plant_count_, 3);
    EXPECT_EQ(middle->state_, FoliageCell::READY);
    // Baking moves the plants into the vertex buffer and empties the list, so code that rebuilds a
    // cell has to fill instances_ again first.
    EXPECT_TRUE(middle->instances_.empty());
    EXPECT_FLOAT_EQ(middle->bounds_.GetMin().x, 5.0f);
    EXPECT_FLOAT_EQ(middle->bounds_.GetMax().z, 7.0f);
    EXPECT_FALSE(foliage_->getCellFromPos(Point3D(-30, 0, 30))->vertex_buffer_);
    EXPECT_FALSE(GroundFoliage::createFoliageVertexbuffer(40001));
    EXPECT_TRUE(GroundFoliage::createFoliageVertexbuffer(40000));
    // A cell rebuilt without instances loses its buffer.
    FoliageCell* corner = foliage_->getCellFromPos(Point3D(-30, 0, -30));
    // The first bake emptied the corner's list, so this rebuild finds no plants and drops the old
    // buffer instead of keeping it.
    foliage_->buildIndividualCell(corner);
    EXPECT_FALSE(corner->vertex_buffer_);
}

class Camera : public AbstractCamera {
public:
    Camera() : AbstractCamera("foliage_camera") {}
    void FrameMove(const FrameContext&) override {}
};

// A camera at (x, 2, z) looking along +z.
ref_ptr<Camera> cameraAt(float x, float z) {
    ref_ptr<Camera> camera = new Camera();
    matrix_t m;
    // The matrix holds the direction opposite to the view, so a forward of -z looks along +z.
    m.setForward(Point3D(0.0f, 0.0f, -1.0f));
    m.setSideways(Point3D(-1.0f, 0.0f, 0.0f));
    m.setTrans(Point3D(x, 2.0f, z));
    camera->SetCameraMatrix(m);
    camera->setPerspective(90.0f, 1.0f, 1.0f, 1000.0f);
    return camera;
}

TEST_F(GroundFoliageTest, DistanceThinsACellToAPrefixOfItsPlants) {
    plantSmallField();
    Effect::setEffectType(Effect::TT_FORWARD);
    // The middle cell (3 plants, 12 vertices) centred near (6, 1.5, 5.5).
    struct Case {
        float fadeStart, fadeRange;
        int32_t drawn;  // 0: not drawn
    };
    const Case cases[] = {
        {100.0f, 80.0f, 12},  // near: everything
        {0.0f, 30.0f, 0},     // beyond the range: faded out
    };
    ref_ptr<Camera> camera = cameraAt(6.0f, -20.0f);
    // The distance runs from the camera to the centre of the cell's bounds: sqrt(0.5 x 0.5 + 25.5
    // x 25.5), about 25.5. The share kept is 1 - (d - fadeStart) / fadeRange, so start 0 and range
    // 30 leave 0.15 of the 12 vertices, 1.8, too few to draw.
    const float d =
        std::sqrt(foliage_->getCellFromPos(Point3D(5, 0, 5))->bounds_.GetCenter().dist2(Point3D(6, 2, -20)));
    for (const Case& c : cases) {
        foliage_->setLod(c.fadeStart, c.fadeRange);
        foliage_->UpdateFromCamera(camera.get());
        int32_t drawn = 0;
        for (const auto& [index, n] : foliage_->collectDraws()) {
            if (foliage_->getFoliageCell() + index == foliage_->getCellFromPos(Point3D(5, 0, 5))) drawn = n;
        }
        EXPECT_EQ(drawn, c.drawn) << c.fadeStart;
    }
    // A fade that leaves 3 vertices or fewer draws nothing; 4 draw one plant.
    for (const auto& [vertices, expected] : {std::pair{3.5f, 0}, {4.2f, 4}, {6.9f, 6}}) {
        // fade = vertices / 12 at distance d
        const float fade = vertices / 12.0f;
        // Solves the fade for its start: for 4.2 vertices the fade is 0.35 and the start lies 6.5
        // units short of d. The count loses its fraction but is not rounded to whole plants, so
        // 6.9 gives 6 vertices. The inputs stay clear of whole numbers, so float error in d cannot
        // tip a result.
        foliage_->setLod(d - 10.0f * (1.0f - fade), 10.0f);
        foliage_->UpdateFromCamera(camera.get());
        int32_t drawn = 0;
        for (const auto& [index, n] : foliage_->collectDraws()) {
            if (foliage_->getFoliageCell() + index == foliage_->getCellFromPos(Point3D(5, 0, 5))) drawn = n;
        }
        EXPECT_EQ(drawn, expected) << vertices;
    }
}

// A stand-in for the foliage effect whose techniques only keep their draws.
class KeptTechnique : public Technique {
public:
    KeptTechnique() : Technique(QS_MEDIUM, 10, static_cast<TechniqueStage>(0)) { num_passes_ = 1; }
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
};

class KeptEffect : public Effect {
public:
    KeptEffect() : Effect(1u) {}
    Effect* Clone() override { return new KeptEffect(); }
    const char* GetName() const override { return "FoliageEffect"; }
    void DefineTechniques() override {
        for (int type = 0; type < kNumTechniqueTypes; ++type) {
            AddTechnique(new KeptTechnique(), "FoliageEffect_test_" + std::to_string(type),
                         static_cast<TechniqueType>(type));
        }
    }
};

TEST_F(GroundFoliageTest, RenderOpensOneBatchAndDrawsEachThinnedCell) {
    ASSERT_TRUE(gfx::Register(new KeptEffect()));
    ASSERT_TRUE(gfx::Init());
    Effect* effect = gfx::GetEffect("FoliageEffect");
    ASSERT_NE(effect, nullptr);
    // The fixture's foliage_ was constructed before SetUp and so before FoliageEffect was
    // registered; this one is made once the registry can find the effect.
    foliage_ = new GroundFoliage();
    plantSmallField();
    Effect::setEffectType(Effect::TT_FORWARD);
    // Nothing visible yet: nothing drawn.
    foliage_->Render();
    EXPECT_EQ(effect->getNumDrawCommands(), 0u);
    foliage_->setLod(100.0f, 80.0f);
    ref_ptr<Camera> camera = cameraAt(6.0f, -20.0f);
    foliage_->UpdateFromCamera(camera.get());
    const auto draws = foliage_->collectDraws();
    ASSERT_EQ(draws.size(), 2u);  // the middle cell and the far corner, ahead of the camera
    foliage_->Render();
    // One command opens the batch and each cell adds one, 1 + 2 = 3. The third planted cell,
    // around z = -30, lies behind the camera at z = -20.
    EXPECT_EQ(effect->getNumDrawCommands(), 1u + draws.size());
    gfx::ClearDrawCommands();
}

}  // namespace

namespace {

// The ridge terrain with a normal map of its own: occlusion 200 everywhere,
// the shadow byte 255 west of x = 0 and 0 east of it.
class MappedRidgeTerrain : public RidgeTerrain {
public:
    MappedRidgeTerrain() : map_(64 * 64 * 4, 0) {
        for (int j = 0; j < 64; ++j) {
            for (int i = 0; i < 64; ++i) {
                uint8_t* t = &map_[(static_cast<size_t>(j) * 64 + static_cast<size_t>(i)) * 4];
                t[1] = 200;
                t[3] = i < 32 ? 255 : 0;
            }
        }
    }
    bool getNormalMapBytes(uint8_t*& data, int& width, int& height) override {
        // Hands out the map itself, not a copy, so burnt occlusion shows up in map_, where the
        // tests read it.
        data = map_.data();
        width = height = 64;
        return true;
    }
    std::vector<uint8_t> map_;
};

TEST_F(GroundFoliageTest, BakedLightFollowsTheTerrainMapsAndTheSun) {
    ref_ptr<MappedRidgeTerrain> terrain(new MappedRidgeTerrain());
    Environment environment;
    Environment::pInstance_ = &environment;
    environment.SetSunLightDirectionStatic(Point3D(0.0f, -1.0f, 0.0f));
    foliage_->addFoliageType({2.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f});
    ASSERT_TRUE(foliage_->buildStructur(4, 64));
    const Point3D lit(-10.0f, 3.0f, 0.0f), shaded(5.0f, 3.0f, 0.0f);
    for (const Point3D& p : {lit, shaded}) {
        foliage_->getCellFromPos(p)->instances_.emplace_back(0, p, Point4D(0, 0, 0, 0), 1.0f, false);
    }
    foliage_->buildBuffer(true);
    // The lighting pass rewrites the packed light inside finished buffers, so it has to follow
    // buildBuffer; the plants went in with zero light.
    foliage_->buildLightingOnBuffer();
    Environment::pInstance_ = nullptr;
    const auto lightOf = [&](const Point3D& p, int vertex) {
        const std::vector<uint8_t> v = vertices(*foliage_->getCellFromPos(p));
        uint16_t packed = 0;
        std::memcpy(&packed, v.data() + vertex * FoliageInstance::kVertexBytes + 6, 2);
        float r, g, b;
        FoliageInstance::unbakeLighting(packed, r, g, b);
        return Point3D(r, g, b);
    };
    // Flat ground under a sun straight above: (1 + 1) x shadow x 0.5, the
    // occlusion, and the mirrored sun term -sy x ny = 1.
    for (int vertex = 0; vertex < 4; ++vertex) {
        EXPECT_NEAR(lightOf(lit, vertex).x, 1.0f, 1e-6f);
        // 200 / 255 x 31 = 24.3 is stored as 24.
        EXPECT_NEAR(lightOf(lit, vertex).y, std::floor(200.0f / 255.0f * 31.0f) / 31.0f, 1e-6f);
        EXPECT_NEAR(lightOf(lit, vertex).z, 1.0f, 1e-6f);
    }
    EXPECT_NEAR(lightOf(shaded, 0).x, 0.0f, 1e-6f);
}

TEST_F(GroundFoliageTest, TallPlantsDarkenTheTerrainOcclusionUnderThem) {
    ref_ptr<MappedRidgeTerrain> terrain(new MappedRidgeTerrain());
    foliage_->addFoliageType({8.0f, 4.0f, 0.0f, 0.0f, 0.5f, 0.5f});
    ASSERT_TRUE(foliage_->buildStructur(4, 64));
    // Exactly on the vertex at map cell (20, 32).
    const Point3D at(-12.0f, 3.0f, 0.0f);
    foliage_->getCellFromPos(at)->instances_.emplace_back(0, at, Point4D(0, 0, 0, 0), 1.0f, false);
    foliage_->buildBuffer(true);
    const auto occlusion = [&](int i, int j) {
        return terrain->map_[(static_cast<size_t>(j) * 64 + static_cast<size_t>(i)) * 4 + 1];
    };
    // Too short for a minimum of 10 x the full height.
    foliage_->burnOcclusionToTerrain(1.0f, 10.0f);
    EXPECT_EQ(occlusion(20, 32), 200);
    // This call changes the map, so the untouched value had to be checked before it. The darkening
    // stays local: two columns over, and one step away diagonally, the map keeps 200.
    foliage_->burnOcclusionToTerrain(0.05f, 0.0f);
    EXPECT_LT(occlusion(20, 32), 200);
    EXPECT_EQ(occlusion(22, 32), 200);
    EXPECT_EQ(occlusion(21, 33), 200);
}

}  // namespace
