#include "Tarvisk/powerups/PowerupBoundingTree.h"

#include <algorithm>

#include "Tarvisk/powerups/PowerUp.h"

namespace {

AABB grown(const AABB& a, const AABB& b) {
    AABB r(a);
    r.ExpandBy(b);
    return r;
}

float diagonal2(const AABB& b) { return (b.GetMax() - b.GetMin()).magsquared(); }

}  // namespace

PowerupBoundingTree::Node::Node(PowerUp* p) : payload(p) {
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
        const float gr = (diagonal2(grown(node.right->box, b)) - diagonal2(node.right->box)) * 0.25f;
        insertAt(gl < gr ? *node.left : *node.right, powerup);
    } else if (!node.payload) {
        node.payload = powerup;
    } else {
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
    refitAt(*node.left);
    refitAt(*node.right);
    node.box = node.left->box;
    node.box.ExpandBy(node.right->box);
}

void PowerupBoundingTree::rebuild(std::vector<PowerUp*> powerups) {
    powerups.erase(std::remove(powerups.begin(), powerups.end(), nullptr), powerups.end());
    flatStale_ = true;
    root_ = powerups.empty() ? nullptr : build(powerups.begin(), powerups.end());
}

std::unique_ptr<PowerupBoundingTree::Node> PowerupBoundingTree::build(std::vector<PowerUp*>::iterator first,
                                                                      std::vector<PowerUp*>::iterator last) {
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
    const Point3D& lo = box.GetMin();
    const Point3D& hi = box.GetMax();
    const FlatNode* nodes = flat_.data();
    const uint32_t n = static_cast<uint32_t>(flat_.size());
    for (uint32_t i = 0; i < n;) {
        const FlatNode& node = nodes[i];
        // Touching boxes overlap.
        if (node.min[0] <= hi.x && lo.x <= node.max[0] && node.min[1] <= hi.y && lo.y <= node.max[1] &&
            node.min[2] <= hi.z && lo.z <= node.max[2]) {
            if (node.payload) out.push_back(node.payload);
            ++i;
        } else {
            i = node.skip;
        }
    }
}

void PowerupBoundingTree::flatten() const {
    flat_.clear();
    if (root_) flattenAt(*root_, flat_);
    flatStale_ = false;
}

void PowerupBoundingTree::flattenAt(const Node& node, std::vector<FlatNode>& out) {
    const size_t at = out.size();
    const Point3D& mn = node.box.GetMin();
    const Point3D& mx = node.box.GetMax();
    out.push_back(FlatNode{{mn.x, mn.y, mn.z}, {mx.x, mx.y, mx.z}, node.payload, 0});
    if (!node.isLeaf()) {
        flattenAt(*node.left, out);
        flattenAt(*node.right, out);
    }
    out[at].skip = static_cast<uint32_t>(out.size());
}
