/*
 * Turns an effect's intensity into particle births and moves the living particles relative to the
 * camera or the world. OnPerFrameUpdate refreshes the switches and the camera's box, EmitParticles
 * creates particles through OnInitNewParticle, and step advances them with curves sampled from a
 * shared StepFrame. The camera frame and the random seed are static, so all updaters share them,
 * and the camera has to be stored before births and steps read it. What a particle's start field
 * holds depends on the emitter shape: a screen position, a remaining fade time or a height above
 * the ground. A particle may own a spawned effect, which step moves along and OnParticleLifeEnds
 * releases.
 */
#include "ParticleModule/EnvironmentParticleSystemUpdater.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Renderer/VertexDescription.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleMath.h"
#include "ParticleModule/ParticleSystemEngine.h"

EnvironmentCameraFrame EnvironmentParticleSystemUpdater::camera_;
// Must not be 0, because multiplying would then keep it at 0. An odd seed stays odd under the odd
// multiplier, so it cannot reach 0.
uint32_t EnvironmentParticleSystemUpdater::seed_ = 5u;
int EnvironmentParticleSystemUpdater::viewport_override_ = -1;

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
// Births lie within 1 extent of the box centre and the containment box reaches 1.5, so with an
// extent of 10 a particle born at the edge still has 5 units to drift before it is ended.
constexpr float kBoxFactor = 1.5f;
// Tied to the factor 0.001 in step: 1000 * 0.001 is 1, which makes a fresh wrap fully transparent.
// Change both together.
constexpr float kWrapFadeMs = 1000.0f;
// Half the largest float, so that the width of a box from minus to plus this value still fits in a
// float.
constexpr float kHalfMaxFloat = 1.7014117e38f;

float rand(float a, float b) { return ParticleSystemEngine::getRandomMinMax_(a, b); }

// user_data is either null or a heap-allocated ref_ptr that the particle owns.
ref_ptr<ParticleEffectInstance>* subEffectOf(const Particle& p) {
    return static_cast<ref_ptr<ParticleEffectInstance>*>(p.user_data);
}

// AABB::Contains where the camera box's step can inline it.
inline bool inside(const AABB& box, const Point3D& p) {
    const Point3D& lo = box.GetMin();
    const Point3D& hi = box.GetMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

float terrainHeight(AbstractTerrain* terrain, float x, float z) {
    float h = 0.0f;
    // A failed query counts as ground at height 0.
    if (!terrain->getHeight(x, z, h)) h = 0.0f;
    return h;
}
}  // namespace

// The type must not be null, since it is read here and on each later frame without a test.
EnvironmentParticleSystemUpdater::EnvironmentParticleSystemUpdater(const ref_ptr<EnvironmentParticleSystemType>& type)
    : AbstractParticleUpdaterOld("EnvironmentParticleSystemInstance"), type_(type) {
    use_static_culling_ = false;
    update_always_ = false;
    cull_start_distance_ = 0.0f;
    cull_distance_ = FLT_MAX;
    // Never culled: the particles are wherever the camera is.
    emitter_bound_ = AABB(Point3D(-kHalfMaxFloat, -kHalfMaxFloat, -kHalfMaxFloat),
                          Point3D(kHalfMaxFloat, kHalfMaxFloat, kHalfMaxFloat));
    // A step moves a spawned effect along, which may take records from the ring; without one it takes none.
    steps_in_runs_ = !type_->spawn_effect_;
}

// The product wraps modulo 2^32, is read as signed and scaled by 2^-31, which gives -1 to 1. From
// seed 5 the state becomes 84035 and the draw about 0.00004.
float EnvironmentParticleSystemUpdater::signedDraw() {
    seed_ *= 16807u;
    return static_cast<float>(static_cast<int32_t>(seed_)) * 4.656612873077393e-10f;
}

// Dropping the top bit leaves 0 to 1; rounding to float can make it exactly 1. It advances the
// same seed as signedDraw, so adding or reordering draws changes the values that follow.
float EnvironmentParticleSystemUpdater::unitDraw() {
    seed_ *= 16807u;
    return static_cast<float>(seed_ & 0x7FFFFFFFu) * 4.656612873077393e-10f;
}

