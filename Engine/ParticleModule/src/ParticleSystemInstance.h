// One running particle system of an effect, made from a ParticleSystemType:
// its own clock (emitting period, loop pause, restart), the rate it emits at,
// its sound, the light of emitter kind 19, and the legacy particle system whose
// updater gives birth to particles by emitter shape and moves, grows, turns,
// colours and fades each one by the type's curves.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/ParticleSystemType.h"
#include "Scene/EntityNodeInstance.h"

class CParticleSystemOld;
namespace sound {
class ParticleInstanceSoundManager;
}
class Light;
class ParticleEffectInstance;

class ParticleSystemUpdater : public AbstractParticleUpdaterOld {
public:
    explicit ParticleSystemUpdater(const ref_ptr<ParticleSystemType>& type);
    ~ParticleSystemUpdater() override;

    void OnInit() override;
    void OnInitNewParticle(Particle* particle) override;
    void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) override;
    void OnFillVertexBufferForParticles(void* buffer, int firstSlot, const Particle* const* particles,
                                        int count) override;
    void OnPerFrameUpdate() override;
    void OnUpdateParticleParameters(Particle* particle) override;
    void OnParticleLifeEnds(Particle* particle) override;
    const VertexDescription& GetVertexDescription() const override;
    void EmitParticles(int count) override;

    void setPose(const matrix_t* pose);
    const matrix_t& getPose() const { return pose_; }
    // Up to count particles at once, while below the capacity.
    int triggerBurst(int count);
    // The colour keys' blend at the age (milliseconds) of a life; a life not beyond Color2Time keeps key 2 after it.
    Point3D getColor(float age, float life) const;

    const ref_ptr<ParticleSystemType>& getParticleSystemType() const { return type_; }
    float getParticlesPerSecond() const { return particles_per_second_; }
    void setParticlesPerSecond(float rate) { particles_per_second_ = rate; }
    bool isEmitting() const { return emitting_; }
    void setEmitting(bool emitting) { emitting_ = emitting; }
    float getAccumulator() const { return accumulator_; }
    void setEmitterVelocity(const Point3D& v) { emitter_velocity_ = v; }
    void setEmitterImpact(const Point3D& velocity, const Point3D& normal) {
        impact_velocity_ = velocity;
        impact_normal_ = normal;
    }
    void setAlphaFactor(float f) { alpha_factor_ = f; }
    float getAlphaFactor() const { return alpha_factor_; }
    void setBrightnessFactor(const Point3D& f) { brightness_factor_ = f; }
    const Point3D& getBrightnessFactor() const { return brightness_factor_; }
    const Point3D& getEmitterPosition() const { return emitter_position_; }
    const Point3D& getEmitterUp() const { return up_; }
    const Point3D& getLastTrailPoint() const { return last_trail_point_; }
    void resetTrail() { last_trail_point_ = Point3D(0, 0, 0); }
    void setFrameCounter(int count) { frame_counter_ = count; }
    int getFrameCounter() const { return frame_counter_; }
    int32_t active() const { return iCurrentActiveParticles; }
    const Point3D& getTerrainColour() const { return terrain_colour_; }
    // The sub-effect riding on a particle: null without one, and while one born on the particle thread waits
    // for the main thread to make it.
    ParticleEffectInstance* getSubEffectOf(const Particle& particle) const;
    bool isSubEffectPending(const Particle& particle) const;

    // Sound requests. The sound manager of the audio engine plays them when one runs; the flags and counts
    // follow the requests either way.
    // Registers the system's sound with the audio engine's particle sound manager when the flag allows it and an
    // audio device runs; registerSound does so with the given manager.
    void prepareSound(bool allowed);
    void registerSound(sound::ParticleInstanceSoundManager* manager);
    int getSoundId() const { return sound_id_; }
    void soundStart(bool human);
    void soundStop(bool suppress);
    void setSoundPos(bool human);
    bool getIsPlaying() const { return playing_; }
    void setIsPlaying(bool playing) { playing_ = playing; }
    bool isSoundSuppressed() const { return sound_suppressed_; }
    void setSoundSuppressed(bool s) { sound_suppressed_ = s; }
    bool hasSound() const { return !type_->SoundGroup.empty() && !type_->SoundEvent.empty(); }
    int getSoundStarts() const { return sound_starts_; }
    int getSoundStops() const { return sound_stops_; }
    int getSoundMoves() const { return sound_moves_; }

    // The shared particle random sequence: signed draws in [-1, 1), and positive ones in [0, 1).
    static float nextSigned();
    static float nextPositive();
    // The shape generator of the emitters.
    static float nextShape();
    static uint32_t particle_seed_;
    static uint32_t shape_seed_;

