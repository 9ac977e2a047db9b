// Event lookup, parameters, placement, start and stop, stealing, and the
// resolution of event definitions and event information.
#include <windows.h>

#include <cmath>

#include "Audio/fmodex/FMODSoundTools.h"

namespace sound {
namespace {
constexpr int kKiB = 1024;
// A fetch result other than success that still hands out a usable event.
constexpr int kResultWithUsableEvent = 89;
constexpr unsigned kPlayingAndReady = 24;  // FMOD_EVENT_STATE_PLAYING | FMOD_EVENT_STATE_CHANNELSACTIVE
constexpr float kRandMax = 32767.0f;
constexpr double kMsToSeconds = 0.001;
// The bank type decides how an event is opened: a stream leads to FMOD_EVENT_NONBLOCKING, and any
// other readable type is handled like a sample and opened with FMOD_EVENT_DEFAULT.
constexpr int kWavebankStream = 0;
constexpr int kWavebankSample = 1;

FMOD_VECTOR fmodSoundToolsEventsToFmod(const Point3D& p) { return FMOD_VECTOR{p.x, p.y, p.z}; }

// One NaN coordinate is enough to reject the point. Callers test this before they hand a position
// to FMOD.
bool hasNaN(const Point3D& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

// The steal-if-quietest look-ups by index and by name: an event that still plays is moved to the position and
// kept; for one that was released, the group's event is fetched info-only and placed first (the system judges
// the quietest by where it stands), then fetched in the mode and placed. out is left as it is where the info
// fetch fails, and says no usable event (with the current one) where the fetch in the mode fails.
template <typename FetchEvent>
void keepOrFetchEvent(const FetchEvent& fetch, const FMOD_VECTOR& pos, FMOD::Event* current, unsigned mode,
                      StealEvent& out) {
    bool mute = false;
    // getMute serves only as a probe of the handle, and the mute value is ignored. A null current
    // is given the same result as a released handle, so both go on to fetch a new event.
    const FMOD_RESULT probe = current ? current->getMute(&mute) : FMOD_ERR_INVALID_HANDLE;
    if (probe == FMOD_OK) {
        current->set3DAttributes(&pos, nullptr, nullptr);
        out = StealEvent{0, current};
        return;
    }
    // Any other error says nothing certain about the handle, so out keeps what the caller put
    // there and no new event is fetched.
    if (probe != FMOD_ERR_INVALID_HANDLE) return;
    FMOD::Event* info = nullptr;
    if (fetch(FMOD_EVENT_INFOONLY, &info) != FMOD_OK || !info) return;
    info->set3DAttributes(&pos, nullptr, nullptr);
    FMOD::Event* fresh = nullptr;
    if (fetch(mode, &fresh) == FMOD_OK && fresh) {
        fresh->set3DAttributes(&pos, nullptr, nullptr);
        out = StealEvent{0, fresh};
    } else {
        // The first field is the status: 0 for a usable event, 1 for none. The old handle goes
        // along with the 1 and must not be taken for a playable event.
        out = StealEvent{1, current};
    }
}

std::string ownGroupName(FMOD::EventGroup* group) {
    char* name = nullptr;
    if (!group || group->getInfo(nullptr, &name) != FMOD_OK || !name) return {};
    return name;
}
}  // namespace

// Asks FMOD for a harmless property, which fails on a handle that has been released or stolen. A
// non-null pointer alone does not show that an event still exists.
bool SoundTools::isValidEvent(FMOD::Event* event) {
    bool mute = false;
    return event && event->getMute(&mute) == FMOD_OK;
}

// Fetches the event and books the sound memory the fetch took under group, event and caller.
// Failures are reported through addEntryToTempVector, and the caller gets null. The last argument
// is ignored.
FMOD::Event* FMODSoundTools::getSingleEvent(FMOD::EventGroup* group, const std::string& eventName, unsigned mode,
                                            const std::string& callerTag, bool) {
    if (!event_system_ || !group) return nullptr;
    const std::string groupName = ownGroupName(group);
    // Must be read before getEvent, since the load done by that call is measured as the difference
    // between the two readings.
    const int before = getCurrentlyAllocedSoundMemory();
    FMOD::Event* event = nullptr;
    const FMOD_RESULT r = group->getEvent(eventName.c_str(), mode, &event);
    if ((r == FMOD_OK || r == kResultWithUsableEvent) && event) {
        const int after = getCurrentlyAllocedSoundMemory();
        // The division drops the remainder: a growth of 1500 is entered as 1 and one of 1000 as 0.
        // An entry is made for any change, and a drop in memory gives a negative or zero figure.
        if (after != before) addEntryToEventMemoryUsage(groupName, eventName, callerTag, (after - before) / kKiB);
        return event;
    }
    // FMOD gives this result when an event is refused by its playback limit, which is normal
    // during play, so it is not reported as an error.
    if (r != FMOD_ERR_EVENT_FAILED) {
        addEntryToTempVector(getGroupName(group, true), eventName, callerTag, "getEvent()", r);
    }
    return nullptr;
}

// Works like getSingleEvent but accepts only FMOD_OK. The event's name is not known beforehand, so
// it is read from the fetched event for the memory entry, and an error is reported under the index
// as text.
FMOD::Event* FMODSoundTools::getSingleEventByIndex(FMOD::EventGroup* group, int index, unsigned mode,
                                                   const std::string& callerTag, bool) {
    if (!event_system_ || !group || index < 0) return nullptr;
    const std::string groupName = ownGroupName(group);
    const int before = getCurrentlyAllocedSoundMemory();
    FMOD::Event* event = nullptr;
    const FMOD_RESULT r = group->getEventByIndex(index, mode, &event);
    if (r == FMOD_OK && event) {
        const int after = getCurrentlyAllocedSoundMemory();
        if (after != before)
            addEntryToEventMemoryUsage(groupName, getEventName(event), callerTag, (after - before) / kKiB);
        return event;
    }
    if (r != FMOD_ERR_EVENT_FAILED) {
        addEntryToTempVector(getGroupName(group, true), std::to_string(index), callerTag, "getEvent()", r);
    }
    return nullptr;
}

// Null means a dead event as well as an unknown parameter name, so a caller must check the result
// before using it. setSingleParameter and keyOff do so and then do nothing.
FMOD::EventParameter* FMODSoundTools::getSingleParameter(FMOD::Event* event, const std::string& name, bool) {
    FMOD::EventParameter* parameter = nullptr;
    if (!isValidEvent(event) || event->getParameter(name.c_str(), &parameter) != FMOD_OK) return nullptr;
    return parameter;
}

FMOD::EventParameter* FMODSoundTools::getSingleParameterByIndex(FMOD::Event* event, int index, bool) {
    FMOD::EventParameter* parameter = nullptr;
    if (!isValidEvent(event) || event->getParameterByIndex(index, &parameter) != FMOD_OK) return nullptr;
    return parameter;
}

void FMODSoundTools::setSingleParameter(FMOD::Event* event, const std::string& name, float value) {
    if (FMOD::EventParameter* parameter = getSingleParameter(event, name)) parameter->setValue(value);
}

void FMODSoundTools::keyOff(FMOD::Event* event, const std::string& parameterName) {
    // The state must equal both flags exactly: 24 passes, while 8 or 16 alone, or 24 with a
    // further flag set, returns without a key-off.
    if (!isValidEvent(event) || getEventState(event) != kPlayingAndReady) return;
    if (FMOD::EventParameter* parameter = getSingleParameter(event, parameterName)) parameter->keyOff();
}

void FMODSoundTools::setEventPropertyForSingleEvent(FMOD::Event* event, int property, float value) {
    // The value is passed as a pointer to a float, so property must be one that FMOD reads as a
    // float. The final true limits the change to this instance and leaves others of the same event
    // alone.
    if (isValidEvent(event)) event->setPropertyByIndex(property, &value, true);
}

// Writes an explicit zero velocity, which clears one set earlier. A null velocity pointer would
// leave the old one in place and with it its Doppler shift.
void FMODSoundTools::setEvent3DPositionAndVelocityZero(FMOD::Event* event, const Point3D& position) {
    if (!event_system_ || !isValidEvent(event) || hasNaN(position)) return;
    const FMOD_VECTOR pos = fmodSoundToolsEventsToFmod(position), zero{0, 0, 0};
    event->set3DAttributes(&pos, &zero, nullptr);
}

void FMODSoundTools::setEvent3DPositionAndVelocity(FMOD::Event* event, const Point3D& position,
                                                   const Point3D& velocity) {
    if (!event_system_ || !isValidEvent(event) || hasNaN(position)) return;
    const FMOD_VECTOR pos = fmodSoundToolsEventsToFmod(position), vel = fmodSoundToolsEventsToFmod(velocity);
    // A NaN velocity is replaced by a null pointer, so the event still moves to the new position
    // and keeps the velocity it had.
    event->set3DAttributes(&pos, hasNaN(velocity) ? nullptr : &vel, nullptr);
}

// Turns the movement since the last frame into units per second. A last position of exactly (0, 0,
// 0) is taken as not yet set and gives zero, which avoids a huge velocity from the origin on the
// first update.
Point3D FMODSoundTools::calculateVelocity(const Point3D& position, const Point3D& lastPosition) {
    if (hasNaN(position) || hasNaN(lastPosition) ||
        (lastPosition.x == 0.0f && lastPosition.y == 0.0f && lastPosition.z == 0.0f)) {
        return Point3D();
    }
    const float dt = static_cast<float>(frame_time_ms_ * kMsToSeconds);
    // A frame time of zero keeps the previous value, since last_frame_time_ is the divisor below.
    // It is updated before the Doppler switch is tested, so it stays current while the effect is
    // off.
    if (dt != 0.0f) last_frame_time_ = dt;
    if (!use_cam_doppler_effect_) return Point3D();
    // The factor carries the sign of invert_cam_doppler_vector_. In a 20 ms frame a move of 0.5
    // along x gives 25 with a factor of 1, and -25 with a factor of -1.
    const float scale = static_cast<float>(invert_cam_doppler_vector_) / last_frame_time_;
    return Point3D((position.x - lastPosition.x) * scale, (position.y - lastPosition.y) * scale,
                   (position.z - lastPosition.z) * scale);
}

// Fire and forget: the handle is not returned, so the caller cannot stop or move the sound later.
// The float argument is ignored, and any failed look-up ends the call silently.
void FMODSoundTools::startFmod2DEvent(const std::string& groupPath, const std::string& eventName, float,
                                      unsigned mode) {
    FMOD::EventGroup* group = nullptr;
    FMOD::Event* event = nullptr;
    if (!event_system_ || event_system_->getGroup(groupPath.c_str(), false, &group) != FMOD_OK || !group ||
        group->getEvent(eventName.c_str(), mode, &event) != FMOD_OK || !event) {
        return;
    }
    event->start();
}

void FMODSoundTools::startFmod2DEventByIndex(const std::string& groupPath, int index, float, unsigned) {
    FMOD::EventGroup* group = nullptr;
    FMOD::Event* event = nullptr;
    // The conditions rely on their order: each look-up runs only if the one before it succeeded,
    // so group is not used before it is set. The mode passed by the caller is ignored here in
    // favour of FMOD_EVENT_DEFAULT.
    if (!event_system_ || event_system_->getGroup(groupPath.c_str(), false, &group) != FMOD_OK || !group ||
        group->getEventByIndex(index, FMOD_EVENT_DEFAULT, &event) != FMOD_OK || !event) {
        return;
    }
    event->start();
}

void FMODSoundTools::startSingleFmod3DEvent(const std::string& groupPath, const std::string& eventName, float,
                                            const Point3D& position, unsigned mode) {
    FMOD::EventGroup* group = nullptr;
    FMOD::Event* event = nullptr;
    if (!event_system_ || hasNaN(position) || event_system_->getGroup(groupPath.c_str(), false, &group) != FMOD_OK ||
        !group || group->getEvent(eventName.c_str(), mode, &event) != FMOD_OK || !event) {
        return;
    }
    const FMOD_VECTOR pos = fmodSoundToolsEventsToFmod(position), zero{0, 0, 0};
    // The position is set before start, so that the first audible moment already comes from the
    // right place.
    event->set3DAttributes(&pos, &zero, nullptr);
    event->start();
}

void FMODSoundTools::startSingleFmod3DEventByIndex(const std::string& groupPath, int index, float,
                                                   const Point3D& position, unsigned mode) {
    FMOD::EventGroup* group = nullptr;
    FMOD::Event* event = nullptr;
    if (!event_system_ || hasNaN(position) || event_system_->getGroup(groupPath.c_str(), false, &group) != FMOD_OK ||
        !group || group->getEventByIndex(index, mode, &event) != FMOD_OK || !event) {
        return;
    }
    const FMOD_VECTOR pos = fmodSoundToolsEventsToFmod(position), zero{0, 0, 0};
    // The event starts only if it could be placed. startSingleFmod3DEvent, by contrast, starts it
    // whatever the placing returned.
    if (event->set3DAttributes(&pos, &zero, nullptr) == FMOD_OK) event->start();
}

// The parameter is part of the condition to play: if it is missing or refuses the value, the event
// is fetched and placed but not started. The velocity is left as the event has it.
void FMODSoundTools::startSingleFmod3DEventWithParameter(const std::string& groupPath, const std::string& eventName,
                                                         const Point3D& position, const std::string& parameterName,
                                                         float value, unsigned mode) {
    FMOD::EventGroup* group =
        getSingleEventGroup(groupPath, false, "sound::FMODSoundTools::startSingleFmod3DEventWithParameter");
    FMOD::Event* event = nullptr;
    if (!group || hasNaN(position) || group->getEvent(eventName.c_str(), mode, &event) != FMOD_OK || !event) return;
    const FMOD_VECTOR pos = fmodSoundToolsEventsToFmod(position);
    if (event->set3DAttributes(&pos, nullptr, nullptr) != FMOD_OK) return;
    FMOD::EventParameter* parameter = getSingleParameter(event, parameterName);
    if (parameter && parameter->setValue(value) == FMOD_OK) event->start();
}

void FMODSoundTools::stopSingleFmodEvent(FMOD::Event* event) {
    // False asks for a stop that is not immediate, so the event may go on sounding through its
    // fade-out after this call returns.
    if (event_system_ && event) event->stop(false);
}

void FMODSoundTools::getEventByIndexStealEventIfQuietest(FMOD::EventGroup* group, int index, const Point3D& position,
                                                         FMOD::Event* current, StealEvent& out, unsigned mode) {
    // The default result is no usable event, but with the current handle passed back. It stands if
    // an argument is rejected or the info-only fetch fails.
    out = StealEvent{1, current};
    if (!group || index < 0 || !event_system_ || hasNaN(position)) return;
    keepOrFetchEvent([&](unsigned m, FMOD::Event** e) { return group->getEventByIndex(index, m, e); },
                     fmodSoundToolsEventsToFmod(position), current, mode, out);
}

void FMODSoundTools::getEventByNameStealEventIfQuietest(FMOD::EventGroup* group, const std::string& eventName,
                                                        const Point3D& position, FMOD::Event* current, StealEvent& out,
                                                        unsigned mode) {
    // Here the default hands back null, not the current event as in the look-up by index. The
    // current handle returns only if it still plays, or with status 1 when the final fetch fails.
    out = StealEvent{1, nullptr};
    if (!group || !event_system_ || hasNaN(position)) return;
    keepOrFetchEvent([&](unsigned m, FMOD::Event** e) { return group->getEvent(eventName.c_str(), m, e); },
                     fmodSoundToolsEventsToFmod(position), current, mode, out);
}

float FMODSoundTools::randomRange(float min, float max) {
    // An empty or reversed range (or NaN) has no value to draw: 0.
    if (!(min < max)) return 0.0f;
    // A draw of 0 gives min and one of 32767 gives max, so both ends can occur. For the range 2 to
    // 6 the results run from 2 up to 6.
    return min + static_cast<float>(crt_rand()) * (1.0f / kRandMax) * (max - min);
}

bool SoundTools::checkLastStringPosition(const std::string& text, const char& c) {
    return !text.empty() && text.back() == c;
}

// Needs def.group_ and def.event_name_ to be set, as the group is used without a check. It reads
// through an info-only handle, so no playable instance is taken. On false, the fields read up to
// that point keep their new values.
bool FMODSoundTools::resolveDefinition(FMOD_EventDefinition& def, bool readParameters) {
    FMOD::Event* info = nullptr;
    if (def.group_->getEvent(def.event_name_.c_str(), FMOD_EVENT_INFOONLY, &info) != FMOD_OK || !info) return false;
    if (info->getInfo(&def.event_index_, nullptr, nullptr) != FMOD_OK) return false;
    if (info->getPropertyByIndex(FMOD_EVENTPROPERTY_ONESHOT, &def.oneshot_) != FMOD_OK) return false;
    // Distances, priority, playback limit and volume are read once per definition. The index,
    // one-shot flag and stream type above and below are read again on every call.
    if (!def.properties_read_) {
        if (info->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &def.min_distance_) != FMOD_OK ||
            info->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &def.max_distance_) != FMOD_OK ||
            info->getPropertyByIndex(FMOD_EVENTPROPERTY_PRIORITY, &def.priority_) != FMOD_OK ||
            info->getPropertyByIndex(FMOD_EVENTPROPERTY_MAX_PLAYBACKS, &def.max_playbacks_) != FMOD_OK ||
            info->getPropertyByIndex(FMOD_EVENTPROPERTY_VOLUME, &def.volume_) != FMOD_OK) {
            return false;
        }
        // Set only after all five reads succeeded, so a definition that failed halfway reads the
        // whole set again next time.
        def.properties_read_ = true;
    }
    const int type = wavebankType(info);
    if (type < 0) return false;
    def.streamed_ = type == kWavebankStream ? 1 : 0;
    if (readParameters) {
        int count = 0;
        // If the count cannot be read it stays 0, and the definition still resolves, just without
        // parameters.
        info->getNumParameters(&count);
        for (int i = 0; i < count; ++i) {
            FMOD::EventParameter* parameter = nullptr;
            char* name = nullptr;
            if (info->getParameterByIndex(i, &parameter) != FMOD_OK || !parameter ||
                parameter->getInfo(nullptr, &name) != FMOD_OK || !name) {
                continue;
            }
            // The stored number is FMOD's own index, not a running count: if parameter 1 cannot be
            // read, parameter 2 is still stored as 2 and can be passed to
            // getSingleParameterByIndex.
            def.parameter_indices_[name] = i;
        }
    }
    return true;
}

