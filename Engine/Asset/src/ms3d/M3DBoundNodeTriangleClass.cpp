/*
 * Builds a binary tree of boxes over triangles and answers ray, point and nearest-box queries on
 * it. A node is empty, a leaf that owns one triangle, or an inner node with two children, and its
 * box is grown to cover what lies below. Bulk building splits top down by the cheapest axis, while
 * single insertion descends to the child that grows less. Ray casts from the root drop subtrees by
 * box and leave the exact test to the edges and normal stored in the leaf. The reverse casts start
 * at a node and climb the parent links instead.
 */
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "Kernel/RadixSort.h"
#include "Renderer/AbstractPrimitives.h"
#include "Kernel/Intersection.h"
#include "Asset/ms3d/BoundTreeTeardown.h"

namespace {

// Below this |D . N| a ray counts as parallel to the triangle's plane; the
// normal is unnormalised, so the threshold scales with the triangle's area.
constexpr float kParallelThreshold = 1e-5f;

using Node = M3DBoundNodeTriangleClass;

// A walk stack that stays on the machine stack for ordinary trees and moves to
// the heap only for the deep chains that one-by-one insertion can grow.
template <typename T>
class WalkStack {
public:
    // The first 96 entries live inline and later ones in the vector, so overflow_ holds exactly
    // the entries beyond 96. The walks pop one node and push two, so a tree 96 levels deep still
    // fits inline.
    void push(const T& v) {
        if (size_ < kInline) {
            inline_[size_++] = v;
            return;
        }
        overflow_.push_back(v);
        ++size_;
    }
    // Must not be called on an empty stack: size_ is unsigned and would wrap.
    T pop() {
        --size_;
        if (size_ >= kInline) {
            T v = overflow_.back();
            overflow_.pop_back();
            return v;
        }
        return inline_[size_];
    }
    bool empty() const { return size_ == 0; }

private:
    static constexpr size_t kInline = 96;
    T inline_[kInline];
    size_t size_ = 0;
    std::vector<T> overflow_;
};

// Entry distance (ray parameter) of the half-line into the box, or a negative
// value when it misses.
float rayEntry(const Ray& ray, const AABB& box) {
    // Starting at zero clips the line to the half in front of the origin, so an origin inside the
    // box gives entry 0.
    float tmin = 0.0f;
    float tmax = FLT_MAX;
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    for (int a = 0; a < 3; ++a) {
        const float o = ray.origin[a];
        const float d = ray.direction[a];
        // A ray parallel to this pair of planes either stays between them or misses. Dividing by
        // zero here would give infinities or NaN.
        if (d == 0.0f) {
            if (o < mn[a] || o > mx[a]) return -1.0f;
            continue;
        }
        // Example for one axis: origin -1, direction 2 and box 0 to 4 give t0 = 0.5 and t1 = 2.5.
        const float inv = 1.0f / d;
        float t0 = (mn[a] - o) * inv;
        float t1 = (mx[a] - o) * inv;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tmin) tmin = t0;
        if (t1 < tmax) tmax = t1;
        // NaN bounds (an empty box's infinities times zero) never pass.
        if (!(tmin <= tmax)) return -1.0f;
    }
    return tmin;
}

AABB triangleBox(const IndexedTriangle& t) {
    AABB b;
    b.ExpandBy(t.p0);
    b.ExpandBy(t.p1);
    b.ExpandBy(t.p2);
    return b;
}

// Squared diagonal; a quarter of it is the squared radius of the sphere around the box.
float m3dBoundNodeTriangleClassDiagonal2(const AABB& b) { return (b.GetMax() - b.GetMin()).magsquared(); }

struct Split {
    float cost = 0.0f;
    std::vector<IndexedTriangle> lower;
    std::vector<IndexedTriangle> upper;
};

