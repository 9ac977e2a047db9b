/*
 * Checks ray casts against a small scene whose answers can be worked out by hand: a ground slab
 * with its top at y = 0 and a car box with its top at y = 2. Rays take three routes:
 * doRaycastImmediately answers within the call, doRaycastDeffered queues a query that the next
 * FrameMove answers, and the engine's rayCastClosestShape fills in a hit directly. The fixture
 * rebuilds the scene for each test, so no test sees bodies or queued queries of another. Later
 * tests compare hits with closed-form results and cast rays while a step is running.
 */
#include <cmath>

#include "Physic/RaycastManager.h"
#include "PhysicTestSupport.h"

using namespace physx;

namespace {
class RaycastTest : public PhysicEngineFixture {
protected:
    void SetUp() override {
        PhysicEngineFixture::SetUp();
        createScene();
        rays_ = engine_->getRaycastManager();
        terrain_ = new ProbeModel("terrain", PHYT_Terrain);
        vehicle_ = new ProbeModel("vehicle", PHYT_Vehicle);
        // The slab covers -50 to 50 in x and z, so a ray at z = 200 misses it.
        ground_ = addStaticBox(PxVec3(0, -1, 0), PxVec3(50, 1, 50));
        terrain_->AddActor(ground_, 0, "ground");
        car_ = vehicle_->createBox(PxVec3(10, 1, 0), PxVec3(1, 1, 1), 0, 1.0f, nullptr);
        // Kinematic, so gravity leaves the box where it is and its top stays at 1 + 1 = 2.
        car_->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    }
    void TearDown() override {
        // The models are let go while the engine and its scene still exist; the base TearDown
        // deletes the engine.
        terrain_ = nullptr;
        vehicle_ = nullptr;
        PhysicEngineFixture::TearDown();
    }
    RaycastManager* rays_ = nullptr;
    ref_ptr<ProbeModel> terrain_;
    ref_ptr<ProbeModel> vehicle_;
    PxRigidStatic* ground_ = nullptr;
    PxRigidDynamic* car_ = nullptr;
};
}  // namespace

TEST_F(RaycastTest, AClosestHitReportsShapePointAndNormalAndAMissKeepsThem) {
    RaycastQuery q(Point3D(10, 5, 0), Point3D(0, -1, 0), 10.0f, -1, 1, 2, 0);
    ASSERT_TRUE(rays_->doRaycastImmediately(q));
    PxShape* carShape;
    car_->getShapes(&carShape, 1);
    EXPECT_EQ(q.hit_shape_, carShape);
    EXPECT_NEAR(q.hit_position_.y, 2.0f, 1e-5);
    EXPECT_NEAR(q.hit_normal_.y, 1.0f, 1e-5);
    q.origin_ = Point3D(10, 5, 200);
    EXPECT_FALSE(rays_->doRaycastImmediately(q));
    // The second cast misses, and the position from the first is still there, so a caller must
    // test the result before using the hit fields.
    EXPECT_NEAR(q.hit_position_.y, 2.0f, 1e-5);
}

TEST_F(RaycastTest, AnyHitSetsOnlyTheFlagAndDynamicOnlyIgnoresStatics) {
    RaycastQuery any(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, -1, 0, 2, 0);
    EXPECT_TRUE(rays_->doRaycastImmediately(any));
    EXPECT_EQ(any.hit_shape_, nullptr);
    // The car spans x from 9 to 11, so at x = 0 only the static ground lies below and leaving
    // statics out turns the hit into a miss.
    RaycastQuery dynamicOnly(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, -1, 1, 1, 0);
    EXPECT_FALSE(rays_->doRaycastImmediately(dynamicOnly));
    RaycastQuery skipped(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, -1, 0, 2, 1);
    // Set beforehand, so that a true result can only be the old flag coming back.
    skipped.hit_ = true;
    EXPECT_TRUE(rays_->doRaycastImmediately(skipped));  // nothing cast, the flag kept
}

