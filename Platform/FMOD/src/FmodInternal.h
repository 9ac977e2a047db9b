// What the sound stand-in's handles stand for. Calls arrive under the
// engine's audio lock, so the objects take no lock of their own.
#pragma once

#include <fmod_event.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform_fmod/SoundBank.h"

namespace platform::fmod {
class EventSystemImpl;
struct CategoryImpl;
struct ProjectImpl;
struct GroupImpl;
struct EventDef;

void logError(const std::string& message);

// Memory counted against the pool given to FMOD_Memory_Initialize.
bool reserveMemory(size_t bytes);
void returnMemory(size_t bytes);

struct ChannelGroupImpl final : FMOD::ChannelGroup {
    CategoryImpl* category = nullptr;
};

struct DSPImpl final : FMOD::DSP {
    EventSystemImpl* system = nullptr;
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    float params[2] = {5000.0f, 1.0f};
    bool bypass = false;
    CategoryImpl* attached = nullptr;
    // Filter state per channel.
    double x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
    void process(std::vector<float>& interleaved);
};

struct CategoryImpl final : FMOD::EventCategory {
    std::string name;
    int index = 0;
    CategoryImpl* parent = nullptr;
    std::vector<std::unique_ptr<CategoryImpl>> children;
    float volume = 1.0f;
    float pitch = 0.0f;
    bool paused = false;
    bool muted = false;
    bool stopped = false;  // set by stopAllEvents until the next mix
    ChannelGroupImpl group;
    std::vector<DSPImpl*> dsps;

