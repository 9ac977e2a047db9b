// The music nodes: the track event hands its tracks to the player as the intro or the gameplay playlist;
// the action event sets, plays, hooks or stops the music once, or lowers it by the actuators' distance.
#include <gtest/gtest.h>

#include <map>

#include "Audio/tests/RecordingJukeboxPlayer.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "EngineCore/tests/EventNodeFixture.h"
#include "Scene/TriggerActuator.h"
#include "TestSupport/LogCapture.h"

namespace {

class JukeboxEventsTest : public ::testing::Test {
protected:
    // The source is a callable that captures the fixture, so TearDown replaces it with an empty
    // one before player_ is destroyed.
    void SetUp() override {
        jukebox_events::setPlayerSource([this] { return &player_; });
    }
    void TearDown() override { jukebox_events::setPlayerSource({}); }
    RecordingJukeboxPlayer player_;
};

// The map sorts by name, and the indices are deliberately out of step with that order: dust,
// engines, yard gives 3, 1, 2. A playlist sorted by index would fail the checks.
const std::map<std::string, int32_t> kThreeTracks{{"dust", 3}, {"engines", 1}, {"yard", 2}};

TEST_F(JukeboxEventsTest, AnIntroEventAddsTheIntroPlaylistAndEnds) {
    JukeboxTrackEvent intro;
    intro.setJukeboxTrackEventIntro(true);
    intro.setMusicTrackIDs(kThreeTracks);
    intro.setMinVolume(0.3f);
    intro.setJukeboxTrackEventUseActionEvents(true);
    // Activated first, so that the inactive state checked after the scene preparation shows that
    // the event ended itself.
    intro.setActive(true, SourceNodeInfo());
    intro.onScenePrep();
    // Counted before the lookup below, because operator[] on a map would create an empty playlist
    // and hide a missing one.
    ASSERT_EQ(player_.playlists.count(JukeboxTrackEvent::kIntroPlaylist), 1u);
    const auto& list = player_.playlists[JukeboxTrackEvent::kIntroPlaylist];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].track_index, 3) << "in the order of the track names";
    EXPECT_EQ(list[1].track_index, 1);
    EXPECT_EQ(list[2].track_index, 2);
    EXPECT_TRUE(list[0].track_name.empty());
    EXPECT_FALSE(intro.isActive());
    EXPECT_EQ(player_.plays, 0);
    EXPECT_EQ(player_.base, 0.3f);
    EXPECT_TRUE(player_.requests_active);
    intro.onSceneEnd();
    EXPECT_EQ(player_.base, 1.0f) << "put back at scene end";
    EXPECT_FALSE(player_.requests_active);

    // This event shares player_ with the one above, so the single add counted below is the earlier
    // event's; an intro without tracks still ends itself.
    JukeboxTrackEvent empty;
    empty.setJukeboxTrackEventIntro(true);
    empty.setActive(true, SourceNodeInfo());
    empty.onScenePrep();
    EXPECT_EQ(player_.adds, 1) << "no tracks, no playlist";
    EXPECT_FALSE(empty.isActive());
}

TEST_F(JukeboxEventsTest, AGameplayEventAddsItsPlaylistAndStartsItUnlessOnlyHandingItOver) {
    struct Case {
        bool just_init;
        int plays;
    };
    // Both cases must hand over the three tracks. They differ in the start: one play without the
    // flag, none with it.
    for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
        RecordingJukeboxPlayer fresh;
        // The lambda refers to a player that lives for one pass of the loop, so the next pass, or
        // the reset after the loop, has to replace the source before it is called again.
        jukebox_events::setPlayerSource([&] { return &fresh; });
        JukeboxTrackEvent event;
        event.setMusicTrackIDs(kThreeTracks);
        event.setJustInitPlaylist(c.just_init);
        event.onScenePrep();
        EXPECT_EQ(fresh.playlists[JukeboxTrackEvent::kGameplayPlaylist].size(), 3u);
        EXPECT_EQ(fresh.plays, c.plays) << "just init " << c.just_init;
        if (c.plays) {
            EXPECT_EQ(fresh.current, JukeboxTrackEvent::kGameplayPlaylist);
        }
    }
    jukebox_events::setPlayerSource({});
    JukeboxTrackEvent silent;
    silent.setMusicTrackIDs(kThreeTracks);
    silent.onScenePrep();  // no audio engine: nothing to call, nothing breaks
    SUCCEED();
}

