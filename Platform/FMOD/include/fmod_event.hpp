// The event system over the low-level library: projects read from ".soundproject"
// XML beside the ".fev" name asked for, groups, events with pooled instances,
// parameters with pitch and volume curves, categories, listeners, and the mixer
// that EventSystem::update steps by the performance counter.
#pragma once

#include "fmod.hpp"

typedef unsigned int FMOD_EVENT_MODE;
#define FMOD_EVENT_DEFAULT 0x00000000u
#define FMOD_EVENT_NONBLOCKING 0x00000001u
#define FMOD_EVENT_ERROR_ON_DISKACCESS 0x00000002u
#define FMOD_EVENT_INFOONLY 0x00000004u

typedef unsigned int FMOD_EVENT_INITFLAGS;
#define FMOD_EVENT_INIT_NORMAL 0x00000000u

typedef unsigned int FMOD_EVENT_STATE;
#define FMOD_EVENT_STATE_READY 0x00000001u
#define FMOD_EVENT_STATE_LOADING 0x00000002u
#define FMOD_EVENT_STATE_ERROR 0x00000004u
#define FMOD_EVENT_STATE_PLAYING 0x00000008u
#define FMOD_EVENT_STATE_CHANNELSACTIVE 0x00000010u
#define FMOD_EVENT_STATE_INFOONLY 0x00000020u

// Units of a pitch; the stand-in's Event::setPitch takes raw units only.
enum FMOD_EVENT_PITCHUNITS {
    FMOD_EVENT_PITCHUNITS_RAW = 0,
    FMOD_EVENT_PITCHUNITS_OCTAVES,
    FMOD_EVENT_PITCHUNITS_SEMITONES,
    FMOD_EVENT_PITCHUNITS_TONES,
};

// Built-in event properties by index (42, 45, 49 and 50 are unused); user properties of a project follow
// from FMOD_EVENTPROPERTY_USER_BASE in the order the project lists them.
enum FMOD_EVENT_PROPERTY {
    FMOD_EVENTPROPERTY_NAME = 0,
    FMOD_EVENTPROPERTY_VOLUME = 1,
    FMOD_EVENTPROPERTY_VOLUMERANDOMIZATION = 2,
    FMOD_EVENTPROPERTY_PITCH = 3,
    FMOD_EVENTPROPERTY_PITCH_OCTAVES = 4,
    FMOD_EVENTPROPERTY_PITCH_SEMITONES = 5,
    FMOD_EVENTPROPERTY_PITCH_TONES = 6,
    FMOD_EVENTPROPERTY_PITCHRANDOMIZATION = 7,
    FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_OCTAVES = 8,
    FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_SEMITONES = 9,
    FMOD_EVENTPROPERTY_PITCHRANDOMIZATION_TONES = 10,
    FMOD_EVENTPROPERTY_PRIORITY = 11,
    FMOD_EVENTPROPERTY_MAX_PLAYBACKS = 12,
    FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR = 13,
    FMOD_EVENTPROPERTY_MODE = 14,
    FMOD_EVENTPROPERTY_3D_IGNORE_GEOMETRY = 15,
    FMOD_EVENTPROPERTY_3D_ROLLOFF = 16,
    FMOD_EVENTPROPERTY_3D_MINDISTANCE = 17,
    FMOD_EVENTPROPERTY_3D_MAXDISTANCE = 18,
    FMOD_EVENTPROPERTY_3D_POSITION = 19,
    FMOD_EVENTPROPERTY_3D_CONEINSIDEANGLE = 20,
    FMOD_EVENTPROPERTY_3D_CONEOUTSIDEANGLE = 21,
    FMOD_EVENTPROPERTY_3D_CONEOUTSIDEVOLUME = 22,
    FMOD_EVENTPROPERTY_3D_DOPPLERSCALE = 23,
    FMOD_EVENTPROPERTY_3D_SPEAKERSPREAD = 24,
    FMOD_EVENTPROPERTY_3D_PANLEVEL = 25,
    // Speaker levels of a 2-D event, 0 to 1 (1 by default). The mix is stereo: front left and
    // front right scale the two ears; the other speakers' levels are kept but have none to reach.
    FMOD_EVENTPROPERTY_SPEAKER_L = 26,
    FMOD_EVENTPROPERTY_SPEAKER_C = 27,
    FMOD_EVENTPROPERTY_SPEAKER_R = 28,
    FMOD_EVENTPROPERTY_SPEAKER_LS = 29,
    FMOD_EVENTPROPERTY_SPEAKER_RS = 30,
    FMOD_EVENTPROPERTY_SPEAKER_LR = 31,
    FMOD_EVENTPROPERTY_SPEAKER_RR = 32,
    FMOD_EVENTPROPERTY_SPEAKER_LFE = 33,
    FMOD_EVENTPROPERTY_REVERBWETLEVEL = 34,
    FMOD_EVENTPROPERTY_ONESHOT = 35,
    FMOD_EVENTPROPERTY_FADEIN = 36,
    FMOD_EVENTPROPERTY_FADEOUT = 37,
    FMOD_EVENTPROPERTY_REVERBDRYLEVEL = 38,
    FMOD_EVENTPROPERTY_TIMEOFFSET = 39,
    FMOD_EVENTPROPERTY_SPAWNINTENSITY = 40,
    FMOD_EVENTPROPERTY_SPAWNINTENSITY_RANDOMIZATION = 41,
    FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MIN = 43,
    FMOD_EVENTPROPERTY_3D_POSRANDOMIZATION_MAX = 44,
    FMOD_EVENTPROPERTY_STEAL_PRIORITY = 46,
    FMOD_EVENTPROPERTY_EFFECTS_AFFECT_REVERB = 47,
    FMOD_EVENTPROPERTY_WILL_TERMINATE = 48,
    FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_FILTERING = 51,
    FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_CENTER_FREQ = 52,
    FMOD_EVENTPROPERTY_USER_BASE = 53,
};