// The first wave bank's type, -1 when the information cannot be read.
int FMODSoundTools::wavebankType(FMOD::Event* event) const {
    FMOD_EVENT_WAVEBANKINFO bank{};
    // Preset so that a successful query which fills in no bank counts as a sample. A zeroed struct
    // would read as a stream, because kWavebankStream is 0.
    bank.type = kWavebankSample;
    FMOD_EVENT_INFO info{};
    // Tells FMOD how many elements wavebankinfo can hold. There is one local struct, so a larger
    // number would let FMOD write past it.
    info.maxwavebanks = 1;
    info.wavebankinfo = &bank;
    if (!event || event->getInfo(nullptr, nullptr, &info) != FMOD_OK) return -1;
    return bank.type;
}

void FMODSoundTools::getFMODEventDefinition(FMOD_EventDefinition& def, const std::string& groupPath,
                                            const std::string& eventName, bool readParameters,
                                            const std::string& callerTag, const std::string& category, unsigned mode) {
    // Clears the definition first, properties_read_ being part of what decides whether values are
    // read again. The names are filled in before any look-up, so a failed definition still tells
    // which event was wanted.
    def.reset();
    def.group_name_ = groupPath;
    def.event_name_ = eventName;
    def.category_ = category;
    def.group_ = getSingleEventGroup(groupPath, false, callerTag);
    if (!def.group_ || !resolveDefinition(def, readParameters)) return;
    // With FMOD_EVENT_INFOONLY the definition is only described. Any other mode also fetches a
    // real event into event_, which can be null even though the rest resolved.
    if (mode != FMOD_EVENT_INFOONLY) {
        def.event_ = getSingleEvent(def.group_, eventName, mode, "sound::FMODSoundTools::getFMODEventDefinition");
    }
}

