/*
 * Keeps decals and particle effects attached to what they hit, ages them and records the draw
 * commands of the decals. An effect is built in world space, stores its position in its carrier's
 * space, and on each update is carried back through the carrier's current pose. Placing a decal
 * may start a fade of older ones; FrameMove then ages both lists through advance, which moves dead
 * decals to a holding list. Render empties that list before it records new commands, because
 * commands point into the decals they draw.
 */
#include "Korvane/ImpactEffectManager.h"

#include <algorithm>
#include <cmath>

#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/ShadowMapEngine.h"
#include "Graphics/gfx/techniques/assets/AssetTechniqueRecords.h"
#include "ParticleModule/ParticleEffectInstance.h"

namespace {
// The share of its lifetime a fading effect keeps.
constexpr float kFadeShare = 0.2f;
constexpr float kFadeStartAge = 0.8f;
constexpr float kFadeSlope = 5.0f;  // 1 / (1 - kFadeStartAge)
constexpr float kProjectorNear = 0.1f;
constexpr float kProjectorFar = 1.0f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Compared with a squared length, so it stands for a cross product shorter than about 1e-6.
constexpr float kParallelEpsilon = 1e-12f;

// The point through the full 4 by 4 transform, divided by w.
Point3D transformPoint(const matrix_t& m, const Point3D& p) {
    const Point4D q = m.transform4D(p);
    // A w of zero cannot be divided by, so the undivided coordinates are returned instead.
    return q.w != 0.0f ? Point3D(q.x / q.w, q.y / q.w, q.z / q.w) : Point3D(q.x, q.y, q.z);
}

// A zero vector has no direction to scale, so it is left as it is.
void normaliseIfLong(Point3D& v) {
    if (v.dot(v) > 0.0f) v.normalize();
}

// A left-handed perspective projection, vertical field of view in degrees.
matrix_t perspectiveLH(float fovDegrees, float aspect, float nearZ, float farZ) {
    // The current renderer's own projection is preferred; the matrix below serves when none
    // exists.
    if (AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer()) {
        return renderer->makePerspective(fovDegrees, aspect, nearZ, farZ);
    }
    // This is the cotangent of half the angle: a field of view of 90 degrees gives 1, and wider
    // ones give less.
    const float y = 1.0f / std::tan(0.5f * fovDegrees * kDegreesToRadians);
    matrix_t p;
    for (float& v : p.m) v = 0.0f;
    p.m[0] = y / aspect;
    p.m[5] = y;
    // Depth runs from 0 at the near plane to 1 at the far one. With 0.1 and 1 this term is about
    // 1.111 and m[14] about -0.111, so z = 0.1 gives 0 and z = 1 gives 1 after the division by w,
    // which m[11] sets to z.
    p.m[10] = farZ / (farZ - nearZ);
    p.m[11] = 1.0f;
    p.m[14] = -nearZ * farZ / (farZ - nearZ);
    return p;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ImpactEffect

ImpactEffect::ImpactEffect(const ImpactEffectDesc& desc)
    : owner_(desc.owner),
      collision_mesh_(desc.collision_mesh),
      max_lifetime_(desc.lifetime),
      remaining_lifetime_(desc.lifetime),
      type_(desc.type),
      position_(desc.position),
      size_(desc.size),
      impact_orientation_(desc.impact_orientation),
      source_position_(desc.source_position),
      normal_(desc.normal) {}

ImpactEffect::~ImpactEffect() = default;

// With 10000 ms in all and 2500 left the ratio is 0.75. A lifetime of zero counts as fully aged,
// which avoids the division.
float ImpactEffect::getAgeRatio() const {
    return max_lifetime_ != 0.0f ? 1.0f - remaining_lifetime_ / max_lifetime_ : 1.0f;
}

// A 10000 ms effect with 6000 left drops to 2000, an age of 0.8. That is exactly where alpha()
// starts to fall, so a decal fades from full strength without a jump.
void ImpactEffect::fadeOut() { remaining_lifetime_ = std::min(remaining_lifetime_, kFadeShare * max_lifetime_); }

// An owner wins over a collision mesh. False means there is no pose to use, and the effect's
// position then stays in world space.
bool ImpactEffect::currentCarrierPose(matrix_t& pose) const {
    if (owner_) {
        pose = owner_->getPose();
        return true;
    }
    return collision_mesh_ && collision_mesh_->getNumMeshes() > 0 && collision_mesh_->getMeshPose(pose, 0);
}

// Meant to run once, from a constructor, after placement_ has taken the world position: a second
// call would apply the inverse again. The normal and the impact orientation are not converted and
// stay as given.
void ImpactEffect::toCarrierSpace() {
    matrix_t pose;
    if (!currentCarrierPose(pose)) return;
    matrix_t inverse;
    MatrixInverse(inverse, pose);
    position_ = transformPoint(inverse, position_);
    source_position_ = transformPoint(inverse, source_position_);
}

// ---------------------------------------------------------------------------------------------------------------
// ImpactDecal

ImpactDecal::ImpactDecal(ImpactEffectDesc desc, const ref_ptr<ManagedTexture2>& diffuse,
                         const ref_ptr<ManagedTexture2>& normalMap)
    : ImpactEffect((desc.type = kDecal, desc)) {
    // The placement needs the world position, so it is filled before toCarrierSpace() changes
    // position_.
    placement_ = matrix_t();
    placement_.setScale(2.0f * size_);
    placement_.setTrans(position_);
    toCarrierSpace();
    if (diffuse) {
        first_texture_ = diffuse;
        // Called from a constructor, this runs ImpactDecal's own version even if a derived class
        // overrides it.
        updateProjection();
    }
    if (normalMap) {
        second_texture_ = normalMap;
        updateProjection();
    }
}

ImpactDecal::~ImpactDecal() = default;

// Rebuilds the placement from the stored carrier-space position, so the decal follows a moving
// carrier without adding up error. Without a carrier the placement from the constructor stands and
// only the time runs.
void ImpactDecal::update(float elapsedMs) {
    matrix_t pose;
    if (currentCarrierPose(pose)) {
        const Point3D centre = transformPoint(pose, position_);
        placement_ = matrix_t();
        placement_.setScale(2.0f * size_);
        placement_.setTrans(centre);
        updateProjection();
    }
    if (remaining_lifetime_ > 0.0f) remaining_lifetime_ -= elapsedMs;
}

// Builds a projector frame from the shot direction and the centre in placement_, which must be set
// first. For a forward of (0, -1, 0), b is (0, 1, 0), the upward axis (0, 0, 1) and the sideways
// axis (1, 0, 0), and the frame sits one unit above the centre.
void ImpactDecal::updateProjection() {
    const Point3D f = impact_orientation_.getForward();
    const Point3D b = -f;
    Point3D a = Point3D(1.0f, 0.0f, 0.0f).cross(b);
    // A shot along the x axis leaves no upward axis across it: the projector would collapse, so take it from y.
    if (a.dot(a) < kParallelEpsilon) a = Point3D(0.0f, 1.0f, 0.0f).cross(b);
    Point3D s = b.cross(a);
    normaliseIfLong(a);
    normaliseIfLong(s);
    matrix_t frame;
    frame.setSideways(s);
    frame.setUpward(a);
    frame.setForward(b);
    frame.setTrans(placement_.getTrans() - f);
    side_axis_ = s;
    matrix_t view;
    MatrixInverse(view, frame);
    // A size of 0.25 gives 45 degrees and 0.5 gives 90; a size of 1 would give 180, where the
    // tangent of the half angle breaks down, so it is held at 179.
    const float fov = std::min(2.0f * size_ * 90.0f, kMaxFieldOfViewDegrees);
    const matrix_t projection = perspectiveLH(fov, 1.0f, kProjectorNear, kProjectorFar);
    makeTextureSpaceMatrix(texture_matrix_, view, projection);
    // One infinite or NaN element spoils the whole projection, so the entire matrix is zeroed and
    // the scan stops.
    for (float v : texture_matrix_.m) {
        if (!std::isfinite(v)) {
            for (float& z : texture_matrix_.m) z = 0.0f;
            break;
        }
    }
}

float ImpactDecal::alpha() const {
    const float age = getAgeRatio();
    // At an age of 0.9 this gives 5 * 0.1 = 0.5, and at 0.8 it meets the constant 1.
    return age > kFadeStartAge ? kFadeSlope * (1.0f - age) : 1.0f;
}

EffectParams ImpactDecal::drawParams() const {
    EffectParams params;
    // The command carries its own copy of the texture matrix: it may be played after the decal is gone.
    AssetTechniqueRecords::setDecalProjection(params, texture_matrix_);
    // Only the address of placement_ goes into the command, so the decal must outlive it; the
    // manager's retired_ list sees to that.
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&placement_, 1});
    params.Set(EffectParams::POINT3D_PARAM_0, placement_.getTrans());
    params.Set(EffectParams::FLOAT_PARAM_2, alpha());
    params.Set(EffectParams::FLOAT_PARAM_3, 2.0f * size_);
    // One texture is enough to take this path, so the other may be passed as null.
    if (isTextured()) {
        params.Set(EffectParams::TEXTURE_PARAM_0, first_texture_.get());
        params.Set(EffectParams::TEXTURE_PARAM_6, second_texture_.get());
        params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, side_axis_);
        params.Set(EffectParams::POINT3D_PARAM_2, normal_);
    }
    return params;
}

