// Memory accounting, file access, the low-level system, sounds, channels and
// the channel groups of the categories.
#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>

#include "FmodInternal.h"
#include "platform_fmod/Testing.h"

namespace platform::fmod {
namespace {
// Implements the public sound calls by casting each interface pointer to its own object, except
// that channels and channel groups may be handle numbers, which are recognised first and answered
// by the event they belong to. A sound's bytes come from the game's file callbacks or from disk,
// are decoded into float samples, and are counted against the pool when the sound object takes
// them over. Non-blocking opens read and decode on the loader thread, but the take-over waits for
// a later call on the caller's thread, so the memory counters and the system's lists stay with
// that thread. Sounds, channels and effect units are owned by lists in the event system, and the
// game holds plain pointers into them. Releasing one must therefore first clear what still points
// to it.
constexpr unsigned int kReadChunk = 65536;
// Upper bound on the size the open callback reports, checked before the buffer is sized to it.
constexpr unsigned int kMaxFileBytes = 1u << 30;
constexpr unsigned int kLowLevelVersion = 0x00044400;

size_t g_pool_size = 0;  // 0: no pool given, nothing is refused
// Bytes counted now and the highest count reached. Neither has a lock: the loader thread only
// decodes, and counting is left to settle() and createSound on the caller's thread.
size_t g_current = 0;
size_t g_max = 0;

// Copies as much of the name as fits and ends it with a zero: with a length of 4, "hello" becomes
// "hel". A null buffer or a length of zero or less leaves the output untouched.
void copyName(const std::string& name, char* out, int length) {
    if (!out || length <= 0) return;
    const size_t n = std::min(name.size(), static_cast<size_t>(length - 1));
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}
}  // namespace

void logError(const std::string& message) { std::fprintf(stderr, "FMOD stand-in: %s\n", message.c_str()); }

// Counts the bytes, or refuses and leaves the counters unchanged. Nothing is allocated here, so a
// caller that gets true must hand the same amount back through returnMemory.
bool reserveMemory(size_t bytes) {
    // The pool may be set after memory was already counted, so the current count is capped before
    // the subtraction; unsigned arithmetic would otherwise wrap to a huge remainder. With a pool
    // of 1000 and 900 in use, 100 more fit and 101 do not; with 1200 in use, nothing but a request
    // of 0 passes.
    if (g_pool_size && bytes > g_pool_size - std::min(g_current, g_pool_size)) return false;
    g_current += bytes;
    g_max = std::max(g_max, g_current);
    return true;
}

// Stops at zero instead of wrapping when more is returned than is counted.
void returnMemory(size_t bytes) { g_current -= std::min(bytes, g_current); }

FMOD_RESULT SystemImpl::readFile(const std::string& path, std::vector<uint8_t>& bytes) const {
    return readFileWith(FileCallbacks{open, close, read}, path, bytes);
}

// Works from a copy of the callbacks and touches no system object, so it can run on either thread.
// On failure the bytes are left empty.
FMOD_RESULT readFileWith(const FileCallbacks& callbacks, const std::string& path, std::vector<uint8_t>& bytes) {
    const auto open = callbacks.open;
    const auto close = callbacks.close;
    const auto read = callbacks.read;
    // Clearing keeps the vector's capacity, which is what lets a buffer passed in again avoid a
    // new allocation.
    bytes.clear();
    if (!open) {
        std::ifstream file(path, std::ios::binary);
        if (!file) return FMOD_ERR_FILE_NOTFOUND;
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return FMOD_OK;
    }
    unsigned int size = 0;
    void* handle = nullptr;
    void* userdata = nullptr;
    // Whatever error the open callback gives, the caller sees a missing file, and close is not
    // called because nothing was opened.
    if (open(path.c_str(), 0, &size, &handle, &userdata) != FMOD_OK) return FMOD_ERR_FILE_NOTFOUND;
    FMOD_RESULT result = FMOD_OK;
    if (size > kMaxFileBytes) {
        logError(path + ": too large");
        result = FMOD_ERR_FILE_BAD;
    } else {
        bytes.resize(size);
        unsigned int at = 0;
        // Reads in chunks until the reported size is reached: 150000 bytes take requests of 65536,
        // 65536 and 18928. A size of 0 skips the loop and succeeds with no bytes.
        while (at < size) {
            unsigned int got = 0;
            const FMOD_RESULT r = read(handle, bytes.data() + at, std::min(kReadChunk, size - at), &got, userdata);
            // Counted before the result is looked at, since the last bytes may arrive together
            // with an end-of-file result. The cap keeps the position within the buffer even if the
            // callback reports more than was asked for.
            at += std::min(got, size - at);
            // A successful read of nothing also ends the loop, which would otherwise spin forever.
            // Whether the end came too early is decided after the loop.
            if (r == FMOD_ERR_FILE_EOF || (r == FMOD_OK && got == 0)) break;
            if (r != FMOD_OK) {
                result = FMOD_ERR_FILE_BAD;
                break;
            }
        }
        if (result == FMOD_OK && at != size) {
            logError(path + ": ends before its size");
            result = FMOD_ERR_FILE_BAD;
        }
    }
    // Reached after a failed read or an oversized file too, so an opened handle is closed on each
    // path.
    if (close) close(handle, userdata);
    if (result != FMOD_OK) bytes.clear();
    return result;
}

// Multiplies the volumes from this category up to the root: 0.5 under a parent at 0.8 gives 0.4.
// One muted ancestor silences the whole branch, whatever the volumes are.
float CategoryImpl::effectiveVolume() const {
    float v = 1.0f;
    for (const CategoryImpl* c = this; c; c = c->parent) {
        if (c->muted) return 0.0f;
        v *= c->volume;
    }
    return v;
}

// Pitch is an offset, so it adds up along the parents where volume multiplies; 0 leaves the
// parent's pitch as it is.
float CategoryImpl::effectivePitch() const {
    float p = 0.0f;
    for (const CategoryImpl* c = this; c; c = c->parent) p += c->pitch;
    return p;
}

// A pause on an ancestor holds the categories below it without changing their own flags, so
// lifting it brings back each one's own state.
bool CategoryImpl::effectivePaused() const {
    for (const CategoryImpl* c = this; c; c = c->parent) {
        if (c->paused) return true;
    }
    return false;
}

// Drops the work not yet begun, but waits for the item that is running, so destruction can take as
// long as one load. The thread does not exist if nothing was ever posted, hence the joinable test.
Loader::~Loader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the thread cannot test its wait condition, miss the change and
        // then sleep through the wake-up.
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Loader::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
        // The thread starts with the first post, so a system that opens nothing in the background
        // has none. It is created while the lock is held, and run() waits for that lock before it
        // looks at the queue.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void Loader::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: run() takes an item out before working on it, and busy_ covers
    // that time. Posted work must not call this itself, because it would wait for its own end.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

// The thread's loop. The lock is held except while an item runs, so posting never waits for a load
// to finish, and items run one at a time in the order they were posted.
void Loader::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested before the queue, so stopping wins over waiting work.
        if (stopping_) return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock that removed the item, so drain() cannot find the queue empty
        // and the loader idle in between.
        busy_ = true;
        lock.unlock();
        work();
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

namespace {
// Reads and decodes one sound file or bank; runs on the caller's thread or the loader's.
FMOD_RESULT openSoundFile(const FileCallbacks& files, const std::string& path, bool bank, std::vector<uint8_t>& bytes,
                          DecodedSound& pcm, std::vector<DecodedSound>& subsounds) {
    if (FMOD_RESULT r = readFileWith(files, path, bytes); r != FMOD_OK) return r;
    std::string error;
    // A bank fills the sub-sounds and a single file the samples; the other output is left as the
    // caller passed it.
    const bool ok = bank ? readSoundBank(bytes.data(), bytes.size(), subsounds, error)
                         : decodeSoundFile(bytes.data(), bytes.size(), pcm, error);
    if (!ok) {
        logError(path + ": " + error);
        return FMOD_ERR_FORMAT;
    }
    return FMOD_OK;
}

// Moves decoded sounds into a sound object and counts them against the pool.
FMOD_RESULT adoptDecoded(SoundImpl& sound, DecodedSound&& pcm, std::vector<DecodedSound>&& subsounds) {
    // Counts the samples' size as floats: 48000 samples of 4 bytes come to 192000. Names and the
    // objects themselves are not counted.
    size_t total = pcm.samples.size() * sizeof(float);
    for (const DecodedSound& d : subsounds) total += d.samples.size() * sizeof(float);
    // Reserved before anything is moved, so a refusal leaves the sound object unchanged.
    if (!reserveMemory(total)) return FMOD_ERR_MEMORY;
    sound.pcm = std::move(pcm);
    for (DecodedSound& d : subsounds) {
        auto sub = std::make_unique<SoundImpl>();
        sub->system = sound.system;
        sub->name = d.name;
        sub->parent = &sound;
        // The loop flag is copied once, here. setMode on a bank that is still loading therefore
        // reaches its sub-sounds, while a later call on the bank changes the bank alone.
        sub->loop = sound.loop;
        sub->memory = d.samples.size() * sizeof(float);
        sub->pcm = std::move(d);
        sound.subsounds.push_back(std::move(sub));
    }
    // The bank's figure includes its sub-sounds, and it is the one Sound::release returns. A
    // sub-sound's own figure is a share of it and must not be returned as well.
    sound.memory = total;
    return FMOD_OK;
}
}  // namespace

namespace {
// While set, settle() ignores finished jobs, so non-blocking sounds keep reporting that they are
// loading. The loader itself carries on.
std::atomic<bool> g_stall_opens{false};
}  // namespace

void stallSoundOpens(bool on) { g_stall_opens.store(on, std::memory_order_relaxed); }

namespace {
// Guards the witness function. The atomic flag beside it lets witnessCall leave without taking the
// lock when no witness is set.
std::mutex g_witness_mutex;
std::function<void(const char*)> g_witness;
std::atomic<bool> g_witnessed{false};
}  // namespace

// An empty function removes the witness, because the flag follows whether the function can be
// called.
void setCallWitness(std::function<void(const char* call)> witness) {
    std::lock_guard<std::mutex> hold(g_witness_mutex);
    g_witnessed.store(static_cast<bool>(witness), std::memory_order_relaxed);
    g_witness = std::move(witness);
}

void witnessCall(const char* call) {
    if (!g_witnessed.load(std::memory_order_relaxed)) return;
    std::function<void(const char*)> witness;
    {
        std::lock_guard<std::mutex> hold(g_witness_mutex);
        // The copy is called after the lock is let go, so a witness may itself call setCallWitness
        // without a deadlock.
        witness = g_witness;
    }
    if (witness) witness(call);
}

// The step that ends a non-blocking open. Calls that need the decoded data come here first, and
// the first one to find the job done moves the result in, counts it and drops the job; later calls
// just return the stored state. A sub-sound defers to its bank, which owns the load.
FMOD_OPENSTATE SoundImpl::settle() {
    if (parent) return parent->settle();
    if (!job) return state;
    if (g_stall_opens.load(std::memory_order_relaxed)) return state;
    // The job may hold the last reference to itself once the loader is done with it: keep it
    // alive until its lock is let go.
    const std::shared_ptr<LoadJob> held = job;
    std::lock_guard<std::mutex> lock(held->mutex);
    // The result fields may be read only once done is seen under the job's lock, as the loader
    // writes them all while holding it.
    if (!job->done) return state;
    // A load that decoded well can still fail here when the pool has no room, and the sound then
    // ends in the error state with no samples.
    open_result =
        job->result == FMOD_OK ? adoptDecoded(*this, std::move(job->pcm), std::move(job->subsounds)) : job->result;
    state = open_result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
    job.reset();
    return state;
}

// Looks at direct children only and compares the name exactly; null when there is none.
CategoryImpl* CategoryImpl::child(const std::string& childName) {
    for (auto& c : children) {
        if (c->name == childName) return c.get();
    }
    return nullptr;
}

}  // namespace platform::fmod

