/*
 * Tests the announcer from its id file up to the sound that is heard. The first tests work on
 * bytes, names and decks alone: parsing the file, filing sub-sounds under announcement names and
 * dealing indices from them. The playback tests then build a real bank on disk, have the announcer
 * make its id file from it, and move time on by hand, since a requested line starts in update()
 * and not in the request. The last ones follow the volume of the effect and engine categories
 * under a line, the final one by measuring the mixed output with sox.
 */
#include "Audio/SoundManagerAnnouncer.h"

#include <cstdlib>
#include <set>

#include "Kernel/ByteWriter.h"
#include "SoundToolsFixture.h"
#include "SoxMeasure.h"
#include "TestSupport/Eventually.h"

namespace {
using sound::SoundManagerAnnouncer;
using Map = SoundManagerAnnouncer::AnnouncementMap;

// The header comes from the engine's own writer, so a hand-built body after it is refused or
// accepted on its own merits.
std::vector<uint8_t> header(int32_t version) {
    ByteWriter writer;
    writer.writeBufferValidate(SoundManagerAnnouncer::kIdFileType, version);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

// Copies the value as it lies in memory, in the machine's byte order; on a little-endian machine 4
// becomes 04 00 00 00.
void appendInt(std::vector<uint8_t>& bytes, int32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + 4);
}

// An entry is its index count, the name with a closing NUL, then the indices. The count comes
// before the name, so a reader knows it before it knows where the indices begin.
void appendEntry(std::vector<uint8_t>& bytes, const std::string& name, const std::vector<int32_t>& indices) {
    appendInt(bytes, static_cast<int32_t>(indices.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    for (int32_t i : indices) appendInt(bytes, i);
}

bool parse(const std::vector<uint8_t>& bytes, Map& map, int32_t& count) {
    return SoundManagerAnnouncer::parseAnnouncementIds(bytes.data(), static_cast<uint32_t>(bytes.size()), map, count);
}

TEST(AnnouncementIdFile, WhatIsWrittenReadsBack) {
    const Map written{{"1st", {0, 1}}, {"last_lap", {4}}, {"post_race_1st", {1}}};
    const std::vector<uint8_t> bytes = SoundManagerAnnouncer::writeAnnouncementIds(written, 7);
    Map read;
    int32_t count = -1;
    ASSERT_TRUE(parse(bytes, read, count));
    EXPECT_EQ(read, written);
    EXPECT_EQ(count, 7);
    // Building the string from a bare pointer stops at the first NUL, so this also shows that the
    // type name is NUL-terminated in the file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "BIN_ANNOUNCEMENT_IDS");
}

TEST(AnnouncementIdFile, AnyVersionEmptyFilesAndTheLaterOfTwoEntries) {
    // The body is an entry count, the entries, and then the number of sub-sounds in the bank.
    // Version 7 here and version 1 below are both accepted.
    std::vector<uint8_t> bytes = header(7);
    appendInt(bytes, 2);
    appendEntry(bytes, "start_go", {1, 2});
    appendEntry(bytes, "start_go", {3});
    appendInt(bytes, 4);
    Map read;
    int32_t count = 0;
    ASSERT_TRUE(parse(bytes, read, count));
    // The second entry replaces the first: the result is {3}, not {1, 2, 3}.
    EXPECT_EQ(read, (Map{{"start_go", {3}}}));
    EXPECT_EQ(count, 4);

    std::vector<uint8_t> empty = header(1);
    appendInt(empty, 0);
    appendInt(empty, 9);
    ASSERT_TRUE(parse(empty, read, count));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(count, 9);
}

TEST(AnnouncementIdFile, CutFilesBadHeadersAndImpossibleCountsAreRefused) {
    const std::vector<uint8_t> good = SoundManagerAnnouncer::writeAnnouncementIds({{"1st", {0, 1}}, {"2nd", {2}}}, 3);
    std::vector<uint8_t> badName = good;
    badName[0] = 'X';
    std::vector<uint8_t> badEndian = good;
    // The type name has 20 characters and a NUL, bytes 0 to 20, so byte 21 is the first one after
    // it.
    badEndian[21] = 7;
    std::vector<uint8_t> hugeEntries = header(1);
    appendInt(hugeEntries, 0x7fffffff);
    appendInt(hugeEntries, 0);
    std::vector<uint8_t> hugeIndices = header(1);
    appendInt(hugeIndices, 1);
    // This count is 268435456, which at four bytes an index would need 1 GiB, yet only four bytes
    // of index follow the name. It must be refused for lack of data.
    appendInt(hugeIndices, 0x10000000);
    hugeIndices.insert(hugeIndices.end(), {'a', 0});
    appendInt(hugeIndices, 0);
    std::vector<uint8_t> negative = header(1);
    appendInt(negative, -1);
    appendInt(negative, 0);
    std::vector<uint8_t> noNul = header(1);
    appendInt(noNul, 1);
    appendInt(noNul, 0);
    // Five letters and no NUL: the search for the end of the name has to stop at the end of the
    // data.
    noNul.insert(noNul.end(), {'a', 'b', 'c', 'd', 'e'});
    const std::vector<std::vector<uint8_t>> cases{badName, badEndian, hugeEntries, hugeIndices, negative, noNul};
    for (size_t i = 0; i < cases.size(); ++i) {
        // Both outputs start with old contents, because a refusal treats them differently: the map
        // is emptied, but the count keeps its 42.
        Map read{{"stale", {1}}};
        int32_t count = 42;
        EXPECT_FALSE(parse(cases[i], read, count)) << "case " << i;
        EXPECT_TRUE(read.empty()) << "case " << i;
        EXPECT_EQ(count, 42) << "case " << i;
    }
    // Cuts the good file at every length short of the whole, starting with no bytes at all, so an
    // end in the middle of a number, a name or a list is covered.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        Map read;
        int32_t count = 42;
        EXPECT_FALSE(
            parse(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), read, count))
            << "cut at " << cut;
    }
}

TEST(AnnouncementNaming, TablesFileSubSoundsByPattern) {
    SoundManagerAnnouncer announcer;
    announcer.addSubSoundToAnnouncementsSet1("race_1st", 0);
    // One name can be filed more than once. "post_race_1st" goes under its own key and under
    // "1st", which is why "1st" ends up with both 0 and 1.
    announcer.addSubSoundToAnnouncementsSet1("post_race_1st", 1);
    // A general intro serves several tracks, so index 2 is filed under track keys such as the two
    // checked below.
    announcer.addSubSoundToAnnouncementsSet1("expl_intro_general_a", 2);
    announcer.addSubSoundToAnnouncementsSet1("nothing_matches", 3);
    const Map& map = announcer.getAnnouncements();
    EXPECT_EQ(map.at("1st"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(map.at("post_race_1st"), (std::vector<int32_t>{1}));
    EXPECT_EQ(map.at("2The Dunefield"), (std::vector<int32_t>{2}));
    EXPECT_EQ(map.at("5The Harbor"), (std::vector<int32_t>{2}));
    for (const auto& [name, list] : map) EXPECT_EQ(std::count(list.begin(), list.end(), 3), 0) << name;

    SoundManagerAnnouncer zero;
    zero.addSubSoundToAnnouncementsSet0("welcometoalaska_01", 5);
    zero.addSubSoundToAnnouncementsSet0("youlooser", 6);
    // The whole map is compared, so a stray extra key would fail here. The keys need not resemble
    // the sub-sound names.
    EXPECT_EQ(zero.getAnnouncements(), (Map{{"welcome_to_iceland", {5}}, {"not_so_good", {6}}}));
}

TEST(AnnouncerPicks, ADeckOfThreeIsDealtOnceBeforeItIsShuffledAgain) {
    std::srand(1234);
    SoundManagerAnnouncer announcer;
    announcer.setAnnouncements({{"lap", {4, 5, 6}}, {"one", {2}}});
    announcer.setNumSubSounds(10);
    // The decks are a separate copy, so dealing from one does not shorten the announcement lists.
    announcer.getDecks() = announcer.getAnnouncements();
    std::set<int32_t> dealt;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(announcer.pickNextSubSound("lap"));
        dealt.insert(announcer.getChosenIndex());
    }
    // Comparing sets leaves the order of the shuffle open; only a repeated or missing index would
    // fail.
    EXPECT_EQ(dealt, (std::set<int32_t>{4, 5, 6})) << "each index once";
    // The third pick emptied the deck, and it is full again before a fourth is made, so the refill
    // belongs to the pick that takes the last index.
    EXPECT_EQ(announcer.getDecks().at("lap").size(), 3u) << "refilled when empty";
    ASSERT_TRUE(announcer.pickNextSubSound("lap"));
    EXPECT_TRUE(dealt.count(announcer.getChosenIndex()));
    EXPECT_FALSE(announcer.pickNextSubSound("unknown"));
    // A failed pick resets the chosen index, so the one from the last good pick cannot be played
    // by mistake.
    EXPECT_EQ(announcer.getChosenIndex(), -1);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(announcer.pickRandomSubSound("one"));
        EXPECT_EQ(announcer.getChosenIndex(), 2);
    }
    // A bank of 2 has the indices 0 and 1, so the listed index 2 no longer fits and the pick
    // fails.
    announcer.setNumSubSounds(2);
    EXPECT_FALSE(announcer.pickRandomSubSound("one")) << "an index outside the bank";
}

TEST(AnnouncerDatabase, TheLastVoDatabaseEntryWinsAttributeByAttribute) {
    SoundManagerAnnouncer announcer;
    // The second entry has no name, so "en.fsb" from the first one stays, while its init_id of
    // "0x" reads as 0 and replaces the 1. The OTHER element plays no part.
    announcer.loadVODatabase(
        R"(<VO_DATABASE name="en.fsb" init_id="1"/><VO_DATABASE init_id="0x"/><OTHER name="no"/>)");
    EXPECT_EQ(announcer.getBankFileName(), "en.fsb");
    EXPECT_EQ(announcer.getNamingTableSet(), 0);
}
}  // namespace

