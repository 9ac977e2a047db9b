/*
 * Plays interface sounds by name from a map that ties lower-cased event names to FMOD events. init
 * collects group names from the sound pack files and the default project list, and
 * createSplitScreenSoundEffectsMap, called after it, fills the map from them. Start, stop and
 * position requests become jobs in a queue, which update carries out under the sound lock through
 * the methods ending in Def. Voice-overs wait in a list of their own, where priorities decide
 * between them. Parameter changes, key-offs and setParameterAndStartSFX3D act at once instead.
 */
#include "Audio/SplitScreenSoundManager.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <windows.h>

#include "Audio/SoundXMLResourceManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"

namespace sound {
namespace {
const char* const kSplitScreenSoundGroupElement = "SPLIT_SCREEN_SOUND_MANAGER";
const char* const kSoundPackFolder = "sound_dlc/";
const char* const kSoundPackExtension = ".proxml";
const char* const kPickUpOrb = "pick_up_orb";
const char* const kPickUpMulti = "pick_up_multi";
const char* const kStartCaller = "SplitScreenSoundManager::startSFXDef";
const char* const kVoiceOverCaller = "sound::SplitScreenSoundManager::startVoiceOverDef";
// Compared with lower-cased keys, so an entry must be written in lower case to match. While one of
// these plays, update can raise fade_out_music_.
const char* const kMusicFadingEvents[] = {"set_multiplier", "start_three", "start_two", "start_one", "start_go"};
constexpr FMOD_EVENT_STATE kSplitScreenSoundPlayingWithChannels =
    FMOD_EVENT_STATE_PLAYING | FMOD_EVENT_STATE_CHANNELSACTIVE;

std::string lowered(const std::string& name) {
    std::string key = name;
    // The cast to unsigned char is needed because tolower is undefined for most negative values,
    // which a plain char can hold beyond ASCII.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool stateOf(FMOD::Event* event, FMOD_EVENT_STATE& state) {
    state = 0;
    return event && event->getState(&state) == FMOD_OK;
}

bool playing(FMOD::Event* event) {
    FMOD_EVENT_STATE state = 0;
    // An exact match, not a bit test: an event that has PLAYING without active channels, or a
    // further state bit besides the two, does not count as playing.
    return stateOf(event, state) && state == kSplitScreenSoundPlayingWithChannels;
}

double frameClockSeconds() {
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // The counter starts at an unspecified moment, so just the difference between two calls has a
    // meaning.
    return frequency.QuadPart ? static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart) : 0.0;
}
}  // namespace

// Gathers group names and leaves the map alone. The default project list goes last, and as the
// first event of a name is the one kept, an event from a sound pack wins over one of the same name
// from the default list.
void SplitScreenSoundManager::init(bool withSoundPacks) {
    SoundToolsLockScope lock;
    std::vector<std::string> paths;
    if (withSoundPacks) paths = addDLCSplitScreenSoundManagerGroups();
    if (FMODSoundTools::hasInstance()) {
        paths.push_back(FMODSoundTools::instance().getDefaultProjectXMLPathAndFilename());
    }
    getSplitScreenSoundManagerSoundGroups(paths);
}

std::vector<std::string> SplitScreenSoundManager::addDLCSplitScreenSoundManagerGroups() {
    std::vector<std::string> paths;
    IOEngine* io = IOEngine::getInstance();
    if (!io) return paths;
    for (const std::string& file :
         io->listFilesInDirectory(IO_MEDIA_PREFIX + kSoundPackFolder, kSoundPackExtension, "")) {
        paths.push_back(IO_MEDIA_PREFIX + kSoundPackFolder + file);
    }
    return paths;
}

