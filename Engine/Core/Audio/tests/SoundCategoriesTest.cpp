/*
 * Checks volume, pause, fade, stop and DSP handling on the sound tools' categories and channel
 * groups. Most tests call start() first to bring up the event system; what happens without it is
 * tested separately. Levels are read back from the categories, and where the audible result
 * matters, mix() renders samples whose RMS is compared with a computed value. Fades depend on a
 * simulated clock: setFrameClock() gives the frame length and current time in milliseconds, and
 * the following frameMove() acts on them.
 */
#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;

// The master level runs from 0 to 10, so 5 is a factor of 0.5. The categories receive the product:
// 0.8 x 0.5 = 0.4 for effects and 0.6 x 0.5 = 0.3 for music.
TEST_F(SoundToolsTest, MasterLevelsScaleEffectsAndMusic) {
    start();
    tools().setSFXVolume(0.8f);
    tools().setMusicVolume(0.6f);
    tools().setMasterVolume(5);
    EXPECT_FLOAT_EQ(categoryVolume("master"), 0.5f);
    EXPECT_FLOAT_EQ(categoryVolume("donotpause"), 1.0f) << "the first subcategory is left alone";
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.4f);
    EXPECT_FLOAT_EQ(categoryVolume("music"), 0.3f);
    // The flag selects between the scaled level that the category has and the unscaled level that
    // was set.
    EXPECT_FLOAT_EQ(tools().getSFXVolume(false), 0.4f);
    EXPECT_FLOAT_EQ(tools().getSFXVolume(true), 0.8f);
    tools().muteAudio();
    EXPECT_TRUE(tools().getMuteAudio());
    EXPECT_FLOAT_EQ(categoryVolume("master"), 0.0f);
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.0f);
    // Muting is a toggle. The second call has to bring back the levels from before, so the master
    // and category settings must survive the silence.
    tools().muteAudio();
    EXPECT_FALSE(tools().getMuteAudio());
    EXPECT_EQ(tools().getMasterVolume(), 5);
    EXPECT_FLOAT_EQ(categoryVolume("master"), 0.5f);
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.4f);
    EXPECT_FLOAT_EQ(categoryVolume("music"), 0.3f);
}

// The master level enters the mix twice: once in the volume given to the sfx category and once
// more through the master category above it.
TEST_F(SoundToolsTest, TheMixFollowsEventCategoryAndMasterVolume) {
    start();
    tools().setMasterVolume(5);
    tools().setSFXVolume(0.5f);
    FMOD::Event* tone = nullptr;
    ASSERT_EQ(tools().getEventSystem()->getEvent("sfx/hud/tone", FMOD_EVENT_DEFAULT, &tone), FMOD_OK);
    tone->setVolume(0.5f);
    tone->start();
    const std::vector<float> mixed = mix(500);
    // master 0.5, its subcategory sfx 0.5 x 0.5, the event 0.5, the tone's RMS 0.5 / sqrt 2
    const double expected = 0.5 / std::sqrt(2.0) * 0.5 * 0.25 * 0.5;
    // The ratio is turned into decibels, so the tolerance of 0.1 dB allows roughly 1.2 percent of
    // difference in amplitude.
    EXPECT_NEAR(20.0 * std::log10(audiotest::rms(mixed, 0) / expected), 0.0, 0.1);
}

// The first argument covers the sound effects and the second the music. Each call sets both, so
// the second call here resumes the effects while it pauses the music.
TEST_F(SoundToolsTest, PauseSkipsDoNotPauseAndTreatsMusicApart) {
    start();
    tools().setPauseSoundFX(true, false);
    bool paused = false;
    tools().getFMODEventCategory("sfx")->getPaused(&paused);
    EXPECT_TRUE(paused);
    tools().getFMODEventCategory("donotpause")->getPaused(&paused);
    EXPECT_FALSE(paused);
    tools().getFMODEventCategory("music")->getPaused(&paused);
    EXPECT_FALSE(paused);
    tools().setPauseSoundFX(false, true);
    tools().getFMODEventCategory("sfx")->getPaused(&paused);
    EXPECT_FALSE(paused);
    tools().getFMODEventCategory("music")->getPaused(&paused);
    EXPECT_TRUE(paused);
}