void ImpactDecal::render(Effect* decalEffect, Effect* texturedDecalEffect) {
    Effect* effect = isTextured() ? texturedDecalEffect : decalEffect;
    if (effect) effect->addDrawCommand(nullptr, drawParams());
}

// ---------------------------------------------------------------------------------------------------------------
// ImpactParticleEffect

ImpactParticleEffect::ImpactParticleEffect(ImpactEffectDesc desc, const ref_ptr<ParticleEffectInstance>& instance)
    : ImpactEffect((desc.type = kParticleEffect, desc)), instance_(instance) {
    // The axes are taken from the impact orientation once. Later updates change only the
    // translation, so the effect moves with its carrier but does not turn with it.
    placement_ = matrix_t();
    placement_.setSideways(impact_orientation_.getSidewaysFast());
    placement_.setUpward(impact_orientation_.getUpwardFast());
    placement_.setForward(impact_orientation_.getForwardFast());
    placement_.setTrans(position_);
    toCarrierSpace();
    if (!instance_) LOG_WARNING(Log::GAMEPLAY, "an impact particle effect without a particle effect is dropped");
}

ImpactParticleEffect::~ImpactParticleEffect() = default;

void ImpactParticleEffect::update(float elapsedMs) {
    matrix_t pose;
    if (currentCarrierPose(pose)) placement_.setTrans(transformPoint(pose, position_));
    if (remaining_lifetime_ > 0.0f) remaining_lifetime_ -= elapsedMs;
    if (instance_) instance_->setGlobalPose(placement_);
}

