// The AI vehicle configuration: the vehicle settings over the base file, and
// the values a driving parameter cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/Settings.h"
#include "Tarvisk/vehicle/KestruneCar/AiVehicleConfig.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The sources' own media folder. Only the last test reads it, to copy the real base file; the
// others write their own text. The closing slash matters because file names are appended to it
// directly.
const std::string kMedia = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/";

// "media:/" is a folder of the test's own.
class AiVehicleConfigTest : public ::testing::Test {
protected:
    // Each test gets a new engine and a new folder, so no base file or mapping carries over to the
    // next. A configuration has to be built after this, since the base is looked up through the
    // mapping made here.
    void SetUp() override {
        IOEngine::createInstance();
        plain_ = new DefaultIOInterface(nullptr, 3);
        // Puts the "gameplay" folder in place without a base file in it. The last test relies on
        // that, as copy_file creates no folders.
        folder_.write("gameplay/.keep", "");
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_.root().string() + "/", plain_, '\\'));
    }
    void TearDown() override { IOEngine::deleteInstance(); }

    void writeBase(const std::string& text) { folder_.write("gameplay/AiBaseConfig.settings", text); }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. Text that fails to parse is therefore reported and the test runs on with
    // whatever was read.
    static Settings parse(const std::string& text) {
        Settings s;
        EXPECT_TRUE(s.loadFromString(text)) << text;
        return s;
    }

    TempFolder folder_;
    ref_ptr<IODirectInterface> plain_;
};

TEST_F(AiVehicleConfigTest, TheBaseFillsWhatTheVehicleLeavesOutAndEveryOtherFieldKeepsItsDefault) {
    writeBase("ai_min_gas=0.5\nAiBaseAddedToSettings=true\n");
    AiVehicleConfig config(Settings{});
    EXPECT_TRUE(config.isMergedWithBase());
    EXPECT_FLOAT_EQ(config.ai_min_gas, 0.5f);
    // The marker in the vehicle's own settings keeps the base out, so this object holds the
    // built-in defaults even though a base file with 0.5 is present.
    const AiVehicleConfig defaults(parse("AiBaseAddedToSettings=true\n"));
    EXPECT_FLOAT_EQ(config.ai_max_gas_value_, defaults.ai_max_gas_value_);
    EXPECT_FLOAT_EQ(config.ai_max_speed_for_min_gas_, 40.0f);
    EXPECT_FLOAT_EQ(config.ai_max_steering_angle_, 0.333f);
    EXPECT_FLOAT_EQ(config.ai_stuck_detection_ms_, 4000.0f);
    EXPECT_TRUE(config.ai_allow_path_speed_factor_);
    EXPECT_EQ(config.path_biass_channel_, -1);
    EXPECT_FLOAT_EQ(config.path_vehicle_weight_, 5.0f);
}

TEST_F(AiVehicleConfigTest, TheVehiclesOwnValueWinsOverTheBase) {
    writeBase("ai_min_gas=0.5\nai_max_distance=12.0\nAiBaseAddedToSettings=true\n");
    // One key for each case: ai_min_gas stands in both and gives the vehicle's 0.4,
    // ai_max_distance only in the base and gives 12, path_biass_channel_ only in the vehicle and
    // gives 3.
    AiVehicleConfig config(parse("ai_min_gas=0.4\npath_biass_channel_=3\n"));
    EXPECT_FLOAT_EQ(config.ai_min_gas, 0.4f);
    EXPECT_FLOAT_EQ(config.ai_max_distance, 12.0f);
    EXPECT_EQ(config.path_biass_channel_, 3);
}

TEST_F(AiVehicleConfigTest, ABaseWithoutItsMarkerIsIgnoredAndNamedAsCut) {
    // Has to exist before the configuration is built, because loading and its messages happen in
    // the constructor.
    LogCapture log;
    writeBase("ai_min_gas=0.5\nai_max_distance=12.0\n");
    AiVehicleConfig config(parse("ai_steering_sensitivity=3.0\n"));
    EXPECT_FALSE(config.isMergedWithBase());
    // The base is dropped as a whole: its 0.5 is not taken and the default 0.33 stays, while the
    // vehicle's own 3.0 still counts.
    EXPECT_FLOAT_EQ(config.ai_min_gas, 0.33f);
    EXPECT_FLOAT_EQ(config.ai_steering_sensitivity, 3.0f);
    EXPECT_TRUE(log.has({"AiBaseAddedToSettings", "cut or damaged"}));
}

TEST_F(AiVehicleConfigTest, AMissingBaseIsNoFault) {
    LogCapture log;
    AiVehicleConfig config(parse("ai_min_gas=0.4\n"));
    EXPECT_FALSE(config.isMergedWithBase());
    EXPECT_FLOAT_EQ(config.ai_min_gas, 0.4f);
    EXPECT_FALSE(log.has({"AI"}));
}

