/*
 * Owns the audio managers and the FMOD back end and takes them through construction, start-up,
 * per-frame work, shutdown and restart. The constructor makes the managers; init reads the
 * switches from the project XML, drops the managers that are switched off and starts the library;
 * FrameMove then updates what is left. A null manager pointer stands for a feature that is off.
 * The FMODSoundTools singleton keeps links into this object (XML manager, category volume map,
 * listener lookup) and a second copy of the valid-device flag, so code that changes one of these
 * here must bring the links up to date too.
 */
#include "Audio/AudioEngine.h"

#include <tinyxml.h>

#include "Audio/FMODDSPEffectManager.h"
#include "Audio/FMODEventPropertyManager.h"
#include "Audio/JukeboxPlayer.h"
#include "Audio/ParticleInstanceSoundManager.h"
#include "Audio/SoundEventVisManager.h"
#include "Audio/AssetInstanceSoundManager.h"
#include "Audio/SoundManagerAnnouncer.h"
#include "Audio/SoundMaterialManager.h"
#include "Audio/SoundXMLResourceManager.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "FileIO/XmlText.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"

namespace {
const char* const kShowInactiveManagersAction = "showInactiveSM";

// An absent switch counts as on; only "false" turns one off.
bool settingFlag(const TiXmlElement* e, const char* name) {
    const char* value = e->Attribute(name);
    // The comparison is exact: "False", "0" and an empty value all count as on.
    return !value || std::string(value) != "false";
}
}  // namespace

// Makes every manager except the asset instance one, which init adds, because the switches have
// not been read yet. The particle manager receives this while the members declared after it are
// still unset, so its constructor must not read them.
AudioEngine::AudioEngine()
    : impl_(std::make_unique<sound::FMODAudioEngineImpl>()),
      sound_xml_resource_manager_(std::make_unique<sound::SoundXMLResourceManager>()),
      fmod_dsp_effect_manager_(std::make_unique<sound::FMODDSPEffectManager>()),
      split_screen_sound_manager_(std::make_unique<sound::SplitScreenSoundManager>()),
      sound_manager_announcer_(std::make_unique<sound::SoundManagerAnnouncer>()),
      sound_material_manager_(std::make_unique<sound::SoundMaterialManager>()),
      particle_instance_sound_manager_(std::make_unique<sound::ParticleInstanceSoundManager>(this)),
      sound_event_vis_manager_(std::make_unique<sound::SoundEventVisManager>()),
      fmod_event_property_manager_(std::make_unique<sound::FMODEventPropertyManager>()) {
    // The tools get plain addresses, not ownership. There is one set of links per tools instance,
    // so constructing a second engine would redirect them to that one.
    sound::AudioEngineLinks& links = sound::FMODSoundTools::instance().getAudioEngineLinks();
    links.xml_manager = sound_xml_resource_manager_.get();
    links.category_volume_map = &category_volume_map_;
}

// Order matters: queued records and stream banks go first, while the back end still exists, then
// the links are cleared before the objects they point to are deleted. The back end goes last, so a
// manager's destructor runs while it is still there.
AudioEngine::~AudioEngine() {
    executeDeferredSounds();
    releaseAllStreamBanks();
    // The sound tools, which the back end owns, must not keep pointers into this module.
    if (sound::FMODSoundTools::hasInstance()) {
        // Assigning a fresh struct also drops the listener callback, which captured this.
        sound::FMODSoundTools::instance().getAudioEngineLinks() = sound::AudioEngineLinks{};
    }
    sound_xml_resource_manager_.reset();
    fmod_dsp_effect_manager_.reset();
    split_screen_sound_manager_.reset();
    sound_manager_announcer_.reset();
    particle_instance_sound_manager_.reset();
    sound_material_manager_.reset();
    asset_instance_sound_manager_.reset();
    sound_event_vis_manager_.reset();
    fmod_event_property_manager_.reset();
    impl_.reset();
}

