/*
 * Tests the manager that plays interface sounds and voice-overs by name. Requests go into a queue,
 * and nothing is heard until the manager's update carries them out, so a test makes a request,
 * runs an update or a whole frame, and then looks at the events. The sound map must be built after
 * the project is loaded, because it is filled from that project's event groups. Time comes from a
 * counter the fixture controls, which makes pitch steps and playing positions repeatable.
 */
#include "Audio/SplitScreenSoundManager.h"

#include <atomic>
#include <thread>

#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::SplitScreenSoundManager;

// pick_up_orb stands in two groups to show which one wins, and Start_Go is in mixed case to show
// that keys are lowered. The looping events go on until they are stopped; the vo lines end by
// themselves.
const char* const kUiProject = R"(<soundproject name="ui">
  <bank name="ui"/>
  <category name="sfx"/>
  <group name="hud">
    <event name="Start_Go" sound="tone" category="sfx" loop="true"/>
    <event name="start_go_2" sound="tone" category="sfx" loop="true"/>
    <event name="pick_up_orb" sound="tone" category="sfx"/>
    <event name="pick_up_multi" sound="tone" category="sfx"/>
  </group>
  <group name="extra">
    <event name="pick_up_orb" sound="tone" category="sfx"/>
    <event name="whoosh" sound="tone" category="sfx"/>
  </group>
  <group name="vo">
    <event name="vo_a" sound="tone" category="sfx"/>
    <event name="vo_b" sound="tone" category="sfx"/>
    <event name="vo_c" sound="tone" category="sfx"/>
    <event name="vo_d" sound="tone" category="sfx"/>
    <event name="vo_e" sound="tone" category="sfx"/>
  </group>
</soundproject>)";

class SplitScreenSoundManagerTest : public SoundToolsTest {
protected:
    // The base set-up runs first, since the media folder written to here belongs to it. The list
    // names ui/hud twice and has one entry without a group, to test duplicates and skipping.
    void SetUp() override {
        SoundToolsTest::SetUp();
        writeProject("ui/audio", "ui", kUiProject);
        folder_.write("media/sound/fmod_projects.xml", R"(<SPLIT_SCREEN_SOUND_MANAGER split_screen_group="ui/hud"/>
<SPLIT_SCREEN_SOUND_MANAGER split_screen_group="ui/extra"/>
<SPLIT_SCREEN_SOUND_MANAGER/>
<SPLIT_SCREEN_SOUND_MANAGER split_screen_group="ui/hud"/>
<SPLIT_SCREEN_SOUND_MANAGER split_screen_group="ui/vo"/>)");
        platform::setPerformanceCounterSource([this] { return now_; });
    }
    // The order matters: sound system, then project, then manager, then the map that looks up the
    // project's events. A failed ASSERT in here leaves only this helper, not the calling test.
    void startUi() {
        start();
        std::string path = "ui/audio", name = "ui";
        ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
        manager_.init(false);
        manager_.createSplitScreenSoundEffectsMap();
    }
    // One frame: the manager's update, then the sound library mixes the given time.
    void frame(double ms) {
        // The update comes before the mixing, so a sound requested before the frame has already
        // played for the given time when the frame ends.
        manager_.update();
        now_ += static_cast<LONGLONG>(ms * 1e6);
        tools().updateEventSystem();
    }
    float pitchOf(const std::string& name) {
        float pitch = -1.0f;
        // The name must be a lowercase key of the map; at() throws for any other.
        FMOD::Event* event = manager_.getSoundMap().at(name).event;
        event->getPitch(&pitch);
        return pitch;
    }
    bool isPlaying(const std::string& name) {
        std::vector<std::string> names{name};
        return manager_.getIsPlaying(names);
    }
    SplitScreenSoundManager manager_;
};

TEST_F(SplitScreenSoundManagerTest, GroupsComeFromTheListInFirstOrderAndTheFirstGroupWins) {
    startUi();
    EXPECT_EQ(manager_.getGroups(), (std::vector<std::string>{"ui/hud", "ui/extra", "ui/vo"}));
    EXPECT_TRUE(log_.has({"SPLIT_SCREEN_SOUND_MANAGER", "skipped"}));
    auto& map = manager_.getSoundMap();
    ASSERT_EQ(map.count("start_go"), 1u) << "keys are lowercase";
    EXPECT_TRUE(map.at("start_go").fades_music);
    EXPECT_FALSE(map.at("start_go_2").fades_music);
    // Both ui/hud and ui/extra contain this event, and ui/hud comes first in the list.
    EXPECT_EQ(map.at("pick_up_orb").group, tools().getSingleEventGroup("ui/hud", false, "test"));
    EXPECT_EQ(map.count("whoosh"), 1u);
    EXPECT_EQ(manager_.getFMODEventState("nothing"), FMOD_EVENT_STATE_ERROR);
    std::vector<std::string> none;
    EXPECT_FALSE(manager_.getIsPlaying(none));
    // A group that cannot be found also empties the map that was filled before.
    EXPECT_FALSE(manager_.createSoundFXMap("ui/unknown"));
    EXPECT_TRUE(manager_.getSoundMap().empty());
}