// Replaces groups_ with the groups named in the given files, in file order and without repeats. A
// file that cannot be read or parsed is passed over and the others still count. The paths are
// normalised in the caller's vector.
void SplitScreenSoundManager::getSplitScreenSoundManagerSoundGroups(std::vector<std::string>& paths) {
    groups_.clear();
    IOEngine* io = IOEngine::getInstance();
    for (std::string& path : paths) {
        SoundXMLResourceManager::normaliseName(path);
        std::string text;
        if (FMODSoundTools::hasInstance() && path == FMODSoundTools::instance().getDefaultProjectXMLPathAndFilename()) {
            FMODSoundTools& tools = FMODSoundTools::instance();
            // An empty text is taken as not loaded yet and is fetched before use.
            if (tools.getDefaultProjectXML().empty()) tools.reloadDefaultProjectXML();
            text = tools.getDefaultProjectXML();
        } else if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
            LOG_WARNING(Log::NO_NAME, path + " cannot be read; its interface sound groups are left out");
            continue;
        }
        TiXmlDocument doc;
        if (!XmlText::parse(doc, text, path, TIXML_ENCODING_UTF8)) continue;
        for (const TiXmlElement* e = doc.FirstChildElement(kSplitScreenSoundGroupElement); e;
             e = e->NextSiblingElement(kSplitScreenSoundGroupElement)) {
            const char* group = e->Attribute("split_screen_group");
            if (!group) {
                LOG_WARNING(Log::NO_NAME, path + ": a " + kSplitScreenSoundGroupElement +
                                              " without \"split_screen_group\" is skipped");
                continue;
            }
            if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) groups_.emplace_back(group);
        }
    }
}

// The first group goes through createSoundFXMap, which clears the map, so the other groups must be
// added after it. With no groups the current map stays as it is.
void SplitScreenSoundManager::createSplitScreenSoundEffectsMap() {
    if (groups_.empty()) return;
    createSoundFXMap(groups_.front());
    for (size_t i = 1; i < groups_.size(); ++i) addSoundGroupToFXMap(groups_[i]);
}

bool SplitScreenSoundManager::createSoundFXMap(const std::string& group) {
    SoundToolsLockScope lock;
    sound_map_.clear();
    addGroupEvents(group, true, "sound::SplitScreenSoundManager::createSoundFXMap");
    return !sound_map_.empty();
}

void SplitScreenSoundManager::addSoundGroupToFXMap(const std::string& group) {
    SoundToolsLockScope lock;
    addGroupEvents(group, false, "sound::SplitScreenSoundManager::addSoundGroupToFXMap");
}

// Adds a map entry for an event of the group if it can be fetched and its name is still free.
// Group, index and mode are stored with the event, because chooseEvent and the 3D start use them
// to ask for another instance later.
void SplitScreenSoundManager::addGroupEvents(const std::string& groupName, bool cacheEvents, const char* caller) {
    if (!FMODSoundTools::hasInstance()) return;
    FMODSoundTools& tools = FMODSoundTools::instance();
    FMOD::EventGroup* group = tools.getSingleEventGroup(groupName, cacheEvents, caller, true);
    tools.loadSampleData(groupName, false, false);
    int count = 0;
    if (!group || group->getNumEvents(&count) != FMOD_OK) return;
    for (int index = 0; index < count; ++index) {
        // An event whose wave bank type is 0 is fetched without blocking, the others with the
        // default mode. The query passes FMOD_EVENT_INFOONLY, as it needs information and not a
        // playable event.
        const uint32_t mode = tools.getWavebankTypeByEventIndex(groupName, index, FMOD_EVENT_INFOONLY) == 0
                                  ? FMOD_EVENT_NONBLOCKING
                                  : FMOD_EVENT_DEFAULT;
        FMOD::Event* event = tools.getSingleEventByIndex(group, index, mode, "", true);
        if (!event) continue;
        const std::string key = lowered(tools.getEventName(event));
        // Names that differ only in case share a key: after "Start_Go", an event "start_go" from a
        // later group is skipped.
        if (sound_map_.count(key)) continue;
        const bool fades = std::find(std::begin(kMusicFadingEvents), std::end(kMusicFadingEvents), key) !=
                           std::end(kMusicFadingEvents);
        sound_map_[key] = SplitScreenSoundFX{event, group, mode, index, fades, 0.0f};
    }
}

