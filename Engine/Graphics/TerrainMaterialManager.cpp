/*
 * Keeps the terrain materials by name, loads and saves them as XML, and tells which material lies
 * at a world position. Loading makes a config from each accepted TERRAIN_MATERIAL element, files
 * it under its name, and puts a render material for it in a list indexed by id. Position queries
 * ask the current terrain, two of them after asking the sea, and decal ids are turned into render
 * materials through current_instance_. getCurrentRenderMaterial caches its terrain answers, and
 * loading, reloading, renaming or removing a material empties that cache. The mutex covers the
 * cache and its counters, not the config map or the render list.
 */
#include "Graphics/TerrainMaterialManager.h"

#include <tinyxml.h>

#include <charconv>
#include <cstring>

#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/SeaWaterLevel.h"

namespace {

// Moves the world origin to the middle of the key range: x and z from -2048 up to just below 2048
// become 0 to 4095, which fits the 12 bits that kCacheKeyShift leaves for z.
constexpr float kCacheOrigin = 2048.0f;
constexpr int kCacheKeyShift = 12;
// A material without a HEIGHTMAPOFFSET element gets 0 from loadMaterials but 0.5 from
// reloadMaterial.
constexpr float kMissingOffsetOnLoad = 0.0f;
constexpr float kMissingOffsetOnReload = 0.5f;
// Texture names are written from just after this folder, so saved files stay relative to the media.
constexpr const char* kMediaFolder = "\\media\\";
constexpr int kFloatDigits = 6;

// Decimal text in the "C" form; 0 for a missing or malformed attribute.
double number(const TiXmlElement* element, const char* attribute) {
    // A null element counts as a missing attribute, so callers may pass the result of a failed
    // child search.
    const char* text = element != nullptr ? element->Attribute(attribute) : nullptr;
    if (text == nullptr) return 0.0;
    const char* end = text + std::strlen(text);
    while (text < end && *text == ' ') ++text;
    // std::from_chars takes neither leading spaces nor a plus sign, so both are stepped over
    // first: " +0.5" reads as 0.5.
    if (text < end && *text == '+') ++text;
    double value = 0.0;
    // Reading stops at the first character that does not fit, so "1,5" gives 1 whatever the
    // locale. Text that does not start with a number, or one out of range, gives 0.
    if (std::from_chars(text, end, value).ec != std::errc()) return 0.0;
    return value;
}

// Stops at the first character that is not a digit, so "12.7" gives 12; a value too large for 32
// bits gives 0. A missing id attribute also reads as 0, which is a valid material id.
int32_t integer(const TiXmlElement* element, const char* attribute) {
    const char* text = element != nullptr ? element->Attribute(attribute) : nullptr;
    if (text == nullptr) return 0;
    int32_t value = 0;
    if (std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) return 0;
    return value;
}

std::string textOf(const TiXmlElement* element, const char* attribute) {
    const char* text = element != nullptr ? element->Attribute(attribute) : nullptr;
    return text != nullptr ? text : std::string();
}

// The fallback applies only when the child element is absent. A GLOSSINESS element without a
// readable value gives 0, not the fallback of 8.
float valueOr(const TiXmlElement* parent, const char* child, float missing) {
    const TiXmlElement* e = parent->FirstChildElement(child);
    return e != nullptr ? static_cast<float>(number(e, "value")) : missing;
}

// The fallback replaces the whole colour when the element is absent; in an element that is there,
// a missing channel reads as 0.
Point3D colourOr(const TiXmlElement* parent, const char* child, const Point3D& missing) {
    const TiXmlElement* e = parent->FirstChildElement(child);
    if (e == nullptr) return missing;
    return Point3D(static_cast<float>(number(e, "r")), static_cast<float>(number(e, "g")),
                   static_cast<float>(number(e, "b")));
}

// A missing child passes null on to textOf and comes back as empty text, which setMaterialData
// turns into a default for the physics and sound names.
std::string childText(const TiXmlElement* parent, const char* child, const char* attribute) {
    return textOf(parent->FirstChildElement(child), attribute);
}

// Six digits after the point, as "%f" writes them in the "C" locale.
std::string fixed(float value) {
    // The largest float has 39 digits before the point; with a sign, the point and six decimals
    // that makes 47 characters, so the conversion always fits.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, kFloatDigits);
    return std::string(text, result.ptr);
}

// Cuts after the last match, so "c:\game\media\terrain\grass.dds" becomes "terrain\grass.dds". The
// match is exact in case and needs backslashes; any other name is written unchanged.
std::string mediaRelative(const std::string& name) {
    const size_t at = name.rfind(kMediaFolder);
    return at == std::string::npos ? name : name.substr(at + std::strlen(kMediaFolder));
}

// LinkEndChild hands the new element to its parent, which deletes it along with the tree, so the
// returned pointer is valid only while the document lives.
TiXmlElement* addChild(TiXmlElement& parent, const char* name) {
    return parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}

void addValue(TiXmlElement& parent, const char* name, float value) {
    addChild(parent, name)->SetAttribute("value", fixed(value));
}

void addColour(TiXmlElement& parent, const char* name, const Point3D& c) {
    TiXmlElement* e = addChild(parent, name);
    e->SetAttribute("r", fixed(c.x));
    e->SetAttribute("g", fixed(c.y));
    e->SetAttribute("b", fixed(c.z));
}

void addText(TiXmlElement& parent, const char* name, const char* attribute, const std::string& text) {
    addChild(parent, name)->SetAttribute(attribute, text);
}

// Element and attribute names must stay in step with readMaterialData and loadMaterials, which
// read them back. The physics and sound ids are left out because loading resolves them again from
// the names.
void writeMaterial(TiXmlElement& root, const TerrainMaterialConfig& c) {
    TiXmlElement* e = addChild(root, "TERRAIN_MATERIAL");
    e->SetAttribute("id", std::to_string(c.getMaterialID()));
    e->SetAttribute("name", c.getMaterialName());
    addText(*e, "BASEMAP", "file", mediaRelative(c.getBaseTextureName()));
    addText(*e, "NORMALMAP", "file", mediaRelative(c.getNormalTextureName()));
    addText(*e, "SPECMAP", "file", mediaRelative(c.getSpecTextureName()));
    addColour(*e, "COLOR1", c.getMaterialColor(1));
    addColour(*e, "COLOR2", c.getMaterialColor(2));
    addColour(*e, "PARTICLE_COLOR", c.getParticelColor());
    addValue(*e, "GLOSSINESS", c.getGlossiness());
    addValue(*e, "NORMALMAPSCALE", c.getNormalmapScale());
    addValue(*e, "SPECMAPSCALE", c.getSpecmapScale());
    addValue(*e, "HEIGHTMAPSCALE", c.getHeightMapScale());
    addValue(*e, "HEIGHTMAPOFFSET", c.getHeightMapOffset());
    addValue(*e, "TRACKDEPTH", c.getTrackDepth());
    addText(*e, "PHYSIC_MAT_NAME", "name", c.getPhysicMaterialName());
    addText(*e, "GROUP_NAME", "name", c.getGroupName());
    addText(*e, "SOUND_MAT_NAME", "name", c.getSoundMaterialName());
}

// HIGHEST_ID's value, when the root has one inside the id range.
void readHighestId(const TiXmlElement* root, const std::string& fileName) {
    const TiXmlElement* highest = root->FirstChildElement("HIGHEST_ID");
    if (highest == nullptr) return;
    const int32_t value = integer(highest, "value");
    // A HIGHEST_ID element without a readable value counts as 0 and is accepted.
    if (value < 0 || value > TerrainMaterialConfig::kMaxMaterialId) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " gives HIGHEST_ID " + std::to_string(value) +
                                    ", outside 0 to " + std::to_string(TerrainMaterialConfig::kMaxMaterialId) +
                                    "; it is ignored");
        return;
    }
    // Assigned, not raised, so it can also lower the counter. loadMaterials therefore calls this
    // before it builds any material: each one then lifts the counter to its own id.
    TerrainMaterialConfig::highest_id_ = value;
}

}  // namespace

