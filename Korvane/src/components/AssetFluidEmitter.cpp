/*
 * Turns contacts and trigger entries into particles for one particle system. A splash at contact
 * points and the sampled volume of a mesh both refill the same pending_ buffer and end in
 * handOver, which gives it to the system and then colours the accepted particles in the renderer.
 * The group passes each event to its emitters in turn, and each emitter keeps its own hit records,
 * so two emitters on one instance release a piece independently. An emitter whose system was
 * forgotten still counts hits but adds nothing.
 */
#include "Korvane/components/AssetFluidEmitter.h"

#include <algorithm>

#include "Asset/AssetInstance.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/CollisionMesh.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/components/AssetVolumeDef.h"
#include "Korvane/components/FluidParticleRenderer.h"
#include "Korvane/components/FluidSettings.h"

namespace {
constexpr float kTwoPi = 6.28318531f;
constexpr float kMillisecondsPerSecond = 1000.0f;

bool isBullet(const PhysicActor* actor) { return actor && actor->getModel() && actor->getModelType() == PHYT_Bullet; }

// A splash point's offset, from the component's own stream: the game's shots draw the particle engine's vector
// stream, and the particle thread the effects' one, so a splash drawing either would move a round or race the loop.
Point3D splashJitter() {
    FluidRandom& random = FluidRandom::shared();
    // With a jitter of 0.1 the span is 0.2, so a draw of 0 gives -0.1, 0.5 gives 0 and 0.75 gives
    // 0.05 on that axis.
    const float span = 2.0f * AssetFluidEmitter::kSplashJitter;
    const float x = random.next() * span - AssetFluidEmitter::kSplashJitter;
    const float y = random.next() * span - AssetFluidEmitter::kSplashJitter;
    const float z = random.next() * span - AssetFluidEmitter::kSplashJitter;
    return Point3D(x, y, z);
}

bool hasImpulse(const physx::PxContactPairPoint& point) {
    return point.impulse.x != 0.0f || point.impulse.y != 0.0f || point.impulse.z != 0.0f;
}
}  // namespace

AssetFluidEmitter::AssetFluidEmitter(AssetInstance* instance, FluidParticleSystem* system,
                                     FluidParticleRenderer* renderer, AssetVolumeDef* volume, float particlesPerSecond,
                                     float emitSpeed, float lifeTime)
    : instance_(instance),
      system_(system),
      volume_def_(volume),
      renderer_(renderer),
      particles_per_second_(particlesPerSecond),
      emit_speed_(emitSpeed),
      life_time_(lifeTime) {
    sizeMeshHits();
}

// Runs from the constructor and can run again once the physics exists, since the collision mesh
// may not be there the first time. Records already kept are left alone, so a repeat call does not
// make a piece releasable again.
void AssetFluidEmitter::sizeMeshHits() {
    if (!instance_ || !mesh_hits_.empty()) return;
    if (const ref_ptr<CollisionMeshInstance>& collision = instance_->getCollisionMesh()) {
        mesh_hits_.assign(collision->getNumMeshes(), MeshHit());
    }
}

void AssetFluidEmitter::forgetSystem(const FluidParticleSystem* system) {
    if (system_ != system) return;
    system_ = nullptr;
    renderer_ = nullptr;
}

void AssetFluidEmitter::onCollide(PhysicContact& contact) {
    if (!contact.other_actor || !contact.other_actor->getModel()) return;
    const bool bullet = isBullet(contact.other_actor);
    // A bullet can pass both tests. The splash has to be handed over before release refills
    // pending_, which the two share.
    if ((flags_ & SPLASH_ON_ANY) || ((flags_ & SPLASH_ON_BULLET) && bullet)) splash(contact);
    if (bullet && (flags_ & RELEASE_ON_BULLET)) release(contact);
}

void AssetFluidEmitter::onTriggered(PhysicTrigger& trigger) {
    if (isBullet(trigger.getOtherPhysicActor())) emit(0, Point3D());
}

template <typename ColourOf>
void AssetFluidEmitter::handOver(const ColourOf& colourOf) {
    if (!system_ || pending_.positions.empty()) return;
    const uint32_t taken = system_->addParticles(pending_);
    if (!renderer_) return;
    FluidRandom& random = FluidRandom::shared();
    // Only accepted particles have a slot to colour: with 100 offered and 60 taken, k stops at 60.
    // The second bound keeps k inside the index list should it be shorter.
    for (uint32_t k = 0; k < taken && k < pending_.indices.size(); ++k) {
        renderer_->setParticleInfo(pending_.indices[k], colourOf(k), random.next() * kTwoPi);
    }
}

