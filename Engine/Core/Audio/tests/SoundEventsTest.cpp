/*
 * Drives the FMOD tool layer through the fixture's groups, sfx/hud and sfx/weapons/guns: fetching,
 * placing, stealing, starting and describing events, then the random helper. Tests that touch
 * events call start() first; the velocity and random tests work on plain numbers and need no
 * project. Failed lookups leave a line in getTempVector(), which the tests count to tell a
 * reported failure from a silent one. FMODSoundTools::isValidEvent() is how they tell a live
 * handle from one that was freed or stolen.
 */
#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::FMODSoundTools;

TEST_F(SoundToolsTest, FetchesRecordFailuresButNotAFullPool) {
    start();
    FMOD::EventGroup* hud = tools().getSingleEventGroup("sfx/hud", false, "t");
    ASSERT_NE(hud, nullptr);
    // The failed fetch leaves one line naming the group, the event, the caller's tag and FMOD's
    // error number.
    EXPECT_EQ(tools().getSingleEvent(hud, "missing", 0, "tag"), nullptr);
    ASSERT_EQ(tools().getTempVector().size(), 1u);
    EXPECT_EQ(tools().getTempVector()[0], "group: sfx/hud event: missing file: tag cause: getEvent() - [" +
                                              std::to_string(FMOD_ERR_EVENT_NOTFOUND) + "]");
    EXPECT_NE(tools().getSingleEvent(hud, "limited", 0, "tag"), nullptr);
    // The event allows one playback and the line above holds it, so this fetch gives null. A full
    // pool is an ordinary outcome in play and adds no line, so the count stays at 1.
    EXPECT_EQ(tools().getSingleEvent(hud, "limited", 0, "tag"), nullptr) << "one playback, which fails when taken";
    EXPECT_EQ(tools().getTempVector().size(), 1u);
    // A negative index also gives null without a report.
    EXPECT_EQ(tools().getSingleEventByIndex(hud, -1, 0, "tag"), nullptr);
    EXPECT_EQ(tools().getTempVector().size(), 1u);
    FMOD::Event* byIndex = tools().getSingleEventByIndex(hud, 0, 0, "tag");
    EXPECT_EQ(tools().getEventName(byIndex), "tone");
}