// What EventGroup::loadEventData loads; sounds are decoded at project load, so all three succeed at once.
enum FMOD_EVENT_RESOURCE {
    FMOD_EVENT_RESOURCE_STREAMS_AND_SAMPLES = 0,
    FMOD_EVENT_RESOURCE_STREAMS = 1,
    FMOD_EVENT_RESOURCE_SAMPLES = 2,
};

// Values of FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR.
enum { FMOD_EVENT_MAXPLAYBACKS_FAIL = 1, FMOD_EVENT_MAXPLAYBACKS_STEAL_QUIETEST = 5 };

// Programmer sounds: an event whose project entry names a "programmer" sound definition asks
// for its sound at each start with SOUNDDEF_CREATE (param1 the definition's name as const char*,
// param2 a FMOD::Sound** to fill in; a sound that is not filled in leaves the event silent) and
// hands it back with SOUNDDEF_RELEASE (param1 the name, param2 the FMOD::Sound*) when the
// instance ends, is stopped, stolen or freed. The game owns the sound and releases it.
enum FMOD_EVENT_CALLBACKTYPE {
    FMOD_EVENT_CALLBACKTYPE_EVENTFINISHED = 2,
    FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_CREATE = 6,
    FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_RELEASE = 7,
    FMOD_EVENT_CALLBACKTYPE_EVENTSTARTED = 9,
};

namespace FMOD {
class Event;
}
typedef FMOD_RESULT(F_CALLBACK* FMOD_EVENT_CALLBACK)(FMOD::Event* event, FMOD_EVENT_CALLBACKTYPE type, void* param1,
                                                     void* param2, void* userdata);

struct FMOD_EVENT_WAVEBANKINFO {
    char name[256];
    int streamrefcnt;
    int samplerefcnt;
    int numstreams;
    int maxstreams;
    int streamsinuse;
    unsigned int streammemory;
    unsigned int samplememory;
    int type;  // 0 streamed from disk, 1 loaded into memory, 2 decompressed into memory
};

struct FMOD_EVENT_INFO {
    int memoryused;
    int positionms;
    int lengthms;
    int channelsplaying;
    int instancesactive;
    int maxwavebanks;
    FMOD_EVENT_WAVEBANKINFO* wavebankinfo;
    unsigned int projectid;
    unsigned int systemid;
    float audibility;
    int numinstances;
    FMOD::Event** instances;
};

// Reverb settings, levels in millibels. The stand-in's reverb reads Room and Reverb (the wet level,
// Room at -10000 silences it), DecayTime (seconds to fall 60 dB) and ReverbDelay (seconds before the tail);
// the other fields are kept as given.
struct FMOD_REVERB_PROPERTIES {
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};

// The named settings getReverbPreset knows besides a project's own entries (by the name after
// "FMOD_PRESET_", e.g. "HANGAR").
// clang-format off
#define FMOD_PRESET_OFF        {0, -1, 1.00f, -10000, -10000, 0, 1.00f, 1.00f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f, 0.0f, 0.0f, 0x33f}
#define FMOD_PRESET_GENERIC    {0, 0, 1.00f, -1000, -100, 0, 1.49f, 0.83f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f}
#define FMOD_PRESET_ROOM       {0, 2, 0.42f, -1000, -454, 0, 0.40f, 0.83f, 1.0f, -1646, 0.002f, 53, 0.003f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f}
#define FMOD_PRESET_CAVE       {0, 8, 1.00f, -1000, 0, 0, 2.91f, 1.30f, 1.0f, -602, 0.015f, -302, 0.022f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1f}
#define FMOD_PRESET_ARENA      {0, 9, 1.00f, -1000, -698, 0, 7.24f, 0.33f, 1.0f, -1166, 0.020f, 16, 0.030f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f}
#define FMOD_PRESET_HANGAR     {0, 10, 1.00f, -1000, -1000, 0, 10.05f, 0.23f, 1.0f, -602, 0.020f, 198, 0.030f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f}
#define FMOD_PRESET_UNDERWATER {0, 22, 1.00f, -1000, -4000, 0, 1.49f, 0.10f, 1.0f, -449, 0.007f, 1700, 0.011f, 1.18f, 0.348f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f}
// clang-format on

