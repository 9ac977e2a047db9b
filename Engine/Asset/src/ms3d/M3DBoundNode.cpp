/*
 * Keeps scene objects in a binary tree of bounding boxes and skips whole subtrees when culling,
 * casting rays or querying a box. Objects sit in leaves; an inner node has two children, a box
 * around both and the extremes of their squared LOD distances. One addContent builds a tree from a
 * list by repeated halving, the other inserts a single object, and removeContent folds emptied
 * nodes away. The queries walk with an explicit stack and push the right child first, so the left
 * one is visited first.
 */
#include "Asset/ms3d/M3DBoundNode.h"

#include <algorithm>
#include <cmath>

#include "Kernel/RadixSort.h"
#include "Renderer/AbstractPrimitives.h"
#include "Graphics/cameras/AbstractCamera.h"

#include "Asset/ms3d/M3DSceneObject.h"
#include "Kernel/Intersection.h"
#include "Asset/ms3d/BoundTreeTeardown.h"

namespace {

// Squared length of the box diagonal; a quarter of it is the squared half-diagonal.
float diagonal2(const AABB& b) { return (b.GetMax() - b.GetMin()).magsquared(); }

struct Distances {
    float near2;
    float far2;
};

// Squared distances from p to the nearest and farthest point of the box, divided by factor, which
// must not be zero. The factor acts on squares: with 4, a box 20 away gives 400 / 4 = 100 and
// counts as 10 away.
Distances distancesTo(const AABB& box, const Point3D& p, float factor) {
    return {box.Distance2ToPoint(p) / factor, box.Distance2ToPointMax(p) / factor};
}

void append(M3DBoundNode::CullList& out, M3DSceneObject* object, const Distances& d) {
    // The walks compare squares throughout, so roots are taken just for objects that are handed
    // out.
    out.emplace_back(object, std::make_pair(std::sqrt(d.near2), std::sqrt(d.far2)));
}

struct Half {
    std::vector<M3DSceneObject*> lower;
    std::vector<M3DSceneObject*> upper;
    float cost = 0.0f;
};

// Sorts the objects by box centre along one axis and cuts the order in the middle.
void splitOnAxis(const std::vector<M3DSceneObject*>& objects, int axis, Half& out) {
    const uint32_t n = static_cast<uint32_t>(objects.size());
    std::vector<float> keys(n);
    for (uint32_t i = 0; i < n; ++i) {
        const AABB& b = objects[i]->getBound();
        keys[i] = (b.GetMin()[axis] + b.GetMax()[axis]) * 0.5f;
    }
    RadixSort sorter;
    const uint32_t* ranks = sorter.sortFloats(keys.data(), n).getRanks();
    // Five objects split into two and three. From two objects up neither half is empty, which is
    // what lets the splitting in addContent come to an end.
    const uint32_t half = n / 2;
    AABB lowerBox, upperBox;
    for (uint32_t i = 0; i < n; ++i) {
        M3DSceneObject* o = objects[ranks[i]];
        (i < half ? out.lower : out.upper).push_back(o);
        (i < half ? lowerBox : upperBox).ExpandBy(o->getBound());
    }
    // The sum of both radii rates the split; a smaller sum means tighter boxes.
    out.cost = lowerBox.Radius() + upperBox.Radius();
}

}  // namespace

M3DBoundNode::~M3DBoundNode() {
    // A node owns its children but not object_, which is left alone here.
    bound_tree::deleteSubtrees(left_, right_, &M3DBoundNode::left_, &M3DBoundNode::right_);
}

int M3DBoundNode::getDepth() const {
    // Depth counts nodes, so a tree of one node has depth 1.
    int deepest = 0;
    std::vector<std::pair<const M3DBoundNode*, int>> stack{{this, 1}};
    while (!stack.empty()) {
        auto [n, d] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, d);
        if (n->left_) stack.emplace_back(n->left_, d + 1);
        if (n->right_) stack.emplace_back(n->right_, d + 1);
    }
    return deepest;
}

// Widens the node's LOD ranges to include the object. They are held as squares to match the
// squared distances of the culls. This never narrows a range; after a removal that is done by
// rangesFromChildren.
void M3DBoundNode::takeIn(const M3DSceneObject* object) {
    const float f = object->getLODDistanceFar();
    const float n = object->getLODDistanceNear();
    maxFar2_ = std::max(maxFar2_, f * f);
    minFar2_ = std::min(minFar2_, f * f);
    maxNear2_ = std::max(maxNear2_, n * n);
    minNear2_ = std::min(minNear2_, n * n);
}

