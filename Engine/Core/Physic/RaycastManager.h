// Rays into the physics scene: at once on the caller's thread, or queued and
// answered by frameMove on the main thread after the step's fetch.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"
#include "PxPhysicsAPI.h"

class RaycastQuery : public Referenced {
public:
    RaycastQuery() = default;
    RaycastQuery(const Point3D& origin, const Point3D& direction, float length, int32_t filter, int32_t closest,
                 int32_t queryType, int32_t skipCast);
    RaycastQuery& operator=(const RaycastQuery& other);
    RaycastQuery(const RaycastQuery& other) : Referenced() { *this = other; }

    Point3D origin_;
    Point3D direction_;
    float length_ = 0.0f;
    int32_t filter_ = -1;
    int32_t closest_ = 0;
    int32_t query_type_ = 2;  // 1: dynamic actors only
    int32_t skip_cast_ = 0;
    bool pending_ = false;
    bool hit_ = false;
    physx::PxShape* hit_shape_ = nullptr;
    Point3D hit_position_;
    Point3D hit_normal_;
};

class RaycastManager {
public:
    explicit RaycastManager(physx::PxScene* scene) : scene_(scene) {}
    ~RaycastManager() { queue_.clear(); }
    RaycastManager(const RaycastManager&) = delete;
    RaycastManager& operator=(const RaycastManager&) = delete;

    bool doRaycastImmediately(RaycastQuery& query) { return processQuery(query); }
    // Any thread. The query is pending until frameMove answers it.
    void doRaycastDeffered(ref_ptr<RaycastQuery> query);
    void frameMove();
    // Dropped queries end pending no longer, without a hit.
    void clearQueries();
    bool raycastAssets(const Point3D& origin, const Point3D& direction, float length, Point3D& hitPosition,
                       Point3D& hitNormal, unsigned& modelType);
    unsigned getQueuedCount() { return queue_.size(); }

private:
    bool processQuery(RaycastQuery& query);

    ThreadSafePointerQueue<ref_ptr<RaycastQuery>> queue_;
    physx::PxScene* scene_;
};
