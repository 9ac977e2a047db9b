/*
 * Tests how FMODDSPEffectManager builds FMOD units on sound categories from a settings file or
 * from definitions added at run time, fades their parameters and bypasses them again. Time moves
 * only when a test calls step, which sets the frame clock of the sound tools and then updates the
 * manager, so fades and automatic resets can be checked frame by frame. Effects from the file
 * exist only after init, while addRamp works without it. Results are read from the units
 * themselves through value and bypassed, and the last test measures the filtered sound with sox.
 */
#include <cmath>

#include "Audio/FMODDSPEffectManager.h"
#include "SoundToolsFixture.h"
#include "SoxMeasure.h"

namespace {
using Definition = sound::FMODDSPEffectManager::FMOD_DSPEffectDefinition;

// Two effects on the test project's categories: a fading low-pass and a distortion with one
// fading and one fixed parameter, plus entries the reader must skip.
const char* const kSettings = R"(ACTIVE_DSP_EFFECTS
{
    dsp[0] = "DSP_EFFECT_BULLET_IMPACT"
    dsp[1] = "DSP_EFFECT_TURRET_OCCUPIED"
    dsp[2] = "NO_BLOCK"
    dsp[3] = "UNEQUAL"
    dsp[4] = "UNKNOWN_TYPE"
    dsp[5] = "NO_CATEGORY"
}
DSP_EFFECT_BULLET_IMPACT
{
    dsp_type = "FMOD_DSP_TYPE_LOWPASS_SIMPLE"
    category[0] = "master/sfx"
    category[1] = "master/music"
    param[0] = 1000.0
    fade[0] = true
    default[0] = 22000.0
    fade_in_duration = 0.5
    fade_out_duration = 0.2
}
DSP_EFFECT_TURRET_OCCUPIED
{
    dsp_type = "FMOD_DSP_TYPE_LOWPASS"
    category[0] = "master/sfx"
    category[1] = "master/not_there"
    param[0] = 800.0
    param[1] = 2.0
    fade[0] = true
    fade[1] = false
    default[0] = 22000.0
    default[1] = 1.0
}
UNEQUAL
{
    dsp_type = "FMOD_DSP_TYPE_LOWPASS"
    category[0] = "master/sfx"
    param[0] = 800.0
    fade[0] = true
}
UNKNOWN_TYPE
{
    dsp_type = "FMOD_DSP_TYPE_WOBBLE"
    category[0] = "master/sfx"
    param[0] = 1.0
    fade[0] = true
    default[0] = 0.0
}
NO_CATEGORY
{
    dsp_type = "FMOD_DSP_TYPE_LOWPASS"
    param[0] = 1.0
    fade[0] = true
    default[0] = 0.0
}
)";

class DSPEffectManagerTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        // The file is only put in place here. Tests that want its effects call init themselves,
        // and the others start with an empty manager.
        folder_.write("media/sound/dsp_effect_manager.settings", kSettings);
        start();
        clock(1000.0, 16.0f);
    }
    void TearDown() override {
        // The manager holds units of the FMOD system, so it is released before the base fixture is
        // torn down.
        manager_.reset();
        SoundToolsTest::TearDown();
    }
    void clock(double nowMs, float frameMs) {
        now_ms_ = nowMs;
        tools().setFrameClock(frameMs, now_ms_);
    }
    // One frame of frameMs on the manager's clock.
    void step(float frameMs) {
        // The clock moves before the update, so the manager sees the new time and the length of
        // the frame that led to it.
        clock(now_ms_ + frameMs, frameMs);
        manager_->update();
    }
    float value(const std::string& name, int index, int unit = 0) {
        Definition* effect = manager_->getDSPEffectByName(name);
        // The -1 remains when the effect is unknown or its unit is null, and no parameter in these
        // tests is expected to have that value.
        float v = -1.0f;
        if (effect && effect->units[unit]) effect->units[unit]->getParameter(index, &v, nullptr, 0);
        return v;
    }
    bool bypassed(const std::string& name, int unit = 0) {
        bool b = false;
        // Unlike value, this needs an effect that exists and a unit that is not null; unit 1 of
        // DSP_EFFECT_TURRET_OCCUPIED, for one, would not do.
        manager_->getDSPEffectByName(name)->units[unit]->getBypass(&b);
        return b;
    }
    // A linear fade of one parameter from 0 to 1, added at run time.
    void addRamp(const std::string& name, float fadeInSeconds, float fadeOutSeconds) {
        Definition d;
        d.dsp_type = "FMOD_DSP_TYPE_DISTORTION";
        d.categories = {"master/sfx"};
        d.param = {1.0f};
        d.fade = {true};
        // A fading parameter starts at its neutral value and moves to param while the effect
        // switches on, here from 0 to 1, so the value read is also the finished share of the fade.
        d.neutral = {0.0f};
        // Durations are given in seconds, as in the settings file. The manager converts them to
        // milliseconds when it takes the definition.
        d.fade_in_duration = fadeInSeconds;
        d.fade_out_duration = fadeOutSeconds;
        manager_->addDSPEffectToEffecMap(name, d);
    }

    std::unique_ptr<sound::FMODDSPEffectManager> manager_ = std::make_unique<sound::FMODDSPEffectManager>();
    double now_ms_ = 0.0;
};