// Both children must exist and have their own ranges settled first.
void M3DBoundNode::rangesFromChildren() {
    maxFar2_ = std::max(left_->maxFar2_, right_->maxFar2_);
    minFar2_ = std::min(left_->minFar2_, right_->minFar2_);
    maxNear2_ = std::max(left_->maxNear2_, right_->maxNear2_);
    minNear2_ = std::min(left_->minNear2_, right_->minNear2_);
}

void M3DBoundNode::becomeLeaf(M3DSceneObject* object) {
    object_ = object;
    takeIn(object);
}

// Meant for a node without content, since child pointers are assigned without a look at earlier
// ones. An empty list changes nothing.
void M3DBoundNode::addContent(const std::vector<M3DSceneObject*>& objects) {
    struct Work {
        M3DBoundNode* node;
        std::vector<M3DSceneObject*> objects;
    };
    std::vector<Work> work;
    work.push_back({this, objects});
    std::vector<M3DBoundNode*> inner;
    while (!work.empty()) {
        Work w = std::move(work.back());
        work.pop_back();
        const size_t n = w.objects.size();
        if (n == 0) continue;
        if (n == 1) {
            w.node->bound_ = w.objects[0]->getBound();
            w.node->becomeLeaf(w.objects[0]);
            continue;
        }
        Half halves[3];
        for (int axis = 0; axis < 3; ++axis) splitOnAxis(w.objects, axis, halves[axis]);
        // On equal costs the lower axis wins: 5, 5, 7 selects axis 0 and 7, 5, 5 selects axis 1.
        int win = 2;
        if (halves[0].cost <= halves[1].cost && halves[0].cost <= halves[2].cost) {
            win = 0;
        } else if (halves[1].cost <= halves[2].cost) {
            win = 1;
        }
        w.node->left_ = new M3DBoundNode();
        w.node->right_ = new M3DBoundNode();
        inner.push_back(w.node);
        work.push_back({w.node->right_, std::move(halves[win].upper)});
        work.push_back({w.node->left_, std::move(halves[win].lower)});
    }
    // Parents were recorded before their children: refit from the bottom up.
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
        M3DBoundNode* node = *it;
        node->bound_.ExpandBy(node->left_->bound_);
        node->bound_.ExpandBy(node->right_->bound_);
        node->rangesFromChildren();
    }
}

void M3DBoundNode::addContent(M3DSceneObject* object) {
    // Each node on the way down is widened before a child is chosen, so all boxes and ranges on
    // the path cover the object and no refit is needed afterwards.
    const AABB box = object->getBound();
    M3DBoundNode* node = this;
    for (;;) {
        node->bound_.ExpandBy(box);
        node->takeIn(object);
        if (node->hasChildren()) {
            AABB grownLeft = node->left_->bound_;
            grownLeft.ExpandBy(box);
            AABB grownRight = node->right_->bound_;
            grownRight.ExpandBy(box);
            // The object goes to the child whose squared half-diagonal grows less, and to the
            // right one on a tie. If the squared diagonal would go from 16 to 36 on the left and
            // from 100 to 108 on the right, the growths are 5 and 2 and the right child is taken.
            const float growLeft = diagonal2(grownLeft) * 0.25f - diagonal2(node->left_->bound_) * 0.25f;
            const float growRight = diagonal2(grownRight) * 0.25f - diagonal2(node->right_->bound_) * 0.25f;
            node = growLeft < growRight ? node->left_ : node->right_;
            continue;
        }
        if (!node->object_) {
            node->object_ = object;
            return;
        }
        // An occupied leaf turns into an inner node, with the held object on the left and the new
        // one on the right. Its own box and ranges were already widened for both.
        M3DSceneObject* held = node->object_;
        node->object_ = nullptr;
        node->left_ = new M3DBoundNode();
        node->right_ = new M3DBoundNode();
        node->left_->bound_.ExpandBy(held->getBound());
        node->left_->becomeLeaf(held);
        node->right_->bound_.ExpandBy(box);
        node->right_->becomeLeaf(object);
        return;
    }
}

