// Event projects, plug-ins and event groups.
#include <tinyxml.h>

#include "Audio/SoundXMLResourceManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
// Loaded projects are listed with this extension, while getProject() and the keys of the group
// cache use the name without it.
const std::string kFevExtension = ".fev";
const std::string kDlcFolder = "sound_dlc/";
const std::string kProjectListExtension = ".proxml";

// Strips the extension only at the end: "car.fev" gives "car", and "car" comes back unchanged. The
// length is tested first because the unsigned subtraction would wrap for names shorter than the
// extension.
std::string withoutFev(const std::string& name) {
    if (name.size() >= kFevExtension.size() &&
        name.compare(name.size() - kFevExtension.size(), kFevExtension.size(), kFevExtension) == 0) {
        return name.substr(0, name.size() - kFevExtension.size());
    }
    return name;
}

// An empty result covers a null group, a failed query and a missing name alike, so callers need
// only one test.
std::string groupInfoName(FMOD::EventGroup* group) {
    char* name = nullptr;
    if (!group || group->getInfo(nullptr, &name) != FMOD_OK || !name) return {};
    return name;
}
}  // namespace

// Both arguments are normalised in place, and the caller sees the change even when loading fails.
// With the prefix requested, "sound/cars" and "car" become the media prefix plus "sound/cars/" and
// "car.fev".
int FMODSoundTools::loadFMODEventProject(std::string& path, std::string& name, bool addMediaPrefix) {
    if (!event_system_) return FMOD_NOT_RUNNING;
    getCurrentlyAllocedSoundMemory();
    if (addMediaPrefix && path.find(IO_MEDIA_PREFIX) == std::string::npos) path = IO_MEDIA_PREFIX + path;
    // The empty test must come first, since back() on an empty string is undefined.
    if (path.empty() || path.back() != '/') path += "/";
    if (name.find(kFevExtension) == std::string::npos) name += kFevExtension;
    // The folder has to be set before load(), which is given the bare file name.
    if (FMOD_RESULT r = event_system_->setMediaPath(path.c_str()); r != FMOD_OK) return r;
    // Every failure leaves before the loaded list and the group cache are touched, so both
    // describe only projects whose load succeeded.
    if (FMOD_RESULT r = event_system_->load(name.c_str(), nullptr, nullptr); r != FMOD_OK) {
        // A project loaded already is an answer every caller takes (each car's sounds ask for the game's
        // project), not a failure to report.
        if (r == FMOD_ERR_EVENT_ALREADY_LOADED) return r;
        LOG_WARNING(Log::NO_NAME, "the sound project " + path + name + " does not load (" + std::to_string(r) + ")");
        return r;
    }
    getCurrentlyAllocedSoundMemory();
    // The normalised path is what gets stored, which is why reloadFreedFMODProjects() asks for no
    // prefix.
    addFMODProjectToCurrentlyLoadedFmodProjectsVector(FMODProjectPathAndName(path, name));
    cacheFMODEventGroups(name, cache_events_);
    return FMOD_OK;
}

// The extension is removed from the caller's string as well. If the project is not found, its
// error is returned and the lists stay as they were.
int FMODSoundTools::releaseFMODEventProject(std::string& name) {
    if (!event_system_) return FMOD_OK;
    getCurrentlyAllocedSoundMemory();
    name = withoutFev(name);
    FMOD::EventProject* project = nullptr;
    if (FMOD_RESULT r = event_system_->getProject(name.c_str(), &project); r != FMOD_OK) return r;
    if (!project) return FMOD_OK;
    project->stopAllEvents(true);
    project->cancelAllLoads();
    // This has to happen before release(): the keys to erase are found by walking the project's
    // groups, and the cached pointers must not outlive them. If release() then fails, the project
    // stays listed and getSingleEventGroup() refills the cache on demand.
    removeCachedFMODEventGroups(name);
    if (FMOD_RESULT r = project->release(); r != FMOD_OK) return r;
    removeFMODProjectFromCurrentlyLoadedFmodProjectsVector(name);
    getCurrentlyAllocedSoundMemory();
    return FMOD_OK;
}

