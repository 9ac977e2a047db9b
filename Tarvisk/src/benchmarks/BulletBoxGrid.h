// The plain Bullet peer of the ray benchmarks: a collision world of equal boxes
// at the given positions, against which the engine's rays are timed.
#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "Kernel/Point3D.h"

class BulletBoxGrid {
public:
    template <class PositionOf>
    BulletBoxGrid(float half, int count, PositionOf positionOf) : shape_(btVector3(half, half, half)) {
        for (int i = 0; i < count; ++i) {
            const Point3D p = positionOf(i);
            objects_.push_back(std::make_unique<btCollisionObject>());
            objects_.back()->setCollisionShape(&shape_);
            objects_.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            world_.addCollisionObject(objects_.back().get());
        }
        world_.updateAabbs();
    }
    // The world lets go of the boxes before they go.
    ~BulletBoxGrid() {
        for (const std::unique_ptr<btCollisionObject>& object : objects_) world_.removeCollisionObject(object.get());
    }
    BulletBoxGrid(const BulletBoxGrid&) = delete;
    BulletBoxGrid& operator=(const BulletBoxGrid&) = delete;
    btCollisionWorld& world() { return world_; }

private:
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_{&configuration_};
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_{&dispatcher_, &broadphase_, &configuration_};
    btBoxShape shape_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
};
