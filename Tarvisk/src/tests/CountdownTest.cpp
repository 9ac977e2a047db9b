// The race-start countdown and the slow motion on the engine's frame clock.
#include <gtest/gtest.h>

#include <vector>

#include "EventStateTestSupport.h"
#include "Tarvisk/gamestates/Countdown.h"
#include "Tarvisk/gamestates/SlowMotion.h"

namespace {

// Stands in for the movie and keeps what the countdown sends. Numbers are appended, so their order
// can be checked; the other two hold just the last value, and a type_ of -1 means that no player
// type was sent.
class RecordingCountdownMovie : public CountdownMovie {
public:
    void setShown(bool shown) override { shown_ = shown; }
    void setCountdown(int32_t number) override { numbers_.push_back(number); }
    void setPlayerType(int32_t type) override { type_ = type; }
    bool shown_ = false;
    std::vector<int32_t> numbers_;
    int32_t type_ = -1;

protected:
    // Protected, so the object cannot live on the stack or be deleted directly; it is held through
    // ref_ptr.
    ~RecordingCountdownMovie() override = default;
};

class CountdownTest : public EventSceneFixture {
protected:
    void SetUp() override {
        EventSceneFixture::SetUp();
        movie_ = ref_ptr<RecordingCountdownMovie>(new RecordingCountdownMovie());
        // The countdown gets a base-class reference to the same object, so the test can read from
        // movie_ what the countdown wrote.
        countdown_ = ref_ptr<Countdown>(new Countdown(ref_ptr<CountdownMovie>(movie_.get())));
        countdown_->setSoundManager(sounds());
    }
    // Releases in the reverse order of SetUp: the countdown before its movie, and both before the
    // base fixture takes down the scene.
    void TearDown() override {
        countdown_ = ref_ptr<Countdown>();
        movie_ = ref_ptr<RecordingCountdownMovie>();
        EventSceneFixture::TearDown();
    }
    // The countdown is handed the engine's own frame time rather than ms, so the engine's limit on
    // long frames applies here as well.
    void tick(double ms) {
        frame(ms);
        countdown_->update(engine_->getCurrentFrameTime());
    }
    // That much time in frames of 16 ms, the last one shorter.
    void run(double ms) {
        // run(1000.0) makes 62 frames of 16 ms, which is 992 ms, and a last one of 8 ms.
        for (; ms > 16.0; ms -= 16.0) tick(16.0);
        tick(ms);
    }
    ref_ptr<RecordingCountdownMovie> movie_;
    ref_ptr<Countdown> countdown_;
};

}  // namespace

TEST_F(CountdownTest, FourSecondsShowFourThenThreeToZeroWithTheStartSoundsAtThreeTwoAndOne) {
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
    countdown_->start(4.0f);
    EXPECT_TRUE(movie_->shown_);
    EXPECT_EQ(movie_->type_, 0);
    ASSERT_EQ(movie_->numbers_, std::vector<int32_t>{4});
    // Emptied so that the number read after the tick must have been sent by that tick.
    movie_->numbers_.clear();
    tick(16.0);
    // One frame leaves 3.984 s, so the whole seconds fall to 3 at once and the 4 is seen only
    // until the first update.
    EXPECT_EQ(movie_->numbers_.back(), 3);
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"start_three", "count_down"}));
    // On to just past each whole second.
    struct Step {
        double ms;
        int32_t shown;
        std::vector<std::string> sounds;
    };
    // The time left goes from 3.984 s to 2.984 s and then 1.984 s, so each run crosses one whole
    // second. Sounds are compared in order, and here count_down comes first, unlike at three.
    for (const Step& s : {Step{1000.0, 2, {"count_down", "start_two"}}, Step{1000.0, 1, {"count_down", "start_one"}}}) {
        run(s.ms);
        EXPECT_EQ(movie_->numbers_.back(), s.shown);
        EXPECT_EQ(takeSounds(), s.sounds) << s.shown;
        EXPECT_TRUE(movie_->shown_) << s.shown;
    }
    // The last second is the race's first: its 0 is not left on the screen.
    run(1000.0);
    EXPECT_EQ(movie_->numbers_.back(), 0);
    EXPECT_TRUE(takeSounds().empty());
    EXPECT_FALSE(movie_->shown_) << "hidden once the race has started";
    // Starts from 0.984 s, so this run passes zero; the time left must stop at 0 and not go
    // negative.
    run(1000.0);
    EXPECT_FALSE(movie_->shown_) << "hidden when the time has run out";
    EXPECT_EQ(countdown_->getTimeLeft(), 0.0f);
    EXPECT_TRUE(takeSounds().empty());
}

