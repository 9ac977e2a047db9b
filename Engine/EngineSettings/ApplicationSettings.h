// The start-up configuration of the engine: window and device, renderer
// switches, media folders, packages, Steam and telemetry switches and the
// command-line words.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

class ApplicationSettings {
public:
    ApplicationSettings();

    // Reads "game_settings.cfg"-style keys; false leaves every member as it was.
    bool loadFromFile(const char* settingsFile, const char* versionFile);

    int resolution_width_;
    int resolution_height_;
    int color_depth_;
    bool use_fullscreen_;
    HWND window_handle_;
    int frame_rate_sync_;
    int shadow_map_resolution_;
    bool use_game_deferred_effects_;
    bool enable_physx_fluids_;
    bool disable_fbx_import_;
    bool disable_texture_import_;
    bool disable_steam_warnings_;
    bool disable_steam_;
    bool disable_shader_recompilation_;
    bool disable_telemetry_;
    bool use_screen_space_ambient_occlusion_;
    bool use_sm_anti_aliasing_;
    bool use_motion_blur_;
    bool borderless_window_;
    bool use_vsync_;
    bool use_alienware_;
    std::string version_;
    // The console's admin secret as a salted password hash; empty keeps admin mode off.
    std::string console_admin_hash_;
    bool threaded_physics_;
    bool use_render_thread_;
    bool use_oculus_rift_;
    int app_id_;
    bool map_media_with_package_;
    bool grayblock_mode_;
    bool particle_grayblock_mode_;
    bool use_terrain_batch_effect_;
    int texture_quality_;
    std::string korvane_media_path_;
    std::string media_path_;
    std::string pmedia_path_;
    std::string userdata_path_;
    std::string dlc_path_;
    std::string log_config_;
    std::string startup_package_;
    std::string startup_package_md5_;
    std::string posteffect_file_;
    std::vector<std::string> command_line_;
};
