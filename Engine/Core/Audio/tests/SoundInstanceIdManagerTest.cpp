/*
 * Checks how instance ids are handed out, given back and limited, and how the sounds filed with
 * the manager are released. Ids count up per key, while the limit applies to a group and event
 * pair under that key, so one key can pass its ids among several entries. Returned ids wait in a
 * queue that clearInstances() does not touch. The sound tests open files without blocking, since
 * the release has to wait for opens still under way.
 */
#include "Audio/SoundInstanceIdManager.h"

#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::SoundInstanceIdManager;
using Limit = SoundInstanceIdManager::InstanceLimit;

TEST(SoundInstanceIds, IdsGrowPerKeyAndEntriesStopAtTheirLimit) {
    SoundInstanceIdManager ids;
    // The third value is the maximum and the last one the running count.
    Limit gun{"gun", "shot", 2, 0};
    Limit horn{"horn", "honk", 5, 0};
    Limit tyre{"tyre", "skid", 5, 0};
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 1);
    EXPECT_EQ(gun.instance_count, 1) << "the caller's entry is counted";
    EXPECT_EQ(ids.allocateInstanceId(horn, "car"), 2);
    EXPECT_EQ(ids.allocateInstanceId(tyre, "car"), 3);
    // Horn and tyre took 2 and 3, so gun's second id under "car" is 4. Gun now stands at its
    // maximum of 2, although the key has given out four ids.
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 4);
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), -1) << "a maximum of 2";
    EXPECT_EQ(ids.allocateInstanceId(gun, "truck"), 1) << "another key counts on its own";
    ids.clearInstances();
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 1);
}

TEST(SoundInstanceIds, GivenBackIdsAreReusedFirstInFirstOut) {
    SoundInstanceIdManager ids;
    Limit gun{"gun", "shot", 10, 0};
    for (int expected = 1; expected <= 4; ++expected) EXPECT_EQ(ids.allocateInstanceId(gun, "car"), expected);
    // 3 is returned before 2, so 3 comes out first. With the queue empty, the next id is the new
    // one, 5.
    ids.releaseInstanceId("car", 3, "gun", "shot");
    ids.releaseInstanceId("car", 2, "gun", "shot");
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 3);
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 2);
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 5);
    EXPECT_EQ(ids.popFreeId("car"), -1);

    // This key has had no id allocated, yet the returned 7 is queued, so its first allocation
    // gives 7 instead of 1.
    ids.releaseInstanceId("bike", 7, "x", "y");
    ids.clearInstances();
    EXPECT_EQ(ids.allocateInstanceId(gun, "bike"), 7) << "clearing the groups keeps the free ids";
    ids.releaseInstanceId("bike", 7, "gun", "shot");
    ids.clearFreeIds();
    EXPECT_EQ(ids.popFreeId("bike"), -1);
}

TEST(SoundInstanceIds, ReleasingMakesRoomUnderTheLimit) {
    SoundInstanceIdManager ids;
    Limit gun{"gun", "shot", 2, 0};
    Limit horn{"horn", "honk", 2, 0};
    ids.allocateInstanceId(horn, "car");
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 2);
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 3);
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), -1);
    // Gun holds 2 and 3, its full number. Giving back 2 both lowers its count to 1 and queues the
    // id, so the next allocation passes the limit and gets 2 again.
    ids.releaseInstanceId("car", 2, "gun", "shot");
    EXPECT_EQ(ids.allocateInstanceId(gun, "car"), 2);
}

TEST(SoundInstanceIds, TheCycleRunsOneTwoThree) {
    SoundInstanceIdManager ids;
    // The cycle moves on before it answers, so the first result is 2.
    const int expected[] = {2, 3, 1, 2, 3, 1, 2};
    for (int e : expected) EXPECT_EQ(ids.nextCycleIndex(), e);
}

class SoundInstanceSoundsTest : public SoundToolsTest {
protected:
    // With FMOD_NONBLOCKING the call returns FMOD_OK even for a file that is not there; the
    // failure shows up later in the open state.
    FMOD::Sound* open(const std::string& file) {
        FMOD::Sound* sound = nullptr;
        const std::string path = IO_MEDIA_PREFIX + file;
        EXPECT_EQ(tools().getSystem()->createSound(path.c_str(), FMOD_NONBLOCKING, nullptr, &sound), FMOD_OK);
        return sound;
    }
    // The stall is not part of the fixture's own state, so it is lifted here even when a failed
    // assertion ended the test early.
    void TearDown() override {
        platform::fmod::stallSoundOpens(false);
        SoundToolsTest::TearDown();
    }
};

TEST_F(SoundInstanceSoundsTest, ReleaseTakesReadySoundsSkipsFailedOnesAndEmptiesTheList) {
    start();
    SoundInstanceIdManager ids;
    ids.addSound(nullptr);
    EXPECT_EQ(ids.getSoundCount(), 0u);
    FMOD::Sound* good = open("level1/audio/sfx.fsb");
    FMOD::Sound* bad = open("level1/audio/missing.wav");
    ids.addSound(good);
    ids.addSound(bad);
    // The null sound used up no number, so the first real one is 1.
    EXPECT_EQ(ids.getSounds(), (std::map<int, FMOD::Sound*>{{1, good}, {2, bad}}));
    ids.releaseAllSounds();
    EXPECT_EQ(ids.getSoundCount(), 0u);
    EXPECT_TRUE(log_.has({"sound 2", "failed to open"}));
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    EXPECT_EQ(bad->getOpenState(&state, nullptr, nullptr), FMOD_OK) << "the failed sound was left alone";
    EXPECT_EQ(state, FMOD_OPENSTATE_ERROR);
    // The manager dropped the failed sound from its list without releasing it, so the test still
    // owns it.
    bad->release();
}

TEST_F(SoundInstanceSoundsTest, ASoundThatNeverOpensEndsTheWaitAtTheTimeLimit) {
    start();
    platform::fmod::stallSoundOpens(true);
    SoundInstanceIdManager ids;
    // A short limit keeps the test quick, because the stalled open would make the release wait for
    // the whole of it.
    ids.setOpenWait(std::chrono::milliseconds(20));
    FMOD::Sound* stalled = open("level1/audio/sfx.fsb");
    ids.addSound(stalled);
    ids.releaseAllSounds();
    EXPECT_EQ(ids.getSoundCount(), 0u);
    EXPECT_TRUE(log_.has({"sound 1", "still opening"}));
    platform::fmod::stallSoundOpens(false);
    stalled->release();
}
}  // namespace
