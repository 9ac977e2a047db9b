// Memory accounting, file access, the low-level system, sounds, channels and
// the channel groups of the categories.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>

#include "FmodInternal.h"

namespace platform::fmod {
namespace {
constexpr unsigned int kReadChunk = 65536;
constexpr unsigned int kMaxFileBytes = 1u << 30;
constexpr unsigned int kVersion = 0x00044400;

size_t g_pool_size = 0;  // 0: no pool given, nothing is refused
size_t g_current = 0;
size_t g_max = 0;

void copyName(const std::string& name, char* out, int length) {
    if (!out || length <= 0) return;
    const size_t n = std::min(name.size(), static_cast<size_t>(length - 1));
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}
}  // namespace

void logError(const std::string& message) { std::fprintf(stderr, "FMOD stand-in: %s\n", message.c_str()); }

bool reserveMemory(size_t bytes) {
    if (g_pool_size && bytes > g_pool_size - std::min(g_current, g_pool_size)) return false;
    g_current += bytes;
    g_max = std::max(g_max, g_current);
    return true;
}

void returnMemory(size_t bytes) { g_current -= std::min(bytes, g_current); }

FMOD_RESULT SystemImpl::readFile(const std::string& path, std::vector<uint8_t>& bytes) const {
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
    if (open(path.c_str(), 0, &size, &handle, &userdata) != FMOD_OK) return FMOD_ERR_FILE_NOTFOUND;
    FMOD_RESULT result = FMOD_OK;
    if (size > kMaxFileBytes) {
        logError(path + ": too large");
        result = FMOD_ERR_FILE_BAD;
    } else {
        bytes.resize(size);
        unsigned int at = 0;
        while (at < size) {
            unsigned int got = 0;
            const FMOD_RESULT r = read(handle, bytes.data() + at, std::min(kReadChunk, size - at), &got, userdata);
            at += std::min(got, size - at);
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
    if (close) close(handle, userdata);
    if (result != FMOD_OK) bytes.clear();
    return result;
}

float CategoryImpl::effectiveVolume() const {
    float v = 1.0f;
    for (const CategoryImpl* c = this; c; c = c->parent) {
        if (c->muted) return 0.0f;
        v *= c->volume;
    }
    return v;
}

float CategoryImpl::effectivePitch() const {
    float p = 0.0f;
    for (const CategoryImpl* c = this; c; c = c->parent) p += c->pitch;
    return p;
}

bool CategoryImpl::effectivePaused() const {
    for (const CategoryImpl* c = this; c; c = c->parent) {
        if (c->paused) return true;
    }
    return false;
}

CategoryImpl* CategoryImpl::child(const std::string& childName) {
    for (auto& c : children) {
        if (c->name == childName) return c.get();
    }
    return nullptr;
}

}  // namespace platform::fmod

using namespace platform::fmod;

FMOD_RESULT F_API FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                         FMOD_MEMORY_REALLOCCALLBACK, FMOD_MEMORY_FREECALLBACK, FMOD_MEMORY_TYPE) {
    if ((poolmem && poollen <= 0) || (!poolmem && poollen) || (poolmem && useralloc)) return FMOD_ERR_INVALID_PARAM;
    g_pool_size = poolmem ? static_cast<size_t>(poollen) : 0;
    return FMOD_OK;
}

FMOD_RESULT F_API FMOD_Memory_GetStats(int* currentalloced, int* maxalloced, bool) {
    constexpr size_t kIntMax = 0x7FFFFFFF;
    if (currentalloced) *currentalloced = static_cast<int>(std::min(g_current, kIntMax));
    if (maxalloced) *maxalloced = static_cast<int>(std::min(g_max, kIntMax));
    return FMOD_OK;
}

FMOD_RESULT F_API FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL) { return FMOD_OK; }

