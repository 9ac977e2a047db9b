/*
 * Drives a PhysX scene through its public API and checks falls, contacts, triggers, ray casts,
 * cooking, particles and damping against numbers worked out by hand or by a second calculation in
 * the test. A shared fixture supplies a world with a ground slab whose top is y = 0; its filter
 * shader reads the shapes' filter words, and its callbacks record what each step reports. Control
 * runs in one order: set filter data, add the actor, simulate, fetch the results, then read poses
 * and recorded events. Tests that need another shader or listener build a second scene and release
 * it themselves. The random tests use fixed seeds and keep their own model of the world, which
 * they compare with the engine after each step or ray.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"

using namespace physx;
using physx_test::Bytes;

namespace {

// Copies what the scene reports, because PhysX lends the pair arrays only for the length of the
// callback. One reported shape pair adds one entry to events, points and headerFlags and two to
// shapes, so the entries match by position as long as a test clears them together.
struct Recorder : PxSimulationEventCallback {
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 n) override {
        for (PxU32 i = 0; i < n; ++i) {
            events.push_back(pairs[i].events);
            // A pair without contacts, as when a touch is lost, still pushes an empty vector,
            // which keeps points in step with events.
            std::vector<PxContactPairPoint> pts(pairs[i].contactCount);
            pairs[i].extractContacts(pts.data(), static_cast<PxU32>(pts.size()));
            points.push_back(pts);
            headerFlags.push_back(header.flags);
            // The shapes of report k stand at 2k and 2k + 1.
            shapes.push_back(pairs[i].shapes[0]);
            shapes.push_back(pairs[i].shapes[1]);
        }
    }
    void onTrigger(PxTriggerPair* pairs, PxU32 n) override {
        for (PxU32 i = 0; i < n; ++i) triggers.push_back(pairs[i]);
    }
    std::vector<PxU16> events;
    std::vector<PxU16> headerFlags;
    std::vector<std::vector<PxContactPairPoint>> points;
    std::vector<const PxShape*> shapes;
    std::vector<PxTriggerPair> triggers;
};

// Word 0 = 1 on both shapes suppresses the pair; word 1 asks for all contact events with points.
PxFilterFlags testShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                         PxPairFlags& flags, const void*, PxU32) {
    // Triggers are settled first, so the filter words have no say over them: two shapes with word
    // 0 = 1 still report if one is a trigger.
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1)) {
        flags = PxPairFlag::eTRIGGER_DEFAULT;
        return PxFilterFlag::eDEFAULT;
    }
    // Both words must be exactly 1; a 1 against the default 0 still collides.
    if (d0.word0 == 1 && d1.word0 == 1) return PxFilterFlag::eSUPPRESS;
    flags = PxPairFlag::eCONTACT_DEFAULT;
    // The words are joined with a bitwise or, so one asking shape is enough: a box with word 1 = 1
    // on ground with 0 gives 1 and is reported.
    if (d0.word1 | d1.word1) {
        flags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                 PxPairFlag::eNOTIFY_CONTACT_POINTS;
    }
    // Without this flag the scene does not hand the pair to the modify callback, so word 2 on
    // either shape decides whether IgnoreAll sees it.
    if (d0.word2 | d1.word2) flags |= PxPairFlag::eMODIFY_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// Switches off every contact point it is shown, which leaves the solver nothing to push with, so
// the pair is still found but holds nothing up.
struct IgnoreAll : PxContactModifyCallback {
    void onContactModify(PxContactModifyPair* const pairs, PxU32 count) override {
        // Counts pairs, not callbacks: one call with three pairs adds 3.
        calls += count;
        for (PxU32 i = 0; i < count; ++i) {
            for (PxU32 c = 0; c < pairs[i].contacts.size(); ++c) pairs[i].contacts.ignore(c);
        }
    }
    int calls = 0;
};

// Fixture for the tests below. The scene gets the addresses of events_ and modify_, so those
// members must outlive it; TearDown sees to that by releasing the scene before the fixture is
// destroyed. Actors in owned_ are released there too, so a test that releases an actor itself must
// not have put it in owned_.
class PhysXTest : public physx_test::SceneFixture {
protected:
    PhysXTest() : SceneFixture(-10.0f, 0.5f, 4) {}
    void describeScene(PxSceneDesc& desc) override {
        desc.filterShader = testShader;
        desc.simulationEventCallback = &events_;
        desc.contactModifyCallback = &modify_;
    }
    void SetUp() override {
        SceneFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the lines below would go on with pointers that were not set.
        if (HasFatalFailure()) return;
        // Half height 0.5 around y = -0.5 puts the top face at y = 0 and the underside at y = -1,
        // the heights the tests measure against.
        ground_ = PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(50, 0.5f, 50), *material_);
        scene_->addActor(*ground_);
    }
    // The scene goes first, so the actors are released when no scene holds them. The null checks
    // matter for a test that has already released the physics object and cleared these pointers.
    void TearDown() override {
        if (scene_) scene_->release();
        scene_ = nullptr;
        if (ground_) ground_->release();
        for (PxRigidActor* a : owned_) a->release();
        SceneFixture::TearDown();
    }
    PxScene* tableScene(PxSimulationEventCallback& touches);
    // Makes a box of half extent h and density 1, adds it to the fixture's scene and leaves its
    // release to TearDown. For h = 0.5 the volume and so the mass is 1.
    PxRigidDynamic* dynamicBox(const PxVec3& p, float h, PxFilterData filter = PxFilterData()) {
        PxRigidDynamic* b = PxCreateDynamic(*physics_, PxTransform(p), PxBoxGeometry(h, h, h), *material_, 1.0f);
        // A body from PxCreateDynamic with one geometry has exactly one shape, so a buffer of one
        // is enough.
        PxShape* s;
        b->getShapes(&s, 1);
        // Set before the body joins the scene, so the first filtering of its pairs already reads
        // these words.
        s->setSimulationFilterData(filter);
        scene_->addActor(*b);
        owned_.push_back(b);
        return b;
    }
    void step(int frames, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < frames; ++i) {
            scene_->simulate(dt);
            // Blocks until the step is done; poses and events are read only after this, and a
            // further simulate needs the fetch first.
            scene_->fetchResults(true);
        }
    }

    Recorder events_;
    IgnoreAll modify_;
    PxRigidStatic* ground_ = nullptr;
    std::vector<PxRigidActor*> owned_;
};
}  // namespace

// The centre must come to rest one half extent above the ground, y = 0.5, and 300 steps (five
// seconds) leave time for the body to fall asleep as well.
TEST_F(PhysXTest, BoxFallsAndRestsOnTheGroundThenSleeps) {
    PxRigidDynamic* box = dynamicBox(PxVec3(0, 3, 0), 0.5f);
    EXPECT_NEAR(box->getMass(), 1.0f, 1e-5);
    step(300);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.01f);
    EXPECT_TRUE(box->isSleeping());
}

// Gives ground and box word 0 = 1, so testShader suppresses the pair and the box falls through.
TEST_F(PhysXTest, SuppressedPairsPassThroughEachOther) {
    ground_->getShapes(nullptr, 0);
    PxShape* g;
    ground_->getShapes(&g, 1);
    g->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    scene_->removeActor(*ground_);  // filtered again when it returns
    scene_->addActor(*ground_);
    PxRigidDynamic* box = dynamicBox(PxVec3(0, 1, 0), 0.25f, PxFilterData(1, 0, 0, 0));
    step(60);
    // The slab's underside is at y = -1, so a centre below that has gone through the whole slab,
    // not merely sunk into it.
    EXPECT_LT(box->getGlobalPose().p.y, -1.0f);
}

// Starts with the box's underside 0.1 above the ground, so the touch begins during the steps and
// the first report is a found, not a persists.
TEST_F(PhysXTest, ContactsAreFoundPersistAndAreLostWithTheirPoints) {
    PxRigidDynamic* box = dynamicBox(PxVec3(0, 0.6f, 0), 0.5f, PxFilterData(0, 1, 0, 0));
    step(30);
    ASSERT_FALSE(events_.events.empty());
    EXPECT_EQ(events_.events.front(), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events_.events.back(), PxPairFlag::eNOTIFY_TOUCH_PERSISTS);
    ASSERT_FALSE(events_.points.front().empty());
    for (const PxContactPairPoint& p : events_.points.back()) {
        // The normal may point up or down depending on which shape comes first in the pair, so
        // only its size along y is checked.
        EXPECT_NEAR(std::fabs(p.normal.y), 1.0f, 1e-3);
        EXPECT_NEAR(p.position.y, 0.0f, 0.03f);
    }
    // Leaves only what the teleport causes. The other recorded lists are not cleared, so from here
    // their entries no longer match events by position.
    events_.events.clear();
    box->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    step(1);
    // Exactly one report is expected, the loss; a stale persists beside it would make two.
    ASSERT_EQ(events_.events.size(), 1u);
    EXPECT_EQ(events_.events[0], PxPairFlag::eNOTIFY_TOUCH_LOST);
}

// A shape that neither simulates nor is seen by queries (a vehicle's wheel
// spheres) holds nothing up and stops no ray, yet counts in the actor's
// bounds; contacts on a shape after it still name that shape.
TEST_F(PhysXTest, ShapesThatMeetNothingHoldNothingUpYetCountInTheBounds) {
    PxRigidDynamic* body = physics_->createRigidDynamic(PxTransform(PxVec3(0, 2.0f, 0)));
    // Made before the box, so the shape that meets nothing comes first in the body's list. A
    // contact that counted only simulating shapes would then name the wrong one.
    PxShape* sphere = body->createShape(PxSphereGeometry(1.0f), *material_);
    sphere->setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
    sphere->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
    PxShape* box = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_);
    // Only the box asks for events, so the sphere's absence from the recorded shapes is checked by
    // pointer as well as by where the body rests.
    box->setSimulationFilterData(PxFilterData(0, 1, 0, 0));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    scene_->addActor(*body);
    owned_.push_back(body);
    step(90);
    // The box rests on the ground; the sphere would have held it a half metre higher.
    const float y = body->getGlobalPose().p.y;
    EXPECT_NEAR(y, 0.5f, 0.03f);
    ASSERT_FALSE(events_.shapes.empty());
    for (const PxShape* s : events_.shapes) EXPECT_NE(s, sphere);
    EXPECT_NE(std::find(events_.shapes.begin(), events_.shapes.end(), box), events_.shapes.end());
    // An inflation of 1 leaves the bounds as they are, so they can be compared with the sphere's
    // radius directly.
    const PxBounds3 bounds = body->getWorldBounds(1.0f);
    // One metre below the centre is the sphere's lowest point; the box alone would give y - 0.5.
    EXPECT_NEAR(bounds.minimum.y, y - 1.0f, 0.02f);
    EXPECT_NEAR(bounds.maximum.x, 1.0f, 0.02f);
    // Beside the box but within the sphere, a ray falls to the ground until
    // the sphere is made a query shape.
    PxRaycastBuffer hit;
    // x = 0.8 is outside the box's half extent of 0.5 but inside the sphere's radius of 1.
    const PxVec3 above(0.8f, 5.0f, 0.0f);
    ASSERT_TRUE(scene_->raycast(above, PxVec3(0, -1, 0), 10.0f, hit));
    EXPECT_EQ(hit.block.actor, ground_);
    sphere->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, true);
    ASSERT_TRUE(scene_->raycast(above, PxVec3(0, -1, 0), 10.0f, hit));
    EXPECT_EQ(hit.block.shape, sphere);
    // At x = 0.8 a unit sphere's surface is sqrt(1 - 0.64) = 0.6 above its centre.
    EXPECT_NEAR(hit.block.position.y, y + 0.6f, 0.02f);
}

// The trigger fills y from 1 to 3 and the box falls from 4 with half extent 0.25, so it enters
// with its centre near 3.25 and has left near 0.75, giving found and then lost.
TEST_F(PhysXTest, TriggersReportFoundAndLostAndADeletedShape) {
    PxRigidStatic* trigger =
        PxCreateStatic(*physics_, PxTransform(PxVec3(0, 2, 0)), PxBoxGeometry(1, 1, 1), *material_);
    PxShape* ts;
    trigger->getShapes(&ts, 1);
    // Set before the actor joins the scene, so the shader already sees the shape as a trigger when
    // the pair is first filtered.
    ts->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
    scene_->addActor(*trigger);
    owned_.push_back(trigger);
    PxRigidDynamic* box = dynamicBox(PxVec3(0, 4, 0), 0.25f);
    step(90);
    ASSERT_GE(events_.triggers.size(), 2u);
    EXPECT_EQ(events_.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events_.triggers[0].triggerShape, ts);
    EXPECT_EQ(events_.triggers[0].otherActor, box);
    EXPECT_EQ(events_.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // The box rests on the ground, untouched by the trigger.
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.25f, 0.01f);

    events_.triggers.clear();
    // Back into the middle of the trigger, so that a touch is under way when the trigger is
    // removed.
    box->setGlobalPose(PxTransform(PxVec3(0, 2, 0)));
    step(1);
    ASSERT_EQ(events_.triggers.size(), 1u);
    scene_->removeActor(*trigger);
    // The loss caused by the removal is looked for after a further step, and its flag tells it
    // from a box that simply left.
    step(1);
    ASSERT_EQ(events_.triggers.size(), 2u);
    EXPECT_EQ(events_.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events_.triggers[1].flags, PxTriggerPairFlag::eDELETED_SHAPE_TRIGGER);
}

// Word 2 = 1 sends the box's contacts to IgnoreAll. The contacts are still found, so calls grows,
// while the box sinks past the height of 0.5 where it would otherwise rest.
TEST_F(PhysXTest, ContactModificationThatIgnoresEveryPointLetsABodyFall) {
    PxRigidDynamic* box = dynamicBox(PxVec3(0, 0.6f, 0), 0.5f, PxFilterData(0, 0, 1, 0));
    step(60);
    EXPECT_GT(modify_.calls, 0);
    EXPECT_LT(box->getGlobalPose().p.y, 0.0f);
}

// The light box starts with a one metre gap to the heavy one (faces at x = -1.5 and -0.5) and is
// sent into it at 8 m/s.
TEST_F(PhysXTest, ADominantBodyIsNotPushedBack) {
    PxRigidDynamic* light = dynamicBox(PxVec3(-2, 0.5f, 0), 0.5f);
    PxRigidDynamic* heavy = dynamicBox(PxVec3(0, 0.5f, 0), 0.5f);
    // Replaces the mass of 1 that density gave; with equal masses the heavy box would move anyway
    // and the test would show little.
    PxRigidBodyExt::setMassAndUpdateInertia(*heavy, 1000.0f);
    light->setDominanceGroup(1);
    heavy->setDominanceGroup(2);
    // A 0 makes the first group's bodies act as if of infinite mass in contacts with the second
    // group, and the 1 lets the second group be pushed as usual.
    scene_->setDominanceGroupPair(1, 2, PxDominanceGroupPair(0, 1));
    // Asked with the groups swapped, the pair must come back swapped as well: group 2 is now first
    // and keeps its 1.
    EXPECT_EQ(scene_->getDominanceGroupPair(2, 1).dominance0, 1);
    light->setLinearVelocity(PxVec3(8, 0, 0));
    step(40);
    // A thousand times lighter, yet it pushes the other on.
    EXPECT_GT(heavy->getGlobalPose().p.x, 0.5f);
    // With centres one metre apart in contact, a heavy box past 0.5 goes with a light one past
    // -0.5, so the light box has followed through instead of bouncing back.
    EXPECT_GT(light->getGlobalPose().p.x, -0.5f);
}

// The ray passes the sphere's centre at offsets of 0.3 in x and 0.2 in y, so the entry point
// follows from the sphere equation.
TEST_F(PhysXTest, RaysHitShapesWhereTheFormulasSay) {
    PxRigidStatic* sphere = PxCreateStatic(*physics_, PxTransform(PxVec3(0, 3, 0)), PxSphereGeometry(1.0f), *material_);
    scene_->addActor(*sphere);
    owned_.push_back(sphere);
    PxRaycastBuffer hit;
    const PxVec3 origin(0.3f, 3.2f, -5.0f);
    ASSERT_TRUE(scene_->raycast(origin, PxVec3(0, 0, 1), 100.0f, hit));
    // x² + y² + z² = 1 gives z = -sqrt(0.87), about -0.933; from z = -5 the distance is about
    // 4.067. For a unit sphere the normal equals the hit point less the centre, hence 0.3 and z
    // below.
    const float z = -std::sqrt(1.0f - 0.09f - 0.04f);
    EXPECT_NEAR(hit.block.position.z, z, 1e-4);
    EXPECT_NEAR(hit.block.distance, z + 5.0f, 1e-4);
    EXPECT_NEAR(hit.block.normal.x, 0.3f, 1e-4);
    EXPECT_NEAR(hit.block.normal.z, z, 1e-4);
    EXPECT_EQ(hit.block.actor, sphere);
    // Static only, dynamic only, a filter word and a short ray.
    EXPECT_FALSE(scene_->raycast(origin, PxVec3(0, 0, 1), 100.0f, hit, PxHitFlag::eDEFAULT,
                                 PxQueryFilterData(PxQueryFlag::eDYNAMIC)));
    // A length of 3 ends before the surface at about 4.07.
    EXPECT_FALSE(scene_->raycast(origin, PxVec3(0, 0, 1), 3.0f, hit));
    // A non-zero query word must share a bit with the shape's own query filter data. This shape
    // keeps the default zeros, so 4 & 0 excludes it.
    EXPECT_FALSE(scene_->raycast(origin, PxVec3(0, 0, 1), 100.0f, hit, PxHitFlag::eDEFAULT,
                                 PxQueryFilterData(PxFilterData(4, 0, 0, 0), PxQueryFlag::eSTATIC)));
    // A zero direction gives no ray to follow and must be reported as no hit.
    EXPECT_FALSE(scene_->raycast(origin, PxVec3(0, 0, 0), 100.0f, hit));
}

namespace {
// A static box or sphere and the slab or quadratic ray formula for it.
struct FormulaShape {
    // Compared by pointer with the actor a ray cast reports; the shape does not own it.
    PxRigidStatic* actor;
    PxVec3 centre;
    PxVec3 half;  // a sphere's radius in x, y and z
    bool sphere;
    // Distance along the unit ray to where it enters, or a negative number.
    float entry(const PxVec3& o, const PxVec3& d) const {
        // Working relative to the centre lets both formulas treat the shape as if it stood at the
        // origin.
        const PxVec3 p = o - centre;
        if (sphere) {
            // With a unit direction the distances solve t² + 2bt + c = 0. For a centre 5 ahead and
            // radius 1, b = -5 and c = 24, so disc = 1 and the entry is 5 - 1 = 4. A direction
            // that is not of unit length would give wrong distances.
            const float b = p.dot(d), c = p.dot(p) - half.x * half.x;
            const float disc = b * b - c;
            // An origin inside or on the sphere counts as a hit at distance 0. This must come
            // before the test of b, since a ray leaving from inside can have b > 0.
            if (c <= 0.0f) return 0.0f;
            // A negative disc means the line misses; b > 0 from outside means the sphere lies
            // behind the origin.
            if (disc < 0.0f || b > 0.0f) return -1.0f;
            return -b - std::sqrt(disc);
        }
        // Starting at 0 and not at minus infinity makes a ray that begins inside the box enter at
        // 0, and rejects a box behind the origin, whose leave is negative.
        float enter = 0.0f, leave = 1e30f;
        for (int a = 0; a < 3; ++a) {
            // A ray parallel to a pair of faces cannot be divided by d[a], as 0 / 0 would give
            // NaN. It misses if it runs outside the two faces and is otherwise not limited by this
            // axis.
            if (d[a] == 0.0f) {
                if (std::fabs(p[a]) > half[a]) return -1.0f;
                continue;
            }
            float t0 = (-half[a] - p[a]) / d[a], t1 = (half[a] - p[a]) / d[a];
            // A negative direction meets the far face first. With p = 5, half = 0.5 and d = -1 the
            // values are 5.5 and 4.5, which swap to 4.5 and 5.5.
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        // The ray is in the box only while it is between all three pairs of faces, so the latest
        // entry must not come after the earliest exit.
        return enter <= leave ? enter : -1.0f;
    }
};
}  // namespace

// Many shapes put in one by one, then some taken out: the nearest hit of
// every ray, short or long, slanted or along an axis, is the one the
// formulas give over all shapes; an any-hit query and a batch agree.
TEST_F(PhysXTest, RaysAmongManyShapesFindTheNearestTheFormulasGive) {
    // A fixed seed makes a failing ray repeatable on one standard library; the values
    // uniform_real_distribution draws may differ on another.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The ground takes part as a formula shape too and must stay at index 0, which the removal in
    // the second round passes over.
    std::vector<FormulaShape> shapes{FormulaShape{ground_, PxVec3(0, -0.5f, 0), PxVec3(50, 0.5f, 50), false}};
    for (int i = 0; i < 300; ++i) {
        const PxVec3 at(unit(rng) * 20.0f, 6.0f + unit(rng) * 5.0f, unit(rng) * 20.0f);
        const bool sphere = i % 3 == 0;
        // Radii run from 0.1 to 0.5 and box half extents from 0.1 to 0.9. Centres lie between y =
        // 1 and 11, so shapes may overlap each other but do not reach the ground.
        const PxVec3 half = sphere ? PxVec3(0.3f + 0.2f * unit(rng))
                                   : PxVec3(0.5f + 0.4f * unit(rng), 0.5f + 0.4f * unit(rng), 0.5f + 0.4f * unit(rng));
        PxRigidStatic* a =
            sphere ? PxCreateStatic(*physics_, PxTransform(at), PxSphereGeometry(half.x), *material_)
                   : PxCreateStatic(*physics_, PxTransform(at), PxBoxGeometry(half.x, half.y, half.z), *material_);
        scene_->addActor(*a);
        // Stays in owned_ even when the shape later leaves the scene, so TearDown still releases
        // it.
        owned_.push_back(a);
        shapes.push_back(FormulaShape{a, at, half, sphere});
    }
    // Room for one ray cast and for no sweeps or overlaps. Each execute writes its answer into
    // batchResult, so it must be read before the next ray.
    PxBatchQueryDesc desc(1, 0, 0);
    PxRaycastQueryResult batchResult;
    desc.queryMemory.userRaycastResultBuffer = &batchResult;
    PxBatchQuery* batch = scene_->createBatchQuery(desc);
    ASSERT_NE(batch, nullptr);
    int hits = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // Every third shape leaves the scene: the tree is rebuilt without it.
            std::vector<FormulaShape> kept;
            for (size_t i = 0; i < shapes.size(); ++i) {
                // Index 0, the ground, stays. Indexes 1, 4, 7 and so on hold the shapes made at i
                // = 0, 3, 6, which are the spheres, so the second round casts against boxes and
                // ground only.
                if (i % 3 == 1) {
                    scene_->removeActor(*shapes[i].actor);
                } else {
                    kept.push_back(shapes[i]);
                }
            }
            shapes.swap(kept);
        }
        for (int k = 0; k < 400; ++k) {
            PxVec3 d(unit(rng), unit(rng), unit(rng));
            // Axis rays have components of exactly 0, which a random direction hardly yields, and
            // so reach the parallel branch of entry(). k = 0, 4, 8 of each twelve give +x, -y and
            // +z.
            if (k % 4 == 0)
                d = PxVec3(k % 12 == 0 ? 1.0f : 0.0f, k % 12 == 4 ? -1.0f : 0.0f, k % 12 == 8 ? 1.0f : 0.0f);
            // A direction this short would normalise badly or, at zero length, not at all.
            if (d.magnitudeSquared() < 1e-4f) d = PxVec3(0, -1, 0);
            d.normalize();
            const PxVec3 o(unit(rng) * 22.0f, 6.0f + unit(rng) * 6.0f, unit(rng) * 22.0f);
            // Even rays are 1 to 5 long and odd ones 80. The axis rays have k divisible by 4, so
            // they are all short.
            const float length = k % 2 == 0 ? 1.0f + 2.0f * (unit(rng) + 1.0f) : 80.0f;
            const FormulaShape* nearest = nullptr;
            // Starting from the ray's length drops shapes that are entered only beyond its end.
            float best = length;
            for (const FormulaShape& f : shapes) {
                const float t = f.entry(o, d);
                if (t >= 0.0f && t <= best) {
                    best = t;
                    nearest = &f;
                }
            }
            PxRaycastBuffer hit;
            const bool found = scene_->raycast(o, d, length, hit);
            // An ASSERT, because nearest is dereferenced below whenever found is true.
            ASSERT_EQ(found, nearest != nullptr) << "round " << round << " ray " << k;
            PxRaycastBuffer anyHit;
            // An any-hit query may stop at whichever shape it meets first, so only whether it hit
            // is compared, not what. Asking for static shapes alone loses nothing, as every shape
            // here is static.
            EXPECT_EQ(scene_->raycast(o, d, length, anyHit, PxHitFlag::eDEFAULT,
                                      PxQueryFilterData(PxQueryFlag::eSTATIC | PxQueryFlag::eANY_HIT)),
                      found);
            batch->raycast(o, d, length);
            batch->execute();
            EXPECT_EQ(batchResult.hasBlock, found);
            if (!found) continue;
            ++hits;
            EXPECT_EQ(hit.block.actor, nearest->actor) << "round " << round << " ray " << k;
            EXPECT_NEAR(hit.block.distance, best, 1e-4f);
            EXPECT_EQ(batchResult.block.actor, nearest->actor);
        }
    }
    batch->release();
    // At least a quarter of the 800 rays must hit; otherwise the agreement could rest on misses
    // alone.
    EXPECT_GT(hits, 200);
}

// A query between simulate and fetchResults must still see the poses of the last fetch.
TEST_F(PhysXTest, RaysSeeBodiesWhereTheLastFetchLeftThem) {
    PxRigidDynamic* box = dynamicBox(PxVec3(0, 5, 0), 0.5f);
    PxRaycastBuffer hit;
    ASSERT_TRUE(scene_->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 20.0f, hit));
    EXPECT_NEAR(hit.block.position.y, 5.5f, 1e-4);
    scene_->simulate(0.5f);
    // Stepped but not fetched: the copy has not moved.
    ASSERT_TRUE(scene_->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 20.0f, hit));
    EXPECT_NEAR(hit.block.position.y, 5.5f, 1e-4);
    // The first fetch takes the pending step; the second finds none pending and returns false.
    EXPECT_TRUE(scene_->fetchResults(true));
    EXPECT_FALSE(scene_->fetchResults(true));
    ASSERT_TRUE(scene_->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 20.0f, hit));
    // The box falls without turning, so its top stays half a metre above its centre.
    EXPECT_NEAR(hit.block.position.y, box->getGlobalPose().p.y + 0.5f, 1e-4);
    EXPECT_LT(hit.block.position.y, 5.0f);
}

// The second call must add one error and leave the pending step alone, which the fetch at the end
// confirms.
TEST_F(PhysXTest, SimulateTwiceWithoutAFetchIsRefused) {
    scene_->simulate(0.01f);
    const int before = errors_.count;
    scene_->simulate(0.01f);
    EXPECT_EQ(errors_.count, before + 1);
    EXPECT_TRUE(scene_->fetchResults(true));
}

TEST_F(PhysXTest, AnActorReleasedDuringAStepStaysWholeUntilTheFetch) {
    // Made without dynamicBox, because the test releases the box itself and owned_ would release
    // it a second time.
    PxRigidDynamic* box =
        PxCreateDynamic(*physics_, PxTransform(PxVec3(0, 5, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1.0f);
    PxRigidStatic* wall = PxCreateStatic(*physics_, PxTransform(PxVec3(3, 0, 0)), PxBoxGeometry(1, 1, 1), *material_);
    scene_->addActor(*box);
    scene_->addActor(*wall);
    scene_->simulate(1.0f / 60.0f);
    const int before = errors_.count;
    box->release();
    wall->release();
    // One error for each refused release. The pointers must stay valid, since the lines below go
    // on using both actors.
    EXPECT_EQ(errors_.count, before + 2);
    EXPECT_TRUE(scene_->fetchResults(true));
    // Still in the scene and usable: the step moved the box, and the rays still meet both.
    EXPECT_EQ(box->getScene(), scene_);
    EXPECT_LT(box->getGlobalPose().p.y, 5.0f);
    PxRaycastBuffer hit;
    EXPECT_TRUE(scene_->raycast(PxVec3(3, 10, 0), PxVec3(0, -1, 0), 20.0f, hit));
    // With no step pending the same calls are accepted, so the error count stays where it was.
    box->release();
    wall->release();
    EXPECT_EQ(errors_.count, before + 2);
    // The ray may still reach the ground at y = 0, so only a hit above 0.5, where the wall's top
    // at y = 1 used to be, counts as the wall.
    EXPECT_FALSE(scene_->raycast(PxVec3(3, 10, 0), PxVec3(0, -1, 0), 20.0f, hit) && hit.block.position.y > 0.5f);
    // Steps run after both actors are gone, to show up anything in the scene that still refers to
    // them.
    step(2);
}

// Each case combines 0.2 and 0.8 under two modes, the higher in the order average, min, multiply,
// max deciding. Multiply with min gives 0.2 * 0.8 = 0.16, and multiply with max gives 0.8.
TEST_F(PhysXTest, CombineModesTakeTheHigherMode) {
    struct Case {
        PxCombineMode::Enum a, b;
        float expected;
    } cases[] = {{PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.5f},
                 {PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.2f},
                 {PxCombineMode::eMULTIPLY, PxCombineMode::eMIN, 0.16f},
                 {PxCombineMode::eMULTIPLY, PxCombineMode::eMAX, 0.8f}};
    for (const Case& c : cases) EXPECT_NEAR(PxCombine(0.2f, c.a, 0.8f, c.b), c.expected, 1e-6) << c.a << c.b;
    // A restitution above 1 is refused and, on the next line, a negative friction; both return
    // null instead of a material with clamped values.
    EXPECT_EQ(physics_->createMaterial(0.5f, 0.5f, 1.5f), nullptr);
    EXPECT_EQ(physics_->createMaterial(-0.1f, 0.5f, 0.5f), nullptr);
}

TEST_F(PhysXTest, CookingRefusesDegenerateAndOversizedHullsAndTheSwitch) {
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation_, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    // Cooks the hull of a point cloud into the given stream. The descriptor only points at pts,
    // which must live until the cook returns.
    auto cook = [&](const std::vector<PxVec3>& pts, PxU16 limit, Bytes& out) {
        PxConvexMeshDesc desc;
        desc.points.count = static_cast<PxU32>(pts.size());
        desc.points.stride = sizeof(PxVec3);
        desc.points.data = pts.data();
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = limit;
        return cooking->cookConvexMesh(desc, out);
    };
    Bytes flat, few, ok, sw;
    // Five points all in the plane z = 0 enclose no volume, so there are enough points but no
    // hull.
    EXPECT_FALSE(cook({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}}, 256, flat));
    EXPECT_TRUE(flat.data.empty());
    // Three points are fewer than the four corners the simplest solid needs.
    EXPECT_FALSE(cook({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 256, few));
    std::vector<PxVec3> cube;
    // The three low bits of i choose the signs of x, y and z, so i = 5 gives (1, -1, 1) and the
    // eight values give the eight corners.
    for (int i = 0; i < 8; ++i) cube.emplace_back(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
    Bytes limited;
    // The cube needs all eight corners and the limit allows six; cooking must refuse it instead of
    // returning a smaller hull.
    EXPECT_FALSE(cook(cube, 6, limited));
    ASSERT_TRUE(cook(cube, 256, ok));
    PxConvexMesh* mesh = physics_->createConvexMesh(ok);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    // Six faces, not twelve triangles: triangles in one plane are merged into one polygon.
    EXPECT_EQ(mesh->getNbPolygons(), 6u);
    EXPECT_NEAR(mesh->getVolume(), 8.0f, 1e-4);
    mesh->release();
    Bytes truncated;
    // Only the first 20 bytes of a good stream, so reading must notice the early end and return
    // null.
    truncated.data.assign(ok.data.begin(), ok.data.begin() + 20);
    EXPECT_EQ(physics_->createConvexMesh(truncated), nullptr);
    // Armed for one cook only: the same cube fails once and then succeeds, with nothing to reset
    // between.
    platform::failNextCooking(1);
    EXPECT_FALSE(cook(cube, 256, sw));
    EXPECT_TRUE(cook(cube, 256, sw));
    cooking->release();
}

TEST_F(PhysXTest, TheSwitchFailsBasePhysicsCreationOnce) {
    // The physics object's release frees the scene, the bodies and the materials it made.
    physics_->release();
    // Everything the release freed is set to null, or TearDown would release the scene and the
    // ground a second time.
    physics_ = nullptr;
    scene_ = nullptr;
    ground_ = nullptr;
    material_ = nullptr;
    // Armed for one creation, so the first call returns null and the next, with the same
    // arguments, works. The new object goes back into physics_ for TearDown.
    platform::failNextPhysicsCreation(1);
    EXPECT_EQ(PxCreatePhysics(PX_PHYSICS_VERSION, *foundation_, PxTolerancesScale()), nullptr);
    physics_ = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation_, PxTolerancesScale());
    ASSERT_NE(physics_, nullptr);
    EXPECT_TRUE(physics_->particles_);
}

// Two particles start at y = 1 over the ground and must come to rest at the rest offset above it,
// 0 + 0.05.
TEST_F(PhysXTest, ParticlesFallAndStayAtTheRestOffsetAboveTheGround) {
    PxParticleFluid* fluid = physics_->createParticleFluid(8);
    fluid->setRestOffset(0.05f);
    fluid->setParticleReadDataFlag(PxParticleReadDataFlag::eVELOCITY_BUFFER, true);
    scene_->addActor(*fluid);
    // The gap between the indexes is deliberate: the valid range is the highest index plus one, 4,
    // while only 2 particles are valid.
    const PxU32 idx[2] = {0, 3};
    const PxVec3 pos[2] = {PxVec3(0, 1, 0), PxVec3(2, 1, 0)};
    PxParticleCreationData data;
    data.numParticles = 2;
    data.indexBuffer = PxStrideIterator<const PxU32>(idx);
    data.positionBuffer = PxStrideIterator<const PxVec3>(pos);
    ASSERT_TRUE(fluid->createParticles(data));
    EXPECT_FALSE(fluid->createParticles(data));  // slots in use
    step(120);
    PxParticleReadData* rd = fluid->lockParticleReadData();
    ASSERT_NE(rd, nullptr);
    // The read data can be held by one reader at a time; a second lock gives null until unlock is
    // called.
    EXPECT_EQ(fluid->lockParticleReadData(), nullptr);
    EXPECT_EQ(rd->validParticleRange, 4u);
    EXPECT_EQ(rd->numValidParticles, 2u);
    EXPECT_NEAR(rd->positionBuffer[3].y, 0.05f, 1e-3);
    EXPECT_TRUE(rd->flagsBuffer[3] & PxParticleFlag::eCOLLISION_WITH_STATIC);
    rd->unlock();
    // Releasing index 0 must leave the particle at index 3 valid, so the count falls to 1.
    const PxU32 rel[1] = {0};
    fluid->releaseParticles(1, PxStrideIterator<const PxU32>(rel));
    rd = fluid->lockParticleReadData();
    EXPECT_EQ(rd->numValidParticles, 1u);
    rd->unlock();
    fluid->release();
}

TEST_F(PhysXTest, VisualisationParametersCullingBoxAndFilledRenderBuffer) {
    EXPECT_EQ(scene_->getVisualizationParameter(PxVisualizationParameter::eSCALE), 0.0f);
    EXPECT_TRUE(scene_->setVisualizationParameter(PxVisualizationParameter::eCULLING_BOX, 1.0f));
    EXPECT_EQ(scene_->getVisualizationParameter(PxVisualizationParameter::eCULLING_BOX), 1.0f);
    // eNUM_VALUES only marks the end of the list of parameters, so it cannot be set.
    EXPECT_FALSE(scene_->setVisualizationParameter(PxVisualizationParameter::eNUM_VALUES, 1.0f));
    // Until a box is set the culling box is empty; setting one must bring back the same corners.
    EXPECT_TRUE(scene_->getVisualizationCullingBox().isEmpty());
    scene_->setVisualizationCullingBox(PxBounds3(PxVec3(-1, -2, -3), PxVec3(1, 2, 3)));
    EXPECT_FALSE(scene_->getVisualizationCullingBox().isEmpty());
    EXPECT_EQ(scene_->getVisualizationCullingBox().maximum.z, 3.0f);

    EXPECT_EQ(scene_->getRenderBuffer().getNbLines(), 0u);
    // An empty buffer gives a null pointer, so a caller must look at the count before reading
    // lines.
    EXPECT_EQ(scene_->getRenderBuffer().getLines(), nullptr);
    scene_->editRenderBuffer().addLine(PxDebugLine(PxVec3(0, 0, 0), PxVec3(1, 0, 0), 0xFF00FF00u));
    ASSERT_EQ(scene_->getRenderBuffer().getNbLines(), 1u);
    EXPECT_EQ(scene_->getRenderBuffer().getLines()[0].pos1.x, 1.0f);
    // The line is made with one colour, which must reach its second end too.
    EXPECT_EQ(scene_->getRenderBuffer().getLines()[0].color1, 0xFF00FF00u);
    scene_->editRenderBuffer().clear();
    EXPECT_EQ(scene_->getRenderBuffer().getNbLines(), 0u);
}

// A long bar teleported to a new orientation and pushed at once turns by the inertia of its new pose, on the push
// and after the step that follows.
TEST_F(PhysXTest, ATeleportedBodyTurnsByTheInertiaOfItsNewPose) {
    // The bar is 4 long and 0.2 thick, so its inertia about a cross axis is about 200 times that
    // about its length. Using the old pose's inertia therefore gives a spin far outside the
    // tolerance.
    const float kHalfPi = 1.5707963f;
    struct Case {
        PxQuat turn;
        PxVec3 torque;
    } cases[] = {
        {PxQuat(kHalfPi, PxVec3(0, 0, 1)), PxVec3(0.02f, 0, 0)},
        {PxQuat(kHalfPi, PxVec3(0, 0, 1)), PxVec3(0, 0.02f, 0)},
        {PxQuat(kHalfPi, PxVec3(0, 1, 0)), PxVec3(0, 0, 0.02f)},
        {PxQuat(0.6f, PxVec3(0.6f, 0, 0.8f)), PxVec3(0.01f, 0.02f, -0.01f)},
        {PxQuat(0.f, PxVec3(0, 0, 1)), PxVec3(0.02f, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.torque.x << " " << c.torque.y << " " << c.torque.z);
        // Far above the ground, so only the push moves it.
        PxRigidDynamic* bar =
            PxCreateDynamic(*physics_, PxTransform(PxVec3(0, 100, 0)), PxBoxGeometry(2.f, 0.1f, 0.1f), *material_, 1.f);
        ASSERT_NE(bar, nullptr);
        // With gravity and damping off, the spin from the push must be the same before and after
        // the step.
        bar->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        bar->setAngularDamping(0.f);
        scene_->addActor(*bar);
        // The bar is stepped once in its first orientation, so the teleport has to replace an
        // inertia already used for a different pose.
        step(1);
        bar->setGlobalPose(PxTransform(PxVec3(0, 100, 0), c.turn));
        // An impulse changes the spin at once, so the first pass can read it before a step has
        // run.
        bar->addTorque(c.torque, PxForceMode::eIMPULSE);
        const PxVec3 inertia = bar->getMassSpaceInertiaTensor();
        // The torque is turned into the bar's own axes, divided by the inertia of each and turned
        // back. In the first case world x is the bar's -y, so the spin is 0.02 / 0.214, about
        // 0.094; about the long axis it would be 0.02 / 0.00107, about 19.
        const PxVec3 local = c.turn.rotateInv(c.torque);
        const PxVec3 expected = c.turn.rotate(PxVec3(local.x / inertia.x, local.y / inertia.y, local.z / inertia.z));
        const float tolerance = 0.02f * expected.magnitude();
        // Pass 0 reads the spin straight after the push, pass 1 after one step.
        for (int pass = 0; pass < 2; ++pass) {
            const PxVec3 spin = bar->getAngularVelocity();
            EXPECT_NEAR(spin.x, expected.x, tolerance) << "pass " << pass;
            EXPECT_NEAR(spin.y, expected.y, tolerance) << "pass " << pass;
            EXPECT_NEAR(spin.z, expected.z, tolerance) << "pass " << pass;
            step(1);
        }
        bar->release();
    }
}

namespace {

// A filter shader that reads a table of its own, as a game's group tables
// are read, and counts its calls.
bool gCollides[4][4];
// Counts over the whole run and is not reset, so a test compares two readings of it.
int physXGShaderCalls = 0;
PxFilterFlags physXTableShader(PxFilterObjectAttributes, PxFilterData d0, PxFilterObjectAttributes, PxFilterData d1,
                               PxPairFlags& flags, const void*, PxU32) {
    ++physXGShaderCalls;
    // The mask keeps the indexes within the 4 by 4 table. Which shape comes first is up to the
    // scene, so the table must be kept symmetric or the verdict would depend on that order.
    if (!gCollides[d0.word0 & 3][d1.word0 & 3]) return PxFilterFlag::eSUPPRESS;
    flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    return PxFilterFlag::eDEFAULT;
}

// Gathers the actors in touch during a step. It does not forget by itself: a test must clear the
// set before each step to see that step alone.
struct TouchingActors : PxSimulationEventCallback {
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 n) override {
        for (PxU32 i = 0; i < n; ++i) {
            // A lost touch also reaches this callback and must not count as touching.
            if (pairs[i].events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS)) {
                touching.insert(header.actors[0]);
                touching.insert(header.actors[1]);
            }
        }
    }
    std::set<const PxActor*> touching;
};

}  // namespace

// A scene of the table's verdicts that tells `touches` of every touch.
PxScene* PhysXTest::tableScene(PxSimulationEventCallback& touches) {
    // Built apart from the fixture's scene_, so the caller must release it, and `touches` must
    // outlive it because the scene keeps its address.
    PxSceneDesc desc(physics_->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
    desc.filterShader = physXTableShader;
    desc.cpuDispatcher = dispatcher_;
    // The fixture's recorder gets nothing from this scene.
    desc.simulationEventCallback = &touches;
    return physics_->createScene(desc);
}

// Each pair keeps the shader's verdict between steps; whatever the shader
// reads may change at random (a shape's filter data, or its table followed by
// resetFiltering), and the pairs that touch are always those the shader, run
// afresh, lets collide.
TEST_F(PhysXTest, KeptPairVerdictsAgreeWithTheShaderAsItsInputsChange) {
    TouchingActors touches;
    PxScene* scene = tableScene(touches);
    ASSERT_NE(scene, nullptr);
    PxRigidStatic* floor =
        PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(50, 0.5f, 50), *material_);
    scene->addActor(*floor);
    std::mt19937 rng(31);
    for (auto& row : gCollides) {
        // Every pair starts out colliding; the rounds below change only the entries that involve
        // group 0.
        for (bool& c : row) c = true;
    }
    constexpr int kBoxes = 24;
    constexpr float kHalf = 0.5f;
    std::vector<PxRigidDynamic*> boxes;
    std::vector<PxU32> groups;
    for (int i = 0; i < kBoxes; ++i) {
        // A grid of 6 by 4 with a spacing of 3: i = 7 stands at x = -4.5, z = -1.5. The boxes are
        // 1 wide, so each touches only the floor.
        const PxVec3 at(static_cast<float>(i % 6) * 3.0f - 7.5f, kHalf, static_cast<float>(i / 6) * 3.0f - 4.5f);
        PxRigidDynamic* b =
            PxCreateDynamic(*physics_, PxTransform(at), PxBoxGeometry(kHalf, kHalf, kHalf), *material_, 1.0f);
        // groups mirrors word 0 of each box's filter data and is the model the checks use.
        groups.push_back(rng() % 4);
        PxShape* s;
        b->getShapes(&s, 1);
        s->setSimulationFilterData(PxFilterData(groups.back(), 0, 0, 0));
        scene->addActor(*b);
        boxes.push_back(b);
    }
    auto stepOnce = [&] {
        // Every box back on the floor, just inside it, so that a pair that collides touches.
        for (size_t i = 0; i < boxes.size(); ++i) {
            // 5 mm into the floor: the boxes overlap it before the step, so whether a touch is
            // reported depends on the verdict alone and not on how a box fell.
            const PxVec3 at(static_cast<float>(i % 6) * 3.0f - 7.5f, kHalf - 0.005f,
                            static_cast<float>(i / 6) * 3.0f - 4.5f);
            boxes[i]->setGlobalPose(PxTransform(at));
            boxes[i]->setLinearVelocity(PxVec3(0.0f));
            boxes[i]->setAngularVelocity(PxVec3(0.0f));
        }
        touches.touching.clear();
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
    };
    stepOnce();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        if (rng() % 2) {
            const size_t i = rng() % boxes.size();
            groups[i] = rng() % 4;
            PxShape* s;
            boxes[i]->getShapes(&s, 1);
            // New filter data on the shape must make the scene drop the kept verdict by itself;
            // there is no resetFiltering in this branch.
            s->setSimulationFilterData(PxFilterData(groups[i], 0, 0, 0));
        } else {
            const PxU32 a = rng() % 4;
            // The floor keeps the default filter word 0, so only row 0 and column 0 decide the
            // tested pairs. Both are written to keep the table symmetric.
            gCollides[a][0] = gCollides[0][a] = rng() % 2 == 0;
            // The scene cannot tell that the shader's table has changed, so it has to be told for
            // each box.
            for (PxRigidDynamic* b : boxes) scene->resetFiltering(*b);
        }
        stepOnce();
        for (size_t i = 0; i < boxes.size(); ++i) {
            // Equality both ways: a stale suppress shows as a missing touch, a stale collide as
            // one too many.
            EXPECT_EQ(touches.touching.count(boxes[i]) != 0, gCollides[groups[i]][0]) << "box " << i;
        }
    }
    // Nothing changed: the kept verdicts answer every pair test.
    const int calls = physXGShaderCalls;
    for (int i = 0; i < 5; ++i) stepOnce();
    // Not one more call in five steps; a single verdict asked for again would raise the count.
    EXPECT_EQ(physXGShaderCalls, calls);
    scene->release();
    floor->release();
    for (PxRigidDynamic* b : boxes) b->release();
}

// Damping slows each body by 1 / (1 + dt * damping) a step, whatever changed
// since the step before: the body's damping, the step time, or whether the
// body was in the scene.
TEST_F(PhysXTest, DampingHoldsForEveryBodyAsDampingStepTimeAndSceneChange) {
    std::mt19937 rng(4711);
    constexpr int kBodies = 6;
    std::vector<PxRigidDynamic*> bodies;
    // Mirrors which bodies are in the scene, since bodies outside it are not stepped and must be
    // left out of the checks.
    std::vector<bool> inScene(kBodies, true);
    for (int i = 0; i < kBodies; ++i) {
        PxRigidDynamic* b = PxCreateDynamic(*physics_, PxTransform(PxVec3(static_cast<float>(i) * 10.0f, 20, 0)),
                                            PxSphereGeometry(0.5f), *material_, 1.0f);
        // Without gravity, and with spheres 10 apart and 20 above the ground, damping is the only
        // thing that changes a velocity.
        b->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        b->setLinearDamping(0.1f * static_cast<float>(i));
        scene_->addActor(*b);
        owned_.push_back(b);
        bodies.push_back(b);
    }
    const float steps[] = {1.0f / 60.0f, 1.0f / 120.0f, 1.0f / 30.0f};
    float dt = steps[0];
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        if (rng() % 3 == 0) dt = steps[rng() % 3];
        for (int i = 0; i < kBodies; ++i) {
            // Also done to bodies outside the scene, so a damping changed while away must count
            // after the return. Values run from 0 to 4.75 in quarters.
            if (rng() % 4 == 0) bodies[i]->setLinearDamping(static_cast<float>(rng() % 20) * 0.25f);
            if (rng() % 8 == 0) {
                if (inScene[i]) {
                    scene_->removeActor(*bodies[i]);
                } else {
                    scene_->addActor(*bodies[i]);
                }
                inScene[i] = !inScene[i];
            }
            // Every round starts from the same place and speed, so one round's error does not
            // carry into the next.
            bodies[i]->setGlobalPose(PxTransform(PxVec3(static_cast<float>(i) * 10.0f, 20, 0)));
            bodies[i]->setLinearVelocity(PxVec3(4.0f, 0.0f, 0.0f));
            bodies[i]->setAngularVelocity(PxVec3(0.0f));
        }
        scene_->simulate(dt);
        scene_->fetchResults(true);
        for (int i = 0; i < kBodies; ++i) {
            if (!inScene[i]) continue;
            // With dt = 1/30 and damping 3 the factor is 1 / 1.1, so 4 becomes about 3.636. A
            // factor kept from an old step time or damping misses this by more than the tolerance.
            const float expected = 4.0f / (1.0f + dt * bodies[i]->getLinearDamping());
            EXPECT_NEAR(bodies[i]->getLinearVelocity().x, expected, 1e-4f) << "body " << i;
        }
    }
    for (int i = 0; i < kBodies; ++i) {
        if (!inScene[i]) scene_->addActor(*bodies[i]);
    }
}

// A scene released with a step not fetched lets its actors go, each whole and
// free to join another scene.
TEST_F(PhysXTest, ASceneReleasedWithAStepNotFetchedLetsItsActorsGo) {
    TouchingActors touches;
    PxScene* scene = tableScene(touches);
    ASSERT_NE(scene, nullptr);
    PxRigidDynamic* box =
        PxCreateDynamic(*physics_, PxTransform(PxVec3(0, 3, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1.0f);
    // Safe from a double release only because the test does not release the box; TearDown does,
    // after both scenes are gone.
    owned_.push_back(box);
    scene->addActor(*box);
    scene->simulate(1.0f / 60.0f);
    scene->release();
    // The actor must not keep a pointer to the released scene, or the next addActor would see it
    // as still belonging to one.
    EXPECT_EQ(box->getScene(), nullptr);
    scene_->addActor(*box);
    EXPECT_EQ(box->getScene(), scene_);
}

// A box released while it rests on the floor, and another made at once where
// it lay: the new one may be given the old one's memory and its contact the
// old one's place, and it is the new box that is told of the touch.
TEST_F(PhysXTest, ABodyMadeWhereAReleasedOneRestedIsToldOfItsOwnTouch) {
    TouchingActors touches;
    PxScene* scene = tableScene(touches);
    ASSERT_NE(scene, nullptr);
    for (auto& row : gCollides) {
        for (bool& c : row) c = true;
    }
    PxRigidStatic* floor =
        PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(50, 0.5f, 50), *material_);
    scene->addActor(*floor);
    // A box of half height 0.5 centred at 0.495 overlaps the floor by 5 mm, so it touches from its
    // first step.
    const PxTransform resting(PxVec3(0.0f, 0.495f, 0.0f));
    auto step = [&] {
        // Cleared on each step, so after three steps the set holds only the actors of the last
        // one.
        touches.touching.clear();
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        PxRigidDynamic* box = PxCreateDynamic(*physics_, resting, PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1.0f);
        scene->addActor(*box);
        for (int i = 0; i < 3; ++i) step();
        EXPECT_EQ(touches.touching.count(box), 1u);
        EXPECT_EQ(touches.touching.count(floor), 1u);
        // Exactly the box and the floor: a report still naming an earlier box at another address
        // would make three.
        EXPECT_EQ(touches.touching.size(), 2u);
        // Released while the scene still holds it and the touch is live, with no step pending, so
        // the pair has to end here and not at a fetch.
        box->release();
    }
    scene->release();
    floor->release();
}

// Only bodies that moved get new ray-cast copies after a step; the copies
// must still be where the bodies are, as a copy of every body would be.
TEST_F(PhysXTest, RayCastCopiesAfterEachFetchAreWhereEveryBodyIs) {
    std::mt19937 rng(32);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr float kHalf = 0.4f;
    std::vector<PxRigidDynamic*> boxes;
    for (int i = 0; i < 20; ++i) {
        const PxVec3 at(static_cast<float>(i % 5) * 4.0f - 8.0f, 0.5f + static_cast<float>(rng() % 4),
                        static_cast<float>(i / 5) * 4.0f - 6.0f);
        PxQuat q(unit(rng), unit(rng), unit(rng), 1.0f);
        // With w = 1 the length is at least 1, so the divisions below cannot divide by zero.
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = PxQuat(q.x / length, q.y / length, q.z / length, q.w / length);
        boxes.push_back(dynamicBox(at, kHalf));
        // dynamicBox makes an upright box; the turned pose is set afterwards, when the body is
        // already in the scene.
        boxes.back()->setGlobalPose(PxTransform(at, q));
    }
    for (int frame = 0; frame < 150; ++frame) {
        // Now and then one is thrown, so that moving and resting bodies mix.
        if (frame % 10 == 0) {
            PxRigidDynamic* b = boxes[rng() % boxes.size()];
            b->setLinearVelocity(PxVec3(0.0f, 4.0f, 0.0f));
            b->setAngularVelocity(PxVec3(unit(rng), unit(rng), unit(rng)) * 3.0f);
        }
        step(1);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const PxTransform pose = boxes[i]->getGlobalPose();
            // A vertical line through the centre leaves the box at h over the largest |axis.y|.
            const float reach =
                std::max({std::fabs(pose.q.rotate(PxVec3(1, 0, 0)).y), std::fabs(pose.q.rotate(PxVec3(0, 1, 0)).y),
                          std::fabs(pose.q.rotate(PxVec3(0, 0, 1)).y)});
            PxRaycastBuffer hit;
            const PxVec3 from(pose.p.x, pose.p.y + 20.0f, pose.p.z);
            ASSERT_TRUE(scene_->raycast(from, PxVec3(0, -1, 0), 40.0f, hit)) << "frame " << frame << " box " << i;
            // The ray starts 20 above the centre and must meet this box first, so a copy left
            // behind at an old place shows as another actor or another height.
            EXPECT_EQ(hit.block.actor, boxes[i]) << "frame " << frame << " box " << i;
            // Upright, reach is 1 and the top is 0.4 above the centre. Tilted by 45 degrees about
            // z it is about 0.707, and the ray meets the edge at 0.4 / 0.707, about 0.566.
            EXPECT_NEAR(hit.block.position.y, pose.p.y + kHalf / reach, 2e-3f) << "frame " << frame << " box " << i;
        }
    }
}

// After a step only the copies of bodies that moved get new poses; random
// rays must see exactly what they see once every actor is copied afresh.
TEST_F(PhysXTest, RayCastCopiesKeptAfterAStepMatchCopiesMadeAfresh) {
    std::mt19937 rng(33);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The order matters below: index 0 is the ground, 1 to 30 are the bodies and 31 is the wall.
    std::vector<PxRigidActor*> actors{ground_};
    for (int i = 0; i < 30; ++i) {
        const PxVec3 at(unit(rng) * 6.0f, 1.0f + static_cast<float>(i % 5), unit(rng) * 6.0f);
        PxRigidDynamic* b =
            i % 3 == 0 ? PxCreateDynamic(*physics_, PxTransform(at), PxSphereGeometry(0.4f), *material_, 1.0f)
                       : PxCreateDynamic(*physics_, PxTransform(at), PxBoxGeometry(0.3f, 0.3f, 0.3f), *material_, 1.0f);
        // Some bodies carry a second shape off their centre, so shape order counts.
        if (i % 4 == 1) b->createShape(PxBoxGeometry(0.2f, 0.2f, 0.2f), *material_, PxTransform(PxVec3(0.5f, 0, 0)));
        scene_->addActor(*b);
        owned_.push_back(b);
        actors.push_back(b);
    }
    PxRigidStatic* wall =
        PxCreateStatic(*physics_, PxTransform(PxVec3(8, 2, 0)), PxBoxGeometry(0.5f, 2, 8), *material_);
    scene_->addActor(*wall);
    owned_.push_back(wall);
    actors.push_back(wall);
    struct Ray {
        PxVec3 from, dir;
    };
    struct Hit {
        bool any;
        const PxRigidActor* actor;
        const PxShape* shape;
        float distance;
        // Distances are compared exactly: from the same pose both copies should go through the
        // same arithmetic, so even a rounding difference counts as a mismatch.
        bool operator==(const Hit& o) const {
            return any == o.any && actor == o.actor && shape == o.shape && distance == o.distance;
        }
    };
    auto castAll = [&](const std::vector<Ray>& rays) {
        std::vector<Hit> hits;
        for (const Ray& r : rays) {
            PxRaycastBuffer b;
            const bool any = scene_->raycast(r.from, r.dir, 60.0f, b);
            // A miss is stored as nulls and 0 instead of whatever the buffer holds, so two misses
            // compare equal.
            hits.push_back(
                Hit{any, any ? b.block.actor : nullptr, any ? b.block.shape : nullptr, any ? b.block.distance : 0.0f});
        }
        return hits;
    };
    int hitCount = 0;
    for (int frame = 0; frame < 90; ++frame) {
        if (frame % 6 == 0) {
            // 1 + rng() % 30 picks indexes 1 to 30 only, which makes the cast valid; the ground
            // and the wall are static.
            auto* b = static_cast<PxRigidDynamic*>(actors[1 + rng() % 30]);
            b->setLinearVelocity(PxVec3(unit(rng), 5.0f, unit(rng)) * 2.0f);
            b->setAngularVelocity(PxVec3(unit(rng), unit(rng), unit(rng)) * 4.0f);
        }
        step(1);
        std::vector<Ray> rays;
        for (int k = 0; k < 60; ++k) {
            // The shift of -0.5 gives y from -1.5 to 0.5, so most rays point down at the pile.
            PxVec3 d(unit(rng), unit(rng) - 0.5f, unit(rng));
            if (d.magnitudeSquared() < 1e-4f) d = PxVec3(0, -1, 0);
            rays.push_back(
                Ray{PxVec3(unit(rng) * 10.0f, 3.0f + unit(rng) * 3.0f, unit(rng) * 10.0f), d.getNormalized()});
        }
        // Must be cast before the loop below has every actor copied again, or both sets would come
        // from fresh copies. No step runs between the two, so the bodies are in the same poses.
        const std::vector<Hit> kept = castAll(rays);
        for (PxRigidActor* a : actors) scene_->bodyMoved(*a);
        const std::vector<Hit> fresh = castAll(rays);
        ASSERT_EQ(kept.size(), fresh.size());
        for (size_t k = 0; k < kept.size(); ++k) {
            EXPECT_TRUE(kept[k] == fresh[k]) << "frame " << frame << " ray " << k;
            // Adds 1 for each ray that hit.
            hitCount += kept[k].any;
        }
    }
    // The rays met bodies, so the comparison was not between two misses.
    EXPECT_GT(hitCount, 90 * 10);
}

namespace {
// The touch events of every actor pair, step by step.
struct PairEvents : PxSimulationEventCallback {
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 n) override {
        const PxActor* a = header.actors[0];
        const PxActor* b = header.actors[1];
        // Ordered by address, so a pair gets the same key whichever actor the scene names first.
        const std::pair<const PxActor*, const PxActor*> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        for (PxU32 i = 0; i < n; ++i) {
            // One entry per shape pair. The bodies in the test below have one shape each, so it is
            // also one per actor pair.
            step.emplace_back(key, pairs[i].events);
            // Counts live touches that came without a contact point, although the shader asks for
            // points; a lost touch may have none.
            if (pairs[i].events != PxPairFlag::eNOTIFY_TOUCH_LOST && pairs[i].contactCount == 0) ++pointless;
        }
    }
    std::vector<std::pair<std::pair<const PxActor*, const PxActor*>, PxU16>> step;
    int pointless = 0;
};
}  // namespace

// Bodies thrown about a pile, with pairs made and ended every step: each
// pair's reports run found, persists..., lost, as the pair records are
// reused and found again across steps; a step too short for the world to
// take reports nothing and leaves the touches as they were.
TEST_F(PhysXTest, TouchReportsOfEveryPairFollowFoundPersistsLostAsRecordsAreReused) {
    PairEvents reports;
    PxSceneDesc desc(physics_->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
    desc.filterShader = testShader;
    desc.cpuDispatcher = dispatcher_;
    desc.simulationEventCallback = &reports;
    PxScene* scene = physics_->createScene(desc);
    ASSERT_NE(scene, nullptr);
    PxRigidStatic* floor =
        PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(20, 0.5f, 20), *material_);
    scene->addActor(*floor);
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 40; ++i) {
        // Stacked 0.6 apart with a random sideways offset, from y = 0.5 to 23.9, so bodies keep
        // landing on each other while the test runs.
        const PxVec3 at(unit(rng) * 2.0f, 0.5f + static_cast<float>(i) * 0.6f, unit(rng) * 2.0f);
        PxRigidDynamic* b =
            i % 2 ? PxCreateDynamic(*physics_, PxTransform(at), PxSphereGeometry(0.3f), *material_, 1.0f)
                  : PxCreateDynamic(*physics_, PxTransform(at), PxBoxGeometry(0.3f, 0.3f, 0.3f), *material_, 1.0f);
        PxShape* s;
        b->getShapes(&s, 1);
        // Word 1 asks for every touch event with points; some pairs ask for none.
        s->setSimulationFilterData(PxFilterData(0, i % 5 != 0 ? 1u : 0u, 0, 0));
        scene->addActor(*b);
        bodies.push_back(b);
    }
    // The test's own record of each pair's state. A pair not seen before starts as false, so its
    // first report has to be a found.
    std::map<std::pair<const PxActor*, const PxActor*>, bool> touching;
    int found = 0, lost = 0;
    for (int frame = 0; frame < 240; ++frame) {
        SCOPED_TRACE(frame);
        if (frame % 4 == 0) {
            PxRigidDynamic* b = bodies[rng() % bodies.size()];
            b->setLinearVelocity(PxVec3(unit(rng) * 3.0f, 6.0f, unit(rng) * 3.0f));
        }
        reports.step.clear();
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
        std::set<std::pair<const PxActor*, const PxActor*>> seen;
        for (const auto& [key, events] : reports.step) {
            // insert returns false for a key already in the set, which would mean a second report
            // in the same step.
            EXPECT_TRUE(seen.insert(key).second) << "a pair reported twice in one step";
            // A reference into the map, so the assignments below change the recorded state.
            bool& now = touching[key];
            if (events == PxPairFlag::eNOTIFY_TOUCH_FOUND) {
                EXPECT_FALSE(now);
                now = true;
                ++found;
            } else if (events == PxPairFlag::eNOTIFY_TOUCH_PERSISTS) {
                EXPECT_TRUE(now);
            } else {
                EXPECT_EQ(events, PxPairFlag::eNOTIFY_TOUCH_LOST);
                EXPECT_TRUE(now);
                now = false;
                ++lost;
            }
        }
        // A touching pair that asks for reports reports each step until it is lost.
        for (const auto& [key, now] : touching) {
            if (now) {
                // Catches a touch that ends in silence: without a lost report the pair stays true
                // here and is missing from seen.
                EXPECT_EQ(seen.count(key), 1u);
            }
        }
        if (frame == 120) {
            // The reports of the ordinary step have been checked and are dropped, so anything in
            // the list afterwards comes from the tiny step.
            reports.step.clear();
            scene->simulate(1e-9f);
            scene->fetchResults(true);
            // touching is not changed here, so the next frame also checks that pairs go on with
            // persists and are not found anew.
            EXPECT_TRUE(reports.step.empty());
        }
    }
    EXPECT_EQ(reports.pointless, 0);
    // Pairs came and went, so records were ended and made again.
    EXPECT_GT(found, 60);
    // Enough losses to show that pair records were really ended during the run; otherwise the
    // order of events would hardly be tested.
    EXPECT_GT(lost, 30);
    scene->release();
    floor->release();
    for (PxRigidDynamic* b : bodies) b->release();
}

// A pair keeps its shapes' materials from its filtering; a shape given new
// materials between steps slides by the new ones from the next step on.
TEST_F(PhysXTest, AShapeGivenNewMaterialsSlidesByThemFromTheNextStep) {
    // The ground's material is the fixture's. The combine modes make the box's own material
    // decide: min with 0 gives no friction at all, and max with 1 gives the full 1.
    PxMaterial* slick = physics_->createMaterial(0.0f, 0.0f, 0.0f);
    slick->setFrictionCombineMode(PxCombineMode::eMIN);
    PxMaterial* rough = physics_->createMaterial(1.0f, 1.0f, 0.0f);
    rough->setFrictionCombineMode(PxCombineMode::eMAX);
    PxRigidDynamic* box =
        PxCreateDynamic(*physics_, PxTransform(PxVec3(-20, 0.5f, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), *slick, 1.0f);
    scene_->addActor(*box);
    owned_.push_back(box);
    // Lets the box settle on the ground first, so the pair is already filtered and its materials
    // kept before anything slides.
    step(10);
    box->setLinearVelocity(PxVec3(5, 0, 0));
    // Half a second at 5 m/s is 2.5 metres, far from the slab's edge.
    step(30);
    EXPECT_NEAR(box->getLinearVelocity().x, 5.0f, 0.05f);  // no friction against min(0, 0.5)
    PxShape* shape;
    box->getShapes(&shape, 1);
    PxMaterial* materials[] = {rough};
    // Changed while the box is sliding and its pair is live, with no call to resetFiltering, so
    // the kept materials have to be replaced by this call alone.
    shape->setMaterials(materials, 1);
    step(60);
    EXPECT_LT(box->getLinearVelocity().x, 0.5f);  // max(1, 0.5) stops it within a second
    scene_->removeActor(*box);
    slick->release();
    rough->release();
}
