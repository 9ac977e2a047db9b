// What the sound stand-in's handles stand for. Calls arrive under the
// engine's audio lock, so the objects take no lock of their own.
#pragma once

#include <fmod_event.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MasterLimiter.h"
#include "platform_fmod/SoundBank.h"

namespace platform::fmod {
// Tells the test's call witness, when one is set, of a call of the effect or reverb interfaces.
void witnessCall(const char* call);
class EventSystemImpl;
struct CategoryImpl;
struct ProjectImpl;
struct GroupImpl;
struct EventDef;
struct EventHandle;
struct SoundImpl;

void logError(const std::string& message);

// FMOD_EVENTPROPERTY_SPEAKER_L to FMOD_EVENTPROPERTY_SPEAKER_LFE.
inline constexpr int kSpeakerLevels = 8;

// Memory counted against the pool given to FMOD_Memory_Initialize.
bool reserveMemory(size_t bytes);
void returnMemory(size_t bytes);

// A category's group. An event's own group is a handle value (below), not one of these.
struct ChannelGroupImpl final : FMOD::ChannelGroup {
    CategoryImpl* category = nullptr;
    EventSystemImpl* system = nullptr;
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
    // Where each parameter is heading, and how fast (units a second; 0 at once).
    std::vector<float> param_targets;
    std::vector<float> param_seek_speeds;
    double cursor = 0.0;
    // The gains of its last mixed block, where the next block's ramp starts; negative before the first.
    float mixed_left = -1.0f;
    float mixed_right = -1.0f;
    // Stopped and fading out: the share of its level left (1 to 0); negative while not stopping.
    float fade_out = -1.0f;
    FMOD_EVENT_CALLBACK callback = nullptr;
    void* userdata = nullptr;
    // What the programmer-sound callback handed over for this start; the game owns it.
    SoundImpl* programmer_sound = nullptr;
    // Counted against the memory pool from the slot's first use until it is freed.
    bool allocated = false;
    // The handle value that answers for this instance; 0 when none does.
    uintptr_t handle = 0;
    // Properties set for this instance alone; negative: the event's own.
    float property_volume = -1.0f;
    float min_distance = -1.0f;
    float max_distance = -1.0f;
    float doppler = -1.0f;
    float speaker[kSpeakerLevels] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

// What the game holds for an event instance, and for that instance's parameters, channel group and channel, is
// not an address but a number: an entry of the handle table, the entry's generation and the part it names. An
// entry lives while its instance can answer (from the fetch until the instance is released, freed or stolen, or
// its slot goes to a later fetch, or its project goes) and is then freed for a later instance under a new
// generation, so a stale value finds a generation not its own and answers FMOD_ERR_INVALID_HANDLE, and the
// entries in use stay as many as the instances that can answer.
//
// A value: bit 0 set (no object's address, which is aligned), the part in bits 1-2, a parameter's index in bits
// 3-11, the entry in bits 12-31 and the generation in bits 32-63.
enum class HandlePart : uintptr_t { Event = 0, Parameter = 1, ChannelGroup = 2, Channel = 3 };
inline constexpr int kMaxHandleParameters = 512;

struct EventHandle {
    std::atomic<uint32_t> generation{1};
    EventDef* def = nullptr;
    int slot = -1;  // -1: the info-only handle of the event
    uint32_t next_free = 0;
    Instance* instance() const;
};

class HandleTable {
public:
    static constexpr uint32_t kChunkBits = 10;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr uint32_t kEntryBits = 20;
    static constexpr uint32_t kChunks = (1u << kEntryBits) / kChunkSize;