// Sorts the triangles along one axis and cuts the order in the middle. The cost is the sum of the
// two halves' box radii, so compact halves win. With n of at least 2 neither half is empty; n = 3
// puts one triangle in lower and two in upper.
void evaluateSplit(const std::vector<IndexedTriangle>& tris, int axis, Split& out) {
    const uint32_t n = static_cast<uint32_t>(tris.size());
    std::vector<float> keys(n);
    for (uint32_t i = 0; i < n; ++i) {
        const IndexedTriangle& t = tris[i];
        const float a = t.p0[axis], b = t.p1[axis], c = t.p2[axis];
        // Smallest plus largest coordinate is twice the centre of the extent, and the factor does
        // not change the order. Corners at 1, 2 and 5 give key 6 for centre 3.
        keys[i] = std::min(a, std::min(b, c)) + std::max(a, std::max(b, c));
    }
    RadixSort sorter;
    // The ranks are read through a pointer obtained from the sorter, so the sorter has to outlive
    // the loop below.
    const uint32_t* ranks = sorter.sortFloats(keys.data(), n).getRanks();
    const uint32_t half = n / 2;
    out.lower.reserve(half);
    out.upper.reserve(n - half);
    AABB lowerBox, upperBox;
    for (uint32_t i = 0; i < n; ++i) {
        const IndexedTriangle& t = tris[ranks[i]];
        std::vector<IndexedTriangle>& side = i < half ? out.lower : out.upper;
        AABB& box = i < half ? lowerBox : upperBox;
        side.push_back(t);
        box.ExpandBy(t.p0);
        box.ExpandBy(t.p1);
        box.ExpandBy(t.p2);
    }
    out.cost = lowerBox.Radius() + upperBox.Radius();
}

// Swapping with an empty temporary gives the storage back; clear() would keep the capacity.
void release(std::vector<IndexedTriangle>& v) { std::vector<IndexedTriangle>().swap(v); }

}  // namespace

RayTriangle RayTriangle::fromIndexed(const IndexedTriangle& t) {
    RayTriangle r;
    r.origin = t.p0;
    r.edge1 = t.p1 - t.p0;
    r.edge2 = t.p2 - t.p0;
    const Point3D& e1 = r.edge1;
    const Point3D& e2 = r.edge2;
    r.normal.set(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    r.index = t.index;
    return r;
}

// Corners are rebuilt by adding the edges back, so p1 and p2 may differ from the originals in the
// last bits.
IndexedTriangle RayTriangle::toIndexed() const {
    IndexedTriangle t;
    t.p0 = origin;
    t.p1 = origin + edge1;
    t.p2 = origin + edge2;
    t.index = index;
    return t;
}

// Solves for the hit point with u, v and t all left multiplied by |D . N|, so the only division
// comes after every rejection. For corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,1)
// along (0,0,-2), det becomes 2, u and v are 0.5 and t is 1, which puts the hit at parameter 0.5,
// point (0.25,0.25,0).
bool RayTriangle::intersectTriangle(const Ray& ray, Point3D& hit) const {
    const Point3D& d = ray.direction;
    float det = d.dot(normal);
    float s;
    if (det > kParallelThreshold) {
        s = 1.0f;
    } else if (det < -kParallelThreshold) {
        // Seen from the other side all the terms change sign; s turns them back so that one set of
        // comparisons serves both windings.
        s = -1.0f;
        det = -det;
    } else {
        return false;
    }
    const Point3D sv = ray.origin - origin;
    const float u = s * d.dot(sv.cross(edge2));
    // The comparisons are written negated so that a NaN fails them and counts as a miss.
    if (!(u >= 0.0f)) return false;
    const float v = s * d.dot(edge1.cross(sv));
    if (!(v >= 0.0f) || !(u + v <= det)) return false;
    const float t = -s * normal.dot(sv);
    if (!(t >= 0.0f)) return false;
    hit = ray.origin + d * (t / det);
    return true;
}

bool RayTriangle::hitsTriangle(const Ray& ray) const {
    Point3D unused;
    return intersectTriangle(ray, unused);
}

Node::M3DBoundNodeTriangleClass(Node* parent) : parent_(parent) {}

// The leaf triangle and both subtrees are owned; the parent link is not.
Node::~M3DBoundNodeTriangleClass() {
    delete triangle_;
    bound_tree::deleteSubtrees(left_, right_, &Node::left_, &Node::right_);
}

// Sets the triangle only. The caller has to grow bound_ itself.
void Node::makeLeaf(const IndexedTriangle& triangle) {
    triangle_ = new RayTriangle(RayTriangle::fromIndexed(triangle));
}

// Recursion is harmless here because the halves differ by at most one triangle: 1000 triangles
// give about ten levels below the root. The node must be empty, since the child pointers are
// overwritten without freeing what they held.
void Node::addContentContainer(std::vector<IndexedTriangle>& triangles) {
    const size_t n = triangles.size();
    if (n == 0) return;
    if (n == 1) {
        bound_.ExpandBy(triangles[0].p0);
        bound_.ExpandBy(triangles[0].p1);
        bound_.ExpandBy(triangles[0].p2);
        makeLeaf(triangles[0]);
        return;
    }
    auto splits = std::make_unique<Split[]>(3);
    for (int axis = 0; axis < 3; ++axis) evaluateSplit(triangles, axis, splits[axis]);
    // The three candidate splits hold copies, so the input can go before the recursion to keep the
    // memory peak down.
    release(triangles);
    left_ = new Node(this);
    right_ = new Node(this);
    int win;
    // Ties go to the lower axis: costs 2, 2, 5 pick axis 0, while 3, 3, 2 pick axis 2.
    if (splits[0].cost <= splits[1].cost && splits[0].cost <= splits[2].cost) {
        win = 0;
    } else if (splits[1].cost <= splits[2].cost) {
        win = 1;
    } else {
        win = 2;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == win) continue;
        release(splits[axis].lower);
        release(splits[axis].upper);
    }
    left_->addContentContainer(splits[win].lower);
    // The recursive call empties lists of two or more itself; this covers the list of one, which
    // it leaves alone.
    release(splits[win].lower);
    right_->addContentContainer(splits[win].upper);
    release(splits[win].upper);
    bound_.ExpandBy(left_->bound_);
    bound_.ExpandBy(right_->bound_);
}

