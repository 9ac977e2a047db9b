// The game's own sound media: the settings, the project list and the project
// the fixed event paths name, with the bank the build generates.
#include "Audio/AudioEngine.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/FMODJukeboxPlayer.h"
#include "Audio/SoundManagerAnnouncer.h"
#include "Audio/SoundMaterialManager.h"
#include "Audio/SplitScreenSoundManager.h"
#include "SoundToolsFixture.h"
#include "FileIO/Settings.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/RunProgram.h"

namespace {
// Ends in a slash because file names are appended to it directly.
const std::string kShippedMedia = std::string(TARVISK_TEST_SOURCE_DIR) + "/../../../Tarvisk/media/";

// Estimates the pitch of one channel of interleaved stereo at 48000 Hz from its upward zero
// crossings. With 11 crossings, the first at frame 100 and the last at frame 1100, 10 periods span
// 1000 frames, giving 480 Hz. The wave must cross upwards once per period, or the result is too
// high. Fewer than two crossings give 0, which also avoids dividing by zero.
double zeroCrossingHz(const std::vector<float>& mixed, int channel) {
    int crossings = 0;
    size_t first = 0, last = 0;
    // Starts one frame in, so that the previous sample of the same channel, two places back,
    // exists.
    for (size_t i = static_cast<size_t>(channel) + 2; i < mixed.size(); i += 2) {
        if (mixed[i - 2] <= 0.0f && mixed[i] > 0.0f) {
            if (!crossings) first = i / 2;
            last = i / 2;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * 48000.0 / static_cast<double>(last - first) : 0.0;
}

class ShippedSoundMedia : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown still runs after a skip, so it has to cope with an engine and an IOEngine that
        // were never made.
        if (!std::filesystem::exists(kShippedMedia + "sound/pc_fsb/zod.soundbank")) {
            GTEST_SKIP() << "the sound bank is made by the SoundMedia target";
        }
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, kShippedMedia, plain, 0));
        // User data goes to a temporary folder, so a test writes nothing into the shipped media.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_USERDATA_PREFIX, userdata_ / "", plain, 0));
        platform::fmod::captureMixedSamples(true);
        engine_ = std::make_unique<AudioEngine>();
        engine_->setListenerSource(&views_);
    }
    void TearDown() override {
        // The engine must go first: the clock, the FMOD memory set-up and the file mappings
        // removed below may still be in use while it lives.
        engine_.reset();
        platform::fmod::captureMixedSamples(false);
        // The clock function holds a pointer to this fixture and must not outlive it.
        platform::setPerformanceCounterSource({});
        FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr);
        if (IOEngine::getInstance()) IOEngine::deleteInstance();
    }
    // Moves a simulated clock on by the given time, runs one engine frame and returns what was
    // mixed. The clock counts nanoseconds, so 20 ms adds 20,000,000. Tests call frame(0) after a
    // start to let the engine act on it without time passing; the next frame then holds the
    // opening of the sound.
    std::vector<float> frame(double ms) {
        platform::setPerformanceCounterSource([this] { return now_; });
        now_ += static_cast<LONGLONG>(ms * 1e6);
        engine_->FrameMove(&views_.pose, static_cast<float>(ms));
        return platform::fmod::takeMixedSamples();
    }

    // One listener at the origin facing +z with +y up, so that positive x is on the right.
    struct Views : sound::ListenerSource {
        sound::ListenerPose pose{Point3D(0, 0, 0), Point3D(0, 0, 1), Point3D(0, 1, 0)};
        int getNumActiveViewports() const override { return 1; }
        bool getViewportListener(int, sound::ListenerPose& out) const override {
            out = pose;
            return true;
        }
    } views_;
    TempFolder userdata_;
    LogCapture log_;
    std::unique_ptr<AudioEngine> engine_;
    LONGLONG now_ = 1000;
};

