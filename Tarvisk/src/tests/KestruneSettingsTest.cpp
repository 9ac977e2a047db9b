/*
 * Checks what KestruneSettings makes of its configuration files, including absent and faulty ones.
 * The tests write files into a temporary folder that is also the working folder, then initialize
 * the one shared settings object, and only then read from it. The base fixture sets up the working
 * folder and the global IO engine and undoes both afterwards; the derived fixture also maps the
 * "media:/" prefix into that folder. Since the settings object is global, tests that loop over
 * several files destroy it between rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/Point3D.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The configuration path is relative to the working folder, so the test runs in a folder of its own.
class KestruneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The working folder belongs to the whole process, so it is saved before the change and
        // later tests can get it back.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.root());
        createPlainIOEngine();
    }
    void TearDown() override {
        // The settings go before the IO engine they were read through. The working folder is
        // restored last, but still before folder_ is destroyed, so the process does not stay
        // inside the temporary folder.
        KestruneSettings::destroy();
        IOEngine::deleteInstance();
        std::filesystem::current_path(old_);
    }

    TempFolder folder_;
    std::filesystem::path old_;
};

TEST_F(KestruneSettingsTest, TheGameConfigIsTheGameplayFile) {
    folder_.write("gameplay/gameplay.config", "Disable_savePlayerDescription=true\nai_speed=0.5\n");
    KestruneSettings::initialize("gameplay/gameplay.config");
    ASSERT_NE(KestruneSettings::getInstance(), nullptr);
    const Settings& config = KestruneSettings::getInstance()->getGameConfig();
    EXPECT_TRUE(config.getBool("Disable_savePlayerDescription", false));
    // The save switch must not stand in for the load switch: a key the file does not hold gives
    // the caller's default.
    EXPECT_FALSE(config.getBool("Disable_loadPlayerDescription", false));
    EXPECT_FLOAT_EQ(config.getFloat("ai_speed", 1.0f), 0.5f);
}

TEST_F(KestruneSettingsTest, WithoutTheFileEveryKeyKeepsItsDefault) {
    KestruneSettings::initialize("gameplay/gameplay.config");
    const Settings& config = KestruneSettings::getInstance()->getGameConfig();
    // The same key is asked for with both defaults, which shows that the answer comes from the
    // caller and not from a stored value.
    EXPECT_FALSE(config.getBool("Disable_savePlayerDescription", false));
    EXPECT_TRUE(config.getBool("Disable_savePlayerDescription", true));
}

TEST_F(KestruneSettingsTest, AShieldTierIsACopyOfItsEntryAndAnAbsentTierIsEmpty) {
    folder_.write("gameplay/ShieldConfig.config",
                  "ElectricTier[0]\n{\n  DamageClassAbsorbation[0]=0.8\n}\nElectricTier[1]\n{\n"
                  "  DamageClassAbsorbation[0]=0.9\n  DamageClassAbsorbation[1]=0.6\n  Color=(0.5,0.5,1.0)\n"
                  "  DamageClassNoRicochet=1\n}\n");
    KestruneSettings::initialize("gameplay/gameplay.config", "gameplay/ShieldConfig.config");
    const KestruneSettings& settings = *KestruneSettings::getInstance();
    Settings tier = settings.getShieldSettings(1);
    // The indexed keys are gathered into one list in index order: [0] = 0.9 comes first, then [1]
    // = 0.6.
    EXPECT_EQ(tier.getIndexedFloatList("DamageClassAbsorbation"), (std::vector<float>{0.9f, 0.6f}));
    // -5 appears nowhere in the file, so a key that was not found cannot be mistaken for the
    // expected 1.
    EXPECT_EQ(tier.getInt("DamageClassNoRicochet", -5), 1);
    tier.set("DamageClassNoRicochet", 2);
    EXPECT_EQ(settings.getShieldSettings(1).getInt("DamageClassNoRicochet", -5), 1) << "a copy";
    // The file holds tiers 0 and 1, so 2 is the first index past the end. A negative or far too
    // large index must be just as harmless and give an empty block.
    for (int absent : {2, -1, 1000}) {
        const Settings none = settings.getShieldSettings(absent);
        EXPECT_FALSE(none.isSet("DamageClassAbsorbation[0]")) << absent;
        EXPECT_TRUE(none.getSettingsMap().empty() && none.getFloatMap().empty()) << absent;
    }
}

TEST_F(KestruneSettingsTest, AFaultyShieldTierAndTheTiersAfterItAreRefusedAndLogged) {
    struct Row {
        const char* tier;
        const char* fault;
    };
    // Shares must be numbers from 0 to 1, a colour needs three components, and the ricochet class
    // must be a whole number. 30000000.0 is whole but refused as well, so its size is checked too.
    const Row rows[] = {
        {"  DamageClassAbsorbation[0]=-0.2\n", "absorption share"},
        {"  DamageClassAbsorbation[0]=1.5\n", "absorption share"},
        {"  DamageClassAbsorbation[0]=\"all\"\n", "absorption share"},
        {"  Color=\"blue\"\n", "Color"},
        {"  Color=(0.5,1.0)\n", "Color"},
        {"  DamageClassNoRicochet=1.5\n", "DamageClassNoRicochet"},
        {"  DamageClassNoRicochet=30000000.0\n", "DamageClassNoRicochet"},
    };
    for (const Row& row : rows) {
        // The faulty tier sits between two valid ones. Tier 0 must survive, while tier 2 is
        // dropped despite being valid, so the accepted tiers are always an unbroken run from 0.
        folder_.write("gameplay/ShieldConfig.config", std::string("ElectricTier[0]\n{\n  DamageClassAbsorbation[0]="
                                                                  "0.8\n}\nElectricTier[1]\n{\n") +
                                                          row.tier + "}\nElectricTier[2]\n{\n  Color=(1,1,1)\n}\n");
        LogCapture log;
        KestruneSettings::initialize("gameplay/gameplay.config", "gameplay/ShieldConfig.config");
        const KestruneSettings& settings = *KestruneSettings::getInstance();
        EXPECT_TRUE(log.has({"tier 1", row.fault, "not used"})) << row.tier;
        EXPECT_FLOAT_EQ(settings.getShieldSettings(0).getFloat("DamageClassAbsorbation[0]", 0.0f), 0.8f) << row.tier;
        EXPECT_FALSE(settings.getShieldSettings(1).isSet("DamageClassAbsorbation[0]")) << row.tier;
        EXPECT_FALSE(settings.getShieldSettings(2).isSet("Color")) << row.tier;
        // Without this the next row would start with the settings of this one still in place.
        KestruneSettings::destroy();
    }
}

TEST_F(KestruneSettingsTest, ATierHoldingNonFiniteValuesFailsItsCheck) {
    // The text form never yields them, but a block can hold them.
    Settings share;
    // NaN compares false with both limits, so a test written as share < 0 || share > 1 would let
    // it through. The check needs to ask for finite values explicitly.
    share.set("DamageClassAbsorbation[0]", NAN);
    Settings colour;
    // Only the middle component is infinite, so each component has to be checked and not just the
    // first.
    colour.set("Color", Point3D(0.0f, INFINITY, 0.0f));
    Settings ricochet;
    ricochet.set("DamageClassNoRicochet", NAN);
    for (const Settings* tier : {&share, &colour, &ricochet}) {
        std::string error;
        EXPECT_FALSE(KestruneSettings::checkShieldTier(*tier, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // An empty tier passes: every key is optional, and only a key that is present can be faulty.
    EXPECT_TRUE(KestruneSettings::checkShieldTier(Settings(), error)) << error;
}

TEST_F(KestruneSettingsTest, TheGamesShieldTiersAllPass) {
    // Taken from the source tree, so a bad edit to the game's own file fails here. It is copied
    // because the settings look for it relative to the test's working folder.
    const std::filesystem::path committed =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/gameplay/ShieldConfig.config";
    std::filesystem::create_directories(folder_.root() / "gameplay");
    std::filesystem::copy_file(committed, folder_.root() / "gameplay/ShieldConfig.config");
    LogCapture log;
    KestruneSettings::initialize("gameplay/gameplay.config", "gameplay/ShieldConfig.config");
    // A refused tier would be logged, so silence means that the file was accepted as a whole. Each
    // of the three tiers must also list three shares.
    EXPECT_FALSE(log.has({"shield configuration"}));
    for (int tier = 0; tier < 3; ++tier)
        EXPECT_EQ(KestruneSettings::getInstance()
                      ->getShieldSettings(tier)
                      .getIndexedFloatList("DamageClassAbsorbation")
                      .size(),
                  3u)
            << tier;
}

// Every file of one start-up in the test's folder, the media ones under "media/".
class KestruneGameSettingsTest : public KestruneSettingsTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first, as it creates the IO engine that the mapping is added
        // to.
        KestruneSettingsTest::SetUp();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc("media:/", (folder_.root() / "media/").string(), plain, '/'));
    }
    // Names only the GUID database, so all other files keep their default paths. The returned
    // reference is valid until the settings are destroyed.
    KestruneSettings& start() {
        KestruneSettings::Files files;
        files.guid_database = "editor/GUIDDatabase.cfg";
        KestruneSettings::initialize(files);
        return *KestruneSettings::getInstance();
    }
};

TEST_F(KestruneGameSettingsTest, CheatSwitchesCountOnlyWhileTheCheatsAreEnabled) {
    struct Case {
        const char* file;
        bool active, god, shield, treeKept;
        float booster;
    };
    // Without "enabled=true" the whole file is ignored, not just its switches: in the first row
    // even the "enabled" key is gone from the kept tree. The booster then falls back to 1.
    const Case cases[] = {
        {"god_mode=true\nlevel_up_booster=2\nenabled=false\n", false, false, false, false, 1.0f},
        {"permanent_shield=true\n", false, false, false, false, 1.0f},
        {"god_mode=true\npermanent_shield=true\nlevel_up_booster=2\nenabled=true\n", true, true, true, true, 2.0f},
        {nullptr, false, false, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // Clears the file of the row before. Removing a file that does not exist is no error, so
        // the first row passes here as well.
        std::filesystem::remove(folder_.root() / "media/cheats.txt");
        if (c.file) folder_.write("media/cheats.txt", c.file);
        KestruneSettings& settings = start();
        EXPECT_EQ(settings.areCheatsActive(), c.active);
        EXPECT_EQ(settings.getGodModeActive(), c.god);
        EXPECT_EQ(settings.getPermanentShieldActive(), c.shield);
        EXPECT_FLOAT_EQ(settings.getLevelUpBooster(), c.booster);
        EXPECT_EQ(settings.getCheats().isSet("enabled"), c.treeKept);
        KestruneSettings::destroy();
    }
}

TEST_F(KestruneGameSettingsTest, TheOtherTreesDeployablesUserAndLevelSystemComeFromTheirFiles) {
    folder_.write("media/gameplay/CarSetup.config", "Class[0]\n{\n  Type[0]=\"sandbox\"\n}\n");
    folder_.write("media/worlds.cfg", "game_mode=\"hunt\"\n");
    // Written as b before a on purpose: the list comes back sorted by name, so index 0 is a and
    // index 1 is b with its price of 30.
    folder_.write("media/gameplay/DeployablesConfig.config", "b\n{\n  price=30\n}\na\n{\n  unlocked=false\n}\n");
    // The level system is found in two steps: this file names another one, whose path is taken
    // relative to the media folder. The key has to be spelled exactly as it is here.
    folder_.write("media/gameplay/gameplay.config", "level_sytem_file=\"gameplay/levels.config\"\n");
    folder_.write("media/gameplay/levels.config", "TurretHealthForClass[0]=400\n");
    folder_.write("editor/GUIDDatabase.cfg", "NetworkID=\"kit\"\nNetworkColor=(0.5,0.25,1)\n");
    KestruneSettings& settings = start();
    EXPECT_TRUE(settings.getCarSetupSettings().isSet("Class[0]"));
    EXPECT_EQ(settings.getWorldConfig().getString("game_mode", ""), "hunt");
    ASSERT_EQ(settings.getDeployableDescriptions().size(), 2u);
    EXPECT_EQ(settings.getDeployableDescriptions()[0].name, "a");
    EXPECT_FALSE(settings.getDeployableDescriptions()[0].unlocked);
    EXPECT_EQ(settings.getDeployableDescriptions()[1].price, 30);
    EXPECT_EQ(settings.getLocalUsername(), "kit");
    EXPECT_FLOAT_EQ(settings.getLocalUserColor().y, 0.25f);
    EXPECT_EQ(settings.getLevelSystem().getTurretHealth(0), 400);
    // Class 1 is not in the file, so it gets the default while class 0 has its 400: defaults apply
    // per class, not per file.
    EXPECT_EQ(settings.getLevelSystem().getTurretHealth(1), KestruneLevelSystem::kDefaultTurretHealth);
}

TEST_F(KestruneGameSettingsTest, WithoutAnyFileTheUserIsTheDefaultOneAndNothingIsListed) {
    // Start-up has to succeed with no file present at all, each part falling back on its own.
    KestruneSettings& settings = start();
    EXPECT_EQ(settings.getLocalUsername(), KestruneSettings::kDefaultUserName);
    EXPECT_TRUE(settings.getDeployableDescriptions().empty());
    EXPECT_EQ(settings.getLevelSystem().getMaxSkillLevel(), KestruneLevelSystem::kDefaultMaxSkillLevel);
}

TEST_F(KestruneGameSettingsTest, PlayerDescriptionsStaySortedByIdAndAnIdIsHeldOnce) {
    KestruneSettings& settings = start();
    auto description = [](uint64_t guid, uint32_t index, GamePlayerDescription::ControllerType type) {
        GamePlayerDescription d;
        d.player_id = PlayerID{guid, index};
        d.controller_type = type;
        return d;
    };
    EXPECT_TRUE(settings.addPlayerDescription(description(5, 0, GamePlayerDescription::CT_HUMAN)));
    EXPECT_TRUE(settings.addPlayerDescription(description(3, 0, GamePlayerDescription::CT_NETWORK)));
    EXPECT_TRUE(settings.addPlayerDescription(description(4, 1, GamePlayerDescription::CT_AI)));
    EXPECT_TRUE(settings.addPlayerDescription(description(4, 0, GamePlayerDescription::CT_AI)));
    // The id alone decides: a different controller type does not make 5/0 a new player.
    EXPECT_FALSE(settings.addPlayerDescription(description(5, 0, GamePlayerDescription::CT_AI)));
    std::vector<std::pair<uint64_t, uint32_t>> order;
    for (const GamePlayerDescription& d : settings.getPlayerDescriptions())
        order.emplace_back(d.player_id.guid_, d.player_id.index_);
    // Sorted by guid first and index second, so 4/0 goes in front of 4/1 although it was added
    // later.
    EXPECT_EQ(order, (std::vector<std::pair<uint64_t, uint32_t>>{{3, 0}, {4, 0}, {4, 1}, {5, 0}}));
    // Four descriptions are held and one of them, 3/0, is a network player, which leaves 3.
    // Computer-controlled players count as local.
    EXPECT_EQ(settings.getNumLocalPlaserDesc(), 3u);
    EXPECT_TRUE(settings.removePlayerDescription(PlayerID{4, 0}));
    // The second removal finds nothing and says so. 4/1 must stay, because the index is part of
    // the id, so 4 - 1 = 3 remain.
    EXPECT_FALSE(settings.removePlayerDescription(PlayerID{4, 0}));
    EXPECT_EQ(settings.getPlayerDescriptions().size(), 3u);
}

}  // namespace
