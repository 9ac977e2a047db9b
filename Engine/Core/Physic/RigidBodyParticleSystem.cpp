/*
 * Keeps one small PhysX sphere per particle slot and copies its motion back for readers.
 * addParticle and queueRelease just fill queues; update creates the waiting bodies, then frees the
 * queued slots, then refreshes positions and velocities. The arrays actors_, positions_ and
 * velocities_ grow together and share the slot index, and a null entry in actors_ marks a free
 * slot, which is reused rather than cut out, so the index of a living particle does not move.
 */
#include "Physic/RigidBodyParticleSystem.h"

#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"

using namespace physx;

namespace {
constexpr float kParticleDensity = 1.0f;
}

RigidBodyParticleSystem::RigidBodyParticleSystem() : PhysicModel(PHYT_Breakable, "RigidBodyParticleSystem") {}

RigidBodyParticleSystem::~RigidBodyParticleSystem() {
    for (uint32_t slot = 0; slot < actors_.size(); ++slot) releaseNow(slot);
}

// Damping is stored in each body, so bodies that already exist need the value written again.
void RigidBodyParticleSystem::pushDamping() {
    for (PhysicActor* a : actors_) {
        if (!a) continue;
        if (PxRigidDynamic* body = a->getActor()->is<PxRigidDynamic>()) {
            body->setLinearDamping(damping_);
            body->setAngularDamping(damping_);
        }
    }
}

void RigidBodyParticleSystem::setCollisionGroup(uint32_t group) {
    collision_group_ = group;
    pushDamping();
}
void RigidBodyParticleSystem::setMaterialID(uint32_t id) {
    material_id_ = id;
    pushDamping();
}
void RigidBodyParticleSystem::setMaxCount(uint32_t count) {
    max_count_ = count;
    pushDamping();
}
void RigidBodyParticleSystem::setFriction(float friction) {
    friction_ = friction;
    pushDamping();
}
void RigidBodyParticleSystem::setRestitution(float restitution) {
    restitution_ = restitution;
    pushDamping();
}
void RigidBodyParticleSystem::setDamping(float damping) {
    damping_ = damping;
    pushDamping();
}
void RigidBodyParticleSystem::setRadius(float radius) {
    radius_ = radius;
    pushDamping();
}

int32_t RigidBodyParticleSystem::addParticle(const Point3D& position, const Point3D& velocity, float value) {
    // The (k+1)-th free slot, k being the spawns already waiting.
    size_t wanted = pending_spawns_.size();
    int32_t slot = -1;
    // The test comes before the decrement: with slots {A, empty, empty} and one spawn waiting,
    // wanted starts at 1, slot 1 lowers it to 0 and slot 2 is taken. When the free slots run out,
    // a new one is appended below.
    for (size_t i = 0; i < actors_.size(); ++i) {
        if (actors_[i]) continue;
        if (wanted-- == 0) {
            slot = static_cast<int32_t>(i);
            break;
        }
    }
    if (slot < 0) {
        slot = static_cast<int32_t>(actors_.size());
        actors_.push_back(nullptr);
        positions_.emplace_back();
        velocities_.emplace_back();
    }
    pending_spawns_.push_back(Spawn{slot, position, velocity, value});
    // Seeds the arrays so that getPosition and getVelocity answer with the start values until
    // update reads the body.
    positions_[static_cast<size_t>(slot)] = position;
    velocities_[static_cast<size_t>(slot)] = velocity;
    return slot;
}

// The slot keeps its actor until update, so addParticle does not hand it out in the meantime.
// Queuing it twice does no harm, since releaseNow returns on an empty slot.
void RigidBodyParticleSystem::queueRelease(uint32_t slot) { pending_release_.push_back(slot); }

void RigidBodyParticleSystem::releaseNow(uint32_t slot) {
    if (slot >= actors_.size() || !actors_[slot]) return;
    // Fetched before the delete, because the PhysX actor is reached through the wrapper.
    PxActor* actor = actors_[slot]->getActor();
    delete actors_[slot];
    actors_[slot] = nullptr;
    if (PhysicEngine::getScene() && actor) {
        PhysicEngine::getScene()->removeActor(*actor, true);
        actor->release();
    }
}

uint32_t RigidBodyParticleSystem::update(float) {
    PhysicEngine* engine = PhysicEngine::getInstance();
    PxPhysics* sdk = PhysicEngine::getSDK();
    PxScene* scene = PhysicEngine::getScene();
    // Without engine, SDK or scene the queue is still cleared below: waiting spawns are dropped,
    // not retried.
    if (engine && sdk && scene) {
        for (const Spawn& s : pending_spawns_) {
            if (!px_material_ && engine->getPhysicMaterialManager()) {
                px_material_ =
                    engine->getPhysicMaterialManager()->getOnDemandPxMaterial(friction_, friction_, restitution_);
            }
            PxMaterial* m = px_material_;
            if (!m && engine->getDefaultMaterial().valid()) m = engine->getDefaultMaterial()->getPxMaterial();
            if (!m) continue;
            // Mass follows from density and volume: the default radius of 0.1 gives about 0.0042.
            PxRigidDynamic* body = PxCreateDynamic(*sdk, PxTransform(PxVec3(s.position.x, s.position.y, s.position.z)),
                                                   PxSphereGeometry(radius_), *m, kParticleDensity);
            if (!body) continue;
            setActorShapesActorGroup(body, 0);
            setActorShapesCollisionGroup(body, collision_group_);
            setupDefaultRigidDynamic(*body, false);
            scene->addActor(*body);
            size_t slot = static_cast<size_t>(s.slot);
            if (s.slot < 0) {
                slot = actors_.size();
                for (size_t i = 0; i < actors_.size(); ++i) {
                    if (!actors_[i]) {
                        slot = i;
                        break;
                    }
                }
                if (slot == actors_.size()) {
                    actors_.push_back(nullptr);
                    positions_.emplace_back();
                    velocities_.emplace_back();
                }
            }
            if (actors_[slot]) releaseNow(static_cast<uint32_t>(slot));
            auto* wrapper = new PhysicActor(this, 0, body);
            body->userData = wrapper;
            actors_[slot] = wrapper;
            body->setLinearVelocity(PxVec3(s.velocity.x, s.velocity.y, s.velocity.z), true);
            body->setLinearDamping(damping_);
            body->setAngularDamping(damping_);
        }
    }
    pending_spawns_.clear();
    // Runs after the spawns, so a particle queued for release before its body existed gets the
    // body first and loses it here. In the other order the release would find an empty slot and
    // the particle would live on.
    for (uint32_t slot : pending_release_) releaseNow(slot);
    pending_release_.clear();
    for (size_t i = 0; i < actors_.size(); ++i) {
        if (!actors_[i]) continue;
        if (PxRigidDynamic* body = actors_[i]->getActor()->is<PxRigidDynamic>()) {
            const PxVec3 p = body->getGlobalPose().p;
            const PxVec3 v = body->getLinearVelocity();
            positions_[i] = Point3D(p.x, p.y, p.z);
            velocities_[i] = Point3D(v.x, v.y, v.z);
        }
    }
    return static_cast<uint32_t>(actors_.size());
}