using namespace platform::fmod;

// Takes the pool's length as a limit for the counting and does nothing with the memory itself.
// What is already counted stays counted.
FMOD_RESULT F_API FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                         FMOD_MEMORY_REALLOCCALLBACK, FMOD_MEMORY_FREECALLBACK, FMOD_MEMORY_TYPE) {
    // A pool needs a positive length, a length needs a pool, and a pool excludes an allocation
    // callback. No pool and a length of 0 is valid and lifts the limit.
    if ((poolmem && poollen <= 0) || (!poolmem && poollen) || (poolmem && useralloc)) return FMOD_ERR_INVALID_PARAM;
    g_pool_size = poolmem ? static_cast<size_t>(poollen) : 0;
    return FMOD_OK;
}

FMOD_RESULT F_API FMOD_Memory_GetStats(int* currentalloced, int* maxalloced, bool) {
    constexpr size_t kIntMax = 0x7FFFFFFF;
    // The counters are wider than the int the interface returns, so larger figures are held at the
    // highest int instead of turning negative.
    if (currentalloced) *currentalloced = static_cast<int>(std::min(g_current, kIntMax));
    if (maxalloced) *maxalloced = static_cast<int>(std::min(g_max, kIntMax));
    return FMOD_OK;
}

FMOD_RESULT F_API FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL) { return FMOD_OK; }

