/*
 * Keeps power-ups at the leaves of a binary tree of boxes and finds the ones a given box touches.
 * Inserts, removals and rebuilds work on the linked nodes and mark the flat copy stale; the next
 * query makes that copy again and tests its boxes four at a time with SSE. A node has either two
 * children and no payload, or no children and at most one power-up; an empty leaf remains only at
 * the root. A query writes mutable members although it is const, so two queries must not run on
 * one tree at the same time.
 */
#include "Tarvisk/powerups/PowerupBoundingTree.h"

#include <xmmintrin.h>

#include <algorithm>
#include <limits>

#include "Tarvisk/powerups/PowerUp.h"

namespace {

AABB grown(const AABB& a, const AABB& b) {
    AABB r(a);
    r.ExpandBy(b);
    return r;
}

float diagonal2(const AABB& b) { return (b.GetMax() - b.GetMin()).magsquared(); }

}  // namespace

PowerupBoundingTree::FlatNode PowerupBoundingTree::emptyFlatNode() {
    FlatNode node;
    // With min at +infinity and max at -infinity no finite query box passes the test, so an
    // unfilled slot is not followed. This matters because kNone also carries the kLeaf bit and
    // would be read as a huge index into flatPowerups_.
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 4; ++k) {
        node.minX[k] = node.minY[k] = node.minZ[k] = inf;
        node.maxX[k] = node.maxY[k] = node.maxZ[k] = -inf;
        node.child[k] = kNone;
    }
    return node;
}

void PowerupBoundingTree::setSlot(FlatNode& node, int k, const AABB& box, uint32_t child) {
    // An empty leaf keeps the empty box: nothing reaches it.
    if (child == kNone) return;
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    node.minX[k] = mn.x;
    node.minY[k] = mn.y;
    node.minZ[k] = mn.z;
    node.maxX[k] = mx.x;
    node.maxY[k] = mx.y;
    node.maxZ[k] = mx.z;
    node.child[k] = child;
}

PowerupBoundingTree::Node::Node(PowerUp* p) : payload(p) {
    // The box is a copy of the bounds at this moment; a power-up that moves later is covered again
    // after a refit or rebuild.
    if (p) box = p->getBounds();
}

void PowerupBoundingTree::insert(PowerUp* powerup) {
    if (!powerup) return;
    flatStale_ = true;
    if (!root_) {
        root_ = std::make_unique<Node>(powerup);
        return;
    }
    insertAt(*root_, powerup);
}

void PowerupBoundingTree::insertAt(Node& node, PowerUp* powerup) {
    const AABB& b = powerup->getBounds();
    node.box.ExpandBy(b);
    if (!node.isLeaf()) {
        // The child whose half-diagonal grows least takes it; a tie goes right.
        const float gl = (diagonal2(grown(node.left->box, b)) - diagonal2(node.left->box)) * 0.25f;
        // The growth compared is that of the squared half-diagonal, so large boxes weigh more: a
        // diagonal going from 10 to 11 scores (121 - 100) / 4 = 5.25, one going from 1 to 3 scores
        // 2 and is chosen.
        const float gr = (diagonal2(grown(node.right->box, b)) - diagonal2(node.right->box)) * 0.25f;
        insertAt(gl < gr ? *node.left : *node.right, powerup);
    } else if (!node.payload) {
        node.payload = powerup;
    } else {
        // A full leaf splits into two leaves, the old power-up on the left. The payload is cleared
        // last, because the left child is made from it.
        node.left = std::make_unique<Node>(node.payload);
        node.right = std::make_unique<Node>(powerup);
        node.payload = nullptr;
    }
}