struct FMOD_EVENT_PROJECTINFO {
    int index;
    char name[256];
    int numevents;
    int numinstances;
    int maxwavebanks;
    int numplayingevents;
};

struct FMOD_EVENT_LOADINFO {
    unsigned int size;
    char* encryptionkey;
    float sounddefentrylimit;
    unsigned int loadfrommemory_length;
};

namespace FMOD {
class EventProject;
class EventGroup;
class EventCategory;
class EventParameter;
class EventReverb;

class EventSystem {
public:
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata,
                     FMOD_EVENT_INITFLAGS eventflags = FMOD_EVENT_INIT_NORMAL);
    FMOD_RESULT release();
    // Mixes the time passed since the previous update on the performance
    // counter (nothing at the first) and hands it to the output.
    FMOD_RESULT update();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getVersion(unsigned int* version);
    FMOD_RESULT setMediaPath(const char* path);
    // name "x.fev" reads "x.soundproject" through the file system callbacks.
    FMOD_RESULT load(const char* name, FMOD_EVENT_LOADINFO* loadinfo, EventProject** project);
    FMOD_RESULT unload();
    FMOD_RESULT getProject(const char* name, EventProject** project);
    FMOD_RESULT getProjectByIndex(int index, EventProject** project);
    FMOD_RESULT getNumProjects(int* numprojects);
    FMOD_RESULT getCategory(const char* name, EventCategory** category);
    FMOD_RESULT getCategoryByIndex(int index, EventCategory** category);
    FMOD_RESULT getNumCategories(int* numcategories);
    // The <reverb name="..."/> entries of the loaded projects, in load order; only the name
    // is kept, so props (which may be null) is left as it is.
    FMOD_RESULT getNumReverbPresets(int* numpresets);
    FMOD_RESULT getReverbPresetByIndex(int index, FMOD_REVERB_PROPERTIES* props, char** name = nullptr);
    // A project's entry by name first (its properties those of its preset="..." attribute, GENERIC
    // without one), then the built-in presets ("OFF", "GENERIC", "ROOM", "CAVE", "ARENA", "HANGAR",
    // "UNDERWATER"); index receives the project entry's index, -1 for a built-in one.
    FMOD_RESULT getReverbPreset(const char* name, FMOD_REVERB_PROPERTIES* props, int* index = nullptr);
    // The reverb heard everywhere that no 3-D reverb covers; FMOD_PRESET_OFF at start.
    FMOD_RESULT setReverbAmbientProperties(FMOD_REVERB_PROPERTIES* props);
    FMOD_RESULT getReverbAmbientProperties(FMOD_REVERB_PROPERTIES* props);
    // A 3-D reverb zone, inactive, with FMOD_PRESET_OFF, until set up; the system owns it until release.
    FMOD_RESULT createReverb(EventReverb** reverb);
    // "project/group/.../event" and "project/group/...".
    FMOD_RESULT getGroup(const char* name, bool cacheevents, EventGroup** group);
    FMOD_RESULT getEvent(const char* name, FMOD_EVENT_MODE mode, Event** event);
    FMOD_RESULT set3DNumListeners(int numlisteners);
    FMOD_RESULT get3DNumListeners(int* numlisteners);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);

protected:
    EventSystem() = default;
    ~EventSystem() = default;
};

