// A two-way tree of boxes over the AI nodes of a track, asked which nodes
// cover a ground position (x and z; height never matters).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Kernel/AABB.h"

class AbstractPrimitives;
class AiNodeData;

class AiNodeTreeNode {
public:
    AiNodeTreeNode() = default;
    explicit AiNodeTreeNode(AiNodeTreeNode* parent) : parent_(parent) {}
    AiNodeTreeNode(const AiNodeTreeNode&) = delete;
    AiNodeTreeNode& operator=(const AiNodeTreeNode&) = delete;

    void build(const std::vector<AiNodeData*>& items);
    // Appends, depth first, every item whose box holds (x, z), borders included.
    void query(float x, float z, std::vector<AiNodeData*>& out) const;
    void debugDraw(AbstractPrimitives* primitives) const;

    AiNodeData* item_ = nullptr;
    std::unique_ptr<AiNodeTreeNode> left_;
    std::unique_ptr<AiNodeTreeNode> right_;
    AABB bound_;
    float radius_ = 0.0f;
    AiNodeTreeNode* parent_ = nullptr;
};

// Ranks the items by key (stable among equal keys) and halves them, the
// first half the smaller; answers the sum of the two halves' box radii.
float splitNodesByKey(const std::function<float(const AiNodeData&)>& key, const std::vector<AiNodeData*>& items,
                      std::vector<AiNodeData*>& first, std::vector<AiNodeData*>& second);

class AiNodeTree {
public:
    // Builds a fresh tree over the items; a tree built before is dropped.
    void build(const std::vector<AiNodeData*>& items);
    // False when no node is indexed; otherwise appends the hits and answers true.
    bool query(float x, float z, std::vector<AiNodeData*>& out) const;
    void debugDraw(AbstractPrimitives* primitives) const;

    const AiNodeTreeNode* getRoot() const { return root_.get(); }
    int32_t getCount() const { return count_; }

private:
    std::unique_ptr<AiNodeTreeNode> root_;
    int32_t count_ = 0;
};
