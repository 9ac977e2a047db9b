// A binary bounding-volume hierarchy over items that each have a box, a far
// distance and a ground-plane shape: filled in bulk (median splits along the
// cheapest axis) or one item at a time, emptied one item at a time with the
// emptied branch collapsed into its parent, and asked which items cover a
// ground point or which are near enough to a camera and in its view.
//
// The item type is a pointer to an object with getBound() (its AABB),
// getFarDistance(), contains(float x, float z) and a virtual destructor.
// The scene owns its nodes; clear(true) also deletes the items, while
// remove() never does.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/RadixSort.h"
#include "Graphics/cameras/AbstractCamera.h"

namespace hirachical_scene {

// Whether a box admits a ground point; the y extent is ignored and the bounds
// are inclusive (NaN is never admitted).
inline bool admits(const AABB& box, float x, float z) {
    return box.GetMin().x <= x && x <= box.GetMax().x && box.GetMin().z <= z && z <= box.GetMax().z;
}

// Distance from a position to the nearest point of a box; an empty box is
// infinitely far.
inline float distanceTo(const AABB& box, const Point3D& p) {
    if (!box.IsValid()) return FLT_MAX;
    Point3D nearest;
    for (int a = 0; a < 3; ++a) nearest[a] = std::max(box.GetMin()[a], std::min(p[a], box.GetMax()[a]));
    return std::sqrt(nearest.dist2(p));
}

inline bool encloses(const AABB& outer, const AABB& inner) {
    for (int a = 0; a < 3; ++a) {
        if (!(outer.GetMin()[a] <= inner.GetMin()[a] && inner.GetMax()[a] <= outer.GetMax()[a])) return false;
    }
    return true;
}

}  // namespace hirachical_scene

template <typename Item>
class HirachicalSceneNode {
public:
    HirachicalSceneNode() = default;
    explicit HirachicalSceneNode(Item item) : item_(item) {
        bound_.ExpandBy(item->getBound());
        far_distance_ = item->getFarDistance();
    }
    HirachicalSceneNode(const HirachicalSceneNode&) = delete;
    HirachicalSceneNode& operator=(const HirachicalSceneNode&) = delete;
    // Deletes the subtree below, never the items.
    ~HirachicalSceneNode() { clear(false); }

    Item getItem() const { return item_; }
    HirachicalSceneNode* getFirstChild() const { return first_child_; }
    HirachicalSceneNode* getSecondChild() const { return second_child_; }
    const AABB& getBound() const { return bound_; }
    float getFarDistance() const { return far_distance_; }
    bool isLeaf() const { return first_child_ == nullptr; }

    void build(const std::vector<Item>& items) {
        if (items.empty()) return;
        if (items.size() == 1) {
            bound_.ExpandBy(items.front()->getBound());
            far_distance_ = items.front()->getFarDistance();
            item_ = items.front();
            return;
        }
        std::vector<Item> left[3], right[3];
        float cost[3];
        for (int axis = 0; axis < 3; ++axis) cost[axis] = splitByAxis(axis, items, left[axis], right[axis]);
        int best = 0;
        for (int axis = 1; axis < 3; ++axis) {
            if (cost[axis] < cost[best]) best = axis;
        }
        first_child_ = new HirachicalSceneNode();
        second_child_ = new HirachicalSceneNode();
        first_child_->build(left[best]);
        second_child_->build(right[best]);
        bound_.ExpandBy(first_child_->bound_);
        bound_.ExpandBy(second_child_->bound_);
        far_distance_ = std::max(first_child_->far_distance_, second_child_->far_distance_);
    }

    // Median split along one axis by box centres, keeping the list order
    // among equal centres; the cost is the sum of the two halves' radii.
    static float splitByAxis(int axis, const std::vector<Item>& items, std::vector<Item>& left,
                             std::vector<Item>& right) {
        const uint32_t n = static_cast<uint32_t>(items.size());
        const uint32_t half = n / 2;
        std::vector<float> centres(n);
        for (uint32_t k = 0; k < n; ++k) {
            const AABB& box = items[k]->getBound();
            centres[k] = (box.GetMin()[axis] + box.GetMax()[axis]) * 0.5f;
        }
        RadixSort sorter;
        const uint32_t* ranks = sorter.sortFloats(centres.data(), n).getRanks();
        left.clear();
        right.clear();
        AABB leftBox, rightBox;
        for (uint32_t k = 0; k < n; ++k) {
            Item item = items[ranks[k]];
            if (k < half) {
                left.push_back(item);
                leftBox.ExpandBy(item->getBound());
            } else {
                right.push_back(item);
                rightBox.ExpandBy(item->getBound());
            }
        }
        return leftBox.Radius() + rightBox.Radius();
    }

