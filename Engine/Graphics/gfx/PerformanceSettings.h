// The switches and numbers of a render-quality preset, by which effects,
// terrain and scene rendering scale their work to the machine. A preset file
// of the chosen level overlays the values it names; without one the level's
// built-in values apply.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The values run from 0 without gaps, so a level can serve directly as an index into an array of
// kLevels entries. A new level has to keep that run and raise kLevels with it.
enum ERenderQuality : int32_t {
    RENDER_QUALITY_UNDER_LOW = 0,
    RENDER_QUALITY_LOW = 1,
    RENDER_QUALITY_MEDIUM = 2,
    RENDER_QUALITY_HIGH = 3,
};

typedef uint32_t GpuID;

class PerformanceSettings {
public:
    // Sizes preset_paths_, so the valid indices are 0 to 3, one for each ERenderQuality value.
    static constexpr int kLevels = 4;

    PerformanceSettings();

    // Chooses the preset of the level; a level beyond the presets takes the highest.
    void init(const ERenderQuality& level);
    // A level outside 0 to 3 leaves every value as it was.
    void initDefaultSettings(ERenderQuality level);
    bool setGpuSettingsFromFile(const std::string& path);
    bool saveGpuSettingsToFile(const std::string& path) const;

    // Returns a reference to the member and not a copy: it shows later changes of the preset and
    // must not outlive this object.
    const std::string& getCurrentPreset() const { return current_preset_; }
    bool isInitialised() const { return initialised_; }
    // Being static, this cannot read preset_paths_, which belongs to each object; changing an
    // entry there does not by itself change what this returns.
    static const char* getPresetPath(int level);

    // Values with a setter below can be overridden one at a time from outside. Those without one,
    // such as normal maps, 3D textures, full-size textures, terrain depth and foliage, change only
    // through the class's own functions. A setter just stores its value and notifies nobody, so
    // code that has copied a value must read it again.
    bool useNormalMaps() const { return use_normal_map_; }
    bool useLowEndAssetShader() const { return use_low_end_asset_shader_; }
    void SetUseLowEndAssetShader(bool value) { use_low_end_asset_shader_ = value; }
    bool useBloomPostEffect() const { return use_bloom_post_effect_; }
    void setUseBloomEffect(bool value) { use_bloom_post_effect_ = value; }
    int getHighestLodLevel() const { return highest_lod_level_; }
    void setHighestLodLevel(int value) { highest_lod_level_ = value; }
    bool support3DTextures() const { return support_3d_textures_; }
    bool keepSimpleLoadingHud() const { return keep_simple_loading_hud_; }
    float getMaxCullDistanceMultiplier() const { return cull_distance_multiplier_; }
    void setMaxCullDistanceMultiplier(float value) { cull_distance_multiplier_ = value; }
    bool useFogPostEffect() const { return use_fog_post_effect_; }
    void setUseFogPostEffect(bool value) { use_fog_post_effect_ = value; }
    bool loadFullsizeTextures() const { return load_fullsize_textures_; }
    int getTerrainQuadTreeDepth() const { return terrain_quad_tree_depth_; }
    bool calculateShadows() const { return calculate_shadows_; }
    // Overload of the getter of the same name: with an argument it stores the switch, without one
    // it reads it.
    void calculateShadows(bool value) { calculate_shadows_ = value; }
    bool useTerrainBatchEffect() const { return use_terrain_batch_effect_; }
    void setUseTerrainBatchEffect(bool value) { use_terrain_batch_effect_ = value; }
    bool renderFoliage() const { return render_foliage_; }
    bool renderParticles() const { return render_particles_; }
    void setRenderParticles(bool value) { render_particles_ = value; }
    float getColorMultiplier() const { return color_multiplier_; }
    void SetColorMultiplier(float value) { color_multiplier_ = value; }
    bool useTerrainDetailMaterialMap() const { return use_terrain_detail_material_map_; }
    void SetTerrainDetailMaterialMap(bool value) { use_terrain_detail_material_map_ = value; }
    GpuID getGpuID() const { return gpu_id_; }
    unsigned getGpuPerformanceIndex() const { return gpu_performance_index_; }

private:
    std::string current_preset_;
    bool initialised_ = false;
    std::map<std::string, std::string> table_a_;
    std::map<std::string, std::string> table_b_;
    GpuID gpu_id_ = 0;
    unsigned gpu_performance_index_ = 0;
    [[maybe_unused]] uint32_t reserved_ = 0;
    std::string preset_paths_[kLevels];

    // The initialisers from here on hold for whatever the constructor and later calls leave
    // untouched.
    bool use_normal_map_ = true;
    bool use_low_end_asset_shader_ = false;
    bool use_bloom_post_effect_ = true;
    int highest_lod_level_ = 0;
    bool support_3d_textures_ = true;
    bool keep_simple_loading_hud_ = false;
    // As a factor, 1.0 is neutral: a distance multiplied by it stays as it is.
    float cull_distance_multiplier_ = 1.0f;
    bool use_fog_post_effect_ = true;
    bool load_fullsize_textures_ = true;
    // One level more in a full quad tree halves the side of the finest cells and makes four times
    // as many, so small changes here weigh heavily.
    int terrain_quad_tree_depth_ = 11;
    bool calculate_shadows_ = true;
    bool use_terrain_batch_effect_ = false;
    bool render_foliage_ = true;
    bool render_particles_ = true;
    float color_multiplier_ = 1.0f;
    bool use_terrain_detail_material_map_ = true;
};
