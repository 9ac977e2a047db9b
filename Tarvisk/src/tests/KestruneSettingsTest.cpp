#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/IOInterfaceMappingDesc.h"
#include "Core/Kernel/Point3D.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The configuration path is relative to the working folder, so the test runs in a folder of its own.
class KestruneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.root());
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, 0));
    }
    void TearDown() override {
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
    EXPECT_FALSE(config.getBool("Disable_loadPlayerDescription", false));
    EXPECT_FLOAT_EQ(config.getFloat("ai_speed", 1.0f), 0.5f);
}

TEST_F(KestruneSettingsTest, WithoutTheFileEveryKeyKeepsItsDefault) {
    KestruneSettings::initialize("gameplay/gameplay.config");
    const Settings& config = KestruneSettings::getInstance()->getGameConfig();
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
    EXPECT_EQ(tier.getIndexedFloatList("DamageClassAbsorbation"), (std::vector<float>{0.9f, 0.6f}));
    EXPECT_EQ(tier.getInt("DamageClassNoRicochet", -5), 1);
    tier.set("DamageClassNoRicochet", 2);
    EXPECT_EQ(settings.getShieldSettings(1).getInt("DamageClassNoRicochet", -5), 1) << "a copy";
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
        KestruneSettings::destroy();
    }
}

TEST_F(KestruneSettingsTest, ATierHoldingNonFiniteValuesFailsItsCheck) {
    // The text form never yields them, but a block can hold them.
    Settings share;
    share.set("DamageClassAbsorbation[0]", NAN);
    Settings colour;
    colour.set("Color", Point3D(0.0f, INFINITY, 0.0f));
    Settings ricochet;
    ricochet.set("DamageClassNoRicochet", NAN);
    for (const Settings* tier : {&share, &colour, &ricochet}) {
        std::string error;
        EXPECT_FALSE(KestruneSettings::checkShieldTier(*tier, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_TRUE(KestruneSettings::checkShieldTier(Settings(), error)) << error;
}

TEST_F(KestruneSettingsTest, TheGamesShieldTiersAllPass) {
    const std::filesystem::path committed =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/gameplay/ShieldConfig.config";
    std::filesystem::create_directories(folder_.root() / "gameplay");
    std::filesystem::copy_file(committed, folder_.root() / "gameplay/ShieldConfig.config");
    LogCapture log;
    KestruneSettings::initialize("gameplay/gameplay.config", "gameplay/ShieldConfig.config");
    EXPECT_FALSE(log.has({"shield configuration"}));
    for (int tier = 0; tier < 3; ++tier)
        EXPECT_EQ(KestruneSettings::getInstance()
                      ->getShieldSettings(tier)
                      .getIndexedFloatList("DamageClassAbsorbation")
                      .size(),
                  3u)
            << tier;
}

}  // namespace