TEST_F(DSPEffectManagerTest, TheTypeNamesAreTheLibrarysValues) {
    // FMOD_DSP_TYPE_UNKNOWN is itself a known name with the value 0, so a name that is not
    // recognised gives -1 to keep the two apart.
    const struct {
        const char* name;
        int32_t value;
    } cases[] = {{"FMOD_DSP_TYPE_UNKNOWN", 0},          {"FMOD_DSP_TYPE_LOWPASS", FMOD_DSP_TYPE_LOWPASS},
                 {"FMOD_DSP_TYPE_DISTORTION", 8},       {"FMOD_DSP_TYPE_LOWPASS_SIMPLE", 18},
                 {"FMOD_DSP_TYPE_HIGHPASS_SIMPLE", 22}, {"FMOD_DSP_TYPE_WOBBLE", -1}};
    for (const auto& c : cases) EXPECT_EQ(manager_->getDSPTypeValue(c.name), c.value) << c.name;
    EXPECT_EQ(FMOD_DSP_TYPE_DISTORTION, 8);
}

TEST_F(DSPEffectManagerTest, TheSettingsFileMakesOneBypassedUnitPerCategoryAndSkipsBadEntries) {
    ASSERT_TRUE(manager_->init());
    Definition* impact = manager_->getDSPEffectByName("DSP_EFFECT_BULLET_IMPACT");
    ASSERT_NE(impact, nullptr);
    // Units stand in the order of the categories, so units[i] belongs to category[i].
    ASSERT_EQ(impact->units.size(), 2u);
    EXPECT_NE(impact->units[0], nullptr);
    EXPECT_NE(impact->units[1], nullptr);
    // The file says 0.5 and 0.2 seconds; the stored definition holds milliseconds.
    EXPECT_FLOAT_EQ(impact->fade_in_duration, 500.0f);
    EXPECT_FLOAT_EQ(impact->fade_out_duration, 200.0f);
    EXPECT_FLOAT_EQ(value("DSP_EFFECT_BULLET_IMPACT", 0), 22000.0f) << "a fading parameter starts neutral";
    EXPECT_TRUE(bypassed("DSP_EFFECT_BULLET_IMPACT"));
    Definition* turret = manager_->getDSPEffectByName("DSP_EFFECT_TURRET_OCCUPIED");
    ASSERT_NE(turret, nullptr);
    EXPECT_FLOAT_EQ(turret->fade_in_duration, 3000.0f) << "missing keeps 3 s";
    EXPECT_EQ(turret->units[1], nullptr) << "an unknown category keeps its place as null";
    EXPECT_FLOAT_EQ(value("DSP_EFFECT_TURRET_OCCUPIED", 1), 2.0f) << "a fixed parameter starts at its value";
    // Each entry is dropped for a different reason: NO_BLOCK is listed without a block, UNEQUAL
    // has one param but no default, UNKNOWN_TYPE names a type that maps to -1, and NO_CATEGORY has
    // nowhere to put a unit.
    for (const char* skipped : {"NO_BLOCK", "UNEQUAL", "UNKNOWN_TYPE", "NO_CATEGORY"}) {
        EXPECT_EQ(manager_->getDSPEffectByName(skipped), nullptr) << skipped;
    }
    EXPECT_TRUE(log_.has({"UNEQUAL"})) << "unequal lists are reported";
}