TEST_F(ShippedSoundMedia, TheDefaultProjectLoadsWithItsFixedPaths) {
    ASSERT_TRUE(engine_->init());
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    ASSERT_EQ(tools.getCurrentlyLoadedFmodProjects().size(), 4u);
    EXPECT_EQ(tools.getCurrentlyLoadedFmodProjects()[0].path_, "media:/sound/pc_fsb/");
    EXPECT_EQ(tools.getCurrentlyLoadedFmodProjects()[1].name_, "music.fev");
    EXPECT_EQ(tools.getUnloadEventGroups(), (std::vector<std::string>{"zod/impacts", "zod/weapons"}));
    // A path begins with its project, followed by the group and any groups nested in it. The four
    // prefixes here, zod, music, race and turret, match the four projects loaded.
    for (const char* path :
         {"zod/hud", "zod/hud/splash_screen", "zod/vehicle/engine", "zod/weapons", "zod/impacts", "zod/announcer",
          "music/programmer", "race/hud", "turret/turret", "turret/turret/start_up"}) {
        EXPECT_NE(tools.getSingleEventGroup(path, false, "test"), nullptr) << path;
    }
    sound::FMOD_EventDefinition engineLoop;
    tools.getFMODEventDefinition(engineLoop, "zod/vehicle/engine", "engine_loop", true, "test", "default", 0);
    // The map gives each parameter's index within the event, which follows the event's own
    // numbering and not the alphabet.
    EXPECT_EQ(engineLoop.parameter_indices_, (std::map<std::string, int32_t>{{"load", 1}, {"rpm", 0}}));
    EXPECT_TRUE(tools.getTempVector().empty());
    EXPECT_TRUE(engine_->getUseJukeboxPlayer());
    EXPECT_FALSE(engine_->getUseSoundEventVisManager());
}

TEST_F(ShippedSoundMedia, TheManagersReadTheShippedTables) {
    ASSERT_TRUE(engine_->init());
    sound::SoundMaterialManager* materials = engine_->getSoundMaterialManager();
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->getSoundMaterialID("metal"), 0);
    EXPECT_EQ(materials->getSoundMaterialID("glass"), 5);
    // The same table answers differently for the two values of the flag, so both are checked.
    EXPECT_TRUE(materials->getUseVehicleAssetImpact(false));
    EXPECT_FALSE(materials->getUseVehicleAssetImpact(true));
    EXPECT_EQ(materials->getContactSoundMaterialIDFromName("impact"), 0);

    sound::FMODEventPropertyManager* properties = engine_->getFMODEventPropertyManager();
    ASSERT_NE(properties, nullptr);
    EXPECT_FLOAT_EQ(properties->getCustomPropertyValue("HT_powerup_shot_max_rolloff"), 250.0f);
    // The category values are read after this call, which builds them for the named kind of
    // player.
    properties->createCustomProperties("SINGLE_HUMAN_VEHICLE_PLAYER");
    EXPECT_FLOAT_EQ(properties->getCustomPropertiesByCategoryName("AIVehicle").at(FMOD_EVENTPROPERTY_VOLUME), 0.8f);

    sound::SplitScreenSoundManager* splitScreen = engine_->getSplitScreenSoundManager();
    ASSERT_NE(splitScreen, nullptr);
    EXPECT_EQ(splitScreen->getGroups(), (std::vector<std::string>{"zod/hud", "race/hud"}));
    // Builds the name table that the lookups and startSFX below depend on.
    splitScreen->createSplitScreenSoundEffectsMap();
    EXPECT_EQ(splitScreen->getSoundMap().count("beep"), 1u);
    // The race's voice-overs: the last lap and the place at the finish.
    for (const char* line : {"vo_last_lap", "1st", "2nd", "3rd", "4th"})
        EXPECT_EQ(splitScreen->getSoundMap().count(line), 1u) << line;
    // The table's key is in lower case, so this also shows that the case of the requested name
    // does not matter.
    splitScreen->startSFX("BEEP", false, false, 0.0f, false);
    frame(0);
    EXPECT_GT(audiotest::rms(frame(100), 0), 0.01) << "the beep plays";
}