void FMODSoundTools::removeFMODProjectFromCurrentlyLoadedFmodProjectsVector(const std::string& name) {
    // The project of exactly that name: "car" must not take "car_ai" with it.
    for (auto it = currently_loaded_fmod_projects_.begin(); it != currently_loaded_fmod_projects_.end(); ++it) {
        // Both sides are stripped because the caller passes "car" while the list holds "car.fev".
        if (withoutFev(it->name_) == withoutFev(name)) {
            // The entry is queued for reload before the erase, which invalidates the iterator.
            addFMODProjectsForReload(*it);
            currently_loaded_fmod_projects_.erase(it);
            return;
        }
    }
}

// The cache is emptied first because unload() destroys the groups it points to. When unload()
// fails, the list of loaded projects is still intact.
int FMODSoundTools::releaseAllFMODEventProjects() {
    if (!event_system_) return FMOD_ERR_UNINITIALIZED;
    cached_event_groups_.clear();
    if (FMOD_RESULT r = event_system_->unload(); r != FMOD_OK) return r;
    // The assignment replaces whatever was queued for reload before, and it must precede the clear
    // below.
    fmod_projects_for_reload_ = currently_loaded_fmod_projects_;
    currently_loaded_fmod_projects_.clear();
    return FMOD_OK;
}

// Skipping duplicates keeps a later reload from asking for the same project twice.
void FMODSoundTools::addFMODProjectToCurrentlyLoadedFmodProjectsVector(const FMODProjectPathAndName& project) {
    for (const FMODProjectPathAndName& known : currently_loaded_fmod_projects_) {
        if (known == project) return;
    }
    currently_loaded_fmod_projects_.push_back(project);
}

void FMODSoundTools::reloadFreedFMODProjects() {
    std::vector<FMODProjectPathAndName> projects;
    // Swapping empties the member before any loading starts, so the loop runs over a private list.
    // The results are ignored: a project that fails here is not queued for another attempt.
    projects.swap(fmod_projects_for_reload_);
    for (FMODProjectPathAndName& project : projects) loadFMODEventProject(project.path_, project.name_, false);
    fmod_projects_for_reload_.clear();
}

int FMODSoundTools::initDefaultProjects() {
    // The callee takes a non-const reference, so a copy keeps the member unchanged.
    std::string list = default_project_xml_path_and_filename_;
    return initDefaultLevelProjects(list);
}

// One failing project does not stop the others. The last failure is returned, so the results OK,
// error, OK give the error. A project that was loaded already counts as a failure here, since its
// code is not FMOD_OK.
int FMODSoundTools::initDefaultLevelProjects(std::string& listPath) {
    if (!links_.xml_manager) {
        LOG_ERROR(Log::NO_NAME, "no sound XML reader: the projects of " + listPath + " are not loaded");
        return FMOD_NOT_RUNNING;
    }
    int result = FMOD_OK;
    for (FMODProjectPathAndName& project : links_.xml_manager->getFMODProjcetPathAndNameFromXML(listPath)) {
        const int r = loadFMODEventProject(project.path_, project.name_, true);
        if (r != FMOD_OK) result = r;
    }
    return result;
}

void FMODSoundTools::addAndLoadDLCDefaultProjects() {
    IOEngine* io = IOEngine::getInstance();
    if (!io || !links_.xml_manager) return;
    for (const std::string& name : io->listFilesInDirectory(IO_MEDIA_PREFIX + kDlcFolder, kProjectListExtension, "")) {
        // The listing is treated as bare file names, so the folder is put in front again.
        std::string path = IO_MEDIA_PREFIX + kDlcFolder + name;
        links_.xml_manager->loadFMODProjcetFromXML(path, false, false, true);
    }
}