void FMODSoundTools::getFMODEventDefinitionByGroupHandle(FMOD_EventDefinition& def, FMOD::EventGroup* group,
                                                         const std::string& eventName, bool readParameters,
                                                         const std::string& category) {
    def.reset();
    def.event_name_ = eventName;
    def.category_ = category;
    def.group_ = group;
    if (!group) return;
    def.group_name_ = getGroupName(group, true);
    if (!resolveDefinition(def, readParameters)) return;
    // The mode follows from the bank type found by resolveDefinition, which therefore has to run
    // first. A streamed event opens without blocking and may not be ready when this returns.
    def.event_ = getSingleEvent(group, eventName, def.streamed_ ? FMOD_EVENT_NONBLOCKING : FMOD_EVENT_DEFAULT,
                                "sound::FMODSoundTools::getFMODEventDefinitionByGroupHandle");
}

// def is not reset here. If properties_read_ is already set, its distances, priority, playback
// limit and volume stay as they are, so a definition reused for another event has to be reset
// beforehand. event_ is not touched.
void FMODSoundTools::getFMODEventDefinitionInfoOnly(const std::string& groupPath, const std::string& eventName,
                                                    bool readParameters, FMOD_EventDefinition& def,
                                                    const std::string& category) {
    def.group_name_ = groupPath;
    def.event_name_ = eventName;
    def.category_ = category;
    def.group_ = getSingleEventGroup(groupPath, false, "sound::FMODSoundTools::getFMODEventDefinitionInfoOnly");
    if (def.group_) resolveDefinition(def, readParameters);
}

