// The updater behind one wheel particle sub-system: at every emission step it
// looks at the vehicle's wheels, decides per wheel whether and how many
// particles to throw (by rate or by distance travelled), places and launches
// them, animates them over their life and keeps an attached sound going while
// it throws. Contact points the car hands in (a scraping chassis) become
// particles too.
//
// The vehicle is seen through a snapshot the car fills on the main thread
// between two particle loops (the vehicle library sits above this one); the
// particle thread reads only that snapshot. Contact points arrive in the car's
// contact callback and wait in a second buffer that the next frame call moves
// over, so the callback and the particle thread never share one list.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CurveSampler.h"
#include "ParticleModule/VehicleWheelParticleType.h"

class TerrainRenderMaterial;
struct PhysicContact;
namespace sound {
class ParticleInstanceSoundManager;
}

// What one wheel showed in the last physics frame.
struct WheelParticleWheelState {
    matrix_t pose;          // the wheel's own pose
    matrix_t emitter_pose;  // its first wheel model's pose when it has one, else the wheel's pose
    bool steered = false;
    bool driven = false;
    float radius = 0.5f;
    float rpm = 0.0f;
    float lateral_slip = 0.0f;
    float spring_force = 0.0f;
    Point3D contact_point;
    Point3D lowest_point;
    float air_seconds = 0.0f;
    bool has_contact = false;
    // 1 terrain, 2 sea water, anything else another model.
    uint32_t touched_kind = 0;
    // The terrain material under the tyre (held by the terrain for the level); null off the terrain.
    TerrainRenderMaterial* material = nullptr;
    float light_factor = 1.0f;
    Point3D terrain_normal{0.0f, 1.0f, 0.0f};
    float slope_angle = 0.0f;
};

// The vehicle as the wheel updaters see it.
struct WheelParticleVehicleState {
    matrix_t pose;
    Point3D model_velocity;   // the physic model's linear velocity (speed and wheel particles)
    Point3D linear_velocity;  // the vehicle's (contact particles)
    float nitro_factor = 0.0f;
    float motor_input = 0.0f;
    float handbrake_input = 0.0f;
    TerrainRenderMaterial* body_material = nullptr;
    std::vector<WheelParticleWheelState> wheels;

    Point3D position() const { return pose.getTrans(); }
};

struct WheelContactPoint {
    Point3D position;
    Point3D contact;  // normal times impulse magnitude
};

class VehicleWheelParticleUpdater : public AbstractParticleUpdaterOld {
public:
    VehicleWheelParticleUpdater();
    ~VehicleWheelParticleUpdater() override = default;

    void OnInit() override;
    void OnInitNewParticle(Particle*) override {}
    void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) override;
    void OnFillVertexBufferForParticles(void* buffer, int firstSlot, const Particle* const* particles,
                                        int count) override;
    void OnPerFrameUpdate() override;
    void OnUpdateParticleParameters(Particle* particle) override;
    void OnUpdateParticlesParameters(Particle* const* particles, int count) override;
    void OnParticleLifeEnds(Particle*) override {}
    const VertexDescription& GetVertexDescription() const override;
    void EmitParticles(int count) override;
    int getSceenPostEffectID() override { return type_.screen_post_effect_id_; }

    // Main thread, between particle loops: the vehicle of the next loop (null: nothing emits) and the contact
    // points gathered since the last call.
    void setVehicle(const WheelParticleVehicleState* vehicle);
    const WheelParticleVehicleState* getVehicle() const { return vehicle_; }
    VehicleWheelParticleType& getType() { return type_; }
    const VehicleWheelParticleType& getType() const { return type_; }
    const std::vector<float>& getWheelEmitCounts() const { return wheel_emit_counts_; }
    const std::vector<Point3D>& getLastEmitPositions() const { return last_emit_positions_; }
    const std::vector<WheelContactPoint>& getContactPoints() const { return contact_points_; }
    const std::vector<WheelContactPoint>& getPendingContactPoints() const { return pending_contact_points_; }
    int32_t getParticleCount() const { return iCurrentActiveParticles; }
    bool getIsAttachedSoundPlaying() const { return sound_playing_; }
    float getGroundTimer() const { return ground_timer_; }
    int32_t getSoundId() const { return sound_id_; }
    float getSoundStopCountdown() const { return sound_stop_countdown_; }

    void resetTrail();
    // The contact callback: stores the contact's points worth a particle (nothing without a terrain) in the
    // pending buffer.
    void setContactData(const PhysicContact& contact, VehicleWheelParticleType::VWUActiveState state);
    // Moves the pending contact points to the list the next loop reads.
    void takePendingContacts();

    void prepareAttachedSound();
    void startAttachedSound();
    void updateAttachedSound();
    // Counts the frame time (ms, capped at 128) off the countdown unless immediately; stops at 0.
    void stopAttachedSound(bool immediately, float frameTimeMs);
    // For tests and tools without an audio engine.
    void setSoundManager(sound::ParticleInstanceSoundManager* manager, int32_t id) {
        sound_manager_ = manager;
        sound_id_ = id;
    }

    // The shared random state of all wheel updaters (Park-Miller, 5 at start).
    static void resetRandom(uint32_t seed = 5u) { random_state_ = seed; }

    // Material tests: the wheel's ground, and a terrain material.
    bool isMaterialEnabled(const WheelParticleWheelState& wheel) const;
    bool isMaterialEnabled(const TerrainRenderMaterial* material) const;

    // Emission terms of one wheel, exposed for tests.
    float getEmitCount(float rate, float slipTerm, float rpmFactor, float springFactor, float airRatio) const;

private:
    // The curves a step samples, made once a pass of the engine's loop.
    struct StepCurves {
        CurveSampler size, width, alpha, alpha_over_distance, frame, velocity, wind, lift;
    };
    const StepCurves& stepCurves() {
        return step_curves_.get([this](StepCurves& curves) { makeStepCurves(curves); });
    }
    void makeStepCurves(StepCurves& curves) const;
    void step(Particle* particle, const StepCurves& curves);

    static float draw();
    static float signedDraw() { return 2.0f * draw() - 1.0f; }

    void emitContactParticles(float startSize);
    Point3D getWheelEmitPos(const WheelParticleWheelState& wheel, float a0, float a1, const matrix_t& emitter,
                            const Point3D& centre) const;
    Point3D getEmitVelocity(const Point3D& spawn, const Point3D& wheelPosition, const Point3D& vehicleVelocity,
                            float rpmFactor, Point3D groundNormal, bool forward, float speedFactor,
                            float springFactor) const;
    void initParticle(float airRatio, const Point3D& position, const Point3D& colour, const Point3D& velocity,
                      bool noContact, float light, const Point3D& direction, float startSize);
    bool isFull() const { return iCurrentActiveParticles >= max_particles_; }

    const WheelParticleVehicleState* vehicle_ = nullptr;
    VehicleWheelParticleType type_;
    std::vector<float> wheel_emit_counts_;
    std::vector<Point3D> last_emit_positions_;
    std::vector<WheelContactPoint> contact_points_;
    std::vector<WheelContactPoint> pending_contact_points_;
    float ground_timer_ = 0.0f;
    bool emit_forward_ = false;
    int32_t sound_id_ = -1;
    sound::ParticleInstanceSoundManager* sound_manager_ = nullptr;
    bool sound_playing_ = false;
    float sound_stop_countdown_ = 0.0f;

    static uint32_t random_state_;
    PassFrame<StepCurves> step_curves_;
};