    float effectiveVolume() const;
    float effectivePitch() const;
    bool effectivePaused() const;
    CategoryImpl* child(const std::string& childName);
};

struct Curve {
    enum Target { Pitch, Volume } target = Pitch;
    std::vector<std::pair<float, float>> points;  // sorted by x
    float at(float x) const;
};

struct ParamDef {
    std::string name;
    float min = 0.0f;
    float max = 1.0f;
    std::vector<Curve> curves;
};

struct Instance {
    uint32_t generation = 0;
    bool in_use = false;
    bool playing = false;
    bool keyed_off = false;
    bool paused = false;
    bool muted = false;
    float volume = 1.0f;
    float pitch = 0.0f;
    FMOD_VECTOR position{0, 0, 0};
    FMOD_VECTOR velocity{0, 0, 0};
    std::vector<float> params;
    double cursor = 0.0;
    FMOD_EVENT_CALLBACK callback = nullptr;
    void* userdata = nullptr;
    // Properties set for this instance alone; negative: the event's own.
    float property_volume = -1.0f;
    float min_distance = -1.0f;
    float max_distance = -1.0f;
    float doppler = -1.0f;
};

struct ParamHandle;

struct EventHandle final : FMOD::Event {
    EventDef* def = nullptr;  // null once the project went
    int slot = -1;            // -1: the info-only handle of the event
    uint32_t generation = 0;
    std::vector<std::unique_ptr<ParamHandle>> params;
    Instance* instance() const;
};

struct ParamHandle final : FMOD::EventParameter {
    EventHandle* owner = nullptr;
    int index = 0;
};

struct EventDef {
    GroupImpl* group = nullptr;
    int index = 0;
    std::string name;
    const DecodedSound* sound = nullptr;
    CategoryImpl* category = nullptr;
    float volume = 1.0f;
    float pitch = 0.0f;
    int priority = 128;
    int max_playbacks = 1;
    int behavior = FMOD_EVENT_MAXPLAYBACKS_STEAL_QUIETEST;
    float min_distance = 1.0f;
    float max_distance = 10000.0f;
    float doppler = 1.0f;
    bool oneshot = true;
    bool loop = false;
    bool is3d = false;
    std::vector<ParamDef> params;
    std::vector<std::pair<std::string, float>> user_properties;
    std::vector<Instance> pool;
    EventHandle* info_handle = nullptr;
};

struct GroupImpl final : FMOD::EventGroup {
    std::string name;
    int index = 0;
    GroupImpl* parent = nullptr;
    ProjectImpl* project = nullptr;
    std::vector<std::unique_ptr<GroupImpl>> groups;
    std::vector<std::unique_ptr<EventDef>> events;
    GroupImpl* child(const std::string& childName) const;
    EventDef* event(const std::string& eventName) const;
};

struct ProjectImpl final : FMOD::EventProject {
    EventSystemImpl* system = nullptr;
    std::string name;
    int index = 0;
    std::vector<std::unique_ptr<GroupImpl>> groups;
    std::vector<DecodedSound> sounds;
    size_t memory = 0;
    GroupImpl* group(const std::string& path) const;
};

struct SoundImpl final : FMOD::Sound {
    EventSystemImpl* system = nullptr;
    std::string name;
    DecodedSound pcm;  // empty for a bank: its sounds are the sub-sounds
    std::vector<std::unique_ptr<SoundImpl>> subsounds;
    SoundImpl* parent = nullptr;
    bool loop = false;
    size_t memory = 0;
};

struct ChannelImpl final : FMOD::Channel {
    EventSystemImpl* system = nullptr;
    SoundImpl* sound = nullptr;
    CategoryImpl* category = nullptr;
    bool playing = false;
    bool paused = false;
    float volume = 1.0f;
    double cursor = 0.0;
};

struct SystemImpl final : FMOD::System {
    EventSystemImpl* events = nullptr;
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
    FMOD_ADVANCEDSETTINGS advanced{};
    int software_channels = 64;
    unsigned int stream_buffer = 16384;
    FMOD_TIMEUNIT stream_unit = FMOD_TIMEUNIT_RAWBYTES;
    float doppler_scale = 1.0f;
    float distance_factor = 1.0f;
    float rolloff_scale = 1.0f;
    // Reads a whole file through the callbacks when set, else from disk.
    FMOD_RESULT readFile(const std::string& path, std::vector<uint8_t>& bytes) const;
    // The read buffer of bank loads, kept between loads so each bank does not
    // map fresh memory.
    std::vector<uint8_t> bank_buffer;
};

struct Listener {
    FMOD_VECTOR position{0, 0, 0};
    FMOD_VECTOR velocity{0, 0, 0};
    FMOD_VECTOR forward{0, 0, 1};
    FMOD_VECTOR up{0, 1, 0};
};

class Output;

class EventSystemImpl final : public FMOD::EventSystem {
public:
    EventSystemImpl();
    ~EventSystemImpl();

    SystemImpl system;
    bool initialised = false;
    FMOD_INITFLAGS init_flags = 0;
    std::string media_path;
    std::vector<std::unique_ptr<ProjectImpl>> projects;
    std::unique_ptr<CategoryImpl> master;
    std::vector<Listener> listeners{Listener{}};
    std::vector<std::unique_ptr<EventHandle>> handles;
    std::vector<std::unique_ptr<SoundImpl>> sounds;
    std::vector<std::unique_ptr<ChannelImpl>> channels;
    std::vector<std::unique_ptr<DSPImpl>> dsp_units;
    std::unique_ptr<Output> output;
    bool has_counter = false;
    long long last_counter = 0;
    long long carry = 0;

    FMOD_RESULT loadProject(const std::string& fevName, ProjectImpl** out);
    void releaseProject(ProjectImpl* project);
    CategoryImpl* findCategory(const std::string& path) const;
    CategoryImpl* makeCategory(const std::string& path);
    EventHandle* newHandle(EventDef* def, int slot);
    FMOD_RESULT fetch(EventDef* def, FMOD_EVENT_MODE mode, FMOD::Event** event);
    float audibility(const EventDef& def, const Instance& inst) const;
    void mix(size_t frames);
    void freeInstances(EventDef* def);
    void renumberCategories();
};

}  // namespace platform::fmod