namespace FMOD {
namespace {
SystemImpl& impl(System* s) { return *static_cast<SystemImpl*>(s); }
SoundImpl& impl(Sound* s) { return *static_cast<SoundImpl*>(s); }
ChannelImpl& impl(Channel* c) { return *static_cast<ChannelImpl*>(c); }
ChannelGroupImpl& impl(ChannelGroup* g) { return *static_cast<ChannelGroupImpl*>(g); }
DSPImpl& impl(DSP* d) { return *static_cast<DSPImpl*>(d); }

void detach(DSPImpl& unit) {
    if (unit.attached) std::erase(unit.attached->dsps, &unit);
    unit.attached = nullptr;
}
}  // namespace

FMOD_RESULT System::setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings) {
    if (!settings || settings->cbsize != static_cast<int>(sizeof(FMOD_ADVANCEDSETTINGS))) return FMOD_ERR_INVALID_PARAM;
    impl(this).advanced = *settings;
    return FMOD_OK;
}

FMOD_RESULT System::getAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings) {
    if (!settings) return FMOD_ERR_INVALID_PARAM;
    *settings = impl(this).advanced;
    settings->cbsize = sizeof(FMOD_ADVANCEDSETTINGS);
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels) {
    if (numsoftwarechannels < 0) return FMOD_ERR_INVALID_PARAM;
    if (impl(this).events->initialised) return FMOD_ERR_INITIALIZED;
    impl(this).software_channels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels) {
    if (!numsoftwarechannels) return FMOD_ERR_INVALID_PARAM;
    *numsoftwarechannels = impl(this).software_channels;
    return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                  FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK, int blockalign) {
    // Either all four or none; a half-set file system could not read anything.
    const bool all = useropen && userclose && userread && userseek;
    const bool none = !useropen && !userclose && !userread && !userseek;
    if ((!all && !none) || blockalign < -1) return FMOD_ERR_INVALID_PARAM;
    SystemImpl& s = impl(this);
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
    impl(this).stream_buffer = filebuffersize;
    impl(this).stream_unit = filebuffersizetype;
    return FMOD_OK;
}

