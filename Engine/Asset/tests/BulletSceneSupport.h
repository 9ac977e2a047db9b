// Bullet's collision world over a list of triangles, as an independent
// reference for the ray casts of the engine's own triangle trees: the tests
// check against it and the benchmarks measure against it.
#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Kernel/Intersection.h"

// Bullet's closest-hit ray test with the index of the triangle it hit.
struct IndexedClosest : btCollisionWorld::ClosestRayResultCallback {
    IndexedClosest(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_localShapeInfo) triangle = r.m_localShapeInfo->m_triangleIndex;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
    int triangle = -1;
};

class BulletScene {
public:
    explicit BulletScene(const std::vector<IndexedTriangle>& tris)
        : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &config_) {
        for (const IndexedTriangle& t : tris) {
            mesh_.addTriangle(btVector3(t.p0.x, t.p0.y, t.p0.z), btVector3(t.p1.x, t.p1.y, t.p1.z),
                              btVector3(t.p2.x, t.p2.y, t.p2.z));
        }
        shape_ = std::make_unique<btBvhTriangleMeshShape>(&mesh_, true);
        object_.setCollisionShape(shape_.get());
        world_.addCollisionObject(&object_);
    }
    BulletScene(const BulletScene&) = delete;
    BulletScene& operator=(const BulletScene&) = delete;
    ~BulletScene() { world_.removeCollisionObject(&object_); }
    btCollisionWorld& world() { return world_; }
    // The ray as a segment long enough to leave the scene.
    IndexedClosest cast(const Ray& r, float length) {
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * length;
        IndexedClosest cb(from, to);
        world_.rayTest(from, to, cb);
        return cb;
    }

private:
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_;
    btTriangleMesh mesh_;
    std::unique_ptr<btBvhTriangleMeshShape> shape_;
    btCollisionObject object_;
};
