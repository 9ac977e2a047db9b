// One terrain material: what the ground at a place is made of. Three texture
// names, two material colours, a particle colour, five shading scales, a
// track depth, and the names (and resolved ids) of its physics material,
// group and sound material.
#pragma once

#include <cstdint>
#include <string>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class TerrainMaterialConfig : public Referenced {
public:
    // Material ids lie in 0 .. kMaxMaterialId; the render-material list is indexed by them.
    static constexpr int32_t kMaxMaterialId = 4095;
    // The highest material id handed out or read so far, shared by all managers.
    static inline int32_t highest_id_ = 0;

    TerrainMaterialConfig(int32_t id, const std::string& name);
    // Takes the next id after highest_id_ (none, -1, when the ids are used up).
    explicit TerrainMaterialConfig(const std::string& name);
    // Copies every value as given; nothing is looked up.
    TerrainMaterialConfig(int32_t id, const std::string& name, const std::string& baseTexture,
                          const std::string& normalTexture, const std::string& specTexture, const Point3D& color1,
                          const Point3D& color2, const Point3D& particleColor, float glossiness, float normalmapScale,
                          float specmapScale, float heightMapScale, float heightMapOffset, float trackDepth,
                          int32_t physicMaterialId, const std::string& physicMaterialName, int32_t soundMaterialId,
                          const std::string& soundMaterialName, const std::string& groupName);

    // Stores the fields, then resolves the names: an empty physics material
    // becomes "terrain" and an empty sound material "not_defined", and both
    // ids are asked of their managers.
    void setMaterialData(const std::string& base, const std::string& normal, const std::string& specular,
                         const Point3D& color1, const Point3D& color2, const Point3D& particleColor, float glossiness,
                         float normalmapScale, float specmapScale, float heightMapScale, float heightMapOffset,
                         float trackDepth, const std::string& physicMaterialName, const std::string& groupName,
                         const std::string& soundMaterialName);
    // Everything but the name, the id, the particle colour and the track depth.
    void copyDataFromMaterial(const ref_ptr<TerrainMaterialConfig>& other);
    void clear() {}

    // The id of the physics material of that name (-1 without a physics engine)
    // and of the sound material (-1 for a name the audio engine does not know).
    static int32_t lookUpPhysicMaterialId(const std::string& name);
    static int32_t lookUpSoundMaterialId(const std::string& name);

    const std::string& getBaseTextureName() const { return base_texture_name_; }
    const std::string& getNormalTextureName() const { return normal_texture_name_; }
    const std::string& getSpecTextureName() const { return spec_texture_name_; }
    // Colour 2 for 2, colour 1 for anything else.
    const Point3D& getMaterialColor(int which) const { return which == 2 ? color2_ : color1_; }
    // Colour 1 for 1, colour 2 for 2, nothing otherwise.
    void setMaterialColor(int which, const Point3D& color) {
        if (which == 1) color1_ = color;
        if (which == 2) color2_ = color;
    }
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
    void setParticelColor(const Point3D& v) { particle_color_ = v; }
    void setGlossiness(float v) { glossiness_ = v; }
    void setNormalmapScale(float v) { normalmap_scale_ = v; }
    void setSpecmapScale(float v) { specmap_scale_ = v; }
    void setHeightMapScale(float v) { height_map_scale_ = v; }
    void setHeightMapOffset(float v) { height_map_offset_ = v; }
    void setTrackDepth(float v) { track_depth_ = v; }
    void setMaterialName(const std::string& v) { material_name_ = v; }
    void setPhysicMaterialId(int32_t v) { physic_material_id_ = v; }
    void setPhysicMaterialName(const std::string& v) { physic_material_name_ = v; }
    void setGroupName(const std::string& v) { group_name_ = v; }
    void setSoundMaterialID(int32_t v) { sound_material_id_ = v; }
    void setSoundMaterialName(const std::string& v) { sound_material_name_ = v; }

protected:
    ~TerrainMaterialConfig() override = default;

private:
    static void raiseHighestId(int32_t id);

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
    int32_t material_id_ = -1;
    int32_t physic_material_id_ = -1;
    std::string physic_material_name_ = "terrain";
    std::string group_name_;
    int32_t sound_material_id_ = -1;
    std::string sound_material_name_;
};
