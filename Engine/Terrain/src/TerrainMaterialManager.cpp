/*
 * Loads the terrain's materials from an XML file and answers which one applies by name, by id or
 * at a world position. loadMaterials turns each usable element into a TerrainMaterialConfig, and
 * addTerrainMaterialConfig files it under its name and makes the matching render material in the
 * slot of its id. The static highest_id_ is shared by all configs and supplies fresh ids for
 * repeated ones. Position queries go to the sea first and then to the current terrain.
 */
#include "Terrain/src/TerrainMaterialManager.h"

#include <tinyxml.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/XmlText.h"
#include "Core/Kernel/Log.h"
#include "Core/Physic/PhysicEngine.h"
#include "Core/Physic/PhysicMaterialManager.h"
#include "Engine/GameEngine.h"
#include "Engine/environment/SeaWaterLevel.h"

namespace {

// No terrain has more materials; ids past it are refused.
constexpr int32_t kMaxMaterialId = 4096;

// Any missing link in the chain gives null. Both callers then keep the physic material id they
// already have.
PhysicMaterialManager* physicMaterials() {
    GameEngine* engine = GameEngine::getGameEngine();
    PhysicEngine* physics = engine != nullptr ? engine->getPhysicEngine() : nullptr;
    return physics != nullptr ? physics->getPhysicMaterialManager() : nullptr;
}

// Decimal text in the "C" form; 0 for a missing or malformed attribute.
double number(const TiXmlElement* element, const char* attribute) {
    const char* text = element != nullptr ? element->Attribute(attribute) : nullptr;
    if (text == nullptr) return 0.0;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    while (text < end && *text == ' ') ++text;
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are stepped over
    // first: " +1.5" reads as 1.5.
    if (text < end && *text == '+') ++text;
    // Parsing stops at the first character that does not fit, and the rest is ignored, so "8.0 m"
    // still gives 8. The system locale has no influence.
    if (std::from_chars(text, end, value).ec != std::errc()) return 0.0;
    return value;
}

int32_t integer(const TiXmlElement* element, const char* attribute) {
    const char* text = element != nullptr ? element->Attribute(attribute) : nullptr;
    if (text == nullptr) return 0;
    int32_t value = 0;
    // Here no space or plus sign is skipped, so "+5" gives 0, as does a number too large for 32
    // bits.
    if (std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) return 0;
    return value;
}

std::string textOf(const TiXmlElement* element, const char* attribute) {
    const char* text = element != nullptr ? element->Attribute(attribute) : nullptr;
    return text != nullptr ? text : std::string();
}

// The fallback stands in for a missing element only. An element that is present without a readable
// "value" gives 0.
float valueOr(const TiXmlElement* parent, const char* child, float missing) {
    const TiXmlElement* e = parent->FirstChildElement(child);
    return e != nullptr ? static_cast<float>(number(e, "value")) : missing;
}

Point3D colourOr(const TiXmlElement* parent, const char* child, const Point3D& missing) {
    const TiXmlElement* e = parent->FirstChildElement(child);
    // As in valueOr, the fallback needs the whole element to be missing. A single absent component
    // of a present colour is 0.
    if (e == nullptr) return missing;
    return Point3D(static_cast<float>(number(e, "r")), static_cast<float>(number(e, "g")),
                   static_cast<float>(number(e, "b")));
}

std::string fileOf(const TiXmlElement* parent, const char* child, const char* attribute) {
    // A missing child arrives in textOf as null and comes back as an empty string, which
    // setMaterialData replaces by a default for some of the names.
    return textOf(parent->FirstChildElement(child), attribute);
}

}  // namespace

