// The car body's sounds: impacts of its contacts (front, side, rear, roof,
// ground, other cars, the crash and the wreck), rolling on ground materials,
// the chassis scraping the ground, sparks under heavy fire and the plasma
// shield. Like the car's other behaviours they work on the VehicleSoundState
// read once per update; the contacts come from the record the car's sound
// logic fills between updates.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"
#include "Tarvisk/sound/KestruneVehicleSoundBehaviors.h"

namespace sound {
// A random stream of the sounds' own: the same generator as the C runtime's (so a seed gives the values the
// formulas were tuned for), but drawing from it never moves the game's shared one.
class SoundRandom {
public:
    static constexpr int32_t kMax = 32767;
    explicit SoundRandom(uint32_t seed = 1) : state_(seed) {}
    int32_t next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7fffu);
    }

private:
    uint32_t state_;
};

class KestruneVehicleOnContactSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    enum Key : int32_t {
        GROUND = 0,
        CHASSIS = 1,
        OTHER_VEHICLE = 2,
        ROOF = 3,
        UNUSED = 4,
        FRONT = 5,
        REAR = 6,
        SIDE = 7,
        CRASH = 20
    };
    struct ContactEventSlot {
        bool triggered_ = false;
        FMOD_EventDefinition definition_;
    };
    static constexpr const char* kHumanShooterRolloff = "HUMAN_SHOOTER_vehicle_crash_min_rolloff";
    static constexpr const char* kCrashCategory = "VehicleCrash";

    KestruneVehicleOnContactSoundBehavior(const std::string& groupPath, const std::map<int, std::string>& eventNames,
                                          int32_t controllerType, bool prototype);
    ~KestruneVehicleOnContactSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override { killed_by_human_shooter_ = false; }
    void trigger(const VehicleSoundState& car) override;

    const std::map<int, ContactEventSlot>& getSlots() const { return contact_events_; }
    const std::map<int, FMOD_EventDefinition>& getAssetImpactEvents() const { return asset_impact_events_; }
    bool getKilledByHumanShooter() const { return killed_by_human_shooter_; }
    bool getUseAssetImpact() const { return use_asset_impact_; }
    // The last random intensity given to the ground contact.
    float getLastGroundIntensity() const { return last_ground_intensity_; }
    // The priority the last crash was given.
    int32_t getCrashPriority() const { return crash_priority_; }

private:
    void triggerCrash(const VehicleSoundState& car);
    void triggerChassisContact(const VehicleSoundState& car);
    void triggerChassisContactRoof(const VehicleSoundState& car);
    void triggerChassisContactGround(const VehicleSoundState& car);
    void triggerChassisContactOtherVehicle(const VehicleSoundState& car);
    void triggerChassisContactOnVehicleDied(const VehicleSoundState& car);
    void triggerAssetSound(int32_t materialId, const Point3D& position);
    void initAssetImpactDef();
    void updateKilledByHumanShooter(const VehicleSoundState& car);
    bool hasNewAssetContact(const VehicleSoundState& car);
    // The common start of every trigger: the slot is latched first, then its event is looked up and fetched.
    bool acquire(ContactEventSlot& slot, const char* trigger, const VehicleSoundState& car);
    void setIntensity(const FMOD_EventDefinition& d, float value);
    void applyAllProperties(FMOD::Event* event);
    float humanShooterRolloff(const FMOD_EventDefinition& d) const;

    std::map<int, std::string> event_names_;
    std::map<int, ContactEventSlot> contact_events_;
    std::map<int, FMOD_EventDefinition> asset_impact_events_;
    // The slots (by key) and impacts (by material) started since they were last found silent: only they can be
    // sounding, so only they are asked and placed each frame.
    std::vector<int> live_slots_;
    std::vector<int> live_impacts_;
    bool killed_by_human_shooter_ = false;
    // A slot was latched since the chassis slots were last re-armed.
    bool rearm_pending_ = true;
    bool use_asset_impact_ = false;
    std::map<int32_t, int32_t> last_asset_contacts_;
    bool death_handled_ = false;
    SoundRandom random_;
    float last_ground_intensity_ = 0.0f;
    int32_t crash_priority_ = -1;
};

class KestruneVehicleOnGroundSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    struct WheelGroundState {
        bool entered_ = false;
        bool grounded_ = false;
        bool onMaterial_ = false;
        // The frame clock at the wheel's last enter or leave sound.
        double knocked_ms_ = -1.0e9;
    };
    static constexpr float kFadeStep = 3.0f;
    // A wheel on a surface's edge flips on and off it from frame to frame: its enter and leave sounds come at
    // most this often, not as a rattle at the frame rate.
    static constexpr double kKnockHoldMs = 150.0;
    static constexpr float kMinSpeedReference = 40.0f;

    KestruneVehicleOnGroundSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                         int32_t controllerType, const std::map<int, bool>& materials, bool prototype);
    ~KestruneVehicleOnGroundSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    void setEventMode(unsigned int mode) override;
    void trigger(const VehicleSoundState& car) override;

    const FMOD_EventDefinition& getMainDefinition() const { return mainDefinition_; }
    const std::vector<FMOD::Event*>& getEnterEvents() const { return enterEvents_; }
    int getEnterCursor() const { return enterCursor_; }
    int getEnterStarts() const { return enterStarts_; }
    const std::vector<FMOD::Event*>& getLeaveEvents() const { return leaveEvents_; }
    int getLeaveCursor() const { return leaveCursor_; }
    int getLeaveStarts() const { return leaveStarts_; }
    float getSpeedReference() const { return speedReference_; }
    float getSmoothedSpeed() const { return smoothedSpeed_; }
    float getSmoothedDrift() const { return smoothedDrift_; }
    bool getRollingStopped() const { return rollingStopped_; }
    bool getModePending() const { return modePending_; }
    const Point3D& getLastVelocity() const { return lastVelocity_; }

