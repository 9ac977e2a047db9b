/*
 * Emits, animates and orients the particles of three weapon effects. An emission waits for a
 * running particle loop, stores the parameters in the updater, takes records from the engine and
 * fills them; the per-particle update then moves and fades them, and the vertex fill picks their
 * orientation. The stored parameters are shared, so the latest emission also steers particles that
 * are already alive. Trails and flashes tell their particles apart by kind, and several record
 * fields mean something different for each kind, so emission and update have to be changed
 * together.
 */
#include "ParticleModule/WeaponParticleUpdaters.h"

#include <algorithm>
#include <cmath>

#include "Renderer/VertexDescription.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {
constexpr float kTwoPi = 6.28318530718f;
constexpr float kFullTurn = 360.0f;
constexpr float kBulletFadeInMs = 100.0f;
constexpr float kBulletFadeOutShare = 0.9f;
constexpr float kBulletLifetimeMs = 1000.0f;
constexpr float kTrailHeadLifetimeMs = 1000.0f;
constexpr int32_t kTrailHeadFrame = 24;
constexpr float kGlowToFlame = 1.7f;
constexpr int32_t kFlashFrameFirst = 16, kFlashFrameLast = 19;
constexpr uint32_t kFlashMultiplier = 16807;
constexpr float kTwoPowMinus31 = 4.656612873e-10f;
// What EmitParticles gives its default particles.
constexpr float kDefaultLifetimeMs = 10000.0f;
constexpr int32_t kDefaultBulletFrame = 25;
constexpr int32_t kDefaultFlashFrame = 2;

const Point3D kUp(0.0f, 1.0f, 0.0f);

