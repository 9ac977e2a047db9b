/*
 * Pins how the animation component turns time into a pose, how its states follow one another, and
 * how the controllers reach it. The first tests work on bare descriptions and on components
 * without an instance, so they do without the fixture. The others define an asset whose controller
 * entries describe the animations, place instances, and drive the component either directly, by
 * setting its state and calling update(), or through the global controller. The results are read
 * from the instance's pose. Expected times follow from movement divided by speed, which is the
 * length of one pass in seconds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Asset/AssetBase.h"
#include "Asset/AssetDefinitionFile.h"
#include "ComponentFixture.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/AssetAnimController.h"
#include "Korvane/components/GlobalAssetAnimController.h"
#include "win32/win32_crt.h"

namespace {

using Anim = AnimationComponentInstance;
// update() takes milliseconds, while the animation's clock and its playtimes count in seconds.
constexpr float kFrameMs = 16.0f;
constexpr const char* kAssetAnimationDoor = "assets/yard/door.xml";

TEST(AnimDescTest, MissingMethodKeysReadZeroWhileAFreshDescriptionHoldsItsDefaults) {
    // These defaults hold only for a description made in code. One read from a definition without
    // the method keys gets 0 for all three, so it loops where the fresh one would go back and
    // forth.
    const Anim::AnimDesc fresh;
    EXPECT_EQ(fresh.play_method_, Anim::PLAY_PING_PONG);
    EXPECT_EQ(fresh.ending_method_, 1);
    EXPECT_EQ(fresh.starting_method_, 0);

    Anim::AnimDesc read;
    // Both are set to values that are not defaults, to tell the fields that reading overwrites
    // from those it leaves alone.
    read.starting_method_ = 5;
    read.lin_speed_ = 7.0f;
    AssetAnimController::readAnimDescFromParams({{"identifier_", "open gate"}}, read);
    EXPECT_EQ(read.play_method_, Anim::PLAY_LOOP);
    EXPECT_EQ(read.ending_method_, Anim::kEndRestart);
    EXPECT_EQ(read.starting_method_, Anim::kStartWithScene);
    EXPECT_EQ(read.lin_speed_, 7.0f) << "other fields keep what they held";
    // The identifier ends at the first space: "open gate" becomes "open".
    EXPECT_EQ(read.identifier_, "open");
    EXPECT_FALSE(read.has_sound_);

    // Read into the same description as before, so the sound flag has to change from false to
    // true, now that a group and an event are both named.
    AssetAnimController::readAnimDescFromParams({{"play_method_", "1"},
                                                 {"ending_method_", "2"},
                                                 {"ang_movement_", "( 0 , 90 , 0 )"},
                                                 {"asset_anim_group_name", "yard/door"},
                                                 {"asset_anim_event_name", "creak"}},
                                                read);
    EXPECT_EQ(read.play_method_, Anim::PLAY_ONCE);
    EXPECT_EQ(read.ending_method_, Anim::kEndHold);
    EXPECT_EQ(read.ang_movement_.y, 90.0f);
    EXPECT_TRUE(read.has_sound_);
}

TEST(AnimFactorTest, EachPlayMethodShapesTheClock) {
    struct Case {
        Anim::PlayMethod method;
        float time;
        float expected;
        bool ended;
    };
    // One pass lasts 2 seconds here. Looping keeps the remainder: 2.5 s leaves 0.5 s, a factor of
    // 0.25. Playing once stops at 0.9999, just short of 1, and reports the end from exactly 2 s
    // on. Ping-pong runs backwards in every second pass, so 3 s, half way back, gives 0.5. An
    // unknown method hands back the time undivided, 1.5 and not 0.75.
    const Case cases[] = {
        {Anim::PLAY_LOOP, 0.5f, 0.25f, false},     {Anim::PLAY_LOOP, 2.5f, 0.25f, false},
        {Anim::PLAY_ONCE, 1.0f, 0.5f, false},      {Anim::PLAY_ONCE, 2.0f, 0.9999f, true},
        {Anim::PLAY_ONCE, 7.0f, 0.9999f, true},    {Anim::PLAY_PING_PONG, 1.0f, 0.5f, false},
        {Anim::PLAY_PING_PONG, 2.0f, 1.0f, false}, {Anim::PLAY_PING_PONG, 3.0f, 0.5f, false},
        {Anim::PLAY_PING_PONG, 4.0f, 0.0f, false}, {static_cast<Anim::PlayMethod>(9), 1.5f, 1.5f, false},
    };
    Anim anim(nullptr, {});
    for (const Case& c : cases) {
        // Starts as false for each case, so that the end reported by one case cannot be mistaken
        // for that of the next.
        bool ended = false;
        EXPECT_NEAR(anim.calcCurrentPlaytimeFactor(c.time, 2.0f, c.method, ended), c.expected, 1e-6f)
            << c.method << " at " << c.time;
        EXPECT_EQ(ended, c.ended) << c.method << " at " << c.time;
    }
}

TEST(AnimFrameTest, FramesAreClampedToTheRangeAndCountAtThirtyASecond) {
    Anim anim(nullptr, {});
    EXPECT_EQ(anim.getStartFrame(), 0u) << "a start frame of -1 counts from frame 0";
    EXPECT_EQ(anim.getEndFrame(), 0u) << "no model, no last frame";
    anim.getAnimDesc().start_frame_ = 10;
    anim.getAnimDesc().end_frame_ = 40;
    struct Case {
        unsigned frame;
        float seconds;
    };
    // The frame is first clamped to 10..40, then counted from 10 at 30 a second: 100 becomes 40
    // and gives (40 - 10) / 30 = 1 s, 25 gives 0.5 s, and 5 becomes 10 and gives 0 s.
    for (const Case c : {Case{100, 1.0f}, Case{25, 0.5f}, Case{5, 0.0f}, Case{40, 1.0f}, Case{0, 0.0f}}) {
        // A time that no case expects, so a call that changes nothing is noticed.
        anim.setCurrentAnimTimeSec(7.0f);
        anim.setCurrentFrame(c.frame);
        EXPECT_FLOAT_EQ(anim.getCurrentAnimTimeSec(), c.seconds) << c.frame;
    }
    // The last case left the clock at 0, and that reads as frame 0 although the range starts at
    // 10.
    EXPECT_EQ(anim.getCurrentFrame(), 0u);
    // The frame range alone gives no playtime without a model or a movement. The factor must then
    // be 0 and not the result of dividing by that zero.
    EXPECT_EQ(anim.calcTotalPlaytime(), 0.0f);
    EXPECT_EQ(anim.getCurrentAnimFactor(), 0.0f) << "nothing to play";
}

class AnimationTest : public ComponentFixture {
protected:
    // Expects exactly one animation on the instance. With none it returns null, which is why
    // callers check the result before using it.
    Anim* only(const ref_ptr<AssetInstance>& instance) {
        AnimationComponentCursor cursor(instance->getAllComponents());
        Anim* first = static_cast<Anim*>(cursor.nextAnimationComponent());
        EXPECT_EQ(cursor.nextAnimationComponent(), nullptr);
        return first;
    }
    static void run(Anim& anim, float ms) {
        // Steps in whole frames and rounds up: 1008 ms are 63 updates, but 500 ms are 32, which
        // makes 512 ms. The half millisecond keeps a rounding error in the sum from adding a
        // frame. Where a test expects an exact pose before the end of a pass, the time has to be a
        // multiple of 16.
        for (float t = 0.0f; t < ms - 0.5f; t += kFrameMs) anim.update(kFrameMs);
    }
};

TEST_F(AnimationTest, AOnceRotationOfNinetyDegreesAtFortyFivePerSecondStopsTurningAfterTwoSeconds) {
    define(kAssetAnimationDoor, {{"AssetAnimController",
                                  {{"play_method_", "1"},
                                   {"ending_method_", "2"},
                                   {"ang_movement_", "( 0 , 90 , 0 )"},
                                   {"ang_speed_", "45"},
                                   {"starting_method_", "1"}}}});
    ref_ptr<AssetInstance> door = place(kAssetAnimationDoor, Point3D(3, 0, 4));
    ASSERT_TRUE(door);
    Anim* anim = only(door);
    ASSERT_NE(anim, nullptr);
    EXPECT_FLOAT_EQ(anim->calcTotalPlaytime(), 2.0f);
    EXPECT_TRUE(door->readFlag(AssetInstance::AIF_KINEMATIC_PHYSIC)) << "prepared for local animation";

    anim->setCurrentAnimState(Anim::ANIM_PLAYING, true);
    run(*anim, 1008.0f);
    // 63 frames of 16 ms are 1.008 s, which at 45 degrees a second is 45.36 degrees, here in
    // radians.
    const float half = 45.0f * 1.008f * 0.017453292f;
    EXPECT_NEAR(door->getPose().m[0], std::cos(half), 1e-4f);
    EXPECT_NEAR(door->getPose().getTrans().x, 3.0f, 1e-5f) << "a rotation without pivot offset stays in place";
    run(*anim, 1600.0f);
    // The clock now stands at 2.608 s, past the 2 s of the pass, so the factor rests at 0.9999 and
    // the door at 89.991 degrees instead of 90.
    const float end = 90.0f * 0.9999f * 0.017453292f;
    EXPECT_NEAR(door->getPose().m[0], std::cos(end), 1e-5f);
    // Only the size of the sine is checked; its sign depends on the direction in which the matrix
    // turns.
    EXPECT_NEAR(std::fabs(door->getPose().m[2]), std::sin(end), 1e-5f);
    EXPECT_EQ(anim->getCurrentAnimState(), Anim::ANIM_PLAYING) << "without a mesh animation it never ends";
    const matrix_t held = door->getPose();
    run(*anim, 500.0f);
    // Compared exactly, because with the factor at rest each further update has to give the same
    // matrix, without any drift.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(door->getPose().m[i], held.m[i]);
}

TEST_F(AnimationTest, APingPongMoveOfTenAtFiveReachesItsEndAfterTwoSecondsAndIsBackAfterFour) {
    define(kAssetAnimationDoor, {{"AssetAnimController",
                                  {{"play_method_", "2"},
                                   {"lin_movement_", "( 10 , 0 , 0 )"},
                                   {"lin_speed_", "5"},
                                   {"starting_method_", "1"}}}});
    ref_ptr<AssetInstance> gate = place(kAssetAnimationDoor, Point3D(1, 2, 3));
    Anim* anim = only(gate);
    ASSERT_NE(anim, nullptr);
    anim->setCurrentAnimState(Anim::ANIM_PLAYING, true);
    // The three runs add up to 1008, 2000 and 4000 ms. One pass takes 10 / 5 = 2 s, so x goes from
    // 1 to 6.04, then to the far end at 11, and back to 1.
    run(*anim, 1008.0f);
    EXPECT_NEAR(gate->getPose().getTrans().x, 1.0f + 10.0f * 1.008f / 2.0f, 1e-3f);
    run(*anim, 992.0f);
    EXPECT_NEAR(gate->getPose().getTrans().x, 11.0f, 1e-3f);
    run(*anim, 2000.0f);
    EXPECT_NEAR(gate->getPose().getTrans().x, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(gate->getPose().getTrans().z, 3.0f);
}

TEST_F(AnimationTest, TheStatesMoveAsTheTableSays) {
    define(kAssetAnimationDoor,
           {{"AssetAnimController", {{"lin_movement_", "( 4 , 0 , 0 )"}, {"starting_method_", "1"}}}});
    ref_ptr<AssetInstance> door = place(kAssetAnimationDoor, Point3D(0, 0, 0));
    Anim* anim = only(door);
    ASSERT_NE(anim, nullptr);
    GlobalAssetAnimController* global = GlobalAssetAnimController::getInstance();
    ASSERT_NE(global, nullptr);

    global->beginGameScene();
    EXPECT_EQ(anim->getCurrentAnimState(), Anim::ANIM_IDLE) << "a waiting animation does not start with the scene";
    global->playAllIdleAnimsFromFileName(kAssetAnimationDoor);
    EXPECT_EQ(anim->getCurrentAnimState(), Anim::ANIM_PLAYING);
    // The definition gives no speed, so the test asks only that the door has moved at all.
    run(*anim, 496.0f);
    EXPECT_GT(door->getPose().getTrans().x, 0.0f);

    // Holding keeps the pose where it is: later updates neither advance it nor put it back.
    anim->setCurrentAnimState(Anim::ANIM_HELD, false);
    const float heldAt = door->getPose().getTrans().x;
    run(*anim, 496.0f);
    EXPECT_EQ(door->getPose().getTrans().x, heldAt);
    global->playAllIdleAnimsFromFileName(kAssetAnimationDoor);
    global->stopAllPlayingAnimsFromInst(door.get());
    EXPECT_EQ(anim->getCurrentAnimState(), Anim::ANIM_HELD) << "neither touches a held animation";

    // Unlike the two calls above, a reset also reaches a held animation. It only marks it as
    // stopping; the next update() puts the pose back to time 0 and makes the animation idle.
    global->resetAllAnims();
    EXPECT_EQ(anim->getCurrentAnimState(), Anim::ANIM_STOPPING);
    anim->update(kFrameMs);
    EXPECT_EQ(anim->getCurrentAnimState(), Anim::ANIM_IDLE);
    EXPECT_FLOAT_EQ(door->getPose().getTrans().x, 0.0f) << "stopping applies the pose at time 0";

    // An idle animation takes the instance's pose as its new base.
    matrix_t moved;
    moved.setTrans(Point3D(5, 0, 0));
    door->setPose(moved, 0);
    // Needed before playing again: movements are applied to the base pose, so with the old base
    // the door would jump back from x = 5 to where it was placed.
    anim->update(kFrameMs);
    EXPECT_FLOAT_EQ(anim->getBasePose().getTrans().x, 5.0f);
    global->playAllIdleAnimsFromInst(door.get());
    global->stopAllPlayingAnimsFromInst(door.get());
    EXPECT_EQ(anim->getCurrentAnimState(), Anim::ANIM_STOPPING);
}

TEST_F(AnimationTest, AutoStartingAnimationsPlayWhenTheGameSceneBegins) {
    // The first entry has no starting method, which reads as 0, start with the scene. The second
    // has 1 and waits to be started.
    define(kAssetAnimationDoor,
           {{"AssetAnimController", {{"lin_movement_", "( 4 , 0 , 0 )"}}},
            {"AssetAnimController", {{"lin_movement_", "( 0 , 4 , 0 )"}, {"starting_method_", "1"}}}});
    ref_ptr<AssetInstance> door = place(kAssetAnimationDoor, Point3D(0, 0, 0));
    AnimationComponentCursor cursor(door->getAllComponents());
    Anim* first = static_cast<Anim*>(cursor.nextAnimationComponent());
    Anim* second = static_cast<Anim*>(cursor.nextAnimationComponent());
    ASSERT_NE(second, nullptr);
    // Comes before the scene begins, since beginning it makes use of the event module's nodes and
    // managers.
    EXPECT_TRUE(Korvane::installEventModule());
    EXPECT_TRUE(Korvane::beginGameScene());
    EXPECT_EQ(first->getCurrentAnimState(), Anim::ANIM_PLAYING);
    EXPECT_EQ(second->getCurrentAnimState(), Anim::ANIM_IDLE);
    EXPECT_TRUE(Korvane::beginGameScene()) << "one manager, kept";
    Korvane::endGameScene();
}

TEST_F(AnimationTest, RandomStartsComeFromTheGamesOwnGenerator) {
    define(kAssetAnimationDoor, {{"AssetAnimController",
                                  {{"lin_movement_", "( 10 , 0 , 0 )"},
                                   {"lin_speed_", "2"},
                                   {"use_rnd_offset_", "TRUE"},
                                   {"starting_method_", "1"}}}});
    ref_ptr<AssetInstance> door = place(kAssetAnimationDoor, Point3D(0, 0, 0));
    Anim* anim = only(door);
    ASSERT_NE(anim, nullptr);
    // The Windows runtime's sequence for seed 5, by its published recurrence.
    const unsigned seed = 5u * 214013u + 2531011u;
    // One pass takes 10 / 2 = 5 s, and the first random number, out of 0 to 32767, is scaled to
    // that range. Seed 5 gives 3601076, whose upper bits are 54, so the animation starts at about
    // 0.0082 s.
    const float expected = static_cast<float>((seed >> 16) & 0x7fff) / 32767.0f * 5.0f;
    // Seeded right before the start, because any other draw in between would move the sequence on
    // and change the offset.
    crt_srand(5);
    anim->setCurrentAnimState(Anim::ANIM_PLAYING, true);
    EXPECT_FLOAT_EQ(anim->getCurrentAnimTimeSec(), expected);
    EXPECT_GE(anim->getCurrentAnimTimeSec(), 0.0f);
    EXPECT_LE(anim->getCurrentAnimTimeSec(), 5.0f);
}

TEST_F(AnimationTest, AChangedDefinitionRereadsTheAnimationAtItsIndexAndAddsOnlyMissingOnes) {
    define(kAssetAnimationDoor, {{"AssetAnimController", {{"identifier_", "first"}}}});
    ref_ptr<AssetInstance> a = place(kAssetAnimationDoor, Point3D(0, 0, 0));
    ref_ptr<AssetInstance> b = place(kAssetAnimationDoor, Point3D(9, 0, 0));
    AssetAnimController* controller = listener<AssetAnimController>();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->getAllRegisteredAnims().size(), 2u);
    // Both doors share this base, so a change announced for it has to reach the animations of a
    // and b alike.
    AssetBase* base = a->getAssetBase().get();

    controller->onChangedComponentDefinition(base, {{"identifier_", "renamed"}}, 0);
    ASSERT_EQ(controller->getAllRegisteredAnims().size(), 2u);
    for (const ref_ptr<Anim>& anim : controller->getAllRegisteredAnims())
        EXPECT_EQ(anim->getAnimDesc().identifier_, "renamed") << "each instance's first animation";

    // Neither door has an animation at index 1 yet, so each gets one and the count goes from 2 to
    // 4. The same index a second time finds them and only reads them again.
    controller->onChangedComponentDefinition(base, {{"identifier_", "second"}}, 1);
    EXPECT_EQ(controller->getAllRegisteredAnims().size(), 4u);
    controller->onChangedComponentDefinition(base, {{"identifier_", "again"}}, 1);
    EXPECT_EQ(controller->getAllRegisteredAnims().size(), 4u) << "an animation that exists is read again";
    for (const ref_ptr<AssetInstance>& instance : {a, b}) {
        AnimationComponentCursor cursor(instance->getAllComponents());
        std::vector<std::string> ids;
        while (AssetComponent* c = cursor.nextAnimationComponent())
            ids.push_back(static_cast<Anim*>(c)->getAnimDesc().identifier_);
        // The index counts the animations in component order, so the added one comes second and
        // the first keeps its name.
        EXPECT_EQ(ids, (std::vector<std::string>{"renamed", "again"}));
    }
}

TEST_F(AnimationTest, AReleasedInstanceIsNeverTouchedByTheAnimationsThatOutliveIt) {
    define(kAssetAnimationDoor,
           {{"AssetAnimController", {{"lin_movement_", "( 4 , 0 , 0 )"}, {"starting_method_", "1"}}}});
    ref_ptr<AssetInstance> door = place(kAssetAnimationDoor, Point3D(0, 0, 0));
    // A reference of the test's own, which keeps the animation alive after the instance and the
    // controller have let go of it.
    ref_ptr<Anim> kept(only(door));
    ASSERT_TRUE(kept);
    AssetAnimController* controller = listener<AssetAnimController>();
    EXPECT_TRUE(assets_->getDefaultInstanceScene()->deleteAssetInstance(door));
    EXPECT_TRUE(controller->getAllRegisteredAnims().empty());
    // Releasing the instance clears the animation's link to it. The state changes and updates
    // below have to cope with that null, and stopping must still end in the idle state.
    EXPECT_EQ(kept->getAssetInstance(), nullptr);
    door = nullptr;
    // The instance is gone; the animation must not reach for it.
    kept->setCurrentAnimState(Anim::ANIM_PLAYING, false);
    kept->update(kFrameMs);
    kept->setCurrentAnimState(Anim::ANIM_STOPPING, false);
    kept->update(kFrameMs);
    EXPECT_EQ(kept->getCurrentAnimState(), Anim::ANIM_IDLE);
    EXPECT_FALSE(controller->onReleaseComponentsFromInstance(nullptr));
}

TEST_F(AnimationTest, TheGlobalControllerLivesFromTheFirstListenerToTheLast) {
    // The fixture's asset entity holds one listener.
    ASSERT_NE(GlobalAssetAnimController::getInstance(), nullptr);
    {
        // Each listener enters itself when it is made and leaves when its last reference goes,
        // here at the end of the block.
        ref_ptr<AssetAnimController> second(new AssetAnimController());
        EXPECT_EQ(GlobalAssetAnimController::getInstance()->getControllers().size(), 2u);
    }
    EXPECT_EQ(GlobalAssetAnimController::getInstance()->getControllers().size(), 1u);
    // The fixture's own hold on the asset entity goes first, so that deleting the engine also ends
    // the last listener, and the global controller with it.
    assets_ = nullptr;
    GameEngine::deleteInstance();
    EXPECT_EQ(GlobalAssetAnimController::getInstance(), nullptr);
}

}  // namespace

namespace {

TEST_F(AnimationTest, ARegisteredDefinitionLoadsTheAnimationsOfEveryModelLevel) {
    // Built in memory with two model levels, without a file on disk.
    ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
    definition->setFileName("assets/yard/windmill.xml");
    definition->setM3DElements(std::vector<AssetDefinitionFileElementM3D>(2));
    ref_ptr<AssetBase> base(new AssetBase(definition));
    AssetAnimController* controller = listener<AssetAnimController>();
    ASSERT_NE(controller, nullptr);
    // The parameters are empty: registering the component is enough to have the animations loaded,
    // and for both levels, not just the first.
    controller->onRegisterComponentDefinition(base.get(), {});
    for (const AssetDefinitionFileElementM3D& level : base->getAssetDefinition()->getM3DElements())
        EXPECT_TRUE(level.load_animation_);
}

}  // namespace
