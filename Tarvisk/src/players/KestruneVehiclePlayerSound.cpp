// The driver's engine sound and the boost camera effect. The engine sound
// normally comes from the car's audio settings; once a table of the sound
// project's engines is filled, one index for the whole process picks the
// engine of every human driver.
#include "Audio/AudioEngine.h"
#include "Audio/SoundXMLResourceManager.h"
#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
constexpr const char* kEngineFolder = "sound/engine/";
constexpr const char* kSettingsSuffix = ".settings";

// A media path as the media storage reads it: the prefix added when the path holds none. A name that would
// leave the storage is refused (empty result, logged).
std::string vehiclePlayerSoundMediaPath(const std::string& path) {
    const std::string prefix = KestruneVehiclePlayer::kMediaPrefix;
    // The prefix is accepted at the very start or not at all; found further in, the path is
    // refused. An empty path, or the prefix with nothing after it, is refused too.
    const size_t at = path.find(prefix);
    const std::string relative = at == std::string::npos ? path : path.substr(at + prefix.size());
    if (relative.empty() || !IOEngine::isContainedRelativeName(relative) || (at != std::string::npos && at != 0)) {
        LOG_ERROR(Log::GAMEPLAY, "the engine sound settings \"" + path + "\" are not a name inside the media storage");
        return std::string();
    }
    return prefix + relative;
}

// A refused name arrives here as an empty path and counts as a failed load, so callers need one
// test for both cases.
bool vehiclePlayerSoundLoadSettings(Settings& settings, const std::string& path) {
    return !path.empty() && IOEngine::getInstance() && settings.load(path);
}

// Holds the audio lock for a scope, so that an early return releases it too. Copying is deleted
// because a copy would unlock a second time.
class VehiclePlayerSoundAudioLock {
public:
    VehiclePlayerSoundAudioLock() { sound::SoundTools::lock(); }
    ~VehiclePlayerSoundAudioLock() { sound::SoundTools::unlock(); }
    VehiclePlayerSoundAudioLock(const VehiclePlayerSoundAudioLock&) = delete;
    VehiclePlayerSoundAudioLock& operator=(const VehiclePlayerSoundAudioLock&) = delete;
};
}  // namespace

// Fills the table from event name to its index in the engine group. Once the table has entries,
// loadEngineSound takes its other branch and picks by the shared index.
void KestruneVehiclePlayer::loadEngines() {
    VehiclePlayerSoundAudioLock lock;
    AudioEngine* audio = host().audio();
    // Without a valid device the project is not loaded, but events that SoundTools already knows
    // are still listed below.
    if (audio && audio->isValidDevice() && audio->getSoundXMLResourceManager()) {
        std::string project = kEngineProject;
        audio->getSoundXMLResourceManager()->loadFMODProjcetFromXML(project, false, false, false);
    }
    if (!sound::SoundTools::hasInstance()) return;
    sound::SoundTools& tools = sound::SoundTools::instance();
    const int n = tools.getNumEvents(kEngineGroup);
    // Should two events share a name, the later index replaces the earlier one.
    for (int i = 0; i < n; ++i) engine_sounds_[tools.getEventNameByGroupAndIndex(kEngineGroup, i)] = i;
}

// The argument is also an output: it becomes the checked media path, or empty when refused. An
// empty result means either that the file did not load or that it names no engine settings.
std::string KestruneVehiclePlayer::getEngineSettingsName(std::string& path) {
    path = vehiclePlayerSoundMediaPath(path);
    Settings settings;
    if (!vehiclePlayerSoundLoadSettings(settings, path)) return std::string();
    return settings.getString("engine_settings", "");
}