TEST_F(SplitScreenSoundManagerTest, RequestsWaitForTheUpdateAndRestartOnlyWhenAsked) {
    startUi();
    manager_.startSFX("START_GO_2", false, false, 0.0f, false);
    frame(20);
    EXPECT_TRUE(isPlaying("start_go_2"));
    const FMOD::Event* first = manager_.getSoundMap().at("start_go_2").event;
    int position_before = 0;
    {
        FMOD_EVENT_INFO info{};
        manager_.getSoundMap().at("start_go_2").event->getInfo(nullptr, nullptr, &info);
        position_before = info.positionms;
    }
    // The third argument asks for a restart. Without it a playing event carries on, so its
    // position keeps growing.
    manager_.startSFX("start_go_2", false, false, 0.0f, false);
    frame(20);
    FMOD_EVENT_INFO info{};
    manager_.getSoundMap().at("start_go_2").event->getInfo(nullptr, nullptr, &info);
    EXPECT_GT(info.positionms, position_before) << "no restart without the flag";
    manager_.startSFX("start_go_2", false, true, 0.0f, false);
    // Only the manager's update runs, with no mixing after it, so a restarted event stands at
    // exactly 0.
    manager_.update();
    manager_.getSoundMap().at("start_go_2").event->getInfo(nullptr, nullptr, &info);
    EXPECT_EQ(info.positionms, 0) << "restarted at once";
    EXPECT_EQ(manager_.getSoundMap().at("start_go_2").event, first);
    manager_.stopSFX("start_go_2", true);
    frame(20);
    EXPECT_FALSE(isPlaying("start_go_2"));
}

TEST_F(SplitScreenSoundManagerTest, StartGoFadesTheMusicWhilePlaying) {
    startUi();
    // The last argument asks for the music to fade. By the second frame the event is already
    // playing when the update runs.
    manager_.startSFX("Start_Go", false, false, 0.0f, true);
    frame(20);
    frame(20);
    EXPECT_TRUE(manager_.getFadeOutMusic());
    // This request asks for a fade too, but the map entry of start_go_2 does not allow one. Once
    // start_go stops, the fade ends.
    manager_.startSFX("start_go_2", false, false, 0.0f, true);
    frame(20);
    EXPECT_TRUE(manager_.getFadeOutMusic());
    manager_.stopSFX("start_go", true);
    frame(20);
    frame(20);
    EXPECT_FALSE(manager_.getFadeOutMusic()) << "start_go_2 plays but does not fade music";
    manager_.startSFX("start_go", false, false, 0.0f, false);
    frame(20);
    frame(20);
    EXPECT_FALSE(manager_.getFadeOutMusic()) << "the request was cleared";
}

TEST_F(SplitScreenSoundManagerTest, PickUpsRiseInPitchWithinOneSecond) {
    startUi();
    // after_ms is the time since the step before, and pitch is what is expected once that step has
    // started.
    struct Step {
        double after_ms;
        const char* name;
        float pitch;
    };
    // Pick-ups up to and including 1000 ms apart add 0.014: 0, 0.014, 0.028, 0.042, 0.056. After
    // 1001 ms the row begins again at 0. The uppercase name plays the same event but does not
    // raise the pitch, which stays at 0.014.
    const Step steps[] = {{0, "pick_up_orb", 0.0f},     {500, "pick_up_orb", 0.014f},  {500, "pick_up_orb", 0.028f},
                          {500, "pick_up_orb", 0.042f}, {1000, "pick_up_orb", 0.056f}, {1001, "pick_up_orb", 0.0f},
                          {0, "pick_up_orb", 0.014f},   {100, "PICK_UP_ORB", 0.014f}};
    // Starts 5 s into the clock, so the first pick-up cannot count as following one at time zero.
    now_ += static_cast<LONGLONG>(5e9);
    for (const Step& s : steps) {
        now_ += static_cast<LONGLONG>(s.after_ms * 1e6);
        manager_.startSFX(s.name, false, true, 0.0f, false);
        manager_.update();
        EXPECT_NEAR(pitchOf("pick_up_orb"), s.pitch, 1e-5f) << s.after_ms << " " << s.name;
    }
    // A pitch set from outside before the start must survive it.
    manager_.setPitchExternally("pick_up_multi", 0.25f, FMOD_EVENT_PITCHUNITS_RAW);
    manager_.startSFX("pick_up_multi", false, false, 0.0f, false);
    manager_.update();
    EXPECT_FLOAT_EQ(pitchOf("pick_up_multi"), 0.25f);
}

