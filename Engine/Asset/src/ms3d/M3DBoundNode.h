// Bounding tree over the mesh scene's static objects. Besides each subtree's
// box a node keeps the ranges of its objects' squared level-of-detail
// distances, so whole subtrees are dropped or taken without visiting leaves.
// The tree does not own the objects; every walk is iterative.
#pragma once

#include <cfloat>
#include <cstdint>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Intersection.h"

class AbstractCamera;
class AbstractPrimitives;
class M3DSceneObject;

class M3DBoundNode {
public:
    using CullList = std::vector<std::pair<M3DSceneObject*, std::pair<float, float>>>;
    using CountList = std::vector<std::pair<M3DSceneObject*, float>>;

    // What the counting walks saw; they only ever add to it.
    struct CullStat {
        std::vector<AABB> boxes;
        int32_t frustumTests = 0;
        int32_t frustumToDistance = 0;
        int32_t frustumRejected = 0;
        int32_t frustumDescended = 0;
        int32_t objectsAccepted = 0;
        int32_t objectsAcceptedTotal = 0;
        int32_t addAllAccepted = 0;
        int32_t nodesVisited = 0;
        int32_t distanceVisits = 0;
        int32_t frustumVisits = 0;
        int32_t addAllVisits = 0;
        int32_t frustumTooFar = 0;
        int32_t distanceTooNear = 0;
        int32_t distanceTooFar = 0;
    };

    M3DBoundNode() = default;
    ~M3DBoundNode();
    M3DBoundNode(const M3DBoundNode&) = delete;
    M3DBoundNode& operator=(const M3DBoundNode&) = delete;

    const AABB& getBound() const { return bound_; }
    bool isEmpty() const { return object_ == nullptr && left_ == nullptr; }
    int getDepth() const;
    const M3DBoundNode* getLeft() const { return left_; }
    const M3DBoundNode* getRight() const { return right_; }
    M3DSceneObject* getObject() const { return object_; }
    float getMaxFar2() const { return maxFar2_; }
    float getMinFar2() const { return minFar2_; }
    float getMaxNear2() const { return maxNear2_; }
    float getMinNear2() const { return minNear2_; }

    // Bulk build on an empty node; the list is left as it is.
    void addContent(const std::vector<M3DSceneObject*>& objects);
    void addContent(M3DSceneObject* object);
    void removeContent(M3DSceneObject* object);

    // Append the visible objects with their nearest and farthest distances
    // from the camera, both scaled down by the factor.
    void cullFrustum(const AbstractCamera* camera, float factor, CullList& out) const;
    void cullDistance(const AbstractCamera* camera, float factor, CullList& out) const;
    void cullAddAll(const AbstractCamera* camera, float factor, CullList& out) const;

    // Counting variants of the walks above, for tuning: each accepted object
    // comes with its unrooted or rooted near distance as described per walk.
    void cullFrustumStat(const AbstractCamera* camera, float factor, CountList& out, CullStat& stat) const;
    void cullDistanceStat(const AbstractCamera* camera, float factor, CountList& out, CullStat& stat) const;
    void cullAddAllStat(CountList& out, float value, CullStat& stat) const;

    M3DSceneObject* raycast(const Ray& ray, Point3D& hit, Point3D& normal) const;
    bool raycast(const Ray& ray) const;
    void getInstancesInBound(const AABB& query, std::vector<M3DSceneObject*>& out) const;
    // Links from each node to its children down to the given depth, then the
    // boxes there; a negative depth draws every link, inner box and leaf box.
    void debugDraw(AbstractPrimitives* primitives, int levels) const;

private:
    bool hasChildren() const { return left_ != nullptr; }
    void takeIn(const M3DSceneObject* object);
    void rangesFromChildren();
    void becomeLeaf(M3DSceneObject* object);
    void cull(int startWalk, const AbstractCamera* camera, float factor, CullList& out) const;

    M3DSceneObject* object_ = nullptr;
    M3DBoundNode* left_ = nullptr;
    M3DBoundNode* right_ = nullptr;
    AABB bound_;
    float maxFar2_ = 0.0f;
    float minFar2_ = FLT_MAX;
    float maxNear2_ = 0.0f;
    float minNear2_ = FLT_MAX;
};