FMOD_RESULT System::getStreamBufferSize(unsigned int* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype) {
    if (filebuffersize) *filebuffersize = impl(this).stream_buffer;
    if (filebuffersizetype) *filebuffersizetype = impl(this).stream_unit;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) {
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f) return FMOD_ERR_INVALID_PARAM;
    SystemImpl& s = impl(this);
    s.doppler_scale = dopplerscale;
    s.distance_factor = distancefactor;
    s.rolloff_scale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale) {
    const SystemImpl& s = impl(this);
    if (dopplerscale) *dopplerscale = s.doppler_scale;
    if (distancefactor) *distancefactor = s.distance_factor;
    if (rolloffscale) *rolloffscale = s.rolloff_scale;
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO*, Sound** sound) {
    if (!name || !sound) return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (mode & FMOD_OPENMEMORY) return FMOD_ERR_UNSUPPORTED;
    SystemImpl& s = impl(this);
    if (!s.events->initialised) return FMOD_ERR_UNINITIALIZED;
    std::string path = name;
    auto created = std::make_unique<SoundImpl>();
    created->system = s.events;
    created->name = path;
    created->loop = (mode & FMOD_LOOP_NORMAL) != 0;
    const bool bank = path.size() > 4 && path.compare(path.size() - 4, 4, ".fsb") == 0;
    if (bank) path = path.substr(0, path.size() - 4) + ".soundbank";
    std::vector<uint8_t>& bytes = s.bank_buffer;
    if (FMOD_RESULT r = s.readFile(path, bytes); r != FMOD_OK) return r;
    std::string error;
    if (bank) {
        std::vector<DecodedSound> decoded;
        if (!readSoundBank(bytes.data(), bytes.size(), decoded, error)) {
            logError(path + ": " + error);
            return FMOD_ERR_FORMAT;
        }
        for (DecodedSound& d : decoded) {
            auto sub = std::make_unique<SoundImpl>();
            sub->system = s.events;
            sub->name = d.name;
            sub->parent = created.get();
            sub->loop = created->loop;
            sub->memory = d.samples.size() * sizeof(float);
            sub->pcm = std::move(d);
            created->subsounds.push_back(std::move(sub));
        }
    } else if (!decodeSoundFile(bytes.data(), bytes.size(), created->pcm, error)) {
        logError(path + ": " + error);
        return FMOD_ERR_FORMAT;
    } else {
        created->memory = created->pcm.samples.size() * sizeof(float);
    }
    size_t total = created->memory;
    for (const auto& sub : created->subsounds) total += sub->memory;
    if (!reserveMemory(total)) return FMOD_ERR_MEMORY;
    created->memory = total;
    *sound = created.get();
    s.events->sounds.push_back(std::move(created));
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) {
    return createSound(name, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX, Sound* sound, bool paused, Channel** channel) {
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    SystemImpl& s = impl(this);
    SoundImpl& snd = impl(sound);
    if (snd.pcm.samples.empty()) return FMOD_ERR_FORMAT;  // a bank plays through its sub-sounds
    auto& list = s.events->channels;
    std::erase_if(list, [](const std::unique_ptr<ChannelImpl>& c) { return !c->playing && !c->sound; });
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
    *channelgroup = &impl(this).events->master->group;
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp) {
    if (!dsp) return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (type != FMOD_DSP_TYPE_LOWPASS && type != FMOD_DSP_TYPE_DISTORTION) return FMOD_ERR_UNSUPPORTED;
    auto unit = std::make_unique<DSPImpl>();
    unit->type = type;
    unit->system = impl(this).events;
    if (type == FMOD_DSP_TYPE_DISTORTION) unit->params[0] = 0.5f;
    *dsp = unit.get();
    impl(this).events->dsp_units.push_back(std::move(unit));
    return FMOD_OK;
}

FMOD_RESULT System::loadPlugin(const char* filename, unsigned int* handle, unsigned int) {
    if (handle) *handle = 0;
    logError(std::string("plug-ins are not loaded by this build: ") + (filename ? filename : "(null)"));
    return FMOD_ERR_PLUGIN;
}

FMOD_RESULT System::getVersion(unsigned int* version) {
    if (!version) return FMOD_ERR_INVALID_PARAM;
    *version = kVersion;
    return FMOD_OK;
}

FMOD_RESULT System::getHardwareChannels(int* num2d, int* num3d, int* total) {
    if (num2d) *num2d = 0;
    if (num3d) *num3d = 0;
    if (total) *total = 0;
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int* channels) {
    if (!channels) return FMOD_ERR_INVALID_PARAM;
    int playing = 0;
    for (const auto& c : impl(this).events->channels) playing += c->playing ? 1 : 0;
    for (const auto& p : impl(this).events->projects) {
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

FMOD_RESULT Sound::release() {
    SoundImpl& s = impl(this);
    if (s.parent) return FMOD_ERR_INVALID_PARAM;  // sub-sounds go with their bank
    EventSystemImpl* sys = s.system;
    for (auto& c : sys->channels) {
        if (c->sound == &s || (c->sound && c->sound->parent == &s)) {
            c->playing = false;
            c->sound = nullptr;
        }
    }
    returnMemory(s.memory);
    std::erase_if(sys->sounds, [&](const std::unique_ptr<SoundImpl>& p) { return p.get() == &s; });
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds) {
    if (!numsubsounds) return FMOD_ERR_INVALID_PARAM;
    *numsubsounds = static_cast<int>(impl(this).subsounds.size());
    return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int index, Sound** subsound) {
    SoundImpl& s = impl(this);
    if (!subsound || index < 0 || index >= static_cast<int>(s.subsounds.size())) return FMOD_ERR_INVALID_PARAM;
    *subsound = s.subsounds[static_cast<size_t>(index)].get();
    return FMOD_OK;
}

FMOD_RESULT Sound::getName(char* name, int namelen) {
    copyName(impl(this).name, name, namelen);
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype) {
    const DecodedSound& pcm = impl(this).pcm;
    if (!length || pcm.sample_rate == 0) return FMOD_ERR_INVALID_PARAM;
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
    if (channels) *channels = impl(this).pcm.channels;
    if (frequency) *frequency = impl(this).pcm.sample_rate;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving) {
    if (openstate) *openstate = FMOD_OPENSTATE_READY;
    if (percentbuffered) *percentbuffered = 100;
    if (starving) *starving = false;
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode) {
    impl(this).loop = (mode & FMOD_LOOP_NORMAL) != 0;
    return FMOD_OK;
}

FMOD_RESULT Channel::stop() {
    impl(this).playing = false;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused) {
    if (!impl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    impl(this).paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused) {
    if (!impl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    if (paused) *paused = impl(this).paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume) {
    if (!impl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    impl(this).volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume) {
    if (!impl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    if (volume) *volume = impl(this).volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* isplaying) {
    if (!isplaying) return FMOD_ERR_INVALID_PARAM;
    *isplaying = impl(this).playing;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype) {
    ChannelImpl& c = impl(this);
    if (!position || !c.sound) return FMOD_ERR_INVALID_HANDLE;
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
    if (!impl(this).playing) return FMOD_ERR_INVALID_HANDLE;
    impl(this).category = impl(channelgroup).category;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume) { return impl(this).category->setVolume(volume); }
FMOD_RESULT ChannelGroup::getVolume(float* volume) { return impl(this).category->getVolume(volume); }
FMOD_RESULT ChannelGroup::setPaused(bool paused) { return impl(this).category->setPaused(paused); }
FMOD_RESULT ChannelGroup::getPaused(bool* paused) { return impl(this).category->getPaused(paused); }
FMOD_RESULT ChannelGroup::setMute(bool mute) { return impl(this).category->setMute(mute); }
FMOD_RESULT ChannelGroup::getMute(bool* mute) { return impl(this).category->getMute(mute); }
FMOD_RESULT ChannelGroup::stop() { return impl(this).category->stopAllEvents(); }
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, void** connection) {
    if (!dsp) return FMOD_ERR_INVALID_PARAM;
    DSPImpl& unit = impl(dsp);
    detach(unit);
    unit.attached = impl(this).category;
    unit.attached->dsps.push_back(&unit);
    if (connection) *connection = &unit;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value) {
    DSPImpl& unit = impl(this);
    const int count = unit.type == FMOD_DSP_TYPE_LOWPASS ? 2 : 1;
    if (index < 0 || index >= count || !std::isfinite(value)) return FMOD_ERR_INVALID_PARAM;
    unit.params[index] = value;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen) {
    DSPImpl& unit = impl(this);
    const int count = unit.type == FMOD_DSP_TYPE_LOWPASS ? 2 : 1;
    if (index < 0 || index >= count) return FMOD_ERR_INVALID_PARAM;
    if (value) *value = unit.params[index];
    if (valuestr && valuestrlen > 0)
        std::snprintf(valuestr, static_cast<size_t>(valuestrlen), "%.2f", unit.params[index]);
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass) {
    impl(this).bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass) {
    if (!bypass) return FMOD_ERR_INVALID_PARAM;
    *bypass = impl(this).bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::remove() {
    detach(impl(this));
    return FMOD_OK;
}

FMOD_RESULT DSP::release() {
    DSPImpl& unit = impl(this);
    detach(unit);
    std::erase_if(unit.system->dsp_units, [&](const std::unique_ptr<DSPImpl>& p) { return p.get() == &unit; });
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen) {
    copyName(impl(this).category->name, name, namelen);
    return FMOD_OK;
}
}  // namespace FMOD
