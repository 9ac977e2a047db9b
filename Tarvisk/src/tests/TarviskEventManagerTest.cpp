/*
 * Builds gameplay events in memory, turns them into bytes or files, reads them back through
 * TarviskEventManager and then queries catalogues of such events. Small helpers make the events
 * and wrap them in an event file, which is a header, a count and the records one after another.
 * The record tests work on byte strings and damage them at fixed offsets, so a change to the
 * header layout moves what they hit. Tests that touch the disk need an IO engine, which their
 * fixture creates first and deletes last. Loaded events differ from hand-built ones: they carry a
 * stored name, which look-ups by unique name depend on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteWriter.h"
#include "Tarvisk/events/TarviskEventManager.h"
#include "TestSupport/TempFolder.h"

namespace {

using Events = std::vector<ref_ptr<GameplayEvent>>;

// The raw data pointer is handed over to the event; no test deletes it afterwards. The name given
// here shows up in getName() at once, but becomes part of getUniqueName() after a save and load:
// event 2 named "B" then answers "2B".
ref_ptr<GameplayEvent> event(int id, const std::string& name, GameplayEventData* data,
                             std::vector<ref_ptr<Challenge>> challenges = {}) {
    ref_ptr<GameplayEvent> e = new GameplayEvent(0, name, challenges, {});
    e->setID(id);
    e->setEventData(data);
    return e;
}

// The link is a plain event id, looked up in the manager's catalogue when a type or the active
// event is asked for. It may therefore name an event that is not there, as the id 9 does in the
// type cases below.
ProEventData* pro(uint32_t linked) {
    auto* data = new ProEventData();
    data->setLinkedEventId(linked);
    return data;
}

// The size is passed because the records contain zero bytes, at which a string made from the
// pointer alone would end. The result is a copy and may outlive the writer.
std::string tarviskEventManagerBytesOf(const ByteWriter& writer) {
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}

// An event file of the given events, as the catalogue writes it.
std::string eventFile(const Events& events) {
    // The swap is switched on before the first write, so the header's version and the count are
    // big-endian like the records. With two events the count is the bytes 00 00 00 02.
    ByteWriter writer;
    writer.enableEndianSwap(true);
    writer.writeBufferValidate(TarviskEventManager::kEventFileId, 0);
    writer.writeInt(static_cast<uint32_t>(events.size()));
    for (const ref_ptr<GameplayEvent>& e : events) e->serialize(writer);
    return tarviskEventManagerBytesOf(writer);
}

// A full event: every list and kind the record holds.
ref_ptr<GameplayEvent> richEvent() {
    // Nearly all values in this event differ from one another, so that two fields read in the
    // wrong order show up as a mismatch. Reward amounts run gold, silver, bronze: the silver one
    // is the 500.
    ref_ptr<TimeChallenge> time = new TimeChallenge(83450, 90000, 100000);
    time->setRewards({new XpReward(1000, 500, 200)});
    ref_ptr<EnviromentChallenge> env = new EnviromentChallenge();
    env->setTriggerString("ring_7");
    env->setMarkerIconID(3);
    env->getTargetStat()->setTargetStat("jumps");
    env->getTargetStat()->setGoldValue(12.5f);
    ref_ptr<TaskReward> task = new TaskReward();
    task->setRewardDesc("open the yard");
    task->setTaskId(9);
    task->setPassResult(1);
    auto* race = new RaceEventData();
    race->setRaceName("yard");
    race->setNumLaps(3);
    race->setAiProfiles({"Bike1", "Bike2"});
    race->setEventPosition(Point3D(10.0f, 8.0f, 15.0f));
    // The challenges are passed as raw pointers while the local references still hold them. The
    // event takes its own references, so they outlive this function.
    ref_ptr<GameplayEvent> e = event(12, "Canyon", race, {time.get(), env.get()});
    e->setRewards({task.get()});
    e->setEventDesc("two laps");
    e->setLeaderboardId(44);
    // This play type is what makes isMPEvent() true when the event is read back.
    e->setEventPlayType(2);
    e->setTriggerContainerIds({"start_gate"});
    e->setWeatherFile("weather/dusk.wth");
    e->setEventAssetsFile({"events/a.lst", "events/b.lst"});
    // Records too old to hold these two fields read as unlocked with requirement 0. Setting both
    // to something else makes a field that was skipped on writing or reading visible.
    e->setIsUnlocked(false);
    e->setEntryRequirement(5);
    return e;
}

TEST(GameplayEventRecordTest, EveryEventRecordBeginsWithItsBigEndianHeader) {
    ByteWriter writer;  // little-endian until the record switches it
    richEvent()->serialize(writer);
    // Written after the record to show that the switch to big-endian stays in force on the writer:
    // the 1 must come out as 00 00 00 01, not 01 00 00 00.
    writer.writeInt(int32_t(1));
    const std::string bytes = tarviskEventManagerBytesOf(writer);
    // Eight letters and their closing zero, a four-byte order word and a four-byte version, here
    // 7, make 9 + 4 + 4 = 17 bytes. The length is given because the literal has zeros inside it.
    const std::string head("EVENT_ID\0\x01\x01\x01\x01\0\0\0\x07", 17);
    EXPECT_EQ(bytes.substr(0, 17), head);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\0\0\0\x01", 4));  // the caller's value after it too
}

TEST(GameplayEventRecordTest, AnEventReadsBackWhole) {
    TarviskEventManager manager;
    ASSERT_TRUE(manager.loadTarviskEventBytes(eventFile({richEvent()}), "rich"));
    ASSERT_EQ(manager.getAllEvents().size(), 1u);
    const ref_ptr<GameplayEvent>& e = manager.getAllEvents()[0];
    EXPECT_EQ(e->getID(), 12);
    EXPECT_EQ(e->getName(), "Canyon");
    EXPECT_EQ(e->getUniqueName(), "12Canyon");
    EXPECT_EQ(e->getEventDesc(), "two laps");
    EXPECT_EQ(e->getLeaderboardId(), 44);
    EXPECT_TRUE(e->isMPEvent());
    EXPECT_FALSE(e->isUnlocked());
    EXPECT_EQ(e->getEntryRequirement(), 5);
    EXPECT_EQ(e->getWeatherFile(), "weather/dusk.wth");
    EXPECT_EQ(e->getEventAssetsFile(), (std::vector<std::string>{"events/a.lst", "events/b.lst"}));
    EXPECT_EQ(e->getTriggerContainerIds(), std::vector<std::string>{"start_gate"});
    EXPECT_TRUE(e->getIntroCamIds().empty());
    // Progress is not stored.
    EXPECT_TRUE(e->IsNew());
    EXPECT_EQ(e->getBestResult(), CR_NONE);

    // The kind is stored by name in the record, so the cast checks that the factory made the right
    // class before its fields are compared.
    auto* race = dynamic_cast<RaceEventData*>(e->getEventData().get());
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->getRaceName(), "yard");
    EXPECT_EQ(race->getNumLaps(), 3);
    EXPECT_EQ(race->getAiProfiles(), (std::vector<std::string>{"Bike1", "Bike2"}));
    EXPECT_FLOAT_EQ(race->getEventPosition().z, 15.0f);

    ASSERT_EQ(e->getChallenges().size(), 2u);
    auto* time = dynamic_cast<TimeChallenge*>(e->getChallenges()[0].get());
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getGoldValue(), 83450u);
    ASSERT_EQ(time->getRewards().size(), 1u);
    EXPECT_EQ(dynamic_cast<XpReward*>(time->getRewards()[0].get())->getAmountOfCash(CR_SILVER), 500);
    auto* env = dynamic_cast<EnviromentChallenge*>(e->getChallenges()[1].get());
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->getTriggerString(), "ring_7");
    EXPECT_EQ(env->getMarkerIconID(), 3);
    EXPECT_EQ(env->getTargetStat()->getTargetStat(), "jumps");
    EXPECT_FLOAT_EQ(env->getTargetStat()->getGoldValue(), 12.5f);
    ASSERT_EQ(e->getRewards().size(), 1u);
    auto* task = dynamic_cast<TaskReward*>(e->getRewards()[0].get());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->getRewardDesc(), "open the yard");
    EXPECT_EQ(task->getTaskId(), 9u);
    EXPECT_EQ(task->getPassResult(), 1);
}

// An event record of an older version, written field by field as that version held them.
std::string oldEventFile(int32_t version, const std::string& field15) {
    // The fields carry no tags, so a reader finds them by order and version alone. The conditions
    // add up: a version 3 record has the two empty lists of versions 1 and 2 and then the string,
    // while version 0 ends after the rewards.
    ByteWriter w;
    w.enableEndianSwap(true);
    w.writeBufferValidate(TarviskEventManager::kEventFileId, 0);
    w.writeInt(uint32_t(1));
    w.writeBufferValidate("EVENT_ID", version);
    w.writeInt(int32_t(3));
    w.writeString("Old");
    w.writeString("desc");
    w.writeInt(int32_t(1));
    w.writeInt(int32_t(0));
    // The name of the kind goes ahead of its data, since the reader must create the right object
    // before it can read the rest.
    w.writeString("event_explore");
    ExplorationEventData().serialize(w);
    w.writeInt(uint32_t(0));  // challenges
    w.writeInt(uint32_t(0));  // rewards
    if (version >= 1) w.writeInt(uint32_t(0));
    if (version >= 2) w.writeInt(uint32_t(0));
    if (version >= 3) w.writeString(field15);
    if (version >= 4) w.writeBool(true);
    if (version >= 5) w.writeInt(uint32_t(0));
    return tarviskEventManagerBytesOf(w);
}

TEST(GameplayEventRecordTest, OlderVersionsReadTheirFields) {
    // The same string slot changes its meaning with the version: in version 3 it names an assets
    // file, in version 5 the weather file. An empty string in version 3 gives an empty list, not a
    // list with one empty name. Version 0 has no such slot, so its field is not written.
    struct Case {
        int32_t version;
        const char* field;
        std::vector<std::string> assets;
        const char* weather;
    };
    const Case cases[] = {
        {0, "", {}, ""},
        {3, "events/old.lst", {"events/old.lst"}, ""},
        {3, "", {}, ""},
        {5, "weather/rain.wth", {}, "weather/rain.wth"},
    };
    for (const Case& c : cases) {
        TarviskEventManager manager;
        ASSERT_TRUE(manager.loadTarviskEventBytes(oldEventFile(c.version, c.field), "old")) << c.version;
        ASSERT_EQ(manager.getAllEvents().size(), 1u);
        const ref_ptr<GameplayEvent>& e = manager.getAllEvents()[0];
        EXPECT_EQ(e->getEventAssetsFile(), c.assets) << c.version;
        EXPECT_EQ(e->getWeatherFile(), c.weather) << c.version;
        EXPECT_TRUE(e->isUnlocked());
        EXPECT_EQ(e->getEntryRequirement(), 0);
    }
}

TEST(GameplayEventRecordTest, DamagedFilesAreRefusedAndKeepWhatCameBefore) {
    const std::string good = eventFile({richEvent(), richEvent()});
    // The file header takes 24 bytes, so the count starts at offset 24. Changing its top byte
    // turns 2 into 0x7f000002. Nothing is kept although both records are whole, so the count is
    // refused before any event is added.
    std::string lying = good;
    lying[24] = '\x7f';  // the event count's top byte
    std::string badOrder = good;
    badOrder[16] = '\x05';  // inside the byte-order word
    std::string unknownKind = eventFile({richEvent()});
    // One letter is replaced and the length stays the same, so the offsets after it still hold and
    // the name is the one thing wrong.
    const std::size_t at = unknownKind.find("event_race");
    unknownKind[at] = 'X';
    std::string version8 = eventFile({richEvent()});
    // The first record starts at 28, after the 24-byte header and the 4-byte count. The last byte
    // of its 17-byte header is the low byte of the version, so 7 becomes 8, one more than the
    // writer produces.
    version8[28 + 16] = '\x08';
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t kept;
    };
    // Events read before the damage stay in the catalogue even though the load reports failure. A
    // caller who gets false can thus find new events there: the cut in the second record leaves
    // one. The cut at 60 lies 32 bytes into the first record, so none is left.
    const Case cases[] = {
        {"cut in the second event", good.substr(0, good.size() - 3), 1},
        {"cut in the first event", good.substr(0, 60), 0},
        {"a count beyond the file", lying, 0},
        {"a damaged byte order", badOrder, 0},
        {"an unknown kind", unknownKind, 0},
        {"an event record of version 8", version8, 0},
        {"neither an event nor a test-bed file", std::string("garbage, not events"), 0},
        {"empty", std::string(), 0},
    };
    for (const Case& c : cases) {
        TarviskEventManager manager;
        EXPECT_FALSE(manager.loadTarviskEventBytes(c.bytes, "damaged")) << c.what;
        EXPECT_EQ(manager.getAllEvents().size(), c.kept) << c.what;
    }
}

TEST(GameplayEventRecordTest, EveryPrefixOfAGoodFileFailsCleanly) {
    const std::string good = eventFile({richEvent()});
    // The loop stops one short of the full size, because the whole file loads. It covers the cuts
    // between fields too, such as n = 28, where the count promises one event and no byte of it
    // follows.
    for (std::size_t n = 0; n < good.size(); ++n) {
        TarviskEventManager manager;
        EXPECT_FALSE(manager.loadTarviskEventBytes(good.substr(0, n), "cut")) << n;
        EXPECT_TRUE(manager.getAllEvents().empty()) << n;
    }
}

TEST(GameplayEventRecordTest, LittleEndianRecordsReadAsWell) {
    ByteWriter w;
    // Without enableEndianSwap the writer stays little-endian. The count is zero and has the same
    // bytes in both orders, so this half is about the header being accepted; the reward below
    // checks values.
    w.writeBufferValidate(TarviskEventManager::kEventFileId, 0);
    w.writeInt(uint32_t(0));
    TarviskEventManager manager;
    EXPECT_TRUE(manager.loadTarviskEventBytes(tarviskEventManagerBytesOf(w), "little"));
    // A reward written little-endian by hand reads back too.
    ByteWriter r;
    r.writeBufferValidate("REWARD_CASH_ID", 0);
    // Read in the wrong order, the 100 would become 0x64000000, or 1677721600, so the bronze check
    // catches a mix-up. Asking for CR_NONE gives 0, not one of the three amounts.
    for (uint32_t v : {500u, 250u, 100u}) r.writeInt(v);
    ByteReader reader(r.getBuffer(), static_cast<uint32_t>(r.getBufferSize()), false);
    CashReward cash(0, 0, 0);
    ASSERT_TRUE(cash.deserialize(reader));
    EXPECT_EQ(cash.getAmountOfCash(CR_BRONZE), 100);
    EXPECT_EQ(cash.getAmountOfCash(CR_NONE), 0);
}

TEST(GameplayEventFactoryTest, KindsAreMadeByTheirExactNames) {
    TarviskEventManager manager;
    GameplayEventFactory& factory = manager.getEventFactory();
    // Two requests for one kind must give two objects. If the factory handed out its prototype,
    // events of one catalogue would share their challenge values, and the zero gold value of a new
    // challenge could not be relied on.
    ref_ptr<Challenge> a = factory.createChallenge("challenge_time");
    ref_ptr<Challenge> b = factory.createChallenge("challenge_time");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(dynamic_cast<TimeChallenge*>(a.get())->getGoldValue(), 0u);
    EXPECT_FALSE(factory.createReward("Reward_Cash"));
    // The race kind is registered from the start, and a second prototype for it is refused, not
    // swapped in.
    EXPECT_FALSE(factory.addEventDataPrototype(new RaceEventData()));
    // This name does not follow the pattern of "challenge_time". It is a look-up key and has to
    // keep this exact spelling.
    EXPECT_TRUE(factory.createChallenge("enviroment_chall"));
}

// The IO engine is a global instance, so it is deleted after each test to leave none behind for
// the next one. The members are destroyed after TearDown, when the engine is already gone.
class TarviskEventManagerTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    std::string path(const char* name) const { return (folder_.root() / name).string(); }

    TempFolder folder_;
    TarviskEventManager manager_;
};

TEST_F(TarviskEventManagerTest, SavedCatalogueLoadsBackAndLoadingAppends) {
    manager_.addEvent(richEvent().get());
    manager_.addEvent(event(2, "B", new StuntEventData()).get());
    ASSERT_TRUE(manager_.saveTarviskEventFile(path("events.evt")));
    TarviskEventManager other;
    ASSERT_TRUE(other.loadTarviskEventFile(path("events.evt")));
    ASSERT_EQ(other.getAllEvents().size(), 2u);
    EXPECT_EQ(other.getAllEvents()[1]->getUniqueName(), "2B");
    EXPECT_EQ(other.getCurrentEventFilePath(), path("events.evt"));
    // Loading adds to the catalogue and does not look for events already there: the same two
    // records come in again, 2 + 2 = 4. An event object that is already listed is refused by
    // addEvent, as is null, and a missing file changes nothing.
    ASSERT_TRUE(other.loadTarviskEventFile(path("events.evt")));
    EXPECT_EQ(other.getAllEvents().size(), 4u);
    EXPECT_FALSE(other.addEvent(other.getAllEvents()[0].get()));
    EXPECT_FALSE(other.addEvent(nullptr));
    EXPECT_FALSE(other.loadTarviskEventFile(path("missing.evt")));
    EXPECT_EQ(other.getAllEvents().size(), 4u);
}

TEST_F(TarviskEventManagerTest, TestbedFilesBecomeEvents) {
    EventTestbedDataList list;
    auto* time = new EventTestbedData();
    time->name_ = "Sprint";
    time->kind_ = 1;
    // The limit is cut to a whole number, not rounded: 60.9 becomes a gold value of 60.
    time->first_limit_ = 60.9f;
    auto* stunt = new EventTestbedData();
    stunt->name_ = "Jump";
    stunt->kind_ = 3;
    list.getEntries() = {time, stunt};
    ASSERT_TRUE(list.save(path("ALL_EVENT_DATA")));
    // The list holds raw pointers, and the entries are deleted here by the test. Clearing the list
    // afterwards leaves no dangling pointers in it.
    delete time;
    delete stunt;
    list.getEntries().clear();

    // The same load call takes both formats and works out from the content which one it has. Kind
    // 1 becomes a race with a time challenge, kind 3 a stunt event with a score challenge.
    ASSERT_TRUE(manager_.loadTarviskEventFile(path("ALL_EVENT_DATA")));
    ASSERT_EQ(manager_.getAllEvents().size(), 2u);
    const ref_ptr<GameplayEvent>& sprint = manager_.getAllEvents()[0];
    EXPECT_EQ(sprint->getName(), "Sprint");
    EXPECT_EQ(sprint->getLeaderboardId(), 1);
    EXPECT_TRUE(sprint->isQualified());
    EXPECT_EQ(dynamic_cast<TimeChallenge*>(sprint->getChallenges()[0].get())->getGoldValue(), 60u);
    EXPECT_EQ(dynamic_cast<CashReward*>(sprint->getRewards()[0].get())->getGoldValue(), 3000u);
    EXPECT_EQ(manager_.getBasicEventType(sprint), GameplayEventData::KIND_RACE);
    const ref_ptr<GameplayEvent>& jump = manager_.getAllEvents()[1];
    EXPECT_EQ(manager_.getBasicEventType(jump), GameplayEventData::KIND_STUNT);
    EXPECT_NE(dynamic_cast<ScoreChallenge*>(jump->getChallenges()[0].get()), nullptr);
    // Unlike loadTarviskEventFile, this call reports success when there is no file at the path.
    EXPECT_TRUE(manager_.loadOldTestbedData(path("nothing_here")));
}

// Binary mode keeps line-end bytes untouched on platforms that translate them. If the file cannot
// be opened the result is an empty string, which the loader refuses, so a missing seed fails the
// test that asked for it.
std::string seed(const char* name) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/event_file_fuzzer/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The seeds are written by a script from the record layouts alone.
TEST(GameplayEventRecordTest, SeedsWrittenFromTheLayoutsRead) {
    // A mistake made alike in writing and reading cancels out in the round-trip tests. These bytes
    // do not come from serialize(), so such a mistake shows here.
    TarviskEventManager manager;
    ASSERT_TRUE(manager.loadTarviskEventBytes(seed("catalogue"), "catalogue"));
    ASSERT_EQ(manager.getAllEvents().size(), 3u);
    const Events& events = manager.getAllEvents();
    EXPECT_EQ(events[0]->getUniqueName(), "1Yard");
    EXPECT_EQ(events[0]->getEntryRequirement(), 2);
    EXPECT_EQ(events[0]->getRewards().size(), 2u);
    EXPECT_EQ(dynamic_cast<RaceEventData*>(events[0]->getEventData().get())->getAIPath(), "paths/yard.pth");
    auto* env = dynamic_cast<EnviromentChallenge*>(events[1]->getChallenges()[0].get());
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->getTargetStat()->getTargetStat(), "jumps");
    EXPECT_EQ(env->getDescription(), "ring run");
    auto* eventReward = dynamic_cast<EventReward*>(events[1]->getRewards()[0].get());
    ASSERT_NE(eventReward, nullptr);
    EXPECT_EQ(eventReward->getEventId(), 7);
    EXPECT_EQ(eventReward->getWorldId(), 2);
    EXPECT_EQ(manager.getDetailedEventType(events[2]), 1);
    auto* item = dynamic_cast<ItemReward*>(events[2]->getRewards()[0].get());
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getItemIds().size(), 1u);
    EXPECT_EQ(item->getItemIds()[0].values_[2], 6);
    EXPECT_EQ(dynamic_cast<MiscReward*>(events[2]->getRewards()[1].get())->getDesc(), "a medal");
    EXPECT_EQ(events[2]->getEventDecalFiles(), std::vector<std::string>{"decals/yard.dcl"});

    TarviskEventManager old;
    ASSERT_TRUE(old.loadTarviskEventBytes(seed("old_versions"), "old"));
    ASSERT_EQ(old.getAllEvents().size(), 2u);
    EXPECT_EQ(old.getAllEvents()[0]->getEventAssetsFile(), std::vector<std::string>{"events/old.lst"});
    TarviskEventManager testbed;
    ASSERT_TRUE(testbed.loadTarviskEventBytes(seed("testbed"), "testbed"));
    EXPECT_EQ(testbed.getAllEvents().size(), 2u);
    // The seed called empty_file is not empty in bytes, since zero bytes are refused; it is a
    // valid file that lists no events.
    for (const char* name : {"empty_file", "little_endian_empty", "yard_race"}) {
        TarviskEventManager m;
        EXPECT_TRUE(m.loadTarviskEventBytes(seed(name), name)) << name;
    }
}

class CatalogueTest : public ::testing::Test {
protected:
    // An ASSERT in a helper returns from the helper alone. After a failed add the test goes on,
    // marked as failed.
    void add(const ref_ptr<GameplayEvent>& e) { ASSERT_TRUE(manager_.addEvent(e.get())); }
    TarviskEventManager manager_;
};

TEST_F(CatalogueTest, SpotsCountEventsOfOneDetailedType) {
    ref_ptr<GameplayEvent> third;
    // Races and stunts alternate, so a position in the catalogue and a spot differ: race2 is at
    // index 4, but it is the third race and has spot 2, counted from 0.
    for (int i = 0; i < 4; ++i) {
        add(event(i, "race" + std::to_string(i), new RaceEventData()));
        add(event(10 + i, "stunt", new StuntEventData()));
    }
    third = manager_.getAllEvents()[4];
    EXPECT_EQ(manager_.getSpotID(third), 2);
    EXPECT_EQ(manager_.getEventOfSpotAndDetailedType(2, 0), third);
    EXPECT_FALSE(manager_.getEventOfSpotAndDetailedType(4, 0));
    Events races;
    manager_.getAllEventsOfBaseType(races, GameplayEventData::KIND_RACE, false);
    EXPECT_EQ(races.size(), 4u);
    // The vector still holds four races from the call before. It must come back empty, so the
    // method replaces its content and does not append.
    manager_.getAllEventsOfBaseType(races, GameplayEventData::KIND_RACE, true);
    EXPECT_TRUE(races.empty());
    // Index and id are separate look-ups. Index 7 is the last stunt, with id 10 + 3 = 13, while id
    // 2 belongs to race2 at index 4. An index outside the list gives null.
    EXPECT_EQ(manager_.getEventFromIndex(7)->getID(), 13);
    EXPECT_FALSE(manager_.getEventFromIndex(8));
    EXPECT_FALSE(manager_.getEventFromIndex(-1));
    EXPECT_EQ(manager_.getEventFromId(2)->getName(), "race2");
}

TEST_F(CatalogueTest, ProEventsTakeTheirTypeFromTheLinkedEventAndFirstChallenge) {
    add(event(1, "race", new RaceEventData()));
    add(event(2, "explore", new ExplorationEventData()));
    struct Case {
        uint32_t linked;
        Challenge* challenge;
        int32_t playType;
        int detailed;
        int basic;
    };
    // The basic type comes from the linked event, and the detailed type from that event, the first
    // challenge and the play type together. A score challenge on a race gives 1, or 3 with play
    // type 1, and on an exploration 5. Combinations without a type of their own give 6, and a
    // missing link gives the basic type 5. Each row has its own challenge object, because the
    // references made in the loop release it when the row is done.
    const Case cases[] = {
        {1, new TimeChallenge(1, 2, 3), 0, 2, 0},  {1, new ScoreChallenge(1, 2, 3), 0, 1, 0},
        {1, new ScoreChallenge(1, 2, 3), 1, 3, 0}, {1, new RankChallenge(1, 2, 3), 0, 6, 0},
        {2, new ScoreChallenge(1, 2, 3), 0, 5, 2}, {2, new TimeChallenge(1, 2, 3), 0, 6, 2},
        {9, new TimeChallenge(1, 2, 3), 0, 6, 5},  {1, nullptr, 0, 6, 0},
    };
    for (const Case& c : cases) {
        std::vector<ref_ptr<Challenge>> challenges;
        if (c.challenge) challenges.push_back(c.challenge);
        // This event is not added to the manager: its type can be asked for as long as the event
        // it links to is in the catalogue.
        ref_ptr<GameplayEvent> p = event(50, "pro", pro(c.linked), challenges);
        p->setEventPlayType(c.playType);
        EXPECT_EQ(manager_.getDetailedEventType(p), c.detailed) << c.linked;
        EXPECT_EQ(manager_.getBasicEventType(p), c.basic) << c.linked;
        EXPECT_EQ(manager_.isTimeEvent(p), c.detailed == 2) << c.linked;
    }
    EXPECT_EQ(manager_.getDetailedEventType(nullptr), 6);
    EXPECT_EQ(manager_.getBasicEventTypeOfActiveEvent(), 5);
    EXPECT_EQ(manager_.getDetailedEventType(event(3, "stunt", new StuntEventData())), 6);
}

TEST_F(CatalogueTest, TheActiveEventIsTheLastMatchAndResolvesItsLink) {
    // Read from a file, as events are, so that they have their stored names.
    ASSERT_TRUE(manager_.loadTarviskEventBytes(
        eventFile({event(1, "race", new RaceEventData()), event(7, "pro", pro(1), {new TimeChallenge(1, 2, 3)})}),
        "t"));
    EXPECT_FALSE(manager_.setActiveEventByUniqueName("nothing"));
    EXPECT_FALSE(manager_.getActiveEvent(false));
    ASSERT_TRUE(manager_.setActiveEventByUniqueName("7pro"));
    EXPECT_EQ(manager_.getActiveEvent(false)->getID(), 7);
    // With true the link is followed, so the pro event 7 gives the race 1 it points to. The spot
    // name is likewise taken from the linked race.
    EXPECT_EQ(manager_.getActiveEvent(true)->getID(), 1);
    EXPECT_EQ(manager_.getSpotName(manager_.getActiveEvent(false)), "race");
    // Id 1 and the name "pro" both exist, but in different events. The whole name has to match,
    // and a failed call leaves the former active event in place.
    EXPECT_FALSE(manager_.setActiveEventByUniqueName("1pro"));
    EXPECT_EQ(manager_.getActiveEvent(false)->getID(), 7);
    EXPECT_EQ(manager_.getEventByUniqueName("1race"), manager_.getAllEvents()[0].get());
}

TEST_F(CatalogueTest, LevelsUnlockAndExplorationsGiveTheirTasks) {
    const bool unlocked[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        ref_ptr<GameplayEvent> e = event(i, "explore", new ExplorationEventData());
        e->setIsUnlocked(unlocked[i]);
        add(e);
    }
    std::vector<int> tasks;
    manager_.getUnlockedGeoTaskIDs(tasks);
    // Exploration i stands for the three tasks 3i to 3i + 2. The locked one in the middle adds
    // nothing but keeps its numbers, so the list jumps from 2 to 6.
    EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 6, 7, 8}));

    ref_ptr<GameplayEvent> locked = event(9, "locked", new RaceEventData());
    locked->setIsUnlocked(false);
    locked->setEntryRequirement(3);
    add(locked);
    Events fresh;
    manager_.unlockEvents(0, fresh);
    EXPECT_TRUE(fresh.empty());
    manager_.unlockEvents(2, fresh);
    EXPECT_TRUE(fresh.empty());
    // The level has to reach the requirement, not pass it: 2 is too low and 3 unlocks. The test's
    // own reference sees the change because the manager holds the same object.
    manager_.unlockEvents(3, fresh);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(locked->isUnlocked());
    // An entry requirement of 0 never unlocks by level.
    EXPECT_FALSE(manager_.getAllEvents()[1]->isUnlocked());
}

TEST_F(CatalogueTest, PackagesLoadRacesAndTheFirstExploration) {
    add(event(1, "race", new RaceEventData()));
    add(event(2, "explore", new ExplorationEventData()));
    add(event(3, "explore2", new ExplorationEventData()));
    ref_ptr<GameplayEvent> p = event(4, "pro", pro(1));
    p->setWeatherFile("weather/dusk.wth");
    add(p);
    ref_ptr<GameplayEvent> next;
    ASSERT_TRUE(manager_.getNextEventForPackage(nullptr, next));
    EXPECT_EQ(next->getID(), 1);
    // The same variable is passed as the current event and as the result, so the method must be
    // done with the first before it writes the second. Null starts from the beginning.
    ASSERT_TRUE(manager_.getNextEventForPackage(next, next));
    EXPECT_EQ(next->getID(), 2);
    ASSERT_TRUE(manager_.getNextEventForPackage(next, next));
    EXPECT_EQ(next->getID(), 4);  // the second exploration is skipped; the pro event has its own weather
    EXPECT_FALSE(manager_.getNextEventForPackage(next, next));
    p->setWeatherFile("");
    // With neither weather nor decals of its own, the pro event needs no loading. One decal file
    // is enough to change that.
    EXPECT_FALSE(manager_.needsToBeLoadedForPackage(p));
    p->setEventDecalFiles({"decals/a.dcl"});
    EXPECT_TRUE(manager_.needsToBeLoadedForPackage(p));
}

TEST_F(CatalogueTest, TextsMoveByEventIdAndLeaveTheUniqueName) {
    ref_ptr<StatChallenge> stat = new StatChallenge();
    // The event has id 4 but stands at position 0, which shows that text blocks are keyed by id.
    // Challenges inside a block are keyed by position, so the stat challenge is number 1.
    add(event(4, "Canyon", new RaceEventData(), {new TimeChallenge(1, 2, 3), stat.get()}));
    Settings texts;
    manager_.getLocalizedText(texts);
    Settings block;
    ASSERT_TRUE(texts.get("event[4]", block));
    EXPECT_EQ(block.getString("name_", ""), "Canyon");
    EXPECT_TRUE(block.isSet("challenges[1]"));

    block.set("name_", std::string("Schlucht"));
    Settings statBlock;
    statBlock.set("stat_description_", std::string("12 Sprünge"));
    block.set("challenges[1]", statBlock, false);
    Settings in;
    in.set("event[4]", block, false);
    // The display name is replaced by the new text, while the unique name is left alone, so
    // look-ups by it work in any language.
    manager_.setLocalizedText(in);
    EXPECT_EQ(manager_.getAllEvents()[0]->getName(), "Schlucht");
    EXPECT_EQ(manager_.getAllEvents()[0]->getUniqueName(), "4");  // built by hand: no stored name
    EXPECT_EQ(stat->getDescription(), "12 Sprünge");
}

}  // namespace