sound::JukeboxPlayer* AudioEngine::getJukeboxPlayer() const { return impl_ ? impl_->getJukeboxPlayer() : nullptr; }

void AudioEngine::setSoundXMLResourceManager(sound::SoundXMLResourceManager* m) {
    (void)sound_xml_resource_manager_.release();
    // reset alone would delete the old manager, which the caller already holds, hence the release
    // before it. The tools' link has to follow, or it would go on naming the old object.
    sound_xml_resource_manager_.reset(m);
    if (sound::FMODSoundTools::hasInstance()) sound::FMODSoundTools::instance().getAudioEngineLinks().xml_manager = m;
}

// The plain setters store without deleting: the caller took the previous object away.
#define AUDIO_MANAGER_SETTER(setter, type, member) \
    void AudioEngine::setter(sound::type* m) {     \
        (void)member.release();                    \
        member.reset(m);                           \
    }
// These setters change the pointer only; the use_ switches stay as they are. Passing null empties
// the slot.
AUDIO_MANAGER_SETTER(setFMODDSPEffectManager, FMODDSPEffectManager, fmod_dsp_effect_manager_)
AUDIO_MANAGER_SETTER(setSplitScreenSoundManager, SplitScreenSoundManager, split_screen_sound_manager_)
AUDIO_MANAGER_SETTER(setSoundManagerAnnouncer, SoundManagerAnnouncer, sound_manager_announcer_)
AUDIO_MANAGER_SETTER(setSoundMaterialManager, SoundMaterialManager, sound_material_manager_)
AUDIO_MANAGER_SETTER(setParticleInstanceSoundManager, ParticleInstanceSoundManager, particle_instance_sound_manager_)
AUDIO_MANAGER_SETTER(setSoundEventVisManater, SoundEventVisManager, sound_event_vis_manager_)
AUDIO_MANAGER_SETTER(setFMODEventPropertyManager, FMODEventPropertyManager, fmod_event_property_manager_)
#undef AUDIO_MANAGER_SETTER

void AudioEngine::createFMODDSPEffectManager() {
    // A manager already in the slot is kept along with its state. One made here has not had its
    // init called; AudioEngine::init and reactivateFMOD do that once the device is valid.
    if (!fmod_dsp_effect_manager_) fmod_dsp_effect_manager_ = std::make_unique<sound::FMODDSPEffectManager>();
    use_dsp_effect_manager_ = true;
}

void AudioEngine::deleteFMODDSPEffectManager() {
    fmod_dsp_effect_manager_.reset();
    use_dsp_effect_manager_ = false;
}

void AudioEngine::createParticleInstanceSoundManager() {
    if (!particle_instance_sound_manager_) {
        particle_instance_sound_manager_ = std::make_unique<sound::ParticleInstanceSoundManager>(this);
    }
    use_particle_instance_sound_manager_ = true;
}

void AudioEngine::deleteParticleInstanceSoundManager() {
    particle_instance_sound_manager_.reset();
    use_particle_instance_sound_manager_ = false;
}

void AudioEngine::createSoundEventVisManager() {
    if (!sound_event_vis_manager_) sound_event_vis_manager_ = std::make_unique<sound::SoundEventVisManager>();
}

void AudioEngine::deleteSoundEventVisManager() { sound_event_vis_manager_.reset(); }

void AudioEngine::createSoundManagerAnnouncer() {
    if (!sound_manager_announcer_) sound_manager_announcer_ = std::make_unique<sound::SoundManagerAnnouncer>();
    use_sound_manager_announcer_ = true;
}

void AudioEngine::deleteSoundManagerAnnouncer() {
    sound_manager_announcer_.reset();
    use_sound_manager_announcer_ = false;
}

void AudioEngine::createSplitscreenSoundManager() {
    if (!split_screen_sound_manager_) split_screen_sound_manager_ = std::make_unique<sound::SplitScreenSoundManager>();
    use_split_screen_sound_manager_ = true;
}

