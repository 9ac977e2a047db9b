/*
 * Turns a vehicle snapshot into wheel particles and moves those particles until they die.
 * EmitParticles either spends stored contact points or walks the wheels, works out a particle
 * count or a trail distance for each, and hands a position and velocity to initParticle, which
 * fills a record taken from the engine. The step functions then animate that record from the
 * type's curves, scaled by the start values stored at birth. Contact points travel from
 * setContactData through the pending list to takePendingContacts and are used up at the next
 * contact emission. The attached sound follows emission: every throw refills its stop countdown,
 * and stopAttachedSound drains it.
 */
#include "ParticleModule/VehicleWheelParticleUpdater.h"

#include <algorithm>
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/ParticleInstanceSoundManager.h"
#include "Physic/PhysicContact.h"
#include "Renderer/VertexDescription.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainRenderMaterial.h"
#include "Graphics/environment/Environment.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleSystemEngine.h"

// Static, so all updaters draw from one sequence and the order of draws in one affects the next.
// The state must not be 0, because multiplication would keep it there.
uint32_t VehicleWheelParticleUpdater::random_state_ = 5u;

namespace {
constexpr float kVehicleWheelParticleUpdaterTwoPi = 6.2831855f;
constexpr float kVehicleWheelParticleUpdaterMaxFrameMs = 128.0f;

// (x - lo) / (hi - lo) within [0, 1]; an empty range gives 1 at or above its end, else 0.
float factor(float x, float lo, float hi) {
    // Speed 25.75 in a range of 1 to 100 gives 24.75 / 99 = 0.25. A reversed range works too and
    // falls instead of rising: 7.5 between 10 and 0 is also 0.25.
    const float range = hi - lo;
    if (!(range != 0.0f)) return x >= hi ? 1.0f : 0.0f;
    return std::clamp((x - lo) / range, 0.0f, 1.0f);
}

Point3D vehicleWheelParticleUpdaterToPoint(const physx::PxVec3& v) { return Point3D(v.x, v.y, v.z); }
}  // namespace

VehicleWheelParticleUpdater::VehicleWheelParticleUpdater() : AbstractParticleUpdaterOld("VehicleTrailDustUpdater") {
    use_static_culling_ = false;
    update_always_ = false;
    // A step only moves its particle: it takes no record from the ring.
    steps_in_runs_ = true;
}

// The product wraps at 32 bits and its low 31 bits are scaled by 2 to the power of -31. From state
// 5 the first result is 84035 / 2^31, about 0.000039. Rounding to float can make the result
// exactly 1, so do not use it unguarded as an index.
float VehicleWheelParticleUpdater::draw() {
    random_state_ *= 16807u;
    return static_cast<float>(random_state_ & 0x7FFFFFFFu) * 4.656612873077393e-10f;
}

const VertexDescription& VehicleWheelParticleUpdater::GetVertexDescription() const {
    static const VertexDescription description;
    return description;
}

void VehicleWheelParticleUpdater::OnInit() {
    // The box is centred on the origin here, even if a vehicle is already set; OnPerFrameUpdate
    // and setVehicle move it to the car. The default size of 100 by 50 by 100 reaches 50, 25 and
    // 50 units from the centre.
    const Point3D half = type_.bound_size_ * 0.5f;
    emitter_bound_ = AABB(half * -1.0f, half);
    cull_distance_ = type_.cull_distance_;
    cull_start_distance_ = type_.cull_start_distance_;
    update_always_ = true;
}

void VehicleWheelParticleUpdater::OnPerFrameUpdate() {
    const Point3D half = type_.bound_size_ * 0.5f;
    const Point3D centre = vehicle_ ? vehicle_->position() : Point3D();
    emitter_bound_ = AABB(centre - half, centre + half);
    cull_distance_ = type_.cull_distance_;
    cull_start_distance_ = type_.cull_start_distance_;
    // Out of view the trail anchors are dropped, so the trail does not bridge the unseen distance
    // when the car comes back. This also stops the sound.
    if (!emitter_in_camera_frustum_) resetTrail();
}

void VehicleWheelParticleUpdater::OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& particle) {
    FillVertexBufferForParticle(buffer, slot, particle, type_.atlas_rows_, type_.atlas_columns_,
                                static_cast<ParticleOrientation>(type_.orientation_));
}

