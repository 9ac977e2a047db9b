// The asset components seen through one another's small interfaces: health
// targets driving real animation components, collapsibles hit as bullet
// targets, and contact nodes finding the animation controller and the node
// manager of a running game scene.
#include <gtest/gtest.h>

#include <string>

#include "ComponentDoubles.h"
#include "ComponentFixture.h"
#include "Scene/EventModule.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/AssetAnimController.h"
#include "Korvane/components/AssetNodeManager.h"
#include "Korvane/components/Collapsible.h"
#include "Korvane/components/CollapsibleManager.h"
#include "Korvane/components/GlobalAssetAnimController.h"
#include "Korvane/components/HealthComponent.h"
#include "Korvane/components/HealthComponentListener.h"
#include "Korvane/components/NodeAssetSource.h"

namespace {

using Anim = AnimationComponentInstance;

// Adds lookup helpers to the shared fixture, so a test can place an asset from its XML definition
// and then work on the live components inside it. The helpers hand out plain pointers borrowed
// from the instance, so the test must keep its ref_ptr to the instance for as long as it uses
// them.
class ComponentJoinTest : public ComponentFixture {
protected:
    // Walks the components in their stored order and returns the first one that casts to T, or
    // null if there is none. With two components of the same type it can't choose between them;
    // animation() does that by identifier.
    template <typename T>
    static T* first(const ref_ptr<AssetInstance>& instance) {
        for (const ref_ptr<AssetComponent>& c : instance->getAllComponents())
            if (auto* found = dynamic_cast<T*>(c.get())) return found;
        return nullptr;
    }
    // Needed where one asset carries several animations: the identifier from the asset definition
    // tells them apart. Returns null when no animation has that name.
    static Anim* animation(const ref_ptr<AssetInstance>& instance, const std::string& identifier) {
        for (const ref_ptr<AssetComponent>& c : instance->getAllComponents()) {
            auto* anim = dynamic_cast<Anim*>(c.get());
            if (anim && anim->getAnimDesc().identifier_ == identifier) return anim;
        }
        return nullptr;
    }
    // Engine frames of 100 ms until the target's reset timer runs out.
    void runOutReset(HealthComponent& health, AssetInstance* instance) {
        // The cap of 1000 frames, 100 seconds of game time, keeps a timer that never runs down
        // from hanging the test. The helper reports nothing when it hits the cap; the caller's own
        // checks then have to fail.
        for (int i = 0; i < 1000 && health.getResetTimer() > 0.0f; ++i) {
            engineAccess().setHwFrameTimeOverride(100.0);
            // The timers advance before the component moves, so onFrameMove works with the new
            // frame's time.
            engineAccess().UpdateGameTimers();
            health.onFrameMove(instance);
        }
    }
};

TEST_F(ComponentJoinTest, AHealthTargetPlaysItsRealAnimationsAndARunningResetHoldsTheNextKillBack) {
    // The health listener comes after the animation listener, so the animations exist when it looks.
    assets_->ensureComponent<HealthComponentListener>();
    const Options move = {{"lin_movement_", "( 0 , 2 , 0 )"}, {"lin_speed_", "1"}, {"play_method_", "1"}};
    Options fall = move;
    // Both animations share the same movement and differ in their identifier alone, so the health
    // component can tell them apart by nothing but the names given to it below.
    fall.push_back({"identifier_", "fall"});
    Options rise = move;
    rise.push_back({"identifier_", "rise"});
    define("assets/yard/target.xml",
           {{"AssetAnimController", fall},
            {"AssetAnimController", rise},
            {"HealthComponent", {{"shot_animation_name_", "fall"}, {"reset_animation_name_", "rise"}}}});
    ref_ptr<AssetInstance> target = place("assets/yard/target.xml", Point3D(0, 0, 0));
    ASSERT_TRUE(target);
    HealthComponent* health = first<HealthComponent>(target);
    Anim* shot = animation(target, "fall");
    Anim* reset = animation(target, "rise");
    ASSERT_TRUE(health && shot && reset);
    // Already linked before the first frame move, which shows that the names are resolved while
    // the asset is being placed.
    EXPECT_EQ(health->getShotAnimation(), shot);
    EXPECT_EQ(health->getResetAnimation(), reset);

    health->onFrameMove(target.get());
    // Moves the idle animation off zero; otherwise the later check for time 0 would pass even if
    // the hit did not rewind it.
    shot->setCurrentAnimTimeSec(0.5f);
    // A null impact still counts as a hit here, and this one hit is enough to kill the target.
    health->setBulletImpact(nullptr);
    EXPECT_EQ(shot->getCurrentAnimState(), Anim::ANIM_PLAYING);
    EXPECT_EQ(shot->getCurrentAnimTimeSec(), 0.0f) << "the shot animation starts from its beginning";
    EXPECT_EQ(reset->getCurrentAnimState(), Anim::ANIM_IDLE);

    runOutReset(*health, target.get());
    EXPECT_FLOAT_EQ(health->getHealthComponentCurrentHealth(), health->getMaxHealth());
    EXPECT_EQ(reset->getCurrentAnimState(), Anim::ANIM_PLAYING) << "back, it plays its reset animation";

    // The timer has just run down to zero, so a kill that counted would set it above zero again.
    // Staying at zero is the sign that this hit was held back while the reset animation plays.
    health->setBulletImpact(nullptr);
    EXPECT_FLOAT_EQ(health->getResetTimer(), 0.0f) << "a reset animation still playing holds the kill back";
    // Ends the reset animation by hand instead of running frames until it finishes, so the next
    // hit differs from the last one in this state alone.
    reset->setCurrentAnimState(Anim::ANIM_IDLE, true);
    health->setBulletImpact(nullptr);
    EXPECT_GT(health->getResetTimer(), 0.0f) << "once it has stopped the kill counts";
}

TEST_F(ComponentJoinTest, ACollapsibleHitAsABulletTargetTakesTheDamageAndLeavesTheHomingListAsItFalls) {
    RecordingWeaponManager weapons;
    // Installed for this test only, whichever way it ends.
    struct Installed {
        explicit Installed(AssetWeaponManager* manager) { AssetWeaponManager::setInstance(manager); }
        // Runs on an early return from a failed ASSERT too. Locals are destroyed in reverse order,
        // so the global pointer is cleared before the weapons object it points to goes away.
        ~Installed() { AssetWeaponManager::setInstance(nullptr); }
    } installed(&weapons);
    define("assets/yard/tower.xml", {{"Collapsible", {{"health", "5"}}}});
    ref_ptr<AssetInstance> tower = place("assets/yard/tower.xml", Point3D(4, 0, 6));
    // Calling back() on an empty vector is undefined, so the test has to stop here if the tower
    // did not register itself.
    ASSERT_FALSE(listener<CollapsibleManager>()->getAllCollapsible().empty());
    Collapsible* collapsible = listener<CollapsibleManager>()->getAllCollapsible().back();
    // From here on the tower is used through the bullet target interface, as a weapon would see
    // it.
    Shootable* target = collapsible;

    EXPECT_STREQ(target->getDbgName(), Collapsible::kShootableName);
    EXPECT_FLOAT_EQ(target->getShootablePose().getTrans().x, 4.0f);
    EXPECT_FLOAT_EQ(target->getShootablePose().getTrans().z, 6.0f);
    // Without a bullet the call reports no hit and takes no health: the next shot still counts
    // down from the full 5.
    EXPECT_FALSE(target->shot(nullptr));
    // The damage of 2.9 is cut to 2 whole points, so three hits take the health from 5 to 3, to 1
    // and then down. After the first hit 3 of 5 points are left, which is 60 percent.
    AssetBullet bullet("gatling", 2.9f, nullptr);
    EXPECT_TRUE(target->shot(&bullet));
    EXPECT_FLOAT_EQ(target->getHealth(), 3.0f) << "whole points";
    EXPECT_EQ(target->getHealthAsPercentage(), 60);
    EXPECT_TRUE(weapons.released.empty()) << "standing, it stays a homing target";
    EXPECT_TRUE(target->shot(&bullet));
    EXPECT_TRUE(target->shot(&bullet));
    EXPECT_EQ(target->getHealthAsPercentage(), 0);
    // Three hits landed but there is a single release, made when the tower fell.
    ASSERT_EQ(weapons.released.size(), 1u);
    EXPECT_EQ(weapons.released[0], target);
    EXPECT_FALSE(target->shot(&bullet)) << "down, it takes no more hits";
}

TEST_F(ComponentJoinTest, ContactNodesReachTheRunningAnimationControllerAndNodeManager) {
    ASSERT_NE(GlobalAssetAnimController::getInstance(), nullptr);
    EXPECT_EQ(InstanceAnimationControl::getInstance(), GlobalAssetAnimController::getInstance());
    define("assets/yard/door.xml", {{"AssetAnimController", {{"ang_movement_", "( 0 , 90 , 0 )"}}}});
    ref_ptr<AssetInstance> door = place("assets/yard/door.xml", Point3D(0, 0, 0));
    Anim* swing = first<Anim>(door);
    ASSERT_NE(swing, nullptr);
    InstanceAnimationControl::getInstance()->playAllIdleAnimations(door.get());
    EXPECT_EQ(swing->getCurrentAnimState(), Anim::ANIM_PLAYING);
    InstanceAnimationControl::getInstance()->stopAllAnimations(door.get());
    // Stopping leads to the stopping state, not straight to idle.
    EXPECT_EQ(swing->getCurrentAnimState(), Anim::ANIM_STOPPING);

    ASSERT_TRUE(Korvane::installEventModule());
    // An installed event module is not enough for the lookup; it finds a source between
    // beginGameScene and endGameScene.
    EXPECT_EQ(NodeAssetSource::find(), nullptr) << "no game scene yet";
    ASSERT_TRUE(Korvane::beginGameScene());
    NodeAssetSource* source = NodeAssetSource::find();
    auto* manager = dynamic_cast<AssetNodeManager*>(source);
    ASSERT_NE(manager, nullptr);
    // The manager is itself the asset scene it hands out. The cast turns the pointer into the base
    // type so that the two addresses can be compared.
    EXPECT_EQ(source->getNodeAssetScene(), static_cast<AssetInstanceScene*>(manager));
    Korvane::endGameScene();
    EXPECT_EQ(NodeAssetSource::find(), nullptr);
}

// Uses no fixture, because the fixture already has an animation controller running and this test
// must see the first listener arrive and the last one leave.
TEST(InstanceAnimationControlTest, TheControlLivesAsLongAsTheAnimationListeners) {
    // Depends on earlier tests having released their listeners; one still alive would keep the
    // control in place and spoil the rest.
    ASSERT_EQ(GlobalAssetAnimController::getInstance(), nullptr);
    ref_ptr<AssetAnimController> first(new AssetAnimController());
    ref_ptr<AssetAnimController> second(new AssetAnimController());
    ASSERT_NE(GlobalAssetAnimController::getInstance(), nullptr);
    EXPECT_EQ(InstanceAnimationControl::getInstance(), GlobalAssetAnimController::getInstance());
    // One of two listeners goes and the control stays, since the second still needs it.
    first = nullptr;
    EXPECT_EQ(InstanceAnimationControl::getInstance(), GlobalAssetAnimController::getInstance());
    second = nullptr;
    EXPECT_EQ(InstanceAnimationControl::getInstance(), nullptr) << "the last animation listener takes it away";
}

}  // namespace
