/*
 * Drives the event system through its public calls under a scripted clock and checks the samples,
 * handles, errors and pool bytes that come out. The shared fixture writes the test media into a
 * temporary folder and loads its project; a test then fetches events, starts them and calls run(),
 * which advances the clock and returns the interleaved stereo mix. Expected levels and frequencies
 * are computed from the test tone, a 440 Hz sine of amplitude 0.5. The memory pool, the master
 * limiter, the environment variables and the file callbacks outlast a single call, so tests that
 * change them put them back, and the order of scopes matters there.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FmodTestMedia.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace {
using fmodtest::ScriptedClock;

constexpr double kLevelTolerance = 0.0116;  // 0.1 dB as a ratio
// Relative: for 440 Hz it allows 2.2 Hz either way.
constexpr double kFrequencyTolerance = 0.005;

// For amplitude ratios, hence the factor 20: a ratio of 0.5 gives about -6.02. The ratio must be
// above zero, which is why silence is compared directly and not in decibels.
double dB(double ratio) { return 20.0 * std::log10(ratio); }

class EventSystemTest : public TempFolderTest {
protected:
    // The media must be on disk before the load. project_ is kept so that tests can release the
    // project and look at what remains.
    void SetUp() override {
        fmodtest::writeMedia(folder_);
        ASSERT_EQ(system_->load((folder_ / "test.fev").c_str(), nullptr, &project_), FMOD_OK);
    }

    // Records a failure and still returns the pointer, so a test can go on or assert on the result
    // itself.
    FMOD::Event* event(const char* path, FMOD_EVENT_MODE mode = FMOD_EVENT_DEFAULT) {
        FMOD::Event* e = nullptr;
        EXPECT_EQ(system_->getEvent(path, mode, &e), FMOD_OK) << path;
        return e;
    }

    // Declared before the system, so the clock is in place when the system is made and is
    // destroyed after it.
    ScriptedClock clock_;
    fmodtest::System system_;
    FMOD::EventProject* project_ = nullptr;
};

TEST_F(EventSystemTest, FindsEventsGroupsAndCategoriesByPath) {
    FMOD::EventGroup* group = nullptr;
    ASSERT_EQ(system_->getGroup("test/hud/deep", false, &group), FMOD_OK);
    int numEvents = 0;
    group->getNumEvents(&numEvents);
    EXPECT_EQ(numEvents, 1);
    char* name = nullptr;
    group->getInfo(nullptr, &name);
    EXPECT_STREQ(name, "deep");
    FMOD::Event* e = nullptr;
    // A wrong event name and a wrong project name fail alike: the project is the first part of the
    // path, not an optional prefix.
    EXPECT_EQ(system_->getEvent("test/hud/missing", FMOD_EVENT_DEFAULT, &e), FMOD_ERR_EVENT_NOTFOUND);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(system_->getEvent("other/hud/tone", FMOD_EVENT_DEFAULT, &e), FMOD_ERR_EVENT_NOTFOUND);
    FMOD::EventCategory* weapons = nullptr;
    ASSERT_EQ(system_->getCategory("sfx/weapons", &weapons), FMOD_OK);
    FMOD::EventCategory* parent = nullptr;
    weapons->getParentCategory(&parent);
    parent->getInfo(nullptr, &name);
    EXPECT_STREQ(name, "sfx");
    FMOD::EventCategory* master = nullptr;
    ASSERT_EQ(system_->getCategory("master", &master), FMOD_OK);
    int count = 0;
    master->getNumCategories(&count);
    EXPECT_EQ(count, 2);
    FMOD::Event* engine = event("test/car/engine");
    float value = 0.0f;
    ASSERT_EQ(engine->getProperty("engine_class", &value), FMOD_OK);
    // A property defined in the project's data is read by its name, while built-in ones such as
    // one-shot are read by index.
    EXPECT_EQ(value, 3.0f);
    int oneshot = -1;
    engine->getPropertyByIndex(FMOD_EVENTPROPERTY_ONESHOT, &oneshot);
    EXPECT_EQ(oneshot, 0);
}

// Two events show the two policies for a full pool of two instances. The tone refuses a third
// fetch. The 3-D tone gives up its quietest instance, and the handle to that one becomes invalid.
TEST_F(EventSystemTest, AFullPoolFailsOrStealsTheQuietest) {
    FMOD::Event* a = event("test/hud/tone");
    FMOD::Event* b = event("test/hud/tone");
    ASSERT_NE(a, b);
    FMOD::Event* c = nullptr;
    EXPECT_EQ(system_->getEvent("test/hud/tone", FMOD_EVENT_DEFAULT, &c), FMOD_ERR_EVENT_FAILED);
    EXPECT_EQ(static_cast<int>(FMOD_ERR_EVENT_FAILED), 83);

    FMOD::Event* near = event("test/hud/deep/tone3d");
    FMOD::Event* far = event("test/hud/deep/tone3d");
    // The sound's minimum distance is 2, so the gains are about 2/3 at a distance of 3 and 2/30 at
    // 30. That makes the far one the quietest. Neither has been started: position alone decides.
    const FMOD_VECTOR nearPos{0, 0, 3}, farPos{0, 0, 30};
    near->set3DAttributes(&nearPos, nullptr);
    far->set3DAttributes(&farPos, nullptr);
    FMOD::Event* stealer = event("test/hud/deep/tone3d");
    ASSERT_NE(stealer, nullptr);
    bool mute = false;
    EXPECT_EQ(near->getMute(&mute), FMOD_OK);
    EXPECT_EQ(far->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(static_cast<int>(FMOD_ERR_INVALID_HANDLE), 36);
    // A stolen handle refuses to start and does not reach the stealer that now holds its slot.
    EXPECT_EQ(far->start(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(stealer->getMute(&mute), FMOD_OK);
}

TEST_F(EventSystemTest, InfoOnlyInstancesAreNotCountedAndDoNotPlay) {
    FMOD::Event* info = event("test/hud/tone", FMOD_EVENT_INFOONLY);
    EXPECT_EQ(static_cast<unsigned>(FMOD_EVENT_INFOONLY), 4u);
    // The tone's pool holds two, so both of these fetches succeed only because the info-only
    // handle takes no slot.
    event("test/hud/tone");
    event("test/hud/tone");
    EXPECT_EQ(info->start(), FMOD_ERR_EVENT_INFOONLY);
    FMOD_EVENT_INFO details{};
    ASSERT_EQ(info->getInfo(nullptr, nullptr, &details), FMOD_OK);
    // Counts the fetched instances, though neither of them has been started, and leaves the
    // info-only handle out.
    EXPECT_EQ(details.instancesactive, 2);
    EXPECT_EQ(details.lengthms, 1000);
    FMOD_EVENT_STATE state = 0;
    info->getState(&state);
    EXPECT_TRUE(state & FMOD_EVENT_STATE_INFOONLY);
}

TEST_F(EventSystemTest, FreedEventsAndReleasedProjectsLeaveStaleHandles) {
    FMOD::Event* e = event("test/hud/beep");
    FMOD::EventGroup* group = nullptr;
    e->getParentGroup(&group);
    ASSERT_EQ(group->freeEventData(e), FMOD_OK);
    bool mute = false;
    EXPECT_EQ(e->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    FMOD::Event* again = event("test/hud/beep");
    FMOD::Event* info = event("test/hud/beep", FMOD_EVENT_INFOONLY);
    // Releasing the project invalidates both kinds of handle, the playable instance and the
    // info-only one. project_ itself is not used after this.
    project_->release();
    EXPECT_EQ(again->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(info->getInfo(nullptr, nullptr, nullptr), FMOD_ERR_INVALID_HANDLE);
    int projects = -1;
    system_->getNumProjects(&projects);
    EXPECT_EQ(projects, 0);
}

// Holds on to an event, its parameter, channel group and channel across a release, then lets a new
// instance take the same slot. The old handles must answer with an error, and none of the calls
// made through them may change the new instance.
TEST_F(EventSystemTest, AReleasedHandleAndItsPartsAnswerInvalidAndDoNotReachTheSlotsNextInstance) {
    FMOD::Event* old = event("test/car/engine");
    FMOD::EventParameter* oldRpm = nullptr;
    ASSERT_EQ(old->getParameter("rpm", &oldRpm), FMOD_OK);
    ASSERT_EQ(old->start(), FMOD_OK);
    FMOD::ChannelGroup* oldGroup = nullptr;
    ASSERT_EQ(old->getChannelGroup(&oldGroup), FMOD_OK);
    FMOD::Channel* oldChannel = nullptr;
    ASSERT_EQ(oldGroup->getChannel(0, &oldChannel), FMOD_OK);
    ASSERT_EQ(old->release(), FMOD_OK);

    // The engine has one slot: the next fetch takes it again.
    FMOD::Event* next = event("test/car/engine");
    ASSERT_NE(next, nullptr);
    // The slot is the same but the handle is new. If the two pointers were equal, calls through
    // the old one would land on the new instance.
    EXPECT_NE(next, old);
    ASSERT_EQ(next->start(), FMOD_OK);
    // The volume of 0.25 and the rpm of 2000 differ from the 1.0 and 7000 that the stale handles
    // try to write below, so a write that got through would be seen.
    ASSERT_EQ(next->setVolume(0.25f), FMOD_OK);
    FMOD::EventParameter* rpm = nullptr;
    ASSERT_EQ(next->getParameter("rpm", &rpm), FMOD_OK);
    ASSERT_EQ(rpm->setValue(2000.0f), FMOD_OK);

    bool mute = false;
    float value = 0.0f;
    bool playing = false;
    EXPECT_EQ(old->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(old->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(old->stop(true), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(old->release(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(oldRpm->setValue(7000.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(oldRpm->getValue(&value), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(oldGroup->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(oldGroup->stop(), FMOD_ERR_INVALID_HANDLE);
    int channels = -1;
    EXPECT_EQ(oldGroup->getNumChannels(&channels), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(oldChannel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(oldChannel->stop(), FMOD_ERR_INVALID_HANDLE);
    char name[16] = "x";
    // The group's name is the exception: the call succeeds and gives an empty string. The buffer
    // starts as "x" to show that it was really written.
    EXPECT_EQ(oldGroup->getName(name, sizeof(name)), FMOD_OK);
    EXPECT_STREQ(name, "");

    // None of that reached the instance that took the slot.
    FMOD_EVENT_STATE state = 0;
    ASSERT_EQ(next->getState(&state), FMOD_OK);
    EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING);
    ASSERT_EQ(next->getVolume(&value), FMOD_OK);
    EXPECT_EQ(value, 0.25f);
    ASSERT_EQ(rpm->getValue(&value), FMOD_OK);
    EXPECT_EQ(value, 2000.0f);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(next->getChannelGroup(&group), FMOD_OK);
    ASSERT_EQ(group->getNumChannels(&channels), FMOD_OK);
    EXPECT_EQ(channels, 1);
    // The stops sent through the old handles did not silence the new instance either.
    EXPECT_GT(fmodtest::rms(system_.run(clock_, 50), 0), 0.0f);
}

TEST_F(EventSystemTest, AFinishedOneShotAnswersUntilItsSlotIsFetchedAgain) {
    FMOD::Event* first = event("test/hud/beep");
    ASSERT_EQ(first->start(), FMOD_OK);
    system_.run(clock_, 200);  // the beep is 100 ms
    FMOD_EVENT_STATE state = 0;
    ASSERT_EQ(first->getState(&state), FMOD_OK);
    // Compared as a whole, not by one bit: a finished one-shot is ready and nothing else.
    EXPECT_EQ(state, FMOD_EVENT_STATE_READY);
    // Until its slot goes to another fetch, a held one-shot may be started again.
    ASSERT_EQ(first->start(), FMOD_OK);
    system_.run(clock_, 200);

    FMOD::Event* second = event("test/hud/beep");
    ASSERT_NE(second, nullptr);
    // A fetch hands out a fresh handle even when it reuses the slot of a finished instance, so the
    // first holder cannot control the second one's sound.
    EXPECT_NE(second, first);
    bool mute = false;
    EXPECT_EQ(first->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(first->start(), FMOD_ERR_INVALID_HANDLE);
    ASSERT_EQ(second->getState(&state), FMOD_OK);
    EXPECT_EQ(state, FMOD_EVENT_STATE_READY) << "the stale handle's start did not start the new instance";
}

// Repeats a fetch pattern for 5,000 cycles and checks that live handles and pool bytes depend on
// the slots in use and not on the number of fetches, which comes to 15,000 here. Handles from the
// first cycles are kept to confirm that they went stale.
TEST_F(EventSystemTest, HandlesStayAsManyAsTheInstancesThatCanAnswerOverManyCycles) {
    using platform::fmod::liveEventHandles;
    // This count already includes the information handles of the loaded events, so later figures
    // are taken relative to it.
    const size_t loaded = liveEventHandles();
    int memoryBefore = 0;
    FMOD_Memory_GetStats(&memoryBefore, nullptr);
    std::vector<FMOD::Event*> seen;
    constexpr int kCycles = 5000;
    for (int i = 0; i < kCycles; ++i) {
        // A loop fetched, driven, stopped and released, and one-shots fetched and left to finish, as a race does.
        FMOD::Event* engine = event("test/car/engine");
        ASSERT_NE(engine, nullptr);
        FMOD::EventParameter* rpm = nullptr;
        ASSERT_EQ(engine->getParameter("rpm", &rpm), FMOD_OK);
        rpm->setValue(static_cast<float>(i % 8000));
        engine->start();
        FMOD::Event* beep = event("test/hud/beep");
        ASSERT_NE(beep, nullptr);
        beep->start();
        FMOD::Event* tone = event("test/hud/deep/tone3d");
        ASSERT_NE(tone, nullptr);
        tone->start();
        // Mixes in one cycle out of a hundred, so in the others the events are started, replaced
        // or released without an update between.
        if (i % 100 == 0) system_.run(clock_, 20);
        engine->stop(true);
        engine->release();
        // Both are bound to go stale: the engine is released in its own cycle and the beep loses
        // its slot to a later fetch.
        if (i < 4) seen.insert(seen.end(), {engine, beep});
        // The pool steals its first slot, the quietest of equals: the first tone's is taken at the third cycle.
        if (i == 0) seen.push_back(tone);
    }
    // What can still answer: the last beep and the two 3-D tones in their slots (the last and the second),
    // besides the events' own information handles.
    EXPECT_EQ(liveEventHandles() - loaded, 3u);
    int memoryAfter = 0;
    FMOD_Memory_GetStats(&memoryAfter, nullptr);
    // The instance slots used (engine, beep, two tones) and nothing for each fetch.
    constexpr int kInstanceBytes = 512;  // what a slot's first use costs the pool
    // Four slots at 512 bytes allow 2,048 bytes. If each fetch cost that much, the growth would be
    // in the millions.
    EXPECT_LE(memoryAfter - memoryBefore, 4 * kInstanceBytes);
    bool mute = false;
    for (FMOD::Event* e : seen) EXPECT_EQ(e->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    project_->release();
    // The three instance handles that were still live go too, so the count ends six below where it
    // started and not three above.
    EXPECT_EQ(liveEventHandles(), loaded - 6) << "the project's six events took their information handles along";
}

// The clock tells where in the mix a voice started now is first heard: it counts every frame mixed, none lost to
// the clock's uneven steps, and a voice started between two updates begins at the first frame the next one mixes.
TEST_F(EventSystemTest, TheDspClockCountsTheFramesMixedAndAVoiceStartedNowBeginsThere) {
    FMOD::System* low = nullptr;
    ASSERT_EQ(system_->getSystemObject(&low), FMOD_OK);
    unsigned int hi = 1, lo = 1;
    // Asking for the low half alone is refused.
    EXPECT_EQ(low->getDSPClock(nullptr, &lo), FMOD_ERR_INVALID_PARAM);
    system_->update();
    ASSERT_EQ(low->getDSPClock(&hi, &lo), FMOD_OK);
    // The clock is 64 bits handed over as two 32-bit halves, so they are joined before any
    // subtraction.
    const unsigned long long begun = (static_cast<unsigned long long>(hi) << 32) | lo;
    size_t taken = platform::fmod::takeMixedSamples().size() / 2u;
    for (int i = 0; i < 7; ++i) {
        // At 48 kHz the first step is 1,599.99998 frames and later ones slightly over 1,600. The
        // fractions must carry from one step to the next for the clock and the samples taken to
        // agree.
        clock_.advanceNs(33333333 + i * 1000);
        system_->update();
    }
    taken += platform::fmod::takeMixedSamples().size() / 2u;
    ASSERT_EQ(low->getDSPClock(&hi, &lo), FMOD_OK);
    const unsigned long long before = (static_cast<unsigned long long>(hi) << 32) | lo;
    EXPECT_EQ(before - begun, taken);
    // Seven steps make about 11,201 frames, so the bound of 11,193 shows that real mixing took
    // place.
    EXPECT_GT(taken, 7u * 1599u);
    event("test/hud/tone")->start();
    clock_.advanceNs(33333333);
    system_->update();
    const std::vector<float> block = platform::fmod::takeMixedSamples();
    // 24 frames are half a millisecond at 48 kHz. The check comes before the loop below, which
    // reads that far.
    ASSERT_GE(block.size(), 2u * 24u);
    // The sine is at its zero in the first frame and near its crest half a millisecond on.
    float early = 0.0f;
    for (size_t i = 0; i < 2u * 24u; ++i) early = std::max(early, std::fabs(block[i]));
    EXPECT_GT(early, 0.01f) << "heard from the block's first frames, where the clock stood";
    ASSERT_EQ(low->getDSPClock(&hi, &lo), FMOD_OK);
    // The block holding the new voice moves the clock by exactly its own length in frames, like
    // the silent blocks before it.
    EXPECT_EQ(((static_cast<unsigned long long>(hi) << 32) | lo) - before, block.size() / 2u);
}

TEST_F(EventSystemTest, OneShotsEndAndSustainsEndOnKeyOff) {
    FMOD::Event* beep = event("test/hud/beep");
    beep->start();
    system_.run(clock_, 50);
    FMOD_EVENT_STATE state = 0;
    beep->getState(&state);
    EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING);
    // 110 ms in all, past the end of the 100 ms beep.
    system_.run(clock_, 60);
    beep->getState(&state);
    EXPECT_FALSE(state & FMOD_EVENT_STATE_PLAYING);

    FMOD::Event* engine = event("test/car/engine");
    engine->start();
    system_.run(clock_, 1500);
    engine->getState(&state);
    EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING) << "a loop goes on past its sound's end";
    FMOD::EventParameter* rpm = nullptr;
    ASSERT_EQ(engine->getParameter("rpm", &rpm), FMOD_OK);
    // Key-off lets the loop run to its end and does not cut it. At 1,500 ms the one-second loop is
    // 500 ms into its second pass; 400 ms later it stands at 900 ms and still plays, and another
    // 200 ms take it past the end.
    rpm->keyOff();
    system_.run(clock_, 400);
    engine->getState(&state);
    EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING) << "the loop under way finishes first";
    system_.run(clock_, 200);
    engine->getState(&state);
    EXPECT_FALSE(state & FMOD_EVENT_STATE_PLAYING);
}

TEST_F(EventSystemTest, LevelsFollowEventCategoryAndMasterVolume) {
    FMOD::Event* tone = event("test/hud/tone");
    tone->setVolume(0.5f);
    FMOD::EventCategory* sfx = nullptr;
    FMOD::EventCategory* master = nullptr;
    system_->getCategory("sfx", &sfx);
    system_->getCategory("master", &master);
    sfx->setVolume(0.5f);
    master->setVolume(0.8f);
    tone->start();
    const std::vector<float> mixed = system_.run(clock_, 500);
    // 500 ms at 48 kHz is 24,000 frames, with two samples each.
    ASSERT_EQ(mixed.size(), 48000u);
    // A sine of amplitude 0.5 has an RMS of 0.354. The event's 0.5, the sfx category's 0.5 and the
    // master's 0.8 multiply to 0.2, so about 0.071 is expected in both ears.
    const double expected = 0.5 / std::sqrt(2.0) * 0.5 * 0.5 * 0.8;
    EXPECT_NEAR(dB(fmodtest::rms(mixed, 0) / expected), 0.0, 0.1);
    EXPECT_NEAR(dB(fmodtest::rms(mixed, 1) / expected), 0.0, 0.1);

    sfx->setMute(true);
    system_.run(clock_, 10);  // the gain's 2.7 ms glide to silence
    EXPECT_EQ(fmodtest::rms(system_.run(clock_, 100), 0), 0.0f);
    sfx->setMute(false);
    // The mute is lifted first, so the silence that follows comes from the pause alone. Pausing
    // master also holds an event that belongs to sfx.
    master->setPaused(true);
    FMOD_EVENT_INFO info{};
    tone->getInfo(nullptr, nullptr, &info);
    const int before = info.positionms;
    EXPECT_EQ(fmodtest::rms(system_.run(clock_, 100), 0), 0.0f);
    tone->getInfo(nullptr, nullptr, &info);
    EXPECT_EQ(info.positionms, before) << "a paused category holds its events where they are";
}

TEST_F(EventSystemTest, StoppingACategoryEndsWhatPlaysAndNotWhatStartsAfterwards) {
    FMOD::Event* tone = event("test/hud/tone");
    FMOD::EventCategory* sfx = nullptr;
    system_->getCategory("sfx", &sfx);
    tone->start();
    system_.run(clock_, 100);
    ASSERT_EQ(sfx->stopAllEvents(), FMOD_OK);
    FMOD_EVENT_STATE state = 0;
    tone->getState(&state);
    // Read before any update, so the category's stop must act on its events during the call.
    EXPECT_EQ(state & FMOD_EVENT_STATE_PLAYING, 0u) << "ended at once";
    FMOD::Event* next = event("test/hud/tone");
    next->start();
    // No update lies between the stop and this start. A stop that was merely noted and carried out
    // at the next update would silence the new instance too.
    EXPECT_GT(fmodtest::rms(system_.run(clock_, 100), 0), 0.1) << "a start after the stop in the same frame plays";
}

TEST_F(EventSystemTest, RawPitchAndParameterCurvesScaleTheFrequency) {
    FMOD::Event* tone = event("test/hud/tone");
    // Raw pitch counts in units of four octaves: 0.25 is one octave up, which turns 440 Hz into
    // 880.
    tone->setPitch(0.25f);
    tone->start();
    EXPECT_NEAR(fmodtest::frequency(system_.run(clock_, 500), 0) / 880.0, 1.0, kFrequencyTolerance);

    FMOD::Event* engine = event("test/car/engine");
    FMOD::EventParameter* rpm = nullptr;
    FMOD::EventParameter* load = nullptr;
    engine->getParameter("rpm", &rpm);
    engine->getParameter("load", &load);
    rpm->setValue(4000.0f);  // the curve gives raw pitch 0.125: half an octave
    load->setValue(0.0f);
    // Stopped so that the engine is the one sound in the mix; a second tone would spoil the
    // frequency measurement.
    tone->stop();
    engine->start();
    const std::vector<float> mixed = system_.run(clock_, 500);
    // Half an octave is a factor of 2 to the power 0.5, so about 622 Hz is expected.
    EXPECT_NEAR(fmodtest::frequency(mixed, 0) / (440.0 * std::sqrt(2.0)), 1.0, kFrequencyTolerance);
    // With load at 0 the engine plays at half the tone's level, which is the last factor of 0.5.
    EXPECT_NEAR(dB(fmodtest::rms(mixed, 0) / (0.5 / std::sqrt(2.0) * 0.5)), 0.0, 0.1);
    float value = 0.0f;
    rpm->setValue(1e9f);
    rpm->getValue(&value);
    // Values outside the parameter's range are clamped, not refused: a billion becomes the maximum
    // of 8,000.
    EXPECT_EQ(value, 8000.0f);
}

// With a seek speed set, setValue gives a target and getValue returns the value on its way there.
// It moves with the time mixed, so before the first run it still reads 0.
TEST_F(EventSystemTest, AParameterWithASeekSpeedMovesTowardsItsValueAsTheEventPlays) {
    FMOD::Event* engine = event("test/car/engine");
    FMOD::EventParameter* rpm = nullptr;
    engine->getParameter("rpm", &rpm);
    EXPECT_EQ(rpm->setSeekSpeed(-1.0f), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(rpm->setSeekSpeed(2000.0f), FMOD_OK);
    float value = -1.0f, speed = 0.0f;
    rpm->getSeekSpeed(&speed);
    EXPECT_EQ(speed, 2000.0f);
    rpm->setValue(1000.0f);
    engine->start();
    rpm->getValue(&value);
    EXPECT_EQ(value, 0.0f) << "nothing mixed yet";
    system_.run(clock_, 250);
    rpm->getValue(&value);
    EXPECT_NEAR(value, 500.0f, 5.0f) << "a quarter second at 2000 a second";
    system_.run(clock_, 500);
    rpm->getValue(&value);
    // Another half second at 2,000 a second would reach 1,500, but the value stops at its target.
    EXPECT_EQ(value, 1000.0f) << "never past the value asked";
    rpm->setValue(200.0f);
    system_.run(clock_, 100);
    rpm->getValue(&value);
    // Falling from 1,000 for 0.1 s at 2,000 a second gives 800, still short of the target of 200.
    EXPECT_NEAR(value, 800.0f, 5.0f) << "down as up";
    rpm->setSeekSpeed(0.0f);
    rpm->setValue(3000.0f);
    rpm->getValue(&value);
    EXPECT_EQ(value, 3000.0f) << "no seek speed: at once";
}

TEST_F(EventSystemTest, PanFollowsTheConstantPowerLawAtTheListener) {
    FMOD::Event* tone = event("test/hud/deep/tone3d");
    const FMOD_VECTOR forward{0, 0, 1}, up{0, 1, 0}, origin{0, 0, 0};
    // The listener looks along +z with +y up, which puts +x on the right, so positive angles below
    // are to the right.
    system_->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    tone->start();
    for (int degrees = -90; degrees <= 90; degrees += 30) {
        const double a = degrees * 3.14159265358979 / 180.0;
        // The radius of 2 equals the sound's minimum distance, so rolloff leaves the level at full
        // and pan alone is measured.
        const FMOD_VECTOR pos{static_cast<float>(2.0 * std::sin(a)), 0, static_cast<float>(2.0 * std::cos(a))};
        tone->set3DAttributes(&pos, nullptr);
        system_.run(clock_, 10);  // the pan's 2.7 ms glide from the last place
        const std::vector<float> mixed = system_.run(clock_, 100);
        // Maps the sine of the bearing, -1 to 1, onto 0 to a quarter turn. Straight ahead gives 45
        // degrees and equal ears; a bearing of 30 degrees gives 67.5, so the left gain is 0.383
        // and the right 0.924. The squares of the two gains add up to 1.
        const double theta = (std::sin(a) + 1.0) * 3.14159265358979 / 4.0;
        const double level = 0.5 / std::sqrt(2.0);
        const double left = fmodtest::rms(mixed, 0), right = fmodtest::rms(mixed, 1);
        // At the far left or right one ear's expected gain is zero. Dividing by it would give no
        // usable ratio, so that ear is held to an absolute bound instead.
        if (std::cos(theta) > 1e-3) {
            EXPECT_NEAR(dB(left / (level * std::cos(theta))), 0.0, 0.2) << degrees;
        } else {
            EXPECT_LT(left, 1e-3) << degrees;
        }
        if (std::sin(theta) > 1e-3) {
            EXPECT_NEAR(dB(right / (level * std::sin(theta))), 0.0, 0.2) << degrees;
        } else {
            EXPECT_LT(right, 1e-3) << degrees;
        }
        if (degrees > 0) {
            EXPECT_GT(right, left) << "a source on the right is louder in the right ear";
        }
    }
}

TEST_F(EventSystemTest, RolloffFallsWithDistanceAndHoldsPastMax) {
    FMOD::Event* tone = event("test/hud/deep/tone3d");
    tone->start();
    // A source straight ahead is shared by both ears at equal power, so one ear gets the square
    // root of a half.
    const double level = 0.5 / std::sqrt(2.0) * std::sqrt(0.5);  // centre pan
    for (float times : {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 20.0f}) {
        const float d = 2.0f * times;  // min distance 2, max 32
        const FMOD_VECTOR pos{0, 0, d};
        tone->set3DAttributes(&pos, nullptr);
        // Full level up to the minimum distance, then inverse to distance, then held from 32 on. A
        // distance of 1 gives 1, 8 gives 0.25, and both 32 and 40 give 0.0625.
        const double expected = level * std::min(1.0, 2.0 / std::min(static_cast<double>(d), 32.0));
        EXPECT_NEAR(dB(fmodtest::rms(system_.run(clock_, 100), 0) / expected), 0.0, 0.2) << d;
    }
}

TEST_F(EventSystemTest, DopplerRaisesAnApproachingSource) {
    FMOD::Event* tone = event("test/hud/deep/tone3d");
    // Ten units ahead and moving towards the listener at 34 a second. The velocity feeds the
    // Doppler shift alone; the position stays where it was set.
    const FMOD_VECTOR pos{0, 0, 10}, toward{0, 0, -34};
    tone->set3DAttributes(&pos, &toward);
    tone->start();
    // With sound at 340 a second the factor is 340 / (340 - 34), about 1.11, so the tone is heard
    // near 489 Hz.
    EXPECT_NEAR(fmodtest::frequency(system_.run(clock_, 500), 0) / (440.0 * 340.0 / 306.0), 1.0, kFrequencyTolerance);
    float off = 0.0f;
    // Switches Doppler off for this instance. The event's own setting still reads 1 afterwards.
    ASSERT_EQ(tone->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_DOPPLERSCALE, &off, true), FMOD_OK);
    EXPECT_NEAR(fmodtest::frequency(system_.run(clock_, 500), 0) / 440.0, 1.0, kFrequencyTolerance);
    float read = -1.0f;
    tone->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_DOPPLERSCALE, &read, true);
    EXPECT_EQ(read, 0.0f);
    tone->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_DOPPLERSCALE, &read, false);
    EXPECT_EQ(read, 1.0f) << "the event's own value stays";
    float one = 1.0f;
    // The instance's scale goes back to 1 first, so that the return to 440 Hz below can come only
    // from the global scale, the first argument of set3DSettings.
    tone->setPropertyByIndex(FMOD_EVENTPROPERTY_3D_DOPPLERSCALE, &one, true);
    FMOD::System* low = nullptr;
    system_->getSystemObject(&low);
    low->set3DSettings(0.0f, 1.0f, 1.0f);
    EXPECT_NEAR(fmodtest::frequency(system_.run(clock_, 500), 0) / 440.0, 1.0, kFrequencyTolerance);
}

TEST_F(EventSystemTest, AScriptedClockGivesTheSameSamplesInAnySteps) {
    FMOD::Event* tone = event("test/hud/tone");
    tone->start();
    system_->update();
    // Throws away what was mixed so far, so the comparison starts from the tone's first frame.
    platform::fmod::takeMixedSamples();
    // Thirty uneven steps that add up to 10 ms: 480 frames, none lost to rounding.
    for (int i = 0; i < 30; ++i) {
        // A step of 333,333 ns is 15.99998 frames. The thirtieth is 333,343 ns and brings the sum
        // to exactly 10 ms.
        clock_.advanceNs(i < 29 ? 333333 : 10000000 - 29 * 333333);
        system_->update();
    }
    const std::vector<float> small = platform::fmod::takeMixedSamples();
    EXPECT_EQ(small.size(), 2u * 480u);
    tone->stop();
    FMOD::Event* again = event("test/hud/tone");
    again->start();
    clock_.advanceMs(10.0);
    system_->update();
    // Compared for equality with no tolerance: one 10 ms step must give the same floats as the
    // thirty small ones.
    EXPECT_EQ(platform::fmod::takeMixedSamples(), small);
}

TEST_F(EventSystemTest, ProjectsLoadOnlyThroughTheFileCallbacks) {
    // The fixture loaded this project before the callbacks were installed, so it is released and
    // loaded again through them.
    project_->release();
    // Static because the lambdas below must convert to plain function pointers and so cannot
    // capture. For the same reason the contents are cleared on entry, in case the test runs more
    // than once in a process.
    static std::vector<std::string> opened;
    static size_t bytesRead;
    opened.clear();
    bytesRead = 0;
    FMOD::System* low = nullptr;
    system_->getSystemObject(&low);
    auto open = [](const char* name, int, unsigned int* size, void** handle, void**) {
        opened.push_back(name);
        FILE* f = std::fopen(name, "rb");
        if (!f) return FMOD_ERR_FILE_NOTFOUND;
        std::fseek(f, 0, SEEK_END);
        *size = static_cast<unsigned int>(std::ftell(f));
        std::fseek(f, 0, SEEK_SET);
        *handle = f;
        return FMOD_OK;
    };
    auto close = [](void* handle, void*) {
        std::fclose(static_cast<FILE*>(handle));
        return FMOD_OK;
    };
    auto read = [](void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
        *got = static_cast<unsigned int>(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
        bytesRead += *got;
        return *got < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    };
    auto seek = [](void* handle, unsigned int pos, void*) {
        return std::fseek(static_cast<FILE*>(handle), pos, SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
    };
    ASSERT_EQ(low->setFileSystem(open, close, read, seek, nullptr, nullptr, 2048), FMOD_OK);
    // An incomplete set is refused, and the complete set from the line before stays in force: the
    // load below still goes through it.
    EXPECT_EQ(low->setFileSystem(open, nullptr, read, seek, nullptr, nullptr, 2048), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(system_->load((folder_ / "test.fev").c_str(), nullptr, &project_), FMOD_OK);
    // The load names test.fev, yet the file opened is the .soundproject beside it, followed by the
    // banks the project names. The test fixes this order.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], folder_ / "test.soundproject");
    EXPECT_EQ(opened[1], folder_ / "test.soundbank");
    EXPECT_EQ(opened[2], folder_ / "stream.soundbank");
    // The total equals the three file sizes, so the load reads no byte twice and gets none by
    // another way.
    EXPECT_EQ(bytesRead, std::filesystem::file_size(folder_ / "test.soundproject") +
                             std::filesystem::file_size(folder_ / "test.soundbank") +
                             std::filesystem::file_size(folder_ / "stream.soundbank"));
    low->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

struct BadProject {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores, as GoogleTest requires.
    const char* what;
    const char* text;
};

// Elements nested far deeper than the parser's recursion can follow on a thread's stack.
const std::string kDeepProject = [] {
    std::string text = "<soundproject>";
    // 200,000 nested groups at 16 characters each make about 3.2 MB of text. None of them is
    // closed.
    for (int i = 0; i < 200000; ++i) text += "<group name=\"g\">";
    return text;
}();

// Must come after kDeepProject, because its c_str() is taken while this array is initialised and
// objects in one source file are initialised from top to bottom.
const BadProject kBadProjects[] = {
    {"not_xml", "<soundproject"},
    {"deep_nesting", kDeepProject.c_str()},
    {"wrong_root", "<project/>"},
    {"unknown_sound",
     R"(<soundproject><bank name="test"/><group name="g"><event name="e" sound="nope"/></group></soundproject>)"},
    {"bad_number", R"(<soundproject><group name="g"><event name="e" volume="loud"/></group></soundproject>)"},
    {"unknown_category", R"(<soundproject><group name="g"><event name="e" category="x"/></group></soundproject>)"},
    {"curve_without_points", R"(<soundproject><group name="g"><event name="e"><parameter name="p">
        <curve property="pitch"/></parameter></event></group></soundproject>)"},
    {"twice_the_event", R"(<soundproject><group name="g"><event name="e"/><event name="e"/></group></soundproject>)"},
    {"missing_bank", R"(<soundproject><bank name="absent"/></soundproject>)"},
    {"bad_distances",
     R"(<soundproject><group name="g"><event name="e" min_distance="5" max_distance="1"/></group></soundproject>)"},
    {"playbacks_out_of_range",
     R"(<soundproject><group name="g"><event name="e" max_playbacks="100000"/></group></soundproject>)"},
    {"loop_points_without_loop", R"(<soundproject><bank name="test"/><group name="g">
        <event name="e" sound="tone440" loop_start="100" loop_end="200"/></group></soundproject>)"},
    {"loop_end_before_start", R"(<soundproject><bank name="test"/><group name="g">
        <event name="e" sound="tone440" loop="true" loop_start="300" loop_end="200"/></group></soundproject>)"},
    {"loop_end_past_the_sound", R"(<soundproject><bank name="test"/><group name="g">
        <event name="e" sound="tone440" loop="true" loop_start="0" loop_end="1500"/></group></soundproject>)"},
    {"negative_fade_out", R"(<soundproject><bank name="test"/><group name="g">
        <event name="e" sound="tone440" loop="true" fadeout="-10"/></group></soundproject>)"},
};

// Inherits the fixture's loaded project, so a damaged one is refused beside a good one and not in
// an empty system.
class DamagedProject : public EventSystemTest, public ::testing::WithParamInterface<BadProject> {};

TEST_P(DamagedProject, IsRefusedAndLeavesNothingLoaded) {
    // Written under the .soundproject name but loaded as bad.fev below, the same change of
    // extension as for the test project. Banks named "test" are found because the fixture wrote
    // its media to this folder.
    folder_.write("bad.soundproject", GetParam().text);
    int before = 0, after = 0, memoryBefore = 0, memoryAfter = 0;
    system_->getNumProjects(&before);
    FMOD_Memory_GetStats(&memoryBefore, nullptr);
    FMOD::EventProject* bad = nullptr;
    // Any error will do, since the cases fail for different reasons. What they share is checked
    // below: no project handle, no extra project and no pool bytes kept from a partly finished
    // load.
    EXPECT_NE(system_->load((folder_ / "bad.fev").c_str(), nullptr, &bad), FMOD_OK);
    EXPECT_EQ(bad, nullptr);
    system_->getNumProjects(&after);
    FMOD_Memory_GetStats(&memoryAfter, nullptr);
    EXPECT_EQ(after, before);
    EXPECT_EQ(memoryAfter, memoryBefore);
}

INSTANTIATE_TEST_SUITE_P(Projects, DamagedProject, ::testing::ValuesIn(kBadProjects),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(EventSystemMemory, ProjectsCountAgainstThePool) {
    TempFolder folder;
    fmodtest::writeMedia(folder);
    ScriptedClock clock;
    // Too small on purpose: the decoded one-second tone alone needs 192,000 bytes.
    std::vector<char> pool(100000);
    ASSERT_EQ(FMOD_Memory_Initialize(pool.data(), static_cast<int>(pool.size()), nullptr, nullptr, nullptr), FMOD_OK);
    {
        // The inner scope destroys this system before the pool under it is exchanged.
        fmodtest::System system;
        FMOD::EventProject* project = nullptr;
        EXPECT_EQ(system->load((folder / "test.fev").c_str(), nullptr, &project), FMOD_ERR_MEMORY);
    }
    std::vector<char> bigger(1 << 20);
    FMOD_Memory_Initialize(bigger.data(), static_cast<int>(bigger.size()), nullptr, nullptr, nullptr);
    {
        fmodtest::System system;
        int before = 0;
        FMOD_Memory_GetStats(&before, nullptr);
        FMOD::EventProject* project = nullptr;
        ASSERT_EQ(system->load((folder / "test.fev").c_str(), nullptr, &project), FMOD_OK);
        int now = 0, most = 0;
        // The second figure is the peak, so it can never be below what is in use now.
        FMOD_Memory_GetStats(&now, &most);
        EXPECT_GE(now - before, 48000 * 4);
        EXPECT_GE(most, now);
        project->release();
        FMOD_Memory_GetStats(&now, nullptr);
        EXPECT_EQ(now, before);
    }
    // Both vectors are about to be destroyed, so the library is taken off them first.
    FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr);
}

// The test media's project loaded and its HUD tone started.
void startTone(fmodtest::System& system, const TempFolder& folder) {
    // An ASSERT leaves just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_EQ(system->load((folder / "test.fev").c_str(), nullptr, nullptr), FMOD_OK);
    FMOD::Event* tone = nullptr;
    system->getEvent("test/hud/tone", FMOD_EVENT_DEFAULT, &tone);
    tone->start();
}

TEST(EventSystemOutput, AWavFileNamedBySettingGetsTheMix) {
    TempFolder folder;
    fmodtest::writeMedia(folder);
    ScriptedClock clock;
    std::vector<float> mixed;
    {
        // Set before the system is made and declared ahead of it. At the end of the scope the
        // system is destroyed first, with the variable still in place, and the file is read after
        // that.
        ScopedEnvironmentVariable wav("PLATFORM_FMOD_WAV_FILE", folder / "out.wav");
        fmodtest::System system;
        ASSERT_NO_FATAL_FAILURE(startTone(system, folder));
        mixed = system.run(clock, 250);
    }
    const std::string bytes = folder.read("out.wav");
    platform::fmod::DecodedSound sound;
    std::string error;
    ASSERT_TRUE(
        platform::fmod::decodeSoundFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sound, error))
        << error;
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sample_rate, 48000);
    // Equal without tolerance, so the file stores the mix's floats as they are, and it holds
    // exactly what run() returned.
    EXPECT_EQ(sound.samples, mixed);
}

// The sizes a WAV file's header gives: the RIFF chunk's and the data chunk's (-1 when there is none).
struct WavSizes {
    // Both stay at -1 when the header is absent, a value no real 32-bit size can take, so the
    // comparisons fail clearly.
    long long riff = -1;
    long long data = -1;
};

WavSizes wavSizes(const std::string& bytes) {
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        // Copied because a chunk may start at an address not aligned for a 32-bit read. WAV sizes
        // are little-endian, so this relies on the host being so too.
        std::memcpy(&v, bytes.data() + at, sizeof(v));
        return static_cast<long long>(v);
    };
    WavSizes sizes;
    constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
    if (bytes.size() < kRiffHeader || bytes.compare(0, 4, "RIFF") != 0) return sizes;
    sizes.riff = u32(4);
    // Goes on only while a whole chunk header fits, so the reads of the tag and size stay inside
    // the file. A chunk that claims more than the file holds moves the position past the end and
    // stops the loop.
    for (size_t at = kRiffHeader; at + kChunkHeader <= bytes.size();) {
        const long long size = u32(at + 4);
        if (bytes.compare(at, 4, "data") == 0) {
            sizes.data = size;
            break;
        }
        // Chunks are padded to an even length that the size does not count: a size of 5 moves on
        // by 8 + 5 + 1 = 14 bytes.
        at += kChunkHeader + static_cast<size_t>(size) + static_cast<size_t>(size & 1);
    }
    return sizes;
}

// What a reader finds in a WAV file now: its header's sizes against the file's, and the frames it decodes.
void expectWholeWav(const std::string& bytes, size_t frames) {
    const WavSizes sizes = wavSizes(bytes);
    // By the format's definition the RIFF size leaves out its own tag and size field, hence the 8.
    EXPECT_EQ(sizes.riff, static_cast<long long>(bytes.size()) - 8) << "the RIFF size covers the file";
    // For example, 250 ms are 12,000 frames, and with two channels of 4-byte floats that makes
    // 96,000 bytes.
    EXPECT_EQ(sizes.data, static_cast<long long>(frames * 2 * sizeof(float))) << "the data size covers the samples";
    platform::fmod::DecodedSound sound;
    std::string error;
    ASSERT_TRUE(
        platform::fmod::decodeSoundFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sound, error))
        << error;
    EXPECT_EQ(sound.frames(), frames);
}

TEST(EventSystemOutput, TheWavFileIsWholeAfterEveryBlockWhileTheSystemRuns) {
    TempFolder folder;
    fmodtest::writeMedia(folder);
    ScriptedClock clock;
    ScopedEnvironmentVariable wav("PLATFORM_FMOD_WAV_FILE", folder / "out.wav");
    fmodtest::System system;
    ASSERT_NO_FATAL_FAILURE(startTone(system, folder));
    size_t frames = 0;
    for (double ms : {250.0, 20.0, 1000.0}) {
        SCOPED_TRACE(ms);
        // The sum grows across the blocks because the file holds the mix from the start, not just
        // the last block. The system is still running when the file is read, so samples and header
        // sizes must both be up to date after each block.
        frames += system.run(clock, ms).size() / 2;
        ASSERT_GT(frames, 0u);
        expectWholeWav(folder.read("out.wav"), frames);
    }
}

TEST(EventSystemOutput, AProcessThatEndsWithoutReleasingItsSystemLeavesAWholeWav) {
    TempFolder folder;
    fmodtest::writeMedia(folder);
    const std::string path = folder / "out.wav";
    constexpr double kMixedMs = 300.0;
    // Forked before the parent has made any system, so the child alone owns the output file and
    // any audio state.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the game's last guard ends it: no destructor, no close.
        ScriptedClock clock;
        // Set in the child, so the parent's environment does not change. The child makes no
        // assertions; a step that fails shows in its exit status or in the file it leaves.
        setenv("PLATFORM_FMOD_WAV_FILE", path.c_str(), 1);
        FMOD::EventSystem* events = nullptr;
        FMOD_EventSystem_Create(&events);
        events->init(32, FMOD_INIT_NORMAL, nullptr);
        events->load((folder / "test.fev").c_str(), nullptr, nullptr);
        FMOD::Event* tone = nullptr;
        events->getEvent("test/hud/tone", FMOD_EVENT_DEFAULT, &tone);
        if (tone) tone->start();
        // This update comes before the clock moves, so the 300 ms are mixed by the one below.
        events->update();
        clock.advanceMs(kMixedMs);
        events->update();
        // _exit runs no destructors or exit handlers and flushes no stdio buffers. What the file
        // holds must therefore have been written out by the last update.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a normal exit from death by a signal, which would leave a file that means nothing
    // here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // 300 ms at 48,000 frames a second is 14,400 frames.
    expectWholeWav(folder.read("out.wav"), static_cast<size_t>(kMixedMs * platform::fmod::kMixRate / 1000.0));
}

TEST(EventSystemOutput, NoPluginLoadsAndNoSocketOpens) {
    fmodtest::System system;
    FMOD::System* low = nullptr;
    system->getSystemObject(&low);
    // Starts at 7 so that the zero below shows the failed call cleared it.
    unsigned int handle = 7;
    EXPECT_EQ(low->loadPlugin("reverb.dll", &handle), FMOD_ERR_PLUGIN);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(FMOD::NetEventSystem_Init(system.get(), 17997), FMOD_ERR_UNSUPPORTED);
}

// Plays a bank's sub-sound on a plain channel, with no project loaded and no event involved.
TEST(EventSystemLowLevel, BankSubSoundsPlayOnChannels) {
    TempFolder folder;
    fmodtest::writeMedia(folder);
    ScriptedClock clock;
    fmodtest::System system;
    FMOD::System* low = nullptr;
    system->getSystemObject(&low);
    FMOD::Sound* bank = nullptr;
    ASSERT_EQ(low->createStream((folder / "test.fsb").c_str(), FMOD_DEFAULT, nullptr, &bank), FMOD_OK);
    int count = 0;
    bank->getNumSubSounds(&count);
    ASSERT_EQ(count, 2);
    FMOD::Sound* tone = nullptr;
    bank->getSubSound(0, &tone);
    unsigned int ms = 0;
    tone->getLength(&ms, FMOD_TIMEUNIT_MS);
    EXPECT_EQ(ms, 1000u);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(low->playSound(FMOD_CHANNEL_FREE, tone, false, &channel), FMOD_OK);
    channel->setVolume(0.5f);
    // The sine's amplitude of 0.5 times the channel's volume of 0.5 gives 0.25, an RMS of about
    // 0.177.
    EXPECT_NEAR(dB(fmodtest::rms(system.run(clock, 200), 0) / (0.25 / std::sqrt(2.0))), 0.0, 0.1);
    // 1,100 ms in all, past the end of the 1,000 ms sound. playing starts as true, so isPlaying
    // has to write false for the check to pass.
    system.run(clock, 900);
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
    // The sub-sound came from the bank and is not released separately.
    EXPECT_EQ(bank->release(), FMOD_OK);
}
}  // namespace

namespace {
TEST(EventSystemOutput, SdlsDiskDriverGetsTheSameSamples) {
    TempFolder folder;
    fmodtest::writeMedia(folder);
    ScriptedClock clock;
    std::vector<float> mixed;
    {
        // The variables are declared ahead of the system, so they are set when it opens its output
        // and are still set when it closes. The raw file is read after the scope has ended.
        ScopedEnvironmentVariable output("PLATFORM_FMOD_OUTPUT", std::string("sdl"));
        ScopedEnvironmentVariable driver("SDL_AUDIODRIVER", std::string("disk"));
        ScopedEnvironmentVariable file("SDL_DISKAUDIOFILE", folder / "sdl.raw");
        ScopedEnvironmentVariable delay("SDL_DISKAUDIODELAY", std::string("1"));
        fmodtest::System system;
        ASSERT_EQ(system->load((folder / "test.fev").c_str(), nullptr, nullptr), FMOD_OK);
        FMOD::Event* tone = nullptr;
        system->getEvent("test/hud/tone", FMOD_EVENT_DEFAULT, &tone);
        tone->setVolume(0.5f);
        tone->start();
        mixed = system.run(clock, 100);
    }
    const std::string raw = folder.read("sdl.raw");
    std::vector<float> played(raw.size() / sizeof(float));
    std::memcpy(played.data(), raw.data(), played.size() * sizeof(float));
    // The driver writes silence until the queue has samples, so find where ours begin.
    auto firstSound = [](const std::vector<float>& v) {
        return std::find_if(v.begin(), v.end(), [](float s) { return s != 0.0f; }) - v.begin();
    };
    // The mix itself begins with a zero, because a sine starts there, so both sides skip their
    // leading zeros and are lined up at the first sample that differs from zero.
    const auto mixedStart = firstSound(mixed);
    const auto playedStart = firstSound(played);
    ASSERT_LT(playedStart, static_cast<std::ptrdiff_t>(played.size()));
    // std::equal is given no end for the second range, so this makes sure that it cannot read past
    // the driver's samples. The driver may have written more than the mix, for instance silence at
    // the end.
    ASSERT_GE(played.size() - static_cast<size_t>(playedStart), mixed.size() - static_cast<size_t>(mixedStart));
    EXPECT_TRUE(std::equal(mixed.begin() + mixedStart, mixed.end(), played.begin() + playedStart));
}
}  // namespace

namespace {
TEST_F(EventSystemTest, CategoryUnitsFilterAndDistortWhatTheCategoryPlays) {
    FMOD::System* low = nullptr;
    system_->getSystemObject(&low);
    FMOD::DSP* lowpass = nullptr;
    ASSERT_EQ(low->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowpass), FMOD_OK);
    FMOD::DSP* none = nullptr;
    EXPECT_EQ(low->createDSPByType(FMOD_DSP_TYPE_UNKNOWN, &none), FMOD_ERR_UNSUPPORTED);
    lowpass->setParameter(FMOD_DSP_LOWPASS_CUTOFF, 110.0f);
    // A parameter index the unit does not have is refused.
    EXPECT_EQ(lowpass->setParameter(5, 1.0f), FMOD_ERR_INVALID_PARAM);
    FMOD::EventCategory* sfx = nullptr;
    system_->getCategory("sfx", &sfx);
    FMOD::ChannelGroup* group = nullptr;
    sfx->getChannelGroup(&group);
    ASSERT_EQ(group->addDSP(lowpass, nullptr), FMOD_OK);
    FMOD::Event* tone = event("test/hud/tone");
    tone->start();
    // Lets the filter settle, so the measurement below does not include its start.
    system_.run(clock_, 50);
    const double filtered = fmodtest::rms(system_.run(clock_, 200), 0);
    // Two octaves above a 110 Hz two-pole cut-off: about -24 dB.
    EXPECT_NEAR(dB(filtered / (0.5 / std::sqrt(2.0))), -24.0, 1.5);
    // A bypassed unit stays in the category's chain but lets the signal through unchanged.
    lowpass->setBypass(true);
    EXPECT_NEAR(dB(fmodtest::rms(system_.run(clock_, 200), 0) / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
    lowpass->release();

    // What the units make, before the master bus's limiter would turn the driven tone down and bring it back.
    platform::fmod::setMasterLimiter(false);
    // Restores the limiter when the test leaves, also when an ASSERT returns early. The setting
    // belongs to the library and not to this system, so later tests would otherwise run without
    // it.
    struct LimiterBack {
        ~LimiterBack() { platform::fmod::setMasterLimiter(true); }
    } limiterBack;
    FMOD::DSP* distortion = nullptr;
    ASSERT_EQ(low->createDSPByType(FMOD_DSP_TYPE_DISTORTION, &distortion), FMOD_OK);
    distortion->setParameter(FMOD_DSP_DISTORTION_LEVEL, 0.9f);
    FMOD::EventCategory* weapons = nullptr;
    system_->getCategory("sfx/weapons", &weapons);
    weapons->getChannelGroup(&group);
    group->addDSP(distortion, nullptr);
    EXPECT_NEAR(dB(fmodtest::rms(system_.run(clock_, 200), 0) / (0.5 / std::sqrt(2.0))), 0.0, 0.1)
        << "a unit acts on its own category only";
    sfx->getChannelGroup(&group);
    // The tone plays in sfx, so the unit now acts on it, as it did not from the child category.
    // One remove() below is enough to give back the clean tone, although the unit was added to two
    // groups.
    group->addDSP(distortion, nullptr);
    const std::vector<float> driven = system_.run(clock_, 200);
    // Distortion flattens the crests, which raises the RMS towards the peak, as in a square wave.
    // The bound is 1.2 times the clean tone's 0.354, about 0.42.
    EXPECT_GT(fmodtest::rms(driven, 0), 0.5 / std::sqrt(2.0) * 1.2) << "driven towards a square";
    float peak = 0.0f;
    for (float v : driven) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    distortion->remove();
    EXPECT_NEAR(dB(fmodtest::rms(system_.run(clock_, 200), 0) / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
}
}  // namespace

namespace {
// A one-second tone whose sustained part is 200 to 400 ms: 200 ms of intro, then the loop, then a 600 ms tail.
constexpr const char* kTailProject = R"(<soundproject name="tail">
  <bank name="test"/>
  <group name="guns">
    <event name="fire_loop" sound="tone440" loop="true" loop_start="200" loop_end="400" max_playbacks="2">
      <parameter name="cycle" min="0" max="1"/>
    </event>
  </group>
</soundproject>)";

// Milliseconds until the event stops playing, mixed in 10 ms steps; -1 when it still plays after limitMs.
int msUntilSilent(fmodtest::System& system, ScriptedClock& clock, FMOD::Event* e, int limitMs) {
    // The state is read before each step is mixed, so an event that has already ended gives 0.
    // Otherwise the result is the true time rounded up to the next 10 ms. The step at limitMs is
    // still mixed before -1 is returned.
    for (int t = 0; t <= limitMs; t += 10) {
        FMOD_EVENT_STATE state = 0;
        e->getState(&state);
        if (!(state & FMOD_EVENT_STATE_PLAYING)) return t;
        system.run(clock, 10);
    }
    return -1;
}
}  // namespace

TEST_F(EventSystemTest, StartingASoundingLoopLeavesItWhereItIsAndAOneShotStartsAgain) {
    // A loop held by a caller that starts it every 33 ms frame: its tone stays the loop's, not the frame rate's.
    FMOD::Event* engine = event("test/car/engine");
    FMOD::EventParameter* load = nullptr;
    ASSERT_EQ(engine->getParameter("load", &load), FMOD_OK);
    load->setValue(0.0f);
    ASSERT_EQ(engine->start(), FMOD_OK);
    std::vector<float> mixed;
    // 24 frames of 33.3 ms make 800 ms. One frame is 14.67 periods of 440 Hz, so a restart at each
    // frame would break the wave every time and pull the measured frequency away.
    for (int frame = 0; frame < 24; ++frame) {
        ASSERT_EQ(engine->start(), FMOD_OK);
        const std::vector<float> part = system_.run(clock_, 100.0 / 3.0);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    EXPECT_NEAR(fmodtest::frequency(mixed, 0) / 440.0, 1.0, kFrequencyTolerance);
    FMOD_EVENT_INFO info{};
    ASSERT_EQ(engine->getInfo(nullptr, nullptr, &info), FMOD_OK);
    EXPECT_GE(info.positionms, 750) << "the cursor went on through every start";

    FMOD::Event* beep = event("test/hud/beep");
    beep->start();
    system_.run(clock_, 60);
    beep->start();
    ASSERT_EQ(beep->getInfo(nullptr, nullptr, &info), FMOD_OK);
    // Read before any update: the restart itself moves the cursor back from 60 ms to 0.
    EXPECT_EQ(info.positionms, 0) << "a one-shot started again plays from its beginning";
    FMOD_EVENT_STATE state = 0;
    system_.run(clock_, 60);
    beep->getState(&state);
    // Without the restart, 120 ms would have passed and the beep would be over.
    EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING) << "60 ms into its second start of a 100 ms sound";
}

TEST_F(EventSystemTest, A2DVoiceAtTheOutputRateIsCopiedAndAGainChangeGlidesOver128Frames) {
    // "hud/tone" is 2-D over a 48 kHz sound: the mix holds the sound's own samples, unresampled.
    FMOD::Event* tone = event("test/hud/tone");
    ASSERT_EQ(tone->start(), FMOD_OK);
    const std::vector<float> first = system_.run(clock_, 20.0);
    // The same tone that the media holds, made again here as the reference.
    const std::vector<float> pcm = fmodtest::sine(440.0f, 1.0f, 48000);
    ASSERT_EQ(first.size(), 2 * 960u);
    for (size_t i = 0; i < 960; ++i) {
        // Exact equality holds only if the voice is copied at full gain, with no resampling and no
        // pan law applied to a 2-D sound.
        ASSERT_EQ(first[2 * i], pcm[i]) << i;
        ASSERT_EQ(first[2 * i + 1], pcm[i]) << i;
    }
    // Silenced between two updates: the next block glides from full gain to nothing over its first 128
    // frames along a line, then is silent.
    tone->setVolume(0.0f);
    const std::vector<float> ramp = system_.run(clock_, 20.0);
    ASSERT_EQ(ramp.size(), 2 * 960u);
    for (size_t i = 0; i < 960; ++i) {
        // Frame 0 already has 127/128 of the gain, frame 63 has one half and frame 127 has none.
        // 128 frames at 48 kHz are the 2.7 ms that other tests leave for a glide to finish.
        const float gain = i < 128 ? 1.0f - static_cast<float>(i + 1) / 128.0f : 0.0f;
        // The sound goes on from frame 960, where the first block stopped; the volume change does
        // not move the cursor.
        ASSERT_NEAR(ramp[2 * i], pcm[960 + i] * gain, 1e-6f) << i;
        ASSERT_NEAR(ramp[2 * i + 1], pcm[960 + i] * gain, 1e-6f) << i;
    }
    EXPECT_EQ(fmodtest::rms(system_.run(clock_, 20.0), 0), 0.0f);
}

// Stereo sounds keep their two channels apart in a 2-D voice, copied at the output rate and resampled
// linearly per channel below it, across their loop's end; a 3-D voice hears the channels' mean.
TEST_F(EventSystemTest, StereoVoicesKeepTheirChannelsAndAreCopiedAtTheOutputRate) {
    constexpr size_t kFrames = 1000;
    std::vector<float> pcm(2 * kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        // The two channels differ in amplitude, frequency and offset, so swapped or mixed channels
        // would fail the comparison.
        pcm[2 * i] = 0.5f * std::sin(0.031f * static_cast<float>(i));
        pcm[2 * i + 1] = 0.25f * std::cos(0.017f * static_cast<float>(i)) - 0.1f;
    }
    platform::fmod::SoundBankBuilder bank;
    bank.add("at48", platform::fmod::encodeWav(pcm, 2, 48000, true));
    // The same 1,000 frames at half the rate, so this sound lasts twice as long and must be
    // interpolated.
    bank.add("at24", platform::fmod::encodeWav(pcm, 2, 24000, true));
    bank.write(folder_ / "stereo.soundbank");
    folder_.write("stereo.soundproject",
                  "<soundproject name=\"stereo\"><bank name=\"stereo\"/><category name=\"s\"/><group name=\"g\">"
                  "<event name=\"copied\" sound=\"at48\" category=\"s\" loop=\"true\"/>"
                  "<event name=\"resampled\" sound=\"at24\" category=\"s\" loop=\"true\"/>"
                  "<event name=\"placed\" sound=\"at48\" category=\"s\" mode=\"3d\" loop=\"true\"/>"
                  "</group></soundproject>");
    FMOD::EventProject* stereo = nullptr;
    ASSERT_EQ(system_->load((folder_ / "stereo.fev").c_str(), nullptr, &stereo), FMOD_OK);
    struct Case {
        const char* path;
        // Sound frames per output frame: 24,000 / 48,000 = 0.5 for the resampled case.
        double step;
        bool placed;
    };
    for (const Case c : {Case{"stereo/g/copied", 1.0, false}, Case{"stereo/g/resampled", 0.5, false},
                         Case{"stereo/g/placed", 1.0, true}}) {
        SCOPED_TRACE(c.path);
        FMOD::Event* e = event(c.path);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->start(), FMOD_OK);
        // Three blocks of 20 ms: 2,880 frames, past the 1,000-frame loop's end more than once.
        std::vector<float> mix;
        for (int block = 0; block < 3; ++block) {
            const std::vector<float> more = system_.run(clock_, 20.0);
            mix.insert(mix.end(), more.begin(), more.end());
        }
        ASSERT_EQ(mix.size(), 2 * 2880u);
        // Both ears at the listener, at the constant-power law's middle.
        const float middle = std::cos(3.14159265358979f / 4.0f);
        for (size_t n = 0; n < 2880; ++n) {
            // Works out the expected sample from the position in the loop. At step 0.5, output
            // frame 1,999 lies at 999.5: a is 999, b wraps to 0, and the result is halfway between
            // the loop's last and first frames. At step 1 the fraction f is 0 and the sample is
            // taken as it is.
            const double at = std::fmod(static_cast<double>(n) * c.step, static_cast<double>(kFrames));
            const size_t a = static_cast<size_t>(at), b = (a + 1) % kFrames;
            const float f = static_cast<float>(at - static_cast<double>(a));
            const float l = pcm[2 * a] + (pcm[2 * b] - pcm[2 * a]) * f;
            const float r = pcm[2 * a + 1] + (pcm[2 * b + 1] - pcm[2 * a + 1]) * f;
            if (c.placed) {
                // A 3-D voice is first mixed down to the mean of its channels and then shared by
                // both ears at 0.707 each. That arithmetic can round differently, hence the small
                // tolerance here and the exact comparison for 2-D.
                ASSERT_NEAR(mix[2 * n], (l + r) / 2.0f * middle, 1e-6f) << n;
                ASSERT_NEAR(mix[2 * n + 1], (l + r) / 2.0f * middle, 1e-6f) << n;
            } else {
                ASSERT_EQ(mix[2 * n], l) << n;
                ASSERT_EQ(mix[2 * n + 1], r) << n;
            }
        }
        ASSERT_EQ(e->stop(true), FMOD_OK);
        // Mixes once more after the stop, so nothing of this case is left in the next one's
        // blocks.
        system_.run(clock_, 20.0);
    }
}

TEST_F(EventSystemTest, PropertiesReadTheEventsOwnValuesAndItsNameOutlivesTheCall) {
    FMOD::Event* beep = event("test/hud/beep");
    const char* name = nullptr;
    // Hands out a pointer, not a copy, so the text must live in storage that outlasts the call.
    ASSERT_EQ(beep->getPropertyByIndex(FMOD_EVENTPROPERTY_NAME, &name, false), FMOD_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "beep") << "the name is the event's own, not a copy's that is gone";
    float quieter = 0.25f;
    // The last argument chooses between this instance's value and the event definition's. The two
    // reads below show that writing the first leaves the second alone.
    ASSERT_EQ(beep->setPropertyByIndex(FMOD_EVENTPROPERTY_VOLUME, &quieter, true), FMOD_OK);
    float volume = 0.0f;
    ASSERT_EQ(beep->getPropertyByIndex(FMOD_EVENTPROPERTY_VOLUME, &volume, true), FMOD_OK);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    ASSERT_EQ(beep->getPropertyByIndex(FMOD_EVENTPROPERTY_VOLUME, &volume, false), FMOD_OK);
    EXPECT_FLOAT_EQ(volume, 1.0f) << "the definition keeps its own";
}

TEST_F(EventSystemTest, AKeyedOffLoopPlaysItsTailToTheSoundsEnd) {
    // Just the project is written; the bank it names is already in the folder with the test media.
    folder_.write("tail.soundproject", kTailProject);
    FMOD::EventProject* tail = nullptr;
    ASSERT_EQ(system_->load((folder_ / "tail.fev").c_str(), nullptr, &tail), FMOD_OK);
    FMOD::Event* e = event("tail/guns/fire_loop");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->start(), FMOD_OK);
    // Far past the sound's own length the loop still holds.
    EXPECT_EQ(msUntilSilent(system_, clock_, e, 2050), -1);
    FMOD_EVENT_INFO info{};
    ASSERT_EQ(e->getInfo(nullptr, nullptr, &info), FMOD_OK);
    // 206 steps of 10 ms make 2,060 ms. After the 200 ms intro, 1,860 ms remain, which is nine
    // loops of 200 ms and 60 ms more, so the cursor should be near 260.
    EXPECT_GE(info.positionms, 200);
    EXPECT_LT(info.positionms, 400);
    FMOD::EventParameter* cycle = nullptr;
    ASSERT_EQ(e->getParameter("cycle", &cycle), FMOD_OK);
    // From here the cursor no longer jumps back from 400 to 200 but runs on into the tail.
    ASSERT_EQ(cycle->keyOff(), FMOD_OK);
    // The rest of the loop and the whole tail: from the cursor to the sound's end.
    const int expected = 1000 - info.positionms;
    const int took = msUntilSilent(system_, clock_, e, 2000);
    // With the cursor at 260, 740 ms are left. The margin covers the 10 ms steps in which the time
    // is measured.
    EXPECT_NEAR(took, expected, 20);
    EXPECT_GT(took, 600);  // more than a loop under way: the tail played
}

TEST_F(EventSystemTest, DistancesAreSetPerInstanceAndOneShotIsRead) {
    FMOD::Event* a = event("test/hud/deep/tone3d");
    FMOD::Event* b = event("test/hud/deep/tone3d");
    ASSERT_NE(a, b);
    float nearer = 5.0f, farther = 50.0f;
    // Indices 17 and 18 are this event's minimum and maximum distance: the unchanged values read
    // below are 2 and 32. Writing works for one instance and is refused for the definition.
    ASSERT_EQ(a->setPropertyByIndex(17, &nearer, true), FMOD_OK);
    ASSERT_EQ(a->setPropertyByIndex(18, &farther, true), FMOD_OK);
    EXPECT_EQ(a->setPropertyByIndex(17, &nearer, false), FMOD_ERR_UNSUPPORTED);
    // Three views of the same two properties: a's own values, which changed, the definition's,
    // which did not, and those of b, a second instance that must not pick up a's change.
    const struct {
        FMOD::Event* event;
        int property;
        bool thisInstance;
        float value;
    } floats[] = {{a, 17, true, 5.0f},   {a, 18, true, 50.0f}, {a, 17, false, 2.0f},
                  {a, 18, false, 32.0f}, {b, 17, true, 2.0f},  {b, 18, true, 32.0f}};
    for (const auto& c : floats) {
        float v = -1.0f;
        ASSERT_EQ(c.event->getPropertyByIndex(c.property, &v, c.thisInstance), FMOD_OK);
        EXPECT_FLOAT_EQ(v, c.value) << c.property << (c.event == a ? " a" : " b") << c.thisInstance;
    }
    int oneshot = -1;
    ASSERT_EQ(a->getPropertyByIndex(35, &oneshot, true), FMOD_OK);
    EXPECT_EQ(oneshot, 0);  // a loop
    FMOD::Event* beep = event("test/hud/beep");
    ASSERT_EQ(beep->getPropertyByIndex(35, &oneshot, true), FMOD_OK);
    EXPECT_EQ(oneshot, 1);
    int index = -1;
    // The event's index within its group, counted from zero.
    ASSERT_EQ(beep->getInfo(&index, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(index, 1);  // second in its group
}
