// The music player over the stand-in: a bank of three short tracks played through the
// programmer-sound events of "music/programmer".
#include "Audio/FMODJukeboxPlayer.h"
#include "SoundToolsFixture.h"
#include "Kernel/ByteWriter.h"
#include "TestSupport/Eventually.h"

namespace {
using sound::FMODJukeboxPlayer;
using sound::JukeboxPlaylistEntry;

// Both events use the same programmer sound name and differ in looping, which the second argument
// of startPlaylist() asks for. No fade is set here, so tests on this project need not allow for
// one.
const char* kMusicProject = R"(<soundproject name="music">
  <category name="music"/>
  <category name="voice_over"/>
  <group name="programmer">
    <event name="track" programmer="music_track" category="music"/>
    <event name="track_loop" programmer="music_track" category="music" loop="true"/>
  </group>
</soundproject>)";

// The shipped project's tracks: a track let go fades out on one playback while the next starts on the other.
const char* kFadingMusicProject = R"(<soundproject name="music">
  <category name="music"/>
  <category name="voice_over"/>
  <group name="programmer">
    <event name="track" programmer="music_track" category="music" max_playbacks="2" fadeout="250"/>
    <event name="track_loop" programmer="music_track" category="music" loop="true" max_playbacks="2"
           fadeout="250"/>
  </group>
</soundproject>)";

// The pitch tells which track is heard. A 20 ms block holds 6, 12 or 24 whole cycles of these
// tones, so toneLevel() can measure one track while another sounds without picking up the other.
constexpr float kTrackHz[] = {300.0f, 600.0f, 1200.0f};
constexpr float kTrackSeconds = 0.1f;
// At 20 ms a frame, a track of 0.1 s lasts five frames, which the spacing checks below rely on.
constexpr double kFrameMs = 20.0;

// Puts the bank, the track id file and the event project on disk before the sound tools start,
// then creates the player without opening it. A test calls open(), or changes the files first and
// calls init() itself.
class JukeboxTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        platform::fmod::SoundBankBuilder bank;
        for (size_t i = 0; i < std::size(kTrackHz); ++i) {
            bank.add("track" + std::to_string(i),
                     platform::fmod::encodeWav(audiotest::sine(kTrackHz[i], kTrackSeconds, 48000), 1, 48000));
        }
        std::filesystem::create_directories(folder_ / "media/sound/pc_fsb");
        bank.write(folder_ / "media/sound/pc_fsb/music_bank00.soundbank");
        // Each id is the index of a sub-sound in the bank, so this list has to follow the order of
        // the add() calls above.
        writeTrackIds({{0, "track0"}, {1, "track1"}, {2, "track2"}});
        writeProject("music", "music", project());
        ASSERT_TRUE(tools().init(false));
        std::string path = "music", name = "music";
        ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
        player_ = std::make_unique<FMODJukeboxPlayer>(nullptr);
    }
    void TearDown() override {
        // The player goes first, because the base class then takes down the sound tools it plays
        // through.
        player_.reset();
        SoundToolsTest::TearDown();
    }
    // Called from SetUp(), after construction, so the override of a derived fixture is the one
    // that takes effect.
    virtual const char* project() const { return kMusicProject; }
    void writeTrackIds(const std::vector<sound::JukeboxTrack>& tracks) {
        const std::vector<uint8_t> bytes = FMODJukeboxPlayer::writeMusicTrackIds(tracks);
        folder_.write("media/sound/musictrack_ids.bin", std::string(bytes.begin(), bytes.end()));
    }
    // Starts the player and waits for its bank to open; the tracks are known at once.
    void open() {
        player_->init("");
        ASSERT_TRUE(player_->isActive());
        // The bank opens in the background and update() notices the result, so the wait itself has
        // to call it. A failed ASSERT in this helper returns from open() only; the test body goes
        // on.
        ASSERT_TRUE(eventually([&] {
            player_->update(0.0f);
            return !player_->getTracks().empty();
        }));
        ASSERT_TRUE(player_->isReady());
    }
    // One frame as the back end runs it: the player, then the mix.
    std::vector<float> frame() {
        player_->update(static_cast<float>(kFrameMs));
        return mix(kFrameMs);
    }
    std::vector<JukeboxPlaylistEntry> entries(std::initializer_list<int> indices) {
        std::vector<JukeboxPlaylistEntry> list;
        // The bpm carries the index, so a test can tell which entry plays: track 2 reports 102.
        // The strings stay empty, which makes the player report the track's own name.
        for (int i : indices) list.push_back(JukeboxPlaylistEntry{"", "", i, 100 + i});
        return list;
    }

    std::unique_ptr<FMODJukeboxPlayer> player_;
};

