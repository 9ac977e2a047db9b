/*
 * Checks the slot bookkeeping of the fluid and rigid body particle systems against a real PhysX
 * scene with a static ground. Fluid particles are added at once or queued, and
 * stepParticleLifetimes then creates the queued ones, carries out releases and ages the rest.
 * Rigid particles go through update() in the same way. Positions are read only after frame() and
 * fetch(), when the simulated step is finished.
 */
#include "Physic/FluidParticleSystem.h"
#include "Physic/RigidBodyParticleSystem.h"
#include "PhysicTestSupport.h"

using namespace physx;

namespace {
class ParticleTest : public PhysicEngineFixture {
protected:
    void SetUp() override {
        PhysicEngineFixture::SetUp();
        createScene();
        // Centre -1 and half height 1 put the top of the ground at y = 0.
        ground_ = addStaticBox(PxVec3(0, -1, 0), PxVec3(50, 1, 50));
    }
    void TearDown() override {
        // PhysX wants an actor released before the PxPhysics that made it, so the ground goes
        // ahead of the base teardown.
        ground_->release();
        PhysicEngineFixture::TearDown();
    }
    static PhysicParticleDesc desc(uint32_t count) {
        PhysicParticleDesc d;
        d.max_particles = count;
        d.particle_size = 0.1f;
        return d;
    }
    PxRigidStatic* ground_ = nullptr;
};
}  // namespace

TEST_F(ParticleTest, SlotsAreHandedOutFromZeroUntilFull) {
    ref_ptr<FluidParticleSystem> fluid(new FluidParticleSystem(true));
    ASSERT_TRUE(fluid->createPxParticleSystem(desc(4)));
    const Point3D p(0, 1, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fluid->addParticle(&p, nullptr, 1.0f), i);
    // Both ways of adding answer -1 once the four slots are taken.
    EXPECT_EQ(fluid->addParticle(&p, nullptr, 1.0f), -1);
    EXPECT_EQ(fluid->queueParticle(p, Point3D(), 1.0f), -1);
    // The offsets follow from the particle size of 0.1: 0.3 of it at rest, 0.6 for contact, and
    // the whole of it between resting particles.
    EXPECT_FLOAT_EQ(fluid->getPxParticleSystem()->getRestOffset(), 0.03f);
    EXPECT_FLOAT_EQ(fluid->getPxParticleSystem()->getContactOffset(), 0.06f);
    EXPECT_FLOAT_EQ(static_cast<PxParticleFluid*>(fluid->getPxParticleSystem())->getRestParticleDistance(), 0.1f);
}

TEST_F(ParticleTest, ExpiredParticlesAreReleasedAndTheirSlotsReused) {
    ref_ptr<FluidParticleSystem> fluid(new FluidParticleSystem(false));
    ASSERT_TRUE(fluid->createPxParticleSystem(desc(2)));
    EXPECT_EQ(fluid->queueParticle(Point3D(0, 1, 0), Point3D(), 0.05f), 0);
    EXPECT_EQ(fluid->queueParticle(Point3D(1, 1, 0), Point3D(), 10.0f), 1);
    fluid->stepParticleLifetimes(0.0f);  // created before the read
    EXPECT_EQ(fluid->getLiveCount(), 2u);
    frame();
    fetch();
    // Slot 0 had 0.05 s and loses 0.1 s here, yet it still counts as live: a spent lifetime is
    // acted on only at the next step.
    fluid->stepParticleLifetimes(0.1f);
    EXPECT_EQ(fluid->getLiveCount(), 2u);
    EXPECT_EQ(fluid->getSlotRange(), 2u);
    EXPECT_LT(fluid->getPositions()[1].y, 1.0f);  // it fell
    fluid->stepParticleLifetimes(0.1f);           // slot 0 is found out of life
    EXPECT_EQ(fluid->getLiveCount(), 1u);
    // The slot given up by the expired particle is handed out again.
    EXPECT_EQ(fluid->queueParticle(Point3D(), Point3D(), 1.0f), 0);
}