// Grows each box on the way down, so the path to the new leaf already covers the triangle when it
// is attached. No rebalancing takes place, so depth depends on insertion order.
void Node::addContent(const IndexedTriangle& triangle) {
    const AABB box = triangleBox(triangle);
    Node* node = this;
    for (;;) {
        node->bound_.ExpandBy(box);
        if (node->hasChildren()) {
            AABB grownLeft = node->left_->bound_;
            grownLeft.ExpandBy(box);
            AABB grownRight = node->right_->bound_;
            grownRight.ExpandBy(box);
            // Growth is measured in squared radius. If the left squared diagonal goes from 4 to 12
            // and the right from 16 to 20, the growths are 2 and 1 and the triangle goes right;
            // equal growth goes right too.
            const float growLeft = m3dBoundNodeTriangleClassDiagonal2(grownLeft) * 0.25f -
                                   m3dBoundNodeTriangleClassDiagonal2(node->left_->bound_) * 0.25f;
            const float growRight = m3dBoundNodeTriangleClassDiagonal2(grownRight) * 0.25f -
                                    m3dBoundNodeTriangleClassDiagonal2(node->right_->bound_) * 0.25f;
            node = growLeft < growRight ? node->left_ : node->right_;
            continue;
        }
        if (!node->triangle_) {
            node->makeLeaf(triangle);
            return;
        }
        // A full leaf turns into an inner node: its triangle is copied out, moved to the left
        // child and deleted here, because the walks rely on a node never having both a triangle
        // and children.
        const IndexedTriangle held = node->triangle_->toIndexed();
        node->left_ = new Node(node);
        node->right_ = new Node(node);
        delete node->triangle_;
        node->triangle_ = nullptr;
        // Both children are fresh, so each insertion ends in one step.
        node->left_->bound_.ExpandBy(triangleBox(held));
        node->left_->makeLeaf(held);
        node->right_->bound_.ExpandBy(box);
        node->right_->makeLeaf(triangle);
        return;
    }
}

// Appends in left-to-right leaf order without clearing the list; pushing right first makes left
// come off the stack first.
void Node::getContent(std::vector<IndexedTriangle>& out) const {
    WalkStack<const Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        if (n->triangle_) out.push_back(n->triangle_->toIndexed());
        if (n->hasChildren()) {
            stack.push(n->right_);
            stack.push(n->left_);
        }
    }
}

// Any-hit query that stops at the first triangle struck, not the nearest. Leaves go straight to
// the triangle test, without a box test before it.
bool Node::raycast(const Ray& ray) const {
    WalkStack<const Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        if (n->triangle_) {
            if (n->triangle_->hitsTriangle(ray)) return true;
            continue;
        }
        if (!n->hasChildren() || !rayIntersectsAABB(ray, n->bound_)) continue;
        stack.push(n->right_);
        stack.push(n->left_);
    }
    return false;
}