class EventProject {
public:
    FMOD_RESULT release();
    FMOD_RESULT getInfo(FMOD_EVENT_PROJECTINFO* info);
    FMOD_RESULT getGroup(const char* name, bool cacheevents, EventGroup** group);
    FMOD_RESULT getGroupByIndex(int index, bool cacheevents, EventGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getNumEvents(int* numevents);
    FMOD_RESULT loadSampleData(int* eventid_array, int sizeof_eventid_array, char** groupname_array,
                               int sizeof_groupname_array, FMOD_EVENT_MODE eventmode);
    FMOD_RESULT stopAllEvents(bool immediate = false);
    FMOD_RESULT cancelAllLoads();

protected:
    EventProject() = default;
    ~EventProject() = default;
};

class EventGroup {
public:
    FMOD_RESULT getInfo(int* index, char** name);
    FMOD_RESULT loadEventData(FMOD_EVENT_RESOURCE resource = FMOD_EVENT_RESOURCE_STREAMS_AND_SAMPLES,
                              FMOD_EVENT_MODE mode = FMOD_EVENT_DEFAULT);
    // Frees one event's instances (all events when null): their handles go stale.
    FMOD_RESULT freeEventData(Event* event = nullptr, bool waituntilready = true);
    FMOD_RESULT getGroup(const char* name, bool cacheevents, EventGroup** group);
    FMOD_RESULT getGroupByIndex(int index, bool cacheevents, EventGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getParentGroup(EventGroup** group);
    FMOD_RESULT getParentProject(EventProject** project);
    FMOD_RESULT getEvent(const char* name, FMOD_EVENT_MODE mode, Event** event);
    FMOD_RESULT getEventByIndex(int index, FMOD_EVENT_MODE mode, Event** event);
    FMOD_RESULT getNumEvents(int* numevents);
    FMOD_RESULT getState(FMOD_EVENT_STATE* state);

protected:
    EventGroup() = default;
    ~EventGroup() = default;
};

class EventCategory {
public:
    FMOD_RESULT getInfo(int* index, char** name);
    FMOD_RESULT getCategory(const char* name, EventCategory** category);
    FMOD_RESULT getCategoryByIndex(int index, EventCategory** category);
    FMOD_RESULT getNumCategories(int* numcategories);
    FMOD_RESULT getParentCategory(EventCategory** category);
    FMOD_RESULT stopAllEvents();
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);

protected:
    EventCategory() = default;
    ~EventCategory() = default;
};

// A handle: every call on a handle whose instance was stolen or freed since
// answers FMOD_ERR_INVALID_HANDLE.
class Event {
public:
    FMOD_RESULT release(bool freeeventdata = false, bool waituntilready = true);
    FMOD_RESULT start();
    FMOD_RESULT stop(bool immediate = false);
    FMOD_RESULT getInfo(int* index, char** name, FMOD_EVENT_INFO* info);
    FMOD_RESULT getState(FMOD_EVENT_STATE* state);
    FMOD_RESULT getParentGroup(EventGroup** group);
    FMOD_RESULT getCategory(EventCategory** category);
    // The instance's own channel group (see ChannelGroup::getNumChannels); the info-only handle has none.
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT setCallback(FMOD_EVENT_CALLBACK callback, void* userdata);
    FMOD_RESULT getParameter(const char* name, EventParameter** parameter);
    FMOD_RESULT getParameterByIndex(int index, EventParameter** parameter);
    FMOD_RESULT getNumParameters(int* numparameters);
    FMOD_RESULT getProperty(const char* propertyname, void* value, bool this_instance = false);
    FMOD_RESULT getPropertyByIndex(int propertyindex, void* value, bool this_instance = false);
    FMOD_RESULT setProperty(const char* propertyname, void* value, bool this_instance = false);
    FMOD_RESULT setPropertyByIndex(int propertyindex, void* value, bool this_instance = false);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                const FMOD_VECTOR* orientation = nullptr);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity, FMOD_VECTOR* orientation = nullptr);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    // Raw pitch: 1 raises the frequency by four octaves.
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);

protected:
    Event() = default;
    ~Event() = default;
};

class EventParameter {
public:
    FMOD_RESULT getInfo(int* index, char** name);
    FMOD_RESULT getRange(float* rangemin, float* rangemax);
    // With a seek speed set, the value moves towards what setValue asked at that many units a second of
    // mixing; getValue reads where it is. 0 (the start) moves it at once.
    FMOD_RESULT setValue(float value);
    FMOD_RESULT getValue(float* value);
    FMOD_RESULT setSeekSpeed(float value);
    FMOD_RESULT getSeekSpeed(float* value);
    // Ends a sustained event at the end of its current loop.
    FMOD_RESULT keyOff();

protected:
    EventParameter() = default;
    ~EventParameter() = default;
};

// A sphere of reverb: full inside the minimum distance of the listener, fading to none at the
// maximum. Zones that overlap blend by their weights; where their weights add up to less than one
// the ambient reverb fills the rest.
class EventReverb {
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* props);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* props);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);

protected:
    EventReverb() = default;
    ~EventReverb() = default;
};

FMOD_RESULT NetEventSystem_Init(EventSystem* eventsystem, unsigned short port = 0);
FMOD_RESULT NetEventSystem_Shutdown();
}  // namespace FMOD

FMOD_RESULT F_API FMOD_EventSystem_Create(FMOD::EventSystem** eventsystem);