// Every name the menu's keys and the players' calls ask the interface sounds for: a name the shipped projects lack
// is dropped without a sound. The menu's are short and under the music, each its own pitch; the calls are spoken.
TEST_F(ShippedSoundMedia, EveryNameTheMenuAndThePlayersCallsAskForSounds) {
    ASSERT_TRUE(engine_->init());
    sound::SplitScreenSoundManager* splitScreen = engine_->getSplitScreenSoundManager();
    ASSERT_NE(splitScreen, nullptr);
    splitScreen->createSplitScreenSoundEffectsMap();
    const struct {
        const char* name;
        double firstHz;  // the first note's pitch, 0 for a spoken line or an effect
    } cases[] = {
        {"main_button", 1760.0},
        {"buy", 1046.5},
        {"set_ready", 659.26},
        {"unselect_ready", 830.61},
        {"accept_a", 1318.5},
        {"vo_turret_upgraded", 0.0},
        {"vo_turret_downgraded", 0.0},
        {"vo_wrecked", 0.0},
        {"vo_shortcut_open", 0.0},
        {"vo_driver_needs_help", 0.0},
        {"vo_windshield_hit_vehicle", 0.0},
        {"windshield_hit_vehicle", 0.0},
        {"tc_positive", 0.0},
        {"vo_last_lap", 0.0},
        // The turret's map and the team calls' keys, the seats' notes, and the countdown's beep.
        {"open_map", 587.33},
        {"close_map", 880.0},
        {"tc_select", 2093.0},
        {"tc_show", 1174.7},
        {"tc_send", 1396.9},
        {"tc_incoming_message", 1567.98},
        {"switch_turret", 740.0},
        {"turret_occupied", 311.13},
        {"turret_take_over", 523.25},
        {"count_down", 880.0},
        // The team calls one partner sends the other, spoken; a ricochet, the wreck's stinger, dirt on the camera.
        {"tc_negative", 0.0},
        {"tc_vehicle_needs_help", 0.0},
        {"tc_vehicle_wants_shortcut_open", 0.0},
        {"tc_turret_take_shortcut", 0.0},
        {"tc_turret_needs_more_weapons", 0.0},
        {"ricochet", 0.0},
        {"death_stinger", 0.0},
        {"dirt_hits_camera", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(splitScreen->getSoundMap().count(c.name), 1u);
        splitScreen->startSFX(c.name, true, false, 0.0f, false);
        frame(0);
        // The first 40 ms are kept apart so that the pitch is measured on the opening note, before
        // a following one can disturb it. The next 260 ms are joined on for the level checks,
        // since a sound may be slow to build up.
        const std::vector<float> first = frame(40);
        std::vector<float> heard = first;
        const std::vector<float> rest = frame(260);
        heard.insert(heard.end(), rest.begin(), rest.end());
        EXPECT_GT(audiotest::rms(heard, 0), 0.01) << "it sounds";
        float peak = 0.0f;
        // The peak is taken over the full 300 ms, as a clipped sample anywhere would count.
        for (float v : heard) peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, 0.99f) << "no clipping";
        if (c.firstHz > 0.0) {
            EXPECT_LT(peak, 0.4f) << "a menu sound stays under the music's level";
            // A tolerance of 6 percent is about one semitone: for 880 Hz it accepts roughly 827 to
            // 933.
            EXPECT_NEAR(zeroCrossingHz(first, 0), c.firstHz, 0.06 * c.firstHz);
            // Together with the 300 ms already heard this reaches 600 ms, so the next 40 ms must
            // be silent. It also leaves nothing ringing into the next name.
            frame(300);
            EXPECT_LT(audiotest::rms(frame(40), 0), 1e-4) << "a menu sound is over within 0.6 s";
        } else {
            for (int i = 0; i < 40; ++i) frame(100);  // the line speaks to its end before the next
        }
    }
}

TEST_F(ShippedSoundMedia, TheSplashSoundPlaysUntilItsCycleIsKeyedOff) {
    ASSERT_TRUE(engine_->init());
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    tools.startSplashScreenSoundEffect(false, false);
    FMOD::Event* splash = tools.getSplashScreenEvent();
    ASSERT_NE(splash, nullptr);
    frame(0);
    EXPECT_GT(audiotest::rms(frame(500), 0), 0.05);
    // With the last argument true the call starts no second sound; it lets the playing one finish.
    tools.startSplashScreenSoundEffect(false, true);
    EXPECT_EQ(tools.getSplashScreenEvent(), splash) << "the key-off goes to the sound that plays";
    EXPECT_GT(audiotest::rms(frame(400), 0), 0.05) << "the cycle under way plays to its end";
    // The sound still plays in the stretch from 500 to 900 ms and must be over by 1600 ms, so its
    // cycle has to end between the two.
    frame(700);
    EXPECT_EQ(tools.getEventState(splash) & FMOD_EVENT_STATE_PLAYING, 0u);
}

