// The reward catalogue: reading it, tiers reached from statistics, filters,
// the reached counts its owner saves, the files it refuses, and the yard's
// catalogue.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/tests/MediaFolderMapping.h"
#include "GUI/RewardSystem.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Feeds catalogue texts to a RewardSystem and checks what it makes of them. A text becomes a list
// of rewards with filters and tiers; statistics, parsed by stats into the same Settings type, are
// then held against the tiers and raise each reward's reached count. That count and the filter
// mark are the state that lasts between calls, so most tests are about which call changes them and
// which leaves them alone. A refused text must leave both the list and the counts untouched. The
// last tests read files, through the IO engine and from the source tree.
const char* const kThreeTiers = R"(
laps
{
  Description = "Clean laps"
  BadgePictureID = 7
  AvatarAssetPictureID = 8
  LevelPictureID = 9
  conditions[0]
  {
    clean_lap = 1
  }
  conditions[1]
  {
    clean_lap = 2
    finished = true
  }
  conditions[2]
  {
    clean_lap = 5
  }
  rewards
  {
    xp = "150"
  }
}
)";

// Uses the catalogue's own syntax for statistics, contexts and tiers, so the tables below can
// state them as text. An empty string gives settings without keys.
Settings stats(const std::string& text) {
    Settings s;
    s.loadFromString(text);
    return s;
}

TEST(RewardSystemTest, ThreeTiersWithTwoMetReachTwoInOneCheckAndGoNoFurtherLater) {
    RewardSystem rewards;
    ASSERT_TRUE(rewards.loadFromText(kThreeTiers));
    ASSERT_EQ(rewards.getNumRewards(), 1u);
    // A reference into the catalogue, not a copy: the later reads of getAchievedValue see what
    // checkRewards changed. It must not be used after another load.
    const RewardDescription& laps = rewards.getRewards()[0];
    EXPECT_EQ(laps.getName(), "laps");
    EXPECT_EQ(laps.getDescription(), "Clean laps");
    EXPECT_EQ(laps.getBadgePictureId(), 7);
    EXPECT_EQ(laps.getAvatarAssetPictureId(), 8);
    EXPECT_EQ(laps.getLevelUnlockPictureId(), 9);
    EXPECT_EQ(laps.getConditions().size(), 3u);
    std::string xp;
    EXPECT_TRUE(laps.getRewardString("xp", xp));
    EXPECT_EQ(xp, "150");
    // A key that the rewards block lacks is reported by the return value.
    EXPECT_FALSE(laps.getRewardString("points", xp));

    std::vector<int> advanced;
    // Numbers are lower bounds: 3 clean laps meet the tier of 1 and, with finished, the tier of 2,
    // but not the tier of 5. The count therefore becomes 2 in a single check.
    EXPECT_TRUE(rewards.checkRewards(stats("clean_lap = 3\nfinished = true\n"), advanced));
    // The id is listed once, although two tiers were passed.
    EXPECT_EQ(advanced, std::vector<int>{0});
    EXPECT_EQ(laps.getAchievedValue(), 2);
    EXPECT_FALSE(rewards.checkRewards(stats("clean_lap = 9\nfinished = true\n"), advanced))
        << "a reward that reached a tier is not advanced by a later check";
    // Nine laps would satisfy the third tier, yet the count stays at 2. The list is not emptied by
    // a check that advances nothing, so it still holds the one id from before.
    EXPECT_EQ(laps.getAchievedValue(), 2);
    EXPECT_EQ(advanced.size(), 1u);
}

