// The base of every updater of the legacy particle systems: how its particles
// are born, stepped, ended and written into the shared particle vertex buffer
// as quads in one of six orientations. The statics carry the camera basis,
// the wind and the frame time that all updaters read.
#pragma once

#include <cstdint>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Renderer/EffectParams.h"
#include "ParticleModule/Particle.h"

class CParticleSystemOld;
class VertexDescription;

class AbstractParticleUpdaterOld {
public:
    enum ParticleOrientation {
        ORIENT_BILLBOARD = 0,
        ORIENT_STRETCHED = 1,
        ORIENT_HORIZONTAL = 2,
        ORIENT_VELOCITY_PLANE = 3,
        ORIENT_STRETCHED_FORWARD = 4,
        ORIENT_STRETCHED_BACKWARD = 5,
    };
    static constexpr int32_t kNoShaderEffect = 10;
    static constexpr int32_t kNoShaderStage = 4;

    explicit AbstractParticleUpdaterOld(const char* name);
    AbstractParticleUpdaterOld(const AbstractParticleUpdaterOld&) = default;
    AbstractParticleUpdaterOld& operator=(const AbstractParticleUpdaterOld&) = default;
    virtual ~AbstractParticleUpdaterOld() = default;

    virtual void OnInit() = 0;
    virtual void OnInitNewParticle(Particle* particle) = 0;
    virtual void OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) = 0;
    // The engine's fill hands over each run of this updater's particles that lands in consecutive slots, from
    // firstSlot on. The same quads as OnFillVertexBufferForParticle for each (what this does unless overridden).
    virtual void OnFillVertexBufferForParticles(void* buffer, int firstSlot, const Particle* const* particles,
                                                int count);
    virtual void OnPerFrameUpdate() = 0;
    virtual void OnUpdateParticleParameters(Particle* particle) = 0;
    // A run of this updater's particles stepped at once, in their order: OnUpdateParticleParameters for each unless
    // overridden. The engine hands over runs only while steps_in_runs_ is set, which an updater may set while its
    // steps take no record from the ring (so a run's records stay where they are until it ends).
    virtual void OnUpdateParticlesParameters(Particle* const* particles, int count);
    virtual void OnParticleLifeEnds(Particle* particle) = 0;
    virtual const VertexDescription& GetVertexDescription() const = 0;
    virtual void EmitParticles(int count) = 0;
    virtual int getSceenPostEffectID() { return 0; }

    // Writes the particle's four vertices at the slot (slot i holds vertices 4i to 4i + 3); an orientation outside
    // 0 to 5 writes nothing. Called on the particle thread.
    void FillVertexBufferForParticle(void* buffer, int slot, const Particle& particle, int rows, int cols,
                                     ParticleOrientation orientation);
    // The same for count particles into consecutive slots, with what their quads share looked up once.
    void FillVertexBufferForParticles(void* buffer, int firstSlot, const Particle* const* particles, int count,
                                      int rows, int cols, ParticleOrientation orientation);

    // What the quads of one write share: the grey-block switch and where the stretched quads look from.
    struct QuadFrame {
        bool grey = false;
        bool has_camera = false;
        Point3D camera_position;
        Point3D camera_direction;  // the view of the stretched quads without a camera
    };

    // Between these the calling thread's quads take the grey-block switch and the position of viewport 0's camera
    // as they were at the start, instead of asking the host again for every particle (the engine's fill brackets
    // its writes with them).
    static void beginFill();
    static void endFill();
    // Between these the calling thread steps particles in one pass of the engine's loop: what an updater derives
    // from its type (curve samplers, say) may be worked out once for the pass, since types change only between
    // passes. Outside a pass, stepPass() is 0 and an updater derives it afresh for every particle.
    static void beginStep();
    static void endStep();
    static uint64_t stepPass() { return step_pass_; }

    // What an updater works out from its type to step its particles, kept for the calling thread's pass: made
    // afresh at a pass's first particle, and at every call outside a pass, so a type changed between two lone steps
    // is read afresh.
    template <typename Frame>
    class PassFrame {
    public:
        template <typename Make>
        const Frame& get(Make&& make) {
            const uint64_t pass = stepPass();
            if (pass == 0 || pass != pass_) {
                pass_ = pass;
                make(frame_);
            }
            return frame_;
        }

    private:
        Frame frame_{};
        uint64_t pass_ = 0;
    };

    static float GetInterpolation(float from, float to, float t) { return from + (to - from) * t; }
    // age / lifetime within [0, 1]; 1 when the quotient is not below 1 or cannot be compared.
    static float GetLifetimePercentage(float age, float lifetime) {
        const float q = age / lifetime;
        if (!(q < 1.0f)) return 1.0f;
        return q < 0.0f ? 0.0f : q;
    }
    void calculateCameraDistanceAlphaFade(const Point3D& cameraPosition);
    float getCameraDistanceAlphaFade() const { return camera_distance_alpha_fade_; }

    int32_t GetCurrentActive() const { return iCurrentActiveParticles; }
    void setiCurrentActiveParticlesNull() { iCurrentActiveParticles = 0; }
    int32_t getMaxParticles() const { return max_particles_; }
    void setMaxParticles(int32_t count) { max_particles_ = count; }
    const AABB& GetEmitterBound() const { return emitter_bound_; }
    const AABB& getBound() const { return emitter_bound_; }
    void SetEmitterBound(const AABB& bound) { emitter_bound_ = bound; }
    AABB& GetParticlesBound() { return particles_bound_; }
    float getCullDistance() const { return cull_distance_; }
    float getFarDistance() const { return cull_distance_; }
    void setCullDistance(float d) { cull_distance_ = d; }
    float getCullStartDistance() const { return cull_start_distance_; }
    void setCullStartDistance(float d) { cull_start_distance_ = d; }
    bool getEmitterInCameraFrustum() const { return emitter_in_camera_frustum_; }
    void setEmitterInCameraFrustum(bool in) { emitter_in_camera_frustum_ = in; }
    bool getParticlesInCameraFrustum() const { return particles_in_camera_frustum_; }
    void setParticlesInCameraFrustum(bool in) { particles_in_camera_frustum_ = in; }
    bool getUseStaticCulling() const { return use_static_culling_; }
    void setUseStaticCulling(bool use) { use_static_culling_ = use; }
    bool getRenderAlways() const { return render_always_; }
    void setRenderAlways(bool always) { render_always_ = always; }
    bool getUpdateAlways() const { return update_always_; }
    void setUpdateAlways(bool always) { update_always_ = always; }
    bool isDead() const { return dead_; }
    void setDead() { dead_ = true; }
    CParticleSystemOld* getParticleSystem() const { return particle_system_; }
    void setParticleSystem(CParticleSystemOld* system) { particle_system_ = system; }
    const char* getName() const { return name_; }
    EffectParams& getEffectParams() { return effect_params_; }
    // 10 and 4 without a particle system.
    int32_t getShaderEffect() const;
    int32_t getShaderStage() const;
    // False, changing nothing, without a particle system.
    bool setShaderEffect(int32_t effect);

    // Zero frame times, camera vectors and wind.
    static void initParams();
    // The frame's time (milliseconds), the camera of viewport 0 and the level's wind along the ground (each kept
    // when there is none).
    static void updateStaticParams(float frameTimeMs);

    static float last_frame_time_millis_;
    static float last_frame_time_seconds_;
    static Point3D camera_position_;
    static Point3D camera_dir_;
    static Point3D camera_up_;
    static Point3D camera_side_;
    static Point3D wind_vector_;
    static int dbg_num_fillbuffers_per_frame_;
    static int dbg_num_particle_updates_per_frame_;
    static int dbg_num_framemoves_per_frame_;

private:
    static QuadFrame quadFrame(ParticleOrientation orientation);
    struct FillFrame {
        bool active = false;
        bool grayblock = false;
        bool has_camera = false;
        Point3D camera_position;
    };
    static thread_local FillFrame fill_frame_;
    static inline thread_local uint64_t step_pass_ = 0;

protected:
    friend class CParticleSystemOld;
    friend class ParticleSystemEngine;
    void Init(int maxParticles);
    void FrameMove() { OnPerFrameUpdate(); }

    bool dead_ = false;
    bool steps_in_runs_ = false;
    bool update_always_ = false;
    bool emitter_in_camera_frustum_ = true;
    AABB particles_bound_;
    int32_t iCurrentActiveParticles = 0;
    int32_t max_particles_ = 0;
    AABB emitter_bound_;
    float cull_distance_ = 10000.0f;
    float cull_start_distance_ = 0.0f;
    bool particles_in_camera_frustum_ = true;
    bool use_static_culling_ = true;
    bool render_always_ = false;
    CParticleSystemOld* particle_system_ = nullptr;
    const char* name_;
    EffectParams effect_params_;
    float camera_distance_alpha_fade_ = 0.0f;
};
