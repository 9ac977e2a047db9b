/*
 * Builds a binary tree in which each leaf holds one node and each inner box encloses its two
 * children. Building tries a split at the middle of the order along each axis and keeps the one
 * whose halves have the smallest boxes. Queries walk down from the root and skip a whole subtree
 * once its box misses the position. The boxes are copies made while building, so nodes whose
 * bounds change need a new build, and the tree does not own the nodes it points to.
 */
#include "Tarvisk/players/ai/AiNodeTree.h"

#include "Kernel/RadixSort.h"
#include "Renderer/AbstractPrimitives.h"
#include "Tarvisk/players/ai/AiNodeData.h"

namespace {
const RGBA_float kLeafColour(0.0f, 1.0f, 0.0f, 1.0f);
const RGBA_float kInnerColour(0.0f, 0.5f, 0.5f, 1.0f);
const RGBA_float kLinkColour(0.0f, 0.0f, 1.0f, 1.0f);
constexpr float kLinkWidth = 1.0f;

bool holds(const AABB& box, float x, float z) {
    return box.GetMin().x <= x && x <= box.GetMax().x && box.GetMin().z <= z && z <= box.GetMax().z;
}
}  // namespace

float splitNodesByKey(const std::function<float(const AiNodeData&)>& key, const std::vector<AiNodeData*>& items,
                      std::vector<AiNodeData*>& first, std::vector<AiNodeData*>& second) {
    first.clear();
    second.clear();
    const uint32_t n = static_cast<uint32_t>(items.size());
    std::vector<float> keys(n);
    for (uint32_t i = 0; i < n; ++i) keys[i] = key(*items[i]);
    RadixSort sorter;
    const uint32_t* ranks = sorter.sortFloats(keys.data(), n).getRanks();
    AABB firstBox, secondBox;
    // ranks[r] is the index in items of the r-th smallest key. With 5 items, n / 2 is 2, so two go
    // to the first half and three to the second.
    for (uint32_t r = 0; r < n; ++r) {
        AiNodeData* item = items[ranks[r]];
        if (r < n / 2) {
            first.push_back(item);
            firstBox.ExpandBy(item->getBound());
        } else {
            second.push_back(item);
            secondBox.ExpandBy(item->getBound());
        }
    }
    return firstBox.Radius() + secondBox.Radius();
}

// An empty list leaves a node without item or children. From two items on, both halves get at
// least one, so the recursion always ends in single-item leaves.
void AiNodeTreeNode::build(const std::vector<AiNodeData*>& items) {
    if (items.empty()) return;
    if (items.size() == 1) {
        bound_.ExpandBy(items[0]->getBound());
        radius_ = items[0]->getBound().Radius();
        item_ = items[0];
        return;
    }
    std::vector<AiNodeData*> halves[3][2];
    float costs[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Nodes are ordered by the middle of their box on the axis. Height takes part in the
        // choice of split although queries ignore it.
        const auto centre = [axis](const AiNodeData& node) {
            return (node.getBound().GetMin()[axis] + node.getBound().GetMax()[axis]) * 0.5f;
        };
        costs[axis] = splitNodesByKey(centre, items, halves[axis][0], halves[axis][1]);
    }
    // Ties go to the lower axis: costs of 5, 5, 7 choose axis 0, and 7, 5, 5 choose axis 1.
    int chosen = 2;
    if (costs[0] <= costs[1] && costs[0] <= costs[2])
        chosen = 0;
    else if (costs[1] <= costs[0] && costs[1] <= costs[2])
        chosen = 1;
    left_ = std::make_unique<AiNodeTreeNode>(this);
    right_ = std::make_unique<AiNodeTreeNode>(this);
    // The children are built before the parent's box and radius, which are derived from theirs.
    left_->build(halves[chosen][0]);
    right_->build(halves[chosen][1]);
    bound_.ExpandBy(left_->bound_);
    bound_.ExpandBy(right_->bound_);
    // This is the largest radius of any single node's box below, not the radius of bound_.
    radius_ = std::max(left_->radius_, right_->radius_);
}

void AiNodeTreeNode::query(float x, float z, std::vector<AiNodeData*>& out) const {
    // The second child is walked in the loop, so the depth of the recursion
    // is that of first children only.
    for (const AiNodeTreeNode* node = this; node; node = node->right_.get()) {
        // Ends only this call; a caller that was walking a first child goes on with its second.
        if (!holds(node->bound_, x, z)) return;
        if (node->item_ && node->item_->contains(x, z)) out.push_back(node->item_);
        // Inner nodes have both children, so a missing left child marks a leaf or an empty root.
        if (!node->left_) return;
        node->left_->query(x, z, out);
    }
}

void AiNodeTreeNode::debugDraw(AbstractPrimitives* primitives) const {
    for (const AiNodeTreeNode* node = this; node; node = node->right_.get()) {
        if (node->item_) {
            primitives->drawAABB(node->bound_, kLeafColour, false);
            return;
        }
        if (!node->left_) return;
        primitives->drawAABB(node->bound_, kInnerColour, false);
        const Point3D centre = node->bound_.GetCenter();
        primitives->drawVector(centre, node->left_->bound_.GetCenter() - centre, kLinkColour, kLinkWidth);
        primitives->drawVector(centre, node->right_->bound_.GetCenter() - centre, kLinkColour, kLinkWidth);
        node->left_->debugDraw(primitives);
    }
}

void AiNodeTree::build(const std::vector<AiNodeData*>& items) {
    root_ = std::make_unique<AiNodeTreeNode>();
    root_->build(items);
    count_ = static_cast<int32_t>(items.size());
}

// True means that the tree was searched, not that something was hit. Hits are appended, so a
// caller reusing the vector must clear it.
bool AiNodeTree::query(float x, float z, std::vector<AiNodeData*>& out) const {
    if (!root_ || count_ < 1) return false;
    root_->query(x, z, out);
    return true;
}

void AiNodeTree::debugDraw(AbstractPrimitives* primitives) const {
    if (root_ && primitives) root_->debugDraw(primitives);
}