// The outputs are written only when something was hit, and the normal comes back unnormalised.
bool Node::closestHit(const Ray& ray, Point3D& hit, Point3D& normal, int32_t& index) const {
    // Left before right, and a later hit at an equal distance replaces an
    // earlier one: the right subtree wins ties, at every level alike.
    const float dirLen2 = ray.direction.magsquared();
    float best = FLT_MAX;
    const RayTriangle* bestTri = nullptr;
    Point3D bestHit;
    WalkStack<const Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        if (n->isEmpty()) continue;
        const float entry = rayEntry(ray, n->bound_);
        if (entry < 0.0f) continue;
        // A box that starts beyond the best hit cannot hold a nearer one; the
        // margin keeps equal-distance hits in play under rounding.
        if (bestTri && entry * entry * dirLen2 > best * 1.0001f + 1e-12f) continue;
        if (n->triangle_) {
            Point3D p;
            if (n->triangle_->intersectTriangle(ray, p)) {
                // Squared distance, so the box entry above, a ray parameter, is squared and
                // multiplied by the squared direction length before the two are compared.
                const float d2 = p.dist2(ray.origin);
                if (!bestTri || d2 <= best) {
                    best = d2;
                    bestTri = n->triangle_;
                    bestHit = p;
                }
            }
            continue;
        }
        stack.push(n->right_);
        stack.push(n->left_);
    }
    if (!bestTri) return false;
    hit = bestHit;
    normal = bestTri->normal;
    index = bestTri->index;
    return true;
}

bool Node::raycast(const Ray& ray, Point3D& hit, Point3D& normal) const {
    int32_t unused = 0;
    return closestHit(ray, hit, normal, unused);
}

bool Node::raycast(const Ray& ray, Point3D& hit, Point3D& normal, int32_t& index) const {
    return closestHit(ray, hit, normal, index);
}

bool Node::raycastNoBackFace(const Ray& ray) const {
    WalkStack<const Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        if (n->triangle_) {
            // Only a triangle whose normal points against the ray ends the walk; one struck from
            // behind is passed over and the search goes on.
            if (n->triangle_->hitsTriangle(ray) && ray.direction.dot(n->triangle_->normal) < 0.0f) return true;
            continue;
        }
        if (!n->hasChildren() || !rayIntersectsAABB(ray, n->bound_)) continue;
        stack.push(n->right_);
        stack.push(n->left_);
    }
    return false;
}

// Climbs from this node to the root and tests at each level just the subtrees not yet covered. The
// from node marks the child already done; null tests both.
bool Node::raycastReverse(const Ray& ray, const Node* from) const {
    for (const Node* n = this; n; from = n, n = n->parent_) {
        if (n->triangle_) {
            if (n->triangle_->hitsTriangle(ray)) return true;
        } else if (n->hasChildren()) {
            if (n->left_ != from && n->left_->raycast(ray)) return true;
            if (n->right_ != from && n->right_->raycast(ray)) return true;
        }
    }
    return false;
}

// Stops at the first level with a hit, so the result is the nearest one within that subtree, not
// necessarily within the whole tree.
bool Node::raycastReverse(const Ray& ray, Point3D& hit, Point3D& normal, const Node* from) const {
    for (const Node* n = this; n; from = n, n = n->parent_) {
        if (n->triangle_) {
            Point3D p;
            if (n->triangle_->intersectTriangle(ray, p)) {
                hit = p;
                normal = n->triangle_->normal;
                return true;
            }
        } else if (n->hasChildren()) {
            if (n->left_ != from && n->left_->raycast(ray, hit, normal)) return true;
            if (n->right_ != from && n->right_->raycast(ray, hit, normal)) return true;
        }
    }
    return false;
}

// Visits all the leaves without pruning. The box is rebuilt from the triangle, so padding from
// addEpsilon has no effect, and a point inside a box scores 0.
float Node::getNearestTriangle(const Point3D& point, int32_t& index) const {
    float best = FLT_MAX;
    bool found = false;
    int32_t bestIndex = 0;
    WalkStack<const Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        if (n->triangle_) {
            const AABB box = triangleBox(n->triangle_->toIndexed());
            const float d2 = box.ClosestPointOnAABB(point).dist2(point);
            // Visited left first, so "<=" hands ties to the right.
            if (!found || d2 <= best) {
                best = d2;
                bestIndex = n->triangle_->index;
                found = true;
            }
            continue;
        }
        if (n->hasChildren()) {
            stack.push(n->right_);
            stack.push(n->left_);
        }
    }
    if (found) index = bestIndex;
    return best;
}