void VehicleWheelParticleUpdater::OnFillVertexBufferForParticles(void* buffer, int firstSlot,
                                                                 const Particle* const* particles, int count) {
    FillVertexBufferForParticles(buffer, firstSlot, particles, count, type_.atlas_rows_, type_.atlas_columns_,
                                 static_cast<ParticleOrientation>(type_.orientation_));
}

void VehicleWheelParticleUpdater::setVehicle(const WheelParticleVehicleState* vehicle) {
    // The pointer is kept, not the state behind it, so the snapshot must stay alive until another
    // one or null replaces it.
    vehicle_ = vehicle;
    // The engine culls by this box before the loop steps the updater: it has to be about the car already.
    if (vehicle_) {
        const Point3D half = type_.bound_size_ * 0.5f;
        emitter_bound_ = AABB(vehicle_->position() - half, vehicle_->position() + half);
    }
    takePendingContacts();
}

void VehicleWheelParticleUpdater::takePendingContacts() {
    // Appended rather than swapped: points that no emission has used yet stay in the list, ahead
    // of the new ones.
    contact_points_.insert(contact_points_.end(), pending_contact_points_.begin(), pending_contact_points_.end());
    pending_contact_points_.clear();
}

bool VehicleWheelParticleUpdater::isMaterialEnabled(const TerrainRenderMaterial* material) const {
    // An empty list accepts everything, even a null material or a level without terrain, so this
    // test has to come before the null checks.
    if (type_.material_ids_.empty()) return true;
    if (!AbstractTerrain::current_terrain_ || !material) return false;
    const int32_t id = material->getMaterialID();
    return std::find(type_.material_ids_.begin(), type_.material_ids_.end(), id) != type_.material_ids_.end();
}

bool VehicleWheelParticleUpdater::isMaterialEnabled(const WheelParticleWheelState& wheel) const {
    if (!wheel.has_contact) return false;
    // Water is accepted before the material list is looked at, so the listed ids do not restrict
    // it.
    if (type_.emit_on_sea_water_ && wheel.touched_kind == 2) return true;
    if (wheel.touched_kind == 1) return isMaterialEnabled(wheel.material);
    // Models (the yard's road and ramps) are no ground for any sub-system, flames included.
    return false;
}

float VehicleWheelParticleUpdater::getEmitCount(float rate, float slipTerm, float rpmFactor, float springFactor,
                                                float airRatio) const {
    const float rpm = type_.rate_over_rpm_.getValue(rpmFactor, 0.0f);
    const float spring = type_.rate_over_spring_force_.getValue(springFactor, 0.0f);
    // Mode 1 multiplies the four terms, so a single zero silences the wheel; otherwise they add
    // up. In the adding mode, a rate of 500 with the other terms at 0, a 0.02 s frame and an air
    // curve of 1 gives 10 particles.
    const float n = type_.emit_count_mode_ == 1 ? rpm * rate * slipTerm * spring : rate + slipTerm + rpm + spring;
    return last_frame_time_seconds_ * type_.rate_over_air_time_.getValue(airRatio, 0.0f) * n;
}

