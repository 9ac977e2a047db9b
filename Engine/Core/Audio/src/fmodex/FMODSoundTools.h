// The back end of the audio library's sound tools over the event system: the event system and its memory pool, the
// sound settings, the loaded project lists, the event-group cache, category volumes and fades, and the sound
// diagnostics. Every call into the event system, from any thread, is made while the audio lock is held. Code above
// the audio library uses the interface it implements (Audio/SoundTools.h).
#pragma once

#include <fmod_event.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Audio/fmodex/FMODProjectPathAndName.h"
#include "Audio/SoundTools.h"
#include "Audio/TriggerSoundBehavior.h"
#include "Kernel/Point3D.h"

// Declared at global scope; readSettings writes ::Settings so that the lookup starts there and not
// in this namespace.
class Settings;

namespace sound {
// Named here only through a pointer and ref_ptr, so this header gets by without their full
// definitions.
class SoundXMLResourceManager;
class SoundFX;

// The sound tools' own result when the library is not running.
constexpr int FMOD_NOT_RUNNING = 0x10000;

// The tools keep one copy of these numbers. Its getter returns a reference, so a change made
// through it stays.
struct XBOX360ExtraDriverData {
    int32_t thread_file = 5;
    int32_t thread_stream = 5;
    int32_t thread_mixer = 5;
    int32_t thread_nonblocking = 5;
};

// One fade of a category. The sign of step gives the direction, and both times are milliseconds,
// like the frame clock set by setFrameClock.
struct FadeInCategory {
    std::string category;
    float step = 0.0f;
    double start_ms = 0.0;
    double delay_ms = 0.0;
};

// What the sound tools need of the audio engine that owns them; the engine
// fills it in before start-up.
struct AudioEngineLinks {
    bool valid_device = false;
    // Read when init opens the connection and again when the event system is released. It must
    // keep its value in between, or opening and closing no longer pair up.
    bool use_fmod_net_event_system = false;
    // Borrowed, like the volume map below: the sound tools delete neither, so both must outlive
    // their use here.
    SoundXMLResourceManager* xml_manager = nullptr;
    // Pointer to const: the tools follow the volumes in this map but cannot change them.
    const std::map<std::string, float>* category_volume_map = nullptr;
    std::vector<std::string> category_names;
    // The listener of viewport 0 places the splash-screen sound.
    std::function<bool(Point3D&)> first_listener_position;
};

// The order of use is createInstance, filling the links, then init. Each frame then needs
// setFrameClock, frameMove and updateEventSystem, and deleteInstance ends it. The object owns the
// event system and the memory pool; the groups, events and channel groups it points to belong to
// the library and die with the event system.
class FMODSoundTools final : public SoundTools {
public:
    // Built during static initialization of its source file, so static initializers elsewhere must
    // not rely on it.
    static const std::string MASTER_CATEGORY_NAME_;
    // Master volume is a whole level, with 10 as full volume; getMasterVolumeNormed divides by
    // this number.
    static constexpr int kVolumeLevels = 10;

    static void createInstance();
    static void deleteInstance();
    static bool hasInstance() { return sound_tools_ != nullptr; }
    // Needs an existing instance, since the pointer is dereferenced without a test. Ask
    // hasInstance first where that is not certain.
    static FMODSoundTools& instance() { return *sound_tools_; }
    // The variant for callers that may run without an instance: it gives null both then and while
    // no event system exists.
    static FMOD::EventSystem* getEventSystemS();
    // Belongs to the class, not to the instance, so it can be set before createInstance and
    // outlasts a replacement.
    static void setIsEditor(bool editor) { is_editor_ = editor; }
    static bool getIsEditor() { return is_editor_; }

    FMODSoundTools();
    ~FMODSoundTools();
    // A copy would release the same event system and free the same pool a second time.
    FMODSoundTools(const FMODSoundTools&) = delete;
    FMODSoundTools& operator=(const FMODSoundTools&) = delete;

    // Gives the live struct to be filled in place. This has to happen before init, which already
    // reads from it.
    AudioEngineLinks& getAudioEngineLinks() { return links_; }