    void insert(Item item) {
        HirachicalSceneNode* node = this;
        const AABB& box = item->getBound();
        const float far = item->getFarDistance();
        while (true) {
            node->bound_.ExpandBy(box);
            node->far_distance_ = std::max(node->far_distance_, far);
            if (!node->isLeaf()) {
                const float firstGrowth = growth(node->first_child_->bound_, box);
                const float secondGrowth = growth(node->second_child_->bound_, box);
                node = secondGrowth > firstGrowth ? node->first_child_ : node->second_child_;
                continue;
            }
            if (node->item_ == nullptr) {
                node->item_ = item;
            } else {
                node->first_child_ = new HirachicalSceneNode(node->item_);
                node->second_child_ = new HirachicalSceneNode(item);
                node->item_ = nullptr;
            }
            return;
        }
    }

    // (removed, emptied): an emptied leaf is collapsed by its parent, which
    // takes over the sibling's item or children.
    std::pair<bool, bool> remove(Item item) {
        if (isLeaf()) {
            if (item_ != item || item_ == nullptr) return {false, false};
            item_ = nullptr;
            bound_.Reset();
            return {true, true};
        }
        const AABB& box = item->getBound();
        if (hirachical_scene::encloses(first_child_->bound_, box)) {
            const auto [removed, emptied] = first_child_->remove(item);
            if (removed) {
                if (emptied) collapseInto(first_child_, second_child_);
                return {true, false};
            }
        }
        if (hirachical_scene::encloses(second_child_->bound_, box)) {
            const auto [removed, emptied] = second_child_->remove(item);
            if (removed) {
                if (emptied) collapseInto(second_child_, first_child_);
                return {true, false};
            }
        }
        return {false, false};
    }

    void query(float x, float z, std::list<Item>& out) const {
        for (const HirachicalSceneNode* node = this; node != nullptr; node = node->second_child_) {
            if (!hirachical_scene::admits(node->bound_, x, z)) return;
            if (node->item_ != nullptr && node->item_->contains(x, z)) out.push_back(node->item_);
            if (node->first_child_ == nullptr) return;
            node->first_child_->query(x, z, out);
        }
    }

    void queryVisible(const AbstractCamera* camera, float farScale, std::list<Item>& out) const {
        visitVisible(camera, camera->getPosition(), farScale,
                     [&out](const HirachicalSceneNode* leaf) { out.push_back(leaf->item_); });
    }

    // Calls visit with every leaf whose item is near enough (its far distance
    // times farScale) and whose branch the camera sees: a branch beyond its
    // far bound or outside the view is skipped; one fully in view, or a leaf,
    // is taken without further view tests.
    template <typename Visit>
    void visitVisible(const AbstractCamera* camera, const Point3D& position, float farScale, Visit&& visit) const {
        for (const HirachicalSceneNode* node = this; node != nullptr; node = node->second_child_) {
            if (hirachical_scene::distanceTo(node->bound_, position) > node->far_distance_ * farScale) return;
            const AbstractCamera::CullResult cull = camera->AABBInFrustum(node->bound_);
            if (cull == AbstractCamera::CULL_OUTSIDE) return;
            if (cull == AbstractCamera::CULL_INSIDE || node->item_ != nullptr) {
                node->visitInRange(position, farScale, visit);
                return;
            }
            if (node->first_child_ == nullptr) return;
            node->first_child_->visitVisible(camera, position, farScale, visit);
        }
    }

    // Every item of the subtree within its far distance times farScale.
    void collectInRange(const Point3D& position, float farScale, std::list<Item>& out) const {
        visitInRange(position, farScale, [&out](const HirachicalSceneNode* leaf) { out.push_back(leaf->item_); });
    }

    template <typename Visit>
    void visitInRange(const Point3D& position, float farScale, Visit&& visit) const {
        for (const HirachicalSceneNode* node = this; node != nullptr; node = node->second_child_) {
            if (node->item_ != nullptr) {
                if (node->item_->getFarDistance() * farScale >
                    hirachical_scene::distanceTo(node->item_->getBound(), position)) {
                    visit(node);
                }
                return;
            }
            if (hirachical_scene::distanceTo(node->bound_, position) > node->far_distance_ * farScale) return;
            if (node->first_child_ == nullptr) return;
            node->first_child_->visitInRange(position, farScale, visit);
        }
    }