TEST_F(RaycastTest, QueriesTooShortOrWithoutDirectionEndWithoutAHit) {
    // Queued queries are held by ref_ptr because the queue takes references of its own; the
    // immediate tests can use queries on the stack.
    ref_ptr<RaycastQuery> shortRay(new RaycastQuery(Point3D(0, 5, 0), Point3D(0, -1, 0), 0.00005f, -1, 1, 2, 0));
    ref_ptr<RaycastQuery> noDirection(new RaycastQuery(Point3D(0, 5, 0), Point3D(0, 0, 0), 10.0f, -1, 1, 2, 0));
    // A direction of length 7 still has to hit the ground 5 units down, at y = 0, which shows that
    // the length of the direction does not upset the cast.
    ref_ptr<RaycastQuery> unnormalised(new RaycastQuery(Point3D(0, 5, 0), Point3D(0, -7, 0), 10.0f, -1, 1, 2, 0));
    rays_->doRaycastDeffered(shortRay);
    rays_->doRaycastDeffered(noDirection);
    rays_->doRaycastDeffered(unnormalised);
    // Queueing answers nothing by itself; the query stays pending until FrameMove.
    EXPECT_TRUE(shortRay->pending_);
    engine_->FrameMove();
    EXPECT_FALSE(shortRay->pending_);
    EXPECT_FALSE(shortRay->hit_);
    EXPECT_FALSE(noDirection->pending_);
    EXPECT_FALSE(noDirection->hit_);
    EXPECT_TRUE(unnormalised->hit_);
    EXPECT_NEAR(unnormalised->hit_position_.y, 0.0f, 1e-5);
}

TEST_F(RaycastTest, ClearedQueriesEndPendingWithoutAHit) {
    std::vector<ref_ptr<RaycastQuery>> queries;
    for (int i = 0; i < 3; ++i) {
        queries.emplace_back(new RaycastQuery(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, -1, 1, 2, 0));
        // Preset to true, so the check below proves that clearing resets the flag and does not
        // merely leave it alone.
        queries.back()->hit_ = true;
        rays_->doRaycastDeffered(queries.back());
    }
    EXPECT_EQ(rays_->getQueuedCount(), 3u);
    rays_->clearQueries();
    EXPECT_EQ(rays_->getQueuedCount(), 0u);
    for (auto& q : queries) {
        EXPECT_FALSE(q->pending_);
        EXPECT_FALSE(q->hit_);
        // Only the reference in the vector is left, so the queue has dropped its own.
        EXPECT_EQ(q->referenceCount(), 1);
    }
}

TEST_F(RaycastTest, AQueryQueuedTwiceIsAnsweredTwice) {
    ref_ptr<RaycastQuery> q(new RaycastQuery(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, -1, 1, 2, 0));
    rays_->doRaycastDeffered(q);
    rays_->doRaycastDeffered(q);
    // One reference is held by q and one by each of the two queue entries.
    EXPECT_EQ(q->referenceCount(), 3);
    engine_->FrameMove();
    EXPECT_FALSE(q->pending_);
    EXPECT_TRUE(q->hit_);
    EXPECT_EQ(q->referenceCount(), 1);
}

TEST_F(RaycastTest, RaycastAssetsTellsTerrainFromVehicles) {
    Point3D p, n;
    // Starts at a value neither cast reports, so the 4 read after the first call was written even
    // though that call returned false.
    unsigned type = 99;
    EXPECT_FALSE(rays_->raycastAssets(Point3D(10, 5, 0), Point3D(0, -1, 0), 10.0f, p, n, type));
    EXPECT_EQ(type, 4u);
    EXPECT_NEAR(p.y, 2.0f, 1e-5);
    EXPECT_TRUE(rays_->raycastAssets(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, p, n, type));
    EXPECT_EQ(type, 1u);
}