    // Start-up, per-frame work and shutdown.
    bool init(bool loadDefaultProjects) override;
    // Judged by the pointer, so it turns true inside init as soon as the system is created, before
    // the library's own init has run. After a failed start-up it is false again.
    bool getFMODIsInitialized() const override { return event_system_ != nullptr; }
    bool getFMODInUse() const { return event_system_ != nullptr; }
    FMOD::EventSystem* getEventSystem() const override { return event_system_; }
    // Asks the event system anew on each call and keeps nothing, so no stale pointer is left after
    // a release. Null when there is no event system or it refuses.
    FMOD::System* getSystem() const;
    // Null when the master category or its channel group cannot be had; the caller must test it.
    FMOD::ChannelGroup* getMasterChannelGroup() const;
    bool setMusicChannelGroup();
    // The pointer last stored by setMusicChannelGroup. It is null before start-up, after a
    // release, and when the music category was not found.
    FMOD::ChannelGroup* getMusicChannelGroup() const { return music_channel_group_; }
    void set3DSettings();
    // Has to be called each frame for fades and category volumes to advance; updateEventSystem
    // does not do it.
    void frameMove();
    // The frame time (milliseconds) and the frame's time stamp (milliseconds of the
    // high-resolution clock) that fades run on; the audio engine sets them each frame.
    float getFrameTimeMs() const override { return frame_time_ms_; }
    double getFrameNowMs() const override { return now_ms_; }
    // Takes both values together, so that a frame's length and its time stamp belong to the same
    // frame.
    void setFrameClock(float frameTimeMs, double nowMs) {
        frame_time_ms_ = frameTimeMs;
        now_ms_ = nowMs;
    }
    // The first call also fixes the starting point from which mixSeconds counts. Without an event
    // system it returns at once and the start stays open.
    void updateEventSystem() override;
    // The performance counter in seconds: the clock the mix runs on.
    static double performanceSeconds();
    // Where the mix stands, on the counter's seconds since the logged start of the mix: a voice started now is heard
    // from this point, which lies an update's time before the counter while the update comes after the frame's
    // work. Before the mix starts, the counter itself.
    double mixSeconds() const;
    // The one clock every sound time is given on (starts, engine lines, voice-overs, sound nodes): the mix's,
    // whatever drives the performance counter, so a recording of the mix can be held against them. The counter
    // where no sound tools exist.
    static double soundSeconds();
    // Unlike the destructor it leaves an object that can start again: init would return early if
    // the flag were not cleared here. Pointers to groups and events held elsewhere are invalid
    // afterwards.
    void releaseFMODEventSystem();
    void resetFunctions() {}
    void masteringSuite() {}
    void setupDebugDraw() {}

    // The sound settings file.
    void loadFMODSettingsFromFile(const std::string& path);
    bool saveFMODSettingsToFile(const std::string& path);
    bool addDLCFMODSettings();
    // Where an empty path saves, and what start-up reads after the media file.
    static std::string userSettingsPath();

    // Event projects and plug-ins.
    int loadFMODEventProject(std::string& path, std::string& name, bool addMediaPrefix) override;
    // Results in this class are often int and not FMOD_RESULT, which leaves room for
    // FMOD_NOT_RUNNING beside the library's own codes.
    int releaseFMODEventProject(std::string& name) override;
    int releaseAllFMODEventProjects();
    void addFMODProjectToCurrentlyLoadedFmodProjectsVector(const FMODProjectPathAndName& project);
    void reloadFreedFMODProjects();
    // Empties the reload list alone; the list of loaded projects is a separate member and stays as
    // it is.
    void clearFMODProjectsForReload() { fmod_projects_for_reload_.clear(); }
    // Refers to the live list, so adding to it or clearing it during a walk invalidates the walk.
    const std::vector<FMODProjectPathAndName>& getFMODProjectsForReload() const { return fmod_projects_for_reload_; }
    int initDefaultProjects();
    int initDefaultLevelProjects(std::string& listPath);
    void addAndLoadDLCDefaultProjects();
    void reloadDefaultProjectXML();
    const std::string& getDefaultProjectXML();