TEST_F(JukeboxTest, TheTrackListComesFromTheTrackIdFile) {
    open();
    EXPECT_EQ(player_->getTracks(), (std::vector<sound::JukeboxTrack>{{0, "track0"}, {1, "track1"}, {2, "track2"}}));
    EXPECT_EQ(player_->getCurrentPlaylistName(), "NO_PLAYLIST");
}

TEST_F(JukeboxTest, WithoutTheBankFileThePlayerStaysInactive) {
    std::filesystem::remove(folder_ / "media/sound/pc_fsb/music_bank00.soundbank");
    player_->init("");
    EXPECT_TRUE(eventually([&] {
        player_->update(0.0f);
        return !player_->isActive();
    })) << "the failed open is seen by the update";
    EXPECT_FALSE(player_->isReady());
    EXPECT_EQ(player_->getBank(), nullptr);
}

TEST_F(JukeboxTest, APlaylistPlaysEntryAfterEntrySixteenUpdatesApart) {
    open();
    player_->setPlaylist("GAMEPLAY_PLAYLIST", entries({0, 1, 2}), false);
    ASSERT_TRUE(player_->selectPlaylist("GAMEPLAY_PLAYLIST", false, 0));
    player_->startPlaylist(true, false);
    std::vector<int> startedAt;  // frames
    bool wasPlaying = false;
    // Three entries but four starts: the fourth shows that the list begins again. Four starts lie
    // at most 3 x 23 = 69 frames apart, so 120 frames are ample and still end the loop if nothing
    // plays.
    for (int f = 0; f < 120 && startedAt.size() < 4; ++f) {
        const std::vector<float> out = frame();
        const bool playing = audiotest::rms(out, 0) > 0.01;
        // A start is the frame where sound follows silence; the silent gap between two tracks is
        // what makes each one countable.
        if (playing && !wasPlaying) startedAt.push_back(f);
        wasPlaying = playing;
    }
    ASSERT_EQ(startedAt.size(), 4u);
    // A 100 ms track lasts five or six frames; the next starts 16 updates after its release.
    for (size_t i = 1; i < startedAt.size(); ++i) {
        // The gap of 16 plus five to seven frames of track puts two starts 21 to 23 frames apart.
        EXPECT_GE(startedAt[i] - startedAt[i - 1], 16 + 5);
        EXPECT_LE(startedAt[i] - startedAt[i - 1], 16 + 7);
    }
}

TEST_F(JukeboxTest, EachEntryPlaysItsOwnTrack) {
    open();
    player_->setPlaylist("INTRO_PLAYLIST", entries({2, 0}), false);
    player_->selectPlaylist("INTRO_PLAYLIST", false, 0);
    player_->playPlaylist(false);
    EXPECT_TRUE(player_->isPlaylistActive());
    // 60 ms lie within the first 100 ms track, so the block holds entry 0 alone. That entry names
    // track 2, so 1200 Hz is expected, give or take 6 Hz.
    const std::vector<float> first = mix(60);
    EXPECT_NEAR(audiotest::frequency(first, 0), kTrackHz[2], kTrackHz[2] * 0.005);
    EXPECT_TRUE(player_->isTrackPlaying());
    EXPECT_EQ(player_->getCurrentTrackBpm(), 102);
    EXPECT_EQ(player_->getCurrentTrackName(), "track2") << "an entry without a name reports its track's";
    player_->stopTrack(true);
    EXPECT_FALSE(player_->isTrackPlaying());
}

