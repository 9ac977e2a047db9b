/*
 * Implements the public event classes over their Impl types and mixes the sound in software.
 * Loading gives a tree of projects, groups and events; a fetch binds one pool slot of an event to
 * a handle value, and each Event or EventParameter call looks that value up before it touches the
 * slot. The setters merely store state: EventSystem::update turns elapsed counter time into a
 * number of frames, and mix renders them from the state as it stands then. Game callbacks run
 * inside fetch, start, stop and mix. init has to succeed before load and update do anything.
 */
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "FmodInternal.h"
#include "Output.h"
#include "platform_fmod/Testing.h"

namespace platform::fmod {
namespace {
// Stands in as the tick rate in update when the counter reports a frequency of zero or less, so
// the divisions there keep a positive divisor.
constexpr long long kNanosPerSecond = 1000000000LL;
// Two seconds of sound, 96000 frames. update drops what a longer stall would add instead of mixing
// it in one huge block.
constexpr size_t kMaxFramesPerUpdate = size_t(kMixRate) * 2;
// In metres a second; mix multiplies it by the system's distance factor, so positions and
// velocities may be in other units than metres.
constexpr float kSpeedOfSound = 340.0f;
// Bounds of the Doppler frequency ratio. A source that moves at or above the speed of sound
// towards the listener takes the upper one, since the formula has no usable value there.
constexpr float kMinDoppler = 0.1f;
constexpr float kMaxDoppler = 10.0f;
constexpr int kMaxListeners = 4;
// One unit of raw pitch is four octaves, a rate factor of 16; 0.25 is one octave and doubles the
// rate, -0.25 halves it. Pitches from several places are summed before the power is taken.
constexpr float kOctavesPerPitch = 4.0f;
// How long a changed gain or pan takes to reach its new value: 128 frames, 2.7 ms.
constexpr size_t kRampFrames = 128;
constexpr float kPi = 3.14159265358979f;
constexpr unsigned int kVersion = 0x00044400;
// What an event instance costs the memory pool from its slot's first use.
constexpr size_t kInstanceBytes = 512;
// Values for the type field of FMOD_EVENT_WAVEBANKINFO, which Event::getInfo fills from the
// definition's streamed flag.
constexpr int kWavebankStream = 0;
constexpr int kWavebankDecompressed = 2;

// The constructor and destructor of EventSystemImpl keep g_live; the other two hold how many of
// the coming create or init calls are still to fail, each such failure taking one off.
int g_live = 0;
int g_fail_create = 0;
int g_fail_init = 0;

FMOD_VECTOR sub(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
FMOD_VECTOR cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const FMOD_VECTOR& a) { return std::sqrt(dot(a, a)); }
// The setters refuse vectors that fail this. A NaN or infinity let in would pass through the
// distance into the gain, and from there into the samples of the whole mix.
bool finite(const FMOD_VECTOR& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Empty parts are kept: "a/b" gives "a" and "b", "a/" gives "a" and "", and "" gives a single "".
// The result therefore has at least one part, which ProjectImpl::group relies on when it reads
// parts[0].
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Per-update values of one sounding instance: the gains it ends the block at, and those it starts from (the
// last block's), so a gain or pan that moves between updates glides over the block instead of stepping.
struct Voice {
    // The gains of the two ears at the end of the ramp, with volume, distance, pan and speaker
    // levels already multiplied in.
    float left = 0.0f;
    float right = 0.0f;
    float from_left = 0.0f;
    float from_right = 0.0f;
    // Source frames the cursor moves for each output frame: a 24 kHz sound at its own pitch has
    // 0.5, a 96 kHz one 2.
    double step = 1.0;
    bool centre = true;  // 2-D: every channel to both ears at full gain
    // Fading out: the gain glides over the whole block, not only its first frames.
    bool glide = false;
};

// Takes the gains the voice sounded at in its last block (negative: none yet, so it starts where it is) and
// keeps this block's for the next.
void rampFrom(Voice& v, float& lastLeft, float& lastRight) {
    // Event::start sets the kept gains to -1, so a restarted voice begins at its gain without a
    // ramp. Zero is a real gain and does glide, as when a mute is lifted.
    v.from_left = lastLeft < 0.0f ? v.left : lastLeft;
    v.from_right = lastRight < 0.0f ? v.right : lastRight;
    // A paused voice does not get here, so its last gains survive the pause and it glides from
    // them when it resumes.
    lastLeft = v.left;
    lastRight = v.right;
}

// Adds a mono stretch [first, first + n) of the block at a fixed step, the gains on their ramp. The caller
// has made sure every sample read (and its neighbour, when resampling) lies inside the sound.
void addMonoSpan(const float* samples, double& cursor, const Voice& v, float* out, size_t first, size_t n,
                 size_t rampFrames) {
    // Gain change per frame. The ramp is measured from the start of the block and frame i uses i +
    // 1 steps, so from 0 to 1 over 128 frames the first frame gets 1/128 and the last gets exactly
    // the new gain.
    const float dl = (v.left - v.from_left) / static_cast<float>(rampFrames);
    const float dr = (v.right - v.from_right) / static_cast<float>(rampFrames);
    const bool flat = dl == 0.0f && dr == 0.0f;
    float* o = out + 2 * first;
    // With a step of 1 a whole cursor stays whole for the entire span, so one test before the loop
    // is enough and no fraction needs computing inside it.
    if (v.step == 1.0 && cursor == std::floor(cursor)) {
        // At the output rate on a whole sample: no resampling, a gain and an add.
        const float* in = samples + static_cast<size_t>(cursor);
        if (flat) {
            const float l = v.left, r = v.right;
            for (size_t k = 0; k < n; ++k) {
                o[2 * k] += in[k] * l;
                o[2 * k + 1] += in[k] * r;
            }
        } else {
            for (size_t k = 0; k < n; ++k) {
                // Counted from the block's start, not the span's: a loop point can cut one ramp
                // into several spans, and each has to go on where the one before left off.
                const float at = static_cast<float>(first + k + 1);
                o[2 * k] += in[k] * (v.from_left + dl * at);
                o[2 * k + 1] += in[k] * (v.from_right + dr * at);
            }
        }
        cursor += static_cast<double>(n);
        return;
    }
    double c = cursor;
    const double step = v.step;
    if (flat) {
        const float l = v.left, r = v.right;
        for (size_t k = 0; k < n; ++k) {
            // Linear interpolation between a sample and its right neighbour: at cursor 10.25 the
            // result is three quarters of sample 10 and one quarter of sample 11. This is why the
            // caller has to keep a + 1 inside the sound.
            const size_t a = static_cast<size_t>(c);
            const float f = static_cast<float>(c - static_cast<double>(a));
            const float x = samples[a] + (samples[a + 1] - samples[a]) * f;
            o[2 * k] += x * l;
            o[2 * k + 1] += x * r;
            c += step;
        }
    } else {
        for (size_t k = 0; k < n; ++k) {
            const size_t a = static_cast<size_t>(c);
            const float f = static_cast<float>(c - static_cast<double>(a));
            const float x = samples[a] + (samples[a + 1] - samples[a]) * f;
            const float at = static_cast<float>(first + k + 1);
            o[2 * k] += x * (v.from_left + dl * at);
            o[2 * k + 1] += x * (v.from_right + dr * at);
            c += step;
        }
    }
    cursor = c;
}

// The stereo counterpart of addMonoSpan: a 2-D voice keeps its channels to their ears, a 3-D one hears their
// mean from its place. The same checks of the caller hold, per frame.
void addStereoSpan(const float* samples, double& cursor, const Voice& v, float* out, size_t first, size_t n,
                   size_t rampFrames) {
    const float dl = (v.left - v.from_left) / static_cast<float>(rampFrames);
    const float dr = (v.right - v.from_right) / static_cast<float>(rampFrames);
    const bool flat = dl == 0.0f && dr == 0.0f;
    float* o = out + 2 * first;
    // Left and right of frame k, into its ears.
    const auto add = [&](size_t k, float l, float r) {
        // A placed voice is folded to mono first, so that its pan alone decides what each ear
        // gets. Halving before the addition keeps the level of a sound whose two channels are the
        // same.
        if (!v.centre) l = r = l / 2.0f + r / 2.0f;
        if (flat) {
            o[2 * k] += l * v.left;
            o[2 * k + 1] += r * v.right;
        } else {
            const float at = static_cast<float>(first + k + 1);
            o[2 * k] += l * (v.from_left + dl * at);
            o[2 * k + 1] += r * (v.from_right + dr * at);
        }
    };
    if (v.step == 1.0 && cursor == std::floor(cursor)) {
        // At the output rate on a whole frame: no resampling.
        const float* in = samples + 2 * static_cast<size_t>(cursor);
        // A 3-D voice cannot come this way even at a held gain, because its channels have to be
        // averaged first.
        if (flat && v.centre) {
            // The channels straight to their ears: a gain and an add.
            const float l = v.left, r = v.right;
            for (size_t k = 0; k < n; ++k) {
                o[2 * k] += in[2 * k] * l;
                o[2 * k + 1] += in[2 * k + 1] * r;
            }
        } else {
            for (size_t k = 0; k < n; ++k) add(k, in[2 * k], in[2 * k + 1]);
        }
        cursor += static_cast<double>(n);
        return;
    }
    double c = cursor;
    const double step = v.step;
    for (size_t k = 0; k < n; ++k) {
        const size_t a = static_cast<size_t>(c);
        const float f = static_cast<float>(c - static_cast<double>(a));
        const float* s0 = samples + 2 * a;
        // Frames are interleaved, so s0[2] and s0[3] are the left and right samples of the
        // following frame.
        add(k, s0[0] + (s0[2] - s0[0]) * f, s0[1] + (s0[3] - s0[1]) * f);
        c += step;
    }
    cursor = c;
}

// A voice that is a plain copy over the whole block: at the output rate on a whole frame, at a held gain, no
// bound of its sound inside the block, its channels straight to their ears (or one to both).
struct BlockCopy {
    // Points at the block's first sample inside the sound's own data and owns nothing. The sound
    // has to outlive the entry, which holds as long as the list is added before a callback can
    // run.
    const float* in;
    float left, right;
    int channels;
    // The first sample of the output block or of a category's bus; that vector may not be resized
    // while an entry for it is waiting.
    float* target;
};

// Adds N copies of one kind into one target, each output sample loaded and stored once for all N. Each sum is
// taken in the voices' order, as one voice after another would, so the samples come out the same.
template <int N>
void addCopyGroup(const BlockCopy* c, size_t frames) {
    // The restrict promise holds because the target is a mix buffer while the inputs lie in
    // sounds' own samples. The first entry speaks for all N, since addBlockCopies groups by target
    // and channel count.
    float* __restrict o = c[0].target;
    const float* in[N];
    float l[N], r[N];
    for (int j = 0; j < N; ++j) {
        in[j] = c[j].in;
        l[j] = c[j].left;
        r[j] = c[j].right;
    }
    if (c[0].channels == 1) {
        for (size_t k = 0; k < frames; ++k) {
            float a = o[2 * k], b = o[2 * k + 1];
            for (int j = 0; j < N; ++j) {
                a += in[j][k] * l[j];
                b += in[j][k] * r[j];
            }
            o[2 * k] = a;
            o[2 * k + 1] = b;
        }
        return;
    }
    for (size_t k = 0; k < frames; ++k) {
        float a = o[2 * k], b = o[2 * k + 1];
        for (int j = 0; j < N; ++j) {
            a += in[j][2 * k] * l[j];
            b += in[j][2 * k + 1] * r[j];
        }
        o[2 * k] = a;
        o[2 * k + 1] = b;
    }
}

// Adds the gathered copies, those of one target and channel count four at a time, and empties the list.
void addBlockCopies(std::vector<BlockCopy>& copies, std::vector<BlockCopy>& group, size_t frames) {
    // Each pass takes the first entry's target and channel count, moves the matching entries to
    // group and closes up the rest. At least the first one leaves, so the loop comes to an end.
    while (!copies.empty()) {
        group.clear();
        const float* target = copies.front().target;
        const int channels = copies.front().channels;
        size_t kept = 0;
        for (const BlockCopy& c : copies) {
            if (c.target == target && c.channels == channels) {
                group.push_back(c);
            } else {
                // Compacts in place while the loop is still reading: kept never passes the entry
                // being read, so nothing unread is overwritten, and the remaining entries keep
                // their order.
                copies[kept++] = c;
            }
        }
        copies.resize(kept);
        size_t j = 0;
        for (; j + 4 <= group.size(); j += 4) addCopyGroup<4>(&group[j], frames);
        // The remainder after the fours: 11 copies go as 4, 4 and 3.
        switch (group.size() - j) {
        case 3: addCopyGroup<3>(&group[j], frames); break;
        case 2: addCopyGroup<2>(&group[j], frames); break;
        case 1: addCopyGroup<1>(&group[j], frames); break;
        default: break;
        }
    }
}

// The rate factor of a pitch: without one, exactly 1 and no power taken, as for most voices every block.
double octaves(double pitch) { return pitch == 0.0 ? 1.0 : std::pow(2.0, kOctavesPerPitch * pitch); }

// A negative instance value means that none was set and the event's own applies, while zero counts
// as set. setPropertyByIndex refuses negative values, which keeps them free for this meaning.
float own(float instanceValue, float eventValue) { return instanceValue >= 0.0f ? instanceValue : eventValue; }

// Combines the curves of one kind over the event's parameters: pitch curves add up from 0, volume
// curves multiply from 1, so two volume curves at 0.5 give 0.25. inst.params is read by the
// definition's index, and fetch is what gives it the matching size.
float curveValue(const EventDef& def, const Instance& inst, Curve::Target target) {
    float value = target == Curve::Pitch ? 0.0f : 1.0f;
    for (size_t p = 0; p < def.params.size(); ++p) {
        for (const Curve& c : def.params[p].curves) {
            if (c.target != target) continue;
            const float y = c.at(inst.params[p]);
            value = target == Curve::Pitch ? value + y : value * y;
        }
    }
    return value;
}
}  // namespace

// Piecewise linear, and flat beyond both ends: between (0, 0) and (2, 1) an x of 0.5 gives 0.25.
// Needs at least one point, as the first and last are read without a check, and the points in
// ascending x, as the search stops at the first one not below x.
float Curve::at(float x) const {
    if (x <= points.front().first) return points.front().second;
    if (x >= points.back().first) return points.back().second;
    for (size_t i = 1; i < points.size(); ++i) {
        if (x <= points[i].first) {
            const auto& [x0, y0] = points[i - 1];
            const auto& [x1, y1] = points[i];
            return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y1;
        }
    }
    return points.back().second;
}

// Compares whole names, case included, among the direct children and gives null without a match.
// The path walks test for that null before they take the next part.
GroupImpl* GroupImpl::child(const std::string& childName) const {
    for (const auto& g : groups) {
        if (g->name == childName) return g.get();
    }
    return nullptr;
}

EventDef* GroupImpl::event(const std::string& eventName) const {
    for (const auto& e : events) {
        if (e->name == eventName) return e.get();
    }
    return nullptr;
}

// The first part is looked up among the project's top groups and each further part among the
// children of the group reached so far; a part that is not found ends the walk with null.
GroupImpl* ProjectImpl::group(const std::string& path) const {
    const std::vector<std::string> parts = splitPath(path);
    GroupImpl* at = nullptr;
    for (const auto& g : groups) {
        if (g->name == parts[0]) at = g.get();
    }
    for (size_t i = 1; at && i < parts.size(); ++i) at = at->child(parts[i]);
    return at;
}

EventSystemImpl::EventSystemImpl() {
    ++g_live;
    system.events = this;
    // The master category exists from construction on, so it can be looked up, and have units and
    // volume set, before a project is loaded. It has no parent, which is what ends the walks up
    // the tree.
    master = std::make_unique<CategoryImpl>();
    master->name = "master";
    master->group.category = master.get();
    master->group.system = this;
}

// Projects go first, while the sounds are still members: ending their instances can call the game
// to hand programmer sounds back, and those sounds have to exist then. releaseProject takes its
// project off the list, so the loop ends.
EventSystemImpl::~EventSystemImpl() {
    while (!projects.empty()) releaseProject(projects.back().get());
    for (auto& s : sounds) returnMemory(s->memory);
    --g_live;
}

// Walks each project's group tree with a stack of its own instead of recursion. Groups come in no
// promised order, and fn may not load or release a project, since the walk holds iterators into
// these lists.
void EventSystemImpl::forEachEvent(const std::function<void(EventDef&)>& fn) const {
    for (const auto& project : projects) {
        std::vector<GroupImpl*> stack;
        for (auto& g : project->groups) stack.push_back(g.get());
        while (!stack.empty()) {
            GroupImpl* group = stack.back();
            stack.pop_back();
            for (auto& g : group->groups) stack.push_back(g.get());
            for (auto& def : group->events) fn(*def);
        }
    }
}

HandleTable& handleTable() {
    // Never destroyed: a handle may be asked about until the process ends.
    static HandleTable* const table = new HandleTable();
    return *table;
}

// Binds an event and slot to an entry and returns the value the game gets as its pointer. Freed
// entries are used again first; otherwise the table grows by an entry, allocating a chunk when the
// index enters a new one. Zero means the table is full, and fetch reports that as out of memory.
uintptr_t HandleTable::take(EventDef* def, int slot) {
    std::lock_guard<std::mutex> guard(mutex_);
    uint32_t index = free_head_;
    EventHandle* entry = nullptr;
    if (index != kNone) {
        // The upper part of the index picks the chunk and the low kChunkBits the entry in it.
        // Chunks stay where they are once allocated, so growing the table does not move existing
        // entries.
        entry = &chunks_[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
        free_head_ = entry->next_free;
    } else {
        if (used_ >= kChunks * kChunkSize) return 0;
        index = used_++;
        std::atomic<EventHandle*>& chunk = chunks_[index >> kChunkBits];
        // The pointer is stored with release order after the entries are constructed, so a thread
        // that loads it with acquire order sees them built.
        if (!chunk.load(std::memory_order_relaxed)) chunk.store(new EventHandle[kChunkSize], std::memory_order_release);
        entry = &chunk.load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
    }
    entry->def = def;
    entry->slot = slot;
    entry->next_free = kNone;
    ++live_;
    const uint32_t generation = entry->generation.load(std::memory_order_relaxed);
    // The value carries the entry's index together with its present generation. When the entry is
    // freed its generation moves on, so an old value no longer matches even after the entry has
    // been given to another event.
    return kHandleTag | (uintptr_t(index) << kHandleEntryShift) | (uintptr_t(generation) << kHandleGenerationShift);
}

// A value that finds no live entry is ignored, so freeing the same one a second time does not put
// its entry on the free list twice.
void HandleTable::free(uintptr_t value) {
    std::lock_guard<std::mutex> guard(mutex_);
    EventHandle* entry = find(value);
    if (!entry) return;
    // A new generation first, so that the value finds the entry no more.
    entry->generation.fetch_add(1, std::memory_order_acq_rel);
    entry->def = nullptr;
    entry->slot = -1;
    entry->next_free = free_head_;
    // The index is taken back out of the value; the mask cuts off the generation bits above it.
    free_head_ = static_cast<uint32_t>(value >> kHandleEntryShift) & ((1u << kEntryBits) - 1);
    --live_;
}

size_t HandleTable::live() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return live_;
}

// Handles the game still holds stop resolving here. Without this their entries would go on
// pointing at a destroyed definition.
EventDef::~EventDef() {
    for (Instance& inst : pool) EventSystemImpl::retireInstance(inst);
    handleTable().free(info_handle);
}

void EventSystemImpl::releaseProgrammerSound(EventDef& def, Instance& inst) {
    SoundImpl* sound = inst.programmer_sound;
    if (!sound) return;
    // Cleared before the callback, so that a callback which itself stops or restarts this event
    // does not have the same sound handed back twice.
    inst.programmer_sound = nullptr;
    // Without a callback there is nobody to tell; the sound is merely no longer used by this
    // instance.
    if (!inst.callback) return;
    // The game gets back what it handed over, through the handle it knows.
    inst.callback(asHandle<FMOD::Event>(inst.handle), FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_RELEASE,
                  const_cast<char*>(def.programmer.c_str()), static_cast<FMOD::Sound*>(sound), inst.userdata);
}

// Frees the slot for the next fetch but leaves its handle alive: until the slot is fetched again
// or the handle is retired, the game can start the event once more through it. The flags go down
// before the callback, which therefore sees the event as stopped. No EVENTFINISHED is sent from
// here.
void EventSystemImpl::endInstance(EventDef& def, Instance& inst) {
    inst.playing = false;
    inst.in_use = false;
    releaseProgrammerSound(def, inst);
}

// Ends the handle and not the sound; callers that may have a sounding instance call endInstance
// first, as its callback passes inst.handle.
void EventSystemImpl::retireInstance(Instance& inst) {
    ++inst.generation;
    handleTable().free(inst.handle);
    inst.handle = 0;
}

// Gives the addresses of the instances and channels that are to be mixed silently: those ranked
// beyond max_channels by loudness and, when a threshold is set, those at or below it. Paused
// voices are left out of the ranking, so they take no channel away from a sounding one.
std::vector<const void*> EventSystemImpl::virtualVoices() const {
    const float quiet = system.advanced.vol0virtualvol;
    if (!(quiet > 0.0f)) {
        // No volume sends a voice virtual, so only a count beyond the channels can: while every sounding voice
        // has a channel, none is virtual and their loudness need not be weighed and sorted (the mixer asks
        // every block).
        int sounding = 0;
        forEachEvent([&](EventDef& def) {
            if (def.category->effectivePaused()) return;
            for (const Instance& inst : def.pool) sounding += inst.playing && !inst.paused;
        });
        for (const auto& c : channels) {
            sounding += c->playing && c->sound && !c->paused && !c->category->effectivePaused();
        }
        if (max_channels <= 0 || sounding <= max_channels) return {};
    }
    std::vector<std::pair<float, const void*>> voices;
    forEachEvent([&](EventDef& def) {
        for (const Instance& inst : def.pool) {
            if (inst.playing && !inst.paused && !def.category->effectivePaused()) {
                voices.emplace_back(audibility(def, inst), &inst);
            }
        }
    });
    for (const auto& c : channels) {
        if (c->playing && c->sound && !c->paused && !c->category->effectivePaused()) {
            voices.emplace_back(c->volume * c->category->effectiveVolume(), c.get());
        }
    }
    // Loudest first; equal voices keep the order they were found in, so the choice is stable.
    std::stable_sort(voices.begin(), voices.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const void*> result;
    for (size_t i = 0; i < voices.size(); ++i) {
        const bool beyondCount = max_channels > 0 && i >= static_cast<size_t>(max_channels);
        // With two channels and voices at 0.9, 0.5 and 0.5, the second of the equal pair is
        // virtual. Both rules apply together, so a voice well inside the count is still virtual
        // when it is too quiet.
        if (beyondCount || (quiet > 0.0f && voices[i].first <= quiet)) result.push_back(voices[i].second);
    }
    return result;
}

// Weighs and sorts the voices anew on each call. The mixer asks virtualVoices once a block instead
// and searches that list.
bool EventSystemImpl::isVirtual(const void* voice) const {
    const std::vector<const void*> list = virtualVoices();
    return std::find(list.begin(), list.end(), voice) != list.end();
}

// "master" names the root only as the whole path; other paths start at its children, so
// "sfx/steps" is looked up and not "master/sfx/steps".
CategoryImpl* EventSystemImpl::findCategory(const std::string& path) const {
    if (path == "master") return master.get();
    CategoryImpl* at = master.get();
    for (const std::string& part : splitPath(path)) {
        at = at ? at->child(part) : nullptr;
    }
    return at;
}

// Returns the category at the path and creates what is lacking on the way: after "sfx/doors",
// asking for "sfx/steps" adds only "steps". New top categories get their position as index from
// renumberCategories, not here.
CategoryImpl* EventSystemImpl::makeCategory(const std::string& path) {
    CategoryImpl* at = master.get();
    for (const std::string& part : splitPath(path)) {
        CategoryImpl* next = at->child(part);
        if (!next) {
            auto created = std::make_unique<CategoryImpl>();
            created->name = part;
            created->parent = at;
            // The embedded channel group needs both links back: through them a call on the group
            // reaches its category and system, and EventCategory::stopAllEvents finds the system
            // here too.
            created->group.category = created.get();
            created->group.system = this;
            next = created.get();
            at->children.push_back(std::move(created));
        }
        at = next;
    }
    return at;
}

// Gives the categories directly below the master an index equal to the position that
// getCategoryByIndex takes.
void EventSystemImpl::renumberCategories() {
    for (size_t i = 0; i < master->children.size(); ++i) master->children[i]->index = static_cast<int>(i);
}

uintptr_t EventSystemImpl::newHandle(EventDef* def, int slot) { return handleTable().take(def, slot); }

// Ends what sounds or is held and gives back each slot's share of the memory pool. That share is
// charged at a slot's first fetch and kept between fetches, so the allocated flag, not in_use,
// decides whether there is anything to return; an idle slot may still be charged.
void EventSystemImpl::freeInstances(EventDef* def) {
    for (Instance& inst : def->pool) {
        if (inst.in_use || inst.playing) {
            endInstance(*def, inst);
            retireInstance(inst);
        }
        if (inst.allocated) returnMemory(kInstanceBytes);
        inst.allocated = false;
    }
}

// Ends the project's instances first, so that callbacks returning programmer sounds run while its
// events still exist. The erase then destroys the project with its groups and definitions, and the
// pointer passed in is dead afterwards.
void EventSystemImpl::releaseProject(ProjectImpl* project) {
    forEachEvent([&](EventDef& def) {
        if (def.group->project == project) freeInstances(&def);
    });
    // Its handles answer FMOD_ERR_INVALID_HANDLE from now on: its events free them as they go.
    returnMemory(project->memory);
    std::erase_if(projects, [&](const std::unique_ptr<ProjectImpl>& p) { return p.get() == project; });
    // Later projects move up by one, so the indices are set again to match the positions
    // getProjectByIndex takes.
    for (size_t i = 0; i < projects.size(); ++i) projects[i]->index = static_cast<int>(i);
}

// The loudness used to choose which instance to steal and which voices go virtual. Leaves out the
// pan, the fade after a stop and the virtual state itself, which is decided from this value.
float EventSystemImpl::audibility(const EventDef& def, const Instance& inst) const {
    float gain =
        inst.muted ? 0.0f : inst.volume * own(inst.property_volume, def.volume) * curveValue(def, inst, Curve::Volume);
    gain *= def.category->effectiveVolume();
    if (def.is3d) {
        float nearest = -1.0f;
        for (const Listener& l : listeners) {
            const float d = length(sub(inst.position, l.position));
            if (nearest < 0.0f || d < nearest) nearest = d;
        }
        const float minDistance = own(inst.min_distance, def.min_distance);
        // Beyond the maximum distance the gain stops falling instead of reaching zero. With
        // distances 2 and 20, a listener 8 away gives 2/8 = 0.25, and any listener farther than 20
        // gives 2/20 = 0.1.
        const float d = std::min(nearest, own(inst.max_distance, def.max_distance));
        if (d > minDistance) gain *= minDistance / d;
    }
    return gain;
}

// Gives out the first free slot of the event's pool; with none free it fails or takes the quietest
// one, as the event's behaviour says. An info-only request gets the one handle shared by the whole
// event and takes up no slot.
FMOD_RESULT EventSystemImpl::fetch(EventDef* def, FMOD_EVENT_MODE mode, FMOD::Event** event) {
    if (!event) return FMOD_ERR_INVALID_PARAM;
    *event = nullptr;
    if (mode & FMOD_EVENT_INFOONLY) {
        *event = asHandle<FMOD::Event>(def->info_handle);
        return *event ? FMOD_OK : FMOD_ERR_MEMORY;
    }
    int slot = -1;
    for (size_t i = 0; i < def->pool.size(); ++i) {
        if (!def->pool[i].in_use) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0) {
        // Just this one value refuses; with any other behaviour a full pool leads to a steal.
        if (def->behavior == FMOD_EVENT_MAXPLAYBACKS_FAIL) return FMOD_ERR_EVENT_FAILED;
        float quietest = 0.0f;
        for (size_t i = 0; i < def->pool.size(); ++i) {
            const float a = audibility(*def, def->pool[i]);
            // The first slot is always taken as a start, and only a strictly quieter one replaces
            // it, so of equally quiet instances the one in the lowest slot is stolen.
            if (slot < 0 || a < quietest) {
                quietest = a;
                slot = static_cast<int>(i);
            }
        }
    }
    Instance& inst = def->pool[static_cast<size_t>(slot)];
    const bool allocated = inst.allocated;
    // The memory and the new handle are secured before the present holder is touched, so a fetch
    // that fails leaves a sounding instance playing.
    if (!allocated && !reserveMemory(kInstanceBytes)) return FMOD_ERR_MEMORY;
    const uintptr_t handle = newHandle(def, slot);
    if (!handle) {
        if (!allocated) returnMemory(kInstanceBytes);
        return FMOD_ERR_MEMORY;
    }
    // Has to come before the handle is retired and the slot reset: a programmer sound is given
    // back with the old handle, callback and userdata. The holder of a stolen instance gets no
    // EVENTFINISHED.
    if (inst.in_use) endInstance(*def, inst);  // stolen
    // Whatever held the slot before (stolen, or finished and never released) answers no more.
    retireInstance(inst);
    // The generation outlives the reset below, which would otherwise start the count again in the
    // same slot.
    const uint32_t generation = inst.generation;
    inst = Instance{};
    inst.generation = generation;
    inst.handle = handle;
    inst.allocated = true;
    inst.in_use = true;
    inst.params.resize(def->params.size());
    // Parameters begin at their minimum with the target equal to the value and no seek speed, so
    // nothing moves until the game sets something.
    for (size_t p = 0; p < def->params.size(); ++p) inst.params[p] = def->params[p].min;
    inst.param_targets = inst.params;
    inst.param_seek_speeds.assign(def->params.size(), 0.0f);
    *event = asHandle<FMOD::Event>(handle);
    return FMOD_OK;
}

namespace {
// Parameters with a seek speed move towards their targets by the time mixed, never past them.
void seekParameters(Instance& inst, float seconds) {
    for (size_t i = 0; i < inst.param_seek_speeds.size() && i < inst.params.size(); ++i) {
        const float speed = inst.param_seek_speeds[i];
        // Written as a negation so that a NaN is skipped as well; zero means that setValue has
        // already moved the value at once.
        if (!(speed > 0.0f)) continue;
        const float step = speed * seconds;
        float& value = inst.params[i];
        const float target = inst.param_targets[i];
        // From 0 towards 10 at a speed of 4, half a second of mixing gives 2. The min and max stop
        // the value on its target when the step would overshoot.
        value = value < target ? std::min(target, value + step) : std::max(target, value - step);
    }
}
}  // namespace

// Renders one block: the event instances first, then the plain channels, then the copies gathered
// from both, the category buses with their units, and the reverb and limiter over the whole.
// Callbacks run in the middle of the walk over projects, groups and pools, so they have to leave
// those lists standing.
void EventSystemImpl::mix(size_t frames) {
    std::vector<float> out(frames * kMixChannels, 0.0f);
    const float dopplerScale = system.doppler_scale;
    const float speed = kSpeedOfSound * system.distance_factor;
    const bool rightHanded = (init_flags & FMOD_INIT_3D_RIGHTHANDED) != 0;

    // Categories with DSP units mix into a bus of their own, run their units on it
    // and pass it on to the next such category above them, or to the output.
    std::map<CategoryImpl*, std::vector<float>> buses;
    // Finds the nearest category, from the given one upwards, that has units, and creates its bus
    // filled with silence at first use. The buses live in a map, whose nodes stay put when others
    // are added; references and copy targets taken earlier depend on that.
    auto busOf = [&](CategoryImpl* category) -> std::vector<float>& {
        for (CategoryImpl* c = category; c; c = c->parent) {
            if (!c->dsps.empty()) {
                std::vector<float>& bus = buses[c];
                if (bus.empty()) bus.assign(frames * kMixChannels, 0.0f);
                return bus;
            }
        }
        return out;
    };
    // Plain copies are gathered as the voices are walked and added together (addBlockCopies). They point into
    // their sounds, so they are added before any callback, which could let a sound go.
    std::vector<BlockCopy> copies, copyGroup;
    const auto addCopies = [&] { addBlockCopies(copies, copyGroup, frames); };
    // A loop runs from loopStart to loopEnd (frames) until it is keyed off; then the cursor goes on through the
    // sound's tail and the voice ends with the sound.
    // Frames [first, last) of the block; a ramp reaches the voice's gains at frame rampFrames.
    auto renderRange = [&](const DecodedSound& pcm, double& cursor, bool loop, bool keyedOff, double loopStart,
                           double loopEnd, const Voice& v, std::vector<float>& target, size_t first, size_t last,
                           size_t rampFrames) -> bool {
        const size_t length = pcm.frames();
        const int ch = pcm.channels;
        // A loop region without length counts as no loop; wrapping in it would take a remainder by
        // zero.
        const bool looping = loop && !keyedOff && loopEnd > loopStart;
        const size_t wrapTo = static_cast<size_t>(loopStart);
        const auto wrap = [&] {
            // The part of the step that went past the end is kept, so the loop's period stays
            // exact: in a loop from 100 to 200 a cursor at 250.5 goes to 150.5. A cursor before
            // loopStart is left alone, so an intro plays through once.
            if (looping && cursor >= loopEnd) cursor = loopStart + std::fmod(cursor - loopStart, loopEnd - loopStart);
        };
        const float dl = (v.left - v.from_left) / static_cast<float>(rampFrames);
        const float dr = (v.right - v.from_right) / static_cast<float>(rampFrames);
        if (ch == 1 || ch == 2) {
            // Mono and stereo, the common cases: long spans with no bound to check, one checked frame at each
            // bound.
            const float* samples = pcm.samples.data();
            const double end = static_cast<double>(length);
            // The last sample whose right neighbour is still inside the sound (and, looping, before the loop end).
            const double safe = std::min(looping ? loopEnd : end, end - 1.0);
            float* out2 = target.data();
            size_t i = first;
            while (i < last) {
                wrap();
                // False tells the caller that the sound has run out; the rest of the block gets
                // nothing from this voice.
                if (cursor >= end) return false;
                // One step short of the bound, so rounding in the running cursor never reads past it.
                const double room = safe - cursor;
                // Frames that can be read without looking at a bound. With the bound at 100, the
                // cursor at 90 and a step of 2, 10 / 2 - 1 = 4 frames are taken, at 90, 92, 94 and
                // 96. The test against the step keeps the quotient at 1 or more, so the unsigned
                // subtraction cannot wrap round.
                const size_t span = room > v.step ? static_cast<size_t>(room / v.step) - 1 : 0;
                const size_t n = std::min(last - i, span);
                // n equals frames only when the span covers the entire block, which also means no
                // ramp part was rendered before it. The cursor moves on now although the samples
                // are added later by addBlockCopies.
                if (n == frames && v.step == 1.0 && cursor == std::floor(cursor) && v.left == v.from_left &&
                    v.right == v.from_right && (ch == 1 || v.centre)) {
                    copies.push_back(
                        {samples + static_cast<size_t>(ch) * static_cast<size_t>(cursor), v.left, v.right, ch, out2});
                    cursor += static_cast<double>(n);
                    i += n;
                    continue;
                }
                if (n > 0) {
                    if (ch == 1) {
                        addMonoSpan(samples, cursor, v, out2, i, n, rampFrames);
                    } else {
                        addStereoSpan(samples, cursor, v, out2, i, n, rampFrames);
                    }
                    i += n;
                    continue;
                }
                // No span fits here, so a single frame is done with its neighbour checked, and the
                // loop then tries for a span again. Near a loop end this runs for a frame or a few
                // before the wrap.
                const size_t a = static_cast<size_t>(cursor);
                const float f = static_cast<float>(cursor - static_cast<double>(a));
                const float at = static_cast<float>(i + 1);
                if (ch == 1) {
                    const float s0 = samples[a];
                    // Past the sound's last sample the neighbour is the loop's first sample, so
                    // the seam is interpolated like any other place; without a loop it is silence.
                    const float s1 = a + 1 < length ? samples[a + 1] : (looping ? samples[wrapTo] : 0.0f);
                    const float x = s0 + (s1 - s0) * f;
                    out2[2 * i] += x * (v.from_left + dl * at);
                    out2[2 * i + 1] += x * (v.from_right + dr * at);
                } else {
                    const bool hasNext = a + 1 < length || looping;
                    const size_t b = a + 1 < length ? a + 1 : wrapTo;
                    float l = 0.0f, r = 0.0f;
                    for (int c = 0; c < 2; ++c) {
                        const float s0 = samples[a * 2 + c];
                        const float s1 = hasNext ? samples[b * 2 + c] : 0.0f;
                        (c == 0 ? l : r) = s0 + (s1 - s0) * f;
                    }
                    if (!v.centre) l = r = l / 2.0f + r / 2.0f;
                    out2[2 * i] += l * (v.from_left + dl * at);
                    out2[2 * i + 1] += r * (v.from_right + dr * at);
                }
                cursor += v.step;
                ++i;
            }
            return true;
        }
        // Sounds with more than two channels go frame by frame. In 2-D the even channels are
        // summed into the left ear and the odd ones into the right at full gain; in 3-D the mean
        // of all channels goes to both ears and the pan places it.
        for (size_t i = first; i < last; ++i) {
            wrap();
            if (cursor >= static_cast<double>(length)) return false;
            const size_t a = static_cast<size_t>(cursor);
            const float f = static_cast<float>(cursor - static_cast<double>(a));
            size_t b = a + 1;
            const bool hasNext = b < length || looping;
            if (b >= length) b = wrapTo;
            float l = 0.0f, r = 0.0f;
            for (int c = 0; c < ch; ++c) {
                const float s0 = pcm.samples[a * ch + c];
                const float s1 = hasNext ? pcm.samples[b * ch + c] : 0.0f;
                const float s = s0 + (s1 - s0) * f;
                if (v.centre && ch >= 2) {
                    (c % 2 == 0 ? l : r) += s;
                } else {
                    l += s / static_cast<float>(ch);
                    r += s / static_cast<float>(ch);
                }
            }
            const float at = static_cast<float>(i + 1);
            target[2 * i] += l * (v.from_left + dl * at);
            target[2 * i + 1] += r * (v.from_right + dr * at);
            cursor += v.step;
        }
        return true;
    };

    // A gain that moved since the last block glides to its new value over the block's first frames (a
    // declicking ramp), then holds.
    auto render = [&](const DecodedSound& pcm, double& cursor, bool loop, bool keyedOff, double loopStart,
                      double loopEnd, const Voice& v, std::vector<float>& target) -> bool {
        const bool moved = v.from_left != v.left || v.from_right != v.right;
        // 128 frames for an ordinary change, or the whole block when that is shorter; a fade-out
        // takes the whole block, so its steps join into one slope. Zero when the gains have not
        // moved, and then the block is rendered in a single range.
        const size_t ramp = moved ? (v.glide ? frames : std::min(frames, kRampFrames)) : 0;
        if (ramp && !renderRange(pcm, cursor, loop, keyedOff, loopStart, loopEnd, v, target, 0, ramp, ramp))
            return false;
        // The ramp took up the whole block and nothing is left to hold.
        if (ramp == frames) return true;
        // The rest of the block starts and ends at the new gain. The ramp length passed with it
        // plays no part then, but it is used as a divisor and so may not be zero.
        Voice held = v;
        held.from_left = v.left;
        held.from_right = v.right;
        return renderRange(pcm, cursor, loop, keyedOff, loopStart, loopEnd, held, target, ramp, frames, frames);
    };

    // Decided once for the block, from the state before any callback. A voice that ends during the
    // walk does not give its channel to a virtual one until the next block.
    std::vector<const void*> unheard = virtualVoices();
    // std::less orders any two pointers, so the list can be searched by halves.
    std::sort(unheard.begin(), unheard.end(), std::less<const void*>());
    auto heard = [&](const void* voice) {
        return !std::binary_search(unheard.begin(), unheard.end(), voice, std::less<const void*>());
    };
    for (auto& project : projects) {
        std::vector<GroupImpl*> stack;
        for (auto& g : project->groups) stack.push_back(g.get());
        while (!stack.empty()) {
            GroupImpl* group = stack.back();
            stack.pop_back();
            for (auto& g : group->groups) stack.push_back(g.get());
            for (auto& defPtr : group->events) {
                EventDef& def = *defPtr;
                // What the category above the event's instances gives them, read once for all of them and again
                // after any callback, which may have changed it.
                bool categoryPaused = false;
                float categoryVolume = 1.0f, categoryPitch = 0.0f;
                std::vector<float>* target = nullptr;
                const auto readCategory = [&] {
                    categoryPaused = def.category->effectivePaused();
                    categoryVolume = def.category->effectiveVolume();
                    categoryPitch = def.category->effectivePitch();
                    target = nullptr;  // found when a voice first sounds, so a silent category gets no bus
                };
                readCategory();
                for (Instance& inst : def.pool) {
                    if (!inst.playing) continue;
                    // Done before the pause is looked at, so the parameters of a paused event go
                    // on moving towards their targets.
                    seekParameters(inst, static_cast<float>(frames) / static_cast<float>(kMixRate));
                    // A sound handed over by the game takes precedence over the project's own.
                    const DecodedSound* pcm = inst.programmer_sound ? &inst.programmer_sound->pcm : def.sound;
                    if (!pcm || pcm->samples.empty()) {
                        // An event with nothing to play, such as one whose programmer sound was
                        // not given, ends here without EVENTFINISHED. Ending it can still call the
                        // game, so the gathered copies are added first.
                        addCopies();
                        endInstance(def, inst);
                        readCategory();
                        continue;
                    }
                    // The cursor, the fade and the kept gains stay as they are while paused.
                    if (inst.paused || categoryPaused) continue;
                    Voice v;
                    // Muting makes the gain zero instead of skipping the voice, so its cursor
                    // moves on and it loops or ends when it would have been heard to.
                    float gain = inst.muted ? 0.0f
                                            : inst.volume * own(inst.property_volume, def.volume) *
                                                  curveValue(def, inst, Curve::Volume);
                    gain *= categoryVolume;
                    // A virtual voice keeps its time but is not heard.
                    if (!heard(&inst)) gain = 0.0f;
                    // Stopped, not at once: down over the event's fade-out time, a block at a time.
                    bool fadedOut = false;
                    if (inst.fade_out >= 0.0f) {
                        const float blockMs = 1000.0f * static_cast<float>(frames) / static_cast<float>(kMixRate);
                        // Falls by the block's share of the fade time: with 100 ms to fade, a
                        // block of 480 frames (10 ms) takes 1.0 to 0.9. The division is sound
                        // because stop begins a fade only where fade_out_ms is above zero; a
                        // negative fade_out means none is running.
                        inst.fade_out = std::max(0.0f, inst.fade_out - blockMs / def.fade_out_ms);
                        gain *= inst.fade_out;
                        v.glide = true;
                        fadedOut = inst.fade_out <= 0.0f;
                    }
                    // Raw pitches add, which multiplies their rate factors: 0.25 on the instance
                    // and -0.25 on the category cancel out.
                    double pitch = inst.pitch + def.pitch + curveValue(def, inst, Curve::Pitch) + categoryPitch;
                    double doppler = 1.0;
                    if (def.is3d) {
                        // A voice is heard by its nearest listener alone, not summed over all of
                        // them. set3DNumListeners does not let the list become empty, so there is
                        // one to find.
                        const Listener* nearest = nullptr;
                        float best = 0.0f;
                        for (const Listener& l : listeners) {
                            const float d = length(sub(inst.position, l.position));
                            if (!nearest || d < best) {
                                nearest = &l;
                                best = d;
                            }
                        }
                        const FMOD_VECTOR rel = sub(inst.position, nearest->position);
                        const float d = length(rel);
                        const float minDistance = own(inst.min_distance, def.min_distance);
                        const float held = std::min(d, own(inst.max_distance, def.max_distance));
                        if (held > minDistance) gain *= minDistance / held;
                        float pan = 0.0f;
                        // At the listener's own place there is no direction: the voice stays in
                        // the middle, without Doppler, and the divisions by d are avoided.
                        if (d > 1e-6f) {
                            // The order of the cross product depends on the handedness, so that
                            // the result points to the listener's right in both. Left-handed, up
                            // (0, 1, 0) and forward (0, 0, 1) give (1, 0, 0).
                            FMOD_VECTOR right = rightHanded ? cross(nearest->forward, nearest->up)
                                                            : cross(nearest->up, nearest->forward);
                            const float rl = length(right);
                            // The cosine of the angle between the listener's right and the
                            // direction to the source: -1 fully left, 0 ahead or behind, 1 fully
                            // right. Parallel forward and up vectors have no right, and the pan
                            // stays in the middle.
                            if (rl > 1e-6f) pan = std::clamp(dot(rel, right) / (rl * d), -1.0f, 1.0f);
                            const FMOD_VECTOR n{rel.x / d, rel.y / d, rel.z / d};
                            const float ds = dopplerScale * own(inst.doppler, def.doppler);
                            if (ds > 0.0f) {
                                // n points from the listener to the source, so a listener moving
                                // along it raises the pitch and a source moving along it lowers
                                // it. A source approaching at 34 against a sound speed of 340
                                // gives 340 / 306, about 1.11.
                                const float num = speed + ds * dot(nearest->velocity, n);
                                const float den = speed + ds * dot(inst.velocity, n);
                                doppler = den > 0.0f ? std::clamp(num / den, kMinDoppler, kMaxDoppler) : kMaxDoppler;
                            }
                        }
                        // Turns the pan into an angle from 0 to 90 degrees, so the squares of the
                        // two gains add up to the square of the whole and the loudness holds
                        // across the field. In the middle each ear gets about 0.707 of the gain.
                        const float angle = (pan + 1.0f) * kPi / 4.0f;
                        v.left = gain * std::cos(angle);
                        v.right = gain * std::sin(angle);
                        v.centre = false;
                    } else {
                        v.left = gain * own(inst.speaker[0], 1.0f);
                        v.right =
                            gain * own(inst.speaker[FMOD_EVENTPROPERTY_SPEAKER_R - FMOD_EVENTPROPERTY_SPEAKER_L], 1.0f);
                    }
                    rampFrom(v, inst.mixed_left, inst.mixed_right);
                    // Resampling, pitch and Doppler in a single factor: a 24 kHz sound steps 0.5,
                    // and with a pitch of 0.25, one octave up, it steps 1.
                    v.step = static_cast<double>(pcm->sample_rate) / kMixRate * octaves(pitch) * doppler;
                    // The project's loop points belong to its own sound; a programmer sound loops whole.
                    const bool region = pcm == def.sound && def.loop_end_ms > 0.0f;
                    const double rate = static_cast<double>(pcm->sample_rate) / 1000.0;
                    // Loop points are given in milliseconds and needed in frames: 500 ms of a
                    // 44100 Hz sound is frame 22050. Without a region the loop is the whole sound.
                    const double loopStart = region ? def.loop_start_ms * rate : 0.0;
                    const double loopEnd = region ? def.loop_end_ms * rate : static_cast<double>(pcm->frames());
                    if (!target) target = &busOf(def.category);
                    // render stands first in the condition, so the last block of a fade, gliding
                    // down to zero, is still mixed before the instance ends.
                    if (!render(*pcm, inst.cursor, def.loop, inst.keyed_off, loopStart, loopEnd, v, *target) ||
                        fadedOut) {
                        addCopies();
                        endInstance(def, inst);
                        // The instance has already ended, so the callback may start it again. The
                        // walk has passed this slot by then, and the restarted sound is first
                        // heard in the next block.
                        if (inst.callback) {
                            // The callback gets the handle the game knows.
                            inst.callback(asHandle<FMOD::Event>(inst.handle), FMOD_EVENT_CALLBACKTYPE_EVENTFINISHED,
                                          nullptr, nullptr, inst.userdata);
                        }
                        readCategory();
                    }
                }
            }
        }
    }
    for (auto& c : channels) {
        if (!c->playing || !c->sound) continue;
        if (c->paused || c->category->effectivePaused()) continue;
        Voice v;
        // Channels have no place or pan here: both ears get the same gain. A virtual one runs on
        // at zero so that it keeps its time and still ends.
        v.left = v.right = heard(c.get()) ? c->volume * c->category->effectiveVolume() : 0.0f;
        rampFrom(v, c->mixed_left, c->mixed_right);
        v.step = static_cast<double>(c->sound->pcm.sample_rate) / kMixRate * octaves(c->category->effectivePitch());
        if (!render(c->sound->pcm, c->cursor, c->sound->loop, false, 0.0, static_cast<double>(c->sound->pcm.frames()),
                    v, busOf(c->category))) {
            c->playing = false;
        }
    }
    // Copies still waiting are owed to buses as well as to the output, so they have to be added
    // before any unit runs.
    addCopies();
    // Deepest buses first, so each reaches its parent's bus before that one runs.
    std::vector<std::pair<int, CategoryImpl*>> order;
    for (auto& [category, bus] : buses) {
        int depth = 0;
        // The depth is stored negated, so an ascending sort puts the deepest category first; the
        // master has depth 0 and comes last.
        for (CategoryImpl* c = category; c->parent; c = c->parent) ++depth;
        order.emplace_back(-depth, category);
    }
    std::sort(order.begin(), order.end());
    for (auto& [depth, category] : order) {
        std::vector<float> bus = std::move(buses[category]);
        // Units work on the bus in place in the order of the list, each on the result of the one
        // before; a bypassed unit leaves the samples as they are.
        for (DSPImpl* unit : category->dsps) {
            if (!unit->bypass) unit->process(bus);
        }
        std::vector<float>& target = category->parent ? busOf(category->parent) : out;
        for (size_t i = 0; i < bus.size(); ++i) target[i] += bus[i];
    }
    applyReverb(out);
    // Comes after the reverb so that the tail counts towards the level it holds down.
    limiter.process(out);
    system.dsp_clock += frames;
    if (output) output->write(out);
}

// Filters one block of interleaved stereo in place. The history is kept per ear in the unit, so
// consecutive blocks join without a seam and the ears do not mix. A type without a branch here
// passes the sound through unchanged.
void DSPImpl::process(std::vector<float>& interleaved) {
    if (type == FMOD_DSP_TYPE_DISTORTION) {
        // A soft clipper: 0 leaves the signal, 1 squares it off.
        const float level = std::clamp(params[0], 0.0f, 0.999f);
        // At a level of 0.5, k is 2: an input of 0.5 becomes 0.75 while 1 stays 1, so quiet parts
        // come up and peaks do not. The clamp just below 1 keeps the divisor above zero.
        const float k = 2.0f * level / (1.0f - level);
        for (float& x : interleaved) x = (1.0f + k) * x / (1.0f + k * std::fabs(x));
        return;
    }
    if (type == FMOD_DSP_TYPE_LOWPASS_SIMPLE) {
        // One pole: y += a (x - y), a = 1 - e^(-2 pi cutoff / rate).
        const double a = simpleLowpassCoefficient(params[0]);
        for (size_t i = 0; i < interleaved.size(); ++i) {
            const size_t c = i % kMixChannels;
            y1[c] += a * (interleaved[i] - y1[c]);
            interleaved[i] = static_cast<float>(y1[c]);
        }
        return;
    }
    if (type != FMOD_DSP_TYPE_LOWPASS) return;
    // A two-pole low-pass of the usual biquad form, resonance as its Q.
    const double w = 2.0 * 3.14159265358979 * std::clamp(params[0], 10.0f, 22000.0f) / kMixRate;
    // A resonance of 1 corresponds to a Q of 0.707, a response without a peak at the cutoff;
    // higher values raise one.
    const double alpha = std::sin(w) / (2.0 * std::clamp(params[1], 1.0f, 10.0f) * 0.7071067811865476);
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    // All coefficients are divided by a0 here, so the loop needs no division per sample.
    const double b0 = (1.0 - cw) / 2.0 / a0, b1 = (1.0 - cw) / a0, b2 = b0;
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    for (size_t i = 0; i < interleaved.size(); ++i) {
        const size_t c = i % kMixChannels;
        const double x = interleaved[i];
        const double y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
        // The older sample has to be taken over before the newer one is replaced, for the inputs
        // and the outputs alike.
        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        interleaved[i] = static_cast<float>(y);
    }
}

// The clamp keeps the cutoff below half the mix rate. 1000 Hz gives 1 - e^(-0.1309), about 0.123,
// so each output sample moves about an eighth of the way to its input.
double simpleLowpassCoefficient(float cutoff) {
    return 1.0 - std::exp(-2.0 * 3.14159265358979 * std::clamp(cutoff, 10.0f, 22000.0f) / kMixRate);
}

double simpleLowpassGain(float cutoff, double hz) {
    // Calculated from the coefficient alone, without running a unit. At 0 Hz the result is exactly
    // a / a = 1: a steady level passes unchanged.
    const double a = simpleLowpassCoefficient(cutoff);
    const double w = 2.0 * 3.14159265358979 * hz / kMixRate;
    // |a / (1 - (1 - a) e^(-jw))|
    const double re = 1.0 - (1.0 - a) * std::cos(w), im = (1.0 - a) * std::sin(w);
    return a / std::sqrt(re * re + im * im);
}

int liveEventSystems() { return g_live; }
size_t liveEventHandles() { return handleTable().live(); }
void failNextEventSystemCreate(int n) { g_fail_create = n; }
void failNextEventSystemInit(int n) { g_fail_init = n; }

}  // namespace platform::fmod

using namespace platform::fmod;

// The caller owns the object until EventSystem::release deletes it; init has to follow before it
// loads or mixes. On a forced failure the out pointer is left null.
FMOD_RESULT F_API FMOD_EventSystem_Create(FMOD::EventSystem** eventsystem) {
    if (!eventsystem) return FMOD_ERR_INVALID_PARAM;
    *eventsystem = nullptr;
    if (g_fail_create > 0) {
        --g_fail_create;
        return FMOD_ERR_MEMORY;
    }
    *eventsystem = new EventSystemImpl();
    return FMOD_OK;
}

namespace FMOD {
namespace {
// The cast down holds because the objects handed out as these classes are the Impl types
// themselves. Event and EventParameter have no such overload: their pointers are handle values
// that point at no object, and have to go through findEvent.
EventSystemImpl& impl(EventSystem* s) { return *static_cast<EventSystemImpl*>(s); }
ProjectImpl& impl(EventProject* p) { return *static_cast<ProjectImpl*>(p); }
GroupImpl& impl(EventGroup* g) { return *static_cast<GroupImpl*>(g); }
CategoryImpl& impl(EventCategory* c) { return *static_cast<CategoryImpl*>(c); }
// The live entry of an event's handle value (of any of its parts), or null for a stale one.
EventHandle* findEvent(const void* handle) { return handleTable().find(handleValue(handle)); }

// A parameter's value: its event's entry and its index.
struct ParamRef {
    EventHandle* owner;
    int index;
};

void giveName(const std::string& name, char** out) {
    // The name stays owned by the object, as the callers expect.
    if (out) *out = const_cast<char*>(name.c_str());
}

EventSystemImpl& systemOf(EventDef* def) { return *def->group->project->system; }
}  // namespace

// Each refusal comes before any state is written, so a failed init leaves the system uninitialised
// and can be tried again. A forced failure is used up only by a call that would otherwise have
// succeeded.
FMOD_RESULT EventSystem::init(int maxchannels, FMOD_INITFLAGS flags, void*, FMOD_EVENT_INITFLAGS) {
    EventSystemImpl& s = impl(this);
    if (s.initialised) return FMOD_ERR_INITIALIZED;
    if (maxchannels <= 0) return FMOD_ERR_INVALID_PARAM;
    if (g_fail_init > 0) {
        --g_fail_init;
        return FMOD_ERR_OUTPUT_INIT;
    }
    s.init_flags = flags;
    s.max_channels = maxchannels;
    s.output = std::make_unique<Output>();
    s.initialised = true;
    return FMOD_OK;
}

// Deletes the object behind this, so neither it nor the projects, categories and channel groups
// obtained from it may be used afterwards.
FMOD_RESULT EventSystem::release() {
    delete &impl(this);
    return FMOD_OK;
}

FMOD_RESULT EventSystem::update() {
    EventSystemImpl& s = impl(this);
    if (!s.initialised) return FMOD_ERR_UNINITIALIZED;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // The first update, or one where the counter went backwards, only sets the point from which
    // time is measured.
    if (!s.has_counter || now.QuadPart < s.last_counter) {
        s.has_counter = true;
        s.last_counter = now.QuadPart;
        s.carry = 0;
        return FMOD_OK;
    }
    // Whole samples of the time passed; the remainder waits for the next update,
    // so a scripted clock gives the same samples on every run.
    const long long elapsed = now.QuadPart - s.last_counter;
    s.last_counter = now.QuadPart;
    const long long ticksPerSecond = frequency.QuadPart > 0 ? frequency.QuadPart : kNanosPerSecond;
    // Capping the time at four seconds before the multiplication keeps the product small, whatever
    // the pause between updates was.
    const long long maxTicks = ticksPerSecond * 4;
    // The carry is in ticks times the mix rate and stays below ticksPerSecond. At 10 MHz, 166667
    // ticks make 8000016000: 800 frames, with 16000 carried to the next update.
    const long long total = std::min(elapsed, maxTicks) * kMixRate + s.carry;
    size_t frames = static_cast<size_t>(total / ticksPerSecond);
    s.carry = total % ticksPerSecond;
    // After a long stall the sound goes on from where it was instead of catching up, so the carry
    // is dropped with the rest.
    if (frames > kMaxFramesPerUpdate) {
        frames = kMaxFramesPerUpdate;
        s.carry = 0;
    }
    if (frames) s.mix(frames);
    return FMOD_OK;
}

FMOD_RESULT EventSystem::getSystemObject(System** system) {
    // The low-level system is a member of this one and lives exactly as long.
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = &impl(this).system;
    return FMOD_OK;
}

FMOD_RESULT EventSystem::getVersion(unsigned int* version) {
    if (!version) return FMOD_ERR_INVALID_PARAM;
    *version = kVersion;
    return FMOD_OK;
}

FMOD_RESULT EventSystem::setMediaPath(const char* path) {
    impl(this).media_path = path ? path : "";
    return FMOD_OK;
}

// project may be null when the caller looks the project up later; given, it is null unless the
// load succeeded. The load info is not read.
FMOD_RESULT EventSystem::load(const char* name, FMOD_EVENT_LOADINFO*, EventProject** project) {
    if (!name || !*name) return FMOD_ERR_INVALID_PARAM;
    if (project) *project = nullptr;
    EventSystemImpl& s = impl(this);
    if (!s.initialised) return FMOD_ERR_UNINITIALIZED;
    ProjectImpl* loaded = nullptr;
    const FMOD_RESULT result = s.loadProject(name, &loaded);
    if (result == FMOD_OK && project) *project = loaded;
    return result;
}

// Goes from the last loaded project to the first. Sounds and channels of the low-level system are
// not touched.
FMOD_RESULT EventSystem::unload() {
    EventSystemImpl& s = impl(this);
    while (!s.projects.empty()) s.releaseProject(s.projects.back().get());
    return FMOD_OK;
}

FMOD_RESULT EventSystem::getProject(const char* name, EventProject** project) {
    if (!name || !project) return FMOD_ERR_INVALID_PARAM;
    *project = nullptr;
    for (auto& p : impl(this).projects) {
        if (p->name == name) *project = p.get();
    }
    return *project ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventSystem::getProjectByIndex(int index, EventProject** project) {
    auto& list = impl(this).projects;
    if (!project || index < 0 || index >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    *project = list[static_cast<size_t>(index)].get();
    return FMOD_OK;
}

FMOD_RESULT EventSystem::getNumReverbPresets(int* numpresets) {
    if (!numpresets) return FMOD_ERR_INVALID_PARAM;
    *numpresets = 0;
    for (const auto& p : impl(this).projects) *numpresets += static_cast<int>(p->reverbs.size());
    return FMOD_OK;
}

FMOD_RESULT EventSystem::getReverbPresetByIndex(int index, FMOD_REVERB_PROPERTIES*, char** name) {
    if (index < 0) return FMOD_ERR_INVALID_PARAM;
    for (const auto& p : impl(this).projects) {
        if (index < static_cast<int>(p->reverbs.size())) {
            if (name) *name = const_cast<char*>(p->reverbs[static_cast<size_t>(index)].c_str());
            return FMOD_OK;
        }
        // The projects' lists count as one long list: with two entries in the first project and
        // three in the second, index 3 becomes 1, the second entry of the second project.
        index -= static_cast<int>(p->reverbs.size());
    }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT EventSystem::getNumProjects(int* numprojects) {
    if (!numprojects) return FMOD_ERR_INVALID_PARAM;
    *numprojects = static_cast<int>(impl(this).projects.size());
    return FMOD_OK;
}

FMOD_RESULT EventSystem::getCategory(const char* name, EventCategory** category) {
    if (!name || !category) return FMOD_ERR_INVALID_PARAM;
    *category = impl(this).findCategory(name);
    return *category ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventSystem::getCategoryByIndex(int index, EventCategory** category) {
    if (!category) return FMOD_ERR_INVALID_PARAM;
    // -1 stands for the master category; indices from 0 count its direct children.
    if (index == -1) {
        *category = impl(this).master.get();
        return FMOD_OK;
    }
    return impl(this).master->getCategoryByIndex(index, category);
}

FMOD_RESULT EventSystem::getNumCategories(int* numcategories) {
    return impl(this).master->getNumCategories(numcategories);
}

FMOD_RESULT EventSystem::getGroup(const char* name, bool, EventGroup** group) {
    if (!name || !group) return FMOD_ERR_INVALID_PARAM;
    *group = nullptr;
    const std::string path = name;
    // Split at the first slash: the project's name before it, the path of groups after it. A name
    // without a slash cannot name a group and counts as a bad argument, not as a missing group.
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return FMOD_ERR_INVALID_PARAM;
    EventProject* project = nullptr;
    if (getProject(path.substr(0, slash).c_str(), &project) != FMOD_OK) return FMOD_ERR_EVENT_NOTFOUND;
    *group = impl(project).group(path.substr(slash + 1));
    return *group ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventSystem::getEvent(const char* name, FMOD_EVENT_MODE mode, Event** event) {
    if (!name || !event) return FMOD_ERR_INVALID_PARAM;
    *event = nullptr;
    const std::string path = name;
    // Split at the last slash: "p/a/door" is event "door" in group "p/a". Any failure to find the
    // group is reported as not found, while errors of the fetch itself are passed on as they are.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return FMOD_ERR_INVALID_PARAM;
    EventGroup* group = nullptr;
    if (getGroup(path.substr(0, slash).c_str(), false, &group) != FMOD_OK) return FMOD_ERR_EVENT_NOTFOUND;
    return group->getEvent(path.substr(slash + 1).c_str(), mode, event);
}

FMOD_RESULT EventSystem::set3DNumListeners(int numlisteners) {
    // At least one listener has to remain, since mix measures each 3-D voice from its nearest.
    // Shrinking drops the last listeners; growing adds ones with default attributes.
    if (numlisteners < 1 || numlisteners > kMaxListeners) return FMOD_ERR_INVALID_PARAM;
    impl(this).listeners.resize(static_cast<size_t>(numlisteners));
    return FMOD_OK;
}

FMOD_RESULT EventSystem::get3DNumListeners(int* numlisteners) {
    if (!numlisteners) return FMOD_ERR_INVALID_PARAM;
    *numlisteners = static_cast<int>(impl(this).listeners.size());
    return FMOD_OK;
}

FMOD_RESULT EventSystem::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                                 const FMOD_VECTOR* forward, const FMOD_VECTOR* up) {
    auto& list = impl(this).listeners;
    if (listener < 0 || listener >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    // All four vectors are checked before any is stored, so a refused call changes nothing. A null
    // vector leaves that attribute as it was.
    for (const FMOD_VECTOR* v : {pos, vel, forward, up}) {
        if (v && !finite(*v)) return FMOD_ERR_INVALID_PARAM;
    }
    Listener& l = list[static_cast<size_t>(listener)];
    if (pos) l.position = *pos;
    if (vel) l.velocity = *vel;
    if (forward) l.forward = *forward;
    if (up) l.up = *up;
    return FMOD_OK;
}

FMOD_RESULT EventSystem::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                                 FMOD_VECTOR* up) {
    auto& list = impl(this).listeners;
    if (listener < 0 || listener >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    const Listener& l = list[static_cast<size_t>(listener)];
    if (pos) *pos = l.position;
    if (vel) *vel = l.velocity;
    if (forward) *forward = l.forward;
    if (up) *up = l.up;
    return FMOD_OK;
}

// The project, its groups and definitions are destroyed inside this call, so the pointer and the
// groups got from it are dead afterwards.
FMOD_RESULT EventProject::release() {
    ProjectImpl& p = impl(this);
    p.system->releaseProject(&p);
    return FMOD_OK;
}

FMOD_RESULT EventProject::getInfo(FMOD_EVENT_PROJECTINFO* info) {
    if (!info) return FMOD_ERR_INVALID_PARAM;
    ProjectImpl& p = impl(this);
    *info = FMOD_EVENT_PROJECTINFO{};
    info->index = p.index;
    // The struct was cleared just before, so copying one byte less than the array keeps the name
    // terminated even when it is cut short.
    std::strncpy(info->name, p.name.c_str(), sizeof(info->name) - 1);
    std::vector<GroupImpl*> stack;
    for (auto& g : p.groups) stack.push_back(g.get());
    while (!stack.empty()) {
        GroupImpl* g = stack.back();
        stack.pop_back();
        for (auto& child : g->groups) stack.push_back(child.get());
        for (auto& e : g->events) {
            ++info->numevents;
            for (const Instance& inst : e->pool) {
                // An event fetched but not started counts as an instance and not as playing.
                if (inst.in_use) ++info->numinstances;
                if (inst.playing) ++info->numplayingevents;
            }
        }
    }
    return FMOD_OK;
}

FMOD_RESULT EventProject::getGroup(const char* name, bool, EventGroup** group) {
    if (!name || !group) return FMOD_ERR_INVALID_PARAM;
    *group = impl(this).group(name);
    return *group ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventProject::getGroupByIndex(int index, bool, EventGroup** group) {
    auto& list = impl(this).groups;
    if (!group || index < 0 || index >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    *group = list[static_cast<size_t>(index)].get();
    return FMOD_OK;
}

FMOD_RESULT EventProject::getNumGroups(int* numgroups) {
    if (!numgroups) return FMOD_ERR_INVALID_PARAM;
    *numgroups = static_cast<int>(impl(this).groups.size());
    return FMOD_OK;
}

FMOD_RESULT EventProject::getNumEvents(int* numevents) {
    FMOD_EVENT_PROJECTINFO info;
    getInfo(&info);
    if (!numevents) return FMOD_ERR_INVALID_PARAM;
    *numevents = info.numevents;
    return FMOD_OK;
}

FMOD_RESULT EventProject::loadSampleData(int*, int, char**, int, FMOD_EVENT_MODE) { return FMOD_OK; }

// Ends at once whatever the argument, without the events' fade-outs and without EVENTFINISHED.
// Slots fetched but silent are given up too, though their handles still answer until the slot is
// used again.
FMOD_RESULT EventProject::stopAllEvents(bool) {
    ProjectImpl& p = impl(this);
    std::vector<GroupImpl*> stack;
    for (auto& g : p.groups) stack.push_back(g.get());
    while (!stack.empty()) {
        GroupImpl* g = stack.back();
        stack.pop_back();
        for (auto& child : g->groups) stack.push_back(child.get());
        for (auto& e : g->events) {
            for (Instance& inst : e->pool) {
                if (inst.playing || inst.in_use) p.system->endInstance(*e, inst);
            }
        }
    }
    return FMOD_OK;
}

FMOD_RESULT EventProject::cancelAllLoads() { return FMOD_OK; }

FMOD_RESULT EventGroup::getInfo(int* index, char** name) {
    if (index) *index = impl(this).index;
    giveName(impl(this).name, name);
    return FMOD_OK;
}

FMOD_RESULT EventGroup::loadEventData(FMOD_EVENT_RESOURCE, FMOD_EVENT_MODE) { return FMOD_OK; }

// The handle merely names the event, so an info-only one will do, and all instances of that event
// are freed, not just the one it belongs to. An event of another group is refused.
FMOD_RESULT EventGroup::freeEventData(Event* event, bool) {
    GroupImpl& g = impl(this);
    if (event) {
        EventHandle* h = findEvent(event);
        if (!h) return FMOD_ERR_INVALID_HANDLE;
        if (h->def->group != &g) return FMOD_ERR_INVALID_PARAM;
        g.project->system->freeInstances(h->def);
        return FMOD_OK;
    }
    for (auto& e : g.events) g.project->system->freeInstances(e.get());
    return FMOD_OK;
}

FMOD_RESULT EventGroup::getGroup(const char* name, bool, EventGroup** group) {
    if (!name || !group) return FMOD_ERR_INVALID_PARAM;
    GroupImpl* at = &impl(this);
    // The path is relative to this group and may run down several levels; at becomes null at the
    // first part not found and stays null to the end.
    for (const std::string& part : splitPath(name)) at = at ? at->child(part) : nullptr;
    *group = at;
    return at ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventGroup::getGroupByIndex(int index, bool, EventGroup** group) {
    auto& list = impl(this).groups;
    if (!group || index < 0 || index >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    *group = list[static_cast<size_t>(index)].get();
    return FMOD_OK;
}

FMOD_RESULT EventGroup::getNumGroups(int* numgroups) {
    if (!numgroups) return FMOD_ERR_INVALID_PARAM;
    *numgroups = static_cast<int>(impl(this).groups.size());
    return FMOD_OK;
}

FMOD_RESULT EventGroup::getParentGroup(EventGroup** group) {
    // A group without a parent gives null together with FMOD_OK, so callers have to look at the
    // pointer and not the result.
    if (!group) return FMOD_ERR_INVALID_PARAM;
    *group = impl(this).parent;
    return FMOD_OK;
}

FMOD_RESULT EventGroup::getParentProject(EventProject** project) {
    if (!project) return FMOD_ERR_INVALID_PARAM;
    *project = impl(this).project;
    return FMOD_OK;
}

FMOD_RESULT EventGroup::getEvent(const char* name, FMOD_EVENT_MODE mode, Event** event) {
    if (!name || !event) return FMOD_ERR_INVALID_PARAM;
    *event = nullptr;
    EventDef* def = impl(this).event(name);
    if (!def) return FMOD_ERR_EVENT_NOTFOUND;
    // The error may be that of the fetch: a full pool that does not steal, or no memory.
    return systemOf(def).fetch(def, mode, event);
}

FMOD_RESULT EventGroup::getEventByIndex(int index, FMOD_EVENT_MODE mode, Event** event) {
    auto& list = impl(this).events;
    if (!event) return FMOD_ERR_INVALID_PARAM;
    *event = nullptr;
    if (index < 0 || index >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    EventDef* def = list[static_cast<size_t>(index)].get();
    return systemOf(def).fetch(def, mode, event);
}

FMOD_RESULT EventGroup::getNumEvents(int* numevents) {
    if (!numevents) return FMOD_ERR_INVALID_PARAM;
    *numevents = static_cast<int>(impl(this).events.size());
    return FMOD_OK;
}

FMOD_RESULT EventGroup::getState(FMOD_EVENT_STATE* state) {
    if (!state) return FMOD_ERR_INVALID_PARAM;
    *state = FMOD_EVENT_STATE_READY;
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getInfo(int* index, char** name) {
    if (index) *index = impl(this).index;
    giveName(impl(this).name, name);
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getCategory(const char* name, EventCategory** category) {
    if (!name || !category) return FMOD_ERR_INVALID_PARAM;
    CategoryImpl* at = &impl(this);
    for (const std::string& part : splitPath(name)) at = at ? at->child(part) : nullptr;
    *category = at;
    return at ? FMOD_OK : FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT EventCategory::getCategoryByIndex(int index, EventCategory** category) {
    auto& list = impl(this).children;
    if (!category || index < 0 || index >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    *category = list[static_cast<size_t>(index)].get();
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getNumCategories(int* numcategories) {
    if (!numcategories) return FMOD_ERR_INVALID_PARAM;
    *numcategories = static_cast<int>(impl(this).children.size());
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getParentCategory(EventCategory** category) {
    if (!category) return FMOD_ERR_INVALID_PARAM;
    *category = impl(this).parent;
    // Null for the master, again with FMOD_OK.
    return FMOD_OK;
}

FMOD_RESULT EventCategory::stopAllEvents() {
    // What plays in the category and below ends now; what starts afterwards plays.
    std::set<const CategoryImpl*> tree;
    // The category and all below it are collected first, since an event or channel knows only its
    // own category and not those above.
    std::vector<CategoryImpl*> stack{&impl(this)};
    while (!stack.empty()) {
        CategoryImpl* c = stack.back();
        stack.pop_back();
        tree.insert(c);
        for (auto& child : c->children) stack.push_back(child.get());
    }
    EventSystemImpl* system = impl(this).group.system;
    if (!system) return FMOD_OK;
    system->forEachEvent([&](EventDef& def) {
        if (!tree.count(def.category)) return;
        for (Instance& inst : def.pool) {
            // Ends without a fade and without EVENTFINISHED; a programmer sound still goes back
            // through the callback.
            if (inst.playing) system->endInstance(def, inst);
        }
    });
    for (auto& c : system->channels) {
        if (c->playing && tree.count(c->category)) c->playing = false;
    }
    return FMOD_OK;
}

// The setters of a category store a value that the mixer reads for its next block, where the
// change glides in over the ramp. Values out of range are clamped; NaN and infinities are refused,
// as a clamp would let a NaN through.
FMOD_RESULT EventCategory::setVolume(float volume) {
    if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
    impl(this).volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getVolume(float* volume) {
    if (!volume) return FMOD_ERR_INVALID_PARAM;
    *volume = impl(this).volume;
    return FMOD_OK;
}

FMOD_RESULT EventCategory::setPitch(float pitch) {
    if (!std::isfinite(pitch)) return FMOD_ERR_INVALID_PARAM;
    // Four octaves down or up at most for this category; it is added to the pitches of the event
    // and instance.
    impl(this).pitch = std::clamp(pitch, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getPitch(float* pitch) {
    if (!pitch) return FMOD_ERR_INVALID_PARAM;
    *pitch = impl(this).pitch;
    return FMOD_OK;
}

FMOD_RESULT EventCategory::setPaused(bool paused) {
    impl(this).paused = paused;
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getPaused(bool* paused) {
    if (!paused) return FMOD_ERR_INVALID_PARAM;
    *paused = impl(this).paused;
    return FMOD_OK;
}

FMOD_RESULT EventCategory::setMute(bool mute) {
    impl(this).muted = mute;
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getMute(bool* mute) {
    if (!mute) return FMOD_ERR_INVALID_PARAM;
    *mute = impl(this).muted;
    return FMOD_OK;
}

FMOD_RESULT EventCategory::getChannelGroup(ChannelGroup** channelgroup) {
    if (!channelgroup) return FMOD_ERR_INVALID_PARAM;
    *channelgroup = &impl(this).group;
    return FMOD_OK;
}

// Event handles: an info-only handle answers queries and refuses to play.
#define EVENT_HANDLE(h)                            \
    EventHandle* h##_live = findEvent(this);       \
    if (!h##_live) return FMOD_ERR_INVALID_HANDLE; \
    EventHandle& h = *h##_live
// Both macros return from the method that uses them, so they stand before any change of state. The
// info-only handle has slot -1 and no instance; methods that can answer from the definition alone
// use EVENT_HANDLE and take it too.
#define EVENT_INSTANCE(h, inst)                     \
    EVENT_HANDLE(h);                                \
    if (h.slot < 0) return FMOD_ERR_EVENT_INFOONLY; \
    Instance* inst = h.instance()

// Ends the sound without a fade and makes the handle stale, while the slot stays charged to the
// memory pool for the next fetch. Both arguments are ignored.
FMOD_RESULT Event::release(bool, bool) {
    EVENT_INSTANCE(h, inst);
    systemOf(h.def).endInstance(*h.def, *inst);
    EventSystemImpl::retireInstance(*inst);
    return FMOD_OK;
}

FMOD_RESULT Event::start() {
    EVENT_INSTANCE(h, inst);
    // A loop that is sounding goes on where it is: callers that hold a loop start it every frame, and cutting
    // it back to its first sample each time would sound the frame rate instead of the loop. A one-shot, or a
    // loop already keyed off, starts again from its beginning.
    // One fading out after a stop comes back from where its fade stands.
    if (inst->playing && h.def->loop && !inst->keyed_off) {
        // Back to full gain; the kept gains of the last block stand, so the mixer glides up from
        // the faded level instead of jumping.
        if (inst->fade_out >= 0.0f) inst->fade_out = -1.0f;
        return FMOD_OK;
    }
    inst->fade_out = -1.0f;
    EventSystemImpl& system = systemOf(h.def);
    // A restart gives back the sound of the earlier run before it asks for a new one, so creates
    // and releases stay paired.
    system.releaseProgrammerSound(*h.def, *inst);
    // An event that finished gave up its slot; starting it again through its old handle claims the
    // slot back.
    inst->in_use = true;
    inst->playing = true;
    inst->keyed_off = false;
    inst->cursor = 0.0;
    // No last gains, so the attack is not softened by a ramp.
    inst->mixed_left = inst->mixed_right = -1.0f;
    if (!h.def->programmer.empty() && inst->callback) {
        FMOD::Sound* given = nullptr;
        const FMOD_RESULT r = inst->callback(this, FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_CREATE,
                                             const_cast<char*>(h.def->programmer.c_str()), &given, inst->userdata);
        // Only a sound of this system that has finished opening can play; anything else stays silent.
        auto known = std::find_if(system.sounds.begin(), system.sounds.end(), [&](const std::unique_ptr<SoundImpl>& s) {
            // The pointer is compared by address only, so one that this system does not know is
            // never followed. Subsounds count as known through the sound that holds them.
            if (s.get() == given) return true;
            for (const auto& sub : s->subsounds) {
                if (sub.get() == given) return true;
            }
            return false;
        });
        if (r == FMOD_OK && given && known != system.sounds.end()) {
            SoundImpl* sound = static_cast<SoundImpl*>(given);
            if (sound->settle() == FMOD_OPENSTATE_READY && !sound->pcm.samples.empty()) inst->programmer_sound = sound;
        }
        // Leaving the pointer null is allowed and stays quiet; only a sound that was given and
        // cannot be used is logged.
        if (!inst->programmer_sound && r == FMOD_OK && given) {
            logError("event \"" + h.def->name + "\": the programmer sound handed over cannot be played");
        }
    }
    // Comes after the request for the sound. A start that merely lets a sounding loop go on
    // returned earlier and sends neither callback.
    if (inst->callback) inst->callback(this, FMOD_EVENT_CALLBACKTYPE_EVENTSTARTED, nullptr, nullptr, inst->userdata);
    return FMOD_OK;
}

FMOD_RESULT Event::stop(bool immediate) {
    EVENT_INSTANCE(h, inst);
    // An event with a fade-out time that is told to stop when it may fades out over it and ends then.
    if (!immediate && inst->playing && h.def->fade_out_ms > 0.0f) {
        // A second stop during the fade does not begin it again. The fade advances only as blocks
        // are mixed, and at its end the mixer ends the instance and sends EVENTFINISHED, which the
        // immediate way below does not.
        if (inst->fade_out < 0.0f) inst->fade_out = 1.0f;
        return FMOD_OK;
    }
    systemOf(h.def).endInstance(*h.def, *inst);
    return FMOD_OK;
}

FMOD_RESULT Event::getInfo(int* index, char** name, FMOD_EVENT_INFO* info) {
    EVENT_HANDLE(h);
    Instance* inst = h.instance();
    if (index) *index = h.def->index;
    giveName(h.def->name, name);
    if (info) {
        // These two fields are input from the caller, so they are saved over the clearing of the
        // struct.
        FMOD_EVENT_WAVEBANKINFO* banks = info->wavebankinfo;
        const int maxBanks = info->maxwavebanks;
        *info = FMOD_EVENT_INFO{};
        info->wavebankinfo = banks;
        info->maxwavebanks = maxBanks;
        if (h.def->sound) {
            const DecodedSound& s = *h.def->sound;
            // Multiplied before dividing to keep the milliseconds: 22050 frames at 44100 Hz give
            // 500.
            info->lengthms = static_cast<int>(s.frames() * 1000 / static_cast<size_t>(s.sample_rate));
            info->memoryused = static_cast<int>(s.samples.size() * sizeof(float));
            if (banks && maxBanks > 0) {
                banks[0] = FMOD_EVENT_WAVEBANKINFO{};
                std::strncpy(banks[0].name, h.def->group->project->name.c_str(), sizeof(banks[0].name) - 1);
                banks[0].samplememory = static_cast<unsigned int>(info->memoryused);
                banks[0].type = h.def->streamed ? kWavebankStream : kWavebankDecompressed;
            }
        }
        // The info-only handle has no instance, so position, playing state and audibility stay
        // zero for it, while the count of instances below covers the whole event.
        if (inst) {
            info->positionms = h.def->sound ? static_cast<int>(inst->cursor * 1000.0 / h.def->sound->sample_rate) : 0;
            info->channelsplaying = inst->playing ? 1 : 0;
            info->audibility = systemOf(h.def).audibility(*h.def, *inst);
        }
        for (const Instance& i : h.def->pool) info->instancesactive += i.in_use ? 1 : 0;
    }
    return FMOD_OK;
}

FMOD_RESULT Event::getState(FMOD_EVENT_STATE* state) {
    if (!state) return FMOD_ERR_INVALID_PARAM;
    EVENT_HANDLE(h);
    // The shared information handle is ready at all times, whatever the event's instances are
    // doing.
    if (h.slot < 0) {
        *state = FMOD_EVENT_STATE_READY | FMOD_EVENT_STATE_INFOONLY;
        return FMOD_OK;
    }
    Instance* inst = h.instance();
    // A playing event is playing with its channels active; "ready" is for one that waits to start.
    *state = inst->playing ? FMOD_EVENT_STATE_PLAYING | FMOD_EVENT_STATE_CHANNELSACTIVE : FMOD_EVENT_STATE_READY;
    return FMOD_OK;
}

FMOD_RESULT Event::getParentGroup(EventGroup** group) {
    if (!group) return FMOD_ERR_INVALID_PARAM;
    EVENT_HANDLE(h);
    *group = h.def->group;
    return FMOD_OK;
}

FMOD_RESULT Event::getCategory(EventCategory** category) {
    if (!category) return FMOD_ERR_INVALID_PARAM;
    EVENT_HANDLE(h);
    *category = h.def->category;
    return FMOD_OK;
}

// The result is the event's handle value marked as its channel group, not a pointer to an object,
// so it goes stale together with the event.
FMOD_RESULT Event::getChannelGroup(ChannelGroup** channelgroup) {
    if (!channelgroup) return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    EVENT_INSTANCE(h, inst);
    (void)inst;
    *channelgroup = asHandle<ChannelGroup>(handlePart(handleValue(this), HandlePart::ChannelGroup));
    return FMOD_OK;
}

// Belongs to this instance until the slot is fetched anew, which clears it. An event with a
// programmer sound needs it before start, as the sound is asked for there.
FMOD_RESULT Event::setCallback(FMOD_EVENT_CALLBACK callback, void* userdata) {
    EVENT_INSTANCE(h, inst);
    inst->callback = callback;
    inst->userdata = userdata;
    return FMOD_OK;
}

FMOD_RESULT Event::getParameter(const char* name, EventParameter** parameter) {
    if (!name || !parameter) return FMOD_ERR_INVALID_PARAM;
    *parameter = nullptr;
    EVENT_HANDLE(h);
    for (size_t i = 0; i < h.def->params.size(); ++i) {
        if (h.def->params[i].name == name) return getParameterByIndex(static_cast<int>(i), parameter);
    }
    return FMOD_ERR_EVENT_NOTFOUND;
}

// The parameter's handle is the event's value with the index packed in, so there is nothing to
// free and it goes stale with the event. The index is checked here, because later calls use it
// without checking.
FMOD_RESULT Event::getParameterByIndex(int index, EventParameter** parameter) {
    if (!parameter) return FMOD_ERR_INVALID_PARAM;
    *parameter = nullptr;
    EVENT_HANDLE(h);
    if (index < 0 || index >= static_cast<int>(h.def->params.size())) return FMOD_ERR_INVALID_PARAM;
    *parameter = asHandle<EventParameter>(handlePart(handleValue(this), HandlePart::Parameter, index));
    return FMOD_OK;
}

FMOD_RESULT Event::getNumParameters(int* numparameters) {
    if (!numparameters) return FMOD_ERR_INVALID_PARAM;
    EVENT_HANDLE(h);
    *numparameters = static_cast<int>(h.def->params.size());
    return FMOD_OK;
}

// Only the project's own properties can be found by name; built-in ones are read by index.
FMOD_RESULT Event::getProperty(const char* propertyname, void* value, bool this_instance) {
    if (!propertyname || !value) return FMOD_ERR_INVALID_PARAM;
    EVENT_HANDLE(h);
    for (size_t i = 0; i < h.def->user_properties.size(); ++i) {
        if (h.def->user_properties[i].first == propertyname) {
            return getPropertyByIndex(FMOD_EVENTPROPERTY_USER_BASE + static_cast<int>(i), value, this_instance);
        }
    }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Event::getPropertyByIndex(int propertyindex, void* value, bool this_instance) {
    if (!value) return FMOD_ERR_INVALID_PARAM;
    EVENT_HANDLE(h);
    // Read in place: the definition holds the instance pool and names, too much to copy on every query.
    const EventDef& d = *h.def;
    float volume = d.volume, minDistance = d.min_distance, maxDistance = d.max_distance, doppler = d.doppler;
    // With this_instance the instance's values win where they are set; otherwise, and through the
    // info-only handle, the event's own are given.
    if (const Instance* inst = h.instance(); inst && this_instance) {
        volume = own(inst->property_volume, volume);
        minDistance = own(inst->min_distance, minDistance);
        maxDistance = own(inst->max_distance, maxDistance);
        doppler = own(inst->doppler, doppler);
    }
    // The caller's pointer has to match the property: a const char* for the name, an int for
    // priority, playbacks, behaviour and one-shot, and a float for the rest.
    auto asFloat = [&](float v) { *static_cast<float*>(value) = v; };
    auto asInt = [&](int v) { *static_cast<int*>(value) = v; };
    switch (propertyindex) {
    case FMOD_EVENTPROPERTY_NAME: *static_cast<const char**>(value) = d.name.c_str(); break;
    case FMOD_EVENTPROPERTY_VOLUME: asFloat(volume); break;
    case FMOD_EVENTPROPERTY_PITCH: asFloat(d.pitch); break;
    case FMOD_EVENTPROPERTY_PRIORITY: asInt(d.priority); break;
    case FMOD_EVENTPROPERTY_MAX_PLAYBACKS: asInt(d.max_playbacks); break;
    case FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR: asInt(d.behavior); break;
    case FMOD_EVENTPROPERTY_3D_MINDISTANCE: asFloat(minDistance); break;
    case FMOD_EVENTPROPERTY_3D_MAXDISTANCE: asFloat(maxDistance); break;
    case FMOD_EVENTPROPERTY_3D_DOPPLERSCALE: asFloat(doppler); break;
    case FMOD_EVENTPROPERTY_ONESHOT: asInt(d.oneshot ? 1 : 0); break;
    case FMOD_EVENTPROPERTY_SPEAKER_L:
    case FMOD_EVENTPROPERTY_SPEAKER_C:
    case FMOD_EVENTPROPERTY_SPEAKER_R:
    case FMOD_EVENTPROPERTY_SPEAKER_LS:
    case FMOD_EVENTPROPERTY_SPEAKER_RS:
    case FMOD_EVENTPROPERTY_SPEAKER_LR:
    case FMOD_EVENTPROPERTY_SPEAKER_RR:
    case FMOD_EVENTPROPERTY_SPEAKER_LFE: {
        const Instance* inst = this_instance ? h.instance() : nullptr;
        // Events have no speaker levels of their own, so a level not set on the instance reads as
        // 1.
        asFloat(inst ? own(inst->speaker[propertyindex - FMOD_EVENTPROPERTY_SPEAKER_L], 1.0f) : 1.0f);
        break;
    }
    default: {
        // User properties follow the built-in ones: index 53 is the project's first, 54 its
        // second. Built-in indices without a case above come out negative here and are refused.
        const int user = propertyindex - FMOD_EVENTPROPERTY_USER_BASE;
        if (user < 0 || user >= static_cast<int>(d.user_properties.size())) return FMOD_ERR_INVALID_PARAM;
        asFloat(d.user_properties[static_cast<size_t>(user)].second);
    }
    }
    return FMOD_OK;
}

// Only these properties can be set, and only for one instance.
FMOD_RESULT Event::setProperty(const char*, void*, bool) { return FMOD_ERR_UNSUPPORTED; }

FMOD_RESULT Event::setPropertyByIndex(int propertyindex, void* value, bool this_instance) {
    if (!value) return FMOD_ERR_INVALID_PARAM;
    EVENT_INSTANCE(h, inst);
    if (!this_instance) return FMOD_ERR_UNSUPPORTED;
    const float v = *static_cast<const float*>(value);
    // Negative values are refused because they mark a value as not set; see own.
    if (!std::isfinite(v) || v < 0.0f) return FMOD_ERR_INVALID_PARAM;
    switch (propertyindex) {
    case FMOD_EVENTPROPERTY_VOLUME: inst->property_volume = std::min(v, 1.0f); break;
    // Kept above zero: the falloff multiplies by the minimum over the distance, so a minimum of
    // zero would silence the event everywhere.
    case FMOD_EVENTPROPERTY_3D_MINDISTANCE: inst->min_distance = std::max(v, 1e-3f); break;
    case FMOD_EVENTPROPERTY_3D_MAXDISTANCE: inst->max_distance = v; break;
    case FMOD_EVENTPROPERTY_3D_DOPPLERSCALE: inst->doppler = v; break;
    case FMOD_EVENTPROPERTY_SPEAKER_L:
    case FMOD_EVENTPROPERTY_SPEAKER_C:
    case FMOD_EVENTPROPERTY_SPEAKER_R:
    case FMOD_EVENTPROPERTY_SPEAKER_LS:
    case FMOD_EVENTPROPERTY_SPEAKER_RS:
    case FMOD_EVENTPROPERTY_SPEAKER_LR:
    case FMOD_EVENTPROPERTY_SPEAKER_RR:
    case FMOD_EVENTPROPERTY_SPEAKER_LFE:
        inst->speaker[propertyindex - FMOD_EVENTPROPERTY_SPEAKER_L] = std::min(v, 1.0f);
        break;
    default: return FMOD_ERR_UNSUPPORTED;
    }
    return FMOD_OK;
}

// The orientation is not kept, and get3DAttributes answers (0, 0, 1) for it. A refused vector
// leaves both attributes as they were.
FMOD_RESULT Event::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity, const FMOD_VECTOR*) {
    EVENT_INSTANCE(h, inst);
    if ((position && !finite(*position)) || (velocity && !finite(*velocity))) return FMOD_ERR_INVALID_PARAM;
    if (position) inst->position = *position;
    if (velocity) inst->velocity = *velocity;
    return FMOD_OK;
}

FMOD_RESULT Event::get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity, FMOD_VECTOR* orientation) {
    EVENT_INSTANCE(h, inst);
    if (position) *position = inst->position;
    if (velocity) *velocity = inst->velocity;
    if (orientation) *orientation = FMOD_VECTOR{0, 0, 1};
    return FMOD_OK;
}

FMOD_RESULT Event::setVolume(float volume) {
    EVENT_INSTANCE(h, inst);
    if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
    // Separate from the volume property: the two are multiplied in the mix, so 0.5 in each gives
    // 0.25.
    inst->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Event::getVolume(float* volume) {
    if (!volume) return FMOD_ERR_INVALID_PARAM;
    EVENT_INSTANCE(h, inst);
    *volume = inst->volume;
    return FMOD_OK;
}

FMOD_RESULT Event::setPitch(float pitch) {
    EVENT_INSTANCE(h, inst);
    if (!std::isfinite(pitch)) return FMOD_ERR_INVALID_PARAM;
    inst->pitch = std::clamp(pitch, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Event::getPitch(float* pitch) {
    if (!pitch) return FMOD_ERR_INVALID_PARAM;
    EVENT_INSTANCE(h, inst);
    *pitch = inst->pitch;
    return FMOD_OK;
}

// Holds the sound's position and a running fade in the mix; the event keeps its slot and still
// counts as playing.
FMOD_RESULT Event::setPaused(bool paused) {
    EVENT_INSTANCE(h, inst);
    inst->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Event::getPaused(bool* paused) {
    if (!paused) return FMOD_ERR_INVALID_PARAM;
    EVENT_INSTANCE(h, inst);
    *paused = inst->paused;
    return FMOD_OK;
}

FMOD_RESULT Event::setMute(bool mute) {
    EVENT_INSTANCE(h, inst);
    inst->muted = mute;
    return FMOD_OK;
}

FMOD_RESULT Event::getMute(bool* mute) {
    if (!mute) return FMOD_ERR_INVALID_PARAM;
    EVENT_INSTANCE(h, inst);
    *mute = inst->muted;
    return FMOD_OK;
}
#undef EVENT_INSTANCE
#undef EVENT_HANDLE

// The index comes out of the handle value itself. inst is null for a parameter taken from an
// info-only event, so each method either refuses that case or answers from the definition.
#define PARAM_INSTANCE(p, inst)                         \
    EventHandle* p##_owner = findEvent(this);           \
    if (!p##_owner) return FMOD_ERR_INVALID_HANDLE;     \
    const ParamRef p{p##_owner, handleParameter(this)}; \
    Instance* inst = p.owner->instance()

FMOD_RESULT EventParameter::getInfo(int* index, char** name) {
    PARAM_INSTANCE(p, inst);
    (void)inst;
    if (index) *index = p.index;
    giveName(p.owner->def->params[static_cast<size_t>(p.index)].name, name);
    return FMOD_OK;
}

FMOD_RESULT EventParameter::getRange(float* rangemin, float* rangemax) {
    PARAM_INSTANCE(p, inst);
    (void)inst;
    const ParamDef& d = p.owner->def->params[static_cast<size_t>(p.index)];
    if (rangemin) *rangemin = d.min;
    if (rangemax) *rangemax = d.max;
    return FMOD_OK;
}

FMOD_RESULT EventParameter::setValue(float value) {
    PARAM_INSTANCE(p, inst);
    if (!inst) return FMOD_ERR_EVENT_INFOONLY;
    if (!std::isfinite(value)) return FMOD_ERR_INVALID_PARAM;
    const size_t i = static_cast<size_t>(p.index);
    const ParamDef& d = p.owner->def->params[i];
    // The clamped value is stored as the target in any case and copied to the value at once only
    // without a seek speed; otherwise the mixer moves it there block by block.
    inst->param_targets[i] = std::clamp(value, d.min, d.max);
    if (!(inst->param_seek_speeds[i] > 0.0f)) inst->params[i] = inst->param_targets[i];
    return FMOD_OK;
}

FMOD_RESULT EventParameter::setSeekSpeed(float value) {
    PARAM_INSTANCE(p, inst);
    if (!inst) return FMOD_ERR_EVENT_INFOONLY;
    if (!std::isfinite(value) || value < 0.0f) return FMOD_ERR_INVALID_PARAM;
    // Setting the speed to 0 halfway leaves the value where it stands; the next setValue then
    // moves it at once.
    inst->param_seek_speeds[static_cast<size_t>(p.index)] = value;
    return FMOD_OK;
}

FMOD_RESULT EventParameter::getSeekSpeed(float* value) {
    if (!value) return FMOD_ERR_INVALID_PARAM;
    PARAM_INSTANCE(p, inst);
    *value = inst ? inst->param_seek_speeds[static_cast<size_t>(p.index)] : 0.0f;
    return FMOD_OK;
}

FMOD_RESULT EventParameter::getValue(float* value) {
    if (!value) return FMOD_ERR_INVALID_PARAM;
    PARAM_INSTANCE(p, inst);
    *value = inst ? inst->params[static_cast<size_t>(p.index)] : p.owner->def->params[static_cast<size_t>(p.index)].min;
    return FMOD_OK;
}

FMOD_RESULT EventParameter::keyOff() {
    PARAM_INSTANCE(p, inst);
    if (!inst) return FMOD_ERR_EVENT_INFOONLY;
    // One flag for the whole instance, whichever parameter it is called on. The mixer stops
    // wrapping the cursor, so the sound plays on past the loop end to its own end; the next start
    // that begins anew clears the flag.
    inst->keyed_off = true;
    return FMOD_OK;
}
#undef PARAM_INSTANCE

// The network tweaking interface would listen on a port; this build opens no socket.
FMOD_RESULT NetEventSystem_Init(EventSystem*, unsigned short) { return FMOD_ERR_UNSUPPORTED; }
FMOD_RESULT NetEventSystem_Shutdown() { return FMOD_OK; }
}  // namespace FMOD