void SplitScreenSoundManager::freeSplitScreenSoundManagerGroups() {
    SoundToolsLockScope lock;
    if (sound_map_.empty() || !FMODSoundTools::hasInstance()) return;
    for (const std::string& group : groups_) FMODSoundTools::instance().freeSoundGroup(group, true);
}

// Accepts a name in whatever casing, since it is lower-cased like the keys. The pointer stays good
// while entries are added, as std::map does not move them, but not after createSoundFXMap has
// cleared the map.
SplitScreenSoundFX* SplitScreenSoundManager::find(const std::string& name) {
    auto it = sound_map_.find(lowered(name));
    return it == sound_map_.end() ? nullptr : &it->second;
}

uint32_t SplitScreenSoundManager::getFMODEventState(const std::string& name) {
    SplitScreenSoundFX* entry = find(name);
    // An unknown name gives FMOD_EVENT_STATE_ERROR, while a known entry whose event is null gives
    // 0.
    if (!entry) return FMOD_EVENT_STATE_ERROR;
    FMOD_EVENT_STATE state = 0;
    stateOf(entry->event, state);
    return state;
}

// Maps parameter names to the index FMOD reports for them. A parameter that cannot be read is left
// out, and an unknown sound gives an empty map.
std::map<std::string, int> SplitScreenSoundManager::getParameterNames(const std::string& name) {
    SoundToolsLockScope lock;
    std::map<std::string, int> names;
    SplitScreenSoundFX* entry = find(name);
    int count = 0;
    if (!entry || !entry->event || entry->event->getNumParameters(&count) != FMOD_OK) return names;
    for (int i = 0; i < count; ++i) {
        FMOD::EventParameter* parameter = nullptr;
        int index = 0;
        char* text = nullptr;
        if (entry->event->getParameterByIndex(i, &parameter) != FMOD_OK || !parameter) continue;
        if (parameter->getInfo(&index, &text) != FMOD_OK || !text) continue;
        names[text] = index;
    }
    return names;
}

bool SplitScreenSoundManager::getIsPlaying(std::vector<std::string>& names) {
    SoundToolsLockScope lock;
    for (const std::string& name : names) {
        SplitScreenSoundFX* entry = find(name);
        bool mute = false;
        // getMute has to succeed, but its value is not used: a muted event that plays still
        // counts.
        if (entry && entry->event && entry->event->getMute(&mute) == FMOD_OK && playing(entry->event)) return true;
    }
    return false;
}

// Acts at once on the stored event, outside the job queue. Called right after startSFX, it
// therefore acts before update carries out that start, and it does not reach a separate instance
// made for newInstance. setParameterAndStartSFX ties the values to the start itself.
void SplitScreenSoundManager::setParameter(const std::string& name, const std::string& parameter, float value) {
    request_record_.add("setParameter", name, parameter, value);
    SplitScreenSoundFX* entry = find(name);
    FMOD::EventParameter* p = nullptr;
    if (entry && entry->event && entry->event->getParameter(parameter.c_str(), &p) == FMOD_OK && p) p->setValue(value);
}

void SplitScreenSoundManager::keyOffSFX(const std::string& name, const std::string& parameter) {
    request_record_.add("keyOffSFX", name, parameter);
    SplitScreenSoundFX* entry = find(name);
    if (!entry || !entry->event || !FMODSoundTools::hasInstance()) return;
    if (FMOD::EventParameter* p = FMODSoundTools::instance().getSingleParameter(entry->event, parameter, true)) {
        p->keyOff();
    }
}