FMOD_EVENT_INFO FMODSoundTools::getFMODEventInfo(FMOD::Event* event) {
    FMOD_EVENT_INFO info{};
    if (!event_system_ || !event) return info;
    wavebank_info_ = FMOD_EVENT_WAVEBANKINFO{};
    info.maxwavebanks = 1;
    // The returned struct points into this object's wavebank_info_. The next call of this method
    // or of getFMODEventInfoByEventName overwrites the bank data, so a caller that needs it longer
    // must copy it.
    info.wavebankinfo = &wavebank_info_;
    event->getInfo(nullptr, nullptr, &info);
    return info;
}

FMOD_EVENT_INFO FMODSoundTools::getFMODEventInfoByEventName(const std::string& groupPath, const std::string& eventName,
                                                            unsigned mode) {
    FMOD_EVENT_INFO info{};
    if (!event_system_) return info;
    const std::string tag = "sound::FMODSoundTools::getFMODEventInfoByEventName";
    FMOD::Event* event = getSingleEvent(getSingleEventGroup(groupPath, false, tag), eventName, mode, tag);
    if (!event) return info;
    wavebank_info_ = FMOD_EVENT_WAVEBANKINFO{};
    wavebank_info_.type = kWavebankSample;
    info.maxwavebanks = 1;
    info.wavebankinfo = &wavebank_info_;
    // A failed query returns a fully zeroed struct, including a null wavebankinfo, so callers have
    // to check that pointer before they read the bank.
    if (event->getInfo(nullptr, nullptr, &info) != FMOD_OK) info = FMOD_EVENT_INFO{};
    return info;
}

