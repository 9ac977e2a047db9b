// The four event data kinds: their defaults, records written byte for byte and read back in every version,
// records of other kinds, unknown versions, cut or lying records refused with the object untouched, and the
// computed AI profiles, bike class and spawning point.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/events/GameplayEventData.h"
#include "TestSupport/LogCapture.h"

namespace {

// A record built by hand, big-endian as the kinds write theirs.
struct Record {
    std::vector<uint8_t> bytes;
    Record& text(const std::string& s) {
        // The text is closed by a zero byte, with no length in front. An empty text is therefore
        // one byte, which the offsets further down rely on.
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    Record& flag(bool b) {
        bytes.push_back(b ? 1 : 0);
        return *this;
    }
    Record& word(uint32_t v) {
        // Highest byte first whatever the host's byte order: 5 becomes 00 00 00 05.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    Record& real(float f) {
        uint32_t v = 0;
        // Copies the float's bit pattern, not its value, so that word() can write it out like an
        // integer.
        std::memcpy(&v, &f, 4);
        return word(v);
    }
    Record& point(float x, float y, float z) { return real(x).real(y).real(z); }
    Record& header(const std::string& id, int32_t version) {
        text(id);
        // The byte-order word: its four bytes are equal, so it reads the same in either order. For
        // a race it takes up bytes 14 to 17, after the 13 letters of the id and their zero, and
        // the version follows in bytes 18 to 21.
        bytes.insert(bytes.end(), {1, 1, 1, 1});
        return word(static_cast<uint32_t>(version));
    }
};

std::vector<uint8_t> written(const GameplayEventData& data) {
    ByteWriter writer;
    EXPECT_TRUE(data.serialize(writer));
    // Copies the bytes out, because the writer and its buffer end with this function.
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

bool readInto(GameplayEventData& data, const std::vector<uint8_t>& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    // The result is handed back without an expectation, since some tests need the read to succeed
    // and others need it refused.
    return data.deserialize(reader);
}

TEST(EventDataKindsTest, EachKindHasItsNameIdAndHighscore) {
    struct Case {
        ref_ptr<GameplayEventData> data;
        const char* name;
        int32_t id;
        int32_t highscore;
    };
    const Case cases[] = {{new RaceEventData(), "event_race", 0, 240},
                          {new StuntEventData(), "event_stunt", 1, 10000},
                          {new ExplorationEventData(), "event_explore", 2, 2000},
                          {new ProEventData(), "event_pro", 3, 240000}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.data->getTypeName(), c.name);
        EXPECT_EQ(c.data->getTypeId(), c.id);
        EXPECT_EQ(c.data->getHighscore(), c.highscore) << c.name;
        EXPECT_EQ(c.data->getHighscoreOwner(), GameplayEventData::kDefaultHighscoreOwner);
        // Comparing the written bytes compares every serialized field at once, without a getter
        // for each.
        EXPECT_EQ(written(*c.data->createDefaultCopy()), written(*c.data)) << c.name;
    }
    RaceEventData changed;
    changed.setNumLaps(9);
    auto copy = changed.createDefaultCopy();
    EXPECT_EQ(dynamic_cast<RaceEventData&>(*copy).getNumLaps(), 1) << "a default, not a copy of the fields";
}

TEST(EventDataKindsTest, TheDefaultRaceRecordIsWrittenByteForByte) {
    Record expected;
    // In order: name, qualification flag, qualification time, disqualification flag, laps. The
    // next line has position, opponents, lead pace time, path channel, banding, the profile count,
    // the least and greatest bike range and the AI path. The order is the format, so a changed
    // order here means that stored records no longer read.
    expected.header("EVENT_RACE_ID", 5).text("No Name").flag(false).real(120000.0f).flag(false).word(1);
    expected.point(0, 0, 0).word(0).real(0.0f).word(0).text("").word(0).word(0).word(1).text("");
    RaceEventData race;
    EXPECT_EQ(written(race), expected.bytes);
    RaceEventData back;
    // Starts from a name that differs from the record's, so a read that reports success but sets
    // nothing would be caught by the comparison.
    back.setRaceName("changed");
    ASSERT_TRUE(readInto(back, expected.bytes));
    EXPECT_EQ(written(back), expected.bytes);
}

TEST(EventDataKindsTest, EveryFieldOfEveryKindComesBack) {
    // The values set here differ from the race's defaults, so a field that is written but not
    // read, or left out of both, shows up as its default.
    RaceEventData race;
    race.setRaceName("yard sprint");
    race.setHasQualification(true);
    race.setQualificationTime(95000.5f);
    race.setDisqualificationOnTrackLeft(true);
    race.setNumLaps(3);
    race.setEventPosition(Point3D(1, 2, 3));
    race.setMaxNumOpponents(7);
    race.setLeadPaceTime(12.5f);
    race.setAiPathChannel(2);
    race.setEventBanding("gold");
    race.setAiProfiles({"Bike1", "Bike8"});
    race.setMinBikeRange(16000);
    race.setMaxBikeRange(25000);
    race.setAIPath("levels/yard/track.pth");
    RaceEventData raceBack;
    ASSERT_TRUE(readInto(raceBack, written(race)));
    EXPECT_EQ(raceBack.getRaceName(), "yard sprint");
    EXPECT_TRUE(raceBack.getHasQualification());
    EXPECT_FLOAT_EQ(raceBack.getQualificationTime(), 95000.5f);
    EXPECT_TRUE(raceBack.getDisqualificationOnTrackLeft());
    EXPECT_EQ(raceBack.getNumLaps(), 3);
    EXPECT_FLOAT_EQ(raceBack.getEventPosition().z, 3.0f);
    EXPECT_EQ(raceBack.getMaxNumOpponents(), 7);
    EXPECT_FLOAT_EQ(raceBack.getLeadPaceTime(), 12.5f);
    EXPECT_EQ(raceBack.getAiPathChannel(), 2);
    EXPECT_EQ(raceBack.getEventBanding(), "gold");
    EXPECT_EQ(raceBack.getAiProfiles(), (std::vector<std::string>{"Bike1", "Bike8"}));
    EXPECT_EQ(raceBack.getMinBikeRange(), 16000);
    EXPECT_EQ(raceBack.getMaxBikeRange(), 25000);
    EXPECT_EQ(raceBack.getAIPath(), "levels/yard/track.pth");

    StuntEventData stunt;
    stunt.setSpawnPointName("ramp");
    stunt.setPlayTime(30.0f);
    // The default is true, so only false proves that the flag travels with the record.
    stunt.setFailOnTimeOut(false);
    stunt.setEventPosition(Point3D(4, 5, 6));
    StuntEventData stuntBack;
    ASSERT_TRUE(readInto(stuntBack, written(stunt)));
    EXPECT_EQ(stuntBack.getSpawnPointName(), "ramp");
    EXPECT_FLOAT_EQ(stuntBack.getPlaytime(), 30.0f);
    EXPECT_FALSE(stuntBack.getFailOnTimeOut());
    EXPECT_FLOAT_EQ(stuntBack.getEventPosition().x, 4.0f);

    ExplorationEventData explore;
    explore.setSpawnPointName("harbour");
    ExplorationEventData exploreBack;
    ASSERT_TRUE(readInto(exploreBack, written(explore)));
    EXPECT_EQ(exploreBack.getSpawnPointName(), "harbour");

    ProEventData pro;
    pro.setLinkedEventId(12);
    pro.setChalenges({4, 9});
    pro.setFinishOverride(1.5f);
    pro.setDisqualificationOnCrash(true);
    ProEventData proBack;
    ASSERT_TRUE(readInto(proBack, written(pro)));
    // A second read into the same object must replace the list. A reader that only appended would
    // end with {4, 9, 4, 9}.
    ASSERT_TRUE(readInto(proBack, written(pro)));
    EXPECT_EQ(proBack.getLinkedEventId(), 12u);
    EXPECT_EQ(proBack.getChalenges(), (std::vector<int32_t>{4, 9})) << "read twice, the same list";
    EXPECT_FLOAT_EQ(proBack.getFinishOverride(), 1.5f);
    EXPECT_TRUE(proBack.getDisqualificationOnCrash());
}

TEST(EventDataKindsTest, OlderVersionsSetTheirPrefixOfTheFields) {
    Record v2;
    // Version 2 ends after the lead pace time. The path channel, banding, profiles, bike ranges
    // and AI path are missing, and the read must not look for them.
    v2.header("EVENT_RACE_ID", 2).text("old").flag(true).real(5.0f).flag(true).word(4).point(1, 1, 1);
    v2.word(3).real(2.0f);
    RaceEventData race;
    // Set to something other than the default, to tell a field left alone from one reset to its
    // default.
    race.setAiPathChannel(6);
    ASSERT_TRUE(readInto(race, v2.bytes));
    EXPECT_EQ(race.getRaceName(), "old");
    EXPECT_EQ(race.getNumLaps(), 4);
    EXPECT_EQ(race.getMaxNumOpponents(), 3);
    EXPECT_FLOAT_EQ(race.getLeadPaceTime(), 2.0f);
    EXPECT_EQ(race.getAiPathChannel(), 6) << "a field the version lacks keeps its value";
    EXPECT_EQ(race.getEventBanding(), "");
    EXPECT_TRUE(race.getAiProfiles().empty());
    EXPECT_EQ(race.getMinBikeRange(), 0);
    EXPECT_EQ(race.getMaxBikeRange(), 1);

    Record stunt0, stunt1, pro0;
    stunt0.header("EVENT_STUNT_ID", 0).text("only the name");
    stunt1.header("EVENT_STUNT_ID", 1).text("named").point(7, 8, 9);
    // In order: position, linked event id, finish override, the number of challenges, then the two
    // challenges. Version 0 has no crash flag after them, so it stays false.
    pro0.header("EVENT_PRO_ID", 0).point(0, 0, 1).word(5).real(0.5f).word(2).word(11).word(12);
    StuntEventData stunt;
    ASSERT_TRUE(readInto(stunt, stunt0.bytes));
    EXPECT_EQ(stunt.getSpawnPointName(), "only the name");
    // Read into the same object as version 0: the name is replaced and the position now comes
    // along, while the play time and time-out flag are in neither record and keep their defaults.
    ASSERT_TRUE(readInto(stunt, stunt1.bytes));
    EXPECT_FLOAT_EQ(stunt.getEventPosition().y, 8.0f);
    EXPECT_FLOAT_EQ(stunt.getPlaytime(), 0.0f);
    EXPECT_TRUE(stunt.getFailOnTimeOut());
    ProEventData pro;
    ASSERT_TRUE(readInto(pro, pro0.bytes));
    EXPECT_EQ(pro.getChalenges(), (std::vector<int32_t>{11, 12}));
    EXPECT_FALSE(pro.getDisqualificationOnCrash());
}

TEST(EventDataKindsTest, OtherRecordsUnknownVersionsAndDamageAreRefusedUntouched) {
    const std::vector<uint8_t> race = written(RaceEventData());
    // The count is stored highest byte first, so changing that byte to 0x7f claims 2130706432
    // profiles with only nine bytes left after it. The count has to be refused, not believed.
    std::vector<uint8_t> lyingCount = race;
    // The AI profile count sits 13 bytes before the end: its 4, the two ranges and the empty AI path.
    lyingCount[lyingCount.size() - 13] = 0x7f;
    std::vector<uint8_t> badOrder = race;
    // These are the four bytes after "EVENT_RACE_ID" and its zero. The id and version around them
    // stay correct, so the damaged word is the only reason to refuse.
    for (size_t i = 14; i < 18; ++i) badOrder[i] = 7;
    Record explore1, stunt4, race6, pro2;
    explore1.header("EVENT_EXPLORE_ID", 1).text("x").point(0, 0, 0);
    stunt4.header("EVENT_STUNT_ID", 4).text("x").point(0, 0, 0).real(0).flag(true).flag(true);
    race6.bytes = race;
    // The lowest byte of the version, turning 5 into 6 while the rest remains a proper version 5
    // record.
    race6.bytes[21] = 6;
    pro2.header("EVENT_PRO_ID", 2).point(0, 0, 0).word(0).real(0).word(0).flag(false);
    struct Case {
        const char* what;
        std::function<GameplayEventData*()> make;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"an exploration of version 1", [] { return new ExplorationEventData(); }, explore1.bytes},
        {"a stunt of version 4", [] { return new StuntEventData(); }, stunt4.bytes},
        {"a race of version 6", [] { return new RaceEventData(); }, race6.bytes},
        {"a pro event of version 2", [] { return new ProEventData(); }, pro2.bytes},
        {"a stunt read as a race", [] { return new RaceEventData(); }, written(StuntEventData())},
        {"a race with a lying profile count", [] { return new RaceEventData(); }, lyingCount},
        {"a damaged byte-order word", [] { return new RaceEventData(); }, badOrder},
        {"nothing", [] { return new ProEventData(); }, {}},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a message logged for one refusal cannot pass for
        // the next.
        LogCapture log;
        ref_ptr<GameplayEventData> data = c.make();
        // A position that is not the default shows both kinds of damage: a field overwritten
        // before the refusal, and an object reset to its defaults.
        data->setEventPosition(Point3D(9, 9, 9));
        const std::vector<uint8_t> before = written(*data);
        EXPECT_FALSE(readInto(*data, c.bytes)) << c.what;
        EXPECT_EQ(written(*data), before) << c.what;
        EXPECT_FALSE(log.texts().empty()) << c.what << " is logged";
    }
    // Every record of every kind cut anywhere.
    for (const auto& make : std::vector<std::function<GameplayEventData*()>>{
             [] { return new RaceEventData(); }, [] { return new StuntEventData(); },
             [] { return new ExplorationEventData(); }, [] { return new ProEventData(); }}) {
        ref_ptr<GameplayEventData> source = make();
        // The source differs from the fresh object read into. With equal positions, a cut record
        // that had already set the position would go unnoticed.
        source->setEventPosition(Point3D(1, 2, 3));
        const std::vector<uint8_t> whole = written(*source);
        // Runs from the empty record to one byte short of the whole. The whole length is left out
        // because that record is valid.
        for (size_t n = 0; n < whole.size(); ++n) {
            LogCapture log;
            ref_ptr<GameplayEventData> data = make();
            const std::vector<uint8_t> before = written(*data);
            EXPECT_FALSE(readInto(*data, std::vector<uint8_t>(whole.begin(), whole.begin() + n)))
                << source->getTypeName() << " cut to " << n;
            EXPECT_EQ(written(*data), before) << source->getTypeName() << " cut to " << n;
        }
    }
}

TEST(EventDataKindsTest, TheFuzzSeedsReadAsTheirKinds) {
    const std::filesystem::path corpus =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/src/fuzz/corpus/event_data_fuzzer";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // ASSERT, because the first byte is read right after this.
        ASSERT_FALSE(bytes.empty());
        ref_ptr<GameplayEventData> data;
        // The first byte of a seed picks the kind and is not part of the record, which starts at
        // the second byte. Values from 3 up all mean a pro event.
        switch (bytes[0]) {
        case 0: data = new RaceEventData(); break;
        case 1: data = new StuntEventData(); break;
        case 2: data = new ExplorationEventData(); break;
        default: data = new ProEventData(); break;
        }
        EXPECT_TRUE(readInto(*data, std::vector<uint8_t>(bytes.begin() + 1, bytes.end()))) << entry.path().filename();
        ++seeds;
    }
    // Catches a corpus that is empty or incomplete, for which the loop alone would pass. Adding or
    // removing a seed means changing this number.
    EXPECT_EQ(seeds, 8u);
}

