/*
 * Tests how a player's progress is saved and loaded: the save file with its header and hash, the
 * ".backup" beside it, the account statistics and the switches that turn saving and loading off.
 * The fixture moves the working folder into a temporary one and maps the user data prefix below
 * it, so the static save and load calls work on files the tests can inspect. progress() is the
 * reference description, and tests change its score_xp to tell which source a load used. The IO
 * engine, the settings and the working folder are global to the process, so TearDown has to undo
 * them for the next test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "Network/NetworkEntity.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "TestSupport/TempFolder.h"

namespace {

typedef GamePlayerDescription Desc;
// The save file's place inside the test's folder: "userdata:/" is mapped to a folder of another name than the
// working folder's "userdata", as the installed game maps it to the user's data folder.
const std::string kSave = "data/tarvisk/userdata/player_save.bin";

// Statistics held in memory. values_ is public so that a test can inspect what a save stored and
// plant values for the next load.
class AccountStats : public Stats {
public:
    bool isStatsReady() const override { return true; }
    int32_t getIntStat(const std::string& name) const override {
        auto it = values_.find(name);
        // A missing name reads as 0, so an empty map looks like an account with save_version 0.
        return it == values_.end() ? 0 : it->second;
    }
    void setIntStat(const std::string& name, int32_t value) override { values_[name] = value; }
    bool storeStats() override { return true; }
    std::map<std::string, int32_t> values_;
};

// Carries a description for the player manager; its update does nothing.
class PlayerSaveFileQuietPlayer : public GamePlayer {
public:
    explicit PlayerSaveFileQuietPlayer(const Desc& d) : GamePlayer(d) {}
    void update(float) override {}
};

Desc progress() {
    Desc d;
    d.player_name = "Ada";
    d.player_class = Desc::PC_SHOOTER;
    d.team_id = 3;
    d.color = Point3D(0.25f, 0.5f, 1.0f);
    d.y_inverted = true;
    // The money is not zero, so that the test can see loadPlayerDescription clear it.
    d.score_credits = 100, d.score_money = 7, d.score_rank = 4, d.score_tier = 2, d.score_xp = 900;
    // Fills 10 to 17, a different value in each slot, so a shifted array would be noticed.
    for (size_t i = 0; i < 8; ++i) d.deployables[i] = uint32_t(10 + i);
    d.score_team_points = 55;
    // The top bit of each 32-bit half is set, plus bits 10 and 0. The statistics keep the halves
    // as signed integers, where exactly these top bits are the sign.
    d.holding_cars = 1ull << 63 | 1ull << 31 | 1025;
    d.holding_weapons = 0x80000001u;
    d.gameplay_flag = 6;
    return d;
}

// Meant for descriptions read straight from a file. The money is left out, and a test that cares
// about it checks it separately.
void expectSameBody(const Desc& a, const Desc& b) {
    EXPECT_EQ(a.player_name, b.player_name);
    EXPECT_EQ(a.player_class, b.player_class);
    EXPECT_EQ(a.team_id, b.team_id);
    EXPECT_EQ(a.color.z, b.color.z);
    EXPECT_EQ(a.y_inverted, b.y_inverted);
    EXPECT_EQ(a.score_credits, b.score_credits);
    EXPECT_EQ(a.score_xp, b.score_xp);
    EXPECT_EQ(a.score_team_points, b.score_team_points);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(a.deployables[i], b.deployables[i]) << i;
    EXPECT_EQ(a.holding_cars, b.holding_cars);
    EXPECT_EQ(a.holding_weapons, b.holding_weapons);
    EXPECT_EQ(a.gameplay_flag, b.gameplay_flag);
}

class PlayerSaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        // Relative names such as "gameplay/gameplay.config" now resolve inside the test's folder.
        std::filesystem::current_path(folder_.root());
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(
            IO_USERDATA_PREFIX, (folder_.root() / "data/tarvisk/userdata/").string(), plain, '\\'));
    }
    void TearDown() override {
        // Destroys the statistics with their owner, so that the next test starts without an
        // account.
        network_.reset();
        KestruneSettings::destroy();
        IOEngine::deleteInstance();
        std::filesystem::current_path(old_);
    }
    void configure(const std::string& text) {
        // The file has to exist before initialize reads it. Both calls can use the same relative
        // name because SetUp made this folder the working folder.
        folder_.write("gameplay/gameplay.config", text);
        KestruneSettings::initialize("gameplay/gameplay.config");
    }
    AccountStats* account() {
        // Creating the entity is enough for the static save and load calls to find these
        // statistics; nothing is passed to them.
        network_ = std::make_unique<NetworkEntity>();
        auto stats = std::make_unique<AccountStats>();
        AccountStats* raw = stats.get();
        network_->setStats(std::move(stats));
        // network_ owns the object, so the pointer is valid until network_ is reset or account()
        // is called again.
        return raw;
    }

    TempFolder folder_;
    std::filesystem::path old_;
    std::unique_ptr<NetworkEntity> network_;
};

TEST_F(PlayerSaveFileTest, SavedProgressLoadsBackWithMoneyAndShieldsZeroed) {
    const Desc saved = progress();
    ASSERT_TRUE(KestrunePlayerManager::savePlayerDescription(saved));
    EXPECT_TRUE(folder_.exists(kSave));
    EXPECT_FALSE(folder_.exists(kSave + ".tmp"));
    // Nothing beside the working folder: the save follows the mapping, not a path of its own.
    EXPECT_FALSE(folder_.exists("userdata"));
    Desc loaded;
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescriptionFromFile(loaded, KestrunePlayerManager::kPlayerSaveFile));
    // Reading the file directly gives back everything as saved, the money included; the clearing
    // is done by loadPlayerDescription.
    expectSameBody(saved, loaded);
    EXPECT_EQ(loaded.score_money, 7u);
    Desc viaLoad;
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescription(viaLoad));
    EXPECT_EQ(viaLoad.score_money, 0u);
    EXPECT_EQ(viaLoad.deployables[7], 0u);
    // Only the last slot is cleared: the 17 in slot 7 becomes 0, while slot 6 keeps its 16.
    EXPECT_EQ(viaLoad.deployables[6], 16u);
    // The header is the four bytes "KRV" and zero, a platform word of 0 and a version word of
    // 0x12, which is 18. The length has to be given because the text contains zeros.
    EXPECT_EQ(folder_.read(kSave).substr(0, 12), std::string("KRV\0\0\0\0\0\x12\0\0\0", 12));
}

TEST_F(PlayerSaveFileTest, DamagedFilesFailAndTheBackupServes) {
    ASSERT_TRUE(KestrunePlayerManager::savePlayerDescriptionToFile(progress(), KestrunePlayerManager::kPlayerSaveFile));
    const std::string whole = folder_.read(kSave);
    // Cut right after the team points: the three later fields and the hash are missing.
    const size_t afterTeamPoints = 12 + 4 + 4 + 2 + 12 + 1 + 5 * 4 + 8 * 4 + 4;
    // Each copy gets one kind of damage, by its place in the file: byte 4 is in the platform word,
    // byte 8 in the version word, and the hash is at the end.
    std::string version17 = whole, platform2 = whole, badHash = whole, noNameEnd = whole;
    version17[8] = 17;
    platform2[4] = 2;
    badHash[whole.size() - 1] ^= 0x5A;
    // The name starts at byte 12, and "Ada" with its zero fills 4 bytes. Those become x, and 61 y
    // follow, which makes 65 characters without a terminating zero.
    noNameEnd.replace(12, 4, std::string(4, 'x'));
    noNameEnd.insert(16, std::string(61, 'y'));
    // The shortened copy has 91 bytes: 12 of header, 4 of name and 75 for the fields up to the
    // team points. The last entry is an empty file.
    const std::string bad[] = {version17, platform2, badHash, noNameEnd, whole.substr(0, afterTeamPoints), ""};
    Desc backupOwner = progress();
    backupOwner.score_xp = 1234;
    ASSERT_TRUE(KestrunePlayerManager::savePlayerDescriptionToFile(
        backupOwner, std::string(KestrunePlayerManager::kPlayerSaveFile) + ".backup"));
    for (const std::string& content : bad) {
        folder_.write(kSave, content);
        Desc d;
        // A marker that differs from the saved 0x80000001: a failed load must leave the
        // description as it was.
        d.holding_weapons = 5;
        EXPECT_FALSE(KestrunePlayerManager::loadPlayerDescriptionFromFile(d, KestrunePlayerManager::kPlayerSaveFile));
        EXPECT_EQ(d.holding_weapons, 5u);
        // No account exists in this test, so after the main file fails the values can only come
        // from the backup.
        ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescription(d));
        EXPECT_EQ(d.score_xp, 1234u);  // from the backup
    }
}

TEST_F(PlayerSaveFileTest, StatisticsWinWhenCurrentAndOlderOnesLeaveItToTheFile) {
    AccountStats* stats = account();
    Desc saved = progress();
    saved.vehicle_type = 3;
    // With an account present, one call stores the progress in the statistics and in the file; the
    // end of this test relies on that file.
    ASSERT_TRUE(KestrunePlayerManager::savePlayerDescription(saved));
    EXPECT_EQ(stats->values_["save_version"], 18);
    // Bit 63 of the cars is bit 31 of the upper half, so the stored number is negative.
    EXPECT_EQ(stats->values_["holding_cars_high_bits"], int32_t(0x80000000u));
    // Changed in the statistics only; the file still says 900, so a result of 42 shows where the
    // load took it from.
    stats->values_["score_xp"] = 42;
    Desc fromStats;
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescription(fromStats));
    EXPECT_EQ(fromStats.score_xp, 42u);
    EXPECT_EQ(fromStats.vehicle_type, 3);
    EXPECT_EQ(fromStats.selected_sniper, 10);

    stats->values_.clear();
    // Writes the lowest int32 without the literal 2147483648, which doesn't fit in an int. Its
    // bits are 0x80000000.
    stats->values_["holding_cars_low_bits"] = -2147483647 - 1;
    stats->values_["holding_cars_high_bits"] = 0;
    stats->values_["save_version"] = 18;
    Desc bit31;
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescriptionFromStats(bit31));
    // The low half must be widened as unsigned. Sign extension would also set bits 32 to 63 and
    // give the player 32 more cars.
    EXPECT_EQ(bit31.holding_cars, 1ull << 31);

    stats->values_["save_version"] = 0;  // a fresh account
    Desc fromFile;
    EXPECT_FALSE(KestrunePlayerManager::loadPlayerDescriptionFromStats(fromFile));
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescription(fromFile));
    // 900 is the value saved to the file at the start, so the load went on to the file after
    // refusing the statistics.
    EXPECT_EQ(fromFile.score_xp, 900u);
}

TEST_F(PlayerSaveFileTest, SwitchesStopSavingAndLoading) {
    configure("Disable_savePlayerDescription = true\nDisable_loadPlayerDescription = true\n");
    EXPECT_FALSE(KestrunePlayerManager::savePlayerDescription(progress()));
    EXPECT_FALSE(folder_.exists(kSave));
    // This call ignores the switch. It puts a valid save in place, so the load below fails because
    // of its own switch and not for want of a file.
    ASSERT_TRUE(KestrunePlayerManager::savePlayerDescriptionToFile(progress(), KestrunePlayerManager::kPlayerSaveFile));
    Desc d;
    EXPECT_FALSE(KestrunePlayerManager::loadPlayerDescription(d));
    EXPECT_EQ(d.score_xp, 0u);
}

TEST_F(PlayerSaveFileTest, SavingTheLocalPlayerBacksUpAReadableEarlierSave) {
    ref_ptr<KestrunePlayerManager> manager(new KestrunePlayerManager());
    // The manager has no player yet, so there is nothing to save.
    EXPECT_FALSE(manager->saveLocalPlayerDescriptionToFile(KestrunePlayerManager::kPlayerSaveFile));
    Desc local = progress();
    local.controller_type = Desc::CT_HUMAN;
    // Differs from the 900 of the earlier save, so that the backup and the new save can be told
    // apart.
    local.score_xp = 2000;
    manager->addPlayer(new PlayerSaveFileQuietPlayer(local));

    Desc earlier = progress();
    ASSERT_TRUE(KestrunePlayerManager::savePlayerDescriptionToFile(earlier, KestrunePlayerManager::kPlayerSaveFile));
    ASSERT_TRUE(manager->saveLocalPlayerDescriptionToFile(KestrunePlayerManager::kPlayerSaveFile));
    Desc backup, save;
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescriptionFromFile(
        backup, std::string(KestrunePlayerManager::kPlayerSaveFile) + ".backup"));
    EXPECT_EQ(backup.score_xp, 900u);
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescriptionFromFile(save, KestrunePlayerManager::kPlayerSaveFile));
    EXPECT_EQ(save.score_xp, 2000u);

    // The first half left a backup behind. It has to go, or the last check could not tell whether
    // the unreadable file was copied.
    std::filesystem::remove(folder_ / (kSave + ".backup"));
    folder_.write(kSave, "not a save");
    // An unreadable earlier file doesn't stop the new save; it is merely not kept as a backup.
    ASSERT_TRUE(manager->saveLocalPlayerDescriptionToFile(KestrunePlayerManager::kPlayerSaveFile));
    EXPECT_FALSE(folder_.exists(kSave + ".backup"));
}

}  // namespace

namespace {

// The fuzz seeds are saves made outside this build; the two current ones must read.
TEST_F(PlayerSaveFileTest, TheCommittedSeedsReadAsSaves) {
    // These are ordinary paths without the user data prefix, so the loader is also used here on
    // files outside the mapping.
    const std::string seeds = std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/player_save_fuzzer/";
    Desc fresh, progressSeed, old;
    EXPECT_TRUE(KestrunePlayerManager::loadPlayerDescriptionFromFile(fresh, seeds + "fresh"));
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescriptionFromFile(progressSeed, seeds + "progress"));
    // The seed was made from the same values as progress(). Changing a compared field there means
    // making this seed again.
    expectSameBody(progressSeed, progress());
    // A save of version 17 is refused outright, not converted.
    EXPECT_FALSE(KestrunePlayerManager::loadPlayerDescriptionFromFile(old, seeds + "version17"));
}

}  // namespace