    // A new handle for the slot of an event (-1: its info-only handle); 0 when the table is full.
    uintptr_t take(EventDef* def, int slot);
    // The value stops answering; its entry waits for a later handle.
    void free(uintptr_t value);
    // The live entry a value of any part names, or null.
    EventHandle* find(uintptr_t value) const;
    size_t live() const;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    mutable std::mutex mutex_;
    std::atomic<EventHandle*> chunks_[kChunks] = {};
    uint32_t used_ = 0;
    uint32_t free_head_ = kNone;
    size_t live_ = 0;
};

// The one table of the process: handles of every event system.
HandleTable& handleTable();

inline constexpr uintptr_t kHandleTag = 1;
inline constexpr int kHandlePartShift = 1;
inline constexpr int kHandleParameterShift = 3;
inline constexpr int kHandleEntryShift = 12;
inline constexpr int kHandleGenerationShift = 32;
inline constexpr uintptr_t kHandlePartBits = (uintptr_t(1) << kHandleEntryShift) - 2;

// The value naming another part of the same handle.
inline uintptr_t handlePart(uintptr_t value, HandlePart part, int parameter = 0) {
    return (value & ~kHandlePartBits) | (static_cast<uintptr_t>(part) << kHandlePartShift) |
           (static_cast<uintptr_t>(parameter) << kHandleParameterShift);
}
inline uintptr_t handleValue(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline bool isHandleValue(const void* p) { return (handleValue(p) & kHandleTag) != 0; }
inline int handleParameter(const void* p) {
    return static_cast<int>((handleValue(p) & kHandlePartBits) >> kHandleParameterShift);
}
// The event a value of an event's channel group or channel belongs to, stale or not; null for a real object (a
// category's group, a plain channel).
inline FMOD::Event* eventOfPart(const void* p) {
    return isHandleValue(p) ? reinterpret_cast<FMOD::Event*>(handleValue(p) & ~kHandlePartBits) : nullptr;
}
template <typename T>
T* asHandle(uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

inline EventHandle* HandleTable::find(uintptr_t value) const {
    if (!(value & kHandleTag)) return nullptr;
    const uint32_t index = static_cast<uint32_t>(value >> kHandleEntryShift) & ((1u << kEntryBits) - 1);
    EventHandle* chunk = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
    if (!chunk) return nullptr;
    EventHandle& entry = chunk[index & (kChunkSize - 1)];
    const auto generation = static_cast<uint32_t>(value >> kHandleGenerationShift);
    return entry.generation.load(std::memory_order_acquire) == generation ? &entry : nullptr;
}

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
    // The sustained part of a looping event's sound, in milliseconds; an end of 0 loops the whole sound.
    float loop_start_ms = 0.0f;
    float loop_end_ms = 0.0f;
    // How long a stop that need not be immediate takes to fade the event out; 0 cuts it.
    float fade_out_ms = 0.0f;
    bool is3d = false;
    bool streamed = false;  // its bank streams from disk
    // The sound definition asked of the programmer-sound callback; empty for a bank sound.
    std::string programmer;
    std::vector<ParamDef> params;
    std::vector<std::pair<std::string, float>> user_properties;
    std::vector<Instance> pool;
    uintptr_t info_handle = 0;
    EventDef() = default;
    EventDef(const EventDef&) = delete;
    EventDef& operator=(const EventDef&) = delete;
    // Its handles stop answering with it.
    ~EventDef();
};

// Every call on an event asks this first: inline, so that a call costs no extra jump for it. A live entry's slot
// holds its instance.
inline Instance* EventHandle::instance() const { return slot < 0 ? nullptr : &def->pool[static_cast<size_t>(slot)]; }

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
    std::vector<bool> sound_streamed;                       // per sound: its bank streams from disk
    std::vector<std::string> reverbs;                       // reverb preset names
    std::vector<FMOD_REVERB_PROPERTIES> reverb_properties;  // one per name
    size_t memory = 0;
    GroupImpl* group(const std::string& path) const;
};

// A sound opened on the loader thread: the thread fills it in, the caller's thread takes it
// over (and counts its memory) at the first call that finds it done.
struct LoadJob {
    std::mutex mutex;
    bool done = false;
    bool cancelled = false;
    FMOD_RESULT result = FMOD_OK;
    std::string path;
    bool bank = false;
    DecodedSound pcm;
    std::vector<DecodedSound> subsounds;
};

struct SoundImpl final : FMOD::Sound {
    EventSystemImpl* system = nullptr;
    std::string name;
    DecodedSound pcm;  // empty for a bank: its sounds are the sub-sounds
    std::vector<std::unique_ptr<SoundImpl>> subsounds;
    SoundImpl* parent = nullptr;
    bool loop = false;
    size_t memory = 0;
    std::shared_ptr<LoadJob> job;  // set while a non-blocking open is under way
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    FMOD_RESULT open_result = FMOD_OK;
    // Takes over a finished load; the open state afterwards.
    FMOD_OPENSTATE settle();
};

// Reads and decodes non-blocking sounds one after the other on its own thread.
class Loader {
public:
    Loader() = default;
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;
    void post(std::function<void()> work);
    // Waits until everything posted so far has run (bounded by the work itself).
    void drain();

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// A plain channel; an event's channel is a handle value.
struct ChannelImpl final : FMOD::Channel {
    EventSystemImpl* system = nullptr;
    SoundImpl* sound = nullptr;
    CategoryImpl* category = nullptr;
    bool playing = false;
    bool paused = false;
    float volume = 1.0f;
    double cursor = 0.0;
    float mixed_left = -1.0f;
    float mixed_right = -1.0f;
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
    // Sample frames mixed so far.
    unsigned long long dsp_clock = 0;
    // Reads a whole file through the callbacks when set, else from disk.
    FMOD_RESULT readFile(const std::string& path, std::vector<uint8_t>& bytes) const;
    Loader loader;
    // The read buffer of bank loads, kept between loads so each bank does not
    // map fresh memory.
    std::vector<uint8_t> bank_buffer;
};

// The file callbacks as they were when a read began, so a read on the loader thread never
// looks at the system while the caller's thread changes it.
struct FileCallbacks {
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
};
FMOD_RESULT readFileWith(const FileCallbacks& callbacks, const std::string& path, std::vector<uint8_t>& bytes);

struct Listener {
    FMOD_VECTOR position{0, 0, 0};
    FMOD_VECTOR velocity{0, 0, 0};
    FMOD_VECTOR forward{0, 0, 1};
    FMOD_VECTOR up{0, 1, 0};
};

// The built-in reverb settings by the name after "FMOD_PRESET_"; false for another name.
bool builtinReverbPreset(const std::string& name, FMOD_REVERB_PROPERTIES& props);
FMOD_REVERB_PROPERTIES reverbOff();

struct ReverbZoneImpl final : FMOD::EventReverb {
    EventSystemImpl* system = nullptr;
    FMOD_REVERB_PROPERTIES props = reverbOff();
    FMOD_VECTOR position{0, 0, 0};
    float min_distance = 10.0f;
    float max_distance = 100.0f;
    bool active = false;
};

// A feedback-delay network: four delay lines mixed by an orthogonal matrix, each line's feedback set
// so the tail falls 60 dB in the decay time, behind a pre-delay. Mono in, stereo out.
class ReverbUnit {
public:
    ReverbUnit();
    // Adds wet times the tail of the block to it; decaySeconds and delaySeconds as the properties give them.
    void process(std::vector<float>& interleaved, float wet, float decaySeconds, float delaySeconds);
    // The tail of the last settings over the block, with no new input.
    void ringOut(std::vector<float>& interleaved);
    // Nothing left ringing: the block can be passed by.
    bool silent() const { return energy_ < 1e-12; }

private:
    static constexpr int kLines = 4;
    std::vector<float> lines_[kLines];
    size_t pos_[kLines] = {0, 0, 0, 0};
    std::vector<float> pre_;
    size_t pre_pos_ = 0;
    double energy_ = 0.0;
    bool fed_ = true;
    float wet_ = 0.0f;
    float decay_ = 1.0f;
    float delay_ = 0.0f;
};

class Output;

class EventSystemImpl final : public FMOD::EventSystem {
public:
    EventSystemImpl();
    ~EventSystemImpl();

