/*
 * Checks how a shootable target loses health, dies, counts down its reset and comes back. A
 * typical test puts its animations on the instance, has the listener build the component from
 * string parameters, steps one frame and then delivers hits through setBulletImpact or
 * notifyCollide. The countdown moves when frame sets a frame length, updates the engine's timers
 * and passes the instance to the component. Where a test gives no values, the expected numbers
 * rest on 40 health and a reset of 20 seconds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Asset/AssetInstance.h"
#include "ComponentDoubles.h"
#include "Kernel/ByteReader.h"
#include "Physic/PhysicContact.h"
#include "KorvaneFixture.h"
#include "Korvane/components/HealthComponent.h"
#include "Korvane/components/HealthComponentListener.h"

namespace {

// Health targets on a bare instance, with the engine's clock stepped by hand.
class HealthComponentTest : public KorvaneEngineTest {
protected:
    void SetUp() override {
        KorvaneEngineTest::SetUp();
        engine_ = GameEngine::createInstance();
        instance_ = new AssetInstance(nullptr, matrix_t(), "target");
        instance_->setPose(at(3, 4, 5), 0);
    }
    void TearDown() override {
        // The fixture lets go of its instance before the base class tears down.
        instance_ = nullptr;
        KorvaneEngineTest::TearDown();
    }
    static matrix_t at(float x, float y, float z) {
        matrix_t m;
        m.setTrans(x, y, z);
        return m;
    }
    // One frame of about the given length; returns the seconds the engine reports.
    float frame(HealthComponent& health, double ms) {
        // The override has to be set before UpdateGameTimers, and both must come before
        // onFrameMove, so that the component sees the new frame time. The engine reports
        // milliseconds, hence the factor 0.001 in the result.
        engine_->setHwFrameTimeOverride(ms);
        engine_->UpdateGameTimers();
        health.onFrameMove(instance_.get());
        return engine_->getCurrentFrameTime() * 0.001f;
    }
    // Frames until the reset timer runs out; the seconds they took.
    float runOutReset(HealthComponent& health) {
        // The cap of 10000 frames ends the loop when a timer never runs out; the caller's checks
        // then fail instead of the test hanging. A 20 second reset needs about 200 frames of 100
        // ms.
        float seconds = 0.0f;
        for (int i = 0; i < 10000 && health.getResetTimer() > 0.0f; ++i) seconds += frame(health, 100.0);
        return seconds;
    }
    // Goes through the listener, as a component made from parameters would, then searches the
    // instance for the result. It returns the first HealthComponent found, so an instance that
    // already has one must be emptied before a second build. The pointer is borrowed from the
    // instance's component list.
    HealthComponent* build(const ComponentParamList& params) {
        ByteReader none;
        HealthComponentListener listener;
        EXPECT_TRUE(listener.onCreateComponent(instance_.get(), params, none, 0));
        for (const ref_ptr<AssetComponent>& c : instance_->getAllComponents())
            if (c->getComponentType() == HealthComponent::getComponentTypeStatic())
                if (auto* health = dynamic_cast<HealthComponent*>(c.get())) return health;
        return nullptr;
    }
    // Call this before build when the component is to find the animation. The instance's component
    // list holds the animation, and the returned pointer serves to read its start count or to play
    // and stop it.
    CountingAnimation* addAnimation(const std::string& identifier) {
        auto* animation = new CountingAnimation(identifier);
        instance_->addComponent(animation);
        return animation;
    }

    GameEngine* engine_ = nullptr;
    ref_ptr<AssetInstance> instance_;
};

TEST_F(HealthComponentTest, ThreeHitsOfFifteenKillTheDefaultTargetAndTwentySecondsBringItBack) {
    CountingAnimation* shot = addAnimation("fall");
    CountingAnimation* reset = addAnimation("rise");
    HealthComponent* health = build({{"shot_animation_name_", "fall"}, {"reset_animation_name_", "rise"}});
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(health->getShotAnimation(), shot);
    EXPECT_EQ(health->getResetAnimation(), reset);
    // This frame hands the instance to the component before the first hit.
    frame(*health, 16.0);
    AssetBullet bullet("gatling", 15.0f, nullptr);
    // 40 - 15 = 25 and 25 - 15 = 10; the third hit would give -5, but health stops at 0.
    const float expected[] = {25.0f, 10.0f, 0.0f};
    for (float left : expected) {
        health->setBulletImpact(&bullet);
        EXPECT_FLOAT_EQ(health->getHealthComponentCurrentHealth(), left);
    }
    EXPECT_EQ(shot->starts(), 1);
    EXPECT_FLOAT_EQ(health->getResetTimer(), 20.0f);
    const float took = runOutReset(*health);
    // The tolerance is one frame of 0.1 s plus a little for rounding, since the timer can only run
    // out at a frame's end.
    EXPECT_NEAR(took, 20.0f, 0.11f);
    EXPECT_FLOAT_EQ(health->getHealthComponentCurrentHealth(), 40.0f);
    EXPECT_FLOAT_EQ(health->getHealth(), 40.0f) << "the shootable part hears of the health every frame";
    EXPECT_EQ(reset->starts(), 1);
}

TEST_F(HealthComponentTest, HitsDuringTheResetStartNothingAgain) {
    CountingAnimation* shot = addAnimation("fall");
    addAnimation("rise");
    HealthComponent* health = build({{"shot_animation_name_", "fall"}, {"reset_animation_name_", "rise"}});
    ASSERT_NE(health, nullptr);
    frame(*health, 16.0);
    // A null bullet is a valid hit here and starts the reset of a full target in one call.
    health->setBulletImpact(nullptr);
    // Moves the timer off its start value. Without this frame, a second hit that wrongly set the
    // timer to 20 again would go unnoticed.
    frame(*health, 100.0);
    const float timer = health->getResetTimer();
    health->setBulletImpact(nullptr);
    EXPECT_EQ(shot->starts(), 1);
    EXPECT_FLOAT_EQ(health->getResetTimer(), timer);
}

TEST_F(HealthComponentTest, APlayingResetAnimationHoldsTheKillBackUntilItStops) {
    addAnimation("fall");
    CountingAnimation* reset = addAnimation("rise");
    HealthComponent* health = build({{"shot_animation_name_", "fall"}, {"reset_animation_name_", "rise"}});
    ASSERT_NE(health, nullptr);
    frame(*health, 16.0);
    // Started by hand, so the animation plays although no reset is running.
    reset->restartAnimation();
    health->setBulletImpact(nullptr);
    EXPECT_FLOAT_EQ(health->getResetTimer(), 0.0f);
    reset->stop();
    // The held-back kill is not made up for later: it takes a new hit after the stop to start the
    // timer.
    health->setBulletImpact(nullptr);
    EXPECT_FLOAT_EQ(health->getResetTimer(), 20.0f);
}

TEST_F(HealthComponentTest, ATargetWithoutAnimationsStillDiesAndComesBack) {
    HealthComponent* health = build({{"health_", "10"}, {"reset_time_", "2"}});
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(health->getShotAnimation(), nullptr);
    EXPECT_EQ(health->getResetAnimation(), nullptr);
    frame(*health, 16.0);
    AssetBullet bullet("sniper", 25.0f, nullptr);
    // 25 damage against 10 health ends at 0, not at -15.
    health->setBulletImpact(&bullet);
    EXPECT_FLOAT_EQ(health->getHealthComponentCurrentHealth(), 0.0f);
    EXPECT_FLOAT_EQ(health->getResetTimer(), 2.0f);
    runOutReset(*health);
    EXPECT_FLOAT_EQ(health->getHealthComponentCurrentHealth(), 10.0f);
}

TEST_F(HealthComponentTest, TheKillingShooterHearsOfItsHitWithTheTargetAndItsPlace) {
    HealthComponent* health = build({});
    ASSERT_NE(health, nullptr);
    frame(*health, 16.0);
    RecordingShooter shooter;
    AssetBullet bullet("rocket", 50.0f, &shooter);
    health->setBulletImpact(&bullet);
    ASSERT_EQ(shooter.hits.size(), 1u);
    // The shooter is told the target, the place and the damage, while bullet and actor stay null.
    // The y of 4 comes from the pose (3, 4, 5) given in SetUp, and the damage is the bullet's full
    // 50, not the 40 health that was left.
    EXPECT_EQ(shooter.hits[0].bullet, nullptr);
    EXPECT_EQ(shooter.hits[0].actor, nullptr);
    EXPECT_EQ(shooter.hits[0].target, static_cast<Shootable*>(health));
    EXPECT_FLOAT_EQ(shooter.hits[0].position.y, 4.0f);
    EXPECT_FLOAT_EQ(shooter.hits[0].damage, 50.0f);
}

TEST_F(HealthComponentTest, OnlyLocalBulletContactsHurt) {
    HealthComponent* health = build({});
    ASSERT_NE(health, nullptr);
    frame(*health, 16.0);
    RecordingShooter remote(true);
    RecordingShooter local(false);
    AssetBullet remoteBullet("gatling", 15.0f, &remote);
    AssetBullet localBullet("gatling", 15.0f, &local);
    struct Case {
        uint32_t kind;
        AssetBullet* bullet;
        float health;
    };
    // All cases hit the same component, so the one that hurts must come last. It differs from the
    // first only in the bullet's shooter, from the second only in the kind and from the third only
    // in having a bullet, so each condition is tested alone: 40 stays 40 three times, then 40 - 15
    // = 25.
    const Case cases[] = {
        {0x81, &remoteBullet, 40.0f}, {0x4, &localBullet, 40.0f}, {0x81, nullptr, 40.0f}, {0x81, &localBullet, 25.0f}};
    for (const Case& c : cases) {
        PhysicContact contact;
        contact.events = c.kind;
        contact.extra = c.bullet;
        health->notifyCollide(contact);
        EXPECT_FLOAT_EQ(health->getHealthComponentCurrentHealth(), c.health) << c.kind;
    }
}

TEST_F(HealthComponentTest, AnimationsAreFoundByIdentifierAndOnlyWhenAlreadyThere) {
    CountingAnimation* both = addAnimation("same");
    HealthComponent* early = build({{"shot_animation_name_", "same"}, {"reset_animation_name_", "same"}});
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->getShotAnimation(), both);
    EXPECT_EQ(early->getResetAnimation(), nullptr) << "a name equal to both makes only the shot animation";
    // Empties the instance so that the next build cannot return the earlier component. The
    // pointers early and both are not used after this.
    instance_->removeAllComponents();
    HealthComponent* before = build({{"shot_animation_name_", "late"}});
    ASSERT_NE(before, nullptr);
    // Added after the build: the lookup happens at creation, so the name matches too late.
    addAnimation("late");
    EXPECT_EQ(before->getShotAnimation(), nullptr);
}

TEST_F(HealthComponentTest, TheWarningStartsOnceAResetInTheFirstFrameBelowItsTime) {
    HealthComponent* health = build({{"reset_time_", "8"},
                                     {"use_warning_sound", "true"},
                                     {"sound_warning_trigger_time", "5"},
                                     {"sound_warning_group_name", "targets/alarm"},
                                     {"sound_warning_event_name", "beep"}});
    ASSERT_NE(health, nullptr);
    frame(*health, 16.0);
    // Two rounds show that the warning flag is cleared when a reset ends and set again in the next
    // one.
    for (int reset = 0; reset < 2; ++reset) {
        health->setBulletImpact(nullptr);
        ASSERT_FLOAT_EQ(health->getResetTimer(), 8.0f);
        // Guards against a loop that never gets below 5 seconds, in which the comparison would
        // hold without any warning having started.
        bool seen = false;
        while (health->getResetTimer() > 0.0f) {
            frame(*health, 100.0);
            // The frame that ends the reset is left out, because the flag is already cleared there
            // although 0 is below 5.
            if (health->getResetTimer() <= 0.0f) break;
            const bool below = health->getResetTimer() < 5.0f;
            EXPECT_EQ(health->isWarningStarted(), below) << "reset " << reset << " at " << health->getResetTimer();
            seen = seen || below;
        }
        EXPECT_TRUE(seen);
        EXPECT_FALSE(health->isWarningStarted()) << "the next reset may warn again";
    }
}

TEST_F(HealthComponentTest, WithoutAnInstanceThePoseIsTheIdentity) {
    // Built directly and never given a frame, so it has no instance to take a pose from or to
    // react with.
    HealthComponent health(40.0f, 20.0f, nullptr, nullptr, false);
    const matrix_t pose = health.getShootablePose();
    // In a 4 by 4 matrix the diagonal sits at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pose[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(health.getPhysicId(), HealthComponent::kUnknownPhysicId);
    health.setBulletImpact(nullptr);
    EXPECT_FLOAT_EQ(health.getResetTimer(), 0.0f) << "no instance, no kill reaction";
    ref_ptr<AssetComponentListener> made(HealthComponentListener::createInstance());
    EXPECT_STREQ(made->getComponentName(), "HealthComponent");
}

}  // namespace