TEST_F(DSPEffectManagerTest, AMissingFileLeavesNoEffectsAndEveryNameIsIgnored) {
    std::filesystem::remove(folder_ / "media/sound/dsp_effect_manager.settings");
    // init succeeds although loading the file fails, so missing settings do not stop the sound
    // system from starting. The calls that follow must then accept a name that has no effect.
    EXPECT_TRUE(manager_->init());
    EXPECT_FALSE(manager_->loadFMODDspEffectManagerSettingsFromFile());
    manager_->setDSPEffectBypass(false, "DSP_EFFECT_BULLET_IMPACT");
    manager_->setAutoResetTime("DSP_EFFECT_BULLET_IMPACT", 0.1);
    manager_->update();
    EXPECT_FALSE(manager_->isFadingIn("DSP_EFFECT_BULLET_IMPACT"));
    EXPECT_FALSE(manager_->hasAutoReset("DSP_EFFECT_BULLET_IMPACT"));
}

TEST_F(DSPEffectManagerTest, AFadeInRisesBySixteenThreeThousandthsAFrameAndStopsAtTheEffectValue) {
    addRamp("RAMP", 3.0f, 3.0f);
    manager_->setDSPEffectBypass(false, "RAMP");
    EXPECT_FALSE(bypassed("RAMP")) << "switching on activates the units at once";
    float previous = 0.0f;
    // 150 frames of 16 ms are 2400 ms, which takes the value to 0.8. The fade is still running in
    // every frame checked, and none of them is cut short by the clamp.
    for (int frame = 1; frame <= 150; ++frame) {
        step(16.0f);
        const float v = value("RAMP", 0);
        EXPECT_NEAR(v - previous, 16.0f / 3000.0f, 5e-5f) << "frame " << frame;
        previous = v;
    }
    // Another 60 frames bring the total to 3360 ms, past the 3000 ms of the fade.
    for (int frame = 0; frame < 60; ++frame) step(16.0f);
    EXPECT_FLOAT_EQ(value("RAMP", 0), 1.0f) << "clamped at the effect value";
    EXPECT_FALSE(manager_->isFadingIn("RAMP"));
    // A second switch-on keeps the finished state and does not restart the fade.
    manager_->setDSPEffectBypass(false, "RAMP");
    // A restarted fade would read about 0.005 after the next step instead of 1.
    manager_->setDSPEffectBypass(false, "RAMP");
    step(16.0f);
    EXPECT_FLOAT_EQ(value("RAMP", 0), 1.0f);
}

TEST_F(DSPEffectManagerTest, AZeroMillisecondFadeSetsTheEffectValuesAtOnce) {
    addRamp("INSTANT", 0.0f, 0.0f);
    manager_->setDSPEffectBypass(false, "INSTANT");
    // Even with no fade time the values are set by the next update, not by the switch-on call
    // itself.
    step(16.0f);
    EXPECT_FLOAT_EQ(value("INSTANT", 0), 1.0f);
    EXPECT_FALSE(manager_->isFadingIn("INSTANT"));
    EXPECT_FALSE(bypassed("INSTANT"));
    manager_->setDSPEffectBypass(true, "INSTANT");
    // One update finishes the fade-out as well: the unit is bypassed and its parameter returns to
    // 0.
    step(16.0f);
    EXPECT_TRUE(bypassed("INSTANT"));
    EXPECT_FLOAT_EQ(value("INSTANT", 0), 0.0f) << "back at the neutral value for the next switch-on";
}

