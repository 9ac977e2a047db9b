// The engine extension layer's static functions: level loading and
// unloading, effect registration and the engine's default textures.
#pragma once

#include <functional>
#include <string>

#include "Kernel/Point3D.h"

class Settings;

// What a level file says, field by field under its own key.
struct LevelDescription {
    std::string asset_definitions;
    std::string asset_list;
    std::string asset_lighting;
    std::string decal_file;
    std::string terrain_height_map;
    std::string terrain_panorama;
    std::string terrain_mcfg;
    std::string path_map_file;
    std::string terrain_color_map;
    std::string terrain_material_map;
    std::string display_name;
    std::string foliage;
    std::string weather;
    std::string terrain_occlusion_map;
    std::string material_sound;
    std::string environment_particle_fx_file_;
    std::string sea_water_settings_file;
    std::string use_out_of_bounds_plane;
    std::string level_name;
    std::string level_cam_data;
    std::string countdown_cam_data;
    std::string splines_file;
    float terrain_vertex_spacing = 1.0f;
    bool disable_terrain_physic = false;
    Point3D mini_map_left_top;
    Point3D mini_map_right_bottom;
    std::string mini_map_image_path;
    std::string HUD_mini_map_image_path;
    int HUD_map_id = 0;
};

class Korvane {
public:
    Korvane() = delete;

    static void fillLevelDescription(const Settings& level, LevelDescription& description);
    // False when a step the level names fails (a terrain, an asset list, the
    // out-of-bounds configuration) or a file name in it is refused; each
    // failure is logged and the level goes on loading without that part.
    static bool loadLevel(const Settings& level, LevelDescription& description);
    // False when the asset list cannot be loaded.
    static bool loadAssets(const std::string& path);
    static void loadWeatherSettings(const std::string& path, bool update);
    static void registerAssetListener();
    // Creates the event node module under "EventModule" unless the engine has one; true when one is there after.
    static bool installEventModule();
    // The cars' debug displays draw their curves on the GUI's chart boards from now on.
    static void installVehicleDebugCharts();
    // What the game scene does as it begins: it gets an asset node manager in the event module (one for the
    // scene, through which event nodes make their asset instances) and the animations that start with the scene
    // begin to play. True when the manager is there after.
    static bool beginGameScene();
    // Takes the scene's asset node manager out of the event module and frees it with its instances.
    static void endGameScene();
    static void finalizeLevelLoading();
    static void unloadLevel();

    // A file name of a level file must stay below the media storage: no
    // "..", storage prefix, drive or absolute path.
    static bool isLevelPathAllowed(const std::string& path);
    // Each engine call the level functions make, as one line; tests compare
    // the lines with the expected order. Empty: nothing is recorded.
    static void setCallRecorder(std::function<void(const std::string&)> recorder);

    static void registerBasicEffects();
    static void registerGameDeferredEffects();
    static void registerGameForwardEffects();
    static void registerAllEffects();

    // Installs a 32 x 32 texture of one colour as the shared render state's
    // default texture; false, logged, when there is no effect state or
    // resource engine yet, or the texture cannot be made.
    static bool createDefaultTextures();
};