TerrainMaterialConfig::TerrainMaterialConfig(int32_t id, const std::string& name)
    : material_name_(name), material_id_(id) {
    if (PhysicMaterialManager* m = physicMaterials())
        physic_material_id_ = static_cast<int32_t>(m->getMaterialID("terrain"));
    // This keeps highest_id_ at or above the id of each config constructed, which loadMaterials
    // relies on when it hands out new ids.
    if (id > highest_id_) highest_id_ = id;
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
    sound_material_name_ = soundMaterialName.empty() ? "not_defined" : soundMaterialName;
    physic_material_name_ = physicMaterialName.empty() ? "terrain" : physicMaterialName;
    if (PhysicMaterialManager* m = physicMaterials()) {
        // The lookup uses the stored name, not the argument, so an empty argument looks up
        // "terrain". It therefore has to follow the assignment above.
        physic_material_id_ = static_cast<int32_t>(m->getMaterialID(physic_material_name_));
    }
    // This build has no sound-material registry: the name is kept, its id stays unknown.
    sound_material_id_ = -1;
}

// The manager constructed last becomes the current one.
TerrainMaterialManager::TerrainMaterialManager() { current_instance_ = this; }

TerrainMaterialManager::~TerrainMaterialManager() {
    // The pointer is cleared only if it still refers to this manager. When a second manager has
    // taken over, destroying the first leaves the second in place.
    if (current_instance_ == this) current_instance_ = nullptr;
}

ref_ptr<TerrainRenderMaterial> TerrainMaterialManager::getCurrentRenderMaterial(const Point3D& position) const {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    // A manager answers only for the terrain that uses it. With no current terrain, or one with
    // another manager, the result is empty.
    if (terrain == nullptr || terrain->getTerrainMaterialManager() != this) return {};
    // Under an enabled sea the ground is the sea's water material.
    SeaWaterLevel* sea = SeaWaterLevel::current();
    // The sea must lie strictly above the point, so a position exactly at the water level gets the
    // ground's material.
    if (sea != nullptr && sea->isEnabled() && sea->getLevelHeight() > position.y) {
        const ref_ptr<TerrainRenderMaterial>& water = sea->getTerrainRenderMaterial(position);
        // A sea without a material for this position falls through to the ground.
        if (water) return water;
    }
    return terrain->getRenderMaterialAt(position);
}

ref_ptr<TerrainRenderMaterial> TerrainMaterialManager::makeRenderMaterial(const TerrainMaterialConfig* config,
                                                                          int32_t channel) {
    struct Made : TerrainRenderMaterial {};
    ref_ptr<TerrainRenderMaterial> material(new Made());
    material->channel_ = channel;
    // Without a config only the channel is set, and the ids and has_config_ keep the values they
    // were constructed with.
    if (config != nullptr) {
        material->has_config_ = true;
        material->material_id_ = config->getMaterialID();
        material->physic_material_id_ = config->getPhysicMaterialId();
    }
    return material;
}

