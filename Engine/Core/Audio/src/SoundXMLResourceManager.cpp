/*
 * Turns sound XML files into project lists, group maps and SoundBehavior records, and loads or
 * releases the listed projects and groups through FMODSoundTools. A call fills a TiXmlDocument
 * through readDocument or readListDocument, then walks its elements with helpers such as
 * projectsOf and groupsOf. The savers parse what is on disk, replace their own elements and write
 * the whole document back. File names come in by reference, so callers can see them gain the media
 * prefix. Reading sound behaviours also stores two flags per object, which getEngineEnabled and
 * getCheckGroundMaterials answer from later.
 */
#include "Audio/SoundXMLResourceManager.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>

#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
const char* const kProjectElement = "FMOD_PROJECT_AND_PATH";
const char* const kGroupElement = "FMOD_PRELOADING_GROUP";

// The caller picks the attribute that supplies the flag: "use_events", "use_jbx" and "use_am" are
// read from the same elements by different methods. The result is sorted by name, and a group
// listed twice keeps the flag of its last entry, whereas groupNamesOf keeps document order and
// repeats.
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

int xmlIntAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return 0;
    const char* c = text;
    while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f' || *c == '\v') ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    long long value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        // The value is held at INT_MAX + 1 after each digit, so a long run of digits cannot
        // overflow long long. The extra 1 lets "-2147483648" come out as INT_MIN, while
        // "2147483648" is cut to INT_MAX by the final clamp.
        value = std::min<long long>(value * 10 + (*c - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The attribute is missing (it reads as 0) or is a whole number, blanks and a sign allowed around it.
static bool isIntAttribute(const TiXmlElement* element, const char* name) {
    // xmlIntAttribute stops quietly at the first odd character, so this check walks the whole text
    // instead: " -7 " passes, while "7x", "-" and an empty value fail. Size is not judged, as a
    // number that is too large is clamped when read.
    const char* c = element ? element->Attribute(name) : nullptr;
    if (!c) return true;
    const auto blank = [](char x) { return x == ' ' || x == '\t' || x == '\n' || x == '\r' || x == '\f' || x == '\v'; };
    while (blank(*c)) ++c;
    if (*c == '+' || *c == '-') ++c;
    if (!(*c >= '0' && *c <= '9')) return false;
    while (*c >= '0' && *c <= '9') ++c;
    while (blank(*c)) ++c;
    return *c == '\0';
}

bool xmlFlag(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    // The comparison is exact, so "False", "0" and an empty value count as true.
    return value && std::string(value) != "false";
}

void SoundXMLResourceManager::normaliseName(std::string& file) {
    // A second call finds the prefix and leaves the name alone, so a name may be normalised again
    // further down the call chain.
    if (file.find(IO_MEDIA_PREFIX) == std::string::npos) file = IO_MEDIA_PREFIX + file;
}

bool SoundXMLResourceManager::checkDocumentText(const std::string& text, std::string& why) {
    // The limit is inclusive: a text of 1,048,576 bytes passes and one byte more is refused. The
    // reason is written only on refusal.
    if (text.size() > kMaxDocumentBytes) {
        why = "larger than 1 MiB";
        return false;
    }
    return true;
}

// The document may be used only after a true result. The text is read whole, then measured, then
// parsed with the depth limit, and a parser error empties the document again.
bool SoundXMLResourceManager::readDocument(const std::string& file, TiXmlDocument& doc) {
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlocking(file, text) != IOSTATUS_OK) return false;
    std::string why;
    if (!checkDocumentText(text, why)) {
        LOG_WARNING(Log::NO_NAME, file + " refused: " + why);
        return false;
    }
    // The nesting is bounded before the parser sees the text, so a crafted file cannot run its recursion deep.
    if (!XmlText::parse(doc, text, file, TIXML_ENCODING_UTF8, kMaxDocumentDepth)) return false;
    if (doc.Error()) {
        // A damaged or cut file is not half used: its entries could be any part of what was meant.
        LOG_WARNING(Log::NO_NAME, file + " refused: " + doc.ErrorDesc());
        doc.Clear();
        return false;
    }
    return true;
}

bool SoundXMLResourceManager::readListDocument(std::string& file, TiXmlDocument& doc) {
    normaliseName(file);
    // FMODSoundTools holds the default project list in memory, so that text is parsed instead of
    // the file. The name is compared after the prefix was added.
    if (FMODSoundTools::hasInstance() && file == FMODSoundTools::instance().getDefaultProjectXMLPathAndFilename()) {
        return XmlText::parse(doc, FMODSoundTools::instance().getDefaultProjectXML(), file, TIXML_ENCODING_UTF8);
    }
    return readDocument(file, doc);
}

std::vector<FMODProjectPathAndName> SoundXMLResourceManager::projectsOf(const TiXmlDocument& doc) {
    std::vector<FMODProjectPathAndName> projects;
    for (const TiXmlElement* e = doc.FirstChildElement(kProjectElement); e;
         e = e->NextSiblingElement(kProjectElement)) {
        // A missing attribute gives an empty path or name rather than dropping the entry.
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

// Loads the listed projects and, on request, the sample data of the listed groups. The result is
// true only if each project loaded at the first try: one that was loaded already makes it false,
// with or without reload, and the rest of the list is still worked through. The file itself is
// read, even for the default list.
bool SoundXMLResourceManager::loadFMODProjcetFromXML(std::string& file, bool preloadGroups, bool, bool reload) {
    normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc)) return false;
    std::vector<FMODProjectPathAndName> projects = projectsOf(doc);
    if (projects.empty() || !FMODSoundTools::hasInstance()) return false;
    FMODSoundTools& tools = FMODSoundTools::instance();
    // Taken after the file work, so the lock is not held while the disk is read; it then covers
    // the projects and groups as one step.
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
    // The groups follow the projects, as FMOD can find an event group only once the project that
    // holds it is loaded. This runs even when a project failed above.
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
    // Groups are freed while their projects are still loaded; after the release their names would
    // no longer lead to a group.
    if (freeGroups) {
        for (const std::string& group : groupNamesOf(doc)) tools.freeSoundGroup(group, true);
    }
    // Starts as an error so that a document without project entries returns false; otherwise the
    // release of the last entry decides.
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
    // A file without groups counts as a failure here, whereas unloadFMODEventGroupFromXML returns
    // true for it.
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
        // Taken while the outer scope is still held, so this relies on the lock letting the same
        // thread in again.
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

// Rewrites the project entries of the list and keeps its other elements, such as the group
// entries. The new projects are appended, so they end up behind whatever was kept. An empty
// project list is turned down before the file is touched.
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
    // A list too deep to read is left as it stands rather than rewritten with these projects alone.
    if (!XmlText::parse(doc, text, file, TIXML_ENCODING_UTF8)) return false;
    // The entries of the document itself are replaced, whatever a cache says.
    removeAllChildElementsTypeOff(doc, kProjectElement);
    for (const FMODProjectPathAndName& project : projects) {
        // Projects with "editor" in their name, in this spelling, stay out of the saved list;
        // their old entries are gone by now.
        if (project.name_.find("editor") != std::string::npos) continue;
        std::string xbox = project.path_;
        // Only the first match is swapped: "media/pc_fsb/cars" becomes "media/xbox_fsb/cars". A
        // path without that text is written unchanged to both attributes.
        if (size_t at = xbox.find("pc_fsb"); at != std::string::npos) xbox.replace(at, 6, "xbox_fsb");
        TiXmlElement element(kProjectElement);
        element.SetAttribute("project_name", project.name_.c_str());
        element.SetAttribute("pc_project_path", project.path_.c_str());
        element.SetAttribute("xbox_projec_path", xbox.c_str());
        // InsertEndChild stores a copy, so the local element may go out of scope, and its
        // attributes must be set before this call.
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
    // The search restarts from the front because RemoveChild deletes the element, so e cannot be
    // used to step on. Nested elements of the same name are not looked at and stay.
    while (TiXmlElement* e = doc.FirstChildElement(name.c_str())) {
        doc.RemoveChild(e);
        removed = true;
    }
    return removed;
}
namespace {
const char* const kSoundEvent = "SOUNDEVENT";

// The "name" of the first child of that name; a child without it is logged.
std::string childName(const TiXmlElement* parent, const char* child, const std::string& file) {
    const TiXmlElement* e = parent->FirstChildElement(child);
    if (!e) return "";
    if (!e->Attribute("name")) LOG_WARNING(Log::NO_NAME, file + ": a " + child + " without \"name\" is skipped");
    return xmlAttribute(e, "name");
}

// True when the element says "enabled" exactly "true"; false in flag when it lacks the attribute.
bool enabledOf(const TiXmlElement* e, const std::string& file, bool& flag) {
    // The return value tells whether the attribute exists, and flag receives what it says: "true"
    // sets it, while "True" or "1" clears it. Without the attribute flag is left untouched, so
    // callers must test the result before using it.
    const char* value = e->Attribute("enabled");
    if (!value) {
        LOG_WARNING(Log::NO_NAME, file + ": a " + e->ValueStr() + " without \"enabled\" is skipped");
        return false;
    }
    flag = std::string(value) == "true";
    return true;
}
}  // namespace

bool SoundXMLResourceManager::writeDocument(const std::string& file, const TiXmlDocument& doc) {
    IOEngine* io = IOEngine::getInstance();
    TiXmlPrinter printer;
    doc.Accept(&printer);
    if (!io || io->writeEntireFileBlocking(file, std::string(printer.CStr())) != IOSTATUS_OK) {
        LOG_ERROR(Log::NO_NAME, "the sound file " + file + " cannot be written");
        return false;
    }
    return true;
}

// Collects the SOUNDEVENT entries under the first top-level element called objectName. With prefix
// false the file name is used as it stands. When the file or the object is missing, the method
// returns before it stores the ground-material and engine flags, so flags set earlier stay in
// force.
std::vector<SoundBehavior> SoundXMLResourceManager::getSoundBehaviorsFromXML(std::string& file,
                                                                             const std::string& objectName,
                                                                             bool prefix) {
    if (prefix) normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc)) return {};
    const TiXmlElement* object = doc.FirstChildElement(objectName.c_str());
    if (!object) return {};
    std::vector<SoundBehavior> result;
    for (const TiXmlElement* e = object->FirstChildElement(kSoundEvent); e; e = e->NextSiblingElement(kSoundEvent)) {
        SoundBehavior b;
        b.owner_name = objectName;
        b.name = xmlAttribute(e, "name");
        if (b.name.empty()) {
            LOG_WARNING(Log::NO_NAME, file + ": a SOUNDEVENT of " + objectName + " without a name is skipped");
            continue;
        }
        // Id 0 starts out as the sound's own name. An EVENTNAMES with id 0, or without an id,
        // takes its place; id "3" adds an entry at 3, and for a repeated id the last one wins.
        b.event_names[0] = b.name;
        for (const TiXmlElement* n = e->FirstChildElement("EVENTNAMES"); n; n = n->NextSiblingElement("EVENTNAMES")) {
            if (!n->Attribute("name")) {
                LOG_WARNING(Log::NO_NAME, file + ": an EVENTNAMES of " + b.name + " without \"name\" is skipped");
                continue;
            }
            // An id that is no number would read as 0 and take the place of the description's own name unasked.
            if (!isIntAttribute(n, "id")) {
                LOG_WARNING(Log::NO_NAME,
                            file + ": an EVENTNAMES of " + b.name + " without a number as \"id\" is skipped");
                continue;
            }
            b.event_names[xmlIntAttribute(n, "id")] = xmlAttribute(n, "name");
        }
        b.event_path = childName(e, "EVENTPATH", file);
        for (const TiXmlElement* m = e->FirstChildElement("PHYSICMATERIAL"); m;
             m = m->NextSiblingElement("PHYSICMATERIAL")) {
            if (!m->Attribute("name")) {
                LOG_WARNING(Log::NO_NAME, file + ": a PHYSICMATERIAL of " + b.name + " without \"name\" is skipped");
                continue;
            }
            b.physic_materials.push_back(xmlAttribute(m, "name"));
        }
        b.ignore_invalid_event = e->FirstChildElement("IGNORE_INVALID_EVENT") != nullptr;
        b.param_filename = childName(e, "PARAMFILENAME", file);
        if (const TiXmlElement* behavior = e->FirstChildElement("SOUNDBEHAVIOR")) {
            b.behavior_name = childName(e, "SOUNDBEHAVIOR", file);
            // A SOUNDBEHAVIOR without an id gives 0, while -1 remains for a sound that has no such
            // element.
            b.behavior_id = xmlIntAttribute(behavior, "id");
        }
        result.push_back(std::move(b));
    }
    bool flag = false;
    if (const TiXmlElement* check = object->FirstChildElement("CHECK_GROUND_MATERIALS");
        check && enabledOf(check, file, flag)) {
        check_ground_materials_[objectName] = flag;
    }
    for (const TiXmlElement* engine = object->FirstChildElement("ENGINE"); engine;
         engine = engine->NextSiblingElement("ENGINE")) {
        // With several ENGINE elements, the last one that has an "enabled" attribute decides.
        if (enabledOf(engine, file, flag)) engine_enabled_[objectName] = flag;
    }
    return result;
}