    // Event groups.
    FMOD::EventGroup* getSingleEventGroup(const std::string& path, bool cacheevents, const std::string& callerTag,
                                          bool unused = false) override;
    std::string getGroupName(FMOD::EventGroup* group, bool withProject) const;
    int getNumEvents(const std::string& path) override;
    // The own names of the events of one group, in the order the group lists them.
    void getSoundEventNames(std::vector<std::string>& names, const std::string& groupPath) override;
    void getSoundGroupNames(std::vector<std::string>& names, const std::string& projectName);
    // The map keeps the bare pointer under its path. The group stays the library's property and is
    // valid no longer than the event system.
    void addCachedFMODEventGroup(FMOD::EventGroup* group, const std::string& path);
    void cacheFMODEventGroups(const std::string& projectName, bool cacheevents);
    void removeCachedFMODEventGroups(const std::string& projectName);
    // Forgets pointers and frees no sound data, because the groups belong to the library.
    void clearCachedFMODEventGroups() { cached_event_groups_.clear(); }
    // Meant for reading; a caller that keeps a group from it must drop it before the event system
    // is released.
    const std::map<std::string, FMOD::EventGroup*>& getCachedFMODEventGroups() const { return cached_event_groups_; }
    // Does by path what the next method does by handle. FMOD's resource argument tells whether
    // streams, samples or both are meant.
    int loadEventDataByGroupName(const std::string& path, FMOD_EVENT_RESOURCE resource, unsigned mode);
    int loadEventDataByGroupHandle(FMOD::EventGroup* group, FMOD_EVENT_RESOURCE resource, unsigned mode);
    int loadSampleData(const std::string& path, bool withSubGroups, bool byEventIds) override;
    int freeSoundGroup(const std::string& path, bool waitUntilReady) override;
    void freeSingleEvent(const std::string& path, FMOD::Event* event, bool waitUntilReady);
    void freeSingleEventUsingEventGroup(FMOD::EventGroup* group, FMOD::Event* event, bool waitUntilReady);
    void unloadEventGroups(std::vector<std::string>& paths, bool waitUntilReady) override;
    std::vector<std::string> getUnloadEventGroups() const override;

    // Event lookup and playback.
    FMOD::Event* getSingleEvent(FMOD::EventGroup* group, const std::string& eventName, unsigned mode,
                                const std::string& callerTag, bool unused = false) override;
    FMOD::Event* getSingleEventByIndex(FMOD::EventGroup* group, int index, unsigned mode, const std::string& callerTag,
                                       bool unused = false) override;
    FMOD::EventParameter* getSingleParameter(FMOD::Event* event, const std::string& name, bool unused = false) override;
    FMOD::EventParameter* getSingleParameterByIndex(FMOD::Event* event, int index, bool unused = false) override;
    void setSingleParameter(FMOD::Event* event, const std::string& name, float value) override;
    void keyOff(FMOD::Event* event, const std::string& parameterName) override;
    void setEventPropertyForSingleEvent(FMOD::Event* event, int property, float value) override;
    void setEvent3DPositionAndVelocityZero(FMOD::Event* event, const Point3D& position) override;
    void setEvent3DPositionAndVelocity(FMOD::Event* event, const Point3D& position, const Point3D& velocity) override;
    Point3D calculateVelocity(const Point3D& position, const Point3D& lastPosition) override;
    void startFmod2DEvent(const std::string& groupPath, const std::string& eventName, float unused, unsigned mode);
    void startFmod2DEventByIndex(const std::string& groupPath, int index, float unused, unsigned mode);
    void startSingleFmod3DEvent(const std::string& groupPath, const std::string& eventName, float unused,
                                const Point3D& position, unsigned mode) override;
    void startSingleFmod3DEventByIndex(const std::string& groupPath, int index, float unused, const Point3D& position,
                                       unsigned mode);
    void startSingleFmod3DEventWithParameter(const std::string& groupPath, const std::string& eventName,
                                             const Point3D& position, const std::string& parameterName, float value,
                                             unsigned mode);
    void stopSingleFmodEvent(FMOD::Event* event);
    void getEventByIndexStealEventIfQuietest(FMOD::EventGroup* group, int index, const Point3D& position,
                                             FMOD::Event* current, StealEvent& out, unsigned mode) override;
    void getEventByNameStealEventIfQuietest(FMOD::EventGroup* group, const std::string& eventName,
                                            const Point3D& position, FMOD::Event* current, StealEvent& out,
                                            unsigned mode) override;
    // The result is counted by ref_ptr, so the effect lives as long as someone holds it.
    ref_ptr<SoundFX> loadSingleSoundEffect(const std::string& groupPath, const std::string& eventName,
                                           const std::string& suffix, bool triggerWithoutEvent, unsigned mode,
                                           bool noBehaviour, int controllerType = -1);
    // Returns the map by value: the caller owns its entries, and dropping the map gives up its
    // hold on the effects.
    std::map<std::string, ref_ptr<SoundFX>> loadGroupAndGetFmodDefault(const std::string& groupPath,
                                                                       const std::string& suffix,
                                                                       bool triggerWithoutEvent, bool noBehaviour);
    std::map<std::string, ref_ptr<SoundFX>> loadGroupAndGetFmodNonblocking(const std::string& groupPath,
                                                                           const std::string& suffix,
                                                                           bool triggerWithoutEvent, bool noBehaviour);
    TriggerSoundBehaviorFactory& getTriggerSoundBehaviorFactory() override { return trigger_sound_behavior_factory_; }
    // Empties the prototypes but keeps the factory, so references from the getter above stay
    // valid.
    void clearSoundBehaviors() override { trigger_sound_behavior_factory_.clearPrototypes(); }
    // From min to max, both ends included, on the game's random sequence; min when the range is empty.
    static float randomRange(float min, float max);

