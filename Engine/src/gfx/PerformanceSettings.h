// The render-quality switches the engine parts read (settingAccess). This
// build keeps them at the defaults of the medium preset; reading preset
// files comes with the renderer.
#pragma once

#include <map>
#include <string>

// A plain store of switches: a setter changes its one field and notifies nobody, so code that
// keeps a copy of a value must ask again to see a change. Switches without a setter here keep the
// initial values given below.
class PerformanceSettings {
public:
    enum GpuID { GPU_UNKNOWN = 0 };

    PerformanceSettings();
    // A copy takes the maps and names along with the switches, so later changes to either object
    // do not reach the other.
    PerformanceSettings(const PerformanceSettings&) = default;
    // Virtual, so a derived object may be deleted through a pointer to this class.
    virtual ~PerformanceSettings();

    GpuID getGpuID() const { return gpu_id_; }
    unsigned int getGpuPerformanceIndex() const { return gpu_performance_index_; }
    int getHighestLodLevel() const { return highest_lod_level_; }
    // The level is stored as given, with no range check, so the caller is responsible for a
    // sensible value.
    void setHighestLodLevel(int level) { highest_lod_level_ = level; }
    int getTerrainQuadTreeDepth() const { return terrain_quad_tree_depth_; }
    float getMaxCullDistanceMultiplier() const { return max_cull_distance_multiplier_; }
    // Not clamped: zero or a negative factor is handed on to readers unchanged.
    void setMaxCullDistanceMultiplier(float m) { max_cull_distance_multiplier_ = m; }
    float getColorMultiplier() const { return color_multiplier_; }
    void SetColorMultiplier(float m) { color_multiplier_ = m; }
    bool useNormalMaps() const { return use_normal_maps_; }
    bool useLowEndAssetShader() const { return use_low_end_asset_shader_; }
    void SetUseLowEndAssetShader(bool b) { use_low_end_asset_shader_ = b; }
    bool useBloomPostEffect() const { return use_bloom_; }
    void setUseBloomEffect(bool b) { use_bloom_ = b; }
    bool support3DTextures() const { return support_3d_textures_; }
    bool keepSimpleLoadingHud() const { return keep_simple_loading_hud_; }
    bool useFogPostEffect() const { return use_fog_; }
    void setUseFogPostEffect(bool b) { use_fog_ = b; }
    bool loadFullsizeTextures() const { return load_fullsize_textures_; }
    bool calculateShadows() const { return calculate_shadows_; }
    // Shares its name with the getter; the argument makes the difference. calculateShadows() reads
    // the switch, calculateShadows(false) turns it off.
    void calculateShadows(bool b) { calculate_shadows_ = b; }
    bool useTerrainBatchEffect() const { return use_terrain_batch_effect_; }
    void setUseTerrainBatchEffect(bool b) { use_terrain_batch_effect_ = b; }
    bool renderFoliage() const { return render_foliage_; }
    bool renderParticles() const { return render_particles_; }
    void setRenderParticles(bool b) { render_particles_ = b; }
    bool useTerrainDetailMaterialMap() const { return use_terrain_detail_material_map_; }
    void SetTerrainDetailMaterialMap(bool b) { use_terrain_detail_material_map_ = b; }

private:
    std::string name_ = "default";
    std::map<std::string, std::string> values_;
    std::map<std::string, std::string> overrides_;
    // A fixed array of 24 names, each empty after construction.
    std::string quality_names_[24];
    GpuID gpu_id_ = GPU_UNKNOWN;
    unsigned int gpu_performance_index_ = 0;
    int highest_lod_level_ = 0;
    int terrain_quad_tree_depth_ = 5;
    // Both multipliers start at 1, which leaves whatever they are multiplied with unchanged.
    float max_cull_distance_multiplier_ = 1.0f;
    float color_multiplier_ = 1.0f;
    bool use_normal_maps_ = true;
    // This switch and keep_simple_loading_hud_ start off, while the other boolean switches start
    // on.
    bool use_low_end_asset_shader_ = false;
    bool use_bloom_ = true;
    bool support_3d_textures_ = true;
    bool keep_simple_loading_hud_ = false;
    bool use_fog_ = true;
    bool load_fullsize_textures_ = true;
    bool calculate_shadows_ = true;
    bool use_terrain_batch_effect_ = true;
    bool render_foliage_ = true;
    bool render_particles_ = true;
    bool use_terrain_detail_material_map_ = true;
};