// Fills in just the owner, the name, the event path and the first PHYSICMATERIAL; the remaining
// fields keep their defaults, such as -1 for behavior_id. An empty file name is replaced by the
// stored material file, and the caller sees the name that was used.
std::vector<SoundBehavior> SoundXMLResourceManager::getMaterialSoundEvents(std::string& file,
                                                                           const std::string& rootName) {
    if (file.empty()) file = IO_MEDIA_PREFIX + material_sound_xml_filename_;
    normaliseName(file);
    TiXmlDocument doc;
    if (!readDocument(file, doc)) return {};
    const TiXmlElement* root = doc.FirstChildElement(rootName.c_str());
    if (!root) return {};
    std::vector<SoundBehavior> result;
    for (const TiXmlElement* e = root->FirstChildElement(kSoundEvent); e; e = e->NextSiblingElement(kSoundEvent)) {
        SoundBehavior b;
        b.owner_name = rootName;
        b.name = xmlAttribute(e, "name");
        if (b.name.empty()) {
            LOG_WARNING(Log::NO_NAME, file + ": a SOUNDEVENT of " + rootName + " without a name is skipped");
            continue;
        }
        b.event_path = childName(e, "EVENTPATH", file);
        b.physic_material = childName(e, "PHYSICMATERIAL", file);
        result.push_back(std::move(b));
    }
    return result;
}