// The hit point, normal and distance of rays at spheres, boxes and capsules,
// against the closed-form answers.
TEST_F(RaycastTest, HitsMatchTheAnalyticFormulas) {
    ref_ptr<ProbeModel> shapes(new ProbeModel());
    PxRigidDynamic* sphere = shapes->createSphere(PxVec3(0, 20, 0), 1.5f, 0, 1.0f, 0.0f, nullptr);
    PxRigidDynamic* box = shapes->createBox(PxVec3(20, 20, 0), PxVec3(1, 2, 3), 0, 1.0f, nullptr);
    PxRigidDynamic* capsule = shapes->createCapsule(PxVec3(40, 20, 0), 0.5f, 2.0f, 0, 1.0f, nullptr);
    for (PxRigidDynamic* b : {sphere, box, capsule}) b->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // A box turned 30 degrees about y.
    const float angle = 0.5235988f;
    box->setGlobalPose(PxTransform(PxVec3(20, 20, 0), PxQuat(angle, PxVec3(0, 1, 0))));

    struct Case {
        const char* what;
        Point3D origin, dir;
        Point3D point, normal;
    };
    std::vector<Case> cases;
    {
        // Sphere: |o + t d - c| = r.
        const Point3D o(0.4f, 20.3f, -10.0f), c(0, 20, 0);
        // The 0.09 is the squared height offset, 0.3 * 0.3. With b = -10 and cc = 98, t = 10 -
        // sqrt(2) = 8.586, the nearer root, and the hit lies at z = -1.414.
        const float b = (o.z - c.z), cc = (o.x * o.x + 0.09f + b * b) - 2.25f;
        const float t = -b - std::sqrt(b * b - cc);
        const Point3D hit(o.x, o.y, o.z + t);
        cases.push_back({"sphere", o, Point3D(0, 0, 1), hit, Point3D(hit.x / 1.5f, (hit.y - 20) / 1.5f, hit.z / 1.5f)});
    }
    {
        // Box: the face x' = -1 in the box's frame, reached along the world x axis.
        const Point3D o(10, 20.5f, 0.2f);
        const float cs = std::cos(angle), sn = std::sin(angle);
        // Local coordinates of o + t e_x: x' = cs*(ox+t-20) - sn*oz, z' = sn*(ox+t-20) + cs*oz.
        const float t = (-1.0f + sn * 0.2f) / cs - (10.0f - 20.0f);
        cases.push_back({"box", o, Point3D(1, 0, 0), Point3D(10 + t, 20.5f, 0.2f), Point3D(-cs, 0, sn)});
    }
    {
        // Capsule side: (y - 20)^2 + z^2 = r^2 for |x - 40| <= 2; cap: a sphere at x = 42.
        const Point3D o(41.0f, 30.0f, 0.3f);
        // At z = 0.3 the side is sqrt(0.25 - 0.09) = 0.4 above the axis, so y = 20.4 and the
        // normal is (0, 0.8, 0.6).
        const float y = 20.0f + std::sqrt(0.25f - 0.09f);
        cases.push_back(
            {"capsule side", o, Point3D(0, -1, 0), Point3D(41, y, 0.3f), Point3D(0, (y - 20) / 0.5f, 0.6f)});
        const Point3D e(50.0f, 20.1f, 0.0f);
        // 0.1 above the axis the cap reaches sqrt(0.24) = 0.49 past its centre, so x = 42.49.
        const float x = 42.0f + std::sqrt(0.25f - 0.01f);
        cases.push_back({"capsule cap", e, Point3D(-1, 0, 0), Point3D(x, 20.1f, 0), Point3D((x - 42) / 0.5f, 0.2f, 0)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PxRaycastHit hit;
        ASSERT_TRUE(engine_->rayCastClosestShape(c.origin, c.dir, 100.0f, hit));
        EXPECT_NEAR(hit.position.x, c.point.x, 1e-4);
        EXPECT_NEAR(hit.position.y, c.point.y, 1e-4);
        EXPECT_NEAR(hit.position.z, c.point.z, 1e-4);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4);
        // The directions are unit vectors, so the hit distance equals the length of this
        // difference.
        const Point3D d = c.point - c.origin;
        EXPECT_NEAR(hit.distance, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1e-4);
    }
}

// Rays cast while the worker steps read the world as the last fetch left it.
TEST_F(RaycastTest, RaysDuringAStepSeeTheLastFetchedWorld) {
    ref_ptr<ProbeModel> m(new ProbeModel());
    PxRigidDynamic* falling = m->createBox(PxVec3(-10, 30, 0), PxVec3(1, 1, 1), 0, 1.0f, nullptr);
    for (int frameIndex = 0; frameIndex < 30; ++frameIndex) {
        fetch();
        // Read after the fetch and before Simulate, while no step is moving the box; the rays
        // below must still find this height.
        const float top = falling->getGlobalPose().p.y + 1.0f;
        engine_->Simulate(16.0f, 4);
        Point3D hit;
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(engine_->rayCastClosestShape(Point3D(-10, 100, 0), Point3D(0, -1, 0), 200.0f, hit));
            EXPECT_NEAR(hit.y, top, 1e-4);
        }
    }
    // Ends the last step before m releases its body at the end of the test.
    fetch();
}
