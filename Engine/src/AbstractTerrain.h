// The level's terrain as the rest of the engine sees it: the current terrain,
// its normal map, render materials, height field, normals, shadow and ray
// queries, and the world size it publishes for the shaders. A terrain that
// lacks a piece answers "none": no texture, no material, no field, fully lit,
// no hit, the normal left as the caller had it.
#pragma once

#include <string>

#include "Core/Kernel/AABB.h"
#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/Texture.h"

class AbstractHeightField;
struct Ray;

// What a terrain material hands to techniques that paint terrain on other
// surfaces (avatar and asset dirt, material-distance blending).
class TerrainRenderMaterial : public Referenced {
public:
    // "basic_colmult_1_<n>"
    float colour_factor_ = 1.0f;
    // "basic_mult_col_<n>_r", "_g", "_b", "_a"
    float colour_multiplier_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ref_ptr<Texture> diffuse_texture_;
    ref_ptr<Texture> normal_texture_;

protected:
    ~TerrainRenderMaterial() override = default;
};

class AbstractTerrain {
public:
    // The terrain of the level, or null when it has none.
    static inline AbstractTerrain* current_terrain_ = nullptr;
    // (samples per side - 1) x sample spacing of the current terrain, set each
    // time it updates from a camera.
    static constexpr float kDefaultWorldSize = 8192.0f;
    static inline float terrain_world_size_ = kDefaultWorldSize;
    // Name (the height file's name up to its last dot), folder, occlusion-map
    // path and default panorama of the current terrain, set when it loads its
    // files; they keep their last values when it goes.
    static inline std::string current_terrain_name_;
    static inline std::string current_terrain_path_;
    static inline std::string occlusion_map_name_;
    static inline std::string default_panorama_name_;

    static AbstractTerrain* current() { return current_terrain_; }
    static std::string currentName() { return current_terrain_name_; }
    static std::string currentPath() { return current_terrain_path_; }
    static std::string currentOcclusionPath() { return occlusion_map_name_; }

    AbstractTerrain() = default;
    AbstractTerrain(const AbstractTerrain&) = delete;
    AbstractTerrain& operator=(const AbstractTerrain&) = delete;
    // Stops being the current terrain only when it is the current one.
    virtual ~AbstractTerrain() {
        if (current_terrain_ == this) current_terrain_ = nullptr;
    }

    const AABB& getBound() const { return bound_; }

    virtual bool loadTerrainFromFile(const std::string& heightMap, const std::string& panorama,
                                     const std::string& occlusionMap, float vertexSpacing, bool first, bool second) = 0;
    virtual bool loadMaterialMap(const std::string& path) = 0;
    virtual bool setMaterialFile(const std::string& path) = 0;
    virtual bool loadDecalsFromFile(const std::string& path) = 0;

    virtual ref_ptr<Texture> getNormalMap() const { return {}; }
    // Empty when n is out of range.
    virtual ref_ptr<TerrainRenderMaterial> getMaterial(int) const { return {}; }
    virtual void disableCulling(bool disabled) { culling_disabled_ = disabled; }
    virtual bool isCullingDisabled() const { return culling_disabled_; }
    virtual void enableDetailMaterialMap(bool enabled) { detail_material_map_enabled_ = enabled; }
    virtual bool isDetailMaterialMapEnabled() const { return detail_material_map_enabled_; }
    virtual void updateTerrainDetailTexture(const AABB&) {}
    virtual AbstractHeightField* getHeightField() { return nullptr; }
    // Leaves normal untouched and answers false where the terrain has none.
    virtual bool getNormal(float, float, Point3D&) const { return false; }
    // Light visibility along direction from position, 0 (shadowed) to 1.
    virtual float getShadow(const Point3D&, const Point3D&, bool) const { return 1.0f; }
    virtual bool raycast(const Ray&, bool, Point3D&) const { return false; }

protected:
    // Filled by the concrete terrain.
    AABB bound_;

private:
    bool detail_material_map_enabled_ = false;
    bool culling_disabled_ = false;
};
