// Sphere overlaps against boxes, spheres, capsules and convex hulls, judged by
// Bullet's own GJK distance, and the buffer, filter and type rules around them.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;

namespace {
btVector3 bt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
// btQuaternion takes x, y, z, w, with the real part last as in PxQuat, so the components pass over
// in order.
btTransform bt(const PxTransform& t) { return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), bt(t.p)); }

// Holds the actors and the hull a test makes, so that TearDown can release them. The tests query
// right after adding actors, without stepping the scene.
class OverlapTest : public physx_test::SceneFixture {
protected:
    OverlapTest() : SceneFixture(0.0f, 0.5f) {}
    // Actors go before the hull their shapes use, and both go before the base fixture takes down
    // the scene and physics they belong to.
    void TearDown() override {
        for (PxRigidActor* a : owned_) a->release();
        if (hull_) hull_->release();
        SceneFixture::TearDown();
    }
    // The fixture owns the returned actor: a test must not release it, or TearDown would release
    // it a second time.
    PxRigidActor* add(const PxGeometry& g, const PxTransform& pose, bool dynamic) {
        // The casts give both branches one type, as neither actor class converts to the other.
        PxRigidActor* a = dynamic ? static_cast<PxRigidActor*>(PxCreateDynamic(*physics_, pose, g, *material_, 1.0f))
                                  : static_cast<PxRigidActor*>(PxCreateStatic(*physics_, pose, g, *material_));
        EXPECT_NE(a, nullptr);
        scene_->addActor(*a);
        owned_.push_back(a);
        return a;
    }
    // A cube hull of half size 1 made through the cooking.
    PxConvexMesh* cubeHull() {
        std::vector<PxVec3> cube;
        // The three low bits of i pick the signs of x, y and z: i = 5 (binary 101) gives (1, -1,
        // 1).
        for (int i = 0; i < 8; ++i) cube.emplace_back(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
        // There is one slot for the hull, so call this once per test; a second call would lose the
        // first hull before its release.
        hull_ = physx_test::cookHull(*foundation_, *physics_, cube);
        return hull_;
    }
    std::set<PxRigidActor*> touched(const PxVec3& centre, float radius,
                                    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC) {
        // Well above the 160 bodies of the largest test, so the buffer does not overflow here.
        std::vector<PxOverlapHit> hits(1000);
        PxOverlapBuffer buffer(hits.data(), 1000);
        const bool any =
            scene_->overlap(PxSphereGeometry(radius), PxTransform(centre), buffer, PxQueryFilterData(flags));
        std::set<PxRigidActor*> out;
        for (PxU32 i = 0; i < buffer.getNbTouches(); ++i) out.insert(buffer.getTouch(i).actor);
        EXPECT_EQ(any, !out.empty());
        EXPECT_EQ(out.size(), buffer.getNbTouches());  // one shape each: no actor twice
        return out;
    }
    std::vector<PxRigidActor*> owned_;
    PxConvexMesh* hull_ = nullptr;
};

TEST_F(OverlapTest, SpheresTouchWhatBulletsDistanceSays) {
    PxConvexMesh* hull = cubeHull();
    ASSERT_NE(hull, nullptr);
    // The seed fixes the engine's sequence, but the distributions' mapping and the order in which
    // constructor arguments are evaluated are left to the implementation. Bodies can therefore lie
    // elsewhere with another compiler, and the thresholds at the end leave room for that.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-12.0f, 12.0f), size(0.3f, 1.5f), unit(-1.0f, 1.0f);
    struct Body {
        PxRigidActor* actor;
        std::unique_ptr<btConvexShape> shape;
        btTransform pose;
    };
    std::vector<Body> bodies;
    for (int i = 0; i < 160; ++i) {
        PxVec3 axis(unit(rng), unit(rng), unit(rng));
        // normalize returns the length from before; a zero vector has no direction, and the
        // quaternion needs a unit axis.
        if (axis.normalize() == 0.0f) axis = PxVec3(0, 1, 0);
        const PxTransform pose(PxVec3(pos(rng), pos(rng), pos(rng)), PxQuat(unit(rng) * 3.0f, axis));
        // All three are drawn whatever the shape, so changing what one kind uses does not shift
        // the random numbers of later bodies.
        const float a = size(rng), b = size(rng), c = size(rng);
        Body body;
        // i % 4 picks the shape and i % 8 makes every second one of a kind dynamic: box 0 is
        // dynamic, box 4 static. That gives 20 bodies of each combination.
        switch (i % 4) {
        case 0:
            body.actor = add(PxBoxGeometry(a, b, c), pose, i % 8 == 0);
            body.shape = std::make_unique<btBoxShape>(btVector3(a, b, c));
            break;
        case 1:
            body.actor = add(PxSphereGeometry(a), pose, i % 8 == 1);
            body.shape = std::make_unique<btSphereShape>(a);
            break;
        case 2:
            body.actor = add(PxCapsuleGeometry(a, b), pose, i % 8 == 2);
            // PhysX takes half the distance between the cap centres, Bullet the whole: b = 0.5
            // becomes a height of 1. Both capsules lie along x.
            body.shape = std::make_unique<btCapsuleShapeX>(a, 2.0f * b);
            break;
        default: {
            body.actor = add(PxConvexMeshGeometry(hull), pose, i % 8 == 3);
            auto shape = std::make_unique<btConvexHullShape>();
            for (int k = 0; k < 8; ++k) shape->addPoint(btVector3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1));
            body.shape = std::move(shape);
        }
        }
        // Bullet pads a hull by its collision margin; at zero the distance is measured to the cube
        // itself.
        body.shape->setMargin(0.0f);
        body.pose = bt(pose);
        bodies.push_back(std::move(body));
    }
    int compared = 0, hits = 0;
    for (int q = 0; q < 300; ++q) {
        const PxVec3 centre(pos(rng), pos(rng), pos(rng));
        // unit runs from -1 to 1, so the radius runs from 0.5 to 5.5.
        const float radius = 0.5f + 2.5f * (unit(rng) + 1.0f);
        std::set<PxRigidActor*> expected;
        bool borderline = false;
        for (const Body& b : bodies) {
            btGjkEpaSolver2::sResults results;
            // With margin 0 the query is a point, and d is its distance to the surface, negative
            // inside the shape. A centre 3 from the middle of a box of half size 1, straight out
            // from a face, has d = 2, so a radius of 2.5 touches it.
            const btScalar d = btGjkEpaSolver2::SignedDistance(bt(centre), 0.0f, b.shape.get(), b.pose, results);
            if (std::fabs(d - radius) < 1e-3f) borderline = true;
            if (d <= radius) expected.insert(b.actor);
        }
        // Rounding may decide a body within 1e-3 of the sphere's surface either way. As whole sets
        // are compared, one such body rules out the query.
        if (borderline) continue;
        ++compared;
        hits += static_cast<int>(expected.size());
        EXPECT_EQ(touched(centre, radius), expected) << "query " << q;
    }
    // At most 49 of the 300 queries may be dropped as borderline, so the skip cannot quietly empty
    // the test.
    EXPECT_GT(compared, 250);
    EXPECT_GT(hits, 200);  // the queries do reach the bodies
}