// The newest manager becomes the one that instanceMaterial asks, and it starts with an empty
// cache.
TerrainMaterialManager::TerrainMaterialManager() {
    current_instance_ = this;
    clearMaterialCache();
}

TerrainMaterialManager::~TerrainMaterialManager() {
    // Another manager made later stays the current one.
    if (current_instance_ == this) current_instance_ = nullptr;
    clearMaterialCache();
}

void TerrainMaterialManager::clear() {
    clearMaterialCache();
    configs_.clear();
}

void TerrainMaterialManager::clearMaterialCache() {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    // A cleared slot has key 0, which is also a possible real key; the null material is what keeps
    // it from counting as a hit.
    for (CacheEntry& entry : material_cache_) entry = CacheEntry(0, ref_ptr<TerrainRenderMaterial>());
}

// Both counts are read and reset under one lock, so no lookup falls between them. Answers from the
// sea are in neither count.
void TerrainMaterialManager::getCacheHits(int& hits, int& misses, bool reset) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    hits = dbg_cache_hits_;
    misses = dbg_cache_misses_;
    if (reset) dbg_cache_hits_ = dbg_cache_misses_ = 0;
}

bool TerrainMaterialManager::readDocument(const std::string& fileName, std::string& text) {
    IOEngine* io = IOEngine::getInstance();
    if (io == nullptr || io->readEntireFileBlocking(fileName, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " cannot be read");
        return false;
    }
    // Checked before parsing, because both callers have the text parsed as UTF-8.
    if (!XmlText::isUtf8(text)) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " is not UTF-8 text");
        return false;
    }
    return true;
}

