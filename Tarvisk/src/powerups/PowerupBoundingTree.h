// A binary tree of boxes over a listener's power-ups, so that a picker's box
// or a bullet's test box finds the power-ups it may touch without testing
// every one. Built once per level as power-ups come; a removal refits the
// boxes to the power-ups left. The tree holds plain pointers: the listener
// owns the power-ups. Queries walk a flat copy of the nodes, four children
// to a node, made again after each change, rather than chasing the nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Kernel/AABB.h"

class PowerUp;

class PowerupBoundingTree {
public:
    struct Node {
        explicit Node(PowerUp* p);
        bool isLeaf() const { return !left; }

        PowerUp* payload = nullptr;
        std::unique_ptr<Node> left;
        std::unique_ptr<Node> right;
        // Covers the boxes of the power-ups below (since the last refit, also where they were inserted).
        AABB box;
    };

    void insert(PowerUp* powerup);
    // Afterwards the tree holds no pointer to the power-up, even when it moved out of the boxes it was inserted
    // under (the listener destroys it right after).
    void remove(PowerUp* powerup);
    // Every box becomes the union of the current bounds of the power-ups below it (empty without any).
    void refit();
    // The tree made again over the given power-ups, halved at the median along the longest spread of their
    // positions at every level. Insertion one by one follows a row of power-ups into a chain as deep as the row
    // is long, whose queries then visit every node; this one is about log2(n) deep.
    void rebuild(std::vector<PowerUp*> powerups);
    // Appends every power-up whose node box overlaps the given one (touching counts); the caller clears `out`.
    void query(const AABB& box, std::vector<PowerUp*>& out) const;

    const Node* root() const { return root_.get(); }

private:
    static void insertAt(Node& node, PowerUp* powerup);
    // True when a leaf directly below was emptied; `byBounds` false searches every branch.
    static bool removeAt(Node& node, PowerUp* powerup, const AABB& bounds, bool byBounds, bool& found);
    static void takeOver(Node& node, std::unique_ptr<Node> survivor);
    static void refitAt(Node& node);
    static std::unique_ptr<Node> build(std::vector<PowerUp*>::iterator first, std::vector<PowerUp*>::iterator last);

    // One node of the flat copy: up to four children, the binary tree's nodes two levels down (or a leaf met
    // sooner), with their boxes side by side so that one query tests the four at once. A child is the index of
    // another flat node, the power-up of a leaf (as kLeaf | its index in `flatPowerups_`), or kNone (its box
    // empty, so it never overlaps).
    struct FlatNode {
        alignas(16) float minX[4];
        float minY[4];
        float minZ[4];
        float maxX[4];
        float maxY[4];
        float maxZ[4];
        uint32_t child[4];
    };
    static constexpr uint32_t kLeaf = 0x80000000u;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static FlatNode emptyFlatNode();
    static void setSlot(FlatNode& node, int k, const AABB& box, uint32_t child);
    void flatten() const;
    uint32_t flattenAt(const Node& node) const;

    std::unique_ptr<Node> root_;
    mutable std::vector<FlatNode> flat_;
    mutable std::vector<PowerUp*> flatPowerups_;
    // Nodes still to visit in a query, kept between queries so that one allocates nothing.
    mutable std::vector<uint32_t> pending_;
    mutable bool flatStale_ = true;
};