void SplitScreenSoundManager::setPitchExternally(const std::string& name, float pitch, FMOD_EVENT_PITCHUNITS) {
    // Just stores the pitch; startSFXDef applies it when the sound is pick_up_multi. The unit
    // argument is ignored.
    if (SplitScreenSoundFX* entry = find(name)) entry->pitch = pitch;
}

void SplitScreenSoundManager::startSFX(const std::string& name, bool newInstance, bool restart, float pitch,
                                       bool fadeMusic) {
    request_record_.add("startSFX", name, newInstance, restart, pitch, fadeMusic);
    jobs_.push(ref_ptr<DeferredSFXJob>(new DeferredStartSFX(name, newInstance, restart, fadeMusic, pitch)));
}

void SplitScreenSoundManager::startSFX3D(const std::string& name, bool newInstance, bool restart,
                                         const Point3D& position, int priority, float pitch, bool fadeMusic) {
    request_record_.add("startSFX3D", name, newInstance, restart, position.x, position.y, position.z, priority, pitch,
                        fadeMusic);
    jobs_.push(
        ref_ptr<DeferredSFXJob>(new DeferredStartSFX3D(name, newInstance, restart, fadeMusic, position, priority)));
}

void SplitScreenSoundManager::stopSFX(const std::string& name, bool immediate) {
    request_record_.add("stopSFX", name, immediate);
    jobs_.push(ref_ptr<DeferredSFXJob>(new DeferredStopSFX(name, immediate)));
}

void SplitScreenSoundManager::setPosition(const std::string& name, const Point3D& position) {
    request_record_.add("setPosition", name, position.x, position.y, position.z);
    jobs_.push(ref_ptr<DeferredSFXJob>(new DeferredPositionSFX(name, position)));
}

void SplitScreenSoundManager::setParameterAndStartSFX(const std::string& name, bool newInstance, bool restart,
                                                      const std::map<std::string, float>& values, bool fadeMusic) {
    std::string parameters;
    // The record gets just the parameter names, joined as "load,speed"; the values travel in the
    // job.
    for (const auto& [parameter, value] : values) parameters += (parameters.empty() ? "" : ",") + parameter;
    request_record_.add("setParameterAndStartSFX", name, newInstance, restart, parameters, fadeMusic);
    jobs_.push(
        ref_ptr<DeferredSFXJob>(new DeferredSetParameterAndStartSFX(name, values, newInstance, restart, fadeMusic)));
}

void SplitScreenSoundManager::startVoiceOver(const std::string& name, int priority, bool newInstance, bool restart,
                                             bool dropOnEqual, bool interruptOnEqual, float pitch, bool fadeMusic,
                                             VoicOverDefinition) {
    request_record_.add("startVoiceOver", name, priority, newInstance, restart, dropOnEqual, interruptOnEqual, pitch,
                        fadeMusic);
    jobs_.push(ref_ptr<DeferredSFXJob>(new DeferredStartVoiceOver(name, newInstance, restart, fadeMusic, pitch,
                                                                  priority, dropOnEqual, interruptOnEqual)));
}