TEST_F(AiVehicleConfigTest, AVehicleThatCarriesTheMarkerNeverLoadsTheBase) {
    writeBase("ai_min_gas=0.5\nAiBaseAddedToSettings=true\n");
    AiVehicleConfig config(parse("AiBaseAddedToSettings=true\nai_max_distance=7.0\n"));
    // The flag tells that a base was merged in, not that the marker is present: here the marker is
    // set and the flag is still false.
    EXPECT_FALSE(config.isMergedWithBase());
    EXPECT_FLOAT_EQ(config.ai_min_gas, 0.33f);
    EXPECT_FLOAT_EQ(config.ai_max_distance, 7.0f);
}

TEST_F(AiVehicleConfigTest, ValuesNoDriverCanUseAreRefusedAndLoggedAndKeepTheirDefault) {
    // Non-finite values never come out of the text form, but a block can hold them (the binary form, code).
    struct Row {
        // Null when the text form cannot carry the value; then `value` is set under `key`
        // directly. With a line given, `value` is not used.
        const char* line;
        const char* key;
        float value;
    };
    const Row rows[] = {
        {"ai_min_gas=-0.5", "ai_min_gas", 0.0f},
        {nullptr, "ai_max_distance", NAN},
        {nullptr, "ai_projection_time_", INFINITY},
        {"ai_stuck_detection_ms_=100000000.0", "ai_stuck_detection_ms_", 0.0f},
        {"ai_steering_sensitivity=\"fast\"", "ai_steering_sensitivity", 0.0f},
        {"path_biass_channel_=40", "path_biass_channel_", 0.0f},
        {"path_biass_channel_=2.5", "path_biass_channel_", 0.0f},
        {nullptr, "path_biass_channel_", NAN},
        {"ai_allow_path_speed_factor_=7", "ai_allow_path_speed_factor_", 0.0f},
    };
    const AiVehicleConfig defaults(parse("AiBaseAddedToSettings=true\n"));
    for (const Row& row : rows) {
        // A new capture for each row, so a message logged for an earlier row cannot satisfy this
        // one's check.
        LogCapture log;
        Settings vehicle = parse(std::string("AiBaseAddedToSettings=true\n") + (row.line ? row.line : "") + "\n");
        if (!row.line) vehicle.set(row.key, row.value);
        AiVehicleConfig config(vehicle);
        // The message must name the refused key. The checks after it cover all the listed fields
        // in each row, so a refused value may not disturb its neighbours either.
        EXPECT_TRUE(log.has({row.key, "default is kept"})) << row.key;
        EXPECT_FLOAT_EQ(config.ai_min_gas, defaults.ai_min_gas) << row.key;
        EXPECT_FLOAT_EQ(config.ai_max_distance, defaults.ai_max_distance) << row.key;
        EXPECT_FLOAT_EQ(config.ai_projection_time_, defaults.ai_projection_time_) << row.key;
        EXPECT_FLOAT_EQ(config.ai_stuck_detection_ms_, defaults.ai_stuck_detection_ms_) << row.key;
        EXPECT_FLOAT_EQ(config.ai_steering_sensitivity, defaults.ai_steering_sensitivity) << row.key;
        EXPECT_EQ(config.path_biass_channel_, -1) << row.key;
        EXPECT_TRUE(config.ai_allow_path_speed_factor_) << row.key;
    }
}

TEST_F(AiVehicleConfigTest, ANegativeChannelMeansNone) {
    // Unlike 40 or 2.5 above, -7 is a usable value: it is brought to -1, the same as no channel.
    AiVehicleConfig config(parse("AiBaseAddedToSettings=true\npath_biass_channel_=-7\n"));
    EXPECT_EQ(config.path_biass_channel_, -1);
}

TEST_F(AiVehicleConfigTest, TheGamesBaseFileIsMarkedAndHoldsTheDefaults) {
    std::filesystem::copy_file(kMedia + "gameplay/AiBaseConfig.settings",
                               folder_.root() / "gameplay/AiBaseConfig.settings");
    LogCapture log;
    AiVehicleConfig config(Settings{});
    EXPECT_TRUE(config.isMergedWithBase());
    // An empty log shows that no value in the shipped file was refused; otherwise the defaults
    // checked below could hide a bad entry.
    EXPECT_EQ(log.count(), 0u);
    EXPECT_FLOAT_EQ(config.ai_min_gas, 0.33f);
    EXPECT_FLOAT_EQ(config.ai_overdrive_scale_, 2.0f);
    EXPECT_FLOAT_EQ(config.path_random_weight_, 2.0f);
    // Only a car standing (below 1 m/s) for 4 s is put back by its speed: one stopped against a wall or crawling
    // along it backs out after 2 s without ground gained along its path, and a car taking a tight bend at 2-3 m/s
    // is never caught by its speed.
    EXPECT_FLOAT_EQ(config.ai_stuck_detection_ms_, 4000.0f);
    EXPECT_FLOAT_EQ(config.ai_stuck_detection_speed_, 1.0f);
}

}  // namespace