// The requested count is ignored: the number thrown follows from the frame time, the curves and
// the distance travelled.
void VehicleWheelParticleUpdater::EmitParticles(int) {
    if (!vehicle_) return;
    const WheelParticleVehicleState& v = *vehicle_;
    const VehicleWheelParticleType& t = type_;
    const float speed = v.model_velocity.mag();
    const float speedFactor = factor(speed, t.speed_min_, t.speed_max_);
    // Drawn before the state tests, so even an inactive system with a vehicle takes a number from
    // the shared random sequence.
    const float sizeFactor = t.size_over_speed_.getValue(speedFactor, signedDraw());

    // The two contact states leave before the nitro and motor input tests and the wheel loop, so
    // none of those settings affect them.
    if (t.active_state_ == VehicleWheelParticleType::VWU_ACTIVE_CHASSIS_CONTACT ||
        t.active_state_ == VehicleWheelParticleType::VWU_ACTIVE_CONTACT) {
        emitContactParticles(sizeFactor);
        return;
    }
    // Motor input equal to the minimum still emits. Resetting the trail on the way out makes a
    // later restart begin at the wheel's new place.
    const bool nitro = v.nitro_factor > 0.0f;
    if (t.active_state_ == VehicleWheelParticleType::VWU_INACTIVE ||
        (t.active_state_ == VehicleWheelParticleType::VWU_ACTIVE_WITHOUT_NITRO && nitro) ||
        (t.active_state_ == VehicleWheelParticleType::VWU_ACTIVE_WITH_NITRO && !nitro) ||
        t.motor_input_min_ > v.motor_input) {
        resetTrail();
        return;
    }
    const size_t wheelCount = v.wheels.size();
    // Both lists grow to the wheel count and are not shrunk here. resetTrail empties the positions
    // but leaves the counts, so the anchors come back as zero points while the owed fractions
    // survive.
    if (wheel_emit_counts_.size() < wheelCount) wheel_emit_counts_.resize(wheelCount, 0.0f);
    if (last_emit_positions_.size() < wheelCount) last_emit_positions_.resize(wheelCount, Point3D());

    // The angles are stored in turns: 0.35 becomes about 2.2 radians and 0.75 about 4.71.
    const float a0 = t.angle_start_ * kVehicleWheelParticleUpdaterTwoPi;
    const float a1 = t.angle_end_ * kVehicleWheelParticleUpdaterTwoPi;
    const float rate = t.rate_over_speed_.getValue(speedFactor, 0.0f);

    // The signed 64-bit comparison makes a negative wheel limit mean no wheels; compared as
    // unsigned it would let all of them through.
    for (size_t i = 0; i < wheelCount && static_cast<int64_t>(i) < t.max_wheels_; ++i) {
        const WheelParticleWheelState& w = v.wheels[i];
        const matrix_t& emitter = w.emitter_pose;
        const Point3D wheelPos = emitter.getTrans();
        const bool grounded = t.air_time_tolerance_ >= w.air_seconds;
        const bool selected =
            t.emit_on_all_wheels_ || (t.emit_on_steered_wheels_ && w.steered) || (t.emit_on_driven_wheels_ && w.driven);
        // A trail wheel counts as a candidate even in the air, so that, if the ground and slope
        // tests pass, the trail code below can carry its anchor along without spawning.
        const bool candidate = selected && (grounded || t.trail_spacing_ > 0.0f);
        bool ground = t.active_state_ == VehicleWheelParticleType::VWU_ACTIVE_ANY_GROUND || isMaterialEnabled(w);
        if (ground) {
            ground_timer_ += last_frame_time_seconds_;
            // With a window set, the wheel emits while the timer lies strictly between 0.1 s and
            // the window, so a window of 0.1 or less emits nothing. A window of 0 sets no limit.
            if (t.emit_window_ > 0.0f) ground = ground_timer_ > 0.1f && ground_timer_ < t.emit_window_;
        } else {
            ground_timer_ = 0.0f;
        }
        const bool slope = t.slope_angle_min_ <= w.slope_angle && w.slope_angle <= t.slope_angle_max_;
        if (!(candidate && ground && slope)) {
            // A zero position means no anchor. The trail then starts afresh at the wheel instead
            // of drawing a line across the gap.
            last_emit_positions_[i] = Point3D();
            continue;
        }
        const float rpmFactor = factor(w.rpm, t.wheel_rpm_min_, t.wheel_rpm_max_);
        const float slipFactor = factor(std::fabs(w.lateral_slip), t.slip_min_, t.slip_max_);
        const float springFactor = factor(w.spring_force, t.spring_force_min_, t.spring_force_max_);
        // Without a tolerance the ratio is fixed at 0, which avoids dividing by zero. A grounded
        // wheel stays at or below 1.
        const float airRatio = t.air_time_tolerance_ != 0.0f ? w.air_seconds / t.air_time_tolerance_ : 0.0f;
        const bool hasContact = w.has_contact;
        // The handbrake quadruples the curve input: a slip factor of 0.6 samples at 1.2 with it
        // and at 0.3 without. Unbraked wheels therefore never get past 0.5 on the slip curve.
        const float slipInput = slipFactor * (v.handbrake_input > 0.0f ? 2.0f : 0.5f);
        const float startSize = t.size_over_spring_force_.getValue(springFactor, 0.0f) * sizeFactor;
        const float slipTerm = t.rate_over_slip_.getValue(slipInput, 0.0f);

        Point3D direction(0.0f, 1.0f, 0.0f);
        if (t.orientation_ == ORIENT_VELOCITY_PLANE) {
            if (t.downhill_speed_ != 0.0f) {
                direction = w.terrain_normal;
            } else {
                direction = w.pose.getSideways() * t.emit_direction_.x + w.pose.getUpward() * t.emit_direction_.y +
                            w.pose.getForward() * t.emit_direction_.z;
                direction.normalize();
            }
        }
        Point3D colour = t.color_;
        if (t.use_ground_color_ && w.material) {
            // This inner ground is a colour and hides the flag of the same name. A material
            // without a config counts as white, but its own multipliers still apply.
            const Point3D ground =
                w.material->getConfig() ? w.material->getConfig()->getParticelColor() : Point3D(1.0f, 1.0f, 1.0f);
            const float* mult = w.material->getMultColor();
            for (int c = 0; c < 3; ++c) colour[c] *= ground[c] * w.material->getColorMult1() * mult[c];
        }
        const float light = t.use_light_factor_ ? w.light_factor : 1.0f;
        const float count = getEmitCount(rate, slipTerm, rpmFactor, springFactor, airRatio);

        auto spawn = [&](const Point3D& centre) {
            const Point3D position = getWheelEmitPos(w, a0, a1, emitter, centre);
            const Point3D velocity = getEmitVelocity(position, wheelPos, v.model_velocity, rpmFactor, w.terrain_normal,
                                                     emit_forward_, speedFactor, springFactor);
            // Flipped after every spawn, whichever wheel it belongs to, so successive particles
            // get opposite fore and aft speeds.
            emit_forward_ = !emit_forward_;
            initParticle(airRatio, position, colour, velocity, !hasContact, light, direction, startSize);
        };

        if (t.trail_spacing_ > 0.0f) {
            Point3D& last = last_emit_positions_[i];
            // In trail mode the count is only a gate: its size does not matter, but zero or less
            // moves the anchor without spawning. A fresh anchor also spawns nothing until the
            // wheel has moved on.
            if (last.isZero() || !grounded || count <= 0.0f) {
                last = wheelPos;
                continue;
            }
            Point3D delta = wheelPos - last;
            const float d = delta.mag();
            delta.normalize();
            const Point3D step = delta * t.trail_spacing_;
            Point3D p = last;
            float walked = t.trail_spacing_;
            // With a spacing of 2 and the wheel 5 units from the anchor, particles appear at 0 and
            // 2 along the path, and the loop ends when walked reaches 6. The anchor is left at 2,
            // and the next step measures from there.
            while (d > walked) {
                if (isFull()) return;
                spawn(p);
                last = p;
                p = p + step;
                walked += t.trail_spacing_;
            }
        } else {
            float& owed = wheel_emit_counts_[i];
            // Fractions carry over between steps: at 0.4 per step the wheel owes 0.4, 0.8, then
            // 1.2, so the third step throws one particle and keeps 0.2.
            owed += count;
            while (owed >= 1.0f) {
                if (isFull()) {
                    // The debt is cancelled when the system is full; otherwise it would pile up
                    // and burst out as soon as slots come free. The return also ends the step for
                    // the remaining wheels.
                    owed = 0.0f;
                    return;
                }
                spawn(wheelPos);
                owed -= 1.0f;
            }
        }
    }
}