void AudioEngine::deleteSplitscreenSoundManager() {
    split_screen_sound_manager_.reset();
    use_split_screen_sound_manager_ = false;
}

// The callback reads listener_source_ each time it is called, so a source replaced or set to null
// later takes effect at once. It answers for viewport 0 and, when there is no listener, returns
// false and leaves the position untouched.
void AudioEngine::setListenerSource(const sound::ListenerSource* source) {
    listener_source_ = source;
    sound::FMODSoundTools::instance().getAudioEngineLinks().first_listener_position = [this](Point3D& position) {
        sound::ListenerPose pose;
        if (!listener_source_ || !listener_source_->getViewportListener(0, pose)) return false;
        position = pose.position;
        return true;
    };
}

void AudioEngine::getSettingsFromXML() {
    sound::SoundToolsLockScope lock;
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    // The project text is loaded only if the tools do not hold it yet. If it cannot be parsed, the
    // switches keep their present values.
    if (tools.getDefaultProjectXML().empty()) tools.reloadDefaultProjectXML();
    TiXmlDocument doc;
    if (!XmlText::parse(doc, tools.getDefaultProjectXML(), tools.getDefaultProjectXMLPathAndFilename(),
                        TIXML_ENCODING_UTF8)) {
        return;
    }
    // Each SETTING element sets all the switches again, so the last one wins, even where it leaves
    // an attribute out. Example: with no SETTING element use_sound_event_vis_manager_ stays at its
    // default false, but a SETTING without use_sevm turns it on.
    for (const TiXmlElement* e = doc.FirstChildElement("SETTING"); e; e = e->NextSiblingElement("SETTING")) {
        use_jukebox_player_ = settingFlag(e, "use_jbx");
        use_sound_manager_announcer_ = settingFlag(e, "use_am");
        use_particle_instance_sound_manager_ = settingFlag(e, "use_pism");
        use_split_screen_sound_manager_ = settingFlag(e, "use_sssm");
        use_sound_event_vis_manager_ = settingFlag(e, "use_sevm");
        use_level_audio_ = settingFlag(e, "use_level_audio");
        check_audio_mem_ = settingFlag(e, "check_audio_mem");
        show_logo_parade_ = settingFlag(e, "logo_parade");
        use_dsp_effect_manager_ = settingFlag(e, "use_fmod_dsp_effect_manager");
        use_fmod_net_event_system_ = false;
    }
}

// The settings must come first, since they decide which managers survive and whether the jukebox
// is wanted. A failed library start does not end the set-up: the materials, split-screen, asset
// and event property managers are still prepared, and only the DSP effects, which need the running
// library, are left out.
bool AudioEngine::init() {
    StopWatch watch("AudioEngine_init", __FILE__, __LINE__);
    getSettingsFromXML();
    if (!use_split_screen_sound_manager_) split_screen_sound_manager_.reset();
    if (!use_sound_manager_announcer_) sound_manager_announcer_.reset();
    if (!use_sound_event_vis_manager_) sound_event_vis_manager_.reset();
    if (!use_dsp_effect_manager_) fmod_dsp_effect_manager_.reset();
    if (!use_particle_instance_sound_manager_) particle_instance_sound_manager_.reset();
    sound::AudioEngineLinks& links = sound::FMODSoundTools::instance().getAudioEngineLinks();
    links.use_fmod_net_event_system = use_fmod_net_event_system_;
    // Valid while the library starts (its start-up asks), and afterwards only if it did.
    valid_device_ = true;
    links.valid_device = true;
    impl_->init(this, use_jukebox_player_);
    // The cast relies on the constructor having made impl_ an FMODAudioEngineImpl; another back
    // end type would need its own way to report a start.
    valid_device_ = static_cast<sound::FMODAudioEngineImpl*>(impl_.get())->isStarted();
    links.valid_device = valid_device_;
    if (!valid_device_) LOG_WARNING(Log::NO_NAME, "the sound library did not start: the game runs silent");
    if (valid_device_ && fmod_dsp_effect_manager_) fmod_dsp_effect_manager_->init();
    if (sound_material_manager_) sound_material_manager_->initSoundMaterials();
    if (split_screen_sound_manager_) split_screen_sound_manager_->init(false);
    // A second init keeps the existing manager instead of replacing it.
    if (!asset_instance_sound_manager_)
        asset_instance_sound_manager_ = std::make_unique<sound::AssetInstanceSoundManager>(this);
    if (fmod_event_property_manager_) fmod_event_property_manager_->init();
    return valid_device_;
}

