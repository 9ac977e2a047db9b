#include "Core/Audio/src/SoundXMLResourceManager.h"

#include <tinyxml.h>

#include "Core/Audio/src/fmodex/FMODSoundTools.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Log.h"

namespace sound {
namespace {
const char* const kProjectElement = "FMOD_PROJECT_AND_PATH";
const char* const kGroupElement = "FMOD_PRELOADING_GROUP";

std::map<std::string, bool> groupsOf(const TiXmlDocument& doc, const char* flag) {
    std::map<std::string, bool> groups;
    for (const TiXmlElement* e = doc.FirstChildElement(kGroupElement); e; e = e->NextSiblingElement(kGroupElement)) {
        groups[xmlAttribute(e, "group_name")] = xmlFlag(e, flag);
    }
    return groups;
}

std::vector<std::string> groupNamesOf(const TiXmlDocument& doc) {
    std::vector<std::string> names;
    for (const TiXmlElement* e = doc.FirstChildElement(kGroupElement); e; e = e->NextSiblingElement(kGroupElement)) {
        names.push_back(xmlAttribute(e, "group_name"));
    }
    return names;
}
}  // namespace

std::string xmlAttribute(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "";
}

bool xmlFlag(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value && std::string(value) != "false";
}

void SoundXMLResourceManager::normaliseName(std::string& file) {
    if (file.find(IO_MEDIA_PREFIX) == std::string::npos) file = IO_MEDIA_PREFIX + file;
}

bool SoundXMLResourceManager::readDocument(const std::string& file, TiXmlDocument& doc) {
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlocking(file, text) != IOSTATUS_OK) return false;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) LOG_WARNING(Log::NO_NAME, file + ": " + doc.ErrorDesc() + "; what was read before is used");
    return true;
}

bool SoundXMLResourceManager::readListDocument(std::string& file, TiXmlDocument& doc) {
    normaliseName(file);
    if (FMODSoundTools::hasInstance() && file == FMODSoundTools::instance().getDefaultProjectXMLPathAndFilename()) {
        doc.Parse(FMODSoundTools::instance().getDefaultProjectXML().c_str(), nullptr, TIXML_ENCODING_UTF8);
        return true;
    }
    return readDocument(file, doc);
}

std::vector<FMODProjectPathAndName> SoundXMLResourceManager::projectsOf(const TiXmlDocument& doc) {
    std::vector<FMODProjectPathAndName> projects;
    for (const TiXmlElement* e = doc.FirstChildElement(kProjectElement); e;
         e = e->NextSiblingElement(kProjectElement)) {
        projects.emplace_back(xmlAttribute(e, "pc_project_path"), xmlAttribute(e, "project_name"));
    }
    return projects;
}

std::vector<FMODProjectPathAndName> SoundXMLResourceManager::getFMODProjcetPathAndNameFromXML(std::string& file) {
    TiXmlDocument doc;
    if (!readListDocument(file, doc)) return {};
    return projectsOf(doc);
}

FMOD_ProjectAndPreloadGroups SoundXMLResourceManager::getFMODProjectAndPreloadingGroupsFromXML(std::string& file) {
    FMOD_ProjectAndPreloadGroups result;
    TiXmlDocument doc;
    if (!readListDocument(file, doc)) return result;
    result.preload_groups_ = groupsOf(doc, "use_events");
    result.projects_ = projectsOf(doc);
    return result;
}

bool SoundXMLResourceManager::loadFMODProjcetFromXML(std::string& file, bool preloadGroups, bool, bool reload) {
    normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc)) return false;
    std::vector<FMODProjectPathAndName> projects = projectsOf(doc);
    if (projects.empty() || !FMODSoundTools::hasInstance()) return false;
    FMODSoundTools& tools = FMODSoundTools::instance();
    SoundToolsLockScope lock;
    bool result = true;
    for (FMODProjectPathAndName& project : projects) {
        const int r = tools.loadFMODEventProject(project.path_, project.name_, true);
        if (r == FMOD_ERR_EVENT_ALREADY_LOADED) {
            result = false;
            if (reload && tools.releaseFMODEventProject(project.name_) == FMOD_OK) {
                tools.loadFMODEventProject(project.path_, project.name_, true);
            }
        } else if (r != FMOD_OK) {
            result = false;
        }
    }
    if (preloadGroups) {
        for (const auto& [group, flag] : groupsOf(doc, "use_jbx")) tools.loadSampleData(group, true, flag);
    }
    return result;
}

