/*
 * Builds a binary tree over emitter bounds and walks it to gather the updaters near enough to a
 * point or visible to a camera. Each build step tries a median split on all three axes and
 * recurses into the cheapest one, then merges child bounds and cull distances upward. The queries
 * rely on those merged values to drop a whole subtree with one test. Nodes own their children but
 * not the updaters, which must outlive the tree's use of them.
 */
#include "ParticleModule/StaticUpdaterTree.h"

#include <cmath>
#include <cstring>

#include "Kernel/RadixSort.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"

namespace {
float axisOf(const Point3D& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

float distanceToBox(const AABB& box, const Point3D& p) { return std::sqrt(box.Distance2ToPoint(p)); }

float halfDiagonal(const AABB& b) {
    if (!b.IsValid()) return 0.0f;
    const Point3D d = b.GetMax() - b.GetMin();
    return approximateSqrt(d.dot(d) * 0.25f);
}
}  // namespace

// Gets 1/sqrt(x) as y, then inverts y by a second bit trick, so no division or library root is
// needed. For x = 4, y refines to about 0.4992 and the result is about 2.003. Zero, negative and
// NaN input gives 0.
float approximateSqrt(float x) {
    if (!(x > 0.0f)) return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    uint32_t ybits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &ybits, 4);
    y = y * (1.5f - 0.5f * x * y * y);
    std::memcpy(&ybits, &y, 4);
    uint32_t zbits = 0x7F000000u - ybits;
    float z;
    std::memcpy(&z, &zbits, 4);
    return z * (2.0f - y * z);
}

StaticUpdaterTreeNode::~StaticUpdaterTreeNode() {
    delete left_;
    delete right_;
}

UpdaterSplit splitUpdatersAtMedian(const std::vector<AbstractParticleUpdaterOld*>& list, int axis) {
    UpdaterSplit s;
    std::vector<float> keys(list.size());
    for (size_t i = 0; i < list.size(); ++i) keys[i] = axisOf(list[i]->GetEmitterBound().GetCenter(), axis);
    RadixSort sorter;
    sorter.sortFloats(keys.data(), static_cast<uint32_t>(keys.size()));
    const uint32_t* ranks = sorter.getRanks();
    // An odd count puts the extra updater on the right: 5 split into 2 and 3. From two updaters up
    // neither side is empty, which lets the recursion in build end.
    const size_t half = list.size() / 2;
    AABB lb, rb;
    for (size_t i = 0; i < list.size(); ++i) {
        AbstractParticleUpdaterOld* u = list[ranks ? ranks[i] : i];
        if (i < half) {
            s.left.push_back(u);
            lb.ExpandBy(u->GetEmitterBound());
        } else {
            s.right.push_back(u);
            rb.ExpandBy(u->GetEmitterBound());
        }
    }
    s.cost = halfDiagonal(lb) + halfDiagonal(rb);
    return s;
}

// An empty list leaves a leaf without an item, which is why collectInRange tests item_.
void StaticUpdaterTreeNode::build(const std::vector<AbstractParticleUpdaterOld*>& list) {
    if (list.empty()) return;
    if (list.size() == 1) {
        bound_.ExpandBy(list[0]->GetEmitterBound());
        max_cull_distance_ = list[0]->getCullDistance();
        item_ = list[0];
        return;
    }
    UpdaterSplit s[3] = {splitUpdatersAtMedian(list, 0), splitUpdatersAtMedian(list, 1),
                         splitUpdatersAtMedian(list, 2)};
    int axis = 2;
    // Ties go to the lower axis: costs 5, 5, 7 pick x.
    if (s[1].cost >= s[0].cost && s[2].cost >= s[0].cost) {
        axis = 0;
    } else if (s[0].cost >= s[1].cost && s[2].cost >= s[1].cost) {
        axis = 1;
    }
    left_ = new StaticUpdaterTreeNode(this);
    right_ = new StaticUpdaterTreeNode(this);
    left_->build(s[axis].left);
    right_->build(s[axis].right);
    bound_.ExpandBy(left_->bound_);
    bound_.ExpandBy(right_->bound_);
    max_cull_distance_ = std::max(left_->max_cull_distance_, right_->max_cull_distance_);
}

void StaticUpdaterTreeNode::collectInRange(const Point3D& p, float scale,
                                           std::vector<AbstractParticleUpdaterOld*>& out) const {
    const StaticUpdaterTreeNode* n = this;
    while (!n->isLeaf()) {
        // The largest cull distance below this node bounds every leaf in it, so no updater in
        // range is lost here.
        if (distanceToBox(n->bound_, p) > n->max_cull_distance_ * scale) return;
        n->left_->collectInRange(p, scale, out);
        n = n->right_;
    }
    if (n->item_ && n->item_->getCullDistance() * scale > distanceToBox(n->item_->GetEmitterBound(), p)) {
        out.push_back(n->item_);
    }
}

void StaticUpdaterTreeNode::collectInFrustum(const Frustum& f, float scale,
                                             std::vector<AbstractParticleUpdaterOld*>& out) const {
    const StaticUpdaterTreeNode* n = this;
    for (;;) {
        if (distanceToBox(n->bound_, f.getEye()) > n->max_cull_distance_ * scale) return;
        const Frustum::ECullResult r = f.AABBInFrustum(n->bound_);
        if (r == Frustum::CULL_OUTSIDE) return;
        // A node fully inside needs no more frustum tests below it, just the distance tests of
        // collectInRange. A leaf that straddles the frustum counts as visible.
        if (r == Frustum::CULL_INSIDE || n->isLeaf()) break;
        n->left_->collectInFrustum(f, scale, out);
        n = n->right_;
    }
    n->collectInRange(f.getEye(), scale, out);
}

void StaticUpdaterTree::build(const std::vector<AbstractParticleUpdaterOld*>& list) {
    if (!root_) root_ = new StaticUpdaterTreeNode(nullptr);
    root_->build(list);
    count_ += static_cast<int32_t>(list.size());
}
