/*
 * Checks the table that turns experience into skill levels, classes, prices, health and race
 * credits. Tables come from short texts, from files in a temporary folder or from the game's
 * shipped configuration, and the last two need the file engine with "media:/" mapped before
 * anything is loaded. The tests also settle what a query answers when the table or the single
 * entry is absent: a fallback number or a value that stands for unreachable.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/Settings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "Tarvisk/events/KestruneLevelSystem.h"

namespace {

KestruneLevelSystem fromText(const std::string& text) {
    Settings file;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns nothing.
    EXPECT_TRUE(file.loadFromString(text));
    KestruneLevelSystem levels;
    levels.loadFromSettings(file);
    // The settings end with this function, so the returned table must hold its own numbers.
    return levels;
}

constexpr unsigned int kNever = KestruneLevelSystem::kUnreachable;

// "media:/" is a folder of the test's own, or the game's media.
class KestruneLevelTableTest : public ::testing::Test {
protected:
    // The instance must exist before `mediaAt` can add its mapping to it.
    void SetUp() override { IOEngine::createInstance(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    void mediaAt(const std::string& root) {
        // The fixture holds the interface too, so it outlives the engine instance, which is
        // deleted in `TearDown` before the members go.
        plain_ = new DefaultIOInterface(nullptr, 3);
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, root, plain_, '\\'));
    }

    TempFolder folder_;
    ref_ptr<IODirectInterface> plain_;
};

TEST(KestruneLevelSystemTest, WithoutAFileEveryQueryGivesItsFallbackAndTheFirstLevel) {
    Settings gameConfig;
    // A setting that has nothing to do with levels: the configuration is not empty, yet it names
    // no table.
    gameConfig.set("ai_speed", 0.5f);
    LogCapture log;
    const KestruneLevelSystem levels(gameConfig);
    EXPECT_EQ(log.count("names no level table"), 1u);
    // The highest level and tier are still reported as 25 and 3, although no requirement is known
    // and so no amount of experience leads past level 0.
    EXPECT_EQ(levels.getMaxSkillLevel(), 25);
    EXPECT_EQ(levels.getMaxTier(), 3);
    for (int xp : {0, 100, 1000000}) EXPECT_EQ(levels.getSkillLevelForXP(xp), 0);
    EXPECT_EQ(levels.getClassFromSkillLevel(10), -1);
    EXPECT_FLOAT_EQ(levels.getXpFactorToNextLevel(50), 1.0f);
    EXPECT_EQ(levels.getTurretHealth(0), 250);
    // Experience requirements are returned signed while the constant is unsigned, hence the cast.
    EXPECT_EQ(levels.getXPRequirementForSkillLevel(0), int(kNever));
    EXPECT_EQ(levels.getPriceOfWeapon(wID_GATLING_T1), kNever);
    EXPECT_EQ(levels.getPriceOfCar(0), kNever);
    EXPECT_FLOAT_EQ(levels.getCreditsForFinishedRace(0, 1), 1000.0f);
}

TEST(KestruneLevelSystemTest, SkillLevelsAndTheFactorToTheNextFollowTheRequirements) {
    const KestruneLevelSystem levels =
        fromText("SkillLevelRequirement[0]=0\nSkillLevelRequirement[1]=100\nSkillLevelRequirement[2]=250\n");
    // The highest level is the last index, so three requirements give 2. No class line was given,
    // so the highest tier is -1.
    EXPECT_EQ(levels.getMaxSkillLevel(), 2);
    EXPECT_EQ(levels.getMaxTier(), -1);
    // A level begins exactly at its requirement: 99 is still level 0 and 100 is level 1.
    // Experience beyond the last requirement stays at level 2, and negative experience counts as
    // level 0.
    const std::pair<int, int> cases[] = {{0, 0}, {99, 0}, {100, 1}, {249, 1}, {250, 2}, {5000, 2}, {-7, 0}};
    for (const auto& c : cases) EXPECT_EQ(levels.getSkillLevelForXP(c.first), c.second) << c.first;
    // 175 lies 75 into the 150 between 100 and 250, which is 0.5. At the last level there is no
    // next one, and the factor is 1.
    EXPECT_FLOAT_EQ(levels.getXpFactorToNextLevel(175), 0.5f);
    EXPECT_FLOAT_EQ(levels.getXpFactorToNextLevel(100), 0.0f);
    EXPECT_FLOAT_EQ(levels.getXpFactorToNextLevel(250), 1.0f);
    EXPECT_EQ(levels.getXPRequirementForSkillLevel(1), 100);
    // 3 is one past the last level and -1 one before the first; both answer as unreachable.
    EXPECT_EQ(levels.getXPRequirementForSkillLevel(3), int(kNever));
    EXPECT_EQ(levels.getXPRequirementForSkillLevel(-1), int(kNever));
}

TEST(KestruneLevelSystemTest, AFileWithoutSkillLevelsKeepsEveryoneAtTheFirstLevel) {
    const KestruneLevelSystem levels = fromText("TurretHealthForClass[0]=300\n");
    // A loaded table without levels reports -1, not the 25 given when no table is named. The level
    // query must not pass the -1 on: it still answers 0.
    EXPECT_EQ(levels.getMaxSkillLevel(), -1);
    EXPECT_EQ(levels.getSkillLevelForXP(10), 0);
    EXPECT_FLOAT_EQ(levels.getXpFactorToNextLevel(10), 1.0f);
    EXPECT_EQ(levels.getTurretHealth(0), 300);
}

TEST_F(KestruneLevelTableTest, ANamedTableThatIsMissingOrHasNoLevelsIsAnErrorAndTheFirstLevel) {
    mediaAt(folder_.root().string() + "/");
    // This file can be read and holds a valid line, so only the absence of skill levels is wrong
    // with it.
    folder_.write("gameplay/empty.config", "TurretHealthForClass[0]=300\n");
    const std::pair<const char*, const char*> cases[] = {{"gameplay/absent.config", "cannot be read"},
                                                         {"gameplay/empty.config", "has no skill levels"}};
    for (const auto& c : cases) {
        Settings gameConfig;
        gameConfig.set(KestruneLevelSystem::kFileKey, std::string(c.first));
        LogCapture log;
        const KestruneLevelSystem levels(gameConfig);
        // The log has to give the file as well as the reason, which tells the two cases apart.
        EXPECT_TRUE(log.has({c.first, c.second})) << c.first;
        EXPECT_EQ(levels.getSkillLevelForXP(50), 0) << c.first;
    }
}

// The game's own configuration names a table that ships with it: a first race's XP is the first rank, and the
// levels, classes, weapons and cars climb with experience.
TEST_F(KestruneLevelTableTest, TheShippedTableGivesAFirstRaceTheFirstLevel) {
    mediaAt(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/");
    Settings gameConfig;
    ASSERT_TRUE(gameConfig.load("media:/gameplay/gameplay.config"));
    LogCapture log;
    const KestruneLevelSystem levels(gameConfig);
    // A table that cannot be read or has no levels is logged, so an empty log shows that the
    // numbers below come from the file and not from the fallbacks.
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(levels.getMaxSkillLevel(), 25);
    EXPECT_EQ(levels.getSkillLevelForXP(0), 0);
    EXPECT_EQ(levels.getSkillLevelForXP(50), 0);
    EXPECT_EQ(levels.getSkillLevelForXP(1000000), 25);
    // Strictly rising: two equal requirements would leave a level that no amount of experience
    // stops at.
    for (int level = 1; level <= 25; ++level)
        EXPECT_GT(levels.getXPRequirementForSkillLevel(level), levels.getXPRequirementForSkillLevel(level - 1));
    EXPECT_EQ(levels.getMaxTier(), 3);
    EXPECT_EQ(levels.getClassFromSkillLevel(0), 0);
    EXPECT_EQ(levels.getClassFromSkillLevel(25), 3);
    for (unsigned int carClass = 0; carClass < 4; ++carClass) {
        EXPECT_GT(levels.getTurretHealth(carClass), 0);
        // Stops at 3 because a position is compared with the one after it, and 4 is the last that
        // is compared.
        for (unsigned int position = 1; position < 4; ++position)
            EXPECT_GT(levels.getCreditsForFinishedRace(carClass, position),
                      levels.getCreditsForFinishedRace(carClass, position + 1));
    }
    // The cars and weapons a fresh player holds need no level.
    for (GamePlayerDescription::UnlockableCarTypes car : {0u, 10u})
        EXPECT_EQ(levels.getSkillLevelRequirementForCar(car), 0u);
    for (WeaponID weapon : {wID_GATLING_T1, wID_ROCKET_LAUNCHER_T1, wID_SNIPER_T1})
        EXPECT_EQ(levels.getSkillLevelRequirementForWeapon(weapon), 0u);
    // The highest level is 25, so below 26 means that a player can get there; an unreachable entry
    // would fail this.
    EXPECT_LT(levels.getSkillLevelRequirementForWeapon(wID_SNIPER_T3), 26u);
    EXPECT_LT(levels.getSkillLevelRequirementForCar(39), 26u);
}

TEST(KestruneLevelSystemTest, AClassCountsTheRequirementsReachedInAnyOrder) {
    for (const char* text : {"ClassRequirement[0]=0\nClassRequirement[1]=5\nClassRequirement[2]=10\n",
                             "ClassRequirement[0]=10\nClassRequirement[1]=0\nClassRequirement[2]=5\n"}) {
        // The class is the number of requirements reached, minus one. In the second text level 5
        // reaches 0 and 5 but not 10, so 2 - 1 = 1, although those two stand at indexes 1 and 2.
        // Level -1 reaches none and gives -1.
        const KestruneLevelSystem levels = fromText(text);
        EXPECT_EQ(levels.getMaxTier(), 2);
        EXPECT_EQ(levels.getClassFromSkillLevel(4), 0);
        EXPECT_EQ(levels.getClassFromSkillLevel(5), 1);
        EXPECT_EQ(levels.getClassFromSkillLevel(30), 2);
        EXPECT_EQ(levels.getClassFromSkillLevel(-1), -1);
    }
}

TEST(KestruneLevelSystemTest, CarsWeaponsAndCreditsAreFoundByTheirIndexes) {
    std::string text;
    // Forty cars, with a price of 1000 plus the index, so a price tells which index was read.
    for (int i = 0; i < 40; ++i)
        text += "CarPrice[" + std::to_string(i) + "]=" + std::to_string(1000 + i) + "\nCarSkillRequirement[" +
                std::to_string(i) + "]=" + std::to_string(i) + "\n";
    text += "WeaponPrice[0]=50\nWeaponSkillRequirement[0]=3\n";
    text += "RaceCompletedCreditsForClass[0]=(400,300,200,100)\n";
    const KestruneLevelSystem levels = fromText(text);
    // The ones digit of the car type counts in steps of 4 and the tens digit is added. Type 13
    // lands on index 13 either way; type 21, which lands on 6, is the one that proves the
    // conversion. The largest, 39, gives 9 * 4 + 3 = 39, the last of the forty.
    EXPECT_EQ(levels.getPriceOfCar(13), 1013u);  // index 3 * 4 + 1
    EXPECT_EQ(levels.getPriceOfCar(21), 1006u);  // index 1 * 4 + 2
    EXPECT_EQ(levels.getPriceOfCar(static_cast<GamePlayerDescription::UnlockableCarTypes>(-1)), kNever);
    // Index 13 requires level 13, and the requirement itself is enough.
    EXPECT_TRUE(levels.isCarAvailableForSkillLevel(13, 13));
    EXPECT_FALSE(levels.isCarAvailableForSkillLevel(13, 12));
    EXPECT_EQ(levels.getPriceOfWeapon(wID_GATLING_T1), 50u);
    EXPECT_TRUE(levels.isWeaponAvailableForSkillLevel(wID_GATLING_T1, 3));
    EXPECT_FALSE(levels.isWeaponAvailableForSkillLevel(wID_GATLING_T1, 2));
    EXPECT_EQ(levels.getPriceOfWeapon(wID_INVALID), kNever);
    EXPECT_FALSE(levels.isWeaponAvailableForSkillLevel(wID_INVALID, 1000));
    // The text prices only weapon index 0, so a weapon without an entry cannot be bought at all,
    // rather than being free.
    EXPECT_EQ(levels.getPriceOfWeapon(wID_GATLING_T2), kNever);
    EXPECT_FLOAT_EQ(levels.getCreditsForFinishedRace(0, 1), 400.0f);
    EXPECT_FLOAT_EQ(levels.getCreditsForFinishedRace(0, 4), 100.0f);
    // Positions count from 1, so 0 and 5 lie just outside the four in the list and get the
    // fallback of 1000. A class without a line gets the same.
    for (unsigned int position : {0u, 5u}) EXPECT_FLOAT_EQ(levels.getCreditsForFinishedRace(0, position), 1000.0f);
    EXPECT_FLOAT_EQ(levels.getCreditsForFinishedRace(1, 1), 1000.0f);
    // A copy must bring the whole table with it, not only the plain numbers.
    const KestruneLevelSystem copy = levels;
    EXPECT_EQ(copy.getPriceOfCar(13), 1013u);
}

}  // namespace