namespace {
// The event holds a programmer sound, one that code supplies at play time, so the project needs no
// audio for it. The lines come from the announcer's bank.
const char* const kZodProject = R"(<soundproject name="zod">
  <category name="sfx"/>
  <category name="engine"/>
  <category name="voice_over"/>
  <group name="announcer">
    <event name="announcer" programmer="line" category="voice_over"/>
  </group>
</soundproject>)";

// Gives each test a bank of three short lines, a project with the announcer event, and a clock
// that moves only in frame(). The announcer is created but not initialised, because the tests
// differ in what must happen before init().
class AnnouncerPlaybackTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        platform::fmod::SoundBankBuilder bank;
        // The place in this list is the sub-sound index. "Race_1st" is 0 and "post_race_1st" is 1,
        // so "1st" should get {0, 1}, and the final lap line is 2. The capital R shows that case
        // does not matter.
        const char* names[] = {"Race_1st", "post_race_1st", "race_final_lap"};
        for (const char* name : names) {
            bank.add(name, platform::fmod::encodeWav(audiotest::sine(500.0f, 0.5f, 48000), 1, 48000));
        }
        std::filesystem::create_directories(folder_ / "media/sound/pc_fsb");
        bank.write(folder_ / "media/sound/pc_fsb/announcer_en.soundbank");
        writeProject("zod", "zod", kZodProject);
        // The settings name an .fsb file while the bank on disk ends in .soundbank, so opening one
        // has to lead to the other. Both files are written before init(), which comes next.
        folder_.write("media/sound/fmod_projects.xml", R"(<VO_DATABASE name="announcer_en.fsb" init_id="1"/>)");
        ASSERT_TRUE(tools().init(false));
        std::string path = "zod", name = "zod";
        ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
        platform::setPerformanceCounterSource([this] { return now_; });
    }
    // One frame is 20 ms, added to both clocks so that they stay in step. The announcer goes
    // first, so that what it starts or changes is there for the event system's update in the same
    // frame.
    void frame() {
        now_ += static_cast<LONGLONG>(20e6);
        clock_ms_ += 20.0;
        tools().setFrameClock(20.0f, clock_ms_);
        announcer_->update();
        tools().updateEventSystem();
    }
    void TearDown() override {
        platform::fmod::stallSoundOpens(false);
        // As a member the announcer would outlive the base teardown, so it is destroyed here,
        // ahead of it.
        announcer_.reset();
        SoundToolsTest::TearDown();
    }
    float volume(const char* category) { return categoryVolume(category); }
    // Whether the announcer's bank finishes opening within the wait.
    static bool bankOpens() {
        // Non-blocking opens finish in their own time, so the state is polled. Call this only
        // after init() has set the stream, because the pointer is used without a check.
        return eventually([] {
            FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
            SoundManagerAnnouncer::streamInfo().stream.load()->getOpenState(&state, nullptr, nullptr);
            return state == FMOD_OPENSTATE_READY;
        });
    }
    // The id file made from the bank, then the announcer started again on it; whether both the file was made and
    // the bank opened.
    bool startWithIdFile() {
        announcer_->init();
        if (!announcer_->createAnnouncementIdFile()) {
            // ASSERT macros need a function that returns void, so the failure is recorded by hand
            // and the caller asserts on the result.
            ADD_FAILURE() << "no id file was made from the bank";
            return false;
        }
        // The first init() ran without an id file, so only a restart makes the announcer read the
        // new one.
        announcer_->shutdown();
        announcer_->init();
        return bankOpens();
    }

    std::unique_ptr<SoundManagerAnnouncer> announcer_ = std::make_unique<SoundManagerAnnouncer>();
    double clock_ms_ = 1000.0;
};