private:
    bool onMaterial(int32_t soundId, int32_t physicId) const;
    void touchdown(const VehicleSoundState& car);
    bool startPooled(const FMOD_EventDefinition& definition, std::vector<FMOD::Event*>& events, int eventIndex,
                     int& cursor, std::vector<int>& live, float ratio);
    void placeLive(const std::vector<FMOD::Event*>& events, std::vector<int>& live, const Point3D& position);

    std::map<int, WheelGroundState> wheelStates_;
    // The material table (id, whether it is a sound material's) as a flat list: it is searched six times a frame.
    std::vector<std::pair<int, bool>> materials_;
    std::string eventName_;
    Point3D lastPosition_{0.0f, 0.0f, 0.0f};
    float smoothedSpeed_ = 0.0f;
    float smoothedDrift_ = 0.0f;
    bool modePending_ = false;
    int32_t eventMode_ = 16;
    FMOD::EventGroup* eventGroup_ = nullptr;
    FMOD_EventDefinition enterDefinition_;
    std::vector<FMOD::Event*> enterEvents_;
    // The pool slots started since they were last found silent: only they are placed.
    std::vector<int> liveEnter_;
    // The rolling event's "drift" and "speed" parameters by index, or -1 where it has none.
    int driftIndex_ = -1;
    int speedIndex_ = -1;
    int enterEventIndex_ = -1;
    int enterCursor_ = 0;
    int enterStarts_ = 0;
    // The "_leave" events: started as a wheel rolls off a listed surface.
    FMOD_EventDefinition leaveDefinition_;
    std::vector<FMOD::Event*> leaveEvents_;
    std::vector<int> liveLeave_;
    int leaveEventIndex_ = -1;
    int leaveCursor_ = 0;
    int leaveStarts_ = 0;
    float speedReference_ = 50.0f;
    bool rollingStopped_ = true;
    FMOD_EventDefinition mainDefinition_;
    Point3D lastVelocity_{0.0f, 0.0f, 0.0f};
};

class KestruneVehicleImpactSparksSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    static constexpr double kWindowMs = 2000.0;
    static constexpr int kThreshold = 30;
    // The density that reads as full fire: the number of hits a human driver's car remembers.
    static constexpr float kFullDensity = 100.0f;

    KestruneVehicleImpactSparksSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                             int32_t controllerType, bool prototype);
    ~KestruneVehicleImpactSparksSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    void trigger(const VehicleSoundState& car) override;

    const FMOD_EventDefinition& getDefinition() const { return definition_; }
    int getImpactsInWindow() const { return static_cast<int>(impact_times_.size()); }

private:
    void countImpacts(const VehicleSoundState& car);

    std::string event_name_;
    FMOD_EventDefinition definition_;
    // Off and found silent: until the hits cross the threshold again there is nothing to fetch, set or place.
    bool quiet_ = false;
    std::deque<double> impact_times_;
    uint32_t seen_impacts_ = 0;
    bool counting_ = false;
};

class KestruneVehiclePlasmaShieldSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    KestruneVehiclePlasmaShieldSoundBehavior(const std::string& groupPath, const std::map<int, std::string>& eventNames,
                                             int32_t controllerType, bool prototype);
    ~KestruneVehiclePlasmaShieldSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override {}
    void trigger(const VehicleSoundState& car) override;
    const FMOD_EventDefinition& getDefinition() const { return definition_; }
    int getStarts() const { return starts_; }

private:
    std::map<int, std::string> event_names_;
    FMOD_EventDefinition definition_;
    // The shield is off and its sound found over: until it comes on there is nothing to fetch, set or place.
    bool quiet_ = true;
    int starts_ = 0;
};

class KestruneVehicleChassisOnGroundSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    static constexpr float kSmoothing = 0.12f;
    static constexpr float kFadeStep = 4.0f;

    KestruneVehicleChassisOnGroundSoundBehavior(const std::string& groupPath,
                                                const std::map<int, std::string>& eventNames, int32_t controllerType,
                                                const std::map<int, bool>& materials, bool prototype);
    ~KestruneVehicleChassisOnGroundSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    void trigger(const VehicleSoundState& car) override;

    int32_t getContactKind() const { return contact_kind_; }
    float getSmoothedSpeed() const { return smoothed_speed_; }
    const std::map<int, FMOD_EventDefinition>& getDefinitions() const { return event_definitions_; }
    bool getTouching() const { return touching_; }

private:
    std::map<int, std::string> event_names_;
    std::map<int, bool> material_table_;
    std::map<int, FMOD_EventDefinition> event_definitions_;
    int32_t contact_kind_ = 8;
    Point3D last_position_{0.0f, 0.0f, 0.0f};
    float smoothed_speed_ = 0.0f;
    bool touching_ = false;
    // Not touching, faded out and found silent.
    bool quiet_ = false;
};
}  // namespace sound
