/*
 * Runs the whole audio module against a scripted clock and inspects the FMOD state and the mixed
 * samples it produces. A test writes its media files, makes the module, calls init() and then
 * steps time with frame(), which returns the sound mixed in that step. Settings, listeners,
 * muting, manager ownership and shutdown are checked through getters, and levels, panning and
 * music ducking are also measured with sox on written files. Settings files and environment
 * variables have to be in place before init(), and the module must be destroyed before an output
 * file is read.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "Audio/AudioEngine.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/FMODJukeboxPlayer.h"
#include "Audio/JukeboxPlayer.h"
#include "Audio/ParticleInstanceSoundManager.h"
#include "Audio/SoundEventVisManager.h"
#include "Audio/SoundManagerAnnouncer.h"
#include "Audio/SoundMaterialManager.h"
#include "Audio/SplitScreenSoundManager.h"
#include "SoundToolsFixture.h"
#include "SoxMeasure.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace {
using audiotest::decibels;
using audiotest::soxChannelRms;
using audiotest::soxStat;

// Media and IO engine as in the sound tools tests; the module makes its own sound tools.
class AudioEngineTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        sound::FMODSoundTools::deleteInstance();
    }
    // The module goes first, because it still uses the sound tools and media that the base class
    // then takes down.
    void TearDown() override {
        engine_.reset();
        SoundToolsTest::TearDown();
    }
    // Makes the module without starting the sound library, so that tests can look at the state
    // before init() or make init() fail.
    void make() {
        engine_ = std::make_unique<AudioEngine>();
        engine_->setListenerSource(&views_);
    }
    // Advances the scripted clock and tells the module the same step, so both agree on the time:
    // 20 ms adds 20,000,000 to now_ and mixes 960 samples per channel. The samples are taken out
    // on every call, so a later frame does not return earlier sound. The camera may be null.
    std::vector<float> frame(double ms, const sound::ListenerPose* camera) {
        platform::setPerformanceCounterSource([this] { return now_; });
        now_ += static_cast<LONGLONG>(ms * 1e6);
        engine_->FrameMove(camera, static_cast<float>(ms));
        return platform::fmod::takeMixedSamples();
    }
    FMOD_VECTOR listenerVelocity(int i) {
        // Filled with -1 so that a listener velocity of 0 proves the value was really written by
        // FMOD.
        FMOD_VECTOR v{-1, -1, -1};
        sound::FMODSoundTools::getEventSystemS()->get3DListenerAttributes(i, nullptr, &v, nullptr, nullptr);
        return v;
    }

    // Stands in for the game's viewports, starting with one. The pose is looked up without a range
    // check, so the viewport number must be below getNumActiveViewports().
    struct Views : sound::ListenerSource {
        std::vector<sound::ListenerPose> poses{1};
        int getNumActiveViewports() const override { return static_cast<int>(poses.size()); }
        bool getViewportListener(int viewport, sound::ListenerPose& pose) const override {
            pose = poses[static_cast<size_t>(viewport)];
            return true;
        }
    } views_;
    // The module holds a pointer to views_. Declared after it, the module is also destroyed before
    // it.
    std::unique_ptr<AudioEngine> engine_;
};

// One settings file and the switches expected after reading it; the bools are in the order of the
// checks in the test below.
struct SettingCase {
    const char* what;
    const char* xml;
    bool announcer, jukebox, particles, vis, dsp;
};

// Each SETTING element sets all switches anew, so in last_decides the empty second element turns
// the jukebox back on. Only the exact word "false" switches off; "FALSE", "0" and an empty value
// do not. The vis switch is off without any SETTING and on as soon as one is read that does not
// say false. An element inside a root is not read, so that row equals the first.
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
    // Called directly, without init(), so this covers the reading of the switches and not what
    // init() does with them.
    engine_->getSettingsFromXML();
    EXPECT_EQ(engine_->getUseSoundManagerAnnouncer(), GetParam().announcer);
    EXPECT_EQ(engine_->getUseJukeboxPlayer(), GetParam().jukebox);
    EXPECT_EQ(engine_->getUseParticleInstanceSoundManager(), GetParam().particles);
    EXPECT_EQ(engine_->getUseSoundEventVisManager(), GetParam().vis);
    EXPECT_EQ(engine_->getUseDSPEffectManager(), GetParam().dsp);
    EXPECT_FALSE(engine_->getUseFMODNetEventSystem());
}

// The text in what becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, AudioEngineSettings, ::testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(AudioEngineTest, TheDeviceIsValidOnlyWhenTheLibraryStarts) {
    make();
    EXPECT_FALSE(engine_->isValidDevice());
    // Fails one start only, so the second module below can start normally.
    platform::fmod::failNextEventSystemInit(1);
    EXPECT_FALSE(engine_->init());
    EXPECT_FALSE(engine_->isValidDevice());
    engine_.reset();
    EXPECT_FALSE(sound::FMODSoundTools::hasInstance()) << "the back end takes the sound tools with it";
    make();
    EXPECT_TRUE(engine_->init());
    EXPECT_TRUE(engine_->isValidDevice());
    EXPECT_NE(engine_->getSoundXMLResourceManager(), nullptr);
    // Shutting down and reactivating happen on the same module object, so it must be able to start
    // the library again without being remade.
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
    // Moves camera and viewport together by 1 unit per 20 ms frame. That is 1 / 0.020 = 50 units a
    // second, and the sign of -1 turns it into -50.
    auto step = [&] {
        pose.position.x += 1.0f;
        views_.poses[0] = pose;
        frame(20, &pose);
        return listenerVelocity(0).x;
    };
    // Gives the module a previous position; the velocity comes from the difference between two
    // frames, so the first result is not checked.
    step();
    EXPECT_FLOAT_EQ(step(), -50.0f) << "1 unit in 20 ms, the default sign -1";
    // With true as the second argument the effect comes back on its own: eleven frames give 0 and
    // the twelfth gives -50 again. With false, further down, it stays off.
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
    // The first view moves 4 units in 20 ms, which would be 200 units a second for a single
    // viewport. With two listeners the velocity must still be 0.
    camera.position.x = 5.0f;
    views_.poses[0].position.x = 5.0f;
    frame(20, &camera);
    int listeners = 0;
    sound::FMODSoundTools::getEventSystemS()->get3DNumListeners(&listeners);
    EXPECT_EQ(listeners, 2);
    EXPECT_EQ(listenerVelocity(0).x, 0.0f);
    EXPECT_EQ(listenerVelocity(1).x, 0.0f);
    FMOD_VECTOR pos{};
    // The second listener has to keep its own place and not take over the camera's.
    sound::FMODSoundTools::getEventSystemS()->get3DListenerAttributes(1, &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 9.0f);
}

TEST_F(AudioEngineTest, WithoutListenerUpdatesOnlyTheCountIsSet) {
    make();
    ASSERT_TRUE(engine_->init());
    engine_->setUpdateListenerPosition(false);
    views_.poses = {sound::ListenerPose{Point3D(3, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)}};
    frame(20, &views_.poses[0]);
    // Starts at -1, so reading 0 shows the listener is still at the origin and that the call did
    // fill the vector.
    FMOD_VECTOR pos{-1, -1, -1};
    sound::FMODSoundTools::getEventSystemS()->get3DListenerAttributes(0, &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 0.0f);
    engine_->setPaused(true);
    // Listener updates are on again here, so it is the pause alone that keeps the listener from
    // moving to x = 3.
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
    // The first frame lets the started event settle and its samples are dropped; the longer one
    // after it is measured.
    frame(20, &views_.poses[0]);
    const std::vector<float> mixed = frame(200, &views_.poses[0]);
    // Channel 1 is the right ear. A source at 90 degrees should leave almost nothing on the left,
    // so a factor of 10, or 20 dB, is a loose bound that still catches swapped or centred
    // channels.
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
    // Muting works on the categories below master and leaves master itself at 1.
    EXPECT_EQ(categoryVolume("master"), 1.0f);
    engine_->muteAudio(false);
    EXPECT_EQ(categoryVolume("sfx"), 1.0f);
    // A mapped volume reaches FMOD during the next frame, whereas resetCategoryVolumeMap() puts
    // the category back to 1 at once and empties the map.
    engine_->addCategoryToCategoryVolumeMap("sfx", 0.5f);
    frame(20, nullptr);
    EXPECT_EQ(categoryVolume("sfx"), 0.5f);
    engine_->resetCategoryVolumeMap();
    EXPECT_EQ(categoryVolume("sfx"), 1.0f);
    EXPECT_TRUE(engine_->getCategoryVolumeMap().empty());
    // An empty range gives 0 and not its bound of 2.
    EXPECT_EQ(AudioEngine::randomRange(2.0f, 2.0f), 0.0f);
}

TEST_F(AudioEngineTest, SoundsHandedOverFromOtherThreadsAreTakenEachFrame) {
    make();
    ASSERT_TRUE(engine_->init());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            // The module takes over the object made here, so the threads do not delete it. Four
            // threads with 50 sounds each give the 200 expected below, and a lost entry would show
            // in that count.
            for (int i = 0; i < 50; ++i) engine_->startDeferredSoundsThreadSafe(new sound::ProgrammerSoundINFO{"vo"});
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(engine_->getDeferredSoundCount(), 200u);
    frame(20, nullptr);
    EXPECT_EQ(engine_->getDeferredSoundCount(), 0u) << "the queue drains";
    // Still queued when the module is destroyed, to cover the clean-up of entries that no frame
    // has taken.
    engine_->startDeferredSoundsThreadSafe(new sound::ProgrammerSoundINFO{"left for the end"});
    EXPECT_EQ(engine_->getStreamSoundbank("music"), nullptr);
    // Releasing a bank that was not loaded has to pass without effect.
    engine_->releaseStreamBank("music");
}

TEST_F(AudioEngineTest, SoxMeasuresTheLevelsAndTheFrequencyOfTheMix) {
    if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const std::string wav = folder_ / "mix.wav";
    {
        // Must be set before the module starts its output and stay set until the module is gone.
        // The inner block keeps that order and closes the file before sox reads it.
        ScopedEnvironmentVariable output("PLATFORM_FMOD_WAV_FILE", wav);
        make();
        ASSERT_TRUE(engine_->init());
        std::string path = "level1/audio", name = "sfx";
        sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
        ASSERT_EQ(tools.loadFMODEventProject(path, name, true), FMOD_OK);
        // Level 8 stands for a volume of 0.8. It counts twice in the expected level: once on
        // master and once multiplied with the effects volume of 0.5, giving 0.4.
        tools.setMasterVolume(8);
        tools.setSFXVolume(0.5f);
        FMOD::Event* tone = nullptr;
        ASSERT_EQ(sound::FMODSoundTools::getEventSystemS()->getEvent("sfx/hud/tone", 0, &tone), FMOD_OK);
        tone->setVolume(0.5f);
        tone->setPitch(0.25f);
        tone->start();
        // A frame of no length handles the started event without adding time to the recording.
        frame(0, nullptr);
        for (int i = 0; i < 50; ++i) frame(20, nullptr);
        engine_.reset();  // closes the file
    }
    // event 0.5, sfx 0.8 x 0.5, master 0.8, the tone's RMS 0.5 / sqrt 2
    const double expected = 0.5 / std::sqrt(2.0) * 0.5 * 0.4 * 0.8;
    // The expected value works out to 0.3536 x 0.5 x 0.4 x 0.8, about 0.0566. Only the first
    // channel is measured.
    const double rms = soxStat(wav, "remix 1 stat", "RMS     amplitude");
    ASSERT_GT(rms, 0.0);
    // Compared in decibels, so the tolerance is relative: 0.1 dB is a little over one percent of
    // the level.
    EXPECT_NEAR(20.0 * std::log10(rms / expected), 0.0, 0.1);
    const double hz = soxStat(wav, "remix 1 stat", "Rough   frequency");
    EXPECT_NEAR(hz / 880.0, 1.0, 0.005) << "raw pitch 0.25 is one octave up";
}
// Where a 3-D tone is put for each stretch of the mix, and what the pan law and the rolloff
// say each ear should get (as a share of the tone's own RMS).
struct PlacementCase {
    double angle_degrees;  // from the camera's forward axis towards its right
    double distance;       // in units of the event's minimum distance
    double left, right;
};

// Eight directions at the minimum distance come first, then six distances straight ahead, so that
// a wrong level points to either the pan law or the rolloff. This makes 14 cases.
std::vector<PlacementCase> placementCases() {
    constexpr double kPi = 3.14159265358979;
    constexpr double kMaxInMins = 16.0;  // the event's maximum distance, 32, is 16 x its minimum, 2
    std::vector<PlacementCase> cases;
    for (double angle : {-90.0, -60.0, -30.0, 0.0, 30.0, 45.0, 60.0, 90.0}) {
        const double pan = std::sin(angle * kPi / 180.0);
        // Maps the pan from -1..1 to an angle of 0..90 degrees, so the squares of both gains add
        // up to 1. At 30 degrees to the right the pan is 0.5, which gives 0.383 on the left and
        // 0.924 on the right.
        const double law = (pan + 1.0) * kPi / 4.0;
        cases.push_back({angle, 1.0, std::cos(law), std::sin(law)});
    }
    for (double distance : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0}) {
        // The level falls as one over the distance and stops falling at the maximum distance: 4
        // gives 0.25, while 16, 32 and 64 all give 0.0625. Straight ahead both ears get the same
        // share.
        const double gain = 1.0 / std::min(distance, kMaxInMins);
        cases.push_back({0.0, distance, gain * std::sqrt(0.5), gain * std::sqrt(0.5)});
    }
    return cases;
}

TEST_F(AudioEngineTest, SoxMeasuresPanAndRolloffAndSdlsDiskDriverGetsTheSameSamples) {
    if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    constexpr float kMinDistance = 2.0f;
    constexpr int kFramesPerCase = 10;
    constexpr double kFrameMs = 20.0;
    // 20 ms at 48000 samples a second. Ten such frames make 9600 samples per case, which is how
    // each case is found again in the file.
    constexpr size_t kFrameSamples = 960;
    constexpr size_t kCaseSamples = kFrameSamples * kFramesPerCase;
    const double toneRms = 0.5 / std::sqrt(2.0);
    folder_.write("media/level1/audio/space.soundproject", R"(<soundproject name="space"><bank name="sfx"/>
        <group name="g"><event name="tone" sound="tone" mode="3d" loop="true" min_distance="2" max_distance="32"/>
        </group></soundproject>)");
    const std::string wav = folder_ / "space.wav";
    const std::string raw = folder_ / "space_sdl.raw";
    const std::vector<PlacementCase> cases = placementCases();
    {
        ScopedEnvironmentVariable output("PLATFORM_FMOD_WAV_FILE", wav);
        // Sends the same mix to a second output as well: SDL's disk driver writes what a device
        // would have received to the raw file. These variables, too, must be set before init().
        ScopedEnvironmentVariable sdl("PLATFORM_FMOD_OUTPUT", std::string("sdl"));
        ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", std::string("disk"));
        ScopedEnvironmentVariable file("SDL_DISKAUDIOFILE", raw);
        ScopedEnvironmentVariable delay("SDL_DISKAUDIODELAY", std::string("1"));
        make();
        ASSERT_TRUE(engine_->init());
        std::string path = "level1/audio", name = "sfx", space = "space";
        sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
        ASSERT_EQ(tools.loadFMODEventProject(path, name, true), FMOD_OK);
        ASSERT_EQ(tools.loadFMODEventProject(path, space, true), FMOD_OK);
        FMOD::Event* tone = nullptr;
        ASSERT_EQ(sound::FMODSoundTools::getEventSystemS()->getEvent("space/g/tone", 0, &tone), FMOD_OK);
        // The camera looks along +z with +y up; +x is on its right.
        views_.poses = {sound::ListenerPose{Point3D(0, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)}};
        tone->start();
        // Has no length, so it adds no samples and case i starts exactly at i x 9600.
        frame(0, &views_.poses[0]);
        for (const PlacementCase& c : cases) {
            const double a = c.angle_degrees * 3.14159265358979 / 180.0;
            const double r = c.distance * kMinDistance;
            // Turns angle and distance into a place on the ground plane. At 45 degrees and
            // distance 1 the radius is 2, so the tone sits at x = z = 1.414.
            tools.setEvent3DPositionAndVelocityZero(
                tone, Point3D(static_cast<float>(r * std::sin(a)), 0.0f, static_cast<float>(r * std::cos(a))));
            for (int f = 0; f < kFramesPerCase; ++f) frame(kFrameMs, &views_.poses[0]);
        }
        engine_.reset();  // closes the file and drains the device
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const PlacementCase& c = cases[i];
        SCOPED_TRACE("angle " + std::to_string(c.angle_degrees) + ", distance " + std::to_string(c.distance));
        const double expected[2] = {c.left, c.right};
        for (int channel = 0; channel < 2; ++channel) {
            // Past the 2.7 ms glide from the last case's place at each case's start.
            const size_t settle = 480;
            // Skips 480 samples, which is 10 ms and well past the glide, and measures the
            // remaining 9120.
            const double rms = soxChannelRms(wav, channel, i * kCaseSamples + settle, kCaseSamples - settle);
            // At 90 degrees to either side the far ear's share is practically 0. A ratio in
            // decibels means nothing there, so that channel is checked against a small fixed
            // level.
            if (expected[channel] < 1e-6) {
                EXPECT_LT(rms, 1e-4) << "channel " << channel << " is silent by the pan law";
            } else {
                // Checked first because the logarithm of 0 would turn the next comparison into
                // nonsense.
                ASSERT_GT(rms, 0.0);
                EXPECT_NEAR(decibels(rms / (toneRms * expected[channel])), 0.0, 0.2) << "channel " << channel;
            }
        }
    }
    // The device gets every sample the file got, in order. Its driver plays silence whenever the queue runs dry
    // between two frames, so silence is left out on both sides before they are compared.
    const std::string wavBytes = folder_.read("space.wav");
    platform::fmod::DecodedSound written;
    std::string error;
    ASSERT_TRUE(platform::fmod::decodeSoundFile(reinterpret_cast<const uint8_t*>(wavBytes.data()), wavBytes.size(),
                                                written, error))
        << error;
    // 14 cases x 9600 samples x 2 channels = 268,800 values. A missing or extra frame would shift
    // the cases and make the measurements above meaningless.
    ASSERT_EQ(written.samples.size(), cases.size() * kCaseSamples * 2);
    const std::string played = folder_.read("space_sdl.raw");
    // The raw file has no header and is read as plain floats, so its size in bytes divided by the
    // size of a float gives the number of values.
    std::vector<float> device(played.size() / sizeof(float));
    std::memcpy(device.data(), played.data(), device.size() * sizeof(float));
    // Drops values that are exactly 0 and keeps the order of the rest, so gaps in the device's
    // stream vanish but lost, repeated or swapped samples still show.
    auto sounding = [](const std::vector<float>& samples) {
        std::vector<float> kept;
        std::copy_if(samples.begin(), samples.end(), std::back_inserter(kept), [](float v) { return v != 0.0f; });
        return kept;
    };
    const std::vector<float> fromFile = sounding(written.samples);
    // Guards the comparison below: two empty or nearly silent lists would be equal without proving
    // anything.
    ASSERT_GT(fromFile.size(), written.samples.size() / 2);
    EXPECT_EQ(sounding(device), fromFile);
}

// One settings file and which managers should still exist after init(), in the order of the checks
// below.
struct ManagerCase {
    const char* what;
    const char* xml;
    bool split_screen, announcer, vis, dsp, particles, jukebox;
};

// As with the switches, the vis manager is missing by default and appears once a SETTING element
// is read that does not say false.
const ManagerCase kManagerCases[] = {
    {"defaults", "", true, true, false, true, true, true},
    {"announcer_off", R"(<SETTING use_am="false"/>)", true, false, true, true, true, true},
    {"all_off",
     R"(<SETTING use_jbx="false" use_am="false" use_pism="false" use_sssm="false" use_sevm="false"
        use_fmod_dsp_effect_manager="false"/>)",
     false, false, false, false, false, false},
};

class AudioEngineManagers : public AudioEngineTest, public ::testing::WithParamInterface<ManagerCase> {};

// init() has to read the settings file itself here; the test does not call getSettingsFromXML().
TEST_P(AudioEngineManagers, InitDropsTheManagersThatAreSwitchedOff) {
    folder_.write("media/sound/fmod_projects.xml", GetParam().xml);
    make();
    ASSERT_TRUE(engine_->init());
    EXPECT_EQ(engine_->getSplitScreenSoundManager() != nullptr, GetParam().split_screen);
    EXPECT_EQ(engine_->getSoundManagerAnnouncer() != nullptr, GetParam().announcer);
    EXPECT_EQ(engine_->getSoundEventVisManager() != nullptr, GetParam().vis);
    EXPECT_EQ(engine_->getFMODDSPEffectManager() != nullptr, GetParam().dsp);
    EXPECT_EQ(engine_->getParticleInstanceSoundManager() != nullptr, GetParam().particles);
    EXPECT_EQ(engine_->getJukeboxPlayer() != nullptr, GetParam().jukebox);
    // These always stay.
    EXPECT_NE(engine_->getSoundXMLResourceManager(), nullptr);
    EXPECT_NE(engine_->getSoundMaterialManager(), nullptr);
    EXPECT_NE(engine_->getFMODEventPropertyManager(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lists, AudioEngineManagers, ::testing::ValuesIn(kManagerCases),
                         [](const auto& info) { return std::string(info.param.what); });

// Deleting and creating are tried before init(), so the managers must be usable without a started
// sound library. Getters return null after a delete.
TEST_F(AudioEngineTest, CreateAndDeleteKeepTheSwitchesInStep) {
    make();
    engine_->deleteSoundManagerAnnouncer();
    EXPECT_EQ(engine_->getSoundManagerAnnouncer(), nullptr);
    EXPECT_FALSE(engine_->getUseSoundManagerAnnouncer());
    engine_->createSoundManagerAnnouncer();
    EXPECT_NE(engine_->getSoundManagerAnnouncer(), nullptr);
    EXPECT_TRUE(engine_->getUseSoundManagerAnnouncer());
    engine_->deleteFMODDSPEffectManager();
    EXPECT_FALSE(engine_->getUseDSPEffectManager());
    engine_->deleteSplitscreenSoundManager();
    EXPECT_FALSE(engine_->getUseSplitScreenSoundManager());
    engine_->deleteParticleInstanceSoundManager();
    EXPECT_FALSE(engine_->getUseParticleInstanceSoundManager());
    engine_->deleteJukeboxPlayer();
    EXPECT_FALSE(engine_->getUseJukeboxPlayer());
    // Remembered before the delete, because this switch must keep whatever value it had and is not
    // expected to be false.
    const bool vis = engine_->getUseSoundEventVisManager();
    engine_->deleteSoundEventVisManager();
    EXPECT_EQ(engine_->getSoundEventVisManager(), nullptr);
    EXPECT_EQ(engine_->getUseSoundEventVisManager(), vis) << "the vis manager's switch is its own";
    // A set manager is owned by the module from then on (the leak checker sees to the rest).
    engine_->setSplitScreenSoundManager(new sound::SplitScreenSoundManager());
    EXPECT_NE(engine_->getSplitScreenSoundManager(), nullptr);
    // init() has to respect the deletes made before it and must not bring the jukebox player back.
    ASSERT_TRUE(engine_->init());
    EXPECT_EQ(engine_->getJukeboxPlayer(), nullptr) << "a player switched off is not made";
}

TEST_F(AudioEngineTest, ShutdownLetsTheAnnouncerAndTheMapGoAndKeepsTheManagers) {
    make();
    ASSERT_TRUE(engine_->init());
    std::string path = "level1/audio", name = "sfx";
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    ASSERT_EQ(tools.loadFMODEventProject(path, name, true), FMOD_OK);
    FMOD::Event* line = nullptr;
    ASSERT_EQ(sound::FMODSoundTools::getEventSystemS()->getEvent("sfx/hud/tone", 0, &line), FMOD_OK);
    line->start();
    // The announcer holds a plain pointer to this event, and the event ends with the library.
    // shutDownFMOD() therefore has to clear it, or the announcer would keep a dead pointer.
    engine_->getSoundManagerAnnouncer()->setCurrentEvent(line);
    engine_->getSplitScreenSoundManager()->getSoundMap()["beep"] = sound::SplitScreenSoundFX{};
    engine_->shutDownFMOD();
    EXPECT_EQ(engine_->getSoundManagerAnnouncer()->getCurrentEvent(), nullptr);
    EXPECT_TRUE(engine_->getSplitScreenSoundManager()->getSoundMap().empty());
    // The manager objects outlive the shutdown, so pointers to them stay usable until the library
    // is reactivated.
    EXPECT_NE(engine_->getJukeboxPlayer(), nullptr);
    engine_->reactivateFMOD();
    EXPECT_NE(sound::FMODSoundTools::getEventSystemS(), nullptr);
}

TEST_F(AudioEngineTest, TheInactiveManagerToggleIsAnInputActionAndWaitsWhilePaused) {
    make();
    ASSERT_TRUE(engine_->init());
    int asked = 0;
    // Answers yes on every frame that asks, so each frame that is not paused flips the display: on
    // after the first, off after the last. A paused frame must not ask at all, or the key press
    // would be used up, which is why the count stays at 1.
    engine_->setActionQuery([&](const std::string& action, bool consume) {
        EXPECT_TRUE(consume);
        if (action != "showInactiveSM") return false;  // the volume keys are asked too
        ++asked;
        return true;
    });
    frame(20, nullptr);
    EXPECT_TRUE(engine_->getShowDebugOutput());
    engine_->setPaused(true);
    frame(20, nullptr);
    EXPECT_TRUE(engine_->getShowDebugOutput()) << "a paused module does nothing";
    EXPECT_EQ(asked, 1);
    engine_->setPaused(false);
    frame(20, nullptr);
    EXPECT_FALSE(engine_->getShowDebugOutput());
}
// A looping music track playing through the module, and an announcement line: a sound of
// the test bank playing on a channel, which is what the player asks the announcer about.
class MusicDuckTest : public AudioEngineTest {
protected:
    // Writes the track bank, the id list and the music project before the module is made, because
    // the player looks for them when it opens. Afterwards one looping track plays at full volume,
    // which is the starting point of both tests.
    void SetUp() override {
        AudioEngineTest::SetUp();
        platform::fmod::SoundBankBuilder bank;
        bank.add("track0", platform::fmod::encodeWav(audiotest::sine(300.0f, 1.0f, 48000), 1, 48000));
        std::filesystem::create_directories(folder_ / "media/sound/pc_fsb");
        bank.write(folder_ / "media/sound/pc_fsb/music_bank00.soundbank");
        // Ties track number 0 to the name "track0" in the bank; the playlist entry below refers to
        // the track by that number.
        const std::vector<uint8_t> ids = sound::FMODJukeboxPlayer::writeMusicTrackIds({{0, "track0"}});
        folder_.write("media/sound/musictrack_ids.bin", std::string(ids.begin(), ids.end()));
        writeProject("music", "music",
                     R"(<soundproject name="music"><category name="music"/><category name="voice_over"/>
            <group name="programmer"><event name="track_loop" programmer="t" category="music" loop="true"/></group>
            </soundproject>)");
        make();
        ASSERT_TRUE(engine_->init());
        sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
        std::string path = "level1/audio", name = "sfx", musicPath = "music", musicName = "music";
        ASSERT_EQ(tools.loadFMODEventProject(path, name, true), FMOD_OK);
        ASSERT_EQ(tools.loadFMODEventProject(musicPath, musicName, true), FMOD_OK);
        player_ = dynamic_cast<sound::FMODJukeboxPlayer*>(engine_->getJukeboxPlayer());
        ASSERT_NE(player_, nullptr);
        player_->init("");  // the project list named no music project: the player opens now
        // The track list does not have to be ready after a fixed number of frames, so frames are
        // run until it has entries.
        ASSERT_TRUE(eventually([&] {
            frame(20, nullptr);
            return !player_->getTracks().empty();
        }));
        player_->setPlaylist("P", {sound::JukeboxPlaylistEntry{"", "", 0, 0}}, false);
        ASSERT_TRUE(player_->selectPlaylist("P", false, 0));
        player_->startPlaylist(false, true);
        frame(20, nullptr);
        frame(20, nullptr);
        ASSERT_TRUE(player_->isTrackPlaying());
        EXPECT_FLOAT_EQ(player_->getVolume(), 1.0f);
    }
    // A line still playing after a failed check is ended while the module and its FMOD system
    // exist; its sound and channel belong to that system.
    void TearDown() override {
        if (bank_sound_) endLine();
        AudioEngineTest::TearDown();
    }
    // Makes both things true that count as an announcement: the line plays on a channel, and the
    // announcer is told that it is the current one. The volume changes the mix alone, not whether
    // the music ducks.
    void startLine(float lineVolume) {
        sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
        FMOD::Sound* line = nullptr;
        const std::string bankPath = IO_MEDIA_PREFIX + "level1/audio/sfx.fsb";
        ASSERT_EQ(tools.getSystem()->createSound(bankPath.c_str(), FMOD_DEFAULT, nullptr, &bank_sound_), FMOD_OK);
        ASSERT_EQ(bank_sound_->getSubSound(0, &line), FMOD_OK);
        ASSERT_EQ(tools.getSystem()->playSound(FMOD_CHANNEL_FREE, line, false, &channel_), FMOD_OK);
        channel_->setVolume(lineVolume);
        sound::SoundManagerAnnouncer::setCurrentSubSound(line);
    }
    // The announcer's pointer is static and would last into the next test, so it is cleared before
    // the bank that holds the line is released. A null bank_sound_ then tells TearDown that there
    // is nothing left to end.
    void endLine() {
        channel_->stop();
        sound::SoundManagerAnnouncer::setCurrentSubSound(nullptr);
        bank_sound_->release();
        bank_sound_ = nullptr;
    }

    sound::FMODJukeboxPlayer* player_ = nullptr;
    FMOD::Sound* bank_sound_ = nullptr;
    FMOD::Channel* channel_ = nullptr;
};

TEST_F(MusicDuckTest, MusicDucksUnderAnAnnouncementAndRampsBackOverASecondAndAHalf) {
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    startLine(1.0f);
    frame(20, nullptr);
    // The drop to 0.4 has no ramp; only the way back takes time.
    EXPECT_FLOAT_EQ(player_->getVolume(), 0.4f) << "ducked at once";
    endLine();
    frame(20, nullptr);
    // The first ramp frame closes a 20 ms share of 1500 ms of the gap.
    EXPECT_NEAR(player_->getVolume(), 0.4f + 0.6f * 20.0f / 1500.0f, 1e-4);
    // Brings the time since the end of the line to 41 x 20 = 820 ms of the 1500 ms ramp. The next
    // 40 frames make it 1620 ms, past its end, so the volume must then be exactly 1.
    for (int i = 0; i < 40; ++i) frame(20, nullptr);
    EXPECT_GT(player_->getVolume(), 0.6f);
    EXPECT_LT(player_->getVolume(), 1.0f) << "still on the way after 0.8 s";
    for (int i = 0; i < 40; ++i) frame(20, nullptr);
    EXPECT_FLOAT_EQ(player_->getVolume(), 1.0f);

    // Ducks to the same level with no line playing.
    player_->setForceDuck(true);
    frame(20, nullptr);
    EXPECT_FLOAT_EQ(player_->getVolume(), 0.4f);
    player_->setForceDuck(false);
    // 80 frames are 1600 ms, enough to finish the ramp before the next part starts from full
    // volume.
    for (int i = 0; i < 80; ++i) frame(20, nullptr);
    ASSERT_FLOAT_EQ(player_->getVolume(), 1.0f);
    // A music-fading voice-over with the voice-overs silenced leaves the music as it is.
    tools.getFMODEventCategory("voice_over")->setVolume(0.0f);
    FMOD::Event* countdown = nullptr;
    ASSERT_EQ(sound::FMODSoundTools::getEventSystemS()->getEvent("sfx/hud/tone", 0, &countdown), FMOD_OK);
    sound::SplitScreenSoundManager* splitScreen = engine_->getSplitScreenSoundManager();
    // The entry is marked as fading the music, and its event is a plain tone that stands in for
    // the countdown voice.
    splitScreen->getSoundMap()["start_go"] = sound::SplitScreenSoundFX{countdown, nullptr, 0, 0, true, 0.0f};
    splitScreen->startSFX("start_go", false, false, 0.0f, true);
    // 0.7 is neither the ducked nor the full volume, so anything that wrote to the music's volume
    // would show.
    player_->getCurrentEvent()->setVolume(0.7f);
    frame(20, nullptr);
    frame(20, nullptr);
    // Makes sure the fade request is really active; otherwise an unchanged volume would prove
    // nothing.
    ASSERT_TRUE(splitScreen->getFadeOutMusic());
    EXPECT_FLOAT_EQ(player_->getVolume(), 0.7f);
}

// sox measures the music under an announcement on the scripted clock: 0.4 at once, then back
// to full within the 1.5 s ramp after the line ends.
TEST_F(MusicDuckTest, SoxFindsTheMusicAtFourTenthsUnderALineAndBackWithinTheRamp) {
    if (!audiotest::soxInstalled()) GTEST_SKIP() << "sox is not installed";
    std::vector<float> mixed;
    // Appends the mix at 50 frames a second, so a time in the test is also a place in the
    // recording. The line starts at 0.5 s and ends at 1.3 s, and the recording stops at 3.3 s.
    auto run = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 50.0); ++i) {
            const std::vector<float> out = frame(20, nullptr);
            mixed.insert(mixed.end(), out.begin(), out.end());
        }
    };
    run(0.5);
    startLine(0.0f);  // counts as speaking but adds nothing to the mix
    run(0.8);
    endLine();
    run(2.0);
    const std::string wav = folder_ / "music_duck.wav";
    ASSERT_TRUE(audiotest::writeMixWav(wav, mixed));
    // Measures the left channel over a stretch given in seconds, at 48000 samples a second.
    auto rmsAt = [&](double from, double seconds) {
        return soxChannelRms(wav, 0, static_cast<size_t>(from * 48000), static_cast<size_t>(seconds * 48000));
    };
    // The undisturbed music is the reference for all later levels, so the loudness of the track
    // itself cancels out. The first 0.1 s is left out.
    const double before = rmsAt(0.1, 0.4);
    ASSERT_GT(before, 0.0);
    // 20 x log10(0.4) = -7.96 dB. The window from 0.6 s to 1.2 s lies wholly inside the line.
    EXPECT_NEAR(decibels(rmsAt(0.5 + 0.1, 0.6) / before), -7.96, 0.1) << "0.4 of the music under the line";
    // Looks half a second into the ramp. A straight rise would be near 0.62 there, about -4.2 dB;
    // the wide bounds ask just that the music is clearly above the ducked level and not yet full.
    const double rising = decibels(rmsAt(1.3 + 0.5, 0.1) / before);
    EXPECT_GT(rising, -7.0);
    EXPECT_LT(rising, -0.5) << "on the way back";
    // Starts 1.55 s after the line ended, just past the ramp, and ends at 3.25 s, before the
    // recording does.
    EXPECT_NEAR(decibels(rmsAt(1.3 + 1.55, 0.4) / before), 0.0, 0.1) << "back within 1.5 s";
}
}  // namespace
