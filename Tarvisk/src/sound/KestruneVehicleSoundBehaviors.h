// The car's own sound behaviours: boost, side hop (barrel roll), dampers,
// electric shield, healing, landing and missile lock. Each reads the car
// once per trigger into a VehicleSoundState and drives its FMOD events from
// it; trigger() takes that record directly.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Audio/TriggerSoundBehavior.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"
#include "Tarvisk/sound/VehicleSoundState.h"

namespace FMOD {
class Event;
class EventParameter;
}  // namespace FMOD

namespace sound {
class FMODDSPEffectManager;

// What every car behaviour keeps: prototype flag, controller type, group path and the properties it was given.
class KestruneVehicleSoundBehavior : public TriggerSoundBehavior {
public:
    KestruneVehicleSoundBehavior(const std::string& name, const std::string& groupPath, int32_t controllerType,
                                 bool prototype);
    void triggerSound(void* car, FMOD::Event* event) override;
    // The caller's map is copied, so later changes to it do not reach this behaviour. A new set
    // replaces the old one whole: a key the new map lacks is gone, not kept. The address test
    // covers a caller that hands this object its own map back.
    void setEventProperties(std::map<int, float>& properties) override {
        if (&properties != &event_properties_) event_properties_ = properties;
    }
    // Subclasses must take what they need of the car from this record, so that a trigger can also
    // be driven with a hand-filled state and no car at all.
    virtual void trigger(const VehicleSoundState& car) = 0;

    bool isPrototype() const { return is_prototype_; }
    int32_t getControllerType() const { return controller_type_; }
    const std::string& getGroupPath() const { return group_path_; }
    const std::map<int, float>& getEventProperties() const { return event_properties_; }

protected:
    // Group and index into the definition; false when either is missing.
    static bool findEvent(FMOD_EventDefinition& d, const std::string& group, const std::string& event,
                          const std::string& tag);
    // The steal-quietest fetch at the position; false (and the event cleared) when FMOD had none to give.
    static bool fetch(FMOD_EventDefinition& d, const Point3D& position);
    static bool isValid(FMOD::Event* event);
    static FMOD::EventParameter* parameter(const FMOD_EventDefinition& d, const std::string& name);
    void applyProperties(FMOD::Event* event) const;
    // Instances that free their group when destroyed count as its users.
    void useGroup();
    void releaseGroup();

    bool is_prototype_;
    int32_t controller_type_;
    std::string group_path_;
    // Keys are property numbers cast to int, the form in which the sound logic passes the AI
    // category's values. The map starts empty, which means no property has been given yet.
    std::map<int, float> event_properties_;

private:
    bool uses_group_ = false;
};

// Serves a single event, so one name and one definition are enough. It also keeps a DSP manager
// and the names of its effects by number; the manager pointer stays null until one is set.
class KestruneVehicleBoostSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    KestruneVehicleBoostSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                      int32_t controllerType, bool prototype);
    ~KestruneVehicleBoostSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    void trigger(const VehicleSoundState& car) override;
    const FMOD_EventDefinition& getDefinition() const { return definition_; }
    FMODDSPEffectManager* getDSPManager() const { return dsp_manager_; }

private:
    std::string event_name_;
    FMOD_EventDefinition definition_;
    std::map<int, std::string> dsp_effect_names_;
    FMODDSPEffectManager* dsp_manager_ = nullptr;
    Point3D last_position_{0.0f, 0.0f, 0.0f};
};

// Serves several events at once: names and definitions are maps with int keys, where the boost has
// a single string and a single definition.
class KestruneVehicleBarrelRollSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    KestruneVehicleBarrelRollSoundBehavior(const std::string& groupPath, const std::map<int, std::string>& eventNames,
                                           int32_t controllerType, bool prototype);
    ref_ptr<TriggerSoundBehavior> clone() override;
    // Does nothing, so a stop request passed to this behaviour leaves its events playing.
    void stopSound(FMOD::Event*) override {}
    void trigger(const VehicleSoundState& car) override;
    // Not const because the subscript inserts: asking for a kind that has no definition yet
    // creates an empty one and returns it. The reference stays valid while other kinds are added,
    // since map nodes do not move.
    const FMOD_EventDefinition& getDefinition(int kind) { return definitions_[kind]; }

private:
    std::map<int, std::string> event_names_;
    std::map<int, FMOD_EventDefinition> definitions_;
};

class KestruneVehicleDamperSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    KestruneVehicleDamperSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                       int32_t controllerType, const std::map<int, bool>& materials, bool prototype);
    ~KestruneVehicleDamperSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    void trigger(const VehicleSoundState& car) override;
    const FMOD_EventDefinition& getDefinition() const { return definition_; }

private:
    std::string event_name_;
    FMOD_EventDefinition definition_;
    // Material ids this behaviour accepts. The flag tells which numbering the key belongs to: true
    // for a sound material id, false for a physic material id, as buildPrototype fills it. An id
    // must therefore be compared within its own numbering.
    std::map<int, bool> material_table_;
};