namespace FMOD {
namespace {
// These casts hold only for real objects. A Channel or ChannelGroup pointer may be a handle
// number, so isHandleValue or eventOfPart must be asked before the cast result is used.
SystemImpl& lowLevelImpl(System* s) { return *static_cast<SystemImpl*>(s); }
SoundImpl& lowLevelImpl(Sound* s) { return *static_cast<SoundImpl*>(s); }
ChannelImpl& lowLevelImpl(Channel* c) { return *static_cast<ChannelImpl*>(c); }
ChannelGroupImpl& lowLevelImpl(ChannelGroup* g) { return *static_cast<ChannelGroupImpl*>(g); }
DSPImpl& lowLevelImpl(DSP* d) { return *static_cast<DSPImpl*>(d); }

// The plain channels playing in a category.
std::vector<ChannelImpl*> categoryChannels(const ChannelGroupImpl& group) {
    std::vector<ChannelImpl*> list;
    if (!group.system) return list;
    for (const auto& c : group.system->channels) {
        if (c->playing && c->sound && c->category == group.category) list.push_back(c.get());
    }
    return list;
}

// Removes the unit from its category's list as well as clearing its own pointer, so that the
// category never keeps a pointer to a unit that is about to go. Does nothing for an unattached
// unit.
void detach(DSPImpl& unit) {
    if (unit.attached) std::erase(unit.attached->dsps, &unit);
    unit.attached = nullptr;
}
}  // namespace

FMOD_RESULT System::setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings) {
    // The caller must fill in cbsize; a mismatch means its idea of the structure differs from the
    // one copied here.
    if (!settings || settings->cbsize != static_cast<int>(sizeof(FMOD_ADVANCEDSETTINGS))) return FMOD_ERR_INVALID_PARAM;
    lowLevelImpl(this).advanced = *settings;
    return FMOD_OK;
}