TEST_F(AnnouncerPlaybackTest, TheIdFileIsMadeFromTheBankAndALineIsHandedToTheEventOnceTheBankIsOpen) {
    announcer_->init();
    EXPECT_FALSE(announcer_->isInitialised()) << "no id file yet";
    EXPECT_TRUE(announcer_->isEnabled());
    EXPECT_EQ(announcer_->getNamingTableSet(), 1);
    ASSERT_TRUE(announcer_->createAnnouncementIdFile());
    EXPECT_EQ(announcer_->getAnnouncements(), (Map{{"1st", {0, 1}}, {"last_lap", {2}}, {"post_race_1st", {1}}}));
    announcer_->shutdown();
    platform::fmod::stallSoundOpens(true);  // the bank stays opening until let go
    announcer_->init();
    ASSERT_TRUE(announcer_->isInitialised());
    EXPECT_EQ(announcer_->getNumSubSounds(), 3);
    announcer_->startAnnouncement("last_lap", false);
    frame();
    EXPECT_FALSE(SoundManagerAnnouncer::streamInfo().playing) << "the bank is still opening";
    platform::fmod::stallSoundOpens(false);
    ASSERT_TRUE(bankOpens());

    // A fresh request, made now that the bank is open. Nothing plays until the frame, because the
    // request is only taken up in update().
    announcer_->startAnnouncement("last_lap", false);
    EXPECT_FALSE(SoundManagerAnnouncer::streamInfo().playing) << "queued until the update";
    frame();
    EXPECT_TRUE(SoundManagerAnnouncer::streamInfo().playing);
    // The half-second line plays to its end, and then the event hands it back.
    for (int i = 0; i < 40 && SoundManagerAnnouncer::streamInfo().playing; ++i) frame();
    // The log gives the sub-sound's name, which shows that "last_lap" led to index 2 and not just
    // to any line.
    EXPECT_TRUE(log_.has({"announcer line released: race_final_lap"})) << "the line was handed to the event";
}