TEST_F(SoundToolsTest, VelocityFollowsTheFrameTimeAndTheSign) {
    // Before a frame clock is set, the frame time is the expected one, 1/40 s or 25 ms.
    EXPECT_FLOAT_EQ(tools().getLastFrameTime(), 1.0f / 40.0f);
    const Point3D zero;
    // Plain division would give 1 / 0.025 = 40 here, but a second position at the origin yields no
    // velocity.
    EXPECT_EQ(tools().calculateVelocity(Point3D(1, 0, 0), zero).x, 0.0f);
    tools().setFrameClock(0.0f, 0.0);
    // The result is first minus second over the frame time: (2 - 1) / 0.025 = 40. The sign is
    // turned round because inversion is on until it is switched off below.
    EXPECT_FLOAT_EQ(tools().calculateVelocity(Point3D(2, 0, 0), Point3D(1, 0, 0)).x, -40.0f)
        << "a first frame of no time uses the expected frame time";
    // With a 20 ms frame the same step of one unit gives 1 / 0.02 = 50, negated to -50.
    tools().setFrameClock(20.0f, 0.0);
    const Point3D v = tools().calculateVelocity(Point3D(2, 0, 0), Point3D(1, 0, 0));
    EXPECT_FLOAT_EQ(v.x, -50.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    tools().setInvertCamDopplerVector(false);
    EXPECT_FLOAT_EQ(tools().calculateVelocity(Point3D(2, 0, 0), Point3D(1, 0, 0)).x, 50.0f);
    // With the camera Doppler effect off, the step that gave 50 gives 0.
    tools().setUseCamDopplerEffect(false);
    EXPECT_EQ(tools().calculateVelocity(Point3D(2, 0, 0), Point3D(1, 0, 0)).x, 0.0f);
    EXPECT_EQ(tools().calculateVelocity(Point3D(NAN, 0, 0), Point3D(1, 0, 0)).x, 0.0f);
}

TEST_F(SoundToolsTest, PlacementDropsNaNsBeforeTheLibrary) {
    start();
    FMOD::Event* tone = tools().getSingleEvent(tools().getSingleEventGroup("sfx/hud", false, "t"), "tone", 0, "t");
    tools().setEvent3DPositionAndVelocity(tone, Point3D(1, 2, 3), Point3D(4, 5, 6));
    // Position and velocity are checked apart: the good position 7 goes through while the NaN
    // velocity is dropped, so the x velocity of 4 from the call before remains.
    tools().setEvent3DPositionAndVelocity(tone, Point3D(7, 8, 9), Point3D(NAN, 0, 0));
    FMOD_VECTOR pos{}, vel{};
    tone->get3DAttributes(&pos, &vel);
    EXPECT_EQ(pos.x, 7.0f);
    EXPECT_EQ(vel.x, 4.0f) << "a NaN velocity leaves the old one";
    // Here the position itself is NaN, so the event stays at 7.
    tools().setEvent3DPositionAndVelocityZero(tone, Point3D(NAN, 0, 0));
    tone->get3DAttributes(&pos, &vel);
    EXPECT_EQ(pos.x, 7.0f);
    tools().setEvent3DPositionAndVelocityZero(tone, Point3D(1, 1, 1));
    tone->get3DAttributes(&pos, &vel);
    EXPECT_EQ(vel.x, 0.0f);
    tools().setEventPropertyForSingleEvent(tone, FMOD_EVENTPROPERTY_3D_DOPPLERSCALE, 0.25f);
    float doppler = 0.0f;
    // The last argument asks for this instance's own value, which is where the property was set.
    tone->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_DOPPLERSCALE, &doppler, true);
    EXPECT_EQ(doppler, 0.25f);
    // A null event must simply be ignored; the test passes this step by returning from the call.
    tools().setEvent3DPositionAndVelocity(nullptr, Point3D(1, 1, 1), Point3D());
}

TEST_F(SoundToolsTest, StealingKeepsAValidEventAndReplacesAStolenOne) {
    start();
    FMOD::EventGroup* guns = tools().getSingleEventGroup("sfx/weapons/guns", false, "t");
    FMOD::Event* first = tools().getSingleEvent(guns, "shot", 0, "t");
    sound::StealEvent out;
    // The handle passed in is still valid, so the same event comes back, moved to the new
    // position, and no second playback is taken.
    tools().getEventByNameStealEventIfQuietest(guns, "shot", Point3D(1, 0, 0), first, out, 0);
    EXPECT_EQ(out.invalid_, 0u);
    EXPECT_EQ(out.event_, first);
    FMOD_VECTOR pos{};
    first->get3DAttributes(&pos, nullptr);
    EXPECT_EQ(pos.x, 1.0f);
    // Freeing the data makes the handle stale, so the next call has to fetch another event instead
    // of returning the one it was given.
    guns->freeEventData(first);
    tools().getEventByIndexStealEventIfQuietest(guns, 0, Point3D(2, 0, 0), first, out, 0);
    EXPECT_EQ(out.invalid_, 0u);
    ASSERT_NE(out.event_, first);
    EXPECT_TRUE(FMODSoundTools::isValidEvent(out.event_));
    FMOD::Event* stolen = out.event_;
    guns->freeEventData(stolen);
    // "shot" has a maximum of one playback. With holder taking it, the call below can succeed only
    // at holder's expense, which the check on holder confirms.
    FMOD::Event* holder = tools().getSingleEvent(guns, "shot", 0, "t");
    ASSERT_NE(holder, nullptr);
    tools().getEventByNameStealEventIfQuietest(guns, "shot", Point3D(3, 0, 0), stolen, out, 0);
    EXPECT_EQ(out.invalid_, 0u) << "steal-quietest takes the one playback";
    EXPECT_FALSE(FMODSoundTools::isValidEvent(holder));
    // Without a group there is nothing to fetch from: invalid_ becomes 1 and event_ is the stale
    // handle that was passed in, so callers must look at invalid_ before using event_.
    tools().getEventByIndexStealEventIfQuietest(nullptr, 0, Point3D(), stolen, out, 0);
    EXPECT_EQ(out.invalid_, 1u);
    EXPECT_EQ(out.event_, stolen);
}