// Replaces the base test on remaining time: the countdown in update() and fadeOut() do not end a
// particle effect, only its instance does.
bool ImpactParticleEffect::isAlive() const { return instance_ && !instance_->isLifeOver(); }

// ---------------------------------------------------------------------------------------------------------------
// ImpactEffectManager

ImpactEffectManager* ImpactEffectManager::this_ = nullptr;

ImpactEffectManager::ImpactEffectManager() : AbstractEntity("ImpactDecalManager", kRenderStage) { this_ = this; }

ImpactEffectManager::~ImpactEffectManager() {
    // An older manager destroyed after a newer one was made must not clear the newer one's
    // pointer.
    if (this_ == this) this_ = nullptr;
}

void ImpactEffectManager::Init(const char*) {
    decal_effect_ = gfx::GetEffect(kDecalEffect);
    textured_effect_ = gfx::GetEffect(kTexturedDecalEffect);
    // A missing effect is no hard failure: ImpactDecal::render tests the pointer it picks and
    // records nothing when it is null.
    if (!decal_effect_ || !textured_effect_) {
        LOG_WARNING(Log::GFX, "the impact decal effects are not registered; impact decals are not drawn");
    }
}

void ImpactEffectManager::placeImpactEffect(ref_ptr<ImpactEffect> effect) {
    if (!effect) return;
    switch (effect->getType()) {
    case ImpactEffect::kDecal:
        // The 90th decal is added and then starts the fade pass. At 100 the new decal is dropped,
        // but the pass still runs and makes room for later ones.
        if (decals_.size() < kMaxDecals) decals_.push_back(effect);
        if (decals_.size() >= kFadeOutDecals) forcePartialImpactEffectFadeOut();
        break;
    case ImpactEffect::kParticleEffect: particle_effects_.push_back(effect); break;
    default: break;
    }
}