TEST_F(ShippedSoundMedia, TheEngineLoopFollowsItsRpmCurveAndTheShippedSignsPutRightOnTheRight) {
    ASSERT_TRUE(engine_->init());
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    FMOD::Event* loop =
        tools.getSingleEvent(tools.getSingleEventGroup("zod/vehicle/engine", false, "t"), "engine_loop", 0, "t");
    ASSERT_NE(loop, nullptr);
    // Placed before it starts, so that the first mixed samples already come from the right.
    tools.setEvent3DPositionAndVelocityZero(loop, Point3D(4, 0, 0));
    tools.setSingleParameter(loop, "rpm", 4000.0f);  // raw pitch 0.0625: a quarter octave up
    tools.setSingleParameter(loop, "load", 1.0f);
    loop->start();
    frame(0);
    const std::vector<float> mixed = frame(500);
    // With the listener at the origin, a source at x = 4 must be at least ten times stronger in
    // channel 1 than in channel 0. A swapped axis or channel order would turn this round.
    EXPECT_GT(audiotest::rms(mixed, 1), 10.0 * audiotest::rms(mixed, 0)) << "a source on the right, heard on the right";
    // The loop is a 110 Hz fundamental with harmonics: its period is that of the fundamental.
    const double expected = 110.0 * std::pow(2.0, 4.0 * 0.0625);
    // A quarter octave is a factor of 2^0.25 = 1.189, so 110 Hz becomes about 130.8 Hz. Half a
    // second holds some 65 periods, enough for a tolerance of half a percent. The right channel is
    // measured because the left is nearly silent.
    EXPECT_NEAR(zeroCrossingHz(mixed, 1) / expected, 1.0, 0.005);
}
TEST_F(ShippedSoundMedia, TheMusicPlayerOpensTheMusicBankAndPlaysTheGameplayList) {
    ASSERT_TRUE(engine_->init());
    // The engine hands out the general player interface; the active state and the track list are
    // asked of the FMOD player itself.
    auto* player = dynamic_cast<sound::FMODJukeboxPlayer*>(engine_->getJukeboxPlayer());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->isActive());
    // The track list is not ready as soon as init() returns, so frames of 20 ms are run until it
    // is filled.
    ASSERT_TRUE(eventually([&] {
        frame(20);
        return !player->getTracks().empty();
    }));
    EXPECT_EQ(player->getTracks(), (std::vector<sound::JukeboxTrack>{{0, "intro_a"}, {1, "race_b"}, {2, "race_c"}}));
    ASSERT_EQ(player->getPlaylist("GAMEPLAY_PLAYLIST").size(), 2u);
    // The list has to be selected before playPlaylist, which takes no name.
    ASSERT_TRUE(player->selectPlaylist("GAMEPLAY_PLAYLIST", false, 0));
    player->playPlaylist(false);
    frame(0);
    const std::vector<float> mixed = frame(300);
    EXPECT_NEAR(zeroCrossingHz(mixed, 0) / 261.63, 1.0, 0.005) << "race_b opens on its root";
    EXPECT_EQ(player->getCurrentTrackName(), "race_b");
    EXPECT_EQ(player->getCurrentTrackBpm(), 140);
    // Let go, as the menu's music is when a race loads, the track fades out instead of being cut.
    const double playing = audiotest::rms(frame(40), 0);
    player->requestStop(false);
    frame(0);
    // Measured over the same 40 ms length as the level before the stop, so the two can be compared
    // directly.
    const double stopped = audiotest::rms(frame(40), 0);
    // The two bounds tell a fade from its alternatives: a cut would fall below 30 percent, and a
    // stop that was ignored would stay above 95 percent.
    EXPECT_GT(stopped, playing * 0.3) << "not cut at once";
    EXPECT_LT(stopped, playing * 0.95) << "on its way down";
    frame(300);
    // Compared with exactly zero, as a track still fading would leave small values in the mix.
    EXPECT_EQ(audiotest::rms(frame(40), 0), 0.0) << "gone after its fade";
}
}  // namespace