// Clears the object from every leaf that holds it and then repairs boxes and ranges. The object
// itself is not deleted.
void M3DBoundNode::removeContent(M3DSceneObject* object) {
    // Every node is visited; children are settled before their parents.
    std::vector<M3DBoundNode*> order;
    std::vector<M3DBoundNode*> stack{this};
    while (!stack.empty()) {
        M3DBoundNode* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        if (n->left_) stack.push_back(n->left_);
        if (n->right_) stack.push_back(n->right_);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        M3DBoundNode* n = *it;
        if (!n->hasChildren()) {
            if (n->object_ == object) {
                n->object_ = nullptr;
                n->bound_.Reset();
            }
            continue;
        }
        const bool leftHolds = !n->left_->isEmpty();
        const bool rightHolds = !n->right_->isEmpty();
        if (leftHolds && rightHolds) {
            n->rangesFromChildren();
            // The box is assigned anew instead of expanded, because after a removal it may have to
            // shrink.
            n->bound_ = n->left_->bound_;
            n->bound_.ExpandBy(n->right_->bound_);
            continue;
        }
        // With one child empty, the node takes over everything the other one holds, so no inner
        // node is left with an empty child. If both are empty the left one is taken over and the
        // node becomes empty too.
        M3DBoundNode* keep = rightHolds ? n->right_ : n->left_;
        M3DBoundNode* drop = rightHolds ? n->left_ : n->right_;
        n->object_ = keep->object_;
        n->bound_ = keep->bound_;
        n->maxFar2_ = keep->maxFar2_;
        n->minFar2_ = keep->minFar2_;
        n->maxNear2_ = keep->maxNear2_;
        n->minNear2_ = keep->minNear2_;
        n->left_ = keep->left_;
        n->right_ = keep->right_;
        // The grandchildren now belong to n. Without clearing these pointers, deleting keep would
        // delete them through its destructor.
        keep->left_ = keep->right_ = nullptr;
        delete keep;
        // Both children came earlier in the reversed order, so the loop does not meet a deleted
        // node.
        delete drop;
    }
}

namespace {
// Each mode tests less than the one before: frustum and distance, distance alone, then neither. A
// walk moves just in this direction as it descends.
enum Walk { WALK_FRUSTUM, WALK_DISTANCE, WALK_ADD_ALL };
}

// Appends visible objects with their scaled near and far distances and does not clear out. Each
// stack entry carries its own mode, so neighbouring subtrees can be tested differently.
void M3DBoundNode::cull(int startWalk, const AbstractCamera* camera, float factor, CullList& out) const {
    const Point3D p = camera->getPosition();
    std::vector<std::pair<const M3DBoundNode*, int>> stack{{this, startWalk}};
    while (!stack.empty()) {
        auto [n, walk] = stack.back();
        stack.pop_back();
        if (n->isEmpty()) continue;
        const Distances d = distancesTo(n->bound_, p, factor);
        const bool leaf = !n->hasChildren();
        if (walk == WALK_ADD_ALL) {
            if (leaf) {
                // Hidden objects are not handed out, however they were reached.
                if (!n->object_->isInvisible()) append(out, n->object_, d);
            } else {
                stack.emplace_back(n->right_, WALK_ADD_ALL);
                stack.emplace_back(n->left_, WALK_ADD_ALL);
            }
            continue;
        }
        // Even the nearest point lies beyond the largest far distance below. With maxFar2_ at 100
        // and near2 at 144, no object in the subtree can be in range.
        if (d.near2 > n->maxFar2_) continue;
        if (walk == WALK_FRUSTUM) {
            const AbstractCamera::CullResult r = camera->AABBInFrustum(n->bound_);
            if (r == AbstractCamera::CULL_OUTSIDE) continue;
            // Children of a box that is fully inside the frustum are inside as well and need no
            // frustum test of their own.
            const int below = r == AbstractCamera::CULL_INSIDE ? WALK_DISTANCE : WALK_FRUSTUM;
            if (leaf) {
                // The leaf goes back on the stack in distance mode, so the near limit and the
                // visibility check are applied by the code below.
                stack.emplace_back(n, WALK_DISTANCE);
            } else {
                stack.emplace_back(n->right_, below);
                stack.emplace_back(n->left_, below);
            }
            continue;
        }
        // Even the farthest point is closer than the smallest near distance below.
        if (n->minNear2_ > d.far2) continue;
        if (leaf) {
            if (!n->object_->isInvisible()) append(out, n->object_, d);
            continue;
        }
        // If the box lies wholly between the largest near and the smallest far distance, all
        // objects below are in range and testing stops. With near limits up to 5, far limits from
        // 20 and a box from 6 to 15 away, 225 < 400 and 36 > 25 both hold.
        const int below = d.far2 < n->minFar2_ && d.near2 > n->maxNear2_ ? WALK_ADD_ALL : WALK_DISTANCE;
        stack.emplace_back(n->right_, below);
        stack.emplace_back(n->left_, below);
    }
}