TEST_F(SoundToolsTest, StartOperationsPlayAndKeyOffEndsASustain) {
    start();
    tools().startFmod2DEvent("sfx/hud", "tone", 0.0f, 0);
    tools().startSingleFmod3DEvent("sfx/weapons/guns", "shot", 0.0f, Point3D(0, 0, 1), 0);
    // This group does not exist, so the call adds no channel and the count of 2 comes from the two
    // starts above.
    tools().startFmod2DEvent("sfx/nowhere", "tone", 0.0f, 0);
    int playing = 0;
    tools().getSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 2);
    FMOD::Event* tone = tools().getSingleEvent(tools().getSingleEventGroup("sfx/hud", false, "t"), "tone", 0, "t");
    tone->start();
    mix(10);
    EXPECT_EQ(tools().getEventState(tone), 24u);
    // The stop follows the key-off, so the ready state checked next is the outcome of both calls.
    tools().keyOff(tone, "cycle");
    tools().stopSingleFmodEvent(tone);
    EXPECT_EQ(tools().getEventState(tone), FMOD_EVENT_STATE_READY);
    // A null event has no state bits, which sets it apart from a ready one.
    EXPECT_EQ(tools().getEventState(nullptr), 0u);
}

TEST_F(SoundToolsTest, DefinitionsResolveWithOrWithoutAnInstance) {
    start();
    sound::FMOD_EventDefinition def;
    // An info-only request fills in the group, index, playback limit and properties but leaves
    // event_ null, so it uses up no playback.
    tools().getFMODEventDefinition(def, "sfx/hud", "tone", true, "tag", "engine", FMOD_EVENT_INFOONLY);
    EXPECT_NE(def.group_, nullptr);
    EXPECT_EQ(def.event_, nullptr) << "mode 4 fetches no instance";
    EXPECT_EQ(def.event_index_, 0);
    EXPECT_EQ(def.max_playbacks_, 4);
    EXPECT_EQ(def.oneshot_, 0);
    EXPECT_TRUE(def.properties_read_);
    EXPECT_EQ(def.streamed_, 0u);
    EXPECT_EQ(def.category_, "engine");
    // The same definition is filled again in the default mode, and this time it gets a live
    // instance.
    tools().getFMODEventDefinition(def, "sfx/hud", "tone", false, "tag", "default", FMOD_EVENT_DEFAULT);
    EXPECT_TRUE(FMODSoundTools::isValidEvent(def.event_));

    // A failed lookup still keeps the group name that was asked for, while group_ stays null and
    // the index is -1. One line is reported.
    sound::FMOD_EventDefinition missing;
    tools().getFMODEventDefinition(missing, "sfx/none", "tone", false, "tag", "x", 0);
    EXPECT_EQ(missing.group_, nullptr);
    EXPECT_EQ(missing.event_index_, -1);
    EXPECT_EQ(missing.group_name_, "sfx/none");
    EXPECT_EQ(tools().getTempVector().size(), 1u);

    // The value 5 is a marker. properties_read_ is already true from the calls above, so a second
    // reading would overwrite it and the check would fail.
    def.max_distance_ = 5.0f;
    tools().getFMODEventDefinitionInfoOnly("sfx/hud", "tone", false, def, "default");
    EXPECT_EQ(def.max_distance_, 5.0f) << "properties already read are not read again";
    // Only a group handle is given here, so the full path in group_name_ has to be worked out from
    // the handle.
    sound::FMOD_EventDefinition byHandle;
    tools().getFMODEventDefinitionByGroupHandle(byHandle, tools().getSingleEventGroup("sfx/weapons/guns", false, "t"),
                                                "shot", false, "default");
    EXPECT_EQ(byHandle.group_name_, "sfx/weapons/guns");
    EXPECT_TRUE(FMODSoundTools::isValidEvent(byHandle.event_));
}