void PowerupBoundingTree::remove(PowerUp* powerup) {
    if (!root_ || !powerup) return;
    flatStale_ = true;
    const AABB bounds = powerup->getBounds();
    bool found = false;
    // The first pass enters only children whose box contains the power-up's current bounds, which
    // spares most of the tree. If the root itself is the emptied leaf it stays, and the next
    // insert fills it.
    removeAt(*root_, powerup, bounds, true, found);
    // A power-up that moved out of the boxes it went in under is still found, by pointer.
    if (!found) removeAt(*root_, powerup, bounds, false, found);
    // Shrunk to what is left, so queries at the removed one's place no longer descend there.
    if (found) refit();
}

void PowerupBoundingTree::refit() {
    flatStale_ = true;
    if (root_) refitAt(*root_);
}

void PowerupBoundingTree::refitAt(Node& node) {
    if (node.isLeaf()) {
        node.box.Reset();
        if (node.payload) node.box = node.payload->getBounds();
        return;
    }
    // Children come first, since the parent's box is the union of their finished boxes.
    refitAt(*node.left);
    refitAt(*node.right);
    node.box = node.left->box;
    node.box.ExpandBy(node.right->box);
}

// Takes the list by value because build reorders it; the caller's own order is left as it was.
// Null entries go first, as build reads the bounds through each pointer.
void PowerupBoundingTree::rebuild(std::vector<PowerUp*> powerups) {
    powerups.erase(std::remove(powerups.begin(), powerups.end(), nullptr), powerups.end());
    flatStale_ = true;
    root_ = powerups.empty() ? nullptr : build(powerups.begin(), powerups.end());
}

std::unique_ptr<PowerupBoundingTree::Node> PowerupBoundingTree::build(std::vector<PowerUp*>::iterator first,
                                                                      std::vector<PowerUp*>::iterator last) {
    // The range must not be empty. Splitting by count rather than by position leaves both halves
    // filled, even when all centres coincide: 5 power-ups become 2 and 3, then 1 and 1, and 1 and
    // 2. So the recursion ends.
    if (last - first == 1) return std::make_unique<Node>(*first);
    AABB centres;
    centres.Reset();
    for (auto i = first; i != last; ++i) centres.ExpandBy((*i)->getBounds().GetCenter());
    const Point3D spread = centres.GetMax() - centres.GetMin();
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
    const auto middle = first + (last - first) / 2;
    std::nth_element(first, middle, last, [axis](const PowerUp* a, const PowerUp* b) {
        return a->getBounds().GetCenter()[axis] < b->getBounds().GetCenter()[axis];
    });
    auto node = std::make_unique<Node>(nullptr);
    node->left = build(first, middle);
    node->right = build(middle, last);
    node->box = node->left->box;
    node->box.ExpandBy(node->right->box);
    return node;
}

// The survivor arrives by value, so the parameter keeps the old child alive while its own children
// move up into the slots it came from. The box is not taken over and stays too large until the
// refit.
void PowerupBoundingTree::takeOver(Node& node, std::unique_ptr<Node> survivor) {
    node.payload = survivor->payload;
    node.left = std::move(survivor->left);
    node.right = std::move(survivor->right);
}

bool PowerupBoundingTree::removeAt(Node& node, PowerUp* powerup, const AABB& bounds, bool byBounds, bool& found) {
    if (node.isLeaf()) {
        if (node.payload != powerup) return false;
        node.payload = nullptr;
        node.box.Reset();
        found = true;
        return true;
    }
    // A true result means the child was itself the emptied leaf, so its sibling takes this node's
    // place. A hit deeper down returns false but sets `found`, which keeps the right branch from
    // being searched as well.
    if ((!byBounds || node.left->box.Contains(bounds)) && removeAt(*node.left, powerup, bounds, byBounds, found)) {
        node.left.reset();
        takeOver(node, std::move(node.right));
    } else if (!found && (!byBounds || node.right->box.Contains(bounds)) &&
               removeAt(*node.right, powerup, bounds, byBounds, found)) {
        node.right.reset();
        takeOver(node, std::move(node.left));
    }
    // The collapse happens one level above the emptied leaf only; the caller refits the boxes.
    return false;
}