TEST_F(OverlapTest, StaticAndDynamicFlagsChooseTheActors) {
    PxRigidActor* fixed = add(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0)), false);
    PxRigidActor* moving = add(PxSphereGeometry(1), PxTransform(PxVec3(3, 0, 0)), true);
    // The box ends at x = 1 and the sphere begins at x = 2, so this point is 0.5 from both: radius
    // 0.6 reaches both, 0.4 neither.
    const PxVec3 between(1.5f, 0, 0);
    EXPECT_EQ(touched(between, 0.6f), (std::set<PxRigidActor*>{fixed, moving}));
    EXPECT_EQ(touched(between, 0.6f, PxQueryFlag::eSTATIC), (std::set<PxRigidActor*>{fixed}));
    EXPECT_EQ(touched(between, 0.6f, PxQueryFlag::eDYNAMIC), (std::set<PxRigidActor*>{moving}));
    EXPECT_TRUE(touched(between, 0.4f).empty());
    // Query flags without either kind find nothing; a query shape switched off is not seen.
    EXPECT_TRUE(touched(between, 0.6f, PxQueryFlag::eANY_HIT).empty());
    PxShape* shape;
    moving->getShapes(&shape, 1);
    // Switched off while the actor is in the scene; the next query has to see it without a step.
    shape->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
    EXPECT_EQ(touched(between, 0.6f), (std::set<PxRigidActor*>{fixed}));
}

