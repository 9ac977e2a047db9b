/*
 * Reads one XML file into in-memory tables that turn material names into ids and back, and lets
 * the editor write changes to that file. initSoundMaterials fills the tables and has to run before
 * the lookups find anything; until then they answer with the undefined id or name. Contact
 * materials are derived data: their table is rebuilt from the group list and the sound events
 * present at that moment. Edits change memory first, and the two save paths then re-read the file,
 * replace only their own elements and write it back, so the other elements survive.
 */
#include "Audio/SoundMaterialManager.h"

#include <tinyxml.h>

#include <algorithm>

#include "Audio/SoundXMLResourceManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"

namespace sound {
const char* const SoundMaterialManager::kUndefinedName = "not_defined";

namespace {
const char* const kMaterial = "SOUND_MATERIAL";
const char* const kContactGroup = "CSG_VEHICLE_ASSET_IMPACT";
const char* const kContactGroupAI = "CONTACT_SOUND_GROUP_AI";
const char* const kUseImpact = "USE_VEHICLE_ASSET_IMPACT";
const char* const kUseImpactAI = "USE_VEHICLE_ASSET_IMPACT_AI";
const char* const kAiSuffix = "/ai";

// The tables are keyed by name, so the way back from an id is a linear walk. An id that is not
// found gives the placeholder name, never an empty string.
std::string nameOf(const std::map<std::string, int>& table, int id) {
    for (const auto& [name, value] : table) {
        if (value == id) return name;
    }
    return SoundMaterialManager::kUndefinedName;
}

// The instance check has to come first, because instance() may be called only while one exists.
bool validDevice() {
    return FMODSoundTools::hasInstance() && FMODSoundTools::instance().getAudioEngineLinks().valid_device;
}
}  // namespace

SoundMaterialManager::SoundMaterialManager()
    : default_sound_material_path_and_filename_(IO_MEDIA_PREFIX + "sound/material_sound_ids.xml") {}

bool SoundMaterialManager::readFile(std::string& text) const {
    IOEngine* io = IOEngine::getInstance();
    return io && io->readEntireFileBlocking(default_sound_material_path_and_filename_, text) == IOSTATUS_OK;
}

bool SoundMaterialManager::writeFile(const std::string& text) const {
    IOEngine* io = IOEngine::getInstance();
    if (io && io->writeEntireFileBlocking(default_sound_material_path_and_filename_, text) == IOSTATUS_OK) return true;
    LOG_ERROR(Log::NO_NAME, default_sound_material_path_and_filename_ + " cannot be written");
    return false;
}

// The material table is emptied before the file is read, so a failed read leaves just the
// placeholder in it. The contact groups and impact flags are replaced only after a successful
// parse and otherwise keep their earlier values.
void SoundMaterialManager::initSoundMaterials() {
    sound_materials_.clear();
    sound_materials_[kUndefinedName] = kUndefinedId;
    std::string text;
    if (!readFile(text)) {
        LOG_WARNING(Log::NO_NAME, default_sound_material_path_and_filename_ + " cannot be read; no sound materials");
        return;
    }
    TiXmlDocument doc;
    if (!XmlText::parse(doc, text, default_sound_material_path_and_filename_, TIXML_ENCODING_UTF8)) return;
    // A syntax error does not end the load: the elements parsed ahead of it are still in the
    // document and are used below.
    if (doc.Error()) {
        LOG_WARNING(Log::NO_NAME, default_sound_material_path_and_filename_ + ": " + doc.ErrorDesc() +
                                      "; what was read before is used");
    }
    // The presence of the element alone switches the flag on; its attributes and text are not
    // looked at.
    use_vehicle_asset_impact_["AI"] = doc.FirstChildElement(kUseImpactAI) != nullptr;
    use_vehicle_asset_impact_["HUMAN"] = doc.FirstChildElement(kUseImpact) != nullptr;
    contact_sound_material_groups_.clear();
    for (const TiXmlElement* e = doc.FirstChildElement(kContactGroup); e; e = e->NextSiblingElement(kContactGroup)) {
        if (!e->Attribute("name")) {
            LOG_WARNING(Log::NO_NAME, default_sound_material_path_and_filename_ + ": a " + kContactGroup +
                                          " without \"name\" is skipped");
            continue;
        }
        contact_sound_material_groups_.push_back(xmlAttribute(e, "name"));
    }
    // Needs the complete group list, so it runs after the loop above.
    createContactSoundMaterialsByGroupNames();
    int id = 0;
    // The id advances in the loop header, so a skipped element still uses up its number: with
    // entries A, one without a name, and C, A gets 0 and C gets 2. If a name occurs twice, the
    // later position wins.
    for (const TiXmlElement* e = doc.FirstChildElement(kMaterial); e; e = e->NextSiblingElement(kMaterial), ++id) {
        if (!e->Attribute("name")) {
            LOG_WARNING(Log::NO_NAME, default_sound_material_path_and_filename_ + ": a " + kMaterial +
                                          " without \"name\" is skipped");
            continue;
        }
        sound_materials_[xmlAttribute(e, "name")] = id;
    }
}

int SoundMaterialManager::getSoundMaterialID(const std::string& name) const {
    auto it = sound_materials_.find(name);
    return it == sound_materials_.end() ? kUndefinedId : it->second;
}

int SoundMaterialManager::getContactSoundMaterialIDFromName(const std::string& name) const {
    auto it = contact_sound_materials_.find(name);
    return it == contact_sound_materials_.end() ? kUndefinedId : it->second;
}

std::string SoundMaterialManager::getSoundMaterialNameFromID(int id) const { return nameOf(sound_materials_, id); }

std::string SoundMaterialManager::getContactSoundMaterialNameFromID(int id) const {
    return nameOf(contact_sound_materials_, id);
}

// Answers false for both kinds of driver as long as no file has been loaded.
bool SoundMaterialManager::getUseVehicleAssetImpact(bool ai) const {
    auto it = use_vehicle_asset_impact_.find(ai ? "AI" : "HUMAN");
    return it != use_vehicle_asset_impact_.end() && it->second;
}

// Numbers run on from one group to the next: groups with 3 and 2 distinct events get 0 to 2 and 3
// to 4. An event name found in two groups keeps the later number. Ids therefore depend on group
// order, and removing a group shifts those behind it, so ids should not be held across a rebuild.
// Without a valid device the table ends up empty.
void SoundMaterialManager::createContactSoundMaterialsByGroupNames() {
    SoundToolsLockScope lock;
    contact_sound_materials_.clear();
    int counter = 0;
    for (const std::string& group : contact_sound_material_groups_) {
        std::vector<std::string> names;
        if (validDevice()) FMODSoundTools::instance().getSoundEventNames(names, group);
        for (const std::string& name : names) contact_sound_materials_[name] = counter++;
    }
}

bool SoundMaterialManager::editingAllowed(const char* operation) const {
    if (FMODSoundTools::getIsEditor()) return true;
    LOG_ERROR(Log::NO_NAME,
              std::string("the sound material table is edited only by the sound tools; ") + operation + " is refused");
    return false;
}

// The materials go back in id order, which is the order they were read in, so that a
// rewrite keeps every id; the placeholder for unknown materials is not a material.
bool SoundMaterialManager::writeMaterials() {
    std::string text;
    if (!readFile(text)) text.clear();
    TiXmlDocument doc;
    // A file too deep to read is left as it stands rather than rewritten with the materials alone.
    if (!XmlText::parse(doc, text, default_sound_material_path_and_filename_, TIXML_ENCODING_UTF8)) return false;
    SoundXMLResourceManager::removeAllChildElementsTypeOff(doc, kMaterial);
    // The map iterates by name, so the entries are turned into id and name pairs for sorting by
    // id.
    std::vector<std::pair<int, std::string>> ordered;
    for (const auto& [name, id] : sound_materials_) {
        if (name != kUndefinedName) ordered.emplace_back(id, name);
    }
    std::sort(ordered.begin(), ordered.end());
    for (const auto& entry : ordered) {
        TiXmlElement e(kMaterial);
        e.SetAttribute("name", entry.second.c_str());
        // InsertEndChild stores a copy, which is why a local element can be passed.
        doc.InsertEndChild(e);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return writeFile(printer.CStr());
}

bool SoundMaterialManager::addSoundMaterial(std::string& name) {
    if (!editingAllowed("adding a material")) return false;
    if (name.empty() || name == kUndefinedName || sound_materials_.count(name)) return false;
    int next = 0;
    // The placeholder's -1 contributes 0, so the first material gets 0; with ids 0, 1 and 4 in use
    // the next is 5.
    for (const auto& [existing, id] : sound_materials_) next = std::max(next, id + 1);
    sound_materials_[name] = next;
    return writeMaterials();
}

bool SoundMaterialManager::removeSoundMaterial(std::string& name) {
    if (!editingAllowed("removing a material")) return false;
    // The placeholder is tested before the erase, so it can never be removed from the table.
    if (name == kUndefinedName || !sound_materials_.erase(name)) {
        LOG_WARNING(Log::NO_NAME, "the sound material '" + name + "' is not in the table; nothing is removed");
        return false;
    }
    return writeMaterials();
}

// Changes memory only; saveContactSoundMaterialGroups puts the list into the file. A group already
// listed is not added twice, but the table is rebuilt either way.
void SoundMaterialManager::addContactSoundMaterialGroup(const std::string& group) {
    if (std::find(contact_sound_material_groups_.begin(), contact_sound_material_groups_.end(), group) ==
        contact_sound_material_groups_.end()) {
        contact_sound_material_groups_.push_back(group);
    }
    createContactSoundMaterialsByGroupNames();
}

bool SoundMaterialManager::removeContactSoundMaterialGroupName(std::string& group) {
    const size_t before = contact_sound_material_groups_.size();
    contact_sound_material_groups_.erase(
        std::remove(contact_sound_material_groups_.begin(), contact_sound_material_groups_.end(), group),
        contact_sound_material_groups_.end());
    // An unchanged size means the group was not listed, and the existing ids stay as they are.
    if (contact_sound_material_groups_.size() == before) return false;
    createContactSoundMaterialsByGroupNames();
    return true;
}

// Each group is written as two elements, the second with the suffix added: "cars" also yields
// "cars/ai". Both kinds are removed first so that repeated saves do not pile up entries.
// initSoundMaterials reads back only the first kind.
bool SoundMaterialManager::saveContactSoundMaterialGroups() {
    if (!editingAllowed("saving the contact groups")) return false;
    std::string text;
    if (!readFile(text)) text.clear();
    TiXmlDocument doc;
    if (!XmlText::parse(doc, text, default_sound_material_path_and_filename_, TIXML_ENCODING_UTF8)) return false;
    SoundXMLResourceManager::removeAllChildElementsTypeOff(doc, kContactGroup);
    SoundXMLResourceManager::removeAllChildElementsTypeOff(doc, kContactGroupAI);
    for (const std::string& group : contact_sound_material_groups_) {
        TiXmlElement e(kContactGroup);
        e.SetAttribute("name", group.c_str());
        doc.InsertEndChild(e);
        TiXmlElement ai(kContactGroupAI);
        ai.SetAttribute("name", (group + kAiSuffix).c_str());
        doc.InsertEndChild(ai);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return writeFile(printer.CStr());
}
}  // namespace sound