// Builds a track record with the fields its version carries: the track list from 2 on, two flags
// from 3, and one more flag each from 4 and 5. The track count is written as given, but at most
// four entries follow, so a huge count yields a small record that claims far more than it holds.
std::vector<uint8_t> trackRecord(int32_t version, uint32_t tracks) {
    ByteWriter writer;
    writer.writeBufferValidate(JukeboxTrackEvent::kRecordName, version);
    writer.writeString("music");
    writer.writeString("NONE");
    writer.writeFloat(0.4f);
    if (version >= 2) {
        writer.writeString("NONE");
        writer.writeInt(static_cast<int32_t>(tracks));
        for (uint32_t i = 0; i < std::min(tracks, 4u); ++i) {
            writer.writeString("t" + std::to_string(i));
            writer.writeInt(static_cast<int32_t>(i));
        }
    }
    if (version >= 3) {
        writer.writeBool(true);
        writer.writeBool(true);
    }
    if (version >= 4) writer.writeBool(true);
    if (version >= 5) writer.writeBool(true);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

bool read(AbstractEvent& event, const std::vector<uint8_t>& record) {
    ByteReader reader(record.data(), static_cast<uint32_t>(record.size()), false);
    return event.onDeserializeEvent(reader);
}

TEST_F(JukeboxEventsTest, OlderTrackRecordsLeaveTheLaterFlagsOff) {
    // A version 3 record stops after its two flags, so the intro and action event flags must keep
    // their default of false, although the helper writes true for each flag it does write.
    JukeboxTrackEvent v3;
    ASSERT_TRUE(read(v3, trackRecord(3, 2)));
    EXPECT_TRUE(v3.getJustInitPlaylist());
    EXPECT_FALSE(v3.getJukeboxTrackEventIntro());
    EXPECT_FALSE(v3.getJukeboxTrackEventUseActionEvents());
    EXPECT_EQ(v3.getMusicTrackIDs().size(), 2u);
    JukeboxTrackEvent v5;
    ASSERT_TRUE(read(v5, trackRecord(5, 3)));
    EXPECT_TRUE(v5.getJukeboxTrackEventIntro());
    EXPECT_TRUE(v5.getJukeboxTrackEventUseActionEvents());
    EXPECT_EQ(v5.getMinVolume(), 0.4f);
    // Writing the version 5 event and reading it back checks that writer and reader agree on the
    // layout, with the track map as the evidence.
    ByteWriter writer;
    ASSERT_TRUE(v5.onSerializeEvent(writer));
    JukeboxTrackEvent back;
    ASSERT_TRUE(read(back, std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize())));
    EXPECT_EQ(back.getMusicTrackIDs(), v5.getMusicTrackIDs());
}

TEST_F(JukeboxEventsTest, DamagedCutAndLyingJukeboxRecordsAreRefused) {
    const std::vector<uint8_t> good = trackRecord(5, 3);
    // Three forged records come first: a version above the newest, a count with almost no entries
    // behind it, and version 0.
    std::vector<std::vector<uint8_t>> bad{trackRecord(6, 3), trackRecord(5, 0x7ffffff0u), trackRecord(0, 0)};
    // Adds each proper prefix of the good record, from zero bytes up to one byte short; the
    // complete record is not among them.
    for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    LogCapture log;
    for (size_t i = 0; i < bad.size(); ++i) {
        JukeboxTrackEvent event;
        // The record carries 0.4, so 0.9 surviving the failed read shows that nothing was stored
        // before the refusal.
        event.setMinVolume(0.9f);
        EXPECT_FALSE(read(event, bad[i])) << "case " << i;
        EXPECT_EQ(event.getMinVolume(), 0.9f) << "case " << i;
        EXPECT_TRUE(event.getMusicTrackIDs().empty());
    }
    EXPECT_EQ(log.count("refused"), bad.size()) << "each refusal logged";
    ByteWriter writer;
    // A version 2 action record that ends after its integer and its float must be refused too.
    writer.writeBufferValidate(JukeboxActionEvent::kRecordName, 2);
    writer.writeInt(1);
    writer.writeFloat(0.5f);
    JukeboxActionEvent action;
    EXPECT_FALSE(read(action, std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize())));
}