void SplitScreenSoundManager::update() {
    SoundToolsLockScope lock;
    // A null pointer from pop ends the loop. The casts below are unchecked and rely on kind_
    // matching the real class of the job.
    while (ref_ptr<DeferredSFXJob> job = jobs_.pop()) {
        switch (job->kind_) {
        case DeferredSFXJob::START: {
            const auto& j = static_cast<const DeferredStartSFX&>(*job);
            startSFXDef(j.name_, j.new_instance_, j.pitch_, j.restart_, j.fade_music_);
            break;
        }
        case DeferredSFXJob::START_3D: {
            const auto& j = static_cast<const DeferredStartSFX3D&>(*job);
            startSFX3DDef(j.name_, j.new_instance_, 0.0f, j.restart_, j.fade_music_, j.position_, j.priority_);
            break;
        }
        case DeferredSFXJob::STOP: {
            const auto& j = static_cast<const DeferredStopSFX&>(*job);
            stopSFXDef(j.name_, j.immediate_);
            break;
        }
        case DeferredSFXJob::POSITION: {
            const auto& j = static_cast<const DeferredPositionSFX&>(*job);
            setPositionDef(j.name_, j.position_);
            break;
        }
        case DeferredSFXJob::SET_PARAMETER_AND_START: {
            const auto& j = static_cast<const DeferredSetParameterAndStartSFX&>(*job);
            setParameterAndStartSFXDef(j.name_, j.new_instance_, j.restart_, j.values_, j.fade_music_);
            break;
        }
        case DeferredSFXJob::START_VOICE_OVER: addVoiceOver(static_cast<const DeferredStartVoiceOver&>(*job)); break;
        default: break;
        }
    }
    fade_out_music_ = false;
    // The fade holds while it is requested and one of the fading events still plays. When none
    // plays the request is dropped, so a later event of that kind needs a new request before the
    // music fades again.
    if (fade_music_requested_) {
        for (const auto& [key, entry] : sound_map_) {
            if (entry.fades_music && playing(entry.event)) fade_out_music_ = true;
        }
    }
    if (!fade_out_music_) fade_music_requested_ = false;
    // Runs after the fade check, so a voice-over that starts here cannot change fade_out_music_
    // before the next update.
    executeVoiceOver();
}

// A fresh instance is returned without being stored in the entry, so later calls by name, such as
// stopSFX, still reach the stored event. If no instance can be had, the stored event serves
// instead.
FMOD::Event* SplitScreenSoundManager::chooseEvent(SplitScreenSoundFX& entry, bool newInstance, const char* caller) {
    if (newInstance && FMODSoundTools::hasInstance()) {
        if (FMOD::Event* fresh =
                FMODSoundTools::instance().getSingleEventByIndex(entry.group, entry.index, entry.mode, caller, true)) {
            return fresh;
        }
    }
    return entry.event;
}

void SplitScreenSoundManager::setPitch(FMOD::Event* event, float step) {
    // The step adds to a running pitch shared by successive pick-ups; resetPitch returns it to 0.
    pick_up_pitch_ += step;
    if (event) event->setPitch(pick_up_pitch_);
}

void SplitScreenSoundManager::resetPitch(FMOD::Event* event) {
    pick_up_pitch_ = 0.0f;
    if (event) event->setPitch(0.0f);
}

// Starts a sound that is silent. One that already plays goes on unless restart is set, which cuts
// it off and begins again. A pitch of 0 means no change, so an earlier pitch on the event remains.
void SplitScreenSoundManager::startSFXDef(const std::string& name, bool newInstance, float pitch, bool restart,
                                          bool fadeMusic) {
    requestMusicFade(fadeMusic);
    SplitScreenSoundFX* entry = find(name);
    if (!entry) return;
    FMOD::Event* event = chooseEvent(*entry, newInstance, kStartCaller);
    if (event) {
        if (pitch != 0.0f) event->setPitch(pitch);
        if (!playing(event)) {
            event->start();
        } else if (restart) {
            event->stop(true);
            event->start();
        }
    }
    // Raises the pitch of orbs picked up in quick succession. Time is measured from the previous
    // orb, so the chain lasts while each gap is at most kPickUpRampSeconds: the first orb after a
    // longer gap sounds at 0, the second at one step, the third at two.
    if (name == kPickUpOrb) {
        const double now = frameClockSeconds();
        if (now - last_pick_up_time_ <= kPickUpRampSeconds) {
            if (event) setPitch(event, kPickUpPitchStep);
        } else {
            resetPitch(event);
        }
        last_pick_up_time_ = now;
    }
    // Set after the start, so the stored pitch overrides the pitch argument; it is 0 unless
    // setPitchExternally changed it.
    if (name == kPickUpMulti && event) event->setPitch(entry->pitch);
}

