// The terrain's physics height field against the terrain's own queries: a
// box comes to rest on a hill at the ground's height, rays land where the
// terrain's ray test lands, holes let rays through, bad blocks are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/IOInterfaceMappingDesc.h"
#include "Core/Kernel/Intersection.h"
#include "PxPhysicsAPI.h"
#include "Terrain/src/ChunkedTerrain.h"
#include "Terrain/src/SurfaceFlagStorage.h"
#include "Terrain/src/TerrainPhysicModel.h"

using namespace physx;

namespace {

constexpr uint32_t kSide = 33;
constexpr float kSpacing = 2.0f;
constexpr float kPlateau = 9.0f;

// A hill with a flat top of 9 units over the middle cells, sloping away to a
// wavy plain.
std::vector<float> hill() {
    std::vector<float> h(kSide * kSide);
    for (uint32_t z = 0; z < kSide; ++z) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const float dx = static_cast<float>(x) - 16.0f, dz = static_cast<float>(z) - 16.0f;
            const float d = std::max(std::sqrt(dx * dx + dz * dz) - 3.0f, 0.0f);
            h[z * kSide + x] = kPlateau * std::exp(-0.02f * d * d) + 0.3f * std::sin(0.9f * x) * std::cos(0.7f * z);
            if (d == 0.0f) h[z * kSide + x] = kPlateau;
        }
    }
    return h;
}

class QuietErrors : public PxErrorCallback {
public:
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override { ++count; }
    int count = 0;
};

class PlainAllocator : public PxAllocatorCallback {
public:
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size); }
    void deallocate(void* p) override { ::operator delete(p); }
};

class TerrainPhysicModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, 0));
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = new ChunkedTerrain();
        terrain_->Init("");
        const std::vector<float> h = hill();
        ASSERT_TRUE(terrain_->loadTerrainFromData(h.data(), kSide, kSpacing, false));

        foundation_ = PxCreateFoundation(PX_PHYSICS_VERSION, allocator_, errors_);
        ASSERT_NE(foundation_, nullptr);
        physics_ = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation_, PxTolerancesScale());
        ASSERT_NE(physics_, nullptr);
        dispatcher_ = PxDefaultCpuDispatcherCreate(1);
        PxSceneDesc desc(physics_->getTolerancesScale());
        desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
        desc.filterShader = PxDefaultSimulationFilterShader;
        desc.cpuDispatcher = dispatcher_;
        scene_ = physics_->createScene(desc);
        ASSERT_NE(scene_, nullptr);
        material_ = physics_->createMaterial(0.9f, 0.9f, 0.0f);
    }
    void TearDown() override {
        model_.reset();
        if (scene_) scene_->release();
        if (material_) material_->release();
        if (dispatcher_) dispatcher_->release();
        if (physics_) physics_->release();
        if (foundation_) foundation_->release();
        terrain_ = nullptr;
        AbstractTerrain::current_terrain_ = nullptr;
        AbstractTerrain::current_terrain_name_.clear();
        AbstractTerrain::current_terrain_path_.clear();
        IOEngine::deleteInstance();
    }
    TerrainPhysicModel& model() {
        if (!model_) model_ = std::make_unique<TerrainPhysicModel>(physics_, scene_, material_);
        return *model_;
    }
    void run(float seconds) {
        const float dt = 1.0f / 120.0f;
        for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i) {
            scene_->simulate(dt);
            scene_->fetchResults(true);
        }
    }

    PlainAllocator allocator_;
    QuietErrors errors_;
    PxFoundation* foundation_ = nullptr;
    PxPhysics* physics_ = nullptr;
    PxDefaultCpuDispatcher* dispatcher_ = nullptr;
    PxScene* scene_ = nullptr;
    PxMaterial* material_ = nullptr;
    ref_ptr<ChunkedTerrain> terrain_;
    std::unique_ptr<TerrainPhysicModel> model_;
};

TEST_F(TerrainPhysicModelTest, ABoxDroppedOnTheHillRestsAtTheTerrainsHeight) {
    // Two blocks that meet along a row of samples: the box lands on the seam.
    ASSERT_TRUE(model().addHeightField(*terrain_->getHeightField(), nullptr, 0, 0, 32, 16));
    ASSERT_TRUE(model().addHeightField(*terrain_->getHeightField(), nullptr, 0, 16, 32, 16));
    EXPECT_EQ(model().getActors().size(), 2u);
    const float half = 0.5f;
    const float x = 0.6f, z = 0.1f;  // near the hill's middle, on the plateau
    float ground = 0.0f;
    ASSERT_TRUE(terrain_->getHeight(x, z, ground));
    ASSERT_NEAR(ground, kPlateau, 1e-4f);
    PxRigidDynamic* box = PxCreateDynamic(*physics_, PxTransform(PxVec3(x, ground + 4.0f, z)),
                                          PxBoxGeometry(half, half, half), *material_, 10.0f);
    ASSERT_NE(box, nullptr);
    scene_->addActor(*box);
    run(3.0f);
    const PxVec3 at = box->getGlobalPose().p;
    EXPECT_NEAR(at.y - half, ground, 0.01f);
    EXPECT_NEAR(at.x, x, 0.05f);
    EXPECT_NEAR(at.z, z, 0.05f);
    scene_->removeActor(*box);
    box->release();
}