void AudioEngine::initSoundDebugSettings() {
    sound::SoundToolsLockScope lock;
    Settings file;
    // Without the file the debug flags keep their current values.
    if (!file.load(IO_MEDIA_PREFIX + "sound/sound_debug.settings")) return;
    file.get("force_ai_sound", sound_debug_settings_.force_ai_sound);
    file.get("quick_save_engine_settings", sound_debug_settings_.quick_save_engine_settings);
    file.get("quick_reload_engine_settings", sound_debug_settings_.quick_reload_engine_settings);
    file.get("quick_reload_kestrune_car", sound_debug_settings_.quick_reload_kestrune_car);
}

void AudioEngine::FrameMove(const sound::ListenerPose* camera, float elapsed) {
    // A pause stops everything below, including the shortcut keys and the emptying of the deferred
    // queue, so records handed over meanwhile wait for the first unpaused frame.
    if (paused_) return;
    // Updated before the announcer, which is told further down whether a split-screen voice-over
    // is playing and so gets this frame's answer.
    if (split_screen_sound_manager_) split_screen_sound_manager_->update();
    if (particle_instance_sound_manager_) particle_instance_sound_manager_->update();
    if (sound_manager_announcer_) {
        // The race's spoken lines are voice-overs: the effects and engines go down under them too.
        sound_manager_announcer_->setVoiceOverSpeaking(split_screen_sound_manager_ &&
                                                       split_screen_sound_manager_->isVoiceOverPlaying());
        sound_manager_announcer_->update();
    }
    if (asset_instance_sound_manager_) asset_instance_sound_manager_->update(elapsed);
    if (sound_event_vis_manager_) sound_event_vis_manager_->update();
    if (fmod_event_property_manager_) fmod_event_property_manager_->update();
    // The query is asked to consume the action, so that one press flips the display once.
    if (action_query_ && action_query_(kShowInactiveManagersAction, true)) show_debug_output_ = !show_debug_output_;
    executeShortcutKeysForVolumeInput();
    if (show_debug_output_) renderDebugOutput();
    // Runs without a valid device too, so the queue is also emptied in a silent game; only the
    // back end's own frame below needs the library.
    executeDeferredSounds();
    if (valid_device_) impl_->frameMove(camera, elapsed);
}

// Sets both copies of the flag, the one here and the one the tools read.
void AudioEngine::setValidDevice(bool valid) {
    valid_device_ = valid;
    if (sound::FMODSoundTools::hasInstance())
        sound::FMODSoundTools::instance().getAudioEngineLinks().valid_device = valid;
}

// Everything that uses the library's event system is stopped or released before the system itself.
// The manager objects stay alive for reactivateFMOD, and a second call in a row finds no event
// system and returns.
void AudioEngine::shutDownFMOD() {
    sound::SoundToolsLockScope lock;
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    if (!tools.getEventSystem()) return;
    tools.stopAllEventsInEventCategory(sound::FMODSoundTools::MASTER_CATEGORY_NAME_);
    if (sound_manager_announcer_) sound_manager_announcer_->shutdown();
    if (sound::JukeboxPlayer* player = getJukeboxPlayer()) player->release();
    if (split_screen_sound_manager_) split_screen_sound_manager_->deleteSplitScreenSoundManagerMap();
    // The units die with the library's system; the effects are made again on reactivation.
    if (fmod_dsp_effect_manager_) fmod_dsp_effect_manager_->releaseFMODDspEffects();
    tools.releaseFMODEventSystem();
    valid_device_ = false;
    tools.getAudioEngineLinks().valid_device = false;
}