int FMODSoundTools::getWavebankTypeByEventName(const std::string& groupPath, const std::string& eventName,
                                               unsigned mode) {
    const std::string tag = "sound::FMODSoundTools::getWavebankTypeByEventName";
    const int type = wavebankType(getSingleEvent(getSingleEventGroup(groupPath, false, tag), eventName, mode, tag));
    // An event that is missing or cannot be read is reported as a sample, so callers never see the
    // -1 from wavebankType.
    return type < 0 ? kWavebankSample : type;
}

int FMODSoundTools::getWavebankTypeByEventIndex(const std::string& groupPath, int index, unsigned mode) {
    const std::string tag = "sound::FMODSoundTools::getWavebankTypeByEventIndex";
    const int type = wavebankType(getSingleEventByIndex(getSingleEventGroup(groupPath, false, tag), index, mode, tag));
    return type < 0 ? kWavebankSample : type;
}

// Looks at the event info-only and proposes the mode for the real fetch. An event that cannot be
// read yields -1 from wavebankType and so gets FMOD_EVENT_DEFAULT. The mode argument is ignored.
unsigned FMODSoundTools::getFMODEventMode(FMOD::EventGroup* group, const std::string& eventName, unsigned) {
    if (!event_system_ || !group) return FMOD_EVENT_DEFAULT;
    FMOD::Event* info =
        getSingleEvent(group, eventName, FMOD_EVENT_INFOONLY, "sound::FMODSoundTools::getFMODEventMode");
    return wavebankType(info) == kWavebankStream ? FMOD_EVENT_NONBLOCKING : FMOD_EVENT_DEFAULT;
}