    // Event definitions and event information.
    void getFMODEventDefinition(FMOD_EventDefinition& def, const std::string& groupPath, const std::string& eventName,
                                bool readParameters, const std::string& callerTag, const std::string& category,
                                unsigned mode) override;
    void getFMODEventDefinitionByGroupHandle(FMOD_EventDefinition& def, FMOD::EventGroup* group,
                                             const std::string& eventName, bool readParameters,
                                             const std::string& category);
    void getFMODEventDefinitionInfoOnly(const std::string& groupPath, const std::string& eventName, bool readParameters,
                                        FMOD_EventDefinition& def, const std::string& category) override;
    FMOD_EVENT_INFO getFMODEventInfo(FMOD::Event* event) override;
    FMOD_EVENT_INFO getFMODEventInfoByEventName(const std::string& groupPath, const std::string& eventName,
                                                unsigned mode);
    int getWavebankTypeByEventName(const std::string& groupPath, const std::string& eventName, unsigned mode) override;
    int getWavebankTypeByEventIndex(const std::string& groupPath, int index, unsigned mode);
    unsigned getFMODEventMode(FMOD::EventGroup* group, const std::string& eventName, unsigned unused = 0);
    unsigned getEventState(FMOD::Event* event) const override;
    int getMaxPlaybacks(FMOD::Event* event) const;
    // True when every channel of the event is virtual (and for an event with none); false for a
    // null event or one whose channels cannot be read.
    bool getFMODEventIsVirtual(FMOD::Event* event) const;
    std::string getEventName(FMOD::Event* event) const override;
    std::string getEventNameByGroupAndIndex(const std::string& groupPath, int index) override;
    int getEventIndexByGroupHandle(FMOD::EventGroup* group, const std::string& eventName) override;
    int getEvetnIndexByGroupName(const std::string& groupPath, const std::string& eventName);

    // Categories, volumes and fades.
    void setMasterVolume(int level) override;
    // Effects and music volumes are floats that start at 1.0, unlike the master's whole levels.
    // init calls these setters with the stored values, so passing the current volume must still
    // reach the library.
    void setSFXVolume(float volume) override;
    float getSFXVolume(bool raw) const override;
    void setMusicVolume(float volume) override;
    float getMusicVolume(bool raw) const override;
    void muteAudio();
    void setPauseSoundFX(bool pauseEffects, bool pauseMusic) override;
    void setPauseSoundFXInCategory(const std::string& name, bool paused);
    void stopAllEvents();
    void stopAllEventsInEventCategory(const std::string& name) override;
    FMOD::EventCategory* getFMODEventCategory(const std::string& name) const override;
    // A positive step fades in up to the effects volume, a negative one fades out to silence.
    void startFadeInCategory(const std::string& category, float step, double delayMs) override;
    // Shows the fades still on the list. The reference follows the live map, so do not keep
    // iterators across frameMove.
    const std::map<int32_t, FadeInCategory>& getFadeInCategories() const { return fade_in_categories_; }
    void executeCategoryVolumeMap();
    std::map<int, std::string>& resetActiveCategories();
    FMOD::ChannelGroup* getFMODChannelGroup(bool fromMaster, std::string& path) const;
    FMOD::DSP* getDSPEffect(FMOD_DSP_TYPE type, bool bypass);
    void addDSPEffectToChannelGroup(FMOD::DSP* dsp, FMOD::ChannelGroup* group);
    // A unit that cannot be added is released, not left behind.
    FMOD::DSP* getDSPEffectAndAddToChannelGroup(FMOD_DSP_TYPE type, std::string& categoryPath, bool bypass) override;
    void setStreamBufferSize(int size, unsigned timeUnit, int multiplier);
    void setStreamBufferToDefaultMusicBuffer();
    void startSplashScreenSoundEffect(bool stop, bool keyOffOnly);
    // Points into the library. releaseFMODEventSystem sets it to null before the event dies, so
    // ask again and do not store it.
    FMOD::Event* getSplashScreenEvent() const { return splash_screen_event_; }
    void resetStreamBuffer();
    unsigned int getCurrentStreamBufferSize() const;

