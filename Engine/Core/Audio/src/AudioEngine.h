// The engine's audio module: owns the back end over the sound library and the
// sound XML reader, reads its switches from the project list, starts the
// library and places the listeners once per frame. Callers test isValidDevice
// and each manager pointer before use.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Audio/AudioEngineImpl.h"
#include "Audio/ListenerSource.h"
#include "Kernel/ThreadSafePointerQueue.h"

namespace FMOD {
class Sound;
class EventGroup;
class EventCategory;
}  // namespace FMOD

namespace sound {
class SoundXMLResourceManager;
class FMODDSPEffectManager;
class SplitScreenSoundManager;
class AssetInstanceSoundManager;
class SoundManagerAnnouncer;
class SoundMaterialManager;
class ParticleInstanceSoundManager;
class SoundEventVisManager;
class FMODEventPropertyManager;
class JukeboxPlayer;
class AudioDebugDraw;

// A sound handed over from another thread to be dealt with on the main thread.
struct ProgrammerSoundINFO {
    std::string name;
};
}  // namespace sound

class AudioEngine {
public:
    struct SoundDebugSettings {
        bool force_ai_sound = false;
        bool quick_save_engine_settings = false;
        bool quick_reload_engine_settings = false;
        bool quick_reload_kestrune_car = false;
    };

    AudioEngine();
    virtual ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // True when the sound library started.
    bool init();
    void getSettingsFromXML();
    void initSoundDebugSettings();
    // camera: the listener of viewport 0, null when there is none; elapsed in milliseconds.
    void FrameMove(const sound::ListenerPose* camera, float elapsed);
    void shutDownFMOD();
    void reactivateFMOD();

    // Valid once the sound library runs: a failed start-up leaves the device invalid.
    bool isValidDevice() const { return valid_device_; }
    // Marks the device valid or not without the sound library, so that a test or a headless run can drive
    // the game's sound requests into the managers' records; shutDownFMOD and init set it anew.
    void setValidDevice(bool valid);
    void setListenerSource(const sound::ListenerSource* source);
    const sound::ListenerSource* getListenerSource() const { return listener_source_; }
    // Asks the input engine for an action (name, consume); installed by the engine that owns
    // both, since this library sits below the input library.
    using ActionQuery = std::function<bool(const std::string&, bool)>;
    void setActionQuery(ActionQuery query) { action_query_ = std::move(query); }
    bool getShowDebugOutput() const { return show_debug_output_; }
    // Where the module draws its displays; installed by the engine that owns the renderer, may be null.
    void setDebugDraw(sound::AudioDebugDraw* draw) { debug_draw_ = draw; }
    sound::AudioDebugDraw* getDebugDraw() const { return debug_draw_; }

    void setPauseSoundFX(bool pauseEffects, bool pauseMusic);
    void setPauseMusic(bool paused);
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }
    void muteAudio(bool mute);
    sound::JukeboxPlayer* getJukeboxPlayer() const;
    void setDopplerEffectActive(bool active, bool reactivate);
    bool getDopperEffectActive() const;
    void setDopperEffectAIActive(bool active) { doppler_effect_ai_active_ = active; }
    bool getDopplerEffectAIActive() const { return doppler_effect_ai_active_; }

    void addCategoryToCategoryVolumeMap(const std::string& category, float factor) {
        category_volume_map_[category] = factor;
    }
    void resetCategoryVolumeMap();
    std::map<std::string, float>& getCategoryVolumeMap() { return category_volume_map_; }

    static float randomRange(float min, float max);

    void setStreamSoundbank(const std::string&, int) {}
    FMOD::Sound* getStreamSoundbank(const std::string&) const { return nullptr; }
    void releaseStreamBank(const std::string& name);
    void releaseAllStreamBanks();
    // Callable from any thread; the module owns the record from then on.
    void startDeferredSoundsThreadSafe(sound::ProgrammerSoundINFO* info) { deferred_sounds_.push(info); }
    unsigned getDeferredSoundCount() { return deferred_sounds_.size(); }
    void registerTextConsoleCommands() {}

    // Listings for tools; each appends to the vector and leaves it as it is without the library.
    void getSoundGroupNames(std::vector<std::string>& names);
    void getSoundEventNames(std::vector<std::string>& names, const std::string& groupPath);
    void getCategoryNames(std::vector<std::string>& names);
    void getReverbEventNames(std::vector<std::string>& names);
    void getSoundBankContainingSoundNames(const std::string& bankFile, std::vector<std::string>& names);
    // Frames the volume display still shows; whether it shows "Mute".
    int getVolumeDisplayFrames() const { return volume_display_frames_; }
    bool getVolumeDisplayMuted() const { return volume_display_muted_; }

    // A null manager means its feature is switched off. Setters take ownership of what they are
    // given; the object they replace must have been taken away first.
    sound::SoundXMLResourceManager* getSoundXMLResourceManager() const { return sound_xml_resource_manager_.get(); }
    sound::FMODDSPEffectManager* getFMODDSPEffectManager() const { return fmod_dsp_effect_manager_.get(); }
    sound::SplitScreenSoundManager* getSplitScreenSoundManager() const { return split_screen_sound_manager_.get(); }
    sound::SoundManagerAnnouncer* getSoundManagerAnnouncer() const { return sound_manager_announcer_.get(); }
    sound::SoundMaterialManager* getSoundMaterialManager() const { return sound_material_manager_.get(); }
    sound::AssetInstanceSoundManager* getAssetInstanceSoundManager() const {
        return asset_instance_sound_manager_.get();
    }
    sound::ParticleInstanceSoundManager* getParticleInstanceSoundManager() const {
        return particle_instance_sound_manager_.get();
    }
    sound::SoundEventVisManager* getSoundEventVisManager() const { return sound_event_vis_manager_.get(); }
    sound::FMODEventPropertyManager* getFMODEventPropertyManager() const { return fmod_event_property_manager_.get(); }
    void setSoundXMLResourceManager(sound::SoundXMLResourceManager* m);
    void setFMODDSPEffectManager(sound::FMODDSPEffectManager* m);
    void setSplitScreenSoundManager(sound::SplitScreenSoundManager* m);
    void setSoundManagerAnnouncer(sound::SoundManagerAnnouncer* m);
    void setSoundMaterialManager(sound::SoundMaterialManager* m);
    void setParticleInstanceSoundManager(sound::ParticleInstanceSoundManager* m);
    void setSoundEventVisManater(sound::SoundEventVisManager* m);
    void setFMODEventPropertyManager(sound::FMODEventPropertyManager* m);
    // Each pair makes or drops one manager and keeps its switch in step; a create is for an empty slot.
    void createFMODDSPEffectManager();
    void deleteFMODDSPEffectManager();
    void createJukeboxPlayer() { use_jukebox_player_ = true; }
    void deleteJukeboxPlayer() { use_jukebox_player_ = false; }
    void createParticleInstanceSoundManager();
    void deleteParticleInstanceSoundManager();
    void createSoundEventVisManager();
    void deleteSoundEventVisManager();
    void createSoundManagerAnnouncer();
    void deleteSoundManagerAnnouncer();
    void createSplitscreenSoundManager();
    void deleteSplitscreenSoundManager();
    sound::AudioEngineImpl* getImpl() const { return impl_.get(); }
    bool getUpdateListenerPosition() const { return update_listener_position_; }
    void setUpdateListenerPosition(bool update) { update_listener_position_ = update; }
    bool getUseDSPEffectManager() const { return use_dsp_effect_manager_; }
    bool getUseFMODNetEventSystem() const { return use_fmod_net_event_system_; }
    bool getUseJukeboxPlayer() const { return use_jukebox_player_; }
    bool getUseLevelAudio() const { return use_level_audio_; }
    bool getUseParticleInstanceSoundManager() const { return use_particle_instance_sound_manager_; }
    bool getUseSoundManagerAnnouncer() const { return use_sound_manager_announcer_; }
    bool getUseSplitScreenSoundManager() const { return use_split_screen_sound_manager_; }
    bool getUseSoundEventVisManager() const { return use_sound_event_vis_manager_; }
    bool getCheckAudioMem() const { return check_audio_mem_; }
    bool getShowLogoParade() const { return show_logo_parade_; }
    SoundDebugSettings& getSoundDebugSettings() { return sound_debug_settings_; }

