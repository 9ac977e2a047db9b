/*
 * Checks the start-up settings from their defaults through loading to copying. Most tests write
 * small configuration files into a temporary folder, load them through a plain IO engine and
 * compare the members. Between them they pin down which source wins: a default holds until a valid
 * key replaces it, and a version file that loads overrides the settings file. The last one checks
 * that an overlong version is cut between characters and that the cut is logged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "EngineSettings/ApplicationSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The IO engine is a single shared instance, so it is created before each test and deleted after
// it; no test sees the mappings of another.
class ApplicationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned. Binary mode keeps the bytes as given.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream((root_ / name).string(), std::ios::binary) << text;
        return (root_ / name).string();
    }
    // Names a file that no test writes, for the cases where loading has to fail.
    std::string missing() const { return (root_ / "missing.cfg").string(); }

    // The folder must be declared before the path below, since members are initialised in order of
    // declaration and the path is read from the folder.
    TempFolder folder_{"tarvisk_app"};
    const std::filesystem::path root_ = folder_.root();
};

// Spells the defaults out as literals, so a changed default has to be changed here as well. Flags
// joined with || must all be false, and those joined with && must all hold.
TEST_F(ApplicationSettingsTest, Defaults) {
    ApplicationSettings a;
    EXPECT_EQ(a.resolution_width_, 1280);
    EXPECT_EQ(a.resolution_height_, 960);
    EXPECT_EQ(a.color_depth_, 32);
    EXPECT_FALSE(a.use_fullscreen_);
    EXPECT_EQ(a.window_handle_, nullptr);
    EXPECT_EQ(a.frame_rate_sync_, 0);
    EXPECT_EQ(a.shadow_map_resolution_, 1024);
    EXPECT_FALSE(a.use_game_deferred_effects_);
    EXPECT_TRUE(a.enable_physx_fluids_);
    EXPECT_FALSE(a.disable_fbx_import_ || a.disable_texture_import_ || a.disable_steam_warnings_ || a.disable_steam_ ||
                 a.disable_shader_recompilation_ || a.disable_telemetry_);
    EXPECT_TRUE(a.use_screen_space_ambient_occlusion_);
    EXPECT_FALSE(a.use_sm_anti_aliasing_);
    EXPECT_TRUE(a.use_motion_blur_);
    EXPECT_FALSE(a.borderless_window_);
    EXPECT_TRUE(a.use_vsync_);
    EXPECT_FALSE(a.use_alienware_);
    EXPECT_EQ(a.version_, "not available");
    EXPECT_FALSE(a.threaded_physics_ || a.use_render_thread_ || a.use_oculus_rift_ || a.map_media_with_package_ ||
                 a.grayblock_mode_ || a.particle_grayblock_mode_);
    EXPECT_EQ(a.app_id_, 0);
    EXPECT_TRUE(a.use_terrain_batch_effect_);
    EXPECT_EQ(a.texture_quality_, 2);
    EXPECT_TRUE(a.media_path_.empty() && a.startup_package_.empty() && a.startup_package_md5_.empty() &&
                a.command_line_.empty());
}

// Each value in the file differs from the constructor's default, for example 1920 against 1280 or
// quality 0 against 2, so a key that did not reach its member would show up as the old value.
TEST_F(ApplicationSettingsTest, EveryKeyReachesItsMember) {
    std::string file = write("game_settings.cfg",
                             "ResolutionWidth = 1920\nResolutionHeight = 1080\nUseFullscreen = true\n"
                             "GrayblockMode = true\nUseParticleGrayblockMode = true\nShadowMapResolution = 2048\n"
                             "FrameRateSync = 60\nEnablePhysXFluids = false\nUseTerrainBatchEffect = false\n"
                             "DisableFBXImport = true\nDisableTextureImport = true\nDisableSteamWarnings = true\n"
                             "DisableSteam = true\nDisableShaderRecompilation = true\nTextureQuality = 0\n"
                             "DisableTelemetry = true\nVersion = \"settings\"\nUseScreenSpaceAmbientOcclusion = false\n"
                             "UseSMAntiAliasing = true\nUseMotionBlur = false\nBorderlessWindow = true\n"
                             "UseVSync = false\nAppID = 4321\nUseRenderThread = true\nUseAlienware = true\n"
                             "UseOculusRift = true\n");
    ApplicationSettings a;
    // The empty version name skips the version file, so the version checked below comes from the
    // settings file's own key.
    ASSERT_TRUE(a.loadFromFile(file.c_str(), ""));
    EXPECT_EQ(a.resolution_width_, 1920);
    EXPECT_EQ(a.resolution_height_, 1080);
    EXPECT_TRUE(a.use_fullscreen_ && a.grayblock_mode_ && a.particle_grayblock_mode_);
    EXPECT_EQ(a.shadow_map_resolution_, 2048);
    EXPECT_EQ(a.frame_rate_sync_, 60);
    EXPECT_FALSE(a.enable_physx_fluids_ || a.use_terrain_batch_effect_);
    EXPECT_TRUE(a.disable_fbx_import_ && a.disable_texture_import_ && a.disable_steam_warnings_ && a.disable_steam_ &&
                a.disable_shader_recompilation_ && a.disable_telemetry_);
    EXPECT_EQ(a.texture_quality_, 0);
    EXPECT_EQ(a.version_, "settings");
    EXPECT_FALSE(a.use_screen_space_ambient_occlusion_ || a.use_motion_blur_ || a.use_vsync_);
    EXPECT_TRUE(a.use_sm_anti_aliasing_ && a.borderless_window_ && a.use_render_thread_ && a.use_alienware_ &&
                a.use_oculus_rift_);
    EXPECT_EQ(a.app_id_, 4321);
}

// The file holds one good key and one of the wrong type. The load still succeeds; only the good
// key takes effect.
TEST_F(ApplicationSettingsTest, OnlyThePresentKeysChange) {
    std::string file = write("game_settings.cfg", "UseVSync = false\nResolutionWidth = \"wide\"\n");
    ApplicationSettings a;
    // A version file that cannot be read does not make the load fail, and the default version text
    // stays.
    ASSERT_TRUE(a.loadFromFile(file.c_str(), missing().c_str()));
    ApplicationSettings defaults;
    EXPECT_FALSE(a.use_vsync_);
    EXPECT_EQ(a.resolution_width_, defaults.resolution_width_);  // a string is no int
    EXPECT_EQ(a.version_, "not available");
    EXPECT_EQ(a.shadow_map_resolution_, defaults.shadow_map_resolution_);
}

// Both halves use the same settings file, whose version must lose each time. The first version
// file supplies "1.2.3"; the second loads but lacks the key, and the result is empty rather than
// "settings".
TEST_F(ApplicationSettingsTest, VersionFileDecidesTheVersion) {
    std::string file = write("game_settings.cfg", "Version = \"settings\"\n");
    std::string version = write("version.cfg", "Version = \"1.2.3\"\n");
    ApplicationSettings a;
    ASSERT_TRUE(a.loadFromFile(file.c_str(), version.c_str()));
    EXPECT_EQ(a.version_, "1.2.3");

    std::string noVersion = write("empty_version.cfg", "Other = 1\n");
    ApplicationSettings b;
    ASSERT_TRUE(b.loadFromFile(file.c_str(), noVersion.c_str()));
    EXPECT_EQ(b.version_, "");
}

// The value 123 differs from the default 960, so the first half would notice a failed load that
// reset the members. The second half shows that a fresh object keeps its defaults.
TEST_F(ApplicationSettingsTest, UnreadableSettingsFileChangesNothing) {
    ApplicationSettings a;
    a.resolution_height_ = 123;
    EXPECT_FALSE(a.loadFromFile(missing().c_str(), ""));
    EXPECT_EQ(a.resolution_height_, 123);
    ApplicationSettings b;
    EXPECT_FALSE(b.loadFromFile(missing().c_str(), ""));
    EXPECT_EQ(b.resolution_height_, 960);
}

// Covers one list and one string: the copy holds equal values of its own.
TEST_F(ApplicationSettingsTest, CopiesAreMemberWise) {
    ApplicationSettings a;
    a.command_line_ = {"use_testcases", "perf_hud"};
    a.media_path_ = "../media/";
    ApplicationSettings b = a;
    EXPECT_EQ(b.command_line_, a.command_line_);
    EXPECT_EQ(b.media_path_, "../media/");
}

// A version text longer than a menu line is kept to its first 64 bytes, cut before the character it would split,
// and the cut is logged: the menu and the console show it each frame.
TEST_F(ApplicationSettingsTest, ALongVersionIsCutToALineWithoutSplittingACharacter) {
    // The settings file has no version, so the long text can come only from the version file; its
    // one key is checked at the end to show that the cut leaves the other settings alone.
    const std::string settings = write("game.cfg", "FrameRateSync = 30\n");
    // Created before the load, so that the warning is caught.
    LogCapture log;
    ApplicationSettings a;
    // This version file is read from the source tree, not written to the temporary folder.
    const std::string version = std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/long_version.cfg";
    ASSERT_TRUE(a.loadFromFile(settings.c_str(), version.c_str()));
    // Starts with 3 bytes and adds two-byte characters while they fit: 30 of them give 63, and one
    // more would give 65, past the limit of 64.
    std::string expected = "1.0";
    while (expected.size() + 2 <= 64) expected += "\xc3\xa9";
    EXPECT_EQ(a.version_, expected);
    EXPECT_EQ(a.version_.size(), 63u);
    // The message must name both sizes: 1203 bytes before the cut and 63 after it.
    EXPECT_TRUE(log.has({"version text of 1203 bytes", "cut to its first 63"}));
    EXPECT_EQ(a.frame_rate_sync_, 30);
}

}  // namespace
