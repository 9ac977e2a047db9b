/*
 * Runs one emitter of an effect: an instance keeps its clock (loop period, sound, light) and an
 * updater gives birth to, moves and ends its particles. On each frame the instance hands the
 * updater the emission flag and rate, then steps the system. The updater takes records from the
 * engine's ring, places them by emitter shape, and moves them by sampled curves or by a physics
 * body. Births and deaths can happen in the particle loop, so work on lists owned by the main
 * thread is queued through the engine, with a marker in the record's user data while a sub-effect
 * is awaited. The updater is handed to the engine when the instance goes and lives on until its
 * last particle has ended.
 */
#include "ParticleModule/ParticleSystemInstance.h"

#include <cfloat>
#include <cmath>

#include "Audio/AudioEngine.h"
#include "Audio/ParticleInstanceSoundManager.h"
#include "Kernel/Log.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightScene.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEngineHost.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Physic/FluidParticleSystem.h"
#include "Physic/RigidBodyParticleSystem.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/TerrainRenderMaterial.h"

namespace {
// Scales a 32-bit draw into [-1, 1] when it is read as signed, or a 31-bit draw into [0, 1].
constexpr float kParticleSystemInstanceTwoPowMinus31 = 4.656612873e-10f;
constexpr float kDegToRad = 0.017453292f;
// OnPerFrameUpdate stops counting here, so the counter cannot overflow however long the emitter
// lives.
constexpr int kFrameCounterLimit = 30;

// A zero vector comes back unchanged instead of being divided by zero, so callers can get a result
// that is not of unit length.
Point3D normalisedOrKept(const Point3D& v) {
    const float l2 = v.dot(v);
    return l2 > 0.0f ? v * (1.0f / std::sqrt(l2)) : v;
}

bool finite(const Point3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Rotation about x, then y, then z, for row vectors.
matrix_t eulerToMatrix(float x, float y, float z) {
    // The angles are in radians. With x at 90 degrees the y axis row becomes (0, cx, sx) = (0, 0,
    // 1), so up turns to forward.
    const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
                sz = std::sin(z);
    matrix_t rx, ry, rz;
    rx.identity();
    ry.identity();
    rz.identity();
    rx.m[5] = cx;
    rx.m[6] = sx;
    rx.m[9] = -sx;
    rx.m[10] = cx;
    ry.m[0] = cy;
    ry.m[2] = -sy;
    ry.m[8] = sy;
    ry.m[10] = cy;
    rz.m[0] = cz;
    rz.m[1] = sz;
    rz.m[4] = -sz;
    rz.m[5] = cz;
    return rx * ry * rz;
}

// The turn runs from +z towards +x: (0, 0, 1) turned by 90 degrees gives (1, 0, 0). The height is
// kept.
Point3D rotateAboutY(const Point3D& v, float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    return Point3D(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

// A uniform draw in [a, b] from the engine's range random.
float uniform(float a, float b) { return ParticleSystemEngine::getRandomMinMax_(a, b); }

// The body index of a physics particle that got none.
constexpr int32_t kNoBody = -1;

// What a particle's user data holds while the main thread has yet to make its sub-effect.
char sub_effect_pending;
// The address of a private static byte can never equal that of a real sub-effect. User data must
// be compared with it before it is cast, since there is no instance behind it.
void* const kSubEffectPending = &sub_effect_pending;

// Made on first use and never deleted, so the returned reference holds until the program ends.
const VertexDescription& noDescription() {
    static const VertexDescription* none = nullptr;
    if (!none) none = new VertexDescription();
    return *none;
}
}  // namespace

// Both states are shared by every updater, so what one draws shifts what the next one gets. The
// shapes have a state of their own, which keeps a shape's number of draws from changing the
// lifetimes and rotations. An odd seed times an odd factor stays odd, so neither state can stick
// at zero.
uint32_t ParticleSystemUpdater::particle_seed_ = 5;
uint32_t ParticleSystemUpdater::shape_seed_ = 5;

// The product wraps at 32 bits and its top bit becomes the sign. From 5 the state goes to 84035
// and then 1412376245, which gives about 0.00004 and then 0.658.
float ParticleSystemUpdater::nextSigned() {
    particle_seed_ *= 16807u;
    return static_cast<float>(static_cast<int32_t>(particle_seed_)) * kParticleSystemInstanceTwoPowMinus31;
}

// Masks the sign bit off for a result in [0, 1]. It advances the same state as nextSigned, so the
// order of the calls at a birth decides which value gets which draw.
float ParticleSystemUpdater::nextPositive() {
    particle_seed_ *= 16807u;
    return static_cast<float>(particle_seed_ & 0x7FFFFFFFu) * kParticleSystemInstanceTwoPowMinus31;
}

float ParticleSystemUpdater::nextShape() {
    shape_seed_ *= 16807u;
    return static_cast<float>(static_cast<int32_t>(shape_seed_)) * kParticleSystemInstanceTwoPowMinus31;
}

// ---- the updater ----

ParticleSystemUpdater::ParticleSystemUpdater(const ref_ptr<ParticleSystemType>& type)
    : AbstractParticleUpdaterOld("ParticleSystemInstance"), type_(type) {
    // The pose must be set before updatePoseVecs reads it. The identity stands in until the owning
    // instance passes its own pose.
    pose_.identity();
    particles_per_second_ = type_->curve(ParticleSystemType::RateCurve).getValue(0.0f, 0.0f);
    use_static_culling_ = type_->UseStaticCulling;
    update_always_ = type_->UpdateAlways;
    updatePoseVecs();
}

ParticleSystemUpdater::~ParticleSystemUpdater() {
    // A negative id means no sound was ever registered, so there is nothing to give back.
    if (sound_manager_ && sound_id_ >= 0) sound_manager_->freeDeferredSoundThreadSafe(sound_id_, true);
}

void ParticleSystemUpdater::prepareSound(bool allowed) {
    if (!allowed || !hasSound()) return;
    AudioEngine* audio = particle_host::audio();
    if (audio && audio->isValidDevice()) registerSound(audio->getParticleInstanceSoundManager());
}

// Registers at most once: an id of 0 or more ends a second call early. The pose has to be set
// before this, as its translation becomes the sound's first position.
void ParticleSystemUpdater::registerSound(sound::ParticleInstanceSoundManager* manager) {
    if (!manager || !hasSound() || sound_id_ >= 0) return;
    sound::ParticleInstanceSoundINFO info;
    info.definition = type_->getSoundDefinition();
    info.play_mode = type_->SoundMode_;
    info.position = info.last_position = pose_.getTrans();
    sound_manager_ = manager;
    sound_id_ = manager->addItemToParticleInstanceMap(info);
}

const VertexDescription& ParticleSystemUpdater::GetVertexDescription() const { return noDescription(); }

void ParticleSystemUpdater::OnInit() {
    frame_counter_ = 0;
    // EmitterBounds is the full size of the box, so half of it goes to each side. The box lies
    // about the origin here; updatePoseVecs places it about the emitter.
    const Point3D half = type_->EmitterBounds * 0.5f;
    emitter_bound_ = AABB(half * -1.0f, half);
}

// A null pose gives a matrix of zeros, not the identity. The axes, emitter position and bounds are
// cached, so they are worked out again after each change of the pose.
void ParticleSystemUpdater::setPose(const matrix_t* pose) {
    if (pose) {
        pose_ = *pose;
    } else {
        for (float& v : pose_.m) v = 0.0f;
    }
    updatePoseVecs();
}

// Derives two sets of axes from the pose. The rot_ axes carry the emitter's own turn and are used
// to bring local values into the world; side_, up_ and forward_ are the axes in which shapes are
// laid out at birth.
void ParticleSystemUpdater::updatePoseVecs() {
    const ParticleSystemType& t = *type_;
    if (t.EmitterLocalDirection.isZero()) {
        rot_side_ = pose_.getSidewaysFast();
        rot_up_ = pose_.getUpwardFast();
        rot_forward_ = pose_.getForwardFast();
    } else {
        const matrix_t r = eulerToMatrix(t.EmitterLocalDirection.x * kDegToRad, t.EmitterLocalDirection.y * kDegToRad,
                                         t.EmitterLocalDirection.z * kDegToRad);
        const matrix_t m = pose_ * r;
        rot_side_ = m.getSidewaysFast();
        rot_up_ = m.getUpwardFast();
        rot_forward_ = m.getForwardFast();
    }
    const Point3D& p = t.EmitterLocalPosition;
    // The local offset runs along the axes after the emitter's own turn, so changing
    // EmitterLocalDirection also swings the emitter's position around the pose's origin.
    emitter_position_ = pose_.getTrans() + rot_side_ * p.x + rot_up_ * p.y + rot_forward_ * p.z;
    const Point3D half = t.EmitterBounds * 0.5f;
    emitter_bound_ = AABB(emitter_position_ - half, emitter_position_ + half);
    // In local space the shapes are laid out on plain axes, because moveByCurves turns the offsets
    // by the rot_ axes on every step. Laying them out on turned axes would apply the turn twice.
    if (t.LocalSpace) {
        side_ = Point3D(1, 0, 0);
        forward_ = Point3D(0, 0, 1);
        up_ = Point3D(0, 1, 0);
    } else {
        side_ = rot_side_;
        forward_ = rot_forward_;
        up_ = rot_up_;
    }
}

// Blends from the first colour to the second until Color2Time, then to the third until the end of
// life. With Color2Time 200 and a life of 1000, age 100 is halfway between the first two and age
// 600 halfway between the last two. A Color2Time of 0 starts at the second colour without dividing
// by it. The glow factors can lift the result above 1.
Point3D ParticleSystemUpdater::getColor(float age, float life) const {
    const ParticleSystemType& t = *type_;
    const Point3D c1 = Point3D(t.Color1[0], t.Color1[1], t.Color1[2]) * t.Glow1;
    const Point3D c2 = Point3D(t.Color2[0], t.Color2[1], t.Color2[2]) * t.Glow2;
    const Point3D c3 = Point3D(t.Color3[0], t.Color3[1], t.Color3[2]) * t.Glow3;
    const float key = static_cast<float>(t.Color2Time);
    if (age < key) return c1 + (c2 - c1) * (age / key);
    // A life that ends at or before the second key has no blend towards the third: it keeps the second.
    if (!(life > key)) return c2;
    return c2 + (c3 - c2) * ((age - key) / (life - key));
}

void ParticleSystemUpdater::OnPerFrameUpdate() {
    // A zero point means that no trail has been started. Clearing it while the emitter is out of
    // view makes the trail begin afresh at the emitter on return, instead of filling the whole gap
    // at once.
    if (!emitter_in_camera_frustum_) last_trail_point_ = Point3D(0, 0, 0);
    if (type_->TerrainColor) {
        // New particles take the colour of the ground under the emitter, tinted as the material is drawn.
        const ref_ptr<TerrainRenderMaterial> ground =
            TerrainMaterialManager::getCurrentRenderMaterial(emitter_position_);
        if (ground && ground->getConfig()) {
            const Point3D colour = ground->getConfig()->getParticelColor();
            for (int c = 0; c < 3; ++c)
                terrain_colour_[c] = colour[c] * ground->getMultColor()[c] * ground->getColorMult1();
        }
    }
    if (frame_counter_ < kFrameCounterLimit) ++frame_counter_;
}

// Position and direction are written before OnInitNewParticle because its trail case reads them
// back from the record. A null for either leaves what the record holds, and the shape then
// decides. When no record is available nothing is counted.
void ParticleSystemUpdater::emitOne(const Point3D* position, const Point3D* direction) {
    Particle* p = ParticleSystemEngine::getFreeParticle(this);
    if (!p) return;
    ++iCurrentActiveParticles;
    if (position) p->position = *position;
    if (direction) p->direction = *direction;
    OnInitNewParticle(p);
    if (type_->SoundMode_ == ParticleSystemType::SOUND_PER_EMISSION && !sound_suppressed_) soundStart(false);
    // Suppression lasts for one emission only: this one stays silent and the next may sound.
    sound_suppressed_ = false;
}

// Makes particles at once, whatever the emission flag, rate and accumulator say, and returns how
// many were made. With a cap of 50 and 45 active, a burst of 20 makes 5.
int ParticleSystemUpdater::triggerBurst(int count) {
    // From the main thread the burst waits for the running loop, which counts and steps these particles too.
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (engine && !ParticleSystemEngine::onParticleThread()) engine->ThreadFinish();
    int made = 0;
    for (; made < count && iCurrentActiveParticles < max_particles_; ++made) {
        Particle* p = ParticleSystemEngine::getFreeParticle(this);
        if (!p) break;
        ++iCurrentActiveParticles;
        OnInitNewParticle(p);
    }
    return made;
}

// Trails emit by distance moved, bolts by whole sets of segments, and the remaining kinds by time.
// The kinds listed in the first test emit nothing here.
void ParticleSystemUpdater::EmitParticles(int) {
    const ParticleSystemType& t = *type_;
    const int32_t kind = t.EmitterType_;
    if (!emitting_ || kind == ParticleSystemType::EMITTER_WORLD_FIXED ||
        kind == ParticleSystemType::ET_VERTEX_TRAIL_ONLY || kind == ParticleSystemType::ET_LIGHT) {
        return;
    }
    const float dt = last_frame_time_seconds_;
    if (kind == ParticleSystemType::ET_TRAIL) {
        const float s = t.EmitterDimensions.x;
        if (last_trail_point_.isZero()) last_trail_point_ = emitter_position_;
        const Point3D delta = emitter_position_ - last_trail_point_;
        const float d = delta.mag();
        // A spacing of zero would never use up the distance, so it emits nothing. Leaving the last
        // point alone when the move is too short lets small moves add up: with a spacing of 1 and
        // 0.4 a frame in a straight line, the third frame is the first to emit.
        if (!(s > 0.0f) || !(d >= s)) return;
        const Point3D u = delta * (1.0f / d);
        // One particle for each whole spacing the emitter moved, from the emitter on along the way it went.
        for (int k = 0; static_cast<float>(k + 1) * s <= d && iCurrentActiveParticles < max_particles_; ++k) {
            const Point3D p = emitter_position_ + u * (static_cast<float>(k) * s);
            emitOne(&p, &u);
            last_trail_point_ = p;
        }
        return;
    }
    // The fraction is carried between frames, so the rate holds at any frame time. At 100 a second
    // and 0.016 s the first frame adds 1.6 and emits one; the next starts from 0.6, reaches 2.2
    // and emits two.
    accumulator_ += particles_per_second_ * dt;
    if (kind != ParticleSystemType::ET_LIGHTNING && kind != ParticleSystemType::ET_LIGHTNING_TARGET &&
        kind != ParticleSystemType::ET_VERTEX_TRAIL) {
        while (accumulator_ >= 1.0f) {
            if (iCurrentActiveParticles >= max_particles_) {
                // At the cap the backlog is dropped; kept, it would burst out as soon as particles
                // ended.
                accumulator_ = 0.0f;
                break;
            }
            emitOne(nullptr, nullptr);
            // The unit is used up even when emitOne got no record, so the loop ends in that case
            // too.
            accumulator_ -= 1.0f;
        }
        return;
    }
    // Bolts: n segments from the emitter along its up axis. Fewer than one segment makes no bolt (it would
    // never use up the accumulator).
    const int32_t n = static_cast<int32_t>(t.EmitterDimensions.y);
    if (n < 1) {
        accumulator_ = 0.0f;
        return;
    }
    if (kind == ParticleSystemType::ET_VERTEX_TRAIL) {
        accumulator_ = 0.0f;  // the trail is drawn by the vertex-trail manager, not by particles
        return;
    }
    // The bolt's whole length is EmitterDimensions.x, shared evenly by its n segments: a length of
    // 6 and 3 segments give steps of 2 along the up axis.
    const Point3D step = up_ * (t.EmitterDimensions.x / static_cast<float>(n));
    const float diffusion = t.EmitterDimensions.z;
    const Point3D S = emitter_position_;
    // At most one sound is started per frame, however many bolts are due, and none when the
    // accumulator does not yet hold a whole bolt.
    if (t.SoundMode_ == ParticleSystemType::SOUND_PER_EMISSION && !sound_suppressed_ &&
        accumulator_ >= t.EmitterDimensions.y) {
        soundStart(false);
    }
    sound_suppressed_ = false;
    // Each segment is a particle and costs one unit, so a bolt of 3 segments uses 3. Reaching the
    // cap cuts the bolt short and clears what is left.
    while (accumulator_ >= t.EmitterDimensions.y) {
        Point3D prev = S;
        for (int32_t k = 1; k <= n; ++k) {
            if (iCurrentActiveParticles >= max_particles_) {
                accumulator_ = 0.0f;
                return;
            }
            // The target kind measures each joint from the straight line, so the jitter never adds
            // up and the last joint lands exactly on the end point. The other kind steps from the
            // previous joint and wanders.
            Point3D next =
                kind == ParticleSystemType::ET_LIGHTNING_TARGET ? S + step * static_cast<float>(k) : prev + step;
            // The last joint gets no jitter of its own.
            if (k < n) {
                next += Point3D(uniform(-diffusion, diffusion), uniform(-diffusion, diffusion),
                                uniform(-diffusion, diffusion));
            }
            const Point3D mid = (prev + next) * 0.5f;
            const Point3D dir = normalisedOrKept(next - prev);
            Particle* p = ParticleSystemEngine::getFreeParticle(this);
            if (!p) return;
            ++iCurrentActiveParticles;
            // The lightning case of OnInitNewParticle reads the position and direction from the
            // record. It then bends the direction by the emitter's velocity, so the segment's own
            // axis is written again after the call.
            p->position = mid;
            p->direction = dir;
            OnInitNewParticle(p);
            p->position = mid;
            p->direction = dir;
            p->size = sample(ParticleSystemType::SizeCurve, 0.0f, p->value) * (next - prev).mag();
            accumulator_ -= 1.0f;
            prev = next;
        }
    }
}

// Draws the particle's random traits, then places it by emitter type. The switch sets pos, the
// birth place, and raw, which becomes the start direction that the speed curve pushes along.
// Velocity, colour, body and lookup entry follow from these, so they must come after the switch.
void ParticleSystemUpdater::OnInitNewParticle(Particle* p) {
    const ParticleSystemType& t = *type_;
    for (float& c : p->color) c = 0.0f;
    // This one draw in [-1, 1] stays with the particle and is passed to its curve samples for
    // life, so a particle keeps its own place within the curves' variation instead of flickering
    // between steps.
    const float v = nextSigned();
    p->value = v;
    p->size = sample(ParticleSystemType::SizeCurve, 0.0f, v);
    p->width = sample(ParticleSystemType::WidthCurve, 0.0f, v);
    // Spread evenly between the limits: LifeMin 500, LifeMax 900 and a draw of 0.5 give 700.
    p->lifetime = static_cast<float>(t.LifeMin) + static_cast<float>(t.LifeMax - t.LifeMin) * nextPositive();
    p->age = 0.0f;
    p->rotation = t.RotationInitialMin + (t.RotationInitialMax - t.RotationInitialMin) * nextPositive();
    if (t.getSubEffect()) {
        // Effect instances file their systems with the engine and end up in the manager's lists, which belong to
        // the main thread: a particle born in the loop gets its sub-effect there, once the loop is done.
        ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
        if (engine && ParticleSystemEngine::onParticleThread()) {
            // The marker must be in place before the request is queued. attachSubEffect looks for
            // it, and OnParticleLifeEnds clears it if the particle ends first.
            p->user_data = kSubEffectPending;
            engine->runOnMainThread([this, p]() { attachSubEffect(p); });
        } else {
            attachSubEffect(p);
        }
    }
    // Equal columns mean no animation. Type 0 picks a random column that the particle keeps, and
    // type 1 starts at the first column and is moved on by OnUpdateParticleParameters.
    if (t.TextureAnimationColStart == t.TextureAnimationColEnd) {
        p->frame = t.TextureAnimationColStart;
    } else if (t.TextureAnimationType == 0) {
        p->frame = ParticleSystemEngine::getRandomMinMax_(t.TextureAnimationColStart, t.TextureAnimationColEnd);
    } else if (t.TextureAnimationType == 1) {
        p->frame = t.TextureAnimationColStart;
    } else {
        p->frame = 0;
    }
    const Point3D E = emitter_position_;
    const Point3D& D = t.EmitterDimensions;
    Point3D pos = E, raw(0, 0, 0);
    Point3D localVelocity(0, 0, 0);
    const int32_t kind = t.EmitterType_;
    // Gives a direction in the plane of the side and forward axes, of unit length unless both
    // draws are zero. The halving does not affect it, since the vector is normalised afterwards.
    auto circle = [&]() { return normalisedOrKept(side_ * (nextShape() / 2.0f) + forward_ * (nextShape() / 2.0f)); };
    switch (kind) {
    case ParticleSystemType::ET_POINT_DIR:
        pos = E + up_ * 0.1f;
        raw = up_;
        break;
    case ParticleSystemType::ET_BOX: {
        const float r1 = nextShape(), r2 = nextShape(), r3 = nextShape();
        pos = E + side_ * (r1 * D.x / 2) + up_ * (r2 * D.y / 2) + forward_ * (r3 * D.z / 2);
        raw = pos - E;
        break;
    }
    // Places particles from 0.1 to 1.1 times D.y above the emitter, never below it, and sends them
    // all along the up axis.
    case ParticleSystemType::ET_BOX_DIR: {
        const float r1 = nextShape(), r3 = nextShape();
        pos = E + side_ * (r1 * D.x / 2) + up_ * (uniform(0.1f, 1.1f) * D.y) + forward_ * (r3 * D.z / 2);
        raw = up_;
        break;
    }
    case ParticleSystemType::ET_SPHERE:
    case ParticleSystemType::ET_SPHERE_DIR: {
        // The distance from the centre is drawn evenly, not the volume, so particles crowd towards
        // the middle. The directed kind lifts the centre by one radius, which makes the sphere
        // rest on the emitter.
        const Point3D q = normalisedOrKept(ParticleSystemEngine::getEffectRandomVec(-1, 1));
        pos = E + (kind == ParticleSystemType::ET_SPHERE_DIR ? up_ * D.x : Point3D(0, 0, 0)) + q * uniform(0, D.x);
        raw = pos - E;
        break;
    }
    case ParticleSystemType::ET_CIRCLE:
        pos = E + circle() * D.x;
        raw = pos - E;
        break;
    case ParticleSystemType::ET_CONE: {
        const Point3D c = circle();
        pos = E + c * D.x;
        // D.x is the radius at the base and D.y the radius one unit further up. With 1 and 2 the
        // direction is up plus c, a lean of 45 degrees outwards; equal values send particles
        // straight up.
        raw = up_ + c * D.y - c * D.x;
        break;
    }
    case ParticleSystemType::ET_CIRCLE_GLOBAL: {
        const float r1 = nextShape(), r2 = nextShape();
        // Uses the world's x and z axes, so the circle stays level however the emitter is turned.
        pos = E + normalisedOrKept(Point3D(r1 / 2, 0, r2 / 2)) * D.x;
        raw = pos - E;
        break;
    }
    case ParticleSystemType::ET_BOX_SURFACE: {
        auto sign = []() { return nextShape() < 0.0f ? -1.0f : 1.0f; };
        // Only signs are drawn, so births fall on the eight corners. The dimensions are measured
        // from the centre here, while ET_BOX halves them.
        pos = E + side_ * (sign() * D.x) + up_ * (sign() * D.y) + forward_ * (sign() * D.z);
        raw = pos - E;
        break;
    }
    case ParticleSystemType::ET_RECTANGLE: {
        auto sign = []() { return nextShape() < 0.0f ? -1.0f : 1.0f; };
        pos = E + side_ * (sign() * D.x) + forward_ * (sign() * D.z);
        raw = pos - E;
        break;
    }
    case ParticleSystemType::ET_CIRCLE_FILLED:
        // Births fall in a ring with inner radius D.y and outer radius D.x; a D.y of 0 fills the
        // disc.
        pos = E + circle() * uniform(D.y, D.x);
        raw = pos - E;
        break;
    case ParticleSystemType::ET_LINE:
    case ParticleSystemType::ET_LINE_SEQUENCE: {
        const Point3D L = side_ * D.x + up_ * D.y + forward_ * D.z;
        if (kind == ParticleSystemType::ET_LINE) {
            pos = E + normalisedOrKept(L) * uniform(0.0f, L.mag());
        } else {
            // The counter runs from 0 to the cap inclusive, so both ends of the line are used:
            // with a cap of 4 the births fall at 0, 0.25, 0.5, 0.75 and 1 of the line, then start
            // over. The lower bound of 1 avoids a division by zero.
            if (sequence_counter_ > max_particles_) sequence_counter_ = 0;
            pos = E + L * (static_cast<float>(sequence_counter_) / static_cast<float>(std::max(1, max_particles_)));
            ++sequence_counter_;
        }
        raw = L;
        localVelocity = normalisedOrKept(L);
        break;
    }
    case ParticleSystemType::ET_TRAIL:
    case ParticleSystemType::ET_LIGHTNING:
    case ParticleSystemType::ET_LIGHTNING_TARGET:
        pos = p->position;
        raw = p->direction;
        localVelocity = p->direction;
        break;
    case ParticleSystemType::ET_ARC: {
        const float r1 = nextShape(), r2 = nextShape();
        // The first draw does two jobs: its size gives the angle, and its sign picks the flattened
        // forward axis or its opposite to turn from. With D.x 10, D.y 40 and a draw of -0.5 the
        // birth lies 30 degrees round from the backward axis. D.z spreads the height both ways.
        const float a = std::clamp(std::fabs(r1) * D.y + D.x, 0.0f, 360.0f);
        Point3D w = normalisedOrKept(Point3D(forward_.x, 0, forward_.z));
        if (r1 <= 0.0f) w = w * -1.0f;
        const Point3D h = rotateAboutY(w, a);
        pos = E + h * 0.1f + Point3D(0, D.z * r2, 0);
        raw = pos - E;
        break;
    }
    default:
        pos = E;
        raw = ParticleSystemEngine::getEffectRandomVec(-1, 1);
        break;
    }
    // This leans on the numeric values of the emitter types, so renumbering them or adding one
    // changes which get an outward local velocity.
    const bool shape = kind >= 1 && kind <= 12 && kind != ParticleSystemType::EMITTER_WORLD_FIXED;
    if (shape || kind == ParticleSystemType::ET_ARC) localVelocity = pos - E;
    p->position = pos;
    p->start = normalisedOrKept(raw);
    if (t.LocalSpace) {
        // In local space the velocity field holds no speed but the particle's offset from the
        // emitter in the emitter's axes. moveByCurves adds to it and rebuilds the position from
        // it.
        p->velocity = localVelocity;
    } else if (t.isImpactEnabled()) {
        const float k = t.ImpactVeloScaleMin + (t.ImpactVeloScaleMax - t.ImpactVeloScaleMin) * nextPositive();
        const float e = t.ImpactRestitutionMin + (t.ImpactRestitutionMax - t.ImpactRestitutionMin) * nextPositive();
        const Point3D& I = impact_velocity_;
        const Point3D& N = impact_normal_;
        // Reflects the impact about the surface normal, which must have unit length. I = (3, -4,
        // 0), N = (0, 1, 0) and e = 0.5 give (3, 2, 0) before the scale k; an e of 0 leaves only
        // the slide along the surface.
        p->velocity = (I - N * ((1.0f + e) * I.dot(N))) * k + emitter_velocity_;
    } else {
        p->velocity = emitter_velocity_;
    }
    p->direction = normalisedOrKept(p->start + p->velocity);
    // The tint is fixed at birth. Later steps change only the alpha of such particles, so they
    // keep the colour of the ground they rose from.
    if (t.TerrainColor && AbstractTerrain::current_terrain_) {
        p->color[0] = terrain_colour_.x * t.Color1[0];
        p->color[1] = terrain_colour_.y * t.Color1[1];
        p->color[2] = terrain_colour_.z * t.Color1[2];
    }
    if (const int32_t physics = t.getPhysicsKind()) {
        // The curves give the body its start; the physics moves it from then on.
        p->velocity += p->start * sample(ParticleSystemType::DirectionSpeedCurve, 0.0f, v);
        p->velocity.y += sample(ParticleSystemType::UpSpeedCurve, 0.0f, v);
        // Bodies live in world space, so a local velocity is turned by the emitter's axes before
        // it is handed over.
        if (t.LocalSpace) {
            const Point3D local = p->velocity;
            p->velocity = rot_side_ * local.x + rot_up_ * local.y + rot_forward_ * local.z;
        }
        const float j = sample(ParticleSystemType::NoiseAmplitudeCurve, 0.0f, v);
        if (j != 0.0f) p->velocity += ParticleSystemEngine::getEffectRandomVec(-j, j);
        // Stays at kNoBody when the velocity or position is invalid. Such values never reach the
        // physics, and the step and the end of the particle then leave the bodies alone.
        p->kind = kNoBody;
        if (!p->velocity.isInvalid() && !p->position.isInvalid()) {
            if (physics == 3) {
                p->kind = t.getRigidBodies()->addParticle(p->position, p->velocity, p->lifetime);
            } else {
                p->kind = t.getFluid()->queueParticle(p->position, p->velocity, p->lifetime);
            }
        }
    }
    if (t.CollisionParticles > 0.0f) {
        // Paired with the removal in OnParticleLifeEnds under the same condition. An entry left
        // behind would point at a record that has been handed to another particle.
        if (ParticleSystemEngine* engine = ParticleSystemEngine::instance_) engine->getLookupManager()->add(0, p);
    }
}

// P0 is the position before the step; noise and vortex are read from it. The curve terms summed in
// a act as a speed for this step, not as an acceleration: in world space they move the particle
// but are never stored in its velocity.
void ParticleSystemUpdater::moveByCurves(Particle* p, float tl, float v, float dt, const Point3D& P0) const {
    const ParticleSystemType& t = *type_;
    Point3D a = p->start * sample(ParticleSystemType::DirectionSpeedCurve, tl, v) +
                Point3D(0, sample(ParticleSystemType::UpSpeedCurve, tl, v), 0) +
                Point3D(wind_vector_.x, 0, wind_vector_.z) * sample(ParticleSystemType::WindCurve, tl, v);
    const float sigma = sample(ParticleSystemType::NoiseScaleCurve, tl, v);
    const float alpha = sample(ParticleSystemType::NoiseAmplitudeCurve, tl, v);
    // Either value at zero means no flow, so the noise lookup is skipped.
    if (sigma != 0.0f && alpha != 0.0f) {
        p->velocity += ParticleSystemEngine::getCurlNoise(P0, sigma, alpha, t.NoiseType);
    }
    const float w = sample(ParticleSystemType::VortexCurve, tl, v);
    if (t.LocalSpace) {
        // The stored offset negated points from the particle back to the emitter. Its cross
        // product with the up axis pushes the particle sideways, around the emitter.
        if (w != 0.0f) a += normalisedOrKept(p->velocity * -1.0f).cross(Point3D(0, 1, 0)) * w;
        const Point3D old = p->velocity;
        p->velocity += a * dt;
        // Rebuilding the position from the offset makes the particle follow the emitter as it
        // moves and turns.
        p->position =
            emitter_position_ + rot_side_ * p->velocity.x + rot_up_ * p->velocity.y + rot_forward_ * p->velocity.z;
        const Point3D c = p->velocity - old;
        p->direction = normalisedOrKept(rot_side_ * c.x + rot_up_ * c.y + rot_forward_ * c.z);
    } else {
        if (w != 0.0f) a += normalisedOrKept(emitter_position_ - P0).cross(up_) * w;
        p->position += (p->velocity + a) * dt;
        // Damping comes after the move and takes a fixed share per step: 0 keeps the velocity and
        // 1 stops it. The curves' speed is not damped.
        p->velocity = p->velocity * (1.0f - t.VelocityDamping);
    }
}

// Steps one particle: first its place, from curves or body, then its look, and last the
// sub-effect, which therefore gets the final position.
void ParticleSystemUpdater::OnUpdateParticleParameters(Particle* p) {
    const ParticleSystemType& t = *type_;
    const float tl = GetLifetimePercentage(p->age, p->lifetime);
    const float v = p->value;
    const float dt = last_frame_time_seconds_;
    const Point3D P0 = p->position;
    if (const int32_t physics = t.getPhysicsKind()) {
        // The body moves the particle; the physics step read it back after the last loop.
        if (p->kind >= 0 && physics == 3) {
            p->position = t.getRigidBodies()->getPosition(static_cast<uint32_t>(p->kind));
            p->velocity = t.getRigidBodies()->getVelocity(static_cast<uint32_t>(p->kind));
        } else if (p->kind >= 0 && static_cast<size_t>(p->kind) < t.getFluid()->getPositions().size()) {
            p->position = t.getFluid()->getPositions()[static_cast<size_t>(p->kind)];
            p->velocity = t.getFluid()->getVelocities()[static_cast<size_t>(p->kind)];
        }
    } else {
        moveByCurves(p, tl, v, dt, P0);
    }
    p->rotation += t.RotationSpeed * dt;
    p->size = sample(ParticleSystemType::SizeCurve, tl, v);
    if (t.Orientation == ORIENT_STRETCHED || t.Orientation == ORIENT_STRETCHED_FORWARD ||
        t.Orientation == ORIENT_STRETCHED_BACKWARD) {
        p->width = sample(ParticleSystemType::WidthCurve, tl, v);
        // A particle that did not move keeps its axis: a still bolt segment or spark would otherwise lose it
        // and be drawn as a quad of no size.
        const Point3D moved = p->position - P0;
        if (!t.LocalSpace && moved.dot(moved) > 0.0f) p->direction = normalisedOrKept(moved);
    }
    if (t.TerrainColor) {
        p->color[3] = sample(ParticleSystemType::AlphaCurve, tl, 0.0f);
    } else if (t.Color2Time != 0) {
        p->color[3] = sample(ParticleSystemType::AlphaCurve, tl, 0.0f) * alpha_factor_;
        Point3D c = getColor(p->age, p->lifetime);
        if (t.ShadowBrightness) {
            c = Point3D(c.x * brightness_factor_.x, c.y * brightness_factor_.y, c.z * brightness_factor_.z);
        }
        p->color[0] = c.x;
        p->color[1] = c.y;
        p->color[2] = c.z;
    }
    p->color[3] *= sample(ParticleSystemType::DistanceAlphaCurve, camera_distance_alpha_fade_, 0.0f);
    const int32_t start = t.TextureAnimationColStart, end = t.TextureAnimationColEnd;
    if (start != end && t.TextureAnimationType == 1) {
        // Columns 0 to 8 at half the lifetime give frame 4. The product is truncated, so the last
        // column is reached only when the lifetime is used up.
        p->frame = start + static_cast<int32_t>(tl * static_cast<float>(std::abs(start - end)));
    }
    if (t.AlwaysAboveTerrain && AbstractTerrain::current_terrain_) {
        float h = 0.0f;
        AbstractTerrain::current_terrain_->getHeight(p->position.x, p->position.z, h);
        // Keeps the centre 0.6 of the size above the ground: at a height of 2 and a size of 0.5
        // the particle stays at 2.3 or higher. The size must be sampled before this.
        if (p->position.y < h + 0.6f * p->size) p->position.y = h + 0.6f * p->size;
    }
    // The marker has to be ruled out before the cast. The sub-effect follows the particle's
    // position but not any turn, as its pose starts from the identity.
    if (p->user_data && p->user_data != kSubEffectPending) {
        auto* sub = static_cast<ParticleEffectInstance*>(p->user_data);
        matrix_t at;
        at.identity();
        at.setTrans(p->position);
        sub->setGlobalPose(at);
        sub->frameMove(last_frame_time_millis_, true, true, true);
    }
}

void ParticleSystemUpdater::OnParticleLifeEnds(Particle* p) {
    if (p->user_data == kSubEffectPending) {
        p->user_data = nullptr;  // the main thread finds the record ended and makes nothing
    } else if (p->user_data) {
        // This reference is taken before the record's own is given back, so the sub-effect
        // survives the unref and can be carried to the main thread.
        ref_ptr<ParticleEffectInstance> sub(static_cast<ParticleEffectInstance*>(p->user_data));
        sub->unref();  // the record's own reference goes with it
        p->user_data = nullptr;
        const bool finishing = !sub->isLifeOver();
        if (finishing) {
            sub->setLoop(false);
            sub->setLifeTimeOver();
        }
        // The manager's lists belong to the main thread, and so do the lists and lights an ending effect leaves:
        // the hand-over, or the last reference, goes there.
        if (ParticleSystemEngine* engine = ParticleSystemEngine::instance_) {
            engine->runOnMainThread([sub, finishing]() {
                if (finishing) sub->setAutoUpdate(true);
            });
        } else if (finishing) {
            sub->setAutoUpdate(true);
        }
    }
    // The body goes with the next physics step, on the main thread.
    if (const int32_t physics = type_->getPhysicsKind(); physics != 0 && p->kind >= 0) {
        if (physics == 3) {
            type_->getRigidBodies()->queueRelease(static_cast<uint32_t>(p->kind));
        } else {
            type_->getFluid()->releaseParticle(static_cast<uint32_t>(p->kind));
        }
        // Clearing the index keeps the same body from being released twice.
        p->kind = kNoBody;
    }
    if (type_->CollisionParticles > 0.0f) {
        if (ParticleSystemEngine* engine = ParticleSystemEngine::instance_) engine->getLookupManager()->remove(0, p);
    }
}

// When a record ends and is reborn under the same updater before the queue runs, two requests name
// it. The first one attaches a sub-effect, and the second sees it and returns.
void ParticleSystemUpdater::attachSubEffect(Particle* p) {
    // A record that ended, or was handed out again, since the request keeps what it holds now.
    if (p->updater != this || (p->user_data && p->user_data != kSubEffectPending)) return;
    // The marker is cleared first, so that a failure further down leaves null and not a request
    // that is never answered.
    p->user_data = nullptr;
    const ref_ptr<ParticleEffectType>& type = type_->getSubEffect();
    if (!type) return;
    ref_ptr<EntityNodeInstance> made = type->createInstance(pose_, nullptr, nullptr);
    auto* sub = dynamic_cast<ParticleEffectInstance*>(made.get());
    if (!sub) return;
    // User data is a raw pointer, so the reference is counted by hand; without it the sub-effect
    // would be destroyed when the local pointer goes.
    sub->ref();  // the record's own reference, given back when the particle ends
    p->user_data = sub;
}

// A pending sub-effect is reported as null, so callers never receive the marker as an instance.
ParticleEffectInstance* ParticleSystemUpdater::getSubEffectOf(const Particle& p) const {
    if (p.updater != this || p.user_data == kSubEffectPending) return nullptr;
    return static_cast<ParticleEffectInstance*>(p.user_data);
}

bool ParticleSystemUpdater::isSubEffectPending(const Particle& p) const {
    return p.updater == this && p.user_data == kSubEffectPending;
}

void ParticleSystemUpdater::OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& p) {
    FillVertexBufferForParticle(buffer, slot, p, type_->TextureRows, type_->TextureCols,
                                static_cast<ParticleOrientation>(type_->Orientation));
}

void ParticleSystemUpdater::OnFillVertexBufferForParticles(void* buffer, int firstSlot,
                                                           const Particle* const* particles, int count) {
    FillVertexBufferForParticles(buffer, firstSlot, particles, count, type_->TextureRows, type_->TextureCols,
                                 static_cast<ParticleOrientation>(type_->Orientation));
}

// The count and the playing mark change even when no sound is registered, so the instance's sound
// logic runs the same without an audio device.
void ParticleSystemUpdater::soundStart(bool human) {
    if (!hasSound()) return;
    ++sound_starts_;
    // The sound sits on the emitter, wherever the caller stands.
    if (sound_manager_ && sound_id_ >= 0)
        sound_manager_->startDefereredSoundThreadSafe(sound_id_, pose_.getTrans(), human);
    // The other modes leave the mark unset, so a sound started per emission does not hold back the
    // next one.
    const int32_t mode = type_->SoundMode_;
    if (mode == ParticleSystemType::SOUND_FOLLOW || mode == ParticleSystemType::SOUND_PER_LOOP) playing_ = true;
    if (mode == ParticleSystemType::SOUND_FOLLOW_WHILE_EMITTING) playing_ = true;
}

// With suppress set, the next chance to start a sound is skipped; emitOne clears the flag after
// one silent emission.
void ParticleSystemUpdater::soundStop(bool suppress) {
    if (!hasSound()) return;
    ++sound_stops_;
    if (sound_manager_ && sound_id_ >= 0) sound_manager_->stopDefereredSoundThreadSafe(sound_id_, false);
    playing_ = false;
    sound_suppressed_ = suppress;
}

void ParticleSystemUpdater::setSoundPos(bool human) {
    if (!hasSound()) return;
    ++sound_moves_;
    if (sound_manager_ && sound_id_ >= 0) {
        sound_manager_->setDeferredSoundPositionThreadSafe(sound_id_, pose_.getTrans(), human);
    }
}

// ---- the instance ----

ParticleSystemInstance::ParticleSystemInstance(const ref_ptr<ParticleSystemType>& type, EntityNodeInstance* parent,
                                               const matrix_t& pose)
    : EntityNodeInstance(type.get(), parent, pose), type_(type), loop_(type->Loop) {
    // The clock runs down from life plus delay. With InstanceLife 2000 and LoopDelay 500 it starts
    // at 2500, the system is alive down to 500, and the rest is the pause before a restart.
    remaining_ = static_cast<float>(type_->LoopDelay + type_->InstanceLife);
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (!engine) engine = ParticleSystemEngine::ensureParticleEngine();
    updater_ = new ParticleSystemUpdater(type_);
    if (engine) {
        system_ =
            engine->createParticleSystem(type_->NumParticles, 7, updater_, type_->ShaderEffect, type_->TextureStage);
    }
    if (!system_) {
        delete updater_;
        updater_ = nullptr;
        return;
    }
    // The updater starts at the identity, so the pose comes first; prepareSound below records its
    // translation as the sound's position.
    updater_->setPose(&getGlobalPose());
    updater_->setCullStartDistance(type_->CullStartDistance);
    updater_->setCullDistance(type_->CullDistance);
    updater_->prepareSound(local_human_);
    if (type_->SoundHoldTime > 0.0f) {
        sound_hold_enabled_ = true;
        sound_hold_ = 0.0f;
    }
    system_->SetDoSortedFrameMove(type_->Sorted);
    last_position_ = getGlobalPose().getTrans();
}

ParticleSystemInstance::~ParticleSystemInstance() {
    // The system hands its updater to the engine, which deletes it once its last particle has ended.
    delete system_;
    system_ = nullptr;
    updater_ = nullptr;
    if (light_) {
        // The light is taken out of the scene before this reference to it is dropped.
        if (LightScene* scene = LightScene::getInstance()) scene->removeLight(light_.get());
        light_ = ref_ptr<Light>();
    }
}

void ParticleSystemInstance::onPoseChanged() {
    if (!updater_) return;
    updater_->setPose(&getGlobalPose());
    // Moves the light with the emitter at once, without waiting for the next frame.
    if (auto* point = dynamic_cast<PointLight*>(light_.get())) {
        point->setPosition(updater_->getEmitterPosition());
    }
}

int32_t ParticleSystemInstance::getActiveParticleCount() const { return updater_ ? updater_->active() : 0; }

// A looping system is never over. The others are over once the clock has run into the delay and
// the last particle has ended, so smoke still in the air keeps the instance going.
bool ParticleSystemInstance::isLifeOver() const {
    return remaining_ <= static_cast<float>(type_->LoopDelay) && !loop_ && getActiveParticleCount() == 0;
}

// Only resets asked for from outside are counted. The loop's own wrap in frameMove goes straight
// to restartPeriod.
void ParticleSystemInstance::resetLoop() {
    ++loop_resets_;
    restartPeriod();
}

void ParticleSystemInstance::restartPeriod() {
    restarted_ = true;
    remaining_ = static_cast<float>(type_->LoopDelay + type_->InstanceLife);
    // Drops the light with the old period; updateLight makes a new one when it is next needed.
    if (light_) {
        if (LightScene* scene = LightScene::getInstance()) scene->removeLight(light_.get());
        light_ = ref_ptr<Light>();
    }
}

void ParticleSystemInstance::resetTrails() {
    trail_cleared_ = true;
    if (updater_) updater_->resetTrail();
}

int ParticleSystemInstance::triggerBurst(int count) { return updater_ ? updater_->triggerBurst(count) : 0; }

void ParticleSystemInstance::setMaxParticles(int count) {
    if (system_) system_->SetMaxParticles(count);
}

void ParticleSystemInstance::setParticlesPerSecond(float rate) {
    if (updater_) updater_->setParticlesPerSecond(rate);
}

void ParticleSystemInstance::setPosition(const Point3D& position) {
    // Copies the whole pose and replaces only the translation, so the turn is kept.
    matrix_t pose = getGlobalPose();
    pose.setTrans(position);
    setGlobalPose(pose);
}

void ParticleSystemInstance::setEmitterVelocity(const Point3D& velocity) {
    // A NaN or infinite velocity is ignored and the last one stays. It would otherwise be added to
    // the velocity of new particles.
    if (!finite(velocity)) return;
    emitter_velocity_ = velocity;
    if (updater_) updater_->setEmitterVelocity(velocity);
}

// The values are read only at birth, and only by types with impact enabled outside local space, so
// they must be set before the particles are emitted.
void ParticleSystemInstance::setImpactData(const Point3D& velocity, const Point3D& normal) {
    impact_velocity_ = velocity;
    impact_normal_ = normal;
    if (updater_) updater_->setEmitterImpact(velocity, normal);
}

// Also switches the light. Showing the system again turns the light on, even if setLightOn(false)
// had been called before.
void ParticleSystemInstance::setHidden(bool hidden) {
    hidden_ = hidden;
    setLightOn(!hidden);
}

void ParticleSystemInstance::setLightOn(bool on) {
    light_on_ = on;
    if (light_) light_->setEnabled(on);
}

bool ParticleSystemInstance::isSoundPlaying() const { return updater_ && updater_->getIsPlaying(); }

void ParticleSystemInstance::setSoundPlaying(bool playing) {
    if (updater_) updater_->setIsPlaying(playing);
}

// Without an updater this reads as 1, which scales nothing.
float ParticleSystemInstance::getAlphaFactor() const { return updater_ ? updater_->getAlphaFactor() : 1.0f; }

void ParticleSystemInstance::setAlphaFactor(float factor) {
    if (updater_) updater_->setAlphaFactor(factor);
}

Point3D ParticleSystemInstance::getBrightnessFactor() const {
    return updater_ ? updater_->getBrightnessFactor() : Point3D(1, 1, 1);
}

void ParticleSystemInstance::setBrightnessFactor(const Point3D& factor) {
    if (updater_) updater_->setBrightnessFactor(factor);
}

void ParticleSystemInstance::stopSound(bool suppress) {
    if (updater_) updater_->soundStop(suppress);
}

// Without stop, only the playing mark of the per-loop mode is cleared. The sound plays on, and a
// later loop may start it again.
void ParticleSystemInstance::resetSound(bool stop) {
    if (!updater_) return;
    if (stop) {
        updater_->soundStop(false);
        updater_->setIsPlaying(false);
    } else if (type_->SoundMode_ == ParticleSystemType::SOUND_PER_LOOP) {
        updater_->setIsPlaying(false);
    }
}

// Does nothing when the state is unchanged, so an instance is not registered twice. Without an
// engine the flag is not set either, and a later call can still register it.
void ParticleSystemInstance::setAutoUpdate(bool autoUpdate) {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (!engine || autoUpdate == auto_updated_) return;
    auto_updated_ = autoUpdate;
    if (autoUpdate) {
        engine->getParticleLoader()->registerParticleSystem(ref_ptr<ParticleSystemInstance>(this));
    } else {
        // The loader's reference may be the last one, so no member may be touched after this call.
        engine->getParticleLoader()->releaseParticleSystemInstance(this);
    }
}

void ParticleSystemInstance::updateSound() {
    const int32_t mode = type_->SoundMode_;
    if (updater_->isSoundSuppressed() || !restarted_) return;
    if (mode == ParticleSystemType::SOUND_FOLLOW || mode == ParticleSystemType::SOUND_FOLLOW_WHILE_EMITTING) {
        if (updater_->getIsPlaying()) {
            updater_->setSoundPos(human_controlled_);
        } else {
            updater_->soundStart(human_controlled_);
        }
    } else if (mode == ParticleSystemType::SOUND_PER_LOOP && !updater_->getIsPlaying()) {
        updater_->soundStart(human_controlled_);
    }
}

void ParticleSystemInstance::updateSoundOnlyWhenMoving(float frameTime) {
    if (updater_->isSoundSuppressed()) return;
    const Point3D here = getGlobalPose().getTrans();
    const bool anyZero = last_position_.x == 0.0f || last_position_.y == 0.0f || last_position_.z == 0.0f;
    // A zero coordinate counts as having no earlier position, so the first move away from the
    // origin is not taken for a leap that starts the sound. The distance is per frame, not per
    // second.
    const float m = anyZero ? 0.0f : (here - last_position_).mag();
    bool play;
    if (sound_hold_enabled_) {
        // Each real move refills the hold time, which bridges short stops. With a hold of 200 and
        // frames of 50, the moving frame leaves 150, two still frames leave 100 and 50, and the
        // third still frame ends the sound.
        if (m > type_->SoundMoveThreshold) sound_hold_ = type_->SoundHoldTime;
        if (sound_hold_ > 0.0f) sound_hold_ -= frameTime;
        play = sound_hold_ > 0.0f;
        if (!play) sound_hold_ = 0.0f;
    } else {
        play = m > type_->SoundMoveThreshold;
    }
    const int32_t mode = type_->SoundMode_;
    if (play) {
        // The modes are compared as a range, so this depends on their order in the enum. Right
        // after a restart every mode in the range may start the sound; in other frames only
        // SOUND_FOLLOW may.
        const bool follows = restarted_ ? (mode >= ParticleSystemType::SOUND_FOLLOW &&
                                           mode <= ParticleSystemType::SOUND_FOLLOW_WHILE_EMITTING)
                                        : mode == ParticleSystemType::SOUND_FOLLOW;
        if (follows) {
            if (updater_->getIsPlaying()) {
                updater_->setSoundPos(human_controlled_);
            } else {
                updater_->soundStart(human_controlled_);
            }
        }
    } else if (updater_->getIsPlaying()) {
        updater_->soundStop(false);
    }
    last_position_ = here;
}

// The light is made on the first frame in which it could be seen, and is then only switched off
// and on until the period restarts. For light emitters the rate curve gives the radius.
void ParticleSystemInstance::updateLight(float elapsed, float f, bool render) {
    LightScene* scene = LightScene::getInstance();
    const ParticleSystemType& t = *type_;
    const float alpha = updater_->getAlphaFactor();
    if (!light_ && scene && alpha > 0.0f && intensity_factor_ > 0.0f) {
        const float radius = t.curve(ParticleSystemType::RateCurve).getValue(0.0f, 0.0f);
        // Other light types make no light, and the method returns below.
        if (t.LightType == 0) {
            light_ =
                ref_ptr<Light>(new PointLight(updater_->getEmitterPosition(), radius, Point3D(0, 0, 0), t.LightFlag));
        } else if (t.LightType == 7) {
            light_ = ref_ptr<Light>(
                new VolumePointLight(updater_->getEmitterPosition(), radius, Point3D(0, 0, 0), t.LightFlag, 1.0f));
        }
        // The light moves and changes every frame: it is a dynamic light, not one baked into the static scene.
        if (light_) scene->addLight(light_, true);
    }
    if (!light_) return;
    auto* point = dynamic_cast<PointLight*>(light_.get());
    // During the loop delay elapsed exceeds the life, so the light goes dark without leaving the
    // scene.
    if (render && !hidden_ && static_cast<float>(t.InstanceLife) >= elapsed && alpha > 0.0f &&
        intensity_factor_ > 0.0f) {
        const float a = t.curve(ParticleSystemType::AlphaCurve).getValue(f, 0.0f) * alpha;
        const Point3D c = updater_->getColor(elapsed, static_cast<float>(t.InstanceLife)) * a;
        light_->setEnabled(light_on_);
        light_->setColor(c);
        if (point) {
            point->setRadius(t.curve(ParticleSystemType::RateCurve).getValue(f, 0.0f));
            point->setPosition(updater_->getEmitterPosition());
        }
    } else {
        light_->setEnabled(false);
    }
}

// Advances the instance by dt milliseconds and returns its active particles. The clock is settled
// before the emission flag and rate are derived from it, and both are passed on before the system
// is stepped.
unsigned ParticleSystemInstance::frameMove(float dt, bool emit, bool update, bool render, float remaining) {
    last_remaining_ = remaining;
    trail_cleared_ = false;
    ++frames_;
    // An instance whose system could not be made stays harmless: it reports no particles and
    // clears its flags.
    if (!updater_ || !system_) {
        restarted_ = false;
        emitting_ = false;
        return 0;
    }
    const ParticleSystemType& t = *type_;
    if (t.SoundMode_ != ParticleSystemType::SOUND_NONE) {
        if (!update_sound_) {
            updater_->soundStop(true);
        } else if (local_human_ && !updater_->isSoundSuppressed()) {
            if (t.SoundOnlyWhenMoving) {
                updateSoundOnlyWhenMoving(dt);
            } else {
                updateSound();
            }
        }
        updater_->setSoundSuppressed(false);
    }
    const float delay = static_cast<float>(t.LoopDelay);
    // Taken before the clock moves, so that the end of the life can be told from the pause that
    // follows it and the sound is stopped once, not in every frame of the delay.
    const bool wasAlive = remaining_ >= delay;
    remaining_ -= dt;
    // The restart comes before the test for being alive, so the frame that wraps emits again at
    // once. The overshoot is not carried over: a clock at -10 goes back to the full period.
    if (remaining_ <= 0.0f && loop_) restartPeriod();
    const bool alive = remaining_ >= delay;
    emitting_ = alive && emit;
    if (wasAlive && !alive && t.SoundMode_ == ParticleSystemType::SOUND_FOLLOW_WHILE_EMITTING) {
        updater_->soundStop(false);
    }
    float f = 0.0f;
    // The share of the life that has passed: life 2000, delay 500 and 1500 remaining give 1 - 1000
    // / 2000 = 0.5. A life of 0 leaves it at 0 and avoids the division.
    if (t.InstanceLife >= 1) f = std::max(0.0f, 1.0f - (remaining_ - delay) / static_cast<float>(t.InstanceLife));
    // A light emitter has no particles, so its system is never stepped and the count is 0.
    if (t.EmitterType_ == ParticleSystemType::ET_LIGHT) {
        const float elapsed = t.InstanceLife > 0 ? static_cast<float>(t.InstanceLife) - (remaining_ - delay) : 0.0f;
        updateLight(elapsed, f, render);
        restarted_ = false;
        return 0;
    }
    updater_->setEmitting(emitting_);
    // The rate is left as it was while emission is off; the flag set above is what stops the
    // updater.
    if (emitting_) {
        updater_->setParticlesPerSecond(t.curve(ParticleSystemType::RateCurve).getValue(f, 0.0f) * intensity_factor_);
    }
    if (update) system_->deferedFrameMove(true, true);
    if (render) system_->deferedRender();
    restarted_ = false;
    return static_cast<unsigned>(updater_->active());
}