class FadingJukeboxTest : public JukeboxTest {
protected:
    const char* project() const override { return kFadingMusicProject; }
};

// The level of a tone in the left channel of a block (its Fourier coefficient's magnitude, the amplitude).
double toneLevel(const std::vector<float>& interleaved, float hz) {
    double re = 0.0, im = 0.0;
    // Samples alternate left and right, so a stereo block has half as many frames as values.
    const size_t frames = interleaved.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * 3.14159265358979 * hz * static_cast<double>(i) / 48000.0;
        re += interleaved[2 * i] * std::cos(phase);
        im += interleaved[2 * i] * std::sin(phase);
    }
    // The factor 2 / frames turns the sum into an amplitude: a sine of height 0.5 over whole
    // cycles gives 0.5. An empty block gives 0 and avoids the division by zero.
    return frames ? 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(frames) : 0.0;
}

// The menu's music stopped and the race's played in the next frame, or another playlist started: the old track
// fades out (under the new one, or before it) instead of being cut, which clicks, and its end leaves the new
// one playing, not started again.
TEST_F(FadingJukeboxTest, ATrackLetGoFadesOutUnderTheNextOneWhichPlaysOnAfterIt) {
    for (const bool byStart : {false, true}) {
        SCOPED_TRACE(byStart ? "another playlist started" : "a stop asked for, then another playlist played");
        open();
        player_->setPlaylist("INTRO_PLAYLIST", entries({0}), false);
        player_->setPlaylist("GAMEPLAY_PLAYLIST", entries({1}), false);
        ASSERT_TRUE(player_->selectPlaylist("INTRO_PLAYLIST", false, 0));
        player_->startPlaylist(false, true);  // looping tracks, so only the switch ends the first
        for (int i = 0; i < 4; ++i) frame();
        const double before = toneLevel(frame(), kTrackHz[0]);
        ASSERT_GT(before, 0.3);
        if (byStart) {
            ASSERT_TRUE(player_->selectPlaylist("GAMEPLAY_PLAYLIST", false, 0));
            player_->startPlaylist(false, true);
        } else {
            // The stop is only a request, so a frame has to run for an update to act on it before
            // the next playlist is played.
            player_->requestStop(false);
            frame();
            player_->setCurrentPlaylist("GAMEPLAY_PLAYLIST");
            // Unlike startPlaylist(), which leaves the start to a later update, playPlaylist()
            // starts its track at once, so here the two tracks overlap.
            player_->playPlaylist(false);
        }
        const std::vector<float> first = frame();
        // At most 40 ms of the 250 ms fade have passed by the end of this block, so well over half
        // the level must be left, where a cut would leave almost none.
        EXPECT_GT(toneLevel(first, kTrackHz[0]), before * 0.6) << "the old track is not cut";
        // Played at once, the new track is the player's from the first frame; started, it follows the fade.
        FMOD::Event* held = player_->getCurrentEvent();
        int changes = 0;
        for (int i = 0; i < 25; ++i) {
            const std::vector<float> out = frame();
            // A started playlist swaps the event once, when its track follows the fade. A played
            // one already holds its event, so a change there would mean that the end of the old
            // track restarted the new one.
            if (player_->getCurrentEvent() != held) ++changes;
            held = player_->getCurrentEvent();
            // When i is 15, at least 16 frames or 320 ms have gone by since the switch, which is
            // longer than the fade.
            if (i >= 15) {
                EXPECT_LT(toneLevel(out, kTrackHz[0]), 0.01) << "faded out by 350 ms, frame " << i;
                EXPECT_GT(toneLevel(out, kTrackHz[1]), 0.3) << "the new track plays on, frame " << i;
            }
        }
        EXPECT_TRUE(player_->isTrackPlaying());
        EXPECT_EQ(changes, byStart ? 1 : 0) << "the new track is not started again when the old one ends";
        EXPECT_EQ(player_->getCurrentTrackName(), "track1");
        // The player is released so that the second round's open() begins from a closed bank.
        player_->release();
    }
}