FMOD_RESULT System::getAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings) {
    if (!settings) return FMOD_ERR_INVALID_PARAM;
    *settings = lowLevelImpl(this).advanced;
    // The stored settings start zeroed, so the size is written here for callers that pass the
    // structure back to setAdvancedSettings.
    settings->cbsize = sizeof(FMOD_ADVANCEDSETTINGS);
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels) {
    if (numsoftwarechannels < 0) return FMOD_ERR_INVALID_PARAM;
    // The limit is fixed once the event system is initialised. Zero is accepted, and playSound
    // then refuses every plain channel.
    if (lowLevelImpl(this).events->initialised) return FMOD_ERR_INITIALIZED;
    lowLevelImpl(this).software_channels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels) {
    if (!numsoftwarechannels) return FMOD_ERR_INVALID_PARAM;
    *numsoftwarechannels = lowLevelImpl(this).software_channels;
    return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                  FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK, int blockalign) {
    // Either all four or none; a half-set file system could not read anything.
    const bool all = useropen && userclose && userread && userseek;
    const bool none = !useropen && !userclose && !userread && !userseek;
    // The asynchronous callbacks are ignored. A block alignment of -1 or more is accepted but not
    // stored.
    if ((!all && !none) || blockalign < -1) return FMOD_ERR_INVALID_PARAM;
    SystemImpl& s = lowLevelImpl(this);
    // Applies to later reads; a load already posted keeps the callbacks it copied.
    s.open = useropen;
    s.close = userclose;
    s.read = userread;
    s.seek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype) {
    if (filebuffersize == 0 ||
        (filebuffersizetype != FMOD_TIMEUNIT_MS && filebuffersizetype != FMOD_TIMEUNIT_PCM &&
         filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES && filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    lowLevelImpl(this).stream_buffer = filebuffersize;
    lowLevelImpl(this).stream_unit = filebuffersizetype;
    return FMOD_OK;
}

FMOD_RESULT System::getStreamBufferSize(unsigned int* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype) {
    if (filebuffersize) *filebuffersize = lowLevelImpl(this).stream_buffer;
    if (filebuffersizetype) *filebuffersizetype = lowLevelImpl(this).stream_unit;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) {
    // The distance factor must be above zero, while the other two may be zero.
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f) return FMOD_ERR_INVALID_PARAM;
    SystemImpl& s = lowLevelImpl(this);
    s.doppler_scale = dopplerscale;
    s.distance_factor = distancefactor;
    s.rolloff_scale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale) {
    const SystemImpl& s = lowLevelImpl(this);
    if (dopplerscale) *dopplerscale = s.doppler_scale;
    if (distancefactor) *distancefactor = s.distance_factor;
    if (rolloffscale) *rolloffscale = s.rolloff_scale;
    return FMOD_OK;
}

// Opens a file or bank at once or on the loader thread. The blocking way returns load errors
// directly; the non-blocking way returns FMOD_OK even for a missing file, and the failure shows
// later in the open state. On an error the output is null, provided it was given along with a
// name.
FMOD_RESULT System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO*, Sound** sound) {
    if (!name || !sound) return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    // In this mode the name would point to sound data, not to a path.
    if (mode & FMOD_OPENMEMORY) return FMOD_ERR_UNSUPPORTED;
    SystemImpl& s = lowLevelImpl(this);
    if (!s.events->initialised) return FMOD_ERR_UNINITIALIZED;
    std::string path = name;
    auto created = std::make_unique<SoundImpl>();
    created->system = s.events;
    created->name = path;
    created->loop = (mode & FMOD_LOOP_NORMAL) != 0;
    // Asking for "sfx/ui.fsb" opens "sfx/ui.soundbank" as a bank, while the sound keeps the name
    // it was asked by. The match is case-sensitive, and a bare ".fsb" is too short to count.
    const bool bank = path.size() > 4 && path.compare(path.size() - 4, 4, ".fsb") == 0;
    if (bank) path = path.substr(0, path.size() - 4) + ".soundbank";
    if (mode & FMOD_NONBLOCKING) {
        auto job = std::make_shared<LoadJob>();
        job->path = path;
        job->bank = bank;
        created->job = job;
        created->state = FMOD_OPENSTATE_LOADING;
        // Copied by value for the loader thread, so a later setFileSystem cannot change them in
        // the middle of a read.
        const FileCallbacks files{s.open, s.close, s.read};
        // The job is shared: a sound released before its load ends leaves the thread a job no one reads.
        s.loader.post([job, files] {
            // A buffer of its own: the system's bank_buffer is used by blocking opens on the
            // caller's thread and must not be shared with this one.
            std::vector<uint8_t> bytes;
            DecodedSound pcm;
            std::vector<DecodedSound> subsounds;
            // Reading and decoding run without the job's lock, so settle() on the caller's thread
            // is held up only for the short moves below.
            const FMOD_RESULT r = openSoundFile(files, job->path, job->bank, bytes, pcm, subsounds);
            std::lock_guard<std::mutex> lock(job->mutex);
            job->result = r;
            job->pcm = std::move(pcm);
            job->subsounds = std::move(subsounds);
            job->done = true;
        });
        *sound = created.get();
        // Moving the owner into the list does not move the object, so the pointer already given
        // out stays good.
        s.events->sounds.push_back(std::move(created));
        return FMOD_OK;
    }
    DecodedSound pcm;
    std::vector<DecodedSound> subsounds;
    if (FMOD_RESULT r =
            openSoundFile(FileCallbacks{s.open, s.close, s.read}, path, bank, s.bank_buffer, pcm, subsounds);
        r != FMOD_OK)
        return r;
    // If the pool refuses, the new object is destroyed on return and the output is still null.
    if (FMOD_RESULT r = adoptDecoded(*created, std::move(pcm), std::move(subsounds)); r != FMOD_OK) return r;
    *sound = created.get();
    s.events->sounds.push_back(std::move(created));
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) {
    // The stream flag changes nothing in createSound, so the whole sound is decoded into memory
    // like any other.
    return createSound(name, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Starts a plain channel in the master category; setChannelGroup can move it afterwards. The
// requested channel index is ignored, and the channel output may be null.
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX, Sound* sound, bool paused, Channel** channel) {
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    SystemImpl& s = lowLevelImpl(this);
    SoundImpl& snd = lowLevelImpl(sound);
    if (snd.settle() == FMOD_OPENSTATE_LOADING) return FMOD_ERR_NOTREADY;
    // This also catches a load that failed, since it left no samples.
    if (snd.pcm.samples.empty()) return FMOD_ERR_FORMAT;  // a bank plays through its sub-sounds
    auto& list = s.events->channels;
    // Sound::release empties a channel but leaves it in the list; it is removed here, and a
    // pointer the game kept to it ends with it.
    std::erase_if(list, [](const std::unique_ptr<ChannelImpl>& c) { return !c->playing && !c->sound; });
    // Only plain channels count towards this limit, not event instances.
    if (static_cast<int>(list.size()) >= s.software_channels) return FMOD_ERR_EVENT_FAILED;
    auto created = std::make_unique<ChannelImpl>();
    created->system = s.events;
    created->sound = &snd;
    created->category = s.events->master.get();
    created->playing = true;
    created->paused = paused;
    if (channel) *channel = created.get();
    list.push_back(std::move(created));
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup) {
    if (!channelgroup) return FMOD_ERR_INVALID_PARAM;
    *channelgroup = &lowLevelImpl(this).events->master->group;
    return FMOD_OK;
}

// Creates a unit that belongs to the event system until DSP::release and affects nothing until
// addDSP attaches it.
FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp) {
    if (!dsp) return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (type != FMOD_DSP_TYPE_LOWPASS && type != FMOD_DSP_TYPE_LOWPASS_SIMPLE && type != FMOD_DSP_TYPE_DISTORTION) {
        return FMOD_ERR_UNSUPPORTED;
    }
    auto unit = std::make_unique<DSPImpl>();
    unit->type = type;
    unit->system = lowLevelImpl(this).events;
    // The shared default of 5000 suits the low-pass types; distortion needs its own starting
    // value.
    if (type == FMOD_DSP_TYPE_DISTORTION) unit->params[0] = 0.5f;
    if (type == FMOD_DSP_TYPE_LOWPASS_SIMPLE) unit->params[0] = 5000.0f;
    *dsp = unit.get();
    lowLevelImpl(this).events->dsp_units.push_back(std::move(unit));
    return FMOD_OK;
}