TEST_F(OverlapTest, MoreTouchesThanTheBufferHoldsIsReportedAsFailure) {
    for (int i = 0; i < 5; ++i) add(PxSphereGeometry(0.5f), PxTransform(PxVec3(float(i), 0, 0)), i % 2 == 0);
    // The query sphere around x = 2 touches all five: the outermost surfaces are 2 - 0.5 = 1.5
    // away, within its radius of 3. A buffer of 3 is filled and keeps its 3 touches although the
    // call returns false.
    const struct {
        PxU32 size;
        bool result;
        PxU32 kept;
    } cases[] = {{5, true, 5}, {8, true, 5}, {3, false, 3}, {1, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Cleared so that the check below sees just this case's message, which must appear exactly
        // when the call fails.
        errors_.messages.clear();
        std::vector<PxOverlapHit> hits(c.size);
        PxOverlapBuffer buffer(hits.data(), c.size);
        EXPECT_EQ(scene_->overlap(PxSphereGeometry(3.0f), PxTransform(PxVec3(2, 0, 0)), buffer), c.result);
        EXPECT_EQ(buffer.getNbTouches(), c.kept);
        for (PxU32 i = 0; i < buffer.getNbTouches(); ++i) EXPECT_NE(buffer.getTouch(i).actor, nullptr);
        EXPECT_EQ(errors_.saw("touches overflow a buffer of " + std::to_string(c.size)), !c.result);
    }
    // Without a touch buffer the first overlap found is the block; any-hit stops at one.
    PxOverlapBuffer single;
    EXPECT_TRUE(scene_->overlap(PxSphereGeometry(3.0f), PxTransform(PxVec3(2, 0, 0)), single));
    EXPECT_TRUE(single.hasBlock);
    // getNbAnyHits adds the block to the touches: 1 + 0 here.
    EXPECT_EQ(single.getNbAnyHits(), 1u);
    std::vector<PxOverlapHit> hits(5);
    PxOverlapBuffer first(hits.data(), 5);
    EXPECT_TRUE(
        scene_->overlap(PxSphereGeometry(3.0f), PxTransform(PxVec3(2, 0, 0)), first,
                        PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::eANY_HIT)));
    EXPECT_EQ(first.getNbTouches(), 1u);
}

TEST_F(OverlapTest, OtherGeometriesAndBadSpheresAreRefused) {
    add(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0)), false);
    PxOverlapHit hit;
    PxOverlapBuffer buffer(&hit, 1);
    // Placed right on the box, so false means the query was refused, not that it missed.
    EXPECT_FALSE(scene_->overlap(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0)), buffer));
    EXPECT_TRUE(errors_.saw("only sphere queries"));
    EXPECT_FALSE(scene_->overlap(PxSphereGeometry(-1.0f), PxTransform(PxVec3(0, 0, 0)), buffer));
    EXPECT_FALSE(scene_->overlap(PxSphereGeometry(1.0f), PxTransform(PxVec3(NAN, 0, 0)), buffer));
    // Claims room for 4 hits without an array behind it.
    PxOverlapBuffer noArray(nullptr, 4);
    EXPECT_FALSE(scene_->overlap(PxSphereGeometry(1.0f), PxTransform(PxVec3(0, 0, 0)), noArray));
    // The refused queries above shared this buffer, and none may leave a hit in it.
    EXPECT_FALSE(buffer.hasAnyHits());
}

TEST_F(OverlapTest, ConcreteTypesNameTheActorsClass) {
    PxRigidActor* dynamic = add(PxSphereGeometry(1), PxTransform(PxVec3(0, 0, 0)), true);
    PxRigidActor* fixed = add(PxSphereGeometry(1), PxTransform(PxVec3(5, 0, 0)), false);
    // The bare number pins the enumerator's value, which the comparison with the name alone would
    // not.
    EXPECT_EQ(dynamic->getConcreteType(), 5);
    EXPECT_EQ(dynamic->getConcreteType(), PxConcreteType::eRIGID_DYNAMIC);
    EXPECT_EQ(fixed->getConcreteType(), PxConcreteType::eRIGID_STATIC);
    PxParticleSystem* particles = physics_->createParticleSystem(4);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->getConcreteType(), PxConcreteType::ePARTICLE_SYSTEM);
    // Not made through add, so TearDown does not know of it and it is released here.
    particles->release();
}
}  // namespace
