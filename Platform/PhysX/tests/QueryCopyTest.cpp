// The ray-cast copies follow only the bodies a step moved, and are placed
// only when a query comes: after any mix of steps, pose changes, shape
// changes and sleeps they must equal copies made afresh of every actor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "PhysXTestSupport.h"
#include "PxPhysicsAPI.h"
#include "SceneData.h"

using namespace physx;

namespace {

class QueryCopyTest : public physx_test::SceneFixture {
protected:
    QueryCopyTest() : SceneFixture(-10.0f, 0.5f) {}
    void step() {
        scene_->simulate(1.0f / 60.0f);
        scene_->fetchResults(true);
    }
    PxRigidDynamic* addDynamic(const PxGeometry& g, const PxVec3& at) {
        PxRigidDynamic* b = PxCreateDynamic(*physics_, PxTransform(at), g, *material_, 1.0f);
        scene_->addActor(*b);
        owned_.push_back(b);
        return b;
    }
    void TearDown() override {
        for (PxRigidActor* a : owned_) {
            if (a->getScene()) scene_->removeActor(*a);
            a->release();
        }
        SceneFixture::TearDown();
    }
    std::vector<PxRigidActor*> owned_;
};

TEST_F(QueryCopyTest, CopiesAfterRandomStepsAndChangesEqualAFullSync) {
    std::mt19937 rng(3101);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomQuat = [&] {
        const PxQuat q(unit(rng), unit(rng), unit(rng), 1.0f);
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return PxQuat(q.x / length, q.y / length, q.z / length, q.w / length);
    };
    PxRigidStatic* ground =
        PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(30, 0.5f, 30), *material_);
    scene_->addActor(*ground);
    owned_.push_back(ground);
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 36; ++i) {
        const PxVec3 at(unit(rng) * 8.0f, 0.6f + static_cast<float>(i % 4), unit(rng) * 8.0f);
        PxRigidDynamic* b = nullptr;
        switch (i % 3) {
        case 0: b = addDynamic(PxSphereGeometry(0.4f), at); break;
        case 1: b = addDynamic(PxBoxGeometry(0.3f, 0.4f, 0.5f), at); break;
        default: b = addDynamic(PxCapsuleGeometry(0.2f, 0.4f), at); break;
        }
        // Some carry a second shape off their centre, and some are kinematic.
        if (i % 5 == 2) b->createShape(PxBoxGeometry(0.2f, 0.2f, 0.2f), *material_, PxTransform(PxVec3(0.6f, 0, 0)));
        if (i % 7 == 3) b->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        bodies.push_back(b);
    }
    auto isKinematic = [](PxRigidDynamic* b) { return (b->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0; };
    int checks = 0, sleepers = 0;
    for (int frame = 0; frame < 240; ++frame) {
        PxRigidDynamic* b = bodies[rng() % bodies.size()];
        switch (rng() % 10) {
        case 0: b->setGlobalPose(PxTransform(PxVec3(unit(rng) * 8.0f, 2.0f, unit(rng) * 8.0f), randomQuat())); break;
        case 1:
            if (isKinematic(b)) {
                b->setKinematicTarget(PxTransform(PxVec3(unit(rng) * 8.0f, 1.0f, unit(rng) * 8.0f), randomQuat()));
            } else {
                b->setLinearVelocity(PxVec3(unit(rng), 4.0f, unit(rng)) * 2.0f);
                b->setAngularVelocity(PxVec3(unit(rng), unit(rng), unit(rng)) * 3.0f);
            }
            break;
        case 2: b->putToSleep(); break;
        case 3: {
            PxShape* s;
            b->getShapes(&s, 1);
            s->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, (s->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0);
            break;
        }
        case 4: {
            PxShape* s;
            b->getShapes(&s, 1);
            s->setQueryFilterData(PxFilterData(rng() % 4, 0, 0, 0));
            break;
        }
        case 5:
            // Out of the scene for a step, between a step and its fetch's query.
            scene_->removeActor(*b);
            step();
            scene_->addActor(*b);
            break;
        case 6: b->setCMassLocalPose(PxTransform(PxVec3(unit(rng) * 0.1f, 0.0f, 0.0f))); break;
        case 7: ground->setGlobalPose(PxTransform(PxVec3(0, -0.5f + unit(rng) * 0.01f, 0))); break;
        default: break;
        }
        step();
        // Copies are left pending over several fetches before a query places them.
        if (rng() % 3 == 0) {
            EXPECT_EQ(scene_->data_->copiesUnlikeAFullSync(), 0u) << "frame " << frame;
            ++checks;
        }
        for (PxRigidDynamic* d : bodies) sleepers += d->isSleeping();
    }
    EXPECT_GT(checks, 40);
    // Resting and moving bodies mixed, so both were followed or left alone.
    EXPECT_GT(sleepers, 100);
}

// Copies made afresh while they wait to be placed leave the pending list,
// whichever place they had in it, and are queued again at the next fetch
// that finds their body moved.
TEST_F(QueryCopyTest, CopiesMadeAfreshWhilePendingFollowTheirBodyAgain) {
    for (const size_t remade : {size_t{0}, size_t{1}, size_t{2}}) {
        SCOPED_TRACE(remade);
        std::vector<PxRigidDynamic*> falling;
        for (int i = 0; i < 3; ++i)
            falling.push_back(addDynamic(PxSphereGeometry(0.3f), PxVec3(static_cast<float>(i) * 2.0f, 20.0f, 0.0f)));
        // The step queues all three, in the order they were added.
        step();
        const PxTransform pose = falling[remade]->getGlobalPose();
        falling[remade]->setGlobalPose(PxTransform(pose.p + PxVec3(0.0f, 1.0f, 0.0f), pose.q));
        step();
        step();
        EXPECT_EQ(scene_->data_->copiesUnlikeAFullSync(), 0u);
        for (PxRigidDynamic* b : falling) {
            scene_->removeActor(*b);
            b->release();
            owned_.erase(std::find(owned_.begin(), owned_.end(), b));
        }
    }
}