TEST_F(ParticleTest, AReleaseAskedTwiceReleasesOnce) {
    ref_ptr<FluidParticleSystem> fluid(new FluidParticleSystem(false));
    ASSERT_TRUE(fluid->createPxParticleSystem(desc(3)));
    const Point3D p(0, 1, 0);
    fluid->addParticle(&p, nullptr, 5.0f);
    fluid->addParticle(&p, nullptr, 5.0f);
    fluid->stepParticleLifetimes(0.0f);
    // Slot 0 is asked for twice and 99 lies outside the three slots. Only 0 and 1 may be given
    // back, so with the unused slot 2 the free count is 3; counting the repeat would make it 4.
    fluid->releaseParticle(0);
    fluid->releaseParticle(0);
    fluid->releaseParticle(1);
    fluid->releaseParticle(99);
    fluid->stepParticleLifetimes(0.0f);
    EXPECT_EQ(fluid->getFreeSlotCount(), 3u);
    EXPECT_EQ(fluid->getParticleFlags()[0], 0);
    fluid->stepParticleLifetimes(0.0f);
    EXPECT_EQ(fluid->getLiveCount(), 0u);
}

TEST_F(ParticleTest, ManyParticlesTakeAsManyAsThereAreFreeSlots) {
    ref_ptr<FluidParticleSystem> fluid(new FluidParticleSystem(true));
    ASSERT_TRUE(fluid->createPxParticleSystem(desc(3)));
    PhysicParticleBuffer b;
    for (int i = 0; i < 5; ++i) {
        b.positions.emplace_back(i, 1, 0);
        b.velocities.emplace_back();
        b.lifetimes.push_back(1.0f);
    }
    // Five are offered to three slots: the first call takes what fits and reports it, and a call
    // with no slot left reports 0.
    EXPECT_EQ(fluid->addParticles(b), 3u);
    EXPECT_EQ(fluid->getFreeSlotCount(), 0u);
    PhysicParticleBuffer more = b;
    more.indices.clear();
    EXPECT_EQ(fluid->addParticles(more), 0u);
}

TEST_F(ParticleTest, WithoutAPhysXObjectEmissionsAnswerMinusOne) {
    // With fluids switched off the creation fails, but the wrapper must stay usable: adding is
    // refused and stepping does nothing.
    engine_->setEnableFluids(false);
    ref_ptr<FluidParticleSystem> fluid(new FluidParticleSystem(true));
    EXPECT_FALSE(fluid->createPxParticleSystem(desc(4)));
    const Point3D p;
    EXPECT_EQ(fluid->addParticle(&p, nullptr, 1.0f), -1);
    EXPECT_EQ(fluid->queueParticle(p, p, 1.0f), -1);
    fluid->stepParticleLifetimes(0.1f);
    EXPECT_EQ(fluid->getLiveCount(), 0u);
}

TEST_F(ParticleTest, RigidParticlesGetTheirOwnSlotsAndBodies) {
    ref_ptr<RigidBodyParticleSystem> rigid(new RigidBodyParticleSystem());
    rigid->setRadius(0.2f);
    rigid->setCollisionGroup(3);
    const int32_t a = rigid->addParticle(Point3D(0, 2, 0), Point3D(1, 0, 0), 0.0f);
    const int32_t b = rigid->addParticle(Point3D(1, 2, 0), Point3D(), 0.0f);
    EXPECT_NE(a, b);
    // A step of zero seconds is enough to bring both particles to life, so their actors can be
    // looked up afterwards.
    EXPECT_EQ(rigid->update(0.0f), 2u);
    ASSERT_NE(rigid->getSlotActor(a), nullptr);
    PxShape* s;
    static_cast<PxRigidDynamic*>(rigid->getSlotActor(a)->getActor())->getShapes(&s, 1);
    // The collision group travels in word0 of the shape's filter data.
    EXPECT_EQ(s->getSimulationFilterData().word0, 3u);
    for (int i = 0; i < 60; ++i) frame();
    fetch();
    rigid->update(0.0f);
    // Dropped from y = 2, the particle comes to rest with its centre one radius, 0.2, above the
    // ground top at 0.
    EXPECT_NEAR(rigid->getPosition(b).y, 0.2f, 0.02f);
    // Only a was given a sideways velocity, so it must have moved along x.
    EXPECT_GT(rigid->getPosition(a).x, 0.1f);
    // A release is only queued here; the slot's actor is gone after the update that follows.
    rigid->queueRelease(a);
    rigid->update(0.0f);
    EXPECT_EQ(rigid->getSlotActor(a), nullptr);
    EXPECT_EQ(rigid->addParticle(Point3D(), Point3D(), 0.0f), a);  // the free slot is reused
    // A slot number past the end answers the origin and does not read outside the storage.
    const Point3D beyond = rigid->getPosition(1000);
    EXPECT_EQ(beyond.x, 0.0f);
    EXPECT_EQ(beyond.y, 0.0f);
    EXPECT_EQ(beyond.z, 0.0f);
}
