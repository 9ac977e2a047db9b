// The sounds a shooter hears of the turret it sits in: the hover loop, the
// slide along the rail, the weapon switch and the missile-lock tones. Each
// drives its FMOD events from a TurretSoundState of the turret: the one the
// turret's sound logic read for all its behaviours of that update, or one read
// for the trigger alone; trigger() takes that record directly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Audio/TriggerSoundBehavior.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Kernel/Point3D.h"

class Turret;

namespace sound {
struct TurretSoundState {
    int32_t turret_type = 0;      // 0 fixed, 1 rail, 2 hover
    int32_t controller_type = 3;  // of the player controlling the turret; 3 nobody
    float hover_distance = 0.0f;
    Point3D asset_position{0.0f, 0.0f, 0.0f};
    float side_move_speed = 0.0f;
    float way_passed = 0.0f;
    int32_t weapon_id = -1;
    Point3D gun_position{0.0f, 0.0f, 0.0f};
    bool has_weapon = false;
    bool homing_weapon = false;
    float fire_homing = 2.0f;
    Point3D sound_position{0.0f, 0.0f, 0.0f};

    static TurretSoundState read(Turret& turret);

    // The record of the turret a sound logic is triggering its effects for, read once for all its behaviours
    // when the first of them asks; null outside that loop.
    static const TurretSoundState* current(const Turret* turret);
    class Scope {
    public:
        explicit Scope(Turret& turret);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

// What every turret behaviour keeps, and the event fetch they share.
class KestruneTurretSoundBehavior : public TriggerSoundBehavior {
public:
    KestruneTurretSoundBehavior(const std::string& name, const std::string& groupPath, int32_t controllerType,
                                bool prototype);
    void triggerSound(void* turret, FMOD::Event* event) override;
    virtual void trigger(const TurretSoundState& turret) = 0;

    bool isPrototype() const { return is_prototype_; }
    int32_t getControllerType() const { return controller_type_; }
    const std::string& getGroupPath() const { return group_path_; }

protected:
    enum Fetch { FETCHED, NO_EVENT, NO_INSTANCE };
    // Group and index into the definition, then the steal-quietest instance at the position.
    static Fetch fetch(FMOD_EventDefinition& d, const std::string& event, const std::string& tag,
                       const Point3D& position, unsigned mode);
    static bool isValid(FMOD::Event* event);
    // Instances that free their group when destroyed count as its users, so the last one frees it.
    void useGroup();
    void releaseGroup();

    bool is_prototype_;
    int32_t controller_type_;
    std::string group_path_;

private:
    bool uses_group_ = false;
};

class KestruneTurretHoverSoundBehavior : public KestruneTurretSoundBehavior {
public:
    KestruneTurretHoverSoundBehavior(const std::string& groupPath, const std::string& eventName, int32_t controllerType,
                                     bool prototype);
    ~KestruneTurretHoverSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    void trigger(const TurretSoundState& turret) override;
    const FMOD_EventDefinition& getDefinition() const { return definition_; }
    // The mode the last trigger asked for: 8 for 2-D, 16 for 3-D.
    int32_t getEventMode() const { return event_mode_; }

private:
    std::string event_name_;
    FMOD_EventDefinition definition_;
    int32_t event_mode_ = 16;
};

class KestruneTurretMoveOnRailSoundBehavior : public KestruneTurretSoundBehavior {
public:
    static constexpr float kMoving = 0.1f;
    KestruneTurretMoveOnRailSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                          int32_t controllerType, bool prototype);
    ~KestruneTurretMoveOnRailSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override;
    void trigger(const TurretSoundState& turret) override;
    const FMOD_EventDefinition& getDefinition() const { return definition_; }
    bool getIsMoving() const { return is_moving_; }
    int32_t getEventMode() const { return event_mode_; }

private:
    void startLoop(float speed);
    void setSpeed(float speed);

    bool is_moving_ = false;
    std::string event_name_;
    FMOD_EventDefinition definition_;
    float last_way_passed_ = 0.0f;
    int32_t event_mode_ = 16;
};

class KestruneTurretWeaponTransformSoundBehavior : public KestruneTurretSoundBehavior {
public:
    KestruneTurretWeaponTransformSoundBehavior(const std::string& groupPath,
                                               const std::map<int, std::string>& eventNames, int32_t controllerType,
                                               bool prototype);
    ~KestruneTurretWeaponTransformSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override {}
    void trigger(const TurretSoundState& turret) override;
    const std::map<int, FMOD_EventDefinition>& getDefinitions() const { return definitions_; }
    int32_t getLastWeaponId() const { return last_weapon_id_; }

private:
    std::map<int, std::string> event_names_;
    // No weapon yet: the first trigger counts as a switch and brings the sound in line with the weapon.
    int32_t last_weapon_id_ = -1;
    std::map<int, FMOD_EventDefinition> definitions_;
    // The weapons whose switch sound was started since it was last found over: only they are placed.
    std::vector<int> live_;
};

class KestruneTurretMissileLockSoundBehavior : public KestruneTurretSoundBehavior {
public:
    static constexpr const char* kHomingEvent = "homing";
    KestruneTurretMissileLockSoundBehavior(const std::string& groupPath, const std::string& eventName,
                                           int32_t controllerType, bool prototype);
    ~KestruneTurretMissileLockSoundBehavior() override;
    ref_ptr<TriggerSoundBehavior> clone() override;
    void stopSound(FMOD::Event*) override {}
    void trigger(const TurretSoundState& turret) override;
    const FMOD_EventDefinition& getLockDefinition() const { return lock_definition_; }
    const FMOD_EventDefinition& getHomingDefinition() const { return homing_definition_; }
    int getHomingStarts() const { return homing_starts_; }
    int getLockStarts() const { return lock_starts_; }

private:
    bool start(FMOD_EventDefinition& d, const std::string& event, const Point3D& position);
    void silence(FMOD_EventDefinition& d);

    float last_fire_homing_ = 0.0f;
    std::string event_name_;
    FMOD_EventDefinition lock_definition_;
    FMOD_EventDefinition homing_definition_;
    // The lock tone was let go and may still be sounding its end: it is placed until it is over.
    bool lock_ringing_ = false;
    int homing_starts_ = 0;
    int lock_starts_ = 0;
};
}  // namespace sound