// The electric shield's and the healing's loops: one class, the differences chosen by kind.
class KestruneVehicleStateLoopSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    // Fixed at construction; the two subclasses below each pass their own value, and it is what
    // tells the shared code which loop it is.
    enum Kind { ELECTRIC_SHIELD, HEALING };
    KestruneVehicleStateLoopSoundBehavior(Kind kind, const std::string& groupPath,
                                          const std::map<int, std::string>& eventNames, int32_t controllerType,
                                          bool prototype);
    ~KestruneVehicleStateLoopSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    // Does nothing, so a stop request from outside does not end the loop.
    void stopSound(FMOD::Event*) override {}
    void trigger(const VehicleSoundState& car) override;
    const FMOD_EventDefinition& getDefinition() const { return definition_; }
    const std::map<int, std::string>& getEventNames() const { return event_names_; }

private:
    Kind kind_;
    std::map<int, std::string> event_names_;
    FMOD_EventDefinition definition_;
};

// Adds no state of its own. It ties the kind to a type that the prototype factory can be given,
// and keeps that type when cloned.
class KestruneVehicleElectricShieldSoundBehavior : public KestruneVehicleStateLoopSoundBehavior {
public:
    KestruneVehicleElectricShieldSoundBehavior(const std::string& groupPath,
                                               const std::map<int, std::string>& eventNames, int32_t controllerType,
                                               bool prototype)
        : KestruneVehicleStateLoopSoundBehavior(ELECTRIC_SHIELD, groupPath, eventNames, controllerType, prototype) {}
    // Overridden so that the copy has this class and not the shared base. The copy is built from
    // constructor arguments alone and is marked as no prototype; event properties set on this
    // object are not among them and have to be given to the copy separately.
    ref_ptr<TriggerSoundBehavior> clone() override {
        return new KestruneVehicleElectricShieldSoundBehavior(group_path_, getEventNames(), controller_type_, false);
    }
};

// The healing counterpart of the shield class; a change to the constructor arguments of one
// usually has to be made in both.
class KestruneVehicleHealingSoundBehavior : public KestruneVehicleStateLoopSoundBehavior {
public:
    KestruneVehicleHealingSoundBehavior(const std::string& groupPath, const std::map<int, std::string>& eventNames,
                                        int32_t controllerType, bool prototype)
        : KestruneVehicleStateLoopSoundBehavior(HEALING, groupPath, eventNames, controllerType, prototype) {}
    // Same rule as the shield's clone: own type, prototype flag false, properties not carried
    // over.
    ref_ptr<TriggerSoundBehavior> clone() override {
        return new KestruneVehicleHealingSoundBehavior(group_path_, getEventNames(), controller_type_, false);
    }
};

class KestruneVehicleLandOnGroundSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    static constexpr float kIntensityScale = 8.0f;
    KestruneVehicleLandOnGroundSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                             int32_t controllerType, bool prototype);
    ~KestruneVehicleLandOnGroundSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    // Only controller type 0 takes a new mode. For other types the call is ignored and event_mode_
    // keeps its initial 16, so the sound logic can send one mode to all its effects without
    // testing the type.
    void setEventMode(unsigned int mode) override {
        if (controller_type_ == 0) event_mode_ = static_cast<int32_t>(mode);
    }
    void trigger(const VehicleSoundState& car) override;
    const FMOD_EventDefinition& getDefinition() const { return definition_; }
    bool getLanded() const { return landed_; }
    float getMaxHeight() const { return max_height_; }

private:
    std::string event_name_;
    FMOD_EventDefinition definition_;
    // Starts true: a car standing on the ground at its first trigger has not landed from anywhere.
    bool landed_ = true;
    // Kept between triggers beside landed_, so one instance must follow one car; sharing it would
    // mix the heights of two cars.
    float max_height_ = 0.0f;
    int32_t event_mode_ = 16;
};

// Works with two definitions in one group: the lock event, whose name is given to the constructor,
// and the homing event, whose name is the constant below. Each has its own definition, so start
// and stop take the one they are to act on.
class KestruneVehicleMissileLockSoundBehavior : public KestruneVehicleSoundBehavior {
public:
    static constexpr const char* kHomingEvent = "homing";
    KestruneVehicleMissileLockSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                            int32_t controllerType, bool prototype);
    ~KestruneVehicleMissileLockSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override {}
    void trigger(const VehicleSoundState& car) override;
    const FMOD_EventDefinition& getLockDefinition() const { return lock_definition_; }
    const FMOD_EventDefinition& getHomingDefinition() const { return homing_definition_; }

private:
    // Takes the definition by reference and works on it in place, so the result is kept for the
    // next trigger; the return value tells the caller whether it worked.
    bool start(FMOD_EventDefinition& d, const Point3D& position);
    void stop(FMOD_EventDefinition& d);

    std::string event_name_;
    FMOD_EventDefinition lock_definition_;
    FMOD_EventDefinition homing_definition_;
};
}  // namespace sound
