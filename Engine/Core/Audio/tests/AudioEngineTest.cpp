#include <cstdio>
#include <thread>

#include "Core/Audio/src/AudioEngine.h"
#include "SoundToolsFixture.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace {
// Media and IO engine as in the sound tools tests; the module makes its own sound tools.
class AudioEngineTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        sound::FMODSoundTools::deleteInstance();
    }
    void TearDown() override {
        engine_.reset();
        SoundToolsTest::TearDown();
    }
    void make() {
        engine_ = std::make_unique<AudioEngine>();
        engine_->setListenerSource(&views_);
    }
    std::vector<float> frame(double ms, const sound::ListenerPose* camera) {
        platform::setPerformanceCounterSource([this] { return now_; });
        now_ += static_cast<LONGLONG>(ms * 1e6);
        engine_->FrameMove(camera, static_cast<float>(ms));
        return platform::fmod::takeMixedSamples();
    }
    FMOD_VECTOR listenerVelocity(int i) {
        FMOD_VECTOR v{-1, -1, -1};
        sound::FMODSoundTools::getEventSystemS()->get3DListenerAttributes(i, nullptr, &v, nullptr, nullptr);
        return v;
    }

    struct Views : sound::ListenerSource {
        std::vector<sound::ListenerPose> poses{1};
        int getNumActiveViewports() const override { return static_cast<int>(poses.size()); }
        bool getViewportListener(int viewport, sound::ListenerPose& pose) const override {
            pose = poses[static_cast<size_t>(viewport)];
            return true;
        }
    } views_;
    std::unique_ptr<AudioEngine> engine_;
};

struct SettingCase {
    const char* what;
    const char* xml;
    bool announcer, jukebox, particles, vis, dsp;
};

const SettingCase kSettingCases[] = {
    {"none", "", true, true, true, false, true},
    {"announcer_off", R"(<SETTING use_am="false"/>)", false, true, true, true, true},
    {"last_decides", R"(<SETTING use_jbx="false"/><SETTING/>)", true, true, true, true, true},
    {"only_false_is_off", R"(<SETTING use_pism="FALSE" use_jbx="0" use_sevm=""/>)", true, true, true, true, true},
    {"all_off",
     R"(<SETTING use_jbx="false" use_am="false" use_pism="false" use_sssm="false" use_sevm="false"
        use_fmod_dsp_effect_manager="false"/>)",
     false, false, false, false, false},
    {"inside_a_root", R"(<root><SETTING use_am="false"/></root>)", true, true, true, false, true},
};

class AudioEngineSettings : public AudioEngineTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(AudioEngineSettings, SwitchesComeFromTopLevelSettingElements) {
    folder_.write("media/sound/fmod_projects.xml", GetParam().xml);
    make();
    engine_->getSettingsFromXML();
    EXPECT_EQ(engine_->getUseSoundManagerAnnouncer(), GetParam().announcer);
    EXPECT_EQ(engine_->getUseJukeboxPlayer(), GetParam().jukebox);
    EXPECT_EQ(engine_->getUseParticleInstanceSoundManager(), GetParam().particles);
    EXPECT_EQ(engine_->getUseSoundEventVisManager(), GetParam().vis);
    EXPECT_EQ(engine_->getUseDSPEffectManager(), GetParam().dsp);
    EXPECT_FALSE(engine_->getUseFMODNetEventSystem());
}