TEST_F(AnnouncerPlaybackTest, ASilencedVoiceOverCategorySpeaksNothing) {
    ASSERT_TRUE(startWithIdFile());
    // A volume of 0.01 counts as silenced. The sox test below uses 0.02 and still expects its line
    // to play.
    tools().getFMODEventCategory("voice_over")->setVolume(0.01f);
    announcer_->startAnnouncement("1st", true);
    frame();
    frame();
    EXPECT_FALSE(SoundManagerAnnouncer::streamInfo().playing);
    // The effects stay at full volume: a line that is not spoken must not lower them.
    EXPECT_FLOAT_EQ(volume("sfx"), 1.0f);
}

TEST_F(AnnouncerPlaybackTest, EffectsAndEnginesGoDownUnderAVoiceOverLineAndComeBackAfterIt) {
    announcer_->init();
    tools().setMasterVolume(10);
    // Set after the master volume, so the values checked below start from a known 1.0.
    for (const char* category : {"sfx", "engine"}) tools().getFMODEventCategory(category)->setVolume(1.0f);
    // The flag alone drives the fade, so no line has to play and its length does not matter.
    announcer_->setVoiceOverSpeaking(true);
    frame();
    EXPECT_LT(volume("engine"), 1.0f);
    EXPECT_GT(volume("engine"), 0.5f) << "not in one step";
    for (int i = 0; i < 14; ++i) frame();  // 300 ms: a short line is heard over lowered engines
    EXPECT_FLOAT_EQ(volume("engine"), 0.5f);
    // With the 15 frames before, this makes 75 frames or 1.5 s, past the 1.2 s fade of the
    // effects.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_TRUE(announcer_->isDucked());
    EXPECT_FLOAT_EQ(volume("sfx"), 0.5f);
    EXPECT_FLOAT_EQ(volume("engine"), 0.5f);
    announcer_->setVoiceOverSpeaking(false);
    frame();
    EXPECT_GT(volume("engine"), 0.5f) << "on its way back at once";
    EXPECT_LT(volume("engine"), 1.0f) << "not in one step";
    // 76 frames since the line ended are 1.52 s, again longer than the 1.2 s way back.
    for (int i = 0; i < 75; ++i) frame();
    EXPECT_FALSE(announcer_->isDucked());
    EXPECT_FLOAT_EQ(volume("sfx"), 1.0f);
    EXPECT_FLOAT_EQ(volume("engine"), 1.0f);
}

