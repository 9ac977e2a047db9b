#include <gtest/gtest.h>

#include <filesystem>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/IOInterfaceMappingDesc.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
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

}  // namespace