bool SoundXMLResourceManager::releaseFMODProjectFromXML(std::string& file, bool freeGroups) {
    normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc) || !FMODSoundTools::hasInstance()) return false;
    FMODSoundTools& tools = FMODSoundTools::instance();
    SoundToolsLockScope lock;
    if (freeGroups) {
        for (const std::string& group : groupNamesOf(doc)) tools.freeSoundGroup(group, true);
    }
    int last = FMOD_ERR_EVENT_NOTFOUND;
    for (const TiXmlElement* e = doc.FirstChildElement(kProjectElement); e;
         e = e->NextSiblingElement(kProjectElement)) {
        std::string name = xmlAttribute(e, "project_name");
        last = tools.releaseFMODEventProject(name);
    }
    return last == FMOD_OK;
}

bool SoundXMLResourceManager::preloadFMODEventGroupFromXML(std::string& file) {
    SoundToolsLockScope lock;
    normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc) || !FMODSoundTools::hasInstance()) return false;
    const std::vector<std::string> names = groupNamesOf(doc);
    if (names.empty()) return false;
    bool result = true;
    for (const std::string& name : names) {
        if (FMODSoundTools::instance().loadEventDataByGroupName(name, FMOD_EVENT_RESOURCE_STREAMS_AND_SAMPLES,
                                                                FMOD_EVENT_DEFAULT) != FMOD_OK) {
            result = false;
        }
    }
    return result;
}

bool SoundXMLResourceManager::unloadFMODEventGroupFromXML(std::string& file) {
    SoundToolsLockScope lock;
    normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc) || !FMODSoundTools::hasInstance()) return false;
    bool result = true;
    for (const std::string& name : groupNamesOf(doc)) {
        SoundToolsLockScope again;
        if (FMODSoundTools::instance().freeSoundGroup(name, true) != FMOD_OK) result = false;
    }
    return result;
}

std::map<std::string, bool> SoundXMLResourceManager::getPreloadingEventGroupsFromXML(std::string& file) {
    SoundToolsLockScope lock;
    normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc)) return {};
    return groupsOf(doc, "use_am");
}

bool SoundXMLResourceManager::saveCurrentlyLoadedFMODProjectsToXML(std::string& file,
                                                                   std::vector<FMODProjectPathAndName>& projects) {
    normaliseName(file);
    IOEngine* io = IOEngine::getInstance();
    if (projects.empty() || !io) return false;
    std::string text;
    if (io->readEntireFileBlocking(file, text) != IOSTATUS_OK) {
        text.clear();
        if (io->writeEntireFileBlocking(file, text) != IOSTATUS_OK) {
            LOG_ERROR(Log::NO_NAME, "the sound project list " + file + " cannot be created");
            return false;
        }
    }
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // The entries of the document itself are replaced, whatever a cache says.
    removeAllChildElementsTypeOff(doc, kProjectElement);
    for (const FMODProjectPathAndName& project : projects) {
        if (project.name_.find("editor") != std::string::npos) continue;
        std::string xbox = project.path_;
        if (size_t at = xbox.find("pc_fsb"); at != std::string::npos) xbox.replace(at, 6, "xbox_fsb");
        TiXmlElement element(kProjectElement);
        element.SetAttribute("project_name", project.name_.c_str());
        element.SetAttribute("pc_project_path", project.path_.c_str());
        element.SetAttribute("xbox_projec_path", xbox.c_str());
        doc.InsertEndChild(element);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    if (io->writeEntireFileBlocking(file, std::string(printer.CStr())) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "the sound project list " + file + " cannot be written");
        return false;
    }
    return true;
}

bool SoundXMLResourceManager::removeAllChildElementsTypeOff(TiXmlDocument& doc, const std::string& name) {
    bool removed = false;
    while (TiXmlElement* e = doc.FirstChildElement(name.c_str())) {
        doc.RemoveChild(e);
        removed = true;
    }
    return removed;
}
}  // namespace sound
