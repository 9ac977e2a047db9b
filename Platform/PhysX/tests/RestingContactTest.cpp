// Contacts between sleeping bodies keep the judgement of the step that found
// them; a world that judges every contact at every step must agree with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"
#include "SceneData.h"

using namespace physx;

namespace {

// Word 0 = 1 on both shapes suppresses the pair; every other pair reports its touches with points;
// word 1 on either shape has the pair's contacts modified.
PxFilterFlags reportingShader(PxFilterObjectAttributes, PxFilterData d0, PxFilterObjectAttributes, PxFilterData d1,
                              PxPairFlags& flags, const void*, PxU32) {
    if (d0.word0 == 1 && d1.word0 == 1) return PxFilterFlag::eSUPPRESS;
    flags = PxPairFlag::eCONTACT_DEFAULT | PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
            PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    if (d0.word1 | d1.word1) flags |= PxPairFlag::eMODIFY_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// As above, but only pairs with word 2 on either shape report; the rest are
// quiet: detected and solved, with nothing to tell.
PxFilterFlags mostlyQuietShader(PxFilterObjectAttributes, PxFilterData d0, PxFilterObjectAttributes, PxFilterData d1,
                                PxPairFlags& flags, const void*, PxU32) {
    if (d0.word0 == 1 && d1.word0 == 1) return PxFilterFlag::eSUPPRESS;
    flags = PxPairFlag::eCONTACT_DEFAULT;
    if (d0.word2 | d1.word2)
        flags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                 PxPairFlag::eNOTIFY_CONTACT_POINTS;
    if (d0.word1 | d1.word1) flags |= PxPairFlag::eMODIFY_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// One report of a step, by the actors' indices, so two worlds can be compared.
using Report = std::tuple<size_t, size_t, PxU16, PxU32, float>;

struct Reports : PxSimulationEventCallback {
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 n) override {
        auto index = [](const PxRigidActor* a) { return reinterpret_cast<size_t>(a->userData); };
        size_t i0 = index(header.actors[0]), i1 = index(header.actors[1]);
        if (i0 > i1) std::swap(i0, i1);
        for (PxU32 i = 0; i < n; ++i) {
            std::vector<PxContactPairPoint> pts(pairs[i].contactCount);
            pairs[i].extractContacts(pts.data(), static_cast<PxU32>(pts.size()));
            float impulse = 0.0f;
            for (const PxContactPairPoint& p : pts) impulse += p.impulse.magnitude();
            seen.emplace_back(i0, i1, pairs[i].events, pairs[i].contactCount, impulse);
        }
    }
    std::vector<Report> seen;
};

// Counts the contacts it is handed, and softens their bounce, as a game's callback would.
struct Softening : PxContactModifyCallback {
    void onContactModify(PxContactModifyPair* const pairs, PxU32 count) override {
        for (PxU32 i = 0; i < count; ++i) {
            for (PxU32 c = 0; c < pairs[i].contacts.size(); ++c) pairs[i].contacts.setRestitution(c, 0.0f);
            handed += pairs[i].contacts.size();
        }
    }
    PxU32 handed = 0;
};

// A floor and a random heap of boxes, some of two shapes, some pairs suppressed.
struct Heap {
    Heap(PxPhysics& physics, PxMaterial& material, PxCpuDispatcher& dispatcher, unsigned seed,
         PxSimulationFilterShader shader = reportingShader) {
        PxSceneDesc desc(physics.getTolerancesScale());
        desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
        desc.filterShader = shader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &reports;
        desc.contactModifyCallback = &softening;
        scene = physics.createScene(desc);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        actors.push_back(
            PxCreateStatic(physics, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(20, 0.5f, 20), material));
        for (int i = 0; i < 40; ++i) {
            const PxVec3 at(unit(rng) * 2.5f, 0.5f + static_cast<float>(i) * 0.45f, unit(rng) * 2.5f);
            PxRigidDynamic* b =
                PxCreateDynamic(physics, PxTransform(at), PxBoxGeometry(0.4f, 0.2f, 0.3f), material, 1.0f);
            if (i % 5 == 2) b->createShape(PxBoxGeometry(0.2f, 0.2f, 0.2f), material, PxTransform(PxVec3(0.5f, 0, 0)));
            PxShape* shapes[2];
            const PxU32 n = b->getShapes(shapes, 2);
            for (PxU32 k = 0; k < n; ++k)
                shapes[k]->setSimulationFilterData(PxFilterData(rng() % 3 == 0, rng() % 4 == 0, rng() % 4 == 0, 0));
            actors.push_back(b);
        }
        for (size_t i = 0; i < actors.size(); ++i) {
            actors[i]->userData = reinterpret_cast<void*>(i);
            scene->addActor(*actors[i]);
        }
    }
    ~Heap() {
        scene->release();
        for (PxRigidActor* a : actors) a->release();
    }
    void step() {
        reports.seen.clear();
        softening.handed = 0;
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
        std::sort(reports.seen.begin(), reports.seen.end());
    }
    PxRigidDynamic* body(size_t i) { return static_cast<PxRigidDynamic*>(actors[i]); }
    PxScene* scene = nullptr;
    Reports reports;
    Softening softening;
    std::vector<PxRigidActor*> actors;
};

class RestingContactTest : public physx_test::SceneFixture {
protected:
    RestingContactTest() : SceneFixture(-10.0f, 0.5f) {}
};

}  // namespace

// What else happens to the heaps as they step.
enum class Churn {
    None,
    // Now and then a shape's pairs are suppressed or let through again, and a
    // box is taken out of the heap (waking those it touched) and later put back.
    FiltersAndRemovals
};

// Steps two heaps built alike side by side for 600 frames; from frame 200 a
// box is now and then thrown into both, or the material's friction changes.
// Both must report, move and sleep exactly alike. Returns how many box-frames
// the first heap spent asleep.
int runSideBySide(Heap& first, Heap& second, PxMaterial& shared, unsigned seed, Churn churn = Churn::None) {
    std::mt19937 rng(seed + 100);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int asleep = 0;
    for (int frame = 0; frame < 600; ++frame) {
        if (frame >= 200 && frame % 60 == 0) {
            const size_t i = 1 + rng() % (first.actors.size() - 1);
            const PxVec3 v(unit(rng) * 3.0f, 4.0f, unit(rng) * 3.0f);
            first.body(i)->setLinearVelocity(v);
            second.body(i)->setLinearVelocity(v);
        }
        if (frame >= 200 && frame % 90 == 45) shared.setDynamicFriction(0.3f + 0.4f * std::fabs(unit(rng)));
        if (churn == Churn::FiltersAndRemovals && frame >= 100 && frame % 20 == 0) {
            const size_t i = 1 + rng() % (first.actors.size() - 1);
            for (Heap* heap : {&first, &second}) {
                PxShape* shape = nullptr;
                heap->body(i)->getShapes(&shape, 1);
                PxFilterData d = shape->getSimulationFilterData();
                d.word0 ^= 1;
                shape->setSimulationFilterData(d);
            }
        }
        // A low box goes for 40 frames: those resting on it wake and fall.
        constexpr size_t kRemoved = 3;
        if (churn == Churn::FiltersAndRemovals && frame % 200 == 150) {
            first.scene->removeActor(*first.actors[kRemoved], true);
            second.scene->removeActor(*second.actors[kRemoved], true);
        }
        if (churn == Churn::FiltersAndRemovals && frame % 200 == 190) {
            first.scene->addActor(*first.actors[kRemoved]);
            second.scene->addActor(*second.actors[kRemoved]);
        }
        first.step();
        second.step();
        EXPECT_EQ(first.reports.seen, second.reports.seen) << "frame " << frame;
        EXPECT_EQ(first.softening.handed, second.softening.handed) << "frame " << frame;
        for (size_t i = 1; i < first.actors.size(); ++i) {
            const PxTransform a = first.body(i)->getGlobalPose(), b = second.body(i)->getGlobalPose();
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "frame " << frame << " box " << i;
            EXPECT_EQ(first.body(i)->isSleeping(), second.body(i)->isSleeping()) << "frame " << frame << " box " << i;
            asleep += first.body(i)->isSleeping();
        }
        if (::testing::Test::HasFailure()) return asleep;
    }
    return asleep;
}

// The heap that keeps its resting contacts moves and reports exactly as the
// one judging all of them.
TEST_F(RestingContactTest, KeptRestingContactsAgreeWithJudgingEveryContact) {
    for (unsigned seed : {41u, 42u, 43u}) {
        SCOPED_TRACE(seed);
        PxMaterial* shared = physics_->createMaterial(0.6f, 0.6f, 0.1f);
        Heap kept(*physics_, *shared, *dispatcher_, seed);
        Heap plain(*physics_, *shared, *dispatcher_, seed);
        plain.scene->data_->keepRestingContacts = false;
        const int asleep = runSideBySide(kept, plain, *shared, seed);
        // The heaps did rest, so the kept contacts were in play.
        EXPECT_GT(asleep, 1000);
        shared->release();
    }
}

// Pairs of two single shapes that take their points whole move and report
// exactly as when each point is judged; the heaps' two-shape boxes,
// suppressed and modified pairs keep the judging path in play beside them.
TEST_F(RestingContactTest, PairsTakenWholeAgreeWithJudgingEachPoint) {
    for (unsigned seed : {51u, 52u, 53u}) {
        SCOPED_TRACE(seed);
        PxMaterial* shared = physics_->createMaterial(0.6f, 0.6f, 0.1f);
        Heap whole(*physics_, *shared, *dispatcher_, seed);
        Heap judged(*physics_, *shared, *dispatcher_, seed);
        judged.scene->data_->takeSolvedPairsWhole = false;
        runSideBySide(whole, judged, *shared, seed);
        shared->release();
    }
}

// Quiet pairs found where they were take their values without their records;
// beside the reporting, suppressed and modified pairs, filter changes and
// removals, a heap doing so moves, sleeps and reports exactly as one that
// judges every pair.
TEST_F(RestingContactTest, TrustedQuietPairsAgreeWithJudgingEveryPair) {
    for (unsigned seed : {61u, 62u, 63u}) {
        SCOPED_TRACE(seed);
        PxMaterial* shared = physics_->createMaterial(0.6f, 0.6f, 0.1f);
        Heap trusting(*physics_, *shared, *dispatcher_, seed, mostlyQuietShader);
        Heap judging(*physics_, *shared, *dispatcher_, seed, mostlyQuietShader);
        judging.scene->data_->trustQuietPairs = false;
        const int asleep = runSideBySide(trusting, judging, *shared, seed, Churn::FiltersAndRemovals);
        EXPECT_GT(asleep, 1000);
        // A good share of the heap's manifolds were taken so: some ten a step.
        EXPECT_GT(trusting.scene->data_->quietManifoldsTaken, 600u * 10u);
        EXPECT_EQ(judging.scene->data_->quietManifoldsTaken, 0u);
        // Of one shape and material each, the heap's quiet pairs had their points made with their values.
        EXPECT_GT(trusting.scene->data_->quietManifoldsCombinedAsMade, 600u * 5u);
        shared->release();
    }
}

// Manifolds are made, released and moved in the dispatcher's list as boxes
// are thrown, taken out and put back: at each walk, a place that names a
// manifold names the one there now, between the same two bodies, and
// manifolds moved took their places along.
TEST_F(RestingContactTest, ManifoldPlacesFollowTheDispatchersList) {
    PxMaterial* shared = physics_->createMaterial(0.6f, 0.6f, 0.1f);
    Heap heap(*physics_, *shared, *dispatcher_, 71u, mostlyQuietShader);
    heap.scene->data_->checkManifoldPlaces = true;
    std::mt19937 rng(72u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<size_t> out;
    for (int frame = 0; frame < 600; ++frame) {
        if (frame >= 100 && frame % 7 == 0) {
            heap.body(1 + rng() % (heap.actors.size() - 1))
                ->setLinearVelocity(PxVec3(unit(rng) * 4.0f, 3.0f, unit(rng) * 4.0f));
        }
        if (frame >= 100 && frame % 25 == 0) {
            const size_t i = 1 + rng() % (heap.actors.size() - 1);
            if (std::find(out.begin(), out.end(), i) == out.end()) {
                heap.scene->removeActor(*heap.actors[i], true);
                out.push_back(i);
            }
        }
        if (frame % 40 == 0 && !out.empty()) {
            heap.scene->addActor(*heap.actors[out.front()]);
            out.erase(out.begin());
        }
        heap.step();
    }
    EXPECT_EQ(heap.scene->data_->manifoldPlacesUnlike, 0u);
    EXPECT_GT(heap.scene->data_->manifoldsCarried, 100u);
    shared->release();
}

namespace {
// Two boxes stacked on a floor, every pair quiet, stepped until asleep.
struct QuietStack {
    QuietStack(PxPhysics& physics, PxMaterial& material, PxCpuDispatcher& dispatcher) {
        PxSceneDesc desc(physics.getTolerancesScale());
        desc.gravity = PxVec3(0.0f, -10.0f, 0.0f);
        desc.filterShader = mostlyQuietShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &reports;
        scene = physics.createScene(desc);
        floor = PxCreateStatic(physics, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(20, 0.5f, 20), material);
        bottom =
            PxCreateDynamic(physics, PxTransform(PxVec3(0, 0.5f, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), material, 1.0f);
        top =
            PxCreateDynamic(physics, PxTransform(PxVec3(0, 1.5f, 0)), PxBoxGeometry(0.5f, 0.5f, 0.5f), material, 1.0f);
        floor->userData = reinterpret_cast<void*>(size_t{0});
        bottom->userData = reinterpret_cast<void*>(size_t{1});
        top->userData = reinterpret_cast<void*>(size_t{2});
        for (PxRigidActor* a :
             {static_cast<PxRigidActor*>(floor), static_cast<PxRigidActor*>(bottom), static_cast<PxRigidActor*>(top)})
            scene->addActor(*a);
    }
    ~QuietStack() {
        scene->release();
        floor->release();
        bottom->release();
        top->release();
    }
    void step() {
        reports.seen.clear();
        scene->simulate(1.0f / 60.0f);
        scene->fetchResults(true);
    }
    bool settle() {
        for (int i = 0; i < 600 && !top->isSleeping(); ++i) step();
        return top->isSleeping() && bottom->isSleeping();
    }
    PxScene* scene = nullptr;
    Reports reports;
    PxRigidStatic* floor = nullptr;
    PxRigidDynamic* bottom = nullptr;
    PxRigidDynamic* top = nullptr;
};
}  // namespace

// A quiet pair keeps no touch marks, yet taking one of its boxes away wakes the other.
TEST_F(RestingContactTest, RemovingABoxWakesTheBoxItQuietlyHeld) {
    QuietStack stack(*physics_, *material_, *dispatcher_);
    ASSERT_TRUE(stack.settle());
    EXPECT_GT(stack.scene->data_->quietManifoldsTaken, 0u);
    stack.scene->removeActor(*stack.bottom, true);
    EXPECT_FALSE(stack.top->isSleeping());
}

// A pair quiet while it touched reports the touch as found once it asks for touch events.
TEST_F(RestingContactTest, AQuietPairThatStartsReportingFindsItsTouch) {
    QuietStack stack(*physics_, *material_, *dispatcher_);
    ASSERT_TRUE(stack.settle());
    stack.step();
    PxShape* shape = nullptr;
    stack.top->getShapes(&shape, 1);
    PxFilterData d = shape->getSimulationFilterData();
    d.word2 = 1;
    shape->setSimulationFilterData(d);
    stack.step();
    ASSERT_EQ(stack.reports.seen.size(), 1u);
    const Report& found = stack.reports.seen[0];
    EXPECT_EQ(std::get<0>(found), 1u);
    EXPECT_EQ(std::get<1>(found), 2u);
    EXPECT_EQ(std::get<2>(found), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    stack.step();
    ASSERT_EQ(stack.reports.seen.size(), 1u);
    EXPECT_EQ(std::get<2>(stack.reports.seen[0]), PxPairFlag::eNOTIFY_TOUCH_PERSISTS);
}

// Pairs that change while they rest are judged again at once: a pair
// suppressed, or one whose shape became a trigger, no longer holds the box above.
TEST_F(RestingContactTest, AChangedQuietPairStopsHoldingTheBoxAbove) {
    for (int change = 0; change < 2; ++change) {
        SCOPED_TRACE(change);
        QuietStack stack(*physics_, *material_, *dispatcher_);
        ASSERT_TRUE(stack.settle());
        stack.step();
        PxShape* upper = nullptr;
        PxShape* lower = nullptr;
        stack.top->getShapes(&upper, 1);
        stack.bottom->getShapes(&lower, 1);
        if (change == 0) {
            for (PxShape* s : {upper, lower}) s->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
        } else {
            upper->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
        }
        stack.top->wakeUp();
        for (int i = 0; i < 30; ++i) stack.step();
        EXPECT_LT(stack.top->getGlobalPose().p.y, 1.2f);
    }
}

// A box released and another made in its place, with another material, most
// likely takes over the old one's body memory and, at the next step, its
// manifold's place: its contacts take the new materials' values all the same.
TEST_F(RestingContactTest, ABoxMadeInAReleasedOnesPlaceTakesItsOwnMaterial) {
    QuietStack stack(*physics_, *material_, *dispatcher_);
    ASSERT_TRUE(stack.settle());
    stack.step();
    const PxTransform pose = stack.top->getGlobalPose();
    stack.scene->removeActor(*stack.top);
    stack.top->release();
    PxMaterial* rough = physics_->createMaterial(0.9f, 0.9f, 0.0f);
    stack.top = PxCreateDynamic(*physics_, pose, PxBoxGeometry(0.5f, 0.5f, 0.5f), *rough, 1.0f);
    stack.scene->addActor(*stack.top);
    stack.step();
    const float expected = PxCombine(material_->getDynamicFriction(), material_->getFrictionCombineMode(),
                                     rough->getDynamicFriction(), rough->getFrictionCombineMode());
    int points = 0;
    btCollisionDispatcher& dispatcher = stack.scene->data_->dispatcher;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
        const btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
        if (mf->getBody0() != stack.top->body_ && mf->getBody1() != stack.top->body_) continue;
        for (int i = 0; i < mf->getNumContacts(); ++i, ++points)
            EXPECT_FLOAT_EQ(mf->getContactPoint(i).m_combinedFriction, expected);
    }
    EXPECT_GT(points, 0);
    stack.scene->removeActor(*stack.top);
    stack.top->release();
    stack.top = PxCreateDynamic(*physics_, pose, PxBoxGeometry(0.5f, 0.5f, 0.5f), *material_, 1.0f);
    rough->release();
}
