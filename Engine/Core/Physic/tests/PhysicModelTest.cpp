/*
 * Checks the models that build physics bodies and the wrappers that tie each body back to its
 * model through userData, along with the memory streams, shape group words and bullet hits. Model
 * tests create a scene first, then make bodies through a ProbeModel and look at the PhysX objects
 * that result. Several tests turn on lifetime: a wrapper may outlive the scene and its body, and
 * it must clear its userData link and its table entry at the right moment. ListedActors plays the
 * table that gives wrappers their index and generation.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Physic/PhysicActorTable.h"
#include "Physic/MemoryStreams.h"
#include "PhysicTestSupport.h"

using namespace physx;

using PhysicModelTest = PhysicEngineFixture;

TEST(PhysicModelTypeTest, TypeNames) {
    // Names run up to 10 here; from 11 on a value falls back to the unknown name instead of
    // reading past the known ones.
    EXPECT_STREQ(PhysicModelTypeToString(4), "PHYT_Vehicle");
    EXPECT_STREQ(PhysicModelTypeToString(10), "PHYT_Breakable");
    EXPECT_STREQ(PhysicModelTypeToString(11), "PHYT_Unknown");
    EXPECT_STREQ(PhysicModelTypeToString(200), "PHYT_Unknown");
}

TEST(MemoryStreamTest, OutputGrowsBySizePlusFourKilobytesAndKeepsTheOrder) {
    MemoryOutputStream out;
    std::vector<uint8_t> bytes(5010);
    // Neighbouring bytes differ, so a block copied to the wrong offset when the buffer grows would
    // show in the final comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(out.write(bytes.data(), 10), 10u);
    // Growth makes room for the bytes held, the new ones and 4096 more: 0 + 10 + 4096 = 4106, then
    // 10 + 5000 + 4096 = 9106.
    EXPECT_EQ(out.getCapacity(), 4106u);
    EXPECT_EQ(out.write(bytes.data() + 10, 5000), 5000u);
    EXPECT_EQ(out.getCapacity(), 9106u);
    ASSERT_EQ(out.getSize(), 5010u);
    EXPECT_EQ(std::memcmp(out.getData(), bytes.data(), 5010), 0);
}

TEST(MemoryStreamTest, InputReadsWhatIsLeftAndSeeksWithinTheLength) {
    std::vector<uint8_t> bytes(60, 9);
    MemoryInputData in(bytes.data(), 60);
    in.seek(50);
    uint8_t dest[100];
    // From position 50 of 60, a request for 100 bytes is cut to the 10 that are left, and the
    // count returned says so. Seeking past the end stops at 60.
    EXPECT_EQ(in.read(dest, 100), 10u);
    EXPECT_EQ(in.tell(), 60u);
    in.seek(1000);
    EXPECT_EQ(in.tell(), 60u);
    EXPECT_EQ(in.getLength(), 60u);
}

TEST_F(PhysicModelTest, SphereDensityAndMass) {
    createScene();
    ref_ptr<ProbeModel> m(new ProbeModel());
    PxRigidDynamic* a = m->createSphere(PxVec3(0, 5, 0), 1.0f, 3, 0.0f, 0.0f, nullptr);
    ASSERT_NE(a, nullptr);
    // With density and mass both 0 the sphere is built as if its density were 1, so its mass
    // equals its volume, about 4.19.
    EXPECT_NEAR(a->getMass(), 4.0f / 3.0f * 3.14159265f, 1e-4);
    PxRigidDynamic* b = m->createSphere(PxVec3(3, 5, 0), 1.0f, 3, 1.0f, 5.0f, nullptr);
    // A mass above 0 wins over the density: 5, and not the 4.19 that density 1 would give.
    EXPECT_FLOAT_EQ(b->getMass(), 5.0f);
    EXPECT_FLOAT_EQ(b->getAngularDamping(), 0.5f);
    PxShape* s;
    b->getShapes(&s, 1);
    EXPECT_EQ(s->getSimulationFilterData().word1, 3u);
    EXPECT_EQ(static_cast<PhysicActor*>(b->userData)->getModel(), m.get());
    EXPECT_EQ(static_cast<PhysicActor*>(b->userData)->getModelType(), PHYT_Custom);
    EXPECT_EQ(m->getActors().size(), 2u);
    // Capsules lie along x.
    PxRigidDynamic* c = m->createCapsule(PxVec3(0, 5, 5), 0.5f, 1.0f, 0, 1.0f, nullptr);
    PxCapsuleGeometry g;
    c->getShapes(&s, 1);
    ASSERT_TRUE(s->getCapsuleGeometry(g));
    EXPECT_FLOAT_EQ(g.halfHeight, 1.0f);
    // A box with density 0 is refused, unlike the sphere above. The refusal adds no wrapper, so
    // the count stays at the two spheres and the capsule.
    EXPECT_EQ(m->createBox(PxVec3(0, 0, 0), PxVec3(1, 1, 1), 0, 0.0f, nullptr), nullptr);
    EXPECT_EQ(m->getActors().size(), 3u);
}

TEST_F(PhysicModelTest, ConvexHullsOfDegeneratePointsOrRefusedCookingBuildNothing) {
    createScene();
    ref_ptr<ProbeModel> m(new ProbeModel());
    // All four points lie in the plane y = 0 and enclose no volume. The call after it passes just
    // two of them, too few for any hull.
    const PxVec3 flat[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    EXPECT_EQ(m->createConvex(PxVec3(0, 1, 0), 4, flat, 0, 1.0f, nullptr), nullptr);
    EXPECT_EQ(m->createConvex(PxVec3(0, 1, 0), 2, flat, 0, 1.0f, nullptr), nullptr);
    const PxVec3 tetra[4] = {{1, 0, 0}, {-1, 0, 1}, {-1, 0, -1}, {0, 1.5f, 0}};
    // Just the next cooking fails. The same points succeed on the following call, so a failure
    // leaves nothing behind that blocks a retry.
    platform::failNextCooking(1);
    EXPECT_EQ(m->createConvex(PxVec3(0, 1, 0), 4, tetra, 0, 1.0f, nullptr), nullptr);
    EXPECT_TRUE(m->getActors().empty());
    PxRigidDynamic* hull = m->createConvex(PxVec3(0, 1, 0), 4, tetra, 0, 1.0f, nullptr);
    ASSERT_NE(hull, nullptr);
    EXPECT_NEAR(hull->getMass(), 1.0f, 1e-4);  // base area 2, height 1.5: volume 1
}

TEST_F(PhysicModelTest, ReleaseActorTakesTheFirstEntryAndCanLeaveTheBodyInTheScene) {
    createScene();
    ref_ptr<ProbeModel> m(new ProbeModel());
    PxRigidStatic* s = addStaticBox(PxVec3(0, 0, 0), PxVec3(1, 1, 1));
    // Adding one actor twice makes two wrappers for it, while userData can point to only one of
    // them.
    m->AddActor(s, 2, "twice");
    m->AddActor(s, 2, "twice");
    ASSERT_EQ(m->getActors().size(), 2u);
    // Release removes the first matching entry, and false keeps the body in the scene. A wrapper
    // on its way out may clear userData only if it still points to itself; otherwise the remaining
    // wrapper would lose its link.
    m->ReleaseActor(s, false);
    ASSERT_EQ(m->getActors().size(), 1u);
    // The second wrapper, still alive, keeps the actor's userData.
    EXPECT_EQ(s->userData, m->getActors()[0]);
    m->ReleaseActor(s, false);
    EXPECT_TRUE(m->getActors().empty());
    EXPECT_EQ(s->userData, nullptr);
    EXPECT_EQ(PhysicEngine::getScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 1u);
    // A null actor is ignored. With true, as in the last release below, the body leaves the scene
    // as well, so the pointer must not be used after that.
    m->ReleaseActor(nullptr, true);
    m->AddActor(s, 2, "again");
    m->ReleaseActor(s, true);
    EXPECT_TRUE(m->getActors().empty());
    EXPECT_EQ(PhysicEngine::getScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 0u);
}

namespace {
// A table of the actors' entries, installed for the test's life.
class ListedActors : public PhysicActorTable {
public:
    static constexpr int32_t kGeneration = 5;
    ListedActors() { install(this); }
    // Uninstalled on destruction, so no pointer to a dead table stays behind for wrappers freed
    // later.
    ~ListedActors() override { install(nullptr); }
    // Returns the new entry's position as its index. A refusal returns -1 and leaves the
    // generation unwritten.
    int32_t addPhysicActor(PhysicActor* actor, int32_t* generation) override {
        if (!taking) return -1;
        entries.push_back(actor);
        *generation = kGeneration;
        return static_cast<int32_t>(entries.size()) - 1;
    }
    // The sign and range tests come first, since the later ones index the vector; -1 therefore
    // simply gives false.
    bool holdsPhysicActor(int32_t index, int32_t generation, const PhysicActor* actor) const override {
        return index >= 0 && static_cast<size_t>(index) < entries.size() && generation == kGeneration &&
               entries[static_cast<size_t>(index)] == actor;
    }
    // The slot is set to null and not erased, which would shift the indices of the entries after
    // it. The index is not checked, so it must be one that addPhysicActor handed out.
    void clearPhysicActor(int32_t index) override { entries[static_cast<size_t>(index)] = nullptr; }
    bool taking = true;
    std::vector<const PhysicActor*> entries;
};
}  // namespace

TEST_F(PhysicModelTest, WrappersAreFreedAfterTheSceneWentAndTheirTableEntriesAreCleared) {
    // Declared before the model, so it is destroyed after it, even when an assertion ends the test
    // early.
    ListedActors table;
    createScene();
    ref_ptr<ProbeModel> m(new ProbeModel());
    PxRigidDynamic* body = m->createBox(PxVec3(0, 1, 0), PxVec3(1, 1, 1), 0, 1.0f, nullptr);
    // Fetched while the body exists: once the engine is deleted, userData can no longer be read
    // through it.
    PhysicActor* wrapper = static_cast<PhysicActor*>(body->userData);
    ASSERT_EQ(wrapper->getNetworkIndex(), 0);
    EXPECT_EQ(wrapper->getNetworkGeneration(), ListedActors::kGeneration);
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0], wrapper);
    delete engine_;  // the scene and its bodies go first
    engine_ = nullptr;
    m = nullptr;  // the wrapper is still freed, and its entry cleared
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0], nullptr);
}

TEST_F(PhysicModelTest, ActorsGetNoNumberWithoutATableOrWhileItTakesNone) {
    createScene();
    ref_ptr<ProbeModel> m(new ProbeModel());
    // Created before a table is installed, this actor has index -1 and keeps it when a table
    // appears later. Both actors die while that table is installed, so their wrappers must skip
    // clearing at -1, which would index far outside the vector.
    PxRigidDynamic* alone = m->createBox(PxVec3(0, 1, 0), PxVec3(1, 1, 1), 0, 1.0f, nullptr);
    EXPECT_EQ(static_cast<PhysicActor*>(alone->userData)->getNetworkIndex(), -1);
    ListedActors table;
    table.taking = false;
    PxRigidDynamic* refused = m->createBox(PxVec3(0, 3, 0), PxVec3(1, 1, 1), 0, 1.0f, nullptr);
    EXPECT_EQ(static_cast<PhysicActor*>(refused->userData)->getNetworkIndex(), -1);
    EXPECT_TRUE(table.entries.empty());
    m = nullptr;  // nothing of the table is touched by actors it never held
    EXPECT_TRUE(table.entries.empty());
}

TEST_F(PhysicModelTest, GroupWordsAreWrittenOnEveryShape) {
    createScene();
    PxRigidDynamic* body = PhysicEngine::getSDK()->createRigidDynamic(PxTransform(PxIdentity));
    PxMaterial* mat = engine_->getDefaultMaterial()->getPxMaterial();
    // Seventy shapes on one body: a helper that fetched them through a fixed array of, say, 64
    // would miss the last six. The two words are set one after the other, so writing word0 must
    // also preserve the 9 already in word1.
    for (int i = 0; i < 70; ++i) body->createShape(PxSphereGeometry(0.1f), *mat, PxTransform(PxVec3(i * 0.3f, 0, 0)));
    setActorShapesActorGroup(body, 9);
    setActorShapesCollisionGroup(body, 4);
    std::vector<PxShape*> shapes(70);
    body->getShapes(shapes.data(), 70);
    for (PxShape* s : shapes) {
        EXPECT_EQ(s->getSimulationFilterData().word1, 9u);
        EXPECT_EQ(s->getSimulationFilterData().word0, 4u);
    }
    // Created straight from the SDK and added to neither scene nor model, so the test has to
    // release it itself.
    body->release();
}

// A bullet handed to a struck actor: the shooter the model records stays on
// the actor, and the bullet reaches the owner's callback, once per hit;
// without a callback nothing takes it.
TEST(PhysicActorHitTest, TheStruckActorKeepsTheShooterAndHandsTheBulletToItsCallback) {
    PhysicActor actor(nullptr, 0, nullptr);
    // Made-up addresses: the test compares these pointers and never dereferences them.
    auto* bullet = reinterpret_cast<Bullet*>(uintptr_t{0x40});
    auto* shooter = reinterpret_cast<Shooter*>(uintptr_t{0x80});
    EXPECT_EQ(actor.getHitShooter(), nullptr);
    EXPECT_FALSE(actor.onBulletHit(bullet)) << "no callback";
    actor.setHitShooter(shooter);
    std::vector<Bullet*> taken;
    // The callback replaces itself as its last act, after its captures have been used. onBulletHit
    // has to keep the running callable alive until it returns.
    actor.setHitCallback([&](PhysicActor& struck, Bullet* b) {
        EXPECT_EQ(&struck, &actor);
        EXPECT_EQ(struck.getHitShooter(), shooter);
        taken.push_back(b);
        // A callback may drop itself while it runs.
        struck.setHitCallback({});
    });
    EXPECT_TRUE(actor.onBulletHit(bullet));
    EXPECT_EQ(taken, std::vector<Bullet*>{bullet});
    // The callback is gone, so the second bullet is not taken and the result is false. The
    // recorded shooter does not depend on the callback and stays.
    EXPECT_FALSE(actor.onBulletHit(bullet));
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(actor.getHitShooter(), shooter);
}
