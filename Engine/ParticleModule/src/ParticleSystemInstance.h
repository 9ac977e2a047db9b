// One running particle system of an effect: its pose and the controls its
// effect forwards (emission, hiding, light, intensity, emitter data). The
// updater that would give birth to particles is not part of this build, so a
// system holds no live particles.
#pragma once

#include <cstdint>

#include "Core/Kernel/Point3D.h"
#include "Scene/src/EntityNodeInstance.h"
#include "ParticleModule/src/ParticleSystemType.h"

class ParticleSystemInstance : public EntityNodeInstance {
public:
    ParticleSystemInstance(const ref_ptr<ParticleSystemType>& type, EntityNodeInstance* parent, const matrix_t& pose);

    void init() override {}
    // One frame of dt milliseconds; emit says whether the system may emit in it.
    void frameMove(float dt, bool emit, bool update, bool render, float remaining);
    // The start of a new run of a looping effect.
    void resetLoop() { ++loop_resets_; }
    void resetTrails() { trail_cleared_ = true; }

    const ref_ptr<ParticleSystemType>& getType() const { return type_; }
    // Live particles: always 0 while particles are not born in this build.
    int32_t getActiveParticleCount() const { return 0; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isLightOn() const { return light_on_; }
    void setLightOn(bool on) { light_on_ = on; }
    bool isEmitting() const { return emitting_; }
    bool isSoundPlaying() const { return sound_playing_; }
    void setSoundPlaying(bool playing) { sound_playing_ = playing; }
    float getIntensityFactor() const { return intensity_factor_; }
    void setIntensityFactor(float factor) { intensity_factor_ = factor; }
    const Point3D& getEmitterVelocity() const { return emitter_velocity_; }
    void setEmitterVelocity(const Point3D& velocity) { emitter_velocity_ = velocity; }
    const Point3D& getImpactVelocity() const { return impact_velocity_; }
    const Point3D& getImpactNormal() const { return impact_normal_; }
    void setImpactData(const Point3D& velocity, const Point3D& normal) {
        impact_velocity_ = velocity;
        impact_normal_ = normal;
    }
    float getAlphaFactor() const { return alpha_factor_; }
    void setAlphaFactor(float factor) { alpha_factor_ = factor; }
    const Point3D& getBrightnessFactor() const { return brightness_factor_; }
    void setBrightnessFactor(const Point3D& factor) { brightness_factor_ = factor; }
    void setHumanControlled(bool human, bool local) {
        human_controlled_ = human;
        local_human_ = local;
    }
    bool isHumanControlled() const { return human_controlled_; }
    bool isLocalHuman() const { return local_human_; }

    // What the last frames did, for the effect's owners and tests.
    uint32_t getFrameCount() const { return frames_; }
    uint32_t getLoopResetCount() const { return loop_resets_; }
    float getLastRemaining() const { return last_remaining_; }
    bool wasTrailCleared() const { return trail_cleared_; }

protected:
    void onPoseChanged() override {}

private:
    ref_ptr<ParticleSystemType> type_;
    bool hidden_ = false;
    bool light_on_ = true;
    bool emitting_ = false;
    bool sound_playing_ = false;
    bool human_controlled_ = false;
    bool local_human_ = false;
    bool trail_cleared_ = false;
    float intensity_factor_ = 1.0f;
    float alpha_factor_ = 1.0f;
    Point3D emitter_velocity_{0.0f, 0.0f, 0.0f};
    Point3D impact_velocity_{0.0f, 0.0f, 0.0f};
    Point3D impact_normal_{0.0f, 0.0f, 0.0f};
    Point3D brightness_factor_{1.0f, 1.0f, 1.0f};
    uint32_t frames_ = 0;
    uint32_t loop_resets_ = 0;
    float last_remaining_ = 0.0f;
};