bool TerrainMaterialManager::loadMaterials(const std::string& fileName) {
    // This runs before the file is opened, so it has taken effect even when the load fails.
    // file_name_, in contrast, is set only after a successful one.
    clear();
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (io == nullptr || io->readEntireFileBlocking(fileName, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " cannot be read");
        return false;
    }
    if (!XmlText::isUtf8(text)) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " is not UTF-8 text");
        return false;
    }
    TiXmlDocument document;
    if (!XmlText::parse(document, text, fileName, TIXML_ENCODING_UTF8)) return false;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " has no root element");
        return false;
    }
    // Read ahead of the materials, so that ids given to duplicates start above the file's own
    // mark. A value outside 0 to kMaxMaterialId is ignored.
    if (const TiXmlElement* highest = root->FirstChildElement("HIGHEST_ID")) {
        const int32_t value = integer(highest, "value");
        if (value >= 0 && value <= kMaxMaterialId) TerrainMaterialConfig::highest_id_ = value;
    }
    std::vector<int32_t> ids;
    for (const TiXmlElement* e = root->FirstChildElement("TERRAIN_MATERIAL"); e != nullptr;
         e = e->NextSiblingElement("TERRAIN_MATERIAL")) {
        const std::string name = textOf(e, "name");
        if (name.empty()) continue;
        // A missing or malformed id reads as 0, which is a valid id and passes the range test. A
        // second such material is then treated as a repeat.
        int32_t id = integer(e, "id");
        if (id < 0 || id > kMaxMaterialId) {
            LOG_ERROR(Log::LOADING, "terrain material \"" + name + "\" of " + fileName + " has an id outside 0 to " +
                                        std::to_string(kMaxMaterialId) + "; it is skipped");
            continue;
        }
        // A repeated id is given the next free one.
        for (int32_t taken : ids) {
            // With HIGHEST_ID 40 and two materials of id 7, the second one becomes 41. No earlier
            // material of this file can hold the new id, because highest_id_ is at least as high
            // as each of theirs.
            if (taken == id) id = ++TerrainMaterialConfig::highest_id_;
        }
        // The range is tested again because a freshly given id can pass the limit. Such a material
        // is dropped without a log line.
        if (id > kMaxMaterialId) continue;
        ids.push_back(id);
        ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(id, name));
        // The arguments come in runs of the same type, three names, three colours, six numbers and
        // three names, so a swapped pair would still compile. Their order has to follow
        // setMaterialData.
        config->setMaterialData(
            fileOf(e, "BASEMAP", "file"), fileOf(e, "NORMALMAP", "file"), fileOf(e, "SPECMAP", "file"),
            colourOr(e, "COLOR1", Point3D(0, 0, 0)), colourOr(e, "COLOR2", Point3D(0, 0, 0)),
            colourOr(e, "PARTICLE_COLOR", Point3D(1, 1, 1)), valueOr(e, "GLOSSINESS", 8.0f),
            valueOr(e, "NORMALMAPSCALE", 1.0f), valueOr(e, "SPECMAPSCALE", 1.0f), valueOr(e, "HEIGHTMAPSCALE", 0.5f),
            valueOr(e, "HEIGHTMAPOFFSET", 0.0f), valueOr(e, "TRACKDEPTH", 1.0f), fileOf(e, "PHYSIC_MAT_NAME", "name"),
            fileOf(e, "GROUP_NAME", "name"), fileOf(e, "SOUND_MAT_NAME", "name"));
        addTerrainMaterialConfig(config);
    }
    file_name_ = fileName;
    return true;
}

void TerrainMaterialManager::addTerrainMaterialConfig(ref_ptr<TerrainMaterialConfig> config) {
    if (!config) return;
    configs_.emplace(config->getMaterialName(), config);
    const int32_t id = config->getMaterialID();
    if (id < 0 || id > kMaxMaterialId) return;
    // The slots are indexed by id and may have gaps. Adding id 5 to an empty list makes six slots,
    // of which 0 to 4 hold empty references.
    if (static_cast<size_t>(id) >= render_materials_.size()) render_materials_.resize(static_cast<size_t>(id) + 1);
    // A later config with the same id replaces the render material in this slot.
    render_materials_[static_cast<size_t>(id)] = makeRenderMaterial(config.get(), -1);
}

ref_ptr<TerrainMaterialConfig> TerrainMaterialManager::getTerrainMaterialConfig(const std::string& name) const {
    // Whatever follows the first '#' is cut off, and a '.' counts only when there is no '#'.
    // "grass#2" looks up "grass", "rock.a#3" looks up "rock.a", and a name with neither is used
    // whole.
    size_t end = name.find('#');
    if (end == std::string::npos) end = name.find('.');
    const auto it = configs_.find(name.substr(0, end));
    return it != configs_.end() ? it->second : ref_ptr<TerrainMaterialConfig>();
}

const ref_ptr<TerrainRenderMaterial>& TerrainMaterialManager::getDefaultRenderMaterial(int id) const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call. An id in a gap also gives an empty reference. Adding a material can move the slots, so
    // callers should copy the result if they keep it.
    static const ref_ptr<TerrainRenderMaterial> none;
    if (id < 0 || static_cast<size_t>(id) >= render_materials_.size()) return none;
    return render_materials_[static_cast<size_t>(id)];
}