TEST_F(DSPEffectManagerTest, TheBulletImpactPatternSwitchesItselfOffAfterATenthOfASecond) {
    ASSERT_TRUE(manager_->init());
    const std::string name = "DSP_EFFECT_BULLET_IMPACT";
    manager_->setDSPEffectBypass(false, name);
    // The reset time is in seconds. Set at 1000 ms on the clock, it falls due at 1100 ms: the
    // sixth frame ends at 1096 and the seventh at 1112, which starts the fade-out.
    manager_->setAutoResetTime(name, 0.1);
    for (int frame = 0; frame < 6; ++frame) step(16.0f);  // 96 ms
    EXPECT_FALSE(manager_->isFadingOut(name));
    EXPECT_TRUE(manager_->hasAutoReset(name));
    step(16.0f);  // 112 ms
    EXPECT_TRUE(manager_->isFadingOut(name));
    EXPECT_FALSE(manager_->isFadingIn(name)) << "switching off cancels the fade-in";
    EXPECT_FALSE(manager_->hasAutoReset(name));
    EXPECT_FALSE(bypassed(name)) << "the units play on while the fade-out runs";
    // The 500 ms fade-in was cut short, so the cutoff lies somewhere between 22000 and 1000 Hz
    // when it turns round.
    const float before = value(name, 0);
    step(16.0f);
    EXPECT_GT(value(name, 0), before) << "the cutoff climbs back towards 22 kHz";
    EXPECT_FLOAT_EQ(value(name, 0), value(name, 0, 1)) << "every unit gets the same value";
    // A fade-out of 200 ms needs 13 frames of 16 ms. The limit of 20 ends the loop even if the
    // fade does not finish.
    for (int frame = 0; frame < 20 && manager_->isFadingOut(name); ++frame) step(16.0f);
    EXPECT_FALSE(manager_->isFadingOut(name));
    EXPECT_TRUE(bypassed(name));
    EXPECT_TRUE(bypassed(name, 1));
}

TEST_F(DSPEffectManagerTest, ParametersAreSetOnlyWhileTheEffectIsOnAndReleasingKeepsTheFadeName) {
    ASSERT_TRUE(manager_->init());
    const std::string name = "DSP_EFFECT_TURRET_OCCUPIED";
    manager_->setParameterForDSPEffect(name, 1, 5.0f);
    EXPECT_FLOAT_EQ(value(name, 1), 2.0f) << "an effect that is off is left alone";
    manager_->setDSPEffectBypass(false, name);
    manager_->setParameterForDSPEffect(name, 1, 5.0f);
    // Parameter 1 does not fade, so the value set by hand reaches the unit directly and without an
    // update.
    EXPECT_FLOAT_EQ(value(name, 1), 5.0f);
    manager_->setFadeParam(name, 0, 400.0f);
    manager_->setFadeParam(name, 9, 1.0f);  // outside: ignored
    manager_->setDefaultParam(name, 0, 20000.0f);
    // The bool selects the overload that sets the fade flag, while a float with the same method
    // name sets the target value. The type of the literal therefore decides what changes.
    manager_->setFadeParam(name, 1, true);
    const Definition* d = manager_->getDSPEffectByName(name);
    EXPECT_FLOAT_EQ(d->param[0], 400.0f);
    EXPECT_FLOAT_EQ(d->neutral[0], 20000.0f);
    EXPECT_TRUE(d->fade[1]);
    // d points into the manager's own data and must not be read after this call.
    manager_->releaseFMODDspEffects(name);
    EXPECT_EQ(manager_->getDSPEffectByName(name), nullptr);
    EXPECT_TRUE(manager_->isFadingIn(name)) << "the name waits in its fade set";
    // The update meets a name in the fade set that has no effect any more. It has to skip it, and
    // it leaves the name there.
    step(16.0f);
    EXPECT_TRUE(manager_->isFadingIn(name));
}

TEST_F(DSPEffectManagerTest, ResetAllFadesEveryEffectOutAndBypassAllSetsTheUnitsDirectly) {
    ASSERT_TRUE(manager_->init());
    // This changes the bypass state of the units alone, with no fade, while resetAllDSPEffects
    // below goes through the fade-out of each effect.
    manager_->bypassAllDSPEffects(false);
    EXPECT_FALSE(bypassed("DSP_EFFECT_BULLET_IMPACT"));
    EXPECT_FALSE(manager_->isFadingIn("DSP_EFFECT_BULLET_IMPACT")) << "the fade sets stay as they are";
    manager_->resetAllDSPEffects();
    EXPECT_TRUE(manager_->isFadingOut("DSP_EFFECT_BULLET_IMPACT"));
    EXPECT_TRUE(manager_->isFadingOut("DSP_EFFECT_TURRET_OCCUPIED"));
    addRamp("DSP_EFFECT_BULLET_IMPACT", 1.0f, 1.0f);  // a name already there is not replaced
    // A replaced entry would show the distortion type that addRamp uses.
    EXPECT_EQ(manager_->getDSPEffectByName("DSP_EFFECT_BULLET_IMPACT")->dsp_type, "FMOD_DSP_TYPE_LOWPASS_SIMPLE");
}
}  // namespace