FMOD_RESULT System::loadPlugin(const char* filename, unsigned int* handle, unsigned int) {
    if (handle) *handle = 0;
    // Building a string from a null pointer is not allowed, so a missing file name gets a
    // placeholder.
    logError(std::string("plug-ins are not loaded by this build: ") + (filename ? filename : "(null)"));
    return FMOD_ERR_PLUGIN;
}

FMOD_RESULT System::getVersion(unsigned int* version) {
    if (!version) return FMOD_ERR_INVALID_PARAM;
    *version = kLowLevelVersion;
    return FMOD_OK;
}

FMOD_RESULT System::getHardwareChannels(int* num2d, int* num3d, int* total) {
    if (num2d) *num2d = 0;
    if (num3d) *num3d = 0;
    if (total) *total = 0;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo) {
    if (!hi || !lo) return FMOD_ERR_INVALID_PARAM;
    // The 64-bit count of mixed frames is split into halves: 4294967301 gives a high part of 1 and
    // a low part of 5.
    const unsigned long long clock = lowLevelImpl(this).dsp_clock;
    *hi = static_cast<unsigned int>(clock >> 32);
    *lo = static_cast<unsigned int>(clock & 0xffffffffULL);
    return FMOD_OK;
}

// Counts plain channels and event instances by their playing flag alone, so paused and unheard
// ones are included.
FMOD_RESULT System::getChannelsPlaying(int* channels) {
    if (!channels) return FMOD_ERR_INVALID_PARAM;
    int playing = 0;
    for (const auto& c : lowLevelImpl(this).events->channels) playing += c->playing ? 1 : 0;
    for (const auto& p : lowLevelImpl(this).events->projects) {
        // Groups nest to any depth; the explicit stack visits each one once without recursion.
        std::vector<GroupImpl*> stack;
        for (auto& g : p->groups) stack.push_back(g.get());
        while (!stack.empty()) {
            GroupImpl* g = stack.back();
            stack.pop_back();
            for (auto& child : g->groups) stack.push_back(child.get());
            for (auto& e : g->events) {
                for (const Instance& inst : e->pool) playing += inst.playing ? 1 : 0;
            }
        }
    }
    *channels = playing;
    return FMOD_OK;
}