const VertexDescription& EnvironmentParticleSystemUpdater::GetVertexDescription() const {
    static const VertexDescription description;
    return description;
}

void EnvironmentParticleSystemUpdater::setCamera(const AbstractCamera& camera) {
    camera_.position = camera.getPosition();
    camera_.side = camera.getSideways();
    camera_.up = camera.getUpward();
    camera_.forward = camera.getForward();
    camera_.fov = camera.getFOV();
    camera_.aspect = camera.getAspectRatio();
    camera_.valid = true;
}

Point3D EnvironmentParticleSystemUpdater::screenToWorld(const Point3D& s, float& scale) {
    // Half the view's height at depth s.z. With a field of view of 90 degrees, an aspect of 2 and
    // a depth of 10, h is 10 and w is 20, and a size of 0.2 passed as scale becomes 2.
    const float h = std::tan(camera_.fov * kDegreesToRadians * 0.5f) * s.z;
    const float w = camera_.aspect * h;
    scale *= h;
    return camera_.position + camera_.side * (s.x * w) + camera_.up * (s.y * h) + camera_.forward * s.z;
}

// A count of 1 is assumed when there is neither an override nor a camera engine, so births are not
// suppressed then.
int EnvironmentParticleSystemUpdater::viewportCount() const {
    if (viewport_override_ >= 0) return viewport_override_;
    CameraEngine* cameras = particle_host::cameras();
    return cameras ? cameras->getNumViewports() : 1;
}

void EnvironmentParticleSystemUpdater::OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& p) {
    FillVertexBufferForParticle(buffer, slot, p, type_->tile_rows_, type_->tile_columns_,
                                static_cast<ParticleOrientation>(type_->orientation_));
}

void EnvironmentParticleSystemUpdater::OnFillVertexBufferForParticles(void* buffer, int firstSlot,
                                                                      const Particle* const* particles, int count) {
    FillVertexBufferForParticles(buffer, firstSlot, particles, count, type_->tile_rows_, type_->tile_columns_,
                                 static_cast<ParticleOrientation>(type_->orientation_));
}

void EnvironmentParticleSystemUpdater::OnPerFrameUpdate() {
    // Read again here because loading the type's record replaces its spawn effect after the
    // updater was built.
    steps_in_runs_ = !type_->spawn_effect_;
    const int32_t shape = type_->emitter_shape_;
    // With two or more viewports, shapes 1 to 3 get no new particles; those already alive are
    // still stepped.
    emission_suppressed_ = viewportCount() >= 2 && shape >= 1 && shape <= 3;
    // Only the camera box shape tests against the containment box, so the others leave it as it
    // is.
    if (shape != EnvironmentParticleSystemType::SHAPE_CAMERA_BOX) return;
    const Point3D& c = type_->center_;
    const Point3D& e = type_->extent_;
    const Point3D centre = camera() + camera_.side * c.x + camera_.up * c.y + camera_.forward * c.z;
    AABB box;
    // The bits of k choose the corner's signs: k = 5 is +side, -up, +forward. The result is the
    // world-aligned box around the turned one, so it can be larger than the turned box itself.
    for (int k = 0; k < 8; ++k) {
        const float sx = (k & 1) ? 1.0f : -1.0f, sy = (k & 2) ? 1.0f : -1.0f, sz = (k & 4) ? 1.0f : -1.0f;
        box.ExpandBy(centre + camera_.side * (sx * kBoxFactor * e.x) + camera_.up * (sy * kBoxFactor * e.y) +
                     camera_.forward * (sz * kBoxFactor * e.z));
    }
    containment_box_ = box;
}