// The result may be an inner node when the point falls in the gap between its children. The
// incoming depth is the starting count: with 0, a point held by the root alone yields 1. Outside
// the root box the result is null and depth stays unchanged.
const Node* Node::getLeaf(const Point3D& point, int& depth) const {
    struct Item {
        const Node* node;
        int depth;
    };
    // The deepest node that holds the point and none of whose children does;
    // among equally deep ones the first in left-first order.
    const Node* best = nullptr;
    int bestDepth = 0;
    WalkStack<Item> stack;
    stack.push({this, depth});
    while (!stack.empty()) {
        const Item it = stack.pop();
        const Node* n = it.node;
        if (!n->bound_.Contains(point)) continue;
        const int d = it.depth + 1;
        bool childHolds = false;
        if (n->hasChildren()) {
            childHolds = n->left_->bound_.Contains(point) || n->right_->bound_.Contains(point);
            stack.push({n->right_, d});
            stack.push({n->left_, d});
        }
        if (!childHolds && (!best || d > bestDepth)) {
            best = n;
            bestDepth = d;
        }
    }
    if (best) depth = bestDepth;
    return best;
}

// Pads the boxes by the amount on all sides; repeated calls add up, and a negative amount is
// ignored.
void Node::addEpsilon(float amount) {
    if (amount < 0.0f) return;
    const Point3D e(amount, amount, amount);
    WalkStack<Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        Node* n = stack.pop();
        if (n->isEmpty()) return;
        n->bound_.ExpandBy(n->bound_.GetMax() + e);
        n->bound_.ExpandBy(n->bound_.GetMin() - e);
        if (n->hasChildren()) {
            stack.push(n->right_);
            stack.push(n->left_);
        }
    }
}

// Adds leaf boxes only, so space shared by overlapping leaves counts more than once.
float Node::getVolumeSum() const {
    float sum = 0.0f;
    WalkStack<const Node*> stack;
    stack.push(this);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        if (n->triangle_) {
            sum += n->bound_.Volume();
        } else if (n->hasChildren()) {
            // Right first, as the sum is formed.
            stack.push(n->left_);
            stack.push(n->right_);
        }
    }
    return sum;
}

// Counts nodes on the longest path, so a lone node gives 1 even when empty.
int Node::getDepth() const {
    struct Item {
        const Node* node;
        int depth;
    };
    int deepest = 0;
    WalkStack<Item> stack;
    stack.push({this, 1});
    while (!stack.empty()) {
        const Item it = stack.pop();
        if (it.depth > deepest) deepest = it.depth;
        if (it.node->hasChildren()) {
            stack.push({it.node->right_, it.depth + 1});
            stack.push({it.node->left_, it.depth + 1});
        }
    }
    return deepest;
}

// With levels 1 the root draws two links and its children draw their boxes. A leaf met before the
// count reaches zero draws nothing, and a negative count never reaches zero, so the walk goes down
// to the leaves.
void Node::debugDraw(AbstractPrimitives* primitives, int levels) const {
    if (!primitives) return;
    static const RGBA_float kLeafColour(1.0f, 1.0f, 0.0f, 1.0f);
    static const RGBA_float kLevelColour(0.0f, 1.0f, 0.0f, 1.0f);
    static const RGBA_float kLinkColour(0.0f, 0.0f, 1.0f, 1.0f);
    struct Item {
        const Node* node;
        int levels;
    };
    WalkStack<Item> stack;
    stack.push({this, levels});
    while (!stack.empty()) {
        const Item it = stack.pop();
        const Node* n = it.node;
        if (n->triangle_ && it.levels <= 0) {
            primitives->drawAABB(n->bound_, kLeafColour, false);
            continue;
        }
        if (n->hasChildren() && it.levels == 0) {
            primitives->drawAABB(n->bound_, kLevelColour, false);
            continue;
        }
        if (!n->hasChildren()) continue;
        const Point3D c = n->bound_.GetCenter();
        primitives->drawVector(c, n->left_->bound_.GetCenter() - c, kLinkColour, 1.0f);
        primitives->drawVector(c, n->right_->bound_.GetCenter() - c, kLinkColour, 1.0f);
        stack.push({n->right_, it.levels - 1});
        stack.push({n->left_, it.levels - 1});
    }
}
