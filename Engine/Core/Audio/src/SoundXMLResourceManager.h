// Reader and writer of the sound XML files: which event projects a list names,
// which event groups it preloads, and loading, releasing and saving them. The
// entries are top-level elements side by side, without an enclosing root.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Audio/fmodex/FMODProjectPathAndName.h"

class TiXmlDocument;
class TiXmlElement;

namespace sound {
// An attribute's text, "" when the element lacks it.
std::string xmlAttribute(const TiXmlElement* element, const char* name);
// False only when the attribute is missing or exactly "false".
bool xmlFlag(const TiXmlElement* element, const char* name);

// An integer attribute read the way atoi reads it: leading blanks and a sign, then
// digits up to the first other character; 0 without leading digits or without the
// attribute. Values beyond the int range are clamped.
int xmlIntAttribute(const TiXmlElement* element, const char* name);

// One sound behaviour of an object, as a sound-behaviour file describes it.
struct SoundBehavior {
    std::string name;
    std::string event_path;
    std::string physic_material;
    std::vector<std::string> physic_materials;
    std::string owner_name;
    int behavior_id = -1;
    std::string behavior_name;
    std::string param_filename;
    std::map<int, std::string> event_names;
    bool ignore_invalid_event = false;
};

struct FMOD_ProjectAndPreloadGroups {
    std::map<std::string, bool> preload_groups_;
    std::vector<FMODProjectPathAndName> projects_;
};

class SoundXMLResourceManager {
public:
    std::vector<FMODProjectPathAndName> getFMODProjcetPathAndNameFromXML(std::string& file);
    FMOD_ProjectAndPreloadGroups getFMODProjectAndPreloadingGroupsFromXML(std::string& file);
    bool loadFMODProjcetFromXML(std::string& file, bool preloadGroups, bool unused, bool reload);
    bool releaseFMODProjectFromXML(std::string& file, bool freeGroups);
    bool preloadFMODEventGroupFromXML(std::string& file);
    bool unloadFMODEventGroupFromXML(std::string& file);
    std::map<std::string, bool> getPreloadingEventGroupsFromXML(std::string& file);
    bool saveCurrentlyLoadedFMODProjectsToXML(std::string& file, std::vector<FMODProjectPathAndName>& projects);
    static bool removeAllChildElementsTypeOff(TiXmlDocument& doc, const std::string& name);

    std::vector<SoundBehavior> getSoundBehaviorsFromXML(std::string& file, const std::string& objectName, bool prefix);
    std::vector<SoundBehavior> getMaterialSoundEvents(std::string& file, const std::string& rootName);
    bool saveMaterialSoundEvents(std::string& file, std::vector<SoundBehavior> behaviors,
                                 std::vector<std::string>& rootNames);
    bool getEngineEnabled(const std::string& objectName) const;
    void setEngineEnabled(const std::string& objectName, bool enabled) { engine_enabled_[objectName] = enabled; }
    bool getCheckGroundMaterials(const std::string& objectName) const;
    void setCheckGroundMaterials(std::string objectName, bool check) { check_ground_materials_[objectName] = check; }

    void addXMLFilename(std::string& name) { xml_filenames_.push_back(name); }
    std::vector<std::string> getXMLFilenames() const { return xml_filenames_; }
    std::string& getMaterialSoundXMLFilename() { return material_sound_xml_filename_; }
    void setMaterialSoundXMLFilename(const std::string& name) { material_sound_xml_filename_ = name; }

    // Puts the media prefix in front of a name that does not hold it anywhere.
    static void normaliseName(std::string& file);
    // Files larger than this, or nested deeper, are refused whole, as are damaged and cut ones.
    static constexpr size_t kMaxDocumentBytes = 1u << 20;
    static constexpr int kMaxDocumentDepth = 32;
    static bool checkDocumentText(const std::string& text, std::string& why);

private:
    static bool readDocument(const std::string& file, TiXmlDocument& doc);
    static std::vector<FMODProjectPathAndName> projectsOf(const TiXmlDocument& doc);
    bool readListDocument(std::string& file, TiXmlDocument& doc);
    static bool writeDocument(const std::string& file, const TiXmlDocument& doc);

    std::string material_sound_xml_filename_;
    std::vector<std::string> xml_filenames_;
    std::map<std::string, bool> engine_enabled_;
    std::map<std::string, bool> check_ground_materials_;
};
}  // namespace sound
