/*
 * Exercises the counting of gameplay stats and the paying of currencies for them. Most tests write
 * a small reward configuration, build the stats object from it, call its recorders and compare XP,
 * Points and TeamPoints with the initial values 10, 20 and 30. A recorded stat grows a total, and
 * each reward tied to that stat whose filters match the record's tags pays value times growth.
 * Further tests drive recomputing, resetting, suppression and the HUD messages. The IO engine and
 * the settings are shared instances, so the fixture makes and removes them around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/StatRewardsHUD.h"
#include "TestSupport/TempFolder.h"

namespace {

// The three currencies that configurations from make() declare. A reward block names its currency
// by one of these quoted strings, and the constructor's initial values end up in them.
const char* const kCurrencies = "a=\"XP\"\nb=\"Points\"\nc=\"TeamPoints\"\n";

// The stats read their rewards through the IO engine, from a folder of the test's own.
class KestruneBasicStatsTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    // Runs after every test, including those that never called useBooster or have already
    // destroyed the settings themselves, so that no booster or IO engine carries over into the
    // next test.
    void TearDown() override {
        KestruneSettings::destroy();
        IOEngine::deleteInstance();
    }
    // Rewrites the same rewards.config on every call, so a test may build several stats objects in
    // turn, each from the text passed last. The initial values 10, 20 and 30 differ so that a sum
    // landing in the wrong currency shows up.
    ref_ptr<KestruneBasicStats> make(const std::string& rewards, ref_ptr<StatRewardsHUD> hud = nullptr) {
        folder_.write("rewards.config", rewards);
        return new KestruneBasicStats(10.0f, 20.0f, 30.0f, hud, (folder_.root() / "rewards.config").string());
    }
    // Builds one named block in the configuration's syntax. The extra text goes in before the
    // closing brace and must bring its own line end, or the brace would share its line.
    static std::string reward(const std::string& name, const std::string& currency, const std::string& stat,
                              float value, const std::string& extra = "") {
        return name + "\n{\n currency=\"" + currency + "\"\n stat=\"" + stat + "\"\n value=" + std::to_string(value) +
               "\n" + extra + "}\n";
    }
    // Call this before recording anything that the booster should scale.
    void useBooster(float booster) {
        folder_.write("gameplay.config", "level_up_booster=" + std::to_string(booster) + "\n");
        KestruneSettings::initialize((folder_.root() / "gameplay.config").string());
    }

    TempFolder folder_;
};

TEST_F(KestruneBasicStatsTest, StatsAndTagsAreMadeInTheirFixedOrder) {
    ref_ptr<KestruneBasicStats> stats = make(kCurrencies);
    EXPECT_EQ(stats->getStat(KestruneBasicStats::STAT_KILL)->name_, "Kill");
    // The index is the stat's position in the fixed order, so inserting a stat before another
    // shifts the indices after it. Index 17 and tag id 18 are checked further along to notice such
    // a shift.
    EXPECT_EQ(stats->getStat(KestruneBasicStats::STAT_KILL)->key_index_, 0);
    EXPECT_EQ(stats->getStat(KestruneBasicStats::STAT_KILL_ASSIST)->key_index_, 17);
    EXPECT_EQ(stats->getTag(KestruneBasicStats::TAG_KILL_FRIEND)->id_, 18);
    EXPECT_EQ(stats->getTag(KestruneBasicStats::TAG_WINDSHIELD_HIT)->name_, "windshield_hit_");
    EXPECT_TRUE(stats->getStatsRoot()->isSetUp());
    // The initial values land in their currencies.
    EXPECT_FLOAT_EQ(stats->getXP(), 10.0f);
    EXPECT_FLOAT_EQ(stats->getPoints(), 20.0f);
    EXPECT_FLOAT_EQ(stats->getTeamPoints(), 30.0f);
}

// Several filters on one reward must all match. With Kill_Enemy and long_shot_ together, the enemy
// turret kill fails for not being a long shot and the friendly long shot fails for not being an
// enemy, so just the last kill pays its 100.
TEST_F(KestruneBasicStatsTest, KillRewardsFollowTheirFilters) {
    struct Case {
        const char* filters;
        float turretEnemy, vehicleFriendLong, vehicleEnemyLong;
    };
    const Case cases[] = {
        {"", 100, 100, 100},
        {" filter[0]=\"Kill_Turret\"\n", 100, 0, 0},
        {" filter[0]=\"Kill_Enemy\"\n filter[1]=\"long_shot_\"\n", 0, 0, 100},
        {" filter[0]=\"no_such_tag\"\n", 100, 100, 100},  // a filter naming nothing is dropped
    };
    for (const Case& c : cases) {
        ref_ptr<KestruneBasicStats> stats =
            make(std::string(kCurrencies) + reward("kill", "XP", "Kill", 100, c.filters));
        // XP is read again before each kill, so every comparison sees one kill's payment and not
        // the running sum.
        float xp = stats->getXP();
        stats->recordTurretKill(false, false, false);
        EXPECT_FLOAT_EQ(stats->getXP() - xp, c.turretEnemy) << c.filters;
        xp = stats->getXP();
        // As the expected columns show, the first argument marks a friendly kill and the second a
        // long shot.
        stats->recordVehicleKill(true, true, false);
        EXPECT_FLOAT_EQ(stats->getXP() - xp, c.vehicleFriendLong) << c.filters;
        xp = stats->getXP();
        stats->recordVehicleKill(false, true, true);
        EXPECT_FLOAT_EQ(stats->getXP() - xp, c.vehicleEnemyLong) << c.filters;
        // The kill total counts all three records whatever the reward's filter let through.
        EXPECT_FLOAT_EQ(stats->getKills(), 3.0f);
    }
}

// The booster acts on the two currencies differently above 1. At 2 the kill's 100 XP become 200
// while its 50 Points stay 50; at 0.5 both are halved to 50 and 25; at 0 neither pays.
TEST_F(KestruneBasicStatsTest, TheBoosterScalesRewardsButNeverTheTotals) {
    struct Case {
        float booster, xp, points;
    };
    const Case cases[] = {{2.0f, 200, 50}, {0.5f, 50, 25}, {0.0f, 0, 0}};
    for (const Case& c : cases) {
        useBooster(c.booster);
        ref_ptr<KestruneBasicStats> stats =
            make(std::string(kCurrencies) + reward("kill", "XP", "Kill", 100) + reward("pts", "Points", "Kill", 50));
        stats->recordVehicleKill(false, false, false);
        EXPECT_FLOAT_EQ(stats->getXP() - 10.0f, c.xp) << c.booster;
        EXPECT_FLOAT_EQ(stats->getPoints() - 20.0f, c.points) << c.booster;
        EXPECT_FLOAT_EQ(stats->getKills(), 1.0f);
        // The next case initializes the settings again from a rewritten file, so the old instance
        // has to go first.
        KestruneSettings::destroy();
    }
}

// A block is dropped when its value is zero, its currency is empty or its stat name is unknown.
// The valid block after them is still read, so one bad block doesn't end the parsing.
TEST_F(KestruneBasicStatsTest, BadRewardBlocksMakeNoReward) {
    ref_ptr<KestruneBasicStats> stats =
        make(std::string(kCurrencies) + reward("zero", "XP", "Kill", 0) + reward("nocurrency", "", "Kill", 5) +
             reward("nostat", "XP", "Nothing", 5) + reward("good", "XP", "Drift", 2));
    ASSERT_EQ(stats->getRewards().size(), 1u);
    EXPECT_EQ(stats->getRewards()[0]->name_, "good");
    EXPECT_FLOAT_EQ(stats->getDriftXP(), 2.0f);
    EXPECT_FLOAT_EQ(stats->getAirTimeXP(), 0.0f);
}

// The currencies come from the configuration, so without the file even the initial 10 and 20 have
// no currency to land in and the getters give 0. The initial value stays readable and stats are
// still counted.
TEST_F(KestruneBasicStatsTest, WithoutAConfigurationNothingIsPaid) {
    ref_ptr<KestruneBasicStats> stats =
        new KestruneBasicStats(10.0f, 20.0f, 30.0f, nullptr, (folder_.root() / "missing.config").string());
    stats->recordVehicleKill(false, false, false);
    EXPECT_FLOAT_EQ(stats->getXP(), 0.0f);
    EXPECT_FLOAT_EQ(stats->getPoints(), 0.0f);
    EXPECT_FLOAT_EQ(stats->getInitialXP(), 10.0f);
    EXPECT_FLOAT_EQ(stats->getKills(), 1.0f);
}

TEST_F(KestruneBasicStatsTest, RecordersFileTheirStatsAndTags) {
    ref_ptr<KestruneBasicStats> stats = make(kCurrencies);
    const ref_ptr<StatsTrackerNodeRoot>& root = stats->getStatsRoot();
    // Three multi-kills give one double and one triple. The whole triple total lies under the
    // windshield tag, so it comes from the call with 5 and true: a count above three still files
    // as a triple kill.
    stats->recordMultiKill(1, false);
    stats->recordMultiKill(2, false);
    stats->recordMultiKill(5, true);
    // Three pickups give a nitro count of 2 and a shield count of 1, so two of the three type
    // numbers share the nitro tag.
    stats->recordPowerupPickup(1);
    stats->recordPowerupPickup(7);
    stats->recordPowerupPickup(2);
    // The first argument chooses the stat: 1 files the 3.0 under STAT_P_SHIELD_DAMAGE and 0 files
    // the 4.0 under STAT_E_SHIELD_DAMAGE.
    stats->recordShieldDamage(1, 3.0f);
    stats->recordShieldDamage(0, 4.0f);
    EXPECT_FLOAT_EQ(root->getStatValue(stats->getStat(KestruneBasicStats::STAT_DOUBLE_KILL)), 1.0f);
    EXPECT_FLOAT_EQ(root->getStatValue(stats->getStat(KestruneBasicStats::STAT_TRIPPLE_KILL)), 1.0f);
    EXPECT_FLOAT_EQ(root->getStatValueForTag(stats->getStat(KestruneBasicStats::STAT_TRIPPLE_KILL),
                                             stats->getTag(KestruneBasicStats::TAG_WINDSHIELD_HIT)),
                    1.0f);
    const ref_ptr<StatKey>& powerups = stats->getStat(KestruneBasicStats::STAT_POWERUPS);
    EXPECT_FLOAT_EQ(root->getStatValueForTag(powerups, stats->getTag(KestruneBasicStats::TAG_NITRO_POW)), 2.0f);
    EXPECT_FLOAT_EQ(root->getStatValueForTag(powerups, stats->getTag(KestruneBasicStats::TAG_SHIELD_POW)), 1.0f);
    EXPECT_FLOAT_EQ(root->getStatValue(stats->getStat(KestruneBasicStats::STAT_P_SHIELD_DAMAGE)), 3.0f);
    EXPECT_FLOAT_EQ(root->getStatValue(stats->getStat(KestruneBasicStats::STAT_E_SHIELD_DAMAGE)), 4.0f);
}

TEST_F(KestruneBasicStatsTest, SuppressedStatsRecordAndPayNothing) {
    ref_ptr<KestruneBasicStats> stats = make(std::string(kCurrencies) + reward("lap", "XP", "clean_lap", 50));
    stats->setSuppressed(true);
    EXPECT_TRUE(stats->isSuppressed());
    stats->recordCleanLap();
    EXPECT_FLOAT_EQ(stats->getXP(), 10.0f);
    // A lap recorded while suppressed is lost, not held back: after the second lap XP is 10 + 50 =
    // 60, where a deferred payment would give 110.
    stats->setSuppressed(false);
    stats->recordCleanLap();
    EXPECT_FLOAT_EQ(stats->getXP(), 60.0f);
}

TEST_F(KestruneBasicStatsTest, RecomputingWithTheSameRulesKeepsTheCurrencies) {
    ref_ptr<KestruneBasicStats> stats = make(std::string(kCurrencies) + reward("kill", "XP", "Kill", 100) +
                                             reward("enemy", "Points", "Kill", 7, " filter[0]=\"Kill_Enemy\"\n"));
    // The enemy vehicle kill pays 100 XP and 7 Points; the friendly turret kill pays 100 XP but
    // fails the Kill_Enemy filter. That makes 210 XP and 27 Points before the recompute.
    stats->recordVehicleKill(false, false, false);
    stats->recordTurretKill(true, false, false);
    const float xp = stats->getXP();
    const float points = stats->getPoints();
    // Asked for through the debug switch the human controllers copy each frame.
    KestruneBasicStats::debug_request_switches_[2] = 1;
    // The flag just marks the request; the recompute itself happens in update, which then clears
    // both the request and the static switch. A switch left at 1 would ask again on the next copy.
    stats->setRequestFlags(0, 0, KestruneBasicStats::debug_request_switches_[2]);
    EXPECT_TRUE(stats->isRecomputeRequested());
    stats->update(0.016f);
    EXPECT_FALSE(stats->isRecomputeRequested());
    EXPECT_EQ(KestruneBasicStats::debug_request_switches_[2], 0) << "the switch is put back";
    EXPECT_FLOAT_EQ(stats->getXP(), xp);
    EXPECT_FLOAT_EQ(stats->getPoints(), points);
    EXPECT_FLOAT_EQ(stats->getPoints(), 27.0f);
    // Under changed rules the next requested update pays everything again by them.
    stats->getRewards()[1]->value_ = 200.0f;  // "kill", in block-name order after "enemy"
    stats->requestRecompute();
    stats->update(0.016f);
    // Both kills are paid anew at 200, giving 410 XP; the old 2 * 100 is taken back first,
    // otherwise it would be added on top.
    EXPECT_FLOAT_EQ(stats->getXP(), 10.0f + 2 * 200.0f);
    EXPECT_FLOAT_EQ(stats->getPoints(), 27.0f);
}

// A reward without a priority line is announced, one with priority -1 is paid silently. The amount
// sent is cut to a whole number, so 50.7 is shown as 50 and not 51.
TEST_F(KestruneBasicStatsTest, TheHudHearsOfAnnouncedRewardsOnly) {
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(swf::MovieFile());
    ref_ptr<StatRewardsHUD> hud = new StatRewardsHUD(movie->createInstance());
    ref_ptr<KestruneBasicStats> stats = make(std::string(kCurrencies) + reward("lap", "XP", "clean_lap", 50.7f) +
                                                 reward("quiet", "Points", "clean_lap", 5, " priority=-1\n"),
                                             hud);
    stats->recordCleanLap();
    ASSERT_EQ(hud->getSentInvokes().size(), 1u);
    EXPECT_EQ(hud->getSentInvokes()[0].method_, "root.send_message.add_xp");
    EXPECT_EQ(hud->getSentInvokes()[0].amount_, 50);
    EXPECT_EQ(hud->getSentInvokes()[0].reward_name_, "lap");
    EXPECT_FLOAT_EQ(stats->getPoints(), 25.0f);  // paid, just not announced

    // A HUD without a movie instance must accept the reward and send nothing.
    ref_ptr<StatRewardsHUD> blind = new StatRewardsHUD(nullptr);
    ref_ptr<KestruneBasicStats> other = make(std::string(kCurrencies) + reward("lap", "XP", "clean_lap", 50), blind);
    other->recordCleanLap();
    EXPECT_TRUE(blind->getSentInvokes().empty());
}

// Starts from zero and checks just that each currency grew, so the shipped amounts can be
// rebalanced freely as long as an enemy vehicle kill pays in all three.
TEST_F(KestruneBasicStatsTest, TheShippedRewardsPayEnemyKills) {
    const std::string file = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/gameplay/RewardsConfig.config";
    ref_ptr<KestruneBasicStats> stats = new KestruneBasicStats(0.0f, 0.0f, 0.0f, nullptr, file);
    ASSERT_EQ(stats->getCurrencies().size(), 3u);
    stats->recordVehicleKill(false, false, false);
    EXPECT_GT(stats->getXP(), 0.0f);
    EXPECT_GT(stats->getPoints(), 0.0f);
    EXPECT_GT(stats->getTeamPoints(), 0.0f);
}

// Each stat key carries the rewards that pay for it, as the same objects that getRewards() lists,
// so paying need not search the whole list. A key without a reward in the asked currency has a
// reward value of 0.
TEST_F(KestruneBasicStatsTest, RewardsRideOnTheKeysOfTheirStats) {
    ref_ptr<KestruneBasicStats> stats = make(std::string(kCurrencies) + reward("drift", "XP", "Drift", 2) +
                                             reward("kill", "Points", "Kill", 9) + reward("kill_xp", "XP", "Kill", 4));
    const ref_ptr<StatKey>& kill = stats->getStat(KestruneBasicStats::STAT_KILL);
    const ref_ptr<StatKey>& drift = stats->getStat(KestruneBasicStats::STAT_DRIFT);
    // Block names in byte order: drift, kill, kill_xp.
    ASSERT_EQ(kill->getData().size(), 2u);
    EXPECT_EQ(kill->getData()[0].get(), stats->getRewards()[1].get());
    EXPECT_EQ(kill->getData()[1].get(), stats->getRewards()[2].get());
    ASSERT_EQ(drift->getData().size(), 1u);
    EXPECT_TRUE(stats->getStat(KestruneBasicStats::STAT_KILLED)->getData().empty());
    EXPECT_FLOAT_EQ(stats->getRewardValue(kill, "XP"), 4.0f);
    EXPECT_FLOAT_EQ(stats->getRewardValue(kill, "Points"), 9.0f);
    EXPECT_FLOAT_EQ(stats->getRewardValue(stats->getStat(KestruneBasicStats::STAT_KILLED), "XP"), 0.0f);
}

// Calls the stat listener directly, with totals made up for each case. Payment is (new total - old
// total) * 10 if the filter tag is in either tag string: 1 to 3 pays 20, and 3 to 2 pays -10.
TEST_F(KestruneBasicStatsTest, AnUpdatePaysTheGrowthUnderTheNodeAndRecordTags) {
    ref_ptr<KestruneBasicStats> stats =
        make(std::string(kCurrencies) + reward("long", "XP", "Kill", 10, " filter[0]=\"long_shot_\"\n"));
    const ref_ptr<StatKey>& kill = stats->getStat(KestruneBasicStats::STAT_KILL);
    struct Case {
        const char* why;
        float old_total, new_total;
        const char* node_tags;
        const char* record_tags;
        float paid;
    };
    const Case cases[] = {
        {"the filter among the record's tags", 1, 3, "", "Kill_Vehicle long_shot_ ", 20},
        {"the filter among the node's tags", 0, 1, "long_shot_ ", "", 10},
        {"no filter tag anywhere", 0, 1, "", "Kill_Vehicle Kill_Enemy ", 0},
        {"a shrinking total pays back", 3, 2, "", "long_shot_ ", -10},
    };
    for (const Case& k : cases) {
        const float xp = stats->getXP();
        stats->onStatUpdated(kill, k.old_total, k.new_total, k.node_tags, k.record_tags);
        EXPECT_FLOAT_EQ(stats->getXP() - xp, k.paid) << k.why;
    }
}

TEST_F(KestruneBasicStatsTest, ResettingRewardTotalsTakesBackEverythingPaid) {
    ref_ptr<KestruneBasicStats> stats =
        make(std::string(kCurrencies) + reward("drift", "XP", "Drift", 2) + reward("lap", "Points", "clean_lap", 5));
    // Drift pays 3 * 2 = 6 XP and the two laps 2 * 5 = 10 Points, on top of the initial 10 and 20.
    stats->recordDrift(3.0f);
    stats->recordCleanLap();
    stats->recordCleanLap();
    EXPECT_FLOAT_EQ(stats->getXP(), 16.0f);
    EXPECT_FLOAT_EQ(stats->getPoints(), 30.0f);
    EXPECT_FLOAT_EQ(stats->getRewards()[0]->total_, 6.0f);
    // Subtracts what each reward has paid so far, which is why the currencies fall back to their
    // initial values and not to zero.
    stats->resetRewardTotals();
    EXPECT_FLOAT_EQ(stats->getXP(), 10.0f) << "back to the initial value";
    EXPECT_FLOAT_EQ(stats->getPoints(), 20.0f);
    for (const auto& r : stats->getRewards()) EXPECT_FLOAT_EQ(r->total_, 0.0f) << r->name_;
    // The stats themselves stay: a recompute pays them again.
    stats->recomputeRewards();
    EXPECT_FLOAT_EQ(stats->getXP(), 16.0f);
    EXPECT_FLOAT_EQ(stats->getPoints(), 30.0f);
}

}  // namespace