// Counterpart of shutDownFMOD, and does nothing while an event system exists. As in init, the
// tools see a valid device during start-up, and both flags then take the real result. The DSP
// effects released at shutdown are made again only if the start succeeded.
void AudioEngine::reactivateFMOD() {
    sound::SoundToolsLockScope lock;
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    if (tools.getEventSystem()) return;
    tools.getAudioEngineLinks().valid_device = true;
    valid_device_ = tools.init(true);
    tools.getAudioEngineLinks().valid_device = valid_device_;
    if (valid_device_ && fmod_dsp_effect_manager_) fmod_dsp_effect_manager_->init();
    if (sound::JukeboxPlayer* player = getJukeboxPlayer()) player->init("");
    if (sound_manager_announcer_) sound_manager_announcer_->init();
}

void AudioEngine::setPauseSoundFX(bool pauseEffects, bool pauseMusic) {
    impl_->setPauseSoundFX(pauseEffects, pauseMusic);
}

void AudioEngine::setPauseMusic(bool paused) { impl_->setPauseMusic(paused); }

// Works on the direct children of the master category and leaves the master's own volume alone.
// Earlier volumes are not remembered: a child at 0.4 goes to 0.0 when muted and comes back at 1.0.
void AudioEngine::muteAudio(bool mute) {
    sound::SoundToolsLockScope lock;
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    if (!tools.getFMODIsInitialized()) return;
    FMOD::EventCategory* master = tools.getFMODEventCategory(sound::FMODSoundTools::MASTER_CATEGORY_NAME_);
    int count = 0;
    if (!master || master->getNumCategories(&count) != FMOD_OK) return;
    for (int i = 0; i < count; ++i) {
        FMOD::EventCategory* sub = nullptr;
        if (master->getCategoryByIndex(i, &sub) == FMOD_OK && sub) sub->setVolume(mute ? 0.0f : 1.0f);
    }
}

void AudioEngine::setDopplerEffectActive(bool active, bool reactivate) {
    if (impl_) impl_->setDopplerEffectActive(active, reactivate);
}

bool AudioEngine::getDopperEffectActive() const { return impl_ && impl_->getDopplerEffectActive(); }

// The map serves here as the list of categories to put back: each one found gets the current
// effects volume, and its stored factor is not read. Since the map is cleared afterwards, a second
// call changes nothing.
void AudioEngine::resetCategoryVolumeMap() {
    sound::SoundToolsLockScope lock;
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    for (const auto& [name, factor] : category_volume_map_) {
        if (FMOD::EventCategory* category = tools.getFMODEventCategory(name))
            category->setVolume(tools.getSFXVolume(false));
    }
    clearCategoryVolumeMap();
}

void AudioEngine::executeDeferredSounds() {
    // pop gives null once the queue is empty, which ends the loop. The record is deleted here
    // because the module took ownership when it was pushed.
    while (sound::ProgrammerSoundINFO* info = deferred_sounds_.pop()) {
        startDeferredSound(info);
        delete info;
    }
}

// An unknown name is ignored and a null bank is just removed. Erasing the entry keeps
// releaseAllStreamBanks from releasing the same sound again.
void AudioEngine::releaseStreamBank(const std::string& name) {
    auto it = stream_soundbanks_.find(name);
    if (it == stream_soundbanks_.end()) return;
    if (it->second) it->second->release();
    stream_soundbanks_.erase(it);
}

void AudioEngine::releaseAllStreamBanks() {
    for (auto& [name, bank] : stream_soundbanks_) {
        if (bank) bank->release();
    }
    // Cleared only after the loop, so no released pointer stays behind and a repeated call finds
    // nothing to do.
    stream_soundbanks_.clear();
}

float AudioEngine::randomRange(float min, float max) { return sound::FMODSoundTools::randomRange(min, max); }