TEST_F(SoundToolsTest, EventNamesIndicesAndInformation) {
    start();
    EXPECT_EQ(tools().getEvetnIndexByGroupName("sfx/hud", "tone"), 0);
    // A miss looks different in each lookup: -1 for an index, an empty string for a name, and 1
    // for a wave bank type.
    EXPECT_EQ(tools().getEvetnIndexByGroupName("sfx/hud", "none"), -1);
    EXPECT_EQ(tools().getEventNameByGroupAndIndex("sfx/hud", 0), "tone");
    EXPECT_EQ(tools().getEventNameByGroupAndIndex("sfx/hud", 5), "");
    EXPECT_EQ(tools().getWavebankTypeByEventName("sfx/hud", "tone", 0), 2);
    EXPECT_EQ(tools().getWavebankTypeByEventName("sfx/hud", "none", 0), 1);
    EXPECT_EQ(tools().getFMODEventMode(tools().getSingleEventGroup("sfx/hud", false, "t"), "tone"), 0u);
    const FMOD_EVENT_INFO info = tools().getFMODEventInfoByEventName("sfx/hud", "tone", 0);
    EXPECT_EQ(info.lengthms, 1000);
    FMOD::EventGroup* guns = tools().getSingleEventGroup("sfx/weapons/guns", false, "t");
    FMOD::Event* shot = tools().getSingleEvent(guns, "shot", 0, "t");
    EXPECT_EQ(tools().getMaxPlaybacks(shot), 1);
    // After this the handle is stale, and the queries must answer "INVALID" and 0 instead of
    // reading through it.
    guns->freeEventData(shot);
    EXPECT_EQ(tools().getEventName(shot), "INVALID");
    EXPECT_EQ(tools().getMaxPlaybacks(shot), 0);
}

TEST(SoundRandom, RangesIncludeBothEndsAndAnEmptyRangeGivesZero) {
    // Equal bounds give 0, not the bound itself: the range from 2 to 2 yields 0, as does the
    // reversed range from 3 to 1.
    EXPECT_EQ(FMODSoundTools::randomRange(2.0f, 2.0f), 0.0f);
    EXPECT_EQ(FMODSoundTools::randomRange(3.0f, 1.0f), 0.0f);
    EXPECT_EQ(FMODSoundTools::randomRange(-3.0f, -3.0f), 0.0f);
    // The fixed seed makes the run repeatable. A draw of 32 or less lands under 0.001, since 32 /
    // 32767 is about 0.00098; that is 33 values in 32768, or about a hundred hits in 100000 draws.
    // The upper end works the same way.
    crt_srand(1);
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float r = FMODSoundTools::randomRange(0.0f, 1.0f);
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
    crt_srand(7);
    const float a = FMODSoundTools::randomRange(0.0f, 10.0f);
    crt_srand(7);
    EXPECT_EQ(FMODSoundTools::randomRange(0.0f, 10.0f), a) << "the game's own random sequence";
    // The draw is the C runtime's next value scaled onto the range.
    crt_srand(7);
    // The third seeding with 7 makes this the same draw that produced a. A draw of 16384, for
    // example, would scale to about 5.0.
    const int drawn = crt_rand();
    EXPECT_FLOAT_EQ(a, static_cast<float>(drawn) * (1.0f / 32767.0f) * 10.0f);
    EXPECT_TRUE(FMODSoundTools::checkLastStringPosition("sfx/turret/", '/'));
    EXPECT_FALSE(FMODSoundTools::checkLastStringPosition("sfx/turret", '/'));
    // An empty string has no last character, so the answer must be false without an index into it.
    EXPECT_FALSE(FMODSoundTools::checkLastStringPosition("", '/'));
}
}  // namespace