// Replaces the sections named in rootNames and keeps other sections of the document. A behaviour
// is written under the root equal to its owner_name; one whose owner is not listed is left out,
// and a listed root without behaviours becomes an empty element. The file name is used as given,
// without adding the prefix.
bool SoundXMLResourceManager::saveMaterialSoundEvents(std::string& file, std::vector<SoundBehavior> behaviors,
                                                      std::vector<std::string>& rootNames) {
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (io && io->readEntireFileBlocking(file, text) != IOSTATUS_OK) text.clear();
    TiXmlDocument doc;
    if (!XmlText::parse(doc, text, file, TIXML_ENCODING_UTF8)) return false;
    for (const std::string& root : rootNames) {
        if (TiXmlElement* old = doc.FirstChildElement(root.c_str())) doc.RemoveChild(old);
    }
    for (const std::string& root : rootNames) {
        TiXmlElement element(root.c_str());
        for (const SoundBehavior& b : behaviors) {
            if (b.owner_name != root) continue;
            // Built from the inside out: InsertEndChild copies, so a child must be complete before
            // it goes into event, and event before it goes into element.
            TiXmlElement event(kSoundEvent);
            event.SetAttribute("name", b.name.c_str());
            TiXmlElement path("EVENTPATH");
            path.SetAttribute("name", b.event_path.c_str());
            event.InsertEndChild(path);
            TiXmlElement material("PHYSICMATERIAL");
            material.SetAttribute("name", b.physic_material.c_str());
            event.InsertEndChild(material);
            TiXmlElement behavior("SOUNDBEHAVIOR");
            behavior.SetAttribute("name", b.behavior_name.c_str());
            behavior.SetAttribute("id", b.behavior_id);
            event.InsertEndChild(behavior);
            TiXmlElement param("PARAMFILENAME");
            param.SetAttribute("name", b.param_filename.c_str());
            event.InsertEndChild(param);
            element.InsertEndChild(event);
        }
        doc.InsertEndChild(element);
    }
    return writeDocument(file, doc);
}

bool SoundXMLResourceManager::getEngineEnabled(const std::string& objectName) const {
    // An object without a stored flag reads as false; find is used so that asking does not add an
    // entry.
    auto it = engine_enabled_.find(objectName);
    return it != engine_enabled_.end() && it->second;
}

bool SoundXMLResourceManager::getCheckGroundMaterials(const std::string& objectName) const {
    auto it = check_ground_materials_.find(objectName);
    return it != check_ground_materials_.end() && it->second;
}
}  // namespace sound