void SplitScreenSoundManager::startSFX3DDef(const std::string& name, bool, float, bool restart, bool fadeMusic,
                                            const Point3D& position, int32_t priority) {
    requestMusicFade(fadeMusic);
    SplitScreenSoundFX* entry = find(name);
    if (!entry || !FMODSoundTools::hasInstance()) return;
    FMODSoundTools& tools = FMODSoundTools::instance();
    int value = priority;
    // A negative priority leaves the event's own priority alone. It is set on the stored event
    // before the tools choose one, and again below because the event they return can be a
    // different instance.
    if (priority >= 0 && entry->event) entry->event->setPropertyByIndex(FMOD_EVENTPROPERTY_PRIORITY, &value, true);
    StealEvent result;
    tools.getEventByIndexStealEventIfQuietest(entry->group, entry->index, position, entry->event, result, entry->mode);
    if (result.invalid_ != 0 || !result.event_) return;
    // The entry follows the chosen event, so later stops and moves by name reach the one just
    // started. The position is set before the start so that the sound begins in its place.
    entry->event = result.event_;
    if (priority >= 0) entry->event->setPropertyByIndex(FMOD_EVENTPROPERTY_PRIORITY, &value, true);
    tools.setEvent3DPositionAndVelocityZero(entry->event, position);
    if (restart) entry->event->stop(false);
    entry->event->start();
}

void SplitScreenSoundManager::stopSFXDef(const std::string& name, bool immediate) {
    SplitScreenSoundFX* entry = find(name);
    if (entry && entry->event) entry->event->stop(immediate);
}

void SplitScreenSoundManager::setPositionDef(const std::string& name, const Point3D& position) {
    SplitScreenSoundFX* entry = find(name);
    if (entry && FMODSoundTools::hasInstance()) {
        FMODSoundTools::instance().setEvent3DPositionAndVelocityZero(entry->event, position);
    }
}

// Parameters are set before the start, so the sound begins with them. One that the event lacks is
// skipped and the sound still starts. Without restart, an event that is already playing just takes
// the new values.
void SplitScreenSoundManager::setParameterAndStartSFXDef(const std::string& name, bool newInstance, bool restart,
                                                         const std::map<std::string, float>& values, bool fadeMusic) {
    if (!FMODSoundTools::hasInstance() || !FMODSoundTools::instance().getFMODIsInitialized()) return;
    requestMusicFade(fadeMusic);
    SplitScreenSoundFX* entry = find(name);
    if (!entry) return;
    FMOD::Event* event = chooseEvent(*entry, newInstance, kStartCaller);
    if (!event) return;
    for (const auto& [parameter, value] : values) {
        FMOD::EventParameter* p = nullptr;
        if (event->getParameter(parameter.c_str(), &p) == FMOD_OK && p) p->setValue(value);
    }
    if (restart) {
        event->stop(false);
        event->start();
    } else if (!playing(event)) {
        event->start();
    }
}

// Starts nothing if the event lacks the parameter, unlike setParameterAndStartSFXDef. The position
// is applied on a start; a sound that goes on playing keeps its old place while its parameter
// changes.
void SplitScreenSoundManager::setParameterAndStartSFX3D(const std::string& name, bool newInstance, bool restart,
                                                        const Point3D& position, const std::string& parameter,
                                                        float value, bool fadeMusic) {
    requestMusicFade(fadeMusic);
    SplitScreenSoundFX* entry = find(name);
    if (!entry) return;
    FMOD::Event* event = chooseEvent(*entry, newInstance, kStartCaller);
    FMOD::EventParameter* p = nullptr;
    if (!event || event->getParameter(parameter.c_str(), &p) != FMOD_OK || !p) return;
    p->setValue(value);
    const FMOD_VECTOR place{position.x, position.y, position.z};
    if (restart) {
        event->stop(false);
        event->start();
        event->set3DAttributes(&place, nullptr, nullptr);
    } else if (!playing(event)) {
        event->start();
        event->set3DAttributes(&place, nullptr, nullptr);
    }
}