void M3DBoundNode::cullFrustum(const AbstractCamera* camera, float factor, CullList& out) const {
    cull(WALK_FRUSTUM, camera, factor, out);
}

void M3DBoundNode::cullDistance(const AbstractCamera* camera, float factor, CullList& out) const {
    cull(WALK_DISTANCE, camera, factor, out);
}

void M3DBoundNode::cullAddAll(const AbstractCamera* camera, float factor, CullList& out) const {
    cull(WALK_ADD_ALL, camera, factor, out);
}

// Finds the closest hit. The outputs are written just when a hit is accepted, so a miss leaves hit
// and normal untouched.
M3DSceneObject* M3DBoundNode::raycast(const Ray& ray, Point3D& hit, Point3D& normal) const {
    M3DSceneObject* best = nullptr;
    float bestD2 = 0.0f;
    std::vector<const M3DBoundNode*> stack{this};
    while (!stack.empty()) {
        const M3DBoundNode* n = stack.back();
        stack.pop_back();
        if (n->object_) {
            Point3D h, nn;
            if (!n->object_->raycast(ray, h, nn)) continue;
            const float d2 = h.dist2(ray.origin);
            // Leaves come left to right, so a later equal hit is the right subtree's.
            if (best && d2 > bestD2) continue;
            best = n->object_;
            bestD2 = d2;
            hit = h;
            normal = nn;
            continue;
        }
        // Inner boxes prune by intersection alone. A hit already found does not cut off farther
        // boxes, so every subtree the ray crosses is searched.
        if (!n->hasChildren() || !rayIntersectsAABB(ray, n->bound_)) continue;
        stack.push_back(n->right_);
        stack.push_back(n->left_);
    }
    return best;
}

bool M3DBoundNode::raycast(const Ray& ray) const {
    std::vector<const M3DBoundNode*> stack{this};
    while (!stack.empty()) {
        const M3DBoundNode* n = stack.back();
        stack.pop_back();
        if (n->object_) {
            // Any hit will do here, so the walk ends at the first one.
            if (n->object_->raycast(ray)) return true;
            continue;
        }
        if (!n->hasChildren() || !rayIntersectsAABB(ray, n->bound_)) continue;
        stack.push_back(n->right_);
        stack.push_back(n->left_);
    }
    return false;
}

void M3DBoundNode::getInstancesInBound(const AABB& query, std::vector<M3DSceneObject*>& out) const {
    const Point3D qc = query.GetCenter();
    const Point3D qe = query.GetMax() - query.GetMin();
    std::vector<const M3DBoundNode*> stack{this};
    while (!stack.empty()) {
        const M3DBoundNode* n = stack.back();
        stack.pop_back();
        if (n->isEmpty()) continue;
        const Point3D c = n->bound_.GetCenter();
        const Point3D e = n->bound_.GetMax() - n->bound_.GetMin();
        bool overlaps = true;
        // Two boxes overlap on an axis when half the sum of their sizes reaches the distance
        // between their centres; touching counts. For 0 to 2 against 2 to 6 that is (2 + 4) * 0.5
        // = 3 with centres 1 and 4, so they overlap.
        for (int a = 0; a < 3 && overlaps; ++a) overlaps = (qe[a] + e[a]) * 0.5f >= std::fabs(qc[a] - c[a]);
        if (!overlaps) continue;
        if (n->object_) {
            out.push_back(n->object_);
            continue;
        }
        stack.push_back(n->right_);
        stack.push_back(n->left_);
    }
}

