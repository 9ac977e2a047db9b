/*
 * Gives the engine its start-up values in two layers: the constructor sets built-in defaults, and
 * loading a settings file replaces those whose keys are present. An optional second file then
 * overrides the version text, which is cut to a bounded length last, whichever source it came
 * from. Paths, packages and command-line words are not read here and stay as the caller sets them.
 */
#include "EngineSettings/ApplicationSettings.h"

#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {
// The longest version text kept.
constexpr size_t kMaxVersionBytes = 64;
}  // namespace

// Members left out of this list are strings and the word list, which start empty. A new number,
// flag or pointer must be added here, or it starts with an indeterminate value.
ApplicationSettings::ApplicationSettings()
    : resolution_width_(1280),
      resolution_height_(960),
      color_depth_(32),
      use_fullscreen_(false),
      window_handle_(nullptr),
      frame_rate_sync_(0),
      shadow_map_resolution_(1024),
      use_game_deferred_effects_(false),
      enable_physx_fluids_(true),
      disable_fbx_import_(false),
      disable_texture_import_(false),
      disable_steam_warnings_(false),
      disable_steam_(false),
      disable_shader_recompilation_(false),
      disable_telemetry_(false),
      use_screen_space_ambient_occlusion_(true),
      use_sm_anti_aliasing_(false),
      use_motion_blur_(true),
      borderless_window_(false),
      use_vsync_(true),
      use_alienware_(false),
      version_("not available"),
      threaded_physics_(false),
      use_render_thread_(false),
      use_oculus_rift_(false),
      app_id_(0),
      map_media_with_package_(false),
      grayblock_mode_(false),
      particle_grayblock_mode_(false),
      use_terrain_batch_effect_(true),
      texture_quality_(2) {}

bool ApplicationSettings::loadFromFile(const char* settingsFile, const char* versionFile) {
    Settings s;
    // The file is loaded in full before a member is touched, so a null name or a failed load
    // changes nothing.
    if (!settingsFile || !s.load(settingsFile)) return false;

    // A key that is absent or of the wrong type leaves its member alone: ResolutionWidth = "wide"
    // keeps 1280.
    s.get("ResolutionWidth", resolution_width_);
    s.get("ConsoleAdminPasswordHash", console_admin_hash_);
    s.get("ResolutionHeight", resolution_height_);
    s.get("UseFullscreen", use_fullscreen_);
    s.get("GrayblockMode", grayblock_mode_);
    s.get("UseParticleGrayblockMode", particle_grayblock_mode_);
    s.get("ShadowMapResolution", shadow_map_resolution_);
    s.get("FrameRateSync", frame_rate_sync_);
    s.get("EnablePhysXFluids", enable_physx_fluids_);
    s.get("UseTerrainBatchEffect", use_terrain_batch_effect_);
    s.get("DisableFBXImport", disable_fbx_import_);
    s.get("DisableTextureImport", disable_texture_import_);
    s.get("DisableSteamWarnings", disable_steam_warnings_);
    s.get("DisableSteam", disable_steam_);
    s.get("DisableShaderRecompilation", disable_shader_recompilation_);
    s.get("TextureQuality", texture_quality_);
    s.get("DisableTelemetry", disable_telemetry_);
    s.get("Version", version_);
    s.get("UseScreenSpaceAmbientOcclusion", use_screen_space_ambient_occlusion_);
    s.get("UseSMAntiAliasing", use_sm_anti_aliasing_);
    s.get("UseMotionBlur", use_motion_blur_);
    s.get("BorderlessWindow", borderless_window_);
    s.get("UseVSync", use_vsync_);
    s.get("AppID", app_id_);
    s.get("UseRenderThread", use_render_thread_);
    s.get("UseAlienware", use_alienware_);
    s.get("UseOculusRift", use_oculus_rift_);

    // A null or empty name skips this step. A file that loads decides the version even without the
    // key, which then becomes empty; one that fails to load keeps the earlier text.
    if (versionFile && versionFile[0] != '\0') {
        Settings version;
        if (version.load(versionFile)) version_ = version.getString("Version", "");
    }
    // The version is shown on the menu and the console: a line's worth is kept, cut before a whole character.
    if (version_.size() > kMaxVersionBytes) {
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte (10xxxxxx).
        // With "1.0" and two-byte characters after it, byte 64 is such a byte and byte 63 starts
        // the character, so 63 bytes are kept. Index 64 exists because the text is longer than
        // that.
        size_t end = kMaxVersionBytes;
        while (end > 0 && (static_cast<unsigned char>(version_[end]) & 0xC0) == 0x80) --end;
        // Logged before the resize, while the full size is still known.
        LOG_WARNING(Log::NO_NAME, "the version text of " + std::to_string(version_.size()) +
                                      " bytes is cut to its first " + std::to_string(end));
        version_.resize(end);
    }
    return true;
}
