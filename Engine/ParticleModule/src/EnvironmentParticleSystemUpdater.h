// The updater behind every environment particle system: it turns the
// intensity its effect feeds it into births, places particles by one of six
// shapes relative to the camera of viewport 0 or to the world, and moves them
// with wind and noise until they end or leave their box.
#pragma once

#include <cstdint>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CurveSampler.h"
#include "ParticleModule/EnvironmentParticles.h"

class AbstractCamera;

// The camera the environment particles follow, as the main thread stored it before the particle loop.
struct EnvironmentCameraFrame {
    Point3D position;
    Point3D side{1.0f, 0.0f, 0.0f};
    Point3D up{0.0f, 1.0f, 0.0f};
    Point3D forward{0.0f, 0.0f, 1.0f};  // points away from the view: negative depths lie in front
    float fov = 60.0f;                  // degrees
    float aspect = 1.0f;
    bool valid = false;
};

class EnvironmentParticleSystemUpdater : public AbstractParticleUpdaterOld {
public:
    explicit EnvironmentParticleSystemUpdater(const ref_ptr<EnvironmentParticleSystemType>& type);
    ~EnvironmentParticleSystemUpdater() override = default;

    void OnInit() override {}
    void OnInitNewParticle(Particle* particle) override;
    void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) override;
    void OnFillVertexBufferForParticles(void* buffer, int firstSlot, const Particle* const* particles,
                                        int count) override;
    void OnPerFrameUpdate() override;
    void OnUpdateParticleParameters(Particle* particle) override;
    void OnUpdateParticlesParameters(Particle* const* particles, int count) override;
    void OnParticleLifeEnds(Particle* particle) override;
    const VertexDescription& GetVertexDescription() const override;
    void EmitParticles(int count) override;

    void setEmitEnabled(bool on) { emit_enabled_ = on; }
    bool getEmitEnabled() const { return emit_enabled_; }
    void setIntensity(float intensity) { intensity_ = intensity; }
    float getIntensity() const { return intensity_; }
    void setEmitterVelocity(const Point3D& v) { emitter_velocity_ = v; }
    const Point3D& getEmitterVelocity() const { return emitter_velocity_; }
    const AABB& getContainmentBox() const { return containment_box_; }
    float getEmissionAccumulator() const { return emission_accumulator_; }
    bool getEmissionSuppressed() const { return emission_suppressed_; }
    const ref_ptr<EnvironmentParticleSystemType>& getType() const { return type_; }

    // Stores the camera's frame (both instance classes' setCameraParameters land here).
    static void setCamera(const AbstractCamera& camera);
    static void setCameraFrame(const EnvironmentCameraFrame& frame) { camera_ = frame; }
    static const EnvironmentCameraFrame& getCameraFrame() { return camera_; }
    // The viewport count the split-screen test reads; the camera engine's when negative.
    static void setViewportCountOverride(int count) { viewport_override_ = count; }
    // Screen coordinates (x, y in [-1, 1], z the signed depth) to the world; scale is multiplied by h.
    static Point3D screenToWorld(const Point3D& screen, float& scale);
    static void resetRandom(uint32_t seed = 5u) { seed_ = seed; }

private:
    // What every particle's step reads of the type: its curves ready to sample and the switches that do not
    // change between particles.
    struct StepFrame {
        CurveSampler alpha, red, green, blue, size, width, noise_strength, noise_scale, wind;
        bool has_life = false;
        bool has_width = false;
        bool frames_over_life = false;
        bool noise = false;
        float frame_span = 0.0f;
        // The wind's share of the velocity when its curve gives every particle the same value.
        bool steady_wind = false;
        Point3D steady_wind_velocity;
    };
    const StepFrame& stepFrame() {
        return step_frame_.get([this](StepFrame& frame) { makeStepFrame(frame); });
    }
    void makeStepFrame(StepFrame& frame) const;
    void step(Particle* particle, const StepFrame& frame);
    static float signedDraw();
    static float unitDraw();
    int viewportCount() const;
    Point3D camera() const { return camera_.position; }

    bool emit_enabled_ = true;
    float intensity_ = 0.0f;
    Point3D emitter_velocity_;
    AABB containment_box_;
    ref_ptr<EnvironmentParticleSystemType> type_;
    float emission_accumulator_ = 0.0f;
    bool emission_suppressed_ = false;
    PassFrame<StepFrame> step_frame_;

    static EnvironmentCameraFrame camera_;
    static uint32_t seed_;
    static int viewport_override_;
};