void KestruneVehiclePlayer::loadEngineSound() {
    if (!vehicle_ || !vehicle_soundlogic_) return;
    // With a table, two files are read in turn: the car's audio settings name the engine settings,
    // and those name the event. If either fails, the function returns with the indices and the
    // current sound untouched.
    if (!engine_sounds_.empty()) {
        std::string audio = vehicle_->getVehicleAudioSettings();
        const std::string named = getEngineSettingsName(audio);
        const std::string path = named.empty() ? std::string() : vehiclePlayerSoundMediaPath(named);
        Settings settings;
        if (!vehiclePlayerSoundLoadSettings(settings, path)) return;
        // Only a human driver moves the shared index, and an event missing from the table leaves
        // it as it was. Every driver then copies the shared index, while the sound itself is
        // loaded from the car's own settings.
        if (isHuman()) {
            const auto found = engine_sounds_.find(settings.getString("event_name", ""));
            if (found != engine_sounds_.end()) global_engine_sound_index_ = found->second;
        }
        engine_sound_index_ = global_engine_sound_index_;
        vehicle_soundlogic_->loadEngineSound(path, vehicle_.get());
        return;
    }
    const std::string path = vehiclePlayerSoundMediaPath(vehicle_->getVehicleAudioSettings());
    Settings settings;
    if (!vehiclePlayerSoundLoadSettings(settings, path)) return;
    const std::string named = settings.getString("engine_settings", "");
    // The name is handed on as the file gives it, once it is known to stay inside the media storage.
    if (!named.empty() && vehiclePlayerSoundMediaPath(named).empty()) return;
    vehicle_soundlogic_->loadEngineSound(named, vehicle_.get());
}

// Plays the engine at the shared index. The index is wrapped here but not advanced, so any step is
// made before the call. With five engines, 5 wraps to 0 and -1 wraps to 4.
void KestruneVehiclePlayer::loadNextEngineSound() {
    const int32_t c = static_cast<int32_t>(engine_sounds_.size());
    int32_t g = global_engine_sound_index_;
    if (g > c - 1)
        g = 0;
    else if (g < 0)
        g = c - 1;
    global_engine_sound_index_ = g;
    std::string path;
    std::string event;
    // The table is keyed by name, so finding an index means walking it.
    for (const auto& [name, index] : engine_sounds_) {
        if (index != g) continue;
        path = kEngineFolder + name + kSettingsSuffix;
        event = name;
        break;
    }
    // Reached with no match when the table is empty.
    if (path.empty()) return;
    path = vehiclePlayerSoundMediaPath(path);
    Settings settings;
    if (!vehiclePlayerSoundLoadSettings(settings, path)) return;
    // The table's name stands in when the settings file gives no event of its own.
    event = settings.getString("event_name", event);
    const std::string group = settings.getString("group_name", "");
    if (vehicle_soundlogic_) vehicle_soundlogic_->setEngineSound(event, group, path, vehicle_.get());
}

// Moves the boost effect along with the camera. The pose is set in world space, so the effect
// follows only as long as this keeps being called.
void KestruneVehiclePlayer::updateCameraParticles() {
    if (!nitro_cam_fx_particles_) return;
    CameraEngine* cameras = host().cameras();
    // A negative slot means this driver has no viewport, and so no camera to follow.
    if (!cameras || getViewportSlot() < 0) return;
    const ref_ptr<AbstractCamera>& camera = cameras->GetViewportCamera(getViewportSlot());
    if (!camera) return;
    const matrix_t& m = camera->GetCameraMatrix();
    matrix_t p;
    // The axes are swapped: the effect's up axis lies along the camera's forward axis, and its
    // forward axis along the camera's up.
    p.setUpward(m.getForwardFast());
    p.setSideways(m.getSidewaysFast());
    p.setForward(m.getUpwardFast());
    // Placed two units back along the camera's forward axis: a camera at (0, 5, 0) facing (0, 0,
    // 1) puts the effect at (0, 5, -2).
    p.setTrans(m.getTrans() - m.getForwardFast() * 2.0f);
    nitro_cam_fx_particles_->setGlobalPose(p);
}