TEST_F(SoundToolsTest, FadesStepPerFrameFromWhereTheCategoryStands) {
    start();
    // With the master at 5 and the effects at their full level of 1.0, the fade-in has its ceiling
    // at 0.5. It therefore ends after two steps of 0.25.
    tools().setMasterVolume(5);
    tools().getFMODEventCategory("sfx")->setVolume(0.0f);
    tools().setFrameClock(16.0f, 1000.0);
    tools().startFadeInCategory("sfx", 0.25f, 0.0);
    tools().setFrameClock(61.0f, 1016.0);
    tools().frameMove();
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.0f) << "a long frame does not advance fades";
    tools().setFrameClock(16.0f, 1032.0);
    tools().frameMove();
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.25f);
    // The clock is not moved between these two calls, and the fade still advances: a step belongs
    // to a frameMove() call, not to an amount of elapsed time.
    tools().frameMove();
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.5f);
    EXPECT_TRUE(tools().getFadeInCategories().empty());

    // A negative step fades out. The delay counts from the current clock, so 500 ms from 1032
    // makes the fade due at 1532; the frame at 1500 is too early.
    tools().startFadeInCategory("sfx", -0.2f, 500.0);
    tools().setFrameClock(16.0f, 1500.0);
    tools().frameMove();
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.5f) << "not before its delay";
    // Seven frames are run although three steps are enough: 0.5, 0.3, 0.1, then the next step
    // would go below zero and is held at 0.
    for (double t = 1600.0; t < 1700.0; t += 16.0) {
        tools().setFrameClock(16.0f, t);
        tools().frameMove();
    }
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.0f) << "a fade-out stops at silence";
    EXPECT_TRUE(tools().getFadeInCategories().empty());
    // A fade for a category that does not exist must not linger in the list, or it would be
    // retried on later frames.
    tools().startFadeInCategory("nowhere", 0.1f, 0.0);
    tools().frameMove();
    EXPECT_TRUE(tools().getFadeInCategories().empty());
}

TEST_F(SoundToolsTest, FadesWaitOutAFewLongFramesButStepOnWhenEveryFrameIsLong) {
    start();
    tools().setMasterVolume(10);
    tools().getFMODEventCategory("sfx")->setVolume(0.0f);
    tools().setFrameClock(16.0f, 1000.0);
    tools().startFadeInCategory("sfx", 0.25f, 0.0);
    // A machine drawing 8 frames a second: a few frames are waited out as a hitch, then one step a frame.
    double now = 1000.0;
    std::vector<float> volumes;
    for (int frame = 0; frame < 12; ++frame) {
        now += 125.0;
        tools().setFrameClock(125.0f, now);
        tools().frameMove();
        volumes.push_back(categoryVolume("sfx"));
    }
    // Five long frames in a row hold the fade at 0. From the sixth on, each frame steps once,
    // giving 0.25, 0.5, 0.75 and 1.0 by the ninth; the last three frames find the fade finished.
    for (int frame = 0; frame < 5; ++frame) EXPECT_FLOAT_EQ(volumes[frame], 0.0f) << frame;
    EXPECT_FLOAT_EQ(volumes[5], 0.25f) << "never more than one step a frame";
    EXPECT_FLOAT_EQ(volumes[6], 0.5f);
    EXPECT_FLOAT_EQ(volumes.back(), 1.0f) << "the sound effects come up";
    EXPECT_TRUE(tools().getFadeInCategories().empty());
    // A short frame between long ones: the next long frames are a hitch again.
    tools().getFMODEventCategory("sfx")->setVolume(0.0f);
    tools().startFadeInCategory("sfx", 0.25f, 0.0);
    // The assignment inside the argument moves the local time on as well, so the next long frame
    // continues from there.
    tools().setFrameClock(16.0f, now += 16.0);
    tools().frameMove();
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.25f);
    tools().setFrameClock(125.0f, now += 125.0);
    tools().frameMove();
    // One short frame restarts the count of long frames, so this 125 ms frame is waited out again
    // and the volume stays where it was.
    EXPECT_FLOAT_EQ(categoryVolume("sfx"), 0.25f);
}

TEST_F(SoundToolsTest, CategoryVolumeMapAndActiveCategoriesComeFromTheAudioEngine) {
    start();
    const std::map<std::string, float> factors{{"music", 0.5f}, {"nothing", 0.1f}};
    // The map is handed over by address and has to stay alive while frameMove() reads it.
    tools().getAudioEngineLinks().category_volume_map = &factors;
    tools().getAudioEngineLinks().category_names = {"sfx", "music"};
    tools().setMasterVolume(8);
    tools().frameMove();
    // The map's factor is combined with the master level: 0.5 x 0.8 = 0.4.
    EXPECT_FLOAT_EQ(categoryVolume("music"), 0.4f);
    EXPECT_EQ(tools().resetActiveCategories(), (std::map<int, std::string>{{0, "sfx"}, {1, "music"}}));
}