TEST_F(TerrainPhysicModelTest, RaysLandWhereTheTerrainsRayTestLands) {
    ASSERT_TRUE(model().addHeightField(*terrain_->getHeightField(), nullptr, 0, 0, 32, 32));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-30.0f, 30.0f), slant(-0.7f, 0.7f);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const Point3D origin(across(random), 25.0f, across(random));
        Point3D dir(slant(random), -1.0f, slant(random));
        dir = dir * (1.0f / std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z));
        Point3D expected;
        if (!terrain_->intersectRay(Ray{origin, dir}, expected)) continue;
        PxRaycastBuffer hit;
        ASSERT_TRUE(scene_->raycast(PxVec3(origin.x, origin.y, origin.z), PxVec3(dir.x, dir.y, dir.z), 100.0f, hit))
            << "ray " << i;
        ++hits;
        EXPECT_NEAR(hit.block.position.x, expected.x, 2e-3f) << "ray " << i;
        EXPECT_NEAR(hit.block.position.y, expected.y, 2e-3f) << "ray " << i;
        EXPECT_NEAR(hit.block.position.z, expected.z, 2e-3f) << "ray " << i;
    }
    EXPECT_GT(hits, 150);
}

TEST_F(TerrainPhysicModelTest, FlaggedCellsAreHoles) {
    SurfaceFlagStorage<char> flags(8, kSide, kSide, 0);
    flags.setValue(20, 20, TerrainPhysicModel::kHoleFlag);
    ASSERT_TRUE(model().addHeightField(*terrain_->getHeightField(), &flags, 0, 0, 32, 32));
    float x = 0.0f, z = 0.0f;
    terrain_->getHeightField()->mapToWorldF(20.5f, 20.5f, x, z);
    PxRaycastBuffer hit;
    EXPECT_FALSE(scene_->raycast(PxVec3(x, 30.0f, z), PxVec3(0.0f, -1.0f, 0.0f), 100.0f, hit));
    terrain_->getHeightField()->mapToWorldF(21.5f, 20.5f, x, z);
    ASSERT_TRUE(scene_->raycast(PxVec3(x, 30.0f, z), PxVec3(0.0f, -1.0f, 0.0f), 100.0f, hit));
    float ground = 0.0f;
    ASSERT_TRUE(terrain_->getHeight(x, z, ground));
    EXPECT_NEAR(hit.block.position.y, ground, 1e-3f);
}

TEST_F(TerrainPhysicModelTest, BadBlocksAndMissingPhysicsAreRefused) {
    const AbstractHeightField& grid = *terrain_->getHeightField();
    struct Case {
        const char* name;
        uint32_t x0, z0, width, height;
    } cases[] = {
        {"no cells across", 0, 0, 0, 4},
        {"no cells along", 0, 0, 4, 0},
        {"starts on the last column", 32, 0, 4, 4},
        {"starts past the grid", 0, 40, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(model().addHeightField(grid, nullptr, c.x0, c.z0, c.width, c.height));
    }
    EXPECT_TRUE(model().getActors().empty());
    // A block running past the grid is cut to it.
    ASSERT_TRUE(model().addHeightField(grid, nullptr, 30, 30, 100, 100));
    PxHeightFieldGeometry geometry;
    PxShape* shape = nullptr;
    ASSERT_EQ(model().getActors()[0]->getShapes(&shape, 1), 1u);
    ASSERT_TRUE(shape->getHeightFieldGeometry(geometry));
    EXPECT_EQ(geometry.heightField->getNbRows(), 3u);
    EXPECT_EQ(geometry.heightField->getNbColumns(), 3u);

    TerrainPhysicModel without(physics_, nullptr, material_);
    EXPECT_FALSE(without.addHeightField(grid, nullptr, 0, 0, 4, 4));
    std::vector<float> broken(kSide * kSide, 1.0f);
    broken[2 * kSide + 3] = std::nanf("");
    ref_ptr<ChunkedTerrain> other = new ChunkedTerrain();
    ASSERT_TRUE(other->loadTerrainFromData(broken.data(), kSide, kSpacing, false));
    EXPECT_FALSE(model().addHeightField(*other->getHeightField(), nullptr, 0, 0, 4, 4));
}

}  // namespace
