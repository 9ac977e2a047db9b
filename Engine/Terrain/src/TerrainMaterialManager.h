// The terrain's ground materials: one configuration per material of the
// terrain material file (textures, colours, shading scales, track depth and
// the physics, group and sound material names), kept by name, and one render
// material per material id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "Engine/AbstractTerrain.h"

class TiXmlElement;

class TerrainMaterialConfig : public Referenced {
public:
    // The highest material id handed out or read so far, shared by all managers.
    static inline int32_t highest_id_ = 0;

    TerrainMaterialConfig(int32_t id, const std::string& name);

    // Stores the fields, then resolves the names: an empty physics material
    // becomes "terrain" and an empty sound material "not_defined".
    void setMaterialData(const std::string& base, const std::string& normal, const std::string& specular,
                         const Point3D& color1, const Point3D& color2, const Point3D& particleColor, float glossiness,
                         float normalmapScale, float specmapScale, float heightMapScale, float heightMapOffset,
                         float trackDepth, const std::string& physicMaterialName, const std::string& groupName,
                         const std::string& soundMaterialName);

    const std::string& getBaseTextureName() const { return base_texture_name_; }
    const std::string& getNormalTextureName() const { return normal_texture_name_; }
    const std::string& getSpecTextureName() const { return spec_texture_name_; }
    const Point3D& getMaterialColor(int which) const { return which == 2 ? color2_ : color1_; }
    const Point3D& getParticelColor() const { return particle_color_; }
    float getGlossiness() const { return glossiness_; }
    float getNormalmapScale() const { return normalmap_scale_; }
    float getSpecmapScale() const { return specmap_scale_; }
    float getHeightMapScale() const { return height_map_scale_; }
    float getHeightMapOffset() const { return height_map_offset_; }
    float getTrackDepth() const { return track_depth_; }
    const std::string& getMaterialName() const { return material_name_; }
    int32_t getMaterialID() const { return material_id_; }
    int32_t getPhysicMaterialId() const { return physic_material_id_; }
    const std::string& getPhysicMaterialName() const { return physic_material_name_; }
    const std::string& getGroupName() const { return group_name_; }
    int32_t getSoundMaterialID() const { return sound_material_id_; }
    const std::string& getSoundMaterialName() const { return sound_material_name_; }
    void setBaseTextureName(const std::string& v) { base_texture_name_ = v; }
    void setNormalTextureName(const std::string& v) { normal_texture_name_ = v; }
    void setSpecTextureName(const std::string& v) { spec_texture_name_ = v; }
    void setMaterialName(const std::string& v) { material_name_ = v; }
    void setGroupName(const std::string& v) { group_name_ = v; }
    void setPhysicMaterialName(std::string v) { physic_material_name_ = std::move(v); }
    void setSoundMaterialName(std::string v) { sound_material_name_ = std::move(v); }
    void setPhysicMaterialId(int32_t v) { physic_material_id_ = v; }
    void setSoundMaterialID(int32_t v) { sound_material_id_ = v; }
    void setGlossiness(float v) { glossiness_ = v; }
    void setNormalmapScale(float v) { normalmap_scale_ = v; }
    void setSpecmapScale(float v) { specmap_scale_ = v; }
    void setHeightMapScale(float v) { height_map_scale_ = v; }
    void setHeightMapOffset(float v) { height_map_offset_ = v; }
    void setTrackDepth(float v) { track_depth_ = v; }

protected:
    ~TerrainMaterialConfig() override = default;

private:
    std::string base_texture_name_;
    std::string normal_texture_name_;
    std::string spec_texture_name_;
    Point3D color1_{0.0f, 0.0f, 0.0f};
    Point3D color2_{0.0f, 0.0f, 0.0f};
    Point3D particle_color_{1.0f, 1.0f, 1.0f};
    float glossiness_ = 8.0f;
    float normalmap_scale_ = 1.0f;
    float specmap_scale_ = 1.0f;
    float height_map_scale_ = 0.5f;
    float height_map_offset_ = 0.0f;
    float track_depth_ = 1.0f;
    std::string material_name_;
    int32_t material_id_;
    int32_t physic_material_id_ = -1;
    std::string physic_material_name_ = "terrain";
    std::string group_name_;
    int32_t sound_material_id_ = -1;
    std::string sound_material_name_;
};

class TerrainMaterialManager {
public:
    static constexpr const char* kDefaultFile = "media:/materials/DTML.tml";

    TerrainMaterialManager();
    ~TerrainMaterialManager();
    TerrainMaterialManager(const TerrainMaterialManager&) = delete;
    TerrainMaterialManager& operator=(const TerrainMaterialManager&) = delete;

    static TerrainMaterialManager* getInstance() { return current_instance_; }

    // Replaces the configurations by those of the file; false, logged, for a
    // file that cannot be read, is not UTF-8 text or has no root element.
    bool loadMaterials(const std::string& fileName);
    void clear() { configs_.clear(); }
    // Keeps an earlier configuration of the same name; the render material
    // at the id is replaced.
    void addTerrainMaterialConfig(ref_ptr<TerrainMaterialConfig> config);
    // By the name up to its first '#', else its first '.'.
    ref_ptr<TerrainMaterialConfig> getTerrainMaterialConfig(const std::string& name) const;
    const ref_ptr<TerrainRenderMaterial>& getDefaultRenderMaterial(int id) const;
    // The render material at a point of the current terrain, when this manager is
    // that terrain's; none otherwise (no terrain, another terrain's manager).
    ref_ptr<TerrainRenderMaterial> getCurrentRenderMaterial(const Point3D& position) const;
    const std::map<std::string, ref_ptr<TerrainMaterialConfig>>& getMaterialMap() const { return configs_; }
    const std::string& getMaterialFileName() const { return file_name_; }

    // A render material made from a configuration (none: a material without one).
    static ref_ptr<TerrainRenderMaterial> makeRenderMaterial(const TerrainMaterialConfig* config, int32_t channel);

private:
    static inline TerrainMaterialManager* current_instance_ = nullptr;

    std::map<std::string, ref_ptr<TerrainMaterialConfig>> configs_;
    std::vector<ref_ptr<TerrainRenderMaterial>> render_materials_;
    std::string file_name_;
};