    // Diagnostics.
    int getCurrentlyAllocedSoundMemory();
    // Runs the same count as above and drops the number it returns.
    void showEventMemoryUsage() { getCurrentlyAllocedSoundMemory(); }
    void checkActiveChannels();
    float checkSoundMemory(bool unused = false) override;
    int getMaxAllocedSoundMemory() const { return max_alloced_sound_memory_; }
    // Lines are kept once each, in the order they first came.
    void addEntryToTempVector(const std::string& group, const std::string& event, const std::string& file,
                              const std::string& cause, int result) override;
    void addEntryToEventMemoryUsage(const std::string& group, const std::string& event, const std::string& file,
                                    int kib);
    // Hands out the list itself: the caller may edit or empty it, and later entries go into the
    // same vector.
    std::vector<std::string>& getTempVector() override { return temp_vector_; }
    const std::vector<std::string>& getEventMemoryUsage() const { return event_memory_usage_; }
    // Clears the memory lines alone; the lines of addEntryToTempVector are kept in another list.
    void deleteEventMemoryUsage() { event_memory_usage_.clear(); }
    // Written under user data: a run never writes into the media folders.
    bool writeInvalidEventsFile() const override;
    bool writeDetailedEventMemoryUsage() const;

    // Accessors.
    int getMaxChannels() const { return max_channels_; }
    // init passes this number to the event system. Changed while the library runs, it has no
    // effect on that start-up's channels.
    void setMaxChannels(int v) { max_channels_ = v; }
    int getMaxSoftwareChannels() const { return max_software_channels_; }
    // init uses this one number three times: for the software channels, the MPEG codecs and the
    // ADPCM codecs. Raising it therefore raises all three limits.
    void setMaxSoftwareChannels(int v) { max_software_channels_ = v; }
    int getAudioMemSize() const { return audio_mem_size_; }
    // In bytes, and not checked here; init is the place that turns down zero or less. The running
    // pool keeps its size.
    void setAudioMemSize(int v) { audio_mem_size_ = v; }
    int getXBOXAudioMemSize() const { return xbox_audio_mem_size_; }
    // Kept apart from the size above; init takes its pool size from audio_mem_size_ and does not
    // look at this one.
    void setXBOXAudioMemSize(int v) { xbox_audio_mem_size_ = v; }
    bool getUseDefaultStreamBufferSize() const { return use_default_stream_buffer_size_; }
    void setUseDefaultStreamBufferSize(bool v) { use_default_stream_buffer_size_ = v; }
    bool getSoundEnabled() const { return sound_enabled_; }
    // Stores the flag and nothing more. init reads it and mutes the master category, so set it
    // before start-up.
    void setSoundEnabled(bool v) { sound_enabled_ = v; }
    bool getMusicEnabled() const { return music_enabled_; }
    // Works like the sound flag, but init applies it to the music category alone.
    void setMusicEnabled(bool v) { music_enabled_ = v; }
    int getDefaultStreamBufferSize() const { return static_cast<int>(default_stream_buffer_size_); }
    // The size must not be negative: the cast would turn -1 into 4294967295. init hands the value
    // to the library, and a refusal there ends start-up.
    void setDefaultStreamBufferSize(int v) { default_stream_buffer_size_ = static_cast<unsigned int>(v); }
    int getStreamDecodeBufferSize() const { return stream_decode_buffer_size_; }
    void setStreamDecodeBufferSize(int v) { stream_decode_buffer_size_ = v; }
    bool getUseStreamDecodeBufferSize() const { return use_stream_decode_buffer_size_; }
    void setUseStreamDecodeBufferSize(bool v) { use_stream_decode_buffer_size_ = v; }
    int getAnnouncerStreamBuffer() const { return static_cast<int>(announcer_stream_buffer_); }
    // The same rule as for the default buffer: stored unsigned, so a negative argument becomes a
    // huge size.
    void setAnnouncerStreamBuffer(int v) { announcer_stream_buffer_ = static_cast<unsigned int>(v); }
    int getAnnouncerDecodeBuffer() const { return static_cast<int>(announcer_decode_buffer_); }
    void setAnnouncerDecodeBuffer(int v) { announcer_decode_buffer_ = static_cast<unsigned int>(v); }
    bool getUseAnnouncerDecodeBuffer() const { return use_announcer_decode_buffer_; }
    void setUseAnnouncerDecodeBuffer(bool v) { use_announcer_decode_buffer_ = v; }
    int getDefaultMusicStreamBufferSize() const { return static_cast<int>(default_music_stream_buffer_size_); }
    // Stored unsigned as well, while the matching decode size below is a plain int and keeps its
    // sign.
    void setDefaultMusicStreamBufferSize(int v) { default_music_stream_buffer_size_ = static_cast<unsigned int>(v); }
    int getMusicDecodeBufferSize() const { return music_decode_buffer_size_; }
    void setMusicDecodeBufferSize(int v) { music_decode_buffer_size_ = v; }
    bool getUseMusicDecodeBufferSize() const { return use_music_decode_buffer_size_; }
    void setUseMusicDecodeBufferSize(bool v) { use_music_decode_buffer_size_ = v; }
    // The unit in which init states the default stream buffer size; the number means nothing
    // without it.
    unsigned int getDefaultStreamBufferTimeunit() const override { return default_stream_buffer_timeunit_; }
    const std::string& getDefaultLevelAudioXML() const { return default_level_audio_xml_; }
    const std::string& getDefaultLevelFSBPathPC() const { return default_level_fsb_path_pc_; }
    const std::string& getDefaultLevelFSBPathXBOX() const { return default_level_fsb_path_xbox_; }
    const std::string& getDefaultFMODSettingsFilenameAndPath() const {
        return default_fmod_settings_filename_and_path_;
    }
    // init reads this path at its start, so a change has to come before it.
    void setDefaultFMODSettingsFilenameAndPath(const std::string& path) {
        default_fmod_settings_filename_and_path_ = path;
    }
    const std::string& getDefaultProjectXMLPathAndFilename() const { return default_project_xml_path_and_filename_; }
    int getInvertCamForwardVector() const { return invert_cam_forward_vector_; }
    // Turns the flag into a factor, true into -1 and false into 1. The getter returns that factor
    // and not the flag, so testing it as a bool is true in both cases.
    void setInvertCamForwardVector(bool invert) { invert_cam_forward_vector_ = invert ? -1 : 1; }
    int getInvertCamUpwardVector() const { return invert_cam_upward_vector_; }
    void setInvertCamUpwardVector(bool invert) { invert_cam_upward_vector_ = invert ? -1 : 1; }
    int getInvertCamDopplerVector() const { return invert_cam_doppler_vector_; }
    // The Doppler factor is separate from the two for the camera's axes, so it can be turned
    // without moving the listener's orientation.
    void setInvertCamDopplerVector(bool invert) { invert_cam_doppler_vector_ = invert ? -1 : 1; }
    bool getUseCamDopplerEffect() const { return use_cam_doppler_effect_; }
    void setUseCamDopplerEffect(bool v) { use_cam_doppler_effect_ = v; }
    bool getStreamFromUpdate() const override { return stream_from_update_; }
    // Chooses between two sets of init flags, so it counts at start-up and does not switch a
    // running library.
    void setStreamFromUpdate(bool v) { stream_from_update_ = v; }
    float getDefaultDopplerScale() const { return default_doppler_scale_; }
    void setDefaultDopplerScale(float v) { default_doppler_scale_ = v; }
    float getDefaultDistanceFactor() const { return default_distance_factor_; }
    void setDefaultDistanceFactor(float v) { default_distance_factor_ = v; }
    float getDefaultRollOffScale() const { return default_roll_off_scale_; }
    void setDefaultRollOffScale(float v) { default_roll_off_scale_ = v; }
    bool getCacheEventGroups() const { return cache_event_groups_; }
    void setCacheEventGroups(bool v) { cache_event_groups_ = v; }
    bool getCacheEvents() const { return cache_events_; }
    bool getUseVolumeShortcutKeys() const override { return use_volume_shortcut_keys_; }
    bool getAutoLoadDefaultProjects() const { return auto_load_default_projects_; }
    void setAutoLoadDefaultProjects(bool v) { auto_load_default_projects_ = v; }
    // Refers to the stored level. Writing through it changes the number without a call to the
    // library; use setMasterVolume when the change should be heard.
    int& getMasterVolume() override { return master_volume_; }
    // Level 7 gives 0.7. Without the cast the division would be one of integers and give 0 for
    // every level from 0 to 9.
    float getMasterVolumeNormed() const { return static_cast<float>(master_volume_) / kVolumeLevels; }
    // A reference to the stored numbers; the setter below replaces all four at once.
    XBOX360ExtraDriverData& getDefaultXBOX360ExtraDriverData() { return default_xbox360_extra_driver_data_; }
    void setDefaultXBOX360ExtraDriverData(const XBOX360ExtraDriverData& v) { default_xbox360_extra_driver_data_ = v; }
    float& getAverageFPS() override { return average_fps_; }
    void setAverageFPS(float v) { average_fps_ = v; }
    bool getIsWeaponTool() const { return is_weapon_tool_; }
    void setIsWeaponTool(bool v) { is_weapon_tool_ = v; }
    bool getMuteAudio() const { return mute_audio_; }
    void setMuteAuidoFalse() { mute_audio_ = false; }
    // A copy, so a caller can walk through it and release projects while the member itself
    // shrinks.
    std::vector<FMODProjectPathAndName> getCurrentlyLoadedFmodProjects() const {
        return currently_loaded_fmod_projects_;
    }
    // The live map, open to change by the caller; entries taken out here are gone for the tools as
    // well.
    std::map<int, std::string>& getActiveCategories() { return active_categories_; }
    float getLastFrameTime() const { return last_frame_time_; }
    // For inspection: the block belongs to the tools and the library allocates from it, so nobody
    // else may write to it or free it.
    void* getAudioMemoryPool() const { return audio_memory_pool_; }

private:
    void readSettings(const ::Settings& file, bool readAverageFps);
    int getEventIndex(FMOD::Event* event) const;
    bool resolveDefinition(FMOD_EventDefinition& def, bool readParameters);
    int wavebankType(FMOD::Event* event) const;
    void executeFadeInCategories();
    void removeFMODProjectFromCurrentlyLoadedFmodProjectsVector(const std::string& name);
    // Appends without looking for the project in the list, so adding it twice keeps it twice.
    void addFMODProjectsForReload(const FMODProjectPathAndName& project) {
        fmod_projects_for_reload_.push_back(project);
    }
    void cacheFMODEventSubGroups(FMOD::EventGroup* group, const std::string& path, bool cacheevents);
    void getSoundSubGroupNames(std::vector<std::string>& names, FMOD::EventGroup* group, const std::string& path);
    void initVSTPlugins();
    void initFMODNetEventSystem();
    // Shared by the destructor, the failing paths of init and releaseFMODEventSystem, in each case
    // after the event system has gone or before it was made.
    void releasePool();
    void setCategoryVolume(const std::string& name, float volume);