// The path is rewritten in place. With the flag set, a leading "master/" is removed before the
// lookup; without it, "music/" is put in front, and the caller sees the new path even when no
// group is found.
TEST_F(SoundToolsTest, ChannelGroupPathsAreAdjusted) {
    start();
    std::string path = "master/sfx/weapons";
    EXPECT_NE(tools().getFMODChannelGroup(true, path), nullptr);
    EXPECT_EQ(path, "sfx/weapons");
    std::string voice = "voice";
    EXPECT_EQ(tools().getFMODChannelGroup(false, voice), nullptr);
    EXPECT_EQ(voice, "music/voice");
    tools().setStreamBufferSize(1000, FMOD_TIMEUNIT_RAWBYTES, 3);
    // The reported size is the product of the first and last arguments, 1000 x 3. Resetting
    // returns to 16384, the same value that is reported before a system exists.
    EXPECT_EQ(tools().getCurrentStreamBufferSize(), 3000u);
    tools().resetStreamBuffer();
    EXPECT_EQ(tools().getCurrentStreamBufferSize(), 16384u);
}

TEST_F(SoundToolsTest, StoppingLeavesMusicAndDoNotPausePlaying) {
    start();
    FMOD::Event* tone = nullptr;
    FMOD::Event* track = nullptr;
    tools().getEventSystem()->getEvent("sfx/hud/tone", FMOD_EVENT_DEFAULT, &tone);
    tools().getEventSystem()->getEvent("sfx/music/track", FMOD_EVENT_DEFAULT, &track);
    tone->start();
    track->start();
    tools().stopAllEvents();
    // Some audio is rendered before the states are read, so that the stop has been processed.
    mix(20);
    FMOD_EVENT_STATE state = 0;
    tone->getState(&state);
    EXPECT_FALSE(state & FMOD_EVENT_STATE_PLAYING);
    track->getState(&state);
    EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING);
}

// start() is left out deliberately. Setters are dropped rather than remembered, so the master
// stays at 10 and the effects at 1.0, and lookups return null or an error code instead of failing.
TEST_F(SoundToolsTest, NothingReachesTheLibraryWithoutASystem) {
    tools().setMasterVolume(3);
    EXPECT_EQ(tools().getMasterVolume(), 10);
    tools().setSFXVolume(0.2f);
    EXPECT_FLOAT_EQ(tools().getSFXVolume(true), 1.0f);
    tools().setPauseSoundFX(true, true);
    tools().stopAllEvents();
    tools().muteAudio();
    tools().muteAudio();
    tools().frameMove();
    tools().updateEventSystem();
    tools().checkActiveChannels();
    std::string path = "sfx";
    EXPECT_EQ(tools().getFMODChannelGroup(true, path), nullptr);
    EXPECT_EQ(tools().getFMODEventCategory("master"), nullptr);
    EXPECT_EQ(tools().getSystem(), nullptr);
    EXPECT_EQ(tools().getCurrentStreamBufferSize(), 16384u);
    EXPECT_EQ(tools().getSingleEventGroup("sfx/hud", false, "t"), nullptr);
    EXPECT_EQ(tools().releaseAllFMODEventProjects(), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(sound::FMODSoundTools::getEventSystemS(), nullptr);
}

TEST_F(SoundToolsTest, DSPUnitsGoOnCategoryChannelGroups) {
    EXPECT_EQ(tools().getDSPEffect(FMOD_DSP_TYPE_LOWPASS, false), nullptr) << "nothing without a system";
    start();
    FMOD::DSP* unit = tools().getDSPEffect(FMOD_DSP_TYPE_DISTORTION, true);
    ASSERT_NE(unit, nullptr);
    bool bypass = false;
    unit->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    // This unit was created without being attached to a group, so the test releases it itself.
    unit->release();
    std::string path = "master/sfx";
    FMOD::DSP* lowpass = tools().getDSPEffectAndAddToChannelGroup(FMOD_DSP_TYPE_LOWPASS, path, false);
    ASSERT_NE(lowpass, nullptr);
    lowpass->setParameter(FMOD_DSP_LOWPASS_CUTOFF, 110.0f);
    FMOD::Event* tone = tools().getSingleEvent(tools().getSingleEventGroup("sfx/hud", false, "t"), "tone", 0, "t");
    tone->start();
    // The first stretch is rendered and thrown away, so that the onset of the tone and filter is
    // not part of the measurement.
    mix(50);
    // The bound is a tenth of the unfiltered tone's RMS, about 0.035, which means the filter must
    // take away at least 20 dB.
    EXPECT_LT(audiotest::rms(mix(200), 0), 0.5 / std::sqrt(2.0) * 0.1);
    std::string missing = "master/nothing";
    EXPECT_EQ(tools().getDSPEffectAndAddToChannelGroup(FMOD_DSP_TYPE_LOWPASS, missing, false), nullptr);
}
}  // namespace
