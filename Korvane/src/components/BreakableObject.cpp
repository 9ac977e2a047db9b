/*
 * Turns a hard enough hit on an intact instance into a set of loose pieces. A contact is filtered
 * by the other body's type and speed, then the pieces are placed and given the intact body's
 * velocity, and only then is the instance disabled. The splitter is looked up once, at
 * construction; an object without one ignores its hits.
 */
#include "Korvane/components/BreakableObject.h"

#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "Physic/PhysicModel.h"
#include "Korvane/components/BreakableListener.h"
#include "Korvane/components/SplitterBase.h"

namespace {
physx::PxRigidDynamic* firstDynamicActor(const AssetInstance& instance) {
    const ref_ptr<CollisionMeshInstance>& mesh = instance.getCollisionMesh();
    if (!mesh || mesh->getNumMeshes() == 0) return nullptr;
    physx::PxRigidActor* actor = mesh->getActor(0);
    return actor ? actor->is<physx::PxRigidDynamic>() : nullptr;
}
}  // namespace

BreakableObject::BreakableObject(ref_ptr<AssetInstance> instance) : instance_(std::move(instance)) {
    if (BreakableListener* listener = BreakableListener::getInstance())
        splitter_ = listener->findSplitter(instance_.get());
    if (!instance_) return;
    if (splitter_) splitter_->fillPool(instance_->getPose());
    instance_->setCollisionListener(this);
}

BreakableObject::~BreakableObject() {
    if (instance_) instance_->setCollisionListener(nullptr);
}

void BreakableObject::notifyCollide(PhysicContact& contact) {
    physx::PxActor* other = contact.other_actor ? contact.other_actor->getActor() : nullptr;
    physx::PxRigidDynamic* body = other ? other->is<physx::PxRigidDynamic>() : nullptr;
    if (!body || !splitter_ || !instance_) return;
    // It is the other body's own speed that counts, not the speed between the two. With a break
    // velocity of 5, a hit at 5 does nothing and one at 5.1 breaks; the negated test also turns
    // away a NaN speed.
    if (!(body->getLinearVelocity().magnitude() > splitter_->getBreakVelocity())) return;
    breakApart();
    instance_->setEnabled(false, true);
}

void BreakableObject::breakApart() {
    if (!splitter_ || !instance_) return;
    std::vector<SplitterBase::PoolEntry> placed;
    const ref_ptr<CollisionMeshInstance>& mesh = instance_->getCollisionMesh();
    matrix_t pose;
    if (!mesh || mesh->getNumMeshes() == 0 || !mesh->getMeshPose(pose, 0)) {
        // On this path the pieces are placed but get no velocity from the intact body.
        splitter_->placePieceSet(placed, this, instance_->getPose());
        return;
    }
    splitter_->placePieceSet(placed, this, pose);
    physx::PxRigidDynamic* intact = firstDynamicActor(*instance_);
    if (!intact) return;
    const physx::PxVec3 velocity = intact->getLinearVelocity();
    for (const SplitterBase::PoolEntry& entry : placed) {
        const ref_ptr<AssetInstance>& piece = entry.piece->getAssetInstance();
        if (physx::PxRigidDynamic* body = piece ? firstDynamicActor(*piece) : nullptr)
            body->setLinearVelocity(velocity, true);
    }
}
