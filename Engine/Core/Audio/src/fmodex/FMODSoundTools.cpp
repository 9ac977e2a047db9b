/*
 * Starts, drives and shuts down the FMOD event system, and holds the audio lock that threads
 * share. init works in a fixed order: settings, memory pool, event system, library init, file
 * callbacks, default projects, stream buffer and volumes; a step that ends start-up first gives
 * back what was taken. Once running, frameMove advances fades and category volumes, and
 * updateEventSystem lets the library mix. The first update pairs the performance counter with the
 * mixer's sample clock, and sound times are counted from that pair. Shutdown releases the event
 * system before the pool its memory comes from.
 */
#include "Audio/fmodex/FMODSoundTools.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

#include "FileIO/IOEngine.h"
#include "Kernel/EngineMemory.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"

namespace sound {
namespace {
constexpr int kPoolTag = 7;
constexpr int kAdvancedSettingsSize = 104;
constexpr float kHrtfMinAngle = 180.0f;
constexpr float kHrtfMaxAngle = 360.0f;
constexpr FMOD_INITFLAGS kInitFlags = 0x002000D0u;
// Differs from kInitFlags in the bits 0x21 alone; init picks one of the two by
// stream_from_update_.
constexpr FMOD_INITFLAGS kInitFlagsStreamFromUpdate = 0x002000F1u;
constexpr FMOD_EVENT_INITFLAGS kEventInitFlags = 0x200u;
constexpr int kFileBlockAlign = 2048;
constexpr FMOD_DEBUGLEVEL kDebugLevel = 0x0100110Eu;
constexpr unsigned short kNetEventPort = 17997;
// Attempts at the lock before the waiter sleeps in the kernel; holds are short,
// so most waits end while spinning.
constexpr int kLockSpins = 4000;
// The system's mix rate: init leaves the software format at its default.
constexpr double kMixRate = 48000.0;

// The sample frames the system has mixed, when it tells.
std::optional<unsigned long long> dspClock(FMOD::System* system) {
    unsigned int hi = 0, lo = 0;
    if (!system || system->getDSPClock(&hi, &lo) != FMOD_OK) return std::nullopt;
    // At 48000 frames a second the low half alone would wrap after about 25 hours. hi = 1 and lo =
    // 5 give 4294967301. The cast must precede the shift, since a 32-bit value cannot be shifted
    // by 32.
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// Process-wide, so the lock works with or without an instance. The owner and
// depth are written only by the holder.
struct AudioLock {
    // Not recursive itself: a thread that locks again is recognised by owner and counted in depth,
    // without touching the mutex.
    std::mutex mutex;
    // 0 stands for free; no Windows thread has that id.
    std::atomic<uint32_t> owner{0};
    std::atomic<int> depth{0};
};

// Built on first use, which C++ makes thread-safe, so the lock also serves code that runs before
// main.
AudioLock& audioLock() {
    static AudioLock lock;
    return lock;
}

// The caller must already hold the mutex. Relaxed order is enough: the mutex orders the shared
// data, and a thread finds its own id in owner only if it stored it there itself.
void takeOwnership(AudioLock& lock, uint32_t self) {
    lock.owner.store(self, std::memory_order_relaxed);
    lock.depth.store(1, std::memory_order_relaxed);
}
}  // namespace

const std::string FMODSoundTools::MASTER_CATEGORY_NAME_ = "master";
FMODSoundTools* FMODSoundTools::sound_tools_ = nullptr;
bool FMODSoundTools::is_editor_ = false;

// Replaces an existing instance, so references taken from instance() die here. The new one stays
// idle until init is called.
void FMODSoundTools::createInstance() {
    delete sound_tools_;
    sound_tools_ = new FMODSoundTools();
}

void FMODSoundTools::deleteInstance() {
    delete sound_tools_;
    sound_tools_ = nullptr;
}

void SoundTools::createInstance() { FMODSoundTools::createInstance(); }
void SoundTools::deleteInstance() { FMODSoundTools::deleteInstance(); }
bool SoundTools::hasInstance() { return FMODSoundTools::hasInstance(); }
SoundTools& SoundTools::instance() { return FMODSoundTools::instance(); }
void SoundTools::setIsEditor(bool editor) { FMODSoundTools::setIsEditor(editor); }
bool SoundTools::getIsEditor() { return FMODSoundTools::getIsEditor(); }
double SoundTools::soundSeconds() { return FMODSoundTools::soundSeconds(); }

FMOD::EventSystem* FMODSoundTools::getEventSystemS() { return sound_tools_ ? sound_tools_->getEventSystem() : nullptr; }

void SoundTools::lock() {
    AudioLock& lock = audioLock();
    const uint32_t self = GetCurrentThreadId();
    // Re-entry by the holder adds a level, to be matched by one more unlock. Going on to the mutex
    // would make the thread wait for itself.
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        lock.depth.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    for (int i = 0; i < kLockSpins; ++i) {
        if (lock.mutex.try_lock()) {
            takeOwnership(lock, self);
            return;
        }
    }
    lock.mutex.lock();
    takeOwnership(lock, self);
}

// Does not wait. False means that another thread holds the lock or, as std::mutex allows, that the
// attempt failed without cause; each true needs its own unlock.
bool SoundTools::tryLock() {
    AudioLock& lock = audioLock();
    const uint32_t self = GetCurrentThreadId();
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        lock.depth.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (!lock.mutex.try_lock()) return false;
    takeOwnership(lock, self);
    return true;
}

// A release by a thread that does not hold the lock is a caller's fault: it is
// reported and changes nothing, so the holder keeps its lock.
void SoundTools::unlock() {
    AudioLock& lock = audioLock();
    const uint32_t self = GetCurrentThreadId();
    if (lock.owner.load(std::memory_order_relaxed) != self) {
        const std::string text =
            "the audio lock is released by thread " + std::to_string(self) + ", which does not hold it";
        LOG_ASSERT(Log::NO_NAME, false, text);
        LOG_ERROR(Log::NO_NAME, text);
        return;
    }
    // fetch_sub gives the depth before the subtraction: at depth 2 it returns 2 and the lock stays
    // held, at depth 1 it returns 1 and the lock is freed.
    if (lock.depth.fetch_sub(1, std::memory_order_relaxed) == 1) {
        // Cleared while the mutex is still held; done afterwards, it could wipe the id of the next
        // holder.
        lock.owner.store(0, std::memory_order_relaxed);
        lock.mutex.unlock();
    }
}

uint32_t SoundTools::getLockOwner() { return audioLock().owner.load(std::memory_order_relaxed); }

int SoundTools::getLockDepth() { return audioLock().depth.load(std::memory_order_relaxed); }

FMODSoundTools::FMODSoundTools()
    : default_fmod_settings_filename_and_path_(IO_MEDIA_PREFIX + "sound/fmod.settings"),
      default_project_xml_path_and_filename_(IO_MEDIA_PREFIX + "sound/fmod_projects.xml") {}

FMODSoundTools::~FMODSoundTools() {
    trigger_sound_behavior_factory_.clearPrototypes();
    if (event_system_) {
        event_system_->release();
        event_system_ = nullptr;
        if (links_.use_fmod_net_event_system) FMOD::NetEventSystem_Shutdown();
    }
    releasePool();
}

// Call it only when no event system is alive, since the library's objects lie in this block. A
// second call finds null and does nothing.
void FMODSoundTools::releasePool() {
    if (audio_memory_pool_) engineFree(kPoolTag, audio_memory_pool_);
    audio_memory_pool_ = nullptr;
}

bool FMODSoundTools::init(bool loadDefaultProjects) {
    StopWatch watch("FMODSoundTools_init", __FILE__, __LINE__);
    if (fmod_initialized_) return true;
    // Comes first because the steps below take the pool size, channel counts, flags and volumes
    // from members.
    loadFMODSettingsFromFile(default_fmod_settings_filename_and_path_);
    // Settings saved by the player come after the shipped ones.
    if (IOEngine::getInstance() && IOEngine::getInstance()->doesFileExist(userSettingsPath())) {
        loadFMODSettingsFromFile(userSettingsPath());
    }

    releasePool();
    // A size of zero or less leaves the pool null, which ends start-up with false.
    audio_memory_pool_ = audio_mem_size_ > 0 ? engineMalloc(kPoolTag, static_cast<size_t>(audio_mem_size_)) : nullptr;
    if (!audio_memory_pool_) {
        LOG_ERROR(Log::NO_NAME,
                  "no memory pool of " + std::to_string(audio_mem_size_) + " bytes for the sound library");
        return false;
    }
    // Has to run before the first library object exists, since the library takes its memory setup
    // once, up front. With null callbacks it manages the block itself.
    if (FMOD_Memory_Initialize(audio_memory_pool_, audio_mem_size_, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL) !=
        FMOD_OK) {
        LOG_ERROR(Log::NO_NAME, "the sound library refuses its memory pool");
        releasePool();
        return false;
    }
    FMOD::EventSystem* created = nullptr;
    if (FMOD_EventSystem_Create(&created) != FMOD_OK || !created) {
        LOG_ERROR(Log::NO_NAME, "the sound event system cannot be created");
        releasePool();
        return false;
    }
    // Stored before init has succeeded because getSystem works from the member.
    event_system_ = created;
    initVSTPlugins();
    FMOD::System* system = getSystem();
    if (system) {
        // The library accepts these settings and the software channel count only before its init,
        // hence their place here.
        FMOD_ADVANCEDSETTINGS advanced{};
        advanced.cbsize = kAdvancedSettingsSize;
        advanced.maxMPEGcodecs = max_software_channels_;
        advanced.maxADPCMcodecs = max_software_channels_;
        advanced.HRTFMinAngle = kHrtfMinAngle;
        advanced.HRTFMaxAngle = kHrtfMaxAngle;
        system->setAdvancedSettings(&advanced);
        system->setSoftwareChannels(max_software_channels_);
    }
    const FMOD_INITFLAGS flags = stream_from_update_ ? kInitFlagsStreamFromUpdate : kInitFlags;
    if (event_system_->init(max_channels_, flags, nullptr, kEventInitFlags) != FMOD_OK) {
        // Released at once, with its pool: a later start-up begins afresh.
        event_system_->release();
        event_system_ = nullptr;
        releasePool();
        MessageBoxA(nullptr,
                    "FMODex - init failed! No sound files will be accessed! If you are doing a build this message "
                    "should not appear! Close all other programs that are using FMOD e.g. the Telm Editor!",
                    "ERROR FMod Init", MB_OK);
        LOG_ERROR(Log::NO_NAME, "the sound event system does not start: the game runs silent");
        return false;
    }
    // Set before the remaining steps: from here on a failure goes through releaseFMODEventSystem,
    // which takes the flag back.
    fmod_initialized_ = true;
    // Also settles the null case: the code after this check uses system without testing it again.
    if (!system ||
        system->setFileSystem(fmodFileOpenIOEngineCallback, fmodFileCloseIOEngineCallback, fmodFileReadIOEngineCallback,
                              fmodFileSeekIOEngineCallback, nullptr, nullptr, kFileBlockAlign) != FMOD_OK) {
        LOG_ERROR(Log::NO_NAME, "the sound library cannot read through the IO engine");
        releaseFMODEventSystem();
        return false;
    }
    // After the file callbacks, so that project files are opened through the IO engine.
    if (loadDefaultProjects) initDefaultProjects();
    if (system->setStreamBufferSize(default_stream_buffer_size_, default_stream_buffer_timeunit_) != FMOD_OK) {
        LOG_ERROR(Log::NO_NAME,
                  "the sound stream buffer size " + std::to_string(default_stream_buffer_size_) + " is refused");
        releaseFMODEventSystem();
        return false;
    }
    unsigned int size = 0;
    FMOD_TIMEUNIT unit = 0;
    system->getStreamBufferSize(&size, &unit);
    initFMODNetEventSystem();
    setMusicChannelGroup();
    if (!sound_enabled_) {
        if (FMOD::EventCategory* master = getFMODEventCategory(MASTER_CATEGORY_NAME_)) master->setMute(true);
    }
    if (!music_enabled_) {
        if (FMOD::EventCategory* music = getFMODEventCategory("music")) music->setMute(true);
    }
    FMOD_Debug_SetLevel(kDebugLevel);
    unsigned int version = 0;
    event_system_->getVersion(&version);
    // Until now the volumes were mere numbers in members; these calls pass them on to the running
    // library.
    setMasterVolume(master_volume_);
    setSFXVolume(sfx_volume_);
    setMusicVolume(music_volume_);
    return fmod_initialized_;
}

// A failure is logged and start-up goes on, as the game does not depend on this connection.
void FMODSoundTools::initFMODNetEventSystem() {
    if (!event_system_ || !links_.use_fmod_net_event_system) return;
    if (FMOD::NetEventSystem_Init(event_system_, kNetEventPort) != FMOD_OK) {
        LOG_WARNING(Log::NO_NAME, "the sound tweaking interface is not available in this build");
    }
}

FMOD::System* FMODSoundTools::getSystem() const {
    if (!event_system_) return nullptr;
    FMOD::System* system = nullptr;
    if (event_system_->getSystemObject(&system) != FMOD_OK) return nullptr;
    return system;
}

FMOD::ChannelGroup* FMODSoundTools::getMasterChannelGroup() const {
    FMOD::EventCategory* master = getFMODEventCategory(MASTER_CATEGORY_NAME_);
    FMOD::ChannelGroup* group = nullptr;
    if (!master || master->getChannelGroup(&group) != FMOD_OK) return nullptr;
    return group;
}

// The old pointer is dropped first, so a failed lookup leaves null instead of a group from an
// earlier system.
bool FMODSoundTools::setMusicChannelGroup() {
    music_channel_group_ = nullptr;
    FMOD::EventCategory* music = getFMODEventCategory("music");
    FMOD::ChannelGroup* group = nullptr;
    if (!music || music->getChannelGroup(&group) != FMOD_OK) return false;
    music_channel_group_ = group;
    return group != nullptr;
}

void FMODSoundTools::set3DSettings() {
    if (FMOD::System* system = getSystem()) system->set3DSettings(1.0f, 1.0f, 1.0f);
}

// Leaves the library's own update to updateEventSystem. Set the frame clock first, since fades run
// on it.
void FMODSoundTools::frameMove() {
    executeFadeInCategories();
    executeCategoryVolumeMap();
}

// Ticks divided by ticks per second: 30000000 ticks at 10000000 a second give 3.0.
double FMODSoundTools::performanceSeconds() {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart) : 0.0;
}

void FMODSoundTools::updateEventSystem() {
    if (!event_system_) return;
    // The mix begins with the first update: a recording of it starts at this time of the counter.
    if (!mix_start_logged_) {
        mix_start_logged_ = true;
        // Counter and sample clock are read back to back, before the update, so that both describe
        // the same moment.
        mix_start_seconds_ = performanceSeconds();
        mix_start_clock_ = dspClock(getSystem()).value_or(0);
        char line[96];
        std::snprintf(line, sizeof line, "the sound mix starts at %.3f s", mix_start_seconds_);
        LOG_INFO(Log::NO_NAME, line);
    }
    event_system_->update();
}

double FMODSoundTools::mixSeconds() const {
    const std::optional<unsigned long long> clock = mix_start_logged_ ? dspClock(getSystem()) : std::nullopt;
    // A clock behind its start must not reach the subtraction: the values are unsigned and the
    // difference would wrap to a huge time.
    if (!clock || *clock < mix_start_clock_) return performanceSeconds();
    // With a start at 100.0 s and 24000 frames mixed since, the result is 100.5 s.
    return mix_start_seconds_ + static_cast<double>(*clock - mix_start_clock_) / kMixRate;
}

double FMODSoundTools::soundSeconds() { return hasInstance() ? instance().mixSeconds() : performanceSeconds(); }

// Drops the borrowed pointers, then the system, then the pool. The object itself lives on with its
// settings and project lists, and init may be called again.
void FMODSoundTools::releaseFMODEventSystem() {
    cached_event_groups_.clear();
    music_channel_group_ = nullptr;
    splash_screen_event_ = nullptr;
    if (event_system_) {
        event_system_->release();
        event_system_ = nullptr;
        if (links_.use_fmod_net_event_system) FMOD::NetEventSystem_Shutdown();
    }
    fmod_initialized_ = false;
    releasePool();
}
}  // namespace sound