// The count passed in is ignored. An early return also leaves the accumulator and the intensity
// unchanged.
void EnvironmentParticleSystemUpdater::EmitParticles(int) {
    const int32_t shape = type_->emitter_shape_;
    if (!emit_enabled_ || shape < 1 || shape > 6 || emission_suppressed_) return;
    // Fractions carry over between frames. At 30 births a second and 0.016 s a frame, the sum runs
    // 0.48, 0.96, 1.44: the third frame gives one birth and keeps 0.44.
    emission_accumulator_ += type_->emission_rate_curve_.getValue(intensity_, 0.0f) * last_frame_time_seconds_;
    while (emission_accumulator_ >= 1.0f) {
        if (iCurrentActiveParticles >= max_particles_) {
            // The backlog is dropped, so no burst follows when particles become free again.
            emission_accumulator_ = 0.0f;
            break;
        }
        Particle* p = ParticleSystemEngine::getFreeParticle(this);
        if (!p) {
            emission_accumulator_ = 0.0f;
            break;
        }
        OnInitNewParticle(p);
        ++iCurrentActiveParticles;
        emission_accumulator_ -= 1.0f;
    }
    // Decays once per call, after the births have used the value; the effect instance overwrites
    // it on its next frameMove.
    intensity_ *= 1.0f - type_->intensity_decay_;
}