private:
    void clearCategoryVolumeMap() { category_volume_map_.clear(); }
    // Nothing plays deferred sounds yet: each frame takes what was handed over
    // and lets it go, so the queue never grows without bound.
    void executeDeferredSounds();
    void startDeferredSound(sound::ProgrammerSoundINFO*) {}
    void getSoundSubGroupNames(std::vector<std::string>& names, FMOD::EventGroup* group, const std::string& prefix);
    void getSubCategoryNames(std::vector<std::string>& names, FMOD::EventCategory* category, const std::string& prefix);
    void executeShortcutKeysForVolumeInput();
    void renderDebugOutput();

    bool valid_device_ = false;
    std::unique_ptr<sound::AudioEngineImpl> impl_;
    std::unique_ptr<sound::SoundXMLResourceManager> sound_xml_resource_manager_;
    std::unique_ptr<sound::FMODDSPEffectManager> fmod_dsp_effect_manager_;
    std::unique_ptr<sound::SplitScreenSoundManager> split_screen_sound_manager_;
    std::unique_ptr<sound::SoundManagerAnnouncer> sound_manager_announcer_;
    std::unique_ptr<sound::SoundMaterialManager> sound_material_manager_;
    std::unique_ptr<sound::AssetInstanceSoundManager> asset_instance_sound_manager_;
    std::unique_ptr<sound::ParticleInstanceSoundManager> particle_instance_sound_manager_;
    std::unique_ptr<sound::SoundEventVisManager> sound_event_vis_manager_;
    std::unique_ptr<sound::FMODEventPropertyManager> fmod_event_property_manager_;
    bool update_listener_position_ = true;
    bool doppler_effect_ai_active_ = true;
    bool paused_ = false;
    bool use_split_screen_sound_manager_ = true;
    bool use_particle_instance_sound_manager_ = true;
    bool use_sound_manager_announcer_ = true;
    bool use_jukebox_player_ = true;
    bool use_level_audio_ = true;
    bool check_audio_mem_ = false;
    bool show_logo_parade_ = true;
    bool use_fmod_net_event_system_ = false;
    bool use_sound_event_vis_manager_ = false;
    bool use_dsp_effect_manager_ = true;
    std::map<std::string, FMOD::Sound*> stream_soundbanks_;
    ThreadSafePointerQueue<sound::ProgrammerSoundINFO*> deferred_sounds_;
    std::map<std::string, float> category_volume_map_;
    SoundDebugSettings sound_debug_settings_;
    bool show_debug_output_ = false;
    const sound::ListenerSource* listener_source_ = nullptr;
    ActionQuery action_query_;
    sound::AudioDebugDraw* debug_draw_ = nullptr;
    int volume_display_frames_ = 0;
    bool volume_display_muted_ = false;
};