void PowerupBoundingTree::query(const AABB& box, std::vector<PowerUp*>& out) const {
    if (flatStale_) flatten();
    if (flat_.empty()) return;
    const Point3D& lo = box.GetMin();
    const Point3D& hi = box.GetMax();
    const __m128 loX = _mm_set1_ps(lo.x), loY = _mm_set1_ps(lo.y), loZ = _mm_set1_ps(lo.z);
    const __m128 hiX = _mm_set1_ps(hi.x), hiY = _mm_set1_ps(hi.y), hiZ = _mm_set1_ps(hi.z);
    // Children go on the stack last first, so power-ups come out in the tree's left-to-right order.
    pending_.clear();
    pending_.push_back(0);
    while (!pending_.empty()) {
        const uint32_t at = pending_.back();
        pending_.pop_back();
        if (at & kLeaf) {
            // Clearing the top bit leaves the index: 0x80000005 is entry 5 of flatPowerups_.
            out.push_back(flatPowerups_[at & ~kLeaf]);
            continue;
        }
        // The aligned loads below need 16-byte addresses. The struct starts with an alignas(16)
        // array and its float arrays are 16 bytes each, so a smaller field put between them would
        // break the loads.
        const FlatNode& node = flat_[at];
        // Touching boxes overlap; an empty box (min above max) never does.
        __m128 hit = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(node.minX), hiX), _mm_cmple_ps(loX, _mm_load_ps(node.maxX)));
        hit = _mm_and_ps(
            hit, _mm_and_ps(_mm_cmple_ps(_mm_load_ps(node.minY), hiY), _mm_cmple_ps(loY, _mm_load_ps(node.maxY))));
        hit = _mm_and_ps(
            hit, _mm_and_ps(_mm_cmple_ps(_mm_load_ps(node.minZ), hiZ), _mm_cmple_ps(loZ, _mm_load_ps(node.maxZ))));
        const int mask = _mm_movemask_ps(hit);
        // Bit k of the mask stands for slot k. With slots 0 and 2 hit the mask is 5; child 2 is
        // pushed, then child 0, which is popped first.
        for (int k = 3; k >= 0; --k) {
            if (mask & (1 << k)) pending_.push_back(node.child[k]);
        }
    }
}

void PowerupBoundingTree::flatten() const {
    flat_.clear();
    flatPowerups_.clear();
    if (root_) {
        // The root's own box culls first, as before any child is looked at: the flat root holds it alone.
        flat_.push_back(emptyFlatNode());
        // The flat root is pushed before this call so that it has index 0, where query starts; its
        // slot can be filled only once the child's index is known.
        const uint32_t child = flattenAt(*root_);
        setSlot(flat_[0], 0, root_->box, child);
    }
    flatStale_ = false;
}

uint32_t PowerupBoundingTree::flattenAt(const Node& node) const {
    if (node.isLeaf()) {
        if (!node.payload) return kNone;
        flatPowerups_.push_back(node.payload);
        return kLeaf | static_cast<uint32_t>(flatPowerups_.size() - 1);
    }
    // The node's grandchildren, in order; a child that is a leaf stands for itself.
    const Node* below[4];
    // Ends between 2 and 4: a leaf on the left and an inner node on the right give 3, and the
    // fourth slot keeps its empty box.
    int count = 0;
    for (const Node* side : {node.left.get(), node.right.get()}) {
        if (side->isLeaf()) {
            below[count++] = side;
        } else {
            below[count++] = side->left.get();
            below[count++] = side->right.get();
        }
    }
    const uint32_t at = static_cast<uint32_t>(flat_.size());
    flat_.push_back(emptyFlatNode());
    for (int k = 0; k < count; ++k) {
        const uint32_t child = flattenAt(*below[k]);
        // Indexed again: the vector may have grown under the children.
        setSlot(flat_[at], k, below[k]->box, child);
    }
    return at;
}