// Reorders decals_ with the most aged first. Decals already fading have a ratio of 0.8 or more and
// so come to the front, where fading them again changes nothing.
void ImpactEffectManager::forcePartialImpactEffectFadeOut() {
    // A stable sort keeps equal ratios in the order they came.
    decals_.sort([](const ref_ptr<ImpactEffect>& a, const ref_ptr<ImpactEffect>& b) {
        return a->getAgeRatio() > b->getAgeRatio();
    });
    // The subtraction below is unsigned and would wrap round with fewer decals than are kept. With
    // 90 decals, 15 are faded.
    if (decals_.size() <= kKeptDecals) return;
    std::size_t n = decals_.size() - kKeptDecals;
    for (auto it = decals_.begin(); it != decals_.end() && n > 0; ++it, --n) (*it)->fadeOut();
}

// Life is tested before the update, so an effect whose time runs out in this step stays listed
// until the next call.
void ImpactEffectManager::advance(float decalMs, float particleMs) {
    for (auto it = decals_.begin(); it != decals_.end();) {
        if ((*it)->isAlive()) {
            (*it)->update(decalMs);
            ++it;
        } else {
            // The reference is copied before the erase, which could otherwise release the decal
            // while a recorded command still points at its placement.
            retired_.push_back(*it);
            it = decals_.erase(it);
        }
    }
    for (auto it = particle_effects_.begin(); it != particle_effects_.end();) {
        if ((*it)->isAlive()) {
            (*it)->update(particleMs);
            ++it;
        } else {
            // Particle effects record no draw commands here, so they are released at once.
            it = particle_effects_.erase(it);
        }
    }
}

void ImpactEffectManager::FrameMove(const FrameContext& frame) {
    // The game's time multiplier is the root's setting, not part of the frame.
    GameEngine* engine = GameEngine::getGameEngine();
    if (!engine) return;
    // At a multiplier of 0.5 a 16 ms frame ages decals by 8 ms and gives particle effects the full
    // 16.
    advance(frame.time_step_ms * engine->getGameTimeMult(), frame.time_step_ms);
}

void ImpactEffectManager::Render() {
    // Must come before the new commands are recorded; decals retired after this point wait for the
    // next Render.
    retired_.clear();
    for (const ref_ptr<ImpactEffect>& decal : decals_) decal->render(decal_effect_, textured_effect_);
}

void ImpactEffectManager::clear() {
    // Decals go through retired_ here too, since commands from the last Render may still point at
    // them.
    for (const ref_ptr<ImpactEffect>& decal : decals_) retired_.push_back(decal);
    decals_.clear();
    particle_effects_.clear();
}