TEST_F(JukeboxTest, PlaylistsDropEntriesOutsideTheTrackListAndEmptyOnesGo) {
    open();
    // Ids are checked against the three tracks that open() made known, so 0 to 2 are valid.
    // WON_PLAYLIST loses id 7 and keeps one entry, LOST_PLAYLIST loses its only one, and the last
    // element names no playlist and is logged.
    player_->loadMusicTracksFromXML(R"(<MUSIC_TRACK playlist="WON_PLAYLIST" track_name="win" track_id="1" bpm="90"/>
        <MUSIC_TRACK playlist="WON_PLAYLIST" track_id="7"/>
        <MUSIC_TRACK playlist="LOST_PLAYLIST" track_id="-1"/>
        <MUSIC_TRACK track_id="0"/>)");
    const std::vector<JukeboxPlaylistEntry> won = player_->getPlaylist("WON_PLAYLIST");
    ASSERT_EQ(won.size(), 1u);
    EXPECT_EQ(won[0].track_name, "win");
    EXPECT_EQ(won[0].track_index, 1);
    EXPECT_EQ(won[0].bpm, 90);
    EXPECT_TRUE(player_->getPlaylist("LOST_PLAYLIST").empty());
    EXPECT_TRUE(log_.has({"MUSIC_TRACK without \"playlist\""}));
    player_->setPlaylist("BAD", entries({5, -2}), false);
    EXPECT_FALSE(player_->selectPlaylist("BAD", false, 0)) << "a playlist of invalid entries is removed";
    EXPECT_EQ(player_->getCurrentPlaylistName(), "NO_PLAYLIST");
    player_->setPlaylist("WON_PLAYLIST", entries({0, 2}), false);
    EXPECT_EQ(player_->getPlaylist("WON_PLAYLIST").size(), 1u) << "without replace nothing is added";
    // Replacing does not append: the list has 2 entries afterwards, not 1 + 2 = 3.
    player_->setPlaylist("WON_PLAYLIST", entries({0, 2}), true);
    EXPECT_EQ(player_->getPlaylist("WON_PLAYLIST").size(), 2u);
}

TEST_F(JukeboxTest, SkipsMoveThePositionAndASecondSkipWaitsForTheFirst) {
    open();
    player_->setPlaylist("P", entries({0, 1, 2, 0}), false);
    player_->selectPlaylist("P", false, 0);
    player_->playPlaylist(false);
    mix(20);
    // The position names the entry to play next, not the one being heard: entry 0 plays and the
    // position is already 1. That is why going back takes two steps.
    EXPECT_EQ(player_->getPosition(), 1);
    player_->skipToPreviousTrack();
    EXPECT_EQ(player_->getPosition(), 3) << "1 - 2 + 4: the last entry plays next";
    player_->skipToPreviousTrack();
    EXPECT_EQ(player_->getPosition(), 3) << "a skip already pending does nothing";
    // A pending skip blocks the other direction as well. No update runs between these calls, so
    // the first skip is still waiting.
    player_->skipToNextTrack();
    EXPECT_EQ(player_->getPosition(), 3);
    // The failed call still has an effect: "P" stays the current playlist, but its position goes
    // back to the start.
    EXPECT_FALSE(player_->selectPlaylist("ABSENT", false, 0));
    EXPECT_EQ(player_->getPosition(), 0) << "another name resets the position even when it does not exist";
    EXPECT_EQ(player_->getCurrentPlaylistName(), "P");
}