Point3D VehicleWheelParticleUpdater::getWheelEmitPos(const WheelParticleWheelState& wheel, float a0, float a1,
                                                     const matrix_t& emitter, const Point3D& centre) const {
    // The contact point mode ignores the angles, the ring radius, the spread and the centre passed
    // in.
    if (type_.emit_at_contact_point_) return wheel.has_contact ? wheel.contact_point : wheel.lowest_point;
    const float theta = a0 + draw() * (a1 - a0);
    const Point3D up = vehicle_ ? vehicle_->pose.getUpward() : Point3D(0.0f, 1.0f, 0.0f);
    const Point3D forward = emitter.getForward();
    const Point3D side = forward.cross(up);
    const float r = type_.ring_radius_factor_ * wheel.radius;
    // The angle starts at the side axis and turns towards up, so 0.75 turns (sine -1, cosine 0)
    // lies straight below the centre. With a wheel radius of 0.5 and the default factor of 0.7
    // that is 0.35 units down.
    Point3D position = centre + up * (std::sin(theta) * r) + side * (std::cos(theta) * r);
    const float s = type_.forward_spread_;
    // Shifts the point along the emitter's forward axis by up to the spread either way: a spread
    // of 0.1 gives -0.1 to 0.1.
    position = position + forward * (draw() * 2.0f * s - s);
    return position;
}