// Sets every field that setMaterialData covers, so an element missing from the file resets its
// field to the default instead of keeping the old value. The name and id are not touched.
void TerrainMaterialManager::readMaterialData(const TiXmlElement* e, TerrainMaterialConfig& config,
                                              float missingOffset) {
    config.setMaterialData(childText(e, "BASEMAP", "file"), childText(e, "NORMALMAP", "file"),
                           childText(e, "SPECMAP", "file"), colourOr(e, "COLOR1", Point3D(0, 0, 0)),
                           colourOr(e, "COLOR2", Point3D(0, 0, 0)), colourOr(e, "PARTICLE_COLOR", Point3D(1, 1, 1)),
                           valueOr(e, "GLOSSINESS", 8.0f), valueOr(e, "NORMALMAPSCALE", 1.0f),
                           valueOr(e, "SPECMAPSCALE", 1.0f), valueOr(e, "HEIGHTMAPSCALE", 0.5f),
                           valueOr(e, "HEIGHTMAPOFFSET", missingOffset), valueOr(e, "TRACKDEPTH", 1.0f),
                           childText(e, "PHYSIC_MAT_NAME", "name"), childText(e, "GROUP_NAME", "name"),
                           childText(e, "SOUND_MAT_NAME", "name"));
}

// The old configs go first, so a file that cannot be read or parsed leaves the manager without
// any. A single bad material is skipped and the rest still load.
bool TerrainMaterialManager::loadMaterials(const std::string& fileName) {
    clear();
    std::string text;
    if (!readDocument(fileName, text)) return false;
    TiXmlDocument document;
    if (!XmlText::parse(document, text, fileName, TIXML_ENCODING_UTF8)) return false;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " has no root element");
        return false;
    }
    readHighestId(root, fileName);
    std::vector<int32_t> ids;
    for (const TiXmlElement* e = root->FirstChildElement("TERRAIN_MATERIAL"); e != nullptr;
         e = e->NextSiblingElement("TERRAIN_MATERIAL")) {
        const std::string name = textOf(e, "name");
        // Materials are filed by name, so an element without one is passed over, with no log
        // entry.
        if (name.empty()) continue;
        int32_t id = integer(e, "id");
        if (id < 0 || id > TerrainMaterialConfig::kMaxMaterialId) {
            LOG_ERROR(Log::LOADING, "terrain material \"" + name + "\" of " + fileName + " has an id outside 0 to " +
                                        std::to_string(TerrainMaterialConfig::kMaxMaterialId) + "; it is skipped");
            continue;
        }
        // A repeated id is given the next free one; the counter never passes the largest id.
        bool full = false;
        // The counter is at least as high as each id taken so far, since constructing a material
        // raises it, so one replacement is enough. With HIGHEST_ID 10 and ids 3, 3 and 11 in the
        // file, the second material gets 11 and the third, now a repeat, gets 12.
        for (int32_t taken : ids) {
            if (taken != id) continue;
            if (TerrainMaterialConfig::highest_id_ >= TerrainMaterialConfig::kMaxMaterialId) {
                full = true;
                break;
            }
            id = ++TerrainMaterialConfig::highest_id_;
        }
        if (full) {
            LOG_ERROR(Log::LOADING, "terrain material \"" + name + "\" of " + fileName +
                                        " repeats an id and no free id is left; it is skipped");
            continue;
        }
        ids.push_back(id);
        ref_ptr<TerrainMaterialConfig> config(new TerrainMaterialConfig(id, name));
        // Filled before it is added, so the render material is built from a complete config.
        readMaterialData(e, *config, kMissingOffsetOnLoad);
        addTerrainMaterialConfig(config);
    }
    // Set only on success, so after a failed load reloadMaterial still reads the file that was
    // last loaded.
    file_name_ = fileName;
    return true;
}

