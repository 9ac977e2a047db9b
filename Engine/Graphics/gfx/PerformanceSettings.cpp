/*
 * Chooses the graphics settings for a render quality level, from a preset file where one can be
 * read and from built-in values otherwise. init is the entry: it brings the level into range,
 * tries the level's preset through setGpuSettingsFromFile and falls back to initDefaultSettings.
 * Loading and saving use the same set of keys, so a saved file can serve as a preset.
 */
#include "Graphics/gfx/PerformanceSettings.h"

#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {
// Indexed by the quality level, so the order of the entries must follow the values of
// ERenderQuality.
const char* const kPresetPaths[PerformanceSettings::kLevels] = {
    "performancesettings/under_low.scfg",
    "performancesettings/low.scfg",
    "performancesettings/medium.scfg",
    "performancesettings/high.scfg",
};
}

const char* PerformanceSettings::getPresetPath(int level) {
    return level >= 0 && level < kLevels ? kPresetPaths[level] : nullptr;
}

PerformanceSettings::PerformanceSettings() {
    for (int i = 0; i < kLevels; ++i) preset_paths_[i] = kPresetPaths[i];
}

void PerformanceSettings::init(const ERenderQuality& requested) {
    // Held as an int so that values outside the enumeration can be compared and corrected: -1
    // becomes 0, and kLevels becomes kLevels - 1. The caller's value is not changed.
    int level = requested;
    if (level < 0 || level >= kLevels) {
        const int chosen = level < 0 ? 0 : kLevels - 1;
        LOG_WARNING(Log::GFX,
                    "render quality " + std::to_string(level) + " has no preset; using " + std::to_string(chosen));
        level = chosen;
    }
    const std::string& path = preset_paths_[level];
    IOEngine* io = IOEngine::getInstance();
    // Tells a missing preset from a broken one. A missing file, or a missing IO engine, leads to
    // the built-in values without an error; a file that exists but does not load is logged first.
    if (io && io->doesFileExist(IO_MEDIA_PREFIX + path)) {
        if (setGpuSettingsFromFile(path)) {
            // Recorded only when the values really came from the file, not when the built-in ones
            // were used.
            current_preset_ = path;
        } else {
            // An unreadable preset is no preset: the level's own values apply.
            LOG_ERROR(Log::GFX, "render-quality preset '" + path + "' cannot be read; using the built-in values");
            initDefaultSettings(static_cast<ERenderQuality>(level));
        }
    } else {
        initDefaultSettings(static_cast<ERenderQuality>(level));
    }
    initialised_ = true;
}

void PerformanceSettings::initDefaultSettings(ERenderQuality level) {
    // A level out of range leaves the current values alone. init has already corrected its level,
    // so this matters to other callers.
    if (level < 0 || level >= kLevels) return;
    // Splits the levels into two groups: from medium upwards all get the same values, and those
    // below share the reduced ones except for the culling multiplier.
    const bool high = level >= RENDER_QUALITY_MEDIUM;
    use_normal_map_ = high;
    use_low_end_asset_shader_ = !high;
    use_bloom_post_effect_ = high;
    highest_lod_level_ = high ? 0 : 1;
    support_3d_textures_ = high;
    keep_simple_loading_hud_ = !high;
    // The one value that differs inside the lower group: 0.3 for under low, 0.5 for low, and 1.0
    // from medium upwards.
    cull_distance_multiplier_ = high ? 1.0f : (level == RENDER_QUALITY_UNDER_LOW ? 0.3f : 0.5f);
    use_fog_post_effect_ = high;
    load_fullsize_textures_ = high;
    terrain_quad_tree_depth_ = high ? 11 : 8;
    calculate_shadows_ = high;
    use_terrain_batch_effect_ = high;
    render_foliage_ = high;
    render_particles_ = high;
    color_multiplier_ = 1.0f;
    use_terrain_detail_material_map_ = high;
}

// Tries up to three readings of the path, stopping at the first that loads: as given, as the
// native path the IO engine reports, and, without a storage prefix, inside the media storage. The
// last lets init pass its bare preset paths.
bool PerformanceSettings::setGpuSettingsFromFile(const std::string& path) {
    Settings settings;
    std::vector<std::string> includes;
    bool loaded = settings.load(path, includes);
    IOEngine* io = IOEngine::getInstance();
    if (!loaded && io) {
        const std::string native = io->getNativeFilePath(path, true);
        if (!native.empty()) loaded = settings.load(native, includes);
    }
    // A bare preset path names a file of the media storage.
    if (!loaded && io && path.find(":/") == std::string::npos) loaded = settings.load(IO_MEDIA_PREFIX + path, includes);
    // The members are first touched below this line, so a failed load leaves the present settings
    // as they were.
    if (!loaded) return false;
    // These keys are the file format and must match those in saveGpuSettingsToFile letter for
    // letter, "CallDistanceMultiplier" included. A key renamed on one side only would no longer
    // carry its value across.
    settings.get("UseNormalMap", use_normal_map_);
    settings.get("UseLowEndAssetShader", use_low_end_asset_shader_);
    settings.get("UseBloomPostEffect", use_bloom_post_effect_);
    settings.get("HighestLodLevel", highest_lod_level_);
    settings.get("Support3dTextures", support_3d_textures_);
    settings.get("KeepSimpleLoadingHud", keep_simple_loading_hud_);
    settings.get("CallDistanceMultiplier", cull_distance_multiplier_);
    settings.get("UseFogPostEffect", use_fog_post_effect_);
    settings.get("TerrainQuadTreeDepth", terrain_quad_tree_depth_);
    settings.get("LoadFullsizeTextures", load_fullsize_textures_);
    settings.get("CalculateShadows", calculate_shadows_);
    settings.get("RenderFoliage", render_foliage_);
    settings.get("ColorMultiplier", color_multiplier_);
    settings.get("UseTerrainDetailMaterialMap", use_terrain_detail_material_map_);
    settings.get("UseTerrainBatchEffect", use_terrain_batch_effect_);
    return true;
}

bool PerformanceSettings::saveGpuSettingsToFile(const std::string& path) const {
    Settings settings;
    settings.set("UseNormalMap", use_normal_map_);
    settings.set("UseLowEndAssetShader", use_low_end_asset_shader_);
    settings.set("UseBloomPostEffect", use_bloom_post_effect_);
    settings.set("HighestLodLevel", highest_lod_level_);
    settings.set("Support3dTextures", support_3d_textures_);
    settings.set("KeepSimpleLoadingHud", keep_simple_loading_hud_);
    settings.set("CallDistanceMultiplier", cull_distance_multiplier_);
    settings.set("UseFogPostEffect", use_fog_post_effect_);
    settings.set("TerrainQuadTreeDepth", terrain_quad_tree_depth_);
    settings.set("LoadFullsizeTextures", load_fullsize_textures_);
    settings.set("CalculateShadows", calculate_shadows_);
    settings.set("RenderFoliage", render_foliage_);
    settings.set("ColorMultiplier", color_multiplier_);
    settings.set("UseTerrainDetailMaterialMap", use_terrain_detail_material_map_);
    settings.set("UseTerrainBatchEffect", use_terrain_batch_effect_);
    // The path is tried as given first, then as a native path. There is no media fallback as in
    // loading, so a bare name is not redirected into that storage by this method.
    if (settings.save(path)) return true;
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    const std::string native = io->getNativeFilePath(path, true);
    // An empty native path means there is nowhere left to write, and the result is false.
    return !native.empty() && settings.save(native);
}