Point3D VehicleWheelParticleUpdater::getEmitVelocity(const Point3D& spawn, const Point3D& wheelPosition,
                                                     const Point3D& vehicleVelocity, float rpmFactor,
                                                     Point3D groundNormal, bool forward, float speedFactor,
                                                     float springFactor) const {
    const VehicleWheelParticleType& t = type_;
    const Point3D vf = vehicle_ ? vehicle_->pose.getForward() : Point3D(0.0f, 0.0f, 1.0f);
    const Point3D vu = vehicle_ ? vehicle_->pose.getUpward() : Point3D(0.0f, 1.0f, 0.0f);
    Point3D radial = spawn - wheelPosition;
    radial.normalize();
    Point3D v = vehicleVelocity * t.vehicle_velocity_factor_;
    const float j = t.velocity_jitter_;
    // Drawn in separate steps because C++ does not fix the evaluation order of operands in one
    // sum. A jitter of 2 gives -2 to 2 along the vehicle's forward axis but only 0 to 2 along its
    // up axis.
    const float u1 = draw(), u2 = draw();
    v = v + vf * (u1 * 2.0f * j - j) + vu * (u2 * j);
    v = v + radial * t.outward_speed_over_rpm_.getValue(rpmFactor, signedDraw());
    const float f = t.fore_aft_speed_over_speed_.getValue(speedFactor, signedDraw());
    const float g = t.up_speed_over_speed_.getValue(speedFactor, signedDraw());
    v = v + vf * (forward ? f : -f);
    // This speed goes along the world's y axis, not the vehicle's up axis, so it still points
    // upwards when the car is tilted.
    v.y += g;
    if (t.downhill_speed_ != 0.0f) {
        // Two cross products turn the ground normal into the steepest way down. For the normal
        // (0.6, 0.8, 0), h is (1, 0, 0), a is (0, 0, -0.8), and b becomes (0.8, -0.6, 0) once
        // normalized.
        Point3D h(groundNormal.x, 0.0f, groundNormal.z);
        h.normalize();
        const Point3D a = groundNormal.cross(h);
        Point3D b = a.cross(groundNormal);
        b.normalize();
        v = v + b * t.downhill_speed_;
    }
    // The spring force curve scales the whole sum, including the share inherited from the vehicle
    // and the downhill part.
    return v * t.velocity_over_spring_force_.getValue(springFactor, signedDraw());
}

