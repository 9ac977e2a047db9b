/*
 * Checks that an animation with a sound starts its event when it begins to play, and from then on
 * moves that same event along with the asset. SetUp() builds a bank with one tone and a project
 * that refers to it, and loads the project into the running sound library. The test then advances
 * the animation by hand and reads position and velocity back from FMOD.
 */
#include <fmod_event.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ComponentFixture.h"
#include "Audio/SoundTools.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "platform_fmod/SoundBank.h"

namespace {

using Anim = AnimationComponentInstance;
constexpr const char* kMill = "assets/yard/mill.xml";

// A looping tone in a group of its own, in a project of the test's media folder.
class AnimationSoundTest : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        // Asked only after the base SetUp(), which is what brings up the engine and its sound.
        if (!sound::SoundTools::hasInstance() || !sound::SoundTools::instance().getFMODIsInitialized())
            GTEST_SKIP() << "the engine started no sound library";
        // A tenth of a second at 48000 samples a second, which is enough because the event loops.
        std::vector<float> tone(4800);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
        platform::fmod::SoundBankBuilder bank;
        bank.add("tone", platform::fmod::encodeWav(tone, 1, 48000, true));
        std::filesystem::create_directories(folder_.root() / "media/yard/audio");
        ASSERT_TRUE(bank.write((folder_.root() / "media/yard/audio/yard.soundbank").string()));
        writeMedia("yard/audio/yard.soundproject",
                   "<soundproject name=\"yard\"><bank name=\"yard\"/><category name=\"sfx\"/>"
                   "<group name=\"mill\"><event name=\"turn\" sound=\"tone\" category=\"sfx\" loop=\"true\" "
                   "max_playbacks=\"4\"/></group></soundproject>");
        std::string path = "yard/audio", name = "yard";
        ASSERT_EQ(sound::SoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);
    }
};

TEST_F(AnimationSoundTest, TheStartedEventIsOnlyMovedAndAFrameOfNoTimeGivesNoVelocity) {
    define(kMill, {{"AssetAnimController",
                    {{"lin_movement_", "( 10 , 0 , 0 )"},
                     {"lin_speed_", "5"},
                     {"starting_method_", "1"},
                     {"asset_anim_group_name", "yard/mill"},
                     {"asset_anim_event_name", "turn"}}}});
    ref_ptr<AssetInstance> mill = place(kMill, Point3D(1, 0, 0));
    AnimationComponentCursor cursor(mill->getAllComponents());
    Anim* anim = static_cast<Anim*>(cursor.nextAnimationComponent());
    ASSERT_NE(anim, nullptr);
    anim->setCurrentAnimState(Anim::ANIM_PLAYING, true);
    FMOD::Event* started = anim->getSoundEvent().event_;
    ASSERT_NE(started, nullptr) << "the event starts with the animation";
    FMOD_EVENT_STATE state = 0;
    ASSERT_EQ(started->getState(&state), FMOD_OK);
    EXPECT_NE(state & FMOD_EVENT_STATE_PLAYING, 0u);

    // 100 ms at 5 units a second move the mill by 0.5, from x = 1 to 1.5. The velocity is that
    // step divided by the frame's time, 0.5 / 0.1 = 5.
    anim->update(100.0f);
    EXPECT_EQ(anim->getSoundEvent().event_, started) << "the same event, moved";
    FMOD_VECTOR position{}, velocity{};
    ASSERT_EQ(started->get3DAttributes(&position, &velocity), FMOD_OK);
    EXPECT_NEAR(position.x, 1.5f, 1e-4f);
    EXPECT_NEAR(velocity.x, 5.0f, 1e-3f) << "half a unit in a tenth of a second";

    // No time and no movement would make the velocity 0 / 0, which is not a number, so such a
    // frame has to report 0 instead.
    anim->update(0.0f);
    ASSERT_EQ(started->get3DAttributes(&position, &velocity), FMOD_OK);
    EXPECT_TRUE(std::isfinite(velocity.x));
    EXPECT_EQ(velocity.x, 0.0f);
    for (int i = 0; i < 5; ++i) anim->update(16.0f);
    EXPECT_EQ(anim->getSoundEvent().event_, started);
}

}  // namespace