TEST_F(JukeboxTest, ASilentMusicCategoryStopsTheTrackAndStartsNone) {
    open();
    player_->setPlaylist("P", entries({0, 1}), false);
    player_->selectPlaylist("P", false, 0);
    player_->startPlaylist(false, true);  // looping tracks do not end by themselves
    frame();
    EXPECT_GT(audiotest::rms(frame(), 0), 0.01);
    // A category volume of 0.01 already counts as silent for the player, so it need not be exactly
    // 0 for the track to be stopped.
    tools().getFMODEventCategory("music")->setVolume(0.01f);
    for (int i = 0; i < 5; ++i) frame();
    // The volume goes back up without an update in between, so the next check sees the stop itself
    // and not a fresh start.
    tools().getFMODEventCategory("music")->setVolume(1.0f);
    EXPECT_FALSE(player_->isTrackPlaying());
    tools().getFMODEventCategory("music")->setVolume(0.01f);
    // Exactly 0 is expected, not just a quiet block: a track still playing at 0.01 of its level
    // would leave a small value.
    EXPECT_EQ(audiotest::rms(frame(), 0), 0.0);
    tools().getFMODEventCategory("music")->setVolume(1.0f);
    // This frame gives the player an update in which to start a track; the next one is measured.
    frame();
    EXPECT_GT(audiotest::rms(frame(), 0), 0.01) << "play goes on once the category is heard again";
}

TEST_F(JukeboxTest, ReleaseClosesTheBankAndALaterInitOpensItAgain) {
    int before = 0;
    // Read before the bank opens, so memory that release() fails to give back shows in the second
    // reading once it exceeds the 4096 bytes allowed for event instances.
    FMOD_Memory_GetStats(&before, nullptr);
    open();
    player_->release();
    EXPECT_FALSE(player_->isActive());
    int after = 0;
    FMOD_Memory_GetStats(&after, nullptr);
    EXPECT_LE(after, before + 4096) << "only event instances stay counted";
    open();
    EXPECT_EQ(player_->getTracks().size(), 3u);
}
}  // namespace

namespace {
float speaker(FMOD::Event* event, int property) {
    // A level of -1 means no event, or a property that could not be read. It matches none of the
    // expected levels, so a missing event fails a comparison and is not dereferenced.
    float level = -1.0f;
    if (event) event->getPropertyByIndex(property, &level, true);
    return level;
}

TEST_F(JukeboxTest, TheWonPlaylistHasItsOwnSpeakerMixAndOthersGetTheEventsBack) {
    open();
    // Both playlists hold the same track, so the name of the playlist is the only thing that can
    // make their levels differ.
    player_->setPlaylist("WON_PLAYLIST", entries({0}), false);
    player_->setPlaylist("GAMEPLAY_PLAYLIST", entries({0}), false);
    player_->selectPlaylist("WON_PLAYLIST", false, 0);
    player_->playTrack(0);
    EXPECT_EQ(speaker(player_->getCurrentEvent(), FMOD_EVENTPROPERTY_SPEAKER_L), 0.55f);
    EXPECT_EQ(speaker(player_->getCurrentEvent(), FMOD_EVENTPROPERTY_SPEAKER_RR), 0.55f);
    EXPECT_EQ(speaker(player_->getCurrentEvent(), FMOD_EVENTPROPERTY_SPEAKER_LFE), 1.0f) << "the LFE is left alone";
    const double won = audiotest::rms(mix(40), 0);
    player_->stopTrack(true);
    player_->selectPlaylist("GAMEPLAY_PLAYLIST", false, 0);
    player_->playTrack(0);
    // The levels are set on the event, so the 0.55 of the previous playlist must not remain on the
    // one played now.
    EXPECT_EQ(speaker(player_->getCurrentEvent(), FMOD_EVENTPROPERTY_SPEAKER_L), 1.0f);
    const double gameplay = audiotest::rms(mix(40), 0);
    // The tolerance of 1.16 percent is about 0.1 dB and accepts ratios from roughly 0.544 to
    // 0.556.
    EXPECT_NEAR(won / gameplay, 0.55, 0.55 * 0.0116) << "front left carries the level into the left ear";
}
}  // namespace