// The fetch places the copies where the step left each body it moved, from
// notes the step made, and reads no body: here a body's transform is
// overwritten between the step and its fetch (as the next step would write
// it), and the copies still follow the step's pose.
TEST_F(QueryCopyTest, FetchPlacesCopiesFromTheStepsNotesNotTheBodies) {
    PxRigidDynamic* falling = addDynamic(PxSphereGeometry(0.3f), PxVec3(0.0f, 20.0f, 0.0f));
    step();
    scene_->simulate(1.0f / 60.0f);
    const btTransform left = falling->body_->getWorldTransform();
    btTransform elsewhere = left;
    elsewhere.setOrigin(left.getOrigin() + btVector3(5.0f, 0.0f, 0.0f));
    falling->body_->setWorldTransform(elsewhere);
    scene_->fetchResults(true);
    falling->body_->setWorldTransform(left);
    EXPECT_EQ(scene_->data_->copiesUnlikeAFullSync(), 0u);
}

// A body moved through the API between a step and its fetch has its copies
// made afresh there: the fetch then follows the body, not the older note.
// A kinematic body is noted twice (stepped to its target, then by the step).
TEST_F(QueryCopyTest, BodiesMovedBetweenAStepAndItsFetchKeepTheirNewPose) {
    struct Case {
        const char* name;
        bool kinematic;
        bool moveAfterStep;
    };
    const Case cases[] = {
        {"dynamic, untouched", false, false},
        {"dynamic, moved", false, true},
        {"kinematic, untouched", true, false},
        {"kinematic, moved", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* b = addDynamic(PxBoxGeometry(0.3f, 0.3f, 0.3f), PxVec3(0.0f, 10.0f, 0.0f));
        if (c.kinematic) b->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        b->setLinearVelocity(PxVec3(1.0f, 0.0f, 0.0f));
        step();
        if (c.kinematic) b->setKinematicTarget(PxTransform(PxVec3(2.0f, 10.0f, 0.0f)));
        scene_->simulate(1.0f / 60.0f);
        if (c.moveAfterStep) b->setGlobalPose(PxTransform(PxVec3(-4.0f, 3.0f, 1.0f)));
        scene_->fetchResults(true);
        EXPECT_EQ(scene_->data_->copiesUnlikeAFullSync(), 0u);
        PxRaycastBuffer hit;
        const PxVec3 at = b->getGlobalPose().p;
        ASSERT_TRUE(scene_->raycast(at + PxVec3(0.0f, 5.0f, 0.0f), PxVec3(0, -1, 0), 10.0f, hit));
        EXPECT_EQ(hit.block.actor, b);
        scene_->removeActor(*b);
        b->release();
        owned_.erase(std::find(owned_.begin(), owned_.end(), b));
    }
}

// A thread casting rays all through the steps places the copies itself, under
// the query lock, while the stepping thread moves bodies and fetches.
TEST_F(QueryCopyTest, RaysFromAnotherThreadDuringStepsSeeTheLastFetch) {
    PxRigidStatic* ground =
        PxCreateStatic(*physics_, PxTransform(PxVec3(0, -0.5f, 0)), PxBoxGeometry(30, 0.5f, 30), *material_);
    scene_->addActor(*ground);
    owned_.push_back(ground);
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 16; ++i) {
        bodies.push_back(addDynamic(PxSphereGeometry(0.5f), PxVec3(static_cast<float>(i % 4) * 2.0f - 3.0f,
                                                                   1.0f + static_cast<float>(i / 4) * 1.5f, 0.0f)));
    }
    std::atomic<bool> done{false};
    std::atomic<int> hits{0};
    std::atomic<int> rounds{0};
    std::thread caster([&] {
        for (; !done.load(); rounds.fetch_add(1)) {
            for (int x = 0; x < 4; ++x) {
                PxRaycastBuffer hit;
                if (scene_->raycast(PxVec3(static_cast<float>(x) * 2.0f - 3.0f, 20.0f, 0.0f), PxVec3(0, -1, 0), 40.0f,
                                    hit))
                    hits.fetch_add(1);
            }
        }
    });
    for (int frame = 0; frame < 60; ++frame) {
        scene_->simulate(1.0f / 60.0f);
        // Some rays are cast while the step is outstanding.
        for (const int seen = rounds.load(); rounds.load() == seen;) std::this_thread::yield();
        scene_->fetchResults(true);
        if (frame % 20 == 0) bodies[static_cast<size_t>(frame / 20)]->setLinearVelocity(PxVec3(0, 6, 0));
    }
    done.store(true);
    caster.join();
    EXPECT_GT(hits.load(), 0);
    EXPECT_EQ(scene_->data_->copiesUnlikeAFullSync(), 0u);
    // The top sphere of each column is hit where it rests now.
    for (int x = 0; x < 4; ++x) {
        PxRaycastBuffer hit;
        ASSERT_TRUE(
            scene_->raycast(PxVec3(static_cast<float>(x) * 2.0f - 3.0f, 20.0f, 0.0f), PxVec3(0, -1, 0), 40.0f, hit));
        const PxVec3 c = hit.block.actor->getGlobalPose().p;
        const float dx = c.x - (static_cast<float>(x) * 2.0f - 3.0f);
        const float above = std::sqrt(std::max(0.0f, 0.25f - dx * dx - c.z * c.z));
        EXPECT_NEAR(hit.block.position.y, c.y + above, 1e-3f) << "column " << x;
    }
}

}  // namespace