void EnvironmentParticleSystemUpdater::OnInitNewParticle(Particle* p) {
    const EnvironmentParticleSystemType& t = *type_;
    const Point3D& e = t.extent_;
    const Point3D& c = t.center_;
    // The particle's own random number for life. Step passes it to the colour, size, width, noise
    // and wind curves, so their random offset does not flicker between steps.
    p->value = signedDraw();
    // The intensity's alpha factor in thousandths, fixed at birth: 0.75 is stored as 750, and step
    // multiplies by 0.001 again. Later intensity changes leave living particles alone.
    p->kind = static_cast<int32_t>(t.intensity_alpha_curve_.getValue(intensity_, 0.0f) * 1000.0f);
    p->color[0] = p->color[1] = p->color[2] = p->color[3] = 0.0f;
    p->size = p->width = 0.0f;
    if (t.max_lifetime_ > 0 || t.min_lifetime_ > 0) {
        p->age = 0.0f;
        p->lifetime =
            static_cast<float>(t.min_lifetime_) + static_cast<float>(t.max_lifetime_ - t.min_lifetime_) * unitDraw();
    } else {
        // Without lifetimes the particle is endless: step sets its age back to 0 and derives its
        // place on the curves from value.
        p->lifetime = 1000.0f;
        p->age = (p->value + 1.0f) * 0.5f;
    }
    p->rotation = t.min_rotation_ + (t.max_rotation_ - t.min_rotation_) * unitDraw();
    p->user_data = nullptr;
    if (t.spawn_effect_) {
        ref_ptr<EntityNodeInstance> made = t.spawn_effect_->createInstance(matrix_t(), nullptr, nullptr);
        if (made) {
            // Holds a reference for as long as the particle lives. If no instance was made,
            // user_data stays null and step skips the effect.
            p->user_data = new ref_ptr<ParticleEffectInstance>(static_cast<ParticleEffectInstance*>(made.get()));
        }
    }
    if (t.first_frame_ == t.last_frame_) {
        p->frame = t.first_frame_;
    } else if (t.frame_mode_ == EnvironmentParticleSystemType::FRAME_RANDOM) {
        p->frame = ParticleSystemEngine::getRandomMinMax_(t.first_frame_, t.last_frame_);
    } else if (t.frame_mode_ == EnvironmentParticleSystemType::FRAME_OVER_LIFE) {
        p->frame = t.first_frame_;
    } else {
        p->frame = 0;
    }
    p->velocity = t.base_velocity_;
    const Point3D P = camera();
    switch (t.emitter_shape_) {
    case EnvironmentParticleSystemType::SHAPE_SCREEN_BOX: {
        const float x = rand(-e.x, e.x);
        const float y = rand(-e.y, e.y);
        p->start = Point3D(x, y, -e.z);
        p->position = screenToWorld(p->start, p->size);
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_SCREEN_FRAME: {
        // Capping the empty middle at 0.9 keeps a rim at least 0.1 wide in which to place
        // particles.
        const float ix = std::clamp(e.x, 0.0f, 0.9f), iy = std::clamp(e.y, 0.0f, 0.9f);
        float x = rand(-1.0f, 1.0f);
        float y = rand(-1.0f, 1.0f);
        // A point in the middle is pushed out along one random axis. With ix and iy at 0.5, (0.2,
        // 0.1) may become (0.7, 0.1) or (0.2, -0.8).
        if (-ix < x && x < ix && -iy < y && y < iy) {
            if (rand(-1.0f, 1.0f) < 0.0f) {
                x = rand(-1.0f, 1.0f) < 0.0f ? rand(ix, 1.0f) : rand(-ix, -1.0f);
            } else {
                y = rand(-1.0f, 1.0f) < 0.0f ? rand(iy, 1.0f) : rand(-iy, -1.0f);
            }
        }
        p->start = Point3D(x, y, -e.z);
        p->position = screenToWorld(p->start, p->size);
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_SCREEN_FLOW: {
        const float x = rand(-e.x, e.x);
        const float y = rand(-e.y, e.y);
        p->start = Point3D(x, y, -e.z);
        if (!t.base_velocity_.isZero()) {
            // Shifts the point upstream by the extent's full length, then clamps it to the edge
            // where the flow enters. With extent (1, 1, 10) and velocity along +x the shift is
            // about 10.05, so x ends at -1 and y is kept.
            p->start = p->start - t.base_velocity_.getNormalized() * e.mag();
            p->start.x = std::clamp(p->start.x, -e.x, e.x);
            p->start.y = std::clamp(p->start.y, -e.y, e.y);
            // The shift may have changed the depth, so it is restored.
            p->start.z = -e.z;
        }
        p->position = screenToWorld(p->start, p->size);
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_CAMERA_BOX: {
        const float dz = rand(-e.z, e.z);
        const float dy = rand(-e.y, e.y);
        const float dx = rand(-e.x, e.x);
        p->position = P + camera_.side * (c.x + dx) + camera_.up * (c.y + dy) + camera_.forward * (c.z + dz);
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_WORLD_BOX: {
        const float dx = rand(-e.x, e.x);
        const float dy = rand(-e.y, e.y);
        const float dz = rand(-e.z, e.z);
        p->position = c + Point3D(dx, dy, dz);
        // For this shape start.x is the fade time left after a wrap, in milliseconds; a new
        // particle has none.
        p->start.x = 0.0f;
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_GROUND_LAYER: {
        const float dz = rand(-e.z, e.z);
        const float dx = rand(-e.x, e.x);
        p->position = P + camera_.side * (c.x + dx) + camera_.forward * (c.z + dz);
        if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) {
            const float h = terrainHeight(terrain, p->position.x, p->position.z);
            // Here c.y and e.y are the lowest and highest height above the ground, not a centre
            // and a half size. Step reads start.y to keep the particle at that height.
            p->start.y = rand(c.y, e.y);
            p->position.y = p->start.y + h;
        }
        break;
    }
    default: break;
    }
}

void EnvironmentParticleSystemUpdater::makeStepFrame(StepFrame& f) const {
    const EnvironmentParticleSystemType& t = *type_;
    f.alpha.reset(t.alpha_curve_);
    f.red.reset(t.red_curve_);
    f.green.reset(t.green_curve_);
    f.blue.reset(t.blue_curve_);
    f.size.reset(t.size_curve_);
    f.width.reset(t.width_curve_);
    f.noise_strength.reset(t.noise_strength_curve_);
    f.noise_scale.reset(t.noise_scale_curve_);
    f.wind.reset(t.wind_curve_);
    // Must be the same test as in OnInitNewParticle, or endless particles would be aged as mortal
    // ones.
    f.has_life = t.max_lifetime_ > 0 || t.min_lifetime_ > 0;
    f.has_width = t.orientation_ == 1 || t.orientation_ == 4 || t.orientation_ == 5;
    f.frames_over_life =
        t.first_frame_ != t.last_frame_ && t.frame_mode_ == EnvironmentParticleSystemType::FRAME_OVER_LIFE;
    f.frame_span = static_cast<float>(std::abs(t.first_frame_ - t.last_frame_));
    const int32_t shape = t.emitter_shape_;
    // Shape 6 takes noise only if its strength curve has a minimum other than 0.
    f.noise = (shape >= 3 && shape <= 5) || (shape == 6 && t.noise_strength_curve_.getMin() != 0.0f);
    // A noise strength of 0 for every particle adds no noise.
    if (f.noise_strength.isFlat() && t.noise_strength_curve_.getRandom() == 0.0f &&
        f.noise_strength(0.0f, 0.0f) == 0.0f) {
        f.noise = false;
    }
    // A flat curve without randomness gives the same value for any life and any particle, so the
    // sample at (0, 0) stands for them all. The wind's vertical part is dropped.
    f.steady_wind = f.wind.isFlat() && t.wind_curve_.getRandom() == 0.0f;
    f.steady_wind_velocity = Point3D(wind_vector_.x, 0.0f, wind_vector_.z) * f.wind(0.0f, 0.0f);
}

void EnvironmentParticleSystemUpdater::OnUpdateParticleParameters(Particle* p) { step(p, stepFrame()); }

void EnvironmentParticleSystemUpdater::OnUpdateParticlesParameters(Particle* const* particles, int count) {
    const StepFrame& f = stepFrame();
    for (int i = 0; i < count; ++i) step(particles[i], f);
}

// Samples the curves first, then moves the particle by its shape, then clamps it to the ground and
// finally places its spawned effect, so that the effect gets the final position.
inline void EnvironmentParticleSystemUpdater::step(Particle* p, const StepFrame& f) {
    const EnvironmentParticleSystemType& t = *type_;
    float life;
    if (f.has_life) {
        life = GetLifetimePercentage(p->age, p->lifetime);
    } else {
        // An endless particle stays at one point of its curves: a value of -0.5 gives a life of
        // 0.25 on each step.
        life = (p->value + 1.0f) * 0.5f;
        p->age = 0.0f;
    }
    const Point3D old = p->position;
    p->rotation += t.rotation_speed_ * last_frame_time_seconds_;
    // Kept local because the world box still multiplies its wrap fade in; color[3] is written
    // after the switch.
    float alpha = f.alpha(life, 0.0f) * static_cast<float>(p->kind) * 0.001f;
    p->color[0] = f.red(life, p->value);
    p->color[1] = f.green(life, p->value);
    p->color[2] = f.blue(life, p->value);
    // Sampled afresh before the switch, since screenToWorld multiplies the size in place and the
    // factor would otherwise build up from step to step.
    p->size = f.size(life, p->value);
    if (f.has_width) p->width = f.width(life, p->value);
    // With frames 4 to 12 the span is 8, so a life of 0.5 gives 4 + 4 = 8. The flag requires two
    // different frames, which rules out a span of 0.
    if (f.frames_over_life) p->frame = t.first_frame_ + static_cast<int32_t>(life / (1.0f / f.frame_span));
    const int32_t shape = t.emitter_shape_;
    if (f.noise) {
        const float a = f.noise_strength(life, p->value);
        if (a != 0.0f) {
            const float b = f.noise_scale(life, p->value);
            if (b != 0.0f) {
                // Noise accumulates in the velocity, so a particle keeps the drift it picked up.
                // Shape 3 samples at its start field, the others at their world position.
                p->velocity = p->velocity + ParticleSystemEngine::getCurlNoise(shape == 3 ? p->start : p->position, b,
                                                                               a, t.noise_type_);
            }
        }
    }
    const float dt = last_frame_time_seconds_;
    auto worldMotion = [&]() {
        const Point3D v = t.base_velocity_ + p->velocity +
                          (f.steady_wind ? f.steady_wind_velocity
                                         : Point3D(wind_vector_.x, 0.0f, wind_vector_.z) * f.wind(life, p->value));
        p->position = p->position + v * dt;
        return v;
    };
    switch (shape) {
    case EnvironmentParticleSystemType::SHAPE_SCREEN_FLOW: {
        const Point3D v = t.base_velocity_ + p->velocity;
        p->start = p->start + v * dt;
        // A zero velocity has no direction, so the previous one is kept.
        if (!v.isZero()) p->direction = v.getNormalized();
        p->position = screenToWorld(p->start, p->size);
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_SCREEN_BOX:
    // The screen position stays fixed and is projected again on each step, so the particle follows
    // the camera.
    case EnvironmentParticleSystemType::SHAPE_SCREEN_FRAME: p->position = screenToWorld(p->start, p->size); break;
    case EnvironmentParticleSystemType::SHAPE_CAMERA_BOX: {
        p->direction = particle_math::unitOrSame(worldMotion());
        // Ends the particle. This has to come after the age reset at the top of step, which would
        // otherwise undo it for endless particles.
        if (!inside(containment_box_, p->position)) p->age = p->lifetime;
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_WORLD_BOX: {
        if (p->start.x > 0.0f) {
            // Right after a wrap start.x is 1000 and alpha is multiplied by 0; 400 ms later it is
            // 600 and the factor is 0.4.
            alpha *= 1.0f - p->start.x * 0.001f;
            p->start.x -= last_frame_time_millis_;
        }
        worldMotion();
        const Point3D& c = t.center_;
        const Point3D& e = t.extent_;
        // At most one side wraps per step, x before z, and height does not wrap. With a centre of
        // 0 and an extent of 50, x = 50.3 becomes -50.
        bool wrapped = true;
        if (p->position.x < c.x - e.x) {
            p->position.x = c.x + e.x;
        } else if (p->position.x > c.x + e.x) {
            p->position.x = c.x - e.x;
        } else if (p->position.z > c.z + e.z) {
            p->position.z = c.z - e.z;
        } else if (p->position.z < c.z - e.z) {
            p->position.z = c.z + e.z;
        } else {
            wrapped = false;
        }
        if (wrapped) p->start.x = kWrapFadeMs;
        p->direction = (p->position - camera()).getNormalized();
        break;
    }
    case EnvironmentParticleSystemType::SHAPE_GROUND_LAYER: {
        p->direction = worldMotion().getNormalized();
        if (AbstractTerrain* terrain = AbstractTerrain::current_terrain_) {
            // Overrides the vertical motion, so the particle follows the terrain at the height
            // drawn at birth.
            p->position.y = p->start.y + terrainHeight(terrain, p->position.x, p->position.z);
            Point3D n;
            if (terrain->getNormal(p->position.x, p->position.z, n)) p->direction = n;
        }
        break;
    }
    default: break;
    }
    p->color[3] = alpha;
    if (t.ground_clamp_ && AbstractTerrain::current_terrain_) {
        // Keeps the centre 0.6 sizes above the ground: a size of 2 needs at least 1.2.
        const float lowest =
            terrainHeight(AbstractTerrain::current_terrain_, p->position.x, p->position.z) + 0.6f * p->size;
        if (p->position.y < lowest) p->position.y = lowest;
    }
    if (ref_ptr<ParticleEffectInstance>* sub = subEffectOf(*p)) {
        matrix_t pose;
        pose.setTrans(p->position);
        (*sub)->setGlobalPose(pose);
        // The velocity is in units per millisecond before scaling: 0.5 units in 16 ms is 0.03125.
        // A frame of zero length gives zero velocity instead of a division by zero.
        const float inv = last_frame_time_millis_ > 0.0f ? 1.0f / last_frame_time_millis_ : 0.0f;
        (*sub)->setEmitterVelocity((p->position - old) * inv * t.spawn_effect_velocity_scale_);
        (*sub)->frameMove(last_frame_time_millis_, emit_enabled_, true, true);
    }
}

void EnvironmentParticleSystemUpdater::OnParticleLifeEnds(Particle* p) {
    ref_ptr<ParticleEffectInstance>* sub = subEffectOf(*p);
    if (!sub) return;
    // No later step will move this effect, so it is told to stop looping, end and update itself
    // while it runs out.
    if (*sub && !(*sub)->isLifeOver()) {
        (*sub)->setLoop(false);
        (*sub)->setLifeTimeOver();
        (*sub)->setAutoUpdate(true);
    }
    // Frees the particle's reference only; clearing the pointer makes a second call return early.
    delete sub;
    p->user_data = nullptr;
}