    SystemImpl system;
    bool initialised = false;
    FMOD_INITFLAGS init_flags = 0;
    int max_channels = 0;
    std::string media_path;
    std::vector<std::unique_ptr<ProjectImpl>> projects;
    std::unique_ptr<CategoryImpl> master;
    std::vector<Listener> listeners{Listener{}};
    std::vector<std::unique_ptr<SoundImpl>> sounds;
    std::vector<std::unique_ptr<ChannelImpl>> channels;
    std::vector<std::unique_ptr<DSPImpl>> dsp_units;
    std::vector<std::unique_ptr<ReverbZoneImpl>> reverb_zones;
    FMOD_REVERB_PROPERTIES ambient_reverb = reverbOff();
    ReverbUnit reverb_unit;
    MasterLimiter limiter;
    std::unique_ptr<Output> output;
    bool has_counter = false;
    long long last_counter = 0;
    long long carry = 0;

    FMOD_RESULT loadProject(const std::string& fevName, ProjectImpl** out);
    void releaseProject(ProjectImpl* project);
    CategoryImpl* findCategory(const std::string& path) const;
    CategoryImpl* makeCategory(const std::string& path);
    // A handle for an event's slot, or its info-only handle; 0 when no more can be had.
    static uintptr_t newHandle(EventDef* def, int slot);
    FMOD_RESULT fetch(EventDef* def, FMOD_EVENT_MODE mode, FMOD::Event** event);
    float audibility(const EventDef& def, const Instance& inst) const;
    // The voices that are not heard now (see Channel::isVirtual): event instances and plain channels.
    std::vector<const void*> virtualVoices() const;
    bool isVirtual(const void* voice) const;
    void mix(size_t frames);
    // The ambient reverb and the zones around the listeners, over the finished block.
    void applyReverb(std::vector<float>& out);
    void freeInstances(EventDef* def);
    // Ends an instance: no longer playing or in use, its programmer sound handed back.
    void endInstance(EventDef& def, Instance& inst);
    // The instance's handle stops answering for good (released, freed or stolen, or the slot taken again).
    static void retireInstance(Instance& inst);
    void releaseProgrammerSound(EventDef& def, Instance& inst);
    void forEachEvent(const std::function<void(EventDef&)>& fn) const;
    void renumberCategories();
};

}  // namespace platform::fmod
