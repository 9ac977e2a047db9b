// The sound logic of one car, owned by its driver: it reads which sounds the
// car has from the sound behaviour files, loads their FMOD projects, builds
// one behaviour prototype per described sound and one sound effect per sound,
// gathers the car's chassis contacts between frames, installs the engine
// sound from the car's engine settings file, and triggers every effect once
// per frame with the car.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Tarvisk/sound/SoundContact.h"
#include "Tarvisk/sound/SoundLogic.h"

class AudioEngine;
class KestruneCar;
namespace sound {
class FMODEventPropertyManager;
class SoundMaterialManager;
}  // namespace sound

class KestruneVehicleSoundlogic : public SoundLogic {
public:
    static constexpr int32_t kSoundingFrames = 10;
    static constexpr float kDefaultFrontRearSideThreshold = 0.6f;
    static constexpr const char* kVehicleSoundSettings = "media:/sound/vehicle_settings/vsound.settings";
    static constexpr const char* kDefaultBehaviorFile = "media:/sound/behavior/default_vehicle_sound.xml";
    static constexpr const char* kFallbackProjectList = "sound/engine/engines.xml";

    // The audio services the logic uses; taken from the game engine unless a test sets its own.
    struct Environment {
        sound::SoundXMLResourceManager* xml = nullptr;
        sound::SoundMaterialManager* materials = nullptr;
        sound::FMODEventPropertyManager* properties = nullptr;
        AudioEngine* audio = nullptr;
        // The audio engine's device is valid (tests without an engine say so themselves).
        bool deviceValid = false;
        std::function<int(const std::string&)> physicMaterialId;
    };
    static Environment environment();
    static void setEnvironment(const Environment* environment);
    // Loads the projects and preload groups the behaviour files name, then gives back the loads `counted` held
    // before, so a project both inits use stays loaded; `counted` gets the loads to give back next time, `loaded`
    // every project named. Called under the audio lock.
    static void reloadProjects(const Environment& env, const std::vector<std::string>& files,
                               std::vector<std::string>& counted, std::vector<std::string>& loaded);

    // One call of the driver's slots, in order: what the driver asked for, whether or not it was installed.
    struct SlotCall {
        enum Slot { INIT, LOAD_ENGINE_SOUND, SET_ENGINE_SOUND };
        Slot slot;
        void* vehicle = nullptr;
        std::string path;
        std::string event;
        std::string group;
    };

    KestruneVehicleSoundlogic() : KestruneVehicleSoundlogic(0) {}
    // Built for a controller type (0 human, 1 AI, 2 network).
    explicit KestruneVehicleSoundlogic(int32_t controllerType);
    ~KestruneVehicleSoundlogic() override;

    void init(void* rider, int flag) override;
    void update(void* rider) override;
    void replaceSoundBehavior(const std::string& name, const std::string& groupPath, const std::string& newName,
                              const std::string& paramFileName) override;
    void setActive(bool active) override {
        active_ = active;
        SoundLogic::setActive(active);
    }
    void setEventMode(unsigned int mode) override;
    void applyEventProperties() override;
    void onChassisContact(void* rider, PhysicContact& contact) override;
    void createSoundBehaviors() override;
    void loadSoundEffects() override;
    virtual void stopSounds(int32_t frames);
    virtual void loadEngineSound(const std::string& file, void* rider);
    virtual void setEngineSound(const std::string& event, const std::string& group, const std::string& file,
                                void* rider);
    void createSoundBehavior(sound::SoundBehavior description);

    int32_t getControllerType() const { return controllerType_; }
    int32_t getKind() const { return controllerType_; }
    const std::string& getPlayerType() const { return playerType_; }
    const std::string& getEngineEventName() const { return engineEventName_; }
    const std::string& getEngineGroupPath() const { return engineGroupPath_; }
    const std::string& getEngineSettingsFile() const { return engineSettingsFile_; }
    SoundContact& getSoundContact() { return soundContact_; }
    bool getOtherVehicleContactMuted() const { return otherVehicleContactMuted_; }
    void setOtherVehicleContactMuted(bool muted) { otherVehicleContactMuted_ = muted; }
    float getFrontRearSideThreshold() const { return frontRearSideThreshold_; }
    const Point3D& getPreviousPosition() const { return previousPosition_; }

    // Set by the car when it starts a side hop; the side-hop sound reads it, each sounding update clears it.
    void setSideHopStarted(bool started) { sideHopStarted_ = started; }
    bool getSideHopStarted() const { return sideHopStarted_; }
    void setHop(bool hop) { sideHopStarted_ = hop; }
    bool getHop() const { return sideHopStarted_; }
    // True once per hop: clears the flag.
    bool takeHop() {
        const bool hop = sideHopStarted_;
        sideHopStarted_ = false;
        return hop;
    }

    // The region of a contact at position for a car at pose: front, side or rear by the logic's threshold.
    int32_t classifyHorizontalRegion(const matrix_t& pose, const Point3D& position) const;
    // Which of two touching cars sounds their contact; other is the touched car's logic.
    void arbitrateVehicleContact(int32_t otherControllerType, KestruneVehicleSoundlogic* other);

    // The driver's calls, and the car last attached; what the driver last asked for as engine.
    void* getVehicle() const { return vehicle_; }
    size_t getUpdateCount() const { return updates_; }
    const std::vector<SlotCall>& getSlotCalls() const { return slot_calls_; }
    const std::string& getEngineSettingsPath() const { return requested_settings_; }
    const std::string& getEngineEvent() const { return requested_event_; }

    // The AI Doppler switch for this frame: on unless some AI car moves faster than 0.5.
    static bool getAiDopplerActive();

private:
    void recordSlot(SlotCall call);
    void recordAssetContact(PhysicContact& contact);
    void raiseIntensity(PhysicContact& contact, SoundContactEntry& entry);
    void loadProjects(const std::string& listFile);
    sound::SoundBehavior engineDescription(const std::string& event, const std::string& group, const std::string& file,
                                           bool ignoreInvalid) const;
    void installEngine(const sound::SoundBehavior& description);
    void updateAiDoppler(KestruneCar& car);
    void handOver(KestruneCar& car);

    int32_t controllerType_;
    std::string playerType_;
    std::string engineEventName_;
    std::string engineGroupPath_;
    SoundContact soundContact_;
    std::string engineSettingsFile_;
    bool otherVehicleContactMuted_ = false;
    // Per logic: another car's engine file does not move this car's contact regions.
    float frontRearSideThreshold_ = kDefaultFrontRearSideThreshold;
    Point3D previousPosition_{0.0f, 0.0f, 0.0f};
    bool sideHopStarted_ = false;

    // The project loads this logic counted, released with it.
    std::vector<std::string> countedProjects_;
    void* vehicle_ = nullptr;
    size_t updates_ = 0;
    std::vector<SlotCall> slot_calls_;
    std::string requested_settings_;
    std::string requested_event_;
};