// Clears the users of the sound first, then returns its memory, and destroys it last. A load still
// under way has counted nothing yet, so nothing is returned for it.
FMOD_RESULT Sound::release() {
    SoundImpl& s = lowLevelImpl(this);
    if (s.parent) return FMOD_ERR_INVALID_PARAM;  // sub-sounds go with their bank
    // Fetched now because the sound itself is gone after the erase below.
    EventSystemImpl* sys = s.system;
    for (auto& c : sys->channels) {
        // Releasing a bank destroys its sub-sounds too, so channels playing one of them must let
        // go as well.
        if (c->sound == &s || (c->sound && c->sound->parent == &s)) {
            c->playing = false;
            c->sound = nullptr;
        }
    }
    // Events that play it as their programmer sound fall silent; the game released it itself.
    sys->forEachEvent([&](EventDef& def) {
        for (Instance& inst : def.pool) {
            if (inst.programmer_sound == &s || (inst.programmer_sound && inst.programmer_sound->parent == &s)) {
                inst.programmer_sound = nullptr;
            }
        }
    });
    returnMemory(s.memory);
    // Destroys this object and its sub-sounds; no member may be touched after it.
    std::erase_if(sys->sounds, [&](const std::unique_ptr<SoundImpl>& p) { return p.get() == &s; });
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds) {
    if (!numsubsounds) return FMOD_ERR_INVALID_PARAM;
    // The count is unknown until the load has been taken over. A single sound or a failed load
    // then reports 0.
    if (lowLevelImpl(this).settle() == FMOD_OPENSTATE_LOADING) return FMOD_ERR_NOTREADY;
    *numsubsounds = static_cast<int>(lowLevelImpl(this).subsounds.size());
    return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int index, Sound** subsound) {
    SoundImpl& s = lowLevelImpl(this);
    if (subsound) *subsound = nullptr;
    // Asked before the index is checked, because during a load each index would look out of range.
    if (s.settle() == FMOD_OPENSTATE_LOADING) return FMOD_ERR_NOTREADY;
    if (!subsound || index < 0 || index >= static_cast<int>(s.subsounds.size())) return FMOD_ERR_INVALID_PARAM;
    *subsound = s.subsounds[static_cast<size_t>(index)].get();
    return FMOD_OK;
}

FMOD_RESULT Sound::getName(char* name, int namelen) {
    // Needs no settle(), since the name is set at creation. It is the name as passed in, or the
    // name stored in the bank for a sub-sound.
    copyName(lowLevelImpl(this).name, name, namelen);
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype) {
    if (lowLevelImpl(this).settle() == FMOD_OPENSTATE_LOADING) return FMOD_ERR_NOTREADY;
    const DecodedSound& pcm = lowLevelImpl(this).pcm;
    // The rate divides below, so a sound without one is refused.
    if (!length || pcm.sample_rate == 0) return FMOD_ERR_INVALID_PARAM;
    // Multiplying before dividing keeps the part below a second: 66150 frames at 44100 give 1500
    // ms, where dividing first would give 1000.
    const size_t frames = pcm.frames();
    if (lengthtype == FMOD_TIMEUNIT_PCM) {
        *length = static_cast<unsigned int>(frames);
    } else if (lengthtype == FMOD_TIMEUNIT_MS) {
        *length = static_cast<unsigned int>(frames * 1000 / static_cast<size_t>(pcm.sample_rate));
    } else {
        return FMOD_ERR_INVALID_PARAM;
    }
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(int* channels, int* frequency) {
    if (lowLevelImpl(this).settle() == FMOD_OPENSTATE_LOADING) return FMOD_ERR_NOTREADY;
    if (channels) *channels = lowLevelImpl(this).pcm.channels;
    if (frequency) *frequency = lowLevelImpl(this).pcm.sample_rate;
    return FMOD_OK;
}

// Playing is worked out on each call and never stored in the sound. It looks for this very sound,
// so a bank whose sub-sound is playing still reports ready.
FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving) {
    SoundImpl& sound = lowLevelImpl(this);
    FMOD_OPENSTATE state = sound.settle();
    if (state == FMOD_OPENSTATE_READY) {
        bool playing = false;
        for (const auto& c : sound.system->channels) playing = playing || (c->playing && c->sound == &sound);
        sound.system->forEachEvent([&](EventDef& def) {
            for (const Instance& inst : def.pool)
                playing = playing || (inst.playing && inst.programmer_sound == &sound);
        });
        if (playing) state = FMOD_OPENSTATE_PLAYING;
    }
    if (openstate) *openstate = state;
    // There is no partial progress: 0 while loading and 100 otherwise, a failed load included.
    if (percentbuffered) *percentbuffered = state == FMOD_OPENSTATE_LOADING ? 0 : 100;
    if (starving) *starving = false;
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode) {
    // Only the loop bit is kept; the other mode bits are ignored.
    lowLevelImpl(this).loop = (mode & FMOD_LOOP_NORMAL) != 0;
    return FMOD_OK;
}