void FMODSoundTools::reloadDefaultProjectXML() {
    if (IOEngine* io = IOEngine::getInstance()) {
        io->readEntireFileBlocking(default_project_xml_path_and_filename_, default_project_xml_);
    }
}

const std::string& FMODSoundTools::getDefaultProjectXML() {
    // Empty text stands for "not read yet", so the file is tried again on each call until some
    // text arrives. The returned reference is to the member, which a later reload changes.
    if (default_project_xml_.empty()) reloadDefaultProjectXML();
    return default_project_xml_;
}

void FMODSoundTools::initVSTPlugins() {
    // A data file must not make the game run code of its choosing: the plug-ins
    // it names are reported, never loaded.
    TiXmlDocument doc;
    if (!XmlText::parse(doc, getDefaultProjectXML(), getDefaultProjectXMLPathAndFilename(), TIXML_ENCODING_UTF8))
        return;
    for (const TiXmlElement* e = doc.FirstChildElement("VST_PLUGIN"); e; e = e->NextSiblingElement("VST_PLUGIN")) {
        LOG_WARNING(Log::NO_NAME, "the sound plug-in \"" + xmlAttribute(e, "path") + xmlAttribute(e, "name") +
                                      "\" is listed but plug-ins are not loaded by this build");
    }
}

// Looks in the cache first, then asks the library and remembers the answer. An empty path or
// "NONE" means no group and is not reported; any other failed lookup goes to the diagnostic list
// with callerTag in the file column. On a cache hit cacheevents has no effect.
FMOD::EventGroup* FMODSoundTools::getSingleEventGroup(const std::string& path, bool cacheevents,
                                                      const std::string& callerTag, bool) {
    if (!event_system_ || path.empty() || path == "NONE") return nullptr;
    if (auto it = cached_event_groups_.find(path); it != cached_event_groups_.end() && it->second) return it->second;
    FMOD::EventGroup* group = nullptr;
    const FMOD_RESULT r = event_system_->getGroup(path.c_str(), cacheevents, &group);
    if (r == FMOD_OK && group) {
        addCachedFMODEventGroup(group, path);
        return group;
    }
    addEntryToTempVector(path, "not defined", callerTag, "getSingleEventGroup()", r);
    return nullptr;
}

// Builds the path from the inside out: group "idle" under "engine" gives "engine/idle", and with
// project "car" it becomes "car/engine/idle", the same form as the cache keys.
std::string FMODSoundTools::getGroupName(FMOD::EventGroup* group, bool withProject) const {
    if (!group || !event_system_) return {};
    std::string path = groupInfoName(group);
    if (path.empty()) return {};
    FMOD::EventGroup* parent = nullptr;
    // The walk ends at the top group, where no parent is delivered.
    for (FMOD::EventGroup* at = group; at->getParentGroup(&parent) == FMOD_OK && parent; at = parent) {
        const std::string name = groupInfoName(parent);
        // An ancestor without a name ends the walk with the partial path, and the project is then
        // not added even if requested.
        if (name.empty()) return path;
        path = name + "/" + path;
    }
    if (withProject) {
        FMOD::EventProject* project = nullptr;
        FMOD_EVENT_PROJECTINFO info{};
        if (group->getParentProject(&project) == FMOD_OK && project && project->getInfo(&info) == FMOD_OK) {
            path = std::string(info.name) + "/" + path;
        }
    }
    return path;
}

// Returns 0 for an unknown group as well as for an empty one; the unknown one also leaves a
// diagnostic entry through getSingleEventGroup().
int FMODSoundTools::getNumEvents(const std::string& path) {
    FMOD::EventGroup* group = getSingleEventGroup(path, false, "sound::FMODSoundTools::getNumEvents");
    int count = 0;
    if (!group || group->getNumEvents(&count) != FMOD_OK) return 0;
    return count;
}

