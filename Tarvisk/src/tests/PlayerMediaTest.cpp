/*
 * Checks the files kept under Tarvisk/media against the values and file names the game relies on.
 * Each test names a file relative to that folder; readMedia fetches its content and loadMedia
 * parses it into Settings, while the movies go straight to the movie parser. Where a key is read
 * with a fallback, the fallback is a value the assertion rejects, so a missing key can't pass for
 * a right one. The tests share only the folder path and don't depend on their order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileIO/Settings.h"
#include "SwfPlayer.h"
#include "TestSupport/RunProgram.h"

namespace {

const std::string kPlayerMediaMedia = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/";

std::string readMedia(const std::string& name) { return readAll(kPlayerMediaMedia + name); }

// EXPECT is used because gtest's ASSERT macros return without a value and so don't compile in a
// function that returns one. A file that fails to parse is reported by name, and the caller goes
// on with whatever settings holds.
Settings loadMedia(const std::string& name) {
    Settings settings;
    EXPECT_TRUE(settings.loadFromString(readMedia(name))) << name;
    return settings;
}

TEST(PlayerMediaTest, TheCarSetupGivesTeamZeroTheSandboxCarAndTeamOneTheGunner) {
    const Settings setup = loadMedia("gameplay/CarSetup.config");
    const std::vector<Settings> classes = setup.getIndexedSettingsList("CarClass");
    ASSERT_EQ(classes.size(), 2u);
    for (const Settings& carClass : classes) {
        const std::vector<Settings> types = carClass.getIndexedSettingsList("CarType");
        // Five types, so the fifth can stand in for the second.
        ASSERT_EQ(types.size(), 5u);
        // Two classes of five types with four teams each make 40 entries, and each entry must name
        // a file that exists in the media folder.
        for (const Settings& type : types) {
            const std::vector<std::string> teams = type.getStringArray("team");
            // One for each of the gameplay configuration's four teams; the third and the fourth drive the plain
            // sandbox car in their own colours.
            ASSERT_EQ(teams.size(), 4u);
            EXPECT_NE(teams[0].find("sandbox/"), std::string::npos) << teams[0];
            EXPECT_EQ(teams[1], "vehicle_config/gunner/VehicleConfig.vehicle");
            EXPECT_EQ(teams[2], "vehicle_config/teams/redline_racer.vehicle");
            EXPECT_EQ(teams[3], "vehicle_config/teams/amberfield_racer.vehicle");
            for (const std::string& file : teams)
                EXPECT_TRUE(std::filesystem::exists(kPlayerMediaMedia + file)) << file;
        }
    }
}

TEST(PlayerMediaTest, TheGameplayConfigurationSetsRespawnFuelAndNitroAndKeepsItsSwitches) {
    const Settings config = loadMedia("gameplay/gameplay.config");
    EXPECT_TRUE(config.isSet("Disable_savePlayerDescription"));
    EXPECT_TRUE(config.isSet("Disable_loadPlayerDescription"));
    // With true as the fallback, false can only come from the file.
    EXPECT_FALSE(config.getBool("Disable_loadPlayerDescription", true));
    struct Key {
        const char* name;
        float builtIn;
    };
    // Each differs from the value the game takes when the key is missing.
    const Key keys[] = {{"auto_respawn_track_left", 10.0f}, {"auto_respawn_wrong_way", 10.0f},
                        {"minimum_crash_time_", 2.0f},      {"max_fuel", 100.0f},
                        {"fuel_drain_speed", 30.0f},        {"fuel_refill_speed", 10.0f}};
    for (const Key& key : keys) {
        EXPECT_TRUE(config.isSet(key.name)) << key.name;
        // The built-in value doubles as the fallback: without max_fuel in the file getFloat would
        // give 100 and the comparison would fail. A file that sets exactly 100 fails too.
        EXPECT_NE(config.getFloat(key.name, key.builtIn), key.builtIn) << key.name;
    }
    EXPECT_TRUE(config.getBool("nitro_from_shooter_success", false));
    EXPECT_NE(config.getInt("burst_upgrade_ammo_amount", 200), 200);
    EXPECT_NE(config.getInt("missile_upgrade_ammo_amount", 7), 7);
}

TEST(PlayerMediaTest, TheCheatsFileIsOffWithEverySwitchFalse) {
    const Settings cheats = loadMedia("cheats.txt");
    EXPECT_TRUE(cheats.isSet("enabled"));
    for (const char* key :
         {"enabled", "permanent_boost", "permanent_shield", "all_weapons_available", "all_cars_available", "god_mode",
          "unlimitid_vehicle_deployables", "unlimited_ammo", "overwrite_player_desc", "reset_bought_items"}) {
        EXPECT_TRUE(cheats.isSet(key)) << key;
        EXPECT_FALSE(cheats.getBool(key, true)) << key;
    }
    EXPECT_EQ(cheats.getFloat("level_up_booster", 0.0f), 1.0f);
}

TEST(PlayerMediaTest, TheInGameHudMoviesAreMovieFiles) {
    for (const char* movie : {"hud_driver", "hud_shooter", "hud_spectator", "map_screen", "health_bar_overlay",
                              "ingame_shared", "KRV_INGAME_KILLCAM"}) {
        const std::string name = std::string("hud/") + movie + ".swf";
        swf::MovieFile file;
        EXPECT_TRUE(file.parse(readMedia(name))) << name << ": " << file.error();
    }
}

}  // namespace