// A zero vector comes back as zero instead of being divided by its length. Callers rely on this
// when a cross product vanishes.
Point3D unit(const Point3D& v) {
    const float len2 = v.dot(v);
    return len2 > 0.0f ? v * (1.0f / std::sqrt(len2)) : Point3D(0, 0, 0);
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void setColour(Particle& p, float r, float g, float b, float a) {
    p.color[0] = r;
    p.color[1] = g;
    p.color[2] = b;
    p.color[3] = a;
}

// The glow scales only the starting colour's red, green and blue, not its alpha or the target
// colour. With a glow of 2 a starting red of 0.7 counts as 1.4.
void lerpColour(Particle& p, const float* from, const float* to, float t, float fromGlow) {
    for (int i = 0; i < 3; ++i) p.color[i] = AbstractParticleUpdaterOld::GetInterpolation(from[i] * fromGlow, to[i], t);
    p.color[3] = AbstractParticleUpdaterOld::GetInterpolation(from[3], to[3], t);
}

const VertexDescription& emptyDescription() {
    // One description, built on the first call, serves all three updaters, and the returned
    // reference stays valid between calls.
    static const VertexDescription description;
    return description;
}

float random(float a, float b) { return ParticleSystemEngine::getRandomMinMax_(a, b); }

// Main-thread emission: the running loop reads the updater's parameters and counts, so they change only after it.
void waitForLoop() {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    // The particle thread must not wait here, as it would be waiting for the loop it is running
    // itself.
    if (engine && !ParticleSystemEngine::onParticleThread()) engine->ThreadFinish();
}

// A record of the engine's ring for the updater, or null at its limit or without an engine.
Particle* takeFor(AbstractParticleUpdaterOld* updater) {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    // The active count is not raised here. Whoever gets a record has to add it, or the limit would
    // not hold.
    if (!engine || updater->GetCurrentActive() >= updater->getMaxParticles()) return nullptr;
    return engine->getFreeParticle(updater);
}

void makeWeaponUpdater(AbstractParticleUpdaterOld& updater) {
    updater.setUpdateAlways(true);
    updater.setUseStaticCulling(false);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Bullet sprites

BulletParticleUpdater::BulletParticleUpdater() : AbstractParticleUpdaterOld("BulletParticleUpdater") {
    makeWeaponUpdater(*this);
    render_always_ = true;
}

const VertexDescription& BulletParticleUpdater::GetVertexDescription() const { return emptyDescription(); }

// The wait has to come before params_ is written, since the loop reads it. The parameters are
// stored even when no record is free, so they still reach the living bullets.
Particle* BulletParticleUpdater::emit(const BulletParticleParams& params) {
    waitForLoop();
    params_ = params;
    Particle* p = takeFor(this);
    if (!p) return nullptr;
    p->position = p->start = params.position;
    // Alpha starts at zero and is raised by the fade-in of the update.
    setColour(*p, params.red * params.glow, params.green * params.glow, params.blue * params.glow, 0.0f);
    p->size = params.length;
    p->width = params.width;
    p->lifetime = kBulletLifetimeMs;
    p->rotation = 0.0f;
    p->velocity = p->direction = params.direction;
    p->frame = params.image_frame;
    p->value = params.alpha;
    ++iCurrentActiveParticles;
    return p;
}

// Fades in over the first 100 ms and out over the last tenth of the life. With a lifetime of 1000
// the alpha is half of full at age 50, stays put between 100 and 900, and is half again at 950.
// The fade-out comes second and so wins where both apply.
void BulletParticleUpdater::OnUpdateParticleParameters(Particle* p) {
    const float full = params_.alpha;
    if (p->age < kBulletFadeInMs && p->lifetime > kBulletFadeInMs)
        p->color[3] = full * clamp01(p->age / kBulletFadeInMs);
    if (GetLifetimePercentage(p->age, p->lifetime) > kBulletFadeOutShare) {
        // The start of the fade-out is cut to whole milliseconds: a lifetime of 1005 gives 904.
        const float cut = static_cast<float>(static_cast<int32_t>(p->lifetime * kBulletFadeOutShare));
        p->color[3] = full * (1.0f - clamp01((p->age - cut) / (p->lifetime - cut)));
    }
}

void BulletParticleUpdater::OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& p) {
    FillVertexBufferForParticle(buffer, slot, p, kWeaponAtlasRows, kWeaponAtlasColumns,
                                static_cast<ParticleOrientation>(params_.orientation));
}

// Default particles leave params_ alone. The loop ends early once no record is free.
void BulletParticleUpdater::EmitParticles(int count) {
    for (; count > 0; --count) {
        Particle* p = takeFor(this);
        if (!p) return;
        setColour(*p, 0, 1, 0, 1);
        p->size = 1.0f;
        p->lifetime = kDefaultLifetimeMs;
        p->frame = kDefaultBulletFrame;
        ++iCurrentActiveParticles;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Bullet trails

BulletTrailUpdater::BulletTrailUpdater() : AbstractParticleUpdaterOld("BulletTrailUpdater") {
    makeWeaponUpdater(*this);
}

const VertexDescription& BulletTrailUpdater::GetVertexDescription() const { return emptyDescription(); }

// Makes a head, a flame and a glow. Null means that not even the head could be had; if records run
// out after it, the head is returned with fewer companions.
Particle* BulletTrailUpdater::emit(const BulletTrailParams& params) {
    waitForLoop();
    params_ = params;
    const float glow = params.glow;
    const float* c1 = params.colour1;
    Particle* head = takeFor(this);
    if (!head) return nullptr;
    // For a head, start is not its origin but the point up to which puffs have been shed; stepHead
    // moves it along.
    head->position = head->start = params.position;
    head->size = params.glow_size;
    // A head's width holds the phase of the puff wave in radians. The random start keeps trails
    // from waving in step.
    head->width = random(0.0f, kTwoPi);
    setColour(*head, c1[0] * glow, c1[1] * glow, c1[2] * glow, params.glow_alpha);
    head->lifetime = kTrailHeadLifetimeMs;
    head->frame = kTrailHeadFrame;
    head->kind = kHead;
    // value keeps the exact angle in degrees, while rotation gets only its whole part.
    head->value = random(0.0f, kFullTurn);
    head->rotation = static_cast<float>(static_cast<int32_t>(head->value));
    ++iCurrentActiveParticles;
    // Flame and glow sit behind the head and follow it.
    for (const Kind kind : {kFlame, kGlow}) {
        Particle* p = takeFor(this);
        if (!p) return head;
        if (kind == kFlame) {
            p->size = params.flame_size_x;
            p->width = params.flame_size_y;
        } else {
            p->size = p->width = params.flame_size_y * kGlowToFlame;
        }
        // For flame and glow, start is an offset against the direction of flight, while value
        // below keeps the distance for later updates.
        p->start = -params.direction * params.flame_distance;
        p->position = head->position + p->start;
        setColour(*p, c1[0] * glow, c1[1] * glow, c1[2] * glow, c1[3]);
        p->lifetime = head->lifetime;
        p->rotation = random(0.0f, kFullTurn);
        p->kind = kind;
        p->frame = static_cast<int32_t>(params.flame_texture_frame);
        p->direction = params.direction;
        p->value = params.flame_distance;
        // This is a plain pointer to a record that the engine may hand on, so the update checks it
        // before following the head.
        p->user_data = head;
        ++iCurrentActiveParticles;
    }
    return head;
}

// Turns the head and sheds puffs at even distances along the path covered since the last one. With
// a spacing of 0.7 and 2.0 units covered, two puffs are shed, start advances by 1.4, and the
// remaining 0.6 counts towards the next step. The number of puffs therefore depends on distance,
// not on frame rate.
void BulletTrailUpdater::stepHead(Particle* head) {
    const BulletTrailParams& r = params_;
    // The fraction must survive here: 45 degrees per second over 0.016 seconds adds just 0.72,
    // which would be lost if the truncated rotation were summed.
    head->value += r.head_rotation * last_frame_time_seconds_;
    while (head->value >= kFullTurn) head->value -= kFullTurn;
    head->rotation = static_cast<float>(static_cast<int32_t>(head->value));
    const Point3D delta = head->position - head->start;
    head->direction = unit(delta);
    const float spacing = r.distance_factor * r.size_start_min;
    // Without a positive spacing the head sheds nothing (it would shed without end).
    if (!(spacing > 0.0f)) return;
    const float moved = delta.mag() / spacing;
    // The cap keeps the conversion within the integer range. A NaN also fails the comparison and
    // takes the cap, and the loop still stops when records run out.
    const int32_t n = moved < 1e6f ? static_cast<int32_t>(moved) : 1000000;
    const bool wave = r.sine_up_down_amp != 0.0f || r.sine_left_right_amp != 0.0f;
    Point3D side, up;
    if (wave) {
        // For a head flying straight up or down this cross product is zero, so side and up become
        // zero and the wave disappears.
        side = unit(head->direction.cross(kUp));
        up = unit(side.cross(head->direction));
    }
    for (int32_t i = 0; i < n; ++i) {
        Particle* puff = takeFor(this);
        // start has not moved for this puff, so the uncovered stretch is tried again at the next
        // step.
        if (!puff) return;
        puff->position = head->start + ParticleSystemEngine::getEffectRandomVec(-r.random_pos, r.random_pos);
        if (wave) {
            const float phase = head->width;
            // The phase advances per puff and not with time, which fixes the shape of the wave
            // along the path. At phase 0 the offset is purely sideways.
            puff->position +=
                up * (std::sin(phase) * r.sine_up_down_amp) - side * (std::cos(phase) * r.sine_left_right_amp);
        }
        const float s = random(r.size_start_min, r.size_start_max);
        puff->size = s;
        puff->width = r.directional_width * s;
        // A puff's start carries no position: x is its first size and y its last, which stepPuff
        // interpolates between.
        puff->start = Point3D(s, random(r.size_end_min, r.size_end_max), 0.0f);
        setColour(*puff, r.colour1[0], r.colour1[1], r.colour1[2], r.colour1[3]);
        puff->lifetime = static_cast<float>(ParticleSystemEngine::getRandomMinMax_(r.life_min, r.life_max));
        puff->rotation = random(0.0f, kFullTurn);
        puff->velocity = ParticleSystemEngine::getEffectRandomVec(-r.random_vel, r.random_vel);
        puff->frame = r.texture_frame;
        puff->kind = kPuff;
        puff->direction = head->direction;
        ++iCurrentActiveParticles;
        head->start += head->direction * spacing;
        head->width += r.sine_speed;
    }
}

// Colour runs through three stretches split at colour2_time and colour3_time. With 300, 600 and a
// lifetime of 1000, age 450 is halfway from colour2 to colour3, and age 800 halfway from colour3
// to colour4. The glow applies only in the first stretch, so the puff dims into the plain colour2.
void BulletTrailUpdater::stepPuff(Particle* p) const {
    const BulletTrailParams& r = params_;
    const float t = GetLifetimePercentage(p->age, p->lifetime);
    p->size = GetInterpolation(p->start.x, p->start.y, t);
    p->position += p->velocity * last_frame_time_seconds_;
    const float c2 = r.colour2_time, c3 = r.colour3_time;
    // Testing the age first also guards the first two divisions: a colour2_time of zero skips this
    // branch, and the second is entered only if colour3_time is the larger.
    if (p->age < c2) {
        lerpColour(*p, r.colour1, r.colour2, p->age / c2, r.glow);
    } else if (p->age < c3) {
        lerpColour(*p, r.colour2, r.colour3, (p->age - c2) / (c3 - c2), 1.0f);
    } else {
        lerpColour(*p, r.colour3, r.colour4, (p->age - c3) / (p->lifetime - c3), 1.0f);
    }
}

void BulletTrailUpdater::OnUpdateParticleParameters(Particle* p) {
    switch (p->kind) {
    case kHead:
        if (ParticleSystemEngine::instance_) stepHead(p);
        break;
    case kPuff: stepPuff(p); break;
    case kFlame:
    case kGlow: {
        auto* head = static_cast<Particle*>(p->user_data);
        if (!head) break;
        // A head that has ended (its record free or handed on) takes its flame and glow with it.
        if (head->updater != this || head->kind != kHead) {
            p->user_data = nullptr;
            p->age = p->lifetime;
            break;
        }
        p->direction = head->direction;
        p->position = head->position - head->direction * p->value;
        // Copying both lifetime and age ties the companion's end to the head's, also when the
        // head's life is changed after emission.
        p->lifetime = head->lifetime;
        p->age = head->age;
        break;
    }
    default: break;
    }
}

void BulletTrailUpdater::OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& p) {
    ParticleOrientation o;
    switch (p.kind) {
    case kHead:
    case kGlow: o = ORIENT_BILLBOARD; break;
    case kPuff: o = static_cast<ParticleOrientation>(params_.particle_orientation); break;
    case kFlame: o = ORIENT_STRETCHED; break;
    // An unknown kind writes nothing to its slot.
    default: return;
    }
    FillVertexBufferForParticle(buffer, slot, p, kWeaponAtlasRows, kWeaponAtlasColumns, o);
}

// ---------------------------------------------------------------------------------------------------------------
// Muzzle flashes

MuzzleFlashUpdater::MuzzleFlashUpdater() : AbstractParticleUpdaterOld("BulletParticleUpdater") {
    makeWeaponUpdater(*this);
}

const VertexDescription& MuzzleFlashUpdater::GetVertexDescription() const { return emptyDescription(); }

// Steps a multiplicative generator and scales its low 31 bits to the range from 0 to 1. A state of
// 1 becomes 16807 and gives about 0.0000078. The largest values round up to exactly 1 as floats,
// so the upper end is included.
float MuzzleFlashUpdater::draw() {
    random_state_ *= kFlashMultiplier;
    return static_cast<float>(random_state_ & 0x7FFFFFFFu) * kTwoPowMinus31;
}

// Unlike takeFor, this counts the record at once, so callers here must not raise the count again.
Particle* MuzzleFlashUpdater::take() {
    Particle* p = takeFor(this);
    if (p) ++iCurrentActiveParticles;
    return p;
}

// Emits one directional flash, then the radial spikes, then the smoke, and stops at the first
// record it can't get, so smoke is the first to go missing near the limit. The raw direction is
// used beside its unit form: its length scales the spikes' forward lean and speed and the smoke's
// offset.
void MuzzleFlashUpdater::emit(const MuzzleFlashParams& r, WeaponMuzzle* muzzle) {
    waitForLoop();
    params_ = r;
    const Point3D raw = r.direction;
    const Point3D d = unit(raw);
    const Point3D& P = r.position;
    Particle* flash = take();
    if (!flash) return;
    flash->position = flash->start = P + d * r.directional_length;
    flash->size = draw() * r.random + r.directional_length;
    flash->width = r.directional_radius;
    flash->lifetime = static_cast<float>(r.lifetime_max);
    setColour(*flash, r.red * r.glow, r.green * r.glow, r.blue * r.glow, r.alpha);
    flash->velocity = flash->direction = d;
    flash->frame = ParticleSystemEngine::getRandomMinMax_(kFlashFrameFirst, kFlashFrameLast);
    flash->kind = kDirectional;
    flash->user_data = muzzle;

    // side and up span the plane across the shot. For a vertical shot both are zero, and the
    // spikes have only their forward part left.
    const Point3D side = unit(raw.cross(kUp));
    const Point3D up = unit(side.cross(raw));
    for (int32_t i = 0; i < r.radial_count; ++i) {
        Particle* spike = take();
        if (!spike) return;
        // Spreads the spikes evenly around the barrel. Four give 0, 90, 180 and 270 degrees, which
        // point up, to the side, down and to the other side; with a unit direction and a
        // forward_bias of 1 each leans 45 degrees forward.
        const float theta = kTwoPi / static_cast<float>(r.radial_count) * static_cast<float>(i);
        spike->direction = unit(up * std::cos(theta) + side * std::sin(theta) + raw * r.forward_bias);
        spike->size = draw() * r.random + r.radial_length;
        spike->width = draw() * r.random + r.radial_width;
        spike->position = P + spike->direction * spike->size;
        // Not a position but the weights of side, up and forward, kept so that the update can
        // rebuild the spike's direction when the muzzle turns.
        spike->start = Point3D(std::sin(theta), std::cos(theta), r.forward_bias);
        spike->lifetime = flash->lifetime;
        for (int c = 0; c < 4; ++c) spike->color[c] = flash->color[c];
        // Spikes share the randomly picked frame of the flash, so one shot shows a single image.
        spike->frame = flash->frame;
        spike->user_data = muzzle;
        spike->velocity = raw;
        spike->kind = kSpike;
    }
    for (int32_t i = 0; i < r.smoke_count; ++i) {
        Particle* smoke = take();
        if (!smoke) return;
        const float s = draw() * r.smoke_random + r.smoke_size_start;
        smoke->size = s;
        // For smoke, width holds the final size, while value keeps the first one because size is
        // overwritten at each update.
        smoke->width = draw() * r.smoke_random + r.smoke_size_end;
        smoke->direction = Point3D(0, 0, 1);
        // The offset grows with the puff's own size, so larger puffs start further out.
        smoke->position = smoke->start = P + raw * (r.smoke_offset * s);
        const float* c1 = r.smoke_colour1;
        setColour(*smoke, c1[0], c1[1], c1[2], c1[3]);
        smoke->lifetime = static_cast<float>(r.smoke_life);
        smoke->rotation = random(0.0f, kFullTurn);
        smoke->velocity = ParticleSystemEngine::getEffectRandomVec(-r.smoke_random, r.smoke_random);
        smoke->value = s;
        smoke->frame = 0;
        smoke->kind = kSmoke;
    }
}

// Flash and spikes fade linearly and follow the muzzle, while smoke drifts on its own from where
// it was emitted.
void MuzzleFlashUpdater::OnUpdateParticleParameters(Particle* p) {
    const MuzzleFlashParams& r = params_;
    const float t = GetLifetimePercentage(p->age, p->lifetime);
    const auto* muzzle = static_cast<const WeaponMuzzle*>(p->user_data);
    switch (p->kind) {
    case kSpike: {
        p->color[3] = r.alpha * (1.0f - t);
        // Without a muzzle the spike goes on fading at its last place.
        if (!muzzle) break;
        const Point3D d = unit(muzzle->getDirection());
        const Point3D side = unit(d.cross(kUp));
        const Point3D up = unit(side.cross(d));
        // Combines the weights stored at emission with the muzzle's present axes, in the same
        // order: x for side, y for up, z for forward.
        p->direction = unit(up * p->start.y + side * p->start.x + d * p->start.z);
        p->position = muzzle->getPosition() + p->direction * p->size;
        break;
    }
    case kDirectional: {
        p->color[3] = r.alpha * (1.0f - t);
        if (!muzzle) break;
        const Point3D d = unit(muzzle->getDirection());
        p->position = muzzle->getPosition() + d * r.directional_length;
        p->direction = d;
        break;
    }
    case kSmoke:
        p->size = GetInterpolation(p->value, p->width, t);
        lerpColour(*p, r.smoke_colour1, r.smoke_colour2, t, 1.0f);
        p->position += p->velocity * last_frame_time_seconds_;
        break;
    default: break;
    }
}

void MuzzleFlashUpdater::OnFillVertexBufferForParticle(void* buffer, int slot, const Particle& p) {
    ParticleOrientation o;
    switch (p.kind) {
    case kSpike:
    case kDirectional: o = ORIENT_STRETCHED; break;
    case kSmoke: o = ORIENT_BILLBOARD; break;
    default: return;
    }
    FillVertexBufferForParticle(buffer, slot, p, kWeaponAtlasRows, kWeaponAtlasColumns, o);
}

// Default particles are counted by take, so there is no increment here as there is in the bullet
// version.
void MuzzleFlashUpdater::EmitParticles(int count) {
    for (; count > 0; --count) {
        Particle* p = take();
        if (!p) return;
        setColour(*p, 0, 1, 0, 1);
        p->size = 1.0f;
        p->lifetime = kDefaultLifetimeMs;
        p->frame = kDefaultFlashFrame;
        OnInitNewParticle(p);
    }
}