// Appends to names without clearing it, each group ahead of its subgroups. The project name must
// come without the extension, because it goes straight to getProject().
void FMODSoundTools::getSoundGroupNames(std::vector<std::string>& names, const std::string& projectName) {
    SoundToolsLockScope lock;
    if (!event_system_) return;
    FMOD::EventProject* project = nullptr;
    int count = 0;
    if (event_system_->getProject(projectName.c_str(), &project) != FMOD_OK || !project ||
        project->getNumGroups(&count) != FMOD_OK) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        FMOD::EventGroup* group = nullptr;
        if (project->getGroupByIndex(i, false, &group) != FMOD_OK || !group) continue;
        const std::string name = groupInfoName(group);
        if (name.empty()) continue;
        const std::string path = projectName + "/" + name;
        names.push_back(path);
        getSoundSubGroupNames(names, group, path);
    }
}

// Adds the descendants of group but not group itself, and takes no lock of its own. A child
// without a name is skipped together with everything below it, since no path could be formed.
void FMODSoundTools::getSoundSubGroupNames(std::vector<std::string>& names, FMOD::EventGroup* group,
                                           const std::string& path) {
    int count = 0;
    if (!group || group->getNumGroups(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::EventGroup* child = nullptr;
        if (group->getGroupByIndex(i, false, &child) != FMOD_OK || !child) continue;
        const std::string name = groupInfoName(child);
        if (name.empty()) continue;
        names.push_back(path + "/" + name);
        getSoundSubGroupNames(names, child, path + "/" + name);
    }
}

void FMODSoundTools::addCachedFMODEventGroup(FMOD::EventGroup* group, const std::string& path) {
    if (cache_event_groups_ && group) cached_event_groups_[path] = group;
}

// Fills the cache for a whole project so that later lookups need not ask the library. The
// extension is stripped so that the keys match the paths callers use, such as "car/engine".
void FMODSoundTools::cacheFMODEventGroups(const std::string& projectName, bool cacheevents) {
    if (!cache_event_groups_) return;
    SoundToolsLockScope lock;
    if (!event_system_) return;
    const std::string name = withoutFev(projectName);
    FMOD::EventProject* project = nullptr;
    int count = 0;
    if (event_system_->getProject(name.c_str(), &project) != FMOD_OK || !project ||
        project->getNumGroups(&count) != FMOD_OK) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        FMOD::EventGroup* group = nullptr;
        if (project->getGroupByIndex(i, cacheevents, &group) != FMOD_OK || !group) continue;
        // Starts at 0, so a group whose count cannot be read is treated as having no events.
        int events = 0;
        group->getNumEvents(&events);
        const std::string groupName = groupInfoName(group);
        if (groupName.empty()) continue;
        const std::string path = name + "/" + groupName;
        // A group that only holds other groups is not stored, but its subgroups are still visited.
        // getSingleEventGroup() can find it through the library later.
        if (events != 0) cached_event_groups_[path] = group;
        cacheFMODEventSubGroups(group, path, cacheevents);
    }
}