    // The one instance that the static calls reach. createInstance and deleteInstance own it and
    // are what changes it.
    static FMODSoundTools* sound_tools_;
    static bool is_editor_;

    // Holds path and name together, since both are needed to load a project once more.
    std::vector<FMODProjectPathAndName> currently_loaded_fmod_projects_;
    // Tells whether the two values below are valid. mixSeconds returns the plain counter while it
    // is false.
    bool mix_start_logged_ = false;
    // The counter's time at the start of the mix. Together with mix_start_clock_ it ties seconds
    // to sample frames, so the two must be set as a pair.
    double mix_start_seconds_ = 0.0;
    unsigned long long mix_start_clock_ = 0;
    // Frames per second; 40 agrees with the first frame time of 1/40 s, or 25 ms.
    float average_fps_ = 40.0f;
    FMOD::Event* splash_screen_event_ = nullptr;
    // The expected frame time until a real one is seen.
    float last_frame_time_ = 1.0f / 40.0f;
    bool is_weapon_tool_ = false;
    std::vector<FMODProjectPathAndName> fmod_projects_for_reload_;
    // Erasing a finished fade from a std::map leaves iterators to the others valid, and a walk
    // goes by rising key.
    std::map<int32_t, FadeInCategory> fade_in_categories_;
    int32_t next_fade_key_ = 0;
    // Frames over the fades' longest in a row.
    int long_fade_frames_ = 0;
    std::string default_fmod_settings_filename_and_path_;
    std::string default_project_xml_path_and_filename_;
    std::string default_project_xml_;
    // The limit handed to the event system's init; the software channels below are a second,
    // smaller limit set on the low-level system.
    int max_channels_ = 60;
    int max_software_channels_ = 32;
    // 50 * 1024 * 1024 bytes. The whole block is allocated at start-up, whether or not the sounds
    // fill it.
    int audio_mem_size_ = 52428800;
    // 19 * 1024 * 1024 bytes.
    int xbox_audio_mem_size_ = 19922944;
    bool use_default_stream_buffer_size_ = false;
    bool sound_enabled_ = true;
    bool music_enabled_ = true;
    // Counted in default_stream_buffer_timeunit_, so with raw bytes this is 16 KiB of file data.
    unsigned int default_stream_buffer_size_ = 16384;
    int stream_decode_buffer_size_ = 26460;
    // Kept apart from the size, so turning the setting off does not lose the number.
    bool use_stream_decode_buffer_size_ = false;
    unsigned int announcer_stream_buffer_ = 32768;
    unsigned int announcer_decode_buffer_ = 16384;
    bool use_announcer_decode_buffer_ = false;
    unsigned int default_music_stream_buffer_size_ = 16384;
    int music_decode_buffer_size_ = 70560;
    bool use_music_decode_buffer_size_ = false;
    // Change it together with default_stream_buffer_size_: the same 16384 read as milliseconds
    // would ask for more than 16 seconds of buffer.
    unsigned int default_stream_buffer_timeunit_ = FMOD_TIMEUNIT_RAWBYTES;
    // Begins with a slash, as do the two folders below, so a path put in front should end without
    // one.
    std::string default_level_audio_xml_ = "/audio/level_audio.xml";
    std::string default_level_fsb_path_pc_ = "/audio/pc_fsb";
    std::string default_level_fsb_path_xbox_ = "/audio/xbox_fsb";
    // Inverted from the start: -1 is what the setter stores for true. The factors must stay 1 or
    // -1, or they would scale the vector as well.
    int invert_cam_forward_vector_ = -1;
    int invert_cam_upward_vector_ = -1;
    bool use_cam_doppler_effect_ = true;
    int invert_cam_doppler_vector_ = -1;
    bool stream_from_update_ = false;
    float default_doppler_scale_ = 1.0f;
    float default_distance_factor_ = 1.0f;
    float default_roll_off_scale_ = 1.0f;
    bool cache_event_groups_ = false;
    bool cache_events_ = false;
    bool use_volume_shortcut_keys_ = false;
    bool auto_load_default_projects_ = true;
    // Full volume until something else is set; init applies it once the library runs.
    int master_volume_ = kVolumeLevels;
    XBOX360ExtraDriverData default_xbox360_extra_driver_data_;
    // Owned, and null while there is no running system; the methods test it before calling the
    // library. Whoever releases it must also null it, as the destructor and releaseFMODEventSystem
    // do.
    FMOD::EventSystem* event_system_ = nullptr;
    // Owned. It has to outlive event_system_, and goes back through engineFree with the tag it was
    // allocated under.
    void* audio_memory_pool_ = nullptr;
    int max_alloced_sound_memory_ = 0;
    // Makes a second init return true at once. It differs from the event_system_ test in that it
    // is set only after the library's own init has succeeded.
    bool fmod_initialized_ = false;
    TriggerSoundBehaviorFactory trigger_sound_behavior_factory_;
    FMOD_EVENT_WAVEBANKINFO wavebank_info_{};
    // Borrowed from the library, so it is set to null before the event system is released.
    FMOD::ChannelGroup* music_channel_group_ = nullptr;
    // Paths to borrowed groups. The map must be emptied before the event system goes, or lookups
    // would return dead pointers.
    std::map<std::string, FMOD::EventGroup*> cached_event_groups_;
    std::map<int, std::string> active_categories_;
    std::vector<std::string> temp_vector_;
    std::vector<std::string> event_memory_usage_;
    float sfx_volume_ = 1.0f;
    float music_volume_ = 1.0f;
    int master_volume_before_mute_ = kVolumeLevels;
    bool mute_audio_ = false;
    // Held by value, but the pointers inside it still refer to objects of the engine.
    AudioEngineLinks links_;
    float frame_time_ms_ = 0.0f;
    // A double because float counts whole milliseconds exactly only up to 16777216, which is less
    // than five hours.
    double now_ms_ = 0.0;
};

// The sound library's file callbacks over the IO engine.
FMOD_RESULT F_CALLBACK fmodFileOpenIOEngineCallback(const char* name, int unicode, unsigned int* filesize,
                                                    void** handle, void** userdata);
// The library may call these functions from threads of its own, not just from the thread that is
// inside a library call. The handle is the one the open callback stored.
FMOD_RESULT F_CALLBACK fmodFileCloseIOEngineCallback(void* handle, void* userdata);
// The number of bytes delivered goes back through bytesread, which is how the library learns of a
// short read at the end of a file.
FMOD_RESULT F_CALLBACK fmodFileReadIOEngineCallback(void* handle, void* buffer, unsigned int sizebytes,
                                                    unsigned int* bytesread, void* userdata);
// The position counts in bytes from the start of the file, not from where the last read stopped.
FMOD_RESULT F_CALLBACK fmodFileSeekIOEngineCallback(void* handle, unsigned int pos, void* userdata);
}  // namespace sound