private:
    void updatePoseVecs();
    void emitOne(const Point3D* position, const Point3D* direction);
    // The motion of a particle without physics: its curves, the wind, the noise and the vortex.
    void moveByCurves(Particle* particle, float t, float v, float dt, const Point3D& before) const;
    // Makes the type's sub-effect at the emitter's pose and gives the particle a reference to it.
    void attachSubEffect(Particle* particle);
    float sample(int32_t curve, float t, float r) const { return type_->curve(curve).getValue(t, r); }

    ref_ptr<ParticleSystemType> type_;
    float particles_per_second_ = 0.0f;
    bool emitting_ = true;
    Point3D emitter_velocity_{0, 0, 0};
    Point3D impact_velocity_{0, 0, 0};
    Point3D impact_normal_{0, 0, 0};
    float alpha_factor_ = 1.0f;
    float accumulator_ = 0.0f;
    matrix_t pose_;
    Point3D rot_side_{1, 0, 0}, rot_up_{0, 1, 0}, rot_forward_{0, 0, 1};
    Point3D emitter_position_{0, 0, 0};
    Point3D last_trail_point_{0, 0, 0};
    Point3D side_{1, 0, 0}, forward_{0, 0, 1}, up_{0, 1, 0};
    int32_t sequence_counter_ = 0;
    int sound_id_ = -1;
    sound::ParticleInstanceSoundManager* sound_manager_ = nullptr;
    bool playing_ = false;
    int frame_counter_ = 0;
    Point3D terrain_colour_{1, 1, 1};
    bool sound_suppressed_ = false;
    Point3D brightness_factor_{1, 1, 1};
    int sound_starts_ = 0;
    int sound_stops_ = 0;
    int sound_moves_ = 0;
};

class ParticleSystemInstance : public EntityNodeInstance {
public:
    ParticleSystemInstance(const ref_ptr<ParticleSystemType>& type, EntityNodeInstance* parent, const matrix_t& pose);

    void init() override {}
    // One frame of dt milliseconds; returns the active particle count.
    unsigned frameMove(float dt, bool emit, bool update, bool render, float remaining = 0.0f);
    // The start of a new run: the period starts again and the light is made again on the next frame.
    void resetLoop();
    void resetTrails();
    bool isLifeOver() const;
    int triggerBurst(int count);
    void setMaxParticles(int count);
    void setParticlesPerSecond(float rate);
    void setPosition(const Point3D& position);
    // Ignored when a component is not finite.
    void setEmitterVelocity(const Point3D& velocity);
    void setImpactData(const Point3D& velocity, const Point3D& normal);
    void setEmitterImpact(const Point3D& velocity, const Point3D& normal) { setImpactData(velocity, normal); }
    void stopSound(bool suppress);
    void resetSound(bool stop);
    // Registers with the particle manager (or leaves it).
    void setAutoUpdate(bool autoUpdate);

    const ref_ptr<ParticleSystemType>& getType() const { return type_; }
    const ref_ptr<ParticleSystemType>& getParticleSystemType() const { return type_; }
    ParticleSystemUpdater* getUpdater() const { return updater_; }
    CParticleSystemOld* getLegacySystem() const { return system_; }
    int32_t getActiveParticleCount() const;
    int32_t getNumParticles() const { return getActiveParticleCount(); }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    void setHide(bool hidden) { setHidden(hidden); }
    bool isLightOn() const { return light_on_; }
    void setLightOn(bool on);
    const ref_ptr<Light>& getLight() const { return light_; }
    bool isEmitting() const { return emitting_; }
    bool isSoundPlaying() const;
    void setSoundPlaying(bool playing);
    float getIntensityFactor() const { return intensity_factor_; }
    void setIntensityFactor(float factor) { intensity_factor_ = factor; }
    Point3D getEmitterVelocity() const { return emitter_velocity_; }
    const Point3D& getImpactVelocity() const { return impact_velocity_; }
    const Point3D& getImpactNormal() const { return impact_normal_; }
    float getAlphaFactor() const;
    void setAlphaFactor(float factor);
    Point3D getBrightnessFactor() const;
    void setBrightnessFactor(const Point3D& factor);
    void setHumanControlled(bool human, bool local) {
        human_controlled_ = human;
        local_human_ = local;
    }
    bool isHumanControlled() const { return human_controlled_; }
    bool isLocalHuman() const { return local_human_; }
    void setUpdateSound(bool update) { update_sound_ = update; }
    bool getUpdateSound() const { return update_sound_; }
    float getRemaining() const { return remaining_; }

    // What the last frames did, for the effect's owners and tests (resets: the effect's restarts).
    uint32_t getFrameCount() const { return frames_; }
    uint32_t getLoopResetCount() const { return loop_resets_; }
    float getLastRemaining() const { return last_remaining_; }
    bool wasTrailCleared() const { return trail_cleared_; }

protected:
    ~ParticleSystemInstance() override;
    void onPoseChanged() override;

private:
    // The system's own restart after its period (the effect's restarts come through resetLoop).
    void restartPeriod();
    void updateSound();
    void updateSoundOnlyWhenMoving(float frameTime);
    void updateLight(float elapsed, float f, bool render);

    ref_ptr<ParticleSystemType> type_;
    bool loop_ = true;
    bool hidden_ = false;
    float intensity_factor_ = 1.0f;
    ParticleSystemUpdater* updater_ = nullptr;
    ref_ptr<Light> light_;
    CParticleSystemOld* system_ = nullptr;
    float remaining_ = 0.0f;
    bool restarted_ = true;
    Point3D last_position_{0, 0, 0};
    float sound_hold_ = 0.0f;
    bool sound_hold_enabled_ = false;
    bool human_controlled_ = false;
    bool local_human_ = true;
    bool update_sound_ = true;
    bool light_on_ = true;
    bool emitting_ = false;
    bool trail_cleared_ = false;
    bool auto_updated_ = false;
    Point3D emitter_velocity_{0, 0, 0};
    Point3D impact_velocity_{0, 0, 0};
    Point3D impact_normal_{0, 0, 0};
    uint32_t frames_ = 0;
    uint32_t loop_resets_ = 0;
    float last_remaining_ = 0.0f;
};