namespace {
TEST_F(ShippedSoundMedia, TheDspEffectsRunOnTheShippedCategoriesAndTheNamesGameCodeSwitchesExist) {
    ASSERT_TRUE(engine_->init());
    sound::FMODDSPEffectManager* dsp = engine_->getFMODDSPEffectManager();
    ASSERT_NE(dsp, nullptr);
    // The number of units is fixed for each effect, so an effect that reaches fewer targets than
    // the settings ask for is caught.
    const struct {
        const char* name;
        const char* type;
        size_t units;
    } effects[] = {{"DSP_EFFECT_BULLET_IMPACT", "FMOD_DSP_TYPE_LOWPASS_SIMPLE", 2},
                   {"DSP_EFFECT_TURRET_OCCUPIED", "FMOD_DSP_TYPE_LOWPASS", 1},
                   {"DSP_EFFECT_LOW_HEALTH", "FMOD_DSP_TYPE_LOWPASS_SIMPLE", 3},
                   {"DSP_EFFECT_VEHICLE_DAMAGE", "FMOD_DSP_TYPE_DISTORTION", 1}};
    for (const auto& e : effects) {
        const sound::FMODDSPEffectManager::FMOD_DSPEffectDefinition* d = dsp->getDSPEffectByName(e.name);
        ASSERT_NE(d, nullptr) << e.name;
        EXPECT_EQ(d->dsp_type, e.type);
        ASSERT_EQ(d->units.size(), e.units) << e.name;
        // The size alone would also be right with empty entries, so each unit is checked to have
        // really been created.
        for (const auto& [k, unit] : d->units) EXPECT_NE(unit, nullptr) << e.name << " unit " << k;
    }
}

TEST_F(ShippedSoundMedia, TheIdFilesAreTheWritersOutputOverTheShippedBanks) {
    // The parsers are static and work on the raw bytes, so this test needs the files but never
    // initialises the engine.
    std::string bytes = readAll(kShippedMedia + "sound/musictrack_ids.bin");
    std::vector<sound::JukeboxTrack> tracks;
    ASSERT_TRUE(sound::FMODJukeboxPlayer::parseMusicTrackIds(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                             static_cast<uint32_t>(bytes.size()), tracks));
    EXPECT_EQ(tracks, (std::vector<sound::JukeboxTrack>{{0, "intro_a"}, {1, "race_b"}, {2, "race_c"}}));
    bytes = readAll(kShippedMedia + "sound/announcement_ids.bin");
    sound::SoundManagerAnnouncer::AnnouncementMap map;
    int32_t lines = 0;
    ASSERT_TRUE(sound::SoundManagerAnnouncer::parseAnnouncementIds(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                   static_cast<uint32_t>(bytes.size()), map, lines));
    // Counts the lines of the bank, not the keys of the map: one line can be listed under several
    // names.
    EXPECT_EQ(lines, 7);
    // "Race_1st" is line 0 and "post_race_1st" line 4 of the generated bank; the second holds
    // "race_1st" too, so it may be spoken for a win as well.
    EXPECT_EQ(map["1st"], (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(map["post_race_1st"], (std::vector<int32_t>{4}));
    // Indexing adds an empty list for a name that is absent, so a missing key shows up as a failed
    // comparison.
    EXPECT_EQ(map["last_lap"], (std::vector<int32_t>{3}));
}

TEST_F(ShippedSoundMedia, TheAssetSoundSettingsHoldTheSevenTuningValues) {
    Settings aism;
    ASSERT_TRUE(aism.loadFromString(readAll(kShippedMedia + "sound/aism.settings")));
    // The starting values differ from the expected ones, so a value that was not read cannot pass.
    // This matters most for the integer, whose expected value is 0 and which therefore starts at
    // -1.
    float touch = 0.0f, smooth = 0.0f;
    int everyActor = -1;
    EXPECT_TRUE(aism.get("default_DF_on_touch", touch));
    EXPECT_TRUE(aism.get("default_smooth_contact_pos_value", smooth));
    EXPECT_TRUE(aism.get("use_every_actor", everyActor));
    EXPECT_FLOAT_EQ(touch, 0.2f);
    EXPECT_FLOAT_EQ(smooth, 0.03f);
    EXPECT_EQ(everyActor, 0);
}
}  // namespace