// Returns the raw set of FMOD state flags. Zero is also the answer for a null or failing event, so
// it cannot be told apart from an event with no flag set.
unsigned FMODSoundTools::getEventState(FMOD::Event* event) const {
    FMOD_EVENT_STATE state = 0;
    if (!event || event->getState(&state) != FMOD_OK) return 0;
    return state;
}

// Zero here means that the limit could not be read, as well as a stored value of 0.
int FMODSoundTools::getMaxPlaybacks(FMOD::Event* event) const {
    int playbacks = 0;
    if (!isValidEvent(event) || event->getPropertyByIndex(FMOD_EVENTPROPERTY_MAX_PLAYBACKS, &playbacks) != FMOD_OK) {
        return 0;
    }
    return playbacks;
}

bool FMODSoundTools::getFMODEventIsVirtual(FMOD::Event* event) const {
    if (!event) return false;
    FMOD::ChannelGroup* group = nullptr;
    int count = 0;
    if (event->getChannelGroup(&group) != FMOD_OK || !group || group->getNumChannels(&count) != FMOD_OK) return false;
    // Starts as true and is cleared by the first channel known to be real. A group with no
    // channels is therefore reported as virtual, and a channel that cannot be queried does not
    // change the answer.
    bool allVirtual = true;
    for (int i = 0; i < count; ++i) {
        FMOD::Channel* channel = nullptr;
        bool isVirtual = false;
        if (group->getChannel(i, &channel) == FMOD_OK && channel && channel->isVirtual(&isVirtual) == FMOD_OK &&
            !isVirtual) {
            allVirtual = false;
        }
    }
    return allVirtual;
}