TEST(EventDataKindsTest, TheComputedValues) {
    RaceEventData race;
    race.setAiProfiles({"a", "b"});
    // With false the event's own list, here "a" and "b", is passed over for the full set of
    // twelve, Bike0 to Bike11. With true a fixed seven remain: 0, 3, 5, 6 and 9 are left out.
    const std::vector<std::string>& all = race.getAiProfiles(false);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front(), "Bike0");
    EXPECT_EQ(all.back(), "Bike11");
    EXPECT_EQ(race.getAiProfiles(true),
              (std::vector<std::string>{"Bike1", "Bike2", "Bike4", "Bike7", "Bike8", "Bike10", "Bike11"}));
    struct Band {
        int32_t range;
        int32_t bikeClass;
    };
    // The class follows from the least bike range alone. The values lie on either side of the
    // limits: 8999 is class 0 and 9000 class 1, 15999 is 1 and 16000 is 2, 38999 is 3 and 39000 is
    // 4, 52999 is 4 and 53000 is 5. A negative range counts as class 0.
    for (const Band& b : {Band{-5, 0}, Band{8999, 0}, Band{9000, 1}, Band{15999, 1}, Band{16000, 2}, Band{38999, 3},
                          Band{39000, 4}, Band{52999, 4}, Band{53000, 5}}) {
        race.setMinBikeRange(b.range);
        EXPECT_EQ(race.getRecommendedBikeClass(), b.bikeClass) << b.range;
    }
    ExplorationEventData explore;
    // Only the exact text "NO_name" marks an event without a spawning point. A shorter or longer
    // text, or one in other case, is taken as a real name.
    for (const auto& [name, spawning] : std::vector<std::pair<std::string, bool>>{
             {"NO_name", false}, {"NO_nam", true}, {"NO_name2", true}, {"no_name", true}}) {
        explore.setSpawnPointName(name);
        EXPECT_EQ(explore.getIsSpawningPoint(), spawning) << name;
    }
}

}  // namespace