INSTANTIATE_TEST_SUITE_P(Lists, AudioEngineSettings, ::testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(AudioEngineTest, TheDeviceIsValidOnlyWhenTheLibraryStarts) {
    make();
    EXPECT_FALSE(engine_->isValidDevice());
    platform::fmod::failNextEventSystemInit(1);
    EXPECT_FALSE(engine_->init());
    EXPECT_FALSE(engine_->isValidDevice());
    engine_.reset();
    EXPECT_FALSE(sound::FMODSoundTools::hasInstance()) << "the back end takes the sound tools with it";
    make();
    EXPECT_TRUE(engine_->init());
    EXPECT_TRUE(engine_->isValidDevice());
    EXPECT_NE(engine_->getSoundXMLResourceManager(), nullptr);
    engine_->shutDownFMOD();
    EXPECT_FALSE(engine_->isValidDevice());
    EXPECT_EQ(sound::FMODSoundTools::getEventSystemS(), nullptr);
    engine_->reactivateFMOD();
    EXPECT_TRUE(engine_->isValidDevice());
}

TEST_F(AudioEngineTest, DopplerStaysOffElevenFramesAfterAJump) {
    make();
    ASSERT_TRUE(engine_->init());
    sound::ListenerPose pose{Point3D(1, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)};
    auto step = [&] {
        pose.position.x += 1.0f;
        views_.poses[0] = pose;
        frame(20, &pose);
        return listenerVelocity(0).x;
    };
    step();
    EXPECT_FLOAT_EQ(step(), -50.0f) << "1 unit in 20 ms, the default sign -1";
    engine_->setDopplerEffectActive(false, true);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(step(), 0.0f) << "frame " << i;
    EXPECT_FLOAT_EQ(step(), -50.0f);
    engine_->setDopplerEffectActive(false, false);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(step(), 0.0f);
    EXPECT_FALSE(engine_->getDopperEffectActive());
}

TEST_F(AudioEngineTest, SeveralViewportsGiveZeroListenerVelocity) {
    make();
    ASSERT_TRUE(engine_->init());
    views_.poses = {sound::ListenerPose{Point3D(1, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)},
                    sound::ListenerPose{Point3D(9, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)}};
    sound::ListenerPose camera = views_.poses[0];
    frame(20, &camera);
    camera.position.x = 5.0f;
    views_.poses[0].position.x = 5.0f;
    frame(20, &camera);
    int listeners = 0;
    sound::FMODSoundTools::getEventSystemS()->get3DNumListeners(&listeners);
    EXPECT_EQ(listeners, 2);
    EXPECT_EQ(listenerVelocity(0).x, 0.0f);
    EXPECT_EQ(listenerVelocity(1).x, 0.0f);
    FMOD_VECTOR pos{};
    sound::FMODSoundTools::getEventSystemS()->get3DListenerAttributes(1, &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 9.0f);
}

TEST_F(AudioEngineTest, WithoutListenerUpdatesOnlyTheCountIsSet) {
    make();
    ASSERT_TRUE(engine_->init());
    engine_->setUpdateListenerPosition(false);
    views_.poses = {sound::ListenerPose{Point3D(3, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)}};
    frame(20, &views_.poses[0]);
    FMOD_VECTOR pos{-1, -1, -1};
    sound::FMODSoundTools::getEventSystemS()->get3DListenerAttributes(0, &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 0.0f);
    engine_->setPaused(true);
    engine_->setUpdateListenerPosition(true);
    frame(20, &views_.poses[0]);
    sound::FMODSoundTools::getEventSystemS()->get3DListenerAttributes(0, &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 0.0f) << "a paused module does nothing";
}

TEST_F(AudioEngineTest, ASourceOnTheCamerasRightIsHeardOnTheRight) {
    make();
    ASSERT_TRUE(engine_->init());
    std::string path = "level1/audio", name = "sfx";
    ASSERT_EQ(sound::FMODSoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);
    FMOD::Event* tone = nullptr;
    folder_.write("media/level1/audio/pan.soundproject", R"(<soundproject name="pan"><bank name="sfx"/>
        <group name="g"><event name="e" sound="tone" mode="3d" loop="true"/></group></soundproject>)");
    std::string panName = "pan";
    ASSERT_EQ(sound::FMODSoundTools::instance().loadFMODEventProject(path, panName, true), FMOD_OK);
    ASSERT_EQ(sound::FMODSoundTools::getEventSystemS()->getEvent("pan/g/e", 0, &tone), FMOD_OK);
    // The camera looks along +z with +y up; +x is on its right.
    views_.poses = {sound::ListenerPose{Point3D(0, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)}};
    const FMOD_VECTOR right{5, 0, 0};
    tone->set3DAttributes(&right, nullptr);
    tone->start();
    frame(20, &views_.poses[0]);
    const std::vector<float> mixed = frame(200, &views_.poses[0]);
    EXPECT_GT(audiotest::rms(mixed, 1), 10.0 * audiotest::rms(mixed, 0));
}

TEST_F(AudioEngineTest, MuteSetsTheMasterSubcategoriesAndTheMapIsReset) {
    make();
    ASSERT_TRUE(engine_->init());
    std::string path = "level1/audio", name = "sfx";
    ASSERT_EQ(sound::FMODSoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);
    engine_->muteAudio(true);
    EXPECT_EQ(categoryVolume("sfx"), 0.0f);
    EXPECT_EQ(categoryVolume("music"), 0.0f);
    EXPECT_EQ(categoryVolume("master"), 1.0f);
    engine_->muteAudio(false);
    EXPECT_EQ(categoryVolume("sfx"), 1.0f);
    engine_->addCategoryToCategoryVolumeMap("sfx", 0.5f);
    frame(20, nullptr);
    EXPECT_EQ(categoryVolume("sfx"), 0.5f);
    engine_->resetCategoryVolumeMap();
    EXPECT_EQ(categoryVolume("sfx"), 1.0f);
    EXPECT_TRUE(engine_->getCategoryVolumeMap().empty());
    EXPECT_EQ(AudioEngine::randomRange(2.0f, 2.0f), 2.0f);
}

TEST_F(AudioEngineTest, SoundsHandedOverFromOtherThreadsAreTakenEachFrame) {
    make();
    ASSERT_TRUE(engine_->init());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i) engine_->startDeferredSoundsThreadSafe(new sound::ProgrammerSoundINFO{"vo"});
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(engine_->getDeferredSoundCount(), 200u);
    frame(20, nullptr);
    EXPECT_EQ(engine_->getDeferredSoundCount(), 0u) << "the queue drains";
    engine_->startDeferredSoundsThreadSafe(new sound::ProgrammerSoundINFO{"left for the end"});
    EXPECT_EQ(engine_->getStreamSoundbank("music"), nullptr);
    engine_->releaseStreamBank("music");
}