namespace {
// A whole number below n from the component's own stream.
size_t randomBelow(size_t n) {
    // For n = 4 a draw of 0.6 gives 2.4, cut to 2. A product that reaches n is brought back to n -
    // 1; n itself must not be 0, which the callers check first.
    const size_t k = static_cast<size_t>(FluidRandom::shared().next() * static_cast<float>(n));
    return k < n ? k : n - 1;
}
}  // namespace

uint32_t AssetFluidEmitter::randomVolumeColour() const {
    if (!volume_def_ || volume_def_->meshes.empty()) return 0;
    const MeshVolume& mesh = volume_def_->meshes[randomBelow(volume_def_->meshes.size())];
    if (mesh.volume.empty()) return 0;
    return mesh.volume[randomBelow(mesh.volume.size())].colour;
}

void AssetFluidEmitter::splash(const PhysicContact& contact) {
    pending_ = FluidParticleData();
    if (!system_) return;
    for (const physx::PxContactPairPoint& point : contact.points) {
        if (!hasImpulse(point)) continue;
        const Point3D at(point.position.x, point.position.y, point.position.z);
        pending_.positions.push_back(at + splashJitter());
        pending_.velocities.push_back(Point3D());
        pending_.lifetimes.push_back(life_time_ * kMillisecondsPerSecond);
    }
    handOver([this](uint32_t) { return randomVolumeColour(); });
}

void AssetFluidEmitter::release(const PhysicContact& contact) {
    physx::PxActor* own = contact.own_actor ? contact.own_actor->getActor() : nullptr;
    physx::PxRigidDynamic* dynamic = own ? own->is<physx::PxRigidDynamic>() : nullptr;
    const ref_ptr<CollisionMeshInstance>& collision = instance_ ? instance_->getCollisionMesh() : nullptr;
    if (!dynamic || !collision) return;
    const std::vector<physx::PxRigidActor*>& actors = collision->getPxRigidActors();
    const auto found = std::find(actors.begin(), actors.end(), static_cast<physx::PxRigidActor*>(dynamic));
    if (found == actors.end()) return;
    // The actor's position in the collision mesh's list serves as the index of both the hit record
    // and the sampled mesh. While no records are sized, nothing is released.
    const size_t piece = static_cast<size_t>(found - actors.begin());
    if (piece >= mesh_hits_.size()) return;
    MeshHit& hit = mesh_hits_[piece];
    ++hit.hit_count;
    GameEngine* engine = GameEngine::getGameEngine();
    hit.last_frame = engine ? static_cast<int32_t>(engine->getCurrentFrame()) : 0;
    // Later hits still raise the count and the frame, but emit no volume.
    if (hit.released) return;
    hit.released = 1;
    const physx::PxVec3 v = dynamic->getLinearVelocity();
    emit(static_cast<uint32_t>(piece), Point3D(v.x, v.y, v.z));
}

void AssetFluidEmitter::emit(uint32_t mesh, const Point3D& velocity) {
    pending_ = FluidParticleData();
    if (!system_ || !volume_def_ || mesh >= volume_def_->meshes.size()) return;
    const std::vector<VolumePoint>& points = volume_def_->meshes[mesh].volume;
    AssetRenderInstance* render = instance_ ? instance_->getRenderInstance() : nullptr;
    if (points.empty() || !render) return;
    const matrix_t world = render->getMeshMatrix(mesh);
    for (const VolumePoint& p : points) {
        pending_.positions.push_back(world * Point3D(p.x, p.y, p.z));
        pending_.velocities.push_back(velocity);
        pending_.lifetimes.push_back(life_time_ * kMillisecondsPerSecond);
    }
    // The k-th position came from points[k], so its colour is looked up by the same k.
    handOver([&points](uint32_t k) { return points[k].colour; });
}

// The group owns its emitters, so the pointers handed to it must come from new and have no other
// owner.
AssetFluidEmitterCombound::~AssetFluidEmitterCombound() {
    for (AssetFluidEmitter* emitter : emitters_) delete emitter;
}

void AssetFluidEmitterCombound::notifyCollide(PhysicContact& contact) {
    for (AssetFluidEmitter* emitter : emitters_) emitter->onCollide(contact);
}

void AssetFluidEmitterCombound::notifyTriggered(PhysicTrigger& trigger) {
    for (AssetFluidEmitter* emitter : emitters_) emitter->onTriggered(trigger);
}
