/*
 * Builds and fills terrain materials, and keeps the shared counter that new ids are taken from. A
 * constructor that is given an id raises the counter to it, while the one that takes only a name
 * draws the next id from it. Physics and sound names become ids through two static lookups in the
 * engines' managers. The result is stored beside the name, so changing a name alone leaves the id
 * as it was. setMaterialData resolves both ids, whereas the full constructor and
 * copyDataFromMaterial take them as given.
 */
#include "Graphics/TerrainMaterialConfig.h"

#include "Audio/AudioEngine.h"
#include "Audio/SoundMaterialManager.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Graphics/gfx/GraphicsRunningHost.h"

namespace {
// Must match the header's initial physic_material_name_: the two short constructors resolve the id
// from this constant but leave the name to that initializer.
constexpr const char* kDefaultPhysicMaterial = "terrain";
constexpr const char* kUndefinedSoundMaterial = "not_defined";
}  // namespace

// The answer depends on when it is asked. A material built before the physics engine has its
// material manager stores -1 and keeps it until its id is set again.
int32_t TerrainMaterialConfig::lookUpPhysicMaterialId(const std::string& name) {
    PhysicEngine* physics = PhysicEngine::getInstance();
    PhysicMaterialManager* materials = physics != nullptr ? physics->getPhysicMaterialManager() : nullptr;
    return materials != nullptr ? static_cast<int32_t>(materials->getMaterialID(name)) : -1;
}

// Without an audio engine, or without its material manager, the result is kUndefinedId, which
// callers store like any found id.
int32_t TerrainMaterialConfig::lookUpSoundMaterialId(const std::string& name) {
    AudioEngine* audio = graphics_host::audio();
    sound::SoundMaterialManager* sounds = audio != nullptr ? audio->getSoundMaterialManager() : nullptr;
    return sounds != nullptr ? sounds->getSoundMaterialID(name) : sound::SoundMaterialManager::kUndefinedId;
}

// Keeps a maximum: with the counter at 10, id 3 changes nothing and id 12 lifts it to 12. The
// range is not checked here; loadMaterials does that before it constructs a material.
void TerrainMaterialConfig::raiseHighestId(int32_t id) {
    if (id > highest_id_) highest_id_ = id;
}

// The sound name stays empty and the sound id -1 until setMaterialData or the setters fill them.
TerrainMaterialConfig::TerrainMaterialConfig(int32_t id, const std::string& name)
    : material_name_(name), material_id_(id), physic_material_id_(lookUpPhysicMaterialId(kDefaultPhysicMaterial)) {
    raiseHighestId(id);
}

// The counter starts at 0 and is raised before use, so the first id given this way is 1. At 4094
// the next material gets 4095, and the one after that keeps -1.
TerrainMaterialConfig::TerrainMaterialConfig(const std::string& name)
    : material_name_(name), physic_material_id_(lookUpPhysicMaterialId(kDefaultPhysicMaterial)) {
    // The counter never passes the largest id, so it cannot overflow.
    if (highest_id_ < kMaxMaterialId) material_id_ = ++highest_id_;
}

// Each id and its name must already belong together, since neither is checked against the other.
// An empty physics or sound name stays empty here, unlike in setMaterialData.
TerrainMaterialConfig::TerrainMaterialConfig(int32_t id, const std::string& name, const std::string& baseTexture,
                                             const std::string& normalTexture, const std::string& specTexture,
                                             const Point3D& color1, const Point3D& color2, const Point3D& particleColor,
                                             float glossiness, float normalmapScale, float specmapScale,
                                             float heightMapScale, float heightMapOffset, float trackDepth,
                                             int32_t physicMaterialId, const std::string& physicMaterialName,
                                             int32_t soundMaterialId, const std::string& soundMaterialName,
                                             const std::string& groupName)
    : base_texture_name_(baseTexture),
      normal_texture_name_(normalTexture),
      spec_texture_name_(specTexture),
      color1_(color1),
      color2_(color2),
      particle_color_(particleColor),
      glossiness_(glossiness),
      normalmap_scale_(normalmapScale),
      specmap_scale_(specmapScale),
      height_map_scale_(heightMapScale),
      height_map_offset_(heightMapOffset),
      track_depth_(trackDepth),
      material_name_(name),
      material_id_(id),
      physic_material_id_(physicMaterialId),
      physic_material_name_(physicMaterialName),
      group_name_(groupName),
      sound_material_id_(soundMaterialId),
      sound_material_name_(soundMaterialName) {
    raiseHighestId(id);
}

void TerrainMaterialConfig::setMaterialData(const std::string& base, const std::string& normal,
                                            const std::string& specular, const Point3D& color1, const Point3D& color2,
                                            const Point3D& particleColor, float glossiness, float normalmapScale,
                                            float specmapScale, float heightMapScale, float heightMapOffset,
                                            float trackDepth, const std::string& physicMaterialName,
                                            const std::string& groupName, const std::string& soundMaterialName) {
    base_texture_name_ = base;
    normal_texture_name_ = normal;
    spec_texture_name_ = specular;
    color1_ = color1;
    color2_ = color2;
    particle_color_ = particleColor;
    glossiness_ = glossiness;
    normalmap_scale_ = normalmapScale;
    specmap_scale_ = specmapScale;
    height_map_scale_ = heightMapScale;
    height_map_offset_ = heightMapOffset;
    track_depth_ = trackDepth;
    group_name_ = groupName;
    sound_material_name_ = soundMaterialName;
    // The default is stored as the name itself, so the getter and a saved file show "terrain"
    // rather than an empty name.
    physic_material_name_ = physicMaterialName.empty() ? kDefaultPhysicMaterial : physicMaterialName;
    // Looks up the stored name, not the argument, so that an empty argument resolves to the
    // default's id.
    physic_material_id_ = lookUpPhysicMaterialId(physic_material_name_);
    if (sound_material_name_.empty()) sound_material_name_ = kUndefinedSoundMaterial;
    sound_material_id_ = lookUpSoundMaterialId(sound_material_name_);
}

// The ids travel with their names, so the pairs stay matched without a new lookup. A null source
// leaves this material unchanged.
void TerrainMaterialConfig::copyDataFromMaterial(const ref_ptr<TerrainMaterialConfig>& other) {
    if (!other) return;
    base_texture_name_ = other->base_texture_name_;
    normal_texture_name_ = other->normal_texture_name_;
    spec_texture_name_ = other->spec_texture_name_;
    color1_ = other->color1_;
    color2_ = other->color2_;
    glossiness_ = other->glossiness_;
    normalmap_scale_ = other->normalmap_scale_;
    specmap_scale_ = other->specmap_scale_;
    height_map_scale_ = other->height_map_scale_;
    height_map_offset_ = other->height_map_offset_;
    group_name_ = other->group_name_;
    physic_material_name_ = other->physic_material_name_;
    physic_material_id_ = other->physic_material_id_;
    sound_material_id_ = other->sound_material_id_;
    sound_material_name_ = other->sound_material_name_;
}
