/*
 * Checks the audio lock, the event definition record, and how the sound tools start, stop, read
 * settings and keep time. The lock and record tests use no fixture. The lock is shared by the
 * whole process, so a lock test has to give back what it takes, or the next one starts at the
 * wrong depth. The other tests go through the fixture, which supplies the tools object, a media
 * folder to write settings into and a captured log. Files and faults must be in place before init,
 * since start-up is where they take effect.
 */
#include <atomic>
#include <thread>

#include "FileIO/Settings.h"
#include "SoundToolsFixture.h"
#include "TestSupport/Eventually.h"

namespace {
using audiotest::SoundToolsTest;
using sound::FMODSoundTools;

TEST(AudioLock, NestsOnItsOwnerAndIsRefusedToOthers) {
    FMODSoundTools::lock();
    FMODSoundTools::lock();
    EXPECT_EQ(FMODSoundTools::getLockOwner(), GetCurrentThreadId());
    EXPECT_EQ(FMODSoundTools::getLockDepth(), 2);
    // Starts out true, so the expectation fails unless the thread really stored a refusal.
    bool otherGotIt = true;
    // The join puts the thread's write before the read below, so a plain bool is enough.
    std::thread([&] { otherGotIt = FMODSoundTools::tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ(FMODSoundTools::getLockDepth(), 2);
    EXPECT_EQ(FMODSoundTools::getLockOwner(), GetCurrentThreadId());
    // For the owner tryLock is one more nested take: the depth goes from 2 to 3, and three unlocks
    // are needed to free the lock.
    EXPECT_TRUE(FMODSoundTools::tryLock());
    EXPECT_EQ(FMODSoundTools::getLockDepth(), 3);
    FMODSoundTools::unlock();
    FMODSoundTools::unlock();
    EXPECT_EQ(FMODSoundTools::getLockDepth(), 1);
    EXPECT_EQ(FMODSoundTools::getLockOwner(), GetCurrentThreadId());
    FMODSoundTools::unlock();
    EXPECT_EQ(FMODSoundTools::getLockDepth(), 0);
    // Owner 0 stands for nobody, as Windows gives no thread the id 0.
    EXPECT_EQ(FMODSoundTools::getLockOwner(), 0u);
}

TEST(AudioLock, AWaiterSleepsUntilTheHolderLetsGo) {
    FMODSoundTools::lock();
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        sound::SoundToolsLockScope scope;
        entered = true;
    });
    // Long past the spinning: the waiter is now blocked in the kernel.
    EXPECT_FALSE(eventually([&] { return entered.load(); }, std::chrono::milliseconds(100)));
    // Up to here the waiter had to stay out for the full 100 ms; from this call on it may enter.
    FMODSoundTools::unlock();
    EXPECT_TRUE(eventually([&] { return entered.load(); }));
    // The waiter sets the flag while it still holds the lock. Without the join, the owner could
    // still be the waiter when it is read below.
    waiter.join();
    EXPECT_EQ(FMODSoundTools::getLockOwner(), 0u);
}

TEST(AudioLock, AReleaseByAnotherThreadIsReportedAndChangesNothing) {
    LogCapture log;
    FMODSoundTools::lock();
    // The foreign unlock must leave depth and owner as they were and write one log line.
    std::thread([] { FMODSoundTools::unlock(); }).join();
    EXPECT_EQ(FMODSoundTools::getLockDepth(), 1);
    EXPECT_EQ(FMODSoundTools::getLockOwner(), GetCurrentThreadId());
    EXPECT_EQ(log.count("which does not hold it"), 1u);
    FMODSoundTools::unlock();
}

TEST(AudioLock, CountsStayExactUnderContention) {
    // A plain int on purpose: the lock alone keeps the increments apart. Four threads of 2000
    // passes give 8000, and a lost update would leave less.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                sound::SoundToolsLockScope outer;
                sound::SoundToolsLockScope inner;
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(EventDefinition, StartsResetsAndCopiesAsDescribed) {
    sound::FMOD_EventDefinition def;
    EXPECT_EQ(def.event_index_, -1);
    EXPECT_EQ(def.category_, "default");
    EXPECT_EQ(def.max_distance_, 10000.0f);
    EXPECT_EQ(def.priority_, 128);
    EXPECT_EQ(def.volume_, 1.0f);
    EXPECT_TRUE(def.parameter_indices_.empty());
    // Entries 3 and 7 repeat max_distance_ and priority_, one held as a float and the other as an
    // int.
    EXPECT_EQ(def.property_values_[3].f, 10000.0f);
    EXPECT_EQ(def.property_values_[7].i, 128);
    def.parameter_indices_["rpm"] = 0;
    def.category_ = "engine";
    def.max_playbacks_ = 7;
    def.event_index_ = 3;
    // The address is only compared, not followed, so any non-null pointer will do.
    def.event_ = reinterpret_cast<FMOD::Event*>(&def);
    sound::FMOD_EventDefinition copy(def);
    EXPECT_EQ(copy.event_, def.event_);
    EXPECT_EQ(copy.parameter_indices_, def.parameter_indices_);
    // A reset clears the parameters, category, event and index but leaves max_playbacks_ alone,
    // hence the 7 below. The copy made earlier keeps its own index.
    def.reset();
    EXPECT_TRUE(def.parameter_indices_.empty());
    EXPECT_EQ(def.category_, "default");
    EXPECT_EQ(def.event_, nullptr);
    EXPECT_EQ(def.event_index_, -1);
    EXPECT_EQ(def.max_playbacks_, 7);
    EXPECT_EQ(copy.event_index_, 3);
}

TEST_F(SoundToolsTest, StartsOnceAndStopsForGood) {
    EXPECT_FALSE(tools().getFMODIsInitialized());
    ASSERT_TRUE(tools().init(false));
    EXPECT_TRUE(tools().getFMODIsInitialized());
    EXPECT_NE(tools().getSystem(), nullptr);
    EXPECT_NE(tools().getMasterChannelGroup(), nullptr);
    EXPECT_EQ(platform::fmod::liveEventSystems(), 1);
    FMOD::EventSystem* first = tools().getEventSystem();
    // A second init while running succeeds without building anything: same event system, and still
    // one alive.
    EXPECT_TRUE(tools().init(false));
    EXPECT_EQ(tools().getEventSystem(), first);
    EXPECT_EQ(platform::fmod::liveEventSystems(), 1);
    tools().releaseFMODEventSystem();
    EXPECT_FALSE(tools().getFMODIsInitialized());
    EXPECT_EQ(tools().getAudioMemoryPool(), nullptr);
    EXPECT_EQ(platform::fmod::liveEventSystems(), 0);
    EXPECT_TRUE(tools().getCachedFMODEventGroups().empty());
    // Written after the release, so the 12 can only come from the second start-up reading the
    // file.
    folder_.write("media/sound/fmod.settings", "max_channels = 12\n");
    ASSERT_TRUE(tools().init(false));
    EXPECT_EQ(tools().getMaxChannels(), 12) << "a new start-up reads the settings again";
}

// One way to make start-up fail: arrange plants the fault before init, what names the test case,
// and box tells whether a message box is expected.
struct FailingStep {
    const char* what;
    void (*arrange)(FMODSoundTools&);
    bool box;
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// FailingStep.
const FailingStep kFailingSteps[] = {
    {"no_pool", [](FMODSoundTools& t) { t.setAudioMemSize(-1); }, false},
    {"create", [](FMODSoundTools&) { platform::fmod::failNextEventSystemCreate(1); }, false},
    {"init", [](FMODSoundTools&) { platform::fmod::failNextEventSystemInit(1); }, true},
    {"stream_buffer", [](FMODSoundTools& t) { t.setDefaultStreamBufferSize(0); }, false},
};

class SoundToolsStartUp : public SoundToolsTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(SoundToolsStartUp, AFailedStepReleasesSystemAndPool) {
    GetParam().arrange(tools());
    EXPECT_FALSE(tools().init(false));
    EXPECT_FALSE(tools().getFMODIsInitialized());
    EXPECT_EQ(tools().getEventSystem(), nullptr);
    EXPECT_EQ(tools().getAudioMemoryPool(), nullptr);
    EXPECT_EQ(platform::fmod::liveEventSystems(), 0);
    EXPECT_EQ(platform::shownMessageBoxes().size(), GetParam().box ? 1u : 0u);
    // The first box is looked at only where one is expected, because the list is empty in the
    // other cases.
    if (GetParam().box) {
        EXPECT_EQ(platform::shownMessageBoxes()[0].caption, "ERROR FMod Init");
    }
    // Puts usable sizes back for the cases that spoiled them. The create and init faults are not
    // undone here; the retry is expected to get past them.
    tools().setAudioMemSize(52428800);
    tools().setDefaultStreamBufferSize(16384);
    EXPECT_TRUE(tools().init(false)) << "the next start-up tries again from the beginning";
}

INSTANTIATE_TEST_SUITE_P(Steps, SoundToolsStartUp, ::testing::ValuesIn(kFailingSteps),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SoundToolsTest, SwitchedOffSoundAndMusicMuteTheirCategories) {
    folder_.write("media/sound/fmod_projects.xml",
                  R"(<FMOD_PROJECT_AND_PATH project_name="sfx" pc_project_path="level1/audio"/>)");
    folder_.write("media/sound/fmod.settings", "sound = false\nmusic = false\n");
    ASSERT_TRUE(tools().init(true));
    ASSERT_EQ(tools().getCurrentlyLoadedFmodProjects().size(), 1u);
    bool mute = false;
    tools().getFMODEventCategory("master")->getMute(&mute);
    EXPECT_TRUE(mute);
    // Set back to false, so a getMute that wrote nothing could not pass on the answer for the
    // master category.
    mute = false;
    tools().getFMODEventCategory("music")->getMute(&mute);
    EXPECT_TRUE(mute) << "the default projects load before the music category is looked up";
    EXPECT_NE(tools().getMusicChannelGroup(), nullptr);
}

TEST_F(SoundToolsTest, PlugInsListedAreReportedNotLoaded) {
    folder_.write("media/sound/fmod_projects.xml", R"(<VST_PLUGIN path="plugins/" name="reverb.dll"/>)");
    ASSERT_TRUE(tools().init(false));
    EXPECT_TRUE(log_.has({"plugins/reverb.dll", "not loaded"}));
}

TEST_F(SoundToolsTest, AccessorsKeepSignsAndLevels) {
    EXPECT_EQ(tools().getInvertCamForwardVector(), -1);
    // The flag is kept as a sign: true reads as -1, which is also the starting value, and false as
    // 1.
    tools().setInvertCamForwardVector(false);
    EXPECT_EQ(tools().getInvertCamForwardVector(), 1);
    tools().setInvertCamForwardVector(true);
    EXPECT_EQ(tools().getInvertCamForwardVector(), -1);
    EXPECT_FLOAT_EQ(tools().getMasterVolumeNormed(), 1.0f);
    // The getter hands out a reference, so this writes the level itself; 5 then reads as 0.5
    // normed.
    tools().getMasterVolume() = 5;
    EXPECT_FLOAT_EQ(tools().getMasterVolumeNormed(), 0.5f);
    EXPECT_FLOAT_EQ(tools().getLastFrameTime(), 1.0f / 40.0f);
}

// A voice started in a frame is heard in the mix from where the mix stood, which is an update behind the frame's
// counter when the update follows the frame's work, and further behind once a stall longer than an update mixes
// has been cut short. The mix's own clock tells that place to a sample; the counter does not.
struct MixClockCase {
    const char* name;
    double stall_ms;  // one long frame before the race's steady ones
};

class MixClockTest : public SoundToolsTest, public ::testing::WithParamInterface<MixClockCase> {};

// Finds the tone's first audible sample in the collected mix and compares its time with what the
// two clocks said when the tone was started.
TEST_P(MixClockTest, AVoiceStartedInAFrameBeginsInTheMixAtTheMixClock) {
    start();
    // From here time moves only through now_, counted in nanoseconds: a step of 33.333 ms adds
    // 33,333,000.
    platform::setPerformanceCounterSource([this] { return now_; });
    tools().updateEventSystem();
    // The zero point for both clocks, taken right after the first update. The samples kept in
    // mixed are counted from the same point.
    const double mixStart = FMODSoundTools::performanceSeconds();
    std::vector<float> mixed = platform::fmod::takeMixedSamples();
    FMOD::Event* tone = nullptr;
    ASSERT_EQ(tools().getEventSystem()->getEvent("sfx/hud/tone", FMOD_EVENT_DEFAULT, &tone), FMOD_OK);
    const auto frame = [&](double ms, bool startTone) {
        now_ += static_cast<LONGLONG>(ms * 1e6);
        if (startTone) tone->start();
        tools().updateEventSystem();
        const std::vector<float> block = platform::fmod::takeMixedSamples();
        mixed.insert(mixed.end(), block.begin(), block.end());
    };
    frame(GetParam().stall_ms, false);
    for (int i = 0; i < 10; ++i) frame(33.333, false);
    // This frame is written out because both clocks must be read after the start and before the
    // update that mixes the tone.
    now_ += static_cast<LONGLONG>(33.333 * 1e6);
    tone->start();
    const double logged = tools().mixSeconds() - mixStart;
    const double counter = FMODSoundTools::performanceSeconds() - mixStart;
    tools().updateEventSystem();
    const std::vector<float> block = platform::fmod::takeMixedSamples();
    mixed.insert(mixed.end(), block.begin(), block.end());
    for (int i = 0; i < 3; ++i) frame(33.333, false);
    size_t first = 0;
    while (first < mixed.size() && std::fabs(mixed[first]) < 1e-3f) ++first;
    ASSERT_LT(first, mixed.size()) << "the tone was mixed";
    // The samples are interleaved stereo, so index 96000 is sample frame 48000, which is 1.0 s at
    // 48 kHz.
    const double heard = static_cast<double>(first / 2) / 48000.0;
    EXPECT_NEAR(logged, heard, 0.001);
    // The counter already includes this frame's 33.333 ms, which the mix had not reached when the
    // tone started.
    EXPECT_GT(counter - heard, 0.030) << "the counter runs an update ahead of the mix";
}

INSTANTIATE_TEST_SUITE_P(Frames, MixClockTest,
                         ::testing::Values(MixClockCase{"Steady", 33.333}, MixClockCase{"AfterAStall", 3000.0}),
                         [](const ::testing::TestParamInfo<MixClockCase>& info) { return info.param.name; });

TEST_F(SoundToolsTest, BeforeTheMixStartsItsClockIsTheCounter) {
    start();
    platform::setPerformanceCounterSource([this] { return now_; });
    // Moves the counter 5 ms with no update run, so mixSeconds has no mix position to report and
    // must follow the counter.
    now_ += 5000000;
    EXPECT_DOUBLE_EQ(tools().mixSeconds(), FMODSoundTools::performanceSeconds());
}
}  // namespace
