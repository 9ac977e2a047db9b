// A bounding-volume tree over the emitters of static particle updaters, built
// by median splits along the axis with the smallest summed child radii, and
// queried per camera: subtrees inside the frustum are taken whole, subtrees
// beyond their largest cull distance are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Frustum.h"

class AbstractParticleUpdaterOld;

class StaticUpdaterTreeNode {
public:
    explicit StaticUpdaterTreeNode(StaticUpdaterTreeNode* parent = nullptr) : parent_(parent) {}
    ~StaticUpdaterTreeNode();
    StaticUpdaterTreeNode(const StaticUpdaterTreeNode&) = delete;
    StaticUpdaterTreeNode& operator=(const StaticUpdaterTreeNode&) = delete;

    void build(const std::vector<AbstractParticleUpdaterOld*>& list);
    void collectInRange(const Point3D& p, float scale, std::vector<AbstractParticleUpdaterOld*>& out) const;
    void collectInFrustum(const Frustum& f, float scale, std::vector<AbstractParticleUpdaterOld*>& out) const;

    bool isLeaf() const { return !left_; }
    AbstractParticleUpdaterOld* item_ = nullptr;
    StaticUpdaterTreeNode* left_ = nullptr;
    StaticUpdaterTreeNode* right_ = nullptr;
    AABB bound_;
    float max_cull_distance_ = 0.0f;
    StaticUpdaterTreeNode* parent_;
};

struct UpdaterSplit {
    std::vector<AbstractParticleUpdaterOld*> left, right;
    float cost = 0.0f;
};
// The first n / 2 by ascending key go left, the rest right; the cost sums the two bounds' half-diagonals.
UpdaterSplit splitUpdatersAtMedian(const std::vector<AbstractParticleUpdaterOld*>& list, int axis);
// The square root by the bit-trick reciprocal root and one refinement each way.
float approximateSqrt(float x);

class StaticUpdaterTree {
public:
    ~StaticUpdaterTree() { invalidate(); }
    void build(const std::vector<AbstractParticleUpdaterOld*>& list);
    void invalidate() {
        delete root_;
        root_ = nullptr;
        count_ = 0;
    }
    StaticUpdaterTreeNode* root_ = nullptr;
    int32_t count_ = 0;
    float distance_scale_ = 1.0f;
};