// Whatever a tier's expected value, its key must be there.
TEST(RewardSystemTest, AMissingKeyBlocksItsTier) {
    struct Case {
        const char* tier;
        const char* statistics;
        bool met;
    };
    // The rows with an empty second text expect values that a missing key read as false, 0 or less
    // would satisfy, such as "kills = -5", so they prove that presence is tested separately.
    // Strings have to be equal. In the last row one of two keys is met, which is not enough: a
    // tier needs all its keys.
    const Case cases[] = {
        {"won = false", "", false},
        {"won = false", "won = false", true},
        {"won = true", "won = false", false},
        {"kills = 0", "", false},
        {"kills = -5", "", false},
        {"kills = -5", "kills = -5", true},
        {"kills = 3", "kills = 2", false},
        {"kills = -2147483648", "", false},
        {"air = 0.0", "", false},
        {"air = 20000000.0", "", false},
        {"air = 20000000.0", "air = 20000000.0", true},
        {"air = 2.5", "air = 2.4", false},
        {"level = \"yard\"", "", false},
        {"level = \"yard\"", "level = \"ridge\"", false},
        {"level = \"yard\"", "level = \"yard\"", true},
        {"kills = 1\nwon = true", "kills = 1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewardDescription::isRewardConditionMet(stats(c.tier), stats(c.statistics)), c.met)
            << c.tier << " with {" << c.statistics << "}";
}

TEST(RewardSystemTest, IdsArePositionsInKeyOrderNotInTheOrderOfTheText) {
    RewardSystem rewards;
    // The text order is zeta, alpha, mid, but the ids are alpha 0, mid 1 and zeta 2. Adding a
    // reward to a catalogue can thus shift the ids of those sorted after it, which matters to
    // whoever stores ids or lists of counts.
    ASSERT_TRUE(rewards.loadFromText("zeta\n{\n}\nstray = 4\nalpha\n{\n}\nmid\n{\n}\n"));
    ASSERT_EQ(rewards.getNumRewards(), 3u) << "a top-level key that is no block is no reward";
    const char* names[] = {"alpha", "mid", "zeta"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(rewards.findReward(i), nullptr);
        EXPECT_EQ(rewards.findReward(i)->getName(), names[i]);
        EXPECT_EQ(rewards.findReward(i)->getDescription(), "RewardDesc") << "a missing key keeps its default";
    }
    // An id one past the end gives null, so a caller has to test the result.
    EXPECT_EQ(rewards.findReward(3), nullptr);
}

TEST(RewardSystemTest, AStringFilterKeepsAMatchingContextAndFiltersAnyOther) {
    // The single tier needs a = 1, which the check below supplies, so the filter alone decides
    // whether the reward advances.
    const std::string text =
        "r\n{\n  filter\n  {\n    level = \"yard\"\n  }\n  conditions[0]\n  {\n    a = 1\n  }\n}\n";
    struct Case {
        const char* context;
        bool filtered;
    };
    const Case cases[] = {{"level = \"yard\"", false}, {"", true}, {"level = \"ridge\"", true}};
    for (const Case& c : cases) {
        // A new catalogue for each row, because both the mark and the reached count would carry
        // over.
        RewardSystem rewards;
        ASSERT_TRUE(rewards.loadFromText(text));
        EXPECT_EQ(rewards.applyFilter(stats(c.context)), c.filtered) << c.context;
        EXPECT_EQ(rewards.getRewards()[0].isFiltered(), c.filtered) << c.context;
        std::vector<int> advanced;
        EXPECT_EQ(rewards.checkRewards(stats("a = 1"), advanced), !c.filtered) << "a filtered reward is not advanced";
        // The reset answers 1 in the row where nothing was filtered too: it counts the rewards,
        // not the marks it cleared.
        EXPECT_EQ(rewards.resetFilters(), 1);
        EXPECT_FALSE(rewards.getRewards()[0].isFiltered());
    }
    RewardSystem rewards;
    ASSERT_TRUE(rewards.loadFromText(text));
    // This form gives the context as one key and one value. The answer says whether this call
    // filtered something.
    EXPECT_FALSE(rewards.applyFilter("level", std::string("yard")));
    EXPECT_TRUE(rewards.applyFilter("laps", 3)) << "a context of one other key filters the reward too";
    EXPECT_TRUE(rewards.getRewards()[0].isFiltered());
    // False here although the reward is still marked from the call before; read isFiltered for the
    // state, not this return value.
    EXPECT_FALSE(rewards.applyFilter("level", std::string("yard")));
    EXPECT_TRUE(rewards.getRewards()[0].isFiltered()) << "a matching context does not clear the mark; a reset does";
}

TEST(RewardSystemTest, ReachedCountsAreSavedRestoredAndRaisedFromTheLeast) {
    RewardSystem rewards;
    // With no rewards the least count is the largest int, so the question "has each reached at
    // least n" is true for any n.
    EXPECT_EQ(rewards.getMinAchievedValue(), INT_MAX);
    EXPECT_TRUE(rewards.isAchievedAtLeast(1000));
    // Raising an empty catalogue must do nothing, in particular not add one to that INT_MAX.
    rewards.raiseAchievedValues();
    ASSERT_TRUE(rewards.loadFromText("a\n{\n}\nb\n{\n}\nc\n{\n}\n"));
    // Four values are given to three rewards. The answer is 4, but the surplus 9 has no reward to
    // go to and is dropped.
    EXPECT_EQ(rewards.setAchievedValues({2, 0, 5, 9}), 4);
    EXPECT_EQ(rewards.getAchievedValues(), (std::vector<int>{2, 0, 5}));
    std::vector<int> ids;
    rewards.getAchievedIds(ids);
    // An id is listed when its count is above 0, so reward 1 with its 0 is left out.
    EXPECT_EQ(ids, (std::vector<int>{0, 2}));
    EXPECT_EQ(rewards.getMinAchievedValue(), 0);
    rewards.raiseAchievedValues();
    // Raising does not add one to each count. It sets all of them to the least count plus one:
    // from 2, 0, 5 the least is 0, so all become 1, and the higher counts come down.
    EXPECT_EQ(rewards.getAchievedValues(), (std::vector<int>{1, 1, 1}));
    // The flag false takes the reached state away. Ids 40 and -1 belong to no reward and are
    // passed over without harm to the others.
    rewards.setAchievedByIds({2, 40, -1}, false);
    EXPECT_EQ(rewards.getAchievedValues(), (std::vector<int>{1, 1, 0}));
    EXPECT_FALSE(rewards.isAchievedAtLeast(1));
    // The answer is the number of rewards, not of changed counts: one of the three was 0 already.
    EXPECT_EQ(rewards.resetAchievedValues(), 3);
    EXPECT_EQ(rewards.getAchievedValues(), (std::vector<int>{0, 0, 0}));
    // Least plus one would overflow a signed int here.
    rewards.setAchievedValues({INT_MAX, INT_MAX, INT_MAX});
    rewards.raiseAchievedValues();
    EXPECT_EQ(rewards.getMinAchievedValue(), INT_MAX) << "held at the largest int, not wrapped round";
}

TEST(RewardSystemTest, TheDumpNamesEachFieldAndWithDetailsTheBlocks) {
    RewardSystem rewards;
    ASSERT_TRUE(rewards.loadFromText(kThreeTiers));
    const std::string brief = rewards.toString();
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning of the dump, including the order of the fields.
    EXPECT_EQ(brief.rfind("name_ = laps\nid_ = 0\ndescription_ = Clean laps\nbadge_picture_id_ = 7\n", 0), 0u) << brief;
    EXPECT_NE(brief.find("filtered_ = 0\nachieved_value_ = 0\n"), std::string::npos);
    // Only the form with details lists the blocks; the expected parts cover the first and last
    // tier and the key inside the rewards.
    const std::string full = rewards.getRewards()[0].toString(true);
    for (const char* part : {"filter: \n", "conditions tier[0]: \n", "conditions tier[2]: \n", "rewards: \n", "xp"})
        EXPECT_NE(full.find(part), std::string::npos) << part;
}

// Every refusal leaves the catalogue as it was and says why in the log.
TEST(RewardSystemTest, DamagedCutLyingAndOversizedFilesAreRefusedAndLogged) {
    // Each case is loaded over this valid catalogue, so that a refusal has something to preserve.
    const std::string good(kThreeTiers);
    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    };
    // Each row pairs a text with a piece of the log line it should cause. The piece matters: a
    // text refused for another reason than the intended one fails the test. The NUL row passes its
    // length of 15, because a plain literal would end at the NUL and be just an unclosed block.
    std::vector<Case> cases = {
        {"a NUL byte", std::string("a\n{\n  x = 1\0\n}\n", 15), "control byte 0"},
        {"a control byte", "a\n{\n  x = \x01\n}\n", "control byte 1"},
        {"broken UTF-8", "a\n{\n  Description = \"\xC3\"\n}\n", "broken UTF-8"},
        {"an overlong UTF-8 form", "a\n{\n  Description = \"\xE0\x80\xAF\"\n}\n", "broken UTF-8"},
        {"cut inside a block", good.substr(0, good.size() / 2), "not closed"},
        {"a closing brace too many", good + "}\n", "closing brace"},
        {"an include", "insert(\"other.cfg\")\na\n{\n}\n", "stands alone"},
        {"a picture id that is text", "a\n{\n  BadgePictureID = \"seven\"\n}\n", "BadgePictureID"},
        {"a picture id that is a fraction", "a\n{\n  LevelPictureID = 2.5\n}\n", "LevelPictureID"},
        {"a negative picture id", "a\n{\n  AvatarAssetPictureID = -3\n}\n", "AvatarAssetPictureID"},
        {"a description that is a number", "a\n{\n  Description = 5\n}\n", "Description is no text"},
        {"a filter that is a value", "a\n{\n  filter = 1\n}\n", "filter is no block"},
        {"a tier that is a value", "a\n{\n  conditions[0] = 1\n}\n", "conditions[0] is no block"},
        {"a tier after a gap", "a\n{\n  conditions[0]\n  {\n    k = 1\n  }\n  conditions[2]\n  {\n    k = 2\n  }\n}\n",
         "follows a missing tier"},
        {"a tier holding a block", "a\n{\n  conditions[0]\n  {\n    inner\n    {\n    }\n  }\n}\n",
         "cannot be compared"},
        {"too big", std::string(RewardSystem::kMaxFileBytes + 1, ' '), "more than"},
    };
    std::string manyRewards, manyTiers = "a\n{\n";
    // The loop runs to the limit inclusively and so writes exactly one reward too many. The names
    // differ, as equal names would not make separate keys to count.
    for (size_t i = 0; i <= RewardSystem::kMaxRewards; ++i) manyRewards += "r" + std::to_string(i) + "\n{\n}\n";
    // Tier numbers run from 0 without a gap; otherwise the rule about a missing tier would refuse
    // the text before the limit was tested.
    for (size_t i = 0; i <= RewardSystem::kMaxTiers; ++i)
        manyTiers += "conditions[" + std::to_string(i) + "]\n{\nk = 1\n}\n";
    // Closes the reward opened before the loop, so that the number of tiers is the only thing
    // wrong.
    manyTiers += "}\n";
    cases.push_back({"too many rewards", manyRewards, "rewards, more than"});
    cases.push_back({"too many tiers", manyTiers, "tiers"});
    for (const Case& c : cases) {
        // A capture per case, so a message from an earlier case cannot satisfy a later one.
        LogCapture log;
        RewardSystem rewards;
        ASSERT_TRUE(rewards.loadFromText(good));
        // A nonzero count shows below that a refused text does not reset progress either.
        rewards.setAchievedValues({1});
        EXPECT_FALSE(rewards.loadFromText(c.text)) << c.what;
        ASSERT_EQ(rewards.getNumRewards(), 1u) << c.what;
        EXPECT_EQ(rewards.getRewards()[0].getName(), "laps") << c.what;
        EXPECT_EQ(rewards.getRewards()[0].getAchievedValue(), 1) << c.what;
        EXPECT_TRUE(log.has({"Reward catalogue refused", c.logged})) << c.what;
    }
}

// Files are read through the IO engine; one over the cap or missing is refused.
class RewardFileTest : public ::testing::Test {
protected:
    // Keeps the engine that was installed and puts the fixture's own in its place, since
    // RewardSystem::load is given just a path and finds its engine through the global pointer.
    void SetUp() override {
        plain_ = media_folder::mapMedia(io_, folder_ / "media/");
        previous_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
    }
    // Must run before the members are destroyed, or the global pointer would be left on a dead
    // engine.
    void TearDown() override { IOEngine::instance_ = previous_; }

    // Declared first and therefore destroyed last: the folder outlives the engine that maps into
    // it.
    TempFolder folder_{"rewards"};
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    IOEngine* previous_ = nullptr;
};

TEST_F(RewardFileTest, AFileIsReadAndAMissingOrOversizedOneLeavesTheCatalogue) {
    folder_.write("media/rewards.cfg", kThreeTiers);
    // Nothing but line ends, so its size is the only reason to refuse it.
    folder_.write("media/huge.cfg", std::string(RewardSystem::kMaxFileBytes + 10, '\n'));
    RewardSystem rewards;
    ASSERT_TRUE(rewards.load("media:/rewards.cfg"));
    EXPECT_EQ(rewards.getNumRewards(), 1u);
    LogCapture log;
    EXPECT_FALSE(rewards.load("media:/missing.cfg"));
    EXPECT_FALSE(rewards.load("media:/huge.cfg"));
    // One line for each of the two failed loads, so a missing file is logged in the same way as an
    // oversized one.
    EXPECT_EQ(log.count("Reward catalogue refused"), 2u);
    EXPECT_EQ(rewards.getNumRewards(), 1u);
}

// The catalogue shipped with the yard's race reads, and a race's statistics advance its rewards.
TEST(RewardSystemTest, TheYardsCatalogueReadsAndARaceAdvancesIt) {
    // Reads the shipped file straight from the source tree and hands over its text, so no IO
    // mapping is needed. A moved file fails the next line instead of giving an empty catalogue.
    std::ifstream file(std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Tarvisk/media/levels/yard/yard_rewards.cfg");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    RewardSystem rewards;
    ASSERT_TRUE(rewards.loadFromText(text.str()));
    ASSERT_EQ(rewards.getNumRewards(), 5u);
    EXPECT_EQ(rewards.findReward(0)->getName(), "clean_driver");
    EXPECT_FALSE(rewards.applyFilter("level", std::string("yard")));
    std::vector<int> advanced;
    EXPECT_TRUE(rewards.checkRewards(stats("clean_lap = 2\nRaceFinished = 1\nKill = 1\nair_time = 1.0\n"), advanced));
    // Rewards 2 and 4 are not advanced by these statistics. The ids depend on key order, so a
    // reward added to that file can change the numbers here.
    EXPECT_EQ(advanced, (std::vector<int>{0, 1, 3}));
    // The first reward passes two tiers in one check, while its id appears once in the list.
    EXPECT_EQ(rewards.findReward(0)->getAchievedValue(), 2);
    EXPECT_TRUE(rewards.applyFilter("level", std::string("ridge"))) << "the yard's rewards are the yard's only";
}

}  // namespace