// sox, not our code, measures what the module mixes into a WAV file.
double soxStat(const std::string& file, const std::string& args, const std::string& key) {
    const std::string command = "sox \"" + file + "\" -n " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1.0;
    char line[256];
    double value = -1.0;
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        if (text.rfind(key, 0) == 0) value = std::strtod(text.c_str() + text.find(':') + 1, nullptr);
    }
    pclose(pipe);
    return value;
}

TEST_F(AudioEngineTest, SoxMeasuresTheLevelsAndTheFrequencyOfTheMix) {
    if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const std::string wav = folder_ / "mix.wav";
    {
        ScopedEnvironmentVariable output("PLATFORM_FMOD_WAV_FILE", wav);
        make();
        ASSERT_TRUE(engine_->init());
        std::string path = "level1/audio", name = "sfx";
        sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
        ASSERT_EQ(tools.loadFMODEventProject(path, name, true), FMOD_OK);
        tools.setMasterVolume(8);
        tools.setSFXVolume(0.5f);
        FMOD::Event* tone = nullptr;
        ASSERT_EQ(sound::FMODSoundTools::getEventSystemS()->getEvent("sfx/hud/tone", 0, &tone), FMOD_OK);
        tone->setVolume(0.5f);
        tone->setPitch(0.25f);
        tone->start();
        frame(0, nullptr);
        for (int i = 0; i < 50; ++i) frame(20, nullptr);
        engine_.reset();  // closes the file
    }
    // event 0.5, sfx 0.8 x 0.5, master 0.8, the tone's RMS 0.5 / sqrt 2
    const double expected = 0.5 / std::sqrt(2.0) * 0.5 * 0.4 * 0.8;
    const double rms = soxStat(wav, "remix 1 stat", "RMS     amplitude");
    ASSERT_GT(rms, 0.0);
    EXPECT_NEAR(20.0 * std::log10(rms / expected), 0.0, 0.1);
    const double hz = soxStat(wav, "remix 1 stat", "Rough   frequency");
    EXPECT_NEAR(hz / 880.0, 1.0, 0.005) << "raw pitch 0.25 is one octave up";
}
}  // namespace