TEST_F(AnnouncerPlaybackTest, AMissingBankTurnsTheAnnouncerOff) {
    folder_.write("media/sound/fmod_projects.xml", R"(<VO_DATABASE name="missing.fsb" init_id="1"/>)");
    // The tools read the settings during SetUp, so the changed file has to be loaded again before
    // init() looks up the bank.
    tools().reloadDefaultProjectXML();
    announcer_->init();
    EXPECT_FALSE(announcer_->isInitialised());
    EXPECT_FALSE(announcer_->createAnnouncementIdFile());
    // The list and count are given by hand, so that an empty list cannot be the reason why nothing
    // plays.
    announcer_->setAnnouncements({{"1st", {0}}});
    announcer_->setNumSubSounds(1);
    announcer_->startAnnouncement("1st", false);
    frame();
    EXPECT_FALSE(SoundManagerAnnouncer::streamInfo().playing);
    EXPECT_FALSE(announcer_->isEnabled()) << "the bank's failed open turns the announcer off";
    EXPECT_TRUE(log_.has({"missing.fsb", "cannot be opened"}));
}
// sox measures the effects and the engine under a long line: lowered to half over 1.2 s, held
// there while the line speaks, and brought back over 1.2 s once it has ended.
TEST_F(AnnouncerPlaybackTest, SoxFindsEffectsAndEngineAtHalfUnderALineAndBackAfterIt) {
    if (!audiotest::soxInstalled()) GTEST_SKIP() << "sox is not installed";
    constexpr double kLineSeconds = 3.0;
    platform::fmod::SoundBankBuilder bank;
    bank.add("race_final_lap",
             platform::fmod::encodeWav(audiotest::sine(500.0f, static_cast<float>(kLineSeconds), 48000), 1, 48000));
    // Replaces the three-line bank before the announcer first opens it. The single 3 s line is now
    // index 0, and the id file made below files it under "last_lap".
    bank.write(folder_ / "media/sound/pc_fsb/announcer_en.soundbank");
    writeProject("duck", "duck", R"(<soundproject name="duck"><bank name="duck"/>
        <category name="sfx"/><category name="engine"/>
        <group name="g"><event name="effect" sound="tone" category="sfx" loop="true" volume="0.8"/>
        <event name="engine" sound="tone" category="engine" loop="true" volume="0.8"/></group></soundproject>)");
    std::string path = "duck", name = "duck";
    ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
    ASSERT_TRUE(startWithIdFile());
    // The line is kept 40 dB down, so the mix is the two tones alone, their sum under the master bus's ceiling.
    tools().getFMODEventCategory("voice_over")->setVolume(0.02f);
    FMOD::EventGroup* group = tools().getSingleEventGroup("duck/g", false, "t");
    for (const char* event : {"effect", "engine"}) tools().getSingleEvent(group, event, 0, "t")->start();
    std::vector<float> mixed;
    // Runs 50 frames a second and collects the output after each one, so a time in the recording
    // matches the time run: run(1.0) is 50 frames.
    auto run = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 50.0); ++i) {
            frame();
            const std::vector<float> out = platform::fmod::takeMixedSamples();
            mixed.insert(mixed.end(), out.begin(), out.end());
        }
    };
    run(1.0);
    announcer_->startAnnouncement("last_lap", false);
    // The line speaks from 1.0 s to 4.0 s, and the recording goes on to 6.0 s, leaving room for
    // the 1.2 s return and a stretch at full level.
    run(kLineSeconds + 2.0);
    const std::string wav = folder_ / "duck.wav";
    ASSERT_TRUE(audiotest::writeMixWav(wav, mixed));
    auto rmsAt = [&](double from, double seconds) {
        return audiotest::soxChannelRms(wav, 0, static_cast<size_t>(from * 48000),
                                        static_cast<size_t>(seconds * 48000));
    };
    // The reference window runs from 0.2 s to 0.9 s, clear of the start of the loops and of the
    // line at 1.0 s.
    const double before = rmsAt(0.2, 0.7);
    ASSERT_GT(before, 0.0);
    // The window from 2.3 s to 3.8 s begins after the fade down ends at 2.2 s and closes before
    // the line does. Half the amplitude is 20 * log10(0.5), or -6.02 dB.
    EXPECT_NEAR(audiotest::decibels(rmsAt(1.0 + 1.3, 1.5) / before), -6.02, 0.1) << "half under the line";
    // This window is centred on 4.6 s, halfway through the return from 4.0 s to 5.2 s. A straight
    // ramp would stand at 0.75 there, about -2.5 dB; the wide limits only rule out a jump or a
    // return that has not begun.
    const double halfway = audiotest::decibels(rmsAt(1.0 + kLineSeconds + 0.55, 0.1) / before);
    EXPECT_GT(halfway, -5.5) << "on the way back";
    EXPECT_LT(halfway, -0.5);
    // From 5.4 s to 5.9 s the return is over, so the level must match the reference again.
    EXPECT_NEAR(audiotest::decibels(rmsAt(1.0 + kLineSeconds + 1.4, 0.5) / before), 0.0, 0.1) << "back after 1.2 s";
}
}  // namespace