// Draws links between box centres down to the given level and the boxes at that level; 0 draws the
// root box alone. A negative value never meets the stop at 0, so it draws every box and link.
void M3DBoundNode::debugDraw(AbstractPrimitives* primitives, int levels) const {
    if (!primitives) return;
    static const RGBA_float kLeafColour(1.0f, 1.0f, 0.0f, 1.0f);
    static const RGBA_float kLevelColour(0.0f, 1.0f, 0.0f, 1.0f);
    static const RGBA_float kLinkColour(0.0f, 0.0f, 1.0f, 1.0f);
    std::vector<std::pair<const M3DBoundNode*, int>> stack{{this, levels}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (n->object_ && depth <= 0) {
            primitives->drawAABB(n->bound_, kLeafColour, false);
            continue;
        }
        if (!n->hasChildren()) continue;
        if (depth <= 0) primitives->drawAABB(n->bound_, kLevelColour, false);
        if (depth == 0) continue;
        const Point3D c = n->bound_.GetCenter();
        primitives->drawVector(c, n->left_->bound_.GetCenter() - c, kLinkColour, 1.0f);
        primitives->drawVector(c, n->right_->bound_.GetCenter() - c, kLinkColour, 1.0f);
        stack.emplace_back(n->right_, depth - 1);
        stack.emplace_back(n->left_, depth - 1);
    }
}

// Adds the whole subtree without tests and gives each visible object the same value. Counters and
// out are added to, not reset, so results of several calls accumulate.
void M3DBoundNode::cullAddAllStat(CountList& out, float value, CullStat& stat) const {
    std::vector<const M3DBoundNode*> stack{this};
    while (!stack.empty()) {
        const M3DBoundNode* n = stack.back();
        stack.pop_back();
        ++stat.nodesVisited;
        ++stat.addAllVisits;
        if (n->object_) {
            if (n->object_->isInvisible()) continue;
            out.emplace_back(n->object_, value);
            ++stat.addAllAccepted;
            continue;
        }
        if (!n->hasChildren()) continue;
        stack.push_back(n->right_);
        stack.push_back(n->left_);
    }
}

void M3DBoundNode::cullDistanceStat(const AbstractCamera* camera, float factor, CountList& out, CullStat& stat) const {
    const Point3D p = camera->getPosition();
    std::vector<const M3DBoundNode*> stack{this};
    while (!stack.empty()) {
        const M3DBoundNode* n = stack.back();
        stack.pop_back();
        ++stat.nodesVisited;
        ++stat.distanceVisits;
        if (n->isEmpty()) continue;
        const Distances d = distancesTo(n->bound_, p, factor);
        if (d.near2 > n->maxFar2_) {
            ++stat.distanceTooFar;
            continue;
        }
        if (n->minNear2_ > d.far2) {
            ++stat.distanceTooNear;
            continue;
        }
        if (d.far2 < n->minFar2_ && d.near2 > n->maxNear2_) {
            // The handover starts at n itself, so nodesVisited counts this node in both walks.
            n->cullAddAllStat(out, d.near2, stat);
            continue;
        }
        if (n->object_) {
            if (n->object_->isInvisible()) continue;
            out.emplace_back(n->object_, std::sqrt(d.near2));
            ++stat.objectsAccepted;
            ++stat.objectsAcceptedTotal;
            continue;
        }
        stack.push_back(n->right_);
        stack.push_back(n->left_);
    }
}

void M3DBoundNode::cullFrustumStat(const AbstractCamera* camera, float factor, CountList& out, CullStat& stat) const {
    const Point3D p = camera->getPosition();
    std::vector<const M3DBoundNode*> stack{this};
    while (!stack.empty()) {
        const M3DBoundNode* n = stack.back();
        stack.pop_back();
        ++stat.nodesVisited;
        ++stat.frustumVisits;
        if (n->isEmpty()) continue;
        const Distances d = distancesTo(n->bound_, p, factor);
        if (d.far2 > n->maxFar2_) {
            ++stat.frustumTooFar;
            continue;
        }
        ++stat.frustumTests;
        // Keeps the boxes that reached the frustum test, whatever its result.
        stat.boxes.push_back(n->bound_);
        const AbstractCamera::CullResult r = camera->AABBInFrustum(n->bound_);
        if (r == AbstractCamera::CULL_OUTSIDE) {
            ++stat.frustumRejected;
            continue;
        }
        // A leaf has no children to descend into, so it goes to the distance walk even when it is
        // only partly inside the frustum.
        if (r == AbstractCamera::CULL_INSIDE || n->object_) {
            ++stat.frustumToDistance;
            n->cullDistanceStat(camera, factor, out, stat);
            continue;
        }
        ++stat.frustumDescended;
        stack.push_back(n->right_);
        stack.push_back(n->left_);
    }
}