// file_name_ stays as it is, so saving under another name does not change which file
// reloadMaterial reads.
bool TerrainMaterialManager::saveMaterials(const std::string& fileName) const {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = document.LinkEndChild(new TiXmlElement("TERRAIN_MATERIAL"))->ToElement();
    // Saving the counter keeps ids of removed materials from being reused: if 12 was the highest
    // and its material is gone, the next new material after a load still gets 13.
    addChild(*root, "HIGHEST_ID")->SetAttribute("value", std::to_string(TerrainMaterialConfig::highest_id_));
    for (const auto& [name, config] : configs_) writeMaterial(*root, *config);
    TiXmlPrinter printer;
    document.Accept(&printer);

    IOEngine* io = IOEngine::getInstance();
    const std::string native = io != nullptr ? io->getNativeFilePath(fileName, false) : std::string();
    // An empty path also stands for a missing IO engine, so past this check io is not null.
    if (native.empty()) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + fileName + " maps to no folder; nothing is saved");
        return false;
    }
    // Replaced only once the new file is written whole, so a failed or cut write leaves the old materials.
    if (io->writeEntireFileBlocking(fileName, printer.CStr(), printer.Size()) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING,
                  "the terrain material file " + fileName + " cannot be written; the file there is left as it was");
        return false;
    }
    return true;
}

// Refreshes the config in place, so holders of the same object see the new values. True means that
// the file was read, not that the material was found in it. A null config only empties the cache
// and returns false.
bool TerrainMaterialManager::reloadMaterial(const ref_ptr<TerrainMaterialConfig>& config) {
    clearMaterialCache();
    if (!config) return false;
    std::string text;
    if (!readDocument(file_name_, text)) return false;
    TiXmlDocument document;
    if (!XmlText::parse(document, text, file_name_, TIXML_ENCODING_UTF8)) return false;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) {
        LOG_ERROR(Log::LOADING, "the terrain material file " + file_name_ + " has no root element");
        return false;
    }
    readHighestId(root, file_name_);
    for (const TiXmlElement* e = root->FirstChildElement("TERRAIN_MATERIAL"); e != nullptr;
         e = e->NextSiblingElement("TERRAIN_MATERIAL")) {
        // Both name and id must match. A material renamed since the load, or one that was given a
        // new id because its own was a repeat, finds no element and keeps its values.
        if (textOf(e, "name") == config->getMaterialName() && integer(e, "id") == config->getMaterialID())
            readMaterialData(e, *config, kMissingOffsetOnReload);
    }
    return true;
}

