/*
 * Answers rays against the PhysX scene and writes the result into the query itself. Immediate,
 * queued and asset rays all end in processQuery; queued ones wait, marked pending, until frameMove
 * drains the queue or clearQueries drops them.
 */
#include "Physic/RaycastManager.h"

#include "Kernel/Log.h"
#include "Physic/PhysicModel.h"

using namespace physx;

namespace {
constexpr float kMinRayLength = 0.0001f;
}

RaycastQuery::RaycastQuery(const Point3D& origin, const Point3D& direction, float length, int32_t filter,
                           int32_t closest, int32_t queryType, int32_t skipCast)
    : origin_(origin),
      direction_(direction),
      length_(length),
      filter_(filter),
      closest_(closest),
      query_type_(queryType),
      skip_cast_(skipCast) {}

// The Referenced base is not assigned, so the target keeps its own reference state. The hit shape
// is copied as a bare pointer.
RaycastQuery& RaycastQuery::operator=(const RaycastQuery& o) {
    origin_ = o.origin_;
    direction_ = o.direction_;
    length_ = o.length_;
    filter_ = o.filter_;
    closest_ = o.closest_;
    query_type_ = o.query_type_;
    skip_cast_ = o.skip_cast_;
    pending_ = o.pending_;
    hit_ = o.hit_;
    hit_shape_ = o.hit_shape_;
    hit_position_ = o.hit_position_;
    hit_normal_ = o.hit_normal_;
    return *this;
}

void RaycastManager::doRaycastDeffered(ref_ptr<RaycastQuery> query) {
    if (!query.valid()) return;
    // Set before the push: once queued, the query may be answered on the main thread at any
    // moment, and a later write would mark it pending again for good.
    query->pending_ = true;
    queue_.push(query);
}

void RaycastManager::frameMove() {
    ref_ptr<RaycastQuery> query;
    while (queue_.pop(query)) {
        processQuery(*query);
        // Lets go of the answered query now rather than holding it through the next pop.
        query = nullptr;
    }
}

void RaycastManager::clearQueries() {
    auto& list = queue_.lock();
    for (ref_ptr<RaycastQuery>& q : list) {
        // The flags are written under the lock and before the list is cleared, since the list may
        // hold the last reference to a query.
        q->pending_ = false;
        q->hit_ = false;
    }
    list.clear();
    queue_.unlock();
}

bool RaycastManager::processQuery(RaycastQuery& q) {
    // A local copy, made unit length by the test below, so length_ is a distance in scene units
    // however long direction_ is. The test is written as a negated comparison so that a NaN length
    // is turned away too.
    PxVec3 dir(q.direction_.x, q.direction_.y, q.direction_.z);
    // Too short, or no direction at all: answered at once, with no hit.
    if (!(q.length_ >= kMinRayLength) || !scene_ || dir.normalize() == 0.0f) {
        q.hit_ = false;
        q.pending_ = false;
        return false;
    }
    PxQueryFilterData filter(q.query_type_ == 1 ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC);
    const PxVec3 origin(q.origin_.x, q.origin_.y, q.origin_.z);
    PxRaycastBuffer buffer;
    if (q.closest_ != 0) {
        if (scene_->raycast(origin, dir, q.length_, buffer, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL, filter) &&
            buffer.hasBlock) {
            // Shape, position and normal are written only for a closest hit, so read them only
            // after such a query with hit_ set.
            q.hit_shape_ = buffer.block.shape;
            q.hit_position_ = Point3D(buffer.block.position.x, buffer.block.position.y, buffer.block.position.z);
            q.hit_normal_ = Point3D(buffer.block.normal.x, buffer.block.normal.y, buffer.block.normal.z);
            q.hit_ = true;
        } else {
            q.hit_ = false;
        }
    } else if (q.skip_cast_ == 0) {
        // Any blocking hit will do, so PhysX may stop at the first one it finds; only hit_ is
        // answered.
        filter.flags |= PxQueryFlag::eANY_HIT;
        q.hit_ = scene_->raycast(origin, dir, q.length_, buffer, 0, filter) && buffer.hasBlock;
    }
    q.pending_ = false;
    return q.hit_;
}

// Looks at the closest hit alone: a vehicle in front of terrain gives false, with hitPosition,
// hitNormal and modelType already filled in from the vehicle. Use the outputs only when it returns
// true.
bool RaycastManager::raycastAssets(const Point3D& origin, const Point3D& direction, float length, Point3D& hitPosition,
                                   Point3D& hitNormal, unsigned& modelType) {
    RaycastQuery q(origin, direction, length, -1, 1, 0, 0);
    if (!processQuery(q)) return false;
    hitPosition = q.hit_position_;
    hitNormal = q.hit_normal_;
    PhysicActor* wrapper = getPhysicActorFromShape(q.hit_shape_);
    if (!wrapper || !wrapper->getModel()) return false;
    modelType = wrapper->getModelType();
    return modelType == PHYT_Terrain || modelType == PHYT_Static || modelType == PHYT_Dynamic;
}