void VehicleWheelParticleUpdater::initParticle(float airRatio, const Point3D& position, const Point3D& colour,
                                               const Point3D& velocity, bool noContact, float light,
                                               const Point3D& direction, float startSize) {
    const VehicleWheelParticleType& t = type_;
    // Refilled before a particle is requested, so the sound keeps going even when the engine has
    // none free.
    sound_stop_countdown_ = static_cast<float>(t.sound_stop_delay_);
    if (!sound_playing_) {
        startAttachedSound();
    } else {
        updateAttachedSound();
    }
    Particle* p = ParticleSystemEngine::getFreeParticle(this);
    if (!p) return;
    // One number per particle, kept for life: step passes it to the size, width, velocity, wind
    // and lift curves, so a particle keeps the same variation from frame to frame.
    p->value = signedDraw();
    // x holds the opacity factor and y the size factor; step multiplies the life curves by them,
    // so they must be set before the first step.
    p->start = Point3D(t.alpha_over_air_time_.getValue(airRatio, p->value), startSize, 0.0f);
    p->position = position;
    p->color[3] = 0.0f;
    p->size = 0.0f;
    p->width = 0.0f;
    p->age = 0.0f;
    // With limits of 800 and 1200, a draw of 0.25 gives 900.
    p->lifetime = static_cast<float>(t.lifetime_min_) + draw() * static_cast<float>(t.lifetime_max_ - t.lifetime_min_);
    // Shade by the light the ground gets: diffuse scaled by the light factor over full light. A sky without light
    // (diffuse and ambient both 0) leaves the colour as it is rather than dividing by zero.
    Point3D diffuse(1.0f, 1.0f, 1.0f), ambient(0.0f, 0.0f, 0.0f);
    if (Environment* env = Environment::Instance()) {
        diffuse = env->GetDiffuseColor();
        ambient = env->GetAmbientColor();
    }
    for (int c = 0; c < 3; ++c) {
        // With diffuse 0.6, ambient 0.2 and light 0.5 the colour is scaled by (0.3 + 0.2) / 0.8 =
        // 0.625; full light leaves it unchanged.
        const float full = diffuse[c] + ambient[c];
        p->color[c] = full != 0.0f ? colour[c] * (diffuse[c] * light + ambient[c]) / full : colour[c];
    }
    p->rotation = t.rotation_min_ + draw() * (t.rotation_max_ - t.rotation_min_);
    p->velocity = velocity;
    // An atlas row counts as 8 frames: row 2 with a curve value of 3 is frame 19. step repeats
    // this offset, so the two must change together.
    const int32_t rowOffset = 8 * t.atlas_row_;
    if (t.frame_mode_ == 1) {
        p->frame = static_cast<int32_t>(t.frame_over_life_.getValue(0.0f, 0.0f)) + rowOffset;
    } else if (t.frame_mode_ == 0) {
        // Mode 0 picks one frame between the curve's start and end values and keeps it, because
        // step changes frames in mode 1 only.
        p->frame =
            ParticleSystemEngine::getRandomMinMax_(static_cast<int32_t>(t.frame_over_life_.getValue(0.0f, 0.0f)),
                                                   static_cast<int32_t>(t.frame_over_life_.getValue(1.0f, 0.0f))) +
            rowOffset;
    }
    p->kind = noContact ? 1 : 0;
    p->direction = t.orientation_ == ORIENT_VELOCITY_PLANE ? direction : velocity;
    // Counted only once a record was really obtained; isFull relies on this to end the emission
    // loops.
    ++iCurrentActiveParticles;
}

// A curve that step samples has to be reset here as well, or its sampler would not follow the
// type.
void VehicleWheelParticleUpdater::makeStepCurves(StepCurves& c) const {
    const VehicleWheelParticleType& t = type_;
    c.size.reset(t.size_over_life_);
    c.width.reset(t.width_over_life_);
    c.alpha.reset(t.alpha_over_life_);
    c.alpha_over_distance.reset(t.alpha_over_distance_);
    c.frame.reset(t.frame_over_life_);
    c.velocity.reset(t.velocity_over_life_);
    c.wind.reset(t.wind_over_life_);
    c.lift.reset(t.lift_over_life_);
}

void VehicleWheelParticleUpdater::OnUpdateParticleParameters(Particle* p) { step(p, stepCurves()); }

void VehicleWheelParticleUpdater::OnUpdateParticlesParameters(Particle* const* particles, int count) {
    const StepCurves& c = stepCurves();
    for (int i = 0; i < count; ++i) step(particles[i], c);
}