void TerrainMaterialManager::addTerrainMaterialConfig(const ref_ptr<TerrainMaterialConfig>& config) {
    if (!config) return;
    // emplace does not replace, so a config already filed under this name stays.
    configs_.emplace(config->getMaterialName(), config);
    const int32_t id = config->getMaterialID();
    // A material without an id (-1) can be found by name but gets no render material.
    if (id < 0 || id > TerrainMaterialConfig::kMaxMaterialId) return;
    // The list grows to reach the id and leaves gaps null: id 7 in an empty list makes eight
    // slots, with 0 to 6 empty.
    if (static_cast<size_t>(id) >= render_materials_.size()) render_materials_.resize(static_cast<size_t>(id) + 1);
    render_materials_[static_cast<size_t>(id)] = new TerrainRenderMaterial(config);
}

bool TerrainMaterialManager::renameTerrainMaterialConfig(const std::string& oldName, const std::string& newName) {
    clearMaterialCache();
    // Held by value, so the material survives being erased from the map below.
    const ref_ptr<TerrainMaterialConfig> config = getTerrainMaterialConfig(oldName);
    if (!config) {
        LOG_ERROR(Log::LOADING, "no terrain material \"" + oldName + "\" to rename");
        return false;
    }
    // This also refuses renaming a material to the name it already has.
    if (configs_.count(newName) != 0) {
        // Renaming onto a taken name would drop the renamed material from the map.
        LOG_ERROR(Log::LOADING, "terrain material \"" + oldName + "\" is not renamed: \"" + newName + "\" is taken");
        return false;
    }
    // The key it was found under, also when the old name carried a '#' or '.' suffix.
    configs_.erase(config->getMaterialName());
    // Must follow the erase, which takes the old key from the config's own name.
    config->setMaterialName(newName);
    configs_.emplace(newName, config);
    return true;
}

// Takes the exact key; unlike the lookup by name, it does not strip a suffix.
void TerrainMaterialManager::removeTerrainMaterialConfig(const std::string& name) {
    clearMaterialCache();
    configs_.erase(name);
}

void TerrainMaterialManager::removeTerrainMaterialConfig(const ref_ptr<TerrainMaterialConfig>& config) {
    if (config) {
        removeTerrainMaterialConfig(config->getMaterialName());
    } else {
        // The cache is emptied for a null config too, as it is on the other path.
        clearMaterialCache();
    }
}

// Cuts the name at the first '#', or at the first '.' when there is no '#': "rock#2" and
// "rock.dds" both find "rock", while "rock.a#2" looks for "rock.a". Without either character, end
// stays npos and the whole name is used.
ref_ptr<TerrainMaterialConfig> TerrainMaterialManager::getTerrainMaterialConfig(const std::string& name) const {
    size_t end = name.find('#');
    if (end == std::string::npos) end = name.find('.');
    const auto it = configs_.find(name.substr(0, end));
    return it != configs_.end() ? it->second : ref_ptr<TerrainMaterialConfig>();
}

// Walks all the configs, so it costs more than a lookup by name. The static empty pointer gives
// the returned reference something to refer to when nothing matches.
const ref_ptr<TerrainMaterialConfig>& TerrainMaterialManager::getTerrainMaterialConfig(int id) const {
    static const ref_ptr<TerrainMaterialConfig> none;
    for (const auto& entry : configs_) {
        if (entry.second->getMaterialID() == id) return entry.second;
    }
    return none;
}

// The result may be null for an id in range, because of gaps in the list. It refers into the list,
// so copy it before adding materials, which can overwrite or move the slot.
const ref_ptr<TerrainRenderMaterial>& TerrainMaterialManager::getDefaultRenderMaterial(int id) const {
    static const ref_ptr<TerrainRenderMaterial> none;
    if (id < 0 || static_cast<size_t>(id) >= render_materials_.size()) return none;
    return render_materials_[static_cast<size_t>(id)];
}

uint32_t TerrainMaterialManager::cacheKey(const Point3D& position) {
    // Truncation toward zero folds -2048.5 and -2047.5 into one column; the key wraps as the original's did.
    const int32_t x = static_cast<int32_t>(position.x + kCacheOrigin);
    const int32_t z = static_cast<int32_t>(position.z + kCacheOrigin);
    // x goes above the low 12 bits and z is added below. Position (0, 0) becomes 2048 in both,
    // giving 2048 * 4096 + 2048 = 8390656.
    return (static_cast<uint32_t>(x) << kCacheKeyShift) + static_cast<uint32_t>(z);
}