// The factors one frame of a distance action sends, for actuators at these offsets from the node.
std::vector<float> factorsFor(RecordingJukeboxPlayer& player, float param, const std::vector<Point3D>& offsets) {
    // The node sits away from the origin, so a distance measured from the world origin instead of
    // from the node would give wrong factors.
    const Point3D node(100, 5, -20);
    // No action is set here: the distance behaviour comes from the event's default action.
    JukeboxActionEvent event;
    event.setActionParam(param);
    event.setPosition(node);
    event_test::StandingActuators actuators;
    for (const Point3D& o : offsets) actuators.add(Point3D(node.x + o.x, node.y + o.y, node.z + o.z));
    const std::vector<TriggerActuatorHolder*>& list = actuators.list();
    event.setActive(true, SourceNodeInfo());
    SourceNodeInfo info;
    event.onStartFrameMove(info, list);
    EXPECT_TRUE(event.isActive()) << "a distance action stays on";
    // Drops whatever the start of the event requested, so the returned list holds the calls of a
    // single frame.
    player.requests.clear();
    event.onFrameMove(info, 16.0f, list);
    return player.requests;
}

TEST_F(JukeboxEventsTest, ADistanceActionLowersTheMusicByHowFarEachActuatorInsideItIs) {
    // The parameter 50 is both the half edge of the cube and the distance at which the factor
    // reaches 0. An offset of 51 on one axis is outside the cube. The offset (40, 40, 0) is inside
    // on each axis, but sqrt(3200) is about 56.6, past 50, so it sends 0. At 10 units an exact
    // distance would give 1 - 10/50 = 0.8; the expected 0.8026 matches a fast distance of about
    // 9.87.
    const std::vector<float> factors =
        factorsFor(player_, 50.0f, {Point3D(10, 0, 0), Point3D(40, 40, 0), Point3D(0, 0, 51), Point3D(0, 0, 0)});
    ASSERT_EQ(factors.size(), 3u) << "the actuator outside the cube gets no call";
    EXPECT_NEAR(factors[0], 0.8026f, 0.0005f) << "10 units by the fast distance";
    EXPECT_EQ(factors[1], 0.0f) << "inside the cube but 56.6 units away";
    EXPECT_NEAR(factors[2], 1.0f, 1e-4f);
    // Even an actuator standing right on the node must cause no call when the parameter is zero or
    // negative.
    for (float param : {0.0f, -5.0f}) {
        EXPECT_TRUE(factorsFor(player_, param, {Point3D(0, 0, 0), Point3D(1, 0, 0)}).empty())
            << "a parameter of " << param << " is no distance volume";
    }
}

TEST_F(JukeboxEventsTest, OneShotActionsActOnceAtEachActivationAndEnd) {
    struct Case {
        JukeboxActionEvent::JbxAction action;
        // A pointer to member lets one loop read a different counter of the player for each
        // action.
        int RecordingJukeboxPlayer::*counter;
    };
    for (const Case& c : {Case{JukeboxActionEvent::ACTION_PLAY, &RecordingJukeboxPlayer::plays},
                          Case{JukeboxActionEvent::ACTION_HOOK, &RecordingJukeboxPlayer::hooks},
                          Case{JukeboxActionEvent::ACTION_STOP, &RecordingJukeboxPlayer::immediate_stops}}) {
        RecordingJukeboxPlayer fresh;
        jukebox_events::setPlayerSource([&] { return &fresh; });
        JukeboxActionEvent event;
        event.setAction(c.action);
        // Two activations must give a count of 2: the action fires once for each, and the event
        // has switched itself off in between.
        for (int i = 0; i < 2; ++i) {
            event.setActive(true, SourceNodeInfo());
            SourceNodeInfo info;
            event.onStartFrameMove(info, {});
            EXPECT_FALSE(event.isActive());
        }
        EXPECT_EQ(fresh.*c.counter, 2) << "action " << c.action;
    }
    RecordingJukeboxPlayer fresh;
    jukebox_events::setPlayerSource([&] { return &fresh; });
    JukeboxActionEvent volume;
    volume.setAction(JukeboxActionEvent::ACTION_SET_VOLUME);
    // For the volume action the parameter is itself the volume, so the player must receive exactly
    // 0.25.
    volume.setActionParam(0.25f);
    SourceNodeInfo info;
    volume.onStartFrameMove(info, {});
    EXPECT_EQ(fresh.volume, 0.25f);
}

}  // namespace