TEST_F(CountdownTest, AShooterCountsWithPlayerTypeOneAndASpectatorGetsNoCountdown) {
    struct Case {
        GamePlayerDescription::PlayerClass kind;
        bool counts;
        int32_t type;
    };
    uint64_t guid = 1;
    for (const Case& c :
         {Case{GamePlayerDescription::PC_SHOOTER, true, 1}, Case{GamePlayerDescription::PC_SPECTATOR, false, -1}}) {
        // The movie keeps its last values, so they are reset along with the players; otherwise the
        // spectator case would see the shooter's type.
        players_->removeAllPlayers();
        movie_->type_ = -1;
        movie_->shown_ = false;
        addPlayer(c.kind, GamePlayerDescription::CT_HUMAN, guid++);
        countdown_->start(4.0f);
        EXPECT_EQ(movie_->shown_, c.counts);
        EXPECT_EQ(movie_->type_, c.type);
        EXPECT_EQ(countdown_->getTimeLeft(), c.counts ? 4.0f : 0.0f);
        // Longer than the four seconds, so a spectator's silence holds for a whole countdown.
        run(5000.0);
        const std::vector<std::string> heard = takeSounds();
        EXPECT_EQ(heard.empty(), !c.counts) << c.kind;
        countdown_->stop();
    }
}

TEST_F(CountdownTest, WithoutALocalHumanThereIsNoCountdown) {
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_AI, 1);
    countdown_->start(4.0f);
    EXPECT_FALSE(movie_->shown_);
    EXPECT_EQ(countdown_->getWholeSeconds(), 0);
    tick(1000.0);
    EXPECT_TRUE(takeSounds().empty());
}

TEST_F(CountdownTest, FramesAsLongAsTheEngineAllowsStepOneSecondAtATime) {
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
    countdown_->start(4.0f);
    // The engine hands out at most its longest frame, however long the frame really was.
    std::vector<int32_t> steps;
    std::vector<std::string> heard;
    for (int i = 0; i < 40; ++i) {
        const int32_t before = countdown_->getWholeSeconds();
        tick(5000.0);
        // A frame that skipped a second would also skip that second's sounds, so the frame limit
        // must stay within one second. It must also be long enough for 40 frames to use up the
        // four seconds.
        EXPECT_GE(countdown_->getWholeSeconds(), before - 1) << "one step per frame at most";
        if (countdown_->getWholeSeconds() != before) steps.push_back(countdown_->getWholeSeconds());
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"start_three", "count_down", "count_down", "start_two",
                                                      "count_down", "start_one"}));
}

TEST_F(CountdownTest, TwoAndAHalfSecondsFirstSoundWhenBelowTwoAndNoSoundManagerStillCounts) {
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
    countdown_->start(2.5f);
    EXPECT_EQ(countdown_->getWholeSeconds(), 2);
    // The opening number is rounded up, 2.5 to 3, while the whole seconds are rounded down to 2.
    ASSERT_EQ(movie_->numbers_.back(), 3);
    run(496.0);  // 2.004 s left
    EXPECT_TRUE(takeSounds().empty());
    // Goes from 2.004 s to 1.988 s, the first time the whole seconds change, so two is never
    // announced.
    run(16.0);
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"count_down", "start_one"}));
    countdown_->setSoundManager(nullptr);
    run(1000.0);
    EXPECT_EQ(countdown_->getWholeSeconds(), 0);
    EXPECT_EQ(movie_->numbers_.back(), 0);
    EXPECT_TRUE(takeSounds().empty());
}

TEST_F(CountdownTest, SlowMotionRampsDownHoldsAndRampsBackUp) {
    ref_ptr<SlowMotion> slow(new SlowMotion());
    engine_->SetGameTimeMult(0.5f);
    slow->start(0.25f, 0.1f);
    EXPECT_FLOAT_EQ(slow->getCurrentMultiplier(), 0.5f) << "the ramp starts at the engine's multiplier";
    // 0.1 × 0.03125 per millisecond of game time.
    frame(16.0);
    slow->update(engine_->getCurrentFrameTime());
    // At a multiplier of 0.5 the 16 ms frame is 8 ms of game time, so the multiplier drops by
    // 0.025 to 0.475.
    const float first = 0.5f - 8.0f * 0.1f * 0.03125f;
    EXPECT_FLOAT_EQ(slow->getCurrentMultiplier(), first);
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), first);
    // The bound on the frames ends the test even if the mode never changes; the check after the
    // loop then fails.
    for (int i = 0; i < 100 && slow->getMode() == SlowMotion::SLOWING_DOWN; ++i) {
        frame(16.0);
        slow->update(engine_->getCurrentFrameTime());
    }
    EXPECT_EQ(slow->getMode(), SlowMotion::SLOW);
    // The ramp must land on the target itself, not one step below it.
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), 0.25f);
    slow->stop(false);
    EXPECT_EQ(slow->getMode(), SlowMotion::SPEEDING_UP);
    for (int i = 0; i < 1000 && slow->getMode() == SlowMotion::SPEEDING_UP; ++i) {
        frame(16.0);
        slow->update(engine_->getCurrentFrameTime());
    }
    EXPECT_EQ(slow->getMode(), SlowMotion::NORMAL);
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), 1.0f);
}

TEST_F(CountdownTest, SlowMotionStoppedAtOnceStaysAtNormalSpeed) {
    ref_ptr<SlowMotion> slow(new SlowMotion());
    slow->start(0.2f, 1.0f);
    frame(16.0);
    slow->update(engine_->getCurrentFrameTime());
    EXPECT_LT(engine_->getGameTimeMult(), 1.0f);
    slow->stop(true);
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), 1.0f);
    // One more update after the stop shows that no ramp is left running.
    frame(16.0);
    slow->update(engine_->getCurrentFrameTime());
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), 1.0f);
    EXPECT_EQ(slow->getMode(), SlowMotion::NORMAL);
}