ref_ptr<TerrainRenderMaterial> TerrainMaterialManager::seaWaterMaterial(const Point3D& position) {
    SeaWaterLevel* sea = SeaWaterLevel::current();
    // Only points strictly below the surface are under water; one exactly at the level is not.
    // Written as a negated comparison, it also treats a NaN height as dry.
    if (sea == nullptr || !sea->isEnabled() || !(sea->getLevelHeight() > position.y)) return {};
    return sea->getTerrainRenderMaterial(position);
}

ref_ptr<TerrainRenderMaterial> TerrainMaterialManager::instanceMaterial(int id) {
    return current_instance_ != nullptr ? current_instance_->getDefaultRenderMaterial(id)
                                        : ref_ptr<TerrainRenderMaterial>();
}

// A missing material or config gives kNoPhysicMaterial, but an id stored in the config is passed
// on as it is, even -1 from a failed lookup.
int TerrainMaterialManager::physicIdOf(const ref_ptr<TerrainRenderMaterial>& material) {
    return material && material->config_ ? material->config_->getPhysicMaterialId() : kNoPhysicMaterial;
}

ref_ptr<TerrainRenderMaterial> TerrainMaterialManager::getCurrentRenderMaterial(const Point3D& position) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    if (terrain == nullptr) return {};
    // Water rises and falls over a cell, so it is asked first and never cached.
    ref_ptr<TerrainRenderMaterial> sea = seaWaterMaterial(position);
    if (sea) return sea;
    const uint32_t key = cacheKey(position);
    // Many cells share a slot, so the full key is stored beside the material and compared on
    // lookup. Only the slot's address is taken here; its contents are read and written under the
    // lock.
    CacheEntry& entry = material_cache_[key % MAT_HASH_SIZE];
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        if (entry.first == static_cast<int32_t>(key) && entry.second) {
            ++dbg_cache_hits_;
            return entry.second;
        }
        ++dbg_cache_misses_;
    }
    // The terrain is asked without holding the lock, so a slow lookup does not block other
    // threads. Two threads may both miss and ask for the same slot, and the later one to finish
    // fills it.
    ref_ptr<TerrainRenderMaterial> material = terrain->getRenderMaterialAt(position);
    // A missing material is not cached, so the terrain is asked again next time. Height is not in
    // the key either: within a cell, the first answer serves all heights until the slot is
    // replaced or cleared.
    if (material) {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        entry = CacheEntry(static_cast<int32_t>(key), material);
    }
    return material;
}

int TerrainMaterialManager::getCurrentPhysicMaterialId(const Point3D& position) {
    return physicIdOf(getCurrentRenderMaterial(position));
}

// Asks the terrain each time and bypasses the cache, so its answers follow the exact position.
ref_ptr<TerrainRenderMaterial> TerrainMaterialManager::getUnalignedRenderMaterialYAccurate(const Point3D& position) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    if (terrain == nullptr) return {};
    ref_ptr<TerrainRenderMaterial> sea = seaWaterMaterial(position);
    if (sea) return sea;
    const int id = terrain->getMaxDecalMaterialIdYAccurate(position);
    // Only ids above 0 count as a decal; 0 gives null here, although it is a valid index in the
    // render list.
    return id > 0 ? instanceMaterial(id) : ref_ptr<TerrainRenderMaterial>();
}

int TerrainMaterialManager::getUnalignedPhysicMaterialIdYAccurate(const Point3D& position) {
    return physicIdOf(getUnalignedRenderMaterialYAccurate(position));
}

// Unlike the two queries above, this one does not ask the sea, so a decal under water is still
// reported.
ref_ptr<TerrainRenderMaterial> TerrainMaterialManager::getCurrentDecalRenderMaterial(const Point3D& position) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    if (terrain == nullptr) return {};
    const int id = terrain->GetDecalMaterial(position);
    return id > 0 ? instanceMaterial(id) : ref_ptr<TerrainRenderMaterial>();
}

int TerrainMaterialManager::getCurrentDecalPhysicId(const Point3D& position) {
    return physicIdOf(getCurrentDecalRenderMaterial(position));
}
