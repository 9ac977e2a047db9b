// Bullet's collision world over a list of triangles: the peer the asset
// library's own triangle tree is measured against.
#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"

class BulletTriangleWorld {
public:
    explicit BulletTriangleWorld(const std::vector<IndexedTriangle>& triangles) {
        for (const IndexedTriangle& t : triangles) {
            mesh_.addTriangle(btVector3(t.p0.x, t.p0.y, t.p0.z), btVector3(t.p1.x, t.p1.y, t.p1.z),
                              btVector3(t.p2.x, t.p2.y, t.p2.z));
        }
        // The shape builds its tree from the mesh as it is made, so after the triangles.
        shape_ = std::make_unique<btBvhTriangleMeshShape>(&mesh_, true);
        object_.setCollisionShape(shape_.get());
        world_.addCollisionObject(&object_);
    }
    BulletTriangleWorld(const BulletTriangleWorld&) = delete;
    BulletTriangleWorld& operator=(const BulletTriangleWorld&) = delete;
    ~BulletTriangleWorld() { world_.removeCollisionObject(&object_); }

    btCollisionWorld& world() { return world_; }

private:
    btTriangleMesh mesh_;
    std::unique_ptr<btBvhTriangleMeshShape> shape_;
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_{&dispatcher_, &broadphase_, &config_};
    btCollisionObject object_;
};