bool SplitScreenSoundManager::isVoiceOverPlaying() const { return playing(voice_over_event_); }

void SplitScreenSoundManager::stopVoiceOver(bool immediate) {
    // The event stays stored, so while it fades out it still counts as the current line in
    // executeVoiceOver, until its state is READY.
    if (voice_over_event_) voice_over_event_->stop(immediate);
}

// Lower numbers are more important. Against a current line of priority 5, a waiting 3 cuts in, an
// 8 is dropped, and a 5 is dropped, kept waiting or allowed to cut in according to its own flags.
// If the current event is missing, unreadable or READY, the next known line starts whatever its
// priority.
void SplitScreenSoundManager::executeVoiceOver() {
    // The index advances only for a line that stays; after an erase the next line has moved to the
    // same index.
    for (size_t i = 0; i < pending_voice_overs_.size();) {
        const DeferredStartVoiceOver& next = pending_voice_overs_[i];
        // A line that names no known sound would stop the current one for nothing; it goes at once.
        if (!find(next.name_)) {
            LOG_WARNING(Log::NO_NAME, "the voice-over '" + next.name_ + "' is not known; it is dropped");
            pending_voice_overs_.erase(pending_voice_overs_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        FMOD_EVENT_STATE state = 0;
        bool start = false;
        if (!stateOf(voice_over_event_, state) || state == FMOD_EVENT_STATE_READY) {
            start = true;
        } else if (next.priority_ < voice_over_priority_) {
            voice_over_event_->stop(true);
            start = true;
        } else if (next.priority_ == voice_over_priority_) {
            if (next.drop_on_equal_) {
                pending_voice_overs_.erase(pending_voice_overs_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (!next.interrupt_on_equal_) {
                ++i;
                continue;
            }
            voice_over_event_->stop(true);
            start = true;
        }
        if (start) {
            // A started line sets the current priority at once, so the rest of the list is
            // measured against it in this same pass.
            startVoiceOverDef(next.name_, next.priority_, next.new_instance_, next.restart_, next.pitch_,
                              next.fade_music_);
        }
        // Reached by a line that was started and by one less important than the current line. The
        // erase must follow the start, because next refers into the vector.
        pending_voice_overs_.erase(pending_voice_overs_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void SplitScreenSoundManager::startVoiceOverDef(const std::string& name, int32_t priority, bool newInstance,
                                                bool restart, float pitch, bool fadeMusic) {
    requestMusicFade(fadeMusic);
    SplitScreenSoundFX* entry = find(name);
    if (!entry) return;
    voice_over_priority_ = priority;
    if (newInstance) {
        voice_over_event_ = FMODSoundTools::hasInstance()
                                ? FMODSoundTools::instance().getSingleEventByIndex(entry->group, entry->index,
                                                                                   entry->mode, kVoiceOverCaller, true)
                                : nullptr;
    } else {
        // Without newInstance the line shares the map's event, so a stopSFX of the same name also
        // silences it.
        voice_over_event_ = entry->event;
    }
    if (!voice_over_event_) return;
    if (pitch != 0.0f) voice_over_event_->setPitch(pitch);
    if (!playing(voice_over_event_)) {
        voice_over_event_->start();
    } else if (restart) {
        voice_over_event_->stop(true);
        voice_over_event_->start();
    } else {
        return;
    }
    // On the mix's own clock, so a recording of the mix can be held against the lines spoken.
    char line[160];
    // snprintf cuts a long name so that the line fits 160 characters, terminator included.
    std::snprintf(line, sizeof line, "voice-over start at %.3f s: %s", FMODSoundTools::soundSeconds(), name.c_str());
    LOG_INFO(Log::NO_NAME, line);
}
}  // namespace sound
