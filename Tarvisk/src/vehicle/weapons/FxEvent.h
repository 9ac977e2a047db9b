// The event node that puts a weapon and a particle effect into an event node
// graph: while the event runs its effect loops at the node's pose and its
// weapon is pulled every frame, firing along the node's up axis. The node
// stores the names of its particle and weapon files ("EVT_FX_ID", version 3).
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEvent.h"

class ParticleEffectInstance;
class ParticleEffectType;
class WeaponInstance;

class FxEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "FxEvent";
    static constexpr const char* kRecordIdentifier = "EVT_FX_ID";
    static constexpr int32_t kRecordVersion = 3;
    static constexpr float kDefaultLifetimeMs = 5000.0f;

    static int fx_event_count_;

    FxEvent();
    FxEvent(const FxEvent& other);
    FxEvent& operator=(const FxEvent& other);
    ~FxEvent() override;

    void setParticleFile(const std::string& name);
    std::string getParticleFile() const { return particle_file_; }
    void setWeaponFile(const std::string& name);
    std::string getWeaponFile() const { return weapon_file_; }
    void setEventName(const std::string& name) { setName(name); }
    const std::string& getEventName() const { return getName(); }
    void setDurationSecs(float seconds) { setLifetimeMax(seconds * 1000.0f); }
    float getDurationSecs() const { return getLifetimeMax() * 0.001f; }
    void setFxToActuatorPos(bool on) { fx_to_actuator_pos_ = on; }
    bool getFxToActuatorPos() const { return fx_to_actuator_pos_; }
    void setBulletLife(float seconds) { bullet_life_ = seconds; }
    float getBulletLife() const { return bullet_life_; }
    ref_ptr<WeaponInstance> getWeaponInstance() const;
    ParticleEffectInstance* getEffectInstance() const { return effect_instance_.get(); }
    ParticleEffectType* getEffectType() const { return effect_type_.get(); }

    AbstractEventNode* createInstance() override { return new FxEvent(); }
    void setMatrix(const matrix_t& matrix) override;
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>& names) override { names.clear(); }
    void getInputNames(std::vector<std::string>& names) override { names.assign(1, "Trigger"); }
    void onScenePrep() override;
    void onSceneBegin() override {}
    void onSceneEnd() override;
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 1 to 3; fields a version lacks keep their values. False for another identifier, byte order or
    // version, or a record cut short (then nothing is changed).
    bool onDeserializeEvent(ByteReader& reader) override;

private:
    void updateWeaponPose();

    ref_ptr<ParticleEffectInstance> effect_instance_;
    ref_ptr<ParticleEffectType> effect_type_;
    ref_ptr<WeaponInstance> weapon_;
    std::string particle_file_;
    std::string weapon_file_;
    bool fx_to_actuator_pos_ = false;
    float bullet_life_ = -1.0f;
};