namespace {
// A 4 kHz tone in a category of its own, measured by sox before and after the simple low-pass
// switches on: the cut is the stand-in's documented first-order response at 4 kHz.
TEST_F(DSPEffectManagerTest, SoxFindsTheSimpleLowPassCuttingAFourKilohertzToneByItsResponse) {
    if (!audiotest::soxInstalled()) GTEST_SKIP() << "sox is not installed";
    constexpr float kCutoff = 2000.0f;
    constexpr double kToneHz = 4000.0;
    platform::fmod::SoundBankBuilder bank;
    bank.add("tone4k",
             platform::fmod::encodeWav(audiotest::sine(static_cast<float>(kToneHz), 1.0f, 48000), 1, 48000, true));
    std::filesystem::create_directories(folder_ / "media/lp");
    bank.write(folder_ / "media/lp/lp.soundbank");
    // The loop keeps the one-second tone sounding through both mixes, so the filter is the only
    // difference between them.
    folder_.write("media/lp/lp.soundproject", R"(<soundproject name="lp"><bank name="lp"/><category name="lp"/>
        <group name="g"><event name="tone" sound="tone4k" category="lp" loop="true"/></group></soundproject>)");
    std::string path = "lp", name = "lp";
    // The project is loaded before the effect is added, because the unit needs the category
    // master/lp to exist.
    ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
    Definition lowpass;
    lowpass.dsp_type = "FMOD_DSP_TYPE_LOWPASS_SIMPLE";
    lowpass.categories = {"master/lp"};
    lowpass.param = {kCutoff};
    lowpass.fade = {true};
    lowpass.neutral = {22000.0f};
    // Without a fade a single step reaches the cutoff, so the second mix has no sweep in it that
    // would blur the measurement.
    lowpass.fade_in_duration = 0.0f;
    lowpass.fade_out_duration = 0.0f;
    manager_->addDSPEffectToEffecMap("LP", lowpass);
    FMOD::Event* tone = tools().getSingleEvent(tools().getSingleEventGroup("lp/g", false, "t"), "tone", 0, "t");
    ASSERT_NE(tone, nullptr);
    tone->start();
    // The effect is still bypassed here, so this first mix is the reference level.
    std::vector<float> mixed = mix(500);
    manager_->setDSPEffectBypass(false, "LP");
    step(16.0f);
    ASSERT_FLOAT_EQ(value("LP", 0), kCutoff);
    const std::vector<float> filtered = mix(500);
    mixed.insert(mixed.end(), filtered.begin(), filtered.end());
    const std::string wav = folder_ / "lowpass.wav";
    ASSERT_TRUE(audiotest::writeMixWav(wav, mixed));
    // The samples are interleaved stereo and cover two mixes, so dividing by 4 gives the frames of
    // one mix: 96000 samples would be 24000 frames.
    const size_t half = mixed.size() / 4;  // sample frames in each half
    const size_t settle = 4800;            // 0.1 s
    const double open = audiotest::soxChannelRms(wav, 0, settle, half - settle);
    // Both measurements leave out the first 4800 frames of their half, so neither the start of the
    // tone nor the switch-on of the filter counts.
    const double cut = audiotest::soxChannelRms(wav, 0, half + settle, half - settle);
    // A silent reference would make the ratio below meaningless, so the test stops here.
    ASSERT_GT(open, 0.0);
    // The tone is at twice the cutoff. An ideal first-order low-pass passes 1 / sqrt(1 + 2 * 2),
    // about 0.447 or -7 dB, there.
    const double expected = audiotest::decibels(platform::fmod::simpleLowpassGain(kCutoff, kToneHz));
    EXPECT_NEAR(audiotest::decibels(cut / open), expected, 0.5);
    // First-order filters are down 3 dB at the cutoff itself, so an octave higher the expected cut
    // must be deeper. This guards the reference formula, not the measured sound.
    EXPECT_LT(expected, -3.0) << "an octave above the cutoff is well down";
}
}  // namespace