inline void VehicleWheelParticleUpdater::step(Particle* p, const StepCurves& c) {
    const VehicleWheelParticleType& t = type_;
    // Ageing by the longest lifetime keeps all particles on the same curve timing: one that lives
    // 500 of a possible 1000 dies halfway along its curves. A zero lifetime counts as the end of
    // life instead of dividing by zero.
    float life = t.age_by_max_lifetime_ ? (t.lifetime_max_ != 0 ? p->age / static_cast<float>(t.lifetime_max_) : 1.0f)
                                        : (p->lifetime != 0.0f ? p->age / p->lifetime : 1.0f);
    life = std::clamp(life, 0.0f, 1.0f);
    p->size = c.size(life, p->value) * p->start.y;
    // The width uses the same start factor as the size, so a particle's proportions come from the
    // two curves alone.
    p->width = c.width(life, p->value) * p->start.y;
    p->color[3] = c.alpha(life, 0.0f) * p->start.x * c.alpha_over_distance(getCameraDistanceAlphaFade(), 0.0f);
    if (t.frame_mode_ == 1) p->frame = static_cast<int32_t>(c.frame(life, 0.0f)) + 8 * t.atlas_row_;
    const float k = c.velocity(life, p->value);
    const float w = c.wind(life, p->value);
    const float lift = c.lift(life, p->value);
    // Wind and lift are added to this step's motion but not to the stored velocity, so they
    // neither build up nor get damped.
    Point3D motion = p->velocity * k + wind_vector_ * w;
    motion.y += lift;
    p->position = p->position + motion * last_frame_time_seconds_;
    // Applied once per step and not scaled by the frame time: a damping of 0.1 leaves 0.9 of the
    // velocity after one step and 0.81 after two.
    p->velocity *= 1.0f - t.velocity_damping_;
    if (t.ground_clearance_ > 0.0f && AbstractTerrain::current_terrain_) {
        float height = 0.0f;
        if (!AbstractTerrain::current_terrain_->getHeight(p->position.x, p->position.z, height)) height = 0.0f;
        // Uses the size set earlier in this step, so larger particles ride higher: clearance 0.5
        // and size 2 over ground at 10 keep y at 11 or more. Where the terrain gives no height, 0
        // is used.
        p->position.y = std::max(p->position.y, height + t.ground_clearance_ * p->size);
    }
}

void VehicleWheelParticleUpdater::resetTrail() {
    // EmitParticles restores the list to the wheel count before indexing it, so clearing is enough
    // here.
    last_emit_positions_.clear();
    if (type_.attached_sound_ && sound_id_ >= 0 && sound_manager_ && sound_playing_) {
        // Stops at once, without waiting for the countdown that stopAttachedSound uses.
        sound_manager_->stopDefereredSoundThreadSafe(sound_id_, false);
        sound_playing_ = false;
    }
}

void VehicleWheelParticleUpdater::setContactData(const PhysicContact& contact,
                                                 VehicleWheelParticleType::VWUActiveState) {
    AbstractTerrain* terrain = AbstractTerrain::current_terrain_;
    if (!terrain) return;
    // Marks where this contact's points begin, so a failed material test at the end removes them
    // and leaves those of earlier contacts alone.
    const size_t firstNew = pending_contact_points_.size();
    Point3D sum;
    int32_t skipped = 0;
    const size_t n = contact.points.size();
    for (const physx::PxContactPairPoint& point : contact.points) {
        // A skip of 2 keeps every third point: the third and sixth of seven. A contact with no
        // more points than the skip value keeps them all, so small contacts are not lost.
        if (skipped < type_.contact_skip_ && n > static_cast<size_t>(type_.contact_skip_)) {
            ++skipped;
            continue;
        }
        skipped = 0;
        const Point3D position = vehicleWheelParticleUpdaterToPoint(point.position);
        const float m = vehicleWheelParticleUpdaterToPoint(point.impulse).mag();
        // Written as a negated comparison so that an impulse that is not a number is dropped too.
        if (!(m >= type_.contact_impulse_min_)) continue;
        if (type_.filter_contacts_by_material_ && !isMaterialEnabled(terrain->getRenderMaterialAt(position).get())) {
            continue;
        }
        pending_contact_points_.push_back({position, vehicleWheelParticleUpdaterToPoint(point.normal) * m});
        sum = sum + position;
    }
    const size_t stored = pending_contact_points_.size() - firstNew;
    // Without the test per point, the material is looked up once at the mean of the stored
    // positions, and the whole contact stands or falls with it. Points at x 2 and 4 are judged by
    // the ground at 3.
    if (!type_.filter_contacts_by_material_ && stored > 0) {
        const Point3D mean = sum * (1.0f / static_cast<float>(stored));
        if (!isMaterialEnabled(terrain->getRenderMaterialAt(mean).get())) {
            pending_contact_points_.resize(firstNew);
        }
    }
}