TEST_F(SplitScreenSoundManagerTest, VoiceOversFollowTheirPriorities) {
    startUi();
    // A smaller number is the more urgent line. The two flags settle ties with the current line:
    // drop discards the new one, interrupt lets it take over, and with neither it waits.
    auto request = [&](const char* name, int priority, bool drop, bool interrupt) {
        manager_.startVoiceOver(name, priority, false, false, drop, interrupt, 0.0f, false, {});
    };
    auto event = [&](const char* name) { return manager_.getSoundMap().at(name).event; };
    request("vo_a", 30, false, false);
    frame(20);
    EXPECT_EQ(manager_.getCurrentVoiceOver(), event("vo_a")) << "the first line starts in the next update";
    request("vo_b", 30, false, true);
    frame(20);
    EXPECT_EQ(manager_.getCurrentVoiceOver(), event("vo_b"));
    EXPECT_FALSE(isPlaying("vo_a"));
    // Against vo_b at 30, the equal vo_c waits and the less urgent 40 is dropped. The unknown name
    // has the most urgent number here, yet it must not silence vo_b.
    request("vo_c", 30, false, false);
    request("vo_d", 40, false, false);
    request("vo_unknown", 1, false, false);
    frame(20);
    EXPECT_EQ(manager_.getCurrentVoiceOver(), event("vo_b"))
        << "C waits, D is dropped, the unknown line interrupts nothing";
    EXPECT_TRUE(isPlaying("vo_b"));
    EXPECT_EQ(manager_.getPendingVoiceOverCount(), 1u);
    // Gives vo_b up to 60 frames of 50 ms, 3 s in all, to finish. The limit turns a line that
    // never ends into a failure instead of a hang.
    for (int i = 0; i < 60 && manager_.getCurrentVoiceOver() != event("vo_c"); ++i) frame(50);
    EXPECT_EQ(manager_.getCurrentVoiceOver(), event("vo_c")) << "C plays once B has finished";
    EXPECT_FALSE(isPlaying("vo_d"));
    // 2 is more urgent than 30, so no interrupt flag is needed.
    request("vo_e", 2, false, false);
    frame(20);
    EXPECT_EQ(manager_.getCurrentVoiceOver(), event("vo_e")) << "E interrupts at once";
    EXPECT_FALSE(isPlaying("vo_c"));
    // Equal to vo_e at 2 and marked to be dropped, so it neither plays nor waits.
    request("vo_a", 2, true, false);
    frame(20);
    EXPECT_EQ(manager_.getPendingVoiceOverCount(), 0u) << "drop on equal";
    EXPECT_EQ(manager_.getCurrentVoiceOver(), event("vo_e"));
}

TEST_F(SplitScreenSoundManagerTest, APushFromAnotherThreadDuringTheDrainIsCarriedOutInThatUpdate) {
    startUi();
    // Many jobs for an unknown name keep the drain busy; the producer pushes as soon as it sees the drain take the
    // first one off the queue. Whether it runs before the drain ends is the scheduler's choice: an attempt where it
    // did not says nothing, and the next one tries again (the one that lands checks the update).
    constexpr unsigned kFiller = 20000;
    constexpr int kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (unsigned i = 0; i < kFiller; ++i)
            manager_.setParameterAndStartSFX("nothing", false, false, {{"rpm", 1.0f}}, false);
        std::atomic<bool> pushed_while_draining{false};
        std::thread producer([&] {
            // The time limit ends the producer's wait even if the count never moves.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (manager_.getQueuedJobCount() == kFiller && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            manager_.startSFX("whoosh", false, false, 0.0f, false);
            // More than one job left after the push means filler was still queued, so the drain
            // was under way. A count of 1 would be the pushed job alone, after the drain had
            // ended, and does not count.
            pushed_while_draining.store(manager_.getQueuedJobCount() > 1);
        });
        // Drains on this thread while the producer watches the queue.
        manager_.update();
        producer.join();
        if (!pushed_while_draining.load()) {
            // The push came after the drain: the next update carries it out; stop it for a clean attempt.
            frame(20);
            manager_.stopSFX("whoosh", true);
            frame(20);
            ASSERT_FALSE(isPlaying("whoosh"));
            continue;
        }
        EXPECT_TRUE(isPlaying("whoosh")) << "attempt " << attempt;
        // An empty queue shows that this same update also took the late job.
        EXPECT_EQ(manager_.getQueuedJobCount(), 0u);
        return;
    }
    GTEST_SKIP() << "in " << kAttempts << " attempts the drain always ended before the producer pushed";
}

// The inner manager goes away with two requests queued and no update run. The sound library's next
// update must not start them.
TEST_F(SplitScreenSoundManagerTest, QueuedJobsOfADestroyedManagerPlayNothing) {
    startUi();
    {
        SplitScreenSoundManager other;
        other.init(false);
        other.createSplitScreenSoundEffectsMap();
        other.startSFX("whoosh", false, false, 0.0f, false);
        other.startVoiceOver("vo_a", 1, false, false, false, false, 0.0f, false, {});
    }
    tools().updateEventSystem();
    EXPECT_FALSE(isPlaying("whoosh"));
    EXPECT_FALSE(isPlaying("vo_a"));
}
}  // namespace