    // Deletes the item (when asked) and every node below; the node is left
    // without item and children. Iterative, so a long insertion chain cannot
    // exhaust the stack.
    void clear(bool deleteItems) {
        std::vector<HirachicalSceneNode*> pending;
        const auto take = [&](HirachicalSceneNode* node) {
            if (deleteItems) delete node->item_;
            node->item_ = nullptr;
            if (node->first_child_ != nullptr) pending.push_back(node->first_child_);
            if (node->second_child_ != nullptr) pending.push_back(node->second_child_);
            node->first_child_ = node->second_child_ = nullptr;
        };
        take(this);
        while (!pending.empty()) {
            HirachicalSceneNode* node = pending.back();
            pending.pop_back();
            take(node);
            delete node;
        }
    }

private:
    static float growth(const AABB& child, const AABB& box) {
        AABB grown = child;
        grown.ExpandBy(box);
        return grown.Radius2() - child.Radius2();
    }

    // The emptied child goes; this node takes the sibling's content and keeps
    // its own box and far distance.
    void collapseInto(HirachicalSceneNode* emptied, HirachicalSceneNode* sibling) {
        delete emptied;
        item_ = sibling->item_;
        first_child_ = sibling->first_child_;
        second_child_ = sibling->second_child_;
        sibling->item_ = nullptr;
        sibling->first_child_ = sibling->second_child_ = nullptr;
        delete sibling;
    }

    Item item_ = nullptr;
    HirachicalSceneNode* first_child_ = nullptr;
    HirachicalSceneNode* second_child_ = nullptr;
    AABB bound_;
    float far_distance_ = 0.0f;
};

template <typename Item>
class HirachicalScene {
public:
    using Node = HirachicalSceneNode<Item>;

    HirachicalScene() = default;
    HirachicalScene(const HirachicalScene&) = delete;
    HirachicalScene& operator=(const HirachicalScene&) = delete;
    // Deletes the nodes; the items are deleted only by clear(true).
    ~HirachicalScene() { delete root_; }

    Node* getRoot() const { return root_; }
    int32_t getCount() const { return count_; }
    float getFarDistanceScale() const { return far_distance_scale_; }

    void insertList(const std::vector<Item>& items) {
        if (root_ == nullptr) root_ = new Node();
        if (root_->isLeaf() && root_->getItem() == nullptr) {
            root_->build(items);
        } else {
            // A bulk build would drop what the scene already holds.
            for (Item item : items) root_->insert(item);
        }
        count_ += static_cast<int32_t>(items.size());
    }

    void insert(Item item) {
        if (root_ == nullptr) {
            root_ = new Node(item);
        } else {
            root_->insert(item);
        }
        ++count_;
    }

    bool remove(Item item) {
        if (root_ == nullptr || (root_->isLeaf() && root_->getItem() == nullptr)) return false;
        if (!root_->remove(item).first) return false;
        --count_;
        return true;
    }

    bool query(float x, float z, std::list<Item>& out) const {
        if (root_ == nullptr || count_ < 1) return false;
        root_->query(x, z, out);
        return true;
    }

    void queryVisible(const AbstractCamera* camera, float farScale, std::list<Item>& out) const {
        if (root_ != nullptr && count_ > 0 && camera != nullptr) root_->queryVisible(camera, farScale, out);
    }

    // The leaves of the visible items, appended in visiting order.
    void collectVisibleDecals(const AbstractCamera* camera, float farScale, std::vector<const Node*>& out) const {
        if (root_ == nullptr || count_ < 1 || camera == nullptr) return;
        root_->visitVisible(camera, camera->getPosition(), farScale, [&out](const Node* leaf) { out.push_back(leaf); });
    }

    // Draws every visible item (decals) with its fade: the distance to its
    // box over its far distance, 0 at the decal and 1 at the far distance.
    void drawVisibleDecals(const AbstractCamera* camera, float farScale) const {
        if (root_ == nullptr || count_ < 1 || camera == nullptr) return;
        const Point3D position = camera->getPosition();
        root_->visitVisible(camera, position, farScale, [&position](const Node* leaf) {
            Item item = leaf->getItem();
            item->createRenderCommands(
                0, hirachical_scene::distanceTo(item->getBound(), position) / item->getFarDistance());
        });
    }

    void clear(bool deleteItems) {
        if (root_ != nullptr) {
            root_->clear(deleteItems);
            delete root_;
        }
        root_ = nullptr;
        count_ = 0;
    }

private:
    Node* root_ = nullptr;
    int32_t count_ = 0;
    float far_distance_scale_ = 1.0f;
};