// The text "INVALID" takes the place of a name for a null or unreadable event, so callers should
// not test for an empty string. getEventNameByGroupAndIndex does return an empty string if the
// event itself cannot be fetched.
std::string FMODSoundTools::getEventName(FMOD::Event* event) const {
    char* name = nullptr;
    if (!event || event->getInfo(nullptr, &name, nullptr) != FMOD_OK || !name) return "INVALID";
    return name;
}

std::string FMODSoundTools::getEventNameByGroupAndIndex(const std::string& groupPath, int index) {
    const std::string tag = "sound::FMODSoundTools::getEventNameByGroupAndIndex";
    FMOD::Event* event =
        getSingleEventByIndex(getSingleEventGroup(groupPath, false, tag), index, FMOD_EVENT_DEFAULT, tag);
    return event ? getEventName(event) : std::string();
}

// -1 stands for every failure, since 0 is a valid index. getEventIndexByGroupHandle passes a
// failed fetch in as null and gets the same -1.
int FMODSoundTools::getEventIndex(FMOD::Event* event) const {
    int index = -1;
    if (!event_system_ || !event || event->getInfo(&index, nullptr, nullptr) != FMOD_OK) return -1;
    return index;
}

int FMODSoundTools::getEventIndexByGroupHandle(FMOD::EventGroup* group, const std::string& eventName) {
    if (!event_system_ || !group) return -1;
    return getEventIndex(
        getSingleEvent(group, eventName, FMOD_EVENT_INFOONLY, "sound::FMODSoundTools::getEventIndexByGroupHandle"));
}

// Finds the index by comparing names over the whole group, info-only, so nothing is loaded for
// playing. The loop does not stop at a match: if two events share the name, the higher index is
// returned.
int FMODSoundTools::getEvetnIndexByGroupName(const std::string& groupPath, const std::string& eventName) {
    FMOD::EventGroup* group = getSingleEventGroup(groupPath, false, "");
    int count = 0;
    if (!group || group->getNumEvents(&count) != FMOD_OK) return -1;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        FMOD::Event* info = nullptr;
        if (group->getEventByIndex(i, FMOD_EVENT_INFOONLY, &info) == FMOD_OK && getEventName(info) == eventName) {
            found = i;
        }
    }
    return found;
}

// Names are appended and the vector is not cleared, so one list can collect several groups. Events
// that cannot be read are left out, and a position in the list need not equal the event's index in
// the group.
void FMODSoundTools::getSoundEventNames(std::vector<std::string>& names, const std::string& groupPath) {
    SoundToolsLockScope lock;
    FMOD::EventGroup* group = nullptr;
    if (!event_system_ || event_system_->getGroup(groupPath.c_str(), false, &group) != FMOD_OK || !group) return;
    int count = 0;
    if (group->getNumEvents(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::Event* event = nullptr;
        char* name = nullptr;
        if (group->getEventByIndex(i, FMOD_EVENT_INFOONLY, &event) != FMOD_OK || !event) continue;
        if (event->getInfo(nullptr, &name, nullptr) == FMOD_OK && name) names.emplace_back(name);
    }
}
}  // namespace sound