// The channel of an event handle answers for the event's instance.
#define EVENT_CHANNEL(call)                              \
    if (FMOD::Event* event = eventOfPart(this); event) { \
        return event->call;                              \
    }

namespace {
// The instance an event's channel or channel group stands for, with its system; null when it answers no more.
Instance* eventInstance(const void* part, EventSystemImpl** system = nullptr) {
    // The lookup refuses real pointers and stale values, and an info-only handle has no instance,
    // so each of these gives null. The system is written only when an instance is found.
    EventHandle* h = handleTable().find(handleValue(part));
    Instance* inst = h ? h->instance() : nullptr;
    if (inst && system) *system = h->def->group->project->system;
    return inst;
}
}  // namespace

FMOD_RESULT Channel::stop() {
    // Must come before the cast: for an event's channel, this is a number and not an address.
    EVENT_CHANNEL(stop());
    // Stopping a channel twice succeeds, unlike the pause and volume calls, which refuse a stopped
    // channel.
    lowLevelImpl(this).playing = false;
    return FMOD_OK;
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual) {
    if (!isvirtual) return FMOD_ERR_INVALID_PARAM;
    *isvirtual = false;
    if (isHandleValue(this)) {
        EventSystemImpl* system = nullptr;
        Instance* inst = eventInstance(this, &system);
        // The handle names nothing that can answer; a live instance that is merely not playing is
        // reported as not virtual instead.
        if (!inst) return FMOD_ERR_INVALID_HANDLE;
        *isvirtual = inst->playing && system->isVirtual(inst);
        return FMOD_OK;
    }
    ChannelImpl& c = lowLevelImpl(this);
    if (!c.playing) return FMOD_ERR_INVALID_HANDLE;
    *isvirtual = c.system->isVirtual(&c);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused) {
    EVENT_CHANNEL(setPaused(paused));
    if (!lowLevelImpl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    lowLevelImpl(this).paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused) {
    EVENT_CHANNEL(getPaused(paused));
    if (!lowLevelImpl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    if (paused) *paused = lowLevelImpl(this).paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume) {
    EVENT_CHANNEL(setVolume(volume));
    if (!lowLevelImpl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    // Out-of-range volumes are brought to the nearest end: 1.5 becomes 1 and -0.2 becomes 0.
    lowLevelImpl(this).volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume) {
    EVENT_CHANNEL(getVolume(volume));
    if (!lowLevelImpl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    if (volume) *volume = lowLevelImpl(this).volume;
    return FMOD_OK;
}

// A stopped plain channel answers false with FMOD_OK, while a stale event channel is an invalid
// handle.
FMOD_RESULT Channel::isPlaying(bool* isplaying) {
    if (!isplaying) return FMOD_ERR_INVALID_PARAM;
    if (isHandleValue(this)) {
        Instance* inst = eventInstance(this);
        if (!inst) return FMOD_ERR_INVALID_HANDLE;
        *isplaying = inst->playing;
        return FMOD_OK;
    }
    *isplaying = lowLevelImpl(this).playing;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype) {
    if (isHandleValue(this)) return FMOD_ERR_UNSUPPORTED;
    ChannelImpl& c = lowLevelImpl(this);
    if (!position || !c.sound) return FMOD_ERR_INVALID_HANDLE;
    // The cursor counts frames of the sound and may lie between two; the casts drop the fraction.
    // Frame 22050 at 44100 Hz is 500 ms.
    const double frame = c.cursor;
    if (postype == FMOD_TIMEUNIT_PCM) {
        *position = static_cast<unsigned int>(frame);
    } else if (postype == FMOD_TIMEUNIT_MS) {
        *position = static_cast<unsigned int>(frame * 1000.0 / c.sound->pcm.sample_rate);
    } else {
        return FMOD_ERR_INVALID_PARAM;
    }
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup) {
    if (!channelgroup) return FMOD_ERR_INVALID_PARAM;
    // An event's channel stays in its event; a plain channel joins only a category's group.
    if (isHandleValue(this) || isHandleValue(channelgroup) || !lowLevelImpl(channelgroup).category)
        return FMOD_ERR_UNSUPPORTED;
    if (!lowLevelImpl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    // From here on the channel is listed by the new category's group and no longer by the old one.
    lowLevelImpl(this).category = lowLevelImpl(channelgroup).category;
    return FMOD_OK;
}

// An event's group answers for the event, a category's for the category.
#define GROUP_CALL(call)                                            \
    if (FMOD::Event* event = eventOfPart(this)) return event->call; \
    return lowLevelImpl(this).category->call

FMOD_RESULT ChannelGroup::setVolume(float volume) { GROUP_CALL(setVolume(volume)); }
FMOD_RESULT ChannelGroup::getVolume(float* volume) { GROUP_CALL(getVolume(volume)); }
FMOD_RESULT ChannelGroup::setPaused(bool paused) { GROUP_CALL(setPaused(paused)); }
FMOD_RESULT ChannelGroup::getPaused(bool* paused) { GROUP_CALL(getPaused(paused)); }
FMOD_RESULT ChannelGroup::setMute(bool mute) { GROUP_CALL(setMute(mute)); }
FMOD_RESULT ChannelGroup::getMute(bool* mute) { GROUP_CALL(getMute(mute)); }
// Written out instead of using the macro because the event and the category name this call
// differently.
FMOD_RESULT ChannelGroup::stop() {
    if (FMOD::Event* event = eventOfPart(this)) return event->stop();
    return lowLevelImpl(this).category->stopAllEvents();
}
#undef GROUP_CALL

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels) {
    if (!numchannels) return FMOD_ERR_INVALID_PARAM;
    *numchannels = 0;
    if (isHandleValue(this)) {
        Instance* inst = eventInstance(this);
        // An event's group holds one channel while its instance plays and none otherwise. A
        // category's group counts its plain channels, not its event instances.
        if (!inst) return FMOD_ERR_INVALID_HANDLE;
        *numchannels = inst->playing ? 1 : 0;
        return FMOD_OK;
    }
    ChannelGroupImpl& g = lowLevelImpl(this);
    *numchannels = static_cast<int>(categoryChannels(g).size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel) {
    if (!channel) return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    if (isHandleValue(this)) {
        Instance* inst = eventInstance(this);
        if (!inst) return FMOD_ERR_INVALID_HANDLE;
        // Index 0 is the single channel of a playing event. Its value is the group's with the part
        // bits changed, for example 0x3005 to 0x3007, so entry and generation are the same and
        // both values go stale together.
        if (index != 0 || !inst->playing) return FMOD_ERR_INVALID_PARAM;
        *channel = asHandle<Channel>(handlePart(handleValue(this), HandlePart::Channel));
        return FMOD_OK;
    }
    ChannelGroupImpl& g = lowLevelImpl(this);
    const std::vector<ChannelImpl*> list = categoryChannels(g);
    if (index < 0 || index >= static_cast<int>(list.size())) return FMOD_ERR_INVALID_PARAM;
    *channel = list[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, void** connection) {
    if (!dsp) return FMOD_ERR_INVALID_PARAM;
    if (isHandleValue(this)) return FMOD_ERR_UNSUPPORTED;
    DSPImpl& unit = lowLevelImpl(dsp);
    // A unit sits in one category at a time, so it leaves the old one first. Adding it again to
    // the same category moves it to the end of the list.
    detach(unit);
    unit.attached = lowLevelImpl(this).category;
    unit.attached->dsps.push_back(&unit);
    if (connection) *connection = &unit;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value) {
    platform::fmod::witnessCall("DSP::setParameter");
    DSPImpl& unit = lowLevelImpl(this);
    // The plain low-pass has two parameters and the other types one; getParameter applies the same
    // rule.
    const int count = unit.type == FMOD_DSP_TYPE_LOWPASS ? 2 : 1;
    // NaN and infinities are refused, but finite values are stored without a range check.
    if (index < 0 || index >= count || !std::isfinite(value)) return FMOD_ERR_INVALID_PARAM;
    unit.params[index] = value;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen) {
    DSPImpl& unit = lowLevelImpl(this);
    const int count = unit.type == FMOD_DSP_TYPE_LOWPASS ? 2 : 1;
    if (index < 0 || index >= count) return FMOD_ERR_INVALID_PARAM;
    if (value) *value = unit.params[index];
    // The text form has two decimals, such as "5000.00", and is cut to fit the buffer with its
    // closing zero.
    if (valuestr && valuestrlen > 0)
        std::snprintf(valuestr, static_cast<size_t>(valuestrlen), "%.2f", unit.params[index]);
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass) {
    platform::fmod::witnessCall("DSP::setBypass");
    // The unit stays attached, so its place in the category's list and its parameters are kept.
    lowLevelImpl(this).bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass) {
    if (!bypass) return FMOD_ERR_INVALID_PARAM;
    *bypass = lowLevelImpl(this).bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::remove() {
    // Only detaches: the unit still exists and can be added again.
    detach(lowLevelImpl(this));
    return FMOD_OK;
}

FMOD_RESULT DSP::release() {
    platform::fmod::witnessCall("DSP::release");
    DSPImpl& unit = lowLevelImpl(this);
    // Must precede the erase, which destroys the unit while its category would still list it.
    detach(unit);
    std::erase_if(unit.system->dsp_units, [&](const std::unique_ptr<DSPImpl>& p) { return p.get() == &unit; });
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen) {
    if (isHandleValue(this)) {
        // A stale event's group has no name left.
        EventHandle* h = handleTable().find(handleValue(this));
        // The table entry is enough for the name, so an instance is not needed; a stale value
        // gives an empty string with FMOD_OK.
        copyName(h ? h->def->name : std::string(), name, namelen);
        return FMOD_OK;
    }
    copyName(lowLevelImpl(this).category->name, name, namelen);
    return FMOD_OK;
}
}  // namespace FMOD