namespace {
TEST_F(JukeboxTest, RequestsRaiseTheMusicFromItsBaseUpToTheEventsOwnVolume) {
    open();
    player_->setPlaylist("P", entries({0}), false);
    player_->selectPlaylist("P", false, 0);
    player_->startPlaylist(false, true);
    frame();
    ASSERT_TRUE(player_->isTrackPlaying());
    EXPECT_FLOAT_EQ(player_->getVolume(), 1.0f) << "without requests the music plays at the event's own volume";
    player_->setBaseVolume(0.3f);
    player_->setVolumeRequestsActive(true);
    frame();  // the target starts from the new base from the next frame on
    // Requests are not added up. The larger one, 0.5, covers half the way from the base to the
    // event's volume: 0.3 + 0.7 x 0.5 = 0.65, where a sum of 0.7 would give 0.79.
    player_->addVolumeRequest(0.5f);
    player_->addVolumeRequest(0.2f);
    frame();
    EXPECT_FLOAT_EQ(player_->getVolume(), 0.65f) << "0.3 + 0.7 x the largest request";
    frame();
    EXPECT_FLOAT_EQ(player_->getVolume(), 0.3f) << "requests last one frame";
    // A full request gives 1 with either base, 0.3 + 0.7 x 1 or 1 + 0 x 1, so it does not matter
    // here that a new base counts from the next frame on.
    player_->setBaseVolume(1.0f);
    player_->addVolumeRequest(1.0f);
    frame();
    EXPECT_FLOAT_EQ(player_->getVolume(), 1.0f);
}
}  // namespace

namespace {
using sound::JukeboxTrack;

// Builds a track id file by hand, so that its count can contradict its content. The words are the
// record count and then the track index; the tail is the name with its closing zero. As the tail
// follows all the words, this suits files with no record or one.
std::vector<uint8_t> withHeader(int32_t version, const std::vector<int32_t>& words, const std::string& tail = "") {
    ByteWriter writer;
    writer.enableEndianSwap(false);
    writer.writeBufferValidate(FMODJukeboxPlayer::kTrackIdFileType, version);
    for (int32_t w : words) writer.writeInt(w);
    writer.write8(tail.data(), static_cast<uint32_t>(tail.size()));
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

TEST(MusicTrackIdFile, ReadsBackWhatItWritesAndAcceptsAnyVersion) {
    // The ids are out of order, leave gaps and include an empty name: the reader has to keep the
    // order of the file and take the ids as they stand.
    const std::vector<JukeboxTrack> tracks{{0, "intro_a"}, {4, ""}, {2, "race_c"}};
    const std::vector<uint8_t> bytes = FMODJukeboxPlayer::writeMusicTrackIds(tracks);
    std::vector<JukeboxTrack> read;
    ASSERT_TRUE(FMODJukeboxPlayer::parseMusicTrackIds(bytes.data(), static_cast<uint32_t>(bytes.size()), read));
    EXPECT_EQ(read, tracks);
    const std::vector<uint8_t> empty = withHeader(1, {0});
    EXPECT_TRUE(FMODJukeboxPlayer::parseMusicTrackIds(empty.data(), static_cast<uint32_t>(empty.size()), read));
    EXPECT_TRUE(read.empty()) << "count 0 is a good, empty file";
    // The length of 2 keeps the closing zero in the string; without it the literal would end after
    // the x and the name would have no end.
    const std::vector<uint8_t> version5 = withHeader(5, {1, 3}, std::string("x\0", 2));
    ASSERT_TRUE(FMODJukeboxPlayer::parseMusicTrackIds(version5.data(), static_cast<uint32_t>(version5.size()), read));
    EXPECT_EQ(read, (std::vector<JukeboxTrack>{{3, "x"}}));
}

TEST(MusicTrackIdFile, RefusesCutFilesBadHeadersAndCountsBeyondTheBytesLeft) {
    const std::vector<uint8_t> good = FMODJukeboxPlayer::writeMusicTrackIds({{0, "a"}, {1, "b"}});
    std::vector<uint8_t> badName = good;
    // The type name begins at the first byte of the header, so this one change makes it a foreign
    // file.
    badName[0] = 'X';
    // Each case breaks one thing the parser has to check before it reads on. Cutting 2 bytes, for
    // example, takes away the last name "b" and its closing zero, while the count still promises
    // two records.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"wrong type name", badName},
        {"count far beyond the bytes", withHeader(1, {0x7fffffff})},
        {"negative count", withHeader(1, {-1})},
        {"name without its end", withHeader(1, {1, 0}, "abc")},
    };
    for (const auto& c : cases) {
        // The list starts with an old entry to show that a refused file also empties the output,
        // so a caller is not left with stale or half-read tracks.
        std::vector<JukeboxTrack> read{{9, "stale"}};
        EXPECT_FALSE(FMODJukeboxPlayer::parseMusicTrackIds(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), read))
            << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
    }
}

