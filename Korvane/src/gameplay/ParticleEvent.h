// An event node that runs a particle effect of a file below
// "particle_config/" at the node's pose while the node is active, and ends it
// when its lifetime is over.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEvent.h"

class ParticleEffectInstance;
class ParticleEffectType;

class ParticleEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "ParticleEvent";
    static constexpr const char* kFxRecordName = "EVT_FX_ID";
    static constexpr int32_t kFxRecordVersion = 1;
    static constexpr const char* kParticleFolder = "particle_config/";
    static constexpr float kDefaultLifetimeMs = 5000.0f;
    static constexpr uint32_t kMaxNameBytes = 1024;

    ParticleEvent();
    ~ParticleEvent() override;
    ParticleEvent(const ParticleEvent&) = delete;
    ParticleEvent& operator=(const ParticleEvent&) = delete;

    AbstractEventNode* createInstance() override { return new ParticleEvent(); }
    void onReset() override {}
    void onScenePrep() override { setParticleFile(particle_file_); }
    void onSceneBegin() override;
    void onSceneEnd() override;
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    bool onSerializeEvent(ByteWriter& writer) override;
    // Version 1 only; refused: another identifier, byte order or version, cut or overlong names, a file name that
    // leaves the particle folder, a lifetime that is not a number.
    bool onDeserializeEvent(ByteReader& reader) override;

    // Ends a running effect and drops the loaded type; a name that is not empty is loaded.
    void setParticleFile(const std::string& name);
    std::string getParticleFile() const { return particle_file_; }
    const std::string& getEventName() const { return getName(); }
    void setEventName(const std::string& name) { setName(name); }
    float getDurationSecs() const { return getLifetimeMax() * 0.001f; }
    void setDurationSecs(float seconds) { setLifetimeMax(seconds * 1000.0f); }
    ParticleEffectInstance* getEffectInstance() const;
    bool hasEffectType() const;
    // The number of effects this node has started, for logs and tests.
    int getEffectsStarted() const { return effects_started_; }

private:
    void endEffect();

    ref_ptr<ParticleEffectInstance> instance_;
    ref_ptr<ParticleEffectType> type_;
    std::string particle_file_;
    int effects_started_ = 0;
};