void VehicleWheelParticleUpdater::emitContactParticles(float startSize) {
    if (contact_points_.empty()) return;
    const VehicleWheelParticleType& t = type_;
    const Point3D vehicleVelocity = vehicle_ ? vehicle_->linear_velocity : Point3D();
    const Point3D vehiclePos = vehicle_ ? vehicle_->position() : Point3D();
    Point3D colour = t.color_;
    if (t.use_ground_color_ && vehicle_ && vehicle_->body_material) {
        const TerrainRenderMaterial* m = vehicle_->body_material;
        const Point3D ground = m->getConfig() ? m->getConfig()->getParticelColor() : Point3D(1.0f, 1.0f, 1.0f);
        for (int c = 0; c < 3; ++c) colour[c] *= ground[c] * m->getColorMult1() * m->getMultColor()[c];
    }
    float light = 1.0f;
    if (t.use_light_factor_ && AbstractTerrain::current_terrain_) {
        // Shadow is sampled once, 5 units above the vehicle's position, and shared by all points
        // of this pass.
        const Point3D raised = vehiclePos + Point3D(0.0f, 5.0f, 0.0f);
        light = AbstractTerrain::current_terrain_->getShadow(raised, raised, false);
    }
    const Point3D direction(0.0f, 1.0f, 0.0f);
    const float j = t.velocity_jitter_;
    const float r = t.contact_position_jitter_;
    for (const WheelContactPoint& c : contact_points_) {
        // Points left over when the system is full are discarded by the clear below, not kept for
        // the next step.
        if (isFull()) break;
        // Separate draws keep the random sequence in a fixed order, which constructor arguments
        // would not guarantee.
        const float u1 = draw(), u2 = draw(), u3 = draw(), u4 = draw(), u5 = draw();
        const Point3D velocity = vehicleVelocity * t.vehicle_velocity_factor_ +
                                 Point3D(u1 * 2.0f * j - j, u2 * j, u3 * 2.0f * j - j) +
                                 c.contact * t.contact_velocity_factor_;
        const Point3D position = c.position + Point3D(u4 * 2.0f * r - r, 0.0f, u5 * 2.0f * r - r);
        initParticle(0.0f, position, colour, velocity, false, light, direction, startSize);
    }
    contact_points_.clear();
}

void VehicleWheelParticleUpdater::prepareAttachedSound() {
    if (!type_.attached_sound_) return;
    sound::ParticleInstanceSoundINFO info;
    info.definition = type_.sound_definition_;
    // Both positions start at the vehicle, so the sound does not begin with a jump from a default
    // place.
    if (vehicle_) info.position = info.last_position = vehicle_->position();
    AudioEngine* audio = particle_host::audio();
    // Every early exit leaves the sound id as it was, -1 at first, and the start, update and stop
    // methods treat a negative id as having no sound.
    if (!audio || !audio->isValidDevice()) return;
    sound_manager_ = audio->getParticleInstanceSoundManager();
    if (sound_manager_) sound_id_ = sound_manager_->addItemToParticleInstanceMap(info);
}

void VehicleWheelParticleUpdater::startAttachedSound() {
    if (sound_id_ < 0 || !sound_manager_) return;
    sound_playing_ = true;
    sound_manager_->startDefereredSoundThreadSafe(sound_id_, vehicle_ ? vehicle_->position() : Point3D(), false);
}

void VehicleWheelParticleUpdater::updateAttachedSound() {
    if (sound_id_ < 0 || !sound_manager_) return;
    sound_manager_->setDeferredSoundPositionThreadSafe(sound_id_, vehicle_ ? vehicle_->position() : Point3D(), false);
}

void VehicleWheelParticleUpdater::stopAttachedSound(bool immediately, float frameTimeMs) {
    if (sound_id_ < 0 || !sound_manager_ || !sound_playing_) return;
    if (!immediately) {
        // With a delay of 500 and frames of 200 ms, each call takes off 128: 372, 244, 116, then
        // -12, so the fourth call stops the sound. The cap keeps one long frame from using up the
        // whole delay.
        sound_stop_countdown_ -= std::min(frameTimeMs, kVehicleWheelParticleUpdaterMaxFrameMs);
        if (sound_stop_countdown_ > 0.0f) return;
    }
    sound_playing_ = false;
    sound_manager_->stopDefereredSoundThreadSafe(sound_id_, false);
}