TEST_F(JukeboxTest, TheWriterListsTheOpenedBanksSubSoundsWithNamesCutToTheBuffer) {
    // Of the 120 characters 99 are kept, which with the closing zero makes 100 bytes.
    const std::string longName(120, 'n');
    platform::fmod::SoundBankBuilder bank;
    bank.add("first", platform::fmod::encodeWav(audiotest::sine(300.0f, 0.05f, 48000), 1, 48000));
    bank.add(longName, platform::fmod::encodeWav(audiotest::sine(300.0f, 0.05f, 48000), 1, 48000));
    bank.write(folder_ / "media/sound/pc_fsb/music_bank00.soundbank");
    std::filesystem::remove(folder_ / "media/sound/musictrack_ids.bin");
    player_->init("");
    // This waits for the bank and not for the tracks, as open() does: without an id file the track
    // list would stay empty and the wait would fail.
    ASSERT_TRUE(eventually([&] {
        player_->update(0.0f);
        return player_->isBankOpen();
    }));
    player_->update(0.0f);
    EXPECT_FALSE(player_->isReady()) << "no id file: no tracks";
    EXPECT_TRUE(log_.has({"musictrack_ids.bin", "cannot be read"}));
    // The writer takes names and indices from the opened bank, so the bank must be open by now. It
    // also fills the player's own track list.
    ASSERT_TRUE(player_->writeMusicTrackIDFile());
    const std::vector<JukeboxTrack> expected{{0, "first"}, {1, std::string(99, 'n')}};
    EXPECT_EQ(player_->getTracks(), expected);
    player_->release();
    open();
    EXPECT_EQ(player_->getTracks(), expected) << "read back from the file the writer made";
}

TEST_F(JukeboxTest, PositionsAndShuffleStartsOutsideThePlaylistAreClamped) {
    open();
    player_->setPlaylist("P", entries({0, 1, 2}), false);
    ASSERT_TRUE(player_->selectPlaylist("P", false, 0));
    player_->playPlaylist(false);
    mix(20);
    player_->stopTrack(true);
    player_->requestStop(true);
    frame();
    // Shrink the list under a position that named its last entry.
    player_->nextIndex();
    player_->nextIndex();
    // Playing entry 0 had moved the position to 1, so two steps forward lead to 2 and then around
    // to 0. The step back goes around again to 2, the last of the three entries.
    ASSERT_EQ(player_->getPosition(), 0);
    player_->previousIndex();
    ASSERT_EQ(player_->getPosition(), 2);
    // Replacing the list does not move the position, so 2 now points past a list of one entry.
    player_->setPlaylist("P", entries({1}), true);
    player_->playPlaylist(false);
    EXPECT_TRUE(player_->isPlaylistActive()) << "an out-of-range position plays the first entry";
    EXPECT_EQ(player_->getPosition(), 0) << "played entry 0, advanced past the one-entry list";
    player_->setPlaylist("S", entries({0, 1, 2, 0, 1}), false);
    // A fixed seed gives the same shuffle on each run.
    crt_srand(7);
    EXPECT_TRUE(player_->selectPlaylist("S", true, -3)) << "a negative start shuffles from the first entry";
    EXPECT_EQ(player_->getPlaylist("S").size(), 5u);
    const std::vector<JukeboxPlaylistEntry> before = player_->getPlaylist("S");
    // Another playlist becomes current in between, so that selecting "S" is a real change again.
    player_->setCurrentPlaylist("P");
    // A start beyond the five entries leaves nothing to shuffle: the call succeeds and the order
    // stays as it was.
    EXPECT_TRUE(player_->selectPlaylist("S", true, 99));
    const std::vector<JukeboxPlaylistEntry> after = player_->getPlaylist("S");
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].track_index, before[i].track_index);
}
}  // namespace
