/*
 * Checks how a breakable object is swapped for its pieces and back. Registering a definition makes
 * a splitter with one definition for each piece, and placing instances fills the splitter's pool
 * with sets of pieces, so registration has to come before placement. A contact with a fast enough
 * moving body, or a direct breakApart(), hides the intact object and puts the next set at its
 * pose; a set in use is taken back from its earlier owner. Releasing an instance or the level
 * undoes these ties.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Asset/CollisionMesh.h"
#include "ComponentFixture.h"
#include "Physic/PhysicModel.h"
#include "Korvane/components/BreakableListener.h"
#include "Korvane/components/BreakableObject.h"
#include "Korvane/components/SplitterBase.h"

namespace {

// Beside the listener, the fixture keeps alive what the tests only point at: the placed instances,
// and the bodies and wrappers behind the contacts.
class BreakableTest : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        // ensureComponent comes before the lookup, so that a listener is there to be found.
        assets_->ensureComponent<BreakableListener>();
        listener_ = assets_->getComponent<BreakableListener>();
        ASSERT_NE(listener_, nullptr);
        ASSERT_EQ(BreakableListener::getInstance(), listener_);
    }
    void TearDown() override {
        instances_.clear();
        // The wrappers touch their actors as they go, so they go first.
        wrappers_.clear();
        // The bodies were made straight from the SDK and are released by hand here, before the
        // base fixture goes.
        for (physx::PxRigidActor* body : bodies_) body->release();
        ComponentFixture::TearDown();
    }
    // A fence of the given pieces, each a cube.
    ref_ptr<AssetBase> registerFence(const std::string& poolSize, int pieces, const std::string& breakVelocity = "4") {
        // The parameters form a list and not a map, because the key "splitter" is repeated once
        // for each piece. With no pieces the key is missing altogether.
        ComponentParamList params = {{"pool_size", poolSize}, {"break_velocity", breakVelocity}};
        for (int i = 0; i < pieces; ++i) params.push_back({"splitter", "assets/cube.obj"});
        return registerCube("assets/fence.xml", "Breakable", params);
    }
    // Places a fence and returns the breakable at the end of the list, which is the one just made.
    // The instance is kept in instances_ so that it lasts as long as the test; null means that no
    // breakable exists.
    BreakableObject* breakableAt(const matrix_t& pose) {
        instances_.push_back(place("assets/fence.xml", pose));
        EXPECT_NE(instances_.back(), nullptr);
        return listener_->getBreakables().empty() ? nullptr : listener_->getBreakables().back().get();
    }
    // A contact of a moving body of that speed, or of a static body.
    PhysicContact contactOf(float speed, bool dynamic = true) {
        physx::PxRigidActor* body = nullptr;
        if (dynamic) {
            // The velocity has only a z part, so the body's speed is exactly the number given. The
            // body is not added to a scene, so no simulation changes that speed.
            physx::PxRigidDynamic* moving = PhysicEngine::getSDK()->createRigidDynamic(physx::PxTransform());
            moving->setLinearVelocity(physx::PxVec3(0.0f, 0.0f, speed));
            body = moving;
        } else {
            body = PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform());
        }
        // The contact carries only a bare pointer, so body and wrapper are stored in the fixture
        // and stay valid until TearDown.
        bodies_.push_back(body);
        wrappers_.push_back(std::make_unique<PhysicActor>(nullptr, 0, body));
        PhysicContact contact;
        contact.other_actor = wrappers_.back().get();
        return contact;
    }
    // Being visible stands for being enabled here; a null instance counts as not enabled.
    static bool enabled(const ref_ptr<AssetInstance>& instance) {
        return instance && instance->readFlag(AssetInstance::AIF_VISIBLE);
    }
    static float x(const ref_ptr<AssetInstance>& instance) { return instance->getPose().getTrans().x; }

    BreakableListener* listener_ = nullptr;
    std::vector<ref_ptr<AssetInstance>> instances_;
    std::vector<physx::PxRigidActor*> bodies_;
    // Held through pointers, so a wrapper's address, once given to a contact, stays good when the
    // vector grows.
    std::vector<std::unique_ptr<PhysicActor>> wrappers_;
};

TEST_F(BreakableTest, EachPieceGetsADefinitionOfItsOwn) {
    // The order of the list matters: a splitter_collision belongs to the splitter before it. The
    // top thus collides with its hull, while the middle and the base, which name none, collide
    // with their own mesh. Nothing is placed; registration alone makes the piece definitions.
    registerCube("assets/tower.xml", "Breakable",
                 {{"pool_size", "4"},
                  {"lifetime", "3.5"},
                  {"splitter_scale", "0.5"},
                  {"effect", "stone"},
                  {"splitter", "assets/top.obj"},
                  {"splitter_collision", "assets/top_hull.obj"},
                  {"splitter", "assets/middle.obj"},
                  {"splitter", "assets/base.obj"},
                  {"break_velocity", "fast"}});
    ASSERT_EQ(listener_->getSplitters().size(), 1u);
    const SplitterBase& splitter = *listener_->getSplitters()[0];
    EXPECT_EQ(splitter.getPoolSize(), 4u);
    EXPECT_FLOAT_EQ(splitter.getLifetime(), 3.5f);
    EXPECT_FLOAT_EQ(splitter.getBreakVelocity(), 0.0f) << "a word reads as 0";
    // A piece's name is the definition's name, the word splitter and the index of the piece,
    // counted from 0.
    const std::vector<std::string> names = {"assets/tower.xmlsplitter0", "assets/tower.xmlsplitter1",
                                            "assets/tower.xmlsplitter2"};
    EXPECT_EQ(splitter.getPieceDefinitionNames(), names);
    const std::string collisions[] = {"assets/top_hull.obj", "assets/middle.obj", "assets/base.obj"};
    for (size_t i = 0; i < names.size(); ++i) {
        ref_ptr<AssetBase> piece = assets_->getAssetBaseManager()->getAssetBase(names[i]);
        ASSERT_NE(piece, nullptr) << names[i];
        const AssetDefinitionFile& d = *piece->getAssetDefinition();
        ASSERT_EQ(d.getM3DElements().size(), 1u);
        EXPECT_FLOAT_EQ(d.getM3DElements()[0].near_, -1.0f);
        EXPECT_FLOAT_EQ(d.getM3DElements()[0].far_, -1.0f);
        EXPECT_FLOAT_EQ(d.getM3DElements()[0].scale_, 0.5f);
        EXPECT_EQ(d.getM3DElements()[0].default_effect_name_, "stone");
        ASSERT_EQ(d.getSimplePhysicElements().size(), 1u);
        EXPECT_TRUE(d.getSimplePhysicElements()[0].dynamic_);
        ASSERT_EQ(d.getSimplePhysicElements()[0].files_.size(), 1u);
        EXPECT_EQ(d.getSimplePhysicElements()[0].files_[0].name_, collisions[i]);
        EXPECT_TRUE(d.getSimplePhysicElements()[0].files_[0].convex_);
    }
}

// The limit is strict: at a break velocity of 4, a speed of 4.0 does nothing and 4.01 breaks. A
// static body or a contact without another actor does not break it either.
TEST_F(BreakableTest, OnlyAMovingBodyFasterThanTheBreakVelocityBreaks) {
    registerFence("10", 2);
    BreakableObject* fence = breakableAt(at(3, 0, 0));
    ASSERT_NE(fence, nullptr);
    const ref_ptr<AssetInstance>& intact = fence->getAssetInstance();
    for (PhysicContact contact : {contactOf(4.0f), contactOf(100.0f, false), PhysicContact()}) {
        intact->notifyCollide(contact);
        EXPECT_TRUE(enabled(intact));
    }
    PhysicContact fast = contactOf(4.01f);
    intact->notifyCollide(fast);
    EXPECT_FALSE(enabled(intact));
    const SplitterBase& splitter = *fence->getSplitter();
    // One placed fence of two pieces gives one set, so the pool has two entries, both owned by
    // this fence after the break.
    ASSERT_EQ(splitter.getPool().size(), 2u);
    for (const SplitterBase::PoolEntry& entry : splitter.getPool()) {
        EXPECT_TRUE(enabled(entry.piece->getAssetInstance()));
        EXPECT_FLOAT_EQ(x(entry.piece->getAssetInstance()), 3.0f) << "no collision mesh: the instance's pose";
        EXPECT_EQ(entry.owner.get(), fence);
    }
}

// With one piece to a set, pool entries and sets have the same index, which makes the cursor easy
// to follow.
TEST_F(BreakableTest, ThePoolGrowsToOneSetFewerThanItsSizeAndWrapsAround) {
    registerFence("10", 1);
    std::vector<BreakableObject*> fences;
    // Fence i stands at x = 10 * i, so a piece's position tells which fence it was used for; the
    // last one is at 110.
    for (int i = 0; i < 12; ++i) fences.push_back(breakableAt(at(static_cast<float>(10 * i), 0, 0)));
    const SplitterBase& splitter = *fences[0]->getSplitter();
    EXPECT_EQ(splitter.getPool().size(), 9u);
    // Fences 0 to 8 use up the nine sets in order, which brings the cursor back to 0.
    for (int i = 0; i < 9; ++i) fences[i]->breakApart();
    EXPECT_EQ(splitter.getSetCursor(), 0u);
    fences[0]->getAssetInstance()->setEnabled(false, true);
    // The cursor points at set 0, still owned by fence 0. Fence 11 takes it over, so fence 0,
    // whose pieces are gone, has to stand up again.
    fences[11]->breakApart();
    EXPECT_TRUE(enabled(fences[0]->getAssetInstance())) << "the object of the first break stands again";
    EXPECT_FLOAT_EQ(x(fences[0]->getAssetInstance()), 0.0f) << "at its first pose";
    EXPECT_FLOAT_EQ(x(splitter.getPool()[0].piece->getAssetInstance()), 110.0f);
    EXPECT_EQ(splitter.getPool()[0].owner.get(), fences[11]);
    EXPECT_EQ(splitter.getSetCursor(), 1u);
}

TEST_F(BreakableTest, PiecesTakeThePoseAndTheVelocityOfTheIntactBody) {
    // The last argument makes the intact body dynamic, so that it has a velocity to hand on.
    registerCube("assets/fence.xml", "Breakable", {{"splitter", "assets/cube.obj"}, {"splitter", "assets/cube.obj"}},
                 true);
    BreakableObject* fence = breakableAt(at(2, 1, 0));
    ASSERT_NE(fence, nullptr);
    const ref_ptr<AssetInstance>& intact = fence->getAssetInstance();
    // Loading is what provides the collision mesh and the body that the test moves.
    intact->load();
    ASSERT_NE(intact->getCollisionMesh(), nullptr);
    physx::PxRigidActor* actor = intact->getCollisionMesh()->getActor(0);
    ASSERT_NE(actor, nullptr);
    physx::PxRigidDynamic* body = actor->is<physx::PxRigidDynamic>();
    ASSERT_NE(body, nullptr);
    // Moves only the body, to x = 6, while the instance was placed at x = 2. Pieces found at 6
    // therefore took the body's pose and not the instance's.
    body->setGlobalPose(physx::PxTransform(physx::PxVec3(6.0f, 1.0f, 0.0f)));
    body->setLinearVelocity(physx::PxVec3(1.0f, 2.0f, 3.0f));
    // The pieces are loaded before the break so that they already have bodies to take the
    // velocity.
    for (const SplitterBase::PoolEntry& entry : fence->getSplitter()->getPool())
        entry.piece->getAssetInstance()->load();
    fence->breakApart();
    for (const SplitterBase::PoolEntry& entry : fence->getSplitter()->getPool()) {
        const ref_ptr<AssetInstance>& piece = entry.piece->getAssetInstance();
        EXPECT_FLOAT_EQ(x(piece), 6.0f) << "at the pose of the intact body's first mesh";
        ASSERT_NE(piece->getCollisionMesh(), nullptr);
        physx::PxRigidActor* part = piece->getCollisionMesh()->getActor(0);
        ASSERT_NE(part, nullptr);
        ASSERT_NE(part->is<physx::PxRigidDynamic>(), nullptr);
        const physx::PxVec3 v = part->is<physx::PxRigidDynamic>()->getLinearVelocity();
        EXPECT_FLOAT_EQ(v.x, 1.0f);
        EXPECT_FLOAT_EQ(v.y, 2.0f);
        EXPECT_FLOAT_EQ(v.z, 3.0f);
    }
}

TEST_F(BreakableTest, APoolOfSizeOneOrAFenceWithoutPiecesOnlyHidesTheObject) {
    // A pool holds one set fewer than its size, so size 1 leaves none. Size 0 must give none as
    // well, not a count that wrapped below zero, and a fence without pieces has nothing to put in
    // a set.
    for (const auto& [size, pieces] : {std::pair<const char*, int>{"1", 2}, {"0", 2}, {"10", 0}}) {
        // Clears the breakables and splitters of the round before, so each round starts with empty
        // lists.
        listener_->onReleaseComponentsFromLevel();
        registerFence(size, pieces);
        BreakableObject* fence = breakableAt(at(0, 0, 0));
        ASSERT_NE(fence, nullptr);
        EXPECT_TRUE(fence->getSplitter()->getPool().empty()) << size << " " << pieces;
        PhysicContact fast = contactOf(50.0f);
        fence->getAssetInstance()->notifyCollide(fast);
        EXPECT_FALSE(enabled(fence->getAssetInstance()));
        // With an empty pool there is no set to take, so the cursor must not move.
        EXPECT_EQ(fence->getSplitter()->getSetCursor(), 0u);
    }
}

TEST_F(BreakableTest, ReleasingTheLevelStandsEverythingUpAndPutsThePiecesAway) {
    registerFence("10", 2);
    BreakableObject* fence = breakableAt(at(1, 0, 0));
    ASSERT_NE(fence, nullptr);
    // These references keep the splitter and the instance alive past the release, when the
    // listener lets go of its own. The bare fence pointer is not used after that.
    const ref_ptr<SplitterBase> splitter = fence->getSplitter();
    const ref_ptr<AssetInstance> intact = fence->getAssetInstance();
    PhysicContact fast = contactOf(9.0f);
    intact->notifyCollide(fast);
    ASSERT_FALSE(enabled(intact));
    listener_->onReleaseComponentsFromLevel();
    EXPECT_TRUE(enabled(intact));
    EXPECT_FLOAT_EQ(x(intact), 1.0f);
    for (const SplitterBase::PoolEntry& entry : splitter->getPool()) {
        EXPECT_FALSE(enabled(entry.piece->getAssetInstance()));
        EXPECT_EQ(entry.owner, nullptr);
    }
    EXPECT_TRUE(listener_->getBreakables().empty());
    EXPECT_TRUE(listener_->getSplitters().empty());
    // As fast as the contact that broke the fence at the start of the test, so only the missing
    // listener can explain that it now stays up.
    PhysicContact again = contactOf(9.0f);
    intact->notifyCollide(again);
    EXPECT_TRUE(enabled(intact)) << "a released breakable no longer listens";
}

TEST_F(BreakableTest, AReleasedInstanceLeavesTheListAndEveryPoolEntry) {
    registerFence("10", 2);
    BreakableObject* fence = breakableAt(at(0, 0, 0));
    ASSERT_NE(fence, nullptr);
    const ref_ptr<SplitterBase> splitter = fence->getSplitter();
    fence->breakApart();
    // The instance is still held by the fixture after the release, so the pointer can be passed a
    // second time; that call finds nothing and returns false.
    AssetInstance* instance = fence->getAssetInstance().get();
    EXPECT_TRUE(listener_->onReleaseComponentsFromInstance(instance));
    EXPECT_TRUE(listener_->getBreakables().empty());
    for (const SplitterBase::PoolEntry& entry : splitter->getPool()) EXPECT_EQ(entry.owner, nullptr);
    EXPECT_FALSE(listener_->onReleaseComponentsFromInstance(instance));
}

TEST_F(BreakableTest, AChangedDefinitionGetsANewSplitterInPlace) {
    ref_ptr<AssetBase> fence = registerFence("10", 1);
    registerCube("assets/post.xml", "Breakable", {{"splitter", "assets/cube.obj"}});
    ASSERT_EQ(listener_->getSplitters().size(), 2u);
    // Taken from index 0 of two, to show below that the new splitter replaces the old one in its
    // place and is not added at the end. The pointer is only compared.
    const SplitterBase* old = listener_->getSplitters()[0].get();
    listener_->onChangedComponentDefinition(fence.get(), {{"break_velocity", "12"}}, 0);
    ASSERT_EQ(listener_->getSplitters().size(), 2u);
    EXPECT_NE(listener_->getSplitters()[0].get(), old);
    EXPECT_EQ(listener_->findSplitter(fence.get()), listener_->getSplitters()[0]);
    EXPECT_FLOAT_EQ(listener_->getSplitters()[0]->getBreakVelocity(), 12.0f);
    // The cast picks the overload that takes a definition; a bare nullptr would not say which one
    // is meant.
    EXPECT_EQ(listener_->findSplitter(static_cast<const AssetBase*>(nullptr)), nullptr);
    // A definition without the component has no splitter to replace, and a change to it must not
    // add one.
    ref_ptr<AssetBase> stranger = registerCube("assets/stone.xml", "", {});
    listener_->onChangedComponentDefinition(stranger.get(), {}, 0);
    EXPECT_EQ(listener_->getSplitters().size(), 2u);
}

}  // namespace