// The group must not be null, as it is used unchecked. The recursion ends at groups that have no
// children.
void FMODSoundTools::cacheFMODEventSubGroups(FMOD::EventGroup* group, const std::string& path, bool cacheevents) {
    int count = 0;
    if (!cache_event_groups_ || group->getNumGroups(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::EventGroup* child = nullptr;
        if (group->getGroupByIndex(i, cacheevents, &child) != FMOD_OK || !child) continue;
        const std::string name = groupInfoName(child);
        if (name.empty()) continue;
        int events = 0;
        child->getNumEvents(&events);
        const std::string childPath = path + "/" + name;
        if (events != 0) cached_event_groups_[childPath] = child;
        cacheFMODEventSubGroups(child, childPath, cacheevents);
    }
}

// The project must still be loaded, because the names come from walking it. They include groups
// that were never cached, for which erase() does nothing.
void FMODSoundTools::removeCachedFMODEventGroups(const std::string& projectName) {
    if (!event_system_ || !cache_event_groups_) return;
    std::vector<std::string> names;
    getSoundGroupNames(names, projectName);
    for (const std::string& name : names) cached_event_groups_.erase(name);
}

// An unknown group also returns FMOD_OK, so success does not prove that data was loaded; the
// diagnostic entry is the trace of a wrong path.
int FMODSoundTools::loadEventDataByGroupName(const std::string& path, FMOD_EVENT_RESOURCE resource, unsigned mode) {
    if (!event_system_) return FMOD_OK;
    getCurrentlyAllocedSoundMemory();
    FMOD::EventGroup* group = getSingleEventGroup(path, false, "sound::FMODSoundTools::loadEventDataByGroupName");
    if (!group) return FMOD_OK;
    const int r = loadEventDataByGroupHandle(group, resource, mode);
    if (r == FMOD_OK) getCurrentlyAllocedSoundMemory();
    return r;
}

int FMODSoundTools::loadEventDataByGroupHandle(FMOD::EventGroup* group, FMOD_EVENT_RESOURCE resource, unsigned mode) {
    if (!event_system_ || !group) return FMOD_OK;
    // The mode argument counts only for a single resource type. The combined request picks its own
    // mode for each half and returns the result of the streams half.
    if (resource != FMOD_EVENT_RESOURCE_STREAMS_AND_SAMPLES) return group->loadEventData(resource, mode);
    // Samples block, streams load in the background.
    group->loadEventData(FMOD_EVENT_RESOURCE_SAMPLES, FMOD_EVENT_DEFAULT);
    const FMOD_RESULT r = group->loadEventData(FMOD_EVENT_RESOURCE_STREAMS, FMOD_EVENT_NONBLOCKING);
    getCurrentlyAllocedSoundMemory();
    return r;
}

// Loads by event ids or by group names, as byEventIds selects. The paths start with the group
// itself, and withSubGroups adds all its descendants. A missing group or project returns FMOD_OK.
int FMODSoundTools::loadSampleData(const std::string& path, bool withSubGroups, bool byEventIds) {
    if (!event_system_) return FMOD_OK;
    getCurrentlyAllocedSoundMemory();
    FMOD::EventGroup* group = getSingleEventGroup(path, false, "sound::FMODSoundTools::loadSampleData");
    FMOD::EventProject* project = nullptr;
    if (!group || group->getParentProject(&project) != FMOD_OK || !project) return FMOD_OK;
    std::vector<std::string> paths{path};
    if (withSubGroups) getSoundSubGroupNames(paths, group, path);
    FMOD_RESULT r = FMOD_OK;
    if (byEventIds) {
        std::vector<int> ids;
        bool streamed = false;
        for (const std::string& p : paths) {
            FMOD::EventGroup* g = getSingleEventGroup(p, false, "sound::FMODSoundTools::loadSampleData");
            int count = 0;
            if (!g || g->getNumEvents(&count) != FMOD_OK) continue;
            for (int i = 0; i < count; ++i) {
                FMOD::Event* info = nullptr;
                // Info-only access reads the description without creating a playable instance.
                if (g->getEventByIndex(i, FMOD_EVENT_INFOONLY, &info) != FMOD_OK || !info) continue;
                FMOD_EVENT_WAVEBANKINFO bank{};
                FMOD_EVENT_INFO details{};
                // These two fields are inputs: they tell getInfo() where to write and that there
                // is room for one wave bank, so they must be set before the call.
                details.maxwavebanks = 1;
                details.wavebankinfo = &bank;
                if (info->getInfo(nullptr, nullptr, &details) != FMOD_OK) continue;
                ids.push_back(static_cast<int>(details.projectid));
                // The bank starts zeroed, so its type is 0 even when nothing was filled in; the
                // name test keeps that case from counting. One matching event decides the mode of
                // the whole request.
                if (bank.name[0] && bank.type == 0) streamed = true;
            }
        }
        r = project->loadSampleData(ids.data(), static_cast<int>(ids.size()), nullptr, 0,
                                    streamed ? FMOD_NONBLOCKING : FMOD_EVENT_DEFAULT);
    } else {
        FMOD_EVENT_PROJECTINFO info{};
        if (project->getInfo(&info) != FMOD_OK) return FMOD_OK;
        // Names are passed relative to the project: "car/engine/idle" in project "car" becomes
        // "engine/idle".
        const std::string prefix = std::string(info.name) + "/";
        std::vector<std::string> relative;
        for (const std::string& p : paths)
            relative.push_back(p.find(prefix) != std::string::npos ? p.substr(prefix.size()) : p);
        // The pointers refer to the strings in relative, so they are gathered only after that list
        // is complete; a growing vector would move the strings. The list must also outlive the
        // call below.
        std::vector<char*> names;
        for (std::string& p : relative) names.push_back(p.data());
        r = project->loadSampleData(nullptr, 0, names.data(), static_cast<int>(names.size()), FMOD_EVENT_DEFAULT);
    }
    getCurrentlyAllocedSoundMemory();
    return r;
}

int FMODSoundTools::freeSoundGroup(const std::string& path, bool waitUntilReady) {
    SoundToolsLockScope lock;
    if (!event_system_) return FMOD_NOT_RUNNING;
    getCurrentlyAllocedSoundMemory();
    FMOD::EventGroup* group = nullptr;
    // Asks the library directly instead of getSingleEventGroup(), so freeing neither adds to the
    // cache nor reports an unknown path.
    const FMOD_RESULT found = event_system_->getGroup(path.c_str(), false, &group);
    if (found != FMOD_OK || !group) return found;
    // A null event stands for all events of the group. Only their data goes; the group itself and
    // its cache entry remain.
    const FMOD_RESULT r = group->freeEventData(nullptr, waitUntilReady);
    getCurrentlyAllocedSoundMemory();
    return r;
}

void FMODSoundTools::freeSingleEvent(const std::string& path, FMOD::Event* event, bool waitUntilReady) {
    bool mute = false;
    // The mute state is never used: the call only tests whether the event handle is still valid.
    // Testing here spares a stale event the group lookup and its possible diagnostic entry.
    if (!event_system_ || !event || event->getMute(&mute) != FMOD_OK) return;
    freeSingleEventUsingEventGroup(getSingleEventGroup(path, false, "sound::FMODSoundTools::freeSingleEvent"), event,
                                   waitUntilReady);
}

void FMODSoundTools::freeSingleEventUsingEventGroup(FMOD::EventGroup* group, FMOD::Event* event, bool waitUntilReady) {
    bool mute = false;
    // The test is repeated because this method can be called directly. A null group from a failed
    // lookup also ends here.
    if (!event_system_ || !group || !event || event->getMute(&mute) != FMOD_OK) return;
    getCurrentlyAllocedSoundMemory();
    if (group->freeEventData(event, waitUntilReady) == FMOD_OK) getCurrentlyAllocedSoundMemory();
}

void FMODSoundTools::unloadEventGroups(std::vector<std::string>& paths, bool waitUntilReady) {
    if (!event_system_) return;
    // The lock is taken anew for each path inside freeSoundGroup(). Results are ignored, so an
    // unknown path does not stop the rest.
    for (const std::string& path : paths) freeSoundGroup(path, waitUntilReady);
}

// Reads the keys "0" up to num_entries - 1 and skips missing or empty ones: a count of 3 with no
// key "1" gives two paths. If the file does not load, the list is empty.
std::vector<std::string> FMODSoundTools::getUnloadEventGroups() const {
    Settings file;
    std::vector<std::string> paths;
    if (!file.load(IO_MEDIA_PREFIX + "sound/unload_sound_groups.txt")) return paths;
    const int count = file.getInt("num_entries", 0);
    for (int i = 0; i < count; ++i) {
        const std::string path = file.getString(std::to_string(i), "");
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}
}  // namespace sound
