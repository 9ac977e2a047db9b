// A running particle effect: one system instance per system of its type,
// placed at the effect's pose, with the effect's life and loop rules, the
// game's controls forwarded to every system, and optional automatic updates
// by the particle engine's manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Scene/EntityNodeInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemInstance.h"

class ParticleEffectInstance : public EntityNodeInstance {
public:
    ParticleEffectInstance(const ref_ptr<ParticleEffectType>& type, EntityNodeInstance* parent, const matrix_t& pose);

    void init() override {}
    // One frame of dt milliseconds: start delay, emission for this run's life, fade-out, then a restart or the end.
    void frameMove(float dt, bool emit, bool update, bool render);
    // A frame in which the effect is not stepped: every system's light goes off.
    void noFrameMove();

    // Loads the system type by name through the resource engine; false when it cannot be loaded.
    bool addParticleSystem(const std::string& typeName);
    bool addParticleSystem(const ref_ptr<ParticleSystemInstance>& system);
    bool removeParticleSystem(const ref_ptr<ParticleSystemInstance>& system);
    // Empties the type's name list and systems; with keep set the current systems move in front of the kept ones.
    void clear(bool keep);

    int32_t getNumParticles() const;
    const std::vector<ref_ptr<ParticleSystemInstance>>& getParticleSystems() const { return systems_; }
    const std::vector<ref_ptr<ParticleSystemInstance>>& getKeptParticleSystems() const { return kept_systems_; }
    const ref_ptr<ParticleEffectType>& getType() const { return type_; }
    // (0, 0, 0) for an index past the last system.
    Point3D getBrightnessFactor(size_t index) const;

    // Emission is over and no particle is left.
    bool isLifeOver() const { return life_over_ && getNumParticles() == 0; }
    void setLifeTimeOver() { life_over_ = true; }
    void setLifetimeMsecs(int32_t msecs) { remaining_ = static_cast<float>(msecs); }
    void setLoop(bool loop) { loop_ = loop; }
    bool getLoop() const { return loop_; }
    float getRemaining() const { return remaining_; }
    int32_t getLife() const { return life_; }
    int32_t getFade() const { return fade_; }
    // This run's life and fade: the type's values plus random extensions.
    void initRandomValues();
    void resetLoop();
    void resetTrails();
    // Ends automatic updates and the systems' sounds.
    void release();
    // Needs the particle engine; without one only the flag is stored.
    void setAutoUpdate(bool autoUpdate);
    bool isAutoUpdated() const { return auto_updated_; }

    // Ignored as a whole when a component is not finite.
    void setEmitterVelocity(const Point3D& velocity);
    void setEmitterImpactData(const Point3D& velocity, const Point3D& normal);
    void setHide(bool hide);
    bool isHidden() const { return hidden_; }
    void setHumanControlled(bool human, bool local);
    // Clamped to [0, 1].
    void setIntensityFactor(float factor);
    void setAlphaFactor(float factor);
    void setBrightnessFactor(const Point3D& factor);

protected:
    ~ParticleEffectInstance() override;
    // Every system but the world-fixed ones follows the effect.
    void onPoseChanged() override;

private:
    ref_ptr<ParticleEffectType> type_;
    float remaining_ = 0.0f;
    bool life_over_ = false;
    std::vector<ref_ptr<ParticleSystemInstance>> systems_;
    std::vector<ref_ptr<ParticleSystemInstance>> kept_systems_;
    bool loop_ = false;
    int32_t life_ = 0;
    int32_t fade_ = 0;
    bool auto_updated_ = false;
    bool hidden_ = false;
};
